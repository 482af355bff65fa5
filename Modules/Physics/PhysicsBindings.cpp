/*
 * Connects the script side's physics calls to the native Rigidbody, Collider, PhysicsManager and
 * PhysicsQuery code. RegisterPhysicsBindings enters each binding function under its full script
 * method name, which is how a script call finds it. Calls on a body or collider go through
 * PhysicsSelf, which yields the native object or raises an exception. Queries take a scene handle
 * instead, and either return a number, fill memory of the caller, or build a managed array through
 * ManagedHits or ManagedColliders. Vectors, rotations and small structs travel by pointer and
 * booleans as int32_t. No state is held here between calls.
 */
#include "Modules/Physics/PhysicsBindings.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <cstring>
#include <vector>

namespace
{
    // Read and written in place through a pointer from the script side, so its layout must stay
    // equal to that of the script struct. The handle is what selects the scene in each query.
    struct ScriptingPhysicsScene
    {
        int32_t handle;
    };
    // Also read in place: origin has to come first and direction second, as in the script struct.
    // Swapping the fields would still compile but would cast from the wrong point.
    struct ScriptingRay
    {
        Vector3f origin;
        Vector3f direction;
    };

    // Gets the native object behind a script wrapper. A null wrapper and a wrapper whose object is
    // not a T both end in the same null reference exception, so the bindings below need no checks
    // of their own for self.
    template <class T> T& PhysicsSelf(ScriptingObjectPtr self)
    {
        T* object =
            self != nullptr ? dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(self)) : nullptr;
        // The raise must not return, because the next statement dereferences the pointer.
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // The number is carried over without a range check, so the script enum and
    // QueryTriggerInteraction have to number their choices alike.
    QueryTriggerInteraction PhysicsTriggerChoice(int32_t value)
    {
        return QueryTriggerInteraction(value);
    }

