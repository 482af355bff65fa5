#pragma once
// CollisionModule: particles bounce off up to six planes (each the xz plane of a
// transform, its y axis the normal), losing "m_Dampen" of their speed, keeping "m_Bounce" of
// the reflected normal speed and "m_EnergyLossOnCollision" of their lifetime per hit; a hit
// kills a particle slower than "minKillSpeed" or faster than "maxKillSpeed". A particle
// collides with its radius (size × "radiusScale" / 2), at most once per step, with the first
// plane in order. World collisions need the physics query interfaces; without them world
// mode finds nothing.
//
// Stored as "CollisionModule" version 3. Version 1 stored "dampen", "bounce" and
// "energyLossOnCollision" as floats; a field missing from such data keeps the value held.
//
// Threading: CollectPlanes on the main thread before the update; ProcessCollisions in the
// system's update job (it steps the module's generator).

#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class ParticleSystemParticles;
class Transform;
struct ParticleModuleSpace;

// One particle's hit of a step: where it met the plane and how it moves away (simulation
// space), for the collision sub-emitters.
struct ParticleCollisionEvent
{
    size_t particle;
    Vector3f position;
    Vector3f velocity;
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

class CollisionModule : public ParticleSystemModule
{
  public:
    explicit CollisionModule(MemLabelId label = kMemParticles);
    // The plane references stay.
    void ResetToDefaults() override;
    void ResetRandom(uint32_t seed) { m_Random.InitState(seed); }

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
    RandomX4 m_Random;
};
