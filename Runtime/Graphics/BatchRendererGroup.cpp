/*
 * Keeps groups of mesh batches that an owner culls itself and turns each batch's visible instances
 * into one render node. AddBatch gives a batch a renderer, a scene node, bounds and a metadata
 * sheet holding its matrices. Each pass, CullBatchRendererGroups lays out one output per registry
 * slot and asks each group's owner to fill it; the jobs the owner returns must finish before the
 * prepare functions read the results. Those functions copy the accepted indices into page memory
 * and fill nodes whose callbacks draw instanced or one instance at a time. The culling block is
 * reference counted between its maker and the queues, and a group's registry position must match
 * its culling list and its output.
 */
#include "Runtime/Graphics/BatchRendererGroup.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // The registry is a function-local static, so it exists from its first use whatever the order
    // of static construction. It holds plain pointers and owns no group. An entry may be null,
    // because a slot in the middle stays when its group leaves.
    std::vector<BatchRendererGroup*>& BatchRendererGroupRegistry()
    {
        static std::vector<BatchRendererGroup*> groups;
        return groups;
    }

    // Returns null for a count of zero, so an output without batches, planes or indices carries
    // null arrays and readers must go by the counts. The elements are zero bytes and no
    // constructor runs, so a type that needs one must be constructed in place afterwards.
    template <class T> T* AllocateZeroed(size_t count)
    {
        if (count == 0)
            return nullptr;
        void* memory = KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(T), 16);
        std::memset(memory, 0, count * sizeof(T));
        return static_cast<T*>(memory);
    }

    // Frees what CullBatchRendererGroups allocated for one output. The output was built by
    // placement new inside a raw array, so its destructor is called by hand here and the array's
    // memory is freed separately by the caller. The owner's jobs must be complete before this
    // runs, since they may still use these arrays.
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

    // Memory for the InstancedMeshRenderer objects. CleanupBatchRendererGroups deletes it and sets
    // it back to null once no renderer is allocated from it; until then operator delete still
    // needs it.
    MemoryPool* g_InstancedMeshRendererPool = nullptr;

    MemoryPool& InstancedMeshRendererPool()
    {
        // Start-up makes it; a renderer made before (tests without the module) makes it then.
        if (g_InstancedMeshRendererPool == nullptr)
        {
            g_InstancedMeshRendererPool = KOLVI_NEW(MemoryPool, kMemRenderer)(
                kMemRenderer, "InstancedMeshRenderer", sizeof(InstancedMeshRenderer), 16 * 1024, 16);
            RegisterMemoryPool(g_InstancedMeshRendererPool);
        }
        return *g_InstancedMeshRendererPool;
    }

    // Key of the per-instance matrix array in a batch's metadata. AddBatch writes under this name,
    // and BatchMatrices and GetMatrices look it up, so they must share it.
    const FastPropertyName& ObjectToWorldArrayName()
    {
        static const FastPropertyName name("kolvi_ObjectToWorldArray");
        return name;
    }

    // A batch that no plane culls: n·c + d + |n|·e stays positive for any plane a camera
    // makes, and finite (an infinite extent times a zero normal component is not a number).
    const AABB kUnculledBounds(Vector3f::zero, Vector3f(1e30f, 1e30f, 1e30f));

    // What a batch's node draws from: the mesh part (DrawUtil's mesh-node release reads it
    // first), the batch's metadata sheet with the matrices, and the instances to draw (the
    // checked copy of what the owner wrote, in the queue's page memory).
    struct InstancedMeshNodeData
    {
        MeshRenderingData mesh;
        ShaderPropertySheet* batchMetadata;
        void* reserved;
        const int32_t* visibleIndices;
        int32_t visibleCount;
        int32_t groupIndex;
        int32_t batchIndex;
        int32_t subMesh;
        uint8_t rendererFlag;
    };

    // The cast holds for nodes that FillNode filled. The result is null when the page allocation
    // failed there, which the draw and release functions check.
    const InstancedMeshNodeData* InstancedMeshNodeDataOf(const RenderNode& node)
    {
        return static_cast<const InstancedMeshNodeData*>(node.rendererTypeData);
    }

    // The batch's matrices as its metadata holds them, and how many there are.
    const Matrix4x4f* BatchMatrices(const InstancedMeshNodeData& data, int32_t& count)
    {
        count = 0;
        if (data.batchMetadata == nullptr)
            return nullptr;
        const int index = data.batchMetadata->FindPropertyIndex(ObjectToWorldArrayName(), kShaderPropMatrix);
        if (index < 0)
            return nullptr;
        count = data.batchMetadata->GetArraySize(index);
        return reinterpret_cast<const Matrix4x4f*>(data.batchMetadata->GetValueData(index));
    }

    // Draws the visible instances without instancing, one device draw each. The matrix comes from
    // the batch's array rather than from the node, so any world matrix the caller set is replaced
    // for every instance drawn. With no usable sub-mesh nothing is drawn.
    void DrawInstancedMeshNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
    {
        const InstancedMeshNodeData* data = InstancedMeshNodeDataOf(node);
        if (data == nullptr || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        InstancingPreparedDraw draw;
        if (!PrepareSubMeshDraw(data->mesh, device, channelMask, data->subMesh, draw))
            return;
        if (const ShaderPropertySheet* sheet = node.GetCustomProperties(materialIndex))
            device.SetShaderPropertiesShared(*sheet);
        int32_t matrixCount = 0;
        const Matrix4x4f* matrices = BatchMatrices(*data, matrixCount);
        draw.range.instanceCount = 1;
        for (int32_t i = 0; i < data->visibleCount; ++i)
        {
            const int32_t instance = data->visibleIndices[i];
            // An index outside the matrix array is skipped rather than read. With 4 matrices,
            // index 3 draws and index 4 does not; a batch without a matrix array draws nothing.
            if (matrices == nullptr || instance < 0 || instance >= matrixCount)
                continue;
            device.SetWorldMatrixAndType(matrices[instance], node.transformType);
            device.DrawBuffers(draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.vertexStrides,
                               draw.streamCount, &draw.range, 1, draw.declaration);
        }
    }

    // A run of batch nodes under one pass: instanced, each node one instanced draw of its
    // visible instances (their matrices picked from the batch's array by index); otherwise
    // node by node.
    void DrawInstancedMeshNodesInstanced(RenderNodeQueue& queue, const RenderNodeBatch& batch, uint32_t channelMask)
    {
        if (batch.items == nullptr || batch.itemCount == 0 || !HasGfxDevice())
            return;
        // Mirrors BatchDraw, the 16-byte record BatchRenderer stores, because the batch hands its
        // items over as an untyped pointer. The two layouts must change together.
        struct Item
        {
            uint32_t nodeIndex;
            int32_t materialIndex;
            uint32_t words[2];
        };
        const Item* items = static_cast<const Item*>(batch.items);
        // Without instancing the items are plain records, one per draw, so they are walked one by
        // one.
        if (batch.instancing == nullptr)
        {
            for (uint32_t i = 0; i < batch.itemCount; ++i)
            {
                const RenderNode& node = queue.GetNode(items[i].nodeIndex);
                GetGfxDevice().SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                DrawInstancedMeshNode(node, items[i].materialIndex, channelMask);
            }
            return;
        }
        uint32_t stride = 1;
        uint32_t groups[3];
        // Under instancing a record may be followed by per-instance vectors in the same array, so
        // consecutive records lie stride slots apart. With a stride of 3, the record of draw 2 is
        // items[6], and items[7] and items[8] hold its vectors.
        const uint32_t nodes = batch.instancing->GetInstanceItemLayout(batch.itemCount, stride, groups);
        GfxDevice& device = GetGfxDevice();
        for (uint32_t n = 0; n < nodes; ++n)
        {
            const Item& item = items[size_t(n) * stride];
            if (item.nodeIndex >= queue.GetNodeCount())
                continue;
            const RenderNode& node = queue.GetNode(item.nodeIndex);
            const InstancedMeshNodeData* data = InstancedMeshNodeDataOf(node);
            // A node without instances or metadata has nothing to draw, and the built-ins below
            // dereference the metadata sheet.
            if (data == nullptr || data->visibleCount <= 0 || data->batchMetadata == nullptr)
                continue;
            InstancingPreparedDraw draw;
            if (!PrepareSubMeshDraw(data->mesh, device, channelMask, data->subMesh, draw))
                continue;
            // The flip of the node's transform applies to every instance.
            device.SetWorldMatrixAndType(Matrix4x4f::identity, node.transformType);
            // The visible indices are passed as the instance list, so the matrices are picked from
            // the batch's array without being copied together first. Reading them as unsigned
            // keeps their values, since CollectVisibleInstances dropped the negative ones.
            InstancedDrawBuiltins builtins(*data->batchMetadata, nullptr, nullptr, nullptr, 0, data->visibleCount,
                                           reinterpret_cast<const uint32_t*>(data->visibleIndices));
            batch.instancing->RenderMeshInstanced(draw, *data->batchMetadata, builtins, data->visibleCount,
                                                  batch.materialProperties);
        }
    }

    // Gives back the two references FillNode took: the shared mesh data through DrawUtil, and the
    // metadata sheet here. The sheet pointer is moved to a local and cleared in the node data
    // first, so nothing is read from that data after the mesh release, and a second call would not
    // release the sheet again.
    void ReleaseInstancedMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
    {
        RenderNode& node = queue.GetNode(nodeIndex);
        InstancedMeshNodeData* data = static_cast<InstancedMeshNodeData*>(node.rendererTypeData);
        if (data == nullptr)
            return;
        ShaderPropertySheet* metadata = data->batchMetadata;
        data->batchMetadata = nullptr;
        DrawUtil::ReleaseMeshNode(queue, nodeIndex);
        if (metadata != nullptr)
            metadata->Release();
    }

    // Either dirty bit is enough. The threaded fill reads the mesh buffers as they are, while the
    // main-thread fill can upload first, so such a mesh has to be deferred.
    bool HasPendingUploads(const Mesh* mesh)
    {
        return mesh != nullptr && (mesh->GetDirtyFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty)) != 0;
    }

    void ReleaseGroupCullingCleanup(void* culling)
    {
        ReleaseBatchRendererGroupCulling(static_cast<BatchRendererGroupCulling*>(culling));
    }

    // The begin of a preparation: the queue keeps the pass's block (one reference, released
    // when it is cleared) and the owners' jobs are done before any node is prepared.
    uintptr_t CollectGroupCullingFences(RenderNodeQueuePrepareContext& context)
    {
        // A pass culled without any group has no block; the returned 0 then stands for no data.
        BatchRendererGroupCulling* culling = GetPreparationGroupCulling(context);
        if (culling == nullptr)
            return 0;
        RetainBatchRendererGroupCulling(culling);
        // If the queue does not take the cleanup, the reference just taken is dropped again, so
        // the count stays balanced.
        if (!GetPreparationQueue(context).AddCleanup(kRendererBatchRendererGroup, &ReleaseGroupCullingCleanup, culling))
            ReleaseBatchRendererGroupCulling(culling);
        // Every output's fence is added, including those of empty slots. The run below reads
        // visibleCount and the index arrays, which the owner's jobs may write until these fences
        // complete.
        for (int32_t i = 0; i < culling->outputCount; ++i)
            AddPreparationFence(context, culling->outputs[i].jobFence);
        return reinterpret_cast<uintptr_t>(culling);
    }

    // Walks scene nodes from the context's position and fills one render node per batch with
    // visible instances. The position moves on for each scene node handled, but the node index
    // moves only when a node was filled, so skipped batches leave no gaps.
    void PrepareInstancedMeshRun(RenderNodePrepareContext& context, bool threaded)
    {
        BatchRendererGroupCulling* culling = context.GetGroupCulling();
        // Culling lists after the fixed ones belong to the groups in registry order, so list
        // kCullingListFixedCount + 2 reads outputs[2]. A fixed list gives a negative number and
        // thus no output, and its batches are skipped.
        const int32_t group = context.listIndex - int32_t(kCullingListFixedCount);
        const BatchRendererCullingOutput* output =
            culling != nullptr && group >= 0 && group < culling->outputCount ? &culling->outputs[group] : nullptr;
        while (context.position < context.end)
        {
            const SceneNode& sceneNode = context.GetCurrentSceneNode();
            // Another kind of renderer ends the run without moving the position, so the caller can
            // go on from that node.
            if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererBatchRendererGroup)
                break;
            InstancedMeshRenderer& renderer = *static_cast<InstancedMeshRenderer*>(sceneNode.renderer);
            const int32_t batch = renderer.GetBatchIndex();
            Mesh* mesh = renderer.GetMeshForRendering();
            // Only a group's own source names its batches' outputs.
            if ((sceneNode.flags & kSceneNodeRemovalPendingBit) != 0 || mesh == nullptr || output == nullptr ||
                batch >= output->batchCount || output->batchVisibility[batch].visibleCount == 0)
            {
                ++context.position;
                continue;
            }
            if (threaded && (HasPendingUploads(mesh) || !renderer.MaterialsReadyForThreadedPrepare()))
            {
                context.DeferToMainThread();
                ++context.position;
                continue;
            }
            // The array is sized for every instance of the batch, the most CollectVisibleInstances
            // can write. A batch of 100 with 7 visible allocates 100 entries and uses 7.
            const int32_t instances = std::max(output->batchVisibility[batch].instanceCount, 0);
            int32_t* visible = instances > 0 ? static_cast<int32_t*>(context.allocator.Allocate(
                                                   sizeof(int32_t) * size_t(instances), alignof(int32_t)))
                                             : nullptr;
            const int count = visible != nullptr ? CollectVisibleInstances(*output, batch, visible) : 0;
            // A batch whose visible count was left at -1 passes the check for 0 above but collects
            // nothing, so it is dropped here and gets no node.
            if (count > 0)
            {
                renderer.FillNode(*context.queue, context.MakeRequest(), threaded, visible, count, group);
                context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
                ++context.nextNodeIndex;
            }
            ++context.position;
        }
    }
} // namespace

