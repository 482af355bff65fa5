/*
 * Advances a 2D physics world step by step and owns its bodies, which are linked in a list and
 * also indexed in one of two arrays, static or non-static. Step sets the order: contacts of new
 * fixtures, narrow collision, the discrete island solve, the search for impacts within the step,
 * then forces and trigger contacts. The stages have a serial path and a job path, chosen by the
 * runtime settings. Both paths use the flags and island indices on bodies, contacts and joints as
 * scratch state, so these are reset before islands are built. Creating and destroying objects does
 * nothing while the world is locked.
 */
#include "Modules/Physics2DSolver/b2World.h"

#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2Island.h"
#include "Modules/Physics2DSolver/b2IslandDiscreteSolver.h"
#include "Modules/Physics2DSolver/b2Joint.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"

#include <memory>
#include <new>

b2World::b2World(const b2Vec2& gravity)
    : m_blockAllocator(kMemPhysics2D), m_stackAllocator(kMemPhysics2D), m_flags(e_clearForces),
      m_nonStaticBodies(kMemPhysics2D), m_staticBodies(kMemPhysics2D)
{
    // The manager keeps a pointer into this object, so the world has to stay at one address for as
    // long as the manager is used.
    m_contactManager.m_allocator = &m_blockAllocator;
    m_nonStaticBodies.reserve(1024);
    m_staticBodies.reserve(16);
    m_destructionListener = nullptr;
    m_bodyList = nullptr;
    m_jointList = nullptr;
    m_bodyCount = 0;
    m_jointCount = 0;
    m_gravity = gravity;
    m_allowSleep = true;
    // Zero means there is no previous step: the first Step gets a dtRatio of 0 * dt = 0, so its
    // warm-start impulses are scaled to nothing.
    m_inv_dt0 = 0.0f;
    m_warmStarting = true;
    m_continuousPhysics = true;
    m_subStepping = false;
    // Step runs the discrete solve only while this is true, so it has to start out true.
    m_stepComplete = true;
    m_solverBatchCount = 0;
}

b2World::~b2World()
{
    // Contacts and proxies go with the allocator; only the shapes own outside memory.
    b2Body* b = m_bodyList;
    while (b)
    {
        b2Body* bNext = b->m_next;
        b2Fixture* f = b->m_fixtureList;
        while (f)
        {
            b2Fixture* fNext = f->m_next;
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
            f = fNext;
        }
        b = bNext;
    }
}

// Turning sleep off wakes every listed body, because a sleeping body is not used as an island seed
// and could stay at rest indefinitely. Setting the value it already has wakes nobody.
void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    if (!m_allowSleep)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
            b->SetAwake(true);
    }
}

// The stored index lets RemoveFromBodyArray find the body without a search.
void b2World::AddToBodyArray(b2Body* body, bool staticArray)
{
    dynamic_array<b2Body*>& bodies = staticArray ? m_staticBodies : m_nonStaticBodies;
    body->m_arrayIndex = static_cast<int32_t>(bodies.size());
    bodies.push_back(body);
}

// Removes in constant time by moving the last body into the gap: taking index 1 out of five bodies
// puts the one from index 4 at 1. This changes the array order, and with it the order in which
// islands are seeded. The body must be in the array that staticArray selects, or its index would
// be applied to the wrong one.
void b2World::RemoveFromBodyArray(b2Body* body, bool staticArray)
{
    dynamic_array<b2Body*>& bodies = staticArray ? m_staticBodies : m_nonStaticBodies;
    int32_t index = body->m_arrayIndex;
    b2Body* last = bodies.back();
    bodies[index] = last;
    last->m_arrayIndex = index;
    bodies.pop_back();
    // Has to come last: when the body is itself the last element, the swap above has just written
    // its old index back.
    body->m_arrayIndex = -1;
}

// Returns null while the world is locked, so callers must check. The new body goes to the head of
// the list but to the end of its array, so the two run in opposite orders.
b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;
    void* mem = m_blockAllocator.Allocate(sizeof(b2Body));
    b2Body* b = new (mem) b2Body(def, this);
    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    // DestroyBody later picks the array by the body's m_type, so code that changes the type must
    // also move the body from one array to the other.
    AddToBodyArray(b, def->type == b2_staticBody);
    return b;
}

