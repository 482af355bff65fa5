#pragma once
// Rigidbody: makes its game object's colliders (and those of children without a body of
// their own) one dynamic or kinematic actor of the physics layer, in the physics scene of
// its game object. The body exists while the game object is active; its colliders move onto
// it when it appears and back to static actors (or the next body up) when it goes.
//
// Every value a script hands in is checked: a velocity, force, torque, position or rotation
// that is not finite is refused with an error naming the body, and the body is unchanged.
//
// Threads: main thread.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <memory>
#include <vector>

namespace p3
{
    class Actor;
    struct Pose;
} // namespace p3
class Collider;
class MessageIdentifier;
class PhysicsScene;
struct RootMotionData;

// Sent to a body's game object after the step wrote the body's pose to its transform, with
// a pointer to the body's linear velocity (const Vector3f*), when a native handler of a
// component there listens. It is not a script message.
extern MessageIdentifier kDidVelocityChange;

class Rigidbody : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum class ForceMode : int32_t
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    };

    Rigidbody(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    // Quiet trigger pairs of its colliders may need stays now.
    void SupportedMessagesDidChange(uint32_t mask) override;

    // Makes the actor (when the game object is active) and puts it into its scene.
    void Create();
    // Lets go of the actor; with `recreateColliders` its colliders find their next home.
    void ReleaseActor(bool recreateColliders);
    p3::Actor* GetActor() const { return m_Actor.get(); }
    PhysicsScene* GetPhysicsScene() const { return m_Scene; }
    // The number of ancestors of its transform (the scene's depth list).
    int GetDepth() const { return m_Depth; }
    // After a re-parenting: the depth and the scene's depth list follow the new ancestors.
    void UpdateDepthListMembership();

    // A body switched off keeps its velocities for when it is switched on again.
    Vector3f GetVelocity() const;
    bool SetVelocity(const Vector3f& v);
    Vector3f GetAngularVelocity() const;
    bool SetAngularVelocity(const Vector3f& v);
    bool AddForce(const Vector3f& force, ForceMode mode = ForceMode::Force);
    bool AddForceAtPosition(const Vector3f& force, const Vector3f& position, ForceMode mode = ForceMode::Force);
    // The force in the body's own frame, at its centre of mass.
    bool AddRelativeForce(const Vector3f& force, ForceMode mode = ForceMode::Force);
    // Pushes away from `position` with the force falling off to 0 at `radius` (none: no
    // falloff) by the distance to the body's bounds, the origin lowered by
    // `upwardsModifier`; the force acts at the bounds' point nearest the (lowered) origin.
    bool AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                           ForceMode mode = ForceMode::Force);
    // The point of the body's shapes' world boxes nearest `point` and its squared distance;
    // without shapes the centre of mass.
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance) const;
    Vector3f GetWorldCenterOfMass() const;
    bool AddTorque(const Vector3f& torque, ForceMode mode = ForceMode::Force);
    Vector3f GetPosition() const;
    bool SetPosition(const Vector3f& position);
    Quaternionf GetRotation() const;
    bool SetRotation(const Quaternionf& rotation);
    bool MovePosition(const Vector3f& position);
    bool MoveRotation(const Quaternionf& rotation);
    // The position or rotation set from outside the world: `teleport` puts the body there at
    // once (a kinematic one otherwise moves there in the next step), and a kinematic body's
    // pose then counts as taken from its transform when `poseFromTransform`. A dynamic body so
    // set is not interpolated until the next step.
    bool SetPositionWithFlags(const Vector3f& position, bool teleport, bool poseFromTransform);
    bool SetRotationWithFlags(const Quaternionf& rotation, bool teleport, bool poseFromTransform);
    // The animator's root motion of the frame ("OnAnimatorMoveBuiltin"), taken by the body
    // instead of the transform: a kinematic body is put where the motion takes it; a dynamic
    // one gets the velocity that carries it there over the frame (along its own y, gravity
    // keeps the share the gravity weight gives it) and turns there in the next step.
    void ApplyRootMotion(RootMotionData& motion);
    static void InitializeClass();

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool use);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool kinematic);
    // Freeze bits: position x, y, z (world axes) and rotation x, y, z (the body's axes of
    // inertia); forces, contacts and velocities set by scripts move a body along or about no
    // frozen axis.
    enum Constraint : int32_t
    {
        kFreezePositionX = 2,
        kFreezePositionY = 4,
        kFreezePositionZ = 8,
        kFreezeRotationX = 16,
        kFreezeRotationY = 32,
        kFreezeRotationZ = 64,
        kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    };
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    enum class CollisionDetectionMode : int32_t
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2,
        ContinuousSpeculative = 3,
    };
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    // The mode last given to the actor and its shapes.
    int32_t GetCollisionDetectionModeInUse() const { return m_CollisionDetectionInUse; }
    // A continuous mode sweeps the body's motion each step, so that a fast body stops at what
    // it would pass through; a kinematic body takes only the speculative mode (warned). A value
    // outside the four is refused with an error.
    void SetCollisionDetectionMode(int32_t mode);
    // Off: the body's shapes leave every pair and every query (they fall through and are not
    // hit) until it is switched on again. Not stored with the body.
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);

    // The centre of mass in the body's frame and the inertia about its principal axes (their
    // rotation in the body's frame). Each comes from the shapes until it is set: the centre at
    // the body's origin, the tensor from the simulation shapes' bounds.
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetInertiaTensor() const;
    // Every component above single-precision epsilon, else an error and no change.
    void SetInertiaTensor(const Vector3f& tensor);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    // The inertia tensor and the centre of mass from the shapes again, for whichever of them
    // was not set.
    void ResetCenterOfMass();
    void ResetInertiaTensor();
    void UpdateMassDistribution();
    void ApplyConstraints();

    // Solver counts, each kept within 1..255. The world solves all its bodies with the
    // largest position count any of them asks for; the velocity count is kept for the body
    // and has no part in this solver.
    int GetSolverIterations() const { return m_SolverIterations; }
    void SetSolverIterations(int count);
    int GetSolverVelocityIterations() const { return m_SolverVelocityIterations; }
    void SetSolverVelocityIterations(int count);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    // 0 none, 1 interpolate, 2 extrapolate; anything else is none.
    void SetInterpolation(uint8_t mode)
    {
        m_Interpolate = mode <= 2 ? mode : 0;
        m_TargetSinceStep = false;
    }
    bool IsSleeping() const;
    void WakeUp();
    void WakeUpIfDynamicAndSleeping();
    void Sleep();

    // The world's pose into the transform (the step's write-back), and the transform's
    // pose into the world (a script moved it). A kinematic body follows whichever came last:
    // its transform (the write-back then leaves the transform alone) or a move or teleport of
    // the body (the write-back then carries the transform to where the step took the body).
    // Without `teleport` a kinematic body takes the transform's pose as its target, reached
    // over the next step (an animator's write); a dynamic body is always put there. A
    // sleeping body is written back only while its parent body is awake.
    void WritePoseToTransform();
    // The body on the nearest ancestor that has one, active or not; none at the root.
    const Rigidbody* ParentRigidbody() const;
    void SetPoseFromTransform(bool teleport = true);
    bool IsPoseFromTransform() const { return m_PoseFromTransform; }
    // Interpolation (Interpolation() 1) and extrapolation (2) between fixed steps. A step
    // begins: the teleported flag clears and an interpolated body keeps the pose it starts
    // from. A body teleported since (its position or rotation set, its transform moved by a
    // script) is left where it is until the next step.
    void CapturePreviousPose();
    void InterpolateBody(float fraction, float elapsed);
    bool IsTeleported() const { return m_Teleported; }
    void ResetInterpolatedTransform();

  protected:
    ~Rigidbody() override;

  private:
    bool Refuse(const char* what) const;
    // The actor's pose as it stands, without pushing pending transform writes first: for the
    // step's own walks, which sync once themselves and then write transforms body by body.
    Vector3f ActorPosition() const;
    Quaternionf ActorRotation() const;
    // The kinematic actor's target, noting where the body stood before the step's first one.
    bool SetKinematicTarget(const p3::Pose& target);
    // The world pose is the transform's (positions within 1e-5, rotations either sign).
    bool PoseMatchesTransform(const Vector3f& position, const Quaternionf& rotation) const;
    void RecreateColliders(bool leaveThisOut);
    // The mesh colliders with triangle meshes that this body carries or refused.
    std::vector<Collider*> ConcaveMeshColliders() const;
    // Before a move or teleport of the body: a transform write made earlier is pushed into
    // the kit now, so that the move stands and the next sync does not undo it.
    void TakeEarlierTransformWrite();
    // The kit's continuous-detection flags for a mode on a body kinematic or not.
    void ApplyContinuousDetection(int32_t mode);
    void SetSolverCounts(int position, int velocity);
    // The kinematic actor's target, or the pose of an actor without one.
    p3::Pose KinematicTargetOrPose() const;
    // The position and/or rotation (null: kept) placed by the flags of SetPositionWithFlags.
    bool PlaceWithFlags(const Vector3f* position, const Quaternionf* rotation, bool teleport, bool poseFromTransform);
    // A kinematic actor's target with only its position, or only its rotation, replaced.
    bool SetKinematicTargetPosition(const Vector3f& position);
    bool SetKinematicTargetRotation(const Quaternionf& rotation);
    // What the set values make of a new actor: counts, mass frame, sweeps, locks.
    void ApplyTuningToActor();
    // The transform's world pose given to the live actor (the target too, when kinematic).
    void TakePoseOfTransform();

    std::unique_ptr<p3::Actor> m_Actor;
    PhysicsScene* m_Scene = nullptr;
    int m_Depth = 0;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    bool m_PoseFromTransform = false;
    bool m_Teleported = true;
    uint8_t m_Interpolate = 0;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_CollisionDetectionInUse = 0;
    bool m_DetectCollisions = true;
    bool m_DetectCollisionsInUse = true;
    bool m_InertiaTensorAutomatic = true;
    bool m_CenterOfMassAutomatic = true;
    Vector3f m_CenterOfMass{0.0f, 0.0f, 0.0f};
    Quaternionf m_InertiaTensorRotation = Quaternionf::identity();
    Vector3f m_InertiaTensor{1.0f, 1.0f, 1.0f};
    int m_SolverIterations = 6;
    int m_SolverVelocityIterations = 1;
    bool m_SolverCountsSet = false; // else a new actor takes the settings' defaults
    Vector3f m_PreviousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_PreviousRotation = Quaternionf::identity();
    // The kit puts a kinematic actor at its target at once, not over the step: where an
    // interpolated kinematic body stood before its first target since the last step is kept
    // here, as the pose that step starts from.
    bool m_TargetSinceStep = false;
    Vector3f m_TargetStartPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_TargetStartRotation = Quaternionf::identity();
    // The velocities of a body switched off, read and set while it is off and given to its
    // next actor, so that it goes on moving when it is switched on again.
    bool m_KeepsVelocity = false;
    Vector3f m_KeptVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_KeptAngularVelocity{0.0f, 0.0f, 0.0f};
};

DECLARE_REGISTER_CLASS(Rigidbody)
