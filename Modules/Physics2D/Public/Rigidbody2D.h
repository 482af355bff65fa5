#pragma once
// Rigidbody2D: gives its game object a body in the 2D solver world of its scene. Colliders on
// the game object, and on descendants up to the next Rigidbody2D, put their fixtures on it;
// colliders without one go to the scene's static ground body. The body exists while the
// game object is active; its colliders move onto it when it appears and to the next body up
// (or the ground) when it goes.
//
// A stored body type outside 0..2 (dynamic, kinematic, static) reads back as dynamic, so no
// other value reaches the solver.
//
// Threads: main thread.
#include "Modules/Physics2DSolver/b2Body.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Collider2D;
class PhysicsMaterial2D;
class PhysicsScene2D;

struct RootMotionData;

class Rigidbody2D : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody2D, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    enum class BodyType : int32_t
    {
        Dynamic = 0,
        Kinematic = 1,
        Static = 2,
    };
    enum class Interpolation : int32_t
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    };
    enum class SleepMode : int32_t
    {
        NeverSleep = 0,
        StartAwake = 1,
        StartAsleep = 2,
    };
    enum Constraints : int32_t
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4,
    };

    // The poses the manager keeps for the write-back and interpolation.
    struct Pose
    {
        Vector3f position{0.0f, 0.0f, 0.0f};
        Quaternionf rotation = Quaternionf::identity();
    };

    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    void CreateSolverBody();
    // Lets go of the body; the colliders on it find their next home unless the game object
    // goes as well.
    void DestroySolverBody(DeactivateOperation operation);
    b2Body* GetBody() const { return m_Body; }
    // The world goes with its body: the component only forgets it.
    void ForgetWorld();
    PhysicsScene2D* GetPhysicsScene() const { return m_Scene; }
    Rigidbody2D* GetParentRigidbody() const { return m_ParentRigidbody; }

    BodyType GetBodyType() const { return m_BodyType; }
    void SetBodyType(BodyType type);
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool simulated);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool on);
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    // On: the mass comes from the colliders' densities (written back into the mass).
    void SetUseAutoMass(bool on);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    PPtr<PhysicsMaterial2D> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<PhysicsMaterial2D> material);
    Interpolation GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(Interpolation mode) { m_Interpolate = mode; }
    SleepMode GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(SleepMode mode);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t flags);
    bool GetIsBullet() const { return m_CollisionDetection == 1; }

    // "Cannot use 'velocity' on a static body." for a static body; nothing changes then.
    void SetVelocity(const Vector2f& velocity);
    Vector2f GetVelocity() const;
    // Degrees per second.
    float GetAngularVelocity() const;
    bool IsSleeping() const;
    void WakeUp();
    void AddForce(const Vector2f& force);
    // Turns to `degrees` the shortest way within the next fixed step.
    void MoveRotation(float degrees);
    void FinishMoveRotation();
    // The animator's root motion of the frame ("OnAnimatorMoveBuiltin"), taken by the body
    // instead of its transform: a kinematic body is put where it takes it; a dynamic one gets
    // the velocity that carries it there over the frame (gravity's share kept by the gravity
    // weight) and turns there. Marks the motion handled; a static body or a handled motion
    // is left alone.
    void ApplyRootMotion(RootMotionData& motion);

    void FindParentRigidbody(const Rigidbody2D* excluded);
    void RefreshAttachedColliders();
    // Distinct colliders with fixtures on the body, sorted.
    void GetAttachedColliders(std::vector<Collider2D*>& out) const;
    void ResetBodyToOrigin();
    // The hierarchy above changed: the body joins the depth list of its new depth.
    void RelinkInScene();
    // The first Rigidbody2D other than `excluded` on an active game object, looking on the
    // game object and then up its ancestors.
    static Rigidbody2D* FindRigidbodyForGameObject(GameObject& gameObject, const Rigidbody2D* excluded);
    void ResetPoses();

    Pose& CurrentPose() { return m_Current; }
    Pose& LatestPose() { return m_Latest; }
    Pose& PreviousPose() { return m_Previous; }
    bool IsPoseValid() const { return m_PoseValid; }
    void SetPoseValid(bool valid) { m_PoseValid = valid; }

  protected:
    ~Rigidbody2D() override;

  private:
    void WakeSolverBody();
    void ForEachChildRigidbody(Transform& transform, bool root, void (*visit)(Rigidbody2D&, const Rigidbody2D*),
                               const Rigidbody2D* argument);

    BodyType m_BodyType = BodyType::Dynamic;
    bool m_Simulated = true;
    bool m_UseFullKinematicContacts = false;
    bool m_UseAutoMass = false;
    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    PPtr<PhysicsMaterial2D> m_Material;
    Interpolation m_Interpolate = Interpolation::None;
    SleepMode m_SleepingMode = SleepMode::StartAwake;
    int32_t m_CollisionDetection = 0;
    int32_t m_Constraints = 0;

    b2Body* m_Body = nullptr;
    b2BodyMassSettings m_MassSettings;
    PhysicsScene2D* m_Scene = nullptr;
    Rigidbody2D* m_ParentRigidbody = nullptr;
    Pose m_Previous;
    Pose m_Current;
    Pose m_Latest;
    float m_SavedAngularVelocity = 0.0f;
    bool m_PoseValid = false;
    bool m_MoveRotationPending = false;
};

DECLARE_REGISTER_CLASS(Rigidbody2D)
