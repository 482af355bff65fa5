/*
 * Draws a Sprite as a renderer, either straight from the sprite's shared geometry (simple mode) or
 * from a mesh the renderer owns and tiles to its size. Setters and AwakeFromLoad feed
 * UpdateTiling, which only prepares a tiling; the job is scheduled and uploaded later by
 * PrepareRenderData or AddAsRenderNode. The cached sprite pointer, m_LocalAABB, the pending flag,
 * the job fence and the target mesh reference must change together in that order of work. A
 * file-wide list of owned render data and a table of stencil states let device shutdown reset GPU
 * resources in one call.
 */
#include "Runtime/2D/Renderer/SpriteRenderer.h"

#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/2D/Renderer/SpriteRendererJobs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(SpriteRenderer, "SpriteRenderer", "Core", 212, &SpriteRenderer::InitializeClass,
                                        nullptr, &SpriteRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

MessageIdentifier kSpriteTilingPropertyChange("OnSpriteTilingPropertyChange");

namespace
{
    // Meta flags of the stored form: a field kept out of the default view, and the flags
    // of the "sprite was assigned" switch.
    constexpr TransferMetaFlags kSpriteSortPointFlags = TransferMetaFlags(0x800000);
    constexpr TransferMetaFlags kWasSpriteAssignedFlags = TransferMetaFlags(0x800001);
    // The stencil operation code that keeps the stored value.
    constexpr uint8_t kStencilOperationKeep = 0;

    // Every renderer-owned render data alive; device shutdown drops their GPU copies.
    dynamic_array<SpriteRenderData*>& OwnedRenderDataList()
    {
        // Built on first use, so a renderer can register its data whatever order static objects
        // are constructed in.
        static dynamic_array<SpriteRenderData*> s_List(kMemSprites);
        return s_List;
    }

    // The stencil states of the mask interactions and the device they were made on.
    struct MaskStencilStates
    {
        const DeviceStencilState* states[3] = {nullptr, nullptr, nullptr};
        // States are valid only for this device. Null means none have been made, which makes
        // GetMaskInteractionStencilState build them on its next use.
        const GfxDevice* device = nullptr;
    };
    MaskStencilStates g_MaskStencil;

    void RegisterOwnedRenderData(SpriteRenderData* data)
    {
        dynamic_array<SpriteRenderData*>& list = OwnedRenderDataList();
        // The list must hold a pointer once at most: UnregisterOwnedRenderData removes a single
        // entry, so a duplicate would leave a dangling pointer for ReleaseDeviceResources to
        // follow.
        if (std::find(list.begin(), list.end(), data) != list.end())
        {
            WarningString("Attempt to insert 9Slice RenderData twice");
            return;
        }
        list.push_back(data);
    }

    void UnregisterOwnedRenderData(SpriteRenderData* data)
    {
        dynamic_array<SpriteRenderData*>& list = OwnedRenderDataList();
        auto it = std::find(list.begin(), list.end(), data);
        if (it == list.end())
            return;
        *it = list.back();
        // The last entry has been copied over the removed one, so removal shifts nothing but does
        // not keep the list's order. With A, B, C, removing A leaves C, B.
        list.pop_back();
    }

    SpriteRenderData* NewOwnedRenderData()
    {
        SpriteRenderData* data = KOLVI_NEW(SpriteRenderData, kMemSprites)();
        RegisterOwnedRenderData(data);
        return data;
    }

    void DeleteOwnedRenderData(SpriteRenderData* data)
    {
        // Null is accepted because the destructor calls this even after MainThreadCleanup has
        // deleted the data and cleared the pointer.
        if (data == nullptr)
            return;
        UnregisterOwnedRenderData(data);
        KolviDeleteImpl(data, kMemSprites);
    }

    // Tells whether a tiled mesh can be drawn: exactly one submesh, with at least one index.
    // GetRenderDataForDrawing falls back to the sprite's own data when this fails.
    bool HasOneIndexedSubMesh(const SharedMeshData* mesh)
    {
        return mesh != nullptr && mesh->subMeshes.size() == 1 && mesh->subMeshes[0].indexCount != 0;
    }

    AABB EmptyBounds()
    {
        return AABB(Vector3f::zero, Vector3f::zero);
    }

