// One frame of animator evaluation (director stages 3 and 4: state machines, pose, writes)
// over 1,000 animators, each on a root with ten children and one controller state whose clip
// moves each child along x with its own curve (ten curves an animator, six keys each), on the
// job system and on one thread; beside a plain loop that evaluates the same 10,000 curves with
// AnimationCurve::Evaluate and writes the children's local positions by hand.
// BM_AnimatorsSideBySide: the two on one thread in pairs, one right after the other (order
// swapped every pair), 15 pairs of 240 frames of each: the controllers, started together, catch
// up their held visits together once in 240 frames (AnimatorControllerPlayable::
// kMaxDeferredFrames), so every pair holds one such frame (shorter pairs, some with it and some
// without, spread their ratios' q1-q3 over 0.4-0.5x); the thread's processor time per frame as
// medians and the median of the pairs' ratios (cpu_ms_x), with the machine's load. Aim: 2x.
// BM_FewAnimatorsJobsAgainstOneThread/N: N animators in frames 2 ms apart (the workers park
// between frames), on the job system against one thread, in the same pairs: where passes start
// to gain from jobs (AnimatorEvaluation::kRecordsForJobs).
// BM_OneClipPoseAgainstTheWholeWalk: the animators with and without the one-clip pose path.
// BM_SteadyStateAgainstTheWholeStateMachine: the animators with and without the controllers'
// steady-state update.
// BM_AnimatorsSlowestFrame: on one thread, the slowest of 250 frames against their median. The
// controllers hold their sub-graphs' visits for up to 240 frames and then make them all in one
// frame, so once in those frames each controller catches up.
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController.h"
#include "Modules/Animation/AnimatorEvaluation.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/Animation/ravelon/ConstantBuilderTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "bench/support/BenchOnce.h"
#include "bench/support/OneStateController.h"
#include "bench/support/SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
    constexpr int kAnimators = 1000;
    constexpr int kCurves = 10;
    constexpr float kStep = 1.0f / 30.0f;

    AnimationCurveVec3 Curve(int child)
    {
        AnimationCurveVec3 c;
        for (int k = 0; k < 6; ++k)
        {
            KeyframeTpl<Vector3f> key(0.2f * float(k), Vector3f(float((child * 3 + k * 5) % 11), float(child), 0.0f));
            key.inSlope = key.outSlope = Vector3f(float(k % 3) - 1.0f, 0.0f, 0.0f);
            c.AddKey(key);
        }
        return c;
    }

    uint32_t Hash(const char* name)
    {
        return CRC32::Compute(name, std::strlen(name));
    }

    struct AnimatorScene
    {
        explicit AnimatorScene(int animators = kAnimators)
        {
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            AnimationModule::RegisterClasses();
            if (!IsJobSystemCreated())
                CreateJobSystem();
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            RavelonAnimation::Publish();

            clip = Object::Produce<AnimationClip>();
            for (int k = 0; k < kCurves; ++k)
            {
                curves.push_back(Curve(k));
                clip->AppendPositionCurve(curves.back(), core::string(("c" + std::to_string(k)).c_str()));
            }
            clip->GetSettings().m_LoopTime = true;
            clip->BuildMuscleClip();
            controller = bench_support::MakeOneStateController(
                b, clip, "Bench", "Move", {ravelon::ValueConstant{Hash("Go"), ravelon::kTriggerType, 0}});
            for (int i = 0; i < animators; ++i)
            {
                GameObject* go =
                    GameObjectUtility::CreateGameObject(("a" + std::to_string(i)).c_str(), "Transform", nullptr);
                Transform* root = go->QueryComponent<Transform>();
                for (int k = 0; k < kCurves; ++k)
                {
                    GameObject* child =
                        GameObjectUtility::CreateGameObject(("c" + std::to_string(k)).c_str(), "Transform", nullptr);
                    Transform* t = child->QueryComponent<Transform>();
                    t->SetParent(root, Transform::kLocalPositionStays);
                    children.push_back(t);
                }
                Animator* animator = static_cast<Animator*>(GameObjectUtility::AddComponent(*go, TypeOf<Animator>()));
                animator->SetRuntimeAnimatorController(controller);
                roots.push_back(go);
            }
        }

        ~AnimatorScene()
        {
            for (GameObject* go : roots)
                GameObjectUtility::DestroyObjectHighLevel(go);
            DestroyDirectorManager();
            RavelonAnimation::Withdraw();
            Object::DestroyAndFree(controller);
            Object::DestroyAndFree(clip);
        }

        void Frame()
        {
            director->SampleFrameTimeFrom(kStep, kStep);
            director->RunStage(kDirectorStageAnimationBegin);
            director->RunStage(kDirectorStageAnimationEnd);
        }

        ravelon_test::ConstantBuilderBase b;
        DirectorManager* director = nullptr;
        AnimationClip* clip = nullptr;
        AnimatorController* controller = nullptr;
        std::vector<AnimationCurveVec3> curves;
        std::vector<GameObject*> roots;
        std::vector<Transform*> children;
    };

    void Evaluate(benchmark::State& state, bool jobs)
    {
        AnimatorScene scene;
        AnimatorEvaluation::SetUseJobs(jobs);
        scene.director->SetUseJobs(jobs);
        scene.Frame();
        for (auto _ : state)
            scene.Frame();
        // The values landed: the first child of the first animator moved.
        benchmark::DoNotOptimize(scene.children[0]->GetLocalPosition());
        AnimatorEvaluation::SetUseJobs(true);
        state.SetItemsProcessed(state.iterations() * kAnimators * kCurves);
    }

    void BM_AnimatorsOnJobs(benchmark::State& state)
    {
        Evaluate(state, true);
    }
    BENCHMARK(BM_AnimatorsOnJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

    void BM_AnimatorsOnOneThread(benchmark::State& state)
    {
        Evaluate(state, false);
    }
    BENCHMARK(BM_AnimatorsOnOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

    // One frame of the plain loop: the same curves evaluated one by one and written into the
    // same transforms.
    void HandLoopFrame(AnimatorScene& scene, float& time)
    {
        time += kStep;
        const float t = time - float(int(time));
        for (int i = 0; i < kAnimators; ++i)
            for (int k = 0; k < kCurves; ++k)
                scene.children[size_t(i * kCurves + k)]->SetLocalPosition(scene.curves[size_t(k)].Evaluate(t));
    }

    void BM_HandLoopOverTheSameCurves(benchmark::State& state)
    {
        AnimatorScene scene;
        float time = 0.0f;
        for (auto _ : state)
            HandLoopFrame(scene, time);
        state.SetItemsProcessed(state.iterations() * kAnimators * kCurves);
    }
    BENCHMARK(BM_HandLoopOverTheSameCurves)->Unit(benchmark::kMicrosecond)->UseRealTime();

    // Pairs of `frames` frames of `ours` and of `reference` on this thread, the order swapped every
    // pair; the thread's processor time per frame as medians and the pairs' ratio.
    template <class Ours, class Reference>
    void RunSideBySide(benchmark::State& state, const Ours& ours, const Reference& reference, int timedFrames = 30)
    {
        const int frames = int(kolvi::bench::Size(timedFrames, 2));
        const auto perFrame = [frames](const auto& frame)
        {
            const double start = benchsupport::ThreadCpuMs();
            for (int f = 0; f < frames; ++f)
                frame();
            return (benchsupport::ThreadCpuMs() - start) / frames;
        };
        benchsupport::LoadWindow load;
        benchsupport::SideBySide cpu("cpu_ms");
        bool oursFirst = true;
        for (auto _ : state)
        {
            double mine = 0.0, theirs = 0.0;
            if (oursFirst)
            {
                mine = perFrame(ours);
                theirs = perFrame(reference);
            }
            else
            {
                theirs = perFrame(reference);
                mine = perFrame(ours);
            }
            oursFirst = !oursFirst;
            cpu.Add(mine, theirs);
            state.SetIterationTime(mine / 1e3);
        }
        cpu.Report(state);
        load.Report(state);
    }

    void BM_AnimatorsSideBySide(benchmark::State& state)
    {
        AnimatorScene scene;
        AnimatorEvaluation::SetUseJobs(false);
        scene.director->SetUseJobs(false);
        scene.Frame();
        float time = 0.0f;
        RunSideBySide(
            state, [&] { scene.Frame(); }, [&] { HandLoopFrame(scene, time); }, 240);
        // The animators' last frame wrote after the loop's: their values landed.
        benchmark::DoNotOptimize(scene.children[0]->GetLocalPosition());
        AnimatorEvaluation::SetUseJobs(true);
    }
    BENCHMARK(BM_AnimatorsSideBySide)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(15))
        ->Unit(benchmark::kMillisecond);

    // A few animators in frames 2 ms apart, so that the job system's workers park between
    // frames as they do in a paced frame (the studio's screen has five): their passes on the
    // job system against one thread, in RunSideBySide's pairs (cpu_ms_x above 1: handing the
    // passes to workers costs the main thread more than doing them).
    void BM_FewAnimatorsJobsAgainstOneThread(benchmark::State& state)
    {
        AnimatorScene scene(int(state.range(0)));
        const auto paced = [&](bool jobs)
        {
            AnimatorEvaluation::SetUseJobs(jobs);
            scene.director->SetUseJobs(jobs);
            const timespec gap = {0, 2'000'000};
            nanosleep(&gap, nullptr);
            scene.Frame();
        };
        paced(true);
        RunSideBySide(
            state, [&] { paced(true); }, [&] { paced(false); });
        AnimatorEvaluation::SetUseJobs(true);
        scene.director->SetUseJobs(true);
        state.counters["animators"] = double(state.range(0));
    }
    // Under KOLVI_BENCH_ONCE one small pass: the others only add scenes to build.
    void FewAnimatorsArgs(benchmark::internal::Benchmark* b)
    {
        if (kolvi::bench::RunOnce())
        {
            b->Arg(16);
            return;
        }
        for (int count : {4, 16, 64, 256, 512, 1000})
            b->Arg(count);
    }
    BENCHMARK(BM_FewAnimatorsJobsAgainstOneThread)
        ->Apply(FewAnimatorsArgs)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(9))
        ->Unit(benchmark::kMillisecond);

    // The same animators on one thread with the one-clip pose path against the whole playable
    // walk for every pose (cpu_ms_x below 1: the path saves that share of the frame).
    void BM_OneClipPoseAgainstTheWholeWalk(benchmark::State& state)
    {
        AnimatorScene scene;
        AnimatorEvaluation::SetUseJobs(false);
        scene.director->SetUseJobs(false);
        scene.Frame();
        const auto frameWith = [&](bool oneClip)
        {
            AnimatorEvaluation::SetUseFlatPose(oneClip);
            scene.Frame();
        };
        RunSideBySide(
            state, [&] { frameWith(true); }, [&] { frameWith(false); });
        AnimatorEvaluation::SetUseFlatPose(true);
        AnimatorEvaluation::SetUseJobs(true);
    }
    // The same animators on one thread with the steady-state update of their one state against the
    // whole state-machine update (cpu_ms_x below 1: the step saves that share of the frame).
    void BM_SteadyStateAgainstTheWholeStateMachine(benchmark::State& state)
    {
        AnimatorScene scene;
        AnimatorEvaluation::SetUseJobs(false);
        scene.director->SetUseJobs(false);
        scene.Frame();
        const auto frameWith = [&](bool steady)
        {
            AnimatorControllerPlayable::SetUseSteadyState(steady);
            scene.Frame();
        };
        RunSideBySide(
            state, [&] { frameWith(true); }, [&] { frameWith(false); });
        AnimatorControllerPlayable::SetUseSteadyState(true);
        AnimatorEvaluation::SetUseJobs(true);
    }
    BENCHMARK(BM_SteadyStateAgainstTheWholeStateMachine)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(9))
        ->Unit(benchmark::kMillisecond);

    void BM_AnimatorsSlowestFrame(benchmark::State& state)
    {
        AnimatorScene scene;
        AnimatorEvaluation::SetUseJobs(false);
        scene.director->SetUseJobs(false);
        benchsupport::LoadWindow load;
        std::vector<double> slowest, medians;
        // A single run makes a few frames: the held visits then catch up when the scene goes.
        const int count = int(kolvi::bench::Size(250, 10));
        for (auto _ : state)
        {
            std::vector<double> frames;
            for (int f = 0; f < count; ++f)
            {
                const double start = benchsupport::ThreadCpuMs();
                scene.Frame();
                frames.push_back(benchsupport::ThreadCpuMs() - start);
            }
            slowest.push_back(*std::max_element(frames.begin(), frames.end()));
            medians.push_back(benchsupport::Median(frames));
            state.SetIterationTime(slowest.back() / 1e3);
        }
        state.counters["slowest_ms"] = benchsupport::Median(slowest);
        state.counters["median_ms"] = benchsupport::Median(medians);
        load.Report(state);
        AnimatorEvaluation::SetUseJobs(true);
    }
    BENCHMARK(BM_AnimatorsSlowestFrame)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(5))
        ->Unit(benchmark::kMillisecond);

    BENCHMARK(BM_OneClipPoseAgainstTheWholeWalk)
        ->UseManualTime()
        ->Iterations(kolvi::bench::Iterations(9))
        ->Unit(benchmark::kMillisecond);
} // namespace