void PrepareInstancedMeshNodes(RenderNodePrepareContext& context)
{
    PrepareInstancedMeshRun(context, false);
}

void PrepareInstancedMeshNodesThreaded(RenderNodePrepareContext& context)
{
    PrepareInstancedMeshRun(context, true);
}

// ---- the batch renderer ----

InstancedMeshRenderer::InstancedMeshRenderer(BatchRendererGroup& group, int32_t batchIndex)
    : BaseRenderer(kRendererBatchRendererGroup), m_Group(group), m_BatchIndex(batchIndex)
{
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.prevWorldMatrix = Matrix4x4f::identity;
    m_TransformInfo.transformType = kNoScaleTransform;
}

void* InstancedMeshRenderer::operator new(size_t size)
{
    // Allocation goes through the shared pool, which is created on first use, so a renderer can be
    // made before InitializeBatchRendererGroups has run.
    void* memory = InstancedMeshRendererPool().Allocate(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void InstancedMeshRenderer::operator delete(void* pointer)
{
    // The pool stays alive while any renderer is allocated from it, so a renderer deleted after
    // CleanupBatchRendererGroups still finds its pool here.
    if (pointer != nullptr && g_InstancedMeshRendererPool != nullptr)
        g_InstancedMeshRendererPool->Deallocate(pointer);
}

void InstancedMeshRenderer::SetMaterial(Material* material)
{
    // Keeps the instance ID and no pointer, with 0 for no material, so this renderer takes no
    // reference to the material.
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
}

// Gives no node by this route: a batch needs its list of visible instances, which the request does
// not carry. PrepareInstancedMeshRun calls FillNode instead.
int InstancedMeshRenderer::AddAsRenderNode(RenderNodeQueue&, const RenderNodePrepareRequest&)
{
    return -1;
}

// Fills one queue node for a batch and its checked visible indices. The threaded variant takes the
// mesh buffers as they are and needs a mesh without pending uploads and materials ready for
// threaded use; the caller has checked both. The visible array is referenced and not copied, so it
// must live as long as the node.
void InstancedMeshRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded,
                                     const int32_t* visible, int32_t visibleCount, int32_t groupIndex)
{
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRenderNodeBasics(request.lodFade, node);
    ShaderPropertySheet* sheet = m_CustomProperties;
    FillRenderNodeCustomProperties(&sheet, 1, request.allocator, node);
    // A batch that asks for light probes samples them at its bounds' centre (it has no anchor
    // and no proxy volume of its own, so a proxy-volume batch blends probes); else none.
    if ((m_RendererData.flags & kLightProbeUsageMask) != 0)
    {
        int32_t hint = -1;
        FillRenderNodeProbes(0, hint, -1, request.lightProbeContext, node);
    }
    else
        ClearNodeProbes(node);
    if (threaded)
        FillRenderNodeMaterialsThreaded(request.allocator, node);
    else
        FillRenderNodeMaterials(request.allocator, node);
    InstancedMeshNodeData* data = request.allocator != nullptr
                                      ? static_cast<InstancedMeshNodeData*>(request.allocator->Allocate(
                                            sizeof(InstancedMeshNodeData), alignof(InstancedMeshNodeData)))
                                      : nullptr;
    node.rendererTypeData = data;
    // The callbacks start out null and are set at the end, once the data is complete. If the
    // allocation fails, the node is left without a draw or cleanup function, so neither can run on
    // missing data.
    node.drawCallback = nullptr;
    node.drawBatchCallback = nullptr;
    node.cleanupCallback = nullptr;
    if (data == nullptr)
        return;
    // Zeroing first matters because page memory is not constructed, and the fields not set below
    // must read as null or zero.
    std::memset(static_cast<void*>(data), 0, sizeof(*data));
    if (threaded)
        MeshDrawBuffers::FromMeshBuffers(m_Mesh->GetMeshBuffers(), data->mesh.buffers);
    else
        // Uploads what is pending first: the upload makes the vertex format and buffers the
        // draw reads.
        m_Mesh->GetVertexStreamLayout(data->mesh.buffers, nullptr);
    // This reference keeps the mesh data alive until the node's cleanup, even if the mesh changes
    // or goes in between.
    data->mesh.sharedMesh = m_Mesh->AcquireSharedMeshData();
    data->mesh.vertexFormat = m_Mesh->GetVertexFormat();
    data->mesh.indexStride = data->mesh.sharedMesh->GetIndexSize();
    data->batchMetadata = m_Group.GetBatchMetadata(m_BatchIndex);
    // The node holds its own reference to the sheet, so its matrices outlast the group if the
    // group is destroyed before the queue is cleared. The sheet is shared and not copied: matrices
    // written before the draw show up in it.
    if (data->batchMetadata != nullptr)
        data->batchMetadata->Retain();
    data->visibleIndices = visible;
    data->visibleCount = visibleCount;
    data->groupIndex = groupIndex;
    data->batchIndex = m_BatchIndex;
    data->subMesh = m_Group.GetSubMesh(m_BatchIndex);
    // Takes bit 2 of the renderer flags as 0 or 1: flags of 12 (binary 1100) give 1, flags of 8
    // give 0.
    data->rendererFlag = uint8_t((m_RendererData.flags >> 2) & 1u);
    node.drawCallback = &DrawInstancedMeshNode;
    node.drawBatchCallback = &DrawInstancedMeshNodesInstanced;
    node.cleanupCallback = &ReleaseInstancedMeshNode;
    // The address of the shared mesh data serves as the mesh's identity, so nodes that draw the
    // same data get the same value.
    node.meshID = reinterpret_cast<uintptr_t>(data->mesh.sharedMesh);
    // Asks for instancing even when the node is the single draw of its run, since one node already
    // stands for many instances.
    node.batchFlags = kBatchNodeInstancingRequest | kBatchNodeInstancingSingleDraw;
}

// ---- the group ----

BatchRendererGroup::BatchRendererGroup(BatchRendererCullingCallback callback, void* userData)
    : m_Callback(callback), m_UserData(userData)
{
}

// Leaves the registry first, so no later culling finds a group that is being torn down. The
// renderers hold a reference to this group and are deleted with it; a metadata sheet lives on
// while a queued node still holds it.
BatchRendererGroup::~BatchRendererGroup()
{
    UnregisterBatchRendererGroup(*this);
    for (Batch& batch : m_Batches)
    {
        delete batch.renderer;
        if (batch.metadata != nullptr)
            batch.metadata->Release();
    }
}

int BatchRendererGroup::AddBatch(Mesh* mesh, int subMesh, Material* material, int instanceCount)
{
    return AddBatch(mesh, subMesh, material, instanceCount, kUnculledBounds);
}

// Returns the index of the new batch, or -1 when the instance count is out of range, in which case
// nothing is added. The batch, scene node and bounds arrays grow together, so one index is valid
// in all three, and the renderer keeps that index too.
int BatchRendererGroup::AddBatch(Mesh* mesh, int subMesh, Material* material, int instanceCount, const AABB& bounds,
                                 int layer)
{
    if (instanceCount < 0 || instanceCount > kMaxInstancesPerBatch)
    {
        ErrorStringFormat("A batch renderer group batch holds 0 to %d instances, not %d.", kMaxInstancesPerBatch,
                          instanceCount);
        return -1;
    }
    const int index = int(m_Batches.size());
    Batch batch;
    batch.renderer = new InstancedMeshRenderer(*this, int32_t(index));
    batch.renderer->SetMesh(mesh);
    batch.renderer->SetMaterial(material);
    batch.renderer->SetLayer(layer);
    batch.renderer->GetWritableTransformInfo().worldAABB = bounds;
    batch.renderer->GetWritableTransformInfo().localAABB = bounds;
    // A sub-mesh beyond the last draws the last.
    const int last = mesh != nullptr ? std::max(int(mesh->GetSubMeshCount()) - 1, 0) : 0;
    // Last is at least 0, which keeps the clamp's range valid for a null mesh or one without
    // sub-meshes. With 3 sub-meshes, a request for 5 draws sub-mesh 2 and a request for -1 draws
    // sub-mesh 0.
    batch.subMesh = std::clamp(subMesh, 0, last);
    batch.instanceCount = instanceCount;
    batch.metadata = KOLVI_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer);
    // The array starts as identity matrices and fixes the number of matrices the draw accepts. An
    // empty batch gets no array, so GetMatrices returns null for it.
    if (instanceCount > 0)
    {
        std::vector<Matrix4x4f> identity(size_t(instanceCount), Matrix4x4f::identity);
        batch.metadata->SetArray(ObjectToWorldArrayName(), kShaderPropMatrix, identity.data(), instanceCount);
    }
    m_Batches.push_back(batch);
    SceneNode node;
    node.renderer = batch.renderer;
    node.layer = uint32_t(layer);
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    return index;
}

