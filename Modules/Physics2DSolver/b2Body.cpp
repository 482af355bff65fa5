/*
 * Builds a rigid body from its definition and keeps its pose, mass, motion, fixtures and contacts
 * in step as callers change them. The sweep follows the centre of mass while the transform follows
 * the body origin, and the local centre converts between the two. Structural changes go through
 * the world, whose block allocator supplies fixture memory, whose broad phase holds the fixture
 * boxes and whose contact manager destroys contacts. Motion calls depend on the body type and the
 * awake flag, and the impulse calls use the inverse mass and inertia that ResetMassData derives.
 */
#include "Modules/Physics2DSolver/b2Body.h"

#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2Joint.h"
#include "Modules/Physics2DSolver/b2World.h"

#include <new>

b2Body::b2Body(const b2BodyDef* bd, b2World* world)
{
    m_flags = 0;
    if (bd->bullet)
        m_flags |= e_bulletFlag;
    if (bd->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (bd->allowSleep)
        m_flags |= e_autoSleepFlag;
    // A definition that is not awake leaves a lasting mark besides the missing awake flag, so a
    // body created asleep can be told from one that fell asleep later.
    if (bd->awake)
        m_flags |= e_awakeFlag;
    else
        m_flags |= e_startAsleepFlag;
    if (bd->active)
        m_flags |= e_activeFlag;
    // The factor holds 1 for a free axis and 0 for a frozen one, so velocity changes can be masked
    // by multiplication instead of testing flags.
    m_linearVelocityFactor.Set(1.0f, 1.0f);
    if (bd->freezeX)
    {
        m_flags |= e_freezeXFlag;
        m_linearVelocityFactor.x = 0.0f;
    }
    if (bd->freezeY)
    {
        m_flags |= e_freezeYFlag;
        m_linearVelocityFactor.y = 0.0f;
    }

    m_world = world;
    m_xf.p = bd->position;
    m_xf.q.Set(bd->angle);
    // No fixtures exist yet, so the centre of mass coincides with the origin and both ends of the
    // sweep start at the same pose.
    m_sweep.localCenter.SetZero();
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = bd->angle;
    m_sweep.a = bd->angle;
    m_sweep.alpha0 = 0.0f;

    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;

    m_linearVelocity = bd->linearVelocity;
    m_angularVelocity = bd->angularVelocity;
    m_linearDamping = bd->linearDamping;
    m_angularDamping = bd->angularDamping;
    m_gravityScale = bd->gravityScale;
    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;
    m_type = bd->type;
    // Until fixtures give a real mass, a dynamic body counts as 1. For the other types the inverse
    // mass of 0 means that no impulse can move them.
    if (m_type == b2_dynamicBody)
    {
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    else
    {
        m_mass = 0.0f;
        m_invMass = 0.0f;
    }
    m_I = 0.0f;
    m_invI = 0.0f;
    m_userData = bd->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
    m_islandIndex = -1;
    m_arrayIndex = -1;
    m_massSettings = nullptr;
}

void b2Body::WakeForContact()
{
    // SetAwake ignores static bodies, so the static case is cleared here directly.
    if (m_type == b2_staticBody)
    {
        m_flags &= ~e_awakeFlag;
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
        return;
    }
    m_flags |= e_awakeFlag;
    m_sleepTime = 0.0f;
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* ce = m_contactList;
    while (ce)
    {
        // The next pointer is read before the contact is destroyed, because the edge may not
        // survive its contact.
        b2ContactEdge* ce0 = ce;
        ce = ce->next;
        m_world->m_contactManager.Destroy(ce0->contact);
    }
    m_contactList = nullptr;
}

// Changes the type and rebuilds what depends on it: array membership, mass, velocities, contacts
// and pairs. Does nothing while the world is locked or when the type stays the same.
void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;
    // The second argument selects the static or the non-static array, so bodies move only when
    // they enter or leave the static type. A change between kinematic and dynamic leaves the
    // arrays alone.
    if (m_type == b2_staticBody)
    {
        m_world->RemoveFromBodyArray(this, true);
        m_world->AddToBodyArray(this, false);
    }
    m_type = type;
    ResetMassData();

    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        // A static body has no motion within a step. The start of the sweep is pulled to its end
        // before the fixtures are synchronized, so their boxes cover only the resting pose.
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
        m_world->RemoveFromBodyArray(this, false);
        m_world->AddToBodyArray(this, true);
        m_flags &= ~e_awakeFlag;
        m_sleepTime = 0.0f;
    }
    else
    {
        m_flags |= e_awakeFlag;
        m_sleepTime = 0.0f;
    }
    m_force.SetZero();
    m_torque = 0.0f;

    // Existing contacts were made under the old type and are dropped. Touching the proxies
    // afterwards queues them for the next pair search, which would otherwise pass over boxes that
    // have not moved.
    DestroyContacts();

    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
    }
}

