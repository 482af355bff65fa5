/*
 * Keeps a component's settings and its solver body in step: setters clamp and store a value first
 * and push it on only if a body exists, so settings made without one are picked up when it is
 * created. AwakeFromLoad creates the body or reapplies the settings to an existing one, then moves
 * colliders and child bodies over; DestroySolverBody undoes this in reverse. Attached colliders
 * are not stored but read from the body's fixture list, so they must be gathered before fixtures
 * or body go. MoveRotation borrows the angular velocity and damping until FinishMoveRotation gives
 * them back, and ApplyRootMotion builds on it.
 */
#include "Modules/Physics2D/Public/Rigidbody2D.h"

#include "Modules/Animation/Animator.h"

#include "Modules/Physics2D/Physics2DTransfer.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Rigidbody2D, "Rigidbody2D", "Physics2D", 50, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

namespace
{
    // SetSleepMode compares this with a squared linear speed, so the limit there is about 0.000345
    // units per second, and with the plain angular velocity in radians per second.
    constexpr float kRigidbody2DEpsilon = 1.1920929e-7f;

    // Any value other than dynamic or kinematic ends up static here, whereas CheckConsistency and
    // SetBodyType turn unknown values into dynamic before they get this far.
    b2BodyType SolverBodyType(Rigidbody2D::BodyType type)
    {
        switch (type)
        {
        case Rigidbody2D::BodyType::Dynamic:
            return b2_dynamicBody;
        case Rigidbody2D::BodyType::Kinematic:
            return b2_kinematicBody;
        case Rigidbody2D::BodyType::Static:
            break;
        }
        return b2_staticBody;
    }

    // NaN is tested first because its comparisons are all false and std::clamp would hand it back
    // unchanged. Infinities need no test: a mass of +infinity becomes 1000000.
    float ClampRigidbody2D(float value, float low, float high, float fallback)
    {
        return std::isnan(value) ? fallback : std::clamp(value, low, high);
    }

    // Counts ancestors: 0 for a root transform, 2 for a grandchild. The scene files the body under
    // this number, so a change of parent calls for RelinkInScene.
    int Rigidbody2DDepth(Transform& transform)
    {
        int depth = 0;
        for (Transform* t = transform.GetParent(); t != nullptr; t = t->GetParent())
            ++depth;
        return depth;
    }

    // The in-plane angle of a world rotation.
    float Rigidbody2DAngleOf(const Quaternionf& q)
    {
        // q and -q are the same rotation, so a negative w flips both signs and the result stays
        // within -pi to pi. With z = 0.7071 and w = -0.7071 this gives -90 degrees, where the
        // plain formula would give 270. Only z and w are read, so tilt around x or y is ignored.
        return q.w < 0.0f ? 2.0f * std::atan2(-q.z, -q.w) : 2.0f * std::atan2(q.z, q.w);
    }

    void PutSolverBodyToSleep(b2Body& body)
    {
        body.SetAwake(false);
    }
} // namespace

Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

Rigidbody2D::~Rigidbody2D()
{
    // With this operation neither child bodies are visited nor colliders rebuilt, since the
    // hierarchy may be going too. After an earlier Deactivate the body is already null and the
    // call returns at once.
    DestroySolverBody(kWillDestroyGameObjectDeactivate);
}

// Changes the stored settings only; an existing body keeps its old values until AwakeFromLoad
// pushes these to it.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_BodyType = BodyType::Dynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = Interpolation::None;
    m_SleepingMode = SleepMode::StartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

// Repairs values that came in through Transfer, which stores what it reads unchecked.
// AwakeFromLoad runs it before the body is built or updated, so the solver gets the repaired
// values.
void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Only 0..2 are body types: anything else (3, negative) would reach the solver as a
    // type the component's own static checks do not know.
    if (int32_t(m_BodyType) < 0 || int32_t(m_BodyType) > 2)
        m_BodyType = BodyType::Dynamic;
    // The lower bound keeps the mass above zero: a stored 0 becomes 0.0001, while NaN becomes the
    // default 1.
    m_Mass = ClampRigidbody2D(m_Mass, 0.0001f, 1000000.0f, 1.0f);
    m_LinearDrag = ClampRigidbody2D(m_LinearDrag, 0.0f, 1000000.0f, 0.0f);
    m_AngularDrag = ClampRigidbody2D(m_AngularDrag, 0.0f, 1000000.0f, 0.05f);
    m_GravityScale = ClampRigidbody2D(m_GravityScale, -1000000.0f, 1000000.0f, 1.0f);
    if (int32_t(m_Interpolate) < 0 || int32_t(m_Interpolate) > 2)
        m_Interpolate = Interpolation::None;
    if (int32_t(m_SleepingMode) < 0 || int32_t(m_SleepingMode) > 2)
        m_SleepingMode = SleepMode::StartAwake;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

