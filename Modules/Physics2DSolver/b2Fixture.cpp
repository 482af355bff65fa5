/*
 * Ties a cloned shape to a body and keeps one broad-phase entry per shape child. Create reserves
 * the proxy array, CreateProxies registers its entries, Synchronize moves them with the body, and
 * DestroyProxies must run before Destroy, which frees the array holding the proxy ids. Filter and
 * sensor changes act on the body's existing contacts or wake state.
 */
#include "Modules/Physics2DSolver/b2Fixture.h"

#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2BroadPhase.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2World.h"

#include <cstring>

b2Fixture::b2Fixture()
{
    m_massData = b2MassData{};
    m_density = 0.0f;
    m_next = nullptr;
    m_body = nullptr;
    m_shape = nullptr;
    m_friction = 0.0f;
    m_restitution = 0.0f;
    m_proxies = nullptr;
    m_proxyCount = 0;
    m_isSensor = false;
    m_userData = nullptr;
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    // The clone makes the fixture independent of the definition's shape; Destroy releases it.
    m_shape = def->shape->Clone(allocator);
    int32_t childCount = m_shape->GetChildCount();
    m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(childCount * sizeof(b2FixtureProxy)));
    for (int32_t i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    // Slots exist for every child, but the count stays zero until CreateProxies, so loops over
    // proxies do nothing before then.
    m_proxyCount = 0;
    m_density = def->density;
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The child count gives the size of the proxy block, so it must be read before the shape is
    // destroyed.
    int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * sizeof(b2FixtureProxy));
    m_proxies = nullptr;
    b2Shape::DestroyClone(m_shape, allocator);
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        // The broad phase receives the slot's address as user data, so the array must not move
        // while proxies are registered.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& transform1, const b2Transform& transform2)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, transform1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, transform2, proxy->childIndex, true);
        // The union of the start and end boxes covers both poses, so a fast body still pairs with
        // things near either end.
        proxy->aabb.Combine(aabb1, aabb2);
        b2Vec2 displacement = transform2.p - transform1.p;
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;
    // This list holds contacts of all the body's fixtures, hence the test on both sides.
    for (b2ContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }
    b2World* world = m_body->GetWorld();
    if (world == nullptr)
        return;
    // Flagging handles existing contacts only; touching the proxies lets the broad phase look
    // again for pairs the old filter had rejected.
    b2BroadPhase* broadPhase = &world->GetContactManager().m_broadPhase;
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}

void b2Fixture::SetSensor(bool sensor)
{
    if (sensor != m_isSensor)
    {
        // Waking happens only on a real change, so setting the same value again leaves a sleeping
        // body asleep.
        m_body->SetAwake(true);
        m_isSensor = sensor;
    }
}
