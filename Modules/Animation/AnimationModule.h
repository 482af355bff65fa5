#pragma once
// The animation module's entry points, called by the statically linked module table:
// Register (at start-up, before the managed runtime) registers the module's classes, the
// field renames its stored records rely on, the state-machine behaviour messages and the
// animator's internal calls; Initialize adds the custom bindings of the engine's own classes
// (Bindings/: camera, light, script behaviour, rect transform, renderers), creates the
// process-wide binding cache and installs the module's IAnimation, the engine's one way into
// animation (Runtime/Core/Services/IAnimation.h), which registers those bindings and the
// other modules' own; Cleanup withdraws both (the null IAnimation goes back).
//
// Threading: main thread.

namespace AnimationModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes and renames alone (idempotent); tests and the bake tool call it.
    void RegisterClasses();
    // The engine classes' custom bindings alone (idempotent; Initialize calls it).
    void RegisterEngineBindings();
} // namespace AnimationModule

namespace ravelon
{
    // Older files name these state records' fields as they were before (RegisterClasses
    // registers them once).
    void RegisterStateConstantRenames();
    void RegisterStateMachineConstantRenames();
} // namespace ravelon
