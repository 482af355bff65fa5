#pragma once
// Lighting arithmetic on SphericalHarmonicsL2 values: accumulating directional lights and
// constant terms, scaling, and the seven shader vectors a forward pass evaluates per pixel.
//
// What the coefficients hold, for every producer (ambient, lights, cube-map projection, baked
// and realtime probes) and the one consumer (SHGetShaderConstants): the projection of the
// incoming light onto the basis below, multiplied coefficient by coefficient with the
// evaluation constants, which fold in the clamped-cosine convolution and the 1 / pi of a
// diffuse surface. A white diffuse surface with normal n = (x, y, z) then shows
//   c0 + c1 y + c2 z + c3 x + c4 xy + c5 yz + c6 (3 z^2 - 1) + c7 xz + c8 (x^2 - y^2),
// so a constant environment of colour k is c0 = k and nothing else.
// Coefficient order: red 0..8, green 9..17, blue 18..26.
// Threading: pure functions.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// The nine evaluation constants, signed to match SHEvaluateBasis.
extern const float kSHEvaluationConstants[9];
// The real L2 basis at a unit direction: 0.282095, -0.488603 y, 0.488603 z, -0.488603 x,
// 1.092548 xy, -1.092548 yz, 0.946175 (z^2 - 1/3), -1.092548 xz, 0.546274 (x^2 - y^2).
void SHEvaluateBasis(const Vector3f& direction, float out[9]);

// Adds a directional light arriving from `direction` (unit vector towards the light) with
// the given linear colour. The colour is scaled by 16 pi / 17, so that the convolved
// lobe of a light of colour c reaches about c at its peak.
void SHAddDirectionalLight(SphericalHarmonicsL2& sh, const Vector3f& direction, const ColorRGBAf& color);
// Adds a constant colour: coefficient 0 of each channel grows by the channel's value.
void SHAddAmbient(SphericalHarmonicsL2& sh, const ColorRGBAf& color);
void SHAdd(SphericalHarmonicsL2& sh, const SphericalHarmonicsL2& other);
void SHScale(SphericalHarmonicsL2& sh, float factor);

// The seven vectors the shaders take, in the order SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC:
// colour(n) = dot(SHA, (n, 1)) + dot(SHB, n.xyzz * n.yzzx) + SHC * (n.x^2 - n.y^2).
void SHGetShaderConstants(const SphericalHarmonicsL2& sh, Vector4f out[7]);
