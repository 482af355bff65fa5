/*
 * Registers the objects a coroutine can yield and defines those members that reach the engine or
 * keep state between frames. Coroutine and AsyncOperation hold a native address that their
 * finalizers hand back through internal calls. WaitForSecondsRealtime works without such a call:
 * it is polled through MoveNext and compares the clock with an end time that it stores itself.
 * Completion of an AsyncOperation arrives from the engine and is passed on to the stored callback.
 */
#include "KolviEngine/YieldInstruction.h"

#include "KolviEngine/Time.h"
#include "xk/delegate.h"
#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::YieldInstruction, "KolviEngine.CoreModule.dll", "KolviEngine", "YieldInstruction", xk::TA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::WaitForSeconds, "KolviEngine.CoreModule.dll", "KolviEngine", "WaitForSeconds", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Seconds, xk::FA_Assembly)
    XK_CTOR_SIG(void(float))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::WaitForEndOfFrame, "KolviEngine.CoreModule.dll", "KolviEngine", "WaitForEndOfFrame", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::WaitForFixedUpdate, "KolviEngine.CoreModule.dll", "KolviEngine", "WaitForFixedUpdate", xk::TA_Public | xk::TA_Sealed)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Coroutine, "KolviEngine.CoreModule.dll", "KolviEngine", "Coroutine", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ReleaseCoroutine, "KolviEngine.Coroutine::ReleaseCoroutine(System.IntPtr)", void(void*))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::CustomYieldInstruction, "KolviEngine.CoreModule.dll", "KolviEngine", "CustomYieldInstruction", xk::TA_Public | xk::TA_Abstract)
    XK_IMPLEMENTS(System::Collections::IEnumerator)
    XK_METHOD(get_keepWaiting, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(get_Current, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(MoveNext, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Reset, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::WaitForSecondsRealtime, "KolviEngine.CoreModule.dll", "KolviEngine", "WaitForSecondsRealtime", xk::TA_Public)
    XK_FIELD(m_WaitTime, xk::FA_Private)
    XK_FIELD(m_WaitUntilTime, xk::FA_Private)
    XK_CTOR_SIG(void(float))
    XK_METHOD(get_waitTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_waitTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_keepWaiting, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::WaitUntil, "KolviEngine.CoreModule.dll", "KolviEngine", "WaitUntil", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Predicate, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::Func1<bool>>))
    XK_METHOD(get_keepWaiting, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::AsyncOperation, "KolviEngine.CoreModule.dll", "KolviEngine", "AsyncOperation", xk::TA_Public)
    XK_FIELD(m_Ptr, xk::FA_Assembly)
    XK_FIELD(m_completeCallback, xk::FA_Private)
    XK_FINALIZER()
    XK_CTOR()
    XK_METHOD(get_isDone, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_progress, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(InvokeCompletionEvent, xk::MA_Assembly)
    XK_METHOD(InternalDestroy, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_isDone, "KolviEngine.AsyncOperation::get_isDone()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(get_progress, "KolviEngine.AsyncOperation::get_progress()", float(Ref<Self>))
    XK_INTERNAL_CALL(InternalDestroy, "KolviEngine.AsyncOperation::InternalDestroy(System.IntPtr)", void(void*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // Releases the record only when there is one, then forgets the address, so a second run finds
    // null and does nothing.
    void Coroutine::Finalize()
    {
        if (m_Ptr)
            XK_CALL(ReleaseCoroutine)(m_Ptr);
        m_Ptr = nullptr;
    }

    // The internal call answers with a 32-bit integer; any non-zero value counts as done.
    bool AsyncOperation::get_isDone()
    {
        return XK_CALL(get_isDone)(this) != 0;
    }

    float AsyncOperation::get_progress()
    {
        return XK_CALL(get_progress)(this);
    }

    // With m_WaitTime 2, a first call at 10.0 stores 12.0 as the end; a call at 11.9 answers true,
    // and one at 12.0 answers false and ends the wait. Since the end is fixed on the first call,
    // changing waitTime during a wait affects the next wait, not the current one.
    bool WaitForSecondsRealtime::get_keepWaiting()
    {
        if (m_WaitUntilTime < 0.0f)
            m_WaitUntilTime = Time::get_realtimeSinceStartup() + m_WaitTime;
        if (Time::get_realtimeSinceStartup() < m_WaitUntilTime)
            return true;
        // Back to the negative marker, so the next call computes a new end time instead of finding
        // the old one already passed.
        m_WaitUntilTime = -1.0f;
        return false;
    }

    void AsyncOperation::InvokeCompletionEvent()
    {
        // The local reference holds the delegate for the length of the call, whatever the handler
        // does to the field. With no handler there is nothing to do.
        if (Ref<System::Action1<Ref<AsyncOperation>>> handler = m_completeCallback; handler.raw())
        {
            handler->Invoke(this);
            // Emptied once the handler has returned, so a later completion call does not run it
            // again and the operation stops keeping the delegate alive.
            m_completeCallback = nullptr;
        }
    }

    void AsyncOperation::InternalDestroy(void* ptr)
    {
        XK_CALL(InternalDestroy)(ptr);
    }

    // The field is cleared before the release, so the object no longer holds the address even if
    // the release raises. Unlike the coroutine's finalizer, this one passes null on without a
    // test.
    void AsyncOperation::Finalize()
    {
        void* operation = m_Ptr;
        m_Ptr = nullptr;
        InternalDestroy(operation);
    }
} // namespace KolviEngine
