/*
 * Writes the lighting values that change from object to object, such as SH constants, LOD fade,
 * lightmap scale and offset, and main light colour. The state objects remember what they last
 * sent; when an object needs something else they flush the batcher first, then write the new
 * vectors to the built-in parameters and the per-draw sheet. Their init step has to run first, as
 * it stores the batcher and the starting values. Functions that take no batcher do not flush, so
 * their callers mind the draw order.
 */
#include "Runtime/Lighting/PerDrawConstants.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    const int kVecLODFade = 64;
    const int kVecLightmapST = 66;
    const int kVecDynamicLightmapST = 67;

    BuiltinShaderVectorParam VectorParam(int32_t id)
    {
        // The low 30 bits of a per-draw id are its position in the built-in vectors, so one id
        // serves both stores: 0x40000005 would give 5.
        return BuiltinShaderVectorParam(id & 0x3FFFFFFF);
    }

    // A value that must travel with the next draw: the pending run was drawn with the old
    // value, so it goes out first.
    void SendVector(BatchRenderer& batcher, BuiltinShaderParamValues& builtins, int32_t id, const Vector4f& value)
    {
        batcher.Flush();
        builtins.SetVectorParam(VectorParam(id), value);
        batcher.GetPerDrawProperties().SetVectorPending(FastPropertyName::FromIndex(id), value);
    }

    // Bit for bit, as memcmp; the differences of all the vectors are gathered first and tested
    // once (the SH cache compares seven vectors for every draw, nearly always equal).
    bool SameVectors(const Vector4f* a, const Vector4f* b, int count)
    {
        static_assert(sizeof(Vector4f) == 16, "a vector is one 16-byte lane");
#if defined(__SSE2__)
        // Equal bytes xor to 0 and a difference survives the or, so the final compare yields mask
        // 0xFFFF just when all 16 gathered bytes are 0. As bits, 0.0 and -0.0 differ, and a NaN
        // equals the same NaN. The unaligned loads accept plain Vector4f arrays.
        __m128i bits = _mm_setzero_si128();
        for (int i = 0; i < count; ++i)
            bits = _mm_or_si128(bits, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
#else
        return std::memcmp(a, b, sizeof(Vector4f) * size_t(count)) == 0;
#endif
    }

    const Vector4f kZero(0, 0, 0, 0);
    const Vector4f kZeroBlock[7] = {};
    const Vector4f kDefaultST(1, 1, 0, 0);
} // namespace

void SetWorldTransformSign(BuiltinShaderParamValues& builtins, bool mirrored)
{
    Vector4f& params = builtins.GetWritableVectorParam(kShaderVecWorldTransformParams);
    params.w = mirrored ? -1.0f : 1.0f;
}

// Writes the built-ins alone, while WriteShConstants fills the per-draw sheet too. The seven
// parameters lie in a row from kShaderVecSHAr on, so sh must be in that order.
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

// x is the fade as a fraction and y the same rounded down to 16 steps. A fade of 0x8FFF gives x =
// 36863 / 65535, about 0.5625, and y = 32768 / 65535, about 0.5. At 0xFFFF x is 1 but y stops at
// about 0.9375. Mode 3 negates both parts.
Vector4f ComputeLODFadeVector(uint16_t fade, uint8_t mode)
{
    const float value = float(fade) / 65535.0f;
    const float quantized = float(fade & 0xF000u) / 65535.0f;
    return mode == 3 ? Vector4f(-value, -quantized, 0, 0) : Vector4f(value, quantized, 0, 0);
}

// Does not tell LODFadeState, whose remembered word stays as it was.
void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& passContext, uint16_t fade, uint8_t mode)
{
    builtins.SetVectorParam(BuiltinShaderVectorParam(kVecLODFade), ComputeLODFadeVector(fade, mode));
    SetCrossFadeKeyword(passContext, mode == 2 || mode == 3);
}

