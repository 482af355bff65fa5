/*
 * Keeps a list of joints per scene and turns each joint into a Bullet fixed constraint only while
 * its actors allow it. A new joint enters itself in its actors' lists and in a scene's list.
 * syncJoints then builds, refreshes or drops the constraint for the coming step, and checkJoints
 * reads the solver's feedback afterwards and breaks what was overloaded. The constraint refers to
 * the actors' kit bodies without owning them, so it has to be dropped before either body or the
 * world goes.
 */
#include "platform/physics3d/Joint.h"

#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Backend.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

#include <algorithm>
#include <cmath>

namespace p3
{
    namespace
    {
        bool IsFinitePose(const Pose& pose)
        {
            return IsFinite(pose.p) && IsFinite(pose.q);
        }

        bool IsDynamicIn(const Actor* actor, const Scene* scene)
        {
            return actor != nullptr && actor->scene() == scene && actor->kind() == ActorKind::Dynamic &&
                   actor->backend().body != nullptr;
        }

        // A frame given on an actor, in the frame of its kit body (which sits at the centre
        // of mass).
        btTransform FrameInBody(const Actor& actor, const Pose& frame)
        {
            // With the centre of mass at (0, 1, 0) and no turn, a frame given at (0, 3, 0) on the
            // actor becomes (0, 2, 0) on the body.
            return actor.backend().massFrame.inverse() * ToBt(frame);
        }
    } // namespace

    std::unique_ptr<Joint> Joint::create(JointKind kind, Actor& actor0, const Pose& frame0, Actor* actor1,
                                         const Pose& frame1)
    {
        if (actor1 == &actor0 || !IsFinitePose(frame0) || !IsFinitePose(frame1))
            return nullptr;
        return std::unique_ptr<Joint>(new Joint(kind, actor0, frame0, actor1, frame1));
    }

    Joint::Joint(JointKind kind, Actor& actor0, const Pose& frame0, Actor* actor1, const Pose& frame1)
        : m_Kind(kind), m_Actors{&actor0, actor1}, m_WorldAnchored(actor1 == nullptr), m_Frames{frame0, frame1},
          m_Backend(std::make_unique<JointBackend>())
    {
        for (Actor* actor : m_Actors)
            if (actor != nullptr)
            {
                // The actor holds a bare pointer, which the destructor takes out again.
                actor->m_Joints.push_back(this);
                // The first actor found in a scene decides the list; listJoint sets m_Scene, so
                // the second actor does not move the joint on.
                if (m_Scene == nullptr && actor->scene() != nullptr)
                    actor->scene()->backend().listJoint(*this);
            }
    }

    Joint::~Joint()
    {
        // Goes first because unlisting removes the constraint from the world while the backend
        // that owns it still exists.
        if (m_Scene != nullptr)
            m_Scene->backend().unlistJoint(*this);
        for (Actor* actor : m_Actors)
            if (actor != nullptr)
            {
                std::vector<Joint*>& joints = actor->m_Joints;
                joints.erase(std::remove(joints.begin(), joints.end(), this), joints.end());
            }
    }

    bool Joint::setBreakForce(float force, float torque)
    {
        // NaN fails both comparisons.
        if (!(force > 0.0f) || !(torque > 0.0f))
            return false;
        m_BreakForce = force;
        m_BreakTorque = torque;
        return true;
    }

    void Joint::forgetActor(const Actor& actor)
    {
        // The constraint must leave the world while the actor's body is still there. The joint
        // itself stays listed, and syncJoints passes over it from now on.
        if (m_Scene != nullptr)
            m_Scene->backend().dropConstraint(*this);
        for (Actor*& held : m_Actors)
            if (held == &actor)
                held = nullptr;
    }

    // --- The scene's side ---

    void SceneBackend::listJoint(Joint& joint)
    {
        // A joint is in one scene's list at most: listing it again in the same scene changes
        // nothing, and listing it in another takes it out of the old one, constraint included.
        if (joint.m_Scene != nullptr)
        {
            if (&joint.m_Scene->backend() == this)
                return;
            joint.m_Scene->backend().unlistJoint(joint);
        }
        joints.push_back(&joint);
        joint.m_Scene = owner;
    }

    void SceneBackend::unlistJoint(Joint& joint)
    {
        dropConstraint(joint);
        joints.erase(std::remove(joints.begin(), joints.end(), &joint), joints.end());
        joint.m_Scene = nullptr;
    }

    void SceneBackend::dropConstraint(Joint& joint)
    {
        JointBackend& jb = joint.backend();
        if (!jb.constraint)
            return;
        world->removeConstraint(jb.constraint.get());
        jb.constraint.reset();
    }

    void SceneBackend::dropConstraintsOf(const Actor& actor)
    {
        // The joints stay listed, so the next syncJoints builds their constraints again on
        // whatever bodies the actors have by then.
        for (Joint* joint : actor.m_Joints)
            if (joint->m_Scene == owner)
                dropConstraint(*joint);
    }

