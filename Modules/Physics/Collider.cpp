/*
 * Keeps a collider's physics shape in line with its game object: its transform, scale, layer,
 * enabled state and nearest rigidbody. Create asks the concrete class for a geometry, then
 * attaches the shape either to the body found up the hierarchy or to a static actor of its own;
 * DestroyShape undoes both. Setters and transform changes adjust a live shape in place where they
 * can and rebuild it otherwise. The filter words carry the collider's address, layer and detection
 * bits. Problems worth telling the user about wait in one global list, shared by all colliders,
 * until LogAndUnlinkAll empties it.
 */
#include "Modules/Physics/Collider.h"

#include "Modules/Physics/Collision.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Mesh.h"
#include "platform/physics3d/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

IMPLEMENT_REGISTER_CLASS_FULL(Collider, "Collider", "", "Physics", 56, nullptr, &Collider::InitializeClass, nullptr,
                              nullptr, nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

namespace
{
    // One NaN or infinity among the seven numbers is enough to fail the pose; callers then keep an
    // old pose or fall back to another.
    bool ColliderFinitePose(const Vector3f& p, const Quaternionf& q)
    {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) &&
               std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }

    p3::Pose ColliderKitPose(const Vector3f& p, const Quaternionf& q)
    {
        return p3::Pose{p3::Vec3{p.x, p.y, p.z}, p3::Quat{q.x, q.y, q.z, q.w}};
    }

    Vector3f KitRotate(const p3::Quat& q, const Vector3f& v)
    {
        return RotateVectorByQuat(Quaternionf(q.x, q.y, q.z, q.w), v);
    }

    // The exact box of a geometry at a pose: no margin, so a unit box reads as one.
    void GeometryWorldBox(const p3::Geometry& geometry, const p3::Pose& pose, Vector3f& centre, Vector3f& extents)
    {
        const Vector3f at(pose.p.x, pose.p.y, pose.p.z);
        switch (geometry.kind)
        {
        case p3::GeometryKind::Sphere:
            centre = at;
            // A sphere reads the same from every side, so the rotation is left out.
            extents = Vector3f(geometry.radius, geometry.radius, geometry.radius);
            return;
        case p3::GeometryKind::Box:
        {
            // Each world axis gathers the box's half sizes along the rotated axes.
            const Vector3f axes[3] = {KitRotate(pose.q, Vector3f(geometry.halfExtents.x, 0, 0)),
                                      KitRotate(pose.q, Vector3f(0, geometry.halfExtents.y, 0)),
                                      KitRotate(pose.q, Vector3f(0, 0, geometry.halfExtents.z))};
            centre = at;
            extents = Vector3f(0, 0, 0);
            // Absolute values are summed because a half axis may point either way. Half extents
            // (1, 2, 3) turned 90 degrees about Y become (0, 0, -1), (0, 2, 0) and (3, 0, 0),
            // which add up to (3, 2, 1).
            for (const Vector3f& axis : axes)
                extents += Vector3f(std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z));
            return;
        }
        case p3::GeometryKind::ConvexMesh:
        case p3::GeometryKind::TriangleMesh:
            break;
        }
        // Without a vertex the bounds below would stay at plus and minus infinity and the centre
        // would come out as NaN.
        if (!geometry.mesh || geometry.mesh->vertices().empty())
        {
            centre = at;
            extents = Vector3f(0, 0, 0);
            return;
        }
        Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
        for (const p3::Vec3& v : geometry.mesh->vertices())
        {
            // Scale first, in the mesh's own axes, then rotation, then position; a non-uniform
            // scale after the rotation would shear the mesh.
            const Vector3f world = at + KitRotate(pose.q, Vector3f(v.x * geometry.scale.x, v.y * geometry.scale.y,
                                                                   v.z * geometry.scale.z));
            lo = Vector3f(std::min(lo.x, world.x), std::min(lo.y, world.y), std::min(lo.z, world.z));
            hi = Vector3f(std::max(hi.x, world.x), std::max(hi.y, world.y), std::max(hi.z, world.z));
        }
        centre = (lo + hi) * 0.5f;
        extents = (hi - lo) * 0.5f;
    }

    // Turns a body's detection mode into word2 bits. Continuous sets one bit, ContinuousDynamic
    // and ContinuousSpeculative set both, and Discrete or an unknown value sets none.
    uint32_t ContinuousDetectionBits(int32_t mode)
    {
        switch (Rigidbody::CollisionDetectionMode(mode))
        {
        case Rigidbody::CollisionDetectionMode::Continuous:
            return Collider::kContinuousDetection;
        case Rigidbody::CollisionDetectionMode::ContinuousDynamic:
        case Rigidbody::CollisionDetectionMode::ContinuousSpeculative:
            return Collider::kContinuousDetection | Collider::kContinuousAgainstDynamic;
        case Rigidbody::CollisionDetectionMode::Discrete:
            break;
        }
        return 0;
    }

    // Head of a doubly linked list threaded through the reports themselves. It owns nothing, so a
    // report has to be unlinked before its memory goes.
    PendingColliderReport* g_FirstPendingColliderReport = nullptr;
} // namespace