// Tears down from the outside in: joints, contacts, fixtures with their proxies, then the body's
// links and memory. Does nothing while the world is locked.
void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked())
        return;

    b2JointEdge* je = b->m_jointList;
    while (je)
    {
        b2JointEdge* je0 = je;
        // Advance before the joint is destroyed, because DestroyJoint clears the next pointer of
        // both its edges.
        je = je->next;
        // The listener is told first, while the joint is still linked to both bodies.
        if (m_destructionListener)
            m_destructionListener->SayGoodbye(je0->joint);
        DestroyJoint(je0->joint);
        b->m_jointList = je;
    }
    b->m_jointList = nullptr;

    // Contacts point at fixtures, so they go before the loop below frees those.
    b->DestroyContacts();

    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        b2Fixture* f0 = f;
        f = f->m_next;
        if (m_destructionListener)
            m_destructionListener->SayGoodbye(f0);
        // A proxy's user data leads queries and ray casts back to the fixture, so proxies leave
        // the broad phase before the fixture's memory is released.
        f0->DestroyProxies(&m_contactManager.m_broadPhase);
        f0->Destroy(&m_blockAllocator);
        f0->~b2Fixture();
        m_blockAllocator.Free(f0, sizeof(b2Fixture));
        // Keeps the body's list and count right between rounds, so a listener called for the next
        // fixture does not reach a freed one through the body.
        b->m_fixtureList = f;
        b->m_fixtureCount -= 1;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;
    RemoveFromBodyArray(b, b->m_type == b2_staticBody);
    --m_bodyCount;
    // The body was built with placement new in block allocator memory, so its destructor is called
    // by hand and the block is returned with the size it was allocated with.
    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

// Takes the joint out of three lists: the world's, and the edge list of each of its two bodies.
// Does nothing while the world is locked.
void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked())
        return;
    bool collideConnected = j->m_collideConnected;

    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    // Sleeping bodies may have been held in place by this joint, so both must be simulated again.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    if (j->m_edgeA.prev)
        j->m_edgeA.prev->next = j->m_edgeA.next;
    if (j->m_edgeA.next)
        j->m_edgeA.next->prev = j->m_edgeA.prev;
    // The head test reads m_edgeA.next, so the edge's own pointers are cleared only after it.
    if (&j->m_edgeA == bodyA->m_jointList)
        bodyA->m_jointList = j->m_edgeA.next;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = nullptr;

    if (j->m_edgeB.prev)
        j->m_edgeB.prev->next = j->m_edgeB.next;
    if (j->m_edgeB.next)
        j->m_edgeB.next->prev = j->m_edgeB.prev;
    if (&j->m_edgeB == bodyB->m_jointList)
        bodyB->m_jointList = j->m_edgeB.next;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = nullptr;

    // No joint type is built, so no joint record is ever allocated by the world: the owner
    // of the record releases it.
    --m_jointCount;

    // The joint kept its two bodies from colliding, so contacts between them must have their
    // filtering decided again. Walking bodyB's list is enough, since a contact has an edge in the
    // list of each of its bodies.
    if (!collideConnected)
    {
        for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
        {
            if (edge->other == bodyA)
                edge->contact->FlagForFiltering();
        }
    }
}

// Serial discrete solve. Each awake, active, non-static body that no island has taken yet seeds a
// depth-first search over its neighbours, and the resulting island is solved before the next one
// is searched for.
void b2World::Solve(const b2TimeStep& step)
{
    b2ContactManager& cm = m_contactManager;
    int32_t contactCapacity = static_cast<int32_t>(cm.m_discreteContacts.size() + cm.m_continuousContacts.size());
    b2Island island(m_bodyCount, contactCapacity, m_jointCount, &m_stackAllocator, cm.m_contactListener, this);

    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= ~(b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
    for (b2Contact* c = cm.m_contactList; c; c = c->m_next)
        c->m_flags &= ~b2Contact::e_islandFlag;
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    // One entry per body is enough as long as a body is flagged when it is pushed, as the seed is
    // below, so that it is not pushed twice.
    int32_t stackSize = m_bodyCount;
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * sizeof(b2Body*)));
    for (size_t seedIndex = 0; seedIndex < m_nonStaticBodies.size(); ++seedIndex)
    {
        b2Body* seed = m_nonStaticBodies[seedIndex];
        const uint16_t mask = b2Body::e_islandFlag | b2Body::e_awakeFlag | b2Body::e_activeFlag;
        // One comparison checks three things: awake and active are set, and the island flag is
        // clear, so a body already solved in an earlier island is passed over.
        if ((seed->m_flags & mask) != (b2Body::e_awakeFlag | b2Body::e_activeFlag))
            continue;

        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            // A static body joins the island but the search does not go on through it. Otherwise
            // the ground would merge everything resting on it into one huge island.
            if (b->m_type == b2_staticBody)
                continue;
            // A sleeping body reached from an awake one is woken, as it is about to be solved with
            // it.
            b->m_flags |= b2Body::e_awakeFlag;
            stackCount = b2GrowIsland(b, stack, stackCount, island);
        }

        island.PrepareIndices();
        island.Solve(step, m_gravity, m_allowSleep);

        // Static bodies give their flag back so that later islands can include them too. The
        // others keep it, which stops them from seeding again and marks them for the fixture
        // update after the loop.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            b->m_islandIndex = -1;
            if (b->m_type == b2_staticBody)
                b->m_flags &= ~b2Body::e_islandFlag;
        }
    }
    // The island was given the same stack allocator earlier, so this later block has to go back
    // before the island is destroyed.
    m_stackAllocator.Free(stack);

    for (size_t i = 0; i < m_nonStaticBodies.size(); ++i)
    {
        b2Body* b = m_nonStaticBodies[i];
        // A body without the flag was in no island, so this solve did not move it and its proxies
        // can stay as they are.
        if (b->m_flags & b2Body::e_islandFlag)
            b->SynchronizeFixtures();
    }
    // Runs after the proxies have moved, so that new overlaps are found at the new positions.
    cm.FindNewContacts();
}