// Points straight into the metadata sheet, so writes through it are what the draw reads, with no
// further call. The batch index is not checked and must come from AddBatch.
Matrix4x4f* BatchRendererGroup::GetMatrices(int batch)
{
    ShaderPropertySheet* metadata = m_Batches[size_t(batch)].metadata;
    const int index =
        metadata != nullptr ? metadata->FindPropertyIndex(ObjectToWorldArrayName(), kShaderPropMatrix) : -1;
    return index >= 0 ? reinterpret_cast<Matrix4x4f*>(metadata->GetValueData(index)) : nullptr;
}

const Matrix4x4f* BatchRendererGroup::GetMatrices(int batch) const
{
    return const_cast<BatchRendererGroup*>(this)->GetMatrices(batch);
}

// Updates both copies: the array beside the scene nodes and the renderer's own transform info. The
// batch index must be valid.
void BatchRendererGroup::SetBatchBounds(int batch, const AABB& bounds)
{
    m_Bounds[size_t(batch)] = bounds;
    m_Batches[size_t(batch)].renderer->GetWritableTransformInfo().worldAABB = bounds;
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
    // The strong handle keeps the managed object alive for as long as the group holds it.
    m_Managed.AcquireStrong(object);
}

ScriptingObjectPtr BatchRendererGroup::GetManagedObject() const
{
    return m_Managed.Resolve();
}

