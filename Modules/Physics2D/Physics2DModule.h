#pragma once
// The 2D physics module's entry points, called by the statically linked module table:
// Register registers the module's classes; Initialize starts the 2D manager's module-wide
// state (default scene, watch systems), fills the player-loop steps
// "FixedUpdate/Physics2DFixedUpdate" and "PreUpdate/Physics2DUpdate" and installs the
// module's Physics2DService; Cleanup undoes it. Main thread.
#include "Runtime/BaseClasses/MessageIdentifier.h"

// Sent to a game object to hand its colliders a shape (the parameter: a Polygon2D*); nothing
// in the player sends it.
extern MessageIdentifier kSetPolygon2D;

namespace Physics2DModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); the bake and tests call it.
    void RegisterClasses();
} // namespace Physics2DModule
