#pragma once
// PhysicsQuery: the scene queries of the 3D physics scenes, by scene handle, for the managed
// API and the engine's own callers. A handle that names no scene gives the empty result.
// Layers pass by the mask's bit of a shape's layer; trigger shapes pass by the trigger
// interaction (0 the settings' "m_QueriesHitTriggers", 1 never, 2 always). The ray queries
// never report a shape the ray starts in; the sphere cast reports it at distance 0 with
// the point (0, 0, 0). The layer checks the arguments (non-finite, zero direction, negative
// distance or radius find nothing; an infinite distance is clipped to the world). Rays meet
// a triangle mesh from behind only with the settings' "m_QueriesHitBackfaces". A ray's hit
// on a mesh triangle carries its weights on the triangle's second and third corners in uv;
// any other hit, and every sweep's, keeps (0, 0).
//
// Threads: main thread.
#include "Runtime/Misc/ParticleCollisionRecords.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Collider;
class GameObject;

// The native hit record, the managed RaycastHit's layout.
struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    int32_t faceID = -1;
    float distance = 0.0f;
    float uv[2] = {0.0f, 0.0f};
    int32_t collider = 0;
};
static_assert(sizeof(RaycastHit) == 44, "the managed RaycastHit layout");

enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};

namespace PhysicsQuery
{
    bool RaycastTest(int scene, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                     uint32_t layerMask, QueryTriggerInteraction triggers);
    // The out record is written only when true is returned.
    bool Raycast(int scene, const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggerInteraction triggers, float maxDistance);
    std::vector<RaycastHit> RaycastAll(int scene, const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                       QueryTriggerInteraction triggers, float maxDistance);
    // At most `capacity` hits into `hits`; the count written.
    int RaycastNonAlloc(int scene, const Vector3f& origin, const Vector3f& direction, RaycastHit* hits, int capacity,
                        uint32_t layerMask, QueryTriggerInteraction triggers, float maxDistance);
    std::vector<RaycastHit> SphereCastAll(int scene, const Vector3f& origin, float radius, const Vector3f& direction,
                                          float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers);
    // The nearest hit of the swept sphere.
    bool SphereCast(int scene, const Vector3f& origin, float radius, const Vector3f& direction, RaycastHit& hit,
                    float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggers);
    std::vector<Collider*> OverlapSphere(int scene, const Vector3f& center, float radius, uint32_t layerMask,
                                         QueryTriggerInteraction triggers);
    // The game object a hit stands for, as the camera's pick delivers mouse events to it: the
    // one of the rigid body that owns the hit collider's shape when there is one (a body's
    // child colliders answer for the body), else the collider's own; null when the collider
    // is gone.
    GameObject* GetHitGameObject(const RaycastHit& hit);
    std::vector<Collider*> OverlapBox(int scene, const Vector3f& center, const Vector3f& halfExtents,
                                      const Quaternionf& rotation, uint32_t layerMask,
                                      QueryTriggerInteraction triggers);

    // The particle system's world collision: one box overlap gathers the non-trigger
    // colliders around every path (static ones only unless dynamic bodies count, at most the
    // settings' maximum) with their world boxes; blocks and particles whose travel boxes
    // meet none of those boxes are passed over without a query; each other particle is swept
    // as a sphere of its radius from start to end against the candidates, its nearest hit a
    // record and, while playing, a force for a non-kinematic
    // rigid body hit. A particle that starts inside a collider collides there, its normal
    // pointing from the collider's centre (the layer reports no penetration depth).
    void BatchParticleCollide(int scene, const float stepTimes[4], const ParticleCollisionBlock* blocks, int blockCount,
                              int particleCount, const ParticleWorldCollision& settings,
                              dynamic_array<ParticleCollisionRecord>& collisions,
                              dynamic_array<ParticleCollisionForce>& forces);
    void ApplyParticleCollisionForces(const dynamic_array<ParticleCollisionForce>& forces);
    // For every block near one of the colliders (triggers too), each flag becomes 1 when
    // its particle's sphere starts in or sweeps through one of them, else 0; the flags of
    // other blocks are left as they are.
    void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Collider* const* colliders,
                              int colliderCount);
} // namespace PhysicsQuery
