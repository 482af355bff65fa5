/*
 * Turns lists of visible scene nodes into one contiguous array of render nodes, on worker jobs
 * where the renderer type allows it and on the main thread otherwise. BeginRenderNodePreparation
 * sizes the array and schedules one job per range of visible nodes; RenderNodeCombineRanges then
 * closes the gaps the jobs leave. EndRenderNodePreparation waits for that, adds the deferred
 * nodes, the extra providers' nodes and the projectors, and trims the array. A context object
 * carries the state from the first half to the second, which deletes it. Clear runs the cleanups
 * and releases the page memory.
 */
#include "Runtime/Graphics/RenderNodeQueue.h"

#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"

#include <cstring>
#include <new>
#include <utility>

namespace
{
    // What one renderer type plugs into the preparation. The value begin returns is kept in the
    // context and passed to end, so the registration should not change between the two halves of a
    // preparation.
    struct PrepareCallbacks
    {
        RenderNodePrepareFunction mainThreadPrepare = nullptr;
        RenderNodePrepareFunction workerPrepare = nullptr;
        RenderNodeBeginFunction begin = nullptr;
        RenderNodeEndFunction end = nullptr;
        RenderNodeTypeCleanupFunction cleanup = nullptr;
    };

    PrepareCallbacks s_Callbacks[kRendererTypeCount];

    // The smallest share of nodes asked for per job, so that short lists are not split into many
    // tiny jobs.
    constexpr int kMinNodesPerJob = 128;

    // The result indexes the callback and worker tables, so kRendererUnknown has to be a valid
    // index below kRendererTypeCount.
    uint32_t RendererTypeOfNode(const SceneNode& node)
    {
        return node.renderer != nullptr ? uint32_t(node.renderer->GetRendererType()) : kRendererUnknown;
    }

    // Nodes of types without a worker function are all prepared on the main thread; those
    // whose removal is pending are never prepared.
    void DefaultWorkerPrepare(RenderNodePrepareContext& context)
    {
        const uint32_t type = RendererTypeOfNode(context.GetCurrentSceneNode());
        // Handles a whole run of nodes of one type in a single call and stops at the first node of
        // another type, where the worker job looks up the function again.
        while (context.position < context.end && RendererTypeOfNode(context.GetCurrentSceneNode()) == type)
        {
            const SceneNode& node = context.GetCurrentSceneNode();
            if ((node.flags & kSceneNodeRemovalPendingBit) == 0 && node.renderer != nullptr)
                context.DeferToMainThread();
            ++context.position;
        }
    }
} // namespace

// State shared by the worker jobs, the combine step and the main thread during one preparation.
// The lists, sources and LOD data are kept as pointers, so what they point to must stay alive and
// unchanged until EndRenderNodePreparation.
struct RenderNodeQueuePrepareContext
{
    RenderNodeQueuePrepareContext(RenderNodeQueue& q)
        : queue(q), jobs{RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator()),
                         RenderNodePrepareContext(q.GetPageAllocator()), RenderNodePrepareContext(q.GetPageAllocator())}
    {
    }

    RenderNodeQueue& queue;
    uint32_t preparedCountAtBegin = 0;
    const IndexList* visibleLists = nullptr;
    const RendererCullingSource* sources = nullptr;
    int listCount = 0;
    const void* lodData = nullptr;
    const ProxyVolumeTable* proxyVolumes = nullptr;
    BatchRendererGroupCulling* groupCulling = nullptr;
    // Completed before the worker jobs start (the begin functions add them).
    dynamic_array<JobFence> waitFences{kMemTempJobAlloc};
    int jobCount = 0;
    uint32_t flags = 0;
    RenderNodePrepareContext jobs[kMaxBlockRangeJobs];
    BlockRange ranges[kMaxBlockRangeJobs];
    uintptr_t userValues[kRendererTypeCount] = {};
    RenderNodePrepareFunction workerTable[kRendererTypeCount] = {};
    JobFence fence;
};