    // Copies the hits as one block into a new managed array. This works only while the script
    // struct RaycastHit has the same size and field layout as the native one: a field added on one
    // side must be added on the other. No hits give an array of length zero, not null.
    ScriptingArrayPtr ManagedHits(const std::vector<RaycastHit>& hits)
    {
        ScriptingClassPtr klass =
            GetScriptingClassFromAssembly("KolviEngine.PhysicsModule.dll", "KolviEngine", "RaycastHit");
        // Without the element class no array can be made, so the script gets an exception instead
        // of a null result.
        if (klass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        ScriptingArrayPtr array = ScriptingArrayNew(klass, int(sizeof(RaycastHit)), int64_t(hits.size()));
        // An empty array has no element 0 whose address could be taken, so the copy is skipped.
        if (!hits.empty())
            std::memcpy(ScriptingArrayElementPtr(array, 0, int32_t(sizeof(RaycastHit))), hits.data(),
                        hits.size() * sizeof(RaycastHit));
        return array;
    }

    // Builds a managed array of collider references, in the order of the query's result. Unlike
    // the hits, each element is a wrapper that has to be looked up for its native object, so the
    // vector's memory cannot be copied over as a block.
    ScriptingArrayPtr ManagedColliders(const std::vector<Collider*>& colliders)
    {
        const ScriptingManager* manager = GetScriptingManagerPtr();
        ScriptingClassPtr klass = manager != nullptr ? manager->GetClassForNativeType(TypeOf<Collider>()) : nullptr;
        // The lookup by name serves both when there is no scripting manager and when the manager
        // has no class for the native type.
        if (klass == nullptr)
            klass = GetScriptingClassFromAssembly("KolviEngine.PhysicsModule.dll", "KolviEngine", "Collider");
        if (klass == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        // Elements are references, so their size is that of a pointer and not of a Collider.
        ScriptingArrayPtr array = ScriptingArrayNew(klass, int(sizeof(void*)), int64_t(colliders.size()));
        for (size_t i = 0; i < colliders.size(); ++i)
            ScriptingArraySetRef(array, int(i), Scripting::GetManagedWrapperForObject(colliders[i]));
        return array;
    }

    // --- Rigidbody and Collider ---

    void Rigidbody_get_velocity_Injected(ScriptingObjectPtr self, Vector3f* out)
    {
        *out = PhysicsSelf<Rigidbody>(self).GetVelocity();
    }
    // Any value other than 0 counts as true, here and in the other boolean setters.
    void Rigidbody_set_useGravity(ScriptingObjectPtr self, int32_t value)
    {
        PhysicsSelf<Rigidbody>(self).SetUseGravity(value != 0);
    }
    void Rigidbody_get_position_Injected(ScriptingObjectPtr self, Vector3f* out)
    {
        *out = PhysicsSelf<Rigidbody>(self).GetPosition();
    }
    void Rigidbody_get_rotation_Injected(ScriptingObjectPtr self, Quaternionf* out)
    {
        *out = PhysicsSelf<Rigidbody>(self).GetRotation();
    }
    // Structs arrive as pointers, and the value is read from the caller's memory during the call.
    // The pointer is not kept here.
    void Rigidbody_set_rotation_Injected(ScriptingObjectPtr self, Quaternionf* value)
    {
        PhysicsSelf<Rigidbody>(self).SetRotation(*value);
    }
    void Rigidbody_MovePosition_Injected(ScriptingObjectPtr self, Vector3f* value)
    {
        PhysicsSelf<Rigidbody>(self).MovePosition(*value);
    }
    void Rigidbody_MoveRotation_Injected(ScriptingObjectPtr self, Quaternionf* value)
    {
        PhysicsSelf<Rigidbody>(self).MoveRotation(*value);
    }
    // The mode number becomes a ForceMode by a plain cast, as in the two force calls that follow.
    // The script enum must therefore use the same numbers.
    void Rigidbody_AddForce_Injected(ScriptingObjectPtr self, Vector3f* force, int32_t mode)
    {
        PhysicsSelf<Rigidbody>(self).AddForce(*force, Rigidbody::ForceMode(mode));
    }
    void Rigidbody_AddRelativeForce_Injected(ScriptingObjectPtr self, Vector3f* force, int32_t mode)
    {
        PhysicsSelf<Rigidbody>(self).AddRelativeForce(*force, Rigidbody::ForceMode(mode));
    }
    // Only the position is a struct and comes by pointer. The force here is a single float
    // strength, where AddForce takes a vector, and the two floats after the position are radius
    // and upwards, in that order.
    void Rigidbody_AddExplosionForce_Injected(ScriptingObjectPtr self, float force, Vector3f* position, float radius,
                                              float upwards, int32_t mode)
    {
        PhysicsSelf<Rigidbody>(self).AddExplosionForce(force, *position, radius, upwards, Rigidbody::ForceMode(mode));
    }
    // The body's tuning: each getter answers what the body uses, each setter keeps the body's
    // own rules (clamps, refusals, warnings).
    void Rigidbody_get_centerOfMass_Injected(ScriptingObjectPtr self, Vector3f* out)
    {
        *out = PhysicsSelf<Rigidbody>(self).GetCenterOfMass();
    }
    void Rigidbody_set_centerOfMass_Injected(ScriptingObjectPtr self, Vector3f* value)
    {
        PhysicsSelf<Rigidbody>(self).SetCenterOfMass(*value);
    }
    // Read only from scripts: no setter is registered for it, while the centre of mass above has
    // both.
    void Rigidbody_get_worldCenterOfMass_Injected(ScriptingObjectPtr self, Vector3f* out)
    {
        *out = PhysicsSelf<Rigidbody>(self).GetWorldCenterOfMass();
    }
    void Rigidbody_get_inertiaTensor_Injected(ScriptingObjectPtr self, Vector3f* out)
    {
        *out = PhysicsSelf<Rigidbody>(self).GetInertiaTensor();
    }
    void Rigidbody_set_inertiaTensor_Injected(ScriptingObjectPtr self, Vector3f* value)
    {
        PhysicsSelf<Rigidbody>(self).SetInertiaTensor(*value);
    }
    // Answers exactly 1 or 0, the form in which booleans go back to the script side.
    int32_t Rigidbody_get_detectCollisions(ScriptingObjectPtr self)
    {
        return PhysicsSelf<Rigidbody>(self).GetDetectCollisions() ? 1 : 0;
    }
    void Rigidbody_set_detectCollisions(ScriptingObjectPtr self, int32_t value)
    {
        PhysicsSelf<Rigidbody>(self).SetDetectCollisions(value != 0);
    }
    // The mode stays a plain int32_t in both directions. The setter passes on whatever number the
    // script gave, so deciding about unknown values is left to the body.
    int32_t Rigidbody_get_collisionDetectionMode(ScriptingObjectPtr self)
    {
        return PhysicsSelf<Rigidbody>(self).GetCollisionDetectionMode();
    }
    void Rigidbody_set_collisionDetectionMode(ScriptingObjectPtr self, int32_t value)
    {
        PhysicsSelf<Rigidbody>(self).SetCollisionDetectionMode(value);
    }
    int32_t Rigidbody_get_solverIterations(ScriptingObjectPtr self)
    {
        return PhysicsSelf<Rigidbody>(self).GetSolverIterations();
    }
    // The count goes on unchanged, like the velocity count below. A script that needs the number
    // in effect should read it back through the getter.
    void Rigidbody_set_solverIterations(ScriptingObjectPtr self, int32_t value)
    {
        PhysicsSelf<Rigidbody>(self).SetSolverIterations(value);
    }
    int32_t Rigidbody_get_solverVelocityIterations(ScriptingObjectPtr self)
    {
        return PhysicsSelf<Rigidbody>(self).GetSolverVelocityIterations();
    }
    void Rigidbody_set_solverVelocityIterations(ScriptingObjectPtr self, int32_t value)
    {
        PhysicsSelf<Rigidbody>(self).SetSolverVelocityIterations(value);
    }
    // A collider without a body is a normal case and answers null, while a bad self still raises.
    // The test keeps the null body away from the wrapper lookup.
    ScriptingObjectPtr Collider_get_attachedRigidbody(ScriptingObjectPtr self)
    {
        Rigidbody* body = PhysicsSelf<Collider>(self).GetRigidbody();
        return body != nullptr ? Scripting::GetManagedWrapperForObject(body) : nullptr;
    }
    int32_t Collider_get_isTrigger(ScriptingObjectPtr self)
    {
        return PhysicsSelf<Collider>(self).GetIsTrigger() ? 1 : 0;
    }

    // --- Queries ---

    int32_t PhysicsScene_Internal_RaycastTest_Injected(ScriptingPhysicsScene* scene, ScriptingRay* ray,
                                                       float maxDistance, int32_t layerMask, int32_t triggers)
    {
        // The cast keeps the bits of the mask: a script value of -1 becomes 0xFFFFFFFF, which has
        // all 32 layer bits set. The other queries convert their masks in the same way.
        return PhysicsQuery::RaycastTest(scene->handle, ray->origin, ray->direction, maxDistance, uint32_t(layerMask),
                                         PhysicsTriggerChoice(triggers));
    }
    // The hit is written straight into the caller's struct through the reference. Note the order
    // of arguments: maxDistance comes before the hit in the script call but last in the native
    // one.
    int32_t PhysicsScene_Internal_Raycast_Injected(ScriptingPhysicsScene* scene, ScriptingRay* ray, float maxDistance,
                                                   RaycastHit* hit, int32_t layerMask, int32_t triggers)
    {
        return PhysicsQuery::Raycast(scene->handle, ray->origin, ray->direction, *hit, uint32_t(layerMask),
                                     PhysicsTriggerChoice(triggers), maxDistance);
    }
    // Puts its hits into an array that the script owns, so repeated queries make no new managed
    // array. The return value is the native query's own result.
    int32_t PhysicsScene_Internal_RaycastNonAlloc_Injected(ScriptingPhysicsScene* scene, ScriptingRay* ray,
                                                           ScriptingArrayPtr buffer, float maxDistance,
                                                           int32_t layerMask, int32_t triggers)
    {
        const int32_t capacity = ScriptingArrayLength(buffer);
        // An array of length zero has no first element to point at, so the call answers 0 before
        // the address is taken and without running the query.
        if (capacity <= 0)
            return 0;
        // The native query treats the managed elements as a plain RaycastHit array, so the layout
        // rule of ManagedHits holds here too. The capacity passed along is the only bound on how
        // many it may write.
        RaycastHit* hits = static_cast<RaycastHit*>(ScriptingArrayElementPtr(buffer, 0, int32_t(sizeof(RaycastHit))));
        return PhysicsQuery::RaycastNonAlloc(scene->handle, ray->origin, ray->direction, hits, capacity,
                                             uint32_t(layerMask), PhysicsTriggerChoice(triggers), maxDistance);
    }
    // The struct goes back through the out pointer. Scripts pass it on as the scene argument of
    // the queries.
    void Physics_get_defaultPhysicsScene_Injected(ScriptingPhysicsScene* out)
    {
        out->handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
    }
    // Makes a new managed array on every call, even when nothing was hit. For frequent queries the
    // variant with a caller's buffer avoids that.
    ScriptingArrayPtr Physics_Internal_RaycastAll_Injected(ScriptingPhysicsScene* scene, ScriptingRay* ray,
                                                           float maxDistance, int32_t layerMask, int32_t triggers)
    {
        return ManagedHits(PhysicsQuery::RaycastAll(scene->handle, ray->origin, ray->direction, uint32_t(layerMask),
                                                    PhysicsTriggerChoice(triggers), maxDistance));
    }
    // Origin and direction come as two separate vectors here, not as a ScriptingRay, with the
    // radius between them. Radius and maxDistance are both floats, so the compiler would not
    // notice if they were swapped.
    ScriptingArrayPtr Physics_Query_SphereCastAll_Injected(ScriptingPhysicsScene* scene, Vector3f* origin, float radius,
                                                           Vector3f* direction, float maxDistance, int32_t layerMask,
                                                           int32_t triggers)
    {
        return ManagedHits(PhysicsQuery::SphereCastAll(scene->handle, *origin, radius, *direction, maxDistance,
                                                       uint32_t(layerMask), PhysicsTriggerChoice(triggers)));
    }
    // In the native call the hit comes before maxDistance and the mask, unlike in
    // PhysicsQuery::Raycast, where maxDistance stands last.
    int32_t Physics_Query_SphereCast_Injected(ScriptingPhysicsScene* scene, Vector3f* origin, float radius,
                                              Vector3f* direction, RaycastHit* hit, float maxDistance,
                                              int32_t layerMask, int32_t triggers)
    {
        return PhysicsQuery::SphereCast(scene->handle, *origin, radius, *direction, *hit, maxDistance,
                                        uint32_t(layerMask), PhysicsTriggerChoice(triggers));
    }
    // Overlap queries report colliders rather than hits, so the result goes through
    // ManagedColliders and holds references instead of copied structs.
    ScriptingArrayPtr Physics_OverlapSphere_Internal_Injected(ScriptingPhysicsScene* scene, Vector3f* center,
                                                              float radius, int32_t layerMask, int32_t triggers)
    {
        return ManagedColliders(PhysicsQuery::OverlapSphere(scene->handle, *center, radius, uint32_t(layerMask),
                                                            PhysicsTriggerChoice(triggers)));
    }
    // The size is given as half extents: (1, 1, 1) stands for a box 2 units long on each side,
    // centred on the given point and turned by the rotation.
    ScriptingArrayPtr Physics_OverlapBox_Internal_Injected(ScriptingPhysicsScene* scene, Vector3f* center,
                                                           Vector3f* halfExtents, Quaternionf* rotation,
                                                           int32_t layerMask, int32_t triggers)
    {
        return ManagedColliders(PhysicsQuery::OverlapBox(scene->handle, *center, *halfExtents, *rotation,
                                                         uint32_t(layerMask), PhysicsTriggerChoice(triggers)));
    }
} // namespace

// Must run before a script makes any of these calls. Each name has to match the script declaration
// letter for letter, and the function's parameters must match in order and type, so a changed
// signature needs the same change on the script side.
void RegisterPhysicsBindings()
{
    using Scripting::RegisterInternalCall;
    // Names are built as namespace, class, two colons and method. The ending _Injected marks the
    // calls that pass a struct by pointer, such as the Vector3f here; set_useGravity has only a
    // number to pass and goes without it.
    RegisterInternalCall("KolviEngine.Rigidbody::get_velocity_Injected", &Rigidbody_get_velocity_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::set_useGravity", &Rigidbody_set_useGravity);
    RegisterInternalCall("KolviEngine.Rigidbody::get_position_Injected", &Rigidbody_get_position_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::get_rotation_Injected", &Rigidbody_get_rotation_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::set_rotation_Injected", &Rigidbody_set_rotation_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::MovePosition_Injected", &Rigidbody_MovePosition_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::MoveRotation_Injected", &Rigidbody_MoveRotation_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::AddForce_Injected", &Rigidbody_AddForce_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::AddRelativeForce_Injected", &Rigidbody_AddRelativeForce_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::AddExplosionForce_Injected", &Rigidbody_AddExplosionForce_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::get_centerOfMass_Injected", &Rigidbody_get_centerOfMass_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::set_centerOfMass_Injected", &Rigidbody_set_centerOfMass_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::get_worldCenterOfMass_Injected",
                         &Rigidbody_get_worldCenterOfMass_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::get_inertiaTensor_Injected", &Rigidbody_get_inertiaTensor_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::set_inertiaTensor_Injected", &Rigidbody_set_inertiaTensor_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody::get_detectCollisions", &Rigidbody_get_detectCollisions);
    RegisterInternalCall("KolviEngine.Rigidbody::set_detectCollisions", &Rigidbody_set_detectCollisions);
    RegisterInternalCall("KolviEngine.Rigidbody::get_collisionDetectionMode", &Rigidbody_get_collisionDetectionMode);
    RegisterInternalCall("KolviEngine.Rigidbody::set_collisionDetectionMode", &Rigidbody_set_collisionDetectionMode);
    RegisterInternalCall("KolviEngine.Rigidbody::get_solverIterations", &Rigidbody_get_solverIterations);
    RegisterInternalCall("KolviEngine.Rigidbody::set_solverIterations", &Rigidbody_set_solverIterations);
    RegisterInternalCall("KolviEngine.Rigidbody::get_solverVelocityIterations",
                         &Rigidbody_get_solverVelocityIterations);
    RegisterInternalCall("KolviEngine.Rigidbody::set_solverVelocityIterations",
                         &Rigidbody_set_solverVelocityIterations);
    // Registered on the base class Collider, whose PhysicsSelf cast also accepts objects of
    // derived collider types.
    RegisterInternalCall("KolviEngine.Collider::get_attachedRigidbody", &Collider_get_attachedRigidbody);
    RegisterInternalCall("KolviEngine.Collider::get_isTrigger", &Collider_get_isTrigger);

    // The scene is a struct, not an engine object, so these functions receive a pointer to it
    // where the ones above receive a wrapper, and PhysicsSelf plays no part.
    RegisterInternalCall("KolviEngine.PhysicsScene::Internal_RaycastTest_Injected",
                         &PhysicsScene_Internal_RaycastTest_Injected);
    RegisterInternalCall("KolviEngine.PhysicsScene::Internal_Raycast_Injected",
                         &PhysicsScene_Internal_Raycast_Injected);
    RegisterInternalCall("KolviEngine.PhysicsScene::Internal_RaycastNonAlloc_Injected",
                         &PhysicsScene_Internal_RaycastNonAlloc_Injected);
    RegisterInternalCall("KolviEngine.Physics::get_defaultPhysicsScene_Injected",
                         &Physics_get_defaultPhysicsScene_Injected);
    RegisterInternalCall("KolviEngine.Physics::Internal_RaycastAll_Injected", &Physics_Internal_RaycastAll_Injected);
    RegisterInternalCall("KolviEngine.Physics::Query_SphereCastAll_Injected", &Physics_Query_SphereCastAll_Injected);
    RegisterInternalCall("KolviEngine.Physics::OverlapSphere_Internal_Injected",
                         &Physics_OverlapSphere_Internal_Injected);
    RegisterInternalCall("KolviEngine.Physics::Query_SphereCast_Injected", &Physics_Query_SphereCast_Injected);
    RegisterInternalCall("KolviEngine.Physics::OverlapBox_Internal_Injected", &Physics_OverlapBox_Internal_Injected);
}
