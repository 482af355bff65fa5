#include "Runtime/Core/Seams/Seams.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Written only by static initialisation, before any thread starts.
    const SeamTable* g_FirstSeamTable = nullptr;

    const char* const kSubsystemNames[] = {
        "core-runtime",
        "object-model",
        "asset-loading",
        "scenes",
        "scripting",
        "shell",
        "bindings",
        "managed-engine-api",
        "graphics-device",
        "textures-renderers",
        "texture-services",
        "meshes",
        "shaders-materials",
        "compute",
        "cameras",
        "render-loop",
        "command-buffers",
        "render-pipeline",
        "splash-screen",
        "canvas",
        "immediate-gui",
        "text",
        "audio",
        "video",
        "animation",
        "particles",
        "physics",
        "xr",
        "realtime-gi",
        "game-controllers",
        "on-screen-keyboard",
        "motion-sensors",
        "input-package",
    };
    static_assert(sizeof(kSubsystemNames) / sizeof(kSubsystemNames[0]) == size_t(Subsystem::kCount),
                  "one name per subsystem");

    bool SeamHolderIsEmpty(const void* holder, const SeamEntry& entry)
    {
        if (holder == nullptr)
            return true;
        const unsigned char* bytes = static_cast<const unsigned char*>(holder) + entry.offset;
        return std::all_of(bytes, bytes + entry.size, [](unsigned char b) { return b == 0; });
    }
} // namespace

const char* SubsystemName(Subsystem subsystem)
{
    return size_t(subsystem) < size_t(Subsystem::kCount) ? kSubsystemNames[size_t(subsystem)] : "unknown";
}

SeamTable::SeamTable(const char* name, const void* (*locate)(), const SeamEntry* entries, int count)
    : m_Name(name), m_Locate(locate), m_Entries(entries), m_Count(count), m_Next(g_FirstSeamTable)
{
    g_FirstSeamTable = this;
}

const SeamTable* FirstSeamTable()
{
    return g_FirstSeamTable;
}

void ReportEmptySeams(EmptySeamReport report, void* userData)
{
    std::vector<std::pair<std::string, const char*>> empty;
    for (const SeamTable* table = g_FirstSeamTable; table != nullptr; table = table->Next())
    {
        const void* holder = table->Locate();
        for (int i = 0; i < table->Count(); ++i)
        {
            const SeamEntry& entry = table->Entries()[i];
            if (entry.optional || !SeamHolderIsEmpty(holder, entry))
                continue;
            std::string name = table->Name();
            if (*entry.name != '\0')
                name += std::string(".") + entry.name;
            empty.emplace_back(std::move(name), SubsystemName(entry.filledBy));
        }
    }
    std::sort(empty.begin(), empty.end());
    for (const auto& seam : empty)
        report(seam.first.c_str(), seam.second, userData);
}
