#pragma once
// Per-draw built-in constants of the render loops: the object's spherical-harmonics
// vectors, LOD cross-fade, lightmap scale-offsets and matrix, probe occlusion, the main
// light's colour and the sign of the world transform. Each state object keeps the value
// it sent last; a changed value flushes the draw batcher first (the pending run was drawn
// with the old value), is written into the device's built-in block and is recorded in
// the batcher's per-draw sheet so that it travels with the next draw.
//
// Storage: the states are plain values owned by one render job; they point at the job's
// batcher and the device's built-in block, which outlive them.
// Threading: the thread that runs the render job.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class BatchRenderer;
class DynamicPropertySheet;
class LightProbes;
class ShaderPropertySheet;
struct LightProbeProxyVolumeRenderData;
class BuiltinShaderParamValues;
struct RenderNode;
struct ShaderPassContext;
struct VisibleLight;
class ProbeOcclusionState;

// Pass-context word bit: the object's SH constants are in use.
const uint32_t kPassContextUseSHBit = 1u << 16;

// Built-in ids of the per-draw values (vector, matrix and texture classes).
enum PerDrawBuiltinId : int32_t
{
    kPerDrawLightColor0 = 0x40000023,
    kPerDrawProbesOcclusion = 0x4000002F,
    kPerDrawLODFade = 0x40000040,
    kPerDrawLightmapST = 0x40000042,
    kPerDrawDynamicLightmapST = 0x40000043,
    kPerDrawSHAr = 0x40000044,           // to 0x4000004A (SHC)
    kPerDrawProbeVolumeMin = 0x4000006F, // then SizeInv, Params
    kPerDrawWorldTransformParams = 0x40000025,
    kPerDrawLightmapMatrix = int32_t(0x8000000Au),
};

// kolvi_WorldTransformParams.w = -1 for a mirrored world transform, else 1.
void SetWorldTransformSign(BuiltinShaderParamValues& builtins, bool mirrored);
// Seven SH vectors into the built-ins; the pass-context bit set when `enable`.
void SetSHConstants(BuiltinShaderParamValues& builtins, ShaderPassContext& passContext, const Vector4f sh[7],
                    bool enable);
// The LOD cross-fade keyword of the pass context.
void SetCrossFadeKeyword(ShaderPassContext& passContext, bool on);
// kolvi_LODFade without a batcher; the cross-fade keyword on for modes 2 and 3.
void SetLODFadeDirect(BuiltinShaderParamValues& builtins, ShaderPassContext& passContext, uint16_t fade, uint8_t mode);
// (fade, quantized fade, 0, 0), negated for mode 3.
Vector4f ComputeLODFadeVector(uint16_t fade, uint8_t mode);
// kolvi_LightmapMatrix: identity, with the baked scale-offset of a lightmapped node that
// is not statically batched.
void SetLightmapMatrix(BuiltinShaderParamValues& builtins, const RenderNode& node);

// The SH vectors last written by one render job (InitShConstantsCache sets it up).
class ShConstantsCache
{
  public:
    // Writes the vectors unless they equal the cached ones; `useSh` sets the pass bit.
    // Returns whether anything was written.
    bool Set(const Vector4f sh[7], bool useSh);
    bool HoldsDefault() const { return m_HoldsDefault; }

  private:
    friend void InitShConstantsCache(ShConstantsCache& cache, BatchRenderer& batcher,
                                     BuiltinShaderParamValues& builtins, ShaderPassContext& passContext);

    Vector4f m_Current[7];
    bool m_HoldsDefault = false;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    ShaderPassContext* m_PassContext = nullptr;
};

// Fills the cache with the default (zero) block, marks it as holding the default, clears
// the pass-context bit and writes the zero vectors into the device's built-ins.
void InitShConstantsCache(ShConstantsCache& cache, BatchRenderer& batcher, BuiltinShaderParamValues& builtins,
                          ShaderPassContext& passContext);
// Sets or clears the pass-context bit by `useSh`, then writes each vector into its built-in
// slot and into `writer` under its built-in id.
void WriteShConstants(DynamicPropertySheet& writer, BuiltinShaderParamValues& builtins, ShaderPassContext& passContext,
                      const Vector4f sh[7], bool useSh);
// The same, with room for the seven values made in `writer` first.
void ReservePropertiesAndWriteSh(DynamicPropertySheet& writer, BuiltinShaderParamValues& builtins,
                                 ShaderPassContext& passContext, const Vector4f sh[7], bool useSh);

// The volume record of a node without a light-probe proxy volume: the default 3D texture
// for both textures, texel size 1, a zero centre with infinite extents, the identity
// matrix and both flags set.
void MakeDefaultProxyVolumeRecord(LightProbeProxyVolumeRenderData& out);
// Record `index` of `records`; -1 (or an index past the table, or no table) gives the
// default record.
void GetProxyVolumeRecord(const dynamic_array<LightProbeProxyVolumeRenderData>* records, int index,
                          LightProbeProxyVolumeRenderData& out);

struct ProbeContext;
struct ProxyVolumeTable;

