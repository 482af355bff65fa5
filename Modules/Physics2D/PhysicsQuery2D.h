#pragma once
// The 2D scene queries: ray casts along a 2D ray (first hits, all hits), picking of 2D
// colliders with a 3D ray (camera mouse events, scripts) and the point overlap that ray casts
// use when a ray starts inside colliders. Every query first synchronises pending transform
// changes when the settings ask for it; a missing or empty scene answers 0 hits.
//
// Threads: main thread, between steps.
#include "Runtime/Misc/ParticleCollisionRecords.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Collider2D;
class PhysicsScene2D;

// Passed by value to and from scripts (28 bytes).
struct ContactFilter2D
{
    uint8_t useTriggers = 0;
    uint8_t useLayerMask = 0;
    uint8_t useDepth = 0;
    uint8_t useOutsideDepth = 0;
    uint8_t useNormalAngle = 0;
    uint8_t useOutsideNormalAngle = 0;
    uint8_t padding[2] = {0, 0};
    int32_t layerMask = -1;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    // Infinite depths become the largest floats, angles are brought into [0, 359.9999],
    // and each range is ordered.
    ContactFilter2D Normalized() const;
};
static_assert(sizeof(ContactFilter2D) == 28, "the scripts' ContactFilter2D layout");

// Identical in native and managed form (36 bytes).
struct RaycastHit2D
{
    Vector2f centroid{0.0f, 0.0f};
    Vector2f point{0.0f, 0.0f};
    Vector2f normal{0.0f, 0.0f};
    float distance = 0.0f;
    float fraction = 0.0f;
    int32_t collider = 0;
};
static_assert(sizeof(RaycastHit2D) == 36, "the scripts' RaycastHit2D layout");

namespace PhysicsQuery2D
{
    using HitList = dynamic_array<RaycastHit2D>;

    // A ray from `origin` along `direction` (normalised here) for `distance` (+inf: 100000,
    // with fractions then measured in that length). At most `capacity` nearest hits.
    int Raycast(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, const ContactFilter2D& filter,
                const Collider2D* ignore, bool checkStartInside, RaycastHit2D* hits, int capacity, float distance);
    int RaycastAll(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction,
                   const ContactFilter2D& filter, const Collider2D* ignore, bool checkStartInside, HitList& hits,
                   float distance);
    // Between two points, nearest first; each collider once, at its nearest fixture.
    int RaycastSegment(PhysicsScene2D* scene, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
                       const Collider2D* ignore, bool checkStartInside, HitList& hits);
    // Colliders containing the point, by their transforms' z, lowest first.
    int OverlapPoint(PhysicsScene2D* scene, const Vector2f& point, const ContactFilter2D& filter,
                     const Collider2D* ignore, dynamic_array<Collider2D*>& out);
    // 2D colliders crossed by a 3D ray, nearest depth first.
    int GetRayIntersectionAll(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction,
                              uint32_t layerMask, const Collider2D* ignore, HitList& hits, float distance);
    int GetRayIntersection(PhysicsScene2D* scene, const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                           const Collider2D* ignore, RaycastHit2D* hits, int capacity, float distance);

    // The particle system's world collision: each particle swept as a circle of its radius
    // from start to end against the non-sensor colliders around all paths (at most the
    // settings' maximum, static ones only unless dynamic bodies count), its earliest hit a
    // record with the particle pushed out of the collider, and, while playing, a force for
    // the dynamic rigid body hit. Columns with a step below 1e-6, a radius of 1e-4 or less
    // or an index not below the count collide with nothing.
    void FindParticleCollisions(PhysicsScene2D* scene, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                dynamic_array<ParticleCollisionRecord>& collisions,
                                dynamic_array<ParticleCollisionForce>& forces);
    // Sets the flag of every particle whose start lies in, or whose path crosses, a
    // non-trigger collider of the list.
    void TestParticlesInsideColliders(ParticleTriggerBlock* blocks, int blockCount, Collider2D* const* colliders,
                                      int colliderCount);
} // namespace PhysicsQuery2D
