/*
 * Drives a TimeManager through whole player-loop frames on a virtual clock and checks its times,
 * fixed-step counts, settings and the idle budget it gives the collector. The fixture installs its
 * own clock and collector for each test, and Frame advances the clock, steps the manager and
 * drains the fixed loop, so a test is largely a list of real frame lengths and expected results.
 * After ResetTime the first two frames are special: time stands still in the first and moves by
 * exactly 0.02 s, before scaling, in the second, whatever the clock did. Real time counts from the
 * third frame on.
 */
#include "Runtime/Input/TimeManager.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
    // The nanoseconds of each CollectFor call, in order. This global outlives the fixture object,
    // so SetUp clears it; otherwise the calls of an earlier test would be counted too.
    std::vector<uint64_t> g_CollectCalls;
    struct RecordingCollect : IdleCollectService
    {
        void CollectFor(uint64_t ns) override { g_CollectCalls.push_back(ns); }
    };

    class TimeManagerFixture : public ::testing::Test
    {
      protected:
        // Declared before m_InstalledCollect because members are destroyed in reverse order: the
        // installed service goes first, while the collector it names still exists.
        RecordingCollect m_Collect;
        ScopedService<IdleCollectService> m_InstalledCollect{&m_Collect};
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_TimeManager();
            // The virtual clock goes in before the start-up value is taken and the manager is
            // made, so that both are measured on it.
            SetProcessClock(&m_Clock);
            GetTimeSinceStartup(); // start-up value of this clock
            g_CollectCalls.clear();
            m_Time = Object::Produce<TimeManager>();
        }
        void TearDown() override
        {
            // The manager goes while its clock is still in place. The clock is then taken out
            // because m_Clock dies with the fixture and the process clock would be left pointing
            // at it.
            Object::DestroyAndFree(m_Time);
            SetProcessClock(nullptr);
        }

        // One player-loop pass after `seconds` of real time; returns the fixed steps run.
        int Frame(double seconds)
        {
            // The clock moves only here, so the rest of the pass happens at one instant. The
            // idle-budget tests rely on that: no time is spent inside a frame.
            m_Clock.AdvanceSeconds(seconds);
            m_Time->OnFrameBoundary(0);
            m_Time->OnFrameBoundary(4);
            m_Time->AdvanceFrameTime();
            int steps = 0;
            while (m_Time->NextFixedStep())
            {
                // While a fixed step runs, the current time and delta are those of the fixed
                // clock.
                EXPECT_DOUBLE_EQ(m_Time->GetCurTime(), m_Time->GetFixedTime());
                EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), m_Time->GetFixedDeltaTime());
                ++steps;
                // Ends a loop that would not stop by itself, so that a broken step shows up as a
                // wrong count instead of hanging the run.
                if (steps > 100000)
                    break;
            }
            // The call that returned false must also have put the frame clock back as the current
            // time.
            EXPECT_DOUBLE_EQ(m_Time->GetCurTime(), m_Time->GetFrameTime());
            m_Time->OnFrameBoundary(1);
            return steps;
        }

        VirtualProcessClock m_Clock;
        TimeManager* m_Time = nullptr;
    };

    TEST_F(TimeManagerFixture, ClockSequences)
    {
        // One frame of a case: realSeconds goes into Frame, and the other fields are what the
        // manager must show after it. fixedSteps counts this frame's steps alone, while
        // frameCount, time and fixedTime run on from the reset.
        struct Step
        {
            double realSeconds;
            int frameCount;
            double time;
            float deltaTime;
            int fixedSteps;
            double fixedTime;
        };
        struct Case
        {
            const char* name;
            float timeScale;
            std::vector<Step> steps;
        };
        const float third = 1.0f / 3.0f;
        // In the stall the fixed time is 0.02 and the frame time goes from 0.036 to 0.036 + 1/3 =
        // 0.369, so the steps at 0.04, 0.06 and so on up to 0.36 fall due, 17 in all. The next
        // frame reaches only 0.385, which makes the one step at 0.38 due. At half scale the frames
        // add 0.01, 0.008 and 0.008, so the step at 0.02 has to wait for the fourth frame, at
        // 0.026.
        const Case cases[] = {
            {"first frames, then a 2 s stall that does not carry over",
             1.0f,
             {
                 {0.016, 1, 0.0, 0.02f, 1, 0.0},                             // reset frame: time stands, one fixed step
                 {0.016, 2, 0.02, 0.02f, 1, 0.02},                           // first frame after reset: exactly 0.02
                 {0.016, 3, 0.036, 0.016f, 0, 0.02},                         // real clock from here
                 {2.0, 4, 0.036 + double(third), third, 17, 0.36},           // capped at the maximum timestep
                 {0.016, 5, 0.036 + double(third) + 0.016, 0.016f, 1, 0.38}, // stall forgotten
             }},
            {"half time scale",
             0.5f,
             {
                 {0.016, 1, 0.0, 0.02f, 1, 0.0},
                 {0.016, 2, 0.01, 0.01f, 0, 0.0},
                 {0.016, 3, 0.018, 0.008f, 0, 0.0},
                 {0.016, 4, 0.026, 0.008f, 1, 0.02},
             }},
            {"frozen time scale",
             0.0f,
             {
                 {0.016, 1, 0.0, 0.02f, 1, 0.0},
                 {0.016, 2, 0.0, 0.0f, 0, 0.0},
                 {5.0, 3, 0.0, 0.0f, 0, 0.0},
             }},
            {"tiny frame is raised to 0.00001",
             1.0f,
             {
                 {0.016, 1, 0.0, 0.02f, 1, 0.0},
                 {0.016, 2, 0.02, 0.02f, 1, 0.02},
                 {0.0, 3, 0.02 + double(0.00001f), 0.00001f, 0, 0.02},
             }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_Time->SetTimeScale(c.timeScale);
            // The cases share one manager, so each starts by putting the frame count and the times
            // back to 0. The time scale set just before survives this.
            m_Time->ResetTime();
            for (size_t i = 0; i < c.steps.size(); ++i)
            {
                const Step& s = c.steps[i];
                SCOPED_TRACE(i);
                const int steps = Frame(s.realSeconds);
                EXPECT_EQ(m_Time->GetFrameCount(), s.frameCount);
                EXPECT_EQ(m_Time->GetRenderFrameCount(), s.frameCount);
                EXPECT_NEAR(m_Time->GetCurTime(), s.time, 1e-6);
                EXPECT_NEAR(m_Time->GetDeltaTime(), s.deltaTime, 1e-6);
                EXPECT_EQ(steps, s.fixedSteps);
                EXPECT_NEAR(m_Time->GetFixedTime(), s.fixedTime, 1e-6);
            }
        }
    }

    TEST_F(TimeManagerFixture, HalfScaleKeepsUnscaledDeltaAndInverse)
    {
        m_Time->SetTimeScale(0.5f);
        m_Time->ResetTime();
        Frame(0.016);
        Frame(0.016);
        Frame(0.016);
        // The third frame is the first on the real clock: 0.016 * 0.5 = 0.008, whose inverse is
        // 125. The unscaled delta keeps the full 0.016.
        EXPECT_NEAR(m_Time->GetDeltaTime(), 0.008f, 1e-6);
        EXPECT_NEAR(m_Time->GetInvDeltaTime(), 125.0f, 1e-2);
        EXPECT_NEAR(m_Time->GetUnscaledDeltaTime(), 0.016f, 1e-6);
    }

    TEST_F(TimeManagerFixture, StallRunsSixteenStepsWhenFixedTimeHadCaughtUp)
    {
        m_Time->ResetTime();
        Frame(0.02); // reset frame
        Frame(0.02); // 0.02, one fixed step to 0.02
        Frame(0.02); // 0.04, fixed 0.04
        EXPECT_NEAR(m_Time->GetFixedTime(), m_Time->GetFrameTime(), 1e-9);
        // From 0.04 the capped frame reaches 0.04 + 1/3 = 0.373, so the steps at 0.06 to 0.36 are
        // due. That is one fewer than in the stall of ClockSequences, where the fixed time lagged
        // behind the frame time.
        EXPECT_EQ(Frame(2.0), 16);
    }

    TEST_F(TimeManagerFixture, PauseAdvancesExactlyOneDefaultFrame)
    {
        m_Time->ResetTime();
        Frame(0.016);
        Frame(0.016);
        Frame(0.016);
        const double before = m_Time->GetFrameTime();
        m_Time->NotifyPauseChanged();
        // The frame time was 0.036, and the 30 s must move it only to 0.056.
        Frame(30.0); // the time spent paused
        EXPECT_NEAR(m_Time->GetFrameTime() - before, 0.02, 1e-7);
        Frame(0.016);
        // Smoothing restarted: the next smooth delta equals the delta.
        EXPECT_NEAR(m_Time->GetSmoothDeltaTime(), 0.016f, 1e-6);
    }

    TEST_F(TimeManagerFixture, SceneLoadRepeatsTheTwoFramePatternAndSetsTheOffset)
    {
        m_Time->ResetTime();
        for (int i = 0; i < 5; ++i)
            Frame(0.016);
        const double t = m_Time->GetCurTime();
        m_Time->OnSceneLoaded();
        EXPECT_NEAR(m_Time->GetTimeSinceSceneLoad(), 0.0, 1e-9);
        // Five frames have brought the time to 0.02 + 3 * 0.016 = 0.068. The real second that
        // passes in each of the next two frames must not show: the first adds nothing and the
        // second adds 0.02.
        Frame(1.0);
        EXPECT_DOUBLE_EQ(m_Time->GetFrameTime(), t);
        Frame(1.0);
        EXPECT_NEAR(m_Time->GetFrameTime(), t + 0.02, 1e-7);
        EXPECT_NEAR(m_Time->GetTimeSinceSceneLoad(), 0.02, 1e-7);
    }

    TEST_F(TimeManagerFixture, SceneLoadEndingInsideAFixedStepCountsFromTheFrameTime)
    {
        m_Time->ResetTime();
        for (int i = 0; i < 3; ++i)
            Frame(0.016); // frame time 0.036, fixed time 0.02
        m_Clock.AdvanceSeconds(0.016);
        m_Time->OnFrameBoundary(0);
        m_Time->AdvanceFrameTime();
        // The frame time is now 0.052 and the next fixed time is 0.04, so one step is due. Taking
        // it makes the fixed clock the current time, and the scene load below happens in that
        // state.
        ASSERT_TRUE(m_Time->NextFixedStep());
        ASSERT_NEAR(m_Time->GetCurTime(), 0.04, 1e-6); // the fixed clock, behind the frame's 0.052
        m_Time->OnSceneLoaded();
        // The loop has to be drained, since the frame clock becomes current again only when
        // NextFixedStep returns false.
        while (m_Time->NextFixedStep())
        {
        }
        m_Time->OnFrameBoundary(1);
        EXPECT_NEAR(m_Time->GetFrameTime(), 0.052, 1e-6);
        // An offset taken from the fixed clock would give 0.052 - 0.04 = 0.012 here.
        EXPECT_NEAR(m_Time->GetTimeSinceSceneLoad(), 0.0, 1e-9);
        Frame(0.016); // first frame after the load: time stands
        EXPECT_NEAR(m_Time->GetTimeSinceSceneLoad(), 0.0, 1e-9);
        Frame(0.016);
        EXPECT_NEAR(m_Time->GetTimeSinceSceneLoad(), 0.02, 1e-7);
    }

    TEST_F(TimeManagerFixture, FixedDeltaTimeClampsAndRaisesMaximumTimestep)
    {
        struct Case
        {
            float requested, stored, maximum;
        };
        // A step of 0 is raised to 0.0001 and one of 50 is lowered to 10. The maximum timestep may
        // not be shorter than the step, so the step of 10 pulls it up from 1/3 to 10.
        const Case cases[] = {
            {0.0f, 0.0001f, 1.0f / 3.0f},
            {0.05f, 0.05f, 1.0f / 3.0f},
            {50.0f, 10.0f, 10.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.requested);
            // Back to the defaults, so that a maximum raised by one case cannot reach the next.
            m_Time->Reset();
            m_Time->SetFixedDeltaTime(c.requested);
            EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), c.stored);
            EXPECT_FLOAT_EQ(m_Time->GetMaximumTimestep(), c.maximum);
            EXPECT_FLOAT_EQ(m_Time->GetFixedClock().inverseDeltaTime, 1.0f / c.stored);
            EXPECT_FLOAT_EQ(m_Time->GetMaximumParticleTimestep(), 0.03f); // never raised here
        }
    }

    TEST_F(TimeManagerFixture, NaNFixedDeltaTimeKeepsTheStepAndTheFixedLoopEnds)
    {
        m_Time->Reset();
        m_Time->SetFixedDeltaTime(0.05f);
        // NaN compares false with everything, so a range check alone may let it pass. Both the
        // step and its inverse, 1 / 0.05 = 20, have to stay as they were.
        m_Time->SetFixedDeltaTime(std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), 0.05f);
        EXPECT_FLOAT_EQ(m_Time->GetFixedClock().inverseDeltaTime, 20.0f);
        Frame(0.02);
        // A frame of 0.1 s holds two steps of 0.05. The bound is loose because only the end of the
        // loop matters: one that ran on would make Frame return 100001.
        EXPECT_LE(Frame(0.1), 3);
    }

    TEST_F(TimeManagerFixture, ConsistencyCheckClampsLoadedSettings)
    {
        m_Time->Reset();
        m_Time->SetMaximumParticleTimestep(0.001f);
        m_Time->SetMaximumTimestep(0.0f);
        m_Time->CheckConsistency();
        // Both limits were set below the fixed step, which is 0.02 after Reset, and the check
        // raises them to it.
        EXPECT_FLOAT_EQ(m_Time->GetMaximumParticleTimestep(), 0.02f);
        EXPECT_FLOAT_EQ(m_Time->GetMaximumTimestep(), 0.02f);
    }

    TEST_F(TimeManagerFixture, ResetRestartsRealtimeAndInvokesResetCallbacks)
    {
        // Static, so that the lambda can count without a capture and still convert to the plain
        // function pointer that Register takes. It is zeroed on each run because its value
        // outlasts the test.
        static int s_Resets = 0;
        s_Resets = 0;
        auto onReset = []() { ++s_Resets; };
        GlobalCallbacks::Get().timeReset.Register(+onReset);
        m_Clock.AdvanceSeconds(3.0);
        EXPECT_NEAR(m_Time->GetRealtimeSinceStartup(), 3.0, 1e-9);
        m_Time->ResetTime();
        EXPECT_EQ(s_Resets, 1);
        EXPECT_NEAR(m_Time->GetRealtimeSinceStartup(), 0.0, 1e-9);
        m_Clock.AdvanceSeconds(0.5);
        EXPECT_NEAR(m_Time->GetRealtimeSinceStartup(), 0.5, 1e-9);
        EXPECT_EQ(m_Time->GetFrameCount(), 0);
        // The callback list is global and outlives this test, so the callback must come out again.
        GlobalCallbacks::Get().timeReset.Unregister(+onReset);
    }

    TEST_F(TimeManagerFixture, IdleTimeGoesToTheCollectorOnlyAfterAHundredFrames)
    {
        m_Time->ResetTime();
        // Until the ring of frame starts is full (its one unwritten pair is skipped at 99).
        for (int i = 0; i < 98; ++i)
            Frame(0.016);
        // Frame 99 is the first to report, so the three frames below bring calls.
        EXPECT_TRUE(g_CollectCalls.empty());
        for (int i = 0; i < 3; ++i)
            Frame(0.016);
        ASSERT_FALSE(g_CollectCalls.empty());
        // Fastest recent frame 16 ms, nothing spent in this one: 16 ms minus the 1 ms margin.
        EXPECT_NEAR(double(g_CollectCalls.back()), 15e6, 1e3);
    }

    // Once the ring is full, every frame end hands the collector the shortest of the last 98 frames
    // (less the margin): one short frame sets the budget while it is among them, wherever the ring's
    // write position has got to, and no longer after.
    TEST_F(TimeManagerFixture, IdleBudgetFollowsTheShortestOfTheRecentFramesAsTheRingTurns)
    {
        m_Time->ResetTime();
        constexpr int kShortFrame = 150;
        for (int frame = 1; frame <= 300; ++frame)
        {
            SCOPED_TRACE(frame);
            const size_t before = g_CollectCalls.size();
            Frame(frame == kShortFrame ? 0.006 : 0.016);
            if (frame < 99)
            {
                EXPECT_EQ(g_CollectCalls.size(), before);
                continue;
            }
            ASSERT_EQ(g_CollectCalls.size(), before + 1);
            // Frame 150 writes slot 49 of the ring, and its length is slot 49 minus slot 48. It
            // counts until frame 249 overwrites slot 48, so frames 150 to 248 give 6 - 1 = 5 ms
            // and the others 16 - 1 = 15 ms.
            const bool shortFrameInRing = frame >= kShortFrame && frame <= kShortFrame + 98;
            EXPECT_NEAR(double(g_CollectCalls.back()), shortFrameInRing ? 5e6 : 15e6, 1e3);
        }
    }

    // The idle budget is the shortest step of the whole ring but the one it leaves out, to the
    // bit, as a search of the ring gives it: over four turns of frames of many lengths, ties, a
    // short frame entering and leaving and frames longer than every other.
    TEST_F(TimeManagerFixture, IdleBudgetIsTheRingsShortestStepToTheBit)
    {
        m_Time->ResetTime();
        const double lengths[] = {0.016, 0.0166, 0.016, 0.033, 0.004, 0.016, 0.25, 0.0161, 0.004, 0.05, 0.0125};
        double ring[100] = {};
        // The fixed seed gives the same frame lengths on every run, so a failure can be repeated
        // from its frame number.
        uint32_t seed = 12345;
        for (int frame = 1; frame <= 400; ++frame)
        {
            SCOPED_TRACE(frame);
            seed = seed * 1664525u + 1013904223u;
            const double length = lengths[(seed >> 16) % (sizeof(lengths) / sizeof(lengths[0]))];
            // Read before Frame raises the count: frame 1 writes slot 0, and so does frame 101.
            const unsigned slot = unsigned(m_Time->GetFrameCount()) % 100;
            const size_t before = g_CollectCalls.size();
            Frame(length);
            ring[slot] = GetTimeSinceStartup();
            // The pair that starts at the newest slot is no frame, since the slot after it holds
            // the oldest start. After frame 101 the newest is slot 0, so pair 0 is skipped. After
            // frame 100 this gives -1 and all 99 pairs count.
            const int skipped = int(unsigned(m_Time->GetFrameCount()) % 100) - 1;
            double smallest = std::numeric_limits<double>::infinity();
            for (int i = 0; i < 99; ++i)
                if (i != skipped && ring[i + 1] - ring[i] < smallest)
                    smallest = ring[i + 1] - ring[i];
            // Until frame 99 at least two neighbouring slots are unwritten, and their difference
            // of 0 means that no budget is due.
            if (!(smallest > 0))
            {
                EXPECT_EQ(g_CollectCalls.size(), before);
                continue;
            }
            ASSERT_EQ(g_CollectCalls.size(), before + 1);
            // The 0.0 is the time spent in this frame; 0.001 is both the margin and the smallest
            // budget. The arithmetic is written out in full because the result is compared
            // exactly: a shortest step of 0.004 s gives about 3 ms.
            EXPECT_EQ(g_CollectCalls.back(), uint64_t(std::max(smallest - 0.0 - 0.001, 0.001) * 1000000000.0));
        }
    }

    TEST(TimeManagerTargetFrameRate, SetTellsTheShell)
    {
        struct Shell : NullShellServices
        {
            int32_t seen = 0;
            void TargetFrameRateChanged(int32_t fps) override { seen = fps; }
        } shell;
        {
            ScopedService<ShellServices> scoped(&shell);
            SetTargetFrameRate(60);
            EXPECT_EQ(GetTargetFrameRate(), 60);
            EXPECT_EQ(shell.seen, 60);
        }
        // The scope has ended, so the shell is no longer installed and must not hear of this
        // change. It is declared outside the scope so that it can still be read.
        SetTargetFrameRate(-1);
        EXPECT_EQ(shell.seen, 60);
    }

    TEST_F(TimeManagerFixture, SettingsRoundTripThroughTheSerializedForm)
    {
        // The fixed step and the particle limit differ from their defaults of 0.02 and 0.03, so
        // the copy can only get them from the bytes. The maximum timestep is left alone and must
        // come back as 1/3.
        m_Time->SetFixedDeltaTime(0.05f);
        m_Time->SetTimeScale(0.5f);
        m_Time->SetMaximumParticleTimestep(0.1f);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*m_Time, bytes);
        TimeManager* copy = Object::Produce<TimeManager>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_FLOAT_EQ(copy->GetFixedDeltaTime(), 0.05f);
        EXPECT_FLOAT_EQ(copy->GetTimeScale(), 0.5f);
        EXPECT_FLOAT_EQ(copy->GetMaximumTimestep(), 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(copy->GetMaximumParticleTimestep(), 0.1f);
        Object::DestroyAndFree(copy);
    }

} // namespace
