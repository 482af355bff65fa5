#include "Runtime/Jobs/JobQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/SpinThenWaitMutex.h"
#include "Runtime/Threads/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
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
        SpinThenWaitMutex mutex;
        JobGroup* free = nullptr;
    };

    GroupPool& JobGroupPool()
    {
        static GroupPool* pool = new GroupPool();
        return *pool;
    }

    SpinThenWaitMutex& DependencyMutex()
    {
        static SpinThenWaitMutex* mutex = new SpinThenWaitMutex();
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

    // A bounded busy wait: the core pauses between polls and the thread gives
    // its processor away every few polls, so on a machine with fewer cores than
    // threads the thread that has the work still runs. Spent after `budget` of
    // wall time; a sleep follows.
    class JobSpinBudget
    {
      public:
        explicit JobSpinBudget(std::chrono::microseconds budget) : m_Budget(budget) {}

        // One poll's pause; false once the budget is spent.
        bool Spin()
        {
            if (m_Spins++ == 0)
                m_Start = std::chrono::steady_clock::now();
            if ((m_Spins % kPausesPerYield) != 0)
            {
                Thread::YieldProcessor();
                return true;
            }
            if (std::chrono::steady_clock::now() - m_Start >= m_Budget)
                return false;
            Thread::YieldThread();
            return true;
        }
        void Reset() { m_Spins = 0; }
        std::chrono::microseconds GetBudget() const { return m_Budget; }
        void SetBudget(std::chrono::microseconds budget) { m_Budget = budget; }

      private:
        static constexpr unsigned kPausesPerYield = 32;
        std::chrono::microseconds m_Budget;
        std::chrono::steady_clock::time_point m_Start;
        unsigned m_Spins = 0;
    };

    // How long an idle worker polls its queue before it sleeps. The floor is about twice what
    // a sleep and the wake that ends it cost together (the waker's signal about 10 us, the
    // sleeper running again 15-25 us later on the machines measured): a pause that short
    // costs no more polled than slept through. A floor of 25 us and a ceiling of 150 us made
    // frames of four parallel passes cost 1.4x as much (356 against 254 us on eight free
    // cores) for no gain on the physics or particle paths. A worker learns the rest from the pauses it
    // has seen: after a pause under the ceiling it polls a little longer than that pause the
    // next time (the main thread's stretches between the parallel passes of a frame are much
    // alike, and a pass that has to wake its workers waits for them), after a longer one it
    // halves its poll toward the floor. The ceiling keeps a worker from polling through the
    // longer serial stretches of a step, where it only takes processor time from the threads
    // that have work (the stepping thread, other programs).
    constexpr std::chrono::microseconds kWorkerPollFloor{50};
    constexpr std::chrono::microseconds kWorkerPollCeiling{500};

    void LearnWorkerPoll(JobSpinBudget& poll, std::chrono::steady_clock::duration idle)
    {
        using std::chrono::microseconds;
        const microseconds pause = std::chrono::duration_cast<microseconds>(idle);
        microseconds budget = poll.GetBudget();
        if (pause <= kWorkerPollCeiling)
        {
            const microseconds wanted = pause + pause / 4;
            if (wanted > budget)
                budget = wanted < kWorkerPollCeiling ? wanted : kWorkerPollCeiling;
        }
        else
        {
            budget = budget / 2 > kWorkerPollFloor ? budget / 2 : kWorkerPollFloor;
        }
        poll.SetBudget(budget);
    }

    // How long a waiting thread with nothing to help polls its fence before it
    // sleeps (the last iterations of a group are usually a few running jobs).
    constexpr std::chrono::microseconds kWaiterPollTime{100};
    // A worker woken for a group wakes at most this many more sleepers, so the
    // wake-ups spread as a tree instead of all costing the scheduling thread.
    constexpr int kWakesPerWorker = 2;

    thread_local bool t_RunningInline = false;
    // The queue whose ready groups this thread runs itself (JobQueue::ScopedInline).
    thread_local JobQueue* t_InlineQueue = nullptr;
    thread_local JobQueue* t_WorkerOf = nullptr;
    // This thread's index among t_WorkerOf's workers.
    thread_local int t_WorkerIndex = -1;

    void FreeGroup(JobGroup* group)
    {
        group->func = nullptr;
        group->forEachFunc = nullptr;
        group->completion = nullptr;
        group->data = nullptr;
        group->count = 0;
        group->entries.clear();
        GroupPool& pool = JobGroupPool();
        std::lock_guard<SpinThenWaitMutex> lock(pool.mutex);
        group->poolNext = pool.free;
        pool.free = group;
    }

    void FinishGroup(JobGroup* group)
    {
        // Nobody may claim from the group once its storage can serve another job.
        if (group->inReadyList.load(std::memory_order_acquire))
            group->queue.load(std::memory_order_relaxed)->RemoveReadyGroup(group);
        std::vector<JobGroup*> waiting;
        {
            std::lock_guard<SpinThenWaitMutex> lock(DependencyMutex());
            // From here on every fence of this group reads done.
            group->version.fetch_add(1, std::memory_order_seq_cst);
            waiting.swap(group->dependents);
        }
        for (JobGroup* dependent : waiting)
            jobs::ReleaseDependency(dependent);
        NotifyWaiters();
        FreeGroup(group);
    }

    void RunGroupSlot(JobGroup* group, unsigned index)
    {
        switch (group->kind)
        {
        case JobGroup::kSingle:
            group->func(group->data);
            break;
        case JobGroup::kForEach:
            if (index < group->count)
                group->forEachFunc(group->data, index);
            break;
        case JobGroup::kBatch:
            if (index < group->count)
            {
                const JobBatchEntry& entry = group->entries[index];
                if (entry.func != nullptr)
                    entry.func(entry.data);
            }
            break;
        case JobGroup::kEmpty:
            break;
        }
    }

    // Runs the claimed slot and every further one this thread can claim. The
    // slots it ran are counted only at the end: until then the group cannot
    // finish, so reading it stays safe.
    void RunClaimedSlots(JobGroup* group, unsigned first)
    {
        const unsigned slots = group->slots.load(std::memory_order_relaxed);
        unsigned ran = 0;
        for (unsigned index = first; index < slots; index = group->nextIndex.fetch_add(1, std::memory_order_relaxed))
        {
            RunGroupSlot(group, index);
            ++ran;
        }
        if (group->doneSlots.fetch_add(ran, std::memory_order_acq_rel) + ran == slots)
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
        std::lock_guard<SpinThenWaitMutex> lock(pool.mutex);
        group = pool.free;
        if (group != nullptr)
            pool.free = group->poolNext;
    }
    if (group == nullptr)
        group = KOLVI_NEW(JobGroup, kMemJobScheduler)();
    group->poolNext = nullptr;
    group->queue.store(queue, std::memory_order_relaxed);
    group->kind = kind;
    group->slots.store(0, std::memory_order_relaxed);
    group->nextIndex.store(0, std::memory_order_relaxed);
    group->doneSlots.store(0, std::memory_order_relaxed);
    group->inReadyList.store(false, std::memory_order_relaxed);
    group->readyPrev = nullptr;
    group->readyNext = nullptr;
    group->pendingDependencies.store(1, std::memory_order_relaxed);
    group->heldVersion.store(0, std::memory_order_relaxed);
    group->preferredWorker = -1;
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
    std::lock_guard<SpinThenWaitMutex> lock(DependencyMutex());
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
    // Most fences were never held: a look costs less than a failed exchange,
    // which takes the line from the threads running the group.
    if (fence.group->heldVersion.load(std::memory_order_acquire) != expected ||
        !fence.group->heldVersion.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return false;
    ReleaseDependency(fence.group);
    return true;
}

void jobs::ReleaseHolds(const JobFence* fences, int count)
{
    // Groups released but not yet queued: nothing may run on this thread until
    // they are, since it might wait for one of them.
    constexpr int kReadyAtOnce = 64;
    JobGroup* ready[kReadyAtOnce];
    int readyCount = 0;
    JobQueue* readyQueue = nullptr;
    const auto queueReady = [&]()
    {
        if (readyCount > 0)
            readyQueue->EnqueueReadyGroups(ready, readyCount);
        readyCount = 0;
    };
    for (int i = 0; i < count; ++i)
    {
        const JobFence& fence = fences[i];
        JobGroup* group = fence.group;
        if (group == nullptr)
            continue;
        JobQueue* queue = group->queue.load(std::memory_order_relaxed);
        if (group->kind == JobGroup::kEmpty || !queue->QueuesReadyGroupsTogether())
        {
            queueReady();
            ReleaseHold(fence);
            continue;
        }
        uint64_t expected = fence.version;
        if (group->heldVersion.load(std::memory_order_acquire) != expected ||
            !group->heldVersion.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
            continue;
        if (group->pendingDependencies.fetch_sub(1, std::memory_order_acq_rel) != 1)
            continue;
        if (queue != readyQueue || readyCount == kReadyAtOnce)
            queueReady();
        readyQueue = queue;
        ready[readyCount++] = group;
    }
    queueReady();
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
    JobSpinBudget poll(kWaiterPollTime);
    for (;;)
    {
        if (IsFenceDone(fence))
            return;
        if (help)
        {
            if (mainQueue->ExecuteOneJob() || (ownQueue != nullptr && ownQueue->ExecuteOneJob()))
            {
                poll.Reset();
                continue;
            }
        }
        // The group's last jobs usually end within moments: polling for them
        // costs less than a sleep and the wake-up that ends it.
        if (poll.Spin())
            continue;
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            state.waiters.fetch_add(1, std::memory_order_seq_cst);
            state.condition.wait(lock, [&]() { return IsFenceDone(fence) || helpAvailable(); });
            state.waiters.fetch_sub(1, std::memory_order_seq_cst);
        }
        poll.Reset();
    }
}

// ---------------------------------------------------------------------------
// JobQueue

struct JobQueue::Impl
{
    JobQueue* owner = nullptr;
    mutable SpinThenWaitMutex mutex;
    // Ready groups in the order they became ready (guarded by `mutex`). A group
    // stays at its place while it has slots to claim.
    JobGroup* readyHead = nullptr;
    JobGroup* readyTail = nullptr;
    // readyHead, for pollers that look without the lock.
    std::atomic<JobGroup*> readyFront{nullptr};
    std::atomic<int> queuedCount{0};
    // Ready groups that prefer a worker (guarded by `mutex`): while there are none, every
    // claim takes the oldest group without looking further.
    int preferringCount = 0;
    // The workers the queue has, started or not; their threads only start when
    // work first wants them (see Sleeper).
    std::atomic<int> workerCount{0};
    std::atomic<bool> stopNow{false};
    std::atomic<bool> stopWhenEmpty{false};
    // What a worker's thread starts with (guarded by `mutex`; read by a waker
    // that starts one, which the lock orders after StartWorkers).
    size_t stackSize = 0;
    int processorAffinity = -1;
    // The priority SetThreadsPriority last gave, for workers that start later.
    static constexpr int kNoPriority = -1000;
    std::atomic<int> priority{kNoPriority};

    // Every worker sleeps on its own signal, so wakers never meet on a shared
    // one, and a wake always reaches a worker that sleeps.
    //
    // A worker's thread starts at its first wake, not with the queue: until
    // then the worker waits in the sleeper list like any sleeping one (behind
    // them, so a started worker is woken first). A program that never keeps
    // every worker busy never pays for the threads it does not need, and at
    // start-up none of them are made, named, or poll an empty queue.
    struct Sleeper
    {
        Impl* impl = nullptr;
        int index = 0;
        std::mutex mutex;
        std::condition_variable condition;
        bool woken = false;
        // Guarded by `mutex`: the worker's thread once started; `closed` once
        // the queue shut down, after which no thread starts.
        Thread* thread = nullptr;
        bool closed = false;

        // Signals under the lock: once the sleeper can see `woken` the waker
        // no longer touches it, so a worker that then exits is never
        // signalled late. A worker not started yet starts instead; false when
        // its thread could not be made (the worker is then gone for good).
        bool Wake()
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (thread == nullptr)
                return closed || StartLocked();
            woken = true;
            condition.notify_one();
            return true;
        }
        bool StartLocked();
        void WaitForWake()
        {
            std::unique_lock<std::mutex> lock(mutex);
            condition.wait(lock, [this]() { return woken; });
            woken = false;
        }
    };
    std::vector<std::unique_ptr<Sleeper>> sleeperSlots;
    // Slots of workers a Shutdown stopped. A waker may still hold one it took
    // from the list before the shutdown (and finds it closed), so they live as
    // long as the queue.
    std::vector<std::unique_ptr<Sleeper>> retiredSlots;
    // Workers asleep, the latest last, the workers not started yet first
    // (guarded by `mutex`).
    std::vector<Sleeper*> sleepers;
    // Workers polling for work.
    std::atomic<int> polling{0};
    // Sleepers still to wake for the groups queued so far; woken workers pass
    // the rest on (guarded by `mutex`).
    int wakesOwed = 0;

    // Takes up to `most` sleepers to wake (the caller wakes them once the lock
    // is released), only while something is left to claim.
    int TakeSleepersLocked(int most, Sleeper** out)
    {
        int taken = 0;
        while (taken < most && !sleepers.empty() && readyHead != nullptr)
        {
            out[taken++] = sleepers.back();
            sleepers.pop_back();
        }
        return taken;
    }

    // Wakes the sleepers taken (with no lock held); how many answered.
    int WakeAll(Sleeper* const* wake, int count);

    // Pays up to `most` of the wakes owed; see TakeSleepersLocked.
    int TakeOwedSleepersLocked(int most, Sleeper** out)
    {
        if (most > wakesOwed)
            most = wakesOwed;
        const int taken = TakeSleepersLocked(most, out);
        wakesOwed = readyHead != nullptr && !sleepers.empty() ? wakesOwed - taken : 0;
        return taken;
    }

    // After a worker claimed work under the lock (and stopped counting itself
    // as polling): when more is queued and nobody polls for it, a sleeper is
    // taken to wake, so queued work never waits for busy workers alone (whose
    // jobs may be waiting for it).
    int TakeSleeperToKeepSomeoneComingLocked(Sleeper** out)
    {
        if (readyHead == nullptr || polling.load(std::memory_order_seq_cst) > 0)
            return 0;
        return TakeSleepersLocked(1, out);
    }
    std::string groupName;
    std::string workerName;
    int flags = 0;
    std::atomic<JobQueue::SleepHook> sleepHook{nullptr};
    void* sleepHookData = nullptr;

    void SetHeadLocked(JobGroup* group)
    {
        readyHead = group;
        readyFront.store(group, std::memory_order_release);
    }

    void LinkLocked(JobGroup* group)
    {
        group->readyPrev = readyTail;
        group->readyNext = nullptr;
        if (readyTail != nullptr)
            readyTail->readyNext = group;
        else
            SetHeadLocked(group);
        readyTail = group;
        group->inReadyList.store(true, std::memory_order_release);
        if (group->preferredWorker >= 0)
            ++preferringCount;
        queuedCount.fetch_add(1, std::memory_order_seq_cst);
    }

    void UnlinkLocked(JobGroup* group)
    {
        if (group->readyPrev != nullptr)
            group->readyPrev->readyNext = group->readyNext;
        else
            SetHeadLocked(group->readyNext);
        if (group->readyNext != nullptr)
            group->readyNext->readyPrev = group->readyPrev;
        else
            readyTail = group->readyPrev;
        group->readyPrev = nullptr;
        group->readyNext = nullptr;
        // Read before the group is seen out of the list: from then on it may finish and
        // serve another job.
        if (group->preferredWorker >= 0)
            --preferringCount;
        group->inReadyList.store(false, std::memory_order_release);
        queuedCount.fetch_sub(1, std::memory_order_seq_cst);
    }

    // Claims a free slot of `candidate`, which leaves the list with its last
    // slot claimed (slots may also be claimed outside the lock, by a thread
    // running the group's earlier ones). False when none was left.
    bool ClaimFromLocked(JobGroup* candidate, JobGroup*& group, unsigned& index)
    {
        const unsigned slots = candidate->slots.load(std::memory_order_relaxed);
        unsigned claimed = candidate->nextIndex.load(std::memory_order_relaxed);
        if (claimed < slots)
            claimed = candidate->nextIndex.fetch_add(1, std::memory_order_relaxed);
        if (claimed + 1 >= slots)
            UnlinkLocked(candidate);
        if (claimed >= slots)
            return false;
        group = candidate;
        index = claimed;
        return true;
    }

    // Claims the first free slot of the oldest ready group the calling worker
    // of this queue prefers, else of the oldest ready group. Claiming under the
    // lock keeps the group from finishing (and moving on) meanwhile; groups
    // whose slots are all claimed leave the list.
    bool ClaimLocked(JobGroup*& group, unsigned& index)
    {
        if (preferringCount > 0 && t_WorkerOf == owner)
        {
            JobGroup* candidate = readyHead;
            while (candidate != nullptr && preferringCount > 0)
            {
                JobGroup* next = candidate->readyNext;
                if (candidate->preferredWorker == t_WorkerIndex && ClaimFromLocked(candidate, group, index))
                    return true;
                candidate = next;
            }
        }
        while (JobGroup* front = readyHead)
            if (ClaimFromLocked(front, group, index))
                return true;
        return false;
    }

    bool Claim(JobGroup*& group, unsigned& index)
    {
        if (queuedCount.load(std::memory_order_acquire) == 0)
            return false;
        std::lock_guard<SpinThenWaitMutex> lock(mutex);
        return ClaimLocked(group, index);
    }

    // Claim for a worker, which keeps someone coming for what it leaves queued.
    // A polling worker passes its polling flag: on success it stops counting
    // as polling under the lock, before it looks who else polls.
    bool WorkerClaim(JobGroup*& group, unsigned& index, bool* stillPolling = nullptr)
    {
        const bool poll = stillPolling != nullptr;
        Sleeper* wake = nullptr;
        {
            if (queuedCount.load(std::memory_order_acquire) == 0)
                return false;
            std::unique_lock<SpinThenWaitMutex> lock(mutex, std::defer_lock);
            if (poll)
            {
                // A polling worker looks before it takes the lock, and never
                // queues on it (it polls again instead), so a crowd of pollers
                // neither sleeps in the lock nor holds up the threads that
                // schedule and help. With one group queued, whether it has a
                // slot left is worth a look first: groups are never freed, so a
                // stale front reads an old group's counters at worst.
                JobGroup* front = readyFront.load(std::memory_order_acquire);
                if (queuedCount.load(std::memory_order_relaxed) == 1 && front != nullptr &&
                    front->nextIndex.load(std::memory_order_relaxed) >= front->slots.load(std::memory_order_relaxed))
                    return false;
                if (!lock.try_lock())
                    return false;
            }
            else
            {
                lock.lock();
            }
            if (!ClaimLocked(group, index))
                return false;
            if (poll)
            {
                polling.fetch_sub(1, std::memory_order_seq_cst);
                *stillPolling = false;
            }
            if (TakeSleeperToKeepSomeoneComingLocked(&wake) == 0)
                return true;
        }
        WakeAll(&wake, 1);
        return true;
    }
};

