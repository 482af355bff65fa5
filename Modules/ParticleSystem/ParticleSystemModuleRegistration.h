#pragma once
// The particle module's entry points, called by the statically linked module table:
// Register (at start-up, before the managed runtime) registers the particle system's class
// and its internal calls; Initialize creates the manager, installs the two frame-pipeline
// steps and the production ParticlesService, the engine's one way into particles; Cleanup
// undoes all of it (the null service goes back).
//
// Threading: main thread.

namespace ParticleSystemModuleRegistration
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes and renames alone (idempotent); tests and the bake tool call it.
    void RegisterClasses();
} // namespace ParticleSystemModuleRegistration
