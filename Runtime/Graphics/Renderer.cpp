/*
 * Keeps a renderer component in step with the render scene and describes it to the render queue.
 * Setters and loads lead to UpdateSceneRegistration, which lets the renderer join while it is
 * enabled, renderable and active, and otherwise takes it out. The scene handle set by AddToScene
 * and cleared by RemoveFromScene tells the other methods whether a change must also reach the
 * scene node. Those two methods pair up several registrations: update interest, a renderer count
 * per game object, hierarchy interest and the probe anchor, so a step added to one usually needs
 * its counterpart in the other. InitializeClass has to run before parent changes can reset sorting
 * groups, and CleanupClass drops the shared statics.
 */
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/Graphics/SortingGroupManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/LightingServices.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <atomic>
#include <algorithm>
#include <unordered_map>

IMPLEMENT_REGISTER_CLASS_FULL(Renderer, "Renderer", "", "Core", 25, nullptr, &Renderer::InitializeClass,
                              &Renderer::PostInitializeClass, &Renderer::CleanupClass, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

MessageIdentifier kBecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kBecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts);
// RefreshWillRenderFlag tests kUseNotificationManager on this identifier, so without that option
// no scene node would be marked as wanting the message.
MessageIdentifier kWillRenderObject("OnWillRenderObject",
                                    MessageIdentifier::Options(MessageIdentifier::kSendToScripts |
                                                               MessageIdentifier::kDontSendToDisabled |
                                                               MessageIdentifier::kUseNotificationManager));

KOLVI_SERVICE(LightingService, NullLightingService, Subsystem::kRenderLoop)

namespace
{
    int32_t s_ParentHierarchySystem = -1;
    // Game object instance ID -> number of its renderers in the scene.
    std::unordered_map<int32_t, int>* s_SceneRendererCounts = nullptr;
    int32_t s_IdentityTransformObject = 0;

    // Makes the map on first use, also after CleanupClass has deleted it. GetSceneRendererCount
    // reads the pointer directly instead, so a mere query does not allocate.
    std::unordered_map<int32_t, int>& SceneRendererCounts()
    {
        if (s_SceneRendererCounts == nullptr)
            s_SceneRendererCounts = new std::unordered_map<int32_t, int>();
        return *s_SceneRendererCounts;
    }

    Transform* GameObjectTransform(const Renderer& renderer)
    {
        GameObject* gameObject = renderer.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    }

    // A hidden game object at the origin places statically batched renderers whose batch root
    // is gone; it is made when first needed.
    Transform* InternalIdentityTransform()
    {
        // The object is remembered by instance ID and looked up each time, so if it has been
        // destroyed the lookup gives null and a new one is made, where a kept pointer would
        // dangle.
        if (GameObject* existing =
                dynamic_kolvi_object_cast<GameObject>(Object::IDToPointer(s_IdentityTransformObject)))
            return existing->QueryComponent<Transform>();
        GameObject* gameObject =
            GameObjectUtility::CreateHiddenGameObject("InternalIdentityTransform", 0x7D, "Transform", nullptr);
        if (gameObject == nullptr)
            return nullptr;
        s_IdentityTransformObject = gameObject->GetInstanceID();
        return gameObject->QueryComponent<Transform>();
    }

    void OnLayersChanged(void* receiver, int32_t, MessageData&)
    {
        // The cast goes through Object first because a void pointer carries no type: Renderer has
        // more than one base, and casting straight to Renderer would skip any address adjustment
        // between the two.
        Renderer& renderer = *static_cast<Renderer*>(static_cast<Object*>(receiver));
        // Only the scene node's copy of the layer needs refreshing here. A renderer outside the
        // scene has no node to update.
        if (renderer.IsInScene())
            GetRendererScene().GetNode(renderer.GetSceneHandle()).layer = uint32_t(renderer.GetLayer());
    }

