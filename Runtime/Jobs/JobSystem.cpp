#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <thread>

namespace
{
    constexpr int kMaxJobWorkerThreads = 16;
    std::atomic<bool> s_Created{false};
} // namespace

JobQueue& GetJobQueue()
{
    // Immortal: fences and queued groups may name this queue until exit.
    static JobQueue* queue = new JobQueue(0, 0, -1, 0, "Job", "Worker");
    return *queue;
}

void CreateJobSystem(int workerCount)
{
    if (s_Created.load())
    {
        ErrorString("CreateJobSystem: the job system is already running");
        return;
    }
    if (workerCount < 0)
    {
        int processors = static_cast<int>(std::thread::hardware_concurrency());
        workerCount = processors > 1 ? processors - 1 : 0;
    }
    if (workerCount > kMaxJobWorkerThreads)
        workerCount = kMaxJobWorkerThreads;
    GetJobQueue().StartWorkers(workerCount, 0, -1);
    GetBackgroundJobQueue().StartWorkers();
    s_Created.store(true);
}

void ShutdownJobSystem()
{
    if (!s_Created.exchange(false))
        return;
    // Background jobs may still schedule main-queue jobs; stop them first.
    GetBackgroundJobQueue().Shutdown();
    GetJobQueue().Shutdown(JobQueue::kShutdownRunQueuedJobs);
}

bool IsJobSystemCreated()
{
    return s_Created.load();
}

void ScheduleJob(JobFence& fence, JobFunc func, void* data, int flags)
{
    jobs::PrepareOutputFence(fence, JobFence());
    fence = GetJobQueue().ScheduleJob(func, data, JobFence(), flags);
}

JobFence ScheduleJob(JobFunc func, void* data, int flags)
{
    return GetJobQueue().ScheduleJob(func, data, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc func, void* data, const JobFence& depends, int flags)
{
    JobFence dependency = jobs::PrepareOutputFence(fence, depends);
    fence = GetJobQueue().ScheduleJob(func, data, dependency, flags);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc func, void* data, unsigned count, JobFunc completion, int flags)
{
    jobs::PrepareOutputFence(fence, JobFence());
    fence = GetJobQueue().ScheduleJobForEach(func, data, count, completion, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc func, void* data, unsigned count,
                               const JobFence& depends, JobFunc completion, int flags)
{
    JobFence dependency = jobs::PrepareOutputFence(fence, depends);
    fence = GetJobQueue().ScheduleJobForEach(func, data, count, completion, dependency, flags);
}

void ScheduleBatchJobs(JobFence& fence, const JobBatchEntry* entries, unsigned count, int flags)
{
    jobs::PrepareOutputFence(fence, JobFence());
    fence = GetJobQueue().ScheduleBatch(entries, count, JobFence(), flags);
}
