#include "Modules/Physics2DSolver/b2IslandDiscreteSolver.h"

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Island.h"
#include "Modules/Physics2DSolver/b2Joint.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"

b2BatchTask::b2BatchTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs)
    : m_jobs(jobs), m_world(solver->GetWorld()), m_solver(solver)
{
}

const JobFence& b2BatchTask::Schedule(const JobFence& depends)
{
    if (!ShouldRun())
        return depends;
    m_jobs->ScheduleJob(m_fence, &b2BatchTask::RunSingle, this, depends);
    return m_fence;
}

void b2BatchTask::RunSingle(void* data)
{
    static_cast<b2BatchTask*>(data)->RunAll();
}

b2BatchRangedTask::b2BatchRangedTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs, int32_t minItemsPerJob)
    : b2BatchTask(solver, jobs), m_minItemsPerJob(minItemsPerJob)
{
}

bool b2BatchRangedTask::WorthSplitting() const
{
    // A stage split into jobs hands the batch's data from worker to worker (and from cache to
    // cache) at each stage, and the ranges round up (60 items at a minimum of 50 make two jobs
    // of 30). Other batches keep the workers busy meanwhile, so a stage gains from jobs of its
    // own only when it has a full minimum for every worker.
    const int64_t workers = JobQueue::GetWorkerThreadCount();
    const int64_t minimum = m_minItemsPerJob > 1 ? m_minItemsPerJob : 1;
    return workers > 0 && int64_t(GetItemCount()) >= workers * minimum;
}

const JobFence& b2BatchRangedTask::Schedule(const JobFence& depends)
{
    const int32_t count = GetItemCount();
    if (count < 1 || !ShouldRun())
        return depends;
    m_jobCount = ConfigureBlockRangesWithMinIndicesPerJob(m_ranges, count, m_minItemsPerJob);
    if (m_jobCount < 1)
        return depends;
    m_jobs->ScheduleJobForEach(m_fence, &b2BatchRangedTask::RunBlock, this, static_cast<unsigned>(m_jobCount), nullptr,
                               depends);
    return m_fence;
}

void b2BatchRangedTask::RunBlock(void* data, unsigned index)
{
    b2BatchRangedTask* task = static_cast<b2BatchRangedTask*>(data);
    const BlockRange& range = task->m_ranges[index];
    task->RunRange(static_cast<int32_t>(range.startIndex), static_cast<int32_t>(range.startIndex + range.rangeSize));
}

namespace
{
    int32_t b2BodiesPerJob()
    {
        return b2GetRuntimeSettings().jobOptions.islandSolverBodiesPerJob;
    }
    int32_t b2ContactsPerJob()
    {
        return b2GetRuntimeSettings().jobOptions.islandSolverContactsPerJob;
    }
} // namespace

// A ranged stage over the batch's bodies or contacts.
class b2BatchBodyRangedTask : public b2BatchRangedTask
{
  public:
    b2BatchBodyRangedTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs)
        : b2BatchRangedTask(solver, jobs, b2BodiesPerJob()), m_batch(solver->GetBatch())
    {
    }
    int32_t GetItemCount() const override { return m_batch.bodyCount; }

  protected:
    b2DiscreteBatch& m_batch;
};

class b2BatchContactRangedTask : public b2BatchRangedTask
{
  public:
    b2BatchContactRangedTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs)
        : b2BatchRangedTask(solver, jobs, b2ContactsPerJob()), m_batch(solver->GetBatch())
    {
    }
    int32_t GetItemCount() const override { return m_batch.contactCount; }

  protected:
    b2DiscreteBatch& m_batch;
};

// A single-job stage.
class b2BatchSingleTask : public b2BatchTask
{
  public:
    b2BatchSingleTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs)
        : b2BatchTask(solver, jobs), m_batch(solver->GetBatch())
    {
    }

  protected:
    b2DiscreteBatch& m_batch;
};

