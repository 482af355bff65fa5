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
// ready (its runners go to its queue). Batched groups keep the guard until the
// batch is kicked.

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

    std::atomic<unsigned> nextIndex{0};
    std::atomic<unsigned> runnersLeft{0};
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
    bool IsFenceDone(const JobFence& fence);
    void WaitForFence(const JobFence& fence, JobFenceWaitMode mode);
    // Completes what an output fence still holds, unless it is the new job's
    // dependency anyway. Returns the dependency by value, since the output
    // fence and the dependency may be the same object.
    JobFence PrepareOutputFence(JobFence& fence, const JobFence& depends);
} // namespace jobs
