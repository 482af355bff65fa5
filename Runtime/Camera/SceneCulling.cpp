/*
 * Culls the nodes of several renderer sources in parallel and leaves a packed list of survivors
 * for each source. Allocate gives each list room for all of its source's nodes; CullScene then
 * cuts the sources into ranges, flattens these into a task table and schedules one job call per
 * task. The tasks share one block: each overwrites its range's size with the number it kept, and
 * the completion step reads those sizes to close the gaps, set the list sizes and free the block.
 * A list is therefore meaningful only once the fence has completed.
 */
#include "Runtime/Camera/SceneCulling.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/BatchRendererGroup.h"
#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
    const int kSceneCullingMinNodesPerJob = 256;

    struct SceneCullingSourceJob
    {
        const RendererCullingSource* source;
        IndexList* list;
        // startIndex stays fixed; rangeSize is the number of nodes to cull until the range's task
        // ends, then the number it kept.
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount;
        int firstTask;
    };

    struct SceneCullingTask
    {
        // Index into the job's source records, not into the caller's sources, because empty
        // sources get no record. With source counts 300, 0 and 600, record 1 stands for source 2.
        uint32_t source;
        uint32_t range;
    };

    // One block for the whole pass: per source its ranges, then a flat task table, sized
    // for the pass's sources (six fixed ones and one per batch renderer group).
    struct SceneCullingJobData
    {
        const CullingParameters* parameters;
        SceneCullingSourceJob* sources;
        int sourceCount;
        SceneCullingTask* tasks;
    };

    void SceneCullingCullRange(void* data, unsigned task)
    {
        SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(data);
        SceneCullingSourceJob& source = job.sources[job.tasks[task].source];
        BlockRange& range = source.ranges[job.tasks[task].range];
        const int first = int(range.startIndex);
        const int end = first + int(range.rangeSize);
        // Each range writes its own window of the list, starting at its first index.
        int32_t* window = source.list->indices + first;
        const CullingParameters& parameters = *job.parameters;
        int kept =
            CullingKernels::CullFrustum(source.source->nodes, source.source->bounds, first, end, parameters, window);
        // The callback runs on the job's thread, once per range with survivors, so calls for
        // different ranges can overlap in time. It may only shrink the window: with 120 kept, a
        // result of 150 counts as 120 and -1 as 0, so the combine step never reads entries that
        // were not written.
        if (parameters.cullingCallback != nullptr && kept > 0)
            kept = std::clamp(parameters.cullingCallback(source.source->nodes, source.source->bounds, window, kept,
                                                         parameters.cullingCallbackUserData),
                              0, kept);
        range.rangeSize = unsigned(kept);
    }

    void SceneCullingCombineRanges(void* data)
    {
        SceneCullingJobData* job = static_cast<SceneCullingJobData*>(data);
        for (int s = 0; s < job->sourceCount; ++s)
        {
            SceneCullingSourceJob& source = job->sources[s];
            int32_t* indices = source.list->indices;
            int total = 0;
            for (int r = 0; r < source.rangeCount; ++r)
            {
                const BlockRange& range = source.ranges[r];
                // Slides a range's survivors down onto the end of the previous ones. If ranges
                // starting at 0 and 256 keep 200 and 100, the second moves from 256 to 200 and the
                // total is 300. Source and destination overlap here, which memcpy would not allow.
                if (int(range.startIndex) != total && range.rangeSize > 0)
                    std::memmove(indices + total, indices + range.startIndex, range.rangeSize * sizeof(int32_t));
                total += int(range.rangeSize);
            }
            source.list->size = total;
        }
        KOLVI_FREE(kMemTempJobAlloc, job);
    }
} // namespace

void SceneCullingOutput::Allocate(const RendererCullingSource* sources, int count)
{
    FreeLists();
    listCount = std::max(count, 0);
    lists.resize_initialized(size_t(listCount), IndexList());
    for (int i = 0; i < listCount; ++i)
    {
        // Every node may survive, so the capacity is the full node count. An empty source gets a
        // null array, which CullScene skips.
        const int reserved = int(sources[i].count);
        lists[i].size = 0;
        lists[i].reserved = reserved;
        lists[i].indices =
            reserved > 0
                ? static_cast<int32_t*>(KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(reserved) * sizeof(int32_t), 16))
                : nullptr;
    }
}

