#pragma once
// SharedLightData: every parameter of one light in a reference-counted block, read by
// everything that culls or renders the light (light culling, forward light lists, shader
// parameters) instead of the Light component, so that a frame's culling results can hold a
// light's values while the component stays editable. The block also keeps what is derived
// from the stored values (spot trigonometry, area bounding range, final colour, the
// shader record, the light's matrices) so that worker threads find it precomputed.
//
// Storage: allocated with the owner's memory label, 16-byte aligned (Create), freed by the
// holder that drops the last reference (Release). The layer shadow cull distances are an
// owned array of 32 floats, null when unset.
// Threading: written on the main thread only, by an owner that holds the only reference
// (the owner copies the block first when it is shared). Readers on worker threads hold a
// reference; the count is the only atomic field.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>

class Texture;
class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightRectangle = 3,
    kLightDisc = 4,
};

enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightShadowType : int32_t
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

// Stored bake types of "m_Lightmapping" and "lightmapBakeType".
enum LightmapBakeType : int32_t
{
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
    kLightBakeRealtime = 4,
};

struct ShadowSettings
{
    int32_t m_Type = kShadowNone;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
    bool m_UseCullingMatrixOverride = false;
    Matrix4x4f m_CullingMatrixOverride;

    static const char* GetTypeString() { return "ShadowSettings"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct LightmapBakeMode
{
    int32_t lightmapBakeType = kLightBakeRealtime;
    int32_t mixedLightingMode = 2;

    static const char* GetTypeString() { return "LightmapBakeMode"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;

    static const char* GetTypeString() { return "LightBakingOutput"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The per-light shader constants (16 floats), filled by FillLightShaderRecord.
struct LightShaderRecord
{
    Vector4f positionOrDirection{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f spotDirection{1.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = -1.0f;
    int32_t type = kLightPoint;
};

// What the cookie texture reports about itself.
struct LightCookieInfo
{
    TextureID textureID;
    TextureDimension dimension = kTexDimNone;
    int32_t width = 0;
    int32_t height = 0;
};

class RenderingEvents;

class alignas(16) SharedLightData
{
  public:
    explicit SharedLightData(MemLabelId label);
    // A copy owned by one holder: every field except that the count is 1, the cull
    // distances get an array of their own and the bounding-sphere override is off.
    SharedLightData(const SharedLightData& other);
    SharedLightData& operator=(const SharedLightData&) = delete;
    ~SharedLightData();

    // --- Ownership ---
    static SharedLightData* Create(MemLabelId label);
    static SharedLightData* CreateCopy(const SharedLightData& source, MemLabelId label);
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the thread that takes the count from 1 to 0 frees the block.
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    // --- Command buffers (light events) ---
    // The table of the light's events (made on first use; main thread). A copy of the block
    // takes over the source's buffers, and the source keeps private copies of them.
    RenderingEvents& GetRenderEvents();
    // Null while no buffer was ever attached.
    RenderingEvents* GetRenderEventsIfAny() const { return m_RenderEvents; }
    // Detaches the buffers of every light event (the owner's cleanup); the events stay.
    void ClearCommandBuffers();

    // --- Operations ---
    // The reset values (leaves the cookie, the baking output and the matrices alone).
    void Reset();
    // Validates and clamps the stored values; drops cookies of the wrong kind.
    void CheckConsistency();
    // Final colour, spot trigonometry, area range, then the shader record (which reads them).
    void Precalc();
    void UpdateFinalColor(bool useLinearIntensity);
    // Light-to-world and world-to-light of the transform, position and rotation only.
    void UpdateMatrices(Transform& transform);
    void SetMatrices(const Vector3f& position, const Quaternionf& rotation);
    void UpdateCookieTextureInfo();
    // Copies 32 floats (allocating on first use); null frees the array.
    void SetLayerShadowCullDistances(const float* distances);
    const float* GetLayerShadowCullDistances() const { return m_LayerShadowCullDistances; }
    float CalculateDefaultInnerSpotAngle() const;

    // --- Derived values ---
    Vector3f GetWorldPosition() const { return m_LightToWorld.GetPosition(); }
    // The light's forward axis in world space (local +z).
    Vector3f GetWorldForward() const;
    // Area bounding range for area lights, the range for the others.
    float GetBoundingRange() const
    {
        return (m_Type == kLightRectangle || m_Type == kLightDisc) ? m_AreaBoundingRange : m_Range;
    }
    // intensity x (0.3 r + 0.59 g + 0.11 b) of the stored colour.
    float GetLuminance() const { return m_Intensity * m_Color.GreyScaleValue(); }

    // --- Stored fields (the Light component transfers them) ---
    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_RenderingLayerMask = 1;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize{1.0f, 1.0f};
    float m_SpotAngle = 30.0f;
    float m_InnerSpotAngle = 21.80208f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 3.7320508f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int32_t m_RenderMode = kLightRenderModeAuto;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping = kLightBakeRealtime;
    int32_t m_LightShadowCasterMode = 0;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    PPtr<Texture> m_Cookie;
    LightCookieInfo m_CookieInfo;
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;
    ShadowSettings m_Shadows;
    LightShaderRecord m_ShaderRecord;
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_SecondColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_AreaBoundingRange = 0.0f;
    Matrix4x4f m_LightToWorld;
    Matrix4x4f m_WorldToLight;
    bool m_UseBoundingSphereOverride = false;
    Vector4f m_BoundingSphereOverride{0.0f, 0.0f, 0.0f, 0.0f};
    float m_BounceIntensity = 1.0f;

  private:
    void UpdateAreaBoundingRange();

    MemLabelId m_Label;
    mutable std::atomic<int> m_RefCount{1};
    float* m_LayerShadowCullDistances = nullptr;
    // The light's command buffers by light event, made when first asked for.
    RenderingEvents* m_RenderEvents = nullptr;
};

// The colour of a black body at the given temperature in kelvin (clamped to 1000..40000),
// as linear RGB scaled so that the largest channel is 1; alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);

// The light's bake class: 2 for disc lights and fully baked lights (and rectangle lights
// while realtime area lights are off), 1 for mixed lights with mixed lighting mode 1, 0
// otherwise. A bake type counts as realtime while the light is not baked.
int GetLightBakeClass(const SharedLightData& light);
// False for a point light of range below 1e-8 and a spot light of range or angle below
// 0.001.
bool IsLightEffective(const SharedLightData& light);

// Linear-to-gamma encoding of one channel as lights use it: 0 for x <= 0, 12.92 x up to
// 0.0031308, 1.055 x^(1/2.4) - 0.055 below 1, exactly 1 at 1 and x^0.45454547 above.
float LightLinearToGamma(float x);

// Whether the project's graphics settings ask lights to take linear intensity; false
// while there are no graphics settings.
bool LightsUseLinearIntensity();
// Whether rectangle area lights count as realtime (false unless the settings say so).
bool RealtimeAreaLightsEnabled();

template <class TransferFunction> void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_CustomResolution, "m_CustomResolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
    transfer.Transfer(m_NearPlane, "m_NearPlane");
    MathTransfer::Matrix cullingMatrix{m_CullingMatrixOverride};
    transfer.Transfer(cullingMatrix, "m_CullingMatrixOverride");
    transfer.Transfer(m_UseCullingMatrixOverride, "m_UseCullingMatrixOverride");
    transfer.Align();
}

template <class TransferFunction> void LightmapBakeMode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lightmapBakeType, "lightmapBakeType");
    transfer.Transfer(mixedLightingMode, "mixedLightingMode");
}

// Version 2. Data of version 1 kept one "lightmapBakeMask" of bits instead.
template <class TransferFunction> void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
    {
        int32_t mask = 0;
        transfer.Transfer(mask, "lightmapBakeMask");
        probeOcclusionLightIndex = -1;
        occlusionMaskChannel = -1;
        lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
        isBaked = false;
        if (mask & 1)
        {
            if (mask & (1 << 17))
            {
                lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
                lightmapBakeMode.mixedLightingMode = 0;
            }
            isBaked = true;
        }
        else if (mask & 2)
        {
            lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
            isBaked = true;
        }
        else if (mask & (4 | 8))
        {
            lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
            lightmapBakeMode.mixedLightingMode = (mask & 4) ? 1 : 2;
            isBaked = true;
        }
        return;
    }
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmapBakeMode, "lightmapBakeMode");
    transfer.Transfer(isBaked, "isBaked");
    transfer.Align();
}
