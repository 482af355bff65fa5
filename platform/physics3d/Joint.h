#pragma once
// A joint: holds a frame on one actor to a frame on another (or to a frame of the world), so
// that the two frames stay together. It can break: after a step in which it had to pull or
// twist harder than its break force or torque, it lets go for good and its scene reports it
// to the event callback (onConstraintBreak).
//
// The joint holds while its actors are in one scene and at least one of them is dynamic; a
// static or kinematic second actor (or none) holds the frame where that actor stands at each
// step. An actor destroyed before the joint leaves it holding nothing. Two dynamic actors
// the joint links do not collide with each other.
//
// Threads: main thread, never between a scene's simulate and fetchResults.
#include "platform/physics3d/Common.h"

#include <limits>
#include <memory>

namespace p3
{
    class Actor;
    class Scene;
    struct JointBackend;

    // What the joint did in the last step that it held: the force and the torque it put on
    // its first actor, at its frame there (world axes).
    class Constraint
    {
      public:
        void getForce(Vec3& linear, Vec3& angular) const
        {
            linear = m_Linear;
            angular = m_Angular;
        }

      private:
        friend struct SceneBackend;
        Vec3 m_Linear;
        Vec3 m_Angular;
    };

    enum class JointKind : uint8_t
    {
        Fixed, // no motion of the two frames apart, along or about any axis
    };

    class Joint
    {
      public:
        // `frame0` in the frame of `actor0`; `frame1` in the frame of `actor1`, or of the world
        // without one. None for a non-finite frame.
        static std::unique_ptr<Joint> create(JointKind kind, Actor& actor0, const Pose& frame0, Actor* actor1,
                                             const Pose& frame1);
        ~Joint();
        Joint(const Joint&) = delete;
        Joint& operator=(const Joint&) = delete;

        JointKind kind() const { return m_Kind; }
        Actor* getActor0() const { return m_Actors[0]; }
        Actor* getActor1() const { return m_Actors[1]; }

        // Above 0, infinite (the start) for a joint that never breaks; a NaN or a value of 0
        // or less is refused and the old values stay.
        bool setBreakForce(float force, float torque);
        void getBreakForce(float& force, float& torque) const
        {
            force = m_BreakForce;
            torque = m_BreakTorque;
        }
        bool isBroken() const { return m_Broken; }
        Constraint* getConstraint() { return &m_Constraint; }
        const Constraint* getConstraint() const { return &m_Constraint; }

        void* userData = nullptr;
        JointBackend& backend() const { return *m_Backend; }

      private:
        friend class Scene;
        friend class Actor;
        friend struct SceneBackend;
        Joint(JointKind kind, Actor& actor0, const Pose& frame0, Actor* actor1, const Pose& frame1);
        // The actor goes: the joint forgets it.
        void forgetActor(const Actor& actor);

        JointKind m_Kind;
        Actor* m_Actors[2] = {nullptr, nullptr};
        bool m_WorldAnchored = false; // created without a second actor
        Pose m_Frames[2];
        float m_BreakForce = std::numeric_limits<float>::infinity();
        float m_BreakTorque = std::numeric_limits<float>::infinity();
        bool m_Broken = false;
        // The scene that lists it: that of the actors when they were last put in one.
        Scene* m_Scene = nullptr;
        Constraint m_Constraint;
        std::unique_ptr<JointBackend> m_Backend;
    };
} // namespace p3
