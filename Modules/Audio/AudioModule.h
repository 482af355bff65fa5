#pragma once
// The audio module's entry points, called by the statically linked module table:
// Register (before the managed runtime) registers the module's classes and internal calls;
// Initialize publishes the IAudio object, installs the audio steps of the player loop and fills
// the seams other subsystems reach audio through (player pause, quit, scene loads, script
// filters); Cleanup undoes it.
//
// Threading: main thread.
class IAudio;

namespace AudioModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); the bake and tests call it.
    void RegisterClasses();
    // The module's IAudio object (tests); null while not initialised.
    IAudio* GetModule();
} // namespace AudioModule