    // A transform of a game object with renderers changed its parent: sorting groups are
    // assigned by the enclosing hierarchy, so every renderer there forgets its group.
    void OnParentHierarchyChanged(const TransformAccess* accesses, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            // One game object can carry several renderers, and the hierarchy interest is kept per
            // transform, so all of its components are checked rather than the first match.
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
                if (component != nullptr && component->IsDerivedFrom<Renderer>())
                    ClearRendererSortingGroups(*static_cast<Renderer*>(component));
            }
        }
    }

    // Switches parent-change reports for one transform on or off. Nothing happens when the
    // dispatch is missing, InitializeClass has not registered the system (the index is still -1),
    // or the transform has no hierarchy storage to address.
    void SetHierarchyInterest(Transform* transform, bool interested)
    {
        TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get();
        if (transform == nullptr || dispatch == nullptr || s_ParentHierarchySystem < 0 || !transform->HasStorage())
            return;
        TransformAccess access = transform->GetTransformAccess();
        dispatch->SetSystemInterested(*access.hierarchy, access.index, s_ParentHierarchySystem, interested);
    }

    // The stored one- and two-bit settings: a byte in the file, bits of the flags word here.
    struct FlagField
    {
        const char* name;
        uint32_t shift;
        // Unshifted: Transfer applies it after shifting down when writing, and before shifting up
        // when reading.
        uint32_t mask;
        TransferMetaFlags metaFlags;
    };
    // Transfer walks this table from top to bottom, so the order of the entries is the order of
    // the fields in the stored data.
    const FlagField kStoredFlags[] = {
        {"m_CastShadows", kCastShadowsShift, 0x3u, kNoTransferFlags},
        {"m_ReceiveShadows", 8, 0x1u, kEditorDisplaysCheckBoxMask},
        {"m_DynamicOccludee", 18, 0x1u, kEditorDisplaysCheckBoxMask},
        {"m_MotionVectors", kMotionVectorsShift, 0x3u, kNoTransferFlags},
        {"m_LightProbeUsage", kLightProbeUsageShift, 0x7u, kNoTransferFlags},
        {"m_ReflectionProbeUsage", kReflectionProbeUsageShift, 0x3u, kNoTransferFlags},
    };

    struct RendererStoredVector4
    {
        // A reference, so a read writes straight into the vector in the renderer data and nothing
        // has to be copied back afterwards.
        Vector4f& v;
        static const char* GetTypeString() { return "Vector4f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
            transfer.Transfer(v.w, "w");
        }
    };

    struct StoredStaticBatchInfo
    {
        // Also a reference: the two batch fields live directly in RendererData but are stored as a
        // nested StaticBatchInfo structure.
        RendererData& data;
        static const char* GetTypeString() { return "StaticBatchInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(data.firstSubMesh, "firstSubMesh");
            transfer.Transfer(data.subMeshCount, "subMeshCount");
        }
    };
} // namespace

Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), BaseRenderer(type), m_Materials(label), m_PerMaterialProperties(label)
{
}

Renderer::~Renderer()
{
    // A renderer destroyed without its cleanup (tests, shutdown) must not leave its node.
    if (RendererScene* scene = GetRendererSceneIfExists())
    {
        scene->CancelPendingAdd(this);
        if (m_SceneHandle != kInvalidSceneHandle)
            scene->RemoveRenderer(m_SceneHandle);
    }
    m_SceneHandle = kInvalidSceneHandle;
    // Needed here as well as in MainThreadCleanup, because leaving the scene does not end the
    // streaming registration and a destroyed renderer must not stay listed.
    TextureStreamingService::Get().RemoveRenderer(*this);
    ReleaseCustomProperties();
}

template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    uint32_t& flags = m_RendererData.flags;
    for (const FlagField& field : kStoredFlags)
    {
        // Reading and writing share this loop: the current bits go into the byte first, and only a
        // read puts the byte back. A stored 1 for m_DynamicOccludee sets 1 << 18, which is
        // 0x40000, and leaves the other bits alone. A stored 3 for a one-bit field is masked to 1,
        // so it cannot spill into its neighbour.
        uint8_t value = uint8_t((flags >> field.shift) & field.mask);
        transfer.Transfer(value, field.name, field.metaFlags);
        if (transfer.IsReading())
            flags = (flags & ~(field.mask << field.shift)) | ((uint32_t(value) & field.mask) << field.shift);
    }
    transfer.Align();
    transfer.Transfer(m_RendererData.renderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(m_RendererData.rendererPriority, "m_RendererPriority");
    transfer.Transfer(m_RendererData.lightmapIndex, "m_LightmapIndex", kPPtrFieldMetaFlags);
    transfer.Transfer(m_RendererData.lightmapIndexDynamic, "m_LightmapIndexDynamic", kPPtrFieldMetaFlags);
    RendererStoredVector4 tiling{m_RendererData.lightmapST};
    transfer.Transfer(tiling, "m_LightmapTilingOffset", kPPtrFieldMetaFlags);
    RendererStoredVector4 tilingDynamic{m_RendererData.lightmapSTDynamic};
    transfer.Transfer(tilingDynamic, "m_LightmapTilingOffsetDynamic", kPPtrFieldMetaFlags);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Align();
    StoredStaticBatchInfo batch{m_RendererData};
    transfer.Transfer(batch, "m_StaticBatchInfo", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    // Must come before the anchor is read, since the read overwrites the only record of which
    // anchor is registered. AwakeFromLoad compares the two afterwards.
    if (transfer.IsReading())
        m_PreviousProbeAnchor = m_ProbeAnchor;
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kPPtrFieldMetaFlags);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

void Renderer::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Renderer>(), kLayerChanged, &OnLayersChanged);
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
    {
        // The index check keeps a second call from registering the system again and losing the
        // first index.
        if (s_ParentHierarchySystem < 0)
            s_ParentHierarchySystem = dispatch->RegisterSystem("Renderer::kSystemParentHierarchy",
                                                               kHierarchyParentChanged, &OnParentHierarchyChanged);
    }
}