// Packs the scale into the diagonal and the offset into the fourth column: with scale 0.5 and
// offset 0.25, u = 1 becomes 0.75. An object without a lightmap gets the identity, which replaces
// the previous object's matrix.
void SetLightmapMatrix(BuiltinShaderParamValues& builtins, const RenderNode& node)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const RendererData& data = node.rendererData;
    const bool hasLightmap =
        data.lightmapIndex < 0xFFFE || data.lightmapIndexDynamic < 0xFFFE || data.lightmapIndexDynamic == 0xFFFD;
    if (data.subMeshCount == 0 && hasLightmap)
    {
        matrix.Get(0, 0) = data.lightmapST.x;
        matrix.Get(1, 1) = data.lightmapST.y;
        matrix.Get(0, 3) = data.lightmapST.z;
        matrix.Get(1, 3) = data.lightmapST.w;
    }
    builtins.SetMatrixParam(kShaderMatLightmapMatrix, matrix);
}

// Makes the built-ins, m_Current and m_HoldsDefault agree from the start: zero vectors with the SH
// bit clear. The references are kept as pointers, so the batcher, the parameters and the pass
// context must outlive the cache.
void InitShConstantsCache(ShConstantsCache& cache, BatchRenderer& batcher, BuiltinShaderParamValues& builtins,
                          ShaderPassContext& passContext)
{
    cache.m_Batcher = &batcher;
    cache.m_Builtins = &builtins;
    cache.m_PassContext = &passContext;
    for (Vector4f& v : cache.m_Current)
        v = kZero;
    cache.m_HoldsDefault = true;
    SetSHConstants(builtins, passContext, cache.m_Current, false);
}

void WriteShConstants(DynamicPropertySheet& writer, BuiltinShaderParamValues& builtins, ShaderPassContext& passContext,
                      const Vector4f sh[7], bool useSh)
{
    if (useSh)
        passContext.word |= kPassContextUseSHBit;
    else
        passContext.word &= ~kPassContextUseSHBit;
    for (int i = 0; i < 7; ++i)
    {
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecSHAr + i), sh[i]);
        writer.SetVectorPending(FastPropertyName::FromIndex(kPerDrawSHAr + i), sh[i]);
    }
}

void ReservePropertiesAndWriteSh(DynamicPropertySheet& writer, BuiltinShaderParamValues& builtins,
                                 ShaderPassContext& passContext, const Vector4f sh[7], bool useSh)
{
    // The seven slots are made before any value goes in, so the sheet grows once.
    for (int i = 0; i < 7; ++i)
        writer.FindOrAddPending(FastPropertyName::FromIndex(kPerDrawSHAr + i), kShaderPropVector, 1, 0);
    WriteShConstants(writer, builtins, passContext, sh, useSh);
}

// Returns true when values were sent. Zero vectors occur with the SH bit clear and with it set, so
// m_HoldsDefault is compared as well: after InitShConstantsCache, zeros with useSh true are equal
// vectors but still go out to set the bit. SetupObjectSh passes useSh false with zeros alone, so
// this one flag tells its states apart.
bool ShConstantsCache::Set(const Vector4f sh[7], bool useSh)
{
    // Only the zero block written with the bit clear counts as the default.
    const bool isDefault = !useSh && SameVectors(sh, kZeroBlock, 7);
    if (isDefault == m_HoldsDefault && SameVectors(sh, m_Current, 7))
        return false;
    m_Batcher->Flush();
    ReservePropertiesAndWriteSh(m_Batcher->GetPerDrawProperties(), *m_Builtins, *m_PassContext, sh, useSh);
    for (int i = 0; i < 7; ++i)
        m_Current[i] = sh[i];
    m_HoldsDefault = isDefault;
    return true;
}

// Stands in for a missing volume. highQuality is 1 so that IsNodeLitByProxyVolume answers false
// for it, and both textures are the default 3D one, matching the dimension that
// ProxyVolumeState::Send gives the slot.
void MakeDefaultProxyVolumeRecord(LightProbeProxyVolumeRenderData& out)
{
    out = LightProbeProxyVolumeRenderData();
    const TextureID none = GetDefaultTextureID(kTexDim3D);
    out.combinedTexture = none;
    out.realtimeTexture = none;
    out.texelSize = 1.0f;
    out.samplingCenter = Vector3f(0, 0, 0);
    const float inf = std::numeric_limits<float>::infinity();
    out.samplingExtents = Vector3f(inf, inf, inf);
    out.worldToVolume = Matrix4x4f::identity;
    out.isLocal = 1;
    out.highQuality = 1;
}

