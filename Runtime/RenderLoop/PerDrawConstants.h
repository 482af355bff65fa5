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

#include <cstdint>

class BatchRenderer;
class LightProbes;
class BuiltinShaderParamValues;
struct RenderNode;
struct ShaderPassContext;
struct VisibleLight;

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
    kPerDrawSHAr = 0x40000044, // to 0x4000004A (SHC)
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

// The SH vectors last written by one render job.
class ShConstantsCache
{
  public:
    // Writes the default (zero) block and clears the pass-context bit.
    void Init(BatchRenderer& batcher, BuiltinShaderParamValues& builtins, ShaderPassContext& passContext);
    // Writes the vectors unless they equal the cached ones; `useSh` sets the pass bit.
    // Returns whether anything was written.
    bool Set(const Vector4f sh[7], bool useSh);
    bool HoldsDefault() const { return m_HoldsDefault; }

  private:
    void Write(const Vector4f sh[7], bool useSh);

    Vector4f m_Current[7];
    bool m_HoldsDefault = false;
    BatchRenderer* m_Batcher = nullptr;
    BuiltinShaderParamValues* m_Builtins = nullptr;
    ShaderPassContext* m_PassContext = nullptr;
};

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
