#pragma once
// ComputeShader: an asset of compiled compute kernels, one variant per renderer it was
// built for, with each kernel's code, resource bindings and the variant's constant-buffer
// layouts. On load it checks the stored records (bind points against the limits,
// parameters inside their buffers; an inconsistent asset keeps no kernels, with one error),
// picks the variant of the device in use and makes one GPU program per kernel. Callers set
// values, textures and buffers by property name and dispatch a kernel by index; what they
// did not set is taken at dispatch from the pass context's global properties.
//
// Ownership: the shader owns its programs and constant buffers (released by
// MainThreadCleanup). Threading: main thread; device calls go to the current device.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Core/Containers/Map.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"

#include <cstdint>
#include <vector>

class ComputeBuffer;
struct GfxComputeProgram;
struct ShaderPassContext;
struct ComputeProgramResources;
struct ComputeShaderParam;

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = -1;
    int32_t samplerBindPoint = -1;
    // Filled by a device that resolves its programs; never stored.
    int32_t platform[2] = {-1, -1};
    int32_t texDimension = -1;
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;
    uint32_t threadGroupSize[3] = {0, 0, 0};
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Scalar types of a parameter.
enum ComputeParamType : int32_t
{
    kComputeParamFloat = 0,
    kComputeParamInt = 1,
    kComputeParamBool = 2,
    kComputeParamHalf = 3,
    kComputeParamShort = 4,
    kComputeParamUInt = 5,
};

struct ComputeShaderParamRecord
{
    FastPropertyName name;
    int32_t type = kComputeParamFloat;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Bytes the value occupies in its buffer.
    int32_t GetByteSize() const;
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParamRecord> params;
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class ComputeShader : public NamedObject
{
    DECLARE_OBJECT_CLASS(ComputeShader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // Limits of one kernel and of one variant.
    static constexpr int kMaxConstantBuffers = 16;
    static constexpr int kMaxTextures = 64;
    static constexpr int kMaxBuiltinSamplers = 32;
    static constexpr int kMaxInBuffers = 32;
    static constexpr int kMaxOutputs = 8;
    // The renderer that stands for the device in use.
    static constexpr int kRendererOfDevice = 24;

    ComputeShader(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    const std::vector<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    // The variant for (renderer, level); a new empty one is appended when none fits.
    ComputeShaderVariant& GetCompatibleVariant(int renderer, int level);

    // -1 (after "Kernel '<name>' not found") for a name no kernel has.
    // Releases the programs and constant buffers of every shader (before the device goes).
    static void ReleaseAllGpuResources();

    int FindKernel(FastPropertyName name) const;
    int GetKernelCount() const { return int(m_Kernels.size()); }
    bool GetKernelThreadGroupSizes(int kernel, uint32_t out[3]) const;
    bool SetValueParam(FastPropertyName name, int32_t byteSize, const void* data, bool fromSheet);
    bool SetTexture(uint32_t kernel, FastPropertyName name, int32_t textureID, int32_t dimension, uint8_t mipLevel,
                    bool fromSheet, bool lacksRandomWrite);
    bool SetBuffer(uint32_t kernel, FastPropertyName name, int32_t bufferID, bool fromSheet);
    bool Dispatch(uint32_t kernel, int x, int y, int z, ShaderPassContext* context);
    // The group counts are three 32-bit values of `arguments` at `offset` (a multiple of 4,
    // inside the buffer: else an error and no dispatch).
    bool DispatchIndirect(uint32_t kernel, const ComputeBuffer& arguments, uint32_t offset, ShaderPassContext* context);
    // The constant-buffer block (tests).
    const std::vector<uint8_t>& GetConstantBufferBlock() const { return m_Block; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }

  protected:
    ~ComputeShader() override;

  private:
    struct KernelRuntime
    {
        GfxComputeProgram* program = nullptr;
        int32_t cbBindPoints[kMaxConstantBuffers];
        struct Texture
        {
            FastPropertyName name;
            int32_t bindPoint, samplerBindPoint, expectedDimension;
            int32_t textureID = 0, dimension = 2;
        };
        struct Buffer
        {
            FastPropertyName name;
            int32_t bindPoint;
            int32_t bufferID = 0;
            int64_t platform = -1; // the resource's two device values, the first in the low half
        };
        struct Output
        {
            FastPropertyName name;
            int32_t bindPoint; // bit 31: a texture is bound
            int32_t expectedDimension;
            int32_t bufferID = 0, textureID = 0, dimension = 2;
            uint8_t mipLevel = 0;
            int64_t platform = -1;
        };
        std::vector<Texture> textures;
        std::vector<Buffer> inBuffers;
        std::vector<Output> outputs;
        std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
        std::vector<ComputeShaderParam> looseUniforms;
        // Names still to be taken from a pass context (3 texture, 5 buffer).
        core::map<int32_t, int, std::less<int32_t>, kMemLabel_Shader> pending;
    };
    struct PendingParam
    {
        int kind; // 0 float, 1 vector, 2 matrix
        int count;
        int cb;
    };

    // The stored records, checked; false (after one error) when they are inconsistent.
    bool CheckStoredData();
    void CreateRuntimeData();
    void ReleaseGpuResources();
    void FreeRuntimeData();
    bool PrepareKernel(uint32_t kernel, ShaderPassContext* context);
    bool ValidateKernelResources(uint32_t kernel);

    std::vector<ComputeShaderVariant> m_Variants;
    int m_CurrentVariant = -1;
    std::vector<KernelRuntime> m_Kernels;
    std::vector<uint8_t> m_Block;
    uint32_t m_DirtyMask = 0;
    int32_t m_CBOffsets[kMaxConstantBuffers] = {};
    int32_t m_CBSizes[kMaxConstantBuffers] = {};
    uint32_t m_CBHandles[kMaxConstantBuffers] = {};
    core::map<int32_t, PendingParam, std::less<int32_t>, kMemLabel_Shader> m_PendingParams;
};

// The index of the variant for a renderer and level, or -1. With `fallback` (the device's own
// OpenGL renderer) a lower level of the same family (OpenGL ES 1-5, desktop 6-13) may stand
// in, the highest winning and of equal levels the first; other renderers ignore the level.
int ChooseComputeShaderVariant(const std::vector<ComputeShaderVariant>& variants, int renderer, int level,
                               bool fallback);

void RegisterComputeShaderClass();
