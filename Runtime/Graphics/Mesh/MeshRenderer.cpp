/*
 * Connects a renderer component to its mesh, its place in the scene and the nodes that draw it.
 * Setting or loading a mesh refreshes the cached pointers and then the local bounds, which mesh
 * change messages refresh as well. Transform changes go through a context that is created, filled
 * by jobs and then finished, with renderers that a job may not place put off to the finish step.
 * For drawing, the prepare callbacks walk the scene nodes and fill a render node with buffers,
 * shared mesh data and draw callbacks. A non-zero subMeshCount marks a statically batched renderer
 * throughout.
 */
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/BatchRendering.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <new>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshRenderer, "MeshRenderer", "Core", 23, &MeshRenderer::InitializeClass,
                                        nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

namespace
{
    // The pointer is turned back into an Object first and then cast down, so that the compiler can
    // apply any base-class offset; going from void straight to MeshRenderer would skip it.
    MeshRenderer& Receiver(void* receiver)
    {
        return *static_cast<MeshRenderer*>(static_cast<Object*>(receiver));
    }

    // Kept up to date by AddToScene and RemoveFromScene, and used as the capacity of the deferred
    // list for a batch update.
    int s_SceneMeshRendererCount = 0;

    // World matrix, bounds and the scene's entry from the transform that places the renderer.
    void StoreMeshRendererTransform(const RendererUpdateJobData& context, MeshRenderer& renderer,
                                    const TransformAccess& access)
    {
        Matrix4x4f world;
        access.hierarchy->GetLocalToWorldMatrix(int32_t(access.index), world);
        const AABB local = renderer.ComputeLocalAABB();
        AABB worldBounds;
        TransformAABBByExtents(local, world, worldBounds);
        RendererUpdateUtility::StoreRendererTransform(context, renderer, world, local, worldBounds);
    }

    // Each mesh renderer of the transform's game object (it may hold more than one).
    template <class Visit> void ForEachMeshRenderer(const TransformAccess& access, Visit visit)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            return;
        // The class is tested before GetRendererType is called, since the cast to Renderer is
        // valid just for components derived from it.
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom<Renderer>() &&
                static_cast<Renderer*>(component)->GetRendererType() == kRendererMesh)
                visit(*static_cast<MeshRenderer*>(static_cast<Renderer*>(component)));
        }
    }

    // One renderer on a changed transform: placed now, or deferred when its batch root lies in
    // a hierarchy another job may be walking.
    void UpdateMeshRendererOnJob(MeshRendererTransformUpdateContext& context, MeshRenderer& renderer,
                                 const TransformAccess& access)
    {
        // A renderer outside a static batch is placed by the transform that changed; a batched one
        // swaps in its root's transform below.
        TransformAccess placing = access;
        if (renderer.GetRendererData().subMeshCount != 0)
        {
            // Only loaded objects are looked at on a worker; without its root the renderer
            // sits at the origin, which reads no transform at all.
            Transform* root =
                dynamic_kolvi_object_cast<Transform>(Object::IDToPointer(renderer.GetStaticBatchRootID()));
            if (root == nullptr || !root->HasStorage())
            {
                RendererUpdateUtility::UpdateRenderer(context, renderer, &placing, renderer.ComputeLocalAABB());
                return;
            }
            placing = root->GetTransformAccessUnsynced();
            if (placing.hierarchy != access.hierarchy)
            {
                // The atomic increment gives each worker a slot of its own, so entries can be
                // written without a lock. Relaxed ordering is enough to keep the slots distinct.
                // The counter may run past the capacity, which is why both this write and the
                // finish step check against it.
                const uint32_t slot = context.deferredCount.fetch_add(1, std::memory_order_relaxed);
                if (slot < context.deferredCapacity)
                    context.deferred[slot] = &renderer;
                return;
            }
        }
        StoreMeshRendererTransform(context, renderer, placing);
    }

    // The size hint is ignored in favour of the number of mesh renderers in the scene, as one
    // changed root can affect many of them.
    RendererUpdateJobData* CreateContextForBatch(RendererScene& scene, MemLabelId label, uint32_t)
    {
        return MeshRenderer::CreateTransformUpdateContext(scene, label, uint32_t(s_SceneMeshRendererCount));
    }

    RendererUpdateJobData* CreateContextForOne(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return MeshRenderer::CreateTransformUpdateContext(scene, label, 1);
    }

    void UpdateTransforms(void* context, unsigned, const TransformAccess* accesses, const uint64_t*, unsigned count)
    {
        MeshRenderer::UpdateTransformInfo(*static_cast<MeshRendererTransformUpdateContext*>(context), accesses, count);
    }

    void FinishTransforms(RendererUpdateJobData* context, MemLabelId label)
    {
        MeshRenderer::FinishTransformUpdate(static_cast<MeshRendererTransformUpdateContext*>(context), label);
    }

    void RegisterMeshRendererUpdates(RendererUpdateManager& manager)
    {
        manager.RegisterRendererType(kRendererMesh, 0, &UpdateTransforms, &CreateContextForBatch, &CreateContextForOne,
                                     &FinishTransforms);
    }

    // Mesh nodes hold a reference on each mesh's shared data until the queue is cleared.

    void MeshRendererMainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareMeshRendererNodes(context, false);
    }

    void MeshRendererWorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareMeshRendererNodes(context, true);
    }
} // namespace