// 1: gravity, forces and damping into each body's velocity; the positions and velocities
// arrays take the body's sweep and velocity.
class b2SolveDiscreteIslandVelocitiesTask final : public b2BatchBodyRangedTask
{
    using b2BatchBodyRangedTask::b2BatchBodyRangedTask;
    void RunRange(int32_t begin, int32_t end) override
    {
        const float h = m_batch.solverData.step.dt;
        for (int32_t i = begin; i < end; ++i)
            b2IntegrateIslandVelocity(m_batch.bodies[i], m_batch.gravity, h, m_batch.solverData.positions + i,
                                      m_batch.solverData.velocities + i);
    }
};

// 2: each contact's velocity and position constraint.
class b2InitializeContactSolverTask final : public b2BatchContactRangedTask
{
    using b2BatchContactRangedTask::b2BatchContactRangedTask;
    void RunRange(int32_t begin, int32_t end) override
    {
        for (int32_t i = begin; i < end; ++i)
            b2ContactSolver::FillConstraint(m_batch.solverData.step, m_batch.contacts[i], i,
                                            m_batch.velocityConstraints + i, m_batch.positionConstraints + i);
    }
};

// 3: constraint masses and restitution bias.
class b2InitializeVelocityConstraintsTask final : public b2BatchContactRangedTask
{
    using b2BatchContactRangedTask::b2BatchContactRangedTask;
    void RunRange(int32_t begin, int32_t end) override
    {
        for (int32_t i = begin; i < end; ++i)
            b2ContactSolver::InitializeVelocityConstraint(m_batch.velocityConstraints + i,
                                                          m_batch.positionConstraints + i, m_batch.contacts[i],
                                                          m_batch.solverData.positions, m_batch.solverData.velocities);
    }
};

// 4: the last step's impulses applied again, in constraint order.
class b2WarmStartContactSolverTask final : public b2BatchSingleTask
{
    using b2BatchSingleTask::b2BatchSingleTask;
    bool ShouldRun() const override { return m_batch.solverData.step.warmStarting && m_batch.contactCount > 0; }
    void RunAll() override
    {
        b2ContactSolver::WarmStart(m_batch.velocityConstraints, m_batch.contactCount, m_batch.solverData.velocities);
    }
};

// 5: the joints' velocity set-up.
class b2InitializeVelocityJointConstraintsTask final : public b2BatchSingleTask
{
    using b2BatchSingleTask::b2BatchSingleTask;
    bool ShouldRun() const override { return true; }
    void RunAll() override
    {
        for (int32_t j = 0; j < m_batch.jointCount; ++j)
            m_batch.joints[j]->InitVelocityConstraints(m_batch.solverData);
    }
};

// 6: the velocity iterations, joints then contacts in each.
class b2SolveVelocityConstraintsTask final : public b2BatchSingleTask
{
    using b2BatchSingleTask::b2BatchSingleTask;
    bool ShouldRun() const override { return true; }
    void RunAll() override
    {
        for (int32_t it = 0; it < m_batch.solverData.step.velocityIterations; ++it)
        {
            for (int32_t j = 0; j < m_batch.jointCount; ++j)
                m_batch.joints[j]->SolveVelocityConstraints(m_batch.solverData);
            b2ContactSolver::SolveVelocityConstraints(m_batch.velocityConstraints, m_batch.contactCount,
                                                      m_batch.solverData.velocities);
        }
    }
};

// 7: the impulses back into the contacts' manifolds for the next step's warm start.
class b2StoreConstraintImpulsesTask final : public b2BatchContactRangedTask
{
    using b2BatchContactRangedTask::b2BatchContactRangedTask;
    void RunRange(int32_t begin, int32_t end) override
    {
        for (int32_t i = begin; i < end; ++i)
            b2ContactSolver::StoreImpulse(m_batch.velocityConstraints + i, m_batch.contacts[i]);
    }
};

