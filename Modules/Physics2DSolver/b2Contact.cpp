/*
 * Creates, updates and destroys contacts according to the shape types of their two fixtures. A
 * registry lookup picks the pair class and the fixture order, and that class's Evaluate then hands
 * the shapes to the matching collision function. An update runs in one of two ways: Update
 * evaluates and applies everything at once, while DeferUpdate changes only the contact and records
 * the remaining work as flag bits for a later RunDeferredActions. Both ways share TakeManifold,
 * which carries impulses from the old manifold to the new one. Capsules, and chains or edges that
 * need rounding, are turned into temporary shapes on the stack before they collide.
 */
#include "Modules/Physics2DSolver/b2Contact.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2CapsuleShape.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"

#include <new>

// Constructs the pair class in place in memory from the block allocator. The size requested is
// that of T, so the contact must be released by DestroyContactOf with the same T; the registry
// keeps the two together in one entry.
template <class T>
b2Contact* b2CreateContactOf(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator)
{
    void* mem = allocator->Allocate(sizeof(T));
    return new (mem) T(fixtureA, indexA, fixtureB, indexB);
}

namespace
{
    // The destructor is virtual, so the call through b2Contact reaches T's. It has to run before
    // Free, and Free must be given the same size that was allocated.
    template <class T> void DestroyContactOf(b2Contact* contact, b2BlockAllocator* allocator)
    {
        contact->~b2Contact();
        allocator->Free(contact, sizeof(T));
    }

    // Table indexed by the two shape types in call order. The empty initializer leaves
    // unregistered pairs with a null createFcn, which Create tests; edge with edge, edge with
    // chain and chain with chain stay that way.
    struct ContactRegistry
    {
        b2ContactRegister entries[b2Shape::e_typeCount][b2Shape::e_typeCount] = {};

        template <class T> void Add(b2Shape::Type typeA, b2Shape::Type typeB)
        {
            entries[typeA][typeB] = {&b2CreateContactOf<T>, &DestroyContactOf<T>, true};
            // Both orders share the same functions and differ only in primary. For equal types the
            // two cells are one, and a second write would turn its primary flag to false.
            if (typeA != typeB)
                entries[typeB][typeA] = {&b2CreateContactOf<T>, &DestroyContactOf<T>, false};
        }

        // The member initializer clears the table before this body runs, so the registrations are
        // not wiped afterwards.
        ContactRegistry() { InitializeRegisters(); }

        // Every pair class, primary in the listed order and swapped for the other order.
        void InitializeRegisters()
        {
            Add<b2CircleContact>(b2Shape::e_circle, b2Shape::e_circle);
            Add<b2PolygonAndCircleContact>(b2Shape::e_polygon, b2Shape::e_circle);
            Add<b2PolygonContact>(b2Shape::e_polygon, b2Shape::e_polygon);
            Add<b2EdgeAndCircleContact>(b2Shape::e_edge, b2Shape::e_circle);
            Add<b2EdgeAndPolygonContact>(b2Shape::e_edge, b2Shape::e_polygon);
            Add<b2ChainAndCircleContact>(b2Shape::e_chain, b2Shape::e_circle);
            Add<b2ChainAndPolygonContact>(b2Shape::e_chain, b2Shape::e_polygon);
            Add<b2CapsuleContact>(b2Shape::e_capsule, b2Shape::e_capsule);
            Add<b2CapsuleAndCircleContact>(b2Shape::e_capsule, b2Shape::e_circle);
            Add<b2PolygonAndCapsuleContact>(b2Shape::e_polygon, b2Shape::e_capsule);
            Add<b2EdgeAndCapsuleContact>(b2Shape::e_edge, b2Shape::e_capsule);
            Add<b2ChainAndCapsuleContact>(b2Shape::e_chain, b2Shape::e_capsule);
        }
    };

    // The table is built on the first call. Initialization of a local static is thread-safe in
    // C++, and the table is const afterwards, so later lookups need no lock.
    const ContactRegistry& GetContactRegistry()
    {
        static const ContactRegistry registry;
        return registry;
    }

    // The segment forms of the capsule pairs: two-vertex polygons with the shape's radius.
    void CapsuleAsSegment(b2PolygonShape* out, const b2CapsuleShape* capsule)
    {
        out->SetAsSegment(capsule->m_center1, capsule->m_center2);
        // Set after SetAsSegment, so the capsule's radius stands whatever that call leaves in the
        // field.
        out->m_radius = capsule->m_radius;
    }