    // Size in local units, from the rectangle in pixels: 200 by 100 pixels at 100 pixels per unit
    // gives 2 by 1. The rectangle is used and not the mesh bounds, so transparent margins inside
    // it count.
    Vector2f SpriteNaturalSize(const Sprite& sprite)
    {
        const float k = sprite.GetPixelsToUnits();
        return Vector2f(sprite.GetRect().width / k, sprite.GetRect().height / k);
    }

    // The static keeps the name lookup to the first call; later calls return the stored name. The
    // two functions below work the same way.
    FastPropertyName MainTexName()
    {
        static const FastPropertyName s_Name("_MainTex");
        return s_Name;
    }
    FastPropertyName MainTexTexelSizeName()
    {
        static const FastPropertyName s_Name("_MainTex_TexelSize");
        return s_Name;
    }
    FastPropertyName MaskInteractionEnabledName()
    {
        static const FastPropertyName s_Name("_MaskInteractionEnabled");
        return s_Name;
    }

    // The transform update of sprite renderers: the shared computation for every sprite
    // renderer of a changed transform's game object, with the odd-negative-scale bit cleared
    // (sprites are mirrored by their flips, never by winding).
    void UpdateSpriteRenderers(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t*,
                               unsigned count)
    {
        const RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
        for (unsigned i = 0; i < count; ++i)
        {
            // An access names its transform only by hierarchy and index, so the object is found
            // through the hierarchy's transform table. Entries without a transform or game object
            // are skipped.
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(c);
                // The type test must come before the casts below, since the loop walks components
                // of every kind on the game object.
                if (component == nullptr || !component->IsDerivedFrom<SpriteRenderer>())
                    continue;
                Renderer& renderer = *static_cast<Renderer*>(component);
                RendererUpdateUtility::UpdateRenderer(data, renderer, &accesses[i], renderer.ComputeLocalAABB());
                // This follows the shared update so that the cleared bit is the last value written
                // here.
                renderer.GetWritableTransformInfo().transformType &= ~int32_t(kOddNegativeScaleTransformType);
            }
        }
    }

    // Run by the update manager's registration pass, not directly: InitializeClass hands it to
    // AddRendererKindRegistration. Only the update step is specific to sprites; preparing and
    // finishing use the shared functions.
    void RegisterSpriteRendererUpdates(RendererUpdateManager& manager)
    {
        manager.RegisterRendererType(kRendererSprite, 0, &UpdateSpriteRenderers, &RendererUpdateUtility::PrepareAll,
                                     &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
    }

    // What a RectTransform added next to a sprite renderer sizes itself to.
    bool QuerySpriteRenderer(GameObject& gameObject, UI::RectTransform::SpriteInfo& out)
    {
        SpriteRenderer* renderer = gameObject.QueryComponent<SpriteRenderer>();
        if (renderer == nullptr)
            return false;
        const Sprite* sprite = renderer->GetSprite();
        // A renderer without a sprite still returns true, with hasSprite false and the size fields
        // left as the caller set them. A false return means there is no sprite renderer at all,
        // and then nothing is written.
        out.hasSprite = sprite != nullptr;
        if (sprite != nullptr)
        {
            out.rectSizeInPixels = Vector2f(sprite->GetRect().width, sprite->GetRect().height);
            out.pixelsPerUnit = sprite->GetPixelsToUnits();
            const AABB bounds = sprite->GetBounds();
            out.boundsMin = Vector2f(bounds.GetMin().x, bounds.GetMin().y);
        }
        return true;
    }
} // namespace

bool SpriteTilingProperty::Equals(const SpriteTilingProperty& other) const
{
    // The threshold alone gets an explicit tolerance: 0.5 and 0.5000005 count as equal, 0.5 and
    // 0.501 do not. The other fields rely on their own equality operators.
    return border == other.border && pivot == other.pivot && oldSize == other.oldSize && newSize == other.newSize &&
           drawMode == other.drawMode && adaptiveTiling == other.adaptiveTiling &&
           std::fabs(adaptiveTilingThreshold - other.adaptiveTilingThreshold) <= 1e-6f;
}

// Owned render data exists from construction, even in simple mode, where it stays unused. Both
// copies of the bounds are written directly instead of through SetLocalAABB, which would also
// announce a transform change.
SpriteRenderer::SpriteRenderer(MemLabelId label, ObjectCreationMode mode)
    : Super(kRendererSprite, label, mode), m_OwnedRenderData(NewOwnedRenderData())
{
    m_LocalAABB = EmptyBounds();
    GetWritableTransformInfo().localAABB = m_LocalAABB;
    // Sprites neither cast nor receive shadows unless asked to.
    GetWritableRendererData().flags &= ~(kCastShadowsMask | kReceiveShadowsBit);
}

