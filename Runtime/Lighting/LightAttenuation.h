#pragma once
// The light arithmetic that forward rendering and per-object light ranking share: the
// attenuation falloff curve, the four-wide ranking attenuation and the importance bias of a
// light's render mode.
//
// Threading: pure functions.

#include "Runtime/Lighting/SharedLightData.h"

// Attenuation of a light at normalised squared distance x = distance^2 / range^2:
// 1 / (1 + 25 x), faded linearly to 0 between x = 0.64 and x = 1, 0 beyond.
float LightAttenuationFalloff(float x);
// For each of four lights: 1 / (25 / range^2 x distance^2 + 1), without the fade.
void LightAttenuationVector4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);
// Added to a light's importance score: 0 automatic, +1000 important, -1000 not important.
float LightRenderModeBias(int renderMode);
