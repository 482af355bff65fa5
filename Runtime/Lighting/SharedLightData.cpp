/*
 * Builds, validates and frees the parameter block of one light, and works out the values that
 * rendering reads from it. A block starts with a count of 1, is duplicated by CreateCopy and is
 * destroyed by the Release that drops the last reference. The raw fields are public, so after
 * changing them a caller runs CheckConsistency to bring them into range and then Precalc to derive
 * colour, spot trigonometry, area range and shader record. Matrices and cookie information are
 * refreshed by calls of their own. The free functions at the end classify a light or convert
 * colours without changing a block.
 */
#include "Runtime/Lighting/SharedLightData.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Lighting/LightShaderParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    constexpr float kLightPi = 3.1415927f;
    constexpr float kLightRadToDeg = 360.0f / (2.0f * kLightPi);
    constexpr float kLightDegToRad = (2.0f * kLightPi) / 360.0f;
    // Length in floats of the shadow cull distance array. Allocation and copy both use it, so
    // SetLayerShadowCullDistances needs 32 readable floats from its caller.
    constexpr int kLightLayerCount = 32;
} // namespace

SharedLightData::SharedLightData(MemLabelId label) : m_Label(label) {}

// The count, the sphere override's vector and the two owned pointers are missing from the list, so
// they start from their in-class values: 1, zero and null. The body then duplicates the owned
// data; copying the pointers would make two destructors free the same memory.
SharedLightData::SharedLightData(const SharedLightData& other)
    : m_OwnerInstanceID(other.m_OwnerInstanceID), m_Color(other.m_Color), m_CullingMask(other.m_CullingMask),
      m_RenderingLayerMask(other.m_RenderingLayerMask), m_Type(other.m_Type), m_Intensity(other.m_Intensity),
      m_Range(other.m_Range), m_AreaSize(other.m_AreaSize), m_SpotAngle(other.m_SpotAngle),
      m_InnerSpotAngle(other.m_InnerSpotAngle), m_CookieSize(other.m_CookieSize),
      m_CotanHalfSpotAngle(other.m_CotanHalfSpotAngle), m_InvCosHalfSpotAngle(other.m_InvCosHalfSpotAngle),
      m_RenderMode(other.m_RenderMode), m_BakingOutput(other.m_BakingOutput), m_Lightmapping(other.m_Lightmapping),
      m_LightShadowCasterMode(other.m_LightShadowCasterMode), m_HasCookie(other.m_HasCookie),
      m_DrawHalo(other.m_DrawHalo), m_Cookie(other.m_Cookie), m_CookieInfo(other.m_CookieInfo),
      m_ColorTemperature(other.m_ColorTemperature), m_UseColorTemperature(other.m_UseColorTemperature),
      m_Shadows(other.m_Shadows), m_ShaderRecord(other.m_ShaderRecord), m_FinalColor(other.m_FinalColor),
      m_SecondColor(other.m_SecondColor), m_AreaBoundingRange(other.m_AreaBoundingRange),
      m_LightToWorld(other.m_LightToWorld), m_WorldToLight(other.m_WorldToLight), m_UseBoundingSphereOverride(false),
      m_BounceIntensity(other.m_BounceIntensity), m_Label(other.m_Label)
{
    SetLayerShadowCullDistances(other.m_LayerShadowCullDistances);
    // A source without a table leaves the copy without one too. The table is passed as non-const,
    // because the constness of the source block does not reach through its pointer.
    if (other.m_RenderEvents != nullptr)
        RenderingEvents::CopyConstruct(GetRenderEvents(), *other.m_RenderEvents);
}

SharedLightData::~SharedLightData()
{
    SetLayerShadowCullDistances(nullptr);
    if (m_RenderEvents != nullptr)
        KOLVI_DELETE(m_RenderEvents, kMemRenderer);
}

RenderingEvents& SharedLightData::GetRenderEvents()
{
    if (m_RenderEvents == nullptr)
        // Under a label of its own: a copy of the block changes its label after construction.
        m_RenderEvents = KOLVI_NEW(RenderingEvents, kMemRenderer)(kMemRenderer, kLightEventCount);
    return *m_RenderEvents;
}

void SharedLightData::ClearCommandBuffers()
{
    // Tests the pointer instead of calling GetRenderEvents, which would allocate a table just to
    // empty it.
    if (m_RenderEvents != nullptr)
        m_RenderEvents->RemoveAllCommandBuffers();
}