SpriteRenderer::~SpriteRenderer()
{
    if (m_SecondaryTextures != nullptr)
    {
        m_SecondaryTextures->Release();
        m_SecondaryTextures = nullptr;
    }
    Unlink();
    // A target still held here was prepared but not given to a job, so its reference has to be
    // released by this object. Scheduling clears the pointer for the same reason.
    if (m_TilingData.target != nullptr)
    {
        m_TilingData.target->Release();
        m_TilingData.target = nullptr;
    }
    // Objects that were never woken are freed without MainThreadCleanup.
    DeleteOwnedRenderData(m_OwnedRenderData);
    m_OwnedRenderData = nullptr;
}

// The names and their order form the stored layout, so moving or renaming an entry changes how
// existing data is read. The Align calls pad after the small switches so that the next field
// starts aligned. m_PreviousDrawMode is not stored; AwakeFromLoad sets it from the loaded mode.
template <class TransferFunction> void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    MathTransfer::Color color{m_Color};
    transfer.Transfer(color, "m_Color", kTransferUsingFlowMappingStyle);
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    MathTransfer::Vector2 size{m_Size};
    transfer.Transfer(size, "m_Size", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kWasSpriteAssignedFlags);
    transfer.Align();
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint", kSpriteSortPointFlags);
}

void SpriteRenderer::InitializeClass()
{
    AddRendererKindRegistration(&RegisterSpriteRendererUpdates);
    CallbackArray& graphics = GlobalCallbacks::Get().afterEngineGraphicsInitialized;
    // The check keeps a repeated initialisation from adding the callback twice.
    if (!graphics.IsRegistered(&SpriteRenderer::CreateMaskInteractionStencilStates))
        graphics.Register(&SpriteRenderer::CreateMaskInteractionStencilStates);
    GlobalCallbacks::Get().playerCleanupStarted.Register(&SpriteRenderer::ReleaseDeviceResources);
    RegisterSpriteRendererPrepareCallbacks();
    UI::RectTransform::SetSpriteRendererQuery(&QuerySpriteRenderer);
}

// Takes back the callbacks and the RectTransform query set by InitializeClass, so that none of
// them is called once the class is gone.
void SpriteRenderer::CleanupClass()
{
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Unregister(
        &SpriteRenderer::CreateMaskInteractionStencilStates);
    GlobalCallbacks::Get().playerCleanupStarted.Unregister(&SpriteRenderer::ReleaseDeviceResources);
    UI::RectTransform::SetSpriteRendererQuery(nullptr);
}

void SpriteRenderer::CreateMaskInteractionStencilStates()
{
    // Clearing first means that without a device the table holds only nulls and no device, rather
    // than states of an earlier one.
    g_MaskStencil = MaskStencilStates();
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int interaction = 0; interaction < 3; ++interaction)
    {
        GfxStencilState state;
        state.stencilEnable = interaction != kSpriteMaskInteractionNone ? 1 : 0;
        state.readMask = 0xFF;
        // Masked sprites only test the stencil buffer. A zero write mask leaves the values there
        // unchanged for the sprites drawn afterwards.
        state.writeMask = interaction != kSpriteMaskInteractionNone ? 0 : 0xFF;
        // Always for no mask; less-equal inside the mask, greater outside it.
        const uint8_t function = interaction == kSpriteMaskInteractionNone                ? kFuncAlways
                                 : interaction == kSpriteMaskInteractionVisibleInsideMask ? kFuncLEqual
                                                                                          : kFuncGreater;
        // The reference is compared with the stored value. With a reference of 1, a stored 1
        // passes less-equal (inside) and a stored 0 passes greater (outside). Both faces share the
        // test, so a quad seen from behind is masked alike.
        state.stencilFuncFront = state.stencilFuncBack = function;
        state.stencilPassOpFront = state.stencilFailOpFront = state.stencilZFailOpFront = kStencilOperationKeep;
        state.stencilPassOpBack = state.stencilFailOpBack = state.stencilZFailOpBack = kStencilOperationKeep;
        g_MaskStencil.states[interaction] = device.CreateStencilState(state);
    }
    g_MaskStencil.device = &device;
}

