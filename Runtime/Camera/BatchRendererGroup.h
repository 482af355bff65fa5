#pragma once
// BatchRendererGroup: batches of one mesh drawn many times with per-instance matrices,
// whose culling the group's owner does: each culling pass hands the owner the pass's
// planes and empty per-batch visibility records (BatchRendererCullingOutput); the owner (a
// native callback, or managed code through "InvokeOnPerformCulling") writes which instances
// are visible, from its own jobs when it likes, and every batch with visible instances then
// draws as one render node of renderer type 13 (InstancedMeshRenderer), one draw per
// visible instance.
//
// No operation of this build creates a group for scripts: the registry is empty unless
// native code registers one (tests do), every pass then finds no group and culling returns
// null.
//
// Ownership: the registry names groups it does not own (a group unregisters before it
// goes). One BatchRendererGroupCulling block per pass, reference counted (atomic): the cull
// results hold one reference, every render node drawing from it one more; the last release
// frees it. Node data keeps a reference on the mesh's shared data.
// Threading: registration, culling and node preparation on the main thread; the owner's
// jobs write their outputs until the output's jobFence, which every reader completes first.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Jobs/JobFence.h"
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
struct CullingParameters;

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

// The renderer of one batch (renderer type 13).
class InstancedMeshRenderer : public BaseRenderer
{
  public:
    InstancedMeshRenderer(BatchRendererGroup& group, int32_t batchIndex);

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
    BatchRendererGroup(BatchRendererCullingCallback callback, void* userData);
    ~BatchRendererGroup();
    BatchRendererGroup(const BatchRendererGroup&) = delete;
    BatchRendererGroup& operator=(const BatchRendererGroup&) = delete;

    // A batch of `instanceCount` instances of the mesh's sub-mesh with the material; their
    // matrices are GetMatrices(index) (identity at first). Returns the batch index.
    int AddBatch(Mesh* mesh, int subMesh, Material* material, int instanceCount);
    int GetBatchCount() const { return int(m_Batches.size()); }
    int GetInstanceCount(int batch) const { return m_Batches[size_t(batch)].instanceCount; }
    int GetTotalInstanceCount() const;
    Matrix4x4f* GetMatrices(int batch) { return m_Batches[size_t(batch)].matrices.data(); }
    const Matrix4x4f* GetMatrices(int batch) const { return m_Batches[size_t(batch)].matrices.data(); }
    int GetSubMesh(int batch) const { return m_Batches[size_t(batch)].subMesh; }
    InstancedMeshRenderer& GetRenderer(int batch) { return *m_Batches[size_t(batch)].renderer; }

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
        int32_t subMesh;
        int32_t instanceCount;
        std::vector<Matrix4x4f> matrices;
    };

    BatchRendererCullingCallback m_Callback;
    void* m_UserData;
    ScriptingGCHandle m_Managed;
    std::vector<Batch> m_Batches;
};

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

// What a batch's owner wrote, made safe to draw: a visible count left at -1 draws nothing,
// one above the batch's instances is clamped, and indices outside the batch are skipped.
// Writes the instances to draw to `out` (in the owner's order) and returns their count.
int CollectVisibleInstances(const BatchRendererCullingOutput& output, int batch, int32_t* out);

// Appends the render nodes of every batch with visible instances after `first` (completing
// the owners' jobs first) and returns the new node count: the extra-node provider of the
// cull results (userData: the block). Main thread.
uint32_t AddBatchRendererGroupNodes(RenderNodeQueue& queue, uint32_t first, const void* lodData, void* userData);
// The upper bound of those nodes: one per batch.
uint32_t CountBatchRendererGroupNodes(const BatchRendererGroupCulling* culling);
