/*
 * Collects scheduled jobs and holds them back until a kick releases them together. Each schedule
 * call builds a job group, gives the caller its fence at once and adds that fence to the pending
 * list; KickJobs, the threshold or the destructor then lets the list go. Waiting on such a fence
 * before the kick means waiting for a job that has not been released.
 */
#include "Runtime/Jobs/BatchedJobs.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

BatchedJobs::BatchedJobs(int flags, int kickThreshold)
    : m_Queue(&GetJobQueue()), m_Flags(flags), m_KickThreshold(kickThreshold)
{
}

BatchedJobs::~BatchedJobs()
{
    // Kicked before the list is freed, since the list is what names the jobs still held back.
    KickJobs();
    KOLVI_FREE(kMemJobScheduler, m_Pending);
}

void BatchedJobs::AddPending(const JobFence& fence)
{
    jobs::Hold(fence.group);
    if (m_PendingCount == m_PendingCapacity)
    {
        // Room grows 16, 32, 64 and so on. Realloc moves the fences as raw bytes, so JobFence has
        // to stay a plain value.
        int capacity = m_PendingCapacity < 16 ? 16 : m_PendingCapacity * 2;
        m_Pending = static_cast<JobFence*>(KOLVI_REALLOC(kMemJobScheduler, m_Pending, sizeof(JobFence) * capacity));
        m_PendingCapacity = capacity;
    }
    m_Pending[m_PendingCount++] = fence;
    // With a threshold of 4 the fourth pending job kicks the batch; with 0 or less only KickJobs
    // or the destructor does.
    if (m_KickThreshold > 0 && m_PendingCount >= m_KickThreshold)
        KickJobs();
}

void BatchedJobs::ScheduleJob(JobFence& fence, JobFunc func, void* data, const JobFence& depends)
{
    // Taken as a copy, since depends may be the very fence that is overwritten below.
    JobFence dependency = jobs::PrepareOutputFence(fence, depends);
    if (func == nullptr)
    {
        ErrorString("BatchedJobs::ScheduleJob: no job function");
        return;
    }
    JobGroup* group = jobs::AllocateGroup(m_Queue, JobGroup::kSingle);
    group->func = func;
    group->data = data;
    group->count = 1;
    // Set before AddPending, which may reach the threshold and run the job inline: the caller's
    // fence must name the job by then.
    fence = jobs::FenceOf(group);
    jobs::AddDependency(group, dependency);
    AddPending(fence);
}

void BatchedJobs::ScheduleJobForEach(JobFence& fence, JobForEachFunc func, void* data, unsigned count,
                                     JobFunc completion, const JobFence& depends, int preferredWorker)
{
    JobFence dependency = jobs::PrepareOutputFence(fence, depends);
    if (func == nullptr)
    {
        ErrorString("BatchedJobs::ScheduleJobForEach: no job function");
        return;
    }
    // One group stands for all `count` calls, so the whole loop takes one place in the batch and
    // counts once towards the threshold.
    JobGroup* group = jobs::AllocateGroup(m_Queue, JobGroup::kForEach);
    group->forEachFunc = func;
    group->data = data;
    group->count = count;
    group->completion = completion;
    group->preferredWorker = preferredWorker;
    fence = jobs::FenceOf(group);
    jobs::AddDependency(group, dependency);
    AddPending(fence);
}

JobFence BatchedJobs::CombineDependencies(const JobFence* fences, int count)
{
    if (fences == nullptr || count <= 0)
        return JobFence();

    // Looks for a way to do without a new group: finished fences are passed over, and if the rest
    // are all equal that one fence is enough. So {done, A, A} gives A, and only something like {A,
    // B} needs a group.
    const JobFence* single = nullptr;
    bool allSame = true;
    for (int i = 0; i < count; ++i)
    {
        if (fences[i].IsDone())
            continue;
        if (single == nullptr)
            single = &fences[i];
        else if (*single != fences[i])
            allSame = false;
    }
    if (single == nullptr)
        return JobFence();
    if (allSame)
        return *single;

    // A group without jobs that finishes when its last dependency does.
    JobGroup* group = jobs::AllocateGroup(m_Queue, JobGroup::kEmpty);
    JobFence combined = jobs::FenceOf(group);
    for (int i = 0; i < count; ++i)
        jobs::AddDependency(group, fences[i]);
    // Released last, or the group could finish before every dependency had been added. It never
    // joins the pending list, so it needs no kick of its own.
    jobs::ReleaseDependency(group);
    return combined;
}

void BatchedJobs::KickJobs()
{
    if (m_PendingCount == 0)
        return;
    // Releasing a hold may run jobs inline that schedule into this batch again;
    // they go to a fresh list while this one is walked.
    JobFence* pending = m_Pending;
    int count = m_PendingCount;
    int capacity = m_PendingCapacity;
    m_Pending = nullptr;
    m_PendingCount = 0;
    m_PendingCapacity = 0;
    // The ones that become ready join the queue together: one lock and one round of wakes
    // for the kick, not one of each for every job.
    jobs::ReleaseHolds(pending, count);
    // With nothing scheduled meanwhile, the old buffer is kept for the next round. Otherwise the
    // fresh list stays, with its jobs still pending, and the old buffer is freed.
    if (m_Pending == nullptr)
    {
        m_Pending = pending;
        m_PendingCapacity = capacity;
    }
    else
    {
        KOLVI_FREE(kMemJobScheduler, pending);
    }
}

namespace
{
    BatchedJobs* g_GlobalJobBatch = nullptr;
} // namespace

BatchedJobs& GetGlobalJobBatch()
{
    // Made on first use, so the constructor asks for the main job queue only then.
    if (g_GlobalJobBatch == nullptr)
        g_GlobalJobBatch = KOLVI_NEW(BatchedJobs, kMemJobScheduler)();
    return *g_GlobalJobBatch;
}

void KickGlobalJobBatch()
{
    // A kick before the first use has nothing to release and does not create the batch.
    if (g_GlobalJobBatch != nullptr)
        g_GlobalJobBatch->KickJobs();
}
