#pragma once
// GlslGpuProgramGLES: the OpenGL ES form of a GPU program. One linked GL program per
// variant, made from the combined GLSL text of a shader pass: the stage sources are
// prepared for the context, compiled and linked (with a high-precision retry), vertex
// attributes bound to fixed channels by name, and the linked program's parameters
// reflected into the engine's record. A CPU cache of uniform values keeps unchanged
// values off GL; values that live in uniform blocks go into the device's constant-buffer
// list. Further variants are built when a draw asks for another instancing array size.
// Nothing is read from or written to disk.
//
// Ownership: created by the device's program factory, destroyed through the device.
// Threading: the thread that owns the GL context.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"

#include <cstdint>
#include <string>
#include <vector>

class ApiGLES;
class ConstantBufferListGLES;
struct ConstantBufferGLES;

// What SetParameterValues hands on to the device.
class ProgramValueSinkGLES
{
  public:
    virtual ~ProgramValueSinkGLES() {}
    virtual ConstantBufferListGLES& GetConstantBufferList() = 0;
    // Textures of the stream (shader kind 1).
    virtual void SetProgramTextures(int count, const TextureBinding* bindings) = 0;
    // A compute buffer named by the stream for a buffer parameter.
    virtual void BindProgramBuffer(const GpuProgramParamRecord& parameters, int parameterIndex, uint32_t bufferID) = 0;
    // The stream's inline sampler states (shader kind 1).
    virtual void SetProgramInlineSamplers(int count, const uint64_t* samplers) = 0;
};

struct ProgramVariantGLES
{
    uint32_t key = 0; // instancing array size; 0 for the creation variant
    uint32_t program = 0;
    uint64_t uploadStamp = 1;
    std::vector<int32_t> locations;
    int32_t builtinLocations[6] = {-1, -1, -1, -1, -1, -1};
    int32_t builtinBuffers[6] = {-1, -1, -1, -1, -1, -1}; // constant-buffer list index or -1
};

class GlslGpuProgramGLES : public GpuProgram
{
  public:
    // `output` receives the parameter record, the used names and the vertex input mask;
    // its message text names the shader in messages.
    GlslGpuProgramGLES(ApiGLES& api, const std::string& source, GpuProgramCreationOutput& output,
                       bool keepUniformIndexTable = false);
    ~GlslGpuProgramGLES() override;

    // glUseProgram through the cache, patch vertices, clip distances.
    void BindProgramState(uint32_t program, bool tessellated, int patchVertices, uint32_t clipMask);
    bool SelectVariant(uint32_t size);
    // Binds when needed and uploads the values newer than the variant's last upload.
    void ApplyProgram(uint64_t stamp, const GpuProgramParamRecord* parameters, uint32_t size);
    // Reads a prepared value stream (GpuProgramParamRecord.h) into the value cache and the
    // constant-buffer list.
    void SetParameterValues(uint64_t stamp, const GpuProgramParamRecord& parameters, const uint8_t* values,
                            bool setBindings, ProgramValueSinkGLES& sink);
    void SetProgramName(const char* name);

    bool HasVariants() const { return !m_Variants.empty(); }
    const ProgramVariantGLES& CurrentVariant() const { return m_Variants[m_Current & 0x7FFFFFFFu]; }
    uint32_t GetGLProgram() const { return m_Variants.empty() ? 0 : CurrentVariant().program; }
    void RequestRebind() { m_Current |= 0x80000000u; }
    bool HasStage(int stage) const { return stage >= 0 && stage < kGlslStageCount && m_HasStage[stage]; }
    bool IsTessellated() const { return m_HasStage[kGlslHull] || m_HasStage[kGlslDomain]; }
    int GetGeometryInput() const { return m_GeometryInput; }
    size_t VariantCount() const { return m_Variants.size(); }
    // GL uniform uploads made by ApplyProgram (tests).
    uint64_t UploadCount() const { return m_Uploads; }

    // The vertex attribute names and the channels they bind to, tried in this order.
    static int AttributeTableSize();
    static const char* AttributeName(int row);
    static int AttributeChannel(int row);

  private:
    // 0 success, 1 compile failure, 2 link failure, 3 a stage the context lacks.
    int CompileAndLinkProgram(const GlslStagesGLES& stages, uint32_t& program);
    int Attempt(const GlslStagesGLES& stages, bool forceHighp, uint32_t& program);
    bool BindVertexAttributes(const std::string& vertexText, uint32_t program, int32_t& mask);
    void LocateVariantUniforms(ProgramVariantGLES& variant, const GpuProgramParamRecord& parameters);
    void SetValue(int parameter, const ValueParamInfo& info, int elements, const uint8_t* payload, bool matrix,
                  bool scalar, ConstantBufferGLES* buffer, int bufferIndex, ConstantBufferListGLES* list);

    ApiGLES& m_Api;
    std::vector<ProgramVariantGLES> m_Variants;
    uint32_t m_Current = 0;
    GlslStagesGLES m_StageSources; // kept only with run-time instancing sizes
    std::vector<size_t> m_InstancingOffsets[kGlslStageCount];
    bool m_KeepsSources = false;
    std::string m_DebugName;
    std::string m_ShaderName;
    UniformIndexTableGLES m_UniformIndexTable;
    bool m_HasUniformIndexTable = false;
    bool m_HasStage[kGlslStageCount] = {};
    int m_GeometryInput = 0;
    int m_PatchVertices = 0;
    uint32_t m_ClipDistanceMask = 0;
    const GpuProgramParamRecord* m_Parameters = nullptr;
    struct CacheEntry
    {
        int32_t nameID;
        uint32_t offset; // in 4-byte units
        uint64_t stamp;
    };
    std::vector<CacheEntry> m_Cache;
    std::vector<float> m_Values;
    uint64_t m_Uploads = 0;
    uint64_t m_PendingStamp = 0;
};