SharedLightData* SharedLightData::Create(MemLabelId label)
{
    // The caller owns the initial reference and gives it up with Release.
    return KOLVI_NEW(SharedLightData, label)(label);
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& source, MemLabelId label)
{
    // Takes the stricter of the class's alignment and the allocator's default, as placement new
    // does no aligning of its own.
    void* block = MemAlloc(sizeof(SharedLightData),
                           alignof(SharedLightData) > kDefaultMemoryAlignment ? alignof(SharedLightData)
                                                                              : kDefaultMemoryAlignment,
                           label, kAllocateOptionNone, __FILE__, __LINE__);
    SharedLightData* copy;
    try
    {
        copy = new (block) SharedLightData(source);
    }
    catch (...)
    {
        // When the constructor throws there is no object to destroy, so only the raw memory goes
        // back before the exception travels on.
        MemFree(block, label);
        throw;
    }
    copy->m_Label = label;
    return copy;
}

void SharedLightData::Release() const
{
    // fetch_sub returns the count before the decrement: of two holders the first sees 2 and
    // leaves, the second sees 1 and goes on to destroy. The acquire-release order makes the other
    // holders' earlier accesses finish before the destruction starts.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SharedLightData* self = const_cast<SharedLightData*>(this);
    // Read before the destructor runs, since the label lives inside the block being torn down and
    // MemFree still needs it.
    const MemLabelId label = m_Label;
    self->~SharedLightData();
    MemFree(self, label);
}

void SharedLightData::Reset()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_RenderingLayerMask = 1;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    // Depends on the spot angle assigned just above.
    m_InnerSpotAngle = CalculateDefaultInnerSpotAngle();
    m_CookieSize = 10.0f;
    // Same formulas as in Precalc, so the trigonometry matches the 30 degree cone at once. The
    // shader record is not touched here and keeps its old content until Precalc runs.
    const float half = m_SpotAngle * kLightDegToRad * 0.5f;
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = kLightBakeRealtime;
    m_LightShadowCasterMode = 0;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_Shadows = ShadowSettings();
    m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_SecondColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_UseBoundingSphereOverride = false;
    m_BoundingSphereOverride = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    m_BounceIntensity = 1.0f;
    SetLayerShadowCullDistances(nullptr);
    UpdateAreaBoundingRange();
}

// Scales the tangent of the half angle, not the angle itself. For 30 degrees, tan 15 is 0.26795,
// times 0.71875 gives 0.19259, whose arctangent is 10.9 degrees; doubled, that is about 21.8.
float SharedLightData::CalculateDefaultInnerSpotAngle() const
{
    const float halfRadians = m_SpotAngle * kLightDegToRad * 0.5f;
    return 2.0f * std::atan(0.71875f * std::tan(halfRadians)) * kLightRadToDeg;
}

