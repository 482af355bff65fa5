#pragma once
// The discrete solve of one batch of islands as a chain of jobs. The stepping thread gathers
// consecutive islands into a batch until its cost reaches the threshold of the job options,
// then hands the batch to one of these: its stages (velocity integration, constraint set-up,
// warm start, velocity iterations, impulse storage, pose integration, position iterations,
// write-back, post-solve records, sleep test) run as one dependent chain while the stepping
// thread searches the next islands. Per-item stages run as parallel ranges; the iterative ones
// are single jobs, so a batch's constraints keep their serial order; a batch small enough that
// every per-item stage is one range runs its whole chain as one job. Batches share no
// non-static body; the static bodies they share are never written by a stage.
//
// The position iterations stop, and the sleep test decides, per island of the batch, as the
// serial solve does: how islands are gathered into batches (and so the worker count) then
// changes no result.

#include "Modules/Physics2DSolver/b2ContactSolver.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"
#include "Modules/Physics2DSolver/b2TimeStep.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/BlockRange.h"

class b2Body;
class b2Contact;
class b2Joint;
class b2World;

// One island's share of its batch's arrays.
struct b2IslandRange
{
    int32_t bodyBegin, bodyEnd;
    int32_t contactBegin, contactEnd;
    int32_t jointBegin, jointEnd;
    bool positionSolved;
};

struct b2PostSolveRecord
{
    b2Contact* contact;
    b2ContactImpulse impulse;
};

class b2IslandDiscreteSolver
{
  public:
    b2IslandDiscreteSolver(int32_t bodyCount, int32_t contactCount, int32_t jointCount, b2Body** bodies,
                           b2Contact** contacts, b2Joint** joints, b2Position* positions, b2Velocity* velocities,
                           const b2TimeStep& step, b2World* world, const b2IslandRange* islands, int32_t islandCount);
    ~b2IslandDiscreteSolver();
    b2IslandDiscreteSolver(const b2IslandDiscreteSolver&) = delete;
    b2IslandDiscreteSolver& operator=(const b2IslandDiscreteSolver&) = delete;

    // Caches the island indices in the contacts and joints, resets the bodies' indices, then
    // schedules and kicks the chain.
    void ScheduleJobs();
    JobFence& GetFinalFence() { return m_finalFence; }
    // On the stepping thread, after the final fence: the listener's post-solve calls in contact order.
    void ReportPostSolve(b2ContactListener* listener);

    enum Stage
    {
        kIntegrateVelocities,
        kInitializeContacts,
        kInitializeVelocityConstraints,
        kWarmStart,
        kInitializeJoints,
        kSolveVelocities,
        kStoreImpulses,
        kIntegratePoses,
        kSolvePositions,
        kWritePoses,
        kPostSolveRecords,
        kSleep,
        kStageCount
    };

    struct StageTask
    {
        b2IslandDiscreteSolver* solver;
        Stage stage;
        BlockRange ranges[kMaxBlockRangeJobs];
        JobFence fence;
    };

  private:
    const JobFence& ScheduleStage(StageTask& task, const JobFence& depends);
    int32_t GetItemCount(Stage stage) const;
    int32_t GetMinItemsPerJob(Stage stage) const;
    bool IsRanged(Stage stage) const;
    bool ShouldSchedule(Stage stage) const;
    void RunStage(Stage stage, int32_t begin, int32_t end);
    static void RunRange(void* data, unsigned index);
    static void RunSingle(void* data);
    // Every stage in order, in one job.
    static void RunChain(void* data);

    b2Vec2 m_gravity;
    b2IslandRange* m_islands;
    int32_t m_islandCount;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2SolverData m_solverData;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2PostSolveRecord* m_postSolveRecords;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;
    b2StackAllocator m_allocator;
    b2World* m_world;
    BatchedJobs m_jobs;
    JobFence m_finalFence;
    StageTask m_tasks[kStageCount];
};
