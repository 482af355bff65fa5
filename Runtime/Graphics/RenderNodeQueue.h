#pragma once
// RenderNodeQueue: the RenderNodes of one culling result, and the preparation that fills
// them from the visible lists.
//
// Preparation: the visible indices of every culling list except list 5 are split into at
// most 16 job ranges (at least 128 nodes per job). A worker job walks its range in runs of
// one renderer type and calls that type's worker prepare function, which writes nodes into
// the job's own range or defers single nodes to the main thread; types without registered
// functions defer every node (nodes whose removal is pending are skipped). A completion step
// packs the ranges so the nodes are contiguous from index 0; the main thread then prepares
// the deferred nodes (AddAsRenderNode), runs the extra node providers and trims the array.
// Renderer kinds register their functions once, at start-up, per renderer type.
//
// Ownership: nodes hold references on property sheets and shared material records; Clear
// (and destruction) releases them exactly once and calls each node's cleanup callback.
// Side arrays of nodes come from the queue's page allocator and are freed by Clear.
// Threading: a queue is built and cleared on the main thread; worker prepare functions run
// on job workers, each writing only its own range, page buffer and deferred list.

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct BatchRendererGroupCulling;
struct RenderNodeQueuePrepareContext;

// One renderer source of a culling pass: nodes and world bounds at the same index.
struct RendererCullingSource
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    size_t count = 0;
};

// A per-job preparation state handed to prepare functions.
struct RenderNodePrepareContext
{
    explicit RenderNodePrepareContext(PageAllocator& pages) : allocator(pages), deferred(kMemTempJobAlloc) {}

    struct Deferred
    {
        int32_t listIndex;
        uint32_t position;
    };

    RenderNodeQueue* queue = nullptr;
    RenderNode* nodes = nullptr;
    // Where the next prepared node goes.
    uint32_t nextNodeIndex = 0;
    int32_t listIndex = 0;
    // Current and end position in the current list's visible indices.
    uint32_t position = 0;
    uint32_t end = 0;
    const int32_t* visibleIndices = nullptr;
    const SceneNode* sceneNodes = nullptr;
    PerThreadPageAllocator allocator;
    dynamic_array<Deferred> deferred;
    RenderNodeQueuePrepareContext* owner = nullptr;

    const SceneNode& GetCurrentSceneNode() const { return sceneNodes[visibleIndices[position]]; }
    // The node at the current position is prepared later on the main thread.
    void DeferToMainThread() { deferred.push_back(Deferred{listIndex, position}); }
    // A request for the node at the current position, to be written at nextNodeIndex.
    RenderNodePrepareRequest MakeRequest();
    // The level-of-detail fade of the node at the current position.
    uint32_t GetCurrentLODFade() const;
    // The pass's batch renderer group culling (null without groups).
    BatchRendererGroupCulling* GetGroupCulling() const;
};

// Prepares the consecutive visible nodes of one renderer type from context.position (up to
// context.end): writes each at context.nextNodeIndex (advancing it) or defers it, and moves
// context.position past what it handled.
typedef void (*RenderNodePrepareFunction)(RenderNodePrepareContext& context);
// Per preparation, on the main thread; the value is handed to the end function.
typedef uintptr_t (*RenderNodeBeginFunction)(RenderNodeQueuePrepareContext& context);
typedef void (*RenderNodeEndFunction)(RenderNodeQueuePrepareContext& context, uintptr_t userValue);
typedef void (*RenderNodeTypeCleanupFunction)(void* userData);

// Fills the table entry of a renderer type (main thread, at start-up). `cleanup` is kept
// for the type and not called by the queue.
void RegisterRenderNodePrepareCallbacks(uint32_t rendererType, RenderNodePrepareFunction mainThreadPrepare,
                                        RenderNodePrepareFunction workerPrepare, RenderNodeBeginFunction begin,
                                        RenderNodeEndFunction end, RenderNodeTypeCleanupFunction cleanup);
// Empties the table entry (a module going away, or a test restoring the table).
void UnregisterRenderNodePrepareCallbacks(uint32_t rendererType);

// What a begin function may use of the preparation: the queue, the pass's batch renderer
// group culling, and fences to complete before any node is prepared.
RenderNodeQueue& GetPreparationQueue(RenderNodeQueuePrepareContext& context);
BatchRendererGroupCulling* GetPreparationGroupCulling(const RenderNodeQueuePrepareContext& context);
void AddPreparationFence(RenderNodeQueuePrepareContext& context, const JobFence& fence);

// Nodes appended after the renderers' nodes (first, the index to write at); returns the new
// node count.
typedef uint32_t (*RenderNodeExtraProviderFunction)(RenderNodeQueue& queue, uint32_t first, const void* lodData,
                                                    void* userData);
struct RenderNodeExtraProvider
{
    RenderNodeExtraProviderFunction function = nullptr;
    void* userData = nullptr;
    // Upper bound of the nodes it adds.
    uint32_t nodeCount = 0;
};

// What a culling pass hands to preparation: per list, its visible indices and its source.
struct RenderNodeQueueInput
{
    const IndexList* visibleLists = nullptr;
    const RendererCullingSource* sources = nullptr;
    int listCount = 0;
    // Level-of-detail data of the pass (null: no LOD groups).
    const void* lodData = nullptr;
    // The pass's light-probe proxy volumes (null: the pass does not use them).
    const ProxyVolumeTable* proxyVolumes = nullptr;
    // The pass's batch renderer group culling: lists kCullingListFixedCount + g hold the
    // visible batches of group g (null without groups).
    BatchRendererGroupCulling* groupCulling = nullptr;
    const RenderNodeExtraProvider* extraProviders = nullptr;
    int extraProviderCount = 0;
};