void Renderer::PostInitializeClass() {}

void Renderer::CleanupClass()
{
    // Only the ID is forgotten; the hidden object itself is not destroyed here.
    s_IdentityTransformObject = 0;
    if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
        dispatch->UnregisterSystem(s_ParentHierarchySystem);
    s_ParentHierarchySystem = -1;
    delete s_SceneRendererCounts;
    s_SceneRendererCounts = nullptr;
}

int Renderer::GetSceneRendererCount(int32_t gameObjectInstanceID)
{
    if (s_SceneRendererCounts == nullptr)
        return 0;
    auto it = s_SceneRendererCounts->find(gameObjectInstanceID);
    return it != s_SceneRendererCounts->end() ? it->second : 0;
}

// ---- lifecycle ----

void Renderer::MainThreadCleanup()
{
    // Cancelling the pending add matters for a renderer that was offered to the scene but holds no
    // handle yet, because IsInScene does not cover it.
    Super::MainThreadCleanup();
    if (RendererScene* scene = GetRendererSceneIfExists())
        scene->CancelPendingAdd(this);
    if (IsInScene())
        RemoveFromScene();
    TextureStreamingService::Get().RemoveRenderer(*this);
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A load that replaced the anchor of a renderer in the scene moves the registration first:
    // joining the scene below registers the new anchor and leaving it lets that one go, so each
    // anchor is counted once whichever way the refresh goes. The previous anchor then mirrors
    // the registered one until the next read, so an awake without a read moves nothing.
    if (IsInScene() && m_PreviousProbeAnchor.GetInstanceID() != m_ProbeAnchor.GetInstanceID())
    {
        // With anchor 10 registered and 20 loaded, the field is put back to 10 so that
        // UnregisterProbeAnchor releases 10, then set to 20 and registered. The swap is needed
        // because both helpers read m_ProbeAnchor and take no argument.
        PPtr<Transform> current = m_ProbeAnchor;
        m_ProbeAnchor = m_PreviousProbeAnchor;
        UnregisterProbeAnchor();
        m_ProbeAnchor = current;
        RegisterProbeAnchor();
    }
    // An activating load passes 1, which makes UpdateSortingKey report the sorting even if the
    // renderer has no sorting group.
    RefreshSceneRegistration((mode & kActivateAwakeFromLoad) != 0 ? 1u : 0u);
    m_PreviousProbeAnchor = m_ProbeAnchor;
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Keeps a loaded batch range from claiming more submeshes than there are materials: 4
    // submeshes with 2 materials become 2. With no materials it becomes 0, which also makes
    // GetTransform treat the renderer as unbatched.
    m_RendererData.subMeshCount = uint16_t(std::min<size_t>(m_RendererData.subMeshCount, m_Materials.size()));
}

void Renderer::ResetFromContext()
{
    Super::ResetFromContext();
    SetMaterialCount(1);
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_SortingLayer = 0;
    UpdateSortingKey(0);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // The set of handled messages decides the node's will-render flag, so it is worked out again
    // here. Outside the scene this can wait, because AddToScene does it on joining.
    if (IsInScene())
        RefreshWillRenderFlag();
}

void Renderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // The two branches cover the two states a renderer can be in: it holds a node, or its add may
    // still be waiting. Without the second, a deactivated renderer could still be added later.
    if (IsInScene())
        RemoveFromScene();
    else if (RendererScene* scene = GetRendererSceneIfExists())
        scene->CancelPendingAdd(this);
    ClearRendererSortingGroups(*this);
}

void Renderer::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    UpdateSceneRegistration();
}

void Renderer::RendererBecameVisible()
{
    // An atomic read-modify-write changes just this bit, so two threads updating different bits
    // this way do not lose each other's change. Relaxed order suffices for the bit itself and
    // publishes no other data.
    std::atomic_ref<uint32_t>(m_RendererData.flags).fetch_or(kRendererVisibleBit, std::memory_order_relaxed);
    InvokeEvent(kObjectEventBecameVisible);
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kBecameVisible, data);
    }
}

void Renderer::RendererBecameInvisible()
{
    std::atomic_ref<uint32_t>(m_RendererData.flags)
        .fetch_and(~uint32_t(kRendererVisibleBit), std::memory_order_relaxed);
    // Runs in the reverse order of RendererBecameVisible: scripts get their message first and
    // event listeners follow. In both methods the flag changes before anyone is told.
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kBecameInvisible, data);
    }
    InvokeEvent(kObjectEventBecameInvisible);
}

// The anchor tracking counts users per anchor; a renderer without an anchor (0) adds nothing.
void Renderer::RegisterProbeAnchor()
{
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->AddAnchor(m_ProbeAnchor.GetInstanceID());
}

// Releases whatever m_ProbeAnchor holds now, so the field must still be the anchor that was
// registered. Code that changes the anchor while in the scene has to release the old one first, as
// AwakeFromLoad does.
void Renderer::UnregisterProbeAnchor()
{
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->RemoveAnchor(m_ProbeAnchor.GetInstanceID());
}

int Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

// Does no range check: the caller must make sure the slot exists, as GetInstantiatedMaterial does
// by growing the array first.
void Renderer::SetMaterialID(int32_t instanceID, int index)
{
    m_Materials[size_t(index)].SetInstanceID(instanceID);
}

void Renderer::UpdateSortingKey(uint32_t flags)
{
    // Packs layer and order so that one unsigned comparison sorts by layer first, then by order.
    // Flipping the top bit and adding 0x8000 move the signed ranges to start at zero. Layer 0 with
    // order 0 gives 0x80008000, layer 0 with order -1 gives 0x80007FFF, and layer -1 with order 5
    // gives 0x7FFF8005, which sorts before both.
    m_RendererData.sortingKey = ((uint32_t(uint16_t(m_SortingLayer)) << 16) ^ 0x80000000u) |
                                uint32_t(uint16_t(int32_t(m_SortingOrder) + 0x8000));
    // A renderer inside a sorting group has to report every recalculation; for one without a
    // group, the caller forces the report with bit 0.
    if ((flags & 1u) != 0 || GetSortingGroupID() != kSortingGroupNone)
        OnRendererSortingChanged(*this);
}

// ---- materials ----

void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if (m_Materials.size() == size_t(count))
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Material>());
    // The per-material sheets are either absent or exactly one per material. Shrinking from 3 to 1
    // releases sheets 1 and 2 before their slots vanish; growing skips the loop and adds empty
    // slots.
    if (!m_PerMaterialProperties.empty() && m_PerMaterialProperties.size() != size_t(count))
    {
        for (size_t i = size_t(count); i < m_PerMaterialProperties.size(); ++i)
        {
            if (m_PerMaterialProperties[i] != nullptr)
                m_PerMaterialProperties[i]->Release();
        }
        m_PerMaterialProperties.resize_initialized(size_t(count), nullptr);
    }
    // The batch range may not exceed the materials. Setting the count to 0 therefore also ends
    // static batching, and GetTransform goes back to the game object's own transform.
    m_RendererData.subMeshCount = uint16_t(std::min<int>(m_RendererData.subMeshCount, count));
    if (IsInScene())
        TransformChanged();
}

Material* Renderer::GetMaterial(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return nullptr;
    return m_Materials[size_t(index)];
}

Material* Renderer::GetInstantiatedMaterial(int index)
{
    Material* material = GetMaterial(index);
    Material* instance = Material::GetInstanceForRenderer(material, *this, false);
    if (instance == nullptr)
        return nullptr;
    // Getting the same material back means the slot already holds this renderer's instance, so
    // there is nothing to store.
    if (index >= 0 && size_t(index) < m_Materials.size() && instance == material)
        return instance;
    // An index past the end grows the array: index 2 with one material gives three slots, with
    // slot 1 left empty.
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    SetMaterialID(instance->GetInstanceID(), index);
    return instance;
}

