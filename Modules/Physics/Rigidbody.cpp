/*
 * Keeps a game object's rigid body in step with a physics actor that exists only while the body is
 * live. AwakeFromLoad checks the stored values and calls Create, which builds the actor from them
 * and from the transform's pose; ReleaseActor takes it down again and hands its colliders on. The
 * member fields outlive the actor, so setters such as SetMass store the value first and then push
 * it into the actor if there is one. Poses flow both ways: SetPoseFromTransform carries transform
 * writes into the actor, WritePoseToTransform and the interpolation methods carry the result back,
 * and m_PoseFromTransform, m_Teleported and m_TargetSinceStep decide which side wins.
 */
#include "Modules/Physics/Rigidbody.h"

#include "Modules/Animation/Animator.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Collision.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Sent by WritePoseToTransform once the transform has its new pose. The data is a pointer to a
// local velocity, so a handler may read it only during the call.
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", MessageIdentifier::kUseNotificationManager);

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Rigidbody, "Rigidbody", "Physics", 54, &Rigidbody::InitializeClass, nullptr,
                                        nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
    // One NaN or infinite component rejects the whole vector. The setters ask this before they
    // store anything, so that such a value reaches neither the fields nor the actor.
    bool RigidbodyFinite(const Vector3f& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    // Four finite components, the length within 0.01 of 1 (what a script's arithmetic leaves).
    bool RigidbodyFiniteUnit(const Quaternionf& q)
    {
        // A length of 0.995 passes and one of 0.98 does not. The zero quaternion fails too, being
        // 1 away from unit length, so a rotation nobody filled in is refused rather than
        // normalised.
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
               std::fabs(std::sqrt(SqrMagnitude(q)) - 1.0f) < 0.01f;
    }

    p3::Vec3 RigidbodyToKit(const Vector3f& v)
    {
        return p3::Vec3{v.x, v.y, v.z};
    }

    // A rotation that passed the unit check goes to the kit at length 1, so that a pose read
    // back is a rotation again.
    p3::Quat RigidbodyToKit(const Quaternionf& q)
    {
        const Quaternionf n = NormalizeSafe(q);
        return p3::Quat{n.x, n.y, n.z, n.w};
    }

    Vector3f RigidbodyFromKit(const p3::Vec3& v)
    {
        return Vector3f(v.x, v.y, v.z);
    }

    p3::Actor::ForceMode RigidbodyKitForceMode(Rigidbody::ForceMode mode)
    {
        // Force leaves the switch by the same way as a number cast to the enum that matches no
        // case, so both end as a plain force.
        switch (mode)
        {
        case Rigidbody::ForceMode::Impulse:
            return p3::Actor::ForceMode::Impulse;
        case Rigidbody::ForceMode::VelocityChange:
            return p3::Actor::ForceMode::VelocityChange;
        case Rigidbody::ForceMode::Acceleration:
            return p3::Actor::ForceMode::Acceleration;
        case Rigidbody::ForceMode::Force:
            break;
        }
        return p3::Actor::ForceMode::Force;
    }

    // A root transform counts 0, its child 1. The scene sorts bodies by this number, so it has to
    // be taken again when the body gets another parent.
    int RigidbodyAncestorCount(Transform& transform)
    {
        int depth = 0;
        for (Transform* t = transform.GetParent(); t != nullptr; t = t->GetParent())
            ++depth;
        return depth;
    }

    // Every collider of the game object and of the children without a body of their own.
    void CollectRigidbodyColliders(Transform& transform, bool root, std::vector<Collider*>& out)
    {
        GameObject* go = transform.GetGameObjectPtr();
        // The root is let through although it has a body, since that is the body asking. A child
        // with its own body ends the walk for its whole subtree: whatever lies below belongs to
        // that body.
        if (go == nullptr || (!root && go->QueryComponent<Rigidbody>() != nullptr))
            return;
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (Collider* c = dynamic_kolvi_object_cast<Collider>(go->GetComponentPtrAtIndex(i)))
                out.push_back(c);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectRigidbodyColliders(transform.GetChild(i), false, out);
    }

    // The colliders behind an actor's shapes, as a copy: what a caller does to a collider may
    // take its shape off the actor while the caller walks them.
    std::vector<Collider*> ActorColliders(const p3::Actor& actor)
    {
        std::vector<Collider*> colliders;
        // The cast relies on each shape's userData being the Collider that put the shape on the
        // actor.
        for (p3::Shape* shape : actor.getShapes())
            colliders.push_back(static_cast<Collider*>(shape->userData));
        return colliders;
    }
} // namespace

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

Rigidbody::~Rigidbody()
{
    // No colliders are rebuilt here: the body is going away, and they would be created in the
    // middle of its destruction.
    ReleaseActor(false);
}

void Rigidbody::Reset()
{
    Super::Reset();
    // Interpolation has no counterpart in the actor, so the field is set directly for a live body
    // and for one without an actor alike.
    m_Interpolate = 0;
    if (m_Actor)
    {
        // A live body: the actor takes the defaults too.
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
        return;
    }
    // Without an actor the fields are all there is. The two InUse copies are reset along with
    // their values, since the setters compare against the copies to decide whether there is
    // anything to do.
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Constraints = 0;
    m_CollisionDetection = 0;
    m_CollisionDetectionInUse = 0;
    m_DetectCollisions = true;
    m_DetectCollisionsInUse = true;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // The comparison is negated so that NaN, which compares false with everything, is caught as
    // well and becomes 1e-7. An infinite mass passes here and is cut to 1e9 below.
    if (!(m_Mass > 1e-7f))
        m_Mass = 1e-7f;
    m_Mass = std::min(m_Mass, 1e9f);
    if (!std::isfinite(m_Drag) || m_Drag < 0.0f)
        m_Drag = 0.0f;
    // A bad angular drag falls back to its default of 0.05, unlike the linear drag, whose default
    // is 0.
    if (!std::isfinite(m_AngularDrag) || m_AngularDrag < 0.0f)
        m_AngularDrag = 0.05f;
    if (m_CollisionDetection < 0 || m_CollisionDetection > int32_t(CollisionDetectionMode::ContinuousSpeculative))
        m_CollisionDetection = 0;
}

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    // Both conditions are needed: only the safe read can look at data of another version, and only
    // version 1 holds the single flag. There true turns into kFreezeRotation and false into no
    // constraints at all.
    if (transfer.IsSafeBinaryRead() && transfer.StoredVersionEquals(1))
    {
        // The first version could only freeze the whole rotation, and froze it unless told not to.
        bool freezeRotation = true;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CheckConsistency();
    // An inactive body has its stored values put in range but gets no actor.
    if (!IsActive())
        return;
    // Taken before Create, which returns at once when an actor exists: afterwards a new actor
    // could not be told from an old one.
    const bool first = m_Actor == nullptr;
    Create();
    if (first)
    {
        // A new actor took the stored values and the transform's pose already.
        RecreateColliders(false);
        return;
    }
    if (!m_Actor)
        return;
    // Values written into a live body (an animated property) take effect as if set one by
    // one: a kind change moves its triangle meshes and sweeps, a mass its inertia.
    if ((mode & kDidLoadFromDisk) == 0)
    {
        // The fields already hold the new values here, so a setter that compared its argument with
        // its own field would see no change. SetIsKinematic therefore asks the actor for its kind,
        // and the collision setters compare with their InUse copies.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        // SetConstraints would return early, as the field already equals the value it would be
        // given, so the constraints are applied directly.
        ApplyConstraints();
    }
    TakePoseOfTransform();
}