// Asks the owner to fill the output. A native callback takes precedence and is skipped when there
// is no batch or no index to write; its returned fence stands for jobs that may still be writing.
// Without a callback the managed object is invoked, and without either the visible counts stay at
// -1 and the group draws nothing.
void BatchRendererGroup::PerformCulling(BatchRendererCullingOutput& output, const CullingParameters& parameters)
{
    if (m_Callback != nullptr)
    {
        if (output.batchCount != 0 && output.visibleIndexCount != 0)
            output.jobFence = m_Callback(*this, output, parameters, m_UserData);
        return;
    }
    ScriptingObjectPtr object = GetManagedObject();
    if (object == nullptr)
        return;
    ScriptingInvocation invocation(object, "InvokeOnPerformCulling");
    invocation.Arguments().AddObject(object);
    // The managed side gets the output's address and works on it directly. The output sits in the
    // culling block, so the address stays valid until the block is released.
    invocation.Arguments().AddRawPointer(&output);
    invocation.Arguments().AddRawPointer(const_cast<CullingParameters*>(&parameters));
    // What the owner threw is its own business: the batches it did not fill draw nothing.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- the registry ----

const std::vector<BatchRendererGroup*>& GetBatchRendererGroups()
{
    // Entries can be null where a group has left, so callers must check each one.
    return BatchRendererGroupRegistry();
}

int GetBatchRendererGroupCount()
{
    // Counts empty slots too, so it gives the range of group indices and not the number of live
    // groups.
    return int(BatchRendererGroupRegistry().size());
}

void RegisterBatchRendererGroup(BatchRendererGroup& group)
{
    std::vector<BatchRendererGroup*>& groups = BatchRendererGroupRegistry();
    // Registering twice keeps one entry, so a group is culled once per pass. New groups go to the
    // end, and empty slots in the middle are not reused.
    if (std::find(groups.begin(), groups.end(), &group) == groups.end())
        groups.push_back(&group);
}

void UnregisterBatchRendererGroup(BatchRendererGroup& group)
{
    std::vector<BatchRendererGroup*>& groups = BatchRendererGroupRegistry();
    // The slot is emptied and not erased, because erasing would shift later groups away from their
    // culling lists and outputs. From A, B, C, removing B leaves A, null, C with C still at 2;
    // removing C then trims both trailing entries and leaves A.
    std::replace(groups.begin(), groups.end(), &group, static_cast<BatchRendererGroup*>(nullptr));
    while (!groups.empty() && groups.back() == nullptr)
        groups.pop_back();
}

void ClearBatchRendererGroups()
{
    // Forgets the groups without deleting them. A group destroyed later still unregisters itself,
    // which then finds nothing to remove.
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
    culling->refCount.store(1, std::memory_order_relaxed);
    // One output per slot, empty ones included, so an output has the same index as its group.
    culling->outputCount = int32_t(groups.size());
    culling->outputs = AllocateZeroed<BatchRendererCullingOutput>(groups.size());
    // A negative count becomes 0 here; converted to size_t below, it would ask for a huge
    // allocation.
    planeCount = std::max(planeCount, 0);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // Placement new makes a real object, with its fence, in the zeroed memory; FreeOutput runs
        // the matching destructor.
        BatchRendererCullingOutput& output = *new (&culling->outputs[g]) BatchRendererCullingOutput();
        output.planes = nullptr;
        output.batchVisibility = nullptr;
        output.visibleIndices = nullptr;
        output.planeCount = output.batchCount = output.visibleIndexCount = 0;
        BatchRendererGroup* group = groups[g];
        // An empty slot keeps an output with no batches, so any batch index fails the range check
        // in the prepare run.
        if (group == nullptr)
            continue;
        // Each output has its own copy of the planes, so jobs can read them after the caller's
        // array is gone.
        output.planes = AllocateZeroed<Plane>(size_t(planeCount));
        for (int p = 0; p < planeCount; ++p)
            output.planes[p] = planes[p];
        output.planeCount = planeCount;
        output.batchCount = group->GetBatchCount();
        output.batchVisibility = AllocateZeroed<BatchVisibility>(size_t(output.batchCount));
        int32_t offset = 0;
        for (int b = 0; b < output.batchCount; ++b)
        {
            // Each batch gets its own stretch of the shared index array, as long as its instance
            // count, so owners can fill batches in parallel. Batches of 3 and 5 instances start at
            // 0 and 3, and the array holds 8 indices. The visible count starts at -1, which marks
            // a batch the owner has not written.
            output.batchVisibility[b] = BatchVisibility{offset, group->GetInstanceCount(b), -1};
            offset += group->GetInstanceCount(b);
        }
        output.visibleIndexCount = offset;
        output.visibleIndices = AllocateZeroed<int32_t>(size_t(offset));
        group->PerformCulling(output, parameters);
    }
    return culling;
}

