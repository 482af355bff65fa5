// Culling: a system whose renderer no camera sees pauses or leaves the frame's updates and
// catches up when seen again, and a stopped empty system hides its renderer.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace particle_system_tests
{
    // While its renderer is invisible a culled system leaves the frame's updates; when it is
    // seen again the catch-up mode simulates the time it missed, the pause mode goes on where
    // it stopped, and a system that always simulates never leaves.
    TEST_F(ParticleSystemFixture, CulledSystemsPauseAndCatchUpWhenSeenAgain)
    {
        struct Case
        {
            ParticleSystemCullingMode mode;
            bool leavesUpdates;
            size_t caughtUp;
        };
        const Case cases[] = {
            {ParticleSystemCullingMode::PauseAndCatchup, true, 60},
            {ParticleSystemCullingMode::Pause, true, 0},
            {ParticleSystemCullingMode::AlwaysSimulate, false, 10},
        };
        for (const Case& c : cases)
        {
            const std::string name = "culling mode " + std::to_string(int(c.mode));
            ParticleSystem* system =
                MakeSystem(name.c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 30);
                               s.GetReadOnlyState().cullingMode = int32_t(c.mode);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                           });
            for (int i = 0; i < 10; ++i)
                Frame();
            const size_t seen = system->GetParticleCount();
            ASSERT_NEAR(10.0f, float(seen), 1.0f) << name;
            system->OnBecameInvisibleAt(10.0);
            EXPECT_EQ(c.leavesUpdates, system->GetState().culled) << name;
            EXPECT_EQ(c.leavesUpdates, system->GetActiveIndex() < 0) << name;
            for (int i = 0; i < 10; ++i)
                Frame();
            system->OnBecameVisibleAt(12.0);
            EXPECT_FALSE(system->GetState().culled) << name;
            EXPECT_TRUE(system->IsPlaying()) << name;
            EXPECT_GE(system->GetActiveIndex(), 0) << name;
            EXPECT_NEAR(float(seen + c.caughtUp), float(system->GetParticleCount()), 1.0f) << name;
            system->Stop();
            system->Clear();
        }

        // A non-looping system seen again after its last particle would have died is stopped.
        ParticleSystem* once = MakeSystem("once",
                                          [](ParticleSystem& s)
                                          {
                                              NoBursts(s);
                                              Rate(s, 30);
                                              s.GetReadOnlyState().looping = false;
                                              s.GetReadOnlyState().lengthInSec = 1.0f;
                                              s.GetReadOnlyState().cullingMode =
                                                  int32_t(ParticleSystemCullingMode::PauseAndCatchup);
                                          });
        Frame();
        once->OnBecameInvisibleAt(1.0);
        once->OnBecameVisibleAt(100.0);
        EXPECT_EQ(0u, once->GetParticleCount());
        EXPECT_EQ(ParticleSystemPlayState::Stopped, once->GetState().playState);
    }

    // Culling's reports reach the system through its renderer: a pausing system leaves the
    // frame's updates while its renderer is unseen and is back in them once it is seen; a
    // renderer leaving the scene (disabled) is no cull. (That its bounds follow a paused
    // system back into view, e2e.particles shows.)
    TEST_F(ParticleSystemFixture, TheRenderersCullingReportsPauseTheSystem)
    {
        ParticleSystem* system =
            MakeSystem("culled",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           s.GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::Pause);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        ASSERT_TRUE(renderer->IsInScene());
        // A camera sees it: an unseen renderer would cull the system at its first update.
        renderer->RendererBecameVisible();
        for (int i = 0; i < 10; ++i)
            Frame();
        const size_t seen = system->GetParticleCount();
        ASSERT_NEAR(10.0f, float(seen), 1.0f);
        renderer->RendererBecameVisible();
        renderer->RendererBecameInvisible();
        EXPECT_TRUE(system->GetState().culled);
        EXPECT_LT(system->GetActiveIndex(), 0);
        for (int i = 0; i < 10; ++i)
            Frame();
        EXPECT_EQ(seen, system->GetParticleCount());
        renderer->RendererBecameVisible();
        EXPECT_FALSE(system->GetState().culled);
        EXPECT_GE(system->GetActiveIndex(), 0);
        Frame();
        EXPECT_GT(system->GetParticleCount(), seen);

        renderer->SetEnabled(false);
        EXPECT_FALSE(renderer->IsInScene());
        EXPECT_FALSE(system->GetState().culled);
        EXPECT_GE(system->GetActiveIndex(), 0);
    }

    // A renderer's report of becoming invisible culls its system only while the world plays.
    TEST_F(ParticleSystemFixture, ARendererBecomingInvisibleCullsOnlyInPlay)
    {
        struct Case
        {
            const char* name;
            bool worldPlays;
            bool culled;
        };
        const Case cases[] = {{"in play", true, true}, {"outside play", false, false}};
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("hidden" + std::to_string(n++)).c_str(),
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 30);
                                                    s.GetReadOnlyState().cullingMode =
                                                        int32_t(ParticleSystemCullingMode::Pause);
                                                });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            renderer->RendererBecameVisible();
            SetIsPlaying(c.worldPlays);
            renderer->RendererBecameInvisible();
            SetIsPlaying(true);
            EXPECT_EQ(c.culled, system->GetState().culled);
            EXPECT_EQ(c.culled, system->GetActiveIndex() < 0);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // After its update a system whose renderer is not visible is culled, as if it had just
    // become invisible: a renderer no camera has seen yet is not visible, nor is one switched
    // off, though a camera saw it before. Seen, the system is back in the updates.
    TEST_F(ParticleSystemFixture, AnUnseenRendererCullsItsSystemAfterTheUpdate)
    {
        struct Case
        {
            const char* name;
            ParticleSystemCullingMode mode;
            bool seen;
            bool rendererEnabled;
            bool worldPlays;
            bool culled;
        };
        const Case cases[] = {
            {"pausing, never seen", ParticleSystemCullingMode::Pause, false, true, true, true},
            {"catching up, never seen", ParticleSystemCullingMode::PauseAndCatchup, false, true, true, true},
            {"pausing, seen", ParticleSystemCullingMode::Pause, true, true, true, false},
            {"always simulating, never seen", ParticleSystemCullingMode::AlwaysSimulate, false, true, true, false},
            {"pausing, its renderer disabled", ParticleSystemCullingMode::Pause, false, false, true, true},
            {"pausing, seen, then its renderer disabled", ParticleSystemCullingMode::Pause, true, false, true, true},
            {"always simulating, its renderer disabled", ParticleSystemCullingMode::AlwaysSimulate, true, false, true,
             false},
            {"pausing, outside play", ParticleSystemCullingMode::Pause, false, true, false, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(("unseen" + std::to_string(n++)).c_str(),
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 300);
                               s.GetReadOnlyState().cullingMode = int32_t(c.mode);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                           });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            if (c.seen)
                renderer->RendererBecameVisible();
            renderer->SetEnabled(c.rendererEnabled);
            SetIsPlaying(c.worldPlays);
            Frame();
            SetIsPlaying(true);
            const size_t first = system->GetParticleCount();
            EXPECT_GT(first, 0u) << "the update that culls still runs";
            EXPECT_EQ(c.culled, system->GetState().culled);
            EXPECT_EQ(c.culled, system->GetActiveIndex() < 0);
            Frame();
            EXPECT_EQ(c.culled, system->GetParticleCount() == first);
            if (!c.culled)
                continue;
            // Switched on again, a renderer is seen by the next camera that draws it.
            renderer->SetEnabled(true);
            renderer->RendererBecameVisible();
            EXPECT_FALSE(system->GetState().culled);
            Frame();
            EXPECT_GT(system->GetParticleCount(), first);
            EXPECT_FALSE(system->GetState().culled);
        }
    }

    // Several unseen systems in one frame are all culled by it: each one culled leaves the
    // active list while the frame's completion walks it.
    TEST_F(ParticleSystemFixture, EveryUnseenSystemOfAFrameIsCulledByIt)
    {
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 4; ++i)
        {
            ParticleSystem* system = MakeSystem(("unseen" + std::to_string(i)).c_str(),
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 300);
                                                    s.GetReadOnlyState().cullingMode =
                                                        int32_t(ParticleSystemCullingMode::Pause);
                                                });
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>());
            systems.push_back(system);
        }
        Frame();
        for (size_t i = 0; i < systems.size(); ++i)
        {
            EXPECT_TRUE(systems[i]->GetState().culled) << i;
            EXPECT_LT(systems[i]->GetActiveIndex(), 0) << i;
        }
    }

    // A system that stopped with no particle left takes its renderer out of the renderer
    // scene; the renderer's own enabled flag does not bring it back, playing or a scripted
    // emission does, and a system paused by culling keeps it there to be seen again.
    TEST_F(ParticleSystemFixture, AStoppedEmptySystemHidesItsRendererUntilItPlaysOrEmits)
    {
        ParticleSystem* system =
            MakeSystem("hidden",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Burst(s, 0.0f, 1.0f);
                           s.GetReadOnlyState().looping = false;
                           s.GetReadOnlyState().lengthInSec = 0.1f;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        ASSERT_TRUE(renderer->IsInScene());
        Frame();
        ASSERT_EQ(1u, system->GetParticleCount());
        EXPECT_TRUE(renderer->IsInScene());
        const auto runOut = [&]()
        {
            for (int i = 0; i < 10 && system->GetActiveIndex() >= 0; ++i)
                Frame();
        };
        runOut();
        ASSERT_EQ(0u, system->GetParticleCount());
        ASSERT_LT(system->GetActiveIndex(), 0);
        EXPECT_FALSE(renderer->IsInScene());
        EXPECT_TRUE(renderer->GetEnabled());
        renderer->SetEnabled(false);
        renderer->SetEnabled(true);
        EXPECT_FALSE(renderer->IsInScene()) << "enabling the renderer shows nothing the system hid";

        system->Play(true);
        EXPECT_TRUE(renderer->IsInScene()) << "playing shows it";
        Frame();
        EXPECT_TRUE(renderer->IsInScene());
        runOut();
        EXPECT_FALSE(renderer->IsInScene());
        system->Emit(1);
        EXPECT_TRUE(renderer->IsInScene()) << "a scripted emission shows it";
        Frame();
        EXPECT_TRUE(renderer->IsInScene());
        EXPECT_EQ(1u, system->GetParticleCount());

        // Culling's pause takes the system out of the updates with its particles: the renderer
        // stays, to be seen again.
        system->GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::Pause);
        renderer->RendererBecameVisible();
        renderer->RendererBecameInvisible();
        ASSERT_LT(system->GetActiveIndex(), 0);
        Frame();
        EXPECT_TRUE(renderer->IsInScene());
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // The automatic culling mode pauses only what the settings alone describe and loops.
    TEST_F(ParticleSystemFixture, AutomaticCullingPausesOnlyLoopingProceduralSystems)
    {
        ParticleSystem* plain = MakeSystem("procedural");
        EXPECT_EQ(ParticleSystemCullingMode::Pause, plain->GetEffectiveCullingMode());
        plain->GetReadOnlyState().looping = false;
        EXPECT_EQ(ParticleSystemCullingMode::AlwaysSimulate, plain->GetEffectiveCullingMode());
        plain->GetReadOnlyState().looping = true;
        plain->Emit(1);
        EXPECT_EQ(ParticleSystemCullingMode::AlwaysSimulate, plain->GetEffectiveCullingMode()) << "scripted emission";
        ParticleSystem* world =
            MakeSystem("world", [](ParticleSystem& s)
                       { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); });
        EXPECT_EQ(ParticleSystemCullingMode::AlwaysSimulate, world->GetEffectiveCullingMode());
        world->GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::PauseAndCatchup);
        EXPECT_EQ(ParticleSystemCullingMode::PauseAndCatchup, world->GetEffectiveCullingMode());
    }

    // Play on a system culled out of view keeps it out of the frame's updates, its cull
    // counted from this Play, until its renderer is seen again; outside play mode, or when
    // not culled, it joins them. A procedural restart has its bounds before its first update.
    TEST_F(ParticleSystemFixture, PlayLeavesACulledSystemOutOfTheUpdates)
    {
        struct Case
        {
            const char* name;
            bool culled;
            bool worldPlays;
            bool updated;
        };
        const Case cases[] = {
            {"culled", true, true, false},
            {"culled, outside play mode", true, false, true},
            {"in view", false, true, true},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(("Culled" + std::to_string(n++)).c_str(), [](ParticleSystem& s)
                           { s.GetReadOnlyState().cullingMode = int32_t(ParticleSystemCullingMode::Pause); });
            ASSERT_TRUE(system->GetState().proceduralAllowed);
            if (c.culled)
            {
                system->OnBecameInvisibleAt(0.0);
                ASSERT_TRUE(system->GetState().culled);
            }
            system->Stop();
            system->Clear();
            system->GetState().culledTime = -5.0;
            system->GetState().boundsMin = Vector3f(1, 1, 1);
            system->GetState().boundsMax = Vector3f(-1, -1, -1);
            SetIsPlaying(c.worldPlays);
            system->Play(true);
            SetIsPlaying(true);
            EXPECT_TRUE(system->IsPlaying());
            EXPECT_EQ(system->GetActiveIndex() >= 0, c.updated);
            EXPECT_EQ(system->GetState().culledTime != -5.0, c.culled && c.worldPlays);
            const ParticleSystemState& state = system->GetState();
            EXPECT_LT(state.boundsMin.x, state.boundsMax.x) << "procedural bounds";
        }
    }
} // namespace particle_system_tests