    // Only the two end points of the child edge and the chain's radius survive the conversion;
    // anything else GetChildEdge puts in the edge is dropped.
    void ChainChildAsSegment(b2PolygonShape* out, const b2ChainShape* chain, int32_t index)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, index);
        out->SetAsSegment(edge.m_vertex1, edge.m_vertex2);
        out->m_radius = chain->m_radius;
    }
} // namespace

// The argument order matters, because the swapped entry has primary set to false. The types are
// used as array indices without a range check.
const b2ContactRegister& b2GetContactRegister(b2Shape::Type typeA, b2Shape::Type typeB)
{
    return GetContactRegistry().entries[typeA][typeB];
}

// A new contact is enabled and not touching, with empty manifolds, so the first update that finds
// a touch sees it as a beginning. Friction and restitution are mixed here and the update functions
// do not mix them again: frictions 0.4 and 0.9 give sqrt(0.36) = 0.6, and restitution takes the
// larger value.
b2Contact::b2Contact(b2Fixture* fA, int32_t indexA, b2Fixture* fB, int32_t indexB)
{
    m_flags = e_enabledFlag;
    m_fixtureA = fA;
    m_fixtureB = fB;
    m_indexA = indexA;
    m_indexB = indexB;
    m_islandIndexA = -1;
    m_islandIndexB = -1;
    m_manifold.pointCount = 0;
    m_manifold.type = b2_manifoldCircles;
    m_oldManifold.pointCount = 0;
    m_oldManifold.type = b2_manifoldCircles;
    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = {};
    m_nodeB = {};
    m_toiCount = 0;
    m_toi = 1.0f;
    m_friction = b2MixFriction(fA->m_friction, fB->m_friction);
    m_restitution = b2MixRestitution(fA->m_restitution, fB->m_restitution);
    m_tangentSpeed = 0.0f;
    m_radiusA = fA->GetShape()->m_radius;
    m_radiusB = fB->GetShape()->m_radius;
    m_oldRadiusA = m_radiusA;
    m_oldRadiusB = m_radiusB;
    m_arrayIndex = -1;
    m_trackingIndex = -1;
    m_trackingRecord = nullptr;
}

// The contact's fixture order may differ from the caller's. For a circle and a polygon the entry
// is not primary, so the fixtures are swapped together with their child indices and the polygon
// becomes fixture A. The casts in the Evaluate methods depend on this order.
b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator)
{
    b2Shape::Type type1 = fixtureA->GetType();
    b2Shape::Type type2 = fixtureB->GetType();
    const b2ContactRegister& entry = b2GetContactRegister(type1, type2);
    // The pair has no collision class, so callers must be ready for a null result.
    if (entry.createFcn == nullptr)
        return nullptr;
    if (entry.primary)
        return entry.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    return entry.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    // Bodies that were pressing on each other are woken, since one may have been resting on the
    // other and would otherwise stay asleep without its support. Sensors exert no force and wake
    // nothing.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->WakeForContact();
        fixtureB->GetBody()->WakeForContact();
    }
    // The contact exists, so its pair is registered and destroyFcn is set. The contact pointer is
    // dangling after this call.
    const b2ContactRegister& entry = b2GetContactRegister(fixtureA->GetType(), fixtureB->GetType());
    entry.destroyFcn(contact, allocator);
}

// Uses the bodies' present transforms but the radii stored with the manifold. A sensor contact has
// no points, so for it the output is left as the caller passed it.
void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    const b2Body* bodyA = m_fixtureA->GetBody();
    const b2Body* bodyB = m_fixtureB->GetBody();
    worldManifold->Initialize(&m_manifold, bodyA->GetTransform(), m_radiusA, bodyB->GetTransform(), m_radiusB);
}

bool b2Contact::EvaluateTouching(b2Manifold* manifold) const
{
    const b2Transform& xfA = m_fixtureA->GetBody()->GetTransform();
    const b2Transform& xfB = m_fixtureB->GetBody()->GetTransform();
    if (m_fixtureA->IsSensor() || m_fixtureB->IsSensor())
    {
        // Sensors are tested for overlap only. Just the count is written here, so the other
        // manifold fields must not be read.
        manifold->pointCount = 0;
        return b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
    }
    // Evaluate writes only the manifold it is given.
    const_cast<b2Contact*>(this)->Evaluate(manifold, xfA, xfB);
    // For solid pairs, touching means that the collision function produced at least one point.
    return manifold->pointCount > 0;
}

// Evaluation and application follow each other directly, so the manifold matches the transforms at
// the time it is applied. Bodies may be woken and the listener called before this returns.
void b2Contact::Update(b2ContactListener* listener)
{
    b2Manifold evaluated;
    bool touching = EvaluateTouching(&evaluated);
    ApplyUpdate(listener, evaluated, touching);
}

