#pragma once
// The small services the shader area provides (Runtime/Shaders installs them at start-up):
// the built-in clear shader's passes, the global keyword indices, the property names that
// are not built in, and the compute buffers' upload of a finished job's block. Each null
// implementation is a player without shaders.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class ComputeBuffer;
class GfxDevice;

// The clear by drawing (Runtime/Graphics/GraphicsHelper.h); the null one means no shaders at
// all (the clear quad is then not drawn).
class ClearShaderService
{
  public:
    KOLVI_SERVICE_ACCESS(ClearShaderService)
    virtual ~ClearShaderService() = default;
    // Applies pass `pass` (0..7, one per combination of the clear flags) of the built-in
    // clear shader with the shader's own properties and returns the vertex channels the
    // pass needs; -1 when there is no clear shader or it does not have exactly 8 passes.
    virtual int32_t ApplyClearPass(int pass) = 0;
};

class NullClearShaderService : public ClearShaderService
{
  public:
    int32_t ApplyClearPass(int) override { return -1; }
};

// The global keyword index of a name (-1 when it has none), for the keywords shader-compiler
// extensions reserve (Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h). The shaders
// module owns the global keyword map; the null implementation knows no keyword, so none can be
// reserved.
class ShaderGlobalKeywordService
{
  public:
    KOLVI_SERVICE_ACCESS(ShaderGlobalKeywordService)
    virtual ~ShaderGlobalKeywordService() = default;
    virtual int GlobalKeywordIndex(const char* keyword) = 0;
};

class NullShaderGlobalKeywordService : public ShaderGlobalKeywordService
{
  public:
    int GlobalKeywordIndex(const char*) override { return -1; }
};

// Property names to IDs for names that are not built in (ResolveShaderPropertyName,
// Runtime/GfxDevice/GpuProgramParamRecord.h). The shaders module installs its property
// names; the null implementation hands out IDs from 0 from a process-wide table
// (GpuProgramParamRecord.cpp).
class ShaderPropertyNameService
{
  public:
    KOLVI_SERVICE_ACCESS(ShaderPropertyNameService)
    virtual ~ShaderPropertyNameService() = default;
    virtual int ResolveName(const char* name) = 0;
};

class NullShaderPropertyNameService : public ShaderPropertyNameService
{
  public:
    int ResolveName(const char* name) override;
};

// The upload of a compute-buffer job's block into its buffer; the compute-buffer owner
// (shaders) installs it. The null implementation drops the block. Called on the thread
// that completes the job.
class ComputeBufferUploadService
{
  public:
    KOLVI_SERVICE_ACCESS(ComputeBufferUploadService)
    virtual ~ComputeBufferUploadService() = default;
    virtual void SetData(ComputeBuffer* buffer, GfxDevice& device, const void* data, uint32_t size,
                         uint32_t offset) = 0;
};

class NullComputeBufferUploadService : public ComputeBufferUploadService
{
  public:
    void SetData(ComputeBuffer*, GfxDevice&, const void*, uint32_t, uint32_t) override {}
};