// Moves a live body to its transform at once. The caller must have made sure of the actor. A
// transform that is not finite, or whose rotation is not of unit length, leaves the actor where it
// is.
void Rigidbody::TakePoseOfTransform()
{
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    Vector3f position;
    Quaternionf rotation;
    if (transform == nullptr)
        return;
    transform->GetPositionAndRotation(position, rotation);
    if (!RigidbodyFinite(position) || !RigidbodyFiniteUnit(rotation))
        return;
    const p3::Pose pose{RigidbodyToKit(position), RigidbodyToKit(rotation)};
    m_PoseFromTransform = m_IsKinematic;
    if (m_IsKinematic)
        SetKinematicTarget(pose);
    // SetKinematicTarget may just have raised this flag for an interpolated body. Cleared, it
    // makes the next CapturePreviousPose start the blend from the pose set here and not from where
    // the body stood before.
    m_TargetSinceStep = false;
    m_Actor->setGlobalPose(pose);
}

void Rigidbody::Deactivate(DeactivateOperation operation)
{
    // A body switched off and on again goes on as it went; one being destroyed needs nothing kept.
    m_KeepsVelocity = m_Actor != nullptr && operation == kNormalDeactivate;
    if (m_KeepsVelocity)
    {
        // Read while the actor still exists. From the release until Create, the velocity getters
        // answer with these two values and the setters write to them.
        m_KeptVelocity = GetVelocity();
        m_KeptAngularVelocity = GetAngularVelocity();
    }
    // The colliders are rebuilt without this body, so they stay in the world while the body is
    // switched off.
    ReleaseActor(true);
    Super::Deactivate(operation);
}

void Rigidbody::Create()
{
    // Calling this for a body that already has an actor does nothing, so AwakeFromLoad need not
    // ask first. Without the manager, a transform or a scene the body simply stays without an
    // actor.
    if (m_Actor || !PhysicsManager::IsInitialized() || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    PhysicsScene* scene = PhysicsManager::GetSceneOfGameObject(GetGameObject());
    if (transform == nullptr || scene == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    p3::Pose pose;
    // A transform with an unusable pose does not stop the creation: the actor then starts at the
    // default pose.
    if (RigidbodyFinite(position) && RigidbodyFiniteUnit(rotation))
        pose = p3::Pose{RigidbodyToKit(position), RigidbodyToKit(rotation)};
    m_Actor = p3::Actor::create(m_IsKinematic ? p3::ActorKind::Kinematic : p3::ActorKind::Dynamic, pose);
    if (!m_Actor)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your "
                          "scene?",
                          GetInstanceID());
        return;
    }
    m_Actor->userData = this;
    m_PoseFromTransform = m_IsKinematic;
    m_Actor->setMass(m_Mass);
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    m_Actor->setGravityEnabled(m_UseGravity);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        m_Actor->setMaxAngularVelocity(manager->GetDefaultMaxAngularSpeed());
        m_Actor->setSleepThreshold(manager->GetSleepThreshold());
        // Counts chosen through SetSolverCounts survive a new actor; until then each new actor
        // takes the manager's current defaults.
        if (!m_SolverCountsSet)
        {
            m_SolverIterations = manager->GetDefaultSolverIterations();
            m_SolverVelocityIterations = manager->GetDefaultSolverVelocityIterations();
        }
    }
    ApplyTuningToActor();
    m_Scene = scene;
    m_Scene->GetKitScene().addActor(*m_Actor);
    m_Depth = RigidbodyAncestorCount(*transform);
    m_Scene->AddBody(*this, m_Depth);
    PhysicsManager::SetRigidbodyWatch(*transform, true);
    // The velocity goes through the setters, so an axis frozen while the body was off is zeroed. A
    // body that became kinematic meanwhile drops it. The flag is cleared either way: a kept
    // velocity is given back at most once.
    if (m_KeepsVelocity && !m_IsKinematic)
    {
        SetVelocity(m_KeptVelocity);
        SetAngularVelocity(m_KeptAngularVelocity);
    }
    m_KeepsVelocity = false;
}

void Rigidbody::UpdateDepthListMembership()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    // m_Scene is a plain pointer and the scene may have been destroyed before the body, so the
    // manager is asked whether it still exists before it is used.
    if (transform == nullptr || m_Actor == nullptr || !PhysicsManager::HasPhysicsScene(m_Scene))
        return;
    m_Depth = RigidbodyAncestorCount(*transform);
    m_Scene->AddBody(*this, m_Depth);
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // Works in one direction only: pairs move to the table that gets stays when the mask begins to
    // allow them, and nothing is moved back here when it no longer does.
    if (MaskReceivesTriggerStay(mask) && PhysicsManager::HasPhysicsScene(m_Scene))
        m_Scene->MovePairsToStayForRigidbody(*this);
}

// Takes the actor down in a fixed order: the shapes come off, the body leaves its scene, the
// transform watch ends, and only then does the actor go. A second call finds no actor and does
// nothing.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (!m_Actor)
        return;
    // Kept for the re-creation below: the clean-up takes the shapes off the actor.
    const std::vector<Collider*> colliders = ActorColliders(*m_Actor);
    for (Collider* c : colliders)
        c->Cleanup();
    // The body's physics scene may be gone before it: destroyed with a scene unloaded while
    // the body's game object was kept.
    if (PhysicsManager::HasPhysicsScene(m_Scene))
        m_Scene->RemoveBody(*this);
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            PhysicsManager::SetRigidbodyWatch(*transform, false);
    // The actor has to be gone and m_Scene empty before the colliders are created again. They are
    // told to ignore this body because the component is still on the game object and they would
    // otherwise find it.
    m_Actor.reset();
    m_Scene = nullptr;
    if (recreateColliders)
        for (Collider* c : colliders)
            c->CreateIgnoring(this);
}

