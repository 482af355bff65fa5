#pragma once
// The audio module's entry points, called by the statically linked module table:
// Register (before the managed runtime) registers the module's classes and internal calls;
// Initialize installs the module's IAudio, the engine's one way into audio (player pause, quit,
// scene loads, script filters, clips, sample providers), and the audio steps of the player
// loop; Cleanup undoes it (the null IAudio goes back).
//
// Threading: main thread.
namespace AudioModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); the bake and tests call it.
    void RegisterClasses();
} // namespace AudioModule