// The parameter old must be a copy and not m_manifold itself, because m_manifold is overwritten
// first and its former impulses would be lost.
void b2Contact::TakeManifold(const b2Manifold& evaluated, const b2Manifold& old, bool sensor)
{
    m_manifold = evaluated;
    // Sensors have no points to match, and their stored radii stay as they were.
    if (sensor)
        return;
    m_radiusA = m_fixtureA->GetShape()->m_radius;
    m_radiusB = m_fixtureB->GetShape()->m_radius;
    // Points may change position in the array between steps, so they are matched by id and not by
    // index. If the old ids 7 and 9 carry normal impulses 2 and 3, and the new ids are 9 and 12,
    // the new points start with 3 and 0.
    for (int32_t i = 0; i < m_manifold.pointCount; ++i)
    {
        b2ManifoldPoint* mp2 = m_manifold.points + i;
        mp2->normalImpulse = 0.0f;
        mp2->tangentImpulse = 0.0f;
        for (int32_t j = 0; j < old.pointCount; ++j)
        {
            const b2ManifoldPoint* mp1 = old.points + j;
            if (mp1->id.key == mp2->id.key)
            {
                mp2->normalImpulse = mp1->normalImpulse;
                mp2->tangentImpulse = mp1->tangentImpulse;
                break;
            }
        }
    }
}

void b2Contact::ApplyUpdate(b2ContactListener* listener, const b2Manifold& evaluated, bool touching)
{
    // Copied before TakeManifold replaces the member; it supplies the impulses to carry over and
    // is later shown to the listener in PreSolve.
    b2Manifold oldManifold = m_manifold;
    // SetEnabled(false) therefore lasts only until the next update, unless e_heldDisabledFlag is
    // set.
    if (!(m_flags & e_heldDisabledFlag))
        m_flags |= e_enabledFlag;

    bool wasTouching = (m_flags & e_touchingFlag) == e_touchingFlag;
    bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();

    TakeManifold(evaluated, oldManifold, sensor);
    // Both a gained and a lost touch wake the bodies; a steady state leaves sleeping bodies alone.
    if (!sensor && touching != wasTouching)
    {
        m_fixtureA->GetBody()->WakeForContact();
        m_fixtureB->GetBody()->WakeForContact();
    }

    // The flag is stored before the listener runs, so IsTouching already gives the new state
    // inside the callbacks.
    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    if (listener)
    {
        if (!wasTouching && touching)
            listener->BeginContact(this);
        if (wasTouching && !touching)
            listener->EndContact(this);
        // Called on every update while touching, not just the first. It comes after the contact
        // was enabled again, so a listener that disables the contact here keeps it disabled until
        // the next update.
        if (!sensor && touching)
            listener->PreSolve(this, &oldManifold);
    }
}

// Writes only this contact's own fields, which lets separate contacts be processed on different
// jobs. The old manifold and radii go into members and not locals, because RunDeferredActions
// needs them after this call has returned.
bool b2Contact::DeferUpdate(bool listening)
{
    m_oldManifold = m_manifold;
    m_oldRadiusA = m_radiusA;
    m_oldRadiusB = m_radiusB;
    b2Manifold evaluated;
    const bool touching = EvaluateTouching(&evaluated);
    const bool wasTouching = (m_flags & e_touchingFlag) == e_touchingFlag;
    const bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();
    TakeManifold(evaluated, m_oldManifold, sensor);

    // Leftover deferred bits and the old touching state are dropped first, so the bits describe
    // this update alone. A solid pair that has just begun to touch, with a listener, ends up with
    // the wake, begin and pre-solve bits.
    uint32_t flags = m_flags & ~(e_deferredMask | e_touchingFlag);
    // As Update: a listener that disabled the contact in an earlier step sees it enabled
    // again unless it holds it disabled.
    if (!(flags & e_heldDisabledFlag))
        flags |= e_enabledFlag;
    if (touching)
        flags |= e_touchingFlag;
    if (!sensor && touching != wasTouching)
        flags |= e_deferredWakeFlag;
    // Without a listener only the wake bit can be set, which spares the stepping thread contacts
    // with nothing to report.
    if (listening)
    {
        if (!wasTouching && touching)
            flags |= e_deferredBeginFlag;
        if (!sensor && touching)
            flags |= e_deferredPreSolveFlag;
        if (wasTouching && !touching)
            flags |= e_deferredEndFlag;
    }
    m_flags = flags;
    return (flags & e_deferredMask) != 0;
}