void Rigidbody::RecreateColliders(bool leaveThisOut)
{
    if (GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    std::vector<Collider*> colliders;
    // The hierarchy is walked, not the actor's shapes: a new actor has no shapes yet, and its
    // colliders may still sit on a parent's body or stand alone.
    CollectRigidbodyColliders(*transform, true, colliders);
    for (Collider* c : colliders)
        c->CreateIgnoring(leaveThisOut ? this : nullptr);
}

// Looks through the hierarchy and not through the actor's shapes, so that it also finds meshes
// that gave up their shape while the body was dynamic. SetIsKinematic needs those to give them
// back.
std::vector<Collider*> Rigidbody::ConcaveMeshColliders() const
{
    std::vector<Collider*> colliders;
    if (Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr)
        CollectRigidbodyColliders(*transform, true, colliders);
    std::erase_if(colliders,
                  [](Collider* c)
                  {
                      const MeshCollider* mesh = dynamic_kolvi_object_cast<MeshCollider>(c);
                      return mesh == nullptr || mesh->GetConvex();
                  });
    return colliders;
}

bool Rigidbody::Refuse(const char* what) const
{
    // The constant false lets a setter report and fail in one return statement.
    ErrorStringObject(what, GetInstanceID());
    return false;
}

// Expects an actor. Create calls it before the actor joins the scene, so the first step already
// runs with these settings.
void Rigidbody::ApplyTuningToActor()
{
    m_Actor->setSolverIterationCounts(uint32_t(m_SolverIterations), uint32_t(m_SolverVelocityIterations));
    // The centre and the rotation of the mass axes share one pose, so setting either means writing
    // both. The automatic half gets a neutral value, zero or identity, until
    // UpdateMassDistribution works it out from the shapes. With both automatic the pose is left
    // alone.
    if (!m_CenterOfMassAutomatic || !m_InertiaTensorAutomatic)
    {
        const Vector3f c = m_CenterOfMassAutomatic ? Vector3f(0, 0, 0) : m_CenterOfMass;
        const Quaternionf q = m_InertiaTensorAutomatic ? Quaternionf::identity() : m_InertiaTensorRotation;
        m_Actor->setCMassLocalPose(p3::Pose{RigidbodyToKit(c), RigidbodyToKit(q)});
    }
    if (!m_InertiaTensorAutomatic)
        m_Actor->setMassSpaceInertiaTensor(RigidbodyToKit(m_InertiaTensor));
    // The modes are applied here without their setters, so the InUse copies are brought level by
    // hand. Otherwise a later setter call with the same value would count as a change.
    m_CollisionDetectionInUse = m_CollisionDetection;
    m_DetectCollisionsInUse = m_DetectCollisions;
    ApplyContinuousDetection(m_CollisionDetection);
    ApplyConstraints();
}

void Rigidbody::ApplyContinuousDetection(int32_t mode)
{
    if (!m_Actor)
        return;
    const auto m = CollisionDetectionMode(mode);
    const bool sweep = m == CollisionDetectionMode::Continuous || m == CollisionDetectionMode::ContinuousDynamic;
    using Flag = p3::Actor::RigidBodyFlag;
    // Both flags are written on each call, so the one used before is cleared. Mode 1 or 2 sweeps a
    // dynamic body but becomes speculative on a kinematic one; mode 3 is speculative for both;
    // mode 0 turns both off.
    m_Actor->setRigidBodyFlag(Flag::EnableCCD, sweep && !m_IsKinematic);
    m_Actor->setRigidBodyFlag(Flag::EnableSpeculativeCCD,
                              (sweep && m_IsKinematic) || m == CollisionDetectionMode::ContinuousSpeculative);
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    if (mode < 0 || mode > int32_t(CollisionDetectionMode::ContinuousSpeculative))
    {
        Refuse("Rigidbody.collisionDetectionMode must be 0 (discrete), 1 (continuous), 2 (continuous dynamic) or 3 "
               "(continuous speculative). The mode is kept.");
        return;
    }
    const auto m = CollisionDetectionMode(mode);
    // A sweeping mode asked for on a kinematic body is stored as speculative, so it stays
    // speculative if the body turns dynamic later. SetIsKinematic, by contrast, leaves the stored
    // mode as it was.
    if (m_IsKinematic && (m == CollisionDetectionMode::Continuous || m == CollisionDetectionMode::ContinuousDynamic))
    {
        WarningStringObject("Kinematic body only supports Speculative Continuous collision detection", GetInstanceID());
        mode = int32_t(CollisionDetectionMode::ContinuousSpeculative);
    }
    if (mode == m_CollisionDetectionInUse)
        return;
    m_CollisionDetection = mode;
    m_CollisionDetectionInUse = mode;
    ApplyContinuousDetection(mode);
    if (m_Actor)
        for (Collider* collider : ActorColliders(*m_Actor))
            collider->SetCollisionDetectionFilter(mode);
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_DetectCollisionsInUse)
        return;
    m_DetectCollisions = detect;
    m_DetectCollisionsInUse = detect;
    if (!m_Actor)
        return;
    for (Collider* collider : ActorColliders(*m_Actor))
        collider->SetDetectCollisionsFilter(!detect);
    // Only after the filters have changed, so that a body that slept through the time without
    // collisions is simulated again with them on.
    if (detect)
        WakeUpIfDynamicAndSleeping();
}

// The live actor answers first, since an automatic centre is known only there. Without an actor an
// automatic centre reads as zero, not as what the shapes would give.
Vector3f Rigidbody::GetCenterOfMass() const
{
    if (m_Actor)
        return RigidbodyFromKit(m_Actor->getCMassLocalPose().p);
    return m_CenterOfMassAutomatic ? Vector3f(0, 0, 0) : m_CenterOfMass;
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (!RigidbodyFinite(center))
    {
        Refuse("Rigidbody.centerOfMass assign attempt for a value that is not finite. The centre of mass is kept.");
        return;
    }
    m_CenterOfMass = center;
    m_CenterOfMassAutomatic = false;
    if (m_Actor)
    {
        // Only the position is replaced: the rotation in the same pose holds the inertia axes and
        // must survive.
        p3::Pose pose = m_Actor->getCMassLocalPose();
        pose.p = RigidbodyToKit(center);
        m_Actor->setCMassLocalPose(pose);
    }
    // An automatic tensor has to be worked out again about the new centre. With a tensor set by
    // hand there is nothing left to derive and the call returns early.
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    if (m_Actor)
        return RigidbodyFromKit(m_Actor->getMassSpaceInertiaTensor());
    return m_InertiaTensor;
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_InertiaTensorAutomatic = false;
    const float epsilon = std::numeric_limits<float>::epsilon();
    // Written as a negation so that NaN fails it. Infinity is larger than epsilon and is caught by
    // the finite check. A tensor such as (1, 0, 1) is refused.
    if (!(tensor.x > epsilon && tensor.y > epsilon && tensor.z > epsilon) || !RigidbodyFinite(tensor))
    {
        Refuse("Inertia tensor must be larger then zero in all coordinates.");
        return;
    }
    m_InertiaTensor = tensor;
    if (m_Actor)
        m_Actor->setMassSpaceInertiaTensor(RigidbodyToKit(tensor));
    // Frozen rotation stays frozen whatever the tensor.
    ApplyConstraints();
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    if (m_Actor)
    {
        const p3::Quat q = m_Actor->getCMassLocalPose().q;
        return Quaternionf(q.x, q.y, q.z, q.w);
    }
    return m_InertiaTensorRotation;
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    if (!RigidbodyFiniteUnit(rotation))
    {
        Refuse("Rotation quaternions must be unit length.");
        return;
    }
    // The tensor stops following the shapes: the one it has now is the one a new actor gets.
    if (m_InertiaTensorAutomatic && m_Actor)
        m_InertiaTensor = RigidbodyFromKit(m_Actor->getMassSpaceInertiaTensor());
    m_InertiaTensorAutomatic = false;
    m_InertiaTensorRotation = rotation;
    if (m_Actor)
    {
        p3::Pose pose = m_Actor->getCMassLocalPose();
        pose.q = RigidbodyToKit(rotation);
        m_Actor->setCMassLocalPose(pose);
    }
}

