/*
 * Keeps a light component in step with the light, halo and flare managers. A parameter change
 * makes the data block private, stores the value and notifies the light manager; where derived
 * values depend on it, Precalc then rebuilds them and refreshes the halo and flare entries.
 * Loading, enabling and transform changes also unshare before they write. The halo and flare
 * handles belong to the component itself and not to the block, so a copied block never carries
 * them.
 */
#include "Runtime/Lighting/Light.h"

#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"

#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

IMPLEMENT_REGISTER_CLASS(Light, "Light", 108)
IMPLEMENT_OBJECT_SERIALIZE(Light)

KOLVI_SERVICE(LightFlareService, NullLightFlareService, Subsystem::kCameras)

namespace
{
    // The stored "m_Flare" reference (an instance ID, resolved when the flare is used).
    struct FlareRef
    {
        // Refers to the component's own integer, so a read through this proxy writes straight into
        // m_Flare.
        int32_t& instanceID;
        // The stream sees a typed object reference although the member behind it is a plain
        // integer.
        static const char* GetTypeString() { return "PPtr<Flare>"; }
        static bool MightContainPPtr() { return true; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID);
        }
    };

    // Halos and flares are drawn in gamma space: a linear project encodes the light's final
    // colour with the lights' own curve, which takes a negative channel to 0 where the
    // general one would make it more negative still.
    ColorRGBAf HaloOrFlareColor(const ColorRGBAf& finalColor)
    {
        // Any colour space other than 1 returns the colour untouched.
        if (GetActiveColorSpace() != 1)
            return finalColor;
        // Only the three colour channels go through the curve; alpha passes as it is.
        return ColorRGBAf(LightLinearToGamma(finalColor.r), LightLinearToGamma(finalColor.g),
                          LightLinearToGamma(finalColor.b), finalColor.a);
    }
} // namespace

// The block exists from construction until MainThreadCleanup, so the methods in between use
// m_LightData without a null test.
Light::Light(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_LightData = SharedLightData::Create(label);
}

Light::~Light()
{
    // MainThreadCleanup normally released the block already.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

// With a count of 1 nothing happens. With 2, say this light and a cull result, the light moves to
// a copy and the other holder goes on with the old values. A pointer or reference to the block
// taken before this call may then mean the old block, so fetch m_LightData again afterwards.
void Light::UnshareLightData()
{
    if (m_LightData->GetRefCount() == 1)
        return;
    SharedLightData* copy = SharedLightData::CreateCopy(*m_LightData, GetMemoryLabel());
    // A copied block starts without the bounding-sphere override, which suits a snapshot;
    // the light's own copy keeps it, or a change made while a cull result holds the block
    // would drop the light's stored override for good.
    copy->m_UseBoundingSphereOverride = m_LightData->m_UseBoundingSphereOverride;
    copy->m_BoundingSphereOverride = m_LightData->m_BoundingSphereOverride;
    // The release follows the last read of the old block, because the other holder may have let go
    // meanwhile and this could be the final reference.
    m_LightData->Release();
    m_LightData = copy;
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_LightData->Reset();
}

// The order counts: non-finite numbers are replaced, then enumerations are brought into range, and
// only then does the block's own check run on usable values.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    // Values no light can use take their reset values first: the data's own clamps pass a
    // not-a-number through, and one such value blackens every pixel the light reaches.
    using namespace StoredValues;
    // Taken after unsharing; taken earlier, it could refer to the block that others still read.
    SharedLightData& d = *m_LightData;
    // A default-constructed object supplies the shadow fallbacks, so they follow the struct's own
    // defaults.
    const ShadowSettings shadowDefaults;
    RepairNonFinite(
        *this,
        {Field("m_Color", d.m_Color, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)), Field("m_Intensity", d.m_Intensity, 1.0f),
         Field("m_Range", d.m_Range, 10.0f), Field("m_SpotAngle", d.m_SpotAngle, 30.0f),
         Field("m_InnerSpotAngle", d.m_InnerSpotAngle, 21.80208f), Field("m_CookieSize", d.m_CookieSize, 10.0f),
         Field("m_Shadows.m_Strength", d.m_Shadows.m_Strength, shadowDefaults.m_Strength),
         Field("m_Shadows.m_Bias", d.m_Shadows.m_Bias, shadowDefaults.m_Bias),
         Field("m_Shadows.m_NormalBias", d.m_Shadows.m_NormalBias, shadowDefaults.m_NormalBias),
         Field("m_Shadows.m_NearPlane", d.m_Shadows.m_NearPlane, shadowDefaults.m_NearPlane),
         Field("m_AreaSize", d.m_AreaSize, Vector2f(1.0f, 1.0f)), Field("m_BounceIntensity", d.m_BounceIntensity, 1.0f),
         Field("m_ColorTemperature", d.m_ColorTemperature, 6570.0f),
         Field("m_BoundingSphereOverride", d.m_BoundingSphereOverride, Vector4f(0, 0, 0, 0))});
    // A type outside the range moves to the nearer end, so a value above kLightDisc becomes
    // kLightDisc. The two enumerations below fall back to one fixed value instead.
    RepairEnum(*this, "m_Type", d.m_Type, kLightSpot, kLightDisc,
               std::clamp<int32_t>(d.m_Type, kLightSpot, kLightDisc));
    RepairEnum(*this, "m_RenderMode", d.m_RenderMode, kLightRenderModeAuto, kLightRenderModeNotImportant,
               int32_t(kLightRenderModeAuto));
    RepairEnum(*this, "m_Shadows.m_Type", d.m_Shadows.m_Type, kShadowNone, kShadowSoft, int32_t(kShadowNone));
    m_LightData->CheckConsistency();
}