void GetProxyVolumeRecord(const dynamic_array<LightProbeProxyVolumeRenderData>* records, int index,
                          LightProbeProxyVolumeRenderData& out)
{
    if (records == nullptr || index < 0 || size_t(index) >= records->size())
        MakeDefaultProxyVolumeRecord(out);
    else
        out = (*records)[size_t(index)];
}

namespace
{
    int NodeLightProbeUsage(const RenderNode& node)
    {
        return int((node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift);
    }
} // namespace

const dynamic_array<LightProbeProxyVolumeRenderData>* GetProxyVolumeRecords(const ProxyVolumeTable* table)
{
    return table != nullptr && table->enabled ? &table->records : nullptr;
}

int GetNodeProxyVolumeIndex(const RenderNode& node)
{
    if (NodeLightProbeUsage(node) != kLightProbeUsageProxyVolume || node.lightProbeProxyVolumeIndex == 0xFFFF)
        return -1;
    return int(node.lightProbeProxyVolumeIndex);
}

void GetCustomShConstants(const ShaderPropertySheet* customProperties, Vector4f out[7])
{
    for (int i = 0; i < 7; ++i)
    {
        out[i] = kZero;
        const int index =
            customProperties != nullptr
                ? customProperties->FindPropertyIndex(FastPropertyName::FromIndex(kPerDrawSHAr + i), kShaderPropVector)
                : -1;
        if (index >= 0)
            out[i] = customProperties->GetVector(index);
    }
}

namespace
{
    Vector4f CoordinateWeights(const LightProbeSamplingCoordinates& coordinates)
    {
        return Vector4f(coordinates.weights[0], coordinates.weights[1], coordinates.weights[2], coordinates.weights[3]);
    }
} // namespace

// Coordinates worked out earlier give the tetrahedron and its weights directly. Without them the
// probes are asked with the centre of the node's bounds, and just then probeCell is used.
void GetNodeProbeSH(const LightProbes& probes, const RenderNode& node, int32_t& probeCell, SphericalHarmonicsL2& out)
{
    const LightProbeSamplingCoordinates& coordinates = node.lightProbeCoordinates;
    if (coordinates.valid)
        probes.GetInterpolatedSH(coordinates.tetrahedronIndex, CoordinateWeights(coordinates), out);
    else
        probes.GetInterpolatedSH(node.worldAABB.GetCenter(), probeCell, out);
}

Vector4f GetNodeProbeOcclusion(const LightProbes& probes, const RenderNode& node, int32_t& probeCell)
{
    const LightProbeSamplingCoordinates& coordinates = node.lightProbeCoordinates;
    if (coordinates.valid)
        return probes.GetInterpolatedOcclusion(coordinates.tetrahedronIndex, CoordinateWeights(coordinates));
    return probes.GetInterpolatedOcclusion(node.worldAABB.GetCenter(), probeCell);
}

// A node that asks for a volume but has no usable record gets the default record, whose
// highQuality of 1 makes the answer false, so SetupObjectSh goes on to the node's lighting mode.
bool IsNodeLitByProxyVolume(const dynamic_array<LightProbeProxyVolumeRenderData>* records, const RenderNode& node)
{
    if (NodeLightProbeUsage(node) != kLightProbeUsageProxyVolume)
        return false;
    LightProbeProxyVolumeRenderData record;
    GetProxyVolumeRecord(records, GetNodeProxyVolumeIndex(node), record);
    return record.highQuality == 0;
}

// Picks the SH source for one object and lets the cache decide whether to send it. A proxy volume
// goes first and gets zero vectors with the bit set. Otherwise the mode chooses between
// interpolated probes, the renderer's own vectors and the ambient constants; another mode clears
// the bit.
bool SetupObjectSh(ShConstantsCache& cache, const ProbeContext& lightingState,
                   const dynamic_array<LightProbeProxyVolumeRenderData>* proxyVolumeRecords, int ambientMode,
                   const RenderNode& node, const ShaderPropertySheet* customProperties, int32_t& probeCell)
{
    static const Vector4f kDefaultSH[7] = {};
    if (IsNodeLitByProxyVolume(proxyVolumeRecords, node))
        return cache.Set(kDefaultSH, true);
    Vector4f vectors[7];
    switch (ambientMode)
    {
    case kNodeLightingLightmapAndProbes:
    case kNodeLightingProbes:
    {
        SphericalHarmonicsL2 probeSH;
        if (lightingState.lightProbes != nullptr)
            GetNodeProbeSH(*lightingState.lightProbes, node, probeCell, probeSH);
        SHGetShaderConstants(probeSH, vectors);
        return cache.Set(vectors, true);
    }
    case kNodeLightingExplicit:
        GetCustomShConstants(customProperties, vectors);
        return cache.Set(vectors, true);
    case kNodeLightingNone:
        return cache.Set(lightingState.ambientConstants, true);
    default:
        return cache.Set(kDefaultSH, false);
    }
}

// Falls back in steps: the renderer's own vector in the explicit mode, then baked occlusion at the
// node, then ones. The ones also stay when occlusion is disabled or the mode is below 2, and they
// are still set, so that the previous object's occlusion does not linger.
void SetupObjectProbeOcclusion(ProbeOcclusionState& occlusionWriter, const ProbeContext& lightingState, bool enabled,
                               int ambientMode, const RenderNode& node, const ShaderPropertySheet* customProperties,
                               int32_t& probeCell)
{
    Vector4f occlusion(1.0f, 1.0f, 1.0f, 1.0f);
    if (enabled && ambientMode >= 2)
    {
        const int index = ambientMode == kNodeLightingExplicit && customProperties != nullptr
                              ? customProperties->FindPropertyIndex(
                                    FastPropertyName::FromIndex(kPerDrawProbesOcclusion), kShaderPropVector)
                              : -1;
        if (index >= 0)
            occlusion = customProperties->GetVector(index);
        // A renderer that provides its own probes but no occlusion still takes the baked
        // occlusion where it stands.
        else if (lightingState.lightProbes != nullptr && lightingState.lightProbes->HasOcclusion())
            occlusion = GetNodeProbeOcclusion(*lightingState.lightProbes, node, probeCell);
    }
    occlusionWriter.Set(occlusion);
}

void LODFadeState::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Word = 0;
    builtins.SetVectorParam(BuiltinShaderVectorParam(kVecLODFade), kZero);
}

