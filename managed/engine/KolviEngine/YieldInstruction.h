#pragma once
// Yield instructions of coroutines. The engine reads WaitForSeconds' first
// float field and Coroutine's first field (the native record) by position.

#include "KolviEngine/Object.h"
#include "xk/actions.h"
#include "xk/interfaces.h"

namespace KolviEngine
{
    class YieldInstruction : public System::Object
    {
        XK_CLASS(YieldInstruction, System::Object)
    };

    class WaitForSeconds : public YieldInstruction
    {
        XK_CLASS(WaitForSeconds, YieldInstruction)
      public:
        float m_Seconds = 0;
        void ctor(float seconds) { m_Seconds = seconds; }
    };

    class WaitForEndOfFrame : public YieldInstruction
    {
        XK_CLASS(WaitForEndOfFrame, YieldInstruction)
    };

    class WaitForFixedUpdate : public YieldInstruction
    {
        XK_CLASS(WaitForFixedUpdate, YieldInstruction)
    };

    // A running coroutine as managed code sees it; the finalizer hands the native
    // record back to the engine.
    class Coroutine : public YieldInstruction
    {
        XK_CLASS(Coroutine, YieldInstruction)
      public:
        void* m_Ptr;
        void Finalize() override;
    };

    // A wait that its subclass decides: a coroutine yielding it runs it as a nested
    // enumerator, which keeps going while keepWaiting is true (Current is always null).
    class CustomYieldInstruction : public System::Object, public System::Collections::IEnumerator
    {
        XK_CLASS(CustomYieldInstruction, System::Object)
      public:
        virtual bool get_keepWaiting() = 0;
        Ref<System::Object> get_Current() override { return nullptr; }
        bool MoveNext() override { return get_keepWaiting(); }
        void Reset() override {}
    };

    // Waits `waitTime` seconds of real time (unscaled, since start-up) from the first time
    // it is asked; each completed wait starts over, so the object can be yielded again.
    class WaitForSecondsRealtime : public CustomYieldInstruction
    {
        XK_CLASS(WaitForSecondsRealtime, CustomYieldInstruction)
      public:
        float m_WaitTime = 0;
        // The real time the wait ends; -1 while none is under way.
        float m_WaitUntilTime = -1;

        void ctor(float time)
        {
            m_WaitUntilTime = -1.0f;
            m_WaitTime = time;
        }
        float get_waitTime() { return m_WaitTime; }
        void set_waitTime(float value) { m_WaitTime = value; }
        bool get_keepWaiting() override;
    };

    // Waits until the predicate answers true (asked once per frame); a null predicate
    // raises NullReferenceException when asked.
    class WaitUntil : public CustomYieldInstruction
    {
        XK_CLASS(WaitUntil, CustomYieldInstruction)
      public:
        Ref<System::Func1<bool>> m_Predicate;

        void ctor(Ref<System::Func1<bool>> predicate) { m_Predicate = predicate; }
        bool get_keepWaiting() override { return !m_Predicate->Invoke(); }
    };

    // An asynchronous engine operation; the engine calls InvokeCompletionEvent. One made
    // with the constructor has no native operation: isDone and progress raise
    // ArgumentNullException "_kolvi_self".
    class AsyncOperation : public YieldInstruction
    {
        XK_CLASS(AsyncOperation, YieldInstruction)
      public:
        void* m_Ptr;
        // Called once, with this operation, when the engine completes it.
        Ref<System::Action1<Ref<AsyncOperation>>> m_completeCallback;
        bool get_isDone();
        float get_progress();
        void InvokeCompletionEvent();
        // Gives the native operation back (nothing for null); the finaliser's call.
        static void InternalDestroy(void* ptr);
        void Finalize() override;
    };
} // namespace KolviEngine
