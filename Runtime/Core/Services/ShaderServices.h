#pragma once
// The small services the shader subsystem provides (Runtime/Shaders/ShadersModule.cpp installs
// them at start-up): the built-in clear shader's passes, the global keyword indices and the
// property names that are not built in. Each null implementation is a player without shaders.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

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
