#pragma once
// Per-object light and reflection-probe culling: after a camera's culling, for every visible
// renderer the lights that may light it, ranked by score (PerObjectLightCulling), and the
// reflection probes that touch it (PerObjectReflectionProbeCulling). Each schedules range
// jobs (at most 16) and a combine job on the output's fence.
//
// Output layout: flat entry arrays with one 32-bit offset per renderer plus a terminator
// holding the total; a renderer's entries run from its offset to the next (bit 31 of a light
// offset, which is masked off for that, says that one of its lights came from the off-screen
// groups).
//
// Threading: scheduled on the main thread; inputs must stay unchanged and alive until the
// output's fence is complete; only the combine job writes the output arrays.

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// What per-object culling reads of one visible renderer.
struct PerObjectRenderer
{
    AABB worldBounds;
    AABB localBounds;
    Matrix4x4f localToWorld;
    uint8_t layer = 0;
    uint16_t lightmapIndex = 0xFFFF; // 0xFFFE realtime lightmap only, 0xFFFF none
    uint32_t flags = 0;              // bits 15-17 make a renderer take lights under deferred paths
    // Under deferred path 2 (bit 0) / 3 (bit 1): some material has a queue above 2500 or a
    // shader without the deferred pass, so the renderer is drawn forward.
    uint8_t forwardInDeferred = 0;
    uint8_t reflectionProbeUsage = 0; // non-zero: uses probes
    int32_t probeOverrideKey = -1;
    AABB probeBounds;
};

struct ActiveReflectionProbe
{
    AABB bounds;
    int32_t key = -1;
};

struct PerObjectCullingOutput
{
    dynamic_array<LightScore> lightEntries{kMemTempJobAlloc};
    dynamic_array<int32_t> lightOffsets{kMemTempJobAlloc};
    dynamic_array<int32_t> probeIndices{kMemTempJobAlloc};
    dynamic_array<int32_t> probeOffsets{kMemTempJobAlloc};
    JobFence fence;

    static constexpr uint32_t kOffScreenBit = 0x80000000u;
    // The entries of renderer i (after the fence).
    const LightScore* GetLights(size_t renderer, size_t& count) const;
    const int32_t* GetProbes(size_t renderer, size_t& count) const;
};

enum PerObjectRenderingPath : int
{
    kPerObjectPathVertexLit = 0,
    kPerObjectPathForward = 1,
    kPerObjectPathDeferredLighting = 2,
    kPerObjectPathDeferredShading = 3,
};

namespace PerObjectLightCulling
{
    // Nothing when there are no renderers or no lights. maxRenderTargets: the device's limit
    // of simultaneous render targets (a lightmapped renderer needs lights under a deferred
    // path when it is at most 4).
    void Schedule(int renderingPath, const PerObjectRenderer* renderers, size_t rendererCount,
                  const VisibleLightSet& lights, int maxRenderTargets, PerObjectCullingOutput& output);
} // namespace PerObjectLightCulling

namespace PerObjectReflectionProbeCulling
{
    void Schedule(const PerObjectRenderer* renderers, size_t rendererCount, const ActiveReflectionProbe* probes,
                  size_t probeCount, PerObjectCullingOutput& output);
}

// The score of a light for a renderer whose bounds centre is `centre`.
float PerObjectLightScore(const VisibleLight& light, const Vector3f& centre);