void SharedLightData::CheckConsistency()
{
    // Point lights keep only cube cookies and the other types only non-cube ones. Just the
    // reference is dropped: m_HasCookie and m_CookieInfo are not updated here.
    if (Texture* cookie = m_Cookie.Dereference())
    {
        const bool cube = cookie->GetDimension() == kTexDimCUBE;
        if (m_Type == kLightPoint)
        {
            if (!cube)
                m_Cookie = PPtr<Texture>();
        }
        else if (cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", m_OwnerInstanceID);
            m_Cookie = PPtr<Texture>();
        }
    }
    // Has to precede the disc rule below: a stored type of 9 becomes 4, a disc, and is then forced
    // to baked.
    m_Type = std::clamp<int32_t>(m_Type, kLightSpot, kLightDisc);
    // The valid values are 1, 2 and 4, so a plain range clamp would let 3 through.
    if (m_Lightmapping != kLightBakeMixed && m_Lightmapping != kLightBakeBaked && m_Lightmapping != kLightBakeRealtime)
        m_Lightmapping = kLightBakeRealtime;
    if (m_Type == kLightDisc)
        m_Lightmapping = kLightBakeBaked;
    // Each test is written so that a NaN passes through unchanged.
    if (m_Range < 0.0f)
        m_Range = 0.0f;
    if (m_Intensity < 0.0f)
        m_Intensity = 0.0f;
    if (m_AreaSize.x < 0.0f)
        m_AreaSize.x = 0.0f;
    if (m_AreaSize.y < 0.0f)
        m_AreaSize.y = 0.0f;
    // The outer angle is limited first because it is the upper bound of the inner one. Staying
    // within 1 to 179 also keeps the half angle off 0 and 90 degrees, where Precalc's divisions by
    // sine and cosine break down.
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (m_SpotAngle < 1.0f)
        m_SpotAngle = 1.0f;
    if (m_InnerSpotAngle > m_SpotAngle)
        m_InnerSpotAngle = m_SpotAngle;
    if (m_InnerSpotAngle < 0.0f)
        m_InnerSpotAngle = 0.0f;
    if (m_CookieSize < 0.0f)
        m_CookieSize = 0.0f;
    if (m_Shadows.m_Bias < 0.0f)
        m_Shadows.m_Bias = 0.0f;
    if (m_Shadows.m_Bias > 10.0f)
        m_Shadows.m_Bias = 10.0f;
    if (m_Shadows.m_NormalBias < 0.0f)
        m_Shadows.m_NormalBias = 0.0f;
    if (m_Shadows.m_NormalBias > 3.0f)
        m_Shadows.m_NormalBias = 3.0f;
    // The lowest near plane is 1% of the range, capped at 0.1: range 5 gives 0.05, range 50 gives
    // 0.1 and range 0 gives 0. It reads the range after its clamp, so the limit cannot turn
    // negative.
    const float nearLow = std::min(m_Range * 0.01f, 0.1f);
    if (m_Shadows.m_NearPlane < nearLow)
        m_Shadows.m_NearPlane = nearLow;
    else if (m_Shadows.m_NearPlane > 10.0f)
        m_Shadows.m_NearPlane = 10.0f;
    if (m_Shadows.m_Strength < 0.0f)
        m_Shadows.m_Strength = 0.0f;
    if (m_Shadows.m_Strength > 1.0f)
        m_Shadows.m_Strength = 1.0f;
    if (m_BounceIntensity < 0.0f)
        m_BounceIntensity = 0.0f;
}

// The modes differ in where the intensity enters. For grey 0.5 at intensity 2, linear mode
// converts first and gives about 0.428, while the other converts the product 1.0 and gives 1.
// Colour temperature counts only in linear mode. Alpha is scaled by intensity but not
// gamma-converted.
void SharedLightData::UpdateFinalColor(bool useLinearIntensity)
{
    if (useLinearIntensity)
    {
        const ColorRGBAf t =
            m_UseColorTemperature ? CorrelatedColorTemperatureToRGB(m_ColorTemperature) : ColorRGBAf(1, 1, 1, 1);
        m_FinalColor = ColorRGBAf(GammaToLinearSpace(m_Color.r) * t.r * m_Intensity,
                                  GammaToLinearSpace(m_Color.g) * t.g * m_Intensity,
                                  GammaToLinearSpace(m_Color.b) * t.b * m_Intensity, m_Color.a * t.a * m_Intensity);
    }
    else
    {
        m_FinalColor =
            ColorRGBAf(GammaToLinearSpace(m_Color.r * m_Intensity), GammaToLinearSpace(m_Color.g * m_Intensity),
                       GammaToLinearSpace(m_Color.b * m_Intensity), m_Color.a * m_Intensity);
    }
}

// Does no clamping, so CheckConsistency belongs before it: a spot angle of 0 would divide by sin
// 0.
void SharedLightData::Precalc()
{
    UpdateFinalColor(LightsUseLinearIntensity());
    const float half = m_SpotAngle * kLightDegToRad * 0.5f;
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    // The record of an area light carries the bounding range, so that goes first.
    UpdateAreaBoundingRange();
    FillLightShaderRecord(*this);
}

// Adds half the diagonal for a rectangle (range 4, size 3 x 4: 4 + 2.5 = 6.5) and half of x alone
// for a disc. Other types keep the old value, which GetBoundingRange does not read for them.
void SharedLightData::UpdateAreaBoundingRange()
{
    if (m_Type == kLightRectangle)
        m_AreaBoundingRange = m_Range + 0.5f * std::sqrt(m_AreaSize.x * m_AreaSize.x + m_AreaSize.y * m_AreaSize.y);
    else if (m_Type == kLightDisc)
        m_AreaBoundingRange = m_Range + 0.5f * m_AreaSize.x;
}

void SharedLightData::SetMatrices(const Vector3f& position, const Quaternionf& rotation)
{
    m_LightToWorld.SetTR(position, rotation);
    m_WorldToLight.SetTRInverse(position, rotation);
}

void SharedLightData::UpdateMatrices(Transform& transform)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    SetMatrices(position, rotation);
}