// Returns null while the world is locked. Callers adding several fixtures can pass false for
// resetMass and call ResetMassData once at the end.
b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;
    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, def);
    // An inactive body has no boxes in the broad phase; SetActive creates them for all its
    // fixtures later.
    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);
    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;
    // A fixture without density adds no mass, so the recomputation is skipped.
    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();
    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

// Ignores null, a locked world and a fixture that is not in this body's list. Here resetMass
// recomputes the mass whatever the fixture's density.
void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || m_world->IsLocked())
        return;
    // Walking the address of each link lets the head and inner nodes be unlinked by the same
    // assignment.
    b2Fixture** node = &m_fixtureList;
    bool found = false;
    while (*node != nullptr)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            found = true;
            break;
        }
        node = &(*node)->m_next;
    }
    if (!found)
        return;

    // Contacts refer to the fixture, so they must go before its memory does. The edge is advanced
    // first because destroying the contact may invalidate it.
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        edge = edge->next;
        if (fixture == c->GetFixtureA() || fixture == c->GetFixtureB())
            m_world->m_contactManager.Destroy(c);
    }

    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    // Destroy releases what the fixture holds through the allocator, then the destructor runs, and
    // only then does the block go back, with the same size it was allocated with.
    fixture->Destroy(allocator);
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));
    --m_fixtureCount;
    if (resetMass)
        ResetMassData();
}

// Sums mass, centre and inertia over the fixtures, then applies the optional settings. Two
// fixtures of mass 2 centred at (0,0) and (2,0), each with inertia 0.5 about its own centre, give
// mass 4, centre (1,0) and inertia 0.5 + 8.5 = 9 about the origin, which becomes 9 - 4 * 1 = 5
// about the centre. A settings mass of 8 then scales it to 10.
void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();

    // These types keep zero mass and inverse mass, and their centre of mass is the body origin.
    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }

    b2Vec2 localCenter(0.0f, 0.0f);
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        // Sensors and fixtures of zero density take no part in the mass.
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        b2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        f->m_massData = massData;
        m_mass += massData.mass;
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }

    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        // A dynamic body must keep a finite inverse mass, so one without massive fixtures gets
        // mass 1.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }

    b2BodyMassSettings* settings = m_massSettings;
    if (settings && settings->useAutoMass)
    {
        // Automatic mass is written back to the settings, so the value read as bodyMass below
        // equals the computed one.
        m_mass = b2Clamp(m_mass, 0.0001f, 1000000.0f);
        settings->mass = m_mass;
    }
    float computedMass = m_mass;
    float bodyMass = settings ? settings->mass : m_mass;

    // Zero inverse inertia stops torque-like impulses from turning the body, while its linear
    // response stays normal.
    if (m_flags & e_fixedRotationFlag)
    {
        m_mass = bodyMass;
        m_invMass = 1.0f / m_mass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        if (m_I > 0.0f)
        {
            // The fixture inertias are taken about the body origin; the parallel axis theorem
            // moves the sum to the centre of mass. The floor of b2_epsilon keeps rounding from
            // leaving zero or a negative value to be inverted below.
            m_I -= computedMass * b2Dot(localCenter, localCenter);
            m_I = b2Max(m_I, b2_epsilon);
            m_mass = bodyMass;
            if (settings && settings->hasInertia)
                m_I = settings->inertia;
            else
                m_I = (bodyMass / computedMass) * m_I;
        }
        else
        {
            m_I = settings && settings->hasInertia ? settings->inertia : 1.0f;
            m_mass = bodyMass;
        }
        m_invI = 1.0f / m_I;
        m_invMass = 1.0f / m_mass;
    }

    if (settings && settings->hasCenterOfMass)
        localCenter = settings->centerOfMass;

    m_sweep.localCenter = localCenter;
    // The centre may have moved inside the body, so the sweep is placed again from the unchanged
    // transform.
    m_sweep.c0 = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c = m_sweep.c0;
}

// Teleports the body: both ends of the sweep get the new pose, so no motion is swept between the
// old and new place. The body is not woken, and the call is ignored while the world is locked.
void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;
    m_xf.q.Set(angle);
    m_xf.p = position;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // Recovers the origin at the start of the sweep by undoing the centre offset. With c0 (5,0),
    // angle 0 and local centre (1,0) the origin is (4,0). Each fixture then gets the start and end
    // poses.
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

void b2Body::SetLinearVelocity(const b2Vec2& v)
{
    if (m_type == b2_staticBody)
        return;
    // With x frozen, (3,4) becomes (0,4). Waking is decided on the masked value, so a velocity
    // along the frozen axis alone does not wake the body.
    b2Vec2 masked = b2Mul(v, m_linearVelocityFactor);
    if (b2Dot(masked, masked) > 0.0f)
        SetAwake(true);
    m_linearVelocity = masked;
}