// Without a shape on an actor the result is a point: the transform's position, or the origin
// without a transform, with zero extents.
void Collider::GetBounds(Vector3f& centre, Vector3f& extents) const
{
    if (!m_Shape || m_Shape->actor() == nullptr)
    {
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
        centre = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        extents = Vector3f(0, 0, 0);
        return;
    }
    // Comes before the actor's pose is read, since the sync may move the actor.
    PhysicsManager::SyncTransformsIfAuto();
    const p3::Pose actor = m_Shape->actor()->getGlobalPose();
    const p3::Pose& local = m_Shape->getLocalPose();
    const Quaternionf actorRotation(actor.q.x, actor.q.y, actor.q.z, actor.q.w);
    const Vector3f offset = KitRotate(actor.q, Vector3f(local.p.x, local.p.y, local.p.z));
    // The shape's local rotation applies first and the actor's after it, hence the actor on the
    // left.
    const Quaternionf rotation = actorRotation * Quaternionf(local.q.x, local.q.y, local.q.z, local.q.w);
    GeometryWorldBox(m_Shape->getGeometry(),
                     ColliderKitPose(Vector3f(actor.p.x, actor.p.y, actor.p.z) + offset, rotation), centre, extents);
}

// Takes position and rotation from the given transform but the geometry as the shape holds it now,
// and adds no local centre; BoxCollider overrides this to bring its centre in.
void Collider::GetBoundsAtTransform(Transform& transform, Vector3f& centre, Vector3f& extents) const
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    if (!m_Shape)
    {
        centre = position;
        extents = Vector3f(0, 0, 0);
        return;
    }
    GeometryWorldBox(m_Shape->getGeometry(), ColliderKitPose(position, rotation), centre, extents);
}

// Unlinking first lets a report be queued again without appearing twice; it just moves to the
// front. The newest therefore comes out first: queue A, then B, and B is logged before A.
void PendingColliderReport::Queue()
{
    Unlink();
    m_Next = g_FirstPendingColliderReport;
    if (m_Next != nullptr)
        m_Next->m_Previous = this;
    g_FirstPendingColliderReport = this;
    m_Queued = true;
}

void PendingColliderReport::Unlink()
{
    if (!m_Queued)
        return;
    // No predecessor means this report is the head, so the global pointer has to move on instead.
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        g_FirstPendingColliderReport = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Queued = false;
}

void PendingColliderReport::LogAndUnlinkAll()
{
    // Each report leaves the queue before it is logged: a log listener may touch colliders.
    while (PendingColliderReport* report = g_FirstPendingColliderReport)
    {
        report->Unlink();
        Collider& collider = report->m_Collider;
        // The text is complete before the log call and the report is not read after it. The loop
        // then starts from the head again, so reports queued by a listener are logged in the same
        // run.
        const std::string text = std::string(report->m_Message) + " " +
                                 GameObjectUtility::GetHierarchyPathText(&collider).c_str() +
                                 collider.GetReportDetails();
        if (report->m_Severity == Severity::Warning)
            WarningStringObject(text.c_str(), collider.GetInstanceID());
        else
            ErrorStringObject(text.c_str(), collider.GetInstanceID());
    }
}

size_t PendingColliderReport::QueuedCount()
{
    size_t count = 0;
    for (const PendingColliderReport* report = g_FirstPendingColliderReport; report != nullptr; report = report->m_Next)
        ++count;
    return count;
}

