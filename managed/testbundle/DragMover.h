#pragma once
// DragMover: moves its transform by every touch's movement (a hundredth of a unit per
// pixel, on world axes), starting where the previous run left it; a coroutine waits a
// second of game time, then stores the position as preferences. One line each:
//   [DragMover] start position=(<x>, <y>, <z>)
//   [DragMover] frame=<n> position=(<x>, <y>, <z>)      (frames with movement)
//   [DragMover] saved position=(<x>, <y>, <z>) time=<s>
// Positions with two decimals, the time with four.

#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class DragMover : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(DragMover, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void Update();
        xk::Iterator SaveAfterAWhile();
    };
} // namespace TestBundle
