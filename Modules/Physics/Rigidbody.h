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

namespace p3
{
    class Actor;
}
class PhysicsScene;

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
    void UpdateDepth();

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
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints) { m_Constraints = constraints; }
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    uint8_t GetInterpolation() const { return m_Interpolate; }
    // 0 none, 1 interpolate, 2 extrapolate; anything else is none.
    void SetInterpolation(uint8_t mode) { m_Interpolate = mode <= 2 ? mode : 0; }
    bool IsSleeping() const;
    void WakeUp();
    void WakeUpIfDynamicAndSleeping();
    void Sleep();

    // The world's pose into the transform (the step's write-back), and the transform's
    // pose into the world (a script moved it). A kinematic body follows whichever came last:
    // its transform (the write-back then leaves the transform alone) or a move or teleport of
    // the body (the write-back then carries the transform to where the step took the body).
    void WritePoseToTransform();
    void SetPoseFromTransform();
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
    // The world pose is the transform's (positions within 1e-5, rotations either sign).
    bool PoseMatchesTransform(const Vector3f& position, const Quaternionf& rotation) const;
    void RecreateColliders(bool leaveThisOut);
    // Before a move or teleport of the body: a transform write made earlier is pushed into
    // the kit now, so that the move stands and the next sync does not undo it.
    void TakeEarlierTransformWrite();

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
    Vector3f m_PreviousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_PreviousRotation = Quaternionf::identity();
};

DECLARE_REGISTER_CLASS(Rigidbody)
