/*
 * Cuts an item count into consecutive ranges by ceiling division; the second function only picks a
 * job count from the worker count and a minimum size, then hands over to the first.
 */
#include "Runtime/Jobs/BlockRange.h"

#include "Runtime/Jobs/JobQueue.h"

int ConfigureBlockRanges(BlockRange* ranges, int count, int jobCount)
{
    if (ranges == nullptr || count <= 0)
        return 0;
    if (jobCount < 1)
        jobCount = 1;
    if (jobCount > kMaxBlockRangeJobs)
        jobCount = kMaxBlockRangeJobs;

    // The sum is taken in 64 bits, as a count near the int limit would overflow.
    int perJob = static_cast<int>((static_cast<int64_t>(count) + jobCount - 1) / jobCount);
    // Rounding perJob up can leave fewer ranges than jobs: 5 items for 4 jobs give 2 per job, so 3
    // ranges of 2, 2 and 1.
    int ranged = static_cast<int>((static_cast<int64_t>(count) + perJob - 1) / perJob);
    for (int i = 0; i < ranged; ++i)
    {
        int start = i * perJob;
        ranges[i].startIndex = static_cast<unsigned>(start);
        ranges[i].rangeSize = static_cast<unsigned>(i == ranged - 1 ? count - start : perJob);
        ranges[i].rangesTotal = static_cast<unsigned>(ranged);
    }
    return ranged;
}

int ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, int count, int minIndicesPerJob)
{
    if (minIndicesPerJob < 1)
        minIndicesPerJob = 1;
    int workers = JobQueue::GetWorkerThreadCount();
    int jobCount = 1;
    if (workers > 0)
    {
        jobCount = 2 * workers + 2;
        int byMinimum =
            count > 0 ? static_cast<int>((static_cast<int64_t>(count) + minIndicesPerJob - 1) / minIndicesPerJob) : 0;
        // With 3 workers, 100 items and a minimum of 25, 8 jobs drop to 4.
        if (byMinimum < jobCount)
            jobCount = byMinimum;
        if (jobCount > kMaxBlockRangeJobs)
            jobCount = kMaxBlockRangeJobs;
    }
    return ConfigureBlockRanges(ranges, count, jobCount);
}
