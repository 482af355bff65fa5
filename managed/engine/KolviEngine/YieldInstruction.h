#pragma once
// Yield instructions of coroutines. The engine reads WaitForSeconds' first
// float field and Coroutine's first field (the native record) by position.

#include "KolviEngine/Object.h"
#include "xk/interfaces.h"

namespace System
{
    class MulticastDelegate;
}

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

    // An asynchronous engine operation; the engine calls InvokeCompletionEvent. One made
    // with the constructor has no native operation: isDone and progress raise
    // ArgumentNullException "_kolvi_self".
    class AsyncOperation : public YieldInstruction
    {
        XK_CLASS(AsyncOperation, YieldInstruction)
      public:
        void* m_Ptr;
        Ref<System::MulticastDelegate> m_completeCallback;
        bool get_isDone();
        float get_progress();
        void InvokeCompletionEvent();
        void Finalize() override;
    };
} // namespace KolviEngine