static void* JobQueueWorkerMain(void* data)
{
    JobQueue::Impl::Sleeper* self = static_cast<JobQueue::Impl::Sleeper*>(data);
    JobQueue::Impl* impl = self->impl;
    t_WorkerOf = impl->owner;
    t_WorkerIndex = self->index;
    JobSpinBudget poll(kWorkerPollFloor);
    // A worker starts as a wake's answer: like a woken one it claims under the
    // lock and passes on the wakes still owed, and when the work it came for
    // is gone it sleeps without polling (it has seen no pause to learn from).
    bool starting = true;
    for (;;)
    {
        if (impl->stopNow.load(std::memory_order_acquire))
            break;
        JobGroup* group = nullptr;
        unsigned index = 0;
        bool claimed = !starting && impl->WorkerClaim(group, index);
        std::chrono::steady_clock::time_point idleSince;
        if (!claimed && !starting)
        {
            // Nothing queued: poll a little before sleeping, since the next
            // group often follows within moments.
            idleSince = std::chrono::steady_clock::now();
            impl->polling.fetch_add(1, std::memory_order_seq_cst);
            bool stillPolling = true;
            for (poll.Reset(); !claimed && poll.Spin();)
            {
                if (impl->stopNow.load(std::memory_order_relaxed) ||
                    impl->stopWhenEmpty.load(std::memory_order_relaxed))
                    break;
                claimed = impl->WorkerClaim(group, index, &stillPolling);
            }
            if (stillPolling)
                impl->polling.fetch_sub(1, std::memory_order_seq_cst);
        }
        if (!claimed)
        {
            JobQueue::Impl::Sleeper* wake[kWakesPerWorker + 1];
            int wakes = 0;
            {
                std::unique_lock<SpinThenWaitMutex> lock(impl->mutex);
                bool woken = starting;
                starting = false;
                for (;;)
                {
                    if (impl->stopNow.load(std::memory_order_relaxed))
                        break;
                    claimed = impl->ClaimLocked(group, index);
                    if (claimed || impl->stopWhenEmpty.load(std::memory_order_relaxed))
                        break;
                    // Nothing is owed to an empty list.
                    impl->wakesOwed = 0;
                    impl->sleepers.push_back(self);
                    lock.unlock();
                    if (JobQueue::SleepHook hook = impl->sleepHook.load(std::memory_order_acquire))
                        hook(impl->sleepHookData);
                    // Whoever wakes this worker has taken it off the list.
                    self->WaitForWake();
                    lock.lock();
                    woken = true;
                }
                if (claimed)
                {
                    // A woken worker passes on the wakes still owed, and like
                    // every worker that takes work keeps someone coming.
                    if (woken)
                        wakes = impl->TakeOwedSleepersLocked(kWakesPerWorker, wake);
                    if (wakes == 0)
                        wakes = impl->TakeSleeperToKeepSomeoneComingLocked(wake);
                }
            }
            if (!claimed)
                break;
            impl->WakeAll(wake, wakes);
        }
        if (idleSince != std::chrono::steady_clock::time_point())
            LearnWorkerPoll(poll, std::chrono::steady_clock::now() - idleSince);
        RunClaimedSlots(group, index);
    }
    t_WorkerOf = nullptr;
    t_WorkerIndex = -1;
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
    std::lock_guard<SpinThenWaitMutex> lock(m_Impl->mutex);
    if (!m_Impl->sleeperSlots.empty())
    {
        ErrorString("JobQueue: workers are already running");
        return;
    }
    m_Impl->stopNow.store(false, std::memory_order_relaxed);
    m_Impl->stopWhenEmpty.store(false, std::memory_order_relaxed);
    m_Impl->wakesOwed = 0;
    m_Impl->stackSize = stackSize;
    m_Impl->processorAffinity = processorAffinity;
    m_Impl->sleepers.clear();
    m_Impl->sleepers.reserve(static_cast<size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i)
    {
        m_Impl->sleeperSlots.push_back(std::make_unique<Impl::Sleeper>());
        m_Impl->sleeperSlots.back()->impl = m_Impl;
        m_Impl->sleeperSlots.back()->index = i;
    }
    // The lowest-numbered worker at the back: the first wanted starts first.
    for (int i = workerCount - 1; i >= 0; --i)
        m_Impl->sleepers.push_back(m_Impl->sleeperSlots[static_cast<size_t>(i)].get());
    m_Impl->workerCount.store(workerCount, std::memory_order_seq_cst);
}