// Returns null for no mask, for a value out of range and when there is no device, so callers must
// be ready for null. The range check also guards the array index below.
const DeviceStencilState* SpriteRenderer::GetMaskInteractionStencilState(int32_t interaction)
{
    if (interaction <= kSpriteMaskInteractionNone || interaction > kSpriteMaskInteractionVisibleOutsideMask ||
        !HasGfxDevice())
        return nullptr;
    // States belong to the device that made them: a new device gets new ones.
    if (g_MaskStencil.device != &GetGfxDevice())
        CreateMaskInteractionStencilStates();
    return g_MaskStencil.states[interaction];
}

void SpriteRenderer::ReleaseDeviceResources()
{
    for (SpriteRenderData* data : OwnedRenderDataList())
        data->InvalidateBuffers();
    // Forgetting the device as well as the states makes the next query rebuild them, even if a new
    // device has the same address as the old one.
    g_MaskStencil = MaskStencilStates();
}

size_t SpriteRenderer::GetOwnedRenderDataCount()
{
    return OwnedRenderDataList().size();
}

// Unlinks from the sprite before the cached pointer is dropped, then gives up the target mesh and
// the owned data. Each pointer is nulled after its release, which lets the destructor repeat the
// same steps without releasing twice. AwakeFromLoad makes new owned data if the object is woken
// again.
void SpriteRenderer::MainThreadCleanup()
{
    Unlink();
    m_CachedSprite = nullptr;
    Super::MainThreadCleanup();
    // The job holds its own mesh reference; the fence is only forgotten.
    m_TilingFence = JobFence();
    if (m_TilingData.target != nullptr)
    {
        m_TilingData.target->Release();
        m_TilingData.target = nullptr;
    }
    m_TilingPending = false;
    DeleteOwnedRenderData(m_OwnedRenderData);
    m_OwnedRenderData = nullptr;
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
    m_DrawMode = kSpriteDrawModeSimple;
    m_AdaptiveModeThreshold = 0.5f;
    m_SpriteTileMode = kSpriteTileModeContinuous;
    m_PreviousDrawMode = kSpriteDrawModeSimple;
}

void SpriteRenderer::ResetFromContext()
{
    Super::ResetFromContext();
    SetMaterialCount(1);
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        SetMaterialID(settings->GetDefaultSpriteMaterial(false), 0);
    // Going through the setter, instead of writing the field, lets the transform's scale make up
    // for the change from a tiled size to the sprite's own size. It needs the old m_Size bounds,
    // so the size is reset only afterwards.
    SetDrawMode(kSpriteDrawModeSimple);
    if (const Sprite* sprite = GetSprite())
        m_Size = SpriteNaturalSize(*sprite);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_FlipX = m_FlipY = false;
    m_MaskInteraction = kSpriteMaskInteractionNone;
    m_SpriteSortPoint = kSpriteSortPointCenter;
}

// Enforces the single material that AddAsRenderNode relies on: with two or more it refuses to add
// a node.
void SpriteRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (GetMaterialCount() != 1)
        SetMaterialCount(1);
}

void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_OwnedRenderData == nullptr)
        m_OwnedRenderData = NewOwnedRenderData();
    UpdateMaterialProperties();
    RefreshCachedSprite(true);
    // A loaded or instantiated object already carries the scale that belongs to its draw mode, so
    // the mode is only recorded. Other awakes may follow an edit of the fields, and there a
    // changed mode has to rescale the transform.
    if ((mode & (kDidLoadFromDisk | kDidLoadThreaded | kInstantiateOrCreateFromCodeAwakeFromLoad)) != 0)
    {
        m_PreviousDrawMode = m_DrawMode;
        CompleteTilingJob();
    }
    else
    {
        // The first sprite given to an empty renderer sets its size; later ones keep the size the
        // user chose. This must run before UpdateTiling, which sets the flag.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = SpriteNaturalSize(*m_CachedSprite);
        const int32_t previous = m_PreviousDrawMode;
        m_PreviousDrawMode = m_DrawMode;
        CompleteTilingJob();
        if (m_DrawMode != previous)
            ScaleTransformForDrawMode();
    }
    UpdateTiling();
}

Sprite* SpriteRenderer::GetSprite() const
{
    return m_Sprite;
}