namespace
{
    // Job callback for the half-open range from begin to end; the context is the pointer array
    // itself. The ranges do not overlap, so no two jobs write the same body.
    void ClearBodyIslandFlags(void* context, int32_t begin, int32_t end)
    {
        b2Body** bodies = static_cast<b2Body**>(context);
        for (int32_t i = begin; i < end; ++i)
            bodies[i]->m_flags &= 0xFEFE;
    }

    void ClearContactIslandFlags(void* context, int32_t begin, int32_t end)
    {
        b2Contact** contacts = static_cast<b2Contact**>(context);
        for (int32_t i = begin; i < end; ++i)
            contacts[i]->m_flags &= ~b2Contact::e_islandFlag;
    }
} // namespace

// Discrete solve with jobs. The search for islands stays on this thread and packs them into
// batches; each batch gets a solver working on its own slice of the shared scratch arrays. Results
// are reported once every solver has finished.
void b2World::SolveDiscreteIslands(const b2TimeStep& step)
{
    b2ContactManager& cm = m_contactManager;
    const b2JobOptions& options = b2GetRuntimeSettings().jobOptions;

    b2ClearBodyIslandFlagsTask bodyClears[2];
    b2ClearContactIslandFlagsTask contactClears[2];
    bodyClears[0].Schedule(&ClearBodyIslandFlags, m_nonStaticBodies.data(),
                           static_cast<int32_t>(m_nonStaticBodies.size()), options.clearFlagsPerJob);
    bodyClears[1].Schedule(&ClearBodyIslandFlags, m_staticBodies.data(), static_cast<int32_t>(m_staticBodies.size()),
                           options.clearFlagsPerJob);
    contactClears[0].Schedule(&ClearContactIslandFlags, cm.m_discreteContacts.data(),
                              static_cast<int32_t>(cm.m_discreteContacts.size()), options.clearFlagsPerJob);
    contactClears[1].Schedule(&ClearContactIslandFlags, cm.m_continuousContacts.data(),
                              static_cast<int32_t>(cm.m_continuousContacts.size()), options.clearFlagsPerJob);
    // Joints have no array to split, so this thread resets them while the jobs run on bodies and
    // contacts.
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;
    // The search below reads and sets the same flags, so the resets must be finished before it
    // starts.
    for (b2ClearBodyIslandFlagsTask& clear : bodyClears)
        clear.Complete();
    for (b2ClearContactIslandFlagsTask& clear : contactClears)
        clear.Complete();

    m_solverBatchCount = 0;
    const int32_t B = m_bodyCount;
    const int32_t J = m_jointCount;
    const int32_t C = static_cast<int32_t>(cm.m_discreteContacts.size() + cm.m_continuousContacts.size());
    // A static body takes a slot in each batch that touches it, so B slots may be too few. Three
    // boxes on one ground, each in its own batch, need 3 + 3 = 6 slots while B is 4. An extra slot
    // comes with a contact or joint, and here the three contacts raise the room to 7.
    const int32_t slots = B + J + C;
    auto scratch = std::make_unique<b2StackAllocator>(kMemPhysics2D, kMemTempJobAlloc);
    b2Body** bodies = static_cast<b2Body**>(scratch->Allocate(slots * sizeof(b2Body*)));
    b2Contact** contacts = static_cast<b2Contact**>(scratch->Allocate(C * sizeof(b2Contact*)));
    b2Joint** joints = static_cast<b2Joint**>(scratch->Allocate(J * sizeof(b2Joint*)));
    b2Velocity* velocities = static_cast<b2Velocity*>(scratch->Allocate(slots * sizeof(b2Velocity)));
    b2Position* positions = static_cast<b2Position*>(scratch->Allocate(slots * sizeof(b2Position)));
    b2Body** stack = static_cast<b2Body**>(scratch->Allocate(B * sizeof(b2Body*)));

    dynamic_array<b2IslandDiscreteSolver*> solvers(kMemTempAlloc);
    int32_t bodyStart = 0, contactStart = 0, jointStart = 0;
    int32_t k = 0, c = 0, j = 0;
    // A small world's islands are solved on this thread as they are found: handing them to
    // workers costs more than their solve, as it does for its passes.
    const bool solveHere = slots < b2GetRuntimeSettings().minItemsToSpread;
    // Hands the current slices to a new solver, moves the starts past them and zeroes the
    // counters. Positions and velocities are offset by bodyStart as well, so slot i means the same
    // body in all three arrays.
    auto closeBatch = [&]()
    {
        b2IslandDiscreteSolver* solver = KOLVI_NEW(b2IslandDiscreteSolver, kMemTempJobAlloc)(
            k, c, j, bodies + bodyStart, contacts + contactStart, joints + jointStart, positions + bodyStart,
            velocities + bodyStart, step, this);
        solver->ScheduleJobs(solveHere);
        solvers.push_back(solver);
        ++m_solverBatchCount;
        bodyStart += k;
        contactStart += c;
        jointStart += j;
        k = c = j = 0;
    };

    // Receives what b2GrowIsland finds and writes it straight into the batch's slices. It counts
    // through pointers to c and j, so a second island in the batch continues behind the first.
    struct BatchSink final : b2IslandSink
    {
        void AddContact(b2Contact* contact) override { contacts[(*count)++] = contact; }
        void AddJoint(b2Joint* joint) override { joints[(*jointCount)++] = joint; }
        b2Contact** contacts;
        int32_t* count;
        b2Joint** joints;
        int32_t* jointCount;
    };

    dynamic_array<b2Body*> islandStatics(kMemTempAlloc);
    for (size_t seedIndex = 0; seedIndex < m_nonStaticBodies.size(); ++seedIndex)
    {
        b2Body* seed = m_nonStaticBodies[seedIndex];
        const uint16_t mask = b2Body::e_islandFlag | b2Body::e_awakeFlag | b2Body::e_activeFlag;
        if ((seed->m_flags & mask) != (b2Body::e_awakeFlag | b2Body::e_activeFlag))
            continue;

        BatchSink sink;
        sink.contacts = contacts + contactStart;
        sink.count = &c;
        sink.joints = joints + jointStart;
        sink.jointCount = &j;
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;
        islandStatics.clear();
        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            if (b->m_type == b2_staticBody)
            {
                // A static body an earlier island of this batch took keeps its slot.
                if (b->m_islandIndex == -1)
                {
                    // The index is relative to the batch, not to the whole array: with bodyStart
                    // 10 and k 3 the body is stored at bodies[13] and gets index 3.
                    b->m_islandIndex = k;
                    bodies[bodyStart + k++] = b;
                }
                // Listed even when the slot was already there, because its flag has to be cleared
                // after this island as well.
                islandStatics.push_back(b);
                continue;
            }
            b->m_islandIndex = k;
            bodies[bodyStart + k++] = b;
            b->m_flags |= b2Body::e_awakeFlag;
            stackCount = b2GrowIsland(b, stack, stackCount, sink);
        }
        // Later islands, of this batch or the next, may take the static bodies of this one
        // again: all of them, also those that kept an earlier island's slot (one left flagged
        // would be missing from the next batch, its contacts pointing at no slot).
        for (b2Body* b : islandStatics)
            b->m_flags &= ~b2Body::e_islandFlag;
        // Widened to 64 bits before multiplying, so large counts times large scales do not
        // overflow. The cost is tested only after a whole island, which is never split: with a
        // threshold of 100, islands costing 60, 50 and 30 give one batch of 110 and leave 30 for
        // the next.
        int64_t cost = int64_t(k) * options.islandSolverBodyCostScale +
                       int64_t(c) * options.islandSolverContactCostScale +
                       int64_t(j) * options.islandSolverJointCostScale;
        if (cost >= options.islandSolverCostThreshold)
            closeBatch();
    }
    // Closes the last batch, which stayed under the threshold. Testing k is enough, since every
    // island holds at least its seed.
    if (k > 0)
        closeBatch();

    // Only the search used this block, and it was allocated last, so it can go first. The arrays
    // below belong to running solvers until their fences complete, and are then freed in reverse
    // order of allocation.
    scratch->Free(stack);
    for (b2IslandDiscreteSolver* solver : solvers)
        CompleteFence(solver->GetFinalFence());
    scratch->Free(positions);
    scratch->Free(velocities);
    scratch->Free(joints);
    scratch->Free(contacts);
    scratch->Free(bodies);

    // Listeners are called on this thread and in batch order, so the order of the callbacks does
    // not depend on which job finished first.
    for (b2IslandDiscreteSolver* solver : solvers)
    {
        solver->ReportPostSolve(cm.m_contactListener);
        KOLVI_DELETE(solver, kMemTempJobAlloc);
    }

    // Proxies are brought up to date before the search for contacts, which relies on them.
    SynchronizeFixturesJobs();
    cm.FindNewContactsJobs(options.useConsistencySorting);
}