// Describes the slot the next node goes to. A renderer that takes the request writes at nodeIndex
// and draws extra memory from the allocator of this context.
RenderNodePrepareRequest RenderNodePrepareContext::MakeRequest()
{
    RenderNodePrepareRequest request;
    request.lodFade = GetCurrentLODFade();
    request.nodeIndex = int32_t(nextNodeIndex);
    request.allocator = &allocator;
    request.proxyVolumes = owner != nullptr ? owner->proxyVolumes : nullptr;
    return request;
}

BatchRendererGroupCulling* RenderNodePrepareContext::GetGroupCulling() const
{
    return owner != nullptr ? owner->groupCulling : nullptr;
}

RenderNodeQueue& GetPreparationQueue(RenderNodeQueuePrepareContext& context)
{
    return context.queue;
}

BatchRendererGroupCulling* GetPreparationGroupCulling(const RenderNodeQueuePrepareContext& context)
{
    return context.groupCulling;
}

void AddPreparationFence(RenderNodeQueuePrepareContext& context, const JobFence& fence)
{
    if (!fence.IsNull())
        context.waitFences.push_back(fence);
}

uint32_t RenderNodePrepareContext::GetCurrentLODFade() const
{
    // The pass's selection: one set, that of the LOD manager (data index 0).
    const SceneNode& node = GetCurrentSceneNode();
    const uint32_t group = node.flags & kSceneNodeLODGroupMask;
    // Zero is the answer whenever no fade applies: a node outside any LOD group, an empty LOD
    // mask, no selection for this pass, or a data index other than 0.
    if (group == 0 || node.lodMask == 0 || owner == nullptr || owner->lodData == nullptr || node.lodDataIndex != 0)
        return 0;
    const LODSelection& selection = *static_cast<const LODSelection*>(owner->lodData);
    // A group index beyond the selection's count has no entry in masks or fades, so it is treated
    // as not fading.
    if (group >= selection.count)
        return 0;
    return EncodeLODFade(node.lodMask, selection.masks[group], selection.fades[group]);
}

// Replaces the whole entry of the type, so a null argument removes a function registered earlier.
// Types out of range are ignored.
void RegisterRenderNodePrepareCallbacks(uint32_t rendererType, RenderNodePrepareFunction mainThreadPrepare,
                                        RenderNodePrepareFunction workerPrepare, RenderNodeBeginFunction begin,
                                        RenderNodeEndFunction end, RenderNodeTypeCleanupFunction cleanup)
{
    if (rendererType >= kRendererTypeCount)
        return;
    PrepareCallbacks& entry = s_Callbacks[rendererType];
    entry.mainThreadPrepare = mainThreadPrepare;
    entry.workerPrepare = workerPrepare;
    entry.begin = begin;
    entry.end = end;
    entry.cleanup = cleanup;
}

void UnregisterRenderNodePrepareCallbacks(uint32_t rendererType)
{
    if (rendererType < kRendererTypeCount)
        s_Callbacks[rendererType] = PrepareCallbacks();
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Nodes(label), m_Pages("RenderNodeQueue", label), m_Fences(kMemDynamicArray)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Fences come first, because jobs still running may use the nodes and pages that Clear takes
    // away. Clear does not wait for them itself.
    CompleteFences();
    Clear(false);
}

// Adds a zeroed node at the end and counts it as prepared. It belongs before any callback node,
// since prepared nodes must form the front of the array. The returned reference lasts only until
// the array grows again.
RenderNode& RenderNodeQueue::AppendNode()
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    m_Nodes.push_back(node);
    ++m_PreparedCount;
    return m_Nodes.back();
}

