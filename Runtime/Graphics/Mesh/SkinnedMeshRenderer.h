#pragma once
// SkinnedMeshRenderer: the renderer component that draws a mesh deformed by bones and blend
// shapes. Its bones are Transforms (one per bind pose of the mesh); once a frame
// ("PostLateUpdate/UpdateAllSkinnedMeshes") every renderer in the scene computes its skin
// matrices (renderer's world-to-local x bone's world x bind pose), applies its blend-shape
// weights and skins the vertices (on the processor, or with the device's skinning kernels where
// the bundle asks for it: GpuMeshSkinning.h) into a deformed copy of the mesh that it
// owns, and takes its local bounds from the deformed vertices. That copy is drawn through
// the mesh node path like a mesh renderer's mesh, in the renderer's own space.
//
// Skinning is skipped, with one error per mesh change, when a bone index of the mesh reaches
// its bind-pose count; the renderer then draws nothing.
//
// The operations surface sampling and the animation module use (the mesh, the root bone,
// bones per vertex, the valid blend-shape count, the skeleton binding, the skin-matrix job
// record and the SkinMeshInfo) follow the same data.
//
// Threading: main thread. Ownership: the renderer owns its deformed mesh (destroyed with it).

#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class SharedMeshData;
class Transform;
struct RenderNodePrepareContext;
struct SkinMeshInfo;

// The record the animation module's skin-matrix calculation reads.
struct SkinMatricesJob
{
    Object* animator;
    // Per bone, its node in the animator's avatar skeleton.
    const uint16_t* boneIndices;
    // The skeleton node of the renderer's root bone.
    uint32_t rootIndex;
    int32_t boneCount;
    // The mesh's shared data (its bind poses), referenced for the job, or null.
    SharedMeshData* bindPoses;
    // True: the bones' pose matrices as they are; false: relative to the root bone.
    bool poseSpace;
    TransformAccess transformAccess;
    // The run frees the record (and drops the bind-pose reference) when it is done.
    bool releaseWhenDone;
    Matrix4x4f* output;
};

// The animation module's calculation of a record's output matrices: installed while the module
// runs, null otherwise (no skin matrices are computed then). Set on the main thread while no
// skin job runs; read by the skin jobs.
using SkinMatricesHook = void (*)(const SkinMatricesJob& job);
void SetSkinMatricesHook(SkinMatricesHook hook);
SkinMatricesHook GetSkinMatricesHook();

// The event an animator sends when its skeleton goes away.
constexpr int kAnimatorEventSkeletonChanged = 3;

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

  public:
    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    // The deformed copy (what is drawn), or null before the first skinning.
    Mesh* GetMeshForRendering() const override { return m_SkinnedMesh; }
    AABB ComputeLocalAABB() const override { return m_SkinnedBounds; }

    // ---- Mesh, bones and weights ----
    Mesh* GetMesh() const;
    void SetMesh(int32_t meshInstanceID);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const int32_t* transformInstanceIDs, size_t count);
    Transform* GetActualRootBone() const;
    void SetRootBone(int32_t transformInstanceID);
    int32_t GetRootBoneID() const { return m_RootBone.GetInstanceID(); }
    int GetBindPoseCount() const;
    int GetBlendShapeWeightCount() const { return int(m_BlendShapeWeights.size()); }
    // 0 past the stored weights.
    float GetBlendShapeWeight(int index) const;
    // Grows the weights to the index (with zeros); a negative index is ignored.
    void SetBlendShapeWeight(int index, float weight);
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update) { m_UpdateWhenOffscreen = update; }
    // The bounds stored with the renderer (used until the first skinning).
    const AABB& GetStoredBounds() const { return m_AABB; }
    void SetStoredBounds(const AABB& bounds);

    // ---- Operations of skinning and sampling ----
    int GetValidBlendShapeWeightCount() const;
    int GetBonesPerVertex(bool useQualitySettings) const;
    void CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    static void OnAnimatorEvent(void* userData, Object* sender, int eventKind);
    const dynamic_array<uint16_t>& CompleteSkinJobAndGetIndices();
    // Null when no skeleton is bound or the animation module calculates no skin matrices.
    // Output matrices off a 16-byte boundary are kept, with an assertion logged.
    SkinMatricesJob* CreateSkinMatricesJobData(Matrix4x4f* outputMatrices, int matrixCount, bool withBindPoses,
                                               bool poseSpace);
    // Runs the animation module's calculation over the record; frees it when it asks to be.
    static void RunSkinMatricesJob(SkinMatricesJob* job);
    // The pose matrices (reference x bone world x bind pose), bone weights and valid blend-shape
    // weights of the current state; null without a mesh. Its flag is 0 when the pose matrices
    // could not be computed. Released with SkinMeshInfo::Release.
    SkinMeshInfo* CreateSkinMeshInfo(const Matrix4x4f& reference);

    // ---- The per-frame deformation ----
    // Skins the mesh into the deformed copy and updates the bounds; false when nothing was
    // skinned (no mesh, bad bone indices, no pose).
    bool UpdateSkin();
    // The same into the space `reference` takes world positions to (UpdateSkin: the renderer's).
    bool DeformMesh(const Matrix4x4f& reference);
    // Every skinned mesh renderer in the scene (the player loop's step).
    static void UpdateAllSkinnedMeshes();
    uint32_t GetSkinCount() const { return m_SkinCount; }

    // Mesh messages (class handlers).
    void OnMeshChanged();
    void OnMeshDeleted();

    static void InitializeClass();

  protected:
    ~SkinnedMeshRenderer() override;
    void AddToScene() override;
    void RemoveFromScene() override;

  private:
    void UpdateCachedMesh();
    bool RebuildSkinnedMesh();
    void DestroySkinnedMesh();
    void FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, bool threaded);

    // Stored.
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<float> m_BlendShapeWeights;
    PPtr<Transform> m_RootBone;
    AABB m_AABB{Vector3f::zero, Vector3f::zero};
    bool m_DirtyAABB = true;

    // Runtime.
    Mesh* m_CachedMesh = nullptr;
    UserListNode m_MeshUser;
    Mesh* m_SkinnedMesh = nullptr;
    bool m_SourceChanged = true;
    // A mesh refused for skinning is reported once until it changes.
    bool m_RefusalLogged = false;
    dynamic_array<Vector3f> m_SourcePositions;
    dynamic_array<Vector3f> m_SourceNormals;
    dynamic_array<Vector4f> m_SourceTangents;
    AABB m_SkinnedBounds{Vector3f::zero, Vector3f::zero};
    uint32_t m_SkinCount = 0;
    JobFence m_SkinJobFence;
    Object* m_BoundAnimator = nullptr;
    dynamic_array<uint16_t> m_SkeletonIndices;
    int32_t m_RootSkeletonIndex = 0;
    // The renderers in the scene, for the per-frame step.
    SkinnedMeshRenderer* m_NextInScene = nullptr;
    SkinnedMeshRenderer* m_PreviousInScene = nullptr;
    bool m_InSceneList = false;

    friend void PrepareSkinnedMeshRendererNodes(RenderNodePrepareContext& context, bool threaded);
};

void PrepareSkinnedMeshRendererNodes(RenderNodePrepareContext& context, bool threaded);

// Registers the SkinnedMeshRenderer class (persistent type 137). Idempotent.
void RegisterSkinnedMeshRendererClass();