// Whether the contact needs its time of impact: not a sensor pair, a body active and one a
// bullet. Brings both sweeps to the larger start fraction (only forward) and fills the input.
bool b2World::PrepareContactTimeOfImpact(b2Contact* c, b2TOIInput& input, float& alpha0)
{
    b2Fixture* fA = c->GetFixtureA();
    b2Fixture* fB = c->GetFixtureB();
    if (fA->IsSensor() || fB->IsSensor())
        return false;
    b2Body* bA = fA->m_body;
    b2Body* bB = fB->m_body;
    bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
    bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
    if (!activeA && !activeB)
        return false;
    // Pairs without a bullet are left to the discrete solve.
    if (!bA->IsBullet() && !bB->IsBullet())
        return false;
    // Both sweeps must start at the same moment to be compared. With A at 0.2 and B at 0.5, A is
    // advanced to 0.5 and the search covers the rest of the step from there. The advance is made
    // on the body itself, so later contacts of that body see it.
    alpha0 = bA->m_sweep.alpha0;
    if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
    {
        alpha0 = bB->m_sweep.alpha0;
        bA->m_sweep.Advance(alpha0);
    }
    else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
    {
        alpha0 = bA->m_sweep.alpha0;
        bB->m_sweep.Advance(alpha0);
    }
    input.proxyA.Set(fA->GetShape(), c->GetChildIndexA());
    input.proxyB.Set(fB->GetShape(), c->GetChildIndexB());
    input.sweepA = bA->m_sweep;
    input.sweepB = bB->m_sweep;
    input.tMax = 1.0f;
    return true;
}

