#pragma once
// Splitting a number of items into consecutive ranges, one per job.

#include <cstdint>

// At most this many ranges are ever produced; tables hold this many entries.
inline constexpr int kMaxBlockRangeJobs = 16;

struct BlockRange
{
    unsigned startIndex;
    unsigned rangeSize;
    // Number of ranges the split produced (the same in every entry).
    unsigned rangesTotal;
};

// With k = ceil(count / jobCount) items per job, fills ceil(count / k) ranges,
// range i starting at i * k with k items and the last one taking the rest.
// Returns the number of ranges (0 when count is 0; jobCount is clamped to
// 1..kMaxBlockRangeJobs). `ranges` must hold kMaxBlockRangeJobs entries.
int ConfigureBlockRanges(BlockRange* ranges, int count, int jobCount);

// Job count min(2 x workers + 2, ceil(count / minIndicesPerJob), 16), or 1 when
// the main job queue has no worker threads; then fills the table as above.
int ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, int count, int minIndicesPerJob);
