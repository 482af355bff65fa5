#include "Modules/Physics2DSolver/b2IslandDiscreteSolver.h"

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Island.h"
#include "Modules/Physics2DSolver/b2Joint.h"
#include "Modules/Physics2DSolver/b2RangedTask.h"
#include "Modules/Physics2DSolver/b2World.h"

namespace
{
    void PrepareContactIndices(void* context, int32_t begin, int32_t end)
    {
        b2Contact** contacts = static_cast<b2Contact**>(context);
        for (int32_t i = begin; i < end; ++i)
        {
            b2Contact* c = contacts[i];
            c->m_islandIndexA = c->m_fixtureA->m_body->m_islandIndex;
            c->m_islandIndexB = c->m_fixtureB->m_body->m_islandIndex;
        }
    }

    void PrepareJointIndices(void* context, int32_t begin, int32_t end)
    {
        b2Joint** joints = static_cast<b2Joint**>(context);
        for (int32_t i = begin; i < end; ++i)
            joints[i]->m_index = i;
    }

    void ResetBodyIndices(void* context, int32_t begin, int32_t end)
    {
        b2Body** bodies = static_cast<b2Body**>(context);
        for (int32_t i = begin; i < end; ++i)
            bodies[i]->m_islandIndex = -1;
    }
} // namespace

b2IslandDiscreteSolver::b2IslandDiscreteSolver(int32_t bodyCount, int32_t contactCount, int32_t jointCount,
                                               b2Body** bodies, b2Contact** contacts, b2Joint** joints,
                                               b2Position* positions, b2Velocity* velocities, const b2TimeStep& step,
                                               b2World* world, const b2IslandRange* islands, int32_t islandCount)
    : m_gravity(world->GetGravity()), m_islandCount(islandCount), m_bodies(bodies), m_contacts(contacts),
      m_joints(joints), m_bodyCount(bodyCount), m_jointCount(jointCount), m_contactCount(contactCount),
      m_allocator(kMemPhysics2D, kMemTempJobAlloc), m_world(world), m_jobs(0, -1)
{
    m_solverData.step = step;
    m_solverData.positions = positions;
    m_solverData.velocities = velocities;
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(
        m_allocator.Allocate(contactCount * sizeof(b2ContactPositionConstraint)));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        m_allocator.Allocate(contactCount * sizeof(b2ContactVelocityConstraint)));
    m_postSolveRecords =
        static_cast<b2PostSolveRecord*>(m_allocator.Allocate(contactCount * sizeof(b2PostSolveRecord)));
    m_islands = static_cast<b2IslandRange*>(m_allocator.Allocate(islandCount * sizeof(b2IslandRange)));
    for (int32_t i = 0; i < islandCount; ++i)
        m_islands[i] = islands[i];
    for (int i = 0; i < kStageCount; ++i)
    {
        m_tasks[i].solver = this;
        m_tasks[i].stage = static_cast<Stage>(i);
    }
}

b2IslandDiscreteSolver::~b2IslandDiscreteSolver()
{
    CompleteFence(m_finalFence);
    for (StageTask& task : m_tasks)
        CompleteFence(task.fence);
    m_allocator.Free(m_islands);
    m_allocator.Free(m_postSolveRecords);
    m_allocator.Free(m_velocityConstraints);
    m_allocator.Free(m_positionConstraints);
}

bool b2IslandDiscreteSolver::IsRanged(Stage stage) const
{
    switch (stage)
    {
    case kIntegrateVelocities:
    case kInitializeContacts:
    case kInitializeVelocityConstraints:
    case kStoreImpulses:
    case kWritePoses:
    case kPostSolveRecords:
        return true;
    default:
        return false;
    }
}

int32_t b2IslandDiscreteSolver::GetItemCount(Stage stage) const
{
    switch (stage)
    {
    case kIntegrateVelocities:
    case kWritePoses:
        return m_bodyCount;
    default:
        return m_contactCount;
    }
}

int32_t b2IslandDiscreteSolver::GetMinItemsPerJob(Stage stage) const
{
    const b2JobOptions& options = b2GetRuntimeSettings().jobOptions;
    bool overBodies = stage == kIntegrateVelocities || stage == kWritePoses;
    return overBodies ? options.islandSolverBodiesPerJob : options.islandSolverContactsPerJob;
}

