#pragma once
// Albedo and emission of a GI system's renderers, drawn with each material's meta pass into a
// temporary target at twice the system's size (positions from the renderers' realtime
// lightmap coordinates), read back, dilated inside each chart and downsampled 2 x 2.
// Albedo: 8-bit RGBA, uncovered texels alpha 0; emission: four 16-bit floats, alpha 1.
// Threading: main thread (draws on the current device).

#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <vector>

struct ChartMask;

struct AlbedoRenderEntry
{
    int32_t rendererInstanceID = 0;
    Vector4f lightmapST{1, 1, 0, 0};
    Vector4f terrainST{1, 1, 0, 0};
};

// Which emissive materials are drawn (their GI flags).
enum AlbedoEmissiveFlags : int
{
    kRenderRealtimeEmissive = 2,
    kRenderBakedEmissive = 4,
};

// width x height: the render size (even); out holds width/2 x height/2 texels.
bool RenderAlbedo(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                  const ChartMask* chartMask, uint8_t* out);
bool RenderEmissive(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                    const ChartMask* chartMask, uint8_t* out, int flags);
