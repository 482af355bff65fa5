// 10,000 move tweens with an ease curve (QuadraticInOut), launched through the tween
// behaviour's entry point and stepped 300 frames of 1/30 s by the engine's player loop, against
// a plain loop that sets the same 10,000 positions from the same curve every frame through the
// same managed transforms, inside the same frames. Both end at the same positions.
#include "tween/HashtableTween.h"
#include "bench/support/BenchOnce.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/string.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
    using KolviEngine::GameObject;
    using KolviEngine::Vector3;
    using Tween::EaseKind;
    using Tween::HashtableTween;
    using xk::Ref;

    // Under the sanitizer stage's single run a few tweens and frames take the same paths.
    const int kTweens = int(kolvi::bench::Size(10000, 20));
    const int kFrames = int(kolvi::bench::Size(300, 40));
    constexpr double kFrame = 1.0 / 30.0;
    // Tied to the frame count so that a tween lasts as long as the stepped frames: 300 frames give
    // 10 s, 40 frames about 1.33 s. Changing one without the other would end the tweens early or
    // leave them far from their targets.
    const float kDuration = float(kFrames) / 30.0f;

    // Written by Rig::Frame and read through BenchClock. It is never reset, so time and frame
    // numbers keep rising from round to round and across both benchmarks.
    double g_Time = 0.0;
    int32_t g_Frame = 0;
    // The delayed calls (coroutines, Start) read the frames of this clock.
    class BenchClock : public DelayedCallClockService
    {
      public:
        // Game, fixed and real time all return the same value, so a delayed call sees the same
        // time whichever of the three it reads.
        double FixedTime() override { return g_Time; }
        double GameTime() override { return g_Time; }
        double RealTime() override { return g_Time; }
        int32_t FrameCount() override { return g_Frame; }
    };

    // The runtime set up once as the tests' scripting fixture does, with the engine clock
    // and a player loop of the script steps.
    class Rig
    {
      public:
        // Both benchmarks share one runtime, built on the first call. The Rig is allocated and
        // never deleted, so the clocks it hands out by address stay valid for the rest of the
        // process.
        static Rig& Get()
        {
            static Rig* s_Rig = new Rig();
            return *s_Rig;
        }

        // Steps the engine by exactly 1/30 s, whatever the wall time. The process clock, the time
        // manager and the delayed-call clock all move before RunPass, so the script steps of this
        // pass see the new frame's time; running the pass first would show them the previous one.
        void Frame()
        {
            m_Clock.AdvanceSeconds(kFrame);
            m_Time->OnFrameBoundary(0);
            m_Time->AdvanceFrameTime();
            g_Time += kFrame;
            ++g_Frame;
            PlayerLoop::RunPass();
        }
        std::vector<Ref<GameObject>> MakeObjects()
        {
            std::vector<Ref<GameObject>> objects;
            for (int i = 0; i < kTweens; ++i)
                objects.push_back(xk::New<GameObject>(xk::NewStringUtf8("mover")));
            return objects;
        }
        // Destroys the objects at once, drops the caller's references, then runs one more frame
        // without them. Both callers pause timing around this, so that extra frame is not in the
        // measured time.
        void Destroy(std::vector<Ref<GameObject>>& objects)
        {
            for (const Ref<GameObject>& go : objects)
                KolviEngine::Object::DestroyImmediate(go);
            objects.clear();
            Frame();
        }

      private:
        // The order matters: classes are registered before any object is produced, the assemblies
        // are set before the manager awakes, and the clocks and m_Time are in place before the
        // first Frame, which dereferences m_Time.
        Rig()
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterScriptingClasses();
            LinkTestScripts();
            InitializeScriptingRuntime("", "", 0, nullptr);
            MonoManager* manager = Object::Produce<MonoManager>();
            std::vector<core::string> names;
            names.push_back(core::string("KolviEngine.dll"));
            names.push_back(core::string("KolviEngine.CoreModule.dll"));
            names.push_back(core::string("Assembly-CSharp.dll"));
            // The two lists run in parallel, one number for each assembly name, so adding a name
            // needs a number at the same position.
            manager->SetAssemblies(names, std::vector<int32_t>{0, 0, 2});
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            RegisterClass_TimeManager();
            RegisterDebugBindings();
            RegisterTimeBindings();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterMathBindings();
            RegisterTransformBindings();
            if (ScriptingManager* scripting = GetScriptingManagerPtr())
                scripting->RebuildClassTypeMap();
            DelayedCallClockService::Set(&m_DelayedClock);
            // Earlier callbacks are cleared first, then the four script steps below are set. Each
            // one looks up its manager when it runs, not when it is set.
            PlayerLoop::ClearStepCallbacks();
            PlayerLoop::SetStepFunction("EarlyUpdate/ScriptRunDelayedStartupFrame",
                                        [] { GetDelayedCallManager().Update(DelayedCallManager::kRunStartupFrame); });
            PlayerLoop::SetStepFunction("Update/ScriptRunBehaviourUpdate", [] { GetBehaviourManager().Update(); });
            PlayerLoop::SetStepFunction("Update/ScriptRunDelayedDynamicFrameRate", []
                                        { GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate); });
            PlayerLoop::SetStepFunction("PreLateUpdate/ScriptRunBehaviourLateUpdate",
                                        [] { GetLateBehaviourManager().Update(); });
            SetProcessClock(&m_Clock);
            m_Time = Object::Produce<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(kTimeManager, m_Time);
            // Past the clock's short first frames.
            for (int i = 0; i < 3; ++i)
                Frame();
        }

        VirtualProcessClock m_Clock;
        BenchClock m_DelayedClock;
        TimeManager* m_Time = nullptr;
    };

    // Lays the targets out in rows of 40 using integer division: i = 85 gives (5, 2, 1) and i =
    // 9999 gives (39, 249, 1). The constant z of 1 keeps every target away from the origin, which
    // the moved check in BM_TweenEngine compares against.
    Vector3 EndOf(int i)
    {
        return Vector3(float(i % 40), float(i / 40), 1.0f);
    }

    using Clock = std::chrono::steady_clock;
    // The floating-point duration keeps fractions of a millisecond that an integer millisecond
    // cast would drop.
    double Ms(Clock::duration d)
    {
        return std::chrono::duration<double, std::milli>(d).count();
    }

    // Beside the round's time, where it goes: the launches, the first frame (every tween's
    // Start) and the later frames' steps, each in ms a round.
    void BM_TweenEngine(benchmark::State& state)
    {
        // Sums over all rounds, divided by the round count after the loop.
        double launchMs = 0.0, firstFrameMs = 0.0, laterFramesMs = 0.0;
        Rig& rig = Rig::Get();
        for (auto _ : state)
        {
            state.PauseTiming();
            std::vector<Ref<GameObject>> objects = rig.MakeObjects();
            state.ResumeTiming();
            const Clock::time_point launchStart = Clock::now();
            for (int i = 0; i < kTweens; ++i)
            {
                // Each tween gets its own table with freshly made keys and boxed values, so these
                // allocations count towards launch_ms as well as the TravelTo call.
                Ref<System::Collections::Hashtable> table = xk::New<System::Collections::Hashtable>();
                table->Add(xk::NewStringUtf8("location"), xk::BoxArgument(EndOf(i)));
                table->Add(xk::NewStringUtf8("duration"), xk::BoxArgument(kDuration));
                table->Add(xk::NewStringUtf8("easing"), xk::BoxArgument(EaseKind::QuadraticInOut));
                HashtableTween::TravelTo(objects[size_t(i)], table);
            }
            const Clock::time_point firstFrame = Clock::now();
            rig.Frame();
            const Clock::time_point laterFrames = Clock::now();
            // Starts at 1 because the first frame has already run above: 1 + 299 makes the 300
            // frames.
            for (int f = 1; f < kFrames; ++f)
                rig.Frame();
            const Clock::time_point end = Clock::now();
            launchMs += Ms(firstFrame - launchStart);
            firstFrameMs += Ms(laterFrames - firstFrame);
            laterFramesMs += Ms(end - laterFrames);
            state.PauseTiming();
            // Samples only the last object, whose target is well away from the origin. It must
            // come before Destroy, which empties the vector.
            if (objects.back()->get_transform()->get_position() == Vector3(0, 0, 0))
                state.SkipWithError("the tweens did not move their objects");
            // The tweens are still running; their objects going takes their tables out of the
            // registry, so every round launches into an empty one.
            rig.Destroy(objects);
            // Checked after Destroy, whose closing frame has then already run.
            if (HashtableTween::CountTweens() != 0)
                state.SkipWithError("the tweens of destroyed objects stayed registered");
            // Pairs with the pause above, so the round ends with the timer running, as the
            // benchmark loop expects.
            state.ResumeTiming();
        }
        // One item is one tween stepped for one frame: 10,000 x 300 is 3,000,000 items a round.
        // BM_PlainLoop counts the same way, so their item rates compare directly.
        state.SetItemsProcessed(state.iterations() * kTweens * kFrames);
        const double rounds = double(state.iterations());
        state.counters["launch_ms"] = launchMs / rounds;
        state.counters["first_frame_ms"] = firstFrameMs / rounds;
        state.counters["later_frames_ms"] = laterFramesMs / rounds;
    }
    BENCHMARK(BM_TweenEngine)->Unit(benchmark::kMillisecond);

    void BM_PlainLoop(benchmark::State& state)
    {
        Rig& rig = Rig::Get();
        // Created once, outside the rounds, and used only to call its curve function; no tween is
        // launched here.
        Ref<HashtableTween> curves = xk::New<HashtableTween>();
        for (auto _ : state)
        {
            state.PauseTiming();
            std::vector<Ref<GameObject>> objects = rig.MakeObjects();
            state.ResumeTiming();
            std::vector<Ref<KolviEngine::Transform>> transforms;
            std::vector<Vector3> starts;
            for (const Ref<GameObject>& go : objects)
            {
                transforms.push_back(go->get_transform());
                // Start positions are read before the first frame, and every later position is
                // computed from them rather than from the previous frame's result, so errors do
                // not build up in the positions.
                starts.push_back(transforms.back()->get_position());
            }
            float elapsed = 0.0f;
            for (int f = 0; f < kFrames; ++f)
            {
                // The engine frame runs inside the timed part here too, so the difference from
                // BM_TweenEngine is the tweens' own cost and not that of the player loop.
                rig.Frame();
                // elapsed grows only at the end of the loop body, so the first frame writes t = 0,
                // the start position, and the last of 300 writes about 299/300 and not 1. Moving
                // the increment up would shift every position by one frame.
                const float t = elapsed / kDuration;
                for (int i = 0; i < kTweens; ++i)
                {
                    const Vector3 s = starts[size_t(i)], e = EndOf(i);
                    // Each axis is eased separately between its own start and end with the same t,
                    // then written as one position through the managed transform.
                    transforms[size_t(i)]->set_position(Vector3(curves->QuadraticInOutCurve(s.x, e.x, t),
                                                                curves->QuadraticInOutCurve(s.y, e.y, t),
                                                                curves->QuadraticInOutCurve(s.z, e.z, t)));
                }
                elapsed += float(kFrame);
            }
            state.PauseTiming();
            rig.Destroy(objects);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kTweens * kFrames);
    }
    BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
} // namespace
