#pragma once
// The program's table of statically linked modules, as the engine's start-up sees it. The
// table (Modules/StaticModules) lists and calls the modules, so it sits above them, while
// start-up sits below: start-up reaches the table through this interface, which the program
// hands in once before the engine runtime starts (InstallStaticModules in
// Modules/StaticModules/StaticModules.h). Without a table the engine does not initialise.
//
// Main thread; the table is the program's and outlives the engine.

class IModuleTable
{
  public:
    // While the runtime starts, before its initializers run: the modules that take part in
    // the runtime's start-up and shutdown list link their hooks into it.
    virtual void RegisterRuntimeModules() = 0;
    // The module registry's one-time set-up: every module's record, hooks and registration.
    virtual void SetUpModules() = 0;
    // Once the modules registered their types: the engine's non-object types and every
    // engine class stamped with the name of its module.
    virtual void RegisterAllClasses() = 0;

  protected:
    ~IModuleTable() = default;
};

// Null takes the table away (tests).
void SetModuleTable(IModuleTable* table);
IModuleTable* GetModuleTable();
