/*
 * Keeps a collider component's Box2D fixtures in step with its settings, its transform and the
 * rigid body it belongs to. CreateShapes finds the body and the matrix into its space, lets
 * GenerateShapes fill a temporary ShapeList and makes the fixtures; DestroyShapes takes them away
 * and settles the contact records. Changes of density, trigger state or offset go through
 * RecreateShapes, which runs destroy and then create, while a material change edits the live
 * fixtures. m_Fixtures is the central state: empty means not in the world, otherwise its first
 * entry names the body. Fixtures are neither made nor destroyed while the world is locked.
 */
#include "Modules/Physics2D/Public/Collider2D.h"

#include "Modules/Physics2D/Physics2DTransfer.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2CapsuleShape.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_FULL(Collider2D, "Collider2D", "", "Physics2D", 53, nullptr, nullptr, nullptr, nullptr,
                              nullptr, 0)
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

namespace
{
    // The rotation about z alone of a world rotation.
    Quaternionf Collider2DPlaneRotation(Quaternionf q)
    {
        // q and -q are the same rotation; with w at zero or above, half lies within -90 to 90
        // degrees. A quarter turn about z has z = w = 0.707, so half is 45 degrees and the
        // quaternion comes back unchanged.
        if (q.w < 0.0f)
            q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
        const float half = std::atan2(q.z, q.w);
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }

    // A body that is ignored, has no solver body or sits on an inactive object is passed over, so
    // ComputeShapeTransform goes on to the next ancestor.
    bool UsableRigidbody2D(const Rigidbody2D* rb, const Rigidbody2D* ignored)
    {
        return rb != nullptr && rb != ignored && rb->GetBody() != nullptr && rb->GetGameObjectPtr() != nullptr &&
               rb->GetGameObject().IsActive();
    }

    // Wakes both bodies of every enabled contact of `body`.
    void WakeBodiesTouching(b2Body* body)
    {
        if (body == nullptr)
            return;
        for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
        {
            if (!edge->contact->IsEnabled())
                continue;
            for (b2Body* b : {edge->contact->GetFixtureA()->GetBody(), edge->contact->GetFixtureB()->GetBody()})
                if (b->GetType() != b2_staticBody)
                    b->SetAwake(true);
        }
    }
} // namespace

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Fixtures(label), m_ShapeTransform(Matrix4x4f::identity)
{
}

Collider2D::~Collider2D() = default;

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN is tested apart because clamp would let it through.
    m_Density = std::isnan(m_Density) ? 0.0f : std::clamp(m_Density, 0.0f, 1000000.0f);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    if (GetCompositeShapeKind() == 0)
        m_UsedByComposite = false;
}

template <class TransferFunction> void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", Physics2DTransfer::kNotAnimatable);
    transfer.Align();
    MathTransfer::Vector2 offset{m_Offset};
    transfer.Transfer(offset, "m_Offset", kTransferUsingFlowMappingStyle);
}
// The concrete colliders' transfers call this one from their own files.
INSTANTIATE_TEMPLATE_TRANSFER(Collider2D)

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CheckConsistency();
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    const int rebuildBits =
        kDidLoadFromDisk | kDidLoadThreaded | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad;
    if ((mode & rebuildBits) != 0)
    {
        if (!m_Fixtures.empty())
            DestroyShapes(DestroyMode::Keep, true);
        CreateShapes(nullptr);
    }
    else if (mode == kDefaultAwakeFromLoad || (mode & kAnimationAwakeFromLoad) != 0)
    {
        if (GetEnabled())
            RecreateShapes(nullptr);
        else
            DestroyShapes(DestroyMode::Disabled, true);
    }
}

