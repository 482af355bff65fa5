#pragma once
// The animation module's entry points, called by the statically linked module table:
// Register (at start-up, before the managed runtime) registers the module's classes and the
// field renames its stored records rely on; Initialize creates the process-wide binding
// cache; Cleanup destroys it.
//
// Threading: main thread.

namespace AnimationModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes and renames alone (idempotent); tests and the bake tool call it.
    void RegisterClasses();
} // namespace AnimationModule