// The contact's fraction of impact from its prepared input, cached in the contact.
float b2World::ContactTimeOfImpact(b2Contact* c, const b2TOIInput& input, float alpha0)
{
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    // output.t is a fraction of the remaining interval, not of the step: alpha0 0.5 and t 0.4 give
    // 0.5 + 0.5 * 0.4 = 0.7. Any state other than touching counts as no impact, which is 1.
    const float alpha = output.state == b2_toiTouching ? b2Min(alpha0 + (1.0f - alpha0) * output.t, 1.0f) : 1.0f;
    // The cached value holds until SolveContinuous clears the flag, which it does when one of the
    // bodies has been moved by a sub-step.
    c->m_toi = alpha;
    c->m_flags |= b2Contact::e_toiFlag;
    return alpha;
}

namespace
{
    struct b2PendingImpact
    {
        b2Contact* contact;
        b2TOIInput input;
        float alpha0;
    };

    // The search for the earliest impact among the continuous contacts with jobs computing the
    // times of impact. The sweeps are brought forward on this thread first, in array order, each
    // contact taking a copy of its two sweeps as they stand at its turn, as the serial search does
    // them: so no job writes a sweep that another job reads, and the results do not depend on how
    // the contacts are split.
    struct b2FindMinimumContactTask : b2RangedTask
    {
        b2PendingImpact* pending = nullptr;

        // Writes nothing but the cached result of its own contacts. A contact is in the pending
        // list at most once, so jobs do not meet.
        static void Range(void* context, int32_t begin, int32_t end)
        {
            b2FindMinimumContactTask& task = *static_cast<b2FindMinimumContactTask*>(context);
            for (int32_t i = begin; i < end; ++i)
            {
                b2PendingImpact& p = task.pending[i];
                b2World::ContactTimeOfImpact(p.contact, p.input, p.alpha0);
            }
        }
    };
} // namespace

// Works in three passes: prepare inputs here, compute impacts in jobs, pick the smallest here. The
// caller sets minContact to null and minAlpha to 1, and both stay so when nothing hits earlier.
void b2World::FindMinimumContactJobs(b2Contact*& minContact, float& minAlpha)
{
    dynamic_array<b2Contact*>& continuous = m_contactManager.m_continuousContacts;
    dynamic_array<b2PendingImpact> pending(kMemTempAlloc);
    for (size_t i = 0; i < continuous.size(); ++i)
    {
        b2Contact* c = continuous[i];
        c->m_islandIndexA = -1;
        c->m_islandIndexB = -1;
        if (!c->IsEnabled() || c->m_toiCount > b2_maxSubSteps || (c->m_flags & b2Contact::e_toiFlag))
            continue;
        b2PendingImpact p;
        p.contact = c;
        if (PrepareContactTimeOfImpact(c, p.input, p.alpha0))
            pending.push_back(p);
    }
    b2FindMinimumContactTask task;
    // Taken after the last push_back, since growing the array may move its storage.
    task.pending = pending.data();
    task.Schedule(&b2FindMinimumContactTask::Range, &task, static_cast<int32_t>(pending.size()),
                  b2GetRuntimeSettings().jobOptions.findNearestContactsPerJob);
    task.Complete();
    // The earliest in array order wins ties, as in the serial search.
    for (size_t i = 0; i < continuous.size(); ++i)
    {
        b2Contact* c = continuous[i];
        // A contact that the preparation turned down has no flag, so its m_toi is not a result of
        // this search and must not take part.
        if (!c->IsEnabled() || c->m_toiCount > b2_maxSubSteps || !(c->m_flags & b2Contact::e_toiFlag))
            continue;
        if (c->m_toi < minAlpha)
        {
            minContact = c;
            minAlpha = c->m_toi;
        }
    }
}

