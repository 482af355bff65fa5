#pragma once
// Two looping motion demonstrations on the tweening kit, and a hook with nothing to do:
//   - TweenDemoA moves `moved` by (-2, 2, 0) from where it stands over 1 s and back, without
//     end, and `driven` the same way through a getter and setter pair;
//   - TweenDemoB plays one sequence on `moved` four times back and forth: up to y = 2 while
//     turning to (0, 135, 0) in 1 s, then its height scaled to 0.2 in 1 s, the whole 2 s moving
//     it 4 to the right; meanwhile `follower` goes to `target` in 1 s, overshooting a little
//     on arrival (a missing target is the class library's null-reference error, raised once
//     the sequence has started);
//   - IdleHook's one operation does nothing (a scene event may name it).
// Log lines "[Tweens] ..." mark what tests wait for. Main thread only.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"
#include "KolviEngine/Vector3.h"

namespace studio
{
    using xk::Ref;

    class TweenDemoA : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TweenDemoA, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> moved, driven;

        void Start();
        void Update();
        void OnDestroy();

        struct Motion;
    };

    class TweenDemoB : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TweenDemoB, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> moved, follower, target;

        void Start();
        void Update();
        void OnDestroy();

        struct Motion;
    };

    class IdleHook : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(IdleHook, KolviEngine::MonoBehaviour)
      public:
        void Nothing();
    };
} // namespace studio
