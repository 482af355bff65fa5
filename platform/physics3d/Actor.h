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

#include <memory>
#include <vector>

namespace p3
{
    class Scene;
    class Shape;
    struct ActorBackend;

    class Actor
    {
      public:
        static std::unique_ptr<Actor> create(ActorKind kind, const Pose& pose);
        ~Actor();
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

        void* userData = nullptr;
        ActorBackend& backend() const { return *m_Backend; }

      private:
        friend class Scene;
        friend class Shape;
        Actor(ActorKind kind, const Pose& pose);
        void rebuild();
        bool canCarry(const Shape& shape, ActorKind kind) const;

        ActorKind m_Kind;
        Scene* m_Scene = nullptr;
        std::vector<Shape*> m_Shapes;
        float m_Mass = 1.0f;
        float m_LinearDamping = 0.0f;
        float m_AngularDamping = 0.05f;
        bool m_Gravity = true;
        std::unique_ptr<ActorBackend> m_Backend;
    };
} // namespace p3
