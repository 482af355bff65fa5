#pragma once
// Small per-object and per-pass decisions of the render loops and shadow rendering: whether a
// pass may run under the quality level's soft-vegetation setting, which sub-shader of a
// replacement shader an object draws with, and a light's occlusion-mask and shadow-mask state
// (the keywords SHADOWS_SHADOWMASK and LIGHTMAP_SHADOW_MIXING, "kolvi_OcclusionMaskSelector"
// and the "kolvi_ShadowMask" texture).
// Threading: the render loop's thread.

#include <cstdint>

class BuiltinShaderParamValues;
class LightmapSettingsSharedData;
class Material;
class Shader;
class SharedLightData;
class SharedMaterialData;
struct ShaderPassContext;

enum LightShadowMaskKeywordBit : int
{
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
};

// False only when the pass of the material's shader (active sub-shader) asks for soft
// vegetation and the current quality level has it off.
bool IsPassEnabledForSoftVegetation(int passIndex, const Material& material);

// The sub-shader of `replacement` an object of shader `own` and material `material` draws
// with: by the value of tag `tagNameId` (the material's override, else the own shader's
// active sub-shader's); sub-shader 0 without a tag name; -1 when the object is not drawn
// with the replacement. Without a replacement: the own shader's active sub-shader.
int GetReplacementSubShaderIndex(const Shader* own, const Shader* replacement, int tagNameId, const Material* material);
// The same for the material data a render node holds (-1 none): tag 0 takes sub-shader 0;
// otherwise the tag's value from the material's overrides or its shader picks the first
// replacement sub-shader with the same value.
int GetReplacementSubShaderIndexOfData(const Shader* shader, const Shader* replacement, int tagID,
                                       const SharedMaterialData* material);

// Runs the light's command buffers of `event` (a LightEvent) whose pass mask meets `mask`.
void ExecuteLightEvent(SharedLightData& light, int event, uint32_t mask, ShaderPassContext& passContext);

// Baked (bake type 1) with shadow-mask mixing (mixed mode 2), by the light's effective bake.
bool IsLightMixedWithShadowMask(const SharedLightData& light);

// The occlusion-mask selector of the light's channel, and the shadow-mask keywords.
void SetupLightOcclusionMask(bool shadowMixing, const SharedLightData& light, ShaderPassContext& context,
                             BuiltinShaderParamValues& builtins);
// "kolvi_ShadowMask": the shadow mask of the renderer's static lightmap entry when asked for
// and present, else white; with updateKeyword also SHADOWS_SHADOWMASK.
void BindShadowMaskTexture(bool useShadowMask, const LightmapSettingsSharedData* frame, uint16_t lightmapIndex,
                           ShaderPassContext& context, BuiltinShaderParamValues& builtins, bool updateKeyword);
// Whether a renderer without a lightmap takes a shadow-mask light's baked occlusion from its
// light probes ("kolvi_ProbesOcclusion").
enum class ProbeOcclusionUse
{
    kNone,
    kFromProbes,
};
// Both of the above for one light and one renderer. SHADOWS_SHADOWMASK stays on for a
// shadow-mask light when the renderer is lightmapped or reads its probes' occlusion; the
// mask texture is the lightmap's (white for a probe-lit renderer).
void SetupLightShadowMask(bool shadowMixing, const SharedLightData& light, const LightmapSettingsSharedData* frame,
                          uint16_t lightmapIndex, ShaderPassContext& context, BuiltinShaderParamValues& builtins,
                          ProbeOcclusionUse probeOcclusion = ProbeOcclusionUse::kNone);
