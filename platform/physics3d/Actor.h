#pragma once
// An actor: a static, dynamic or kinematic body in at most one scene, carrying shapes.
// Dynamic actors move under forces and contacts and must carry no triangle mesh; kinematic
// ones move only where they are put; static ones never move once simulated. Destroying an
// actor takes it out of its scene and detaches its shapes.
//
// Values handed in are checked: a non-finite value is refused (false) and the actor keeps
// what it had, so one bad number never reaches the bodies it would touch.
//
// Threads: main thread, never between a scene's simulate and fetchResults.
#include "platform/physics3d/Common.h"

#include <limits>
#include <memory>
#include <vector>

namespace p3
{
    class Joint;
    class Scene;
    class Shape;
    struct ActorBackend;
    // Frees a backend where the layer is built: the program may run the layer from a module
    // of its own (Module.h), and the kit's types are known only there.
    struct ActorBackendDelete
    {
        void operator()(ActorBackend* backend) const;
    };

    class Actor
    {
      public:
        static std::unique_ptr<Actor> create(ActorKind kind, const Pose& pose);
        ~Actor() { release(); }
        Actor(const Actor&) = delete;
        Actor& operator=(const Actor&) = delete;

        ActorKind kind() const { return m_Kind; }
        // False (kind unchanged) when making an actor with a triangle mesh dynamic.
        bool setKind(ActorKind kind);
        Scene* scene() const { return m_Scene; }

        // False when the shape is on another actor, or is a triangle mesh on a dynamic actor.
        bool attachShape(Shape& shape);
        void detachShape(Shape& shape);
        const std::vector<Shape*>& getShapes() const { return m_Shapes; }
        uint32_t getNbShapes() const { return static_cast<uint32_t>(m_Shapes.size()); }
        // The world box of one of its shapes at the actor's pose, the kit's margin included;
        // false for a shape it does not carry (or one disabled).
        bool shapeBounds(const Shape& shape, Vec3& min, Vec3& max) const;

        Pose getGlobalPose() const;
        bool setGlobalPose(const Pose& pose);
        // Kinematic actors: where the next step carries it (its velocity follows).
        bool setKinematicTarget(const Pose& pose);
        // The kinematic actor's target; false (none) for an actor of another kind. The layer
        // takes a kinematic actor to its target at once, so the target is its pose.
        bool getKinematicTarget(Pose& target) const;

        Vec3 getLinearVelocity() const;
        bool setLinearVelocity(const Vec3& v);
        Vec3 getAngularVelocity() const;
        bool setAngularVelocity(const Vec3& v);
        float mass() const { return m_Mass; }
        bool setMass(float mass);
        float linearDamping() const { return m_LinearDamping; }
        bool setLinearDamping(float damping);
        float angularDamping() const { return m_AngularDamping; }
        bool setAngularDamping(float damping);
        // The fastest a dynamic actor may turn (rad/s): each step slows a faster turn to it,
        // after the contacts and before the move. Infinite at the start; a negative or NaN
        // value is refused. Past an eighth of a turn per step the kit turns a pose by less
        // than the speed says, whatever the limit.
        float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
        bool setMaxAngularVelocity(float limit);
        // The energy per unit of mass (0.5 v^2, in m^2/s^2) below which a dynamic actor may
        // fall asleep; a negative or non-finite value is refused. The kit compares speeds, so
        // the threshold becomes one speed, sqrt(2 x threshold), for both the linear speed
        // (m/s) and the angular speed (rad/s). Unset, the kit's own speeds (0.8 and 1.0) hold.
        float getSleepThreshold() const { return m_SleepThreshold; }
        bool setSleepThreshold(float threshold);
        bool gravityEnabled() const { return m_Gravity; }
        void setGravityEnabled(bool enabled);
        // Adds for the next step: a force (N) or an impulse (N s) at the centre of mass, or
        // at a world position (adding its torque), or a torque.
        enum class ForceMode : uint8_t
        {
            Force,
            Impulse,
            VelocityChange,
            Acceleration,
        };
        bool addForce(const Vec3& force, ForceMode mode);
        bool addForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode);
        bool addTorque(const Vec3& torque, ForceMode mode);
        bool isSleeping() const;
        void wakeUp();
        void putToSleep();