// Null counts as having nothing pending, so a renderer without additional streams is not held back
// by them.
bool MeshHasPendingUploads(const Mesh* mesh)
{
    return mesh != nullptr && (mesh->GetDirtyFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty)) != 0;
}

// Walks the run of mesh renderers from the context's position; a worker defers what needs
// the main thread (uploads, material builds).
void PrepareMeshRendererNodes(RenderNodePrepareContext& context, bool threaded)
{
    while (context.position < context.end)
    {
        const SceneNode& sceneNode = context.GetCurrentSceneNode();
        // The run ends at the first node of another renderer type. The position stays on that
        // node, so whoever continues the walk starts there.
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererMesh)
            break;
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(static_cast<Renderer*>(sceneNode.renderer));
        // Nodes being removed or lacking a mesh are passed over without using up a render node.
        if ((sceneNode.flags & kSceneNodeRemovalPendingBit) != 0 || renderer.m_CachedMesh == nullptr)
        {
            ++context.position;
            continue;
        }
        // A statically batched renderer draws the combined mesh alone.
        const bool withAdditional = renderer.GetRendererData().subMeshCount == 0;
        // Deferral is tested before anything is filled in, so a deferred renderer has no
        // half-built node.
        if (threaded && (MeshHasPendingUploads(renderer.m_CachedMesh) ||
                         (withAdditional && MeshHasPendingUploads(renderer.m_CachedAdditionalMesh)) ||
                         !renderer.MaterialsReadyForThreadedPrepare()))
        {
            context.DeferToMainThread();
            ++context.position;
            continue;
        }
        renderer.FillNode(*context.queue, context.MakeRequest(), threaded, withAdditional);
        // The node index moves on just for filled nodes while the position moves for each scene
        // node. Three entries with the middle one skipped advance the position by 3 and the node
        // index by 2, leaving no hole in the output.
        context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
        ++context.nextNodeIndex;
        ++context.position;
    }
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererMesh, label, mode), m_MeshUser(this), m_AdditionalMeshUser(this)
{
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::AddToScene()
{
    Super::AddToScene();
    // The base class decides whether the renderer really enters the scene, so the count is raised
    // after asking it.
    if (IsInScene())
        ++s_SceneMeshRendererCount;
}

void MeshRenderer::RemoveFromScene()
{
    // This test has to come before the base call, after which the renderer no longer reports being
    // in the scene.
    if (IsInScene())
        --s_SceneMeshRendererCount;
    Super::RemoveFromScene();
}

int MeshRenderer::GetSceneMeshRendererCount()
{
    return s_SceneMeshRendererCount;
}

// One block: the context, then room for every renderer the pass may have to defer.
MeshRendererTransformUpdateContext* MeshRenderer::CreateTransformUpdateContext(RendererScene& scene, MemLabelId label,
                                                                               uint32_t capacity)
{
    // The pointer array follows directly behind the context. The context itself holds a pointer,
    // so its size is a multiple of pointer alignment and the array needs no padding. With a
    // capacity of 3 the block is the context plus three pointers, whose slots stay uninitialised
    // until a worker claims them.
    const size_t size = sizeof(MeshRendererTransformUpdateContext) + sizeof(MeshRenderer*) * capacity;
    void* block = KOLVI_MALLOC_ALIGNED(label, size, alignof(MeshRendererTransformUpdateContext));
    auto* context = new (block) MeshRendererTransformUpdateContext();
    RendererUpdateUtility::InitJobData(*context, scene);
    context->deferredCapacity = capacity;
    context->deferred = reinterpret_cast<MeshRenderer**>(context + 1);
    return context;
}

// Runs on several job workers at once over disjoint transforms. A statically batched
// renderer is placed by its batch root; a root in a hierarchy another job may be walking is
// not read here but left to the finish step, which reads it synchronised.
void MeshRenderer::UpdateTransformInfo(MeshRendererTransformUpdateContext& context, const TransformAccess* accesses,
                                       unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        ForEachMeshRenderer(accesses[i],
                            [&](MeshRenderer& renderer) { UpdateMeshRendererOnJob(context, renderer, accesses[i]); });
}

// Runs after the jobs have ended, places what they deferred, and then disposes of the context,
// which must not be used afterwards.
void MeshRenderer::FinishTransformUpdate(MeshRendererTransformUpdateContext* context, MemLabelId label)
{
    // The counter can exceed the capacity, while slots beyond it were never written, so the
    // smaller of the two is the number of valid entries.
    const uint32_t deferred = std::min(context->deferredCount.load(), context->deferredCapacity);
    for (uint32_t i = 0; i < deferred; ++i)
    {
        MeshRenderer& renderer = *context->deferred[i];
        if (Transform* placing = renderer.GetTransform())
            StoreMeshRendererTransform(*context, renderer, placing->GetTransformAccess());
    }
    // The context was built by placement new inside a raw block, so its destructor is called by
    // hand before the block is freed. The label has to match the one used to create it.
    context->~MeshRendererTransformUpdateContext();
    KOLVI_FREE(label, context);
}

template <class TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    // Base fields come first, and this order is part of the stored layout. The mesh reference
    // itself is not transferred here; it is set through SetSharedMesh.
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams");
}

