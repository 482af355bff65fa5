#include "Runtime/Jobs/JobQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>

namespace
{
    // Groups live for the whole process (see JobGroup.h), so the pool is never
    // destroyed either: no static destructor can pull it from under a thread
    // that still holds a fence at exit.
    struct GroupPool
    {
        std::mutex mutex;
        JobGroup* free = nullptr;
    };

    GroupPool& JobGroupPool()
    {
        static GroupPool* pool = new GroupPool();
        return *pool;
    }

    std::mutex& DependencyMutex()
    {
        static std::mutex* mutex = new std::mutex();
        return *mutex;
    }

    // Threads waiting for a fence sleep here; finished groups and newly queued
    // jobs wake them.
    struct Waiting
    {
        std::mutex mutex;
        std::condition_variable condition;
        std::atomic<int> waiters{0};
    };

    Waiting& WaitState()
    {
        static Waiting* state = new Waiting();
        return *state;
    }

    void NotifyWaiters()
    {
        Waiting& state = WaitState();
        if (state.waiters.load(std::memory_order_seq_cst) == 0)
            return;
        std::lock_guard<std::mutex> lock(state.mutex);
        state.condition.notify_all();
    }

    thread_local bool t_RunningInline = false;
    thread_local JobQueue* t_WorkerOf = nullptr;

    void FreeGroup(JobGroup* group)
    {
        group->func = nullptr;
        group->forEachFunc = nullptr;
        group->completion = nullptr;
        group->data = nullptr;
        group->count = 0;
        group->entries.clear();
        GroupPool& pool = JobGroupPool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        group->poolNext = pool.free;
        pool.free = group;
    }

    void FinishGroup(JobGroup* group)
    {
        std::vector<JobGroup*> waiting;
        {
            std::lock_guard<std::mutex> lock(DependencyMutex());
            // From here on every fence of this group reads done.
            group->version.fetch_add(1, std::memory_order_seq_cst);
            waiting.swap(group->dependents);
        }
        for (JobGroup* dependent : waiting)
            jobs::ReleaseDependency(dependent);
        NotifyWaiters();
        FreeGroup(group);
    }

    void RunGroupRunner(JobGroup* group)
    {
        switch (group->kind)
        {
        case JobGroup::kSingle:
            group->func(group->data);
            break;
        case JobGroup::kForEach:
            for (;;)
            {
                unsigned index = group->nextIndex.fetch_add(1, std::memory_order_relaxed);
                if (index >= group->count)
                    break;
                group->forEachFunc(group->data, index);
            }
            break;
        case JobGroup::kBatch:
            for (;;)
            {
                unsigned index = group->nextIndex.fetch_add(1, std::memory_order_relaxed);
                if (index >= group->count)
                    break;
                const JobBatchEntry& entry = group->entries[index];
                if (entry.func != nullptr)
                    entry.func(entry.data);
            }
            break;
        case JobGroup::kEmpty:
            break;
        }
        if (group->runnersLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            if (group->completion != nullptr)
                group->completion(group->data);
            FinishGroup(group);
        }
    }
} // namespace

// ---------------------------------------------------------------------------
// Group operations

JobGroup* jobs::AllocateGroup(JobQueue* queue, JobGroup::Kind kind)
{
    JobGroup* group = nullptr;
    {
        GroupPool& pool = JobGroupPool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        group = pool.free;
        if (group != nullptr)
            pool.free = group->poolNext;
    }
    if (group == nullptr)
        group = KOLVI_NEW(JobGroup, kMemJobScheduler)();
    group->poolNext = nullptr;
    group->queue.store(queue, std::memory_order_relaxed);
    group->kind = kind;
    group->nextIndex.store(0, std::memory_order_relaxed);
    group->runnersLeft.store(0, std::memory_order_relaxed);
    group->pendingDependencies.store(1, std::memory_order_relaxed);
    group->heldVersion.store(0, std::memory_order_relaxed);
    return group;
}

JobFence jobs::FenceOf(JobGroup* group)
{
    JobFence fence;
    fence.group = group;
    fence.version = group->version.load(std::memory_order_acquire);
    return fence;
}

void jobs::AddDependency(JobGroup* group, const JobFence& dependency)
{
    if (dependency.group == nullptr || dependency.group == group)
        return;
    std::lock_guard<std::mutex> lock(DependencyMutex());
    if (dependency.group->version.load(std::memory_order_acquire) != dependency.version)
        return;
    group->pendingDependencies.fetch_add(1, std::memory_order_relaxed);
    dependency.group->dependents.push_back(group);
}

