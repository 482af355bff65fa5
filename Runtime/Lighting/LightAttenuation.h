#pragma once
// The light arithmetic that forward rendering and per-object light ranking share: the
// four-wide ranking attenuation and the importance bias of a light's render mode (the
// attenuation falloff curve is the generated attenuation texture's, GeneratedTextures.h).
//
// Threading: pure functions.

#include "Runtime/Lighting/SharedLightData.h"

// For each of four lights: 1 / (25 / range^2 x distance^2 + 1), without the fade.
void LightAttenuationVector4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);
// Added to a light's importance score: 0 automatic, +1000 important, -1000 not important.
float LightRenderModeBias(int renderMode);
