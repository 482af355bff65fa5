// The particle system component's playing: a system added brings its renderer, emission counts
// per frame (rates, bursts, travel, prewarm, a long Simulate), stop and stop actions, play on
// awake and the transform interests of a playing system, and the module's start and stop.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace particle_system_tests
{
    // A system added to a game object brings a renderer unless the object has one: one
    // renderer either way, and it is the one the system draws with.
    TEST_F(ParticleSystemFixture, AnAddedSystemBringsItsRendererUnlessThereIsOne)
    {
        for (const bool hadRenderer : {false, true})
        {
            SCOPED_TRACE(hadRenderer ? "a renderer there before" : "a bare object");
            GameObject& gameObject = *Make(hadRenderer ? "Rendered" : "Bare")->GetGameObjectPtr();
            Kolvi::Component* before =
                hadRenderer ? GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystemRenderer>()) : nullptr;
            ASSERT_NE(GameObjectUtility::AddComponent(gameObject, TypeOf<ParticleSystem>()), nullptr);
            int renderers = 0;
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                renderers += gameObject.GetComponentAtIndex(i).GetType() == TypeOf<ParticleSystemRenderer>() ? 1 : 0;
            EXPECT_EQ(1, renderers);
            ParticleSystemRenderer* renderer = gameObject.QueryComponent<ParticleSystemRenderer>();
            ASSERT_NE(renderer, nullptr);
            if (hadRenderer)
            {
                EXPECT_EQ(before, renderer);
            }
            EXPECT_TRUE(TransformTest::LoggedErrors().empty());
            GameObjectUtility::DestroyObjectHighLevel(&gameObject);
        }
    }

    // The count after each listed frame (1/30 s each), for the emission settings of each case.
    TEST_F(ParticleSystemFixture, EmissionGivesTheTabledCountsPerFrame)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            std::vector<std::pair<int, size_t>> counts; // frame, count after it
        };
        const Case cases[] = {
            // Sums of 1/30 s steps drift below whole numbers in float, so the rate cases probe
            // halfway between whole counts.
            {"rate 45 a second", [](ParticleSystem& s) { Rate(s, 45); }, {{1, 1}, {11, 16}, {31, 46}}},
            {"rate 15 a second", [](ParticleSystem& s) { Rate(s, 15); }, {{1, 0}, {3, 1}, {31, 15}}},
            {"burst of 25 at 0",
             [](ParticleSystem& s)
             {
                 Rate(s, 0);
                 Burst(s, 0.0f, 25);
             },
             {{1, 25}, {10, 25}}},
            {"burst of 5, three cycles 0.1 s apart",
             [](ParticleSystem& s)
             {
                 Rate(s, 0);
                 Burst(s, 0.0f, 5, 3, 0.1f);
             },
             {{1, 5}, {4, 10}, {7, 15}, {30, 15}}},
            {"limit of 7",
             [](ParticleSystem& s)
             {
                 Rate(s, 300);
                 s.GetModules().initial.maxNumParticles = 7;
             },
             {{1, 7}, {30, 7}}},
            // Born at the end of the first half-step (1/60 s), a 0.5 s particle is alive at
            // frame 15 (0.5 s) and dead at frame 16.
            {"burst of 10 living 0.5 s",
             [](ParticleSystem& s)
             {
                 Rate(s, 0);
                 Burst(s, 0.0f, 10);
                 s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             {{1, 10}, {15, 10}, {16, 0}}},
            {"start delay 0.5 s at 45 a second",
             [](ParticleSystem& s)
             {
                 Rate(s, 45);
                 s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             {{14, 0}, {16, 1}, {30, 22}}},
            {"emission off",
             [](ParticleSystem& s)
             {
                 Rate(s, 30);
                 s.GetModules().emission.SetEnabled(false);
             },
             {{30, 0}}},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    c.setUp(s);
                                                });
            int frame = 0;
            for (const auto& [at, count] : c.counts)
            {
                while (frame < at)
                {
                    Frame();
                    ++frame;
                }
                EXPECT_EQ(count, system->GetParticleCount()) << c.name << " after frame " << at;
            }
            system->Stop();
            system->Clear();
        }
    }

    // Emission over distance: the emitter's travel in the frame times the rate, fractions
    // carried to the next frame; a still emitter emits nothing, and the first frame after
    // Play counts no travel.
    TEST_F(ParticleSystemFixture, RateOverDistanceCountsTheEmittersTravel)
    {
        ParticleSystem* system =
            MakeSystem("distance",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 3.5f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        Transform& t = system->GetGameObject().GetComponent<Transform>();
        struct Step
        {
            Vector3f move;
            size_t count;
        };
        // Rate 3.5 per unit: the carried fractions stay clear of whole counts.
        const Step steps[] = {
            {Vector3f(1, 0, 0), 0},       {Vector3f(1, 0, 0), 3},         {Vector3f(0, 0, 0), 3},
            {Vector3f(0, 0.25f, 0), 4},   {Vector3f(0, 0.25f, 0), 5},     {Vector3f(0, 0, -0.375f), 6},
            {Vector3f(0, 0, -0.375f), 7}, {Vector3f(0.75f, 1.0f, 0), 12},
        };
        for (size_t frame = 0; frame < std::size(steps); ++frame)
        {
            t.SetPosition(t.GetPosition() + steps[frame].move);
            Frame();
            EXPECT_EQ(steps[frame].count, system->GetParticleCount()) << "frame " << frame + 1;
        }
    }

    // A non-looping system stops when its cycle ends and its last particle died; then its stop
    // action runs once: nothing, the object disabled, its destruction queued, or the script
    // message (with no script listening nothing else happens). Outside play no stop action
    // runs: an edited object is neither disabled nor destroyed.
    TEST_F(ParticleSystemFixture, ANonLoopingSystemStopsAndRunsItsStopAction)
    {
        struct Case
        {
            ParticleSystemStopAction action;
            bool worldPlaying;
            bool activeAfter;
            size_t destructionsQueued;
        };
        const Case cases[] = {
            {ParticleSystemStopAction::None, true, true, 0},     {ParticleSystemStopAction::Disable, true, false, 0},
            {ParticleSystemStopAction::Destroy, true, true, 1},  {ParticleSystemStopAction::Callback, true, true, 0},
            {ParticleSystemStopAction::Disable, false, true, 0}, {ParticleSystemStopAction::Destroy, false, true, 0},
        };
        const bool wasPlaying = IsPlaying();
        for (const Case& c : cases)
        {
            const std::string name =
                "stop action " + std::to_string(int(c.action)) + (c.worldPlaying ? "" : " outside play");
            SetIsPlaying(c.worldPlaying);
            ParticleSystem* system =
                MakeSystem(name.c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 30);
                               s.GetReadOnlyState().looping = false;
                               s.GetReadOnlyState().lengthInSec = 0.5f;
                               s.GetReadOnlyState().stopAction = int32_t(c.action);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.25f);
                           });
            const size_t queuedBefore = GetDelayedCallManager().GetQueuedCallCount();
            for (int i = 0; i < 15; ++i)
                Frame();
            EXPECT_TRUE(system->GetState().emissionStopped) << name;
            EXPECT_GE(system->GetActiveIndex(), 0) << name << ": live particles keep it listed";
            EXPECT_TRUE(system->GetGameObject().IsActive()) << name << ": no stop action before the last death";
            for (int i = 0; i < 10; ++i)
                Frame();
            EXPECT_EQ(0u, system->GetParticleCount()) << name;
            EXPECT_EQ(-1, system->GetActiveIndex()) << name;
            EXPECT_EQ(ParticleSystemPlayState::Stopped, system->GetState().playState) << name;
            EXPECT_EQ(c.activeAfter, system->GetGameObject().IsActive()) << name;
            EXPECT_EQ(queuedBefore + c.destructionsQueued, GetDelayedCallManager().GetQueuedCallCount()) << name;
            EXPECT_TRUE(TransformTest::LoggedErrors().empty()) << name;
            // The fixture destroys its objects itself.
            GetDelayedCallManager().ClearAll();
        }
        SetIsPlaying(wasPlaying);
    }

    TEST_F(ParticleSystemFixture, AnUnknownStopActionIsAnErrorAndNothingElse)
    {
        ParticleSystem* system = MakeSystem("Odd",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().stopAction = 7;
                                            });
        system->Stop();
        Frame();
        EXPECT_EQ(-1, system->GetActiveIndex());
        ASSERT_EQ(1u, TransformTest::LoggedErrors().size());
        EXPECT_NE(std::string::npos, TransformTest::LoggedErrors()[0].find("Unexpected ParticleSystemStopAction"));
        EXPECT_TRUE(system->GetGameObject().IsActive());
    }

    // A prewarmed looping system starts full: one lifetime of emission already ran.
    TEST_F(ParticleSystemFixture, PrewarmStartsAsIfALifetimeHadRun)
    {
        ParticleSystem* system =
            MakeSystem("Warm",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           s.GetReadOnlyState().prewarm = true;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                       });
        // 30 a second living 1 s: 30 alive, give or take the one born at the step's edge.
        EXPECT_NEAR(30.0, double(system->GetParticleCount()), 1.0);
        EXPECT_TRUE(system->IsPlaying());
        EXPECT_GE(system->GetActiveIndex(), 0);
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // A start lifetime of 1e7 s would make the prewarm step through 5e8 fixed steps: it is
    // refused with the precision error and the system plays from the start instead.
    TEST_F(ParticleSystemFixture, APrewarmTooLongToStepIsRefusedWithThePrecisionError)
    {
        ParticleSystem* system =
            MakeSystem("Frozen",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 45);
                           s.GetReadOnlyState().prewarm = true;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1e7f);
                       });
        EXPECT_EQ(0u, system->GetParticleCount());
        ASSERT_FALSE(TransformTest::LoggedErrors().empty());
        EXPECT_NE(std::string::npos,
                  TransformTest::LoggedErrors()[0].find("Precision issue while prewarming particle system - "
                                                        "'Duration' or 'Start Lifetime' is likely a too large value."));
        EXPECT_TRUE(system->IsPlaying());
        for (int i = 0; i < 31; ++i)
            Frame();
        EXPECT_EQ(46u, system->GetParticleCount());
    }

    // A fixed-step Simulate steps by the time manager's fixed step in play (its unscaled form
    // for a system on unscaled time) and by 0.02 s outside play; the time left over a whole
    // step waits for the next update, so the cycle time shows the steps taken.
    TEST_F(ParticleSystemFixture, AFixedStepFollowsThePlayStateAndTheSystemsClock)
    {
        ScopedTimeManager time;
        ASSERT_NE(nullptr, time.Get());
        time->SetFixedDeltaTime(0.03f);
        ASSERT_EQ(0.02f, time->GetFixedUnscaledDeltaTime());
        struct Case
        {
            const char* name;
            bool worldPlaying;
            bool unscaled;
            float cycleTime;
        };
        const Case cases[] = {
            {"in play", true, false, 0.03f},
            {"in play on unscaled time", true, true, 0.04f},
            {"outside play", false, false, 0.04f},
        };
        const bool wasPlaying = IsPlaying();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    s.GetReadOnlyState().useUnscaledTime = c.unscaled;
                                                });
            SetIsPlaying(c.worldPlaying);
            system->Simulate(0.05f, kParticleSimulateFixedTimeStep);
            SetIsPlaying(wasPlaying);
            EXPECT_NEAR(c.cycleTime, system->GetState().cycleTime, 1e-6f);
        }
    }

    // A Simulate of more than 10 s steps a second at a time unless it is exact, with a restart
    // or without: a falling particle then lands far from where fine steps put it.
    TEST_F(ParticleSystemFixture, ALongSimulateTakesCoarseStepsUnlessExact)
    {
        struct Case
        {
            const char* name;
            uint32_t options;
            bool coarse;
        };
        const uint32_t fixed = kParticleSimulateFixedTimeStep;
        const Case cases[] = {
            {"no restart", fixed, true},
            {"no restart, exact", fixed | kParticleSimulateExactStepping, false},
            {"restart", fixed | kParticleSimulateRestart, true},
            {"restart, exact", fixed | kParticleSimulateRestart | kParticleSimulateExactStepping, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Falling",
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    s.GetReadOnlyState().looping = false;
                                                    s.GetReadOnlyState().moveWithTransform =
                                                        int32_t(ParticleSystemSimulationSpace::World);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                                                    m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.shape.SetEnabled(false);
                                                });
            system->Simulate(12.0f, c.options);
            ASSERT_EQ(1u, system->GetParticleCount());
            const float gravity = -9.81f; // no physics: the engine's own
            // The fall of 12 s; 1 s steps miss it by about half a step's gain of speed a second.
            const float fall = 0.5f * gravity * 144.0f;
            const float error = std::fabs(system->GetParticles().positionY[0] - fall);
            if (c.coarse)
                EXPECT_GT(error, 0.25f * std::fabs(gravity) * 12.0f);
            else
                EXPECT_LT(error, 0.05f * std::fabs(gravity) * 12.0f);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // A loaded system with play-on-awake starts only while the world plays (outside play mode
    // it waits for Play), and a plain awake (mode 0) or an inactive object starts nothing.
    TEST_F(ParticleSystemFixture, ALoadedSystemPlaysOnAwakeOnlyWhileTheWorldPlays)
    {
        struct Case
        {
            const char* name;
            bool worldPlays;
            bool playOnAwake;
            AwakeFromLoadMode mode;
            bool active;
            bool plays;
        };
        const Case cases[] = {
            {"loaded while the world plays", true, true, kDidLoadFromDisk, true, true},
            {"loaded outside play mode", false, true, kDidLoadFromDisk, true, false},
            {"loaded without play-on-awake", true, false, kDidLoadFromDisk, true, false},
            {"a plain awake", true, true, kDefaultAwakeFromLoad, true, false},
            {"on an inactive object", true, true, kDidLoadFromDisk, false, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Loaded" + std::to_string(n++)).c_str(), NoBursts);
            system->Stop();
            system->Clear();
            Frame();
            ASSERT_FALSE(system->IsPlaying());
            system->GetReadOnlyState().playOnAwake = c.playOnAwake;
            if (!c.active)
                system->GetGameObject().SetActive(false);
            SetIsPlaying(c.worldPlays);
            system->AwakeFromLoad(c.mode);
            SetIsPlaying(true);
            EXPECT_EQ(system->IsPlaying(), c.plays);
            EXPECT_EQ(system->GetActiveIndex() >= 0, c.plays);
        }
    }

    // The index a transform dispatcher gave the named interest, or -1.
    template <class Dispatch> int32_t InterestIndex(Dispatch& dispatch, int count, const char* name)
    {
        for (int32_t i = 0; i < count; ++i)
            if (std::string(dispatch.GetSystemName(i)) == name)
                return i;
        return -1;
    }

    // A playing system's transform is watched for moves and for children while the system is
    // in the active list: leaving it (stopped and empty, deactivated) ends both interests.
    TEST_F(ParticleSystemFixture, ThePlayingSystemsTransformIsWatchedUntilItLeavesTheActiveList)
    {
        TransformChangeDispatch& changes = *TransformChangeDispatch::Get();
        TransformHierarchyChangeDispatch& hierarchy = *TransformHierarchyChangeDispatch::Get();
        const int32_t trs = InterestIndex(changes, TransformChangeDispatch::kMaxSystems, "gParticleSystemTRSInterest");
        const int32_t tree =
            InterestIndex(hierarchy, TransformHierarchyChangeDispatch::kMaxSystems, "gParticleSystemHierarchyInterest");
        ASSERT_GE(trs, 0);
        ASSERT_GE(tree, 0);
        const auto watched = [&](ParticleSystem& s)
        {
            const TransformAccess access = s.GetGameObject().GetComponent<Transform>().GetTransformAccess();
            const bool moves = changes.IsSystemInterested(*access.hierarchy, access.index, trs);
            EXPECT_EQ(moves, hierarchy.IsSystemInterested(*access.hierarchy, access.index, tree));
            return moves;
        };
        ParticleSystem* stopping = MakeSystem("Stopping", [](ParticleSystem& s) { NoBursts(s); });
        ParticleSystem* leaving = MakeSystem("Leaving");
        EXPECT_TRUE(watched(*stopping));
        EXPECT_TRUE(watched(*leaving));
        stopping->Stop();
        stopping->Clear();
        Frame();
        EXPECT_LT(stopping->GetActiveIndex(), 0);
        EXPECT_FALSE(watched(*stopping));
        leaving->GetGameObject().Deactivate(kNormalDeactivate);
        EXPECT_FALSE(watched(*leaving));
        stopping->Play(true);
        EXPECT_TRUE(watched(*stopping));
    }

    // A still emitter keeps the transform of its last update; whatever moves it (itself, an
    // ancestor's move, turn or scale, a new parent) gives it the moved transform at the next
    // update, as does a new simulation space read from storage.
    TEST_F(ParticleSystemFixture, AStillEmitterTakesItsTransformAgainWhenSomethingMovesIt)
    {
        struct Case
        {
            const char* name;
            std::function<void(Transform& emitter, Transform& parent, Transform& other)> move;
        };
        const Case cases[] = {
            {"nothing", [](Transform&, Transform&, Transform&) {}},
            {"its own place", [](Transform& e, Transform&, Transform&) { e.SetLocalPosition(Vector3f(1, 2, 3)); }},
            {"its own scale", [](Transform& e, Transform&, Transform&) { e.SetLocalScale(Vector3f(2, 1, 1)); }},
            {"the parent's place", [](Transform&, Transform& p, Transform&) { p.SetPosition(Vector3f(-4, 0, 1)); }},
            {"the parent's turn",
             [](Transform&, Transform& p, Transform&) { p.SetLocalRotation(EulerToQuaternion(Vector3f(0, 1.0f, 0))); }},
            {"the parent's scale", [](Transform&, Transform& p, Transform&) { p.SetLocalScale(Vector3f(3, 3, 3)); }},
            {"a new parent",
             [](Transform& e, Transform&, Transform& o) { e.SetParent(&o, Transform::kLocalPositionStays); }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* parent = Make(("Parent" + tag).c_str());
            parent->SetPosition(Vector3f(1, 1, 1));
            Transform* other = Make(("Other" + tag).c_str());
            other->SetPosition(Vector3f(0, 5, 0));
            other->SetLocalRotation(EulerToQuaternion(Vector3f(0.5f, 0, 0)));
            ParticleSystem* system =
                MakeSystem(("Still" + tag).c_str(),
                           [](ParticleSystem& s)
                           { s.GetReadOnlyState().scalingMode = int32_t(ParticleSystemScalingMode::Hierarchy); },
                           parent);
            Transform& emitter = system->GetGameObject().GetComponent<Transform>();
            for (int i = 0; i < 3; ++i)
                Frame();
            c.move(emitter, *parent, *other);
            Frame();
            const Matrix4x4f expected = emitter.GetLocalToWorldMatrix();
            const Matrix4x4f& taken = system->GetState().emitterWorldMatrix;
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(expected.GetPtr()[k], taken.GetPtr()[k]) << k;
        }
    }

    // A system whose children change hands its play-on-awake setting to every system below.
    TEST_F(ParticleSystemFixture, ASystemsNewDescendantsTakeItsPlayOnAwake)
    {
        ParticleSystem* top = MakeSystem("Top", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = false; });
        ParticleSystem* child = MakeSystem("Child", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = true; });
        ParticleSystem* grandchild = MakeSystem(
            "Grandchild", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = true; },
            &child->GetGameObject().GetComponent<Transform>());
        child->GetGameObject().GetComponent<Transform>().SetParent(&top->GetGameObject().GetComponent<Transform>());
        EXPECT_FALSE(child->GetReadOnlyState().playOnAwake);
        EXPECT_FALSE(grandchild->GetReadOnlyState().playOnAwake);
        // A stopped system is not watched: its children keep their own setting.
        top->GetReadOnlyState().playOnAwake = true;
        top->Stop();
        top->Clear();
        Frame();
        ParticleSystem* late = MakeSystem("Late", [](ParticleSystem& s) { s.GetReadOnlyState().playOnAwake = false; });
        late->Stop();
        late->Clear();
        Frame();
        late->GetGameObject().GetComponent<Transform>().SetParent(&top->GetGameObject().GetComponent<Transform>());
        EXPECT_FALSE(late->GetReadOnlyState().playOnAwake);
    }

    // The module's start publishes the interface, fills both frame steps and installs the
    // production service; its stop puts everything back.
    TEST_F(ParticleSystemFixture, TheModulesStartInstallsItsStepsAndService)
    {
        DestroyParticleSystemManager();
        const int begin = PlayerLoop::FindStep("PreLateUpdate/ParticleSystemBeginUpdateAll");
        const int end = PlayerLoop::FindStep("PostLateUpdate/ParticleSystemEndUpdateAll");
        ASSERT_GE(begin, 0);
        ASSERT_GE(end, 0);
        ParticleSystemModuleRegistration::Initialize();
        EXPECT_NE(nullptr, GetParticleSystemManagerPtr());
        EXPECT_EQ(&ParticleSystem::BeginUpdateAll, PlayerLoop::GetStepFunction(begin));
        EXPECT_EQ(&ParticleSystem::EndUpdateAll, PlayerLoop::GetStepFunction(end));
        EXPECT_FALSE(ParticlesService::IsNull());
        ParticleSystemModuleRegistration::Cleanup();
        EXPECT_EQ(nullptr, GetParticleSystemManagerPtr());
        EXPECT_EQ(nullptr, PlayerLoop::GetStepFunction(begin));
        EXPECT_TRUE(ParticlesService::IsNull());
        CreateParticleSystemManager();
    }
    // Play reserves room for one lifetime of emission and the largest run of bursts within a
    // lifetime, at most the particle limit (unless a ring buffer replaces particles) and at
    // most 50000, in whole blocks of 32.
    TEST_F(ParticleSystemFixture, PlayReservesOneLifetimeOfEmissionInBlocksOf32)
    {
        struct Case
        {
            const char* name;
            float rate, lifetime;
            int32_t limit, ringBuffer;
            std::vector<std::pair<float, float>> bursts; // time, count
            size_t reserved;
        };
        const Case cases[] = {
            {"a high rate under a limit of 10", 1000, 5, 10, 0, {}, 32},
            {"the same with a ring buffer", 1000, 5, 10, 1, {}, 5024},
            // 20 from the rate; the bursts at 1.5 and 3 lie within 2 s of each other: 20 + 50.
            {"bursts within a lifetime", 10, 2, 1000, 0, {{0.0f, 30.0f}, {1.5f, 20.7f}, {3.0f, 50.0f}}, 96},
            {"a rate beyond the cap", 1e9f, 5, 1000000, 2, {}, 50016},
        };
        for (const Case& c : cases)
        {
            // Made on an inactive object, so that nothing plays (and reserves) before the
            // settings are in.
            Transform* t = Make(c.name);
            t->GetGameObject().SetActive(false);
            ParticleSystem& s = *static_cast<ParticleSystem*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystem>()));
            NoBursts(s);
            Rate(s, c.rate);
            for (const auto& [time, count] : c.bursts)
                Burst(s, time, count);
            s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, c.lifetime);
            s.GetModules().initial.maxNumParticles = c.limit;
            s.GetReadOnlyState().ringBufferMode = c.ringBuffer;
            t->GetGameObject().SetActive(true);
            s.Play(true);
            EXPECT_EQ(c.reserved, s.GetParticles().array_capacity()) << c.name;
        }
    }

    // The start settings a system cannot honour together, a Play it cannot take, and a
    // simulation past the end of a system that does not loop.
    TEST_F(ParticleSystemFixture, ImpossibleStartsAreSettledQuietly)
    {
        ParticleSystem* once = MakeSystem("once",
                                          [](ParticleSystem& s)
                                          {
                                              s.GetReadOnlyState().looping = false;
                                              s.GetReadOnlyState().prewarm = true;
                                              s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, 2.0f);
                                          });
        once->CheckConsistency();
        EXPECT_FALSE(once->GetReadOnlyState().prewarm) << "only a looping system prewarms";
        EXPECT_EQ(2.0f, once->GetReadOnlyState().startDelay.GetScalar());
        ParticleSystem* warm =
            MakeSystem("warm",
                       [](ParticleSystem& s)
                       {
                           s.GetReadOnlyState().prewarm = true;
                           s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
                       });
        warm->CheckConsistency();
        EXPECT_TRUE(warm->GetReadOnlyState().prewarm);
        EXPECT_EQ(MinMaxCurveMode::Constant, warm->GetReadOnlyState().startDelay.GetMode())
            << "a prewarmed system starts at once";
        EXPECT_EQ(0.0f, warm->GetReadOnlyState().startDelay.GetScalar());

        // 5 s of duration and 5 s of life are over by 10.5 s: stopped, empty, nothing said.
        once->GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, 0.0f);
        once->Simulate(10.5f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
        EXPECT_EQ(0u, once->GetParticleCount());
        EXPECT_EQ(ParticleSystemPlayState::Stopped, once->GetState().playState);
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());

        ParticleSystem* asleep = MakeSystem("asleep");
        asleep->Stop();
        asleep->Clear();
        asleep->GetGameObject().SetActive(false);
        asleep->Play(true);
        EXPECT_FALSE(asleep->IsPlaying());
        EXPECT_EQ(-1, asleep->GetActiveIndex());
    }
} // namespace particle_system_tests
