#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2ContactManager.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2Island.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"

#include <algorithm>

namespace
{
    struct b2ProxyPairQuery
    {
        bool QueryCallback(int32_t proxyId)
        {
            if (proxyId != queryProxyId)
                pairs->push_back(b2Pair{b2Min(proxyId, queryProxyId), b2Max(proxyId, queryProxyId)});
            return true;
        }
        int32_t queryProxyId;
        dynamic_array<b2Pair>* pairs;
    };

    // Whether body B already has a contact between the same two fixtures and children, in
    // either order.
    bool b2PairHasContact(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB)
    {
        const b2Fixture* fixtureA = proxyA->fixture;
        const b2Fixture* fixtureB = proxyB->fixture;
        const b2Body* bodyA = fixtureA->GetBody();
        const b2Body* bodyB = fixtureB->GetBody();
        for (const b2ContactEdge* edge = bodyB->m_contactList; edge; edge = edge->next)
        {
            if (edge->other != bodyA)
                continue;
            const b2Contact* c = edge->contact;
            const b2Fixture* fA = c->GetFixtureA();
            const b2Fixture* fB = c->GetFixtureB();
            const int32_t iA = c->GetChildIndexA();
            const int32_t iB = c->GetChildIndexB();
            if (fA == fixtureA && fB == fixtureB && iA == proxyA->childIndex && iB == proxyB->childIndex)
                return true;
            if (fA == fixtureB && fB == fixtureA && iA == proxyB->childIndex && iB == proxyA->childIndex)
                return true;
        }
        return false;
    }

    // Whether the two fixture proxies of a pair may get a contact: other bodies, no contact
    // of theirs between the same children yet, bodies that may collide and fixtures the
    // contact filter lets through. The filter is called from the jobs: it only reads what no
    // step changes.
    bool b2PairNeedsContact(const b2FixtureProxy* proxyA, const b2FixtureProxy* proxyB, b2ContactFilter* filter)
    {
        b2Fixture* fixtureA = proxyA->fixture;
        b2Fixture* fixtureB = proxyB->fixture;
        const b2Body* bodyA = fixtureA->GetBody();
        const b2Body* bodyB = fixtureB->GetBody();
        if (bodyA == bodyB || b2PairHasContact(proxyA, proxyB) || !bodyB->ShouldCollide(bodyA))
            return false;
        return filter == nullptr || filter->ShouldCollide(fixtureA, fixtureB);
    }
} // namespace

// Finds the new pairs of the moved proxies, one list per job.
struct b2FindNewContactsTask : b2RangedTask
{
    const b2BroadPhase* broadPhase = nullptr;
    b2ContactFilter* filter = nullptr;
    const int32_t* moves = nullptr;
    dynamic_array<b2Pair> found[kMaxBlockRangeJobs];
    dynamic_array<b2Pair> pairs[kMaxBlockRangeJobs];

    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2FindNewContactsTask& task = *static_cast<b2FindNewContactsTask*>(context);
        const int32_t job = task.JobOf(begin);
        dynamic_array<b2Pair>& found = task.found[job];
        dynamic_array<b2Pair>& pairs = task.pairs[job];
        found.set_memory_label(kMemTempJobAlloc);
        pairs.set_memory_label(kMemTempJobAlloc);
        b2ProxyPairQuery query{0, &found};
        for (int32_t i = begin; i < end; ++i)
        {
            query.queryProxyId = task.moves[i];
            if (query.queryProxyId == b2BroadPhase::e_nullProxy)
                continue;
            task.broadPhase->Query(&query, task.broadPhase->GetFatAABB(query.queryProxyId));
        }
        std::sort(found.begin(), found.end(), b2PairLessThan);
        for (size_t i = 0; i < found.size(); ++i)
        {
            const b2Pair& pair = found[i];
            if (i > 0 && found[i - 1].proxyIdA == pair.proxyIdA && found[i - 1].proxyIdB == pair.proxyIdB)
                continue;
            const b2FixtureProxy* proxyA =
                static_cast<const b2FixtureProxy*>(task.broadPhase->GetUserData(pair.proxyIdA));
            const b2FixtureProxy* proxyB =
                static_cast<const b2FixtureProxy*>(task.broadPhase->GetUserData(pair.proxyIdB));
            if (b2PairNeedsContact(proxyA, proxyB, task.filter))
                pairs.push_back(pair);
        }
    }
};

