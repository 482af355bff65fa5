#pragma once
// The forward light list of one renderer: which light is the main directional light, which
// lights are per-pixel lights, which (at most four) are per-vertex lights, which go into the
// renderer's spherical-harmonics lighting, how the lights at the class boundaries fade from
// one class into the next, and the baked occlusion of each chosen light.
//
// Storage: records are appended to a byte buffer the render loop owns and reuses (one record
// per renderer: the fixed ForwardLightList part, then the light pointers, then one occlusion
// float per light). BuildForwardLightList returns the record's offset; records stay valid
// while the buffer is not changed. The pointers point into the frame's visible-light array.
// Threading: any thread that owns the buffer; inputs are read only.

#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class ShaderPropertySheet;

// One entry of a renderer's sorted light list (per-object light culling's output).
struct LightScore
{
    int32_t index; // into the frame's visible-light array
    float score;
};

enum ForwardLightFlags : uint32_t
{
    kForwardLightmapped = 1u << 0,        // non-pixel lights are dropped
    kForwardVertexLit = 1u << 1,          // up to 8 vertex lights, no main light, no SH
    kForwardModeShift = 2,                // bits 2-4: ambient and probe mode
    kForwardModeMask = 7u << 2,           //
    kForwardNoPixelLights = 1u << 5,      // no light becomes a pixel light
    kForwardNoAdditionalLights = 1u << 6, // the list is not walked
};

struct ForwardLightSettings
{
    uint32_t flags = 0;
    int pixelLightLimit = 4;
    SphericalHarmonicsL2 ambientSH;
    // Optional: ambientSH's shader vectors (SHGetShaderConstants), made once by the caller for
    // every list it builds with these settings, and valid only while ambientSH is unchanged.
    // A list whose SH is the ambient alone takes them instead of converting it again.
    const Vector4f* ambientSHConstants = nullptr;
    uint8_t ambientFlags = 0; // bit 1: light-probe occlusion data exists
};

// The frame's visible lights (entry 0 is the main directional light when hasMainLight).
struct ForwardActiveLights
{
    const VisibleLight* lights = nullptr;
    size_t count = 0;
    bool hasMainLight = false;
};

// What the list needs of the renderer.
struct ForwardRendererData
{
    uint32_t layer = 0;
    AABB worldBounds;
    // Light-probe SH at the renderer's probe position (modes 2-4); null adds nothing.
    const SphericalHarmonicsL2* probeSH = nullptr;
    // Probe occlusion per baked-occlusion channel (modes 2-7 with occlusion data).
    const Vector4f* probeOcclusion = nullptr;
    // The seven shader vectors of per-instance lighting (mode 5); null gives zeros.
    const Vector4f* instanceSHConstants = nullptr;
};

struct ForwardLightList
{
    Vector4f shConstants[7];
    uint32_t mode;
    const VisibleLight* mainLight;
    float mainLightOcclusion;
    uint32_t pixelLightCount;
    uint32_t vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    uint32_t GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const VisibleLight* const* GetLights() const { return reinterpret_cast<const VisibleLight* const*>(this + 1); }
    const float* GetLightOcclusion() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    // Bytes from the start of this record to the start of the next.
    static size_t GetRecordSize(uint32_t lightCount);
};

// Appends one list for a renderer and returns its offset in `buffer`.
// sorted: the renderer's lights, highest score first; filter: leave out lights whose
// excludeFromPass is set (not in vertex-lit mode); occlusionBias is added to every
// occlusion value read from the sheet's or the probes' occlusion.
size_t BuildForwardLightList(dynamic_array<uint8_t>& buffer, const LightScore* sorted, size_t sortedCount,
                             const ForwardActiveLights& active, const ForwardRendererData& renderer,
                             const ShaderPropertySheet* sheet, bool filter, const ForwardLightSettings& settings,
                             float occlusionBias);

inline const ForwardLightList& GetForwardLightList(const dynamic_array<uint8_t>& buffer, size_t offset)
{
    return *reinterpret_cast<const ForwardLightList*>(buffer.data() + offset);
}

// Adds a light to an SH accumulator as a directional light seen from the renderer's bounds
// (attenuated by distance for local lights), scaled by weight.
void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
