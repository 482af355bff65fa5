/*
 * Answers per-pass and per-object questions for rendering and writes a light's shadow-mask state
 * into the shader keywords and built-in parameters. The selection functions only read their inputs
 * and fall back to a fixed answer when a shader, material or setting is missing.
 * SetupLightShadowMask combines the occlusion-mask and texture steps, whose order matters because
 * both write the same keyword and the last write stands.
 */
#include "Runtime/Lighting/LightPassHelpers.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Position of "kolvi_ShadowMask" among the built-in texture names.
    const int kTexShadowMaskSlot = 14;

    // Leaves value untouched when the tag is absent, so the caller must look at the result before
    // using it.
    bool FindTagValue(const ShaderTagMap& tags, int tagID, ShaderTagID& value)
    {
        auto it = tags.find(ShaderTagID(tagID));
        if (it == tags.end())
            return false;
        value = it->second;
        return true;
    }
} // namespace

bool IsPassEnabledForSoftVegetation(int passIndex, const Material& material)
{
    const Shader* shader = material.GetShader();
    const ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (impl == nullptr || impl->GetSubShaderCount() == 0)
        return true;
    const SubShader& sub = impl->GetActiveSubShader();
    // The index counts passes of the active sub-shader; one out of range gives no pass, which
    // counts as enabled.
    const ShaderPass* pass = passIndex >= 0 && passIndex < sub.GetPassCount() ? sub.GetPass(passIndex) : nullptr;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Only bit 0 of the flags matters here. A pass without it runs whatever the quality level
    // says.
    return pass == nullptr || (pass->passFlags & 1) == 0 || quality == nullptr || quality->GetSoftVegetation();
}

// Finds the object's tag value first, then searches the replacement's sub-shaders for it. For
// example, if the object's value is 7 and the replacement's sub-shaders carry 5, 7 and 7, the
// result is 1.
int GetReplacementSubShaderIndexOfData(const Shader* shader, const Shader* replacement, int tagID,
                                       const SharedMaterialData* material)
{
    const ShaderImpl* own = shader != nullptr ? shader->GetShaderImpl() : nullptr;
    if (replacement == nullptr)
        return own != nullptr && own->GetSubShaderCount() > 0 ? own->activeSubShader : -1;
    const ShaderImpl* impl = replacement->GetShaderImpl();
    if (impl == nullptr || impl->GetSubShaderCount() == 0)
        return -1;
    if (tagID <= 0)
        return 0;
    // The material's own value of the tag wins over its shader's.
    ShaderTagID value = 0;
    // The loop does not stop at a match, so if the tag were listed twice the later entry would
    // win.
    if (material != nullptr)
        for (const auto& entry : material->overrideTags)
            if (int(entry.first) == tagID)
                value = entry.second;
    // An override of zero or less counts as no override and lets the shader's own tag decide.
    if (int(value) <= 0 && own != nullptr)
        value = own->GetTag(ShaderTagID(tagID), true);
    if (int(value) <= 0)
        return -1;
    // Sub-shaders are tried in index order without regard to the replacement's active one; those
    // lacking the tag never match.
    for (int i = 0; i < impl->GetSubShaderCount(); ++i)
    {
        ShaderTagID candidate = 0;
        if (FindTagValue(impl->GetSubShader(i).tags, tagID, candidate) && candidate == value)
            return i;
    }
    return -1;
}

int GetReplacementSubShaderIndex(const Shader* own, const Shader* replacement, int tagNameId, const Material* material)
{
    return GetReplacementSubShaderIndexOfData(own, replacement, tagNameId,
                                              material != nullptr ? material->GetSharedMaterialData() : nullptr);
}

// Works on the effective bake type: a light without baked output counts as realtime whatever its
// stored mode says. Disc lights, and rectangle lights while realtime area lights are off, count as
// fully baked, so they are never mixed.
bool IsLightMixedWithShadowMask(const SharedLightData& light)
{
    const LightBakingOutput& output = light.m_BakingOutput;
    int bakeType = output.isBaked ? output.lightmapBakeMode.lightmapBakeType : int(kLightBakeRealtime);
    if (light.m_Type == kLightDisc || (light.m_Type == kLightRectangle && !RealtimeAreaLightsEnabled()))
        bakeType = kLightBakeBaked;
    return bakeType == kLightBakeMixed && output.lightmapBakeMode.mixedLightingMode == 2;
}