template <class TransferFunction> void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Data up to version 3 holds a kinematic flag instead of a body type. The type changes only if
    // the flag was really found, so data without it keeps the current type.
    if (transfer.IsReading() && transfer.StoredVersionAtMost(3))
    {
        bool kinematic = false;
        transfer.Transfer(kinematic, "m_IsKinematic");
        if (transfer.DidReadLastProperty())
            m_BodyType = kinematic ? BodyType::Kinematic : BodyType::Dynamic;
    }
    // Version 1 data passes through this block as well as the one above. Only the rotation bit is
    // touched: constraints of 3 become 7 with a fixed angle, and 7 becomes 3 without.
    if (transfer.IsReading() && transfer.StoredVersionAtMost(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        if (transfer.DidReadLastProperty())
            m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    }
    // The local starts from the member, so a type upgraded from the kinematic flag above is the
    // starting value here. The upgrade blocks therefore have to come first.
    int32_t bodyType = int32_t(m_BodyType);
    transfer.Transfer(bodyType, "m_BodyType", Physics2DTransfer::kNotAnimatable);
    m_BodyType = BodyType(bodyType);
    transfer.Transfer(m_Simulated, "m_Simulated");
    transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
    // Realigns the stream after the run of bools, before the floats. It is part of the stored
    // layout, so a bool added or moved has to stay in front of it.
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Material, "m_Material");
    int32_t interpolate = int32_t(m_Interpolate);
    transfer.Transfer(interpolate, "m_Interpolate");
    m_Interpolate = Interpolation(interpolate);
    int32_t sleeping = int32_t(m_SleepingMode);
    transfer.Transfer(sleeping, "m_SleepingMode");
    m_SleepingMode = SleepMode(sleeping);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints", Physics2DTransfer::kNotAnimatableFlagWord);
}

// Used when the world itself goes: the body is not handed to DestroyBody. A later
// DestroySolverBody finds no body and does nothing.
void Rigidbody2D::ForgetWorld()
{
    m_Body = nullptr;
    m_Scene = nullptr;
}

void Rigidbody2D::WakeSolverBody()
{
    if (m_Body == nullptr)
        return;
    // A static body "awake" would be stepped; it is kept asleep without motion instead.
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetAwake(true);
    else
        PutSolverBodyToSleep(*m_Body);
}

// Collapses the three poses into the current one, so nothing is blended from a pose that predates
// a new body or a change of type. The pose counts as invalid until SetPoseValid(true).
void Rigidbody2D::ResetPoses()
{
    m_PoseValid = false;
    m_Previous = m_Current;
    m_Latest = m_Current;
}

