#pragma once
// The per-frame evaluation of animators. The director calls the two passes at their stages
// (3 and 4; 0 and 1 for animators that update with physics) with every animation output of
// the stage. Outputs that target one animator become one record, with one source entry per
// output (the animator's own controller playable first). In a pass of kRecordsForJobs records
// or more, the heavy steps run as parallel-for jobs over the records, at least ceil(sqrt(n))
// records a batch (a smaller pass runs them on the main thread: handing a few animators to
// parked workers and waiting for them costs the main thread more than their work); the main
// thread waits for each job, and does everything that calls scripts or touches the scene
// itself:
//
//   state-machine pass: records, then (job) each record's source playables evaluate their
//     root motion and collect the frame's event windows; then, with immediate destruction
//     forbidden, animation events fire and state-machine behaviours get their enter, exit and
//     update messages; the controllers' update state advances.
//   pose pass: records of visible animators, then (job) each record's sources evaluate their
//     values into the animator's output, blended by the entries' weights; then (job, one per
//     transform hierarchy) the transform values are written; then (main thread) the property
//     values.
//
// When no record of a pass has anything for the main thread after its jobs (no events to fire,
// no behaviours, no root move for the object's components or scripts, no property writes, no
// humanoid, no shared hierarchy), the jobs do the whole of each record's step, and the main
// thread only queues the written hierarchies for dispatch, in record order. Else, once outside
// code ran, each later main-thread step looks the animator up again by its instance ID and
// checks that it is still bound: a behaviour may destroy its animator's bindings (or the
// animator) meanwhile, and such a record is skipped by every later step.
//
// Main thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Animator;
class PlayableOutput;

namespace AnimatorEvaluation
{
    void EvaluateStateMachinePass(const dynamic_array<PlayableOutput*>& outputs);
    void EvaluatePosePass(const dynamic_array<PlayableOutput*>& outputs);
    // Both passes over the animator's own outputs, even while it is disabled (it just became
    // visible).
    void EvaluateAnimatorNow(Animator& animator);
    // Measured with animator_bench's BM_FewAnimatorsJobsAgainstOneThread, frames 2 ms apart:
    // on jobs the main thread took 1.8x its one-thread time with 4 animators, 1.3-2.1x with 256,
    // 1.35x with 512 and 0.65x with 1,000.
    inline constexpr size_t kRecordsForJobs = 768;
    enum class JobUse
    {
        // Every step on the calling thread (benchmarks, tests).
        kNone,
        // Passes of kRecordsForJobs records or more on jobs (the default).
        kLargePasses,
        // Every pass of two records or more on jobs (tests of the job path).
        kEveryPass,
    };
    void SetJobUse(JobUse use);
    // kLargePasses or kNone.
    void SetUseJobs(bool useJobs);
    // Off: animators whose pose is one clip played as it is take the whole playable walk too
    // (tests and benchmarks compare the two); on by default.
    void SetUseFlatPose(bool useFlatPose);
    // How many records of the last pose pass took the one-clip path.
    size_t GetLastFlatPoseCount();
    // Off: every pass collects its records itself, never taking those of the pass before it
    // (tests and benchmarks compare the two); on by default.
    void SetUseCarriedRecords(bool useCarried);
    // How many records each kind of pass took from the pass before it, so far.
    struct CarriedRecordCounts
    {
        uint64_t statePass = 0;
        uint64_t posePass = 0;
    };
    CarriedRecordCounts GetCarriedRecordCounts();
} // namespace AnimatorEvaluation
