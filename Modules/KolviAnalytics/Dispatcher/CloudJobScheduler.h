#pragma once
// The analytics worker: one dedicated thread ("CloudJob.Worker 0") that runs
// every background job of the service in the order scheduled, one at a time, so that the
// jobs need no locks among themselves. Jobs never run managed code: what must reach
// scripts is posted to the main thread with PostToMainThread.
//
// Destroy runs every job already queued, then ends the thread and waits for it; jobs
// scheduled from then on (also by the queued jobs themselves) are dropped.
// Thread: Schedule and PostToMainThread from any thread; Create and Destroy by the owner,
// never from a job.
#include "Runtime/Jobs/JobTypes.h"

#include <cstddef>
#include <shared_mutex>

class JobQueue;

namespace KolviEngine::Analytics
{
    // Not the 32 KB such a worker could make do with elsewhere: the engine's log path alone
    // takes over 12 KB of buffers plus the C library's formatting, and a line logged from a
    // request started on the worker overran 32 KB.
    constexpr size_t kCloudJobStackBytes = 0x40000;

    class CloudJobScheduler
    {
      public:
        CloudJobScheduler() = default;
        ~CloudJobScheduler() { Destroy(); }
        CloudJobScheduler(const CloudJobScheduler&) = delete;
        CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

        // False when already created.
        bool Create();
        // Without a worker the job is dropped; true either way.
        bool Schedule(JobFunc function, void* data);
        // False when not created.
        bool Destroy();
        bool IsCreated() const { return m_Created; }

        // A call on the main thread at its next pass over the background queue's callbacks.
        static void PostToMainThread(void (*function)(void*), void* data);

      private:
        bool m_Created = false;
        // Guards the pointer, not the queue: a Schedule racing Destroy either lands before
        // the queue is taken (and runs) or finds none.
        std::shared_mutex m_QueueLock;
        JobQueue* m_Queue = nullptr;
    };
} // namespace KolviEngine::Analytics