// Does nothing if a body exists, and may leave none if the game object, manager, scene, world or
// transform is not there. Callers have to test m_Body afterwards.
void Rigidbody2D::CreateSolverBody()
{
    if (m_Body != nullptr || GetGameObjectPtr() == nullptr || !PhysicsManager2D::IsInitialized())
        return;
    PhysicsScene2D* scene = PhysicsManager2D::GetSceneOfGameObject(GetGameObject());
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (scene == nullptr || scene->GetWorld() == nullptr || transform == nullptr)
        return;
    b2BodyDef def;
    def.type = SolverBodyType(m_BodyType);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.freezeX = (m_Constraints & kFreezePositionX) != 0;
    def.freezeY = (m_Constraints & kFreezePositionY) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.active = m_Simulated;
    def.userData = this;
    def.gravityScale = m_GravityScale;
    if (m_BodyType == BodyType::Static)
    {
        // A static body starts asleep whatever the sleep mode says, matching WakeSolverBody, which
        // puts it back to sleep.
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != SleepMode::NeverSleep;
        def.awake = m_SleepingMode != SleepMode::StartAsleep;
    }
    // On an inactive game object the definition keeps its default pose. Position and angle are
    // checked separately, so a transform with a non-finite position can still supply its angle.
    if (GetGameObject().IsActive())
    {
        transform->GetPositionAndRotation(m_Current.position, m_Current.rotation);
        if (std::isfinite(m_Current.position.x) && std::isfinite(m_Current.position.y))
            def.position = b2Vec2(m_Current.position.x, m_Current.position.y);
        const float angle = Rigidbody2DAngleOf(m_Current.rotation);
        if (std::isfinite(angle))
            def.angle = angle;
    }
    m_Body = scene->GetWorld()->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    m_Scene = scene;
    // The body works with this member through the pointer: SetMass writes the mass here and
    // ResetMassData picks it up, and with auto mass the computed value is read back from here. The
    // settings must be filled in before the first ResetMassData.
    m_MassSettings.mass = m_Mass;
    m_MassSettings.useAutoMass = m_UseAutoMass;
    m_Body->SetMassSettings(&m_MassSettings);
    m_Body->ResetMassData();
    ResetPoses();
    m_Scene->InsertRigidbody(*this, Rigidbody2DDepth(*transform));
    // Paired with UnwatchRigidbodyTransform in DestroySolverBody.
    PhysicsManager2D::WatchRigidbodyTransform(*transform);
    FindParentRigidbody(nullptr);
}

// Visits the nearest body on each branch and goes no deeper there. With A above B above C, each
// having a body, a walk from A visits B but not C, whose parent is still B.
void Rigidbody2D::ForEachChildRigidbody(Transform& transform, bool root,
                                        void (*visit)(Rigidbody2D&, const Rigidbody2D*), const Rigidbody2D* argument)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        GameObject* go = child.GetGameObjectPtr();
        if (go == nullptr)
            continue;
        if (Rigidbody2D* rb = go->QueryComponent<Rigidbody2D>())
        {
            visit(*rb, argument);
            continue;
        }
        ForEachChildRigidbody(child, false, visit, argument);
    }
    (void)root;
}

// Serves first activation as well as later reloads and animated changes on a live body. The
// setters are reused to push the values, so their clamping and waking apply here too.
void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CheckConsistency();
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Has to be read before CreateSolverBody, after which the pointer no longer tells a new body
    // from an old one.
    const bool created = m_Body == nullptr;
    CreateSolverBody();
    if (m_Body == nullptr)
        return;
    SetSimulated(m_Simulated);
    // A new body was already made with its type; an existing one needs the full switch, which
    // rebuilds its colliders' shapes.
    if (!created)
        SetBodyType(m_BodyType);
    m_MassSettings.useAutoMass = m_UseAutoMass;
    // With auto mass the solver's result overwrites the stored mass; otherwise the stored mass is
    // pushed to the solver.
    if (m_UseAutoMass)
    {
        m_Body->ResetMassData();
        m_Mass = m_MassSettings.mass;
    }
    else
        SetMass(m_Mass);
    m_Body->SetLinearDamping(m_LinearDrag);
    // A turn in progress needs zero angular damping. Nothing is lost by waiting, as
    // FinishMoveRotation applies m_AngularDrag.
    if (!m_MoveRotationPending)
        m_Body->SetAngularDamping(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    ResetPoses();
    m_Body->SetBullet(m_CollisionDetection == 1);
    SetSleepMode(m_SleepingMode);
    SetConstraints(m_Constraints);
    if (created)
    {
        // Colliders on the game object and its children (down to the next body) move onto
        // the new body; bodies below find their new parent.
        std::vector<Collider2D*> colliders;
        Transform* transform = GetGameObject().QueryComponent<Transform>();
        struct Walk
        {
            // Skips inactive branches and stops at a descendant with its own Rigidbody2D. The root
            // is exempt from that test because the body it carries is the one being filled.
            static void Collect(Transform& t, bool root, std::vector<Collider2D*>& out)
            {
                GameObject* go = t.GetGameObjectPtr();
                if (go == nullptr || !go->IsActive() || (!root && go->QueryComponent<Rigidbody2D>() != nullptr))
                    return;
                for (int c = 0; c < go->GetComponentCount(); ++c)
                    if (Collider2D* collider = dynamic_kolvi_object_cast<Collider2D>(go->GetComponentPtrAtIndex(c)))
                        out.push_back(collider);
                for (int i = 0; i < t.GetChildrenCount(); ++i)
                    Collect(t.GetChild(i), false, out);
            }
        };
        Walk::Collect(*transform, true, colliders);
        for (Collider2D* collider : colliders)
            collider->AttachToRigidbody();
        ForEachChildRigidbody(
            *transform, true, [](Rigidbody2D& rb, const Rigidbody2D*) { rb.FindParentRigidbody(nullptr); }, nullptr);
    }
    // Runs after the colliders were attached, because it finds them through their fixtures on the
    // body.
    SetMaterial(m_Material);
    RefreshAttachedColliders();
    if (m_SleepingMode == SleepMode::NeverSleep)
        WakeSolverBody();
    else if (mode != kDefaultAwakeFromLoad &&
             (mode & (kInstantiateOrCreateFromCodeAwakeFromLoad | kAnimationAwakeFromLoad)) == 0)
    {
        // Loaded or activated, a body meant to start asleep (or a static one) is asleep, as it
        // was made; only a new or animated body stays woken by the refresh above. A component
        // added from code has the default start-awake mode, so it is woken either way.
        if (m_SleepingMode == SleepMode::StartAsleep || m_Body->GetType() == b2_staticBody)
            PutSolverBodyToSleep(*m_Body);
        else if ((mode & kActivateAwakeFromLoad) != 0)
            WakeSolverBody();
    }
}

