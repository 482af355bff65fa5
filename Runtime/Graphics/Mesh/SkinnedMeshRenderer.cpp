/*
 * Deforms a mesh by blend shapes and bones into a private copy and draws that copy.
 * UpdateAllSkinnedMeshes walks the renderers in the scene; for each, DeformMesh checks the source,
 * refreshes the copy if it is stale, packs a SkinMeshInfo, deforms on the GPU or the processor and
 * writes vertices and bounds back. Node preparation draws from the copy, so a renderer without one
 * is skipped. Mesh messages mark the copy stale and animator events drop the cached bone mapping;
 * both are rebuilt at the next use.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Services/IAnimation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/GpuMeshSkinning.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, "SkinnedMeshRenderer", "Core", 137,
                                        &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
    // RebuildSkinnedMesh strips these channels from the drawn copy, which needs no skin of its
    // own.
    constexpr uint32_t kSkinWeightChannels = kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask;
    // Blend-shape weights are given per cent of a frame's full weight; a frame applies at
    // most fully and never negatively.
    constexpr float kBlendShapeLowerLimit = 0.0f;
    constexpr float kBlendShapeUpperLimit = 1.0f;

    // Head of the doubly linked list that runs through m_NextInScene and m_PreviousInScene; null
    // when no renderer is in the scene.
    SkinnedMeshRenderer* g_FirstInScene = nullptr;

    SkinnedMeshRenderer& SkinnedReceiver(void* receiver)
    {
        // The void pointer is taken to be an Object pointer, so it goes back to Object first; the
        // downcast can then adjust the address if the base does not sit at offset 0.
        return *static_cast<SkinnedMeshRenderer*>(static_cast<Object*>(receiver));
    }

    void UpdateSkinnedMeshRenderers(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t*,
                                    unsigned count)
    {
        RendererUpdateUtility::UpdateChangedRenderersOfType(*static_cast<RendererUpdateJobData*>(jobData),
                                                            kRendererSkinnedMesh, accesses, count);
    }

    void RegisterSkinnedMeshRendererUpdates(RendererUpdateManager& manager)
    {
        manager.RegisterRendererType(kRendererSkinnedMesh, 0, &UpdateSkinnedMeshRenderers,
                                     &RendererUpdateUtility::PrepareAll, &RendererUpdateUtility::PrepareOne,
                                     &RendererUpdateUtility::Finish);
    }

    void SkinnedMainThreadPrepare(RenderNodePrepareContext& context)
    {
        PrepareSkinnedMeshRendererNodes(context, false);
    }

    void SkinnedWorkerPrepare(RenderNodePrepareContext& context)
    {
        PrepareSkinnedMeshRendererNodes(context, true);
    }

    // Bones-per-vertex of a quality value: 1, 2 and 4 as they are (3 counts as 4), the
    // variable form above; `atMostZero` is the answer for 0 and below.
    int MapBonesPerVertex(int32_t value, int atMostZero)
    {
        if (value <= 0)
            return atMostZero;
        if (value == 1 || value == 2)
            return value;
        if (value <= 4)
            return 4;
        return 255;
    }

    // Gives the box its stored form. It holds a reference, so reading fills the renderer's own
    // AABB directly.
    struct StoredBounds
    {
        AABB& box;
        static const char* GetTypeString() { return "AABB"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MathTransfer::Vector3 center{box.m_Center};
            MathTransfer::Vector3 extent{box.m_Extent};
            transfer.Transfer(center, "m_Center");
            transfer.Transfer(extent, "m_Extent");
        }
    };

    bool AnyNegativeFullWeight(const BlendShapeData& data)
    {
        return std::any_of(data.fullWeights.begin(), data.fullWeights.end(), [](float w) { return w < 0.0f; });
    }
} // namespace

// Handles the run of skinned renderers that starts at context.position and stops at the first node
// of another type, leaving position on it. The threaded form hands over to the main thread what a
// worker cannot prepare.
void PrepareSkinnedMeshRendererNodes(RenderNodePrepareContext& context, bool threaded)
{
    while (context.position < context.end)
    {
        const SceneNode& sceneNode = context.GetCurrentSceneNode();
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != kRendererSkinnedMesh)
            break;
        SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(static_cast<Renderer*>(sceneNode.renderer));
        if ((sceneNode.flags & kSceneNodeRemovalPendingBit) != 0 || renderer.m_SkinnedMesh == nullptr)
        {
            // A skipped entry advances position but not nextNodeIndex, so the output nodes stay
            // packed without gaps.
            ++context.position;
            continue;
        }
        // A worker leaves meshes with pending uploads and materials that are not ready to the main
        // thread. The entry counts as consumed here, so position still moves on.
        if (threaded && (MeshHasPendingUploads(renderer.m_SkinnedMesh) || !renderer.MaterialsReadyForThreadedPrepare()))
        {
            context.DeferToMainThread();
            ++context.position;
            continue;
        }
        renderer.FillNode(*context.queue, context.MakeRequest(), threaded);
        context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
        ++context.nextNodeIndex;
        ++context.position;
    }
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererSkinnedMesh, label, mode), m_Bones(label), m_BlendShapeWeights(label), m_MeshUser(this),
      m_SourcePositions(label), m_SourceNormals(label), m_SourceTangents(label), m_SkeletonIndices(label)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the layout of a binary stream, so adding, moving or removing one
    // changes how stored data is read.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality");
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors", kAlignBytesFlag);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    StoredBounds bounds{m_AABB};
    transfer.Transfer(bounds, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kAlignBytesFlag);
}

void SkinnedMeshRenderer::InitializeClass()
{
    // Changes of bounds and of geometry both end in OnMeshChanged, which only marks state.
    // Deletion has its own handler because m_CachedMesh is a raw pointer and must be dropped at
    // once.
    MessageHandler& handler = GetMessageHandler();
    const Kolvi::Type* type = TypeOf<SkinnedMeshRenderer>();
    handler.RegisterMessageCallback(type, kDidModifyMeshBounds,
                                    [](void* receiver, int32_t, MessageData&)
                                    { SkinnedReceiver(receiver).OnMeshChanged(); });
    handler.RegisterMessageCallback(
        type, kDidModifyMesh, [](void* receiver, int32_t, MessageData&) { SkinnedReceiver(receiver).OnMeshChanged(); });
    handler.RegisterMessageCallback(
        type, kDidDeleteMesh, [](void* receiver, int32_t, MessageData&) { SkinnedReceiver(receiver).OnMeshDeleted(); });
    RegisterRenderNodePrepareCallbacks(kRendererSkinnedMesh, &SkinnedMainThreadPrepare, &SkinnedWorkerPrepare, nullptr,
                                       nullptr, nullptr);
    AddRendererKindRegistration(&RegisterSkinnedMeshRendererUpdates);
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    // The binding goes first: clearing it removes the event that carries this pointer and waits
    // for the job that may read m_SkeletonIndices. The copy is destroyed before the base class
    // cleans up.
    ClearCachedAnimatorBinding();
    SkinnedMeshRendererManager::RemoveRenderer(*this);
    m_MeshUser.Clear();
    m_CachedMesh = nullptr;
    DestroySkinnedMesh();
    Super::MainThreadCleanup();
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The stored box counts only while m_DirtyAABB is clear; otherwise m_SkinnedBounds keeps its
    // value until a skin or a call to SetStoredBounds replaces it.
    if (!m_DirtyAABB)
        m_SkinnedBounds = m_AABB;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::AddToScene()
{
    Super::AddToScene();
    // Linking twice would corrupt the list: a renderer already at the head would become its own
    // successor, and UpdateAllSkinnedMeshes would never end.
    if (m_InSceneList)
        return;
    m_InSceneList = true;
    m_PreviousInScene = nullptr;
    m_NextInScene = g_FirstInScene;
    if (g_FirstInScene != nullptr)
        g_FirstInScene->m_PreviousInScene = this;
    g_FirstInScene = this;
}

void SkinnedMeshRenderer::RemoveFromScene()
{
    if (m_InSceneList)
    {
        // A renderer without a predecessor is the head, so the global moves on to its successor
        // instead.
        if (m_PreviousInScene != nullptr)
            m_PreviousInScene->m_NextInScene = m_NextInScene;
        else
            g_FirstInScene = m_NextInScene;
        if (m_NextInScene != nullptr)
            m_NextInScene->m_PreviousInScene = m_PreviousInScene;
        m_NextInScene = m_PreviousInScene = nullptr;
        m_InSceneList = false;
    }
    Super::RemoveFromScene();
}

// ---- Mesh, bones and weights ----

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(int32_t meshInstanceID)
{
    m_Mesh.SetInstanceID(meshInstanceID);
    UpdateCachedMesh();
}

// Brings m_CachedMesh in line with the m_Mesh reference and does nothing when both already name
// the same mesh. Other methods work on m_CachedMesh, so any change of m_Mesh has to be followed by
// this call.
void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    // The skeleton indices were mapped from the old mesh's bone hashes, so they go before the new
    // mesh is taken.
    ClearCachedAnimatorBinding();
    m_CachedMesh = mesh;
    m_MeshUser.SetTarget(mesh != nullptr ? &mesh->GetObjectUsers() : nullptr);
    OnMeshChanged();
}

void SkinnedMeshRenderer::OnMeshChanged()
{
    // The copy is rebuilt at the next DeformMesh, so several edits before it cost one rebuild.
    // Clearing m_RefusalLogged lets the changed mesh report a refusal once more.
    m_SourceChanged = true;
    m_RefusalLogged = false;
}

// Drops all that depends on the mesh and leaves an empty box at the origin. The m_Mesh reference
// itself is not touched.
void SkinnedMeshRenderer::OnMeshDeleted()
{
    ClearCachedAnimatorBinding();
    m_CachedMesh = nullptr;
    m_MeshUser.Clear();
    DestroySkinnedMesh();
    m_SkinnedBounds = AABB(Vector3f::zero, Vector3f::zero);
    GetWritableTransformInfo().localAABB = m_SkinnedBounds;
    TransformChanged();
}

void SkinnedMeshRenderer::SetBones(const int32_t* transformInstanceIDs, size_t count)
{
    m_Bones.resize_initialized(count, PPtr<Transform>());
    for (size_t i = 0; i < count; ++i)
        m_Bones[i].SetInstanceID(transformInstanceIDs[i]);
}

Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    Transform* root = m_RootBone;
    return root != nullptr ? root : GetTransform();
}

void SkinnedMeshRenderer::SetRootBone(int32_t transformInstanceID)
{
    m_RootBone.SetInstanceID(transformInstanceID);
}

int SkinnedMeshRenderer::GetBindPoseCount() const
{
    // The count comes from the mesh, not from m_Bones, and it sizes the matrices of each skinning
    // request.
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindPoses().size()) : 0;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    // An index out of range reads as 0, which agrees with the zeros SetBlendShapeWeight fills in
    // when it grows the list.
    return index >= 0 && size_t(index) < m_BlendShapeWeights.size() ? m_BlendShapeWeights[size_t(index)] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    if (index < 0)
        return;
    // Setting index 5 on an empty list makes six entries, the first five 0. The index is not
    // checked against the mesh; GetValidBlendShapeWeightCount later ignores weights beyond its
    // channels.
    if (size_t(index) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(size_t(index) + 1, 0.0f);
    m_BlendShapeWeights[size_t(index)] = weight;
}

void SkinnedMeshRenderer::SetStoredBounds(const AABB& bounds)
{
    m_AABB = bounds;
    m_DirtyAABB = false;
    // After the first skin the bounds come from the deformed copy, so a new box is then only
    // stored. Before that it also serves as the local box at once.
    if (m_SkinCount == 0)
    {
        m_SkinnedBounds = bounds;
        GetWritableTransformInfo().localAABB = bounds;
        TransformChanged();
    }
}

// ---- Operations of skinning and sampling ----

int SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    // The result is the length of a prefix of m_BlendShapeWeights, not a count of active shapes,
    // so callers can copy that many weights from the start.
    if (m_CachedMesh == nullptr || m_BlendShapeWeights.empty())
        return 0;
    const BlendShapeData& shapes = m_CachedMesh->GetBlendShapeData();
    if (shapes.channels.empty() || shapes.vertices.empty())
        return 0;
    const int r = int(std::min(m_BlendShapeWeights.size(), shapes.channels.size()));
    // With a negative full weight in the data, a weight of 0 need not mean an undeformed shape, so
    // no trailing zeros are cut.
    if (AnyNegativeFullWeight(shapes))
        return r;
    // Weights of 50, 0, 20, 0 give 3: the last one is cut, while the zero in the middle stays so
    // that the indices still match the channels.
    for (int i = r; i > 0; --i)
    {
        if (std::fabs(m_BlendShapeWeights[size_t(i - 1)]) > 0.0001f)
            return i;
    }
    return 0;
}

int SkinnedMeshRenderer::GetBonesPerVertex(bool useQualitySettings) const
{
    if (m_CachedMesh == nullptr)
        return 0;
    // The smallest limit wins. An m_Quality of 0 gives 255 and so sets no limit; with a quality
    // level of 2 and a channel of dimension 4 the result is min(min(255, 2), 4) = 2.
    int b = MapBonesPerVertex(m_Quality, 255);
    if (useQualitySettings)
    {
        // Here 0 or less maps to 0, not 255, and CreateSkinMeshInfo then asks for no bone weights.
        if (QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr && quality->GetLevelCount() > 0)
            b = std::min(b, MapBonesPerVertex(quality->GetCurrent().skinWeights, 0));
    }
    const SharedMeshData& data = m_CachedMesh->GetSharedData();
    if (!data.variableBoneCountWeights.empty())
        return std::min(b, 255);
    // Fixed weights cannot supply more bones than the index channel has components; a dimension of
    // 0 gives 0.
    const int dimension = data.vertexData.GetChannel(kShaderChannelBlendIndices).dimension;
    return std::min(b, MapBonesPerVertex(dimension, 0));
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    // A matrices job holds a raw pointer to the storage of m_SkeletonIndices, so it has to finish
    // before the array is cleared.
    CompleteSkinJobAndGetIndices();
    m_SkeletonIndices.clear();
    m_BoundAnimator = nullptr;
    SkinnedMeshRendererManager::SetDirty(*this);
}

// Finds the animator on this object or a parent and maps the mesh's bone name hashes to its
// skeleton. Each early return leaves m_BoundAnimator null, so the next CreateSkinMatricesJobData
// tries again.
void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    if (m_CachedMesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = m_CachedMesh->GetBoneNameHashes();
    // Hash i and bind pose i describe the same bone, so arrays of different length cannot be
    // paired.
    if (hashes.size() != m_CachedMesh->GetBindPoses().size())
    {
        ErrorStringObject("Bones do not match bindpose.", m_CachedMesh->GetInstanceID());
        return;
    }
    IAnimation& animation = IAnimation::Get();
    const Kolvi::Type* animatorType = animation.AnimatorType();
    if (animatorType == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    Kolvi::Component* found = GameObjectUtility::FindComponentInParents(*gameObject, animatorType);
    if (found == nullptr)
        return;
    Object& animator = *found;
    uint16_t root = 0;
    // With the animator on this same object root index 0 stands. With one further up, the matching
    // skeleton node has to be found by hash.
    if (found->GetGameObjectPtr() != gameObject)
    {
        uint32_t hash = m_CachedMesh->GetRootBoneNameHash();
        if (hash == 0)
        {
            Transform* animatorTransform = found->GetGameObject().QueryComponent<Transform>();
            Transform* own = GetGameObject().QueryComponent<Transform>();
            if (animatorTransform != nullptr && own != nullptr)
            {
                // When the mesh stores no root hash, the path from the animator down to this
                // object is hashed in its place.
                const core::string path = Transform::CalculateTransformPath(*own, animatorTransform);
                hash = CRC32::Compute(path.c_str(), path.size());
            }
        }
        if (hash == 0 || !animation.MapRootBone(animator, hash, root))
            return;
    }
    m_RootSkeletonIndex = root;
    m_SkeletonIndices.resize_uninitialized(hashes.size());
    // If the mapping fails the animator stays bound with an empty index list. No job is made then,
    // and the mapping is not tried again until something clears the binding.
    if (!animation.MapBones(animator, hashes.data(), hashes.size(), m_SkeletonIndices.data()))
        m_SkeletonIndices.clear();
    m_BoundAnimator = &animator;
    // The event carries this pointer, so ClearCachedAnimatorBinding has to remove it before the
    // renderer goes.
    animator.AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int eventKind)
{
    if (eventKind == kAnimatorEventSkeletonChanged)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearCachedAnimatorBinding();
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::CompleteSkinJobAndGetIndices()
{
    if (!m_SkinJobFence.IsNull())
    {
        m_SkinJobFence.Complete();
        // The fence is reset so that later calls return the indices without waiting again.
        m_SkinJobFence = JobFence();
    }
    return m_SkeletonIndices;
}

namespace
{
    std::atomic<SkinMatricesHook> g_SkinMatricesHook{nullptr};
} // namespace

void SetSkinMatricesHook(SkinMatricesHook hook)
{
    // The release store pairs with the acquire load in GetSkinMatricesHook: a thread that sees the
    // hook also sees what was written before it was set.
    g_SkinMatricesHook.store(hook, std::memory_order_release);
}

SkinMatricesHook GetSkinMatricesHook()
{
    return g_SkinMatricesHook.load(std::memory_order_acquire);
}

// Packs what the hook needs to compute the matrices, binding the animator first if needed. It
// returns null when there is no bone mapping or no hook, which RunSkinMatricesJob accepts.
// outputMatrices must stay valid until the job has run.
SkinMatricesJob* SkinnedMeshRenderer::CreateSkinMatricesJobData(Matrix4x4f* outputMatrices, int matrixCount,
                                                                bool withBindPoses, bool poseSpace)
{
    void* block = KOLVI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SkinMatricesJob), 8);
    SkinMatricesJob* job = new (block) SkinMatricesJob();
    if (m_BoundAnimator == nullptr)
        CreateCachedAnimatorBinding();
    // Without the animation module nothing would compute the matrices.
    if (m_SkeletonIndices.empty() || GetSkinMatricesHook() == nullptr)
    {
        KOLVI_FREE(kMemTempJobAlloc, job);
        return nullptr;
    }
    // Misaligned output is only reported: the calculation writes the matrices float by float.
    AssertMsg((reinterpret_cast<uintptr_t>(outputMatrices) & 15) == 0, "Skin matrices must be 16-byte aligned");
    job->animator = m_BoundAnimator;
    // The indices are borrowed, not copied: m_SkeletonIndices must not change or move while the
    // job can run.
    job->boneIndices = m_SkeletonIndices.data();
    job->rootIndex = uint32_t(m_RootSkeletonIndex);
    job->boneCount = matrixCount;
    // This takes a reference on the shared data, which RunSkinMatricesJob gives back.
    job->bindPoses = withBindPoses && m_CachedMesh != nullptr ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    job->poseSpace = poseSpace;
    if (Transform* animatorTransform =
            static_cast<Kolvi::Component*>(m_BoundAnimator)->GetGameObject().QueryComponent<Transform>())
        job->transformAccess = animatorTransform->GetTransformAccess();
    job->releaseWhenDone = true;
    job->output = outputMatrices;
    return job;
}

void SkinnedMeshRenderer::RunSkinMatricesJob(SkinMatricesJob* job)
{
    if (job == nullptr)
        return;
    // The hook is read again here, and the cleanup below runs with or without one.
    if (const SkinMatricesHook hook = GetSkinMatricesHook())
        hook(*job);
    // A job without this flag stays with its owner, together with its reference on the bind poses.
    if (!job->releaseWhenDone)
        return;
    // Other skinning users may hold the same shared data: Release counts down atomically.
    if (job->bindPoses != nullptr)
        job->bindPoses->Release();
    job->~SkinMatricesJob();
    KOLVI_FREE(kMemTempJobAlloc, job);
}

// Collects all one deformation needs and returns it with a single reference that the caller must
// release. The result is null only when there is no mesh.
SkinMeshInfo* SkinnedMeshRenderer::CreateSkinMeshInfo(const Matrix4x4f& reference)
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    const int bones = GetBindPoseCount();
    const int shapes = GetValidBlendShapeWeightCount();
    SkinMeshInfo* info = SkinMeshInfo::Create(bones, shapes);
    info->boneCount = bones;
    info->blendshapeCount = shapes;
    info->vertexCount = int32_t(m_CachedMesh->GetVertexCount());
    info->sharedMeshData = m_CachedMesh->AcquireSharedMeshData();
    info->skinNormals = m_CachedMesh->GetVertexData().HasChannel(kShaderChannelNormal);
    info->skinTangents = m_CachedMesh->GetVertexData().HasChannel(kShaderChannelTangent);
    info->blendShapeLowerLimit = kBlendShapeLowerLimit;
    info->blendShapeUpperLimit = kBlendShapeUpperLimit;
    if (bones > 0 && info->sharedMeshData->HasBoneWeights())
    {
        info->bonesPerVertex = GetBonesPerVertex(true);
        // No weights are asked for when the quality allows none.
        info->boneWeights =
            info->bonesPerVertex != 0 ? info->sharedMeshData->GetBoneWeights(info->bonesPerVertex) : nullptr;
        // Create set flag to 1; 0 records that the matrices could not be computed, and DeformMesh
        // then gives up on a mesh with bones.
        if (!SkinnedMeshRendererManager::CalculateSkinMatrices(*this, reference, m_CachedMesh->GetBindPoses().data(),
                                                               info->cachedPose, bones))
            info->flag = 0;
    }
    if (shapes > 0)
    {
        // The count never exceeds the size of m_BlendShapeWeights, so the copy stays in range. The
        // weights are a snapshot, but blendshapeData points into the mesh, which must outlive its
        // use.
        std::memcpy(info->blendshapeWeights, m_BlendShapeWeights.data(), size_t(shapes) * sizeof(float));
        info->blendshapeData = &m_CachedMesh->GetBlendShapeData();
        info->managerValue = 0;
    }
    return info;
}

// ---- The per-frame deformation ----

void SkinnedMeshRenderer::DestroySkinnedMesh()
{
    if (m_SkinnedMesh != nullptr)
    {
        Object::DestroyAndFree(m_SkinnedMesh);
        // A null copy makes node preparation skip this renderer, so destroying it also stops the
        // drawing.
        m_SkinnedMesh = nullptr;
    }
}

// Makes the drawn copy by writing the source to memory and reading it back, then keeps the
// rest-pose streams. An existing copy is reused, so its object stays the same across rebuilds.
bool SkinnedMeshRenderer::RebuildSkinnedMesh()
{
    Mesh& source = *m_CachedMesh;
    const uint32_t n = source.GetVertexCount();
    if (m_SkinnedMesh == nullptr)
    {
        m_SkinnedMesh = CreateObjectFromCode<Mesh>(kMemBaseObject);
        m_SkinnedMesh->SetHideFlags(kHideAndDontSave);
    }
    // Stored uncompressed, so the copy holds exactly the source's vertices and indices.
    const uint32_t kUncompressed = 0x4000;
    std::vector<uint8_t> bytes;
    WriteObjectToVector(source, bytes, kUncompressed);
    ReadObjectFromVector(*m_SkinnedMesh, bytes, kUncompressed);
    m_SkinnedMesh->SetName((std::string(source.GetName()) + " (skinned)").c_str());
    m_SkinnedMesh->SetOwnerInstanceID(GetInstanceID());
    // The copy is drawn as plain geometry: the skin lives in the renderer.
    m_SkinnedMesh->RemoveChannels(kSkinWeightChannels);
    m_SkinnedMesh->SetVariableBoneCountWeights(nullptr, 0);
    m_SkinnedMesh->SetBindPoses(nullptr, 0);
    m_SkinnedMesh->GetWritableBlendShapeData().Clear();
    m_SkinnedMesh->MarkDynamic();
    // Waking comes last, so the copy sets itself up from the stripped data.
    m_SkinnedMesh->AwakeFromLoad(kDefaultAwakeFromLoad);

    const uint32_t channels = source.GetAvailableChannels();
    // Each deformation starts from these rest arrays, not from the previous result, so errors do
    // not build up from frame to frame.
    m_SourcePositions.resize_uninitialized(n);
    source.GetVertices(m_SourcePositions.data());
    // An empty array later means that the source has no such channel, so leftovers of an earlier
    // mesh must go.
    m_SourceNormals.clear();
    m_SourceTangents.clear();
    if ((channels & kShaderChannelNormalMask) != 0)
    {
        m_SourceNormals.resize_uninitialized(n);
        source.GetNormals(m_SourceNormals.data());
    }
    if ((channels & kShaderChannelTangentMask) != 0)
    {
        m_SourceTangents.resize_uninitialized(n);
        source.GetTangents(m_SourceTangents.data());
    }
    m_SourceChanged = false;
    return true;
}

bool SkinnedMeshRenderer::UpdateSkin()
{
    Transform* transform = GetTransform();
    // The world-to-local matrix as reference puts the deformed vertices in this renderer's local
    // space, where their bounds are used as localAABB.
    return transform != nullptr && DeformMesh(transform->GetWorldToLocalMatrix());
}

bool SkinnedMeshRenderer::DeformMesh(const Matrix4x4f& reference)
{
    if (m_CachedMesh == nullptr)
        return false;
    Mesh& source = *m_CachedMesh;
    // Every buffer below holds one element per vertex. A stored mesh may claim vertices whose
    // positions it does not store (its layout then needs no bytes for them), and one no longer
    // readable keeps none in memory: only vertices with positions at hand are real, and a mesh
    // with others is neither skinned nor drawn.
    const uint32_t vertices = source.GetVertexCount();
    // A mesh with no vertices passes this check, since it claims none it lacks.
    if (vertices != 0 &&
        (!source.GetVertexData().HasChannel(kShaderChannelVertex) || source.GetVertexData().GetDataPtr() == nullptr))
    {
        if (!m_RefusalLogged)
            ErrorStringObject(Format("Skinned mesh '%s' claims %u vertices but stores no positions for them: it is "
                                     "not skinned.",
                                     source.GetName(), vertices)
                                  .c_str(),
                              GetInstanceID());
        m_RefusalLogged = true;
        DestroySkinnedMesh();
        return false;
    }
    const int bindPoses = GetBindPoseCount();
    const bool skinned = bindPoses > 0 && source.GetSharedData().HasBoneWeights();
    if (skinned)
    {
        // A bone index past the bind poses would read outside the pose matrices: such a mesh
        // is neither skinned nor drawn.
        const int32_t maxBone = source.GetMaxBoneIndex();
        // With 3 bind poses indices 0 to 2 pass; 3 or a negative result is refused.
        if (maxBone < 0 || maxBone >= bindPoses)
        {
            if (!m_RefusalLogged)
                ErrorStringObject(Format("Skinned mesh '%s' names bone %d but has %d bind poses: it is not skinned.",
                                         source.GetName(), int(maxBone), bindPoses)
                                      .c_str(),
                                  GetInstanceID());
            m_RefusalLogged = true;
            DestroySkinnedMesh();
            return false;
        }
    }
    // A mesh edited without telling its users still gets a copy of its own size.
    if (m_SourceChanged || m_SkinnedMesh == nullptr || m_SourcePositions.size() != source.GetVertexCount())
        RebuildSkinnedMesh();
    SkinMeshInfo* info = CreateSkinMeshInfo(reference);
    if (info == nullptr)
        return false;

    const uint32_t n = uint32_t(info->vertexCount);
    // Scratch copies keep the rest arrays unchanged. Input and output name the same buffers, so
    // the deformation works in place, and an empty stream is passed as null.
    dynamic_array<Vector3f> positions(m_SourcePositions, kMemTempAlloc);
    dynamic_array<Vector3f> normals(m_SourceNormals, kMemTempAlloc);
    dynamic_array<Vector4f> tangents(m_SourceTangents, kMemTempAlloc);
    const SkinVertexStreams in{positions.data(), normals.empty() ? nullptr : normals.data(),
                               tangents.empty() ? nullptr : tangents.data()};
    const SkinVertexOutput out{positions.data(), normals.empty() ? nullptr : normals.data(),
                               tangents.empty() ? nullptr : tangents.data()};
    bool ok = true;
    // Where the bundle asks and the device runs the engine's kernels, they deform the copy
    // (blend shapes, then bones); the processor does otherwise.
    const bool onGPU =
        CanSkinMeshesOnGPU() && (!skinned || info->flag != 0) && DeformVerticesOnGPU(*info, skinned, in, out);
    if (!onGPU)
    {
        // Blend shapes come first because their deltas apply to the rest pose; the bones then move
        // the shaped vertices.
        if (info->blendshapeCount > 0)
            ApplyBlendShapesToVertices(*static_cast<const BlendShapeData*>(info->blendshapeData), info->blendshapeCount,
                                       info->blendshapeWeights, kBlendShapeLowerLimit, kBlendShapeUpperLimit, n,
                                       positions.data(), out.normals, out.tangents);
        if (skinned)
        {
            // Without matrices the pose memory was never filled, so the bones are not applied and
            // the whole update fails.
            ok = info->flag != 0;
            if (ok)
                ok = SkinVerticesOnCPU(*info, in, out, source.GetSharedData().variableBoneCountWeights.size());
        }
    }
    // Released before the result is checked, so the failing path gives back the block and its
    // shared-data reference too.
    SkinMeshInfo::Release(info);
    // This failure leaves the copy in place and it is still drawn, unlike the refusals above,
    // which destroy it.
    if (!ok)
        return false;

    m_SkinnedMesh->SetVertices(positions.data(), n);
    if (!normals.empty())
        m_SkinnedMesh->SetNormals(normals.data(), n);
    if (!tangents.empty())
        m_SkinnedMesh->SetTangents(tangents.data(), n);
    m_SkinnedMesh->RecalculateBounds();
    // Without a graphics device the vertices and bounds are still updated; only the upload is left
    // out.
    if (HasGfxDevice())
        m_SkinnedMesh->UploadMeshData(false);
    // A nonzero count tells SetStoredBounds that the bounds now come from skinning.
    ++m_SkinCount;
    m_SkinnedBounds = m_SkinnedMesh->GetBounds();
    // The new box is stored before the change is announced, so what is derived from the transform
    // info starts from it.
    GetWritableTransformInfo().localAABB = m_SkinnedBounds;
    TransformChanged();
    UpdateTransformInfo();
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    for (SkinnedMeshRenderer* r = g_FirstInScene; r != nullptr;)
    {
        // The successor is read first, so the walk goes on even if the update takes r off the
        // list.
        SkinnedMeshRenderer* next = r->m_NextInScene;
        r->UpdateSkin();
        r = next;
    }
}

// Needs an existing copy, since m_SkinnedMesh is dereferenced unchecked; both callers test for
// null first.
void SkinnedMeshRenderer::FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded)
{
    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    FillRendererNode(node, request, threaded);
    FillMeshNodeGeometry(node, request, *m_SkinnedMesh, nullptr, threaded);
}

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    // Returns -1 when nothing has been skinned yet, and otherwise the index of the node it filled.
    if (m_SkinnedMesh == nullptr)
        return -1;
    FillNode(queue, request, false);
    return request.nodeIndex;
}

void RegisterSkinnedMeshRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the calls below, so a repeated or nested call returns at once. The renderer and
    // mesh classes are registered ahead of this one, which builds on both.
    s_Registered = true;
    RegisterRendererClass();
    RegisterMeshClass();
    RegisterClass_SkinnedMeshRenderer();
}
