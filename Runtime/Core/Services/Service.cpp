/*
 * Threads every service record into one linked list as its constructor runs, then walks that list
 * on request to report the services still on their null implementation.
 */
#include "Runtime/Core/Services/Service.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
    // Written only by static initialisation, before any thread starts.
    const ServiceRecord* g_FirstServiceRecord = nullptr;
} // namespace

ServiceRecord::ServiceRecord(const char* name, Subsystem subsystem, bool (*holdsNull)())
    : m_Name(name), m_Subsystem(subsystem), m_HoldsNull(holdsNull), m_Next(g_FirstServiceRecord)
{
    // Prepends, so the list runs newest first.
    g_FirstServiceRecord = this;
}

void ReportNullServices(NullServiceReport report, void* userData)
{
    std::vector<std::pair<std::string, const char*>> null;
    for (const ServiceRecord* record = g_FirstServiceRecord; record != nullptr; record = record->Next())
    {
        if (record->HoldsNull())
            null.emplace_back(record->Name(), SubsystemName(record->FilledBy()));
    }
    // Construction order across source files is unspecified; sorting makes the report independent
    // of it.
    std::sort(null.begin(), null.end());
    for (const auto& service : null)
        report(service.first.c_str(), service.second, userData);
}
