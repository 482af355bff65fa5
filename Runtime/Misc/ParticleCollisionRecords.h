#pragma once
// What the physics modules' world collision gives the particle system back
// (PhysicsService::BatchParticleCollide and its 2D twin, Runtime/Core/Services/PhysicsService.h).
// Plain records: copied freely, written by the query that fills them.

#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;

// One particle's first hit this step (60 bytes): where it started, its unit direction of
// travel (zero for no travel), the surface normal towards the particle, the contact position
// (pushed out of the collider), the collider's instance ID and its rigid body's (the
// collider's own without one).
struct ParticleCollisionRecord
{
    int32_t particleIndex = 0;
    Vector3f start;
    Vector3f direction;
    Vector3f normal;
    Vector3f position;
    int32_t collider = 0;
    int32_t rigidbody = 0;
};
static_assert(sizeof(ParticleCollisionRecord) == 60, "the collision module's record layout");

// A push a hit gives a rigid body, applied later by the same module (32 bytes).
struct ParticleCollisionForce
{
    Vector3f force;
    Vector3f position;
    Object* rigidbody = nullptr;
};
static_assert(sizeof(ParticleCollisionForce) == 32, "the particle system's force layout");
