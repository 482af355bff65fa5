/*
 * Runs one culling pass over the registered groups and turns the result into render nodes.
 * CullBatchRendererGroups builds a reference-counted block with one output per registry slot and
 * asks each group's owner to fill it; AddBatchRendererGroupNodes later waits for the owners' jobs,
 * filters the indices they wrote and adds a node for each batch that has something to draw.
 * Outputs and groups are matched by registry index alone, which is why unregistering leaves holes.
 * Each node holds a reference on the block until its cleanup callback runs, and the last release
 * frees the outputs.
 */
#include "Runtime/Camera/BatchRendererGroup.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BatchRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

namespace
{
    std::vector<BatchRendererGroup*>& BatchRendererGroupRegistry()
    {
        // Built on first use, so registering a group does not depend on the order in which static
        // objects are initialised.
        static std::vector<BatchRendererGroup*> groups;
        return groups;
    }

    // Returns null for a count of 0, so groups without batches or instances carry null arrays,
    // which FreeOutput skips. The memory is only zeroed: no constructor runs, and a type that
    // needs one has to be constructed in place by the caller.
    template <class T> T* AllocateZeroed(size_t count)
    {
        if (count == 0)
            return nullptr;
        void* memory = KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(T), 16);
        std::memset(memory, 0, count * sizeof(T));
        return static_cast<T*>(memory);
    }

    // Frees the arrays of one output and ends its lifetime, but not its storage, which belongs to
    // the block's output array. The jobs must be complete by now, since they write into these
    // arrays. The destructor is called by hand because the output was made with placement new.
    void FreeOutput(BatchRendererCullingOutput& output)
    {
        if (output.planes != nullptr)
            KOLVI_FREE(kMemTempJobAlloc, output.planes);
        if (output.batchVisibility != nullptr)
            KOLVI_FREE(kMemTempJobAlloc, output.batchVisibility);
        if (output.visibleIndices != nullptr)
            KOLVI_FREE(kMemTempJobAlloc, output.visibleIndices);
        output.~BatchRendererCullingOutput();
    }

    // What a batch's node draws from: the mesh part (DrawUtil's mesh-node draw and release
    // read it first), the matrices, the instances to draw and the block they came from.
    struct InstancedMeshNodeData
    {
        MeshRenderingData mesh;
        // Points into the group's own storage, so the draw sees the matrices as they are at draw
        // time and the group has to outlive the node.
        const Matrix4x4f* matrices;
        // The filtered copy in the queue's page memory, not the array the owner wrote.
        const int32_t* visibleIndices;
        int32_t visibleCount;
        int32_t groupIndex;
        int32_t batchIndex;
        int32_t subMesh;
        // The reference this node holds on the block; null until AddBatchRendererGroupNodes sets
        // it.
        BatchRendererGroupCulling* culling;
    };

    // Prepares the sub-mesh once, then issues a matrix and a draw for each visible instance. With
    // visible indices {2, 0} it draws with matrices[2] first and matrices[0] second, so the device
    // is left with the matrix of instance 0.
    void DrawInstancedMeshNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
    {
        const InstancedMeshNodeData* data = static_cast<const InstancedMeshNodeData*>(node.rendererTypeData);
        if (data == nullptr || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        InstancingPreparedDraw draw;
        if (!PrepareSubMeshDraw(data->mesh, device, channelMask, data->subMesh, draw))
            return;
        // Each draw covers a single instance because the world matrix changes between them.
        draw.range.instanceCount = 1;
        for (int32_t i = 0; i < data->visibleCount; ++i)
        {
            device.SetWorldMatrix(data->matrices[data->visibleIndices[i]]);
            device.DrawBuffers(draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.vertexStrides,
                               draw.streamCount, &draw.range, 1, draw.declaration);
        }
    }

    void ReleaseInstancedMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
    {
        RenderNode& node = queue.GetNode(nodeIndex);
        InstancedMeshNodeData* data = static_cast<InstancedMeshNodeData*>(node.rendererTypeData);
        if (data == nullptr)
            return;
        // Taken out of the node data before the mesh part is released, so that nothing here reads
        // the data after that call. Dropping the block comes last and may free it, if this was the
        // final reference.
        BatchRendererGroupCulling* culling = data->culling;
        data->culling = nullptr;
        DrawUtil::ReleaseMeshNode(queue, nodeIndex);
        ReleaseBatchRendererGroupCulling(culling);
    }
} // namespace

// ---- the batch renderer ----

InstancedMeshRenderer::InstancedMeshRenderer(BatchRendererGroup& group, int32_t batchIndex)
    : BaseRenderer(kRendererBatchRendererGroup), m_Group(group), m_BatchIndex(batchIndex)
{
}

