#pragma once
// A parallel-for over contiguous item ranges on the engine's jobs, for the step phases whose
// items are independent (flag clearing, index preparation): ceil(count / minimum) jobs, at
// most 16 and at most twice the workers plus two. Nothing is scheduled for no items, and a
// single range runs at once on the calling thread: handing it to a worker only to wait for
// it costs more than the range. So does a pass of fewer items than the run-time settings'
// minItemsToSpread, whatever its per-job minimum: it runs as one range on the calling thread.

#include "Modules/Physics2DSolver/b2Settings.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"

#include <cstdint>

// Whether a pass of fewer items than the run-time settings' minItemsToSpread runs as one range
// on the calling thread (the world's own passes, whose split nobody sees) or is split by the
// per-job minimum alone (a pass whose split callers can observe, such as the contact messages,
// delivered job by job).
enum class b2SmallPass
{
    RunHere,
    SplitByMinimum,
};

// What every world-level task has: the fence of its jobs.
struct b2Task
{
    JobFence fence;
};

struct b2RangedTask : b2Task
{
    typedef void (*RangeFunc)(void* context, int32_t begin, int32_t end);

    RangeFunc func = nullptr;
    void* context = nullptr;
    BlockRange ranges[kMaxBlockRangeJobs];

    // Starts the jobs; Complete waits for them.
    void Schedule(RangeFunc f, void* ctx, int32_t count, int32_t minItemsPerJob,
                  b2SmallPass smallPass = b2SmallPass::RunHere)
    {
        func = f;
        context = ctx;
        int jobs = 0;
        if (count > 0 && smallPass == b2SmallPass::RunHere && count < b2GetRuntimeSettings().minItemsToSpread)
            jobs = ConfigureBlockRanges(ranges, count, 1);
        else if (count > 0)
            jobs = ConfigureBlockRangesWithMinIndicesPerJob(ranges, count, minItemsPerJob);
        if (jobs == 1)
            Run(this, 0);
        else if (jobs > 1)
            ScheduleJobForEach(fence, &b2RangedTask::Run, this, static_cast<unsigned>(jobs));
    }
    void Complete() { CompleteFence(fence); }
    // The job whose range starts at the item: the index of its per-job list.
    int32_t JobOf(int32_t begin) const
    {
        for (int32_t i = 0; i < kMaxBlockRangeJobs; ++i)
            if (int32_t(ranges[i].startIndex) == begin)
                return i;
        return 0;
    }

    static void Run(void* data, unsigned index)
    {
        b2RangedTask* task = static_cast<b2RangedTask*>(data);
        const BlockRange& range = task->ranges[index];
        task->func(task->context, static_cast<int32_t>(range.startIndex),
                   static_cast<int32_t>(range.startIndex + range.rangeSize));
    }
};

// The flag resets at the start of a job-based solve, over bodies or contacts.
struct b2ClearFlagsTask : b2RangedTask
{
};
struct b2ClearBodyIslandFlagsTask : b2ClearFlagsTask
{
};
struct b2ClearContactIslandFlagsTask : b2ClearFlagsTask
{
};
// The continuous pass's resets at its start, over bodies or contacts.
struct b2ClearContinuousFlagsTask : b2RangedTask
{
};
