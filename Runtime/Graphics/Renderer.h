#pragma once
// Renderer: the abstract base of every renderer component (mesh, sprite, line, trail and
// particle renderers). It holds what all kinds share: material slots, custom shader
// property sheets (renderer-wide and per slot), lightmap placement, shadow / motion-vector /
// probe settings, static-batch slice, probe anchor and the sorting layer and order packed
// into one sortable key.
//
// Scene membership: the renderer keeps itself in the renderer scene exactly while it is
// enabled, renderable and its game object is active in the hierarchy (UpdateSceneRegistration).
// While in the scene its transform is watched by its kind's change system, so the renderer
// update manager brings its matrices and scene bounds up to date before culling; it reports
// becoming visible and invisible to the game object's scripts.
//
// Storage: the Component part comes first, the BaseRenderer part second (culling and the
// render loops see only that). Material slots and per-slot sheets are dynamic arrays under
// the renderer's memory label; the per-slot array is empty or exactly one entry per slot.
// Ownership: each non-null sheet pointer is one reference. Threading: main thread, except
// AddAsRenderNode, which may run where the render-node queue prepares nodes.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Transform;
class ShaderPropertySheet;

// Messages a renderer sends to its game object's components.
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
// Sent by culling to renderers whose game object handles it (its supported-messages bit is
// copied into the scene node).
extern MessageIdentifier kWillRenderObject;

class Renderer : public Kolvi::Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);

    // ---- Object and Component operations ----
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Clamps the static-batch slice to the material count.
    void CheckConsistency() override;
    // One material slot; sorting layer and order 0.
    void ResetFromContext() override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // ---- Renderer operations ----
    virtual void RendererBecameVisible();
    virtual void RendererBecameInvisible();
    virtual void RegisterProbeAnchor();
    virtual void UnregisterProbeAnchor();
    // The shared part of a node; kinds call it first, then set their data and callbacks.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    int32_t GetMaterialID(int index) const override { return m_Materials[size_t(index)].GetInstanceID(); }
    virtual void SetMaterialID(int32_t instanceID, int index);
    // Bit 0 of flags: look for an enclosing sorting group even without one assigned.
    virtual void UpdateSortingKey(uint32_t flags);

    // ---- materials ----
    void SetMaterialCount(int count);
    // The renderer's own copy of the material in slot index, made on first use.
    Material* GetInstantiatedMaterial(int index);
    Material* GetMaterial(int index) const;

    // ---- placement ----
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    // The game object's transform, or the static-batch root (or the internal identity
    // transform when that does not resolve) for a statically batched renderer.
    Transform* GetTransform() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void TransformChanged();
    void UpdateTransformInfo();
    const TransformInfo& GetTransformInfo();
    AABB GetWorldAABB();
    AABB GetLocalAABB();
    // The bounds of the geometry in the renderer's own space (the kind's answer).
    virtual AABB ComputeLocalAABB() const { return AABB(Vector3f::zero, Vector3f::zero); }

    // ---- sorting ----
    void SetSortingLayerID(int32_t uniqueID);
    int32_t GetSortingLayerID() const;
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }

    // ---- settings ----
    void SetShadowCastingMode(uint32_t mode);
    void SetReceiveShadows(bool receive);
    void SetRenderable(bool renderable);
    bool IsRenderable() const { return m_IsRenderable; }
    bool IsVisibleInScene() const
    {
        return (m_RendererData.flags & kRendererVisibleBit) != 0 && m_SceneHandle != kInvalidSceneHandle;
    }

    // ---- custom properties ----
    // The renderer-wide sheet, made private to this renderer first (created when null).
    ShaderPropertySheet* GetCustomPropertiesForWrite();
    // The per-slot sheet of a slot, made private first; grows the per-slot array to one entry
    // per slot when it is empty.
    ShaderPropertySheet* GetPerMaterialCustomPropertiesForWrite(int index);
    size_t GetPerMaterialCustomPropertiesCount() const { return m_PerMaterialProperties.size(); }
    ShaderPropertySheet* GetPerMaterialCustomProperties(int index) const;
    void ReleaseCustomProperties();
    void FillCustomPropertiesForNode(PerThreadPageAllocator* allocator, RenderNode& node) const;

    // ---- scene registration ----
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    void UpdateSceneRegistration();
    void RefreshSceneRegistration(uint32_t flags);
    // The scene moves nodes; nothing else writes the handle.
    void SetSceneHandleInternal(SceneHandle handle) { m_SceneHandle = handle; }

    // The renderer's record in the texture streaming manager (-1: none); the manager's own.
    int32_t GetTextureStreamingIndex() const { return m_TextureStreamingIndex; }
    void SetTextureStreamingIndex(int32_t index) { m_TextureStreamingIndex = index; }

    int32_t GetTransformFrame() const { return m_TransformFrame; }
    void SetTransformFrame(int32_t frame) { m_TransformFrame = frame; }
    // Where the renderer's last light-probe look-up ended (-1: none yet).
    int32_t GetLightProbeLookupHint() const { return m_LightProbeLookupHint; }
    int32_t GetLightProbeVolumeOverrideID() const { return m_LightProbeVolumeOverride.GetInstanceID(); }
    // The game object whose light-probe proxy volume this renderer uses when its own has none.
    void SetLightProbeVolumeOverride(PPtr<GameObject> gameObject) { m_LightProbeVolumeOverride = gameObject; }
    int32_t GetStaticBatchRootID() const { return m_StaticBatchRoot.GetInstanceID(); }
    // The transform that places the renderer while it is statically batched (0: the origin).
    void SetStaticBatchRootID(int32_t transformID) { m_StaticBatchRoot.SetInstanceID(transformID); }
    int32_t GetProbeAnchorID() const { return m_ProbeAnchor.GetInstanceID(); }

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    // Renderers of the game object that are in the scene (0 when none).
    static int GetSceneRendererCount(int32_t gameObjectInstanceID);

  protected:
    ~Renderer() override;

    // The shared part of a node; `threaded` (job workers) takes only built material data.
    void FillRendererNode(RenderNode& node, const RenderNodePrepareRequest& request, bool threaded);

    // Entering and leaving the renderer scene (kinds that watch more of their transform
    // extend these, calling the Renderer part first).
    virtual void AddToScene();
    virtual void RemoveFromScene();

  private:
    void RefreshWillRenderFlag();

    dynamic_array<PPtr<Material>> m_Materials;
    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    dynamic_array<ShaderPropertySheet*> m_PerMaterialProperties;
    PPtr<Transform> m_StaticBatchRoot;
    int32_t m_LightProbeLookupHint = -1;
    PPtr<Transform> m_ProbeAnchor;
    // The anchor as registered: a read leaves the old one here for the awake that follows.
    PPtr<Transform> m_PreviousProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    int32_t m_TextureStreamingIndex = -1;
    bool m_Enabled = true;
    bool m_IsRenderable = true;
    int32_t m_TransformFrame = -1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};

// Registers the abstract Renderer class. Idempotent.
void RegisterRendererClass();