// Writes into the block without unsharing, so callers must have done that first. Without a game
// object or a transform the block keeps its earlier matrices.
void Light::RefreshTransformData()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    if (Transform* transform = QueryComponent<Transform>())
        m_LightData->UpdateMatrices(*transform);
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UnshareLightData();
    // Written after unsharing, so the ID lands in the block that this light keeps.
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    // A mode with its low bit set skips the refresh here, as does a disabled or inactive light;
    // AddToManager refreshes the matrices again when the light is added.
    if ((int(mode) & 1) == 0 && GetEnabled() && GetGameObjectPtr() != nullptr && IsActive())
        RefreshTransformData();
    Precalc();
    m_LightData->UpdateCookieTextureInfo();
    MarkChanged();
}

void Light::MainThreadCleanup()
{
    if (m_LightData != nullptr)
    {
        // The light's command buffers go with it, also from a block a cull result still holds.
        m_LightData->ClearCommandBuffers();
        m_LightData->Release();
        // The null keeps the destructor from releasing a second time. Methods that read the block
        // must not be called after this.
        m_LightData = nullptr;
    }
    Super::MainThreadCleanup();
}

void Light::AddToManager()
{
    UnshareLightData();
    RefreshTransformData();
    LightManager& manager = GetLightManager();
    // A light that is already linked is not added twice, but its matrices, halo and flare are
    // still refreshed.
    if (!m_ListNode.IsLinked())
        manager.AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

// Can be called repeatedly: each part is skipped once the node is unlinked and the handles are
// reset. It does not touch the data block.
void Light::RemoveFromManager()
{
    if (m_ListNode.IsLinked())
        GetLightManager().RemoveLight(*this);
    if (m_HaloHandle != 0)
        GetHaloManager().DeleteHalo(m_HaloHandle);
    // Halo handles start at 1, so 0 means none. A stale handle would be harmful because values
    // return: after 1, 2, 3 and the deletion of 3, the next halo is 3 again, and the old copy
    // would address another light's halo.
    m_HaloHandle = 0;
    if (m_FlareHandle >= 0)
        LightFlareService::Get().DeleteFlare(m_FlareHandle);
    // Here 0 is a usable handle, so none is -1.
    m_FlareHandle = -1;
}

void Light::Precalc()
{
    UnshareLightData();
    // The flag tells whether the reference resolves to a texture; a set reference that resolves to
    // nothing counts as no cookie.
    m_LightData->m_HasCookie = m_LightData->m_Cookie.Dereference() != nullptr;
    m_LightData->Precalc();
    // The halo and flare come last because they read their colour, type and size from the block.
    UpdateHalo();
    UpdateFlare();
}

void Light::UpdateFlare()
{
    LightFlareService& flares = LightFlareService::Get();
    // A zero reference means no flare and is settled without asking the service.
    const bool hasFlare = m_Flare != 0 && flares.IsFlare(m_Flare);
    GameObject* owner = GetGameObjectPtr();
    if (!hasFlare || !GetEnabled() || owner == nullptr || !IsActive())
    {
        if (m_FlareHandle >= 0)
            flares.DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    // This may replace m_LightData, so the block is read only after it.
    EnsureTransformUpToDate(*this);
    if (m_FlareHandle < 0)
        m_FlareHandle = flares.AddFlare();
    // A negative handle counts as none, so the next update asks for an entry again.
    if (m_FlareHandle < 0)
        return;
    const ColorRGBAf color = HaloOrFlareColor(m_LightData->m_FinalColor);
    const RenderSettings* settings = GetRenderSettingsPtr();
    // The layer becomes a single bit: layer 8 gives 256. Shifting an unsigned 1 also covers layer
    // 31. Without render settings the strength is 1 and the fade speed 3.
    flares.SetFlare(m_FlareHandle, m_Flare, QueryComponent<Transform>(), m_LightData->m_Type == kLightDirectional,
                    color, int32_t(1u << owner->GetLayer()), 6,
                    settings != nullptr ? settings->GetFlareStrength() : 1.0f,
                    settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f);
}

void Light::UpdateHalo()
{
    const SharedLightData& data = *m_LightData;
    GameObject* owner = GetGameObjectPtr();
    // A light that may not show a halo gives its entry back at once, and the handle returns to 0
    // so that a later call registers a new one.
    if (!data.m_DrawHalo || !GetEnabled() || owner == nullptr || !IsActive())
    {
        if (m_HaloHandle != 0)
            GetHaloManager().DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    HaloManager& halos = GetHaloManager();
    if (m_HaloHandle == 0)
        m_HaloHandle = halos.AddHalo();
    ColorRGBAf color = HaloOrFlareColor(data.m_FinalColor);
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    // The strength goes through the curve for the colour in both colour spaces, while the size
    // below uses it directly.
    color *= LightLinearToGamma(strength);
    const bool area = data.m_Type == kLightRectangle || data.m_Type == kLightDisc;
    // With strength 0.5, a point light of range 10 gets a halo of size 5, and an area light of 2
    // by 6 gets 0.5 x 6 = 3.
    const float size = strength * (area ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.m_Range);
    halos.UpdateHalo(m_HaloHandle, QueryComponent<Transform>(), ColorRGBA32(color), 1u << owner->GetLayer(), size);
}

void Light::RecalculateColor(bool linearIntensity)
{
    UnshareLightData();
    m_LightData->UpdateFinalColor(linearIntensity);
    // The record is filled from the block, so the new colour has to be in place first.
    FillLightShaderRecord(*m_LightData);
}

// Calls the block's Precalc and not the light's own. The light's would run UpdateFlare, which
// calls EnsureTransformUpToDate, and for an unlinked light with a flare that leads back here
// without end.
void Light::OnTransformChanged()
{
    UnshareLightData();
    RefreshTransformData();
    m_LightData->Precalc();
}

void Light::EnsureTransformUpToDate(Light& light)
{
    LightManager* manager = GetLightManagerIfExists();
    // The manager does not track an unlinked light, so there is no up-to-date state to ask for and
    // the light is refreshed on every call.
    if (manager == nullptr || !light.m_ListNode.IsLinked())
    {
        light.OnTransformChanged();
        return;
    }
    if (!manager->IsTransformUpToDate(light))
        manager->HandleTransformChanges();
}

void Light::MarkChanged()
{
    // Without a manager there is nobody to tell, and this call does not create one.
    if (LightManager* manager = GetLightManagerIfExists())
        manager->NotifyLightChanged(*this);
}

// Unsharing comes before the write here and in the other setters; otherwise the new value would
// appear in a block that a cull result is still reading.
void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_LightData->m_Color = color;
    MarkChanged();
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_LightData->m_Intensity = std::max(intensity, 0.0f);
    MarkChanged();
    Precalc();
}

void Light::SetType(int type)
{
    UnshareLightData();
    m_LightData->m_Type = std::clamp(type, int(kLightSpot), int(kLightDisc));
    MarkChanged();
    Precalc();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    m_LightData->m_Range = std::max(range, 0.0f);
    MarkChanged();
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    // An angle of 200 becomes 179, for example. Only this field is adjusted here.
    m_LightData->m_SpotAngle = std::clamp(angle, 1.0f, 179.0f);
    MarkChanged();
    Precalc();
}

void Light::SetSpotAngleChecked(float angle)
{
    UnshareLightData();
    m_LightData->m_SpotAngle = angle;
    // Replaces the raw angle before the manager hears of the change: a not-a-number becomes 30
    // first, then the block's rules apply.
    CheckConsistency();
    MarkChanged();
    Precalc();
}

void Light::SetCullingMask(uint32_t mask)
{
    UnshareLightData();
    m_LightData->m_CullingMask = mask;
    // No Precalc here: the halo and flare take their layer from the game object and not from this
    // mask.
    MarkChanged();
}

void Light::SetRenderMode(LightRenderMode mode)
{
    UnshareLightData();
    m_LightData->m_RenderMode = mode;
    MarkChanged();
}

void Light::SetShadowType(int type)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_Type = type;
    MarkChanged();
}

void Light::SetShadowStrength(float strength)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_Strength = strength;
    MarkChanged();
}

