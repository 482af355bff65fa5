#pragma once
// BaseRenderer: the part of every drawable thing that culling and the render loops see,
// and RenderNode, the fixed record one visible renderer becomes for a frame.
//
// Storage: a BaseRenderer holds its transform information (world and previous world
// matrix, world and local bounds, scale class) and the renderer data block (static-batch
// slice, sorting words, lightmap placement, packed flags, rendering layer mask, priority)
// that is copied whole into every RenderNode, plus an optional renderer-wide
// ShaderPropertySheet. Component renderers (`Renderer`) embed it as their second base;
// one-frame renderers (`IntermediateRenderer`) derive from it directly.
//
// Ownership: the renderer-wide sheet is reference counted; the renderer holds one
// reference. A RenderNode holds one reference on each property sheet and each shared
// material record it names; arrays hung from a node come from the queue's page allocator
// and die with it (RenderNodeQueue::Clear releases the references).
//
// Threading: renderer data is written on the main thread. Nodes are filled on the main
// thread or on job workers; the worker path (FillRenderNodeMaterialsThreaded) only reads
// material data that is already built and only touches reference counts atomically.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>

class RenderNodeQueue;
class ShaderPropertySheet;
class SharedMaterialData;
class Mesh;
class PerThreadPageAllocator;
struct RenderNode;
struct ShaderPassContext;
class BaseRenderer;
struct ProxyVolumeTable;

// The renderer kinds; the value sits in bits 0-5 of the flags word and indexes every
// per-kind table (update manager, node preparation, will-render callbacks).
enum RendererType : uint32_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererSpriteMask = 9,
    kRendererSpriteShape = 10,
    kRendererVFX = 11,
    kRendererIntermediate = 12,
    kRendererBatchRendererGroup = 13,
    kRendererQuadTreeBatchedNode = 14,
    kRendererIntermediateInstancedBatched = 15,
    kRendererTypeCount = 16,
};

// The change-system name of each kind, in type order.
const char* GetRendererTypeName(uint32_t type);

// Bits of the renderer flags word.
enum RendererFlagBits : uint32_t
{
    kRendererTypeMask = 0x3Fu,
    kCastShadowsShift = 6,
    kCastShadowsMask = 0x3u << kCastShadowsShift,
    kReceiveShadowsBit = 1u << 8,
    kMotionVectorsShift = 10,
    kMotionVectorsMask = 0x3u << kMotionVectorsShift,
    // A component renderer: some camera sees it now. An intermediate renderer: always set.
    kRendererVisibleBit = 1u << 12,
    kReflectionProbeUsageShift = 13,
    kReflectionProbeUsageMask = 0x3u << kReflectionProbeUsageShift,
    kLightProbeUsageShift = 15,
    kLightProbeUsageMask = 0x7u << kLightProbeUsageShift,
    kDynamicOccludeeBit = 1u << 18,
    // Cast shadows 1, receive shadows, motion vectors 1, dynamic occludee.
    kDefaultRendererFlags = 0x40540u,
};

enum LightProbeUsage : uint32_t
{
    kLightProbeUsageOff = 0,
    kLightProbeUsageBlendProbes = 1,
    kLightProbeUsageProxyVolume = 2,
    kLightProbeUsageExplicitIndex = 3,
    kLightProbeUsageCustomProvided = 4,
};

// Lightmap indices from this value up name no lightmap.
const uint16_t kLightmapIndexNone = 0xFFFE;

// Placement and bounds of a renderer, brought up to date by the renderer update manager.
struct TransformInfo
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB{Vector3f::zero, Vector3f::zero};
    AABB localAABB{Vector3f::zero, Vector3f::zero};
    int32_t transformType = kNoScaleTransform;
    // Update-manager frame at which prevWorldMatrix was last taken.
    int32_t frame = -1;
};

// The renderer data block, copied whole into every node.
struct RendererData
{
    uint16_t firstSubMesh = 0;
    // 0: not statically batched.
    uint16_t subMeshCount = 0;
    // (sorting layer value + 0x8000) << 16 | (sorting order + 0x8000): an unsigned
    // comparison sorts by layer, then order.
    uint32_t sortingKey = 0x80008000u;
    // High 20 bits sorting-group ID (0xFFFFF none), low 12 bits order inside the group.
    uint32_t sortingGroupWord = 0xFFFFF000u;
    Vector4f lightmapST{1, 1, 0, 0};
    Vector4f lightmapSTDynamic{1, 1, 0, 0};
    // 0xFFFE and 0xFFFF name no lightmap.
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t lightmapIndexDynamic = 0xFFFF;
    uint32_t flags = kDefaultRendererFlags;
    uint32_t renderingLayerMask = 1;
    int32_t rendererPriority = 0;
};

