#pragma once
// The modules of this build that have work of their own hand it to the table of statically
// linked modules (Modules/StaticModules/StaticallyLinkedModules.h): what each does at its
// registration, in its initialise hook and in its cleanup hook. The table knows the modules
// only by name.
//
// Main thread.

// Idempotent; the table's set-up calls it before the module registry is set up.
void InstallStaticModuleHooks();

// Hands the engine's start-up this build's module table (Runtime/Core/Modules/ModuleTable.h):
// the program calls it once, before the engine runtime starts.
void InstallStaticModules();
