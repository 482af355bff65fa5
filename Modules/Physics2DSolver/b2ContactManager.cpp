/*
 * Broad-phase pairs enter through AddPair, are made into contacts and are linked by AddContact
 * into the world list, one edge list per body and one of the two arrays. The collide pass then
 * filters flagged contacts again, drops those whose proxies no longer overlap and updates the
 * rest, either in place through Collide or on jobs through CollideJobs. Both ways end in Destroy,
 * which undoes the same links that AddContact made. The contact's stored array index and its
 * continuous flag must keep agreeing with the array that holds it, since removal relies on them.
 */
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
    // Room for 1024 contacts per array up front, so pushes do not reallocate until an array
    // outgrows that.
    m_discreteContacts.reserve(1024);
    m_continuousContacts.reserve(1024);
}

namespace
{
    // Removes in constant time by moving the last contact into the freed slot, so array order is
    // not kept. From [p, q, r], removing p leaves [r, q] with r's index set to 0.
    void RemoveFromContactArray(dynamic_array<b2Contact*>& contacts, b2Contact* c)
    {
        int32_t index = c->m_arrayIndex;
        b2Contact* last = contacts.back();
        contacts[index] = last;
        last->m_arrayIndex = index;
        contacts.pop_back();
        // This comes last because c may itself be the last element, in which case the line that
        // sets last's index has just written to c.
        c->m_arrayIndex = -1;
    }
} // namespace

// Unlinks a contact from everything AddContact put it in, then frees it. The bodies are looked up
// first because their edge lists are edited further down.
void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    // The listener hears of the end while the contact is still fully linked and its fixtures can
    // be read.
    if (m_contactListener && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    // The flag set in AddContact picks the array, not the bodies' present bullet state, which may
    // have changed since the contact was made.
    RemoveFromContactArray((c->m_flags & b2Contact::e_continuousFlag) ? m_continuousContacts : m_discreteContacts, c);

    // The edges are embedded in the contact, so they must leave both bodies' lists before the
    // contact is freed.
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
    // A static body never counts as active, even when awake: a static body touching a sleeping
    // dynamic one gives false, and the contact is left as it is.
    bool ContactHasActiveBody(const b2Contact* c)
    {
        const b2Body* bodyA = c->GetFixtureA()->GetBody();
        const b2Body* bodyB = c->GetFixtureB()->GetBody();
        return (bodyA->IsAwake() && bodyA->m_type != b2_staticBody) ||
               (bodyB->IsAwake() && bodyB->m_type != b2_staticBody);
    }
} // namespace

// The narrow phase of one contact array on jobs. A job writes only the contacts of its range
// and lists those that leave something to the stepping thread: destruction (rejected by the
// filter, or boxes apart), waking and the listener's calls, as deferred bits.
struct b2ContactsCollideTask : b2RangedTask
{
    b2Contact** contacts = nullptr;
    const b2BroadPhase* broadPhase = nullptr;
    b2ContactFilter* filter = nullptr;
    bool listening = false;
    dynamic_array<b2Contact*> deferred[kMaxBlockRangeJobs];

    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2ContactsCollideTask& task = *static_cast<b2ContactsCollideTask*>(context);
        // The range's own job picks the list, so jobs do not push into a shared array.
        dynamic_array<b2Contact*>& deferred = task.deferred[task.JobOf(begin)];
        deferred.set_memory_label(kMemTempJobAlloc);
        // An iteration pushes at most one contact, so the range length is the most this list can
        // need and it does not grow inside the loop.
        deferred.reserve(size_t(end - begin));
        for (int32_t i = begin; i < end; ++i)
        {
            b2Contact* c = task.contacts[i];
            b2Fixture* fixtureA = c->GetFixtureA();
            b2Fixture* fixtureB = c->GetFixtureB();
            if (c->m_flags & b2Contact::e_filterFlag)
            {
                if (!fixtureB->GetBody()->ShouldCollide(fixtureA->GetBody()) ||
                    (task.filter && !task.filter->ShouldCollide(fixtureA, fixtureB)))
                {
                    // Destroying here would edit lists shared between bodies and move array
                    // elements that other jobs are reading, so the contact is just marked.
                    c->m_flags |= b2Contact::e_deferredDestroyFlag;
                    deferred.push_back(c);
                    continue;
                }
                // Cleared once the filters accept the pair, so they are not asked again until the
                // flag is set anew. This comes before the activity test, so sleeping pairs are
                // filtered too.
                c->m_flags &= ~b2Contact::e_filterFlag;
            }
            if (!ContactHasActiveBody(c))
                continue;
            const int32_t proxyIdA = fixtureA->m_proxies[c->GetChildIndexA()].proxyId;
            const int32_t proxyIdB = fixtureB->m_proxies[c->GetChildIndexB()].proxyId;
            if (!task.broadPhase->TestOverlap(proxyIdA, proxyIdB))
            {
                c->m_flags |= b2Contact::e_deferredDestroyFlag;
                deferred.push_back(c);
                continue;
            }
            if (c->DeferUpdate(task.listening))
                deferred.push_back(c);
        }
    }
};

