#pragma once
// The video module's entry points, called by the statically linked module table: Register
// (before the managed runtime) registers the module's classes and internal calls;
// Initialize makes the video manager, installs the two video steps of the player loop and
// follows the engine's pause; Cleanup undoes it, releasing every playback and the video
// conversion materials.
//
// Threading: main thread.
namespace VideoModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); the bake and tests call it.
    void RegisterClasses();
} // namespace VideoModule
