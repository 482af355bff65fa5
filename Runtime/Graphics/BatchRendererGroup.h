#pragma once
// BatchRendererGroup: batches of one mesh drawn many times with per-instance matrices,
// whose culling the group's owner does: each culling pass hands the owner the pass's
// planes and empty per-batch visibility records (BatchRendererCullingOutput); the owner (a
// native callback, or managed code through "InvokeOnPerformCulling") writes which instances
// are visible, from its own jobs when it likes.
//
// A registered group is one more renderer source of every culling pass (the six fixed
// sources first, then one per registry entry): one scene node per batch, its renderer the
// batch's InstancedMeshRenderer (renderer type 13) and its bounds the batch's, culled by
// the pass like any renderer. Each visible batch with visible instances becomes a render
// node, prepared through the type-13 entry of the render-node preparation table, that
// draws its visible instances one by one, or through the instancing batcher where the
// pass is instanced.
//
// No operation of this build creates a group for scripts: the registry is empty unless
// native code registers one (tests do), every pass then finds no group and culling returns
// null.
//
// Ownership: the registry names groups it does not own (a group unregisters before it
// goes); a group and its batches must stay unchanged while a pass that culled them lives.
// One BatchRendererGroupCulling block per pass, reference counted (atomic): the pass's
// SceneCullingOutput holds one reference, every render node queue drawing from it one
// more (its type-13 cleanup slot); the last release frees it. Node data keeps a reference
// on the mesh's shared data and on the batch's metadata sheet.
// Threading: registration, culling and the begin of node preparation on the main thread;
// the owner's jobs write their outputs until the output's jobFence, which node preparation
// and every other reader complete first; batch nodes are prepared on job workers (or
// deferred to the main thread when their mesh or materials need it).

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <vector>

class BatchRendererGroup;
class Material;
class Mesh;
class RenderNodeQueue;
class ShaderPropertySheet;
struct CullingParameters;
struct RenderNodePrepareContext;

struct BatchVisibility
{
    // First slot of the batch in visibleIndices: the instance counts of the earlier batches.
    int32_t offset;
    int32_t instanceCount;
    // -1 until the owner writes it.
    int32_t visibleCount;
};

// What the owner of one group fills for one pass.
struct BatchRendererCullingOutput
{
    JobFence jobFence;
    Plane* planes;
    BatchVisibility* batchVisibility;
    // Room for every instance of every batch.
    int32_t* visibleIndices;
    int32_t planeCount;
    int32_t batchCount;
    int32_t visibleIndexCount;
};

// One pass's outputs, one per registry entry in registry order (zeroed for empty entries).
struct BatchRendererGroupCulling
{
    MemLabelId label;
    std::atomic<int> refCount;
    BatchRendererCullingOutput* outputs;
    int32_t outputCount;
};

// A native owner's culling: fills `output` (directly or from jobs) and returns the fence of
// its jobs (an empty fence when it wrote everything already).
typedef JobFence (*BatchRendererCullingCallback)(BatchRendererGroup& group, BatchRendererCullingOutput& output,
                                                 const CullingParameters& parameters, void* userData);

// The renderer of one batch (renderer type 13), allocated from the "InstancedMeshRenderer"
// pool.
class InstancedMeshRenderer : public BaseRenderer
{
  public:
    InstancedMeshRenderer(BatchRendererGroup& group, int32_t batchIndex);

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    // Batch nodes are made only by the type-13 prepare functions, which know the pass's
    // visibility: -1.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int index) const override { return index == 0 ? m_MaterialID : 0; }
    Mesh* GetMeshForRendering() const override { return m_Mesh; }

    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    void SetMaterial(Material* material);
    void SetLayer(int layer) { m_Layer = layer; }
    int32_t GetBatchIndex() const { return m_BatchIndex; }
    BatchRendererGroup& GetGroup() const { return m_Group; }

    // Fills node request.nodeIndex to draw the `visibleCount` instances at `visible` (page
    // memory of the queue) of group `groupIndex`; a threaded fill reads only what workers
    // may (the caller deferred a mesh with pending uploads or materials not ready).
    void FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded,
                  const int32_t* visible, int32_t visibleCount, int32_t groupIndex);

  private:
    BatchRendererGroup& m_Group;
    int32_t m_BatchIndex;
    Mesh* m_Mesh = nullptr;
    int32_t m_MaterialID = 0;
    int m_Layer = 0;
};

class BatchRendererGroup
{
  public:
    // ShaderPropertySheet arrays hold at most this many elements.
    static const int kMaxInstancesPerBatch = 1023;

    BatchRendererGroup(BatchRendererCullingCallback callback, void* userData);
    ~BatchRendererGroup();
    BatchRendererGroup(const BatchRendererGroup&) = delete;
    BatchRendererGroup& operator=(const BatchRendererGroup&) = delete;

