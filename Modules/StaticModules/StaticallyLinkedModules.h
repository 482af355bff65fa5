#pragma once
// The statically linked engine modules and the module names of the engine classes.
//
// RegisterStaticallyLinkedModules appends the 25 modules of this build to the registry in
// their fixed order (each record with its count of type records) and gives each its
// registration hook (the module's registration work), and its initialise and cleanup
// hooks, which keep the module's initialised flag and run the module's own start-up and
// shutdown work. The modules hand that work in by name
// (SetStaticModuleHooks; StaticModules.h does it for this build), so that the table
// names the modules without including them. Once per process the registry's set-up first
// registers the TLS module and the job-system module, so the registry ends up with 27
// records (the TLS module twice; its hooks guard themselves), then invokes the registration
// hooks.
//
// RegisterAllClasses registers the engine's non-object types ("int", "bool", ... "RootMotionData"
// with their persistent type IDs) and stamps every engine class of the build's table with
// the name of the module that owns it; classes not in the table keep "undefined".
//
// Main thread, during the engine's initialisation without graphics, which reaches this
// table through Runtime/Core/Modules/ModuleTable.h.

class ModuleRegistry;

// The module's own work in its registration hook, its initialise hook and its cleanup
// hook (each may be null). Before the registry is set up; false for a name that is not a
// module of this build.
bool SetStaticModuleHooks(const char* moduleName, void (*registration)(), void (*startUp)(), void (*shutDown)());
void RegisterStaticallyLinkedModules(ModuleRegistry& registry);
// The registry's one-time set-up (TLS and job-system modules, then the 25, then their
// registration hooks); later calls do nothing.
void SetUpStaticallyLinkedModules();
void RegisterAllClasses();

// Whether a module's initialise hook has run (and its cleanup hook has not); false for
// names that are not modules of this build.
bool IsStaticModuleInitialized(const char* moduleName);
