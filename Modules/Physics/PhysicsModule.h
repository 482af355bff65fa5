#pragma once
// The 3D physics module's entry points, called by the statically linked module table:
// Register registers the module's classes; Initialize starts the physics manager's
// module-wide state (default scene, watch systems), fills the player-loop steps
// "FixedUpdate/PhysicsFixedUpdate", "PreUpdate/PhysicsUpdate" and
// "EarlyUpdate/PhysicsResetInterpolatedTransformPosition", and installs the module's
// PhysicsService; Cleanup undoes it. Main thread.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Collider;
class GameObject;
class Mesh;
class MeshCollider;
class Object;
class Rigidbody;

namespace PhysicsModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); the bake and tests call it.
    void RegisterClasses();

    // What code outside the module may ask of bodies and colliders.
    struct RigidbodyState
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f velocity;
        Vector3f angularVelocity;
    };
    // Teleports the body and sets its velocities (its frozen axes keep theirs).
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state);
    // The body's pose after pending transform changes reached the world (with automatic
    // sync), and its velocities.
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state);

    enum class ColliderShapeKind : int32_t
    {
        Mesh = 0,
        Box = 1,
    };
    struct ColliderShapeDescription
    {
        Collider* collider = nullptr;
        ColliderShapeKind kind = ColliderShapeKind::Box;
        Vector3f center;      // world
        Quaternionf rotation; // world
        Vector3f size;        // box: world edge lengths; mesh: the world scale
        Mesh* mesh = nullptr; // mesh colliders
    };
    // False for a null object, one that is no box or mesh collider, or a mesh collider
    // without a mesh.
    bool GetColliderShapeDescription(Object* collider, ColliderShapeDescription& out);
    // Appends the colliders of the object and its descendants, depth first (an object's own
    // before its children's); inactive objects only with `includeInactive`; without
    // `includeDisabled` the disabled ones are then taken out of the whole array, each replaced
    // by the last element (so the rest lose their order).
    void CollectColliders(GameObject& root, bool includeInactive, bool includeDisabled, std::vector<Collider*>& out);
    // The instance ID of the mesh collider's mesh (0: none).
    int32_t GetMeshColliderMesh(const MeshCollider& collider);
    // The collider's stored physics material reference (0: none).
    int32_t GetColliderMaterial(const Collider& collider);
    bool GetAutoSyncTransforms();
    void SetAutoSyncTransforms(bool on);
    bool IsDefaultPhysicsScene(int handle);
    // The physics scene of the object's scene; the default one for an object in none.
    int GetPhysicsSceneForGameObject(const GameObject& gameObject);
} // namespace PhysicsModule
