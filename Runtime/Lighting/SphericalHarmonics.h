#pragma once
// Lighting arithmetic on SphericalHarmonicsL2 values: accumulating directional lights and
// constant terms, scaling, and the seven shader vectors a forward pass evaluates per pixel.
//
// Basis: the real L2 basis without the Condon-Shortley phase, coefficient order
// (0,0), (1,-1) y, (1,0) z, (1,1) x, (2,-2) xy, (2,-1) yz, (2,0) 3z^2-1, (2,1) xz,
// (2,2) x^2-y^2; red coefficients 0..8, green 9..17, blue 18..26.
// Threading: pure functions.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Adds a directional light arriving from `direction` (unit vector towards the light) with
// the given linear colour. The colour is scaled by 16 pi / 17, so that the convolved
// lobe of a light of colour c reaches about c at its peak.
void SHAddDirectionalLight(SphericalHarmonicsL2& sh, const Vector3f& direction, const ColorRGBAf& color);
// Adds a constant colour: coefficient 0 of each channel grows by the channel's value.
void SHAddAmbient(SphericalHarmonicsL2& sh, const ColorRGBAf& color);
void SHAdd(SphericalHarmonicsL2& sh, const SphericalHarmonicsL2& other);
void SHScale(SphericalHarmonicsL2& sh, float factor);

// The seven vectors the shaders take, in the order SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC:
// irradiance(n) = dot(SHA, (n, 1)) + dot(SHB, n.xyzz * n.yzzx) + SHC * (n.x^2 - n.y^2).
void SHGetShaderConstants(const SphericalHarmonicsL2& sh, Vector4f out[7]);

// Projects a cube map of 8-bit texels into the coefficients (added to what is there): six
// faces of size x size texels in the order +X, -X, +Y, -Y, +Z, -Z, row 0 at the top, each
// texel weighted by its solid angle, the weights normalised to a sum of 4 pi.
void SHAddCubeMap(SphericalHarmonicsL2& sh, const ColorRGBA32* const faces[6], int size);
