#pragma once
// Managed test behaviours of the scripting bridge (image "KolviTestScripts.dll").

#include "KolviEngine/MonoBehaviour.h"
#include "xk/iterator.h"
#include "xk/string.h"

namespace KolviTests
{
    using xk::Ref;

    // Records every life-cycle message as "<tag>.<Message>".
    class LifecycleA : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LifecycleA, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void OnEnable();
        void Start();
        void Update();
        void LateUpdate();
        void OnDisable();
        void OnDestroy();
    };

    class LifecycleB : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(LifecycleB, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void Start();
        void Update();
        void LateUpdate();
    };

    // Update throws InvalidOperationException("update failed").
    class ThrowingUpdate : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ThrowingUpdate, KolviEngine::MonoBehaviour)
      public:
        void Update();
    };

    // Awake throws; Update and OnEnable record.
    class ThrowingAwake : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ThrowingAwake, KolviEngine::MonoBehaviour)
      public:
        void Awake();
        void OnEnable();
        void Update();
    };

    // Start begins Routine: "C.before", WaitForSeconds(0.5), "C.after".
    class CoroutineUser : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(CoroutineUser, KolviEngine::MonoBehaviour)
      public:
        void Start();
        xk::Iterator Routine();
        xk::Iterator NullYields();
        // Starts NullYields on its own and waits for it.
        xk::Iterator WaitsForStarted();
        // Yields NullYields' enumerator itself.
        xk::Iterator WaitsForNested();
        // Yields an enumerator whose only step stops this coroutine, in the way
        // TestNestedStopWay() names, and ends.
        xk::Iterator WaitsForOneThatStopsIt();
        xk::Iterator StopsItsWaiter();
    };

    // [DefaultExecutionOrder(-100)] on a base; the derived class inherits it.
    class EarlyBase : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EarlyBase, KolviEngine::MonoBehaviour)
    };
    class Early : public EarlyBase
    {
        XK_CLASS(Early, EarlyBase)
      public:
        void Update();
    };

    // [DisallowMultipleComponent, RequireComponent(typeof(CoroutineUser))] on a
    // base; [RequireComponent(typeof(Early), typeof(EarlyBase))] on the derived class.
    class RequiringBase : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(RequiringBase, KolviEngine::MonoBehaviour)
    };
    class Requiring : public RequiringBase
    {
        XK_CLASS(Requiring, RequiringBase)
    };
    // No attribute of its own: finds its base's RequireComponent from itself and
    // again from the base.
    class RequiringPlain : public RequiringBase
    {
        XK_CLASS(RequiringPlain, RequiringBase)
    };

    // Calls an internal call nobody registered.
    class CallsMissing : public System::Object
    {
        XK_CLASS(CallsMissing, System::Object)
      public:
        static void Run();
        static int32_t Add(int32_t a, int32_t b) { return a + b; }
        virtual int32_t VirtualAdd(int32_t a, int32_t b) { return a + b; }
    };
    // A managed cache object whose first field points back at its native holder.
    class CachedHolder : public System::Object
    {
        XK_CLASS(CachedHolder, System::Object)
      public:
        void* m_Holder;
    };

    // Holds references to other behaviours of its kind, directly, in an array and through
    // a nested object; records them when it wakes as
    // "Partner.Awake <own> partner=<label> partners=<label,...> link=<label>" (the
    // behaviours' labels, "null" for none).
    class PartnerHolder : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PartnerHolder, KolviEngine::MonoBehaviour)
      public:
        class Link : public System::Object
        {
            XK_CLASS(Link, System::Object)
          public:
            Ref<PartnerHolder> target;
        };

        Ref<System::String> label;
        Ref<PartnerHolder> partner;
        Ref<xk::Array<Ref<PartnerHolder>>> partners;
        Ref<Link> link;

        void Awake();
    };

    // A value type with an instance method: calls reach it through the unboxed data.
    struct Span
    {
        XK_STRUCT(Span)
        int32_t from = 0;
        int32_t to = 0;
        int32_t Length() { return to - from; }
    };
} // namespace KolviTests
