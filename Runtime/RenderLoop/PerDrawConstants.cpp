/*
 * Keeps the shader constants that vary between draws in step with the batcher: ambient and probe
 * lighting, LOD fade, lightmap scale and offset, probe occlusion and main light colour. Each state
 * object remembers what it last sent; its Set returns early when the new value counts as
 * unchanged, and otherwise flushes the pending run before writing the builtin parameter and the
 * batcher's per-draw sheet. Init must come before Set, since it stores the pointers Set uses. The
 * free setters take no batcher and flush nothing, so a caller with draws pending has to flush
 * first.
 */
#include "Runtime/RenderLoop/PerDrawConstants.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Misc/RenderSettings.h"
#include "Runtime/RenderLoop/BatchRenderer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstring>

namespace
{
    const int kVecLODFade = 64;
    const int kVecLightmapST = 66;
    const int kVecDynamicLightmapST = 67;

    BuiltinShaderVectorParam VectorParam(int32_t id)
    {
        // Clears the top two bits of a property id to leave the builtin slot: an id of 0x40000042
        // would give 0x42, slot 66.
        return BuiltinShaderVectorParam(id & 0x3FFFFFFF);
    }

    // A value that must travel with the next draw: the pending run was drawn with the old
    // value, so it goes out first.
    void SendVector(BatchRenderer& batcher, BuiltinShaderParamValues& builtins, int32_t id, const Vector4f& value)
    {
        batcher.Flush();
        // Written under the masked id here and the full id below, so the builtin values and the
        // per-draw sheet agree.
        builtins.SetVectorParam(VectorParam(id), value);
        batcher.GetPerDrawProperties().SetVectorPending(FastPropertyName::FromIndex(id), value);
    }

    bool SameVectors(const Vector4f* a, const Vector4f* b, int count)
    {
        // Compares bits, not numbers: 0.0 and -0.0 count as different, which costs at most a
        // needless send, and a NaN equals itself, so it isn't sent again on each call.
        return std::memcmp(a, b, sizeof(Vector4f) * size_t(count)) == 0;
    }

    const Vector4f kZero(0, 0, 0, 0);
    const Vector4f kDefaultST(1, 1, 0, 0);
} // namespace

void SetWorldTransformSign(BuiltinShaderParamValues& builtins, bool mirrored)
{
    // Only w is replaced; x, y and z keep what others wrote there.
    Vector4f& params = builtins.GetWritableVectorParam(kShaderVecWorldTransformParams);
    params.w = mirrored ? -1.0f : 1.0f;
}

void SetSHConstants(BuiltinShaderParamValues& builtins, ShaderPassContext& passContext, const Vector4f sh[7],
                    bool enable)
{
    for (int i = 0; i < 7; ++i)
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i), sh[i]);
    if (enable)
        passContext.word |= kPassContextUseSHBit;
    else
        passContext.word &= ~kPassContextUseSHBit;
}

void SetCrossFadeKeyword(ShaderPassContext& passContext, bool on)
{
    if (on)
        passContext.keywords.Enable(kKeywordLodFadeCrossfade);
    else
        passContext.keywords.Disable(kKeywordLodFadeCrossfade);
}

Vector4f ComputeLODFadeVector(uint16_t fade, uint8_t mode)
{
    // Full fade, 65535, gives 1. The second component keeps only the top four bits, so it moves in
    // 16 steps: 0x8FFF gives about 0.5625 and 0.5, and even full fade stops at 0.9375. Mode 3
    // negates both.
    const float value = float(fade) / 65535.0f;
    const float quantized = float(fade & 0xF000u) / 65535.0f;
    return mode == 3 ? Vector4f(-value, -quantized, 0, 0) : Vector4f(value, quantized, 0, 0);
}

void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& passContext, uint16_t fade, uint8_t mode)
{
    builtins.SetVectorParam(BuiltinShaderVectorParam(kVecLODFade), ComputeLODFadeVector(fade, mode));
    SetCrossFadeKeyword(passContext, mode == 2 || mode == 3);
}