bool b2IslandDiscreteSolver::ShouldSchedule(Stage stage) const
{
    switch (stage)
    {
    case kWarmStart:
        return m_solverData.step.warmStarting && m_contactCount > 0;
    case kInitializeJoints:
    case kSolveVelocities:
    case kSolvePositions:
        return true;
    case kIntegratePoses:
        return m_bodyCount > 0;
    case kSleep:
        return m_world->GetAllowSleeping() && m_bodyCount > 0;
    default:
        return GetItemCount(stage) > 0;
    }
}

void b2IslandDiscreteSolver::RunRange(void* data, unsigned index)
{
    StageTask* task = static_cast<StageTask*>(data);
    const BlockRange& range = task->ranges[index];
    task->solver->RunStage(task->stage, static_cast<int32_t>(range.startIndex),
                           static_cast<int32_t>(range.startIndex + range.rangeSize));
}

void b2IslandDiscreteSolver::RunSingle(void* data)
{
    StageTask* task = static_cast<StageTask*>(data);
    task->solver->RunStage(task->stage, 0, 0);
}

const JobFence& b2IslandDiscreteSolver::ScheduleStage(StageTask& task, const JobFence& depends)
{
    if (!ShouldSchedule(task.stage))
        return depends;
    if (IsRanged(task.stage))
    {
        int jobs = ConfigureBlockRangesWithMinIndicesPerJob(task.ranges, GetItemCount(task.stage),
                                                            GetMinItemsPerJob(task.stage));
        if (jobs < 1)
            return depends;
        m_jobs.ScheduleJobForEach(task.fence, &RunRange, &task, static_cast<unsigned>(jobs), nullptr, depends);
    }
    else
    {
        m_jobs.ScheduleJob(task.fence, &RunSingle, &task, depends);
    }
    return task.fence;
}

void b2IslandDiscreteSolver::ScheduleJobs()
{
    const int32_t perJob = b2GetRuntimeSettings().jobOptions.clearFlagsPerJob;
    b2RangedTask contactIndices, jointIndices, bodyIndices;
    contactIndices.Schedule(&PrepareContactIndices, m_contacts, m_contactCount, perJob);
    jointIndices.Schedule(&PrepareJointIndices, m_joints, m_jointCount, perJob);
    contactIndices.Complete();
    jointIndices.Complete();
    bodyIndices.Schedule(&ResetBodyIndices, m_bodies, m_bodyCount, perJob);
    bodyIndices.Complete();

    // A batch whose every per-item stage fits one job runs its whole chain as one job: the
    // stages' order is the same, without a hand-over between workers at each stage.
    bool single = true;
    for (const StageTask& task : m_tasks)
    {
        BlockRange ranges[kMaxBlockRangeJobs];
        if (IsRanged(task.stage) && ShouldSchedule(task.stage) &&
            ConfigureBlockRangesWithMinIndicesPerJob(ranges, GetItemCount(task.stage), GetMinItemsPerJob(task.stage)) >
                1)
            single = false;
    }
    if (single)
    {
        m_jobs.ScheduleJob(m_finalFence, &RunChain, this, JobFence());
        m_jobs.KickJobs();
        return;
    }
    JobFence current;
    for (StageTask& task : m_tasks)
        current = ScheduleStage(task, current);
    m_finalFence = current;
    m_jobs.KickJobs();
}

void b2IslandDiscreteSolver::RunChain(void* data)
{
    b2IslandDiscreteSolver* solver = static_cast<b2IslandDiscreteSolver*>(data);
    for (int i = 0; i < kStageCount; ++i)
    {
        const Stage stage = static_cast<Stage>(i);
        if (solver->ShouldSchedule(stage))
            solver->RunStage(stage, 0, solver->GetItemCount(stage));
    }
}