bool JobQueue::Impl::Sleeper::StartLocked()
{
    char name[Thread::kMaxNameLength + 1];
    std::snprintf(name, sizeof(name), "%s.%s %d", impl->groupName.c_str(), impl->workerName.c_str(), index);
    Thread* started = KOLVI_NEW(Thread, kMemThread)();
    started->SetName(name);
    const int wantedPriority = impl->priority.load(std::memory_order_acquire);
    if (wantedPriority != kNoPriority)
        started->SetPriority(static_cast<ThreadPriority>(wantedPriority));
    started->Run(&JobQueueWorkerMain, this, impl->stackSize, impl->processorAffinity);
    if (started->GetThreadId() == 0)
    {
        // Never started (Thread::Run said why). The worker is given up: the queue counts one
        // fewer, and the waker looks for another (see WakeAll).
        KOLVI_DELETE(started, kMemThread);
        closed = true;
        impl->workerCount.fetch_sub(1, std::memory_order_seq_cst);
        return false;
    }
    thread = started;
    return true;
}

int JobQueue::Impl::WakeAll(Sleeper* const* wake, int count)
{
    int answered = 0;
    for (int i = 0; i < count; ++i)
    {
        Sleeper* sleeper = wake[i];
        // A worker whose thread could not start hands its wake to the next
        // sleeper, so queued work is never left for a worker that is not
        // coming.
        while (sleeper != nullptr && !sleeper->Wake())
        {
            Sleeper* next = nullptr;
            std::lock_guard<SpinThenWaitMutex> lock(mutex);
            TakeSleepersLocked(1, &next);
            sleeper = next;
        }
        answered += sleeper != nullptr ? 1 : 0;
    }
    return answered;
}