Collider::Collider(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider()
{
    // The ignore set holds raw pointers on both sides, so the partners must drop theirs before
    // this object goes.
    ClearIgnoreSet();
    Cleanup();
}

// The items are kept sorted by address, which the binary search relies on. std::less gives a total
// order even for pointers to unrelated objects, which a plain < does not promise.
bool ColliderIgnoreSet::Contains(const Collider* collider) const
{
    return std::binary_search(m_Items.begin(), m_Items.end(), collider, std::less<const Collider*>());
}

// Inserts at the sorted position and refuses duplicates; the result says whether the set changed.
bool ColliderIgnoreSet::Insert(Collider* collider)
{
    auto at = std::lower_bound(m_Items.begin(), m_Items.end(), collider, std::less<const Collider*>());
    if (at != m_Items.end() && *at == collider)
        return false;
    m_Items.insert(at, collider);
    return true;
}

bool ColliderIgnoreSet::Erase(Collider* collider)
{
    auto at = std::lower_bound(m_Items.begin(), m_Items.end(), collider, std::less<const Collider*>());
    if (at == m_Items.end() || *at != collider)
        return false;
    m_Items.erase(at);
    return true;
}

// The relation is kept on both sides, so either collider can answer for the pair and either can
// undo it when it is destroyed. A repeated call changes nothing and skips the refiltering.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    const bool changed = ignore ? m_IgnoreSet.Insert(&other) : m_IgnoreSet.Erase(&other);
    if (ignore)
        other.m_IgnoreSet.Insert(this);
    else
        other.m_IgnoreSet.Erase(this);
    if (changed)
    {
        RefilterPairs();
        other.RefilterPairs();
    }
}

void Collider::ClearIgnoreSet()
{
    // Copied out first, because the set is emptied before the loop walks the partners.
    const std::vector<Collider*> others = m_IgnoreSet.Items();
    m_IgnoreSet.Clear();
    for (Collider* other : others)
        if (other->m_IgnoreSet.Erase(this))
            other->RefilterPairs();
}

// Joins the halves that WriteFilter stored: word1 is the low 32 bits and word3 the high ones.
// Address 0x7F1234567890 travels as word1 0x34567890 and word3 0x7F12. Both words zero give null.
Collider* Collider::FromFilter(const p3::FilterData& filter)
{
    const uintptr_t address = uintptr_t(filter.word1) | (uintptr_t(uint64_t(filter.word3) << 32));
    return reinterpret_cast<Collider*>(address);
}

void Collider::RefilterPairs()
{
    if (!m_Shape || m_Shape->actor() == nullptr || !PhysicsManager::HasPhysicsScene(m_Scene))
        return;
    // Works on the whole actor, so the pairs of other shapes on the same body are filtered again
    // too.
    m_Scene->GetKitScene().resetFiltering(*m_Shape->actor());
}

void Collider::Reset()
{
    Super::Reset();
    m_IsTrigger = false;
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    {
        PhysicMaterialReference proxy{m_Material};
        transfer.Transfer(proxy, "m_Material");
    }
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(kHideInEditorMask | kEditorDisplaysCheckBoxMask));
    // Pads after the two bools, so the fields a derived class transfers next start aligned.
    transfer.Align();
}
// The concrete colliders' transfers call this one from their own files.
INSTANTIATE_TEMPLATE_TRANSFER(Collider)

Vector3f Collider::GetLocalCenter() const
{
    return Vector3f(0, 0, 0);
}

// The flag remembers what was registered, so repeated calls with the same value do not register or
// remove the watch twice. It changes only once a transform was there to take the call.
void Collider::SetWatch(bool on)
{
    if (m_WatchRegistered == on || GetGameObjectPtr() == nullptr)
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
    {
        PhysicsManager::SetColliderWatch(*transform, on);
        m_WatchRegistered = on;
    }
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && IsActive() && m_Enabled)
    {
        SetWatch(true);
        // Data read over a live collider: its shape and its body's mass take it as a script's
        // change would.
        if (m_Shape)
            SetIsTrigger(m_IsTrigger);
        // Builds only when there is no shape yet; a live one was brought up to date just above.
        CreateIfNeeded();
        UpdateRigidbodyMass();
    }
    else
        Cleanup();
}

