#pragma once
// NestedStopProbe: a coroutine that yields an enumerator whose first step stops every
// coroutine of the behaviour and ends. The outer one must end with it, unresumed, and the
// frames go on. One line each:
//   [NestedStop] inner stopped the coroutines
//   [NestedStop] frame=<n> outerResumed=<True|False>     (frame 3)

#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"

namespace TestBundle
{
    using xk::Ref;

    class NestedStopProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(NestedStopProbe, KolviEngine::MonoBehaviour)
      public:
        void Start();
        void Update();
        xk::Iterator Outer();
        xk::Iterator Inner();

        bool outerResumed = false;
    };
} // namespace TestBundle
