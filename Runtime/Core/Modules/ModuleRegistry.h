#pragma once
// Registry of the statically linked engine modules.
//
// Each module has one explicit registration function that appends its record
// and registers one function in each hook array. The engine invokes
// initializeModules once while it initialises without graphics (after every
// module registered), registerTypes and afterModulesInitialized at their later
// stages, and cleanupModules during shutdown.
//
// Thread safety: main thread only (registration happens during start-up).

#include "Runtime/Core/Callbacks/CallbackArray.h"

#include <cstdint>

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
    enum
    {
        kMaxModules = 64
    };

    // Created on first use.
    static ModuleRegistry& Get();

    // Appends a record; false (with an error) when the list is full.
    bool AddModule(const ModuleRecord& record);
    int32_t GetModuleCount() const { return m_ModuleCount; }
    const ModuleRecord& GetModule(int32_t index) const { return m_Modules[index]; }
    // Null when no module of that name registered.
    const ModuleRecord* FindModule(const char* name) const;

    CallbackArray initializeModules;
    CallbackArray registerTypes;
    CallbackArray afterModulesInitialized;
    CallbackArray cleanupModules;

    // Engine stages.
    void InitializeModules() { initializeModules.Invoke(); }
    void CleanupModules() { cleanupModules.Invoke(); }

  private:
    ModuleRecord m_Modules[kMaxModules];
    int32_t m_ModuleCount = 0;
};
