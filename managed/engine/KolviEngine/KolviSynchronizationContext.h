#pragma once
// KolviEngine.KolviSynchronizationContext: the synchronization context of the main
// thread. Work posted from any thread runs on the main thread at the next ExecuteTasks
// (once per player-loop pass), in the order it entered the queue; work posted while a
// pass runs waits for the next pass. Send from another thread blocks the sender until
// the main thread ran the work; on the main thread it runs the work at once.
//
// Threads: Post and Send from any thread; ExecuteTasks and ExecutePendingTasks on the
// main thread. One lock, the pending list itself, guards the queue and is never held
// while work runs. An item's exception is logged (Debug.LogException) and the rest of
// the pass goes on; a Send waiting for it returns.

#include "xk/collections.h"
#include "xk/threading.h"

namespace KolviEngine
{
    using xk::Ref;

    class KolviSynchronizationContext : public System::Threading::SynchronizationContext
    {
        XK_CLASS(KolviSynchronizationContext, System::Threading::SynchronizationContext)
      public:
        struct QueuedWork
        {
            XK_STRUCT(QueuedWork)
            Ref<System::Threading::SendOrPostCallback> callback;
            Ref<System::Object> state;
            Ref<System::Threading::ManualResetEvent> waitHandle;

            // Runs the callback, logs its exception, then signals a waiting sender.
            void Invoke();
        };
        using WorkList = xk::List<QueuedWork>;

        Ref<WorkList> m_PendingWork;
        Ref<WorkList> m_WorkOfThisFrame;
        int32_t m_MainThreadId = 0;
        int32_t m_OperationCount = 0;

        void ctor(int32_t mainThreadID);
        // A context sharing `queue` (CreateCopy).
        void ctor(Ref<WorkList> queue, int32_t mainThreadID);

        void Send(Ref<System::Threading::SendOrPostCallback> callback, Ref<System::Object> state) override;
        void Post(Ref<System::Threading::SendOrPostCallback> callback, Ref<System::Object> state) override;
        void OperationStarted() override;
        void OperationCompleted() override;
        Ref<System::Threading::SynchronizationContext> CreateCopy() override;

        void RunQueuedWork();
        bool HasWork();

        // Called by the engine.
        static void InitializeSynchronizationContext();
        static void ExecuteTasks();
        // Runs batches (1 ms apart) until the queue and the operation count are empty or
        // the time is up; true when everything ran.
        static bool ExecutePendingTasks(int64_t millisecondsTimeout);
    };
} // namespace KolviEngine
