#pragma once
// Handle of a scheduled job group: {group pointer, version}, 16 bytes, copied by
// value. A null fence (no group) means "nothing to wait for" and may be passed
// wherever a dependency is expected. A fence whose group has finished reads as
// done forever after, even once the group's storage serves another job.
//
// Completing a fence waits until its group (jobs and completion function) has
// finished. In the default mode the waiting thread runs queued jobs of the main
// job queue meanwhile, so waiting from inside a job cannot starve the workers.
//
// Thread safety: a fence value may be tested and waited on from any thread;
// one JobFence object must not be written by two threads at once.

#include <cstdint>

struct JobGroup;

enum JobFenceWaitMode : int
{
    // Run queued jobs while waiting.
    kJobFenceWaitHelp = 0,
    // Only sleep until the group is done.
    kJobFenceWaitIdle = 1,
};

class JobFence
{
  public:
    JobFence() = default;

    bool IsNull() const { return group == nullptr; }
    // Empties the handle without waiting.
    void Clear()
    {
        group = nullptr;
        version = 0;
    }
    // True for a null fence or a finished group.
    bool IsDone() const;
    // Waits until the group is done, then clears the fence. A null fence
    // returns at once.
    void Complete(JobFenceWaitMode mode = kJobFenceWaitHelp);
    // Waits like Complete but keeps the handle.
    void Wait(JobFenceWaitMode mode = kJobFenceWaitHelp) const;

    bool operator==(const JobFence& other) const { return group == other.group && version == other.version; }
    bool operator!=(const JobFence& other) const { return !(*this == other); }

    JobGroup* group = nullptr;
    uint64_t version = 0;
};

static_assert(sizeof(JobFence) == 16, "a job fence is a 16-byte handle");

// Same as fence.Complete().
void CompleteFence(JobFence& fence);
// Waits for every fence (count 0 does nothing) and clears them all.
void CompleteFences(JobFence* fences, int count);
bool IsJobFenceDone(const JobFence& fence);
// Clears the fence when its group has finished; never waits.
void ClearFenceWhenDone(JobFence& fence);