// Only the cached pointer is dropped, without unlinking. If m_Sprite still resolves to a sprite,
// the next RefreshCachedSprite sees the difference and links again.
void SpriteRenderer::ClearCachedSprite()
{
    m_CachedSprite = nullptr;
}

void SpriteRenderer::OnSpriteChanged()
{
    UpdateMaterialProperties();
    RefreshCachedSprite(true);
    UpdateTiling();
}

// Brings the cached pointer, the bounds and the link in step with m_Sprite. The old link is
// removed before the pointer changes and the new one is made last.
void SpriteRenderer::RefreshCachedSprite(bool updateBounds)
{
    Sprite* sprite = m_Sprite;
    // An unchanged sprite needs work only when its link has been lost. Two nulls also count as
    // unchanged, so an empty renderer leaves here at once.
    if (sprite == m_CachedSprite && (sprite == nullptr || IsLinked()))
        return;
    Unlink();
    m_CachedSprite = sprite;
    if (updateBounds)
        SetLocalAABB(CalculateLocalAABB(m_DrawMode));
    LinkTo(sprite);
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite.GetInstanceID())
        return;
    Sprite* current = m_Sprite;
    Sprite* next = PPtr<Sprite>(spriteInstanceID);
    // Only the step from no sprite to a sprite takes the natural size; swapping one sprite for
    // another keeps m_Size. It is set before OnSpriteChanged because the bounds and the tiling
    // read it.
    if (current == nullptr && next != nullptr)
        m_Size = SpriteNaturalSize(*next);
    m_Sprite.SetInstanceID(spriteInstanceID);
    OnSpriteChanged();
}

// A flip moves the bounds when the pivot is off centre, but needs no new tiling:
// PrepareSpriteTiling is given no flip.
void SpriteRenderer::SetFlipX(bool flip)
{
    if (flip == m_FlipX)
        return;
    m_FlipX = flip;
    SetLocalAABB(CalculateLocalAABB(m_DrawMode));
}

void SpriteRenderer::SetFlipY(bool flip)
{
    if (flip == m_FlipY)
        return;
    m_FlipY = flip;
    SetLocalAABB(CalculateLocalAABB(m_DrawMode));
}

// The shader learns of masking through the property sheet, so the sheet has to be refreshed along
// with the field.
void SpriteRenderer::SetMaskInteraction(int32_t interaction)
{
    m_MaskInteraction = interaction;
    UpdateMaterialProperties();
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    UpdateTiling();
}

// The bounds live in two places, the member and the transform info, and both must hold the same
// value. TransformChanged then has the derived data recomputed from them.
void SpriteRenderer::SetLocalAABB(const AABB& bounds)
{
    m_LocalAABB = bounds;
    GetWritableTransformInfo().localAABB = bounds;
    TransformChanged();
}

// Simple mode takes the sprite's own bounds. The other modes build a box from m_Size and the
// pivot, where the pivot is a fraction of the size and lies at the local origin. Without a sprite
// the box is empty.
AABB SpriteRenderer::CalculateLocalAABB(int32_t drawMode) const
{
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return EmptyBounds();
    if (drawMode == kSpriteDrawModeSimple)
        return sprite->GetBounds(m_FlipX, m_FlipY, false);
    const Vector2f& pivot = sprite->GetPivot();
    float minimum[2], maximum[2];
    const float p[2] = {pivot.x, pivot.y};
    const float s[2] = {m_Size.x, m_Size.y};
    const float f[2] = {m_FlipX ? -1.0f : 1.0f, m_FlipY ? -1.0f : 1.0f};
    for (int axis = 0; axis < 2; ++axis)
    {
        // With size 4 and pivot 0.25 the edges are -1 and 3, giving centre 1 and half extent 2.
        // Flipped, they come out as 1 and -3, which the min and max below put back in order for
        // centre -1. The same ordering covers a negative size.
        const float a = -f[axis] * p[axis] * s[axis];
        const float b = f[axis] * (1.0f - p[axis]) * s[axis];
        minimum[axis] = std::min(a, b);
        maximum[axis] = std::max(a, b);
    }
    const Vector3f centre((minimum[0] + maximum[0]) * 0.5f, (minimum[1] + maximum[1]) * 0.5f, 0.0f);
    // The small fixed depth keeps the box of a flat sprite from having no thickness.
    const Vector3f extent((maximum[0] - minimum[0]) * 0.5f, (maximum[1] - minimum[1]) * 0.5f, 0.1f);
    return AABB(centre, extent);
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    if (mode != kSpriteDrawModeSimple && m_CachedSprite != nullptr &&
        (m_CachedSprite->GetRenderData().settingsRaw & kSpriteMeshTypeTight) != 0)
        WarningStringObject("Sprite Tiling might not appear correctly because the Sprite used is not generated with "
                            "Full Rect. To fix this, change the Mesh Type in the Sprite's import setting to Full Rect",
                            GetInstanceID());
    // The order matters: scaling compares the new bounds with the old ones still in m_LocalAABB,
    // and UpdateTiling then overwrites those.
    ScaleTransformForDrawMode();
    UpdateTiling();
}