    // A batch of `instanceCount` instances of the mesh's sub-mesh (one past the last draws the
    // last) with the material, on `layer`, inside `bounds` (world space; culling tests the
    // batch as one box). Its matrices are GetMatrices(index), identity at first. Returns the
    // batch index, or -1 (with an error) for a count outside 0..kMaxInstancesPerBatch.
    int AddBatch(Mesh* mesh, int subMesh, Material* material, int instanceCount, const AABB& bounds, int layer = 0);
    // A batch that no plane culls.
    int AddBatch(Mesh* mesh, int subMesh, Material* material, int instanceCount);
    int GetBatchCount() const { return int(m_Batches.size()); }
    int GetInstanceCount(int batch) const { return m_Batches[size_t(batch)].instanceCount; }
    int GetTotalInstanceCount() const;
    // The batch's per-instance matrices, in its metadata sheet (null for no instances).
    Matrix4x4f* GetMatrices(int batch);
    const Matrix4x4f* GetMatrices(int batch) const;
    // The sheet holding "kolvi_ObjectToWorldArray" for the batch's instances.
    ShaderPropertySheet* GetBatchMetadata(int batch) const { return m_Batches[size_t(batch)].metadata; }
    int GetSubMesh(int batch) const { return m_Batches[size_t(batch)].subMesh; }
    InstancedMeshRenderer& GetRenderer(int batch) { return *m_Batches[size_t(batch)].renderer; }
    void SetBatchBounds(int batch, const AABB& bounds);

    // The group's renderer source: one node and one world box per batch.
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }

    // The managed owner of a group without a native callback (none: null).
    void SetManagedObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetManagedObject() const;

    // The owner's culling of one pass: the native callback when the group has batches and
    // instances, else the managed method; nothing without either.
    void PerformCulling(BatchRendererCullingOutput& output, const CullingParameters& parameters);

  private:
    struct Batch
    {
        InstancedMeshRenderer* renderer;
        ShaderPropertySheet* metadata;
        int32_t subMesh;
        int32_t instanceCount;
    };

    BatchRendererCullingCallback m_Callback;
    void* m_UserData;
    ScriptingGCHandle m_Managed;
    std::vector<Batch> m_Batches;
    dynamic_array<SceneNode> m_Nodes{kMemRenderer};
    dynamic_array<AABB> m_Bounds{kMemRenderer};
};

// Engine start-up: the "InstancedMeshRenderer" pool, the two matrix-array property names and
// the type-13 entry of the render-node preparation table. Shutdown empties the registry,
// removes the entry and destroys the pool once no batch renderer is left in it.
void InitializeBatchRendererGroups();
void CleanupBatchRendererGroups();

// The registry (null entries allowed); emptied at shutdown.
const std::vector<BatchRendererGroup*>& GetBatchRendererGroups();
int GetBatchRendererGroupCount();
void RegisterBatchRendererGroup(BatchRendererGroup& group);
// Leaves a null entry so that the others keep their indices.
void UnregisterBatchRendererGroup(BatchRendererGroup& group);
void ClearBatchRendererGroups();

// Null with no group registered; otherwise the pass's block (reference count 1) after every
// owner was asked.
BatchRendererGroupCulling* CullBatchRendererGroups(int planeCount, const Plane* planes,
                                                   const CullingParameters& parameters);
void CompleteBatchRendererGroupJobs(BatchRendererGroupCulling* culling);
void RetainBatchRendererGroupCulling(BatchRendererGroupCulling* culling);
// Drops one reference; the last frees every output and the block. Null does nothing.
void ReleaseBatchRendererGroupCulling(BatchRendererGroupCulling* culling);
// Stores the release of `culling` as cleanup `index` of the queue's type-13 slots (the
// caller hands over one reference). False when the slot does not exist or is taken.
bool SetRenderNodeQueueGroupCulling(RenderNodeQueue& queue, int index, BatchRendererGroupCulling* culling);

// What a batch's owner wrote, made safe to draw: a visible count left at -1 draws nothing,
// one above the batch's instances is clamped, and indices outside the batch are skipped.
// Writes the instances to draw to `out` (in the owner's order) and returns their count.
int CollectVisibleInstances(const BatchRendererCullingOutput& output, int batch, int32_t* out);

// The type-13 prepare functions (registered at start-up): the run of batch nodes from the
// context's position; the threaded one defers a batch whose mesh has pending uploads or
// whose material is not ready.
void PrepareInstancedMeshNodes(RenderNodePrepareContext& context);
void PrepareInstancedMeshNodesThreaded(RenderNodePrepareContext& context);