void InstancedMeshRenderer::SetMaterial(Material* material)
{
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
}

// Fills the node at request.nodeIndex and returns that index, or returns -1 before touching the
// node when there is no mesh, no allocator or no memory. The visible indices, their count and the
// block are left zero for AddBatchRendererGroupNodes to fill in.
int InstancedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    if (m_Mesh == nullptr || request.allocator == nullptr)
        return -1;
    InstancedMeshNodeData* data = static_cast<InstancedMeshNodeData*>(
        request.allocator->Allocate(sizeof(InstancedMeshNodeData), alignof(InstancedMeshNodeData)));
    if (data == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRenderNodeBasics(request.lodFade, node);
    ShaderPropertySheet* sheet = nullptr;
    FillRenderNodeCustomProperties(&sheet, 1, request.allocator, node);
    ClearNodeProbes(node);
    FillRenderNodeMaterials(request.allocator, node);
    // Zeroing gives a visible count of 0 and a null block, so a node that is not filled further
    // draws nothing and its cleanup has no block reference to drop.
    std::memset(static_cast<void*>(data), 0, sizeof(*data));
    // Uploads what is pending first (the main thread prepares these nodes): the upload
    // makes the vertex format and buffers the draw reads.
    m_Mesh->GetVertexStreamLayout(data->mesh.buffers, nullptr);
    data->mesh.sharedMesh = m_Mesh->AcquireSharedMeshData();
    data->mesh.vertexFormat = m_Mesh->GetVertexFormat();
    data->mesh.indexStride = data->mesh.sharedMesh->GetIndexSize();
    data->matrices = m_Group.GetMatrices(m_BatchIndex);
    data->batchIndex = m_BatchIndex;
    data->subMesh = m_Group.GetSubMesh(m_BatchIndex);
    node.rendererTypeData = data;
    node.drawCallback = &DrawInstancedMeshNode;
    node.drawBatchCallback = nullptr;
    node.cleanupCallback = &ReleaseInstancedMeshNode;
    // Nodes whose meshes share the same data get the same ID.
    node.meshID = reinterpret_cast<uintptr_t>(data->mesh.sharedMesh);
    node.batchFlags = 0;
    return request.nodeIndex;
}

// ---- the group ----

BatchRendererGroup::BatchRendererGroup(BatchRendererCullingCallback callback, void* userData)
    : m_Callback(callback), m_UserData(userData)
{
}

// Unregisters first, so the registry never points at a group being torn down. The batches hold
// plain pointers to their renderers, so these have to be deleted here.
BatchRendererGroup::~BatchRendererGroup()
{
    UnregisterBatchRendererGroup(*this);
    for (Batch& batch : m_Batches)
        delete batch.renderer;
}

int BatchRendererGroup::AddBatch(Mesh* mesh, int subMesh, Material* material, int instanceCount)
{
    Batch batch;
    // The size before the push is the index of the new batch, and the same number is returned
    // below. The renderer lives on the heap, so its address holds when m_Batches grows.
    batch.renderer = new InstancedMeshRenderer(*this, int32_t(m_Batches.size()));
    batch.renderer->SetMesh(mesh);
    batch.renderer->SetMaterial(material);
    // A sub-mesh beyond the last draws the last.
    const int last = mesh != nullptr ? std::max(int(mesh->GetSubMeshCount()) - 1, 0) : 0;
    // With one sub-mesh, last is 0 and a request for 9 gives 0; a negative request also gives 0.
    batch.subMesh = std::clamp(subMesh, 0, last);
    // A negative count would turn into a huge size in the assign below.
    batch.instanceCount = std::max(instanceCount, 0);
    batch.matrices.assign(size_t(batch.instanceCount), Matrix4x4f::identity);
    m_Batches.push_back(std::move(batch));
    return int(m_Batches.size()) - 1;
}

int BatchRendererGroup::GetTotalInstanceCount() const
{
    int total = 0;
    for (const Batch& batch : m_Batches)
        total += batch.instanceCount;
    return total;
}

void BatchRendererGroup::SetManagedObject(ScriptingObjectPtr object)
{
    m_Managed.AcquireStrong(object);
}

ScriptingObjectPtr BatchRendererGroup::GetManagedObject() const
{
    return m_Managed.Resolve();
}