void Collider::Deactivate(DeactivateOperation operation)
{
    SetWatch(false);
    Cleanup();
    Super::Deactivate(operation);
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Stored before the calls below, because CreateIfNeeded reads it: the cleanup runs either way,
    // and a new shape follows only when enabled.
    m_Enabled = enabled;
    SetWatch(enabled && GetGameObjectPtr() != nullptr && IsActive());
    Cleanup();
    CreateIfNeeded();
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    // Also on a body's child: its own object's scripts hear the stays of its pairs, and the
    // body only sees its own object's messages.
    if (MaskReceivesTriggerStay(mask) && PhysicsManager::HasPhysicsScene(m_Scene))
        m_Scene->MovePairsToStay(*this);
}

void Collider::SetIsTrigger(bool trigger)
{
    // Without a shape the flag just waits; Create hands it to the next one.
    m_IsTrigger = trigger;
    if (!m_Shape)
        return;
    m_Shape->setTrigger(trigger);
    // Triggers weigh nothing: the body's mass, centre and tensor come from the others.
    UpdateRigidbodyMass();
}

// Searches from the collider's own object upwards and returns the nearest body on an active
// object. With bodies on both Arm and Root, a collider on Hand below Arm gets Arm, or Root when
// Arm is passed as `leaveOut`.
Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* leaveOut) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    for (Transform* t = GetGameObject().QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        Rigidbody* body = go->QueryComponent<Rigidbody>();
        if (body != nullptr && body != leaveOut && go->IsActive())
            return body;
    }
    return nullptr;
}

void Collider::LogNonFinitePose() const
{
    // The path says which of possibly many colliders of that name went wrong.
    const std::string text =
        std::string("Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                    "Collider. ") +
        GameObjectUtility::GetHierarchyPathText(const_cast<Collider*>(this)).c_str();
    ErrorStringObject(text.c_str(), GetInstanceID());
}

// Expresses the collider's world pose in the body's frame, in world units since the body's scale
// is not divided out. With an unrotated body at (10, 0, 0), a centre at (12, 1, 0) becomes (2, 1,
// 0). On a non-finite result it logs, returns false and leaves `pose` untouched.
bool Collider::ShapePoseOnBody(Rigidbody& body, p3::Pose& pose) const
{
    Transform& own = *GetGameObject().QueryComponent<Transform>();
    Transform* bodyTransform = body.GetGameObject().QueryComponent<Transform>();
    Vector3f position, bodyPosition;
    Quaternionf rotation, bodyRotation;
    own.GetPositionAndRotation(position, rotation);
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    // The centre goes through the whole matrix, shear included (the box itself only takes the
    // scale along its axes).
    const Vector3f center = own.TransformPoint(GetLocalCenter());
    const Quaternionf inverse = Inverse(bodyRotation);
    const Vector3f local = RotateVectorByQuat(inverse, center - bodyPosition);
    const Quaternionf localRotation = NormalizeSafe(inverse * rotation);
    if (!ColliderFinitePose(local, localRotation))
    {
        LogNonFinitePose();
        return false;
    }
    pose = ColliderKitPose(local, localRotation);
    return true;
}

// The static actor already stands at the transform's position and rotation, so what remains is the
// centre's offset and no rotation. An unrotated transform scaled by (2, 1, 1) with a local centre
// of (1, 0, 0) gives an offset of (2, 0, 0).
p3::Pose Collider::StaticShapeLocalPose(Transform& transform) const
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    const Vector3f center = transform.TransformPoint(GetLocalCenter());
    return ColliderKitPose(RotateVectorByQuat(Inverse(NormalizeSafe(rotation)), center - position),
                           Quaternionf::identity());
}

void Collider::WriteFilter()
{
    if (!m_Shape || GetGameObjectPtr() == nullptr)
        return;
    const uint32_t layer = GetGameObject().GetLayer();
    p3::FilterData filter;
    // One bit per layer, so layer 8 gives 256; the mask keeps the shift below the width of the
    // word.
    filter.word0 = 1u << (layer & 31u);
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(this));
    filter.word1 = uint32_t(address);
    filter.word3 = uint32_t(address >> 32);
    // Depends on m_Body and on the geometry's kind, so this must run after both are settled.
    filter.word2 = (m_Body != nullptr ? kDynamicActor : kStaticActor) |
                   (m_Shape->getGeometry().kind == p3::GeometryKind::TriangleMesh ? kMeshLike : 0u) |
                   (m_Body != nullptr ? ContinuousDetectionBits(m_Body->GetCollisionDetectionModeInUse()) : 0u);
    m_Shape->setSimulationFilterData(filter);
}