void SetLightmapMatrix(BuiltinShaderParamValues& builtins, const RenderNode& node)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const RendererData& data = node.rendererData;
    const bool hasLightmap =
        data.lightmapIndex < 0xFFFE || data.lightmapIndexDynamic < 0xFFFE || data.lightmapIndexDynamic == 0xFFFD;
    if (data.subMeshCount == 0 && hasLightmap)
    {
        // Scale on the diagonal and offset in the last column: an ST of (0.5, 0.5, 0.25, 0) takes
        // u = 1 to 0.75.
        matrix.Get(0, 0) = data.lightmapST.x;
        matrix.Get(1, 1) = data.lightmapST.y;
        matrix.Get(0, 3) = data.lightmapST.z;
        matrix.Get(1, 3) = data.lightmapST.w;
    }
    builtins.SetMatrixParam(kShaderMatLightmapMatrix, matrix);
}

void ShConstantsCache::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins, ShaderPassContext& passContext)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_PassContext = &passContext;
    for (Vector4f& v : m_Current)
        v = kZero;
    // Matches the zero block and cleared bit written next, so a first Set with zeros and no SH
    // sends nothing.
    m_HoldsDefault = true;
    SetSHConstants(builtins, passContext, m_Current, false);
}

void ShConstantsCache::Write(const Vector4f sh[7], bool useSh)
{
    // Must precede the bit change as well as the constants, since the pending run belongs to the
    // old state of both.
    m_Batcher->Flush();
    if (useSh)
        m_PassContext->word |= kPassContextUseSHBit;
    else
        m_PassContext->word &= ~kPassContextUseSHBit;
    DynamicPropertySheet& sheet = m_Batcher->GetPerDrawProperties();
    for (int i = 0; i < 7; ++i)
    {
        m_Builtins->SetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i), sh[i]);
        sheet.SetVectorPending(FastPropertyName::FromIndex(kPerDrawSHAr + i), sh[i]);
        m_Current[i] = sh[i];
    }
}

bool ShConstantsCache::Set(const Vector4f sh[7], bool useSh)
{
    // Only the zero block written with the bit clear counts as the default.
    bool isDefault = !useSh;
    for (int i = 0; i < 7 && isDefault; ++i)
        isDefault = SameVectors(&sh[i], &kZero, 1);
    // The flag is compared too because a zero block with useSh set has the same values as the
    // default, yet must be written to turn the bit on.
    if (isDefault == m_HoldsDefault && SameVectors(sh, m_Current, 7))
        return false;
    Write(sh, useSh);
    m_HoldsDefault = isDefault;
    return true;
}

void LODFadeState::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Word = 0;
    builtins.SetVectorParam(BuiltinShaderVectorParam(kVecLODFade), kZero);
}

void LODFadeState::Set(uint16_t fade, uint8_t mode)
{
    const uint32_t word = uint32_t(fade) | (uint32_t(mode) << 16);
    const uint32_t oldMode = (m_Word >> 16) & 0xFFu;
    // Which fade bits count depends on the mode. In modes 2 and 3 it is the top four: from 0x8100,
    // 0x8F00 sends nothing but 0x9000 does. Mode 1 ignores the low four bits, and in other modes a
    // change of fade alone is not sent.
    const uint32_t changed = (word ^ m_Word) & 0xFFFFu;
    bool differs = oldMode != mode;
    if (!differs && (mode == 2 || mode == 3))
        differs = (changed & 0xF000u) != 0;
    else if (!differs && mode == 1)
        differs = (changed & 0xFFF0u) != 0;
    if (!differs)
        return;
    // Updated only on a send, so small steps are measured from the value the draws really have and
    // can't add up unnoticed.
    m_Word = word;
    SendVector(*m_Batcher, *m_Builtins, kPerDrawLODFade, ComputeLODFadeVector(fade, mode));
}