// 8: positions advanced by the clamped velocities.
class b2SolveDiscreteIslandIntegratePosesTask final : public b2BatchSingleTask
{
    using b2BatchSingleTask::b2BatchSingleTask;
    bool ShouldRun() const override { return m_batch.bodyCount > 0; }
    void RunAll() override
    {
        const float h = m_batch.solverData.step.dt;
        for (int32_t i = 0; i < m_batch.bodyCount; ++i)
            b2IntegrateIslandPose(&m_batch.bodies[i]->m_linearVelocityFactor, h, m_batch.solverData.positions + i,
                                  m_batch.solverData.velocities + i);
    }
};

// 9: the position iterations over the whole batch, stopping once its contacts and every
// joint are within tolerance (every joint is asked in each iteration).
class b2SolvePositionConstraintsTask final : public b2BatchSingleTask
{
    using b2BatchSingleTask::b2BatchSingleTask;
    bool ShouldRun() const override { return true; }
    void RunAll() override
    {
        const b2TimeStep& step = m_batch.solverData.step;
        for (int32_t it = 0; it < step.positionIterations; ++it)
        {
            bool contactsOkay = b2ContactSolver::SolvePositionConstraints(
                m_batch.positionConstraints, m_batch.contactCount, m_batch.solverData.positions);
            bool jointsOkay = true;
            for (int32_t j = 0; j < m_batch.jointCount; ++j)
            {
                bool jointOkay = m_batch.joints[j]->SolvePositionConstraints(m_batch.solverData);
                jointsOkay = jointsOkay && jointOkay;
            }
            if (contactsOkay && jointsOkay)
            {
                m_batch.positionSolved = true;
                break;
            }
        }
    }
};

// 10: sweeps, velocities and transforms of the non-static bodies from the arrays.
class b2SolveDiscreteIslandWritePosesTask final : public b2BatchBodyRangedTask
{
    using b2BatchBodyRangedTask::b2BatchBodyRangedTask;
    void RunRange(int32_t begin, int32_t end) override
    {
        for (int32_t i = begin; i < end; ++i)
        {
            b2Body* body = m_batch.bodies[i];
            if (body->m_type == b2_staticBody)
                continue;
            body->m_sweep.c = m_batch.solverData.positions[i].c;
            body->m_sweep.a = m_batch.solverData.positions[i].a;
            body->m_linearVelocity = m_batch.solverData.velocities[i].v;
            body->m_angularVelocity = m_batch.solverData.velocities[i].w;
            body->SynchronizeTransform();
        }
    }
};

// 11: each contact's impulses kept for the post-solve report after every batch is done.
class b2ReportPostSolveTask final : public b2BatchContactRangedTask
{
    using b2BatchContactRangedTask::b2BatchContactRangedTask;
    void RunRange(int32_t begin, int32_t end) override
    {
        for (int32_t i = begin; i < end; ++i)
        {
            const b2ContactVelocityConstraint* vc = m_batch.velocityConstraints + i;
            b2PostSolveRecord& record = m_batch.postSolveRecords[i];
            record.contact = m_batch.contacts[i];
            record.impulse.count = vc->pointCount;
            for (int32_t j = 0; j < vc->pointCount; ++j)
            {
                record.impulse.normalImpulses[j] = vc->points[j].normalImpulse;
                record.impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
            }
        }
    }
};

// 12: the sleep test per job range: a range whose every non-static body has rested long
// enough sleeps whole once the batch's positions converged.
class b2SolveDiscreteIslandBodySleepTask final : public b2BatchBodyRangedTask
{
    using b2BatchBodyRangedTask::b2BatchBodyRangedTask;
    bool ShouldRun() const override { return m_world->GetAllowSleeping() && m_batch.bodyCount > 0; }
    // A chain run as one job takes the same ranges its jobs would, so the decision does not
    // depend on how the chain was scheduled.
    void RunAll() override
    {
        BlockRange ranges[kMaxBlockRangeJobs];
        const int jobs = ConfigureBlockRangesWithMinIndicesPerJob(ranges, m_batch.bodyCount, m_minItemsPerJob);
        for (int n = 0; n < jobs; ++n)
            RunRange(int32_t(ranges[n].startIndex), int32_t(ranges[n].startIndex + ranges[n].rangeSize));
    }
    void RunRange(int32_t begin, int32_t end) override
    {
        b2Body* const* bodies = m_batch.bodies + begin;
        const int32_t count = end - begin;
        if (!b2IslandReadyToSleep(bodies, count, m_batch.solverData.step.dt) || !m_batch.positionSolved)
            return;
        // Static bodies are shared between batches and the island search: never written here.
        for (int32_t i = 0; i < count; ++i)
        {
            if (bodies[i]->m_type != b2_staticBody)
                bodies[i]->SetAwake(false);
        }
    }
};