void Rigidbody::ResetCenterOfMass()
{
    m_CenterOfMassAutomatic = true;
    UpdateMassDistribution();
}

void Rigidbody::ResetInertiaTensor()
{
    m_InertiaTensorAutomatic = true;
    UpdateMassDistribution();
}

// Brings mass, centre and inertia back in line with the shapes, replacing only what is automatic.
// Values set by hand are saved before the kit recomputes and are written back after it.
void Rigidbody::UpdateMassDistribution()
{
    if (!m_Actor)
        return;
    // A kinematic body is not moved by forces, so it needs the mass but no inertia from its
    // shapes. SetIsKinematic calls this again when the body turns dynamic.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_InertiaTensorAutomatic && !m_CenterOfMassAutomatic)
        return;
    // Triggers carry no mass. A body without shapes, or with triggers only, has nothing to derive
    // from: its centre goes to the origin and its tensor to (1, 1, 1), whatever the mass.
    bool simulated = false;
    for (const p3::Shape* shape : m_Actor->getShapes())
        simulated = simulated || !shape->isTrigger();
    if (!simulated)
    {
        p3::Pose pose = m_Actor->getCMassLocalPose();
        if (m_CenterOfMassAutomatic)
        {
            pose.p = p3::Vec3{};
            m_Actor->setCMassLocalPose(pose);
        }
        if (m_InertiaTensorAutomatic)
        {
            m_Actor->setMass(m_Mass);
            m_Actor->setMassSpaceInertiaTensor(p3::Vec3{1, 1, 1});
        }
        ApplyConstraints();
        return;
    }
    // Saved before the next call, which may change the whole pose. A null centre lets the kit find
    // it from the shapes; otherwise the inertia is taken about the given one.
    const p3::Pose massPose = m_Actor->getCMassLocalPose();
    m_Actor->setMassAndUpdateInertia(m_Mass, m_CenterOfMassAutomatic ? nullptr : &massPose.p);
    if (!m_InertiaTensorAutomatic)
    {
        // Read again on purpose: the position may be the newly derived centre, while the rotation
        // comes from the saved pose. Using the saved pose as a whole would undo an automatic
        // centre.
        p3::Pose pose = m_Actor->getCMassLocalPose();
        pose.q = massPose.q;
        m_Actor->setCMassLocalPose(pose);
        m_Actor->setMassSpaceInertiaTensor(RigidbodyToKit(m_InertiaTensor));
    }
    ApplyConstraints();
}

void Rigidbody::ApplyConstraints()
{
    if (!m_Actor)
        return;
    const int32_t c = m_Constraints;
    // Done before the early return below, since with no constraints left this call is what unlocks
    // the axes.
    m_Actor->setAxesLocked(c & kFreezePositionX, c & kFreezePositionY, c & kFreezePositionZ, c & kFreezeRotationX,
                           c & kFreezeRotationY, c & kFreezeRotationZ);
    if (m_IsKinematic || c == 0)
        return;
    // What the body already moves with along a frozen axis stops.
    p3::Vec3 v = m_Actor->getLinearVelocity();
    if (c & kFreezePositionX)
        v.x = 0;
    if (c & kFreezePositionY)
        v.y = 0;
    if (c & kFreezePositionZ)
        v.z = 0;
    const p3::Quat q = m_Actor->getGlobalPose().q;
    const p3::Quat m = m_Actor->getCMassLocalPose().q;
    // Linear locks follow the world axes, but rotation locks follow the axes of the inertia
    // tensor, so the spin is turned into that frame, cut and turned back. For a body turned 90
    // degrees about z, a world spin of (0, 3, 0) becomes (3, 0, 0) there, and freezing x stops it.
    const Quaternionf axes = Quaternionf(q.x, q.y, q.z, q.w) * Quaternionf(m.x, m.y, m.z, m.w);
    Vector3f w = RotateVectorByQuat(Inverse(axes), RigidbodyFromKit(m_Actor->getAngularVelocity()));
    if (c & kFreezeRotationX)
        w.x = 0;
    if (c & kFreezeRotationY)
        w.y = 0;
    if (c & kFreezeRotationZ)
        w.z = 0;
    // A sleeping body has nothing to stop (and setting its velocity would wake it).
    if (m_Actor->isSleeping())
        return;
    m_Actor->setLinearVelocity(v);
    m_Actor->setAngularVelocity(RigidbodyToKit(RotateVectorByQuat(axes, w)));
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // Non-zero only when an axis is released: going from X and Y to X leaves the Y bit, while
    // adding an axis leaves none. A released body may have something to do, such as falling. The
    // old value is needed, so this stands before the assignment.
    if ((m_Constraints & ~constraints) != 0)
        WakeUpIfDynamicAndSleeping();
    m_Constraints = constraints;
    UpdateMassDistribution();
    if (m_IsKinematic)
        ApplyConstraints();
}

void Rigidbody::SetSolverCounts(int position, int velocity)
{
    // Kept within 1 to 255, so 0 becomes 1 and 300 becomes 255. The flag set below makes Create
    // keep these counts over the manager's defaults.
    m_SolverIterations = std::clamp(position, 1, 255);
    m_SolverVelocityIterations = std::clamp(velocity, 1, 255);
    m_SolverCountsSet = true;
    if (m_Actor)
        m_Actor->setSolverIterationCounts(uint32_t(m_SolverIterations), uint32_t(m_SolverVelocityIterations));
}

void Rigidbody::SetSolverIterations(int count)
{
    // The other count is passed through unchanged, but both are fixed from now on: a new actor no
    // longer takes either from the manager.
    SetSolverCounts(count, m_SolverVelocityIterations);
}

void Rigidbody::SetSolverVelocityIterations(int count)
{
    SetSolverCounts(m_SolverIterations, count);
}