void BatchRendererGroup::PerformCulling(BatchRendererCullingOutput& output, const CullingParameters& parameters)
{
    // A group with a native callback stops in this branch even when it has nothing to cull, so the
    // managed method is only tried for groups without one.
    if (m_Callback != nullptr)
    {
        if (output.batchCount != 0 && output.visibleIndexCount != 0)
            output.jobFence = m_Callback(*this, output, parameters, m_UserData);
        return;
    }
    ScriptingObjectPtr object = GetManagedObject();
    if (object == nullptr)
        return;
    // No return value is read from the managed method, so a fence for its jobs has to be written
    // through the output pointer.
    ScriptingInvocation invocation(object, "InvokeOnPerformCulling");
    invocation.Arguments().AddObject(object);
    invocation.Arguments().AddRawPointer(&output);
    invocation.Arguments().AddRawPointer(const_cast<CullingParameters*>(&parameters));
    // What the owner threw is its own business: the batches it did not fill draw nothing.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- the registry ----

const std::vector<BatchRendererGroup*>& GetBatchRendererGroups()
{
    return BatchRendererGroupRegistry();
}

int GetBatchRendererGroupCount()
{
    return int(BatchRendererGroupRegistry().size());
}

void RegisterBatchRendererGroup(BatchRendererGroup& group)
{
    // Registering twice has no effect. New groups go to the end and do not reuse holes, so
    // existing indices stay put.
    std::vector<BatchRendererGroup*>& groups = BatchRendererGroupRegistry();
    if (std::find(groups.begin(), groups.end(), &group) == groups.end())
        groups.push_back(&group);
}

void UnregisterBatchRendererGroup(BatchRendererGroup& group)
{
    std::vector<BatchRendererGroup*>& groups = BatchRendererGroupRegistry();
    // With {A, B, C}, removing B gives {A, null, C}. Removing C then trims both trailing entries
    // and leaves {A}, so a registry without live groups ends up empty and culling can return
    // early.
    std::replace(groups.begin(), groups.end(), &group, static_cast<BatchRendererGroup*>(nullptr));
    while (!groups.empty() && groups.back() == nullptr)
        groups.pop_back();
}

void ClearBatchRendererGroups()
{
    // Groups that are still alive may unregister afterwards; the replace then finds nothing.
    BatchRendererGroupRegistry().clear();
}

// ---- culling ----

BatchRendererGroupCulling* CullBatchRendererGroups(int planeCount, const Plane* planes,
                                                   const CullingParameters& parameters)
{
    const std::vector<BatchRendererGroup*>& groups = BatchRendererGroupRegistry();
    if (groups.empty())
        return nullptr;
    BatchRendererGroupCulling* culling = KOLVI_NEW(BatchRendererGroupCulling, kMemTempJobAlloc)();
    culling->label = kMemTempJobAlloc;
    // This first reference belongs to the caller, who has to release it.
    culling->refCount.store(1, std::memory_order_relaxed);
    culling->outputCount = int32_t(groups.size());
    culling->outputs = AllocateZeroed<BatchRendererCullingOutput>(groups.size());
    // Keeps a negative count from becoming a huge allocation size.
    planeCount = std::max(planeCount, 0);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // The storage is raw, so the output and its fence are constructed in place. This is done
        // for empty registry entries too, because the release waits on and destroys every output.
        BatchRendererCullingOutput& output = *new (&culling->outputs[g]) BatchRendererCullingOutput();
        output.planes = nullptr;
        output.batchVisibility = nullptr;
        output.visibleIndices = nullptr;
        output.planeCount = output.batchCount = output.visibleIndexCount = 0;
        BatchRendererGroup* group = groups[g];
        if (group == nullptr)
            continue;
        // The owner's jobs may still run after this function returns, so they get their own copy
        // of the planes instead of the caller's array.
        output.planes = AllocateZeroed<Plane>(size_t(planeCount));
        for (int p = 0; p < planeCount; ++p)
            output.planes[p] = planes[p];
        output.planeCount = planeCount;
        output.batchCount = group->GetBatchCount();
        output.batchVisibility = AllocateZeroed<BatchVisibility>(size_t(output.batchCount));
        int32_t offset = 0;
        for (int b = 0; b < output.batchCount; ++b)
        {
            // Each batch starts where the previous one ends: instance counts 3, 1, 1 and 2 give
            // offsets 0, 3, 4 and 5 and a total of 7 index slots.
            output.batchVisibility[b] = BatchVisibility{offset, group->GetInstanceCount(b), -1};
            offset += group->GetInstanceCount(b);
        }
        output.visibleIndexCount = offset;
        output.visibleIndices = AllocateZeroed<int32_t>(size_t(offset));
        // Comes last, once the arrays are in place. Jobs may still be writing to them when it
        // returns.
        group->PerformCulling(output, parameters);
    }
    return culling;
}

// Runs before nodes are built and again before the block is freed, so it has to cope with fences
// that are already complete or were never given a job.
void CompleteBatchRendererGroupJobs(BatchRendererGroupCulling* culling)
{
    if (culling == nullptr)
        return;
    for (int32_t i = 0; i < culling->outputCount; ++i)
        culling->outputs[i].jobFence.Complete();
}