// Installs the reactions to mesh messages, the prepare callbacks for the mesh renderer type and
// the transform update functions. Bounds changes and content changes share one handler, because
// either may alter the local bounds.
void MeshRenderer::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    const Kolvi::Type* type = TypeOf<MeshRenderer>();
    handler.RegisterMessageCallback(type, kDidModifyMeshBounds,
                                    [](void* receiver, int32_t, MessageData&) { Receiver(receiver).OnMeshChanged(); });
    handler.RegisterMessageCallback(type, kDidModifyMesh,
                                    [](void* receiver, int32_t, MessageData&) { Receiver(receiver).OnMeshChanged(); });
    handler.RegisterMessageCallback(type, kDidDeleteMesh,
                                    [](void* receiver, int32_t, MessageData&) { Receiver(receiver).OnMeshDeleted(); });
    RegisterRenderNodePrepareCallbacks(kRendererMesh, &MeshRendererMainThreadPrepare, &MeshRendererWorkerPrepare,
                                       nullptr, nullptr, nullptr);
    AddRendererKindRegistration(&RegisterMeshRendererUpdates);
}

// Undoes the links made by UpdateCachedMesh and drops the cached pointers with them, so that
// neither outlives the other.
void MeshRenderer::MainThreadCleanup()
{
    m_MeshUser.Clear();
    m_AdditionalMeshUser.Clear();
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    Super::MainThreadCleanup();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading fills in references by ID, so the pointers are resolved after the base class has
    // woken.
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh.SetInstanceID(meshInstanceID);
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshInstanceID)
{
    m_AdditionalVertexStreams.SetInstanceID(meshInstanceID);
    UpdateCachedMesh();
}

