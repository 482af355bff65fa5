#pragma once
// A queue of jobs served by its own worker threads.
//
// Jobs are grouped: each Schedule call makes one group with one fence. A group
// runs once every dependency has finished; a parallel-for group's iterations
// are shared out among the workers (and helping threads) and its completion
// function runs once, after the last iteration, before the fence reads done.
// A queue without worker threads (or after Shutdown) runs ready jobs at once on
// the thread that made them ready.
//
// The process has one main job queue (GetJobQueue, JobSystem.h); other queues
// (the background queue, one-worker service queues) are created by their owners.
// On a one-worker queue jobs without dependencies run one at a time in the order
// they were scheduled. A group may prefer one worker (BatchedJobs::ScheduleJobForEach):
// that worker claims it before older groups; any other thread takes it in its turn.
//
// Thread safety: all functions may be called from any thread, except Shutdown
// and the destructor, which are for the owner (and never from a worker of the
// queue itself).

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstddef>

enum ThreadPriority : int;

class JobQueue
{
  public:
    enum ShutdownMode : int
    {
        // Each worker stops after the job it is running.
        kShutdownStopAfterCurrentJob = 1,
        // Workers first run every job already queued.
        kShutdownRunQueuedJobs = 2,
    };

    // Starts `workerCount` workers named "<groupName>.<workerName> <index>" with
    // the given stack size (0 = platform default) and processor (-1 = any).
    // `flags` is kept for callers; no flag changes behaviour in this build.
    JobQueue(int workerCount, size_t stackSize = 0, int processorAffinity = -1, int flags = 0,
             const char* groupName = "Job", const char* workerName = "Worker");
    // Shuts down with kShutdownStopAfterCurrentJob when still running. Destroy
    // a queue only once every job scheduled on it has finished (jobs still
    // waiting for a dependency would later look for their queue).
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    JobFence ScheduleJob(JobFunc func, void* data, const JobFence& depends = JobFence(), int mode = 0);
    JobFence ScheduleJobForEach(JobForEachFunc func, void* data, unsigned count, JobFunc completion,
                                const JobFence& depends = JobFence(), int mode = 0);
    JobFence ScheduleBatch(const JobBatchEntry* entries, unsigned count, const JobFence& depends = JobFence(),
                           int mode = 0);

    // Sets the priority class of every worker.
    void SetThreadsPriority(ThreadPriority priority);

    // Wakes and joins the workers; a second call does nothing. Jobs still
    // queued after the workers have left run on the calling thread, so no fence
    // is left unfinished.
    void Shutdown(int mode);

    // Runs one queued job on the calling thread; false when none was queued.
    bool ExecuteOneJob();
    bool HasQueuedJobs() const;
    int GetThreadCount() const;
    // The calling thread's index among this queue's workers (0 .. GetThreadCount() - 1),
    // -1 on any other thread.
    int GetCurrentWorkerIndex() const;

    // Test-only: called on a worker of this queue once it has listed itself asleep, before
    // it waits for its wake (a test pushes work there). Null in the program.
    using SleepHook = void (*)(void* userData);
    void SetSleepHookForTesting(SleepHook hook, void* userData);

    // Number of worker threads of the main job queue (0 when there are none).
    static int GetWorkerThreadCount();

    // While a thread holds an inline scope on this queue, groups that thread makes ready run
    // on it before the call that made them ready returns, as on a queue without workers: no
    // worker is woken for work the thread would only wait for. Scopes nest; the innermost
    // decides. The scope's owner is the only thread it affects.
    class ScopedInline
    {
      public:
        ScopedInline(JobQueue& queue, bool enabled);
        ~ScopedInline();
        ScopedInline(const ScopedInline&) = delete;
        ScopedInline& operator=(const ScopedInline&) = delete;

      private:
        JobQueue* m_Previous;
    };

    // Internal (job system): starts workers on a queue that has none, queues a
    // group whose dependencies are all done (or several at once, under one lock
    // and with one round of wakes, when QueuesReadyGroupsTogether), and takes a
    // finishing group out of the ready list when it is still there.
    void StartWorkers(int workerCount, size_t stackSize, int processorAffinity);
    void EnqueueReadyGroup(JobGroup* group);
    void EnqueueReadyGroups(JobGroup* const* groups, int count);
    // True when groups made ready on the calling thread only join the ready list
    // (workers run them) rather than run on it before the call returns.
    bool QueuesReadyGroupsTogether() const;
    void RemoveReadyGroup(JobGroup* group);
    struct Impl;

  private:
    Impl* m_Impl;
};