// The twelve stages of one solver, allocated together.
struct b2DiscreteStageTasks
{
    b2DiscreteStageTasks(b2IslandDiscreteSolver* solver, BatchedJobs* jobs)
        : velocities(solver, jobs), initializeContacts(solver, jobs), initializeVelocityConstraints(solver, jobs),
          warmStart(solver, jobs), initializeJoints(solver, jobs), solveVelocities(solver, jobs),
          storeImpulses(solver, jobs), integratePoses(solver, jobs), solvePositions(solver, jobs),
          writePoses(solver, jobs), postSolve(solver, jobs), sleep(solver, jobs)
    {
    }

    b2SolveDiscreteIslandVelocitiesTask velocities;
    b2InitializeContactSolverTask initializeContacts;
    b2InitializeVelocityConstraintsTask initializeVelocityConstraints;
    b2WarmStartContactSolverTask warmStart;
    b2InitializeVelocityJointConstraintsTask initializeJoints;
    b2SolveVelocityConstraintsTask solveVelocities;
    b2StoreConstraintImpulsesTask storeImpulses;
    b2SolveDiscreteIslandIntegratePosesTask integratePoses;
    b2SolvePositionConstraintsTask solvePositions;
    b2SolveDiscreteIslandWritePosesTask writePoses;
    b2ReportPostSolveTask postSolve;
    b2SolveDiscreteIslandBodySleepTask sleep;
};

// The island-index preparation before a batch's chain: the contacts cache their bodies'
// indices, the joints learn theirs, and the bodies' indices go back to -1 so the search can
// hand the shared static bodies new ones in the next batch.
struct b2PrepareDiscreteIslandContactIndexTask : b2RangedTask
{
    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2Contact** contacts = static_cast<b2Contact**>(context);
        for (int32_t i = begin; i < end; ++i)
        {
            b2Contact* c = contacts[i];
            c->m_islandIndexA = c->m_fixtureA->m_body->m_islandIndex;
            c->m_islandIndexB = c->m_fixtureB->m_body->m_islandIndex;
        }
    }
};

struct b2PrepareDiscreteIslandJointIndexTask : b2RangedTask
{
    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2Joint** joints = static_cast<b2Joint**>(context);
        for (int32_t i = begin; i < end; ++i)
            joints[i]->m_index = i;
    }
};

struct b2PrepareDiscreteIslandBodyIndexTask : b2RangedTask
{
    static void Range(void* context, int32_t begin, int32_t end)
    {
        b2Body** bodies = static_cast<b2Body**>(context);
        for (int32_t i = begin; i < end; ++i)
            bodies[i]->m_islandIndex = -1;
    }
};

