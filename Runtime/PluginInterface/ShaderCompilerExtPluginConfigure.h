#pragma once
// Shader-compiler extension records and the configuration object extensions fill in: which
// GPU-program and shader-stage kinds they handle and which global keywords they reserve.
// The shader code asks ExtensionHandlesShaderStage / ExtensionHandlesProgramType /
// UsesReservedKeyword. Written at start-up (plug-in load), read afterwards; no lock.

#include <cstdint>

inline constexpr int kShaderReservedKeywordWords = 5; // 320 keyword bits

struct ShaderCompilerExtensionRecord
{
    uint32_t programTypeMask = 0;
    uint32_t shaderTypeMask = 0;
};

class IKolviShaderCompilerExtPluginConfigure
{
  public:
    virtual ~IKolviShaderCompilerExtPluginConfigure() {}
    virtual void ReserveKeyword(const char* keyword) = 0;
    virtual void AddProgramTypeMask(uint32_t bits) = 0;
    virtual void AddShaderTypeMask(uint32_t bits) = 0;
};

class KolviShaderCompilerExtPluginConfigure : public IKolviShaderCompilerExtPluginConfigure
{
  public:
    // Nothing for null; else the bit of the keyword's global index (through the resolver).
    void ReserveKeyword(const char* keyword) override;
    void AddProgramTypeMask(uint32_t bits) override { m_ProgramTypeMask |= bits; }
    void AddShaderTypeMask(uint32_t bits) override { m_ShaderTypeMask |= bits; }

    const uint64_t* GetReservedKeywords() const { return m_ReservedKeywords; }
    uint32_t GetProgramTypeMask() const { return m_ProgramTypeMask; }
    uint32_t GetShaderTypeMask() const { return m_ShaderTypeMask; }

  private:
    uint64_t m_ReservedKeywords[kShaderReservedKeywordWords] = {};
    uint32_t m_ProgramTypeMask = 0;
    uint32_t m_ShaderTypeMask = 0;
};

void AddShaderCompilerExtensionRecord(const ShaderCompilerExtensionRecord& record);
void ClearShaderCompilerExtensionRecords();
KolviShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure();

bool ExtensionHandlesShaderStage(uint32_t kind);
bool ExtensionHandlesProgramType(uint32_t kind);
// A keyword set as 320 bits in five words.
bool UsesReservedKeyword(const uint64_t (&keywords)[kShaderReservedKeywordWords]);