// The jobs' pairs become contacts here, on the stepping thread, in an order that does not
// depend on how the search was spread: proxy-id order when sorting, else job by job. Without
// sorting a pair found from both of its proxies in two jobs is made once.
void b2ContactManager::MergeNewPairs(b2FindNewContactsTask& task, bool consistencySorting)
{
    const auto make = [this](const b2Pair& pair, bool unlessMade)
    {
        const b2FixtureProxy* proxyA = static_cast<const b2FixtureProxy*>(m_broadPhase.GetUserData(pair.proxyIdA));
        const b2FixtureProxy* proxyB = static_cast<const b2FixtureProxy*>(m_broadPhase.GetUserData(pair.proxyIdB));
        if (unlessMade && b2PairHasContact(proxyA, proxyB))
            return;
        if (b2Contact* c = b2Contact::Create(proxyA->fixture, proxyA->childIndex, proxyB->fixture, proxyB->childIndex,
                                             m_allocator))
            AddContact(c);
    };
    const auto same = [](const b2Pair& a, const b2Pair& b)
    { return a.proxyIdA == b.proxyIdA && a.proxyIdB == b.proxyIdB; };
    if (consistencySorting)
    {
        dynamic_array<b2Pair> merged(kMemTempAlloc);
        for (dynamic_array<b2Pair>& pairs : task.pairs)
            merged.insert(merged.end(), pairs.begin(), pairs.end());
        std::sort(merged.begin(), merged.end(), b2PairLessThan);
        for (size_t i = 0; i < merged.size(); ++i)
            if (i == 0 || !same(merged[i - 1], merged[i]))
                make(merged[i], false);
    }
    else
    {
        for (const dynamic_array<b2Pair>& pairs : task.pairs)
            for (size_t i = 0; i < pairs.size(); ++i)
                if (i == 0 || !same(pairs[i - 1], pairs[i]))
                    make(pairs[i], true);
    }
    m_broadPhase.ClearMoveBuffer();
}

void b2ContactManager::FindNewContactsJobs(bool consistencySorting)
{
    const int32_t moveCount = m_broadPhase.GetMoveCount();
    if (moveCount == 0)
        return;
    b2FindNewContactsTask task;
    task.broadPhase = &m_broadPhase;
    task.filter = m_contactFilter;
    task.moves = m_broadPhase.GetMoveBuffer();
    task.Schedule(&b2FindNewContactsTask::Range, &task, moveCount, b2GetRuntimeSettings().jobOptions.newContactsPerJob);
    task.Complete();

    MergeNewPairs(task, consistencySorting);
}

// The broad-phase boxes of the bodies solved in this step; proxies that left their fat box
// are listed for the move.
struct b2SynchronizeFixturesTask : b2RangedTask
{
    struct Move
    {
        int32_t proxyId;
        b2AABB aabb;
        b2Vec2 displacement;
    };
    b2Body** bodies = nullptr;
    const b2BroadPhase* broadPhase = nullptr;
    dynamic_array<Move> moves[kMaxBlockRangeJobs];

    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2SynchronizeFixturesTask& task = *static_cast<b2SynchronizeFixturesTask*>(context);
        dynamic_array<Move>& moves = task.moves[task.JobOf(begin)];
        moves.set_memory_label(kMemTempJobAlloc);
        moves.reserve(size_t(end - begin));
        for (int32_t i = begin; i < end; ++i)
        {
            b2Body* body = task.bodies[i];
            if ((body->m_flags & b2Body::e_islandFlag) != 0)
                task.ListMoves(body, moves);
        }
    }

    // The body's proxies take the union of their boxes at the sweep's start and now; those
    // that left their fat box are listed.
    void ListMoves(b2Body* body, dynamic_array<Move>& moves) const
    {
        b2Transform start;
        start.q.Set(body->m_sweep.a0);
        start.p = body->m_sweep.c0 - b2Mul(start.q, body->m_sweep.localCenter);
        for (b2Fixture* f = body->m_fixtureList; f; f = f->m_next)
            for (int32_t p = 0; p < f->m_proxyCount; ++p)
            {
                b2FixtureProxy* proxy = f->m_proxies + p;
                b2AABB a, b;
                f->m_shape->ComputeAABB(&a, start, proxy->childIndex, true);
                f->m_shape->ComputeAABB(&b, body->m_xf, proxy->childIndex, true);
                proxy->aabb.Combine(a, b);
                if (!broadPhase->GetFatAABB(proxy->proxyId).Contains(proxy->aabb))
                    moves.push_back(Move{proxy->proxyId, proxy->aabb, body->m_xf.p - start.p});
            }
    }
};