        // The centre of mass (position) and the principal axes of inertia (rotation) in the
        // actor's frame; the actor's pose stays where it is when they move.
        Pose getCMassLocalPose() const { return m_CMassLocalPose; }
        bool setCMassLocalPose(const Pose& pose);
        // The inertia about the principal axes. Until one is set it comes from the simulation
        // shapes; a component of 0 is infinite inertia about that axis.
        Vec3 getMassSpaceInertiaTensor() const;
        bool setMassSpaceInertiaTensor(const Vec3& inertia);
        // The mass, and the tensor from the simulation shapes again (their mass spread by
        // volume, a convex mesh as its bounding box) about `centerOfMass` (none: the shapes'
        // centre of mass) along its principal axes, which become the mass frame's rotation.
        bool setMassAndUpdateInertia(float mass, const Vec3* centerOfMass);
        // Locked axes of the world (linear) and of the mass frame (angular): forces, contacts
        // and gravity move the body along or about none of them.
        void setAxesLocked(bool linearX, bool linearY, bool linearZ, bool angularX, bool angularY, bool angularZ);

        // Its scene solves with the largest position count among its dynamic actors that set
        // one (the kit solves a whole world with one count; 0, the start, is the scene's own);
        // the velocity count is kept for its owner and has no part in this kit's solver.
        void setSolverIterationCounts(uint32_t position, uint32_t velocity);
        void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const;

        enum class RigidBodyFlag : uint8_t
        {
            EnableCCD = 1,
            EnableSpeculativeCCD = 2,
        };
        // Continuous detection (either kind) sweeps a dynamic actor's motion each step, so
        // that a fast body stops at what it would pass through; a kinematic one follows its
        // targets whatever the flags.
        void setRigidBodyFlag(RigidBodyFlag flag, bool value);
        uint8_t getRigidBodyFlags() const { return m_RigidBodyFlags; }

        void* userData = nullptr;
        ActorBackend& backend() const { return *m_Backend; }

      private:
        friend class Scene;
        friend class Shape;
        friend class Joint;
        friend struct SceneBackend;
        friend struct ModuleFunctions;
        Actor(ActorKind kind, const Pose& pose);
        // What the destructor does before the members go: out of the scene, off the joints
        // and the shapes.
        void release();
        void rebuild();
        bool canCarry(const Shape& shape, ActorKind kind) const;
        // Mass, inertia, locks and sweeps into the kit's body.
        void applyMassProps();
        void applyContinuousDetection();
        void applySleepThreshold();

        ActorKind m_Kind;
        Scene* m_Scene = nullptr;
        std::vector<Shape*> m_Shapes;
        float m_Mass = 1.0f;
        float m_LinearDamping = 0.0f;
        float m_AngularDamping = 0.05f;
        bool m_Gravity = true;
        float m_MaxAngularVelocity = std::numeric_limits<float>::infinity();
        // Negative: not set.
        float m_SleepThreshold = -1.0f;
        Pose m_CMassLocalPose;
        Vec3 m_Inertia{1.0f, 1.0f, 1.0f};
        bool m_InertiaFromShapes = true;
        uint8_t m_LinearLock = 0;  // bits x 1, y 2, z 4
        uint8_t m_AngularLock = 0; // the same
        uint32_t m_PositionIterations = 0;
        uint32_t m_VelocityIterations = 0;
        uint8_t m_RigidBodyFlags = 0;
        std::vector<Joint*> m_Joints;
        std::unique_ptr<ActorBackend, ActorBackendDelete> m_Backend;
    };
} // namespace p3
