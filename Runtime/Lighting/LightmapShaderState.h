#pragma once
// What the render loops set around each object for its lightmaps: the lightmap keywords
// (LIGHTMAP_ON, DIRLIGHTMAP_COMBINED, DYNAMICLIGHTMAP_ON) in the pass context and the lightmap
// textures in the device's built-in slots, and once per pass the two decode vectors.
// Threading: the render loop's thread; the frame data is a block acquired for the frame.

#include "Runtime/Math/Vector4.h"

#include <cstdint>

class BuiltinShaderParamValues;
class LightmapSettingsSharedData;
struct ShaderPassContext;

enum LightmapKeywordBit : int
{
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
};

// An object's lightmap reference: static and dynamic index, above 0xFFFD meaning none.
struct LightmapIndices
{
    uint16_t staticIndex = 0xFFFF;
    uint16_t dynamicIndex = 0xFFFF;
    bool operator==(const LightmapIndices& o) const
    {
        return staticIndex == o.staticIndex && dynamicIndex == o.dynamicIndex;
    }
};

// The frame's lightmap data, from the active settings' shared block (null: no lightmaps).
// The directionality flag is the combined-directional mode.
void ApplyLightmaps(const LightmapSettingsSharedData* frame, LightmapIndices indices, ShaderPassContext& context,
                    BuiltinShaderParamValues& builtins, bool keywordsOnly);

// "kolvi_Lightmap_HDR" and "kolvi_DynamicLightmap_HDR" into the pass context's properties.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context);
