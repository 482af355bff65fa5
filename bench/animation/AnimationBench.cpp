// Animation sampling and the director: 1,000 clips of 10 float curves (the same ten
// properties, six keys each) sampled per frame through 1,000 clip playables into one mixer
// that weighs them equally, against a plain loop that evaluates the same 10,000 curves with
// AnimationCurve::Evaluate and sums them with the same weights; and the director preparing
// 1,000 job-safe graphs of 9 playables, each played through an output, per frame on the
// job system against one thread.
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/AnimationSetBinding.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    // Both curve benchmarks build their data from these two counts, so their times stay comparable
    // only while they share them.
    constexpr int kClips = 1000;
    constexpr int kCurves = 10;

    // The keys lie 0.2 s apart from 0 to 1 s. Values depend only on the clip, curve and key
    // numbers, so both benchmarks evaluate identical curves: clip 1, curve 2 gets 2, 7, 1, 6, 0,
    // 5.
    AnimationCurve Curve(int clip, int curve)
    {
        AnimationCurve c;
        for (int k = 0; k < 6; ++k)
        {
            AnimationCurve::Keyframe key(0.2f * float(k), float((clip * 7 + curve * 3 + k * 5) % 11));
            // The slopes run -1, 0, 1 and repeat; in and out are equal, so the tangent doesn't
            // break at a key.
            key.inSlope = key.outSlope = float(k % 3) - 1.0f;
            c.AddKey(key);
        }
        return c;
    }

    // Everything the mixer benchmark needs, built in dependency order: clips, then the bindings
    // made from them, then the default values and output made from the bindings, and last the
    // playables, whose evaluation memory is allocated from the filled context. The scene owns all
    // of it and releases it in its destructor.
    struct ClipScene
    {
        ClipScene()
        {
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            AnimationModule::RegisterClasses();
            // Drops a director manager left by an earlier benchmark, so the scene starts with no
            // graphs but its own.
            DestroyDirectorManager();
            director = &CreateDirectorManager();
            graph = director->CreateGraph("Bench");
            for (int i = 0; i < kClips; ++i)
            {
                AnimationClip* clip = Object::Produce<AnimationClip>();
                for (int k = 0; k < kCurves; ++k)
                {
                    curves.push_back(Curve(i, k));
                    // The path, type and names p0 to p9 are the same for every clip, so the clips
                    // drive shared properties and the mixer has 1,000 inputs to blend for each.
                    clip->AppendFloatCurve(curves.back(), "Target", TypeOf<GameObject>(),
                                           core::string(("p" + std::to_string(k)).c_str()), nullptr);
                }
                // The benchmark's time grows without limit while the keys end at 1 s; looping
                // keeps the clips moving instead of holding their last value.
                clip->GetSettings().m_LoopTime = true;
                clip->BuildMuscleClip();
                clips.push_back(clip);
            }
            std::vector<const AnimationClip*> list(clips.begin(), clips.end());
            set = ravelon::animation::CreateAnimationSetBindings(list.data(), list.size(), heap);
            defaults = ravelon::ValueArray::CreateFromConstant(set->animationSet->valueConstant, heap);
            // The context refers to the default values and the binding set, so both must stay
            // alive as long as anything is evaluated with it.
            context.m_DefaultValues = defaults;
            context.m_Values = set->animationSet->valueConstant;
            context.m_ClipBindings = set->animationSet->clips;
            context.m_ClipBindingCount = set->animationSet->clipCount;
            output.m_Output =
                ravelon::animation::CreateEvaluationOutput(set->animationSet->valueConstant, false, 0, heap);
            mixer = CreatePlayable<AnimationMixerPlayable>(*graph, kAnimationOutputKind, 0);
            mixer->AllocateEvaluationMemory(context);
            for (AnimationClip* clip : clips)
            {
                AnimationClipPlayable* p = CreatePlayable<AnimationClipPlayable>(*graph, kAnimationOutputKind, 0);
                p->SetClip(clip);
                p->AllocateEvaluationMemory(context);
                Connect(p, 0, mixer, -1);
                // Connecting with port -1 appends an input, so the new one is the last. Each
                // weighs 0.001, and the 1,000 together weigh 1.
                mixer->SetInputWeight(mixer->GetInputCount() - 1, 1.0f / float(kClips));
                playables.push_back(p);
            }
        }
        // The director goes first, as its graph's playables work with the memory released after
        // it. The output, defaults, bindings and clips follow in the reverse of the order they
        // were made in. The graph and playables are not released separately here.
        ~ClipScene()
        {
            DestroyDirectorManager();
            ravelon::animation::DestroyEvaluationOutput(output.m_Output, heap);
            ravelon::DestroyValueArray(defaults, heap);
            ravelon::animation::FreeAnimationSetBindings(set, heap);
            for (AnimationClip* clip : clips)
                Object::DestroyAndFree(clip);
        }

        ravelon::memory::HeapAllocator heap{kMemAnimation};
        DirectorManager* director = nullptr;
        PlayableGraph* graph = nullptr;
        std::vector<AnimationCurve> curves;
        std::vector<AnimationClip*> clips;
        ravelon::animation::AnimationSetBindings* set = nullptr;
        ravelon::ValueArray* defaults = nullptr;
        AnimationEvaluationContext context;
        AnimationEvaluationRecord record;
        AnimationPassOutput output;
        AnimationMixerPlayable* mixer = nullptr;
        std::vector<AnimationClipPlayable*> playables;
    };

    // The scene is built before the loop, so the time covers setting 1,000 playable times and the
    // mixer's two evaluation passes, not the building of clips or bindings.
    void BM_ClipPlayablesThroughAMixer(benchmark::State& state)
    {
        ClipScene scene;
        double time = 0.0;
        for (auto _ : state)
        {
            // Advances one frame at 60 per second, so successive iterations sample different
            // points of the curves.
            time += 1.0 / 60.0;
            for (AnimationClipPlayable* p : scene.playables)
                p->SetTime(time);
            scene.mixer->EvaluateMotion(scene.context, scene.record, scene.output);
            scene.mixer->EvaluateValues(scene.context, scene.record, scene.output);
            // Using a blended value keeps the compiler from treating the evaluation's result as
            // unused.
            benchmark::DoNotOptimize(scene.output.m_Output->m_Values->m_FloatValues[0]);
        }
        state.counters["curves"] = kClips * kCurves;
    }
    BENCHMARK(BM_ClipPlayablesThroughAMixer)->Unit(benchmark::kMicrosecond);

    // The reference: the same curves evaluated and summed with the same weights.
    void BM_PlainCurveEvaluate(benchmark::State& state)
    {
        std::vector<AnimationCurve> curves;
        for (int i = 0; i < kClips; ++i)
            for (int k = 0; k < kCurves; ++k)
                curves.push_back(Curve(i, k));
        // One sum per property, matching the ten values the mixer blends.
        float sums[kCurves];
        double time = 0.0;
        for (auto _ : state)
        {
            time += 1.0 / 60.0;
            // Keeps the fraction of a second, which repeats the 1 s curves as looping does for the
            // clips: 2.35 s samples at 0.35 s.
            const float t = float(time - 1.0 * double(int(time)));
            for (float& s : sums)
                s = 0.0f;
            // The curves are stored clip by clip, so the remainder names the property: index 57 is
            // clip 5, curve 7, and adds to sums[7].
            for (size_t c = 0; c < curves.size(); ++c)
                sums[c % kCurves] += curves[c].Evaluate(t) * (1.0f / float(kClips));
            benchmark::DoNotOptimize(sums[0]);
        }
        state.counters["curves"] = kClips * kCurves;
    }
    BENCHMARK(BM_PlainCurveEvaluate)->Unit(benchmark::kMicrosecond);

    // PrepareFrame is only a compiler barrier, so the time measured is mostly the director's own
    // traversal and scheduling.
    class CountingPlayable : public Playable
    {
      public:
        explicit CountingPlayable(int32_t kind) : Playable(kind) {}
        void PrepareFrame(const DirectorVisitorInfo&) override { benchmark::ClobberMemory(); }
    };

    // Registers no stage callbacks and ignores source changes, so it adds no work of its own to a
    // stage.
    class CountingOutput : public PlayableOutput
    {
      public:
        explicit CountingOutput(PlayableGraph* graph) : PlayableOutput(kAnyOutputKind, graph) {}
        void RegisterStageCallbacks(dynamic_array<StageCallbackRequest>&) override {}
        void OnSourceChanged() override {}
    };

    // 1,000 graphs of a root and eight inputs prepared per frame: jobs = 0 on the main thread
    // only (every graph pinned there), otherwise as job items.
    void BM_DirectorPreparesGraphs(benchmark::State& state)
    {
        const bool onJobs = state.range(0) != 0;
        // A job system that already exists is used as it is, with its own worker count, and left
        // running at the end; only one created here is shut down here.
        const bool ownJobs = !IsJobSystemCreated();
        if (ownJobs)
            CreateJobSystem(4);
        DestroyDirectorManager();
        DirectorManager& director = CreateDirectorManager();
        for (int g = 0; g < 1000; ++g)
        {
            PlayableGraph* graph = director.CreateGraph("Prepared");
            director.SetUpdateMode(*graph, kDirectorUpdateScaledFrameTime);
            CountingPlayable* root = CreatePlayable<CountingPlayable>(*graph, kAnyOutputKind, 0);
            // The flag on the root alone separates the two variants; the eight inputs are created
            // the same way in both.
            root->SetJobSafe(onJobs);
            for (int k = 0; k < 8; ++k)
                Connect(CreatePlayable<CountingPlayable>(*graph, kAnyOutputKind, 0), 0, root, -1);
            // Without an output a graph prepares nothing (it only warns).
            CreateOutput<CountingOutput>(*graph)->SetSourcePlayable(root);
            director.Play(*graph);
        }
        // One whole update runs before timing starts, so work done only on a first frame stays out
        // of the result.
        director.SampleFrameTimeFrom(0.016f, 0.016f);
        director.RunStage(kDirectorStageUpdate);
        for (auto _ : state)
        {
            // The frame time is sampled before the stages run, because the graphs are set to
            // update by scaled frame time.
            director.SampleFrameTimeFrom(0.016f, 0.016f);
            director.RunStage(kDirectorStageUpdate);
            director.RunStage(kDirectorStageAnimationBegin);
        }
        // The director goes before the job system, since its graphs may have been prepared as
        // jobs.
        DestroyDirectorManager();
        if (ownJobs)
            ShutdownJobSystem();
    }
    // Argument 0 is the main-thread run, 1 the job run. Wall-clock time is used because the main
    // thread's CPU time would leave out work done on the workers.
    BENCHMARK(BM_DirectorPreparesGraphs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
