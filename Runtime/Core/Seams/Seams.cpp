/*
 * Links seam tables into one list as they are constructed and reports the required seams that are
 * still null. The report walks the tables, locates each holder afresh, collects the empty entries
 * and calls back only after sorting them.
 */
#include "Runtime/Core/Seams/Seams.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Written only by static initialisation, before any thread starts.
    const SeamTable* g_FirstSeamTable = nullptr;

    // Compares raw bytes, so one test serves function and object pointers of any type.
    bool SeamHolderIsEmpty(const void* holder, const SeamEntry& entry)
    {
        if (holder == nullptr)
            return true;
        const unsigned char* bytes = static_cast<const unsigned char*>(holder) + entry.offset;
        return std::all_of(bytes, bytes + entry.size, [](unsigned char b) { return b == 0; });
    }
} // namespace

// Each table goes to the front, so the list runs in reverse order of construction.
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
            // A struct member reads like "SceneLoadHooks.isRealtimeGIEnabled"; an entry without a
            // name of its own is reported under the table name alone.
            std::string name = table->Name();
            if (*entry.name != '\0')
                name += std::string(".") + entry.name;
            empty.emplace_back(std::move(name), SubsystemName(entry.filledBy));
        }
    }
    // Construction order across source files is not fixed, so sorting keeps the report stable.
    std::sort(empty.begin(), empty.end());
    for (const auto& seam : empty)
        report(seam.first.c_str(), seam.second, userData);
}
