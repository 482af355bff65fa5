/*
 * Turns an object's pair of lightmap indices into shader state: keywords in the pass context and
 * texture IDs in the built-in texture slots. ApplyLightmaps checks both indices against the
 * frame's lists first, then treats the static and the dynamic half independently, so an object may
 * have one, both or neither. With keywordsOnly the slots keep what they held. The decode vectors
 * take a separate path, SetLightmapDecodeValues, because they do not depend on the object.
 */
#include "Runtime/Lighting/LightmapShaderState.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Positions of the lightmap textures among the built-in texture names.
    const int kTexLightmapSlot = 12;
    const int kTexLightmapIndSlot = 13;
    const int kTexDynamicLightmapSlot = 15;
    const int kTexDynamicDirectionalitySlot = 16;

    void Bind(BuiltinShaderParamValues& builtins, int slot, TextureID texture)
    {
        BuiltinTextureValue& value = builtins.GetWritableTexParam(BuiltinShaderTexParam(slot));
        value.textureID = texture;
        value.samplingWords[0] = kTexDim2D;
        builtins.SetDirty();
    }
} // namespace

void ApplyLightmaps(const LightmapSettingsSharedData* frame, LightmapIndices indices, ShaderPassContext& context,
                    BuiltinShaderParamValues& builtins, bool keywordsOnly)
{
    // An index past its list (renderers shifted by a refused append) means no lightmap.
    const bool hasStatic =
        frame != nullptr && indices.staticIndex <= 0xFFFD && indices.staticIndex < frame->m_StaticIDs.size();
    const bool hasDynamic =
        frame != nullptr && indices.dynamicIndex <= 0xFFFD && indices.dynamicIndex < frame->m_RealtimeIDs.size();
    const int32_t mode = frame != nullptr ? frame->m_LightmapsMode : kNonDirectionalLightmapsMode;
    const bool directional = mode == kCombinedDirectionalLightmapsMode;
    // One keyword serves both halves, so a valid static or dynamic index is enough in the
    // directional mode; an object without lightmaps clears it.
    context.keywords.Set(kKeywordDirLightmapCombined, (hasStatic || hasDynamic) && mode != 2 && directional);
    context.keywords.Set(kKeywordLightmapOn, hasStatic);
    if (hasStatic && !keywordsOnly)
    {
        const LightmapTextureIDs& entry = frame->m_StaticIDs[indices.staticIndex];
        Bind(builtins, kTexLightmapSlot, entry.lightmap);
        Bind(builtins, kTexLightmapIndSlot, entry.dirLightmap);
    }
    context.keywords.Set(kKeywordDynamicLightmapOn, hasDynamic);
    if (hasDynamic && !keywordsOnly)
    {
        const LightmapTextureIDs& entry = frame->m_RealtimeIDs[indices.dynamicIndex];
        Bind(builtins, kTexDynamicLightmapSlot, entry.lightmap);
        // Outside the directional mode the slot keeps its earlier texture; the combined keyword is
        // clear then.
        if (directional)
            Bind(builtins, kTexDynamicDirectionalitySlot, entry.dirLightmap);
    }
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context)
{
    // Function statics, so the names are looked up on the first call and reused in later passes.
    static const FastPropertyName kLightmapHDR("kolvi_Lightmap_HDR");
    static const FastPropertyName kDynamicLightmapHDR("kolvi_DynamicLightmap_HDR");
    context.properties.SetVector(kLightmapHDR, staticDecode);
    context.properties.SetVector(kDynamicLightmapHDR, dynamicDecode);
}