// Does not wait for culling jobs, which write into these arrays: the fence of the CullScene
// filling them must have completed before this, Allocate or Release runs.
void SceneCullingOutput::FreeLists()
{
    for (IndexList& list : lists)
    {
        if (list.indices != nullptr)
            KOLVI_FREE(kMemTempJobAlloc, list.indices);
        list = IndexList();
    }
    // The array of lists keeps its storage (under its own label) for the next pass.
    lists.clear();
    listCount = 0;
}

void SceneCullingOutput::Release()
{
    FreeLists();
    if (groupCulling != nullptr)
    {
        CompleteBatchRendererGroupJobs(groupCulling);
        ReleaseBatchRendererGroupCulling(groupCulling);
        // Cleared so that a later Release, such as the destructor's, does not drop the same
        // reference twice.
        groupCulling = nullptr;
    }
}

int SceneCulling::CountNonEmptySources(const RendererCullingSource* sources, int count)
{
    int nonEmpty = 0;
    for (int i = 0; i < count; ++i)
        nonEmpty += sources[i].count > 0 ? 1 : 0;
    return nonEmpty;
}

void SceneCulling::CullScene(JobFence& outFence, const JobFence& dependency, const CullingParameters& parameters,
                             const RendererCullingSource* sources, int sourceCount, SceneCullingOutput& output)
{
    // Cleared first so that a pass that schedules nothing leaves no earlier work in the fence. The
    // dependency must therefore be a different object.
    outFence.Clear();
    const int lists = std::max(std::min(sourceCount, output.listCount), 0);
    // Every list starts empty; a pass with no nodes to cull schedules nothing.
    bool anyWork = false;
    for (int i = 0; i < lists; ++i)
    {
        output.lists[i].size = 0;
        anyWork = anyWork || (sources[i].count > 0 && output.lists[i].indices != nullptr);
    }
    if (!anyWork)
        return;
    // One allocation: the header, the per-source records, then the task table.
    const size_t sourceBytes = sizeof(SceneCullingSourceJob) * size_t(lists);
    // Upper bound: a full set of ranges for each list, since the real range counts are not known
    // yet.
    const size_t taskBytes = sizeof(SceneCullingTask) * size_t(lists) * kMaxBlockRangeJobs;
    SceneCullingJobData* job = static_cast<SceneCullingJobData*>(
        KOLVI_MALLOC(kMemTempJobAlloc, sizeof(SceneCullingJobData) + sourceBytes + taskBytes));
    job->sources = reinterpret_cast<SceneCullingSourceJob*>(job + 1);
    job->tasks = reinterpret_cast<SceneCullingTask*>(reinterpret_cast<uint8_t*>(job->sources) + sourceBytes);
    // The job keeps pointers to the parameters, the sources and the output's lists, so all of them
    // must outlive the fence, not just stay unchanged.
    job->parameters = &parameters;
    job->sourceCount = 0;
    int tasks = 0;
    for (int i = 0; i < lists; ++i)
    {
        if (sources[i].count == 0 || output.lists[i].indices == nullptr)
            continue;
        SceneCullingSourceJob& source = job->sources[job->sourceCount++];
        source.source = &sources[i];
        source.list = &output.lists[i];
        source.rangeCount =
            ConfigureBlockRangesWithMinIndicesPerJob(source.ranges, int(sources[i].count), kSceneCullingMinNodesPerJob);
        source.firstTask = tasks;
        for (int r = 0; r < source.rangeCount; ++r)
        {
            job->tasks[tasks] = SceneCullingTask{uint32_t(job->sourceCount - 1), uint32_t(r)};
            ++tasks;
        }
    }
    if (tasks == 0)
    {
        KOLVI_FREE(kMemTempJobAlloc, job);
        return;
    }
    ScheduleJobForEachDepends(outFence, &SceneCullingCullRange, job, unsigned(tasks), dependency,
                              &SceneCullingCombineRanges);
}
