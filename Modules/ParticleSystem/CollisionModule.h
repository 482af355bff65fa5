#pragma once
// CollisionModule: particles bounce off up to six planes (each the xz plane of a
// transform, its y axis the normal) or off the colliders of the 3D or 2D physics world,
// losing "m_Dampen" of their speed, keeping "m_Bounce" of the reflected normal speed and
// "m_EnergyLossOnCollision" of their lifetime per hit; a hit kills a particle slower than
// "minKillSpeed" or faster than "maxKillSpeed". A particle collides with its radius
// (size × "radiusScale" / 2). With planes it meets at most the first plane in order per
// step; in the world the physics query decides, and a particle's hits apply last first.
//
// World queries are costly: at "quality" High every particle sweeps every frame; at Medium
// and Low the frame's fresh sweeps are a budget shared by the systems (Low's due every fifth
// frame), each a fixed 4 × "voxelSize" long, and their hits fill a voxel cache the other
// particles look up; a looked-up hit counts only when the step's segment crosses its plane.
//
// Stored as "CollisionModule" version 3. Version 1 stored "dampen", "bounce" and
// "energyLossOnCollision" as floats; a field missing from such data keeps the value held.
//
// Threading: CollectPlanes on the main thread before the update; ProcessCollisions (planes)
// in the system's update job (it steps the module's generator). The physics services answer
// on the main thread only, so ProcessWorldCollisions runs there once the update job is done,
// on the particles as it left them, each swept back over its part of the frame; so do the
// budget grant and the delivery of the collision events.

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/ParticleCollisionRecords.h"

#include <array>
#include <memory>
#include <vector>

class CollisionVoxelCache;
class ParticleSystemParticles;
class Transform;
struct ParticleModuleSpace;

// The physics query's records under the names the module works with: a candidate hit (the
// particle, the sweep's start and unit direction, the normal, the contact, the collider's and
// its body's instance IDs), four particles' sweeps, and the world settings of a query.
using ParticleCollisionHit = ParticleCollisionRecord;
using CollisionQueryBlock = ParticleCollisionBlock;
using CollisionQuerySettings = ParticleWorldCollision;

// One particle's hit of a step as it was applied: where it met the collider and how it moves
// away (simulation space, for the collision sub-emitters), and, for scripts, the normal, the
// velocity it came with and the instance IDs of the collider and of its rigid body (the
// collider's own without one).
struct ParticleCollisionEvent
{
    size_t particle = 0;
    Vector3f position;
    Vector3f velocity;
    Vector3f normal;
    Vector3f incomingVelocity;
    int32_t colliderInstanceID = 0;
    int32_t rigidbodyInstanceID = 0;
};

enum class ParticleCollisionType : int32_t
{
    Planes = 0,
    World = 1
};

struct ParticleCollisionPlane
{
    Vector3f normal;
    float d; // dot(normal, p) + d = 0 on the plane
    int32_t instanceID;
};

constexpr int kMaxParticleCollisionPlanes = 6;

// A system's share of the frame's fresh world queries and where its fresh window stands
// (main thread between updates).
struct CollisionBudgetState
{
    int32_t cachedQuality = -1;
    int32_t frameInterval = 0;
    int32_t countdown = 0;
    int32_t budget = 0;
    size_t nextFreshIndex = 0;
};

// Each particle's step of a pass: one for all, or one per particle counted from `first`.
struct CollisionSteps
{
    float uniform = 0.0f;
    const float* perParticle = nullptr;
    size_t first = 0;
    float operator()(size_t i) const { return perParticle != nullptr ? perParticle[i - first] : uniform; }
};

// One system asking for the frame's budget: its module, its particle count and whether its
// game object is active.
struct CollisionBudgetRequest
{
    class CollisionModule* module;
    int32_t particleCount;
    bool active;
};

// The world pass of one system: its simulation space, the frame's step, the object whose
// physics scene it collides with, and what to do with the hits it applies (the collision
// sub-emitters).
struct CollisionWorldContext
{
    const ParticleModuleSpace* space = nullptr;
    float deltaTime = 0.0f;
    Object* inSceneOf = nullptr;
    std::vector<ParticleCollisionEvent>* subEmitterEvents = nullptr;
};

// What one pass hands its steps: the curves, the kill band, the radius factor, the cache (world
// mode at Medium or Low only), the scene handle, the fresh window's budget and start, and the
// query settings.
struct CollisionParameters
{
    const MinMaxCurve* bounce = nullptr;
    const MinMaxCurve* energyLoss = nullptr;
    const MinMaxCurve* dampen = nullptr;
    float minKillSpeed2 = 0.0f, maxKillSpeed2 = 0.0f;
    float radiusScale = 0.5f;
    CollisionVoxelCache* cache = nullptr;
    int sceneHandle = -1;
    bool world2D = false;
    int32_t budget = 0;
    size_t freshStart = 0;
    float voxelSize = 0.5f;
    bool worldMode = false;
    CollisionQuerySettings settings;
    const ParticleModuleSpace* space = nullptr;
};