    void SceneBackend::syncJoints()
    {
        for (Joint* joint : joints)
        {
            JointBackend& jb = joint->backend();
            Actor* const* actors = joint->m_Actors;
            // An empty second slot means the world only for a joint created that way. If the
            // second actor was destroyed, the slot is empty too, but the joint must not jump to a
            // world frame.
            const bool anchored = actors[0] != nullptr && (joint->m_WorldAnchored || actors[1] != nullptr);
            // Body A is a dynamic actor's; body B the other dynamic actor's, else the world's.
            const int a = IsDynamicIn(actors[0], owner) ? 0 : IsDynamicIn(actors[1], owner) ? 1 : -1;
            // Meaningless when a is -1 (it gives 2), hence the a >= 0 test ahead of each use as an
            // index below.
            const int other = 1 - a;
            const bool otherDynamic = a >= 0 && IsDynamicIn(actors[other], owner);
            const bool otherHere =
                a >= 0 && (actors[other] == nullptr ? joint->m_WorldAnchored : actors[other]->scene() == owner);
            if (joint->m_Broken || !anchored || a < 0 || !otherHere)
            {
                dropConstraint(*joint);
                continue;
            }
            btRigidBody* bodyA = actors[a]->backend().body.get();
            if (!otherDynamic && !jb.anchor)
            {
                // A massless body without a motion state stands at the world's origin, so a frame
                // on it is a world frame. It is made once and kept for later constraints.
                jb.anchor = std::make_unique<btRigidBody>(0.0f, nullptr, nullptr);
                jb.anchor->setMassProps(0.0f, btVector3(0, 0, 0));
            }
            btRigidBody* bodyB = otherDynamic ? actors[other]->backend().body.get() : jb.anchor.get();
            // A body that was rebuilt or a change of actor kind shows up as another pointer; the
            // old constraint cannot be moved to it.
            if (jb.constraint && (jb.bodies[0] != bodyA || jb.bodies[1] != bodyB))
                dropConstraint(*joint);
            const btTransform frameA = FrameInBody(*actors[a], joint->m_Frames[a]);
            // A static or kinematic actor holds the frame where it stands now.
            const btTransform frameB = otherDynamic ? FrameInBody(*actors[other], joint->m_Frames[other])
                                       : actors[other] != nullptr
                                           ? ToBt(actors[other]->getGlobalPose()) * ToBt(joint->m_Frames[other])
                                           : ToBt(joint->m_Frames[other]);
            // Between two dynamic bodies the frames travel with the bodies and are set once. With
            // a non-dynamic side, frame B is a world frame and is set anew at each sync, which is
            // how a kinematic actor drags its load.
            if (!jb.constraint)
            {
                jb.constraint = std::make_unique<btFixedConstraint>(*bodyA, *bodyB, frameA, frameB);
                jb.constraint->setJointFeedback(&jb.feedback);
                jb.bodies[0] = bodyA;
                jb.bodies[1] = bodyB;
                jb.swapped = a == 1;
                // The second argument switches off collisions between the two linked bodies.
                world->addConstraint(jb.constraint.get(), true);
                // Sleeping bodies would not be solved, so a new constraint wakes them.
                bodyA->activate(true);
                if (otherDynamic)
                    bodyB->activate(true);
            }
            else if (!otherDynamic)
                jb.constraint->setFrames(frameA, frameB);
            // Cleared so that checkJoints cannot read a force left over from an earlier step.
            jb.feedback.m_appliedForceBodyA.setZero();
            jb.feedback.m_appliedTorqueBodyA.setZero();
            jb.feedback.m_appliedForceBodyB.setZero();
            jb.feedback.m_appliedTorqueBodyB.setZero();
        }
    }

    void SceneBackend::checkJoints(std::vector<Joint*>& broken)
    {
        for (Joint* joint : joints)
        {
            JointBackend& jb = joint->backend();
            // A sleeping pair was not solved: the joint still does what it last did.
            if (!jb.constraint || !jb.bodies[0]->isActive())
                continue;
            // The kit's masses are scaled, and its forces with them; the division gives newtons.
            const btVector3 force = jb.feedback.m_appliedForceBodyA / kBulletMassPerKilogram;
            // The kit's feedback turns body A about its centre of mass; the joint's torque is
            // about its frame.
            const btVector3 anchor = jb.bodies[0]->getWorldTransform() * jb.constraint->getFrameOffsetA().getOrigin();
            const btVector3 arm = anchor - jb.bodies[0]->getCenterOfMassPosition();
            // A 2 kg cube held 1 m to its side at rest: force (0, 19.62, 0), arm (1, 0, 0), no
            // torque about the centre, so the result is -19.62 N m about z.
            btVector3 torque = jb.feedback.m_appliedTorqueBodyA / kBulletMassPerKilogram - arm.cross(force);
            // Reported on the first actor: what body B felt when the actors were swapped.
            const float sign = jb.swapped ? -1.0f : 1.0f;
            joint->m_Constraint.m_Linear = FromBt(force * sign);
            joint->m_Constraint.m_Angular = FromBt(torque * sign);
            // A load exactly at the limit still holds, and an infinite limit is never exceeded.
            if (force.length() > joint->m_BreakForce || torque.length() > joint->m_BreakTorque)
            {
                joint->m_Broken = true;
                // Only the constraint goes; the joint stays in the list being walked, so the loop
                // remains valid. Without a constraint it is skipped next time and reported once.
                dropConstraint(*joint);
                broken.push_back(joint);
            }
        }
    }
} // namespace p3