// Replaces just the two detection bits and leaves address, layer and the other flags as they are,
// so a mode change needs no rebuild.
void Collider::SetCollisionDetectionFilter(int32_t mode)
{
    if (!m_Shape)
        return;
    p3::FilterData filter = m_Shape->getSimulationFilterData();
    filter.word2 =
        (filter.word2 & ~uint32_t(kContinuousDetection | kContinuousAgainstDynamic)) | ContinuousDetectionBits(mode);
    m_Shape->setSimulationFilterData(filter);
}

void Collider::SetDetectCollisionsFilter(bool off)
{
    if (m_Shape)
        m_Shape->setEnabled(!off);
}

// Starts from nothing each time, and a failure on the way leaves m_Shape null, so CreateIfNeeded
// can try again later. `leaveOut` names a body that must not be chosen even though it is still on
// its object.
void Collider::Create(Rigidbody* leaveOut)
{
    // A rebuild: the geometry's own reports are redone by BuildGeometry, the others stay.
    DestroyShape();
    if (!PhysicsManager::IsInitialized() || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    p3::Geometry geometry;
    if (!BuildGeometry(geometry))
        return;
    m_Shape = p3::Shape::create(geometry, p3::Material());
    if (!m_Shape)
    {
        ErrorStringObject("Could not create shape for collider. Maybe you are attaching too many shapes to rigidbody?",
                          GetInstanceID());
        return;
    }
    // The way back from the kit's shape to its collider.
    m_Shape->userData = this;
    m_Shape->setTrigger(m_IsTrigger);
    // Without a manager when the collider was made the offset is 0, which the shape refuses:
    // it keeps the layer's default.
    m_Shape->setContactOffset(m_ContactOffset);
    Rigidbody* body = FindNewAttachedRigidbody(leaveOut);
    if (body != nullptr)
    {
        // The body must have its actor before a shape can be attached to it.
        body->Create();
        if (body->GetActor() == nullptr)
        {
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your "
                              "scene?",
                              GetInstanceID());
            m_Shape.reset();
            return;
        }
        p3::Pose local;
        // With a non-finite pose the shape is still attached, at the local pose it was created
        // with.
        if (ShapePoseOnBody(*body, local))
            m_Shape->setLocalPose(local);
        m_Shape->setEnabled(body->GetDetectCollisions());
        // A triangle mesh cannot move under forces: on a dynamic body it gives no shape.
        if (!body->GetActor()->attachShape(*m_Shape))
        {
            ErrorStringObject("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported.",
                              GetInstanceID());
            m_Shape.reset();
            return;
        }
        // Recorded only after the attachment succeeded; the mass update and WriteFilter both go by
        // m_Body.
        m_Body = body;
        m_Scene = body->GetPhysicsScene();
        UpdateRigidbodyMass();
    }
    else
    {
        m_Scene = PhysicsManager::GetSceneOfGameObject(GetGameObject());
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        if (!ColliderFinitePose(position, rotation))
        {
            LogNonFinitePose();
            // After the error the actor is placed at the origin, so the physics scene is not
            // handed NaN or infinity.
            position = Vector3f(0, 0, 0);
            rotation = Quaternionf::identity();
        }
        m_StaticActor = p3::Actor::create(p3::ActorKind::Static, ColliderKitPose(position, NormalizeSafe(rotation)));
        m_Shape->setLocalPose(StaticShapeLocalPose(*transform));
        m_StaticActor->attachShape(*m_Shape);
        // The shape is attached before the actor enters the scene. Without a scene the actor
        // exists but takes no part in any simulation.
        if (m_Scene != nullptr)
            m_Scene->GetKitScene().addActor(*m_StaticActor);
    }
    WriteFilter();
}

void Collider::Cleanup()
{
    // Virtual, but when reached from the destructor it runs Collider's own version, as the derived
    // part is already gone.
    UnlinkReports();
    DestroyShape();
}