// Inserts a callback node so that the nodes behind the prepared ones stay sorted by render queue,
// which is stored in layer. Equal queues keep their order of insertion.
RenderNode& RenderNodeQueue::AppendCallbackNode(int32_t renderQueue, RenderNodeQueueCallback callback, void* userData)
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.layer = renderQueue;
    node.queueCallback = callback;
    node.drawUserData = userData;
    // Only callback nodes follow the prepared ones.
    uint32_t at = m_PreparedCount + m_ProjectorCount;
    // With queues 1000, 2000, 2000, 3000 already present, a new 2000 steps back past 3000 and
    // stops behind the second 2000, at offset 3.
    while (at > m_PreparedCount && m_Nodes[at - 1].layer > renderQueue)
        --at;
    m_Nodes.push_back(node);
    // Appended at the end, the node is swapped forward one place at a time, which moves each later
    // node back by one and keeps their order.
    for (uint32_t i = uint32_t(m_Nodes.size()) - 1; i > at; --i)
        std::swap(m_Nodes[i], m_Nodes[i - 1]);
    ++m_ProjectorCount;
    return m_Nodes[at];
}

void RenderNodeQueue::CompleteFences()
{
    for (JobFence& fence : m_Fences)
        fence.Complete();
    m_Fences.clear();
}

// The slots of a type hold no meaningful values until its bit in m_CleanupTypes is set, so they
// are emptied on first use. The mask has 16 bits, which limits kRendererTypeCount to 16.
RenderNodeQueue::CleanupSlot* RenderNodeQueue::CleanupSlotsOf(uint32_t rendererType)
{
    CleanupSlot* slots = m_Cleanups[rendererType];
    const uint16_t bit = uint16_t(1u << rendererType);
    if ((m_CleanupTypes & bit) == 0)
    {
        for (int i = 0; i < kCleanupSlots; ++i)
            slots[i] = CleanupSlot{nullptr, nullptr};
        m_CleanupTypes = uint16_t(m_CleanupTypes | bit);
    }
    return slots;
}

// Takes the first free slot of the type. False means that the type is out of range or its slots
// are full; the function will then not be called, and userData remains the caller's concern.
bool RenderNodeQueue::AddCleanup(uint32_t rendererType, RenderNodeTypeCleanupFunction function, void* userData)
{
    if (rendererType >= kRendererTypeCount)
        return false;
    CleanupSlot* slots = CleanupSlotsOf(rendererType);
    for (int i = 0; i < kCleanupSlots; ++i)
    {
        CleanupSlot& slot = slots[i];
        if (slot.function == nullptr)
        {
            slot.function = function;
            slot.userData = userData;
            return true;
        }
    }
    return false;
}

// Uses a fixed slot instead of the first free one, and refuses rather than replace a function
// already there.
bool RenderNodeQueue::SetCleanup(uint32_t rendererType, int index, RenderNodeTypeCleanupFunction function,
                                 void* userData)
{
    if (rendererType >= kRendererTypeCount || index < 0 || index >= kCleanupSlots)
        return false;
    CleanupSlot& slot = CleanupSlotsOf(rendererType)[index];
    if (slot.function != nullptr)
        return false;
    slot.function = function;
    slot.userData = userData;
    return true;
}

void RenderNodeQueue::Clear(bool keepMemory)
{
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The node's own callback runs before its references are released and before the pages go,
        // so it can still use both.
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, i);
        node.cleanupCallback = nullptr;
        ReleaseRenderNodeReferences(node);
    }
    // The type cleanups below run after this point, so they must not rely on memory from the
    // pages.
    m_Pages.ReleaseAll();
    m_PreparedCount = 0;
    m_ProjectorCount = 0;
    // Types in order, each type's slots in order. The mask is read again for every type: a
    // cleanup may take a slot of a later type, which then runs in this walk; one it takes of
    // a type already walked stays for the next Clear.
    for (uint32_t type = 0; type < kRendererTypeCount && (m_CleanupTypes >> type) != 0; ++type)
    {
        if ((m_CleanupTypes & (1u << type)) == 0)
            continue;
        bool kept = false;
        for (int i = 0; i < kCleanupSlots; ++i)
        {
            CleanupSlot& slot = m_Cleanups[type][i];
            if (slot.function != nullptr)
                slot.function(slot.userData);
            // The slot is emptied only after its function returns, so a function that calls
            // AddCleanup for its own type gets a different slot. A later slot still runs in this
            // loop; an earlier one, already emptied, stays filled.
            slot = CleanupSlot{nullptr, nullptr};
        }
        for (int i = 0; i < kCleanupSlots; ++i)
            kept = kept || m_Cleanups[type][i].function != nullptr;
        // The type's bit stays set if a slot was filled again during the loop. Clearing it would
        // make CleanupSlotsOf empty that slot, and the cleanup would be lost.
        if (!kept)
            m_CleanupTypes = uint16_t(m_CleanupTypes & ~(1u << type));
    }
    if (keepMemory)
        m_Nodes.resize_uninitialized(0);
    else
        m_Nodes.clear_dealloc();
}

