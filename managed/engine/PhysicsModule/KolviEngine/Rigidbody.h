/*
 * Declares the calls for a body's pose, velocity, forces, mass distribution, collision detection
 * and solver settings. The class lists no data fields of its own, so there is no second copy of
 * the body's state here to keep in step. The two enums supply the modes that the force calls and
 * the collision detection property take.
 */
#pragma once
// KolviEngine.Rigidbody and KolviEngine.ForceMode (image "KolviEngine.PhysicsModule.dll"):
// the managed face of the 3D rigid body. Every member forwards to the native body, which
// refuses values that are not finite; a destroyed body raises NullReferenceException.
// Main thread.

#include "KolviEngine/Component.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"

namespace KolviEngine
{
    using xk::Ref;

    // The numbers are written out and jump from 2 to 5, so 3 and 4 match no enumerator. Keep the
    // existing values when adding an entry.
    enum class ForceMode : int32_t
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    };

    enum class CollisionDetectionMode : int32_t
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2,
        ContinuousSpeculative = 3,
    };

    class Rigidbody : public Component
    {
        XK_CLASS(Rigidbody, Component)
      public:
        Vector3 get_velocity();
        void set_useGravity(bool value);
        Vector3 get_position();
        Quaternion get_rotation();
        void set_rotation(Quaternion value);
        void MovePosition(Vector3 position);
        void MoveRotation(Quaternion rotation);
        void AddForce(Vector3 force, ForceMode mode);
        void AddRelativeForce(Vector3 force, ForceMode mode);
        void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                               float upwardsModifier, ForceMode mode);
        Vector3 get_centerOfMass();
        void set_centerOfMass(Vector3 value);
        Vector3 get_worldCenterOfMass();
        Vector3 get_inertiaTensor();
        void set_inertiaTensor(Vector3 value);
        bool get_detectCollisions();
        void set_detectCollisions(bool value);
        CollisionDetectionMode get_collisionDetectionMode();
        void set_collisionDetectionMode(CollisionDetectionMode value);
        int32_t get_solverIterations();
        void set_solverIterations(int32_t value);
        int32_t get_solverVelocityIterations();
        void set_solverVelocityIterations(int32_t value);
    };
} // namespace KolviEngine

// Placed after the namespace closes, so the enums are named in full.
XK_ENUM_DECL(KolviEngine::ForceMode)
XK_ENUM_DECL(KolviEngine::CollisionDetectionMode)