void RetainBatchRendererGroupCulling(BatchRendererGroupCulling* culling)
{
    // Relaxed order is enough, as the caller already holds a reference that keeps the block alive.
    if (culling != nullptr)
        culling->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseBatchRendererGroupCulling(BatchRendererGroupCulling* culling)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes what other threads did before their own release visible here
    // before anything is freed.
    if (culling == nullptr || culling->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Jobs may still be writing into the arrays freed next, for instance when the pass never built
    // its nodes.
    CompleteBatchRendererGroupJobs(culling);
    for (int32_t i = 0; i < culling->outputCount; ++i)
        FreeOutput(culling->outputs[i]);
    if (culling->outputs != nullptr)
        KOLVI_FREE(kMemTempJobAlloc, culling->outputs);
    KOLVI_DELETE(culling, kMemTempJobAlloc);
}

// The jobs must be complete, and out needs room for the batch's instance count. With 4 instances,
// a count of 4 and indices {3, 4, -1, 99}, only 3 is written and 1 is returned.
int CollectVisibleInstances(const BatchRendererCullingOutput& output, int batch, int32_t* out)
{
    if (batch < 0 || batch >= output.batchCount || output.batchVisibility == nullptr)
        return 0;
    const BatchVisibility& visibility = output.batchVisibility[batch];
    const int32_t instances = visibility.instanceCount;
    // Left unwritten (-1) or negative: nothing; more than the batch holds: its instances.
    const int32_t count = std::clamp(visibility.visibleCount, 0, std::max(instances, 0));
    // A range that does not fit drops the whole batch. Offset 5 with count 2 ends exactly at 7
    // slots and passes.
    if (visibility.offset < 0 || visibility.offset + count > output.visibleIndexCount)
        return 0;
    int n = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = output.visibleIndices[visibility.offset + i];
        if (index >= 0 && index < instances)
            out[n++] = index;
    }
    return n;
}

uint32_t CountBatchRendererGroupNodes(const BatchRendererGroupCulling* culling)
{
    // Counts batches rather than visible ones, so it gives an answer while the owners' jobs are
    // still running.
    uint32_t count = 0;
    if (culling != nullptr)
        for (int32_t i = 0; i < culling->outputCount; ++i)
            count += uint32_t(std::max(culling->outputs[i].batchCount, 0));
    return count;
}

uint32_t AddBatchRendererGroupNodes(RenderNodeQueue& queue, uint32_t first, const void*, void* userData)
{
    BatchRendererGroupCulling* culling = static_cast<BatchRendererGroupCulling*>(userData);
    if (culling == nullptr)
        return first;
    // The visibility records and indices read below are not final until the jobs are done.
    CompleteBatchRendererGroupJobs(culling);
    const std::vector<BatchRendererGroup*>& groups = BatchRendererGroupRegistry();
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    uint32_t next = first;
    // Groups may have been added or trimmed since the culling, so only indices present in both
    // lists are paired.
    const int32_t outputs = std::min(culling->outputCount, int32_t(groups.size()));
    for (int32_t g = 0; g < outputs; ++g)
    {
        BatchRendererGroup* group = groups[size_t(g)];
        const BatchRendererCullingOutput& output = culling->outputs[g];
        // Skips a group that has gone, or whose number of batches has changed since the pass, as
        // its records no longer match its batches.
        if (group == nullptr || output.batchCount != group->GetBatchCount())
            continue;
        for (int32_t b = 0; b < output.batchCount; ++b)
        {
            // The safe copy of the owner's indices lives beside the node data.
            int32_t* visible = output.batchVisibility[b].instanceCount > 0
                                   ? static_cast<int32_t*>(allocator.Allocate(
                                         sizeof(int32_t) * size_t(output.batchVisibility[b].instanceCount), 16))
                                   : nullptr;
            const int count = visible != nullptr ? CollectVisibleInstances(output, b, visible) : 0;
            // Stops at the queue's node count. Because next moves only when a node is filled,
            // skipped batches leave no gaps: if only batches 0 and 3 of four are visible, they
            // become nodes first and first + 1.
            if (count == 0 || next >= queue.GetNodeCount())
                continue;
            RenderNodePrepareRequest request;
            request.nodeIndex = int32_t(next);
            request.allocator = &allocator;
            if (group->GetRenderer(b).AddAsRenderNode(queue, request) < 0)
                continue;
            InstancedMeshNodeData* data = static_cast<InstancedMeshNodeData*>(queue.GetNode(next).rendererTypeData);
            data->visibleIndices = visible;
            data->visibleCount = count;
            data->groupIndex = g;
            data->culling = culling;
            // One reference for each node, dropped again by ReleaseInstancedMeshNode.
            RetainBatchRendererGroupCulling(culling);
            ++next;
        }
    }
    return next;
}