void b2IslandDiscreteSolver::RunStage(Stage stage, int32_t begin, int32_t end)
{
    const b2TimeStep& step = m_solverData.step;
    b2Position* positions = m_solverData.positions;
    b2Velocity* velocities = m_solverData.velocities;
    const float h = step.dt;

    switch (stage)
    {
    case kIntegrateVelocities:
        for (int32_t i = begin; i < end; ++i)
            b2IntegrateIslandVelocity(m_bodies[i], m_gravity, h, positions + i, velocities + i);
        break;
    case kInitializeContacts:
        for (int32_t i = begin; i < end; ++i)
            b2ContactSolver::FillConstraint(step, m_contacts[i], i, m_velocityConstraints + i,
                                            m_positionConstraints + i);
        break;
    case kInitializeVelocityConstraints:
        for (int32_t i = begin; i < end; ++i)
            b2ContactSolver::InitializeVelocityConstraint(m_velocityConstraints + i, m_positionConstraints + i,
                                                          m_contacts[i], positions, velocities);
        break;
    case kWarmStart:
        b2ContactSolver::WarmStart(m_velocityConstraints, m_contactCount, velocities);
        break;
    case kInitializeJoints:
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->InitVelocityConstraints(m_solverData);
        break;
    case kSolveVelocities:
        for (int32_t it = 0; it < step.velocityIterations; ++it)
        {
            for (int32_t j = 0; j < m_jointCount; ++j)
                m_joints[j]->SolveVelocityConstraints(m_solverData);
            b2ContactSolver::SolveVelocityConstraints(m_velocityConstraints, m_contactCount, velocities);
        }
        break;
    case kStoreImpulses:
        for (int32_t i = begin; i < end; ++i)
            b2ContactSolver::StoreImpulse(m_velocityConstraints + i, m_contacts[i]);
        break;
    case kIntegratePoses:
        for (int32_t i = 0; i < m_bodyCount; ++i)
            b2IntegrateIslandPose(&m_bodies[i]->m_linearVelocityFactor, h, positions + i, velocities + i);
        break;
    case kSolvePositions:
        for (int32_t n = 0; n < m_islandCount; ++n)
        {
            b2IslandRange& island = m_islands[n];
            island.positionSolved = false;
            for (int32_t it = 0; it < step.positionIterations; ++it)
            {
                bool contactsOkay = b2ContactSolver::SolvePositionConstraints(
                    m_positionConstraints + island.contactBegin, island.contactEnd - island.contactBegin, positions);
                bool jointsOkay = true;
                for (int32_t j = island.jointBegin; j < island.jointEnd; ++j)
                {
                    bool jointOkay = m_joints[j]->SolvePositionConstraints(m_solverData);
                    jointsOkay = jointsOkay && jointOkay;
                }
                if (contactsOkay && jointsOkay)
                {
                    island.positionSolved = true;
                    break;
                }
            }
        }
        break;
    case kWritePoses:
        for (int32_t i = begin; i < end; ++i)
        {
            b2Body* body = m_bodies[i];
            if (body->m_type == b2_staticBody)
                continue;
            body->m_sweep.c = positions[i].c;
            body->m_sweep.a = positions[i].a;
            body->m_linearVelocity = velocities[i].v;
            body->m_angularVelocity = velocities[i].w;
            body->SynchronizeTransform();
        }
        break;
    case kPostSolveRecords:
        for (int32_t i = begin; i < end; ++i)
        {
            const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
            b2PostSolveRecord& record = m_postSolveRecords[i];
            record.contact = m_contacts[i];
            record.impulse.count = vc->pointCount;
            for (int32_t j = 0; j < vc->pointCount; ++j)
            {
                record.impulse.normalImpulses[j] = vc->points[j].normalImpulse;
                record.impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
            }
        }
        break;
    case kSleep:
        for (int32_t n = 0; n < m_islandCount; ++n)
        {
            const b2IslandRange& island = m_islands[n];
            b2Body* const* bodies = m_bodies + island.bodyBegin;
            int32_t count = island.bodyEnd - island.bodyBegin;
            if (!b2IslandReadyToSleep(bodies, count, h) || !island.positionSolved)
                continue;
            // Static bodies are shared between batches and the island search: never written here.
            for (int32_t i = 0; i < count; ++i)
            {
                if (bodies[i]->m_type != b2_staticBody)
                    bodies[i]->SetAwake(false);
            }
        }
        break;
    default:
        break;
    }
}

void b2IslandDiscreteSolver::ReportPostSolve(b2ContactListener* listener)
{
    if (listener == nullptr)
        return;
    for (int32_t i = 0; i < m_contactCount; ++i)
        listener->PostSolve(m_postSolveRecords[i].contact, &m_postSolveRecords[i].impulse);
}