void SetupLightOcclusionMask(bool shadowMixing, const SharedLightData& light, ShaderPassContext& context,
                             BuiltinShaderParamValues& builtins)
{
    // The parameter index is kept across calls, and the name is looked up again only while the
    // index is negative.
    static int s_Selector = -1;
    if (s_Selector < 0)
        BuiltinParamNameRegistry::FindVector("kolvi_OcclusionMaskSelector", s_Selector);
    const int channel = light.m_BakingOutput.occlusionMaskChannel;
    Vector4f selector(0, 0, 0, 0);
    // One component is set to 1 to pick the mask channel: channel 2 gives (0, 0, 1, 0). A channel
    // outside 0 to 3, such as -1, falls back to the first and gives (1, 0, 0, 0).
    selector[channel >= 0 && channel < 4 ? channel : 0] = 1.0f;
    if (s_Selector >= 0)
        builtins.SetVectorParam(BuiltinShaderVectorParam(s_Selector), selector);
    builtins.SetDirty();
    if (IsLightMixedWithShadowMask(light))
    {
        context.keywords.Set(kKeywordShadowsShadowmask, true);
        context.keywords.Set(kKeywordLightmapShadowMixing, shadowMixing);
    }
    else
    {
        context.keywords.Set(kKeywordShadowsShadowmask, false);
        // The shadowMixing argument has no effect in this branch; the light's bake class alone
        // decides the keyword.
        context.keywords.Set(kKeywordLightmapShadowMixing, GetLightBakeClass(light) != 0);
    }
}

void BindShadowMaskTexture(bool useShadowMask, const LightmapSettingsSharedData* frame, uint16_t lightmapIndex,
                           ShaderPassContext& context, BuiltinShaderParamValues& builtins, bool updateKeyword)
{
    TextureID texture;
    // An index past the list (renderers shifted by a refused append) reads an empty entry.
    if (useShadowMask && frame != nullptr && lightmapIndex < frame->m_StaticIDs.size())
    {
        // An entry with no mask, or with the built-in black texture, is treated as having none and
        // gets the white texture below.
        const TextureID mask = frame->m_StaticIDs[lightmapIndex].shadowMask;
        if (mask.m_ID != 0 && mask.m_ID != GetBlackTextureID().m_ID)
            texture = mask;
    }
    if (texture.m_ID == 0)
        if (const Texture2D* white = GetWhiteTexture())
            texture = white->GetTextureID();
    BuiltinTextureValue& value = builtins.GetWritableTexParam(BuiltinShaderTexParam(kTexShadowMaskSlot));
    value.textureID = texture;
    value.samplingWords[0] = kTexDim2D;
    builtins.SetDirty();
    // The keyword follows the request, not the outcome: it is turned on even when the white
    // texture had to stand in for the mask.
    if (updateKeyword)
        context.keywords.Set(kKeywordShadowsShadowmask, useShadowMask);
}

void SetupLightShadowMask(bool shadowMixing, const SharedLightData& light, const LightmapSettingsSharedData* frame,
                          uint16_t lightmapIndex, ShaderPassContext& context, BuiltinShaderParamValues& builtins,
                          ProbeOcclusionUse probeOcclusion)
{
    // Must run before the texture step, which overwrites the shadow-mask keyword set here. For a
    // mixed light and index 0xFFFF the keyword goes on here, off in the texture step, and on again
    // below only if probe occlusion is used.
    SetupLightOcclusionMask(shadowMixing, light, context, builtins);
    const bool mixed = IsLightMixedWithShadowMask(light);
    // Index 0xFFFF means the renderer has no lightmap, so no mask is requested and white is bound.
    BindShadowMaskTexture(lightmapIndex != 0xFFFF && mixed, frame, lightmapIndex, context, builtins, true);
    // A probe-lit renderer has no mask texture, but its shader still needs the keyword to
    // read the probes' occlusion of this light.
    if (mixed && probeOcclusion == ProbeOcclusionUse::kFromProbes)
        context.keywords.Set(kKeywordShadowsShadowmask, true);
}

void ExecuteLightEvent(SharedLightData& light, int event, uint32_t mask, ShaderPassContext& passContext)
{
    // A light without any attached events costs only this test.
    if (RenderingEvents* events = light.GetRenderEventsIfAny())
        events->ExecuteCommandBuffers(event, mask, passContext, nullptr, GetLightEventMarkers());
}