namespace
{
    // Prepares one job's range. The range counts visible nodes across the lists laid end to end,
    // and each list it overlaps is walked in turn. Nodes are written from the job's own start
    // index, so jobs do not share slots.
    void RenderNodeWorkerJob(void* data, unsigned jobIndex)
    {
        RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(data);
        RenderNodePrepareContext& job = context.jobs[jobIndex];
        const uint32_t rangeStart = context.ranges[jobIndex].startIndex;
        const uint32_t rangeEnd = rangeStart + context.ranges[jobIndex].rangeSize;
        uint32_t offset = 0;
        for (int list = 0; list < context.listCount; ++list)
        {
            // BeginRenderNodePreparation leaves this list out of the sum the ranges are cut from,
            // so it must not advance the offset here either.
            if (list == kCullingListExtension1)
                continue;
            const uint32_t count = uint32_t(context.visibleLists[list].size);
            const uint32_t listStart = offset;
            offset += count;
            if (count == 0 || listStart + count <= rangeStart || listStart >= rangeEnd)
                continue;
            job.listIndex = list;
            job.visibleIndices = context.visibleLists[list].indices;
            job.sceneNodes = context.sources[list].nodes;
            // With counted lists of 100 and 200 nodes and a range from 64 to 192, the first list
            // is walked from 64 to 100 and the second from 0 to 92, together 128 nodes.
            job.position = rangeStart > listStart ? rangeStart - listStart : 0;
            job.end = (rangeEnd < listStart + count ? rangeEnd : listStart + count) - listStart;
            while (job.position < job.end)
            {
                const uint32_t before = job.position;
                context.workerTable[RendererTypeOfNode(job.GetCurrentSceneNode())](job);
                // A prepare function that handles nothing would stall the walk: skip the node.
                if (job.position == before)
                    ++job.position;
            }
        }
    }
} // namespace

// Packs the written runs of the job ranges: each gap after a job's nodes is filled from the
// tail of the last non-empty later range, so the nodes end contiguous from index 0.
void RenderNodeCombineRanges(void* data)
{
    RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(data);
    RenderNode* nodes = context.queue.m_Nodes.data();
    const int jobs = context.jobCount;
    uint32_t counts[kMaxBlockRangeJobs];
    // A job may write fewer nodes than its range holds, because nodes are skipped or deferred; the
    // difference is the gap to fill.
    for (int j = 0; j < jobs; ++j)
        counts[j] = context.jobs[j].nextNodeIndex - context.ranges[j].startIndex;
    int last = jobs - 1;
    uint32_t prepared = 0;
    for (int j = 0; j < jobs; ++j)
    {
        uint32_t end = context.ranges[j].startIndex + counts[j];
        prepared = end;
        if (j + 1 >= jobs)
            break;
        const uint32_t nextStart = context.ranges[j + 1].startIndex;
        while (end < nextStart)
        {
            while (last > j && counts[last] == 0)
                --last;
            if (last <= j)
                break;
            // Take ranges starting at 0, 128 and 256 with 100, 128 and 20 nodes written. The first
            // gap of 28 takes all 20 from the third range and 8 from the end of the second, which
            // keeps 120. The result is 248 nodes without a hole, though no longer in their
            // original order.
            --counts[last];
            nodes[end] = nodes[context.ranges[last].startIndex + counts[last]];
            ++end;
            ++counts[j];
        }
        prepared = end;
        if (last <= j)
            break;
    }
    context.queue.m_PreparedCount = jobs > 0 ? prepared : 0;
}