void LightmapSTState::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_ST = kDefaultST;
    m_DynamicST = kDefaultST;
    m_HoldsDefault = true;
    builtins.SetVectorParam(BuiltinShaderVectorParam(kVecLightmapST), kDefaultST);
    builtins.SetVectorParam(BuiltinShaderVectorParam(kVecDynamicLightmapST), kDefaultST);
}

void LightmapSTState::Send(const Vector4f& st, const Vector4f& dynamicST)
{
    // One flush covers both vectors. m_HoldsDefault is left to Set.
    m_Batcher->Flush();
    m_ST = st;
    m_DynamicST = dynamicST;
    m_Builtins->SetVectorParam(BuiltinShaderVectorParam(kVecLightmapST), st);
    m_Builtins->SetVectorParam(BuiltinShaderVectorParam(kVecDynamicLightmapST), dynamicST);
    DynamicPropertySheet& sheet = m_Batcher->GetPerDrawProperties();
    sheet.SetVectorPending(FastPropertyName::FromIndex(kPerDrawLightmapST), st);
    sheet.SetVectorPending(FastPropertyName::FromIndex(kPerDrawDynamicLightmapST), dynamicST);
}

void LightmapSTState::Set(const RenderNode& node)
{
    const RendererData& data = node.rendererData;
    // Index values 0xFFFE and 0xFFFF don't count as a lightmap. One index below them is enough for
    // both of the node's vectors to be used.
    const bool own = data.subMeshCount == 0 && (data.lightmapIndex < 0xFFFE || data.lightmapIndexDynamic < 0xFFFE);
    if (!own)
    {
        if (m_HoldsDefault)
            return;
        Send(kDefaultST, kDefaultST);
        m_HoldsDefault = true;
        return;
    }
    m_HoldsDefault = false;
    if (SameVectors(&m_ST, &data.lightmapST, 1) && SameVectors(&m_DynamicST, &data.lightmapSTDynamic, 1))
        return;
    Send(data.lightmapST, data.lightmapSTDynamic);
}

void ProbeOcclusionState::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Current = kZero;
    builtins.SetVectorParam(VectorParam(kPerDrawProbesOcclusion), kZero);
}

void ProbeOcclusionState::Set(const Vector4f& occlusion)
{
    const Vector4f d = occlusion - m_Current;
    // Squared length, so the limit is a distance of 1e-5. Slow drift still goes out once it passes
    // that, because m_Current holds the last sent value.
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= 1e-10f)
        return;
    m_Current = occlusion;
    SendVector(*m_Batcher, *m_Builtins, kPerDrawProbesOcclusion, occlusion);
}

void MainLightColorState::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Light = nullptr;
    // Nothing is written here, unlike in the other Inits. A factor of -1 makes the first Set with
    // a factor such as 1 differ, so even a null light gets its zero colour sent.
    m_Factor = -1.0f;
}

void MainLightColorState::Set(const VisibleLight* light, float factor)
{
    // Lights are told apart by address alone, so a light's final colour must not change between
    // Sets without a new Init.
    if (light == m_Light && std::fabs(factor - m_Factor) <= 0.000001f)
        return;
    m_Light = light;
    m_Factor = factor;
    Vector4f color = kZero;
    if (light != nullptr && light->light != nullptr)
    {
        const ColorRGBAf& c = light->light->m_FinalColor;
        color = Vector4f(c.r * factor, c.g * factor, c.b * factor, c.a * factor);
    }
    SendVector(*m_Batcher, *m_Builtins, kPerDrawLightColor0, color);
}

void SetupProbeContext(ProbeContext& context)
{
    context.ambientProbe = SphericalHarmonicsL2();
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        context.ambientProbe = settings->GetAmbientProbeForRendering();
    SHGetShaderConstants(context.ambientProbe, context.ambientConstants);
    const LightProbes* probes = GetLightProbes();
    // Null also when probes exist but hold no data, so a non-null pointer means there is data to
    // sample.
    context.lightProbes = probes != nullptr && probes->HasData() ? probes : nullptr;
    context.flags = context.lightProbes != nullptr ? 3u : 0u;
}