Vector3f Rigidbody::GetVelocity() const
{
    if (!m_Actor)
        return m_KeepsVelocity ? m_KeptVelocity : Vector3f(0, 0, 0);
    return RigidbodyFromKit(m_Actor->getLinearVelocity());
}

bool Rigidbody::SetVelocity(const Vector3f& v)
{
    if (!RigidbodyFinite(v))
        return Refuse("Rigidbody.velocity assign attempt for a value that is not finite. The velocity is kept.");
    // A frozen axis drops its part and the rest goes through: with Y frozen, (1, 2, 3) becomes (1,
    // 0, 3).
    const Vector3f kept((m_Constraints & kFreezePositionX) ? 0.0f : v.x,
                        (m_Constraints & kFreezePositionY) ? 0.0f : v.y,
                        (m_Constraints & kFreezePositionZ) ? 0.0f : v.z);
    // While the body is switched off the write replaces the kept velocity, so that Create starts
    // the body with the latest value and not with the one from before.
    if (!m_Actor && m_KeepsVelocity)
        m_KeptVelocity = kept;
    // True without an actor, as there was nothing to refuse. With one, the kit's own answer is
    // passed on.
    return !m_Actor || m_Actor->setLinearVelocity(RigidbodyToKit(kept));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    if (!m_Actor)
        return m_KeepsVelocity ? m_KeptAngularVelocity : Vector3f(0, 0, 0);
    return RigidbodyFromKit(m_Actor->getAngularVelocity());
}

bool Rigidbody::SetAngularVelocity(const Vector3f& v)
{
    if (!RigidbodyFinite(v))
        return Refuse(
            "Rigidbody.angularVelocity assign attempt for a value that is not finite. The angular velocity is kept.");
    const Vector3f kept((m_Constraints & kFreezeRotationX) ? 0.0f : v.x,
                        (m_Constraints & kFreezeRotationY) ? 0.0f : v.y,
                        (m_Constraints & kFreezeRotationZ) ? 0.0f : v.z);
    if (!m_Actor && m_KeepsVelocity)
        m_KeptAngularVelocity = kept;
    return !m_Actor || m_Actor->setAngularVelocity(RigidbodyToKit(kept));
}

bool Rigidbody::AddForce(const Vector3f& force, ForceMode mode)
{
    if (!RigidbodyFinite(force))
        return Refuse("Rigidbody.AddForce was given a force that is not finite. The force is ignored.");
    // A force on a body that cannot take it is no error, hence true. A zero force never reaches
    // the kit.
    if (!m_Actor || m_IsKinematic || (force.x == 0 && force.y == 0 && force.z == 0))
        return true;
    return m_Actor->addForce(RigidbodyToKit(force), RigidbodyKitForceMode(mode));
}

bool Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, ForceMode mode)
{
    if (!RigidbodyFinite(force) || !RigidbodyFinite(position))
        return Refuse("Rigidbody.AddForceAtPosition was given a force or position that is not finite. The force is "
                      "ignored.");
    if (!m_Actor || m_IsKinematic || (force.x == 0 && force.y == 0 && force.z == 0))
        return true;
    // The lever is measured from where the body is, which a moved transform may have changed.
    PhysicsManager::SyncTransformsIfAuto();
    return m_Actor->addForceAtPosition(RigidbodyToKit(force), RigidbodyToKit(position), RigidbodyKitForceMode(mode));
}

bool Rigidbody::AddRelativeForce(const Vector3f& force, ForceMode mode)
{
    if (!RigidbodyFinite(force))
        return Refuse("Rigidbody.AddRelativeForce was given a force that is not finite. The force is ignored.");
    if (!m_Actor || m_IsKinematic || (force.x == 0 && force.y == 0 && force.z == 0))
        return true;
    PhysicsManager::SyncTransformsIfAuto();
    return m_Actor->addForce(RigidbodyToKit(RotateVectorByQuat(GetRotation(), force)), RigidbodyKitForceMode(mode));
}

bool Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  ForceMode mode)
{
    if (!std::isfinite(force) || !RigidbodyFinite(position) || !std::isfinite(radius) ||
        !std::isfinite(upwardsModifier))
        return Refuse("Rigidbody.AddExplosionForce was given a value that is not finite. The force is ignored.");
    if (!m_Actor || m_IsKinematic)
        return true;
    PhysicsManager::SyncTransformsIfAuto();
    // The force acts at the point of the body's bounds nearest the explosion (nearest the
    // raised origin when there is an upwards modifier); the falloff goes by the distance to
    // the explosion itself.
    const Vector3f raised(position.x, position.y - upwardsModifier, position.z);
    Vector3f closest;
    float squared = 0.0f;
    ClosestPointOnBounds(position, closest, squared);
    // The nearest point is taken again for the shifted origin, but its distance is thrown away:
    // the falloff must keep using the one measured from the explosion. The shift lowers the
    // origin, so with a modifier of 2 the push comes from 2 units below and lifts the body.
    if (upwardsModifier != 0.0f)
    {
        float ignored = 0.0f;
        ClosestPointOnBounds(raised, closest, ignored);
    }
    // With a radius of 10 and a nearest point 4 away the falloff is 0.6, so a force of 100 acts as
    // 60; from 10 on it is 0. A radius that is zero or negative means full force at any distance.
    const float falloff = radius > 1e-5f ? 1.0f - std::min(std::sqrt(squared) / radius, 1.0f) : 1.0f;
    Vector3f direction = closest - raised;
    float length = Magnitude(direction);
    // An origin inside the bounds is its own nearest point and gives no direction. The push then
    // goes towards the centre of mass, and straight up if that coincides as well, so there is no
    // division by zero.
    if (!(length > 1e-5f))
    {
        direction = GetWorldCenterOfMass() - raised;
        length = Magnitude(direction);
    }
    direction = length > 1e-5f ? direction / length : Vector3f(0.0f, 1.0f, 0.0f);
    return AddForceAtPosition(direction * (falloff * force), closest, mode);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (!m_Actor)
        return Vector3f(0, 0, 0);
    return ActorPosition() + RotateVectorByQuat(ActorRotation(), RigidbodyFromKit(m_Actor->getCMassLocalPose().p));
}