namespace
{
    // Setting alpha0 to zero makes the sweep cover the whole step again.
    void b2ResetContinuousBody(b2Body* b)
    {
        b->m_flags &= ~b2Body::e_islandFlag;
        b->m_sweep.alpha0 = 0.0f;
        b->m_islandIndex = -1;
    }

    // Drops the cached impact and gives the contact a fresh allowance of sub-steps.
    void b2ResetContinuousContact(b2Contact* c)
    {
        c->m_islandIndexA = -1;
        c->m_islandIndexB = -1;
        c->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        c->m_toiCount = 0;
        c->m_toi = 1.0f;
    }
} // namespace

// The continuous state's reset at the start of a job-based pass.
struct b2ClearContinuousBodyIslandFlagsTask : b2ClearContinuousFlagsTask
{
    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2Body** bodies = static_cast<b2Body**>(context);
        for (int32_t i = begin; i < end; ++i)
        {
            // The start-asleep flag goes too, as in the discrete job path's reset.
            bodies[i]->m_flags &= 0xFEFE;
            b2ResetContinuousBody(bodies[i]);
        }
    }
};

struct b2ClearContinuousContactIslandFlagsTask : b2ClearContinuousFlagsTask
{
    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2Contact** contacts = static_cast<b2Contact**>(context);
        for (int32_t i = begin; i < end; ++i)
            b2ResetContinuousContact(contacts[i]);
    }
};

// Runs only when the previous step was completed; an unfinished sub-stepped step keeps its state.
// The serial path walks the body list and the job path walks the two arrays, which together hold
// the same bodies.
void b2World::ResetContinuousState(bool jobs)
{
    dynamic_array<b2Contact*>& continuous = m_contactManager.m_continuousContacts;
    if (!jobs)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
            b2ResetContinuousBody(b);
        for (size_t i = 0; i < continuous.size(); ++i)
            b2ResetContinuousContact(continuous[i]);
        return;
    }
    const int32_t perJob = b2GetRuntimeSettings().jobOptions.clearFlagsPerJob;
    b2ClearContinuousBodyIslandFlagsTask bodyClears[2];
    b2ClearContinuousContactIslandFlagsTask contactClear;
    bodyClears[0].Schedule(&b2ClearContinuousBodyIslandFlagsTask::Range, m_nonStaticBodies.data(),
                           static_cast<int32_t>(m_nonStaticBodies.size()), perJob);
    bodyClears[1].Schedule(&b2ClearContinuousBodyIslandFlagsTask::Range, m_staticBodies.data(),
                           static_cast<int32_t>(m_staticBodies.size()), perJob);
    contactClear.Schedule(&b2ClearContinuousContactIslandFlagsTask::Range, continuous.data(),
                          static_cast<int32_t>(continuous.size()), perJob);
    // The tasks live in this stack frame and the impact search reads what they reset, so they must
    // finish before returning.
    bodyClears[0].Complete();
    bodyClears[1].Complete();
    contactClear.Complete();
}

// Serial search that computes missing impacts as it meets them. Preparing a contact may advance
// its bodies' sweeps, so array order affects what later contacts see.
void b2World::FindMinimumContact(b2Contact*& minContact, float& minAlpha)
{
    dynamic_array<b2Contact*>& continuous = m_contactManager.m_continuousContacts;
    for (size_t i = 0; i < continuous.size(); ++i)
    {
        b2Contact* c = continuous[i];
        c->m_islandIndexA = -1;
        c->m_islandIndexB = -1;
        if (!c->IsEnabled())
            continue;
        // The count rises with every attempt and the test is strictly greater: with a limit of 8,
        // counts 0 to 8 pass, so a contact gets nine attempts. This keeps one pair from holding up
        // the step forever.
        if (c->m_toiCount > b2_maxSubSteps)
            continue;

        float alpha = 1.0f;
        if (c->m_flags & b2Contact::e_toiFlag)
        {
            alpha = c->m_toi;
        }
        else
        {
            b2TOIInput input;
            float alpha0 = 0.0f;
            if (!PrepareContactTimeOfImpact(c, input, alpha0))
                continue;
            alpha = ContactTimeOfImpact(c, input, alpha0);
        }
        if (alpha < minAlpha)
        {
            minContact = c;
            minAlpha = alpha;
        }
    }
}

