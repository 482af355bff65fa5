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
// The position iterations run over the whole batch and stop once all of its constraints are
// within tolerance; the sleep test decides per job range of bodies. Where a batch holds one
// island in one range this is the serial solve's decision; islands that share a batch, or an
// island split into ranges, may settle or sleep a step apart from it.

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

struct b2PostSolveRecord
{
    b2Contact* contact;
    b2ContactImpulse impulse;
};

class b2IslandDiscreteSolver;
struct b2DiscreteStageTasks;

// What a batch's stages work on: the batch's slices of the step-wide arrays and the solver's
// own constraints and records, each one per contact.
struct b2DiscreteBatch
{
    b2Vec2 gravity;
    // Set by the position stage once the batch's constraints converged; read by the sleep test.
    bool positionSolved;
    b2Body** bodies;
    b2Contact** contacts;
    b2Joint** joints;
    b2SolverData solverData;
    b2ContactPositionConstraint* positionConstraints;
    b2ContactVelocityConstraint* velocityConstraints;
    b2PostSolveRecord* postSolveRecords;
    int32_t bodyCount;
    int32_t jointCount;
    int32_t contactCount;
};

// One stage of a batch's chain. Schedule puts the stage into the solver's job batch after
// `depends` and returns the fence later stages wait for; a stage with nothing to do in this
// batch schedules nothing and hands `depends` on. RunAll runs the whole stage at once, for a
// batch whose chain runs as one job.
class b2BatchTask
{
  public:
    b2BatchTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs);
    virtual ~b2BatchTask() = default;
    b2BatchTask(const b2BatchTask&) = delete;
    b2BatchTask& operator=(const b2BatchTask&) = delete;

    virtual const JobFence& Schedule(const JobFence& depends);
    virtual bool ShouldRun() const = 0;
    virtual void RunAll() = 0;
    // Whether the stage gains from jobs of its own rather than running in its batch's one
    // job (a one-job stage never does).
    virtual bool WorthSplitting() const { return false; }
    // Waits for the stage's jobs, if any were scheduled.
    void Complete() { CompleteFence(m_fence); }

  protected:
    static void RunSingle(void* data);

    BatchedJobs* m_jobs;
    JobFence m_fence;
    b2World* m_world;
    b2IslandDiscreteSolver* m_solver;
};

// A stage whose items are independent: a parallel-for over contiguous ranges of at least
// the stage's per-job minimum.
class b2BatchRangedTask : public b2BatchTask
{
  public:
    b2BatchRangedTask(b2IslandDiscreteSolver* solver, BatchedJobs* jobs, int32_t minItemsPerJob);

    const JobFence& Schedule(const JobFence& depends) override;
    virtual int32_t GetItemCount() const = 0;
    bool ShouldRun() const override { return GetItemCount() > 0; }
    void RunAll() override { RunRange(0, GetItemCount()); }
    bool WorthSplitting() const override;

  protected:
    virtual void RunRange(int32_t begin, int32_t end) = 0;
    static void RunBlock(void* data, unsigned index);

    int32_t m_minItemsPerJob;
    int32_t m_jobCount = 0;
    BlockRange m_ranges[kMaxBlockRangeJobs];
};

class b2IslandDiscreteSolver
{
  public:
    b2IslandDiscreteSolver(int32_t bodyCount, int32_t contactCount, int32_t jointCount, b2Body** bodies,
                           b2Contact** contacts, b2Joint** joints, b2Position* positions, b2Velocity* velocities,
                           const b2TimeStep& step, b2World* world);
    ~b2IslandDiscreteSolver();
    b2IslandDiscreteSolver(const b2IslandDiscreteSolver&) = delete;
    b2IslandDiscreteSolver& operator=(const b2IslandDiscreteSolver&) = delete;

    // Caches the island indices in the contacts and joints, resets the bodies' indices, then
    // schedules and kicks the chain, or with `onThisThread` runs the whole chain before it
    // returns (the final fence is then an empty one).
    void ScheduleJobs(bool onThisThread = false);
    JobFence& GetFinalFence() { return m_finalFence; }
    // On the stepping thread, after the final fence: the listener's post-solve calls in contact order.
    void ReportPostSolve(b2ContactListener* listener);

    // The twelve stages in chain order.
    static constexpr int kStageCount = 12;

    b2DiscreteBatch& GetBatch() { return m_batch; }
    b2World* GetWorld() const { return m_world; }

  private:
    // Every stage in order, in one job.
    static void RunChain(void* data);

    b2DiscreteBatch m_batch;
    b2StackAllocator m_allocator;
    b2World* m_world;
    BatchedJobs m_jobs;
    JobFence m_finalFence;
    b2DiscreteStageTasks* m_stageTasks;
    b2BatchTask* m_tasks[kStageCount];
};