// Keeps the sprite's size in the scene when the draw mode changes its local size. With scale 2, an
// old half extent of 0.5 and a new one of 2, the scale becomes 2 * 0.5 / 2 = 0.5, and the scaled
// half extent is 1 before and after.
void SpriteRenderer::ScaleTransformForDrawMode()
{
    if (GetSprite() == nullptr || !m_LocalAABB.IsFinite())
        return;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const AABB next = CalculateLocalAABB(m_DrawMode);
    const Vector3f& o = m_LocalAABB.GetExtent();
    const Vector3f& n = next.GetExtent();
    Vector3f scale = transform->GetLocalScale();
    // An axis without extent on either side has no size to keep: its scale stays (a ratio
    // there would be 0 or infinite).
    if (o.x != 0.0f && n.x != 0.0f)
        scale.x = scale.x * o.x / n.x;
    if (o.y != 0.0f && n.y != 0.0f)
        scale.y = scale.y * o.y / n.y;
    transform->SetLocalScale(scale);
}

// The job is completed before anything is freed, since it may still be writing into the mesh of
// the old render data.
void SpriteRenderer::ReplaceOwnedRenderData()
{
    CompleteTilingJob();
    if (m_TilingData.target != nullptr)
    {
        m_TilingData.target->Release();
        m_TilingData.target = nullptr;
    }
    m_TilingPending = false;
    DeleteOwnedRenderData(m_OwnedRenderData);
    m_OwnedRenderData = NewOwnedRenderData();
}

// Rebuilds what depends on sprite, size and mode: the owned mesh when not in simple mode, then the
// bounds, then the message to the game object. No job starts here; m_TilingPending records that
// one is due.
void SpriteRenderer::UpdateTiling()
{
    if (m_OwnedRenderData == nullptr)
        return;
    Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr || sprite->GetRenderData().GetTexture() == nullptr ||
        (sprite->GetRenderData().settingsRaw & kSpriteNoTilingGeometry) != 0)
    {
        m_WasSpriteAssigned = sprite != nullptr;
        const SharedMeshData* mesh = m_OwnedRenderData->GetMesh();
        // Geometry left from an earlier sprite must go, because GetRenderDataForDrawing picks the
        // owned mesh whenever it has one indexed submesh. An already empty mesh is kept, which
        // avoids a needless allocation.
        if (mesh != nullptr && mesh->vertexData.GetVertexCount() != 0)
            ReplaceOwnedRenderData();
        return;
    }
    m_WasSpriteAssigned = true;
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // The job writing the previous geometry finishes before the mesh is taken again.
        CompleteTilingJob();
        const SpriteRenderData& source = sprite->GetRenderData();
        m_OwnedRenderData->texture = source.texture;
        m_OwnedRenderData->alphaTexture = source.alphaTexture;
        // A tiling that was prepared but not scheduled is dropped here, so several changes before
        // the next draw cost one job, for the latest values.
        if (m_TilingData.target != nullptr)
        {
            m_TilingData.target->Release();
            m_TilingData.target = nullptr;
        }
        SharedMeshData* target = m_OwnedRenderData->AcquireUnsharedMesh();
        m_TilingPending = PrepareSpriteTiling(target, m_Size, m_DrawMode, m_SpriteTileMode == kSpriteTileModeAdaptive,
                                              *sprite, m_TilingData, m_AdaptiveModeThreshold);
        // The GPU buffers still describe the previous geometry and have to be rebuilt once the job
        // has run.
        m_OwnedRenderData->InvalidateBuffers();
    }
    SetLocalAABB(CalculateLocalAABB(m_DrawMode));
    SendTilingPropertyChange();
}

