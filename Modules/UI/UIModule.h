#pragma once
// The UI canvas module's entry points, called by the statically linked module table:
// Register (at start-up, before the managed runtime) registers the module's classes and
// its internal calls; Initialize creates the canvas manager, which installs the canvas
// steps and hooks of the player loop; Cleanup destroys it.
//
// Threading: main thread.

namespace UIModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); tests call it.
    void RegisterClasses();
} // namespace UIModule
