#pragma once
// Internal to the job system (JobQueue.cpp, JobFence.cpp, BatchedJobs.cpp):
// the group record behind a JobFence and the operations on it.
//
// A group is finished when its version moves past the version its fences
// carry. Groups are pooled for the life of the process and never freed while
// it runs, so a stale fence can always read its group's version safely.
//
// Start-up: a group begins with one "guard" on its dependency count. Each
// unfinished dependency adds one more; releasing the last one makes the group
// ready (it joins its queue's ready list). Batched groups keep the guard until
// the batch is kicked.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobTypes.h"

#include <atomic>
#include <cstdint>
#include <vector>

class JobQueue;

struct JobGroup
{
    enum Kind : uint8_t
    {
        kSingle,
        kForEach,
        kBatch,
        kEmpty,
    };

    std::atomic<uint64_t> version{1};
    // Read by waiters that may race with the group being reused, hence atomic.
    std::atomic<JobQueue*> queue{nullptr};
    Kind kind = kEmpty;
    JobFunc func = nullptr;
    JobForEachFunc forEachFunc = nullptr;
    JobFunc completion = nullptr;
    void* data = nullptr;
    unsigned count = 0;
    std::vector<JobBatchEntry> entries;
    // The worker of the queue that claims this group before older ones (-1: none). Any
    // thread may still claim it as the oldest, so it never waits for that worker.
    int preferredWorker = -1;

    // Work is handed out in slots: one per iteration (a for-each or batch, at
    // least one even for zero iterations, so the completion still runs), one for
    // a single job. Any thread may claim the next slot; the thread whose
    // accounting brings doneSlots to slots finishes the group.
    // Atomic only for pollers that peek at a group without the queue's lock.
    std::atomic<unsigned> slots{0};
    std::atomic<unsigned> nextIndex{0};
    std::atomic<unsigned> doneSlots{0};
    // True while the group is in its queue's ready list. A group leaves the list
    // before it finishes, so nobody claims from a group that has moved on.
    std::atomic<bool> inReadyList{false};
    // Links of the ready list (guarded by the queue's lock).
    JobGroup* readyPrev = nullptr;
    JobGroup* readyNext = nullptr;
    std::atomic<int> pendingDependencies{1};
    // The version a batch holds the group's guard for (0 when not held).
    // Whoever swaps it back to 0 releases the guard, so it happens once, and a
    // stale release aimed at an earlier use of the group does nothing.
    std::atomic<uint64_t> heldVersion{0};

    // Groups waiting for this one (guarded by the dependency lock).
    std::vector<JobGroup*> dependents;

    JobGroup* poolNext = nullptr;
};

namespace jobs
{
    // A fresh group of `queue` with its guard set.
    JobGroup* AllocateGroup(JobQueue* queue, JobGroup::Kind kind);
    JobFence FenceOf(JobGroup* group);
    // Adds one dependency; nothing when the fence is null or done.
    void AddDependency(JobGroup* group, const JobFence& dependency);
    // Drops one dependency (or the guard); the last one makes the group ready.
    void ReleaseDependency(JobGroup* group);
    // Marks a fresh group as held by a batch.
    void Hold(JobGroup* group);
    // Releases the hold taken for the fence's use of the group, once (false
    // when already released or the group has moved on).
    bool ReleaseHold(const JobFence& fence);
    // ReleaseHold for each fence in order; the groups that become ready on a
    // queue that QueuesReadyGroupsTogether join its ready list together.
    void ReleaseHolds(const JobFence* fences, int count);
    bool IsFenceDone(const JobFence& fence);
    void WaitForFence(const JobFence& fence, JobFenceWaitMode mode);
    // Completes what an output fence still holds, unless it is the new job's
    // dependency anyway. Returns the dependency by value, since the output
    // fence and the dependency may be the same object.
    JobFence PrepareOutputFence(JobFence& fence, const JobFence& depends);
} // namespace jobs
