/*
 * Carries callbacks from other threads to the thread that pumps the context. Post and Send append
 * QueuedWork to m_PendingWork; ExecuteTasks finds the calling thread's context and has
 * RunQueuedWork move the items to m_WorkOfThisFrame and invoke them there.
 * InitializeSynchronizationContext has to run first on that same thread, because it records the
 * thread's id and installs the context that the two Execute methods look up. OperationStarted and
 * OperationCompleted keep a count that only HasWork reads, to keep ExecutePendingTasks pumping.
 */
#include "KolviEngine/KolviSynchronizationContext.h"

#include "KolviEngine/Debug.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::KolviSynchronizationContext::QueuedWork, "KolviEngine.CoreModule.dll", "", "QueuedWork", xk::TA_NestedPrivate | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::KolviSynchronizationContext)
    XK_FIELD(callback, xk::FA_Private)
    XK_FIELD(state, xk::FA_Private)
    XK_FIELD(waitHandle, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::KolviSynchronizationContext, "KolviEngine.CoreModule.dll", "KolviEngine", "KolviSynchronizationContext", xk::TA_NotPublic | xk::TA_Sealed)
    XK_FIELD(m_PendingWork, xk::FA_Private)
    XK_FIELD(m_WorkOfThisFrame, xk::FA_Private)
    XK_FIELD(m_MainThreadId, xk::FA_Private)
    XK_FIELD(m_OperationCount, xk::FA_Private)
    XK_METHOD(Send, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Post, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OperationStarted, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OperationCompleted, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CreateCopy, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(InitializeSynchronizationContext, xk::MA_Assembly)
    XK_METHOD(ExecuteTasks, xk::MA_Private)
    XK_METHOD(ExecutePendingTasks, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using System::Threading::ManualResetEvent;
    using System::Threading::MonitorScope;
    using System::Threading::SendOrPostCallback;

    namespace
    {
        constexpr int32_t kInitialWorkCapacity = 20;

        Ref<KolviSynchronizationContext::WorkList> NewWorkList()
        {
            return xk::New<KolviSynchronizationContext::WorkList>(kInitialWorkCapacity);
        }

        int32_t CurrentManagedThreadId()
        {
            return System::Threading::Thread::get_CurrentThread()->get_ManagedThreadId();
        }

        // The calling thread's context when it is exactly this class (not a subclass).
        Ref<KolviSynchronizationContext> CurrentKolviContext()
        {
            Ref<System::Threading::SynchronizationContext> current =
                System::Threading::SynchronizationContext::get_Current();
            // The exact class match is what makes the unchecked FromRaw cast below valid.
            if (xk::ClassOfObject(current) != xk::ClassOf<KolviSynchronizationContext>())
                return nullptr;
            return Ref<KolviSynchronizationContext>::FromRaw(current.raw());
        }
    } // namespace

    void KolviSynchronizationContext::QueuedWork::Invoke()
    {
        try
        {
            callback->Invoke(state);
        }
        XK_CATCH(System::Exception, e)
        {
            Debug::LogException(Ref<System::Exception>(e.get()));
        }
        // Only Send supplies a handle; Post leaves it null. Signalling after the catch means that
        // a callback that threw still releases its sender, which gets no sign of the failure.
        if (waitHandle.raw())
            waitHandle->Set();
    }

    void KolviSynchronizationContext::ctor(int32_t mainThreadID)
    {
        ctor(NewWorkList(), mainThreadID);
    }

    void KolviSynchronizationContext::ctor(Ref<WorkList> queue, int32_t mainThreadID)
    {
        m_PendingWork = queue;
        m_WorkOfThisFrame = NewWorkList();
        m_MainThreadId = mainThreadID;
        m_OperationCount = 0;
    }

    void KolviSynchronizationContext::Send(Ref<SendOrPostCallback> callback, Ref<System::Object> state)
    {
        // Queueing here would deadlock, since this thread would wait for work that only it can
        // run. The direct call overtakes items already queued, and its exception reaches the
        // caller instead of the log.
        if (CurrentManagedThreadId() == m_MainThreadId)
        {
            callback->Invoke(state);
            return;
        }
        Ref<ManualResetEvent> waitHandle = xk::New<ManualResetEvent>(false);
        {
            // The lock ends with this block, before the wait: RunQueuedWork needs it to fetch the
            // item, so waiting while holding it would never end.
            MonitorScope lock(m_PendingWork);
            m_PendingWork->Add(QueuedWork{callback, state, waitHandle});
        }
        try
        {
            waitHandle->WaitOne();
        }
        catch (...)
        {
            waitHandle->Dispose();
            throw;
        }
        waitHandle->Dispose();
    }

    void KolviSynchronizationContext::Post(Ref<SendOrPostCallback> callback, Ref<System::Object> state)
    {
        MonitorScope lock(m_PendingWork);
        m_PendingWork->Add(QueuedWork{callback, state, nullptr});
    }

    void KolviSynchronizationContext::OperationStarted()
    {
        System::Threading::Interlocked::Increment(m_OperationCount);
    }

    void KolviSynchronizationContext::OperationCompleted()
    {
        System::Threading::Interlocked::Decrement(m_OperationCount);
    }

    Ref<System::Threading::SynchronizationContext> KolviSynchronizationContext::CreateCopy()
    {
        // The copy shares the list, and with it the lock, so work posted to either context lands
        // in one queue. Its m_WorkOfThisFrame is its own and its operation count starts at 0.
        return xk::New<KolviSynchronizationContext>(m_PendingWork, m_MainThreadId);
    }

    void KolviSynchronizationContext::RunQueuedWork()
    {
        {
            // Items are copied out rather than the lists swapped, because m_PendingWork is the
            // lock object and may be shared with copies, so it must stay the same object. If A and
            // B are pending and A posts C, this pass runs A and B while C stays in m_PendingWork.
            MonitorScope lock(m_PendingWork);
            for (int32_t i = 0; i < m_PendingWork->get_Count(); ++i)
                m_WorkOfThisFrame->Add(m_PendingWork->get_Item(i));
            m_PendingWork->Clear();
        }
        // Work posted from here on waits for the next pass.
        for (int32_t i = 0; i < m_WorkOfThisFrame->get_Count(); ++i)
            m_WorkOfThisFrame->get_Item(i).Invoke();
        // Without this the next pass would run the same items again.
        m_WorkOfThisFrame->Clear();
    }

    bool KolviSynchronizationContext::HasWork()
    {
        {
            // Other threads add to the queue meanwhile: its count is read under its lock.
            MonitorScope lock(m_PendingWork);
            if (m_PendingWork->get_Count() != 0)
                return true;
        }
        // An operation under way may still post its continuation, so a nonzero count is work even
        // with an empty queue. The atomic load pairs with the interlocked updates, which can come
        // from other threads.
        return __atomic_load_n(&m_OperationCount, __ATOMIC_SEQ_CST) != 0;
    }

    void KolviSynchronizationContext::InitializeSynchronizationContext()
    {
        System::Threading::SynchronizationContext::SetSynchronizationContext(
            xk::New<KolviSynchronizationContext>(CurrentManagedThreadId()));
    }

    void KolviSynchronizationContext::ExecuteTasks()
    {
        if (Ref<KolviSynchronizationContext> context = CurrentKolviContext())
            context->RunQueuedWork();
    }

    bool KolviSynchronizationContext::ExecutePendingTasks(int64_t millisecondsTimeout)
    {
        Ref<KolviSynchronizationContext> context = CurrentKolviContext();
        if (!context.raw())
            return true;
        Ref<System::Diagnostics::Stopwatch> watch = System::Diagnostics::Stopwatch::StartNew();
        while (context->HasWork())
        {
            // The time is checked only between batches, so a long callback can overrun the limit.
            // As the test is strict, a timeout of 0 still runs a batch while the elapsed time
            // reads 0 ms.
            if (watch->get_ElapsedMilliseconds() > millisecondsTimeout)
                break;
            context->RunQueuedWork();
            System::Threading::Thread::Sleep(1);
        }
        // Asked afresh, since after a timeout an operation may have completed on another thread
        // since the loop's last test.
        return !context->HasWork();
    }
} // namespace KolviEngine
