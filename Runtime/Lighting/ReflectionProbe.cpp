/*
 * Holds a probe's settings and decides which cubemap its renderers reflect. Loaded or edited
 * values are clamped, and a realtime probe that refreshes on awake is queued with the
 * ReflectionProbes manager. The manager keeps the list of probes and handles refresh requests,
 * while the probe owns the realtime texture and the flag saying it holds a finished capture.
 * Texture lookup depends on that flag, so a texture that exists but is not yet filled is not
 * handed out. Leaving the manager's list destroys the realtime texture.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS(ReflectionProbe, "ReflectionProbe", 215)
IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

namespace
{
    // The stored enumeration fields carry this meta flag.
    const TransferMetaFlags kEnumFieldFlag = TransferMetaFlags(1u << 23);

    // Follows the sRGB curve up to 1 and a plain power of 1/2.2 above it, because an intensity may
    // exceed 1. Zero and negative input give 0. For example 0.5 becomes about 0.735, 1 stays
    // exactly 1, and 4 becomes about 1.88.
    float LinearToGammaIntensity(float v)
    {
        if (v <= 0.0f)
            return 0.0f;
        if (v <= 0.0031308f)
            return 12.92f * v;
        if (v < 1.0f)
            return 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
        if (v == 1.0f)
            return 1.0f;
        return std::pow(v, 0.45454547f);
    }
} // namespace

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// These defaults repeat the member initialisers in the header, so a change to one belongs in both.
void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = 0;
    m_Mode = kReflectionProbeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = 0;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10, 10, 10);
    m_BoxOffset = Vector3f(0, 0, 0);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.19215687f, 0.3019608f, 0.4745098f, 0.0f);
    m_CullingMask = ~0u;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
    renderID = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // The near plane is settled first because the far plane is clamped against it: near 0 and far
    // 0.005 become 0.01 and 0.01001.
    m_NearClip = std::max(m_NearClip, 0.01f);
    m_FarClip = std::max(m_FarClip, m_NearClip + 0.00001f);
    m_ShadowDistance = std::max(m_ShadowDistance, 0.0f);
    m_IntensityMultiplier = std::max(m_IntensityMultiplier, 0.0f);
    m_BlendDistance = std::max(m_BlendDistance, 0.0f);
    // The explicit template argument is needed because the literal 0 is an int and std::max takes
    // two values of one type.
    m_Importance = std::max<int16_t>(m_Importance, 0);
    // Checked in custom mode only, so a texture of another shape assigned in a different mode
    // stays until a check runs with the mode set to custom. An empty reference is accepted.
    if (m_Mode == kReflectionProbeCustom)
    {
        Texture* custom = m_CustomBakedTexture;
        if (custom != nullptr && custom->GetDimension() != kTexDimCUBE)
        {
            LogStringOnce(Format("Cannot assign a custom reflection texture to Reflection Probe \"%s\". The Texture "
                                 "Shape of the source texture must be \"Cube\".",
                                 GetName())
                              .c_str(),
                          1);
            m_CustomBakedTexture = PPtr<Texture>();
        }
    }
}

// The order and names of these calls define the stored layout, so a field added, moved or renamed
// here changes the format.
template <class TransferFunction> void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type", kEnumFieldFlag);
    transfer.Transfer(m_Mode, "m_Mode", kEnumFieldFlag);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kEnumFieldFlag);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", kEnumFieldFlag);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", kEnumFieldFlag);
    MathTransfer::Vector3 boxSize{m_BoxSize}, boxOffset{m_BoxOffset};
    transfer.Transfer(boxSize, "m_BoxSize");
    transfer.Transfer(boxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    MathTransfer::Color background{m_BackGroundColor};
    transfer.Transfer(background, "m_BackGroundColor");
    MathTransfer::BitField cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    // Restores the stream's alignment after the 16-bit importance, before the texture references.
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Version 1 data holds a linear intensity, which is converted once the field has been read: a
    // stored 2 becomes about 1.37. Newer data must skip this, or the curve would be applied twice.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
        m_IntensityMultiplier = LinearToGammaIntensity(m_IntensityMultiplier);
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_Mode != kReflectionProbeRealtime)
        return;
    // The other refresh modes queue nothing here.
    if (m_RefreshMode == kReflectionProbeRefreshOnAwake)
        if (ReflectionProbes* manager = GetReflectionProbes())
            manager->ScheduleFullRefresh(*this);
    // Without a graphics device the support question can't be answered, so the setting is kept.
    // Otherwise the serialized field itself is switched off, and a later save writes it that way.
    if (m_HDR && HasGfxDevice() && !IsFloatFormat(GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR)))
    {
        WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.", GetInstanceID());
        m_HDR = false;
    }
}

// With no manager nothing is queued and the current render ID comes back, which is -1 after Reset.
int32_t ReflectionProbe::RequestRefresh(int timeSlicing, int32_t target, bool force)
{
    ReflectionProbes* manager = GetReflectionProbes();
    return manager != nullptr ? manager->RequestRefresh(*this, timeSlicing, target, force) : renderID;
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->AddProbe(*this);
}

// The manager goes first, while the probe's realtime texture and inFlight pointer are still set,
// since the release clears both. The release also runs when there is no manager.
void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->RemoveProbe(*this);
    ReleaseRealtimeTexture();
}

int32_t ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeCustom:
        return m_CustomBakedTexture.GetInstanceID();
    case kReflectionProbeRealtime:
    {
        // A requester's texture takes precedence, but its ID can outlive the object, hence the
        // lookup before it is returned.
        if (targetTexture != 0 && Object::IDToPointer(targetTexture) != nullptr)
            return targetTexture;
        // Tests the finished flag rather than the texture, which is created before a capture has
        // been copied into it. Until then the baked texture stands in.
        return m_HasRealtimeTexture ? m_RealtimeTexture.GetInstanceID() : m_BakedTexture.GetInstanceID();
    }
    case kReflectionProbeBaked:
        return m_BakedTexture.GetInstanceID();
    default:
        ErrorStringObject(Format("Unknown probe mode: %d", m_Mode).c_str(), GetInstanceID());
        return 0;
    }
}

Vector4f ReflectionProbe::GetTextureDecodeValues() const
{
    PPtr<Texture> texture(GetTexture());
    const Texture* resolved = texture;
    float values[4];
    // The global qualifier is required because this method's own name hides the free function.
    // With no texture, the intensity multiplier plays no part.
    if (resolved == nullptr)
        ::GetTextureDecodeValues(0, 0, values);
    else
        GetTextureDecodeValuesWithIntensity(resolved, m_IntensityMultiplier, values);
    return Vector4f(values[0], values[1], values[2], values[3]);
}

// The offset is added in world axes, so the object's rotation and scale don't affect it: position
// (1, 2, 3) with offset (0, 1, 0) gives (1, 3, 3). Without a transform the offset alone is the
// centre.
Vector3f ReflectionProbe::GetWorldCenter() const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? const_cast<Transform*>(transform)->GetPosition() : Vector3f::zero;
    return position + m_BoxOffset;
}

RenderTexture* ReflectionProbe::GetOrCreateRealtimeTexture()
{
    if (RenderTexture* existing = m_RealtimeTexture)
        return existing;
    // Support is tested again because SetHDR can turn the setting back on after loading. The
    // result applies at creation only; an existing texture keeps its format until it is released.
    const bool hdr = m_HDR && HasGfxDevice() && IsFloatFormat(GetGraphicsCaps().GetDefaultFormat(kDefaultFormatHDR));
    RenderTexture* texture = MakeReflectionProbeTexture(*this, hdr, DeviceRendersCubeMipLevels());
    m_RealtimeTexture = texture;
    return texture;
}

RenderTexture* ReflectionProbe::GetRealtimeTexture() const
{
    return m_RealtimeTexture;
}

// Can be called repeatedly or with no texture. The flag is cleared along with the reference, so
// GetTexture falls back to the baked texture. The inFlight pointer is only dropped here, not
// freed.
void ReflectionProbe::ReleaseRealtimeTexture()
{
    if (RenderTexture* texture = m_RealtimeTexture)
        Object::DestroyAndFree(texture);
    m_RealtimeTexture = PPtr<RenderTexture>();
    m_HasRealtimeTexture = false;
    inFlight = nullptr;
}

void RegisterReflectionProbeClass()
{
    // The guard lets callers register repeatedly, as a test fixture does in each SetUp.
    if (!TypeOf<ReflectionProbe>()->IsRegistered())
        RegisterClass_ReflectionProbe();
}