// Without a cached sprite only the draw mode is filled in and the rest keeps its defaults. Lengths
// are in local units: a border of 16 pixels at 32 pixels per unit becomes 0.5.
void SpriteRenderer::GetSpriteTilingProperty(SpriteTilingProperty& out) const
{
    out = SpriteTilingProperty();
    out.drawMode = m_DrawMode;
    const Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return;
    const float k = sprite->GetPixelsToUnits();
    const Vector4f& border = sprite->GetBorder();
    out.border = Vector4f(border.x / k, border.y / k, border.z / k, border.w / k);
    out.pivot = sprite->GetPivot();
    out.oldSize = SpriteNaturalSize(*sprite);
    out.newSize = m_Size;
    out.adaptiveTiling = m_SpriteTileMode == kSpriteTileModeAdaptive;
    out.adaptiveTilingThreshold = m_AdaptiveModeThreshold;
}

void SpriteRenderer::SendTilingPropertyChange()
{
    SpriteTilingProperty property;
    GetSpriteTilingProperty(property);
    if (m_DrawMode != kSpriteDrawModeSimple && m_CachedSprite == nullptr)
        return;
    // The property lives on this stack frame, so a receiver that needs it later must copy it and
    // not keep the pointer.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(kSpriteTilingPropertyChange, &property, nullptr);
}

// Clearing the fence after the wait makes it null again, which PrepareRenderData takes as leave to
// schedule the next job.
void SpriteRenderer::CompleteTilingJob()
{
    if (!m_TilingFence.IsNull())
    {
        m_TilingFence.Complete();
        m_TilingFence.Clear();
    }
}

// Waits for a running job before looking at the mesh, since the index count is not final until
// then. If the tiled mesh cannot be drawn, the sprite's plain geometry is used.
SpriteRenderData* SpriteRenderer::GetRenderDataForDrawing()
{
    Sprite* sprite = m_CachedSprite;
    if (sprite == nullptr)
        return nullptr;
    if (m_DrawMode != kSpriteDrawModeSimple && m_OwnedRenderData != nullptr)
    {
        CompleteTilingJob();
        if (HasOneIndexedSubMesh(m_OwnedRenderData->GetMesh()))
            return m_OwnedRenderData;
    }
    return &sprite->GetRenderData();
}

// Works in two passes. With false it does not wait: it reports whether the data is ready and
// starts a due tiling job so it can run meanwhile. With true it finishes that job and uploads the
// buffers. No sprite gives false in the first pass and true, nothing to do, in the second.
bool SpriteRenderer::PrepareRenderData(bool prepare)
{
    Sprite* sprite = m_CachedSprite;
    if (!prepare)
    {
        if (sprite == nullptr)
            return false;
        if (m_DrawMode == kSpriteDrawModeSimple || m_OwnedRenderData == nullptr)
            return sprite->IsRenderDataClean();
        if (m_TilingPending && m_TilingData.target != nullptr && m_TilingFence.IsNull())
        {
            ScheduleSpriteTilingJob(m_TilingFence, m_DrawMode, m_TilingData);
            // The mesh reference now belongs to the job. Clearing without a release stops this
            // object from giving it up a second time or scheduling it again.
            m_TilingData.target = nullptr;
        }
        return !m_OwnedRenderData->uvsDirty && !m_OwnedRenderData->buffersDirty;
    }
    if (sprite == nullptr)
        return true;
    if (m_DrawMode == kSpriteDrawModeSimple || m_OwnedRenderData == nullptr)
        return sprite->PrepareRenderData(true);
    // The first pass may or may not have scheduled the job: a target still present means it did
    // not. Either way the wait below must end before the buffers are read from the mesh.
    if (m_TilingPending)
    {
        if (m_TilingData.target != nullptr)
        {
            ScheduleSpriteTilingJob(m_TilingFence, m_DrawMode, m_TilingData);
            m_TilingData.target = nullptr;
        }
        CompleteTilingJob();
    }
    // The tiling job wrote the texture coordinates with the positions.
    m_OwnedRenderData->uvsDirty = false;
    m_OwnedRenderData->UpdateBuffersIfDirty();
    m_TilingPending = false;
    return true;
}