void b2World::SolveTOI(const b2TimeStep& step)
{
    SolveContinuous(step, false);
}

void b2World::SolveTOIJobs(const b2TimeStep& step)
{
    SolveContinuous(step, true);
}

// Repeatedly takes the earliest impact left in the step, moves its two bodies to that moment,
// solves a small island around them for the remaining time, and searches again. It ends when no
// impact is left, or after one impact when sub-stepping is on.
void b2World::SolveContinuous(const b2TimeStep& step, bool jobs)
{
    b2ContactManager& cm = m_contactManager;
    // The joint capacity is zero: joints take no part in these sub-steps.
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, cm.m_contactListener, this);
    dynamic_array<b2Contact*>& continuous = cm.m_continuousContacts;

    if (m_stepComplete)
        ResetContinuousState(jobs);

    for (;;)
    {
        if (continuous.empty())
        {
            m_stepComplete = true;
            break;
        }

        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        if (jobs)
            FindMinimumContactJobs(minContact, minAlpha);
        else
            FindMinimumContact(minContact, minAlpha);

        // An impact within ten epsilons of the end counts as none. This also keeps 1 - minAlpha
        // above zero, so the division for inv_dt below stays finite.
        if (minContact == nullptr || 1.0f - 10.0f * b2_epsilon < minAlpha)
        {
            m_stepComplete = true;
            break;
        }

        b2Fixture* fA = minContact->GetFixtureA();
        b2Fixture* fB = minContact->GetFixtureB();
        b2Body* bA = fA->m_body;
        b2Body* bB = fB->m_body;
        // Kept so that both bodies can be put back if the contact turns out not to touch at the
        // impact pose.
        b2Sweep backup1 = bA->m_sweep;
        b2Sweep backup2 = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);

        // Works out the contact anew at the advanced pose. The cached impact is then used up, and
        // the attempt is counted whether it succeeds or not.
        minContact->Update(cm.m_contactListener);
        minContact->m_flags &= ~b2Contact::e_toiFlag;
        ++minContact->m_toiCount;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Disabling the contact keeps the next search from picking it again at once. The
            // transforms are rebuilt because Advance had moved them along with the sweeps.
            minContact->SetEnabled(false);
            bA->m_sweep = backup1;
            bB->m_sweep = backup2;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }

        bA->WakeForContact();
        bB->WakeForContact();

        island.Clear();
        // These two go in first, so they take slots 0 and 1, the indices passed to island.SolveTOI
        // below.
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        b2Body* bodies[2] = {bA, bB};
        for (int32_t i = 0; i < 2; ++i)
        {
            b2Body* body = bodies[i];
            if (body->m_type != b2_dynamicBody)
                continue;
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            {
                // A full island is not an error: the remaining contacts are simply left out of
                // this sub-step.
                if (island.m_bodyCount == island.m_bodyCapacity)
                    break;
                if (island.m_contactCount == island.m_contactCapacity)
                    break;
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                b2Body* other = ce->other;
                // Two dynamic bodies, neither of them a bullet, are not held apart here.
                if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;

                b2Sweep backup = other->m_sweep;
                // A body already in the island stands at minAlpha, so only newcomers are advanced.
                // If the contact fails the test below, the newcomer's sweep and transform are
                // restored.
                if ((other->m_flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);
                contact->Update(cm.m_contactListener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }
                contact->m_flags |= b2Contact::e_islandFlag;
                island.Add(contact);
                // The contact is added either way, but a body already in the island must not be
                // added twice.
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                other->m_flags |= b2Body::e_islandFlag;
                if (other->m_type != b2_staticBody)
                {
                    other->m_flags |= b2Body::e_awakeFlag;
                    other->m_sleepTime = 0.0f;
                }
                island.Add(other);
            }
        }

        b2TimeStep subStep;
        // Only the time after the impact is left to simulate: a step of 0.02 with minAlpha 0.75
        // leaves 0.005, so inv_dt is 200.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.PrepareIndices();
        island.SolveTOI(subStep, 0, 1);

        if (jobs)
        {
            SynchronizeContinuousFixturesJobs(island);
            cm.FindNewContactsJobs(b2GetRuntimeSettings().jobOptions.useConsistencySorting);
        }
        else
        {
            // The island's bodies give back their flags for the next round. A dynamic body has
            // moved, so the cached impacts of all its contacts are dropped and will be computed
            // again.
            for (int32_t i = 0; i < island.m_bodyCount; ++i)
            {
                b2Body* body = island.m_bodies[i];
                body->m_flags &= ~b2Body::e_islandFlag;
                if (body->m_type != b2_dynamicBody)
                    continue;
                body->SynchronizeFixtures();
                for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                    ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            }
            // The moved bodies may have met new partners, which have to be known before the next
            // search.
            cm.FindNewContacts();
        }

        // Leaves after a single impact. With m_stepComplete false, the next Step skips the
        // discrete solve and carries on with the remaining impacts.
        if (m_subStepping)
        {
            m_stepComplete = false;
            break;
        }
    }
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body; body = body->GetNext())
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