void JobQueue::Shutdown(int mode)
{
    std::vector<std::unique_ptr<Impl::Sleeper>> slots;
    {
        std::lock_guard<SpinThenWaitMutex> lock(m_Impl->mutex);
        if (m_Impl->sleeperSlots.empty())
            return;
        if (mode == kShutdownRunQueuedJobs)
            m_Impl->stopWhenEmpty.store(true, std::memory_order_release);
        else
            m_Impl->stopNow.store(true, std::memory_order_release);
        // Workers that go to sleep from now on see the flag first.
        m_Impl->sleepers.clear();
        slots.swap(m_Impl->sleeperSlots);
    }
    // Closed, a worker not started never starts; a started one is woken (one
    // that is not asleep finds the wake when it next would sleep) and joined.
    std::vector<Thread*> threads;
    for (const std::unique_ptr<Impl::Sleeper>& sleeper : slots)
    {
        std::lock_guard<std::mutex> lock(sleeper->mutex);
        sleeper->closed = true;
        if (sleeper->thread == nullptr)
            continue;
        threads.push_back(sleeper->thread);
        sleeper->thread = nullptr;
        sleeper->woken = true;
        sleeper->condition.notify_one();
    }
    for (Thread* worker : threads)
    {
        worker->WaitForExit(false);
        KOLVI_DELETE(worker, kMemThread);
    }
    {
        std::lock_guard<SpinThenWaitMutex> lock(m_Impl->mutex);
        for (std::unique_ptr<Impl::Sleeper>& sleeper : slots)
            m_Impl->retiredSlots.push_back(std::move(sleeper));
    }
    m_Impl->workerCount.store(0, std::memory_order_seq_cst);
    // Jobs queued after the workers left run here; from now on new jobs run
    // inline on the thread that schedules them.
    while (ExecuteOneJob())
    {
    }
}