// The word holds the fade in bits 0 to 15 and the mode above it. A change of mode is sent at once.
// In modes 2 and 3 the top 4 bits of the fade count, so going from 0x8000 to 0x8FFF is skipped and
// to 0x9000 is sent; in mode 1 the top 12 bits count, so 0x800F is skipped and 0x8010 is sent. In
// other modes a new fade alone sends nothing.
void LODFadeState::Set(uint16_t fade, uint8_t mode)
{
    const uint32_t word = uint32_t(fade) | (uint32_t(mode) << 16);
    const uint32_t oldMode = (m_Word >> 16) & 0xFFu;
    const uint32_t changed = (word ^ m_Word) & 0xFFFFu;
    bool differs = oldMode != mode;
    if (!differs && (mode == 2 || mode == 3))
        differs = (changed & 0xF000u) != 0;
    else if (!differs && mode == 1)
        differs = (changed & 0xFFF0u) != 0;
    if (!differs)
        return;
    // Stored just for values that are sent, so small changes are measured against the last sent
    // fade and add up until they cross a step.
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
    // m_ST holds the last sent values, defaults included, so an object whose own scale and offset
    // equal the defaults needs no send after a default object.
    if (SameVectors(&m_ST, &data.lightmapST, 1) && SameVectors(&m_DynamicST, &data.lightmapSTDynamic, 1))
        return;
    Send(data.lightmapST, data.lightmapSTDynamic);
}

// Starts at zero, not at the ones that SetupObjectProbeOcclusion falls back to, so the first
// object with ones differs and is sent.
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
    // The squared distance 1e-10 is a distance of 1e-5. m_Current stays as it was on a skip, so
    // slow drift is measured from the last sent value and cannot grow unnoticed.
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= 1e-10f)
        return;
    m_Current = occlusion;
    SendVector(*m_Batcher, *m_Builtins, kPerDrawProbesOcclusion, occlusion);
}

void ProxyVolumeState::InitDefault(BatchRenderer& batcher, BuiltinShaderParamValues& builtins, bool enabled)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Enabled = enabled;
    m_VolumeIndex = -1;
    // Matches no mode of 0 or above, so the first Set with such a mode is sent even if it has no
    // volume either.
    m_AmbientMode = -1;
    LightProbeProxyVolumeRenderData record;
    MakeDefaultProxyVolumeRecord(record);
    Send(record, 0, false);
}