void Rigidbody::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance) const
{
    // The centre of mass is the answer for a body without shapes, whose bounds would be empty.
    closest = GetWorldCenterOfMass();
    squaredDistance = SqrMagnitude(point - closest);
    if (!m_Actor || m_Actor->getNbShapes() == 0)
        return;
    squaredDistance = std::numeric_limits<float>::infinity();
    for (const p3::Shape* shape : m_Actor->getShapes())
    {
        p3::Vec3 lo, hi;
        if (!m_Actor->shapeBounds(*shape, lo, hi))
            continue;
        // Clamping each axis to the shape's box gives its nearest point. For a box from -1 to 1
        // and the point (3, 0, 0) that is (1, 0, 0), at a squared distance of 4. A point inside
        // the box is its own nearest, at distance 0.
        const Vector3f nearest(std::clamp(point.x, lo.x, hi.x), std::clamp(point.y, lo.y, hi.y),
                               std::clamp(point.z, lo.z, hi.z));
        const float d = SqrMagnitude(point - nearest);
        if (d < squaredDistance)
        {
            squaredDistance = d;
            closest = nearest;
        }
    }
    // Still infinite when no shape had bounds to give, which leaves the centre of mass as the
    // answer again.
    if (!std::isfinite(squaredDistance))
    {
        closest = GetWorldCenterOfMass();
        squaredDistance = SqrMagnitude(point - closest);
    }
}

bool Rigidbody::AddTorque(const Vector3f& torque, ForceMode mode)
{
    if (!RigidbodyFinite(torque))
        return Refuse("Rigidbody.AddTorque was given a torque that is not finite. The torque is ignored.");
    if (!m_Actor || m_IsKinematic || (torque.x == 0 && torque.y == 0 && torque.z == 0))
        return true;
    return m_Actor->addTorque(RigidbodyToKit(torque), RigidbodyKitForceMode(mode));
}

Vector3f Rigidbody::GetPosition() const
{
    // A transform written since the last step is where the body is.
    PhysicsManager::SyncTransformsIfAuto();
    return ActorPosition();
}

Quaternionf Rigidbody::GetRotation() const
{
    PhysicsManager::SyncTransformsIfAuto();
    return ActorRotation();
}

Vector3f Rigidbody::ActorPosition() const
{
    // Reads the actor as it stands, without the transform sync that GetPosition does first.
    // Interpolation and target bookkeeping need this form, as they must not pull transform writes
    // in halfway.
    return m_Actor ? RigidbodyFromKit(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::ActorRotation() const
{
    if (!m_Actor)
        return Quaternionf::identity();
    const p3::Quat q = m_Actor->getGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Lets a transform write that came first take effect first. If a script moves the transform and
// then sets only the body's rotation, the new position is in the actor before the rotation is
// added, and neither is lost.
void Rigidbody::TakeEarlierTransformWrite()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (transform != nullptr && PhysicsManager::TakeBodyTransformChange(*transform))
        SetPoseFromTransform();
    // After SetPoseFromTransform, which sets the flag for a kinematic body. From here on the body
    // is placed by the call that follows and not by its transform.
    m_PoseFromTransform = false;
}

p3::Pose Rigidbody::KinematicTargetOrPose() const
{
    // Starting from a pending target lets MovePosition and MoveRotation add up: the second call
    // changes its own half and keeps what the first asked for. Expects an actor.
    p3::Pose target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    return target;
}

bool Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    p3::Pose target = KinematicTargetOrPose();
    target.p = RigidbodyToKit(position);
    return SetKinematicTarget(target);
}

bool Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    p3::Pose target = KinematicTargetOrPose();
    target.q = RigidbodyToKit(rotation);
    return SetKinematicTarget(target);
}

// A null position or rotation keeps that half of the current pose or target. The callers have
// checked the values and the actor.
bool Rigidbody::PlaceWithFlags(const Vector3f* position, const Quaternionf* rotation, bool teleport,
                               bool poseFromTransform)
{
    TakeEarlierTransformWrite();
    if (m_IsKinematic)
        m_PoseFromTransform = poseFromTransform;
    else
        m_Teleported = true;
    // A dynamic body has no target: its pose is where a teleport starts from.
    p3::Pose pose = KinematicTargetOrPose();
    if (position != nullptr)
        pose.p = RigidbodyToKit(*position);
    if (rotation != nullptr)
        pose.q = RigidbodyToKit(*rotation);
    // Without a teleport a kinematic body gets a target for the next step, while a dynamic one,
    // which has no targets, is left where it is and reports success.
    if (!teleport)
        return !m_IsKinematic || SetKinematicTarget(pose);
    // The jump replaces any target given since the last step, so the start pose saved for that
    // target must not be blended from.
    m_TargetSinceStep = false;
    return m_Actor->setGlobalPose(pose);
}

bool Rigidbody::SetPositionWithFlags(const Vector3f& position, bool teleport, bool poseFromTransform)
{
    if (!RigidbodyFinite(position))
        return Refuse("Rigidbody.position assign attempt for a value that is not finite. The position is kept.");
    return !m_Actor || PlaceWithFlags(&position, nullptr, teleport, poseFromTransform);
}

bool Rigidbody::SetRotationWithFlags(const Quaternionf& rotation, bool teleport, bool poseFromTransform)
{
    if (!RigidbodyFiniteUnit(rotation))
        return Refuse("Rotation quaternions must be unit length.");
    return !m_Actor || PlaceWithFlags(nullptr, &rotation, teleport, poseFromTransform);
}

bool Rigidbody::SetPosition(const Vector3f& position)
{
    // Teleports at once and marks the pose as the body's own, so that the next write-back brings
    // the transform to a kinematic body and not the other way round.
    return SetPositionWithFlags(position, true, false);
}

bool Rigidbody::SetRotation(const Quaternionf& rotation)
{
    return SetRotationWithFlags(rotation, true, false);
}

bool Rigidbody::MovePosition(const Vector3f& position)
{
    if (!RigidbodyFinite(position))
        return Refuse("Rigidbody.MovePosition was given a position that is not finite. The body is not moved.");
    if (!m_Actor)
        return true;
    TakeEarlierTransformWrite();
    if (m_IsKinematic)
        return SetKinematicTargetPosition(position);
    // A dynamic body is moved at once, but unlike SetPosition this does not mark it as teleported,
    // so an interpolated body still blends towards the new place.
    p3::Pose pose = m_Actor->getGlobalPose();
    pose.p = RigidbodyToKit(position);
    return m_Actor->setGlobalPose(pose);
}

bool Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!RigidbodyFiniteUnit(rotation))
        return Refuse("Rotation quaternions must be unit length.");
    if (!m_Actor)
        return true;
    TakeEarlierTransformWrite();
    if (m_IsKinematic)
        return SetKinematicTargetRotation(rotation);
    p3::Pose pose = m_Actor->getGlobalPose();
    pose.q = RigidbodyToKit(rotation);
    return m_Actor->setGlobalPose(pose);
}

void Rigidbody::InitializeClass()
{
    // The animator's identifier lives with the animator; without that module nothing sends it.
    if (const MessageIdentifier* move = MessageIdentifier::FindMessageByName("OnAnimatorMoveBuiltin"))
        GetMessageHandler().RegisterMessageCallback(TypeOf<Rigidbody>(), *move,
                                                    [](void* receiver, int32_t, MessageData& data) {
                                                        // The receiver comes as an untyped pointer to its
                                                        // Object base. It must go back to Object first and
                                                        // then down to Rigidbody, as a direct cast would
                                                        // skip any offset between the two.
                                                        static_cast<Rigidbody*>(static_cast<Object*>(receiver))
                                                            ->ApplyRootMotion(*data.GetData<RootMotionData*>());
                                                    });
}