class CollisionModule : public ParticleSystemModule
{
  public:
    explicit CollisionModule(MemLabelId label = kMemParticles);
    ~CollisionModule() override;
    // The plane references stay.
    void ResetToDefaults() override;
    void ResetRandom(uint32_t seed) { m_Random.InitState(seed); }
    const RandomX4& GetRandom() const { return m_Random; }

    static const char* GetTypeString() { return "CollisionModule"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The world planes of the live plane transforms (main thread).
    void CollectPlanes(std::vector<ParticleCollisionPlane>& planes) const;
    // The planes in simulation space when the system does not simulate in the world.
    static void TransformPlanesToSimulationSpace(const ParticleModuleSpace& space,
                                                 std::vector<ParticleCollisionPlane>& planes);
    // The collisions of [first, end) over a step of dt, against the planes; each hit is
    // appended to `events` when given.
    void ProcessCollisions(const std::vector<ParticleCollisionPlane>& planes, ParticleSystemParticles& particles,
                           size_t first, size_t end, float dt, std::vector<ParticleCollisionEvent>* events = nullptr);

    // Whether the module collides with the physics world.
    bool UsesWorld() const { return GetEnabled() && type == ParticleCollisionType::World; }
    // The world collisions of [first, end) (main thread, after the system's update job): each
    // particle sweeps back over the frame's step or, born this frame, over its age.
    void ProcessWorldCollisions(const CollisionWorldContext& context, ParticleSystemParticles& particles, size_t first,
                                size_t end);
    // The frame's fresh-query budgets of the world-colliding systems (main thread, before the
    // updates): High gets its particle count; Medium and Low share `raycastBudget`, Low only
    // every fifth frame; everything else gets 0.
    static void GrantWorldBudgets(const std::vector<CollisionBudgetRequest>& requests, int32_t raycastBudget);
    const CollisionBudgetState& GetBudgetState() const { return m_Budget; }
    const CollisionVoxelCache* GetVoxelCache() const { return m_Cache.get(); }

    // The events of the passes since the last take (recorded while "collisionMessages" is on),
    // moved out of simulation space into the world and sorted by rigid-body-or-collider
    // instance ID.
    std::vector<ParticleCollisionEvent> TakeCollisionEvents(const ParticleModuleSpace& space);
    const std::vector<ParticleCollisionEvent>& GetCollisionEvents() const { return m_Events; }

    // The steps of a pass, exposed for the tests: the candidates against the planes and the
    // world (with the cache's lookups), and their response.
    void FindPlaneCollisions(const std::vector<ParticleCollisionPlane>& planes,
                             const ParticleSystemParticles& particles, size_t first, size_t end,
                             const CollisionSteps& steps, std::vector<ParticleCollisionHit>& hits) const;
    void FindWorldCollisions(CollisionParameters& parameters, const ParticleSystemParticles& particles, size_t first,
                             size_t end, const CollisionSteps& steps, std::vector<ParticleCollisionHit>& hits);
    void FindCachedCollisions(const CollisionParameters& parameters, const ParticleSystemParticles& particles,
                              size_t from, size_t to, const CollisionSteps& steps,
                              std::vector<ParticleCollisionHit>& hits) const;
    void ResolveCollisions(const CollisionParameters& parameters, const std::vector<ParticleCollisionHit>& hits,
                           ParticleSystemParticles& particles, const CollisionSteps& steps,
                           std::vector<ParticleCollisionEvent>* subEmitterEvents);

    ParticleCollisionType type = ParticleCollisionType::Planes;
    int32_t collisionMode = 0;
    float colliderForce = 0.0f;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = true;
    PPtr<Transform> planes[kMaxParticleCollisionPlanes];
    MinMaxCurve dampen, bounce, energyLossOnCollision;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    uint32_t collidesWith = 0xFFFFFFFFu;
    int32_t maxCollisionShapes = 256;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    bool collidesWithDynamic = true;
    bool interiorCollisions = false;

  private:
    CollisionParameters GatherParameters(const ParticleModuleSpace* space, int sceneHandle) const;
    RandomX4 m_Random;
    std::unique_ptr<CollisionVoxelCache> m_Cache;
    CollisionBudgetState m_Budget;
    std::vector<ParticleCollisionEvent> m_Events;
};
