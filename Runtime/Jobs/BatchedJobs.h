#pragma once
// Jobs scheduled into a batch do not start until the batch is kicked: by
// KickJobs, when the pending count reaches a positive kick threshold, or when
// the batch is destroyed. Their fences are valid at once and may be used as
// dependencies. Completing the fence of a job that is still in an unkicked
// batch starts that job rather than waiting forever.
//
// Jobs go to the main job queue. Flags 0 makes every job depend on the queue's
// default dependency (empty in this build).
//
// Thread safety: a batch belongs to one thread; its fences may be used anywhere.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;

class BatchedJobs
{
  public:
    // kickThreshold -1 (or any value below 1) never kicks automatically.
    explicit BatchedJobs(int flags = 0, int kickThreshold = -1);
    // Kicks whatever is still pending.
    ~BatchedJobs();
    BatchedJobs(const BatchedJobs&) = delete;
    BatchedJobs& operator=(const BatchedJobs&) = delete;

    // Both first complete the job `fence` still holds (unless it is also the
    // dependency) and store the new job's fence in it.
    void ScheduleJob(JobFence& fence, JobFunc func, void* data, const JobFence& depends = JobFence());
    // A preferred worker (an index as JobQueue::GetCurrentWorkerIndex gives) claims the
    // group before older ready ones; any other thread still takes it in its turn.
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc func, void* data, unsigned count,
                            JobFunc completion = nullptr, const JobFence& depends = JobFence(),
                            int preferredWorker = -1);

    // One fence that is done when all given fences are: null when none is
    // pending, a copy when they all name the same group.
    JobFence CombineDependencies(const JobFence* fences, int count);

    // Submits every pending job, in scheduling order, and empties the batch.
    void KickJobs();
    int GetPendingJobCount() const { return m_PendingCount; }

  private:
    void AddPending(const JobFence& fence);

    JobQueue* m_Queue;
    int m_Flags;
    int m_KickThreshold;
    // Fences of the held groups, in scheduling order.
    JobFence* m_Pending = nullptr;
    int m_PendingCount = 0;
    int m_PendingCapacity = 0;
};

// The engine's batch for jobs that managed code kicks (JobHandle.ScheduleBatchedJobs);
// made on first use, on the main thread.
BatchedJobs& GetGlobalJobBatch();
// Kicks the engine's batch when one was made; nothing otherwise.
void KickGlobalJobBatch();