// ---- placement ----

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    // A nonzero subMeshCount is what marks the renderer as statically batched; GetTransform looks
    // at nothing else to decide it.
    m_RendererData.firstSubMesh = firstSubMesh;
    m_RendererData.subMeshCount = subMeshCount;
}

void Renderer::ClearStaticBatchInfo()
{
    m_RendererData.firstSubMesh = 0;
    m_RendererData.subMeshCount = 0;
    // With the count at 0 the placement switches from the batch root to the object's own
    // transform, so the cached transform info has to be computed again. The root reference stays
    // stored but GetTransform no longer reads it.
    if (IsInScene())
        TransformChanged();
}

Transform* Renderer::GetTransform() const
{
    // Batched renderers are placed by their batch root, not by their own game object. The hidden
    // identity object steps in when the root is gone, so the result is null only if that object
    // cannot be made or an unbatched renderer has no transform.
    if (m_RendererData.subMeshCount == 0)
        return GameObjectTransform(*this);
    if (Transform* root = m_StaticBatchRoot)
        return root;
    return InternalIdentityTransform();
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
}

// Only marks the renderer for a later update. UpdateTransformInfo is the immediate counterpart,
// and it also runs for a renderer outside the scene.
void Renderer::TransformChanged()
{
    if (!IsInScene())
        return;
    if (RendererUpdateManager* manager = GetRendererUpdateManager())
        manager->DirtyRenderer(*this);
}

void Renderer::UpdateTransformInfo()
{
    if (RendererUpdateManager* manager = GetRendererUpdateManager())
        manager->UpdateSingleRenderer(*this, GetRendererScene());
}

// Brings the info up to date before returning it. The result is a reference to the member, so a
// caller that needs the old values must copy them before the next update.
const TransformInfo& Renderer::GetTransformInfo()
{
    UpdateTransformInfo();
    return m_TransformInfo;
}

AABB Renderer::GetWorldAABB()
{
    return GetTransformInfo().worldAABB;
}

AABB Renderer::GetLocalAABB()
{
    return GetTransformInfo().localAABB;
}

// ---- sorting ----

void Renderer::SetSortingLayerID(int32_t uniqueID)
{
    TagManager* tags = GetTagManagerPtr();
    // ID 0 is accepted even without a tag manager, in which case the layer value becomes 0. An
    // invalid ID logs an error and leaves layer and key as they were.
    const bool valid = uniqueID == 0 || (tags != nullptr && tags->IsValidSortingLayerID(uint32_t(uniqueID)));
    if (!valid)
    {
        ErrorStringObject("Invalid layer id. Please use the unique id of the layer (which is not the same as its index "
                          "in the list).",
                          GetInstanceID());
        return;
    }
    // What is kept for sorting is the layer's value, not its unique ID; GetSortingLayerID
    // translates it back through the tag manager.
    m_SortingLayer = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(uniqueID)) : 0);
    UpdateSortingKey(0);
}

int32_t Renderer::GetSortingLayerID() const
{
    TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer)) : 0;
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (m_SortingOrder == order)
        return;
    m_SortingOrder = order;
    UpdateSortingKey(0);
}

// ---- settings ----

void Renderer::SetShadowCastingMode(uint32_t mode)
{
    m_RendererData.flags = (m_RendererData.flags & ~kCastShadowsMask) | ((mode & 3u) << kCastShadowsShift);
    // The scene node holds its own copy of the mode, so changing the flags word alone would leave
    // a renderer in the scene with the old setting.
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).SetShadowCastingMode(mode);
}

void Renderer::SetReceiveShadows(bool receive)
{
    if (receive)
        m_RendererData.flags |= kReceiveShadowsBit;
    else
        m_RendererData.flags &= ~kReceiveShadowsBit;
}

void Renderer::SetRenderable(bool renderable)
{
    m_IsRenderable = renderable;
    UpdateSceneRegistration();
}

// ---- custom properties ----

ShaderPropertySheet* Renderer::GetCustomPropertiesForWrite()
{
    // The member is returned after the call because MakeUnique may have put a different sheet in
    // it. Callers should fetch the pointer again for each round of writing rather than keep it.
    ShaderPropertySheet::MakeUnique(m_CustomProperties, GetMemoryLabel());
    return m_CustomProperties;
}

