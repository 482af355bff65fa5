#include "Runtime/Lighting/LightAttenuation.h"

namespace
{
    // The single-precision numbers just above 0.64 and just below 0.36.
    constexpr float kFadeStart = 0.64000005f;
    constexpr float kFadeLength = 0.35999995f;
} // namespace

float LightAttenuationFalloff(float x)
{
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return a;
    if (x > 1.0f)
        return 0.0f;
    return a * ((x - kFadeStart) / -kFadeLength + 1.0f);
}

void LightAttenuationVector4(const float squaredDistances[4], const float squaredRanges[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (25.0f / squaredRanges[i] * squaredDistances[i] + 1.0f);
}

float LightRenderModeBias(int renderMode)
{
    if (renderMode == kLightRenderModeImportant)
        return 1000.0f;
    if (renderMode == kLightRenderModeNotImportant)
        return -1000.0f;
    return 0.0f;
}
