#pragma once
// The small textures the engine makes in code once the graphics device exists: plain
// colours, a flat normal map, a grey ramp, a random rotation table, dither masks, the light
// attenuation and halo lookups, a specular lookup and one neutral default per texture
// dimension. They are hidden engine objects, never saved; shaders reach them through the
// device's built-in texture properties, engine code through the getters below.
//
// Storage: one module record (references, per-dimension defaults and default texture
// values, the random generator's state, which survives re-generation).
// Threading: main thread, during graphics start-up and shutdown.
// Ownership: the module creates the textures and CleanupGeneratedTextures destroys them.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Cubemap;
class Texture;
class Texture2D;
struct ShaderTextureValue;

// The value a texture property falls back to for a dimension.
struct DefaultTexEnv
{
    TextureID textureID;
    int32_t dimension = 0;
};

void InitializeGeneratedTextures();
void CleanupGeneratedTextures();
bool AreGeneratedTexturesInitialized();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
// The curve the attenuation texture holds, at normalised squared distance x = distance^2 /
// range^2: 1 / (1 + 25 x), faded linearly to 0 between x = 0.64 and x = 1, 0 beyond.
float LightAttenuationFalloff(float x);
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// 0 when there is none for the dimension.
TextureID GetDefaultTextureID(int dimension);
Texture* GetDefaultTexture(int dimension);
const DefaultTexEnv& GetDefaultTexEnv(int dimension, bool flagged);
// The same default as a texture property value (empty for dimensions without one); the
// alternative set has one value for 2D arrays and one for every other dimension.
const ShaderTextureValue& GetDefaultTextureValue(int dimension, bool alternative);
// A generated texture by its name ("KolviWhite", "KolviDitherMask2D", ...), null when absent.
Texture* FindGeneratedTexture(const char* name);
