#pragma once
// PhysicsManager2D: the 2D physics module's run-time state, from the module's start to its
// end: the 2D physics scenes by handle (the first one made is the default; handles count up
// and are never reused), the transform watch systems and the fixed step.
//
// One step (Simulate): the transform changes of watched bodies and colliders go into the
// world, the world steps once (serially or with its islands as jobs, by the settings' job
// options), the simulated poses are written back to the transforms parents first, and the
// changes those writes caused are consumed so they are not pushed back.
//
// Threads: main thread.
#include "Runtime/Misc/ParticleCollisionRecords.h"
#include "Runtime/Math/Vector2.h"

class GameObject;
class PhysicsScene2D;
class Rigidbody2D;
class Transform;
struct RaycastHit2D;

namespace PhysicsManager2D
{
    // Start and end of the module: the default scene, the watch systems.
    void InitializeModule();
    void CleanupModule();
    bool IsInitialized();

    int CreatePhysicsScene();
    // A handle not in the table, or the default one while the module runs, does nothing.
    void DestroyPhysicsScene(int handle);
    int GetDefaultPhysicsSceneHandle();
    PhysicsScene2D* GetPhysicsScene(int handle);
    PhysicsScene2D* GetDefaultPhysicsScene();
    // The scene of the game object's scene; the default one when it has none of its own.
    PhysicsScene2D* GetSceneOfGameObject(const GameObject& gameObject);
    // The handle of the scene GetSceneOfGameObject answers.
    int GetPhysicsSceneHandle(const GameObject& gameObject);
    // The game object of the hit's collider; null when it is gone.
    GameObject* GetRaycastHitGameObject(const RaycastHit2D& hit);
    // What the particle system asks of the bodies it hits.
    Vector2f GetRigidbodyVelocity(const Rigidbody2D& body);
    bool IsRigidbodyKinematic(const Rigidbody2D& body);
    // Scenes emptied of everything start again with a fresh world.
    void RebuildEmptyWorlds();

    // One step of `step` seconds. Refused with a warning and false, changing nothing: a step
    // below 0 or not a number, a call during that scene's own step. An empty scene is not
    // stepped (true).
    bool Simulate(int handle, float step);
    // Pushes every watched transform change into the worlds.
    void SyncTransforms();
    // SyncTransforms when the settings' "m_AutoSyncTransforms" is on.
    void AutoSyncTransforms();
    // Between fixed steps: interpolated bodies move from the last step's start pose towards
    // its end pose by the time since it began, extrapolated ones ahead by their velocities.
    void Interpolate();

    // Gravity into every world; a non-zero one wakes the dynamic bodies it pulls on.
    void SetGravity(const Vector2f& gravity);
    // While the engine is not playing (and auto simulation is on), every contact of the
    // scene's world goes, so edits do not leave stale contacts.
    void ClearContactsWhenNotPlaying(int handle);

    // Watching a transform for the colliders of its game object (counted per game object)
    // and for its rigid body.
    void WatchColliderTransform(Transform& transform);
    void UnwatchColliderTransform(Transform& transform);
    void WatchRigidbodyTransform(Transform& transform);
    void UnwatchRigidbodyTransform(Transform& transform);
    // The transform-change reports of the manager's own writes are dropped.
    void ConsumeTransformChanges();

    // The particle collisions' pushes: each dynamic body named wakes and takes the force at
    // its point (a force and the torque about its centre of mass); others are passed over.
    void ApplyParticleForces(const dynamic_array<ParticleCollisionForce>& forces);
} // namespace PhysicsManager2D