void Collider2D::Deactivate(DeactivateOperation operation)
{
    // Must come before m_Scene is cleared, as DestroyShapes needs the scene to settle the
    // contacts. A normal deactivation keeps the scene pointer; the other operations let it go.
    DestroyShapes(operation == kNormalDeactivate ? DestroyMode::Disabled : DestroyMode::ComponentGoing,
                  operation != kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
    if (operation != kNormalDeactivate)
        m_Scene = nullptr;
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    if (enabled)
    {
        // The flag is set first here but cleared last when disabling: CreateShapes refuses a
        // collider that is not enabled.
        Super::SetEnabled(true);
        if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
            CreateShapes(nullptr);
        return;
    }
    DestroyShapes(DestroyMode::Disabled, true);
    Super::SetEnabled(false);
}

void Collider2D::AddToManager()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    m_Scene = PhysicsManager2D::GetSceneOfGameObject(GetGameObject());
    if (!m_Watched)
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        {
            PhysicsManager2D::WatchColliderTransform(*transform);
            m_Watched = true;
        }
}

void Collider2D::RemoveFromManager()
{
    if (!m_Watched || GetGameObjectPtr() == nullptr)
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        PhysicsManager2D::UnwatchColliderTransform(*transform);
    m_Watched = false;
}

// Drops the pointers without touching what they point to, so it suits a world whose fixtures are
// already gone; in a live world the fixtures would stay behind.
void Collider2D::ForgetWorld()
{
    m_Fixtures.clear();
    m_ShapeTransform = Matrix4x4f::identity;
    m_Scene = nullptr;
}

// Picks the body in order: one on the same object, the nearest usable ancestor's, then the scene's
// ground body. shapeTransform takes collider space into that body's space; body ends up null when
// no rigid body is found and there is no scene.
void Collider2D::ComputeShapeTransform(b2Body*& body, Matrix4x4f& shapeTransform, const Rigidbody2D* ignoredBody) const
{
    Transform& own = *GetGameObject().QueryComponent<Transform>();
    const Matrix4x4f localToWorld = own.GetLocalToWorldMatrix();
    Rigidbody2D* ownBody = GetGameObject().QueryComponent<Rigidbody2D>();
    if (UsableRigidbody2D(ownBody, ignoredBody))
    {
        // The body carries the position and the in-plane angle; the matrix keeps the rest.
        Matrix4x4f noTranslation = localToWorld;
        noTranslation.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Matrix4x4f inversePlane;
        inversePlane.SetTRInverse(Vector3f(0.0f, 0.0f, 0.0f), Collider2DPlaneRotation(own.GetRotation()));
        body = ownBody->GetBody();
        // Taking out the in-plane turn leaves scale and any tilt: an unparented object at (5, 0),
        // turned 30 degrees about z with scale 2, yields a plain scale of 2 about the origin.
        shapeTransform = inversePlane * noTranslation;
        return;
    }
    for (Transform* t = own.GetParent(); t != nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        Rigidbody2D* rb = go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr;
        if (!UsableRigidbody2D(rb, ignoredBody))
            continue;
        Vector3f position;
        Quaternionf rotation;
        t->GetPositionAndRotation(position, rotation);
        Matrix4x4f inverseBody;
        // Position and in-plane angle alone are inverted, so the ancestor's scale stays in the
        // matrix. A body at (10, 0) and a child at (12, 0), both unrotated and unscaled, give an
        // offset of (2, 0).
        inverseBody.SetTRInverse(position, Collider2DPlaneRotation(rotation));
        body = rb->GetBody();
        shapeTransform = inverseBody * localToWorld;
        return;
    }
    // Without a rigid body the shapes are built in world coordinates, so moving the object changes
    // the matrix and HandleTransformChange rebuilds them.
    body = m_Scene != nullptr ? m_Scene->GetGroundBody() : nullptr;
    shapeTransform = localToWorld;
}

void Collider2D::GetEffectiveMaterial(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = m_Material;
    // The hierarchy is searched as well, because CreateShapes asks before there are fixtures to
    // name the body.
    if (material == nullptr)
        if (const Rigidbody2D* rb = GetAttachedRigidbody(true))
            material = rb->GetMaterial();
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = settings->GetDefaultMaterial();
    friction = material != nullptr ? material->GetFriction() : 0.4f;
    bounciness = material != nullptr ? material->GetBounciness() : 0.0f;
}

namespace
{
    b2BlockAllocator* TemporaryShapeAllocator(PhysicsScene2D* scene)
    {
        return scene != nullptr && scene->GetWorld() != nullptr ? &scene->GetWorld()->GetBlockAllocator() : nullptr;
    }