// Refreshes sensor pairs after the solvers, so they reflect where the bodies ended up. A pair in
// which neither body is both awake and non-static is skipped.
void b2World::UpdateTriggerContacts()
{
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
    {
        if (!c->IsEnabled())
            continue;
        b2Fixture* fA = c->GetFixtureA();
        b2Fixture* fB = c->GetFixtureB();
        if (!fA->IsSensor() && !fB->IsSensor())
            continue;
        b2Body* bA = fA->GetBody();
        b2Body* bB = fB->GetBody();
        bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
        bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
        if (!activeA && !activeB)
            continue;
        c->Update(m_contactManager.m_contactListener);
    }
}

// With dt zero the collision and trigger updates still run, but nothing is solved or moved.
void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    const b2JobOptions& jobOptions = b2GetRuntimeSettings().jobOptions;
    // Fixtures added since the last step need their contacts created before the collision pass,
    // and this is done before the lock is set.
    if (m_flags & e_newFixture)
    {
        if (jobOptions.useMultithreading)
            m_contactManager.FindNewContactsJobs(jobOptions.useConsistencySorting);
        else
            m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }
    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // After a step with dt 0.02 the stored inverse is 50, so a step of 0.04 gets a ratio of 2 and
    // its warm-start impulses are doubled.
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;

    if (b2GetRuntimeSettings().jobOptions.useMultithreading)
    {
        m_contactManager.CollideJobs();
    }
    else
    {
        m_contactManager.Collide(m_contactManager.m_discreteContacts);
        m_contactManager.Collide(m_contactManager.m_continuousContacts);
    }

    // Skipped while a sub-stepped step is unfinished, because its discrete part has already been
    // solved.
    if (m_stepComplete && step.dt > 0.0f)
    {
        if (b2GetRuntimeSettings().jobOptions.useMultithreading)
            SolveDiscreteIslands(step);
        else
            Solve(step);
    }
    if (m_continuousPhysics && step.dt > 0.0f)
    {
        if (jobOptions.useMultithreading)
            SolveTOIJobs(step);
        else
            SolveTOI(step);
    }
    // A step of zero length keeps the old inverse, so the next ratio still refers to the last step
    // that moved time forward.
    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;
    if (jobOptions.useMultithreading)
    {
        // Done after both solvers, which may still need the forces. Without the flag, forces carry
        // over to the next Step until ClearForces is called.
        if (m_flags & e_clearForces)
            ClearBodyForcesJobs();
        UpdateTriggerContactsJobs();
    }
    else
    {
        if (m_flags & e_clearForces)
            ClearForces();
        UpdateTriggerContacts();
    }

    m_flags &= ~e_locked;
}

namespace
{
    // Turns a proxy id from the broad phase into its fixture and hands the callback's answer back.
    // A fixture with several child shapes has a proxy for each, so it can be reported more than
    // once.
    struct WorldQueryWrapper
    {
        bool QueryCallback(int32_t proxyId)
        {
            b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
            return callback->ReportFixture(proxy->fixture);
        }
        const b2BroadPhase* broadPhase;
        b2QueryCallback* callback;
    };

    // Passes on the proxy itself, so the callback can tell which child shape was found.
    struct WorldProxyQueryWrapper
    {
        bool QueryCallback(int32_t proxyId)
        {
            b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
            return callback->ReportProxy(proxy);
        }
        const b2BroadPhase* broadPhase;
        b2QueryProxyCallback* callback;
    };

    struct WorldRayCastWrapper
    {
        float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
        {
            b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
            b2Fixture* fixture = proxy->fixture;
            b2RayCastOutput output;
            // The broad phase tests just the boxes, so the shape itself is tested here. For a ray
            // from (0, 0) to (10, 0), a hit at fraction 0.3 gives the point (3, 0).
            if (fixture->RayCast(&output, input, proxy->childIndex))
            {
                float fraction = output.fraction;
                b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
                return callback->ReportFixture(fixture, point, output.normal, fraction);
            }
            // On a miss the current limit is returned unchanged, so the ray is neither shortened
            // nor stopped.
            return input.maxFraction;
        }
        const b2BroadPhase* broadPhase;
        b2RayCastCallback* callback;
    };
} // namespace

// Tests the boxes of the proxies, not the shapes, so a reported fixture need not actually overlap
// the area.
void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    WorldQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    WorldProxyQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    WorldRayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    // A limit of 1 ends the ray exactly at point2; fractions given to the callback are measured
    // from point1.
    input.maxFraction = 1.0f;
    input.p1 = point1;
    input.p2 = point2;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}