// Copies the sprite's textures and the mask switch into the renderer's property sheet. Without a
// sprite the sheet keeps its last values. Each sheet's hash is computed after its last change, so
// that it matches the contents.
void SpriteRenderer::UpdateMaterialProperties()
{
    const Sprite* sprite = GetSprite();
    if (sprite == nullptr)
        return;
    ShaderPropertySheet* sheet = GetCustomPropertiesForWrite();
    if (sheet == nullptr)
        return;
    const SpriteRenderData& rd = sprite->GetRenderData();
    const Texture2D* texture = rd.GetTexture();
    sheet->ReserveProperties(3);
    if (texture != nullptr)
    {
        const Vector2f texel = texture->GetTexelSize();
        sheet->SetTextureByID(MainTexName(), int32_t(texture->GetTextureID().m_ID), kTexDim2D, 0);
        sheet->SetVector(MainTexTexelSizeName(),
                         Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight())));
    }
    else
    {
        // Written explicitly so that the texture of the previous sprite does not stay in the
        // sheet.
        sheet->SetTextureByID(MainTexName(), 0, kTexDim2D, 0);
        sheet->SetVector(MainTexTexelSizeName(), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }

    if (!rd.secondaryTextures.empty())
    {
        // Made on first need, since many sprites have no secondary textures. It is then reused
        // until the destructor releases it.
        if (m_SecondaryTextures == nullptr)
            m_SecondaryTextures = KOLVI_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        // Names used by the previous sprite may be absent from this one, so old entries are
        // removed before the new ones go in.
        m_SecondaryTextures->Clear(true);
        m_SecondaryTextures->ReserveProperties(int(rd.secondaryTextures.size()));
        for (const SecondarySpriteTexture& secondary : rd.secondaryTextures)
        {
            const Texture2D* extra = secondary.texture;
            if (extra == nullptr)
                continue;
            m_SecondaryTextures->SetTextureByID(FastPropertyName(secondary.name.c_str()),
                                                int32_t(extra->GetTextureID().m_ID), kTexDim2D, 0);
        }
        m_SecondaryTextures->ComputeHash();
    }
    else if (m_SecondaryTextures != nullptr && m_SecondaryTextures->GetPropertyCount() != 0)
    {
        m_SecondaryTextures->Clear(true);
        m_SecondaryTextures->ComputeHash();
    }
    sheet->SetFloat(MaskInteractionEnabledName(), m_MaskInteraction != kSpriteMaskInteractionNone ? 1.0f : 0.0f);
    sheet->ComputeHash();
}

// Returns the request's node index when the node was filled and -1 when there is nothing to draw.
// Sprite, tiling and buffers are brought up to date first, because FillNode comes last and works
// from them.
int SpriteRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request)
{
    if (GetMaterialCount() >= 2)
    {
        const GameObject* gameObject = GetGameObjectPtr();
        WarningStringObject(Format("%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                                   "to reset the SpriteRenderer's material list.",
                                   gameObject != nullptr ? gameObject->GetName() : "")
                                .c_str(),
                            GetInstanceID());
        return -1;
    }
    // Catches a reference that now resolves to another sprite, or to none, without SetSprite
    // having been called.
    RefreshCachedSprite(true);
    if (m_CachedSprite == nullptr)
        return -1;
    // A due tiling is finished on the spot, as this path has no earlier pass in which the job
    // could have run. Simple mode and finished tilings go through PrepareRenderData.
    if (m_TilingPending && m_OwnedRenderData != nullptr)
    {
        if (m_TilingData.target != nullptr)
        {
            ScheduleSpriteTilingJob(m_TilingFence, m_DrawMode, m_TilingData);
            m_TilingData.target = nullptr;
        }
        CompleteTilingJob();
        m_OwnedRenderData->uvsDirty = false;
        m_OwnedRenderData->UpdateBuffersIfDirty();
        m_TilingPending = false;
    }
    else
        PrepareRenderData(true);
    // An incomplete mesh gives no node here without a word: the batched preparation warns.
    return FillNode(queue, request, NodeRequest::kSingle) == NodeFill::kFilled ? request.nodeIndex : -1;
}

// The renderer and sprite classes are registered first because this class derives from one and
// refers to the other. The flag is set before the calls, so a nested call returns at once instead
// of recursing.
void RegisterSpriteRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterRendererClass();
    RegisterSpriteClass();
    RegisterClass_SpriteRenderer();
}