// The body goes before the base class deactivates, while the game object and its transform can
// still be queried.
void Rigidbody2D::Deactivate(DeactivateOperation operation)
{
    DestroySolverBody(operation);
    Super::Deactivate(operation);
}

// The order matters: child bodies and colliders are moved away first, the colliders being found
// through the body's fixtures, then the world destroys the body, and only then are the scene lists
// and pointers cleared.
void Rigidbody2D::DestroySolverBody(DeactivateOperation operation)
{
    if (m_Body == nullptr)
        return;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    // This component can still be found on its game object, so it is passed as excluded; otherwise
    // the children would pick the departing body as their parent again.
    if (operation != kWillDestroyGameObjectDeactivate && transform != nullptr)
        ForEachChildRigidbody(
            *transform, true, [](Rigidbody2D& rb, const Rigidbody2D* gone) { rb.FindParentRigidbody(gone); }, this);
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    // True when only the component goes. The colliders then live on and rebuild their shapes
    // elsewhere, with this body excluded; in the other cases their shapes are destroyed.
    const bool stillActive = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    for (Collider2D* collider : colliders)
    {
        if (stillActive && operation != kWillDestroyGameObjectDeactivate)
            collider->RecreateShapes(this);
        else if (operation == kNormalDeactivate)
            collider->DestroyShapes(Collider2D::DestroyMode::Disabled, true);
        else
            collider->DestroyShapes(Collider2D::DestroyMode::ComponentGoing, false);
    }
    PhysicsScene2D* scene = m_Scene;
    if (scene != nullptr && scene->GetWorld() != nullptr)
        scene->GetWorld()->DestroyBody(m_Body);
    m_Body = nullptr;
    if (scene != nullptr)
    {
        PhysicsManager2D::ClearContactsWhenNotPlaying(scene->GetHandle());
        scene->RemoveRigidbody(*this);
    }
    if (transform != nullptr)
        PhysicsManager2D::UnwatchRigidbodyTransform(*transform);
    m_Scene = nullptr;
    m_ParentRigidbody = nullptr;
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    m_Simulated = simulated;
    if (m_Body != nullptr)
        m_Body->SetActive(simulated);
}

