/*
 * Converts lights into the form the GI kit takes and computes the key of a visible light. A light
 * comes either from a baking record, whose values are mostly copied, or from the scene's shared
 * light data, whose colour and angles are converted first.
 */
#include "Runtime/GI/GILights.h"

#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Math/Quaternion.h"

#include <cstring>

namespace
{
    constexpr float kGIDegreesToRadians = 2.0f * 3.1415927f / 360.0f;
} // namespace

// Returns false and leaves out untouched when the intensity is 0 or the type is outside 0 to 3, so
// the table lookup below stays in range.
bool KitLightFromRecord(const GILightRecord& record, GIKitLight& out)
{
    const float intensity = record.indirectColor[3];
    if (intensity == 0.0f || record.type < 0 || record.type > 3)
        return false;
    // The record's 0 directional, 1 point, 2 spot, 3 area.
    static const int32_t kTypes[4] = {kLightDirectional, kLightPoint, kLightSpot, kLightRectangle};
    out = GIKitLight();
    out.type = kTypes[record.type];
    const Quaternionf rotation(record.orientation[0], record.orientation[1], record.orientation[2],
                               record.orientation[3]);
    const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    for (int c = 0; c < 3; ++c)
    {
        out.position[c] = record.position[c];
        out.direction[c] = forward[c];
        // The fourth component of the indirect colour is its intensity and is multiplied in here,
        // which is why the alpha written below is simply 1.
        out.colour[c] = record.indirectColor[c] * intensity;
    }
    out.colour[3] = 1.0f;
    out.range = record.range;
    out.spotAngle = record.coneAngle;
    out.innerSpotAngle = record.innerConeAngle;
    // The extra word is the record's bits as they stand.
    static_assert(sizeof(out.extra) == sizeof(record.shape0), "one word");
    std::memcpy(&out.extra, &record.shape0, sizeof(out.extra));
    out.falloffModel = record.falloff;
    return true;
}

GIKitLight KitLightFromVisibleLight(const SharedLightData& light, bool linearIntensity)
{
    GIKitLight out;
    out.type = light.m_Type;
    const Vector3f position = light.GetWorldPosition();
    // A point light shines in every direction, so its direction is zero.
    const Vector3f forward = light.m_Type == kLightPoint ? Vector3f(0, 0, 0) : light.GetWorldForward();
    for (int c = 0; c < 3; ++c)
    {
        out.position[c] = position[c];
        out.direction[c] = forward[c];
    }
    const float bounce = light.m_BounceIntensity;
    if (linearIntensity)
    {
        out.colour[0] = light.m_FinalColor.r * bounce;
        out.colour[1] = light.m_FinalColor.g * bounce;
        out.colour[2] = light.m_FinalColor.b * bounce;
        out.colour[3] = light.m_FinalColor.a * bounce;
    }
    else
    {
        // The product is converted as a whole: intensity 2 times 0.5 is 1 and stays 1, whereas
        // converting the colour first would give 0.428. Alpha is not converted.
        out.colour[0] = GIGammaToLinear(light.m_Intensity * light.m_Color.r * bounce);
        out.colour[1] = GIGammaToLinear(light.m_Intensity * light.m_Color.g * bounce);
        out.colour[2] = GIGammaToLinear(light.m_Intensity * light.m_Color.b * bounce);
        out.colour[3] = light.m_Intensity * light.m_Color.a * bounce;
    }
    out.range = light.GetBoundingRange();
    // The angles are turned from degrees into radians, so 90 becomes about 1.571. Other types keep
    // the defaults of GIKitLight.
    if (light.m_Type == kLightSpot)
    {
        out.spotAngle = light.m_SpotAngle * kGIDegreesToRadians;
        out.innerSpotAngle = light.CalculateDefaultInnerSpotAngle() * kGIDegreesToRadians;
    }
    out.extra = 0;
    out.falloffModel = 3;
    return out;
}

// Extends the light's hash with its bake type and mixed mode, so a change of either gives a new
// key even if the light itself is unchanged.
Hash128 VisibleLightKey(const SharedLightData& light, bool realtimeAreaLights)
{
    const LightBakingOutput& baking = light.m_BakingOutput;
    int32_t bakeType = baking.isBaked ? baking.lightmapBakeMode.lightmapBakeType : int32_t(kLightBakeRealtime);
    // Disc lights count as baked whatever their settings say, and so do rectangle lights unless
    // realtime area lights are enabled.
    if (light.m_Type == kLightDisc || (light.m_Type == kLightRectangle && !realtimeAreaLights))
        bakeType = kLightBakeBaked;
    Hash128 words;
    words.Append(&bakeType, 4);
    words.Append(&baking.lightmapBakeMode.mixedLightingMode, 4);
    const Hash128 lightHash = ComputeLightHash(light);
    Hash128 key = lightHash;
    key.Append(&words, sizeof(words));
    return key;
}