// The same after a TOI island's solve, over the island's bodies: each loses its island
// flag, and a dynamic one's proxies follow its sweep.
struct b2SynchronizeContinuousFixturesTask : b2SynchronizeFixturesTask
{
    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2SynchronizeContinuousFixturesTask& task = *static_cast<b2SynchronizeContinuousFixturesTask*>(context);
        dynamic_array<Move>& moves = task.moves[task.JobOf(begin)];
        moves.set_memory_label(kMemTempJobAlloc);
        moves.reserve(size_t(end - begin));
        for (int32_t i = begin; i < end; ++i)
        {
            b2Body* body = task.bodies[i];
            body->m_flags &= ~b2Body::e_islandFlag;
            if (body->m_type == b2_dynamicBody)
                task.ListMoves(body, moves);
        }
    }
};

void b2World::SynchronizeContinuousFixturesJobs(b2Island& island)
{
    b2SynchronizeContinuousFixturesTask task;
    task.bodies = island.m_bodies;
    task.broadPhase = &m_contactManager.m_broadPhase;
    task.Schedule(&b2SynchronizeContinuousFixturesTask::Range, &task, island.m_bodyCount,
                  b2GetRuntimeSettings().jobOptions.syncContinuousFixturesPerJob);
    task.Complete();
    // A contact joins two bodies that may sit in different jobs: its flags are cleared here.
    for (int32_t i = 0; i < island.m_bodyCount; ++i)
    {
        b2Body* body = island.m_bodies[i];
        if (body->m_type != b2_dynamicBody)
            continue;
        for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
    }
    MergeFixtureMoves(task);
}

// A TOI island's position integration over ranges of its bodies: clamped velocities move
// the positions (without the linear velocity factor), and each body takes its new sweep,
// velocities and transform at once.
struct b2SolveContinuousIslandIntegrationPositionsTask : b2RangedTask
{
    b2Island* island = nullptr;
    float h = 0.0f;

    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2SolveContinuousIslandIntegrationPositionsTask& task =
            *static_cast<b2SolveContinuousIslandIntegrationPositionsTask*>(context);
        for (int32_t i = begin; i < end; ++i)
            task.island->IntegrateTOIBody(i, task.h);
    }
};

void b2World::IntegrateContinuousPositionsJobs(b2Island& island, const b2TimeStep& subStep)
{
    b2SolveContinuousIslandIntegrationPositionsTask task;
    task.island = &island;
    task.h = subStep.dt;
    task.Schedule(&b2SolveContinuousIslandIntegrationPositionsTask::Range, &task, island.m_bodyCount,
                  b2GetRuntimeSettings().jobOptions.islandSolverBodiesPerJob);
    task.Complete();
}

void b2World::SynchronizeFixturesJobs()
{
    if (m_nonStaticBodies.empty())
        return;
    b2SynchronizeFixturesTask task;
    task.bodies = m_nonStaticBodies.data();
    task.broadPhase = &m_contactManager.m_broadPhase;
    task.Schedule(&b2SynchronizeFixturesTask::Range, &task, static_cast<int32_t>(m_nonStaticBodies.size()),
                  b2GetRuntimeSettings().jobOptions.syncDiscreteFixturesPerJob);
    task.Complete();
    MergeFixtureMoves(task);
}