// What the render-node queue hands a renderer that is to fill a node.
struct RenderNodePrepareRequest
{
    // Packed level-of-detail fade (24 bits used).
    uint32_t lodFade = 0;
    // The node to fill.
    int32_t nodeIndex = 0;
    // Per-frame side allocations of the node (materials, sheet arrays).
    PerThreadPageAllocator* allocator = nullptr;
    // Light-probe context of the pass (none in this build; the fill tolerates null).
    const void* lightProbeContext = nullptr;
    // The pass's light-probe proxy volumes; null when it does not use them (every node then
    // has no volume).
    const ProxyVolumeTable* proxyVolumes = nullptr;
};

struct RenderNodeMaterial
{
    SharedMaterialData* sharedData;
    int32_t customRenderQueue;
};

struct RenderNodeSheetEntry
{
    ShaderPropertySheet* sheet;
    // Bit 0 kept clear; bits 1-31 the first hash word.
    uint32_t hashWord;
    int32_t secondHash;
};

struct LightProbeSamplingCoordinates
{
    float weights[4] = {0, 0, 0, 0};
    int32_t tetrahedronIndex = -1;
    bool valid = false;
};

// Draws one material slot of a node with the pass just set up (vertex channel mask of the
// pass's program).
typedef void (*RenderNodeDrawCallback)(const RenderNode& node, int materialIndex, uint32_t channelMask);
// Releases what a renderer kind hung from its node; called by RenderNodeQueue::Clear.
typedef void (*RenderNodeCleanupCallback)(RenderNodeQueue& queue, uint32_t nodeIndex);
// A run of draws that a render loop submits together (Runtime/Graphics/BatchRenderer.h):
// 16-byte records {node index, material index, two words}; when `instancing` is set, each
// draw's record is followed by the per-instance vectors the instancing layout asks for.
class InstancingBatcher;
class ShaderPropertySheet;
struct RenderNodeBatch
{
    const void* items = nullptr;
    uint32_t itemCount = 0;
    // The pass allows dynamic batching of small meshes.
    bool dynamicBatching = false;
    uint8_t instancingFlags = 0;
    // Non-null: the run is drawn instanced through this batcher.
    InstancingBatcher* instancing = nullptr;
    // The material's values, the defaults of instanced properties.
    const ShaderPropertySheet* materialProperties = nullptr;
};
// Draws a run of nodes of one kind sharing the pass just set up.
typedef void (*RenderNodeBatchDrawCallback)(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask);
// Draws a callback node (one that draws itself) when a render loop reaches its queue.
typedef void (*RenderNodeQueueCallback)(RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& passContext);

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType;
    RendererData rendererData;
    // Frame state owned by the render loops (cleared when filled).
    uint32_t frameStateA;
    int32_t layer;
    int32_t materialCount;
    uint32_t frameStateB;
    // Packed level-of-detail fade from the request (low 24 bits).
    uint32_t lodFade;
    uint8_t lodMask;
    uint8_t frameStateByte;
    uint64_t frameStateC;
    // One sheet (customPropertiesWord bit 0 clear) or an array of materialCount
    // RenderNodeSheetEntry (bit 0 set).
    void* customProperties;
    uint32_t customPropertiesWord;
    int32_t customPropertiesSecondHash;
    uint16_t lightProbeProxyVolumeIndex;
    // Emission order of a canvas batch (0 for other renderers): batches of one canvas
    // keep their order among transparent objects at the same distance.
    uint16_t canvasBatchOrder;
    uint16_t reflectionProbeIndices[2];
    // Where reflection probes are sampled for this node.
    Vector3f reflectionProbeSamplePosition;
    LightProbeSamplingCoordinates lightProbeCoordinates;
    // materialCount entries, or null when the renderer has no material slot.
    RenderNodeMaterial* materials;
    // Per-renderer-kind data and callbacks (six words), cleared by the base fill and set by
    // the kind: its geometry record, its draw callback and its cleanup callback.
    void* rendererTypeData;
    RenderNodeDrawCallback drawCallback;
    // Draws a run of nodes of this kind; null: the run is drawn node by node.
    RenderNodeBatchDrawCallback drawBatchCallback;
    void* drawUserData;
    RenderNodeCleanupCallback cleanupCallback;
    void* cleanupUserData;
    // Set on callback nodes only (RenderNodeQueue::AppendCallbackNode); their render queue
    // is kept in `layer`.
    RenderNodeQueueCallback queueCallback;
    void* extraData;
    uint64_t frameStateD;
    // What instanced runs compare: the mesh the node draws (0: none).
    uintptr_t meshID;
    // Batching flags of the kind (BatchNodeFlags beyond "batchable") and its batching word:
    // nodes of different words never share a run.
    uint32_t batchFlags;
    uint32_t batchKey;
    int32_t instanceID;
    // Added to the node's distance from the camera when it is sorted among transparent
    // nodes (a particle renderer's sorting fudge): the lower it is, the later the node is
    // drawn over others at its distance. 0 unless the renderer sets one.
    float sortOffset;
    BaseRenderer* renderer;

    bool HasSheetArray() const { return (customPropertiesWord & 1u) != 0; }
    // The sheet for one material slot (the single sheet for any slot when not an array).
    ShaderPropertySheet* GetCustomProperties(int materialIndex) const;
};