void Collider::DestroyShape()
{
    // Its trigger pairs end without an exit; the world may already be gone at shutdown.
    if (m_Shape && PhysicsManager::HasPhysicsScene(m_Scene))
        m_Scene->ForgetPairs(*this);
    // Detached before the reset, so the actor, which may be a body's and live on, drops the shape.
    if (m_Shape && m_Shape->actor())
        m_Shape->actor()->detachShape(*m_Shape);
    m_Shape.reset();
    m_StaticActor.reset();
    m_Body = nullptr;
    m_Scene = nullptr;
}

// Rebuilds an existing shape and does nothing without one, the opposite of CreateIfNeeded.
void Collider::ReCreate()
{
    if (m_Shape)
        Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (!m_Shape && GetGameObjectPtr() != nullptr && IsActive() && GetEnabled())
        Create(nullptr);
}

// Rebuilds even when a shape exists, moving it off `body` to the next body up or to a static
// actor.
void Collider::CreateIgnoring(Rigidbody* body)
{
    if (GetGameObjectPtr() != nullptr && IsActive() && GetEnabled())
        Create(body);
}

void Collider::GeometryChanged()
{
    if (m_Shape)
        Create(nullptr);
    else
        CreateIfNeeded();
}

// Null on both sides counts as unchanged, so a static collider that still finds no body keeps its
// shape. True means a rebuild was run.
bool Collider::RecreateIfRigidbodyChanged()
{
    if (!m_Shape)
        return false;
    if (FindNewAttachedRigidbody(nullptr) == m_Body)
        return false;
    ReCreate();
    return true;
}

// False means the shape is missing or refused the geometry, and nothing has changed; the caller
// then has to rebuild.
bool Collider::SetShapeGeometry(const p3::Geometry& geometry)
{
    if (!m_Shape || !m_Shape->setGeometry(geometry))
        return false;
    UpdateRigidbodyMass();
    return true;
}

void Collider::UpdateRigidbodyMass()
{
    // The shapes' mass and inertia, unless the body's script set its own.
    if (m_Body != nullptr)
        m_Body->UpdateMassDistribution();
}

// Unlike HandleTransformChange, this also moves a shape that sits on the body's own object, for
// instance when its local centre changed.
void Collider::PlaceShape()
{
    if (!m_Shape)
        return;
    if (m_StaticActor)
    {
        UpdateStaticActorPose();
        return;
    }
    if (m_Body == nullptr)
        return;
    p3::Pose local;
    if (ShapePoseOnBody(*m_Body, local))
        m_Shape->setLocalPose(local);
    UpdateRigidbodyMass();
}

void Collider::UpdateStaticActorPose()
{
    if (!m_StaticActor || !m_Shape)
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    // Keeps the last good pose, without logging.
    if (!ColliderFinitePose(position, rotation))
        return;
    m_StaticActor->setGlobalPose(ColliderKitPose(position, NormalizeSafe(rotation)));
    // Under a non-uniform scale the centre's offset turns with the transform.
    m_Shape->setLocalPose(StaticShapeLocalPose(*transform));
}

void Collider::HandleTransformChange(bool moved, bool scaled)
{
    if (scaled)
    {
        // An in-place refresh keeps the shape and goes on to the placement below. Otherwise the
        // rebuild places the shape itself, so nothing is left to do.
        if (!m_Shape || !RefreshScaledGeometry())
        {
            GeometryChanged();
            return;
        }
        // The shape's place follows a scale of the parent's.
        moved = true;
    }
    if (!moved)
        return;
    if (!m_Shape)
    {
        CreateIfNeeded();
        return;
    }
    if (m_StaticActor)
        UpdateStaticActorPose();
    else if (m_Body != nullptr && m_Body->GetGameObjectPtr() != GetGameObjectPtr())
    {
        // A child collider moved relative to its body: the body's centre and tensor move with it.
        p3::Pose local;
        if (ShapePoseOnBody(*m_Body, local))
            m_Shape->setLocalPose(local);
        UpdateRigidbodyMass();
    }
}

void Collider::OnLayersChanged()
{
    // The layer sits in word0, but all four words are written again from the current state.
    WriteFilter();
}

// Hooks layer changes to OnLayersChanged. The receiver arrives as void*, so it is cast to Object
// first and from there down to Collider.
void Collider::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(
        TypeOf<Collider>(), kLayerChanged,
        [](void* receiver, int32_t, MessageData&)
        { static_cast<Collider*>(static_cast<Object*>(receiver))->OnLayersChanged(); });
}
