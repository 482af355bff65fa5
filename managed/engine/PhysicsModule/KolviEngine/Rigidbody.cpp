/*
 * Forwards each Rigidbody property and force method to the native engine, which holds the actual
 * values; nothing is cached or checked on this side. Vectors and quaternions cross by pointer,
 * through the calls whose names end in _Injected, while bools and enums cross as int32_t and plain
 * numbers as they are. Each call used below has an entry in the registration table, pairing a
 * managed signature with a C++ function type. The two must agree with each other and with the
 * arguments passed here.
 */
#include "KolviEngine/Rigidbody.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::ForceMode, "KolviEngine.PhysicsModule.dll", "KolviEngine", "ForceMode", xk::TA_Public)
    XK_ENUM_VALUE(Force) XK_ENUM_VALUE(Impulse) XK_ENUM_VALUE(VelocityChange) XK_ENUM_VALUE(Acceleration)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::CollisionDetectionMode, "KolviEngine.PhysicsModule.dll", "KolviEngine", "CollisionDetectionMode", xk::TA_Public)
    XK_ENUM_VALUE(Discrete) XK_ENUM_VALUE(Continuous) XK_ENUM_VALUE(ContinuousDynamic) XK_ENUM_VALUE(ContinuousSpeculative)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rigidbody, "KolviEngine.PhysicsModule.dll", "KolviEngine", "Rigidbody", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_useGravity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(MovePosition, xk::MA_Public)
    XK_METHOD(MoveRotation, xk::MA_Public)
    XK_METHOD(AddForce, xk::MA_Public)
    XK_METHOD(AddRelativeForce, xk::MA_Public)
    XK_METHOD(AddExplosionForce, xk::MA_Public)
    XK_METHOD(get_centerOfMass, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_centerOfMass, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldCenterOfMass, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_inertiaTensor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_inertiaTensor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_detectCollisions, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_detectCollisions, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_collisionDetectionMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_collisionDetectionMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_solverIterations, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_solverIterations, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_solverVelocityIterations, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_solverVelocityIterations, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_velocity_Injected, "KolviEngine.Rigidbody::get_velocity_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_useGravity, "KolviEngine.Rigidbody::set_useGravity(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_position_Injected, "KolviEngine.Rigidbody::get_position_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_rotation_Injected, "KolviEngine.Rigidbody::get_rotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(set_rotation_Injected, "KolviEngine.Rigidbody::set_rotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(MovePosition_Injected, "KolviEngine.Rigidbody::MovePosition_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(MoveRotation_Injected, "KolviEngine.Rigidbody::MoveRotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(AddForce_Injected, "KolviEngine.Rigidbody::AddForce_Injected(KolviEngine.Vector3&,KolviEngine.ForceMode)", void(Ref<Self>, KolviEngine::Vector3*, int32_t))
    XK_INTERNAL_CALL(AddRelativeForce_Injected, "KolviEngine.Rigidbody::AddRelativeForce_Injected(KolviEngine.Vector3&,KolviEngine.ForceMode)", void(Ref<Self>, KolviEngine::Vector3*, int32_t))
    XK_INTERNAL_CALL(AddExplosionForce_Injected, "KolviEngine.Rigidbody::AddExplosionForce_Injected(System.Single,KolviEngine.Vector3&,System.Single,System.Single,KolviEngine.ForceMode)", void(Ref<Self>, float, KolviEngine::Vector3*, float, float, int32_t))
    XK_INTERNAL_CALL(get_centerOfMass_Injected, "KolviEngine.Rigidbody::get_centerOfMass_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_centerOfMass_Injected, "KolviEngine.Rigidbody::set_centerOfMass_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_worldCenterOfMass_Injected, "KolviEngine.Rigidbody::get_worldCenterOfMass_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_inertiaTensor_Injected, "KolviEngine.Rigidbody::get_inertiaTensor_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_inertiaTensor_Injected, "KolviEngine.Rigidbody::set_inertiaTensor_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_detectCollisions, "KolviEngine.Rigidbody::get_detectCollisions()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_detectCollisions, "KolviEngine.Rigidbody::set_detectCollisions(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_collisionDetectionMode, "KolviEngine.Rigidbody::get_collisionDetectionMode()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_collisionDetectionMode, "KolviEngine.Rigidbody::set_collisionDetectionMode(KolviEngine.CollisionDetectionMode)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_solverIterations, "KolviEngine.Rigidbody::get_solverIterations()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_solverIterations, "KolviEngine.Rigidbody::set_solverIterations(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_solverVelocityIterations, "KolviEngine.Rigidbody::get_solverVelocityIterations()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_solverVelocityIterations, "KolviEngine.Rigidbody::set_solverVelocityIterations(System.Int32)", void(Ref<Self>, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // The pattern of the struct getters here: a local is handed over by address, the native side
    // fills it, and the copy is returned. Changing the returned vector therefore does not change
    // the body.
    Vector3 Rigidbody::get_velocity()
    {
        Vector3 value;
        XK_CALL(get_velocity_Injected)(this, &value);
        return value;
    }

    void Rigidbody::set_useGravity(bool value)
    {
        // The managed signature says System.Boolean but the C++ type is int32_t, so the flag is
        // sent as exactly 1 or 0.
        XK_CALL(set_useGravity)(this, value ? 1 : 0);
    }

    Vector3 Rigidbody::get_position()
    {
        Vector3 value;
        // Asks the native side on every call, so code that needs the position several times in one
        // calculation should keep the result in a local.
        XK_CALL(get_position_Injected)(this, &value);
        return value;
    }

    Quaternion Rigidbody::get_rotation()
    {
        Quaternion value;
        XK_CALL(get_rotation_Injected)(this, &value);
        return value;
    }

    // The parameter is taken by value, so the address passed on is that of this function's own
    // copy and the caller's quaternion can't be altered. The other struct arguments in this file
    // work the same way.
    void Rigidbody::set_rotation(Quaternion value)
    {
        XK_CALL(set_rotation_Injected)(this, &value);
    }

    // Goes through its own native call rather than writing a position directly; get_position is
    // the matching read.
    void Rigidbody::MovePosition(Vector3 position)
    {
        XK_CALL(MovePosition_Injected)(this, &position);
    }

    // Separate from set_rotation: both take a quaternion, but each reaches a different native
    // call, so one can't be swapped for the other as a mere alias.
    void Rigidbody::MoveRotation(Quaternion rotation)
    {
        XK_CALL(MoveRotation_Injected)(this, &rotation);
    }

    void Rigidbody::AddForce(Vector3 force, ForceMode mode)
    {
        // The mode is sent as its integer value, so the ForceMode enumerators must keep the
        // numbers the native side expects. Reordering them would compile and silently change the
        // kind of push.
        XK_CALL(AddForce_Injected)(this, &force, int32_t(mode));
    }

    // Has the same parameters as AddForce and differs only in the native call it reaches, so
    // mixing up the two gives no compile error.
    void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode)
    {
        XK_CALL(AddRelativeForce_Injected)(this, &force, int32_t(mode));
    }

    void Rigidbody::AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier, ForceMode mode)
    {
        // Only the position goes by pointer; the three floats go by value. Radius and upwards
        // modifier are neighbouring floats, so swapping them would compile unnoticed. The order
        // has to follow the registered signature: force, position, radius, modifier, mode.
        XK_CALL(AddExplosionForce_Injected)
        (this, explosionForce, &explosionPosition, explosionRadius, upwardsModifier, int32_t(mode));
    }

    Vector3 Rigidbody::get_centerOfMass()
    {
        Vector3 value;
        XK_CALL(get_centerOfMass_Injected)(this, &value);
        return value;
    }

    // Pairs with get_centerOfMass, not with get_worldCenterOfMass. A value read from the world
    // variant should not be written back here as though the two were the same property.
    void Rigidbody::set_centerOfMass(Vector3 value)
    {
        XK_CALL(set_centerOfMass_Injected)(this, &value);
    }

    // Read only in this class's table: there is no setter beside it, and the value comes from its
    // own native call instead of being computed here from position and rotation.
    Vector3 Rigidbody::get_worldCenterOfMass()
    {
        Vector3 value;
        XK_CALL(get_worldCenterOfMass_Injected)(this, &value);
        return value;
    }

    Vector3 Rigidbody::get_inertiaTensor()
    {
        Vector3 value;
        XK_CALL(get_inertiaTensor_Injected)(this, &value);
        return value;
    }

    // The vector is passed on as given, with no test for zero or negative components on this side.
    void Rigidbody::set_inertiaTensor(Vector3 value)
    {
        XK_CALL(set_inertiaTensor_Injected)(this, &value);
    }

    bool Rigidbody::get_detectCollisions()
    {
        // Any non-zero answer counts as true, so the result doesn't depend on the native side
        // using exactly 1.
        return XK_CALL(get_detectCollisions)(this) != 0;
    }

    void Rigidbody::set_detectCollisions(bool value)
    {
        XK_CALL(set_detectCollisions)(this, value ? 1 : 0);
    }

    CollisionDetectionMode Rigidbody::get_collisionDetectionMode()
    {
        // A plain cast with no range check: the number the native side returns is taken to be one
        // of the registered modes. A new native mode needs an enumerator as well.
        return CollisionDetectionMode(XK_CALL(get_collisionDetectionMode)(this));
    }

    void Rigidbody::set_collisionDetectionMode(CollisionDetectionMode value)
    {
        // The reverse cast, which relies on the same numbering as the getter.
        XK_CALL(set_collisionDetectionMode)(this, int32_t(value));
    }

    int32_t Rigidbody::get_solverIterations()
    {
        return XK_CALL(get_solverIterations)(this);
    }

    void Rigidbody::set_solverIterations(int32_t value)
    {
        // Sent without clamping, so zero or a negative count reaches the native side unchanged.
        XK_CALL(set_solverIterations)(this, value);
    }

    // A count of its own, apart from get_solverIterations: setting one makes no call that sets the
    // other.
    int32_t Rigidbody::get_solverVelocityIterations()
    {
        return XK_CALL(get_solverVelocityIterations)(this);
    }

    void Rigidbody::set_solverVelocityIterations(int32_t value)
    {
        // Like set_solverIterations, this forwards the number unclamped, so a caller that computes
        // it should bound it first.
        XK_CALL(set_solverVelocityIterations)(this, value);
    }
} // namespace KolviEngine
