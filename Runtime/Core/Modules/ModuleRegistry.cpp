#include "Runtime/Core/Modules/ModuleRegistry.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

ModuleRegistry& ModuleRegistry::Get()
{
    // Intentionally never destroyed: modules may unregister hooks during exit.
    static ModuleRegistry* s_Registry = new ModuleRegistry();
    return *s_Registry;
}

bool ModuleRegistry::AddModule(const ModuleRecord& record)
{
    if (m_ModuleCount >= kMaxModules)
    {
        ErrorStringFormat("Module registration of '%s' failed: more than %d modules.", record.name ? record.name : "",
                          (int)kMaxModules);
        return false;
    }
    m_Modules[m_ModuleCount++] = record;
    return true;
}

const ModuleRecord* ModuleRegistry::FindModule(const char* name) const
{
    for (int32_t i = 0; i < m_ModuleCount; ++i)
    {
        if (m_Modules[i].name != nullptr && name != nullptr && std::strcmp(m_Modules[i].name, name) == 0)
            return &m_Modules[i];
    }
    return nullptr;
}