// Switches a live body in place: the colliders' shapes are rebuilt, the solver type is changed,
// then poses, pending turn, contacts and parent are brought up to date. Without a body only the
// type is stored.
void Rigidbody2D::SetBodyType(BodyType type)
{
    m_BodyType = (int32_t(type) < 0 || int32_t(type) > 2) ? BodyType::Dynamic : type;
    if (m_Body == nullptr)
        return;
    // Gathered into a list first because RecreateShapes changes the fixture list that
    // GetAttachedColliders walks.
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    // The rebuild below is not a new conversation for the colliders' contacts.
    if (m_Scene != nullptr)
        for (Collider2D* collider : colliders)
            m_Scene->GetContacts().KeepColliderContacts(collider);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(nullptr);
    m_Body->SetType(SolverBodyType(m_BodyType));
    ResetPoses();
    // Comes after SetType so that the new type decides: a body that just became static gets its
    // damping back but no angular velocity.
    FinishMoveRotation();
    RefreshAttachedColliders();
    // The parent depends on the type, since a static body has none.
    FindParentRigidbody(nullptr);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool on)
{
    m_UseFullKinematicContacts = on;
    RefreshAttachedColliders();
}

// With auto mass on, the value is stored but the body's mass data is not recomputed here.
void Rigidbody2D::SetMass(float mass)
{
    m_Mass = ClampRigidbody2D(mass, 0.0001f, 1000000.0f, 1.0f);
    m_MassSettings.mass = m_Mass;
    if (m_Body != nullptr && !m_UseAutoMass)
        m_Body->ResetMassData();
}

// The switch must reach the mass settings before shapes are rebuilt and mass data is reset, and
// the result is read last. Without a body that read returns the mass just written, so nothing
// changes.
void Rigidbody2D::SetUseAutoMass(bool on)
{
    m_UseAutoMass = on;
    m_MassSettings.useAutoMass = on;
    m_MassSettings.mass = m_Mass;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    // Fixture densities depend on the switch.
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(nullptr);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
    if (m_UseAutoMass)
        m_Mass = m_MassSettings.mass;
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampRigidbody2D(scale, -1000000.0f, 1000000.0f, 1.0f);
    // A difference of up to 0.000001 counts as no change, so setting the same scale again does not
    // wake a sleeping body.
    if (m_Body == nullptr || std::fabs(m_Body->GetGravityScale() - m_GravityScale) <= 0.000001f)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // A scale of zero gives a resting body no new pull, so it may go on sleeping.
    if (m_GravityScale != 0.0f)
        WakeSolverBody();
}

void Rigidbody2D::SetMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RefreshMaterial();
}

void Rigidbody2D::SetSleepMode(SleepMode mode)
{
    m_SleepingMode = (int32_t(mode) < 0 || int32_t(mode) > 2) ? SleepMode::StartAwake : mode;
    if (m_Body == nullptr)
        return;
    if (m_SleepingMode == SleepMode::NeverSleep)
    {
        m_Body->SetSleepingAllowed(false);
        WakeSolverBody();
    }
    else
        m_Body->SetSleepingAllowed(true);
    // A body asked to start asleep is not woken by the pairs its world finds before the
    // next solve, as when it was made asleep.
    if (m_SleepingMode == SleepMode::StartAsleep)
        m_Body->m_flags |= b2Body::e_startAsleepFlag;
    else
        m_Body->m_flags &= ~b2Body::e_startAsleepFlag;
    // A body that is still moving is left awake, because sleep would stop it in mid-motion.
    if (m_SleepingMode == SleepMode::StartAsleep)
    {
        const b2Vec2 v = m_Body->GetLinearVelocity();
        if (v.x * v.x + v.y * v.y < kRigidbody2DEpsilon &&
            std::fabs(m_Body->GetAngularVelocity()) < kRigidbody2DEpsilon)
            PutSolverBodyToSleep(*m_Body);
    }
}

// The flags are independent bits: 5 freezes x and rotation and leaves y free.
void Rigidbody2D::SetConstraints(int32_t flags)
{
    m_Constraints = flags;
    if (m_Body == nullptr)
        return;
    m_Body->SetFreezeX((flags & kFreezePositionX) != 0);
    m_Body->SetFreezeY((flags & kFreezePositionY) != 0);
    m_Body->SetFixedRotation((flags & kFreezeRotation) != 0);
}