    // The block allocator files blocks by size and stores no size with them, so Free must be given
    // the size that was allocated. 0 marks a type that DestroyTemporaryShape leaves alone.
    int32_t TemporaryShapeSize(b2Shape::Type type)
    {
        switch (type)
        {
        case b2Shape::e_circle:
            return int32_t(sizeof(b2CircleShape));
        case b2Shape::e_edge:
            return int32_t(sizeof(b2EdgeShape));
        case b2Shape::e_polygon:
            return int32_t(sizeof(b2PolygonShape));
        case b2Shape::e_chain:
            return int32_t(sizeof(b2ChainShape));
        case b2Shape::e_capsule:
            return int32_t(sizeof(b2CapsuleShape));
        default:
            return 0;
        }
    }
} // namespace

// In CreateShapes this runs on return; CreateFixture has cloned the shapes by then, so the
// fixtures do not depend on the list.
Collider2D::ShapeList::~ShapeList()
{
    for (b2Shape* shape : m_Shapes)
        DestroyTemporaryShape(m_Scene, shape);
}

void* Collider2D::ShapeList::Allocate(size_t size)
{
    b2BlockAllocator* allocator = TemporaryShapeAllocator(m_Scene);
    return allocator != nullptr ? allocator->Allocate(int32_t(size)) : nullptr;
}

b2Shape* Collider2D::ShapeList::Take(b2Shape* shape)
{
    m_Shapes.push_back(shape);
    return shape;
}

b2ChainShape* Collider2D::ShapeList::AddChain()
{
    b2ChainShape* chain = CreateChainShape(m_Scene, nullptr);
    if (chain != nullptr)
        Take(chain);
    return chain;
}

b2ChainShape* Collider2D::CreateChainShape(PhysicsScene2D* scene, const b2ChainShape* source)
{
    b2BlockAllocator* allocator = TemporaryShapeAllocator(scene);
    if (allocator == nullptr)
        return nullptr;
    b2ChainShape* chain = new (allocator->Allocate(int32_t(sizeof(b2ChainShape)))) b2ChainShape;
    if (source != nullptr)
    {
        // The vertices are copied, not shared: each shape frees its own.
        chain->m_radius = source->m_radius;
        // An empty source leaves the chain empty. CreateChain also clears the neighbour vertices,
        // which is why these are copied after it.
        if (source->m_count > 0)
            chain->CreateChain(source->m_vertices, source->m_count);
        chain->m_prevVertex = source->m_prevVertex;
        chain->m_nextVertex = source->m_nextVertex;
        chain->m_hasPrevVertex = source->m_hasPrevVertex;
        chain->m_hasNextVertex = source->m_hasNextVertex;
    }
    return chain;
}

void Collider2D::DestroyTemporaryShape(PhysicsScene2D* scene, b2Shape* shape)
{
    b2BlockAllocator* allocator = TemporaryShapeAllocator(scene);
    // The size is read while the shape is still alive; after the destructor its type must not be
    // asked for. A null shape gives 0 and nothing happens.
    const int32_t size = shape != nullptr ? TemporaryShapeSize(shape->GetType()) : 0;
    if (allocator == nullptr || size == 0)
        return;
    shape->~b2Shape();
    allocator->Free(shape, size);
}