void b2ContactManager::CollideJobs()
{
    if (m_discreteContacts.empty() && m_continuousContacts.empty())
        return;
    const int32_t perJob = b2GetRuntimeSettings().jobOptions.collideContactsPerJob;
    b2ContactsCollideTask tasks[2];
    dynamic_array<b2Contact*>* arrays[2] = {&m_discreteContacts, &m_continuousContacts};
    for (int i = 0; i < 2; ++i)
    {
        // The raw pointer stays valid because the arrays are not changed until both tasks have
        // completed; the tasks live on this stack frame and must also be completed before it is
        // left.
        tasks[i].contacts = arrays[i]->data();
        tasks[i].broadPhase = &m_broadPhase;
        tasks[i].filter = m_contactFilter;
        tasks[i].listening = m_contactListener != nullptr;
        tasks[i].Schedule(&b2ContactsCollideTask::Range, &tasks[i], static_cast<int32_t>(arrays[i]->size()), perJob);
    }
    // Both arrays' jobs are done before anything is woken: every job judges the bodies as they
    // were when the pass started, however the work was spread.
    tasks[0].Complete();
    tasks[1].Complete();
    for (b2ContactsCollideTask& task : tasks)
        ProcessDeferredContactActions(task);
}

void b2ContactManager::ProcessDeferredContactActions(b2ContactsCollideTask& task)
{
    // Job by job in job order, each list in array order: the order of the item arrays.
    for (const dynamic_array<b2Contact*>& deferred : task.deferred)
        for (b2Contact* c : deferred)
        {
            // Destroy reports the end of a touching contact itself.
            if (c->m_flags & b2Contact::e_deferredDestroyFlag)
                Destroy(c);
            else
                c->RunDeferredActions(m_contactListener);
        }
}

void b2ContactManager::Collide(dynamic_array<b2Contact*>& contacts)
{
    // The index advances only past contacts that stay. Destroy fills slot i with the last contact,
    // so stepping on would skip that one, and the size is read anew on each turn.
    for (size_t i = 0; i < contacts.size();)
    {
        b2Contact* c = contacts[i];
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
        // Reached only with an active body, so a sleeping pair keeps its contact even if its boxes
        // have come apart.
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
    // The broad phase hands the pairs it finds back to this object through AddPair.
    m_broadPhase.UpdatePairs(this);
}

// Makes a contact for a pair unless it has one already or a filter refuses it. The tests run
// before Create, so a refused pair costs no allocation.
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

    // Searching one body's edges is enough, since a contact has an edge in both bodies' lists.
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
        // The reversed order must match as well, because a contact may hold its fixtures swapped
        // relative to the pair that made it.
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;

    // Create may yield null, in which case nothing is linked or counted.
    if (b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator))
        AddContact(c);
}

void b2ContactManager::AddContact(b2Contact* c)
{
    // The contact may have swapped its fixtures.
    b2Fixture* fixtureA = c->GetFixtureA();
    b2Fixture* fixtureB = c->GetFixtureB();
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();

    // A pair with a sensor goes to the discrete array even when one body is a bullet.
    if (!sensorA && !sensorB && (bodyA->IsBullet() || bodyB->IsBullet()))
    {
        c->m_flags |= b2Contact::e_continuousFlag;
        // The size before the push is the slot the contact is about to take.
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
    // The new edge goes to the head of the body's list, so the old head must be linked back to it
    // before the head is replaced.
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
        // A body flagged to start asleep is not woken by gaining a contact.
        if (!(bodyA->m_flags & b2Body::e_startAsleepFlag))
            bodyA->WakeForContact();
        if (!(bodyB->m_flags & b2Body::e_startAsleepFlag))
            bodyB->WakeForContact();
    }
    ++m_contactCount;
}

// Pending moves are dropped first, so the next pair search does not start from them. The loop ends
// because Destroy moves the list head on to the next contact.
void b2ContactManager::DestroyAllContacts()
{
    m_broadPhase.ClearMoveBuffer();
    while (m_contactList)
        Destroy(m_contactList);
}