// Resolves both references and relinks just those whose pointer changed, which makes repeated
// calls harmless. The bounds are recalculated in any case, since the batch slice may have changed
// while the mesh stayed the same.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        // The first assignment finds no cached mesh and leaves the slice alone, so batch data
        // already present for that mesh survives.
        if (m_CachedMesh != nullptr)
        {
            // The batch slice described the old mesh.
            GetWritableRendererData().firstSubMesh = 0;
            GetWritableRendererData().subMeshCount = 0;
            TransformChanged();
        }
        m_CachedMesh = mesh;
        m_MeshUser.SetTarget(mesh != nullptr ? &mesh->GetObjectUsers() : nullptr);
    }
    Mesh* additional = m_AdditionalVertexStreams;
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshUser.SetTarget(additional != nullptr ? &additional->GetObjectUsers() : nullptr);
    }
    UpdateLocalAABB();
}

// Chooses the bounds by the batch slice: the whole mesh without one, a single sub-mesh's box for
// one, or the union of several. No mesh, or a slice wholly outside the mesh, gives an empty box at
// the origin.
void MeshRenderer::UpdateLocalAABB()
{
    if (m_CachedMesh == nullptr)
        m_MeshLocalAABB = AABB(Vector3f::zero, Vector3f::zero);
    else
    {
        const RendererData& data = GetRendererData();
        const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
        if (data.subMeshCount == 0)
            m_MeshLocalAABB = m_CachedMesh->GetBounds();
        else if (data.subMeshCount == 1)
            m_MeshLocalAABB = data.firstSubMesh < subMeshes ? m_CachedMesh->GetSubMesh(data.firstSubMesh).localAABB
                                                            : AABB(Vector3f::zero, Vector3f::zero);
        else
        {
            MinMaxAABB box;
            // The slice is cut to the sub-meshes that exist. Starting at 2 with a count of 3 on a
            // mesh of four, end is 4, and sub-meshes 2 and 3 are joined.
            const uint32_t end = std::min<uint32_t>(uint32_t(data.firstSubMesh) + data.subMeshCount, subMeshes);
            for (uint32_t i = data.firstSubMesh; i < end; ++i)
            {
                const AABB& sub = m_CachedMesh->GetSubMesh(i).localAABB;
                box.Encapsulate(sub.GetMin());
                box.Encapsulate(sub.GetMax());
            }
            // If the slice starts past the last sub-mesh the loop adds nothing and the box stays
            // invalid, which must not reach the scene.
            m_MeshLocalAABB = box.IsValid() ? AABB(box) : AABB(Vector3f::zero, Vector3f::zero);
        }
    }
    // The scene keeps its own copy of the local box, and TransformChanged has the world bounds
    // worked out again from it.
    GetWritableTransformInfo().localAABB = m_MeshLocalAABB;
    TransformChanged();
}

// Returns the ID of the combined mesh, or 0 when the renderer is not batched or has no mesh.
int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return GetRendererData().subMeshCount != 0 && m_CachedMesh != nullptr ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::OnMeshChanged()
{
    UpdateLocalAABB();
}

void MeshRenderer::OnMeshDeleted()
{
    // The cached pointers go, while the references m_Mesh and m_AdditionalVertexStreams keep their
    // IDs, so a later UpdateCachedMesh resolves them again. Until then the null mesh keeps the
    // renderer from being drawn.
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    UpdateLocalAABB();
}

// Needs a cached mesh, which it dereferences without a test; both callers in this class's drawing
// path check for null first.
void MeshRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded,
                            bool withAdditional)
{
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRendererNode(node, request, threaded);
    FillMeshNodeGeometry(node, request, *m_CachedMesh, withAdditional ? m_CachedAdditionalMesh : nullptr, threaded);
}