enum RenderNodePrepareFlags : uint32_t
{
    // After the renderers' and the extra providers' nodes, each projector of the render
    // manager may add one node (counted in the queue's upper bound).
    kPrepareIncludeProjectors = 1,
    kPrepareShareLightmapData = 2,
};

// A projector as render-node preparation sees it (the render manager lists them): after the
// pass's other nodes it may fill node `nodeIndex` of the queue, drawn over the nodes already
// there that it reaches, with `key` as the node's layer word; side data comes from `pages`.
// Returns whether it filled the node. Main thread.
class RenderNodeProjector
{
  public:
    virtual ~RenderNodeProjector() = default;
    virtual bool AddProjectorRenderNode(uint32_t key, uint32_t nodeIndex, RenderNodeQueue& queue,
                                        PerThreadPageAllocator& pages) = 0;
};

class RenderNodeQueue
{
  public:
    // The node array and the side pages take `label`; pages are taken on job workers and
    // freed on the main thread, so the label must not be a per-thread one (TempAlloc).
    explicit RenderNodeQueue(MemLabelId label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Releases every node's references (once), the page memory and the cleanup slots; with
    // keepMemory the node array keeps its capacity.
    void Clear(bool keepMemory);

    uint32_t GetNodeCount() const { return uint32_t(m_Nodes.size()); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    RenderNode* GetNodes() { return m_Nodes.data(); }
    uint32_t GetPreparedCount() const { return m_PreparedCount; }
    // Nodes after the prepared ones: projector nodes, then the callback nodes.
    uint32_t GetProjectorCount() const { return m_ProjectorCount; }
    size_t GetNodeCapacity() const { return m_Nodes.capacity(); }
    PageAllocator& GetPageAllocator() { return m_Pages; }
    // Appends a zero-filled node for callers that fill nodes themselves (render-loop
    // tests and benchmarks); Clear releases its references like any other node's.
    RenderNode& AppendNode();
    // Appends a node that draws itself through `callback` when a render loop reaches
    // `renderQueue` (`userData` goes to the node's drawUserData): after the renderers' nodes,
    // which must all be there, among the other callback nodes in queue order (the later of
    // equal queues last). Indices of callback nodes appended earlier may move.
    RenderNode& AppendCallbackNode(int32_t renderQueue, RenderNodeQueueCallback callback, void* userData);
    // The callback nodes: indices [GetPreparedCount(), GetPreparedCount() + GetProjectorCount()).
    int32_t GetCallbackNodeQueue(uint32_t index) const { return m_Nodes[index].layer; }

    void AddFence(const JobFence& fence) { m_Fences.push_back(fence); }
    void CompleteFences();

    // A per-queue cleanup of a renderer type, called (then emptied) by Clear.
    bool AddCleanup(uint32_t rendererType, RenderNodeTypeCleanupFunction function, void* userData);
    // The same in slot `index` of the type; false for a slot that does not exist or is taken.
    bool SetCleanup(uint32_t rendererType, int index, RenderNodeTypeCleanupFunction function, void* userData);

  private:
    friend RenderNodeQueuePrepareContext* BeginRenderNodePreparation(RenderNodeQueue&, const RenderNodeQueueInput&,
                                                                     uint32_t, const JobFence&);
    friend bool EndRenderNodePreparation(RenderNodeQueuePrepareContext*, const RenderNodeQueueInput&);
    friend void RenderNodeCombineRanges(void* data);

    static constexpr int kCleanupSlots = 7;
    // Left unset until its type's bit in m_CleanupTypes is set (the type's slots are cleared
    // then): most queues live a frame and never take one.
    struct CleanupSlot
    {
        RenderNodeTypeCleanupFunction function;
        void* userData;
    };
    static_assert(kRendererTypeCount <= 16, "one bit of m_CleanupTypes per renderer type");
    // The type's slots, cleared on first use.
    CleanupSlot* CleanupSlotsOf(uint32_t rendererType);

    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_Pages;
    uint32_t m_PreparedCount = 0;
    uint32_t m_ProjectorCount = 0;
    dynamic_array<JobFence> m_Fences;
    // Bit t: the slots of renderer type t hold what was set there (or nothing); other types'
    // slots are not read.
    uint16_t m_CleanupTypes = 0;
    CleanupSlot m_Cleanups[kRendererTypeCount][kCleanupSlots];
};

// The whole preparation: begin, then end. Returns whether the queue's node count now
// differs from its prepared count before the call.
bool PrepareRenderNodes(const RenderNodeQueueInput& input, uint32_t flags, RenderNodeQueue& queue);
// Sizes the queue to the upper bound and schedules the worker jobs after `dependency`;
// null when nothing is visible and no provider adds nodes (the queue is untouched).
RenderNodeQueuePrepareContext* BeginRenderNodePreparation(RenderNodeQueue& queue, const RenderNodeQueueInput& input,
                                                          uint32_t flags, const JobFence& dependency = JobFence());
// Waits for the jobs, prepares the deferred nodes on the main thread, runs the providers,
// trims the array, calls the end functions and frees the context. False for a null context.
bool EndRenderNodePreparation(RenderNodeQueuePrepareContext* context, const RenderNodeQueueInput& input);