void JobQueue::SetThreadsPriority(ThreadPriority priority)
{
    // Stored first: a worker starting meanwhile either reads it or is already
    // running when its slot is visited below.
    m_Impl->priority.store(static_cast<int>(priority), std::memory_order_seq_cst);
    std::vector<Impl::Sleeper*> slots;
    {
        std::lock_guard<SpinThenWaitMutex> lock(m_Impl->mutex);
        for (const std::unique_ptr<Impl::Sleeper>& sleeper : m_Impl->sleeperSlots)
            slots.push_back(sleeper.get());
    }
    for (Impl::Sleeper* sleeper : slots)
    {
        std::lock_guard<std::mutex> lock(sleeper->mutex);
        if (sleeper->thread != nullptr)
            sleeper->thread->SetPriority(priority);
    }
}

void JobQueue::SetSleepHookForTesting(SleepHook hook, void* userData)
{
    m_Impl->sleepHookData = userData;
    m_Impl->sleepHook.store(hook, std::memory_order_release);
}

int JobQueue::GetThreadCount() const
{
    return m_Impl->workerCount.load(std::memory_order_seq_cst);
}

int JobQueue::GetCurrentWorkerIndex() const
{
    return t_WorkerOf == this ? t_WorkerIndex : -1;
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
    JobGroup* group = nullptr;
    unsigned index = 0;
    if (!m_Impl->Claim(group, index))
        return false;
    RunClaimedSlots(group, index);
    return true;
}