// Returns null when there are neither visible nor extra nodes; projectors alone do not start a
// preparation. New nodes are written from the front of the array, so the queue should be cleared
// beforehand: overwritten nodes do not get their cleanup callbacks.
RenderNodeQueuePrepareContext* BeginRenderNodePreparation(RenderNodeQueue& queue, const RenderNodeQueueInput& input,
                                                          uint32_t flags, const JobFence& dependency)
{
    // Nodes take their reflection probes from their anchors' positions.
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->UpdateAnchors();
    uint32_t sum = 0;
    for (int list = 0; list < input.listCount; ++list)
    {
        if (list != kCullingListExtension1)
            sum += uint32_t(input.visibleLists[list].size);
    }
    uint32_t extra = 0;
    for (int i = 0; i < input.extraProviderCount; ++i)
        extra += input.extraProviders[i].nodeCount;
    if (sum == 0 && extra == 0)
        return nullptr;

    RenderNodeQueuePrepareContext* context = KOLVI_NEW(RenderNodeQueuePrepareContext, kMemTempJobAlloc)(queue);
    context->visibleLists = input.visibleLists;
    context->sources = input.sources;
    context->listCount = input.listCount;
    context->lodData = input.lodData;
    context->proxyVolumes = input.proxyVolumes;
    context->groupCulling = input.groupCulling;
    context->flags = flags;
    // Each projector may add one node after the others.
    const uint32_t projectors =
        (flags & kPrepareIncludeProjectors) != 0 ? RendererCameraService::Get().GetProjectorCount() : 0;
    // Sized once for the largest possible result, because the jobs keep raw pointers into the
    // array and it must not be reallocated while they run.
    queue.m_Nodes.resize_uninitialized(sum + extra + projectors);
    context->jobCount =
        sum > 0 ? ConfigureBlockRangesWithMinIndicesPerJob(context->ranges, int(sum), kMinNodesPerJob) : 0;
    // The first context is set up even without jobs, for instance when there are only extra nodes.
    const int initialised = context->jobCount > 0 ? context->jobCount : 1;
    for (int j = 0; j < initialised; ++j)
    {
        RenderNodePrepareContext& job = context->jobs[j];
        job.queue = &queue;
        job.nodes = queue.m_Nodes.data();
        job.nextNodeIndex = j < context->jobCount ? context->ranges[j].startIndex : 0;
        job.owner = context;
    }
    context->preparedCountAtBegin = queue.m_PreparedCount;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const PrepareCallbacks& entry = s_Callbacks[type];
        // A worker function is used only if the type also has a main-thread function to take the
        // nodes it defers. Otherwise each node of the type is deferred or skipped.
        context->workerTable[type] = entry.mainThreadPrepare != nullptr && entry.workerPrepare != nullptr
                                         ? entry.workerPrepare
                                         : &DefaultWorkerPrepare;
        context->userValues[type] = entry.begin != nullptr ? entry.begin(*context) : 0;
    }
    // What the begin functions wait for (batch renderer groups' culling jobs) is done before
    // any node is prepared.
    CompleteFences(context->waitFences.data(), int(context->waitFences.size()));
    context->waitFences.clear();
    if (context->jobCount > 0)
        ScheduleJobForEachDepends(context->fence, &RenderNodeWorkerJob, context, unsigned(context->jobCount),
                                  dependency, &RenderNodeCombineRanges);
    else
        context->fence = dependency;
    return context;
}

