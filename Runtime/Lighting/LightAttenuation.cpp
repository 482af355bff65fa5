/*
 * Computes the falloff and mode bias that rank lights: at distance 0 the falloff is 1, at the
 * range itself 1/26.
 */
#include "Runtime/Lighting/LightAttenuation.h"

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
