#pragma once
// BuildSystemTexture: every texture the GI code makes for a system, named, formatted and
// sampled by its GI texture type, cleared to zero and uploaded.
// Threading: main thread.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>

class Texture2D;

enum GITextureType : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
    kGITextureBakedUVOverlap = 13,
    kGITextureBakedLightmapCulling = 14,
};

// Null when the texture could not be initialised (its own error is logged).
Texture2D* BuildSystemTexture(int32_t width, int32_t height, GITextureType type, const MemLabelId* label = nullptr);
// Whether the device samples the shared-exponent format (type 3 then is RGB9e5).
bool DeviceSamplesRGB9E5();
