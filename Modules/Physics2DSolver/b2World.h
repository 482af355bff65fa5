#pragma once
// The world of one 2D physics scene: it owns all bodies, fixtures, joints and contacts, steps
// them and answers box and ray queries. Everything runs on the thread that steps it; calls that
// create or destroy while a step runs return null or do nothing.

#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2ContactManager.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"
#include "Modules/Physics2DSolver/b2TimeStep.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Island;
class b2Joint;

class b2World
{
  public:
    enum Flags : uint32_t
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004,
    };

    explicit b2World(const b2Vec2& gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }

    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);
    void DestroyJoint(b2Joint* joint);

    void Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    void ClearForces();

    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    b2Body* GetBodyList() { return m_bodyList; }
    b2Joint* GetJointList() { return m_jointList; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    int32_t GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }

    void SetGravity(const b2Vec2& gravity) { m_gravity = gravity; }
    b2Vec2 GetGravity() const { return m_gravity; }
    bool IsLocked() const { return (m_flags & e_locked) == e_locked; }
    void SetAutoClearForces(bool flag)
    {
        if (flag)
            m_flags |= e_clearForces;
        else
            m_flags &= ~e_clearForces;
    }
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }
    void SetWarmStarting(bool flag) { m_warmStarting = flag; }
    void SetContinuousPhysics(bool flag) { m_continuousPhysics = flag; }
    void SetSubStepping(bool flag) { m_subStepping = flag; }

    b2ContactManager& GetContactManager() { return m_contactManager; }
    const b2ContactManager& GetContactManager() const { return m_contactManager; }
    dynamic_array<b2Body*>& GetNonStaticBodies() { return m_nonStaticBodies; }
    dynamic_array<b2Body*>& GetStaticBodies() { return m_staticBodies; }
    b2StackAllocator& GetStackAllocator() { return m_stackAllocator; }
    b2BlockAllocator& GetBlockAllocator() { return m_blockAllocator; }

    // Internal: array bookkeeping shared with b2Body.
    void AddToBodyArray(b2Body* body, bool staticArray);
    void RemoveFromBodyArray(b2Body* body, bool staticArray);

    // One contact's time of impact (any thread; writes only that contact).
    static float ContactTimeOfImpact(b2Contact* contact, const struct b2TOIInput& input, float alpha0);

  private:
    friend class b2Body;
    friend class b2Fixture;
    friend class b2ContactManager;

    void Solve(const b2TimeStep& step);
    // The discrete solve as batches of islands on jobs (the job option "useMultithreading").
    void SolveDiscreteIslands(const b2TimeStep& step);
    // The continuous pass, serially or with its resets, impact search, fixture
    // synchronisation and large islands' position integration on jobs; both run
    // SolveContinuous, which takes the same TOI events in the same order either way.
    void SolveTOI(const b2TimeStep& step);
    void SolveTOIJobs(const b2TimeStep& step);
    void SolveContinuous(const b2TimeStep& step, bool jobs);
    void ResetContinuousState(bool jobs);
    bool PrepareContactTimeOfImpact(b2Contact* contact, struct b2TOIInput& input, float& alpha0);
    // The earliest impact of the continuous contacts, in array order; the job form computes
    // the times of impact on jobs.
    void FindMinimumContact(b2Contact*& minContact, float& minAlpha);
    void FindMinimumContactJobs(b2Contact*& minContact, float& minAlpha);
    void UpdateTriggerContacts();
    // The job forms of the world-wide passes (b2WorldJobs.cpp): jobs compute, and whatever
    // changes shared structures (broad-phase moves, contact updates with their callbacks)
    // happens afterwards on this thread in job order, so no result depends on the split.
    void SynchronizeFixturesJobs();
    void MergeFixtureMoves(struct b2SynchronizeFixturesTask& task);
    // After a TOI island's solve: its bodies lose the island flag, the dynamic ones' proxies
    // follow their sweeps, and their contacts lose the TOI and island flags.
    void SynchronizeContinuousFixturesJobs(b2Island& island);

  public:
    // The TOI island's position integration as a parallel-for, for islands larger than the
    // per-job minimum of bodies (b2Island::SolveTOI decides).
    void IntegrateContinuousPositionsJobs(b2Island& island, const b2TimeStep& subStep);

  private:
    void UpdateTriggerContactsJobs();
    void ClearBodyForcesJobs();

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    uint32_t m_flags;
    b2ContactManager m_contactManager;
    dynamic_array<b2Body*> m_nonStaticBodies;
    dynamic_array<b2Body*> m_staticBodies;
    b2DestructionListener* m_destructionListener;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    b2Vec2 m_gravity;
    bool m_allowSleep;
    float m_inv_dt0;
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_subStepping;
    bool m_stepComplete;
    int32_t m_solverBatchCount;

  public:
    // Batches the last job-path solve started; a statistic.
    int32_t GetSolverBatchCount() const { return m_solverBatchCount; }
};
