#pragma once
// What the engine asks of 3D physics (PhysicsService) and of 2D physics (Physics2DService):
// the physics scenes a scene owns, the camera raycasts of the UI event system, the particle
// system's world collision and trigger tests, the wind zones' wind, and the physics manager's
// awake after a load.
// Each module installs its own when it starts; the null implementations are a player without
// that module: no worlds, no hits. Main thread.
//
// The particle queries (BatchParticleCollide, TestParticleTriggers and the 2D ones) are a
// batch the main thread answers between physics steps: a particle pass that runs in jobs
// hands its blocks over, has them answered in one call per system on the main thread and
// applies the records afterwards. The queries read the physics worlds, which neither lock nor
// keep one query's scratch apart from another's, and may first push moved transforms into
// them.

#include "Runtime/Core/Services/Service.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class IWind;
class Mesh;
class Object;
struct Ray;
namespace p3
{
    class Mesh;
}

// Four particles side by side (one column each), as the particle system hands them to the
// world collision: index, where each starts and ends this step, and its radius. A column
// whose index is not below the particle count is padding (128 bytes). 2D reads no end z.
struct ParticleCollisionBlock
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleCollisionBlock) == 128, "the particle system's block layout");

// A block of the trigger tests: the particles, then a flag per column that a test sets to 1
// when the particle is inside or crossing a collider (never cleared; 144 bytes).
struct ParticleTriggerBlock
{
    ParticleCollisionBlock particles;
    int32_t inside[4];
};
static_assert(sizeof(ParticleTriggerBlock) == 144, "the particle system's trigger block layout");

// The collision module's world settings (16 bytes).
struct ParticleWorldCollision
{
    uint32_t collidesWith = ~0u;
    int32_t maxCollisionShapes = 256;
    float colliderForce = 0.0f;
    bool collidesWithDynamic = true;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = true;
};
static_assert(sizeof(ParticleWorldCollision) == 16, "the collision module's settings layout");

// The hits and pushes the world collision gives back (Runtime/Misc/ParticleCollisionRecords.h:
// they hold vectors, which the Core areas do not include). The arrays are spelt with their
// alignment (0, the default) so that the forward declaration serves.
struct ParticleCollisionRecord;
struct ParticleCollisionForce;
template <class T, size_t Align> class dynamic_array;

// The rigid body that carries a particle system's emitter: its velocity, its transform's world
// position and whether it is kinematic (moved by its transform, not by physics).
struct ParticleEmitterBody
{
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    bool kinematic = false;
};

class PhysicsService
{
  public:
    KOLVI_SERVICE_ACCESS(PhysicsService)
    virtual ~PhysicsService() = default;

    // Handles of the physics scenes; 0 is the default scene. Create a scene's own world,
    // destroy one that is not the default, and the default world every scene shares.
    virtual int CreateScene3D() = 0;
    virtual void DestroyScene3D(int handle) = 0;
    virtual int DefaultScene3D() = 0;

    // The game object of the first hit of a ray cast into the camera's scene up to a
    // distance against the camera's culling and event masks (layer 2 removed); null
    // without a hit. The direction arrives normalised.
    virtual Object* Raycast3D(Object* camera, const Ray& ray, float distance) = 0;
    // Whether anything of the layers in `layerMask` lies on the ray within `distance`, in the
    // physics scene of `inSceneOf`'s game object (a flare's occlusion ray).
    virtual bool RayBlocked3D(Object* inSceneOf, const Ray& ray, float distance, uint32_t layerMask) = 0;

    // The physics scene of a component's or game object's scene (the default one otherwise).
    virtual int SceneHandle3D(Object* inSceneOf) = 0;
    // Each particle's first hit against the scene's colliders this step (`stepTimes` per
    // column), with forces for the rigid bodies hit while playing; nothing for a handle that
    // names no scene or a maximum of 0 shapes.
    virtual void BatchParticleCollide(int sceneHandle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                      int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                      dynamic_array<ParticleCollisionRecord, 0>& collisions,
                                      dynamic_array<ParticleCollisionForce, 0>& forces) = 0;
    virtual void ApplyParticleCollisionForces(const dynamic_array<ParticleCollisionForce, 0>& forces) = 0;
    // Flags the particles inside or crossing any of the colliders (triggers included).
    virtual void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Object* const* colliders,
                                      int colliderCount) = 0;
    // The rigid body on the game object itself; false without one.
    virtual bool FindParticleEmitterBody(Object* gameObject, ParticleEmitterBody& body) = 0;
    // The physics settings' gravity (m/s^2), by which particles fall too.
    virtual void Gravity3D(float gravity[3]) = 0;
    // The linear velocity of the rigid body on the game object itself (an audio source's
    // Doppler); false without one.
    virtual bool RigidbodyVelocity3D(Object* gameObject, float velocity[3]) = 0;

    // After the first scene and after every level load.
    virtual void AwakePhysicsManager() = 0;

    // The wind zones' wind (Modules/Physics/WindManager.h), which the particles' external
    // forces and the tree wind read; null without the module: no wind.
    virtual const IWind* Wind() = 0;

    // The mesh's collision mesh with the default cooking options: its convex hull or its
    // triangles, not scaled; null, with `error` saying why, when it cannot be cooked. A
    // mesh's CollisionMeshData caches what this gives.
    virtual std::shared_ptr<const p3::Mesh> CookCollisionMesh(const Mesh& mesh, bool convex, std::string& error) = 0;
    // A collision mesh from the cooked bytes a mesh stored: its convex hull (`convex`) or its
    // triangles; null, with one error, for bytes that are broken or of the other kind.
    virtual std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(bool convex, const uint8_t* data, size_t size) = 0;
};

