#pragma once
// ShaderPass: one pass of a sub-shader: its render state (blending, depth, culling, depth
// bias, stencil; any value may name a float material property), up to five stage
// programs with their keyword variants, and its tags. Apply chooses the variant of every
// stage for the context's keywords, binds them with the material's and the context's
// property sheets and sets the device states.
//
// Ownership: reference counted (plain count; sub-shaders share passes, main thread);
// a pass holds one reference on each stage program. Device state objects belong to the
// device. Threading: main thread.

#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

class GrabPassSet;
class Shader;
class ShaderProgram;
class ShaderSubProgram;
class ShaderPropertySheet;
struct ShaderPassContext;
struct DeviceBlendState;
struct GfxBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

// A constant, or the name of a float property read when the state is used.
struct ShaderStateValue
{
    float value = 0.0f;
    int32_t property = -1;
    ShaderStateValue() = default;
    explicit ShaderStateValue(float v) : value(v) {}
    bool IsConstant() const { return property == -1; }
};

struct StencilOpValues
{
    ShaderStateValue comp{8}, pass, fail, zFail;
};

struct RenderStateBlock;

struct DeviceStateSet
{
    int32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

struct ShaderState
{
    std::vector<DeviceStateSet> deviceStates;
    ShaderStateValue stencilRef;
    ShaderProgram* programs[6] = {};
    bool unsupported = false;
    std::vector<int32_t> stateProperties;
    bool hasMissingStateProperty = false;
    ShaderStateValue blend[8][7]; // src, dst, srcAlpha, dstAlpha, op, opAlpha, colMask
    ShaderStateValue alphaToMask, zWrite, zTest, culling, offsetUnits, offsetFactor, zClip{1}, stencilReadMask{255},
        stencilWriteMask{255};
    bool separateBlend = false;
    StencilOpValues stencilOp, stencilOpFront, stencilOpBack;
    int lightMode = 0;
    int gpuProgramID = -1;
    std::vector<ShaderKeywordSet> missingVariants;

    ShaderState();
    ~ShaderState();
    // A new entry for `key` from the sheets; false when one exists.
    bool GetOrCreateDeviceStates(int key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* sheet2);
    DeviceStateSet CreateDeviceStates(int key, const ShaderPropertySheet* sheet,
                                      const ShaderPropertySheet* sheet2) const;
    // The blend description the state's values give with these sheets (clamped to the
    // device's ranges).
    GfxBlendState ResolveBlendState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* sheet2) const;
    void CollectStateProperties(const ShaderPropertySheet* defaults, std::vector<int32_t>& shaderList);
    void SetStageProgram(int stage, ShaderProgram* program);
    void RemoveMissingVariants();
    bool IsBlendSupported() const;
    // 0 chosen, 1 use the error shader's programs, 2 nothing can be drawn.
    int SelectSubPrograms(Shader* shader, ShaderSubProgram* out[6], const ShaderKeywordSet& keywords);
};

enum ShaderPassKind : int32_t
{
    kShaderPassNormal = 0,
    kShaderPassGrab = 2,
};

// Aligned to a cache line: passes are read at every draw, and their state block then starts a
// line of its own.
class alignas(64) ShaderPass
{
  public:
    ShaderPass();
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void AddRef() { ++m_RefCount; }
    void Release();

    // The vertex variant's channel mask, or -1 when nothing was bound. A grab pass binds
    // nothing: it copies the screen into its grab texture (through `grabSet` when the
    // render prepared one, else at once for the camera rendering now).
    // With `stateBlock` the states its mask names (and with the stencil state the reference)
    // replace the pass's own for this apply (a scriptable pipeline's override).
    int Apply(int stateKey, const ShaderPropertySheet* material, ShaderPassContext& context, Shader* shader,
              ShaderSubProgram* outPrograms[6], GrabPassSet* grabSet = nullptr,
              const RenderStateBlock* stateBlock = nullptr);
    bool IsSupported(const char* shaderName) const;
    void ComputeLightModeAndFlags();
    bool HasShadowVariants() const;
    // Hash of this pass, the keywords and the values each stage's variant for them reads
    // from `sheet` (what a material's shadow-caster key is).
    uint32_t ComputeParameterValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* sheet,
                                        Shader* shader);

    ShaderState state;
    std::string name;
    int type = kShaderPassNormal;
    uint8_t passFlags = 0;
    ShaderTagMap tags;
    int32_t grabTextureName = -1;
    std::vector<int32_t> usedProperties;
    bool hasInstancingVariant = false;
    bool hasProceduralInstancingVariant = false;

  private:
    ~ShaderPass();
    int m_RefCount = 1;
    // The prepared value streams of the last apply (reused: no allocation per apply).
    dynamic_array<uint8_t> m_PreparedValues{kMemShader};
};

// Hash of the listed properties' float values (material sheet first, then the global one).
uint32_t ComputePropertyValuesHash(const std::vector<int32_t>& names, const ShaderPropertySheet* sheet,
                                   const ShaderPropertySheet* sheet2);