void b2World::MergeFixtureMoves(b2SynchronizeFixturesTask& task)
{
    using Move = b2SynchronizeFixturesTask::Move;
    b2BroadPhase& broadPhase = m_contactManager.m_broadPhase;
    if (!b2GetRuntimeSettings().jobOptions.useConsistencySorting)
    {
        for (const dynamic_array<Move>& moves : task.moves)
            for (const Move& move : moves)
                broadPhase.MoveProxy(move.proxyId, move.aabb, move.displacement);
        return;
    }
    dynamic_array<Move> merged(kMemTempAlloc);
    for (const dynamic_array<Move>& moves : task.moves)
        merged.insert(merged.end(), moves.begin(), moves.end());
    std::sort(merged.begin(), merged.end(), [](const Move& a, const Move& b) { return a.proxyId < b.proxyId; });
    for (const Move& move : merged)
        broadPhase.MoveProxy(move.proxyId, move.aabb, move.displacement);
}

// The trigger contacts to update again after the solve: enabled, with a sensor, with an
// awake body that is not static.
struct b2UpdateTriggerContactsTask : b2RangedTask
{
    b2Contact** contacts = nullptr;
    dynamic_array<b2Contact*> listed[kMaxBlockRangeJobs];

    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2UpdateTriggerContactsTask& task = *static_cast<b2UpdateTriggerContactsTask*>(context);
        dynamic_array<b2Contact*>& listed = task.listed[task.JobOf(begin)];
        listed.set_memory_label(kMemTempJobAlloc);
        listed.reserve(size_t(end - begin));
        for (int32_t i = begin; i < end; ++i)
        {
            b2Contact* c = task.contacts[i];
            const b2Fixture* fA = c->GetFixtureA();
            const b2Fixture* fB = c->GetFixtureB();
            if (!c->IsEnabled() || (!fA->IsSensor() && !fB->IsSensor()))
                continue;
            const b2Body* bA = fA->GetBody();
            const b2Body* bB = fB->GetBody();
            if ((bA->IsAwake() && bA->GetType() != b2_staticBody) || (bB->IsAwake() && bB->GetType() != b2_staticBody))
                listed.push_back(c);
        }
    }
};

void b2World::UpdateTriggerContactsJobs()
{
    b2ContactManager& cm = m_contactManager;
    if (cm.m_discreteContacts.empty() && cm.m_continuousContacts.empty())
        return;
    const int32_t perJob = b2GetRuntimeSettings().jobOptions.updateTriggerContactsPerJob;
    b2UpdateTriggerContactsTask tasks[2];
    dynamic_array<b2Contact*>* arrays[2] = {&cm.m_discreteContacts, &cm.m_continuousContacts};
    for (int i = 0; i < 2; ++i)
    {
        tasks[i].contacts = arrays[i]->data();
        tasks[i].Schedule(&b2UpdateTriggerContactsTask::Range, &tasks[i], static_cast<int32_t>(arrays[i]->size()),
                          perJob);
    }
    // Both lists are complete before any update can wake a body that the other one reads.
    tasks[0].Complete();
    tasks[1].Complete();
    for (b2UpdateTriggerContactsTask& task : tasks)
        for (const dynamic_array<b2Contact*>& listed : task.listed)
            for (b2Contact* c : listed)
                c->Update(cm.m_contactListener);
}

namespace
{
    void b2ClearBodyForces(void* context, int32_t begin, int32_t end)
    {
        b2Body** bodies = static_cast<b2Body**>(context);
        for (int32_t i = begin; i < end; ++i)
        {
            bodies[i]->m_force.SetZero();
            bodies[i]->m_torque = 0.0f;
        }
    }
} // namespace

// Zeroes the force and torque of a range of bodies.
struct b2ClearBodyForcesTask : b2RangedTask
{
};

void b2World::ClearBodyForcesJobs()
{
    const int32_t perJob = b2GetRuntimeSettings().jobOptions.clearBodyForcesPerJob;
    b2ClearBodyForcesTask tasks[2];
    tasks[0].Schedule(&b2ClearBodyForces, m_nonStaticBodies.data(), static_cast<int32_t>(m_nonStaticBodies.size()),
                      perJob);
    tasks[1].Schedule(&b2ClearBodyForces, m_staticBodies.data(), static_cast<int32_t>(m_staticBodies.size()), perJob);
    tasks[0].Complete();
    tasks[1].Complete();
}
