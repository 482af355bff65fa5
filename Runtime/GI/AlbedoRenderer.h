#pragma once
// Albedo and emission of a GI system's renderers, drawn with each material's meta pass into a
// temporary target at twice the system's size (positions from the renderers' realtime
// lightmap coordinates), read back, dilated inside each chart and downsampled 2 x 2.
// Albedo: 8-bit RGBA, uncovered texels alpha 0; emission: four 16-bit floats, alpha 1 (drawn
// into a half-float target where the device renders to one, so emission may pass 1).
// Threading: main thread (draws on the current device).

#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <memory>
#include <vector>

class AsyncGPUReadbackData;
class RenderTexture;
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

// The sub-mesh a renderer's material slot draws: a statically batched renderer (batchSubMeshes
// of its batch from firstSubMesh; 0 when not batched) draws slots past its batch on the
// batch's last; never past the mesh's sub-meshes.
int AlbedoMetaSubMesh(int firstSubMesh, int batchSubMeshes, int meshSubMeshes, int slot);

// width x height: the render size (even); out holds width/2 x height/2 texels.
bool RenderAlbedo(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                  const ChartMask* chartMask, uint8_t* out);
bool RenderEmissive(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                    const ChartMask* chartMask, uint8_t* out, int flags);

// An asynchronous render of one system: the temporary targets (kept until their read-backs
// finish) and a read-back for albedo and, when emission is rendered, one for emission.
struct AlbedoReadback
{
    AlbedoReadback();
    ~AlbedoReadback();
    AlbedoReadback(const AlbedoReadback&) = delete;
    AlbedoReadback& operator=(const AlbedoReadback&) = delete;

    // Polls the read-backs: true while either is still on its way.
    bool IsPending() const;

    int32_t width = 0, height = 0;
    RenderTexture* albedoTarget = nullptr;
    RenderTexture* emissiveTarget = nullptr;
    std::unique_ptr<AsyncGPUReadbackData> albedo;
    std::unique_ptr<AsyncGPUReadbackData> emissive;
};

// Render as above and queue the target's read-back in the record; false when no read-back
// was queued.
bool RenderAlbedoAsync(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height,
                       AlbedoReadback& record);
bool RenderEmissiveAsync(const std::vector<AlbedoRenderEntry>& entries, int32_t width, int32_t height, int flags,
                         AlbedoReadback& record);
// Once the read-backs finished: dilated and downsampled into the outputs (as the synchronous
// renders give them), the targets and read-backs released. False when a read-back failed.
bool FinishAlbedoReadback(AlbedoReadback& record, const ChartMask* chartMask, uint8_t* albedoOut, uint8_t* emissiveOut);