void ProxyVolumeState::Set(const dynamic_array<LightProbeProxyVolumeRenderData>* records, int volumeIndex,
                           int ambientMode)
{
    // Unusable indices all become -1, so objects with different bad indices share one state and
    // cause no sends between them in the same mode.
    if (records == nullptr || volumeIndex < 0 || size_t(volumeIndex) >= records->size())
        volumeIndex = -1;
    // Compares the index and the mode, not the record, so the records must stay unchanged while
    // this state is in use.
    if (volumeIndex == m_VolumeIndex && ambientMode == m_AmbientMode)
        return;
    m_VolumeIndex = volumeIndex;
    m_AmbientMode = ambientMode;
    LightProbeProxyVolumeRenderData record;
    GetProxyVolumeRecord(records, volumeIndex, record);
    Send(record, ambientMode, volumeIndex >= 0);
}

void ProxyVolumeState::Send(const LightProbeProxyVolumeRenderData& record, int ambientMode, bool hasVolume)
{
    m_Batcher->Flush();
    const Vector3f& c = record.samplingCenter;
    const Vector3f& e = record.samplingExtents;
    const Vector4f minimum(c.x - e.x, c.y - e.y, c.z - e.z, 0.0f);
    // The extents are half sizes, so 0.5 / e is 1 / size. With centre 0 and extent 2 the minimum
    // is -2 and the factor 0.25, which takes position 1 to (1 + 2) * 0.25 = 0.75. Without a
    // volume, or with extents near zero, the factor is 1.
    const bool sized = hasVolume && e.x * e.x + e.y * e.y + e.z * e.z > 1e-10f;
    const Vector4f sizeInv = sized ? Vector4f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z, 0.0f) : Vector4f(1, 1, 1, 0);
    // x: the object takes a volume; y: the volume is in world space (for no volume, whether
    // volumes are in use); z: the texel size.
    const Vector4f params(hasVolume ? 1.0f : 0.0f,
                          hasVolume ? (record.isLocal == 0 ? 1.0f : 0.0f) : (m_Enabled ? 1.0f : 0.0f), record.texelSize,
                          0.0f);
    DynamicPropertySheet& sheet = m_Batcher->GetPerDrawProperties();
    const Vector4f values[3] = {minimum, sizeInv, params};
    for (int i = 0; i < 3; ++i)
    {
        m_Builtins->SetVectorParam(BuiltinShaderVectorParam(kShaderVecProbeVolumeMin + i), values[i]);
        sheet.SetVectorPending(FastPropertyName::FromIndex(kPerDrawProbeVolumeMin + i), values[i]);
    }
    // The matrix and the texture go to the built-ins alone, so the flush at the top is what keeps
    // them from reaching earlier draws.
    m_Builtins->SetMatrixParam(kShaderMatProbeVolumeWorldToObject, record.worldToVolume);
    BuiltinTextureValue& slot = m_Builtins->GetWritableTexParam(kShaderTexProbeVolumeSH);
    slot.textureID = ambientMode == kNodeLightingLightmapAndProbes ? record.realtimeTexture : record.combinedTexture;
    slot.samplingWords[0] = kTexDim3D;
}

// Writes no colour itself. The factor of -1 makes the first Set send for a factor of 0 or above,
// even with a null light.
void MainLightColorState::Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins)
{
    m_Batcher = &batcher;
    m_Builtins = &builtins;
    m_Light = nullptr;
    m_Factor = -1.0f;
}

void MainLightColorState::Set(const VisibleLight* light, float factor)
{
    // The light is compared by address, so a colour changed in place under the same pointer and
    // factor is not sent again.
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

// Has to run before SetupObjectSh, which reads ambientConstants and lightProbes from the context.
// Probes without data become null, so later code needs just the pointer test.
void SetupProbeContext(ProbeContext& context)
{
    context.ambientProbe = SphericalHarmonicsL2();
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        context.ambientProbe = settings->GetAmbientProbeForRendering();
    SHGetShaderConstants(context.ambientProbe, context.ambientConstants);
    const LightProbes* probes = GetLightProbes();
    context.lightProbes = probes != nullptr && probes->HasData() ? probes : nullptr;
    context.flags = context.lightProbes != nullptr ? 3u : 0u;
}
