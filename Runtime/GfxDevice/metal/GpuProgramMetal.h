#pragma once
// GpuProgramMetal: one vertex or fragment program given as Metal shading-language source
// (in a program blob, or as a built-in source with its entry point). The source is
// compiled lazily into one Metal function per sub-pass remap key (the key's two maps
// become "XLT_REMAP_I" and "XLT_REMAP_O" definitions prepended to the source); the
// no-remap key is compiled at creation, so a source that does not compile or lacks its
// entry point makes the program unsupported from the start. A post-tessellation vertex
// function records its patch type and the companion compute function "patchKernel".
// Every vertex program owns the render pipeline states made with it, keyed by
// MetalPipeKey (a pipeline that failed is kept as nil and never retried).
//
// Ownership: programs are created by CreateGpuProgramMetal (global new) and destroyed
// through the device's DestroyGpuProgram. Threading: the device's thread; the pipeline
// cache takes lock-free lookups and serialises creation per vertex program.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"

#include "platform/metal/Object.h"

#include <cstring>
#include <string>

namespace mtl
{
    class Function;
    class Library;
    class RenderPipelineState;
} // namespace mtl

// The pipeline cache's empty key (all 0xFE) and deleted key (0xFF in the fields, 0xFE in
// the padding).
struct MetalPipeKeyEmptyDeleted
{
    static void GetEmptyKey(MetalPipeKey& key) { std::memset(static_cast<void*>(&key), 0xFE, sizeof(key)); }
    static void GetDeletedKey(MetalPipeKey& key)
    {
        std::memset(static_cast<void*>(&key), 0xFF, sizeof(key));
        std::memset(key.padding, 0xFE, sizeof(key.padding));
    }
};

class GpuProgramMetal : public GpuProgram
{
  public:
    // The blob header (36 bytes).
    struct Header
    {
        uint32_t magic = 0xF00DCAFEu;
        uint32_t nameOffset = 36;
        uint32_t version = 2;
        uint32_t sourceOffset = 0;
        uint32_t partitionMode = 0;
        uint32_t winding = 0;
        uint32_t maxTessellationFactor = 0;
        uint32_t patchesPerThreadgroup = 0;
        uint32_t further = 0;
    };
    static constexpr uint64_t kNoRemap = 0x0123456701234567ull;

    GpuProgramMetal();
    ~GpuProgramMetal() override;

    void CreateFromPravoltekSource(int programType, const char* entryName, const char* source, size_t length);
    bool CreateFromSourceAndEntry(int programType, const char* source, size_t length, const char* entryName);
    // The function for a remap key (compiled on first request; failures are not stored).
    mtl::Function* GetFunction(uint64_t remapKey);
    mtl::Function* GetPatchKernel() const { return m_PatchKernel.get(); }
    // The pipeline state for a key (made once; nil kept after a failure).
    mtl::RenderPipelineState* GetPipelineState(const MetalPipeKey& key);
    // Writes a pass's prepared values into the device's constant buffers and bindings.
    void ApplyParameters(const GpuProgramParamRecord& parameters, const uint8_t* stream);

    Header& GetHeader() { return m_Header; }
    const Header& GetHeader() const { return m_Header; }
    int GetProgramType() const { return m_ProgramType; }
    uint64_t GetPatchType() const { return m_PatchType; }
    int64_t GetPatchControlPointCount() const { return m_PatchControlPointCount; }
    uint64_t GetTessFactorStepPerPatch() const { return m_TessFactorStepPerPatch; }
    uint32_t m_ControlPointStride = 0;
    uint32_t m_PatchDataStride = 0;
    const core::string& GetSource() const { return m_Source; }
    const core::string& GetEntryName() const { return m_EntryName; }
    const std::string& GetLabel() const { return m_Label; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    size_t GetFunctionCount() const { return m_Functions.size(); }
    size_t GetPipelineCount() const { return m_Pipelines.GetLiveCount(); }
    // The Metal buffer index of vertex stream 0 (after the program's own buffers).
    uint16_t GetFirstVertexBufferIndex() const { return m_FirstVertexBufferIndex; }
    void SetFirstVertexBufferIndex(uint16_t index) { m_FirstVertexBufferIndex = index; }

  private:
    mtl::RenderPipelineState* CreatePipelineState(const MetalPipeKey& key);

    std::string m_Label;
    Header m_Header;
    uint64_t m_TessFactorStepPerPatch = 0;
    uint64_t m_PatchType = 0;
    int64_t m_PatchControlPointCount = -1;
    core::string m_Source;
    core::string m_EntryName;
    core::hash_map<uint64_t, mtl::Ref<mtl::Function>> m_Functions;
    mtl::Ref<mtl::Function> m_PatchKernel;
    int m_ProgramType = 0;
    uint16_t m_FirstVertexBufferIndex = 0;
    GfxDoubleCache<MetalPipeKey, mtl::RenderPipelineState*, GfxGenericHash<MetalPipeKey>, MemCmpEqualTo<MetalPipeKey>,
                   GfxDoubleCacheConcurrencyPolicy::LocklessGet, MetalPipeKeyEmptyDeleted>
        m_Pipelines;
};

// The factory of program types 23 and 24 (always returns a program object).
GpuProgram* CreateGpuProgramMetal(int programType, const uint8_t* blob, size_t size);
// A library from source, with the remap definitions prepended for keys other than the
// no-remap key; compile errors are logged with the source.
mtl::Ref<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey);
mtl::Ref<mtl::Function> GetMetalFunction(mtl::Library* library, const char* name);
// Converts and writes one value parameter's data into its constant buffer.
void WriteParameterValue(MetalBufferBindings& tables, int constantBuffer, int dataType, uint32_t offset,
                         const float* values, uint32_t count);