void b2Contact::RunDeferredActions(b2ContactListener* listener)
{
    const uint32_t flags = m_flags;
    // Cleared before any call is made, with the local copy deciding what runs. Flag changes made
    // by the listener, such as disabling the contact, are not overwritten afterwards. The mask
    // also clears e_deferredDestroyFlag, which has no branch here, so a caller that needs that bit
    // must read it beforehand.
    m_flags = flags & ~e_deferredMask;
    if (flags & e_deferredWakeFlag)
    {
        m_fixtureA->GetBody()->WakeForContact();
        m_fixtureB->GetBody()->WakeForContact();
    }
    // The wake comes before this test because it is due with or without a listener.
    if (listener == nullptr)
        return;
    if (flags & e_deferredBeginFlag)
        listener->BeginContact(this);
    if (flags & e_deferredPreSolveFlag)
        listener->PreSolve(this, &m_oldManifold);
    // The end bit is set only when the children no longer touch, so it never occurs together with
    // the begin or pre-solve bit of the same update.
    if (flags & e_deferredEndFlag)
        listener->EndContact(this);
}

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // The static casts have no run-time check; they hold because Create put the fixtures in the
    // registered order. The same goes for the other pair classes.
    b2CollideCircles(manifold, static_cast<b2CircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape* polyA = static_cast<b2PolygonShape*>(m_fixtureA->GetShape());
    const b2PolygonShape* polyB = static_cast<b2PolygonShape*>(m_fixtureB->GetShape());
    float offset = b2PolygonRadius();
    // The plain routine is used only if neither polygon has a radius above b2PolygonRadius(). One
    // larger radius is enough to need the rounded routine.
    if (polyA->m_radius <= offset && polyB->m_radius <= offset)
        b2CollidePolygons(manifold, polyA, xfA, polyB, xfB);
    else
        b2CollideRoundedPolygons(manifold, polyA, xfA, polyB, xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                           static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    b2EdgeShape edge;
    // A chain contact covers a single child, and m_indexA selects it. The edge is rebuilt on the
    // stack at each evaluation.
    chain->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<b2ChainShape*>(m_fixtureA->GetShape());
    const b2PolygonShape* polygon = static_cast<b2PolygonShape*>(m_fixtureB->GetShape());
    float offset = b2PolygonRadius();
    // With ordinary radii the child keeps its edge form, including whatever GetChildEdge sets
    // beyond the end points. Once either radius is larger, it is treated as a two-vertex polygon
    // so that the rounded routine can take it.
    if (chain->m_radius <= offset && polygon->m_radius <= offset)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        return;
    }
    b2PolygonShape segment;
    ChainChildAsSegment(&segment, chain, m_indexA);
    b2CollideRoundedPolygons(manifold, &segment, xfA, polygon, xfB);
}

void b2CapsuleAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2CapsuleShape* capsule = static_cast<b2CapsuleShape*>(m_fixtureA->GetShape());
    // Against a circle, a capsule acts as an edge between its two centers with the capsule's
    // radius, so no separate capsule routine is needed.
    b2EdgeShape edge;
    edge.Set(capsule->m_center1, capsule->m_center2);
    edge.m_radius = capsule->m_radius;
    b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape capsule;
    CapsuleAsSegment(&capsule, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()));
    // No radius test here: a pair with a capsule takes the rounded routine whatever the polygon's
    // radius is.
    b2CollideRoundedPolygons(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA, &capsule, xfB);
}

void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape capsuleA, capsuleB;
    CapsuleAsSegment(&capsuleA, static_cast<b2CapsuleShape*>(m_fixtureA->GetShape()));
    CapsuleAsSegment(&capsuleB, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()));
    b2CollideRoundedPolygons(manifold, &capsuleA, xfA, &capsuleB, xfB);
}

void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2EdgeShape* edge = static_cast<b2EdgeShape*>(m_fixtureA->GetShape());
    b2PolygonShape segment, capsule;
    // An edge fixture has its own vertices and radius, so they are copied directly, without the
    // child lookup that a chain needs.
    segment.SetAsSegment(edge->m_vertex1, edge->m_vertex2);
    segment.m_radius = edge->m_radius;
    CapsuleAsSegment(&capsule, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()));
    b2CollideRoundedPolygons(manifold, &segment, xfA, &capsule, xfB);
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segment, capsule;
    // m_indexA picks the chain child; the capsule is converted whole, without using m_indexB.
    ChainChildAsSegment(&segment, static_cast<b2ChainShape*>(m_fixtureA->GetShape()), m_indexA);
    CapsuleAsSegment(&capsule, static_cast<b2CapsuleShape*>(m_fixtureB->GetShape()));
    b2CollideRoundedPolygons(manifold, &segment, xfA, &capsule, xfB);
}