// Gathers the buffers to draw and hands them to the node together with its callbacks. The threaded
// path uses buffers as they are and uploads nothing, so pending changes must have been dealt with
// beforehand, as PrepareMeshRendererNodes does by deferring.
void FillMeshNodeGeometry(RenderNode& node, const RenderNodePrepareRequest& request, Mesh& mesh, Mesh* additional,
                          bool threaded)
{
    MeshDrawBuffers buffers;
    if (!threaded)
    {
        // Uploads what is pending; a combination with too many streams draws the mesh alone.
        if (additional != nullptr && MeshHasPendingUploads(additional) && HasGfxDevice())
            additional->UploadMeshData(false);
        if (!mesh.GetVertexStreamLayout(buffers, additional))
        {
            additional = nullptr;
            MeshDrawBuffers::FromMeshBuffers(mesh.GetMeshBuffers(), buffers);
        }
    }
    else
    {
        MeshDrawBuffers::FromMeshBuffers(mesh.GetMeshBuffers(), buffers);
        if (additional != nullptr && !MeshDrawBuffers::AppendVertexBuffers(additional->GetMeshBuffers(), buffers))
        {
            additional = nullptr;
            // Starting over from the mesh alone discards whatever the failed append may have left
            // in buffers.
            MeshDrawBuffers::FromMeshBuffers(mesh.GetMeshBuffers(), buffers);
        }
    }
    MeshRenderingData* data = nullptr;
    if (request.allocator != nullptr)
        data = static_cast<MeshRenderingData*>(
            request.allocator->Allocate(sizeof(MeshRenderingData), alignof(MeshRenderingData)));
    // With no allocator or no memory the node gets no mesh data or callbacks from here. Leaving
    // before the shared data is acquired means there is no reference to give back.
    if (data == nullptr)
        return;
    data->sharedMesh = mesh.AcquireSharedMeshData();
    // The additional pointer was cleared above if its streams did not fit, so a reference is taken
    // just when they are really drawn.
    data->additionalSharedMesh = additional != nullptr ? additional->AcquireSharedMeshData() : nullptr;
    data->vertexFormat = mesh.GetVertexFormat();
    data->additionalVertexFormat = additional != nullptr ? additional->GetVertexFormat() : nullptr;
    data->buffers = buffers;
    data->indexStride = data->sharedMesh->GetIndexSize();
    node.rendererTypeData = data;
    node.drawCallback = &DrawMeshRendererNode;
    node.drawBatchCallback = &RenderMultipleMeshes;
    node.cleanupCallback = &DrawUtil::ReleaseMeshNode;
    // The address of the shared data serves as the ID, so nodes that draw the same data compare
    // equal. The reference held by the node keeps that address from being reused meanwhile.
    node.meshID = reinterpret_cast<uintptr_t>(data->sharedMesh);
    // A statically batched node draws its slice of the combined mesh under the batch root's
    // matrix: instancing would draw the slot's own sub-mesh of the combined mesh instead.
    node.batchFlags = node.rendererData.subMeshCount == 0
                          ? uint32_t(kBatchNodeInstancingRequest | kBatchNodeInstancingSingleDraw)
                          : uint32_t(kBatchNodeBatchable);
}

// Fills one node outside the scene walk, by the path that may upload, so it must not be called
// from a worker. Returns the node's index, or -1 without a mesh, in which case the node is
// untouched.
int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    if (m_CachedMesh == nullptr)
        return -1;
    FillNode(queue, request, false, true);
    return request.nodeIndex;
}

void DrawMeshRendererNode(const RenderNode& node, int materialIndex, uint32_t channelMask)
{
    DrawUtil::DrawMeshNode(node, materialIndex, channelMask);
}

void RegisterMeshRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // The flag is set before the registrations, so a nested call returns at once. The base
    // renderer class is registered first because MeshRenderer derives from it.
    s_Registered = true;
    RegisterRendererClass();
    RegisterClass_MeshRenderer();
}
