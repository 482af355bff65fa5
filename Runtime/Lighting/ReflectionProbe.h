#pragma once
// ReflectionProbe: a component that supplies the renderers inside its box with a cubemap to
// reflect: a baked texture stored with the scene, a custom cube texture, or (realtime) one
// the ReflectionProbes manager renders from the probe's position. An enabled probe on an
// active game object is in the manager's list; the manager publishes its box and texture
// to culling and to the render loops' per-object probe sampling.
//
// Threading: main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;
class Texture;

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

class ReflectionProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS(ReflectionProbe, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The texture renderers sample (instance ID, 0 none): custom probes their cube texture,
    // realtime probes their finished capture (else the baked texture), baked probes the
    // baked texture.
    int32_t GetTexture() const;
    // The HDR decode values of that texture times the intensity multiplier.
    Vector4f GetTextureDecodeValues() const;
    Vector3f GetWorldCenter() const;
    Vector3f GetExtents() const { return Abs(m_BoxSize) * 0.5f; }

    int GetMode() const { return m_Mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    int GetResolution() const { return m_Resolution; }
    int GetImportance() const { return m_Importance; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    bool GetHDR() const { return m_HDR; }

    void SetMode(int mode) { m_Mode = mode; }
    void SetRefreshMode(int mode) { m_RefreshMode = mode; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    void SetResolution(int resolution) { m_Resolution = resolution; }
    // Stored as given; the consistency check brings them into range.
    void SetNearClip(float value) { m_NearClip = value; }
    void SetFarClip(float value) { m_FarClip = value; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    void SetImportance(int value) { m_Importance = int16_t(value); }
    float GetShadowDistance() const { return m_ShadowDistance; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    float GetBlendDistance() const { return m_BlendDistance; }
    void SetBakedTexture(PPtr<Texture> texture) { m_BakedTexture = texture; }
    void SetCustomBakedTexture(PPtr<Texture> texture) { m_CustomBakedTexture = texture; }

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetHDR(bool value) { m_HDR = value; }

    // Asks the manager for a refresh (see ReflectionProbes::RequestRefresh); the render ID.
    int32_t RequestRefresh(int timeSlicing, int32_t targetTexture, bool force);

    // The realtime texture finished captures are copied into (made on first use; null when
    // it cannot be made). The probe owns it.
    RenderTexture* GetOrCreateRealtimeTexture();
    RenderTexture* GetRealtimeTexture() const;
    void MarkRealtimeTextureFinished() { m_HasRealtimeTexture = true; }
    bool HasRealtimeTexture() const { return m_HasRealtimeTexture; }
    // Destroys the realtime texture; the culling entry goes back to the probe's other texture.
    void ReleaseRealtimeTexture();

    // The manager's bookkeeping.
    bool refreshPending = false;
    int32_t cullingIndex = -1;
    int32_t renderID = -1;
    // The instance ID of a render texture a requester wants the capture in (0 none).
    int32_t targetTexture = 0;
    struct ReflectionProbeRenderData* inFlight = nullptr;

  private:
    int32_t m_Type = 0;
    int32_t m_Mode = kReflectionProbeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = 0;
    int32_t m_Resolution = 128;
    int32_t m_UpdateFrequency = 0;
    Vector3f m_BoxSize{10, 10, 10};
    Vector3f m_BoxOffset{0, 0, 0};
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0.0f};
    uint32_t m_CullingMask = ~0u;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
    int16_t m_Importance = 1;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    // Runtime state.
    PPtr<RenderTexture> m_RealtimeTexture;
    bool m_HasRealtimeTexture = false;
};

void RegisterReflectionProbeClass();