b2IslandDiscreteSolver::b2IslandDiscreteSolver(int32_t bodyCount, int32_t contactCount, int32_t jointCount,
                                               b2Body** bodies, b2Contact** contacts, b2Joint** joints,
                                               b2Position* positions, b2Velocity* velocities, const b2TimeStep& step,
                                               b2World* world)
    : m_allocator(kMemPhysics2D, kMemTempJobAlloc), m_world(world), m_jobs(0, -1)
{
    b2DiscreteBatch& b = m_batch;
    b.gravity = world->GetGravity();
    b.positionSolved = false;
    b.bodies = bodies;
    b.contacts = contacts;
    b.joints = joints;
    b.bodyCount = bodyCount;
    b.jointCount = jointCount;
    b.contactCount = contactCount;
    b.solverData.step = step;
    b.solverData.positions = positions;
    b.solverData.velocities = velocities;
    b.positionConstraints = static_cast<b2ContactPositionConstraint*>(
        m_allocator.Allocate(contactCount * sizeof(b2ContactPositionConstraint)));
    b.velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        m_allocator.Allocate(contactCount * sizeof(b2ContactVelocityConstraint)));
    b.postSolveRecords =
        static_cast<b2PostSolveRecord*>(m_allocator.Allocate(contactCount * sizeof(b2PostSolveRecord)));

    m_stageTasks = KOLVI_NEW(b2DiscreteStageTasks, kMemTempJobAlloc)(this, &m_jobs);
    b2DiscreteStageTasks& t = *m_stageTasks;
    b2BatchTask* chain[kStageCount] = {&t.velocities,    &t.initializeContacts, &t.initializeVelocityConstraints,
                                       &t.warmStart,     &t.initializeJoints,   &t.solveVelocities,
                                       &t.storeImpulses, &t.integratePoses,     &t.solvePositions,
                                       &t.writePoses,    &t.postSolve,          &t.sleep};
    for (int i = 0; i < kStageCount; ++i)
        m_tasks[i] = chain[i];
}

b2IslandDiscreteSolver::~b2IslandDiscreteSolver()
{
    CompleteFence(m_finalFence);
    for (b2BatchTask* task : m_tasks)
        task->Complete();
    KOLVI_DELETE(m_stageTasks, kMemTempJobAlloc);
    m_allocator.Free(m_batch.postSolveRecords);
    m_allocator.Free(m_batch.velocityConstraints);
    m_allocator.Free(m_batch.positionConstraints);
}

void b2IslandDiscreteSolver::ScheduleJobs(bool onThisThread)
{
    const int32_t perJob = b2GetRuntimeSettings().jobOptions.clearFlagsPerJob;
    b2PrepareDiscreteIslandContactIndexTask contactIndices;
    b2PrepareDiscreteIslandJointIndexTask jointIndices;
    b2PrepareDiscreteIslandBodyIndexTask bodyIndices;
    contactIndices.Schedule(&b2PrepareDiscreteIslandContactIndexTask::Range, m_batch.contacts, m_batch.contactCount,
                            perJob);
    jointIndices.Schedule(&b2PrepareDiscreteIslandJointIndexTask::Range, m_batch.joints, m_batch.jointCount, perJob);
    contactIndices.Complete();
    jointIndices.Complete();
    bodyIndices.Schedule(&b2PrepareDiscreteIslandBodyIndexTask::Range, m_batch.bodies, m_batch.bodyCount, perJob);
    bodyIndices.Complete();
    if (onThisThread)
    {
        RunChain(this);
        return;
    }

    // A batch none of whose stages gains from jobs of its own runs its whole chain as one
    // job: the stages' order is the same, without a hand-over between workers at each stage
    // (the pile scene's islands of about 60 contacts each split into twelve stages of one or
    // two jobs cost the job path twice the serial path's processor time); such batches still
    // run side by side.
    bool single = true;
    for (const b2BatchTask* task : m_tasks)
        single = single && !task->WorthSplitting();
    if (single)
    {
        m_jobs.ScheduleJob(m_finalFence, &RunChain, this, JobFence());
        m_jobs.KickJobs();
        return;
    }
    JobFence current;
    for (b2BatchTask* task : m_tasks)
        current = task->Schedule(current);
    m_finalFence = current;
    m_jobs.KickJobs();
}

void b2IslandDiscreteSolver::RunChain(void* data)
{
    b2IslandDiscreteSolver* solver = static_cast<b2IslandDiscreteSolver*>(data);
    for (b2BatchTask* task : solver->m_tasks)
    {
        if (task->ShouldRun())
            task->RunAll();
    }
}

void b2IslandDiscreteSolver::ReportPostSolve(b2ContactListener* listener)
{
    if (listener == nullptr)
        return;
    for (int32_t i = 0; i < m_batch.contactCount; ++i)
        listener->PostSolve(m_batch.postSolveRecords[i].contact, &m_batch.postSolveRecords[i].impulse);
}
