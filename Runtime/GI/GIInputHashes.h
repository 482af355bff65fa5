#pragma once
// The hashes by which the realtime GI runtime notices that its inputs changed (each is
// compared with its value at the previous update), and the ambient environment as the cube
// of linear colours the GI kit lights its systems with.
// Threading: main thread.

#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class Light;
class Material;
class Matrix4x4f;
class RenderSettings;
class SharedLightData;
struct Vector3f;

// Each float x 1000 + 0.5 truncated to an integer, hashed.
Hash128 QuantisedMatrixHash(const Matrix4x4f& matrix);
Hash128 QuantisedVectorHash(const Vector3f& vector);
// Textures by name, scale, offset and sampler (not their contents), floats and colours by
// name and value, in any order; then the GI flags, keywords, colour space and albedo boost.
Hash128 ComputeMaterialHash(const Material* material, float albedoBoost);
// The skybox material's hash with the sun's direction and the ambient intensity.
Hash128 ComputeSkyHash(const RenderSettings& settings, const Material& skybox, float albedoBoost);
// Skybox ambient with a skybox material: its sky hash; gradient: the three colours; else the
// sky colour (or nothing when black); then the mode.
Hash128 ComputeEnvironmentHash(const RenderSettings& settings, float albedoBoost = 1.0f);
// Type, placement (a directional light's position left out), range, spot angle, colour,
// bounce intensity, shadow type and colour temperature.
Hash128 ComputeLightHash(const Light& light);
Hash128 ComputeLightHash(const SharedLightData& light);

// sRGB to linear of one channel (the GI inputs' conversion).
float GIGammaToLinear(float value);
// Fills size x size x 6 RGBA floats (+X, -X, +Y, -Y, +Z, -Z) from the ambient settings:
// skybox ambient by drawing the skybox material into each face and reading it back (false
// when there is no device or target), gradient ambient by face, otherwise the sky colour
// everywhere.
bool ProcessSkybox(const RenderSettings& settings, int32_t size, float* output);
