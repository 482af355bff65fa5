#pragma once
// TouchLogger: each Update logs every touch of the frame, one line per touch:
//   [TouchLogger] frame=<n> fingerId=<id> phase=<Began|Moved|Stationary|Ended|Canceled> position=(<x>, <y>)
//   tapCount=<n>
// (positions in screen pixels, one decimal). Frames without touches log nothing.

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    using xk::Ref;

    class TouchLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TouchLogger, KolviEngine::MonoBehaviour)
      public:
        void Update();
    };
} // namespace TestBundle
