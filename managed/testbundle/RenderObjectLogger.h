#pragma once
// RenderObjectLogger: logs the first OnRenderObject call it receives, with the frame:
//   [RenderObject] first call frame=<n>

#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class RenderObjectLogger : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RenderObjectLogger, KolviEngine::MonoBehaviour)
      public:
        bool logged = false;

        void OnRenderObject();
    };
} // namespace TestBundle