// A static type warns even without a body; a missing body is passed over silently. A non-finite
// velocity is refused before it can reach the solver and the old one stays.
void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == BodyType::Static)
    {
        WarningStringObject("Cannot use 'velocity' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr || m_Body->GetType() == b2_staticBody)
        return;
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y))
    {
        ErrorStringObject("Rigidbody2D.velocity assign attempt for a value that is not finite. The velocity is kept.",
                          GetInstanceID());
        return;
    }
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    // Setting zero velocity does not wake a sleeping body.
    if (velocity.x * velocity.x + velocity.y * velocity.y > 0.0f)
        WakeSolverBody();
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == BodyType::Static)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_BodyType == BodyType::Static)
        return 0.0f;
    // During a MoveRotation the solver's value is only the speed of that turn, so the saved one is
    // reported. The factor turns radians into degrees: 2 becomes about 114.6.
    return (m_MoveRotationPending ? m_SavedAngularVelocity : m_Body->GetAngularVelocity()) * 57.29578f;
}

bool Rigidbody2D::IsSleeping() const
{
    // Without a body the answer is false, so false does not prove that the body is awake.
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::WakeUp()
{
    WakeSolverBody();
}

void Rigidbody2D::AddForce(const Vector2f& force)
{
    if (m_Body == nullptr || m_BodyType != BodyType::Dynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    if (!std::isfinite(force.x) || !std::isfinite(force.y))
    {
        ErrorStringObject("Rigidbody2D.AddForce(...) was called with a force that is not finite.", GetInstanceID());
        return;
    }
    m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
}

// Sets the angular velocity that covers the remaining angle in one fixed step. From 350 to 10
// degrees the raw difference is -340, which wraps to 20; with a step of 0.02 that is 1000 degrees
// per second, or about 17.45 radians.
void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_Body == nullptr || m_BodyType == BodyType::Static || !std::isfinite(degrees))
        return;
    // Comes before GetAngle, so the turn is measured from the pose after the sync.
    PhysicsManager2D::AutoSyncTransforms();
    const float target = degrees * 0.017453292f;
    const float difference = target - m_Body->GetAngle();
    const float wrapped = std::atan2(std::sin(difference), std::cos(difference));
    // A second call before the turn is finished must not save again, or the speed of the first
    // turn would be restored as the body's own.
    if (!m_MoveRotationPending)
        m_SavedAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float step = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
        m_Body->SetAngularVelocity(wrapped / step);
        if (wrapped != 0.0f)
            WakeSolverBody();
    }
    // Damping would slow the turn and leave the body short of its target.
    m_Body->SetAngularDamping(0.0f);
    m_MoveRotationPending = true;
}

// Ends a turn by restoring the saved angular velocity and the stored damping. The flag is cleared
// even when the body is gone, and a call with no turn pending does nothing.
void Rigidbody2D::FinishMoveRotation()
{
    if (!m_MoveRotationPending)
        return;
    m_MoveRotationPending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        m_Body->SetAngularVelocity(m_SavedAngularVelocity);
        if (m_SavedAngularVelocity != 0.0f)
            WakeSolverBody();
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}

// The search starts at the parent transform, so a body does not find itself. The old parent is
// cleared first and stays cleared for a static body or when no ancestor qualifies.
void Rigidbody2D::FindParentRigidbody(const Rigidbody2D* excluded)
{
    m_ParentRigidbody = nullptr;
    if (m_BodyType == BodyType::Static || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    for (Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody2D* rb = go->QueryComponent<Rigidbody2D>(); rb != nullptr && rb != excluded)
            {
                m_ParentRigidbody = rb;
                return;
            }
}

void Rigidbody2D::RefreshAttachedColliders()
{
    if (m_Body == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (collider->GetEnabled() && !collider->GetUsedByEffector() && !collider->GetFixtures().empty())
            collider->RefreshFixtures();
    // A static body that moved leaves what rests on it asleep in the air unless they wake.
    if (m_BodyType == BodyType::Static)
        for (b2ContactEdge* edge = m_Body->GetContactList(); edge != nullptr; edge = edge->next)
            if (edge->contact->IsEnabled())
            {
                edge->contact->GetFixtureA()->GetBody()->WakeForContact();
                edge->contact->GetFixtureB()->GetBody()->WakeForContact();
            }
    // For a static body this call puts it back to sleep; its neighbours were woken through the
    // contacts above.
    WakeSolverBody();
}

// Appends to the list. A collider with five fixtures is met five times, so the new part is sorted
// to bring equal pointers together for unique; entries already in the list stay untouched. The
// order follows addresses and can differ between runs.
void Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& out) const
{
    if (m_Body == nullptr)
        return;
    const size_t first = out.size();
    for (b2Fixture* f = m_Body->GetFixtureList(); f != nullptr; f = f->GetNext())
        if (Collider2D* collider = static_cast<Collider2D*>(f->GetUserData()))
            out.push_back(collider);
    std::sort(out.begin() + first, out.end());
    out.erase(std::unique(out.begin() + first, out.end()), out.end());
}

void Rigidbody2D::RelinkInScene()
{
    if (m_Scene == nullptr || GetGameObjectPtr() == nullptr)
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        m_Scene->InsertRigidbody(*this, Rigidbody2DDepth(*transform));
}

// Moves only the solver body, not the transform, and clears the motion of a non-static body so
// that it does not drift off again.
void Rigidbody2D::ResetBodyToOrigin()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
}

