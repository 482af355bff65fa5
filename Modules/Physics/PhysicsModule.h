#pragma once
// The 3D physics module's entry points, called by the statically linked module table:
// Register registers the module's classes; Initialize starts the physics manager's
// module-wide state (default scene, watch systems), fills the player-loop steps
// "FixedUpdate/PhysicsFixedUpdate", "PreUpdate/PhysicsUpdate" and
// "EarlyUpdate/PhysicsResetInterpolatedTransformPosition", and installs the module's
// PhysicsService; Cleanup undoes it. Main thread.
namespace PhysicsModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); the bake and tests call it.
    void RegisterClasses();
} // namespace PhysicsModule