// Waits for the owners' jobs and leaves the references alone, so it can be called before the
// results are read as well as before the memory is freed.
void CompleteBatchRendererGroupJobs(BatchRendererGroupCulling* culling)
{
    if (culling == nullptr)
        return;
    for (int32_t i = 0; i < culling->outputCount; ++i)
        culling->outputs[i].jobFence.Complete();
}

void RetainBatchRendererGroupCulling(BatchRendererGroupCulling* culling)
{
    // Relaxed order is enough here, because the caller must already hold a reference that keeps
    // the block alive.
    if (culling != nullptr)
        culling->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseBatchRendererGroupCulling(BatchRendererGroupCulling* culling)
{
    // The subtraction returns the count before it, so 1 means this was the last reference.
    // Acquire-release order makes the other holders' earlier writes visible to the thread that
    // frees the block.
    if (culling == nullptr || culling->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The jobs may still write into the arrays when a block is dropped unread, so they must finish
    // before any array is freed.
    CompleteBatchRendererGroupJobs(culling);
    for (int32_t i = 0; i < culling->outputCount; ++i)
        FreeOutput(culling->outputs[i]);
    if (culling->outputs != nullptr)
        KOLVI_FREE(kMemTempJobAlloc, culling->outputs);
    KOLVI_DELETE(culling, kMemTempJobAlloc);
}

// Copies a batch's usable visible indices to out and returns how many there are; out needs room
// for the batch's instance count. Indices outside the batch are dropped and the rest move up in
// order, with duplicates kept. For 5 instances and a visible count of 9, five entries are read: 4,
// 7, -1, 0, 0 gives 4, 0, 0 and returns 3.
int CollectVisibleInstances(const BatchRendererCullingOutput& output, int batch, int32_t* out)
{
    if (batch < 0 || batch >= output.batchCount || output.batchVisibility == nullptr)
        return 0;
    const BatchVisibility& visibility = output.batchVisibility[batch];
    const int32_t instances = visibility.instanceCount;
    // Left unwritten (-1) or negative: nothing; more than the batch holds: its instances.
    const int32_t count = std::clamp(visibility.visibleCount, 0, std::max(instances, 0));
    // The whole stretch must lie inside the index array, otherwise the batch yields nothing. This
    // counts because the owner can write the offset too.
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

bool SetRenderNodeQueueGroupCulling(RenderNodeQueue& queue, int index, BatchRendererGroupCulling* culling)
{
    // Pairs the block with the same release callback that CollectGroupCullingFences registers. No
    // reference is taken here.
    return queue.SetCleanup(kRendererBatchRendererGroup, index, &ReleaseGroupCullingCleanup, culling);
}

// ---- start-up and shutdown ----

void InitializeBatchRendererGroups()
{
    // The pool and the property names are otherwise made on first use; touching them here creates
    // them at start-up, before any preparation needs them.
    InstancedMeshRendererPool();
    ObjectToWorldArrayName();
    static const FastPropertyName s_PreviousMatrices("kolvi_PreviousMatrixArray");
    (void)s_PreviousMatrices;
    RegisterRenderNodePrepareCallbacks(kRendererBatchRendererGroup, &PrepareInstancedMeshNodes,
                                       &PrepareInstancedMeshNodesThreaded, &CollectGroupCullingFences, nullptr,
                                       &ReleaseGroupCullingCleanup);
}

void CleanupBatchRendererGroups()
{
    // The registry is emptied first, so no group can be culled once the prepare callbacks are
    // gone.
    ClearBatchRendererGroups();
    UnregisterRenderNodePrepareCallbacks(kRendererBatchRendererGroup);
    // Groups owned elsewhere may outlive the engine's managers: their renderers keep the pool.
    if (g_InstancedMeshRendererPool != nullptr && g_InstancedMeshRendererPool->GetAllocatedCount() == 0)
    {
        UnregisterMemoryPool(g_InstancedMeshRendererPool);
        KOLVI_DELETE(g_InstancedMeshRendererPool, kMemRenderer);
        g_InstancedMeshRendererPool = nullptr;
    }
}