void Rigidbody2D::ApplyRootMotion(RootMotionData& motion)
{
    if (m_Body == nullptr || m_BodyType == BodyType::Static || motion.handled || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    const Quaternionf rotation = transform->GetRotation();
    // The delta is multiplied from the left, so it turns in world space. Normalizing keeps
    // rounding errors out of the angle.
    const Quaternionf root = NormalizeSafe(motion.deltaRotation * rotation);
    const Vector3f& delta = motion.deltaPosition;
    if (m_BodyType == BodyType::Kinematic)
        m_Body->SetTransform(m_Body->GetPosition() + b2Vec2(delta.x, delta.y), Rigidbody2DAngleOf(root));
    else
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float frame = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // A frame time of zero gives a factor of 0, and so a wanted velocity of zero instead of a
        // division by zero. Otherwise a step of 0.1 over 0.02 seconds becomes 5 units per second.
        const float k = frame > 0.0f ? 1.0f / frame : 0.0f;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // Cancels the share of gravity that the weight does not grant. With gravity -9.81, scale
        // 1, mass 2 and weight 0.25 the force is 14.715 upwards; with weight 1 it is zero.
        if (m_GravityScale > 0.0f && settings != nullptr)
            AddForce(-settings->GetGravity() * (m_GravityScale * m_Body->GetMass() * (1.0f - motion.gravityWeight)));
        if (m_Body->GetType() != b2_staticBody)
        {
            // In the transform's frame: its own y keeps the gravity weight's share of the
            // current velocity.
            const Quaternionf toLocal = Inverse(rotation);
            Vector3f wanted = RotateVectorByQuat(toLocal, delta * k);
            const b2Vec2 v = m_Body->GetLinearVelocity();
            const Vector3f current = RotateVectorByQuat(toLocal, Vector3f(v.x, v.y, 0.0f));
            // With weight 0.25, a current -4 and a wanted 2 give 0.25 * -4 + 0.75 * 2 = 0.5.
            // Weight 1 keeps the fall as it is, weight 0 follows the animation alone.
            wanted.y = motion.gravityWeight * current.y + (1.0f - motion.gravityWeight) * wanted.y;
            const Vector3f world = RotateVectorByQuat(rotation, wanted);
            m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
            if (world.x != 0.0f || world.y != 0.0f)
                WakeSolverBody();
        }
        // Unlike the velocity above, the turn is spread over a fixed step, not the frame.
        // MoveRotation expects degrees, hence the factor.
        MoveRotation(Rigidbody2DAngleOf(root) * 57.29578f);
    }
    WakeSolverBody();
    // A second call with the same motion now returns at the first test, so the movement is not
    // applied twice.
    motion.handled = true;
}

// Unlike FindParentRigidbody, this starts at the game object itself and skips inactive ones. Null
// means no body was found up to the root.
Rigidbody2D* Rigidbody2D::FindRigidbodyForGameObject(GameObject& gameObject, const Rigidbody2D* excluded)
{
    for (Transform* t = gameObject.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr(); go != nullptr && go->IsActive())
            if (Rigidbody2D* rb = go->QueryComponent<Rigidbody2D>(); rb != nullptr && rb != excluded)
                return rb;
    return nullptr;
}
