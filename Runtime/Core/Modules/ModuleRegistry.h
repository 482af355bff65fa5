#pragma once
// Registry of the statically linked engine modules.
//
// Each module has one explicit registration function that appends its record
// and registers one function in each hook array. Once every module registered,
// the set-up invokes registerModules (each module's registration work); the
// engine invokes initializeModules once while it initialises without graphics,
// registerTypes and afterModulesInitialized at their later stages, and
// cleanupModules during shutdown.
//
// Thread safety: main thread only (registration happens during start-up).

#include "Runtime/Core/Callbacks/CallbackArray.h"

#include <cstdint>
#include <vector>

struct ModuleRecord
{
    const char* name = "";
    // The module's static type list (opaque here) and its entry count.
    const void* typeList = nullptr;
    int32_t typeCount = 0;
};

class ModuleRegistry
{
  public:
    // Created on first use.
    static ModuleRegistry& Get();

    // Appends a record (the list grows as needed).
    void AddModule(const ModuleRecord& record) { m_Modules.push_back(record); }
    int32_t GetModuleCount() const { return int32_t(m_Modules.size()); }
    const ModuleRecord& GetModule(int32_t index) const { return m_Modules[index]; }
    // Null when no module of that name registered.
    const ModuleRecord* FindModule(const char* name) const;

    CallbackArray registerModules;
    CallbackArray initializeModules;
    CallbackArray registerTypes;
    CallbackArray afterModulesInitialized;
    CallbackArray cleanupModules;

    // Engine stages.
    void InitializeModules() { initializeModules.Invoke(); }
    void CleanupModules() { cleanupModules.Invoke(); }

  private:
    std::vector<ModuleRecord> m_Modules;
};
