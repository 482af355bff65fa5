// The physics services live with their null implementations, below the runtime that calls
// them: the modules that fill them are linked above it, and a player without them still links.
#include "Runtime/Core/Services/PhysicsService.h"

KOLVI_SERVICE(PhysicsService, NullPhysicsService, Subsystem::kPhysics)
KOLVI_SERVICE(Physics2DService, NullPhysics2DService, Subsystem::kPhysics)