void b2Body::SetAngularVelocity(float w)
{
    if (m_type == b2_staticBody)
        return;
    if (w * w > 0.0f)
        SetAwake(true);
    m_angularVelocity = w;
}

// Adds to the force and torque totals of a dynamic body. A sleeping body that is not to be woken
// drops the force rather than storing it.
void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !(m_flags & e_awakeFlag))
        SetAwake(true);
    if (m_flags & e_awakeFlag)
    {
        m_force += force;
        // The point is in world space. A force (0,3) applied 2 units right of the centre adds a
        // torque of 2 * 3 = 6.
        m_torque += b2Cross(point - m_sweep.c, force);
    }
}

void b2Body::ApplyForceToCenter(const b2Vec2& force, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !(m_flags & e_awakeFlag))
        SetAwake(true);
    if (m_flags & e_awakeFlag)
        m_force += force;
}

void b2Body::ApplyTorque(float torque, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !(m_flags & e_awakeFlag))
        SetAwake(true);
    if (m_flags & e_awakeFlag)
        m_torque += torque;
}

// Changes velocity at once, without going through the force totals. Frozen axes mask only the
// linear part; the turning part uses the full impulse and is stopped by a zero inverse inertia.
void b2Body::ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !(m_flags & e_awakeFlag))
        SetAwake(true);
    if (m_flags & e_awakeFlag)
    {
        m_linearVelocity += m_invMass * b2Mul(impulse, m_linearVelocityFactor);
        m_angularVelocity += m_invI * b2Cross(point - m_sweep.c, impulse);
    }
}

void b2Body::ApplyAngularImpulse(float impulse, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake && !(m_flags & e_awakeFlag))
        SetAwake(true);
    if (m_flags & e_awakeFlag)
        m_angularVelocity += m_invI * impulse;
}

void b2Body::SetBullet(bool flag)
{
    if (flag)
        m_flags |= e_bulletFlag;
    else
        m_flags &= ~e_bulletFlag;
}

void b2Body::SetSleepingAllowed(bool flag)
{
    if (flag)
    {
        m_flags |= e_autoSleepFlag;
    }
    else
    {
        m_flags &= ~e_autoSleepFlag;
        // A body that may no longer sleep must not stay asleep.
        SetAwake(true);
    }
}

void b2Body::SetAwake(bool flag)
{
    if (m_type == b2_staticBody)
        return;
    if (flag)
    {
        m_flags |= e_awakeFlag;
        m_sleepTime = 0.0f;
    }
    else
    {
        // Falling asleep discards velocity and pending force, so a later wake starts from rest.
        m_flags &= ~e_awakeFlag;
        m_sleepTime = 0.0f;
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_force.SetZero();
        m_torque = 0.0f;
    }
}

void b2Body::SetActive(bool flag)
{
    // The early return matters: creating proxies twice would register the fixtures again.
    if (flag == IsActive())
        return;
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
    }
    else
    {
        m_flags &= ~e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->DestroyProxies(broadPhase);
        // Without proxies the pair search cannot find this body, so its remaining contacts are
        // removed as well. Fixtures and joints stay.
        DestroyContacts();
    }
}

void b2Body::SetFixedRotation(bool flag)
{
    bool status = (m_flags & e_fixedRotationFlag) == e_fixedRotationFlag;
    if (status == flag)
        return;
    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= ~e_fixedRotationFlag;
    // Spin is dropped in both directions of the change, and the inertia has to be derived again
    // because it depends on the flag.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

void b2Body::SetFreezeX(bool flag)
{
    bool status = (m_flags & e_freezeXFlag) != 0;
    if (status == flag)
        return;
    // The flag, the velocity and the factor change together. Unfreezing only restores the factor;
    // the lost velocity does not come back.
    if (flag)
    {
        m_flags |= e_freezeXFlag;
        m_linearVelocity.x = 0.0f;
        m_linearVelocityFactor.x = 0.0f;
    }
    else
    {
        m_flags &= ~e_freezeXFlag;
        m_linearVelocityFactor.x = 1.0f;
    }
}

void b2Body::SetFreezeY(bool flag)
{
    bool status = (m_flags & e_freezeYFlag) != 0;
    if (status == flag)
        return;
    if (flag)
    {
        m_flags |= e_freezeYFlag;
        m_linearVelocity.y = 0.0f;
        m_linearVelocityFactor.y = 0.0f;
    }
    else
    {
        m_flags &= ~e_freezeYFlag;
        m_linearVelocityFactor.y = 1.0f;
    }
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;
    // Two bodies can share several joints, and a single one that forbids collision is enough to
    // refuse the pair.
    for (b2JointEdge* jn = m_jointList; jn; jn = jn->next)
    {
        if (jn->other == other && !jn->joint->m_collideConnected)
            return false;
    }
    return true;
}