// True once at least one fixture stands on a body. Existing fixtures must be destroyed beforehand,
// for m_Fixtures is cleared here without destroying anything.
bool Collider2D::CreateShapes(const Rigidbody2D* ignoredBody)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled() || !IsAddedToManager())
        return false;
    if (m_Scene == nullptr)
        m_Scene = PhysicsManager2D::GetSceneOfGameObject(GetGameObject());
    if (m_Scene == nullptr || m_Scene->GetWorld() == nullptr || m_Scene->GetWorld()->IsLocked())
        return false;
    b2Body* body = nullptr;
    Matrix4x4f shapeTransform;
    ComputeShapeTransform(body, shapeTransform, ignoredBody);
    if (body == nullptr)
        return false;
    // User data is null for a body without a Rigidbody2D; the stored scale then stays zero, the
    // same value HandleTransformChange compares with in that case.
    const Rigidbody2D* rb = static_cast<const Rigidbody2D*>(body->GetUserData());
    Vector3f bodyScale(0.0f, 0.0f, 0.0f);
    if (rb != nullptr)
        bodyScale = rb->GetGameObject().QueryComponent<Transform>()->GetLocalScale();
    ShapeList shapes(m_Scene);
    if (!GenerateShapes(shapes, shapeTransform) || shapes.empty())
        return false;
    m_ShapeTransform = shapeTransform;
    m_BodyScale = bodyScale;
    float friction = 0.4f, bounciness = 0.0f;
    GetEffectiveMaterial(friction, bounciness);
    // m_Density counts for a dynamic body that works out its own mass; otherwise the fixtures get
    // 1, so they still weigh in proportion to their area.
    const bool ownDensity =
        rb != nullptr && rb->GetUseAutoMass() && rb->GetBodyType() == Rigidbody2D::BodyType::Dynamic;
    b2FixtureDef def;
    def.userData = this;
    def.friction = friction;
    def.restitution = bounciness;
    def.density = ownDensity ? m_Density : 1.0f;
    def.isSensor = m_IsTrigger;
    m_Fixtures.clear();
    for (const b2Shape* shape : shapes.Shapes())
    {
        def.shape = shape;
        if (b2Fixture* fixture = body->CreateFixture(&def, false))
            m_Fixtures.push_back(fixture);
    }
    body->ResetMassData();
    return !m_Fixtures.empty();
}

// The mode decides what becomes of the contact records: Keep holds them for the fixtures that
// follow, Disabled ends them through ProcessContacts, and the remaining modes fall through to
// RemoveCollider. With fixtures in a locked world it returns with everything unchanged.
void Collider2D::DestroyShapes(DestroyMode mode, bool sendCallbacks)
{
    if (!m_Fixtures.empty())
    {
        b2Body* body = m_Fixtures[0]->GetBody();
        if (body->GetWorld()->IsLocked())
            return;
        // A rebuild in place: the contacts that end now and begin again on the new fixtures
        // give no exit and enter.
        if (mode == DestroyMode::Keep && m_Scene != nullptr)
            m_Scene->GetContacts().KeepColliderContacts(this);
        for (size_t i = m_Fixtures.size(); i-- > 0;)
            body->DestroyFixture(m_Fixtures[i], false);
        body->ResetMassData();
        m_Fixtures.clear();
        if (m_Scene != nullptr)
            PhysicsManager2D::ClearContactsWhenNotPlaying(m_Scene->GetHandle());
    }
    m_ShapeTransform = Matrix4x4f::identity;
    if (mode == DestroyMode::Keep || m_Scene == nullptr)
        return;
    if (mode == DestroyMode::Disabled)
    {
        // Exits for everything it touched, during the disable; without the setting they come
        // with the next step's processing.
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (settings == nullptr || settings->GetCallbacksOnDisable())
            m_Scene->GetContacts().ProcessContacts(this, sendCallbacks && IsPlaying());
        return;
    }
    m_Scene->GetContacts().RemoveCollider(this);
}

Rigidbody2D* Collider2D::RecreateShapes(const Rigidbody2D* ignoredBody)
{
    // Comes before the fixtures go, because destroying them ends the contacts through which the
    // neighbours are found. A sleeping box resting on this collider could otherwise hang in the
    // air.
    WakeBodiesTouching(GetBody());
    // A body to ignore means a move to another body, where old contacts must not carry over;
    // otherwise it is a rebuild in place.
    DestroyShapes(ignoredBody != nullptr ? DestroyMode::Rehoming : DestroyMode::Keep, true);
    // Keep left the records waiting for new fixtures; when none come they have to be removed here.
    if (!CreateShapes(ignoredBody) && m_Scene != nullptr)
        m_Scene->GetContacts().RemoveCollider(this);
    Rigidbody2D* rb = GetAttachedRigidbody(false);
    if (rb != nullptr)
        rb->WakeUp();
    return rb;
}