class BaseRenderer
{
  public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Fills the node at request.nodeIndex; returns the index filled, or -1 for none.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) = 0;
    // Calls the will-render callbacks of this renderer's kind while a camera renders.
    virtual void InvokeWillRenderCallbacks();
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    // Instance ID of the material in a slot (callers check the index against the count).
    virtual int32_t GetMaterialID(int index) const = 0;
    // The mesh a renderer draws; null for kinds without one.
    virtual Mesh* GetMeshForRendering() const { return nullptr; }
    virtual uint32_t GetSortingGroupID() const { return m_RendererData.sortingGroupWord >> 12; }
    virtual void SetSortingGroupID(uint32_t id);
    virtual uint32_t GetSortingGroupOrder() const { return m_RendererData.sortingGroupWord & 0xFFFu; }
    virtual void SetSortingGroupOrder(uint32_t order);
    // The sorting key in the low word, the sorting-group word in the high word.
    virtual uint64_t GetSortingData() const;
    virtual void SetSortingData(uint64_t value);

    // Culling jobs read the type while the main thread sets the visibility bits of the same
    // word (RendererBecameVisible): both sides reach the word atomically.
    RendererType GetRendererType() const
    {
        return RendererType(
            std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_RendererData.flags)).load(std::memory_order_relaxed) &
            kRendererTypeMask);
    }
    const RendererData& GetRendererData() const { return m_RendererData; }
    RendererData& GetWritableRendererData() { return m_RendererData; }
    // The stored information, as it stands (Renderer::GetTransformInfo brings it up to date).
    const TransformInfo& GetTransformInfoRaw() const { return m_TransformInfo; }
    TransformInfo& GetWritableTransformInfo() { return m_TransformInfo; }
    ShaderPropertySheet* GetCustomPropertiesRaw() const { return m_CustomProperties; }

    uint32_t GetCastShadows() const { return (m_RendererData.flags & kCastShadowsMask) >> kCastShadowsShift; }
    bool GetReceiveShadows() const { return (m_RendererData.flags & kReceiveShadowsBit) != 0; }
    uint32_t GetLightProbeUsage() const
    {
        return (m_RendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift;
    }
    bool GetDynamicOccludee() const { return (m_RendererData.flags & kDynamicOccludeeBit) != 0; }

    // ---- node fills (renderer kinds call them from AddAsRenderNode, in this order) ----
    // Matrices, bounds, scale class, the data block, layer, level-of-detail fade and the
    // back pointer; frame state cleared; probe indices "none"; the last callback slot null.
    void FillRenderNodeBasics(uint32_t lodFade, RenderNode& node) const;
    // count 0 or 1: the node holds that sheet (or null); more: an array of count entries
    // from the allocator. Every sheet named gains a reference.
    static void FillRenderNodeCustomProperties(ShaderPropertySheet* const* sheets, int count,
                                               PerThreadPageAllocator* allocator, RenderNode& node);
    // Probe usage off for the node: flag bits 13-17 cleared, indices "none".
    static void ClearNodeProbes(RenderNode& node);
    // Reflection-probe data from the renderer's anchor (its tracked position), else from the
    // bounds centre, then light-probe sampling by usage; usage 2 without a proxy volume
    // becomes usage 1.
    // `tetrahedronHint` is read and written back.
    static void FillRenderNodeProbes(int32_t anchorInstanceID, int32_t& tetrahedronHint, int proxyVolumeIndex,
                                     const void* lightProbeContext, RenderNode& node);
    // One entry per material slot: the material's shared data (built on demand) and queue;
    // an empty or missing slot uses the default material (queue -1). Main thread.
    void FillRenderNodeMaterials(PerThreadPageAllocator* allocator, RenderNode& node) const;
    // As above, from already loaded materials whose shared data is ready only (job workers;
    // Material::TryAcquireBuiltSharedMaterialData).
    void FillRenderNodeMaterialsThreaded(PerThreadPageAllocator* allocator, RenderNode& node) const;
    // False when a non-zero slot names no loaded material or one whose shared data is not
    // ready for job workers (built, keys clean, per-material buffers current).
    bool MaterialsReadyForThreadedPrepare() const;

  protected:
    TransformInfo m_TransformInfo;
    RendererData m_RendererData;
    ShaderPropertySheet* m_CustomProperties = nullptr;
};

// Releases one reference of each sheet and each shared material record the node names.
void ReleaseRenderNodeReferences(RenderNode& node);