void Light::SetCookie(PPtr<Texture> cookie)
{
    UnshareLightData();
    m_LightData->m_Cookie = cookie;
    // The texture details are refreshed before the notification, and Precalc afterwards sets the
    // has-cookie flag.
    m_LightData->UpdateCookieTextureInfo();
    MarkChanged();
    Precalc();
}

void Light::SetCookieSize(float size)
{
    UnshareLightData();
    m_LightData->m_CookieSize = size;
    // This checks the whole light, so fields other than the cookie size can be corrected too.
    CheckConsistency();
    MarkChanged();
    Precalc();
}

void Light::SetDrawHalo(bool draw)
{
    UnshareLightData();
    m_LightData->m_DrawHalo = draw;
    MarkChanged();
    // Refreshes the halo alone, without the rest of Precalc.
    UpdateHalo();
}

void Light::SetShadowBias(float bias)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_Bias = bias;
    MarkChanged();
}

void Light::SetShadowNormalBias(float bias)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_NormalBias = bias;
    MarkChanged();
}

void Light::SetShadowNearPlane(float nearPlane)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_NearPlane = nearPlane;
    MarkChanged();
}

void Light::SetColorTemperature(float kelvin)
{
    UnshareLightData();
    m_LightData->m_ColorTemperature = kelvin;
    MarkChanged();
    Precalc();
}

