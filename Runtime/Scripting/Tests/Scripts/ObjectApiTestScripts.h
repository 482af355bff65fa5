#pragma once
// Test behaviours of the managed object API (image "KolviTestScripts.dll"): references
// that copies must remap, and coroutines of every yield kind, recording "<label>.<step>".

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Transform.h"
#include "xk/iterator.h"

#include <string>

namespace KolviTests
{
    using xk::Ref;

    // Serialized references: one into its own hierarchy, one outside it.
    class Linked : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(Linked, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> inside;
        Ref<KolviEngine::GameObject> outside;
        int32_t number = 0;
    };

    // Notes "Awake", "OnTransformParentChanged" and "OnTransformChildrenChanged" of every
    // instance, in order.
    class ParentNotes : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ParentNotes, KolviEngine::MonoBehaviour)
      public:
        static std::string& Notes();
        void Awake();
        void OnTransformParentChanged();
        void OnTransformChildrenChanged();
    };

    // Moves its transform a little each Update through Transform.position (get, then set),
    // on the transform it keeps from Awake; PositionMoverAsking asks for it every time.
    class PositionMover : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PositionMover, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Transform> cached;
        void Awake();
        void Update();
    };
    class PositionMoverAsking : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PositionMoverAsking, KolviEngine::MonoBehaviour)
      public:
        void Update();
    };

    // Methods marked to run after the first scene has loaded, and one that is not: each notes
    // "init.<name>"; Throwing then throws, and the instance method is of the wrong shape.
    class AfterFirstScene : public System::Object
    {
        XK_CLASS(AfterFirstScene, System::Object)
      public:
        static void First();
        static void Throwing();
        static void Last();
        static void Unmarked();
        void OnInstance();
    };

    // Keeps waiting for its first `checks` - 1 questions.
    class CountdownInstruction : public KolviEngine::CustomYieldInstruction
    {
        XK_CLASS(CountdownInstruction, KolviEngine::CustomYieldInstruction)
      public:
        int32_t remaining = 0;
        void ctor(int32_t checks) { remaining = checks; }
        bool get_keepWaiting() override { return --remaining > 0; }
    };

    class YieldProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(YieldProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::Coroutine> awaited;
        bool ready = false;

        xk::Iterator Zero();
        xk::Iterator EndOfFrame();
        xk::Iterator Fixed();
        xk::Iterator Outer();
        xk::Iterator Inner();
        xk::Iterator Custom();
        xk::Iterator Ticker();
        xk::Iterator AwaitFirst();
        xk::Iterator AwaitSecond();
        xk::Iterator Nothing();
        // One WaitForSecondsRealtime(0.5) yielded twice.
        xk::Iterator Realtime();
        // WaitUntil(ready).
        xk::Iterator Until();
        void Ping();
    };
} // namespace KolviTests