// Must get the same input as the first half, since the extra providers and LOD data are read from
// it again. The context is deleted here, so this is called once for each non-null context; null
// gives false.
bool EndRenderNodePreparation(RenderNodeQueuePrepareContext* context, const RenderNodeQueueInput& input)
{
    if (context == nullptr)
        return false;
    RenderNodeQueue& queue = context->queue;
    context->fence.Complete();
    // The combine step sets this count, and it does not run when there are no jobs.
    if (context->jobCount == 0)
        queue.m_PreparedCount = 0;

    // Deferred nodes go right behind the packed worker nodes, job by job, in the order each job
    // deferred them.
    uint32_t writeIndex = queue.m_PreparedCount;
    // One main-thread context (and page buffer) serves every deferred node.
    RenderNodePrepareContext main(queue.GetPageAllocator());
    main.queue = &queue;
    main.nodes = queue.m_Nodes.data();
    main.owner = context;
    for (int j = 0; j < context->jobCount; ++j)
    {
        RenderNodePrepareContext& job = context->jobs[j];
        for (const RenderNodePrepareContext::Deferred& deferred : job.deferred)
        {
            main.nextNodeIndex = writeIndex;
            main.listIndex = deferred.listIndex;
            main.visibleIndices = context->visibleLists[deferred.listIndex].indices;
            main.sceneNodes = context->sources[deferred.listIndex].nodes;
            main.position = deferred.position;
            // The range covers just this one node, so a prepare function that walks runs stops
            // after it.
            main.end = deferred.position + 1;
            const SceneNode& sceneNode = main.GetCurrentSceneNode();
            const PrepareCallbacks& entry = s_Callbacks[RendererTypeOfNode(sceneNode)];
            if (entry.mainThreadPrepare != nullptr)
            {
                entry.mainThreadPrepare(main);
                writeIndex = main.nextNodeIndex;
            }
            else if (sceneNode.renderer != nullptr)
            {
                const RenderNodePrepareRequest request = main.MakeRequest();
                // The renderer returns the index it wrote, or -1 if it added nothing. After 57 the
                // next free slot is 58; after -1 the slot is offered to the next node.
                const int written = sceneNode.renderer->AddAsRenderNode(queue, request);
                if (written != -1)
                    writeIndex = uint32_t(written) + 1;
            }
        }
    }
    // The count is stored before the providers run, as each one starts at the current count and
    // returns the new one: from 40, a provider adding 3 returns 43, where the next begins.
    queue.m_PreparedCount = writeIndex;
    for (int i = 0; i < input.extraProviderCount; ++i)
    {
        const RenderNodeExtraProvider& provider = input.extraProviders[i];
        if (provider.function != nullptr)
            queue.m_PreparedCount = provider.function(queue, queue.m_PreparedCount, input.lodData, provider.userData);
    }
    queue.m_ProjectorCount = 0;
    if ((context->flags & kPrepareIncludeProjectors) != 0)
    {
        // The upper bound counted the projectors listed at the start; one added since waits.
        const uint32_t room = uint32_t(queue.m_Nodes.size()) - queue.m_PreparedCount;
        queue.m_ProjectorCount =
            RendererCameraService::Get().AddProjectorNodes(queue, queue.m_PreparedCount, room, main.allocator);
    }
    // The array was sized for the upper bound. With 300 visible nodes and 2 projectors, 20 skipped
    // nodes leave 282 of 302 slots in use, and the uninitialised rest is cut off.
    queue.m_Nodes.resize_uninitialized(queue.m_PreparedCount + queue.m_ProjectorCount);
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        // The end functions see the queue in its final size and get back the value their begin
        // function returned, or 0 if there was none.
        if (s_Callbacks[type].end != nullptr)
            s_Callbacks[type].end(*context, context->userValues[type]);
    }
    KOLVI_DELETE(context, kMemTempJobAlloc);
    return true;
}

// Runs both halves back to back, so the calling thread waits for the worker jobs inside this call.
bool PrepareRenderNodes(const RenderNodeQueueInput& input, uint32_t flags, RenderNodeQueue& queue)
{
    const uint32_t preparedBefore = queue.GetPreparedCount();
    RenderNodeQueuePrepareContext* context = BeginRenderNodePreparation(queue, input, flags);
    if (!EndRenderNodePreparation(context, input))
        return false;
    return queue.GetNodeCount() != preparedBefore;
}
