/*
 * Keeps a process-wide list of extension records and one configuration object, and answers the
 * shader code's questions from them. The stage and program-type tests scan the list and stop at
 * the first record whose mask has the bit; the keyword test reads only the configuration's bit
 * set. With no records and no reserved keywords these tests answer false.
 */
#include "Runtime/PluginInterface/ShaderCompilerExtPluginConfigure.h"

#include "Runtime/Core/Services/ShaderServices.h"

#include <vector>

namespace
{
    std::vector<ShaderCompilerExtensionRecord>& Records()
    {
        static std::vector<ShaderCompilerExtensionRecord> records;
        return records;
    }
} // namespace

void KolviShaderCompilerExtPluginConfigure::ReserveKeyword(const char* keyword)
{
    if (keyword == nullptr)
        return;
    const int index = ShaderGlobalKeywordService::Get().GlobalKeywordIndex(keyword);
    // A negative index, or one of 320 and above, has no bit in the five words and is ignored.
    if (index < 0 || index >= kShaderReservedKeywordWords * 64)
        return;
    // Index 70 sets bit 6 of word 1.
    m_ReservedKeywords[index / 64] |= uint64_t(1) << (index % 64);
}

void AddShaderCompilerExtensionRecord(const ShaderCompilerExtensionRecord& record)
{
    Records().push_back(record);
}

void ClearShaderCompilerExtensionRecords()
{
    Records().clear();
}

KolviShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure()
{
    static KolviShaderCompilerExtPluginConfigure configure;
    return configure;
}

bool ExtensionHandlesShaderStage(uint32_t kind)
{
    // The remainder keeps the shift below 32, where it is defined; kind 5 tests mask value 32.
    for (const ShaderCompilerExtensionRecord& record : Records())
        if (record.shaderTypeMask & (1u << (kind % 32)))
            return true;
    return false;
}

bool ExtensionHandlesProgramType(uint32_t kind)
{
    for (const ShaderCompilerExtensionRecord& record : Records())
        if (record.programTypeMask & (1u << (kind % 32)))
            return true;
    return false;
}

bool UsesReservedKeyword(const uint64_t (&keywords)[kShaderReservedKeywordWords])
{
    const uint64_t* reserved = GetShaderCompilerExtPluginConfigure().GetReservedKeywords();
    for (int i = 0; i < kShaderReservedKeywordWords; ++i)
        if (keywords[i] & reserved[i])
            return true;
    return false;
}

KOLVI_SERVICE(ShaderGlobalKeywordService, NullShaderGlobalKeywordService, Subsystem::kShadersAndMaterials)
