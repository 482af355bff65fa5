#include "Modules/Physics2DSolver/b2ContactManager.h"

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"

b2ContactManager::b2ContactManager()
    : m_contactList(nullptr), m_contactCount(0), m_contactFilter(b2GetDefaultContactFilter()),
      m_contactListener(b2GetDefaultContactListener()), m_allocator(nullptr), m_discreteContacts(kMemPhysics2D),
      m_continuousContacts(kMemPhysics2D)
{
    m_discreteContacts.reserve(1024);
    m_continuousContacts.reserve(1024);
}

namespace
{
    void RemoveFromContactArray(dynamic_array<b2Contact*>& contacts, b2Contact* c)
    {
        int32_t index = c->m_arrayIndex;
        b2Contact* last = contacts.back();
        contacts[index] = last;
        last->m_arrayIndex = index;
        contacts.pop_back();
        c->m_arrayIndex = -1;
    }
} // namespace

void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    RemoveFromContactArray((c->m_flags & b2Contact::e_continuousFlag) ? m_continuousContacts : m_discreteContacts, c);

    if (c->m_nodeA.prev)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;

    if (c->m_nodeB.prev)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;

    b2Contact::Destroy(c, m_allocator);
    --m_contactCount;
}

namespace
{
    bool ContactHasActiveBody(const b2Contact* c)
    {
        const b2Body* bodyA = c->GetFixtureA()->GetBody();
        const b2Body* bodyB = c->GetFixtureB()->GetBody();
        return (bodyA->IsAwake() && bodyA->m_type != b2_staticBody) ||
               (bodyB->IsAwake() && bodyB->m_type != b2_staticBody);
    }

    struct CollideEvaluation
    {
        b2Contact** contacts;
        const b2BroadPhase* broadPhase;
        bool listening;
    };

    // A job touches only the contacts that certainly need what it does: a contact flagged for
    // filtering or without an active body is left to the in-order pass, which decides it as
    // the serial collide would (an earlier contact's wake can make it active there).
    void EvaluateContactRange(void* context, int32_t begin, int32_t end)
    {
        CollideEvaluation* evaluation = static_cast<CollideEvaluation*>(context);
        for (int32_t i = begin; i < end; ++i)
        {
            b2Contact* c = evaluation->contacts[i];
            if ((c->m_flags & b2Contact::e_filterFlag) || !ContactHasActiveBody(c))
                continue;
            int32_t proxyIdA = c->GetFixtureA()->m_proxies[c->GetChildIndexA()].proxyId;
            int32_t proxyIdB = c->GetFixtureB()->m_proxies[c->GetChildIndexB()].proxyId;
            if (!evaluation->broadPhase->TestOverlap(proxyIdA, proxyIdB))
            {
                c->m_flags |= b2Contact::e_deferredDestroyFlag;
                c->m_hasEvaluated = true;
                continue;
            }
            c->DeferUpdate(evaluation->listening);
        }
    }
} // namespace

// The narrow phase of a contact array's contacts, evaluated on jobs.
struct b2ContactsCollideTask : b2RangedTask
{
};

void b2ContactManager::CollideJobs(dynamic_array<b2Contact*>& contacts)
{
    CollideEvaluation evaluation{contacts.data(), &m_broadPhase, m_contactListener != nullptr};
    b2ContactsCollideTask task;
    task.Schedule(&EvaluateContactRange, &evaluation, static_cast<int32_t>(contacts.size()),
                  b2GetRuntimeSettings().jobOptions.collideContactsPerJob);
    task.Complete();
    // The broad phase and the transforms do not change during the collide, so what the jobs
    // did stays current; the pass makes their deferred calls in array order and takes the
    // rest of the contacts as the serial collide would.
    CollidePass(contacts);
}

void b2ContactManager::Collide(dynamic_array<b2Contact*>& contacts)
{
    CollidePass(contacts);
}

bool b2ContactManager::ProcessDeferredContactActions(b2Contact* c)
{
    if (c->m_flags & b2Contact::e_deferredDestroyFlag)
    {
        // Destroy reports the end of a touching contact itself.
        Destroy(c);
        return false;
    }
    c->RunDeferredActions(m_contactListener);
    return true;
}

void b2ContactManager::CollidePass(dynamic_array<b2Contact*>& contacts)
{
    for (size_t i = 0; i < contacts.size();)
    {
        b2Contact* c = contacts[i];
        if (c->m_hasEvaluated)
        {
            // A destroyed contact's slot takes the last contact, examined next.
            if (ProcessDeferredContactActions(c))
                ++i;
            continue;
        }
        b2Fixture* fixtureA = c->GetFixtureA();
        b2Fixture* fixtureB = c->GetFixtureB();
        int32_t indexA = c->GetChildIndexA();
        int32_t indexB = c->GetChildIndexB();
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) ||
                (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                // The last contact moves into this slot and is examined next.
                Destroy(c);
                continue;
            }
            c->m_flags &= ~b2Contact::e_filterFlag;
        }

        bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        if (!activeA && !activeB)
        {
            ++i;
            continue;
        }

        int32_t proxyIdA = fixtureA->m_proxies[indexA].proxyId;
        int32_t proxyIdB = fixtureB->m_proxies[indexB].proxyId;
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            Destroy(c);
            continue;
        }
        c->Update(m_contactListener);
        ++i;
    }
}

void b2ContactManager::FindNewContacts()
{
    m_broadPhase.UpdatePairs(this);
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    if (bodyA == bodyB)
        return;

    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        b2Fixture* fA = edge->contact->GetFixtureA();
        b2Fixture* fB = edge->contact->GetFixtureB();
        int32_t iA = edge->contact->GetChildIndexA();
        int32_t iB = edge->contact->GetChildIndexB();
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr)
        return;

    // The contact may have swapped its fixtures.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();
    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();

    if (!sensorA && !sensorB && (bodyA->IsBullet() || bodyB->IsBullet()))
    {
        c->m_flags |= b2Contact::e_continuousFlag;
        c->m_arrayIndex = static_cast<int32_t>(m_continuousContacts.size());
        m_continuousContacts.push_back(c);
    }
    else
    {
        c->m_arrayIndex = static_cast<int32_t>(m_discreteContacts.size());
        m_discreteContacts.push_back(c);
    }

    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = c;
    m_contactList = c;

    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList != nullptr)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList != nullptr)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    // Sensor pairs wake their bodies only when a sensor lies on a static body.
    bool wake = (!sensorA && !sensorB) || (sensorA && bodyA->m_type == b2_staticBody) ||
                (sensorB && bodyB->m_type == b2_staticBody);
    if (wake)
    {
        if (!(bodyA->m_flags & b2Body::e_startAsleepFlag))
            bodyA->WakeForContact();
        if (!(bodyB->m_flags & b2Body::e_startAsleepFlag))
            bodyB->WakeForContact();
    }
    ++m_contactCount;
}

void b2ContactManager::DestroyAllContacts()
{
    m_broadPhase.ClearMoveBuffer();
    while (m_contactList)
        Destroy(m_contactList);
}