Vector3f SharedLightData::GetWorldForward() const
{
    // Column 2 is where local z ends up. SetMatrices puts in no scale, so a unit quaternion gives
    // a unit vector.
    return Vector3f(m_LightToWorld.Get(0, 2), m_LightToWorld.Get(1, 2), m_LightToWorld.Get(2, 2));
}

void SharedLightData::UpdateCookieTextureInfo()
{
    // Cleared first, so that a missing cookie leaves size 0 and no dimension instead of the
    // previous texture's data.
    m_CookieInfo = LightCookieInfo();
    if (Texture* cookie = m_Cookie.Dereference())
    {
        m_CookieInfo.textureID = cookie->GetTextureID();
        m_CookieInfo.dimension = cookie->GetDimension();
        m_CookieInfo.width = cookie->GetDataWidth();
        m_CookieInfo.height = cookie->GetDataHeight();
    }
}

void SharedLightData::SetLayerShadowCullDistances(const float* distances)
{
    if (distances == nullptr)
    {
        if (m_LayerShadowCullDistances != nullptr)
            KOLVI_FREE(m_Label, m_LayerShadowCullDistances);
        m_LayerShadowCullDistances = nullptr;
        return;
    }
    // An existing array is overwritten in place, so a pointer handed out earlier stays valid until
    // null is passed or the block is destroyed.
    if (m_LayerShadowCullDistances == nullptr)
        m_LayerShadowCullDistances = static_cast<float*>(KOLVI_MALLOC(m_Label, sizeof(float) * kLightLayerCount));
    std::memcpy(m_LayerShadowCullDistances, distances, sizeof(float) * kLightLayerCount);
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // Planckian locus in CIE 1960 (u, v) (rational approximation), to xyY with Y = 1, to
    // linear sRGB primaries; normalised so that the brightest channel is 1.
    const double t = std::clamp<double>(kelvin, 1000.0, 40000.0);
    const double u =
        (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) / (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    const double v =
        (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) / (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    const double d = 2.0 * u - 8.0 * v + 4.0;
    const double x = 3.0 * u / d;
    const double y = 2.0 * v / d;
    // With Y = 1, X and Z are x/y and z/y, and the middle constant of each row below is the Y
    // coefficient on its own.
    const double X = x / y;
    const double Z = (1.0 - x - y) / y;
    double r = 3.2404542 * X - 1.5371385 - 0.4985314 * Z;
    double g = -0.9692660 * X + 1.8760108 + 0.0415560 * Z;
    double b = 0.0556434 * X - 0.2040259 + 1.0572252 * Z;
    // Warm colours can leave the sRGB gamut: at 1000 K blue comes out near -0.09. Negative
    // channels are cut to 0 before scaling.
    r = std::max(r, 0.0);
    g = std::max(g, 0.0);
    b = std::max(b, 0.0);
    const double peak = std::max({r, g, b});
    if (peak <= 0.0)
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    return ColorRGBAf(float(r / peak), float(g / peak), float(b / peak), 1.0f);
}

int GetLightBakeClass(const SharedLightData& light)
{
    if (light.m_Type == kLightDisc)
        return 2;
    const LightBakingOutput& output = light.m_BakingOutput;
    // A stored type counts only once isBaked is set: type 2 on an unbaked light is treated as 4
    // and ends in class 0. The rectangle rule follows, so it overrides this result.
    int bakeType = output.isBaked ? output.lightmapBakeMode.lightmapBakeType : int(kLightBakeRealtime);
    if (light.m_Type == kLightRectangle && !RealtimeAreaLightsEnabled())
        bakeType = kLightBakeBaked;
    if (bakeType == kLightBakeBaked)
        return 2;
    if (bakeType == kLightBakeMixed && output.lightmapBakeMode.mixedLightingMode == 1)
        return 1;
    return 0;
}

bool IsLightEffective(const SharedLightData& light)
{
    // The comparisons are negated so that a NaN counts as effective; written as >= they would
    // reject it. A value equal to the limit passes.
    if (light.m_Type == kLightPoint)
        return !(light.m_Range < 1e-8f);
    if (light.m_Type == kLightSpot)
        return !(light.m_Range < 0.001f) && !(light.m_SpotAngle < 0.001f);
    return true;
}

float LightLinearToGamma(float x)
{
    // The negated test also catches NaN, which is handed back unchanged.
    if (!(x > 0.0f))
        return x != x ? x : 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    // A branch of its own keeps full white at exactly 1, free of rounding in the power formulas.
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}