ShaderPropertySheet* Renderer::GetPerMaterialCustomPropertiesForWrite(int index)
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return nullptr;
    // The array is created on the first per-material write. Until then it stays empty, which
    // FillRendererNode takes as the sign that one shared sheet is enough.
    if (m_PerMaterialProperties.empty())
        m_PerMaterialProperties.resize_initialized(m_Materials.size(), nullptr);
    ShaderPropertySheet::MakeUnique(m_PerMaterialProperties[size_t(index)], GetMemoryLabel());
    return m_PerMaterialProperties[size_t(index)];
}

ShaderPropertySheet* Renderer::GetPerMaterialCustomProperties(int index) const
{
    if (index < 0 || size_t(index) >= m_PerMaterialProperties.size())
        return nullptr;
    return m_PerMaterialProperties[size_t(index)];
}

void Renderer::ReleaseCustomProperties()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    // Clearing the pointers after releasing them makes a second call harmless and prevents a
    // reference from being given back twice.
    m_CustomProperties = nullptr;
    for (ShaderPropertySheet*& sheet : m_PerMaterialProperties)
    {
        if (sheet != nullptr)
            sheet->Release();
        sheet = nullptr;
    }
}

void Renderer::FillCustomPropertiesForNode(PerThreadPageAllocator* allocator, RenderNode& node) const
{
    const int count = GetMaterialCount();
    // Up to 249 slots stay on the stack; more take temporary memory for the call.
    constexpr int kStackSlots = 249;
    ShaderPropertySheet* stackSheets[kStackSlots];
    dynamic_array<ShaderPropertySheet*> heapSheets(kMemTempAlloc);
    ShaderPropertySheet** sheets = stackSheets;
    if (count > kStackSlots)
    {
        heapSheets.resize_uninitialized(size_t(count));
        sheets = heapSheets.data();
    }
    for (int i = 0; i < count; ++i)
    {
        ShaderPropertySheet* own =
            size_t(i) < m_PerMaterialProperties.size() ? m_PerMaterialProperties[size_t(i)] : nullptr;
        // A material's own sheet replaces the shared one entirely; the two are not merged here.
        // With three materials and an own sheet P only on slot 1, the list is shared, P, shared.
        // Entries are null where neither exists.
        sheets[i] = own != nullptr ? own : m_CustomProperties;
    }
    FillRenderNodeCustomProperties(sheets, count, allocator, node);
}

// ---- render node ----

int Renderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    // The queue slot is chosen by the request, not here, and its index is returned unchanged. This
    // path uses the non-threaded material fill.
    FillRendererNode(queue.GetNode(uint32_t(request.nodeIndex)), request, false);
    return request.nodeIndex;
}

void Renderer::FillRendererNode(RenderNode& node, const RenderNodePrepareRequest& request, bool threaded)
{
    // Level-of-detail groups do not exist in this build: the mask stays 0.
    const uint8_t lodMask = 0;
    FillRenderNodeBasics(request.lodFade, node);
    if (!m_PerMaterialProperties.empty())
        FillCustomPropertiesForNode(request.allocator, node);
    else
    {
        ShaderPropertySheet* sheet = m_CustomProperties;
        // Without per-material sheets, a list of one stands for all materials, or a count of 0 if
        // there is no shared sheet either.
        FillRenderNodeCustomProperties(&sheet, sheet != nullptr ? 1 : 0, request.allocator, node);
    }
    node.lodMask = lodMask;
    node.instanceID = GetInstanceID();
    // An index of -1 stands for no proxy volume, which is also the result when the request brings
    // no volume data.
    const int proxyVolumeIndex =
        request.proxyVolumes != nullptr ? LightingService::Get().ProxyVolumeIndex(*request.proxyVolumes, *this) : -1;
    FillRenderNodeProbes(m_ProbeAnchor.GetInstanceID(), m_LightProbeLookupHint, proxyVolumeIndex,
                         request.lightProbeContext, node);
    if (threaded)
        FillRenderNodeMaterialsThreaded(request.allocator, node);
    else
        FillRenderNodeMaterials(request.allocator, node);
    // A plain renderer has no type data and no callbacks. Setting these to null explicitly ensures
    // that nothing the queue slot held before is carried over.
    node.rendererTypeData = nullptr;
    node.drawCallback = nullptr;
    node.drawUserData = nullptr;
    node.cleanupCallback = nullptr;
    node.cleanupUserData = nullptr;
    node.extraData = nullptr;
}