void Rigidbody::ApplyRootMotion(RootMotionData& motion)
{
    // Without an actor the motion stays unhandled, so that whoever sent it can still apply it some
    // other way.
    if (!m_Actor || motion.handled)
        return;
    const Quaternionf rotation = ActorRotation();
    // Multiplied from the left, so the turn is about world axes. It is normalised because the
    // rotation methods refuse a quaternion that has drifted from unit length.
    const Quaternionf target = NormalizeSafe(motion.deltaRotation * rotation);
    if (m_IsKinematic)
    {
        SetPositionWithFlags(ActorPosition() + motion.deltaPosition, true, false);
        SetRotationWithFlags(target, true, false);
    }
    else
    {
        // The body's own frame: it moves along its x and z as the animation does over the
        // frame, and along its y as the animation and gravity share it by the gravity weight.
        const TimeManager* time = GetTimeManagerPtr();
        // Turns the frame's movement into a velocity. With no time manager it is zero, and so is
        // the animated velocity.
        const float inverseDt = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        const Quaternionf toLocal = Inverse(rotation);
        const Vector3f animated = RotateVectorByQuat(toLocal, motion.deltaPosition * inverseDt);
        const Vector3f current = RotateVectorByQuat(toLocal, GetVelocity());
        const float w = motion.gravityWeight;
        // With a weight of 0.25, a current y of -4 and an animated y of 2, the result is -1 + 1.5
        // = 0.5. A weight of 1 leaves y and gravity to the physics; a weight of 0 gives y to the
        // animation and cancels gravity in full.
        const Vector3f local(animated.x, w * current.y + (1.0f - w) * animated.y, animated.z);
        // Gravity's share the animation takes over is taken off the body whatever its mass.
        if (m_Actor->gravityEnabled())
            if (const PhysicsManager* manager = GetPhysicsManagerPtr())
                AddForce(manager->GetGravity() * -(1.0f - w), ForceMode::Acceleration);
        SetVelocity(RotateVectorByQuat(rotation, local));
        MoveRotation(target);
    }
    motion.handled = true;
}

void Rigidbody::SetMass(float mass)
{
    if (std::isnan(mass))
    {
        Refuse("Rigidbody.mass assign attempt for a value that is not a number. The mass is kept.");
        return;
    }
    // Zero and negative masses become 1e-7 and infinity becomes 1e9. NaN had to be refused above
    // because clamp would hand it through.
    m_Mass = std::clamp(mass, 1e-7f, 1e9f);
    // An automatic tensor depends on the mass and is worked out again. One set by hand stays, so
    // only the mass is passed on.
    if (m_InertiaTensorAutomatic)
        UpdateMassDistribution();
    else if (m_Actor)
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    // A bad value from a caller is refused and the old drag stays, whereas CheckConsistency, which
    // has no earlier value to fall back on, replaces it.
    if (!std::isfinite(drag) || drag < 0.0f)
    {
        Refuse("Rigidbody.drag must be a finite value of 0 or more. The drag is kept.");
        return;
    }
    m_Drag = drag;
    if (m_Actor)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!std::isfinite(drag) || drag < 0.0f)
    {
        Refuse("Rigidbody.angularDrag must be a finite value of 0 or more. The angular drag is kept.");
        return;
    }
    m_AngularDrag = drag;
    if (m_Actor)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    // Gravity switched on again pulls a body that fell asleep without it.
    if (use && !m_UseGravity)
        WakeUpIfDynamicAndSleeping();
    m_UseGravity = use;
    if (m_Actor)
        m_Actor->setGravityEnabled(use);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    // A live actor is the judge: the stored value may have been written over it.
    if (m_Actor ? (m_Actor->kind() == p3::ActorKind::Kinematic) == kinematic : m_IsKinematic == kinematic)
    {
        // The field may be what differs: the actor already has the wanted kind, so only the stored
        // value is brought level.
        m_IsKinematic = kinematic;
        return;
    }
    m_IsKinematic = kinematic;
    m_PoseFromTransform = kinematic;
    if (!m_Actor)
        return;
    // Triangle meshes ride only on kinematic bodies: before the body turns dynamic its concave
    // mesh colliders give up their shapes (each saying why), and once it is kinematic again
    // they take them back.
    const std::vector<Collider*> concave = ConcaveMeshColliders();
    if (!kinematic)
        for (Collider* c : concave)
            c->OnForceRecreateCollider();
    // The kit refuses to make an actor dynamic while a triangle mesh is on it, which is why the
    // concave colliders had to let go before this call and may come back only after it.
    if (!m_Actor->setKind(kinematic ? p3::ActorKind::Kinematic : p3::ActorKind::Dynamic))
    {
        // A triangle mesh some other way on the actor (none of this body's colliders).
        m_IsKinematic = m_PoseFromTransform = true;
        Refuse("A non-convex mesh collider cannot be on a non-kinematic Rigidbody. The body stays kinematic.");
        return;
    }
    if (kinematic)
        for (Collider* c : concave)
            c->OnForceRecreateCollider();
    // The stored mode is kept in spite of the warning: ApplyContinuousDetection uses the
    // speculative form while the body is kinematic, and the sweep returns once it is dynamic
    // again.
    const auto mode = CollisionDetectionMode(m_CollisionDetection);
    if (kinematic && (mode == CollisionDetectionMode::Continuous || mode == CollisionDetectionMode::ContinuousDynamic))
        WarningStringObject("Kinematic body only supports Speculative Continuous collision detection", GetInstanceID());
    ApplyContinuousDetection(m_CollisionDetection);
    // While the body was kinematic only its mass was kept up to date, so the inertia has to be
    // derived now, before the woken body is stepped.
    UpdateMassDistribution();
    ApplyConstraints();
    if (!kinematic)
        m_Actor->wakeUp();
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor && m_Actor->isSleeping();
}