// The records of a render's proxy volumes, null when the render does not use volumes.
const dynamic_array<LightProbeProxyVolumeRenderData>* GetProxyVolumeRecords(const ProxyVolumeTable* table);
// The node's volume index when it takes its light from a proxy volume (probe usage 2), else -1.
int GetNodeProxyVolumeIndex(const RenderNode& node);
// The SH a renderer provides itself (ambient mode 5): each of the seven vectors its custom
// sheet holds under the vector's built-in id, zero for the others and without a sheet.
void GetCustomShConstants(const ShaderPropertySheet* customProperties, Vector4f out[7]);
// Probe usage 2 and the node's record (the default one without a volume) has its second
// flag clear: the volume's texture carries the object's whole SH and the constants stay zero.
// A probe-lit node's SH and baked occlusion: blended from the cell and weights the node was
// prepared with (where its renderer's probe anchor stands), else looked up at its bounds
// centre walking from `probeCell`.
void GetNodeProbeSH(const LightProbes& probes, const RenderNode& node, int32_t& probeCell, SphericalHarmonicsL2& out);
Vector4f GetNodeProbeOcclusion(const LightProbes& probes, const RenderNode& node, int32_t& probeCell);

bool IsNodeLitByProxyVolume(const dynamic_array<LightProbeProxyVolumeRenderData>* records, const RenderNode& node);

// Chooses the object's SH and writes it through the cache (nothing when unchanged):
// a node of probe usage 2 whose volume lights it (the record's second flag clear) gets the
// default block with the pass bit set; otherwise by ambient mode: 2 to 4 the light probes
// interpolated at the node's centre (from the probe cell in `probeCell`), 5 the default
// block with each vector the custom sheet names replaced, 1 the scene's ambient SH, others
// the default block with the bit clear. Returns whether anything was written.
bool SetupObjectSh(ShConstantsCache& cache, const ProbeContext& lightingState,
                   const dynamic_array<LightProbeProxyVolumeRenderData>* proxyVolumeRecords, int ambientMode,
                   const RenderNode& node, const ShaderPropertySheet* customProperties, int32_t& probeCell);
// The object's probe occlusion: (1, 1, 1, 1) unless enabled and the ambient mode is 2 or
// above; for mode 5 the custom sheet's kolvi_ProbesOcclusion when it has one; otherwise the
// probes' occlusion at the node's centre.
void SetupObjectProbeOcclusion(ProbeOcclusionState& occlusionWriter, const ProbeContext& lightingState, bool enabled,
                               int ambientMode, const RenderNode& node, const ShaderPropertySheet* customProperties,
                               int32_t& probeCell);

class LODFadeState
{
  public:
    void Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins);
    // Sends only changes that matter for the mode: mode changes, the top four bits of the
    // fade for modes 2 and 3, bits 4..15 for mode 1.
    void Set(uint16_t fade, uint8_t mode);

  private:
    uint32_t m_Word = 0;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
};

class LightmapSTState
{
  public:
    void Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins);
    // A lightmapped node that is not statically batched sends its own scale-offsets;
    // others the defaults (1, 1, 0, 0), sent once until a node with its own comes.
    void Set(const RenderNode& node);

  private:
    void Send(const Vector4f& st, const Vector4f& dynamicST);

    bool m_HoldsDefault = false;
    Vector4f m_ST, m_DynamicST;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
};

class ProbeOcclusionState
{
  public:
    void Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins);
    // Re-sent only when the squared difference exceeds 1e-10.
    void Set(const Vector4f& occlusion);

  private:
    Vector4f m_Current;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
};

// The light-probe proxy volume constants of the objects drawn: box minimum and inverse size,
// parameters, world-to-volume matrix and the coefficient texture. Sent (the batcher
// flushed first) when the node's volume or ambient mode changed.
class ProxyVolumeState
{
  public:
    // The constants of no volume (the default record; `enabled`: volumes are in use).
    void InitDefault(BatchRenderer& batcher, BuiltinShaderParamValues& builtins, bool enabled);
    // The volume `volumeIndex` (-1 none) of `records` for an object of `ambientMode`.
    void Set(const dynamic_array<LightProbeProxyVolumeRenderData>* records, int volumeIndex, int ambientMode);

  private:
    void Send(const LightProbeProxyVolumeRenderData& record, int ambientMode, bool hasVolume);

    int m_VolumeIndex = -1;
    int m_AmbientMode = -1;
    bool m_Enabled = false;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
};

class MainLightColorState
{
  public:
    void Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins);
    // _LightColor0 = the light's final colour x factor (zero without a light), sent when
    // the factor or the light changed.
    void Set(const VisibleLight* light, float factor);

  private:
    const VisibleLight* m_Light = nullptr;
    float m_Factor = -1.0f;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
};

// What the loops need once per render for ambient lighting: the scene's ambient probe
// and its seven shader vectors.
struct ProbeContext
{
    SphericalHarmonicsL2 ambientProbe;
    Vector4f ambientConstants[7];
    // The scene's light probes (null when it has none with data).
    const LightProbes* lightProbes = nullptr;
    // Bit 0: light probes are enabled; bit 1: and the second kind (both with a probe set).
    uint32_t flags = 0;
};
void SetupProbeContext(ProbeContext& context);