void JobQueue::RemoveReadyGroup(JobGroup* group)
{
    std::lock_guard<SpinThenWaitMutex> lock(m_Impl->mutex);
    if (group->inReadyList.load(std::memory_order_relaxed))
        m_Impl->UnlinkLocked(group);
}

bool JobQueue::QueuesReadyGroupsTogether() const
{
    return t_InlineQueue != this && m_Impl->workerCount.load(std::memory_order_acquire) > 0;
}

void JobQueue::EnqueueReadyGroup(JobGroup* group)
{
    EnqueueReadyGroups(&group, 1);
}

void JobQueue::EnqueueReadyGroups(JobGroup* const* groups, int count)
{
    if (count <= 0)
        return;
    unsigned slots = 0;
    for (int i = 0; i < count; ++i)
    {
        JobGroup* group = groups[i];
        unsigned groupSlots = 1;
        if (group->kind == JobGroup::kForEach || group->kind == JobGroup::kBatch)
            groupSlots = group->count > 0 ? group->count : 1;
        group->slots.store(groupSlots, std::memory_order_relaxed);
        group->nextIndex.store(0, std::memory_order_relaxed);
        group->doneSlots.store(0, std::memory_order_relaxed);
        slots += groupSlots;
    }

    // In an inline scope the group runs here whole, out of every worker's sight; what it
    // makes ready is queued without wakes and run by the loop below (or by a job that waits
    // for it). Groups come here together only from outside a scope.
    const bool inlineScope = t_InlineQueue == this;
    if (inlineScope && !t_RunningInline)
    {
        t_RunningInline = true;
        for (int i = 0; i < count; ++i)
        {
            groups[i]->nextIndex.store(1, std::memory_order_relaxed);
            RunClaimedSlots(groups[i], 0);
        }
        while (ExecuteOneJob())
        {
        }
        t_RunningInline = false;
        return;
    }

    bool runInline;
    Impl::Sleeper* wake[kWakesPerWorker];
    int wakes = 0;
    {
        std::lock_guard<SpinThenWaitMutex> lock(m_Impl->mutex);
        for (int i = 0; i < count; ++i)
            m_Impl->LinkLocked(groups[i]);
        const int workers = m_Impl->workerCount.load(std::memory_order_seq_cst);
        runInline = workers == 0 || inlineScope;
        if (!runInline && !m_Impl->sleepers.empty())
        {
            // As many workers as the groups can keep busy besides the thread
            // that helps (the waiter, or the worker that made them ready);
            // workers that poll take slots without a wake. With nobody
            // polling, at least one sleeper wakes, so the groups never wait
            // for a helper that may not come. Woken workers pass on the rest.
            const int polling = m_Impl->polling.load(std::memory_order_seq_cst);
            int wanted = slots - 1 < static_cast<unsigned>(workers) ? static_cast<int>(slots - 1) : workers;
            wanted -= polling;
            if (wanted < 1 && polling == 0)
                wanted = 1;
            if (wanted > 0)
            {
                m_Impl->wakesOwed += wanted;
                if (m_Impl->wakesOwed > workers)
                    m_Impl->wakesOwed = workers;
                wakes = m_Impl->TakeOwedSleepersLocked(kWakesPerWorker, wake);
            }
        }
    }
    // Every worker of the queue failed to start: it has none now, and like a
    // queue without workers the thread that made the jobs ready runs them.
    if (m_Impl->WakeAll(wake, wakes) < wakes && m_Impl->workerCount.load(std::memory_order_seq_cst) == 0)
        runInline = true;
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

JobQueue::ScopedInline::ScopedInline(JobQueue& queue, bool enabled) : m_Previous(t_InlineQueue)
{
    t_InlineQueue = enabled ? &queue : nullptr;
}

JobQueue::ScopedInline::~ScopedInline()
{
    t_InlineQueue = m_Previous;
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
