/*
 * Holds the shared registry and a linear search over its records by name.
 */
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <cstring>

ModuleRegistry& ModuleRegistry::Get()
{
    // Intentionally never destroyed: modules may unregister hooks during exit.
    static ModuleRegistry* s_Registry = new ModuleRegistry();
    return *s_Registry;
}

// The result points into the list, so a later AddModule may invalidate it.
const ModuleRecord* ModuleRegistry::FindModule(const char* name) const
{
    // Among duplicate names the earliest record wins.
    for (size_t i = 0; i < m_Modules.size(); ++i)
    {
        if (m_Modules[i].name != nullptr && name != nullptr && std::strcmp(m_Modules[i].name, name) == 0)
            return &m_Modules[i];
    }
    return nullptr;
}