class Physics2DService
{
  public:
    KOLVI_SERVICE_ACCESS(Physics2DService)
    virtual ~Physics2DService() = default;

    virtual int CreateScene2D() = 0;
    virtual void DestroyScene2D(int handle) = 0;
    virtual int DefaultScene2D() = 0;
    virtual Object* Raycast2D(Object* camera, const Ray& ray, float distance) = 0;
    // Whether a 2D collider of the layers in `layerMask` crosses the ray within `distance`, in
    // the 2D physics scene of `inSceneOf`'s game object (a flare's occlusion ray, after the 3D
    // one found nothing).
    virtual bool RayBlocked2D(Object* inSceneOf, const Ray& ray, float distance, uint32_t layerMask) = 0;
    // As the 3D ones, in the plane (z is carried through, never tested).
    virtual int SceneHandle2D(Object* inSceneOf) = 0;
    virtual void FindParticleCollisions(int sceneHandle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                        int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                        dynamic_array<ParticleCollisionRecord, 0>& collisions,
                                        dynamic_array<ParticleCollisionForce, 0>& forces) = 0;
    virtual void ApplyParticleForces(const dynamic_array<ParticleCollisionForce, 0>& forces) = 0;
    // Non-trigger colliders only.
    virtual void TestParticlesInsideColliders(ParticleTriggerBlock* blocks, int blockCount, Object* const* colliders,
                                              int colliderCount) = 0;
    // As the 3D one, with the 2D body's velocity (z 0).
    virtual bool FindParticleEmitterBody2D(Object* gameObject, ParticleEmitterBody& body) = 0;
    virtual void AwakePhysicsManager() = 0;
};

// The answers without the modules; tests derive from them to record the calls they check.
class NullPhysicsService : public PhysicsService
{
  public:
    int CreateScene3D() override { return 0; }
    void DestroyScene3D(int) override {}
    int DefaultScene3D() override { return 0; }
    Object* Raycast3D(Object*, const Ray&, float) override { return nullptr; }
    bool RayBlocked3D(Object*, const Ray&, float, uint32_t) override { return false; }
    int SceneHandle3D(Object*) override { return 0; }
    void BatchParticleCollide(int, const float[4], const ParticleCollisionBlock*, int, int,
                              const ParticleWorldCollision&, dynamic_array<ParticleCollisionRecord, 0>&,
                              dynamic_array<ParticleCollisionForce, 0>&) override
    {
    }
    void ApplyParticleCollisionForces(const dynamic_array<ParticleCollisionForce, 0>&) override {}
    void TestParticleTriggers(ParticleTriggerBlock*, int, Object* const*, int) override {}
    bool FindParticleEmitterBody(Object*, ParticleEmitterBody&) override { return false; }
    // The physics default.
    void Gravity3D(float gravity[3]) override
    {
        gravity[0] = 0.0f;
        gravity[1] = -9.81f;
        gravity[2] = 0.0f;
    }
    bool RigidbodyVelocity3D(Object*, float[3]) override { return false; }
    void AwakePhysicsManager() override {}
    const IWind* Wind() override { return nullptr; }
    std::shared_ptr<const p3::Mesh> CookCollisionMesh(const Mesh&, bool, std::string& error) override
    {
        error = "no physics module";
        return nullptr;
    }
    // Without the module the stored bytes are read and dropped.
    std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(bool, const uint8_t*, size_t) override { return nullptr; }
};

class NullPhysics2DService : public Physics2DService
{
  public:
    int CreateScene2D() override { return 0; }
    void DestroyScene2D(int) override {}
    int DefaultScene2D() override { return 0; }
    Object* Raycast2D(Object*, const Ray&, float) override { return nullptr; }
    bool RayBlocked2D(Object*, const Ray&, float, uint32_t) override { return false; }
    int SceneHandle2D(Object*) override { return 0; }
    void FindParticleCollisions(int, const float[4], const ParticleCollisionBlock*, int, int,
                                const ParticleWorldCollision&, dynamic_array<ParticleCollisionRecord, 0>&,
                                dynamic_array<ParticleCollisionForce, 0>&) override
    {
    }
    void ApplyParticleForces(const dynamic_array<ParticleCollisionForce, 0>&) override {}
    void TestParticlesInsideColliders(ParticleTriggerBlock*, int, Object* const*, int) override {}
    bool FindParticleEmitterBody2D(Object*, ParticleEmitterBody&) override { return false; }
    void AwakePhysicsManager() override {}
};