void Collider2D::SetDensity(float density)
{
    m_Density = std::isnan(density) ? 0.0f : std::clamp(density, 0.0f, 1000000.0f);
    RecreateShapes(nullptr);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    RecreateShapes(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    // Compares squared lengths: a shift of 0.000005 gives 2.5e-11, under the limit of 1e-10, and
    // spares the rebuild.
    const float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    if (dx * dx + dy * dy <= 0.00001f * 0.00001f)
        return;
    m_Offset = offset;
    RecreateShapes(nullptr);
}

void Collider2D::SetMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    RefreshMaterial();
}

// Edits the live fixtures instead of rebuilding them. Without fixtures there is nothing to do,
// since CreateShapes asks for the material again.
void Collider2D::RefreshMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction = 0.4f, bounciness = 0.0f;
    GetEffectiveMaterial(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
    RefreshFixtures();
}

void Collider2D::RefreshFixtures()
{
    if (m_Fixtures.empty())
        return;
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    b2Body* body = GetBody();
    if (body->GetType() != b2_staticBody)
        body->SetAwake(true);
    for (b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* c = edge->contact;
        // A contact stores the values mixed when it began, so a change to the fixtures would not
        // reach existing contacts without this loop. It walks the whole body, other colliders'
        // contacts included.
        c->m_friction = b2MixFriction(c->GetFixtureA()->GetFriction(), c->GetFixtureB()->GetFriction());
        c->m_restitution = b2MixRestitution(c->GetFixtureA()->GetRestitution(), c->GetFixtureB()->GetRestitution());
    }
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    if (b2Body* body = GetBody())
        if (Rigidbody2D* rb = static_cast<Rigidbody2D*>(body->GetUserData()))
            return rb;
    if (!searchHierarchy || GetGameObjectPtr() == nullptr)
        return nullptr;
    // Starts at the collider's own object and takes the first component found, without the tests
    // of UsableRigidbody2D, so the result may have no solver body.
    for (Transform* t = GetGameObject().QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Rigidbody2D* rb = go->QueryComponent<Rigidbody2D>())
                return rb;
    return nullptr;
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    // Comes before the loop, since a pending transform change can replace the contents of
    // m_Fixtures.
    PhysicsManager2D::AutoSyncTransforms();
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

// Rebuilds when the collider has changed relative to its body. An object with its own body that
// moves from (0, 0) to (5, 0) keeps the same matrix and its fixtures; without any body the same
// move shifts the matrix by 5 and rebuilds.
void Collider2D::HandleTransformChange()
{
    if (!GetEnabled() || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    if (m_Fixtures.empty())
    {
        CreateShapes(nullptr);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f shapeTransform;
    ComputeShapeTransform(body, shapeTransform, nullptr);
    const Rigidbody2D* rb = body != nullptr ? static_cast<const Rigidbody2D*>(body->GetUserData()) : nullptr;
    const Vector3f scale =
        rb != nullptr ? rb->GetGameObject().QueryComponent<Transform>()->GetLocalScale() : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f d = scale - m_BodyScale;
    // The body test catches a new parent whose matrix happens to match, such as two bodies at the
    // same place.
    if (d.x * d.x + d.y * d.y + d.z * d.z > 0.00001f * 0.00001f ||
        !CompareApproximately4x4(shapeTransform, m_ShapeTransform, 0.00001f) || body != GetBody())
        RecreateShapes(nullptr);
}

void Collider2D::ReattachToRigidbody()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    Rigidbody2D* now = Rigidbody2D::FindRigidbodyForGameObject(GetGameObject(), nullptr);
    Rigidbody2D* current = GetAttachedRigidbody(false);
    if (now == current && !m_Fixtures.empty())
        return;
    // Passing the old body makes ComputeShapeTransform skip it and selects the Rehoming mode. When
    // current is null this is a plain rebuild.
    RecreateShapes(current);
}

void Collider2D::AttachToRigidbody()
{
    if (!GetEnabled())
        return;
    // Rebuilding with nullptr uses the Keep mode, which removes no contact records when the new
    // fixtures succeed, so they are removed by hand first.
    if (m_Scene != nullptr)
        m_Scene->GetContacts().RemoveCollider(this);
    RecreateShapes(nullptr);
}