// The order of the Transfer and Align calls is the stored layout, so moving one changes the
// format.
template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    // Writing only reads the block and can leave it shared; reading and reference remapping may
    // change it.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        UnshareLightData();
    SharedLightData& d = *m_LightData;
    // The conversions from older versions below run only for this kind of read; other transfers
    // use the current field list.
    const bool safe = transfer.IsSafeBinaryRead();
    MathTransfer::Color color{d.m_Color};
    MathTransfer::BitField cullingMask{d.m_CullingMask};
    MathTransfer::Vector2 areaSize{d.m_AreaSize};
    MathTransfer::Vector4 sphere{d.m_BoundingSphereOverride};
    FlareRef flare{m_Flare};

    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    // The inner angle is derived from the outer one, so m_SpotAngle must already have been read.
    if (safe && transfer.StoredVersionAtMost(8))
        d.m_InnerSpotAngle = d.CalculateDefaultInnerSpotAngle();
    else
        transfer.Transfer(d.m_InnerSpotAngle, "m_InnerSpotAngle");
    // A stored spot angle of 30 gives a cookie size of 60.
    if (safe && transfer.StoredVersionAtMost(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(d.m_Cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    // Up to version 6 a single flag stood for the baking output; it is spread over the fields that
    // replaced it.
    if (safe && transfer.StoredVersionAtMost(6))
    {
        bool lightmapped = d.m_BakingOutput.isBaked;
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        d.m_BakingOutput.probeOcclusionLightIndex = -1;
        d.m_BakingOutput.occlusionMaskChannel = -1;
        if (lightmapped)
        {
            d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
            d.m_BakingOutput.isBaked = true;
        }
        else
        {
            d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
            d.m_BakingOutput.lightmapBakeMode.mixedLightingMode = 2;
            d.m_BakingOutput.isBaked = false;
        }
    }
    else
        transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    transfer.Transfer(flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(d.m_RenderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_LightShadowCasterMode, "m_LightShadowCasterMode");
    transfer.Transfer(areaSize, "m_AreaSize");
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    // The older data has no temperature, so it gets the same 6570 that CheckConsistency falls back
    // to, switched off.
    if (safe && transfer.StoredVersionAtMost(7))
    {
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = false;
    }
    else
    {
        transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
        transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    }
    transfer.Align();
    transfer.Transfer(sphere, "m_BoundingSphereOverride");
    transfer.Transfer(d.m_UseBoundingSphereOverride, "m_UseBoundingSphereOverride");
    transfer.Align();

    // Runs before the range conversion below, which needs the converted intensity; version 5 data
    // passes through both. A stored 0.5 becomes 1, and a linear project then applies the curve.
    if (safe && transfer.StoredVersionAtMost(5))
    {
        d.m_Intensity *= 2.0f;
        if (GetActiveColorSpace() == 1)
            d.m_Intensity = LightLinearToGamma(d.m_Intensity);
    }
    // The range becomes the distance d at which intensity / (1 + (d / half the longer side)^2)
    // falls to 0.005. Intensity 1 on a 2 by 1 rectangle gives sqrt(199) x 1, about 14.1. Zero is
    // handled apart because the root would be of -1.
    if (safe && transfer.StoredVersionAtMost(8) && d.m_Type == kLightRectangle)
        d.m_Range = d.m_Intensity == 0.0f
                        ? 0.0f
                        : std::sqrt(d.m_Intensity / 0.005f - 1.0f) * std::max(d.m_AreaSize.x, d.m_AreaSize.y) * 0.5f;
}

void RecalculateAllLightColors()
{
    if (!TypeOf<Light>()->IsRegistered())
        return;
    const bool linear = LightsUseLinearIntensity();
    std::vector<Object*> lights;
    // Searching all objects instead of the manager's list also reaches lights that are disabled or
    // not linked.
    Object::FindAllDerivedObjects(TypeOf<Light>(), lights);
    for (Object* object : lights)
        static_cast<Light*>(object)->RecalculateColor(linear);
}

void RegisterLightClass()
{
    // The early return also keeps the field renames from being registered twice.
    if (TypeOf<Light>()->IsRegistered())
        return;
    RegisterClass_Light();
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterFieldRename("Light", "m_Color", "m_ColorFilter");
}