void Rigidbody::WakeUpIfDynamicAndSleeping()
{
    // The setters use this after a change that could set a resting body moving. A kinematic body,
    // one outside a scene or one already awake is left alone, whereas WakeUp passes the request on
    // for any actor.
    if (m_Actor && !m_IsKinematic && m_Actor->scene() != nullptr && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

void Rigidbody::WakeUp()
{
    if (m_Actor)
        m_Actor->wakeUp();
}

void Rigidbody::Sleep()
{
    if (m_Actor)
        m_Actor->putToSleep();
}

// Finds the nearest body above this one, however many plain transforms lie between, and gives null
// when there is none.
const Rigidbody* Rigidbody::ParentRigidbody() const
{
    const Transform* transform = GetGameObject().QueryComponent<Transform>();
    for (const Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
    {
        const GameObject* go = t->GetGameObjectPtr();
        if (const Rigidbody* body = go != nullptr ? go->QueryComponent<Rigidbody>() : nullptr)
            return body;
    }
    return nullptr;
}

// Carries a step's result to the transform. The pose is a world pose, so parents must be written
// before their children: a parent moved afterwards would drag the child off its place.
void Rigidbody::WritePoseToTransform()
{
    if (!m_Actor || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    // A sleeping body is written back only while its parent body is awake: the parent's
    // write-back just carried this body's transform along, and the body did not move.
    if (m_Actor->isSleeping())
    {
        const Rigidbody* parent = ParentRigidbody();
        if (parent == nullptr || parent->m_Actor == nullptr || parent->m_Actor->isSleeping())
            return;
    }
    // A kinematic body placed by its transform leaves the transform as it is, and goes where
    // the transform is now: a parent's write-back may just have carried it, and those changes
    // are consumed with the write-back's own, never reaching the next sync.
    if (m_IsKinematic && m_PoseFromTransform)
    {
        SetPoseFromTransform(true);
        return;
    }
    const p3::Pose pose = m_Actor->getGlobalPose();
    transform->SetPositionAndRotation(RigidbodyFromKit(pose.p), Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
    GameObject& gameObject = GetGameObject();
    // Asked first so that the velocity is read only when somebody listens.
    if (gameObject.WillHandleMessage(kDidVelocityChange))
    {
        const Vector3f velocity = GetVelocity();
        gameObject.SendMessage(kDidVelocityChange, &velocity, nullptr);
    }
}

void Rigidbody::SetPoseFromTransform(bool teleport)
{
    if (!m_Actor || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    if (!RigidbodyFinite(position) || !RigidbodyFiniteUnit(rotation))
        return;
    const p3::Pose pose{RigidbodyToKit(position), RigidbodyToKit(rotation)};
    // With teleport a kinematic body jumps; without it the pose becomes the target of the next
    // step, so the body travels there. Either way it now counts as placed by its transform, even
    // if it had not moved.
    if (m_IsKinematic)
    {
        // A transform written back where the body already is moves nothing.
        if (!PoseMatchesTransform(position, rotation))
        {
            if (teleport)
            {
                m_TargetSinceStep = false;
                m_Actor->setGlobalPose(pose);
            }
            else
                SetKinematicTarget(pose);
        }
        m_PoseFromTransform = true;
    }
    else
    {
        // Marks the transform as the newer side, so InterpolateBody does not write over it before
        // the next CapturePreviousPose.
        m_Teleported = true;
        // Placing a body wakes it: a transform written where the body already is (a script
        // writing back what it read) leaves a sleeping body asleep.
        if (teleport && !PoseMatchesTransform(position, rotation))
            m_Actor->setGlobalPose(pose);
    }
}

bool Rigidbody::PoseMatchesTransform(const Vector3f& position, const Quaternionf& rotation) const
{
    const p3::Pose pose = m_Actor->getGlobalPose();
    const Quaternionf q(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    // A squared limit of 1e-10 means a distance of 1e-5. The rotation is compared with both signs
    // because q and -q are the same rotation: (0, 0, 0, 1) and (0, 0, 0, -1) differ by a squared
    // 4, but their sum is 0.
    return SqrMagnitude(RigidbodyFromKit(pose.p) - position) <= 1e-10f &&
           (SqrMagnitude(q - rotation) <= 1e-10f || SqrMagnitude(q + rotation) <= 1e-10f);
}

bool Rigidbody::SetKinematicTarget(const p3::Pose& target)
{
    // Only the first target since the last step saves the start pose; later ones change the goal,
    // not where the blend began. Needed only in mode 1, the one that blends from an earlier pose.
    if (m_Interpolate == 1 && !m_TargetSinceStep)
    {
        m_TargetStartPosition = ActorPosition();
        m_TargetStartRotation = ActorRotation();
        m_TargetSinceStep = true;
    }
    return m_Actor->setKinematicTarget(target);
}

// Opens a new step's bookkeeping. Both flags are cleared whatever the mode, so a teleported body
// is written by InterpolateBody again and an old target start is used once at most.
void Rigidbody::CapturePreviousPose()
{
    m_Teleported = false;
    const bool targeted = m_TargetSinceStep;
    m_TargetSinceStep = false;
    if (m_Interpolate != 1)
        return;
    m_PreviousPosition = targeted ? m_TargetStartPosition : ActorPosition();
    m_PreviousRotation = targeted ? m_TargetStartRotation : ActorRotation();
}

void Rigidbody::InterpolateBody(float fraction, float elapsed)
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    // A kinematic body placed by its transform keeps the transform it was given: blending
    // it back towards the step's start would undo the writes of whatever places it.
    if (transform == nullptr || !m_Actor || (m_IsKinematic && m_PoseFromTransform) || m_Teleported)
        return;
    const Vector3f position = ActorPosition();
    const Quaternionf rotation = ActorRotation();
    if (m_Interpolate == 1)
    {
        // Blends from the captured pose to the actor's present one: from x = 2 to x = 4 a fraction
        // of 0.25 gives 2.5.
        transform->SetPositionAndRotation(m_PreviousPosition + (position - m_PreviousPosition) * fraction,
                                          Quaternionf::Slerp(m_PreviousRotation, rotation, fraction));
    }
    else if (m_Interpolate == 2)
    {
        // Mode 2 runs ahead of the last step instead: at x = 4 with a velocity of 10, an elapsed
        // time of 0.01 gives 4.1. It needs no captured pose. In other modes the transform is not
        // touched.
        const Vector3f w = GetAngularVelocity();
        const float speed = Magnitude(w);
        Quaternionf turn = Quaternionf::identity();
        // The axis is divided by the speed below, so a body that hardly turns keeps its rotation.
        if (speed > 1e-5f)
        {
            // A quaternion holds half the angle: 2 radians per second over 0.01 seconds turn the
            // body by 0.02, so half is 0.01. Dividing by the speed and scaling by the sine happen
            // in one factor.
            const float half = speed * elapsed * 0.5f;
            const Vector3f axis = w * (std::sin(half) / speed);
            turn = NormalizeSafe(Quaternionf(axis.x, axis.y, axis.z, std::cos(half)));
        }
        transform->SetPositionAndRotation(position + GetVelocity() * elapsed, turn * rotation);
    }
}

void Rigidbody::ResetInterpolatedTransform()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    // Replaces the blended or predicted pose by the actor's real one. A body placed by its
    // transform is left out, as its transform was never interpolated and is the source of its
    // pose.
    if (transform != nullptr && m_Actor && !(m_IsKinematic && m_PoseFromTransform))
        transform->SetPositionAndRotation(ActorPosition(), ActorRotation());
}
