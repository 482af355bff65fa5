#pragma once
// The modules of this build that have work of their own hand it to the core's table of
// statically linked modules (Runtime/Core/Modules/StaticallyLinkedModules.h): what each
// does at its registration, in its initialise hook and in its cleanup hook. The core knows
// the modules only by name.
//
// The engine's start-up calls it before the module registry is set up; idempotent. Main
// thread.
void InstallStaticModuleHooks();