// ---- scene registration ----

void Renderer::UpdateSceneRegistration()
{
    if (m_Enabled && m_IsRenderable && GetGameObjectPtr() != nullptr)
    {
        const bool active = IsActive();
        // Comparing the wanted state with the current one makes repeated calls harmless: the
        // renderer joins or leaves only on a real change, so counts and anchors are not registered
        // twice.
        if (active == IsInScene())
            return;
        if (active)
            AddToScene();
        else
            RemoveFromScene();
        return;
    }
    if (IsInScene())
        RemoveFromScene();
}

void Renderer::RefreshSceneRegistration(uint32_t flags)
{
    UpdateSceneRegistration();
    UpdateSortingKey(flags);
    if (IsInScene())
    {
        // A load can change the flags of a renderer that was already in the scene, where
        // AddToScene does not run, so the node's copies are written again here.
        SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
        node.SetShadowCastingMode(GetCastShadows());
        node.rendererFlag = GetDynamicOccludee() ? 1 : 0;
    }
}

// Needs a valid scene handle: callers either check IsInScene or have just stored the handle.
void Renderer::RefreshWillRenderFlag()
{
    GameObject* gameObject = GetGameObjectPtr();
    const bool willRender = kWillRenderObject.HasOption(MessageIdentifier::kUseNotificationManager) &&
                            gameObject != nullptr && gameObject->WillHandleMessage(kWillRenderObject);
    GetRendererScene().GetNode(m_SceneHandle).SetWillRender(willRender);
}

void Renderer::AddToScene()
{
    RendererScene& scene = GetRendererScene();
    const SceneHandle handle = scene.AddRenderer(this);
    // Without a handle nothing further is registered, which keeps the later steps matched with
    // RemoveFromScene.
    if (handle == kInvalidSceneHandle)
        return;
    m_SceneHandle = handle;
    RefreshWillRenderFlag();
    SceneNode& node = scene.GetNode(handle);
    node.SetShadowCastingMode(GetCastShadows());
    node.rendererFlag = GetDynamicOccludee() ? 1 : 0;
    // No level-of-detail groups exist: the node keeps LOD group 0 and mask 0.
    node.lodDataIndex = 0;
    node.lodMask = 0;
    node.flags &= ~kSceneNodeLODGroupMask;
    TextureStreamingService::Get().AddRenderer(*this);
    m_TransformFrame = -1;
    if (RendererUpdateManager* manager = GetRendererUpdateManager())
        manager->RegisterRendererInterest(*this);
    const int32_t gameObjectID = GetGameObjectInstanceID();
    auto& counts = SceneRendererCounts();
    auto it = counts.find(gameObjectID);
    // Hierarchy interest belongs to the game object, so only its first renderer switches it on.
    // Two renderers on one object bring the count to 1 and then 2; removing them brings it to 1
    // and then 0, and only that last step erases the entry and switches interest off.
    if (it == counts.end())
    {
        counts.emplace(gameObjectID, 1);
        SetHierarchyInterest(GameObjectTransform(*this), true);
    }
    else
        ++it->second;
    RegisterProbeAnchor();
}

void Renderer::RemoveFromScene()
{
    // The streaming manager keeps a renderer that leaves the scene (disabled, its object
    // inactive) with the references it had; it lets go when the renderer is cleaned up.
    if (RendererUpdateManager* manager = GetRendererUpdateManager())
        manager->RemoveRendererInterest(*this);
    // Read before the removal, because RendererBecameInvisible clears the bit and should run only
    // for a renderer that had been seen.
    const bool wasVisible = (m_RendererData.flags & kRendererVisibleBit) != 0;
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        RendererBecameInvisible();
    const int32_t gameObjectID = GetGameObjectInstanceID();
    auto& counts = SceneRendererCounts();
    auto it = counts.find(gameObjectID);
    if (it != counts.end() && --it->second <= 0)
    {
        counts.erase(it);
        SetHierarchyInterest(GameObjectTransform(*this), false);
    }
    UnregisterProbeAnchor();
}

void RegisterRendererClass()
{
    // The flag is set before registering, so repeated calls do nothing.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterClass_Renderer();
}