void jobs::ReleaseDependency(JobGroup* group)
{
    if (group->pendingDependencies.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (group->kind == JobGroup::kEmpty)
    {
        FinishGroup(group);
        return;
    }
    group->queue.load(std::memory_order_relaxed)->EnqueueReadyGroup(group);
}

void jobs::Hold(JobGroup* group)
{
    group->heldVersion.store(group->version.load(std::memory_order_relaxed), std::memory_order_release);
}

bool jobs::ReleaseHold(const JobFence& fence)
{
    if (fence.group == nullptr)
        return false;
    uint64_t expected = fence.version;
    if (!fence.group->heldVersion.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return false;
    ReleaseDependency(fence.group);
    return true;
}

bool jobs::IsFenceDone(const JobFence& fence)
{
    return fence.group == nullptr || fence.group->version.load(std::memory_order_seq_cst) != fence.version;
}

void jobs::WaitForFence(const JobFence& fence, JobFenceWaitMode mode)
{
    if (IsFenceDone(fence))
        return;

    JobGroup* group = fence.group;
    // A group still held by a batch that was never kicked would never finish;
    // waiting for it starts it.
    ReleaseHold(fence);

    const bool help = mode == kJobFenceWaitHelp;
    JobQueue* mainQueue = &GetJobQueue();
    // Besides the main queue, a thread helps the fence's own queue when that
    // queue has nobody else to run it: no workers, or the waiter is one of them.
    JobQueue* ownQueue = group->queue.load(std::memory_order_relaxed);
    if (ownQueue == mainQueue || ownQueue == nullptr || (ownQueue->GetThreadCount() > 0 && t_WorkerOf != ownQueue))
        ownQueue = nullptr;

    auto helpAvailable = [&]()
    { return help && (mainQueue->HasQueuedJobs() || (ownQueue != nullptr && ownQueue->HasQueuedJobs())); };

    Waiting& state = WaitState();
    for (;;)
    {
        if (IsFenceDone(fence))
            return;
        if (help)
        {
            if (mainQueue->ExecuteOneJob())
                continue;
            if (ownQueue != nullptr && ownQueue->ExecuteOneJob())
                continue;
        }
        std::unique_lock<std::mutex> lock(state.mutex);
        state.waiters.fetch_add(1, std::memory_order_seq_cst);
        state.condition.wait(lock, [&]() { return IsFenceDone(fence) || helpAvailable(); });
        state.waiters.fetch_sub(1, std::memory_order_seq_cst);
    }
}

// ---------------------------------------------------------------------------
// JobQueue

struct JobQueue::Impl
{
    JobQueue* owner = nullptr;
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::deque<JobGroup*> ready;
    std::atomic<int> queuedCount{0};
    std::vector<Thread*> workers;
    std::atomic<int> workerCount{0};
    bool stopNow = false;
    bool stopWhenEmpty = false;
    std::string groupName;
    std::string workerName;
    int flags = 0;
};

static void* JobQueueWorkerMain(void* data)
{
    JobQueue::Impl* impl = static_cast<JobQueue::Impl*>(data);
    t_WorkerOf = impl->owner;
    for (;;)
    {
        JobGroup* group;
        {
            std::unique_lock<std::mutex> lock(impl->mutex);
            impl->workAvailable.wait(lock,
                                     [impl]() { return impl->stopNow || impl->stopWhenEmpty || !impl->ready.empty(); });
            if (impl->stopNow || impl->ready.empty())
                break;
            group = impl->ready.front();
            impl->ready.pop_front();
            impl->queuedCount.fetch_sub(1, std::memory_order_seq_cst);
        }
        RunGroupRunner(group);
    }
    t_WorkerOf = nullptr;
    return nullptr;
}

JobQueue::JobQueue(int workerCount, size_t stackSize, int processorAffinity, int flags, const char* groupName,
                   const char* workerName)
    : m_Impl(new Impl())
{
    m_Impl->owner = this;
    m_Impl->flags = flags;
    m_Impl->groupName = groupName != nullptr ? groupName : "Job";
    m_Impl->workerName = workerName != nullptr ? workerName : "Worker";
    StartWorkers(workerCount, stackSize, processorAffinity);
}

JobQueue::~JobQueue()
{
    Shutdown(kShutdownStopAfterCurrentJob);
    delete m_Impl;
}

void JobQueue::StartWorkers(int workerCount, size_t stackSize, int processorAffinity)
{
    if (workerCount <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (!m_Impl->workers.empty())
    {
        ErrorString("JobQueue: workers are already running");
        return;
    }
    m_Impl->stopNow = false;
    m_Impl->stopWhenEmpty = false;
    for (int i = 0; i < workerCount; ++i)
    {
        char name[Thread::kMaxNameLength + 1];
        std::snprintf(name, sizeof(name), "%s.%s %d", m_Impl->groupName.c_str(), m_Impl->workerName.c_str(), i);
        Thread* thread = KOLVI_NEW(Thread, kMemThread)();
        thread->SetName(name);
        thread->Run(&JobQueueWorkerMain, m_Impl, stackSize, processorAffinity);
        if (!thread->IsRunning())
        {
            KOLVI_DELETE(thread, kMemThread);
            break;
        }
        m_Impl->workers.push_back(thread);
    }
    m_Impl->workerCount.store(static_cast<int>(m_Impl->workers.size()), std::memory_order_seq_cst);
}

void JobQueue::Shutdown(int mode)
{
    std::vector<Thread*> workers;
    {
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        if (m_Impl->workers.empty())
            return;
        if (mode == kShutdownRunQueuedJobs)
            m_Impl->stopWhenEmpty = true;
        else
            m_Impl->stopNow = true;
    }
    m_Impl->workAvailable.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        workers.swap(m_Impl->workers);
    }
    for (Thread* worker : workers)
    {
        worker->WaitForExit(false);
        KOLVI_DELETE(worker, kMemThread);
    }
    workers.clear();
    m_Impl->workerCount.store(0, std::memory_order_seq_cst);
    // Jobs queued after the workers left run here; from now on new jobs run
    // inline on the thread that schedules them.
    while (ExecuteOneJob())
    {
    }
}

void JobQueue::SetThreadsPriority(ThreadPriority priority)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    for (Thread* worker : m_Impl->workers)
        worker->SetPriority(priority);
}

int JobQueue::GetThreadCount() const
{
    return m_Impl->workerCount.load(std::memory_order_seq_cst);
}

int JobQueue::GetWorkerThreadCount()
{
    return GetJobQueue().GetThreadCount();
}

bool JobQueue::HasQueuedJobs() const
{
    return m_Impl->queuedCount.load(std::memory_order_seq_cst) > 0;
}

bool JobQueue::ExecuteOneJob()
{
    JobGroup* group;
    {
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        if (m_Impl->ready.empty())
            return false;
        group = m_Impl->ready.front();
        m_Impl->ready.pop_front();
        m_Impl->queuedCount.fetch_sub(1, std::memory_order_seq_cst);
    }
    RunGroupRunner(group);
    return true;
}

void JobQueue::EnqueueReadyGroup(JobGroup* group)
{
    unsigned runners = 1;
    if (group->kind == JobGroup::kForEach || group->kind == JobGroup::kBatch)
    {
        unsigned helpers = static_cast<unsigned>(GetThreadCount()) + 1;
        runners = group->count < helpers ? group->count : helpers;
        if (runners == 0)
            runners = 1;
    }
    group->nextIndex.store(0, std::memory_order_relaxed);
    group->runnersLeft.store(runners, std::memory_order_relaxed);

    bool runInline;
    {
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        for (unsigned i = 0; i < runners; ++i)
            m_Impl->ready.push_back(group);
        m_Impl->queuedCount.fetch_add(static_cast<int>(runners), std::memory_order_seq_cst);
        runInline = m_Impl->workers.empty();
    }
    if (!runInline)
    {
        if (runners == 1)
            m_Impl->workAvailable.notify_one();
        else
            m_Impl->workAvailable.notify_all();
    }
    NotifyWaiters();

    // Without workers the thread that made the jobs ready runs them. A job
    // that schedules more jobs only queues them; the outer loop runs them next.
    if (runInline && !t_RunningInline)
    {
        t_RunningInline = true;
        while (ExecuteOneJob())
        {
        }
        t_RunningInline = false;
    }
}

namespace
{
    JobFence ScheduleGroup(JobGroup* group, const JobFence& depends)
    {
        JobFence fence = jobs::FenceOf(group);
        jobs::AddDependency(group, depends);
        jobs::ReleaseDependency(group);
        return fence;
    }
} // namespace

JobFence JobQueue::ScheduleJob(JobFunc func, void* data, const JobFence& depends, int mode)
{
    if (func == nullptr)
    {
        ErrorString("JobQueue::ScheduleJob: no job function");
        return JobFence();
    }
    JobGroup* group = jobs::AllocateGroup(this, JobGroup::kSingle);
    group->func = func;
    group->data = data;
    group->count = 1;
    return ScheduleGroup(group, depends);
}

JobFence JobQueue::ScheduleJobForEach(JobForEachFunc func, void* data, unsigned count, JobFunc completion,
                                      const JobFence& depends, int mode)
{
    if (func == nullptr)
    {
        ErrorString("JobQueue::ScheduleJobForEach: no job function");
        return JobFence();
    }
    JobGroup* group = jobs::AllocateGroup(this, JobGroup::kForEach);
    group->forEachFunc = func;
    group->data = data;
    group->count = count;
    group->completion = completion;
    return ScheduleGroup(group, depends);
}

JobFence JobQueue::ScheduleBatch(const JobBatchEntry* entries, unsigned count, const JobFence& depends, int mode)
{
    if (entries == nullptr && count > 0)
    {
        ErrorString("JobQueue::ScheduleBatch: no entries");
        return JobFence();
    }
    JobGroup* group = jobs::AllocateGroup(this, JobGroup::kBatch);
    group->entries.assign(entries, entries + count);
    group->count = count;
    return ScheduleGroup(group, depends);
}
