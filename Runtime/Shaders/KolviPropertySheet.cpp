/*
 * Fills, merges and hands on three saved-value maps keyed by property name. Defaults and other
 * sheets flow in without overwriting existing keys, and ApplyToSheet pushes the maps out into a
 * shader's sheet, passing over names it lacks.
 */
#include "Runtime/Shaders/KolviPropertySheet.h"

#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void KolviPropertySheet::Clear()
{
    texEnvs.clear();
    floats.clear();
    colors.clear();
}

void KolviPropertySheet::MergeMissingFrom(const KolviPropertySheet& other)
{
    // A map's insert ignores keys already present, so no lookup is needed to keep existing
    // entries.
    texEnvs.insert(other.texEnvs.begin(), other.texEnvs.end());
    floats.insert(other.floats.begin(), other.floats.end());
    colors.insert(other.colors.begin(), other.colors.end());
}

bool KolviPropertySheet::AddMissingFromSheet(const ShaderPropertySheet& defaults)
{
    bool added = false;
    // The |= runs emplace for each property; a short-circuiting || would stop adding after the
    // first success.
    for (int i = defaults.GetTypeStart(kShaderPropFloat); i < defaults.GetTypeEnd(kShaderPropFloat); ++i)
        added |= floats.emplace(defaults.GetName(i), defaults.GetFloat(i)).second;
    for (int i = defaults.GetTypeStart(kShaderPropVector); i < defaults.GetTypeEnd(kShaderPropVector); ++i)
    {
        if ((defaults.GetDescriptor(i) & kDescAuxiliaryBit) != 0)
            continue;
        Vector4f v = defaults.GetVector(i);
        added |= colors.emplace(defaults.GetName(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int i = defaults.GetTypeStart(kShaderPropTexture); i < defaults.GetTypeEnd(kShaderPropTexture); ++i)
    {
        if (texEnvs.count(defaults.GetName(i)) != 0)
            continue;
        const ShaderTextureValue* value = reinterpret_cast<const ShaderTextureValue*>(defaults.GetValueData(i));
        Vector4f st = defaults.GetTextureScaleOffset(value->scaleOffsetIndex);
        KolviTexEnv env;
        // The vector holds scale in x and y, offset in z and w: (2, 2, 0.5, 0) gives scale (2, 2)
        // and offset (0.5, 0). The texture ID stays 0, so a default brings in no texture
        // reference.
        env.scale = Vector2f(st.x, st.y);
        env.offset = Vector2f(st.z, st.w);
        texEnvs.emplace(defaults.GetName(i), env);
        added = true;
    }
    return added;
}

void KolviPropertySheet::ApplyToSheet(ShaderPropertySheet& sheet) const
{
    for (const auto& e : floats)
        if (sheet.FindPropertyIndex(e.first, kShaderPropFloat) >= 0)
            sheet.SetFloat(e.first, e.second, 0);
    for (const auto& e : colors)
        if (sheet.FindPropertyIndex(e.first, kShaderPropVector) >= 0)
            sheet.SetVector(e.first, Vector4f(e.second.r, e.second.g, e.second.b, e.second.a), 0);
    for (const auto& e : texEnvs)
    {
        if (sheet.FindPropertyIndex(e.first, kShaderPropTexture) < 0)
            continue;
        ShaderTextureSource source;
        // When no texture can be described, a null source is passed, but the saved scale and
        // offset still go through.
        bool found = DescribeTextureForSheet(e.second.texture, source);
        sheet.SetTextureAndScaleOffset(TexturePropertyNames(e.first), found ? &source : nullptr, e.second.scale.x,
                                       e.second.scale.y, e.second.offset.x, e.second.offset.y);
    }
}
