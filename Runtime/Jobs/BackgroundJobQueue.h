#pragma once
// The background job queue: long-running work (loading, clean-up) on its own
// worker thread, away from the main job queue, plus callbacks queued for the
// main thread.
//
// ScheduleDependsOn runs a function once on the background worker after its
// dependency. QueueCallback may be called from any thread; the queued calls run
// in queue order when the main thread calls RunQueuedCallbacks (the player loop
// does so once per frame). Calls queued while RunQueuedCallbacks runs wait for
// the next pass. Without a running job system background jobs run on the
// thread that schedules them.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;
class AtomicQueue;
class ConcurrentFreeList;

class BackgroundJobQueue
{
  public:
    typedef void (*CallbackFunc)(void* userData);

    BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    JobFence ScheduleDependsOn(JobFunc func, void* data, const JobFence& depends = JobFence(), int flags = 0);
    bool IsJobFenceDone(const JobFence& fence) const;

    void QueueCallback(CallbackFunc func, void* userData);
    // Runs, in queue order, every callback queued before the call, and recycles
    // their records. Returns how many ran.
    int RunQueuedCallbacks();
    bool HasQueuedCallbacks() const;

    // Job system start-up and shutdown (JobSystem.cpp).
    void StartWorkers();
    void Shutdown();

  private:
    JobQueue* m_Queue;
    AtomicQueue* m_Callbacks;
    ConcurrentFreeList* m_FreeNodes;
};

// The process-wide background queue (always present).
BackgroundJobQueue& GetBackgroundJobQueue();
