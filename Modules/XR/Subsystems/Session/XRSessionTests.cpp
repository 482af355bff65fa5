/*
 * Tests the session subsystem and the trace without managed code, by putting recorders at both
 * ends. A scripted provider supplies tracking states and notes each call it gets, while a
 * recording sink collects the reported changes. Tests drive frames and pauses by invoking the
 * engine callback lists directly. The script and call log are globals because provider functions
 * are plain function pointers, so the fixture resets the log and the read position before each
 * test.
 */
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    std::vector<int32_t> g_States;
    size_t g_NextState = 0;
    std::vector<std::string> g_SessionCalls;

    // Plays g_States in order and then repeats the last entry: {2, 2, 1} gives 1 on a fourth call.
    // A test must fill g_States before the first frame that uses this provider.
    int32_t NextState(KolviSubsystemHandle, void*)
    {
        return g_NextState < g_States.size() ? g_States[g_NextState++] : g_States.back();
    }
    void Note(const char* what)
    {
        g_SessionCalls.push_back(what);
    }
    void BeforeEarly(KolviSubsystemHandle, void*)
    {
        Note("before");
    }
    void Started(KolviSubsystemHandle, void*)
    {
        Note("started");
    }
    void Paused(KolviSubsystemHandle, void*)
    {
        Note("pause");
    }
    void Resumed(KolviSubsystemHandle, void*)
    {
        Note("resume");
    }
    KolviSubsystemErrorCode SessionSucceed(KolviSubsystemHandle, void*)
    {
        return 0;
    }

    class RecordingSessionEvents final : public XRSessionEventSink
    {
      public:
        void TrackingStateChanged(XRSessionSubsystem&, int32_t state) override { states.push_back(state); }
        std::vector<int32_t> states;
    };

    class XRSessionTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            g_SessionCalls.clear();
            g_NextState = 0;
            SetXRSessionEventSink(&events);
            descriptor.id = "Session";
            // Each lifecycle function here returns 0, so Start gets past the base start and
            // registers its callbacks.
            descriptor.lifecycle = {&descriptor,
                                    {nullptr, &SessionSucceed, &SessionSucceed, &SessionSucceed, &SessionSucceed}};
            session.descriptor = &descriptor;
        }
        void TearDown() override
        {
            // The session is shut down while the callback lists still exist. The sink is reset
            // because events dies with the fixture and the global pointer would outlive it.
            session.Shutdown();
            SetXRSessionEventSink(nullptr);
            XREngineCallbacks::Destroy();
        }
        static void Frame()
        {
            XREngineCallbacks::Get().beforeEarlyUpdate.Invoke();
            XREngineCallbacks::Get().frameStarted.Invoke();
        }
        RecordingSessionEvents events;
        XRSessionSubsystemDescriptor descriptor;
        // Declared after events and descriptor, so it is destroyed before the objects it refers
        // to.
        XRSessionSubsystem session;
        const KolviXRSessionProvider provider = {nullptr, &NextState, &BeforeEarly, &Started, &Paused, &Resumed};
    };

    TEST_F(XRSessionTest, TrackingStateChangesAreReportedOnce)
    {
        ASSERT_EQ(session.Start(), 0);
        // Registering after Start works because the session reads its provider record afresh at
        // each callback.
        ASSERT_EQ(session.RegisterSessionProvider(&provider), 0);
        g_States = {2, 2, 1};
        for (int i = 0; i < 3; ++i)
            Frame();
        // Starting from 0, the frames give 0 to 2 (reported), 2 to 2 (silent) and 2 to 1
        // (reported).
        EXPECT_EQ(events.states, (std::vector<int32_t>{2, 1}));
        EXPECT_EQ(g_SessionCalls,
                  (std::vector<std::string>{"before", "started", "before", "started", "before", "started"}));
        // A stop and a start keep the last state: the same state again raises nothing.
        session.Stop();
        ASSERT_EQ(session.Start(), 0);
        // The script has run out, so this frame gets 1 again, equal to the state kept across the
        // restart.
        Frame();
        EXPECT_EQ(events.states, (std::vector<int32_t>{2, 1}));
    }

    TEST_F(XRSessionTest, PauseReachesOnlyARunningSession)
    {
        ASSERT_EQ(session.RegisterSessionProvider(&provider), 0);
        g_States = {0};
        // Nothing is registered before Start, so this call finds no entry for the session.
        XREngineCallbacks::Get().pauseChanged.Invoke(true);
        EXPECT_TRUE(g_SessionCalls.empty());
        ASSERT_EQ(session.Start(), 0);
        XREngineCallbacks::Get().pauseChanged.Invoke(true);
        XREngineCallbacks::Get().pauseChanged.Invoke(false);
        EXPECT_EQ(g_SessionCalls, (std::vector<std::string>{"pause", "resume"}));
        // State 0 from the first frame is no change.
        Frame();
        EXPECT_TRUE(events.states.empty());
    }

    TEST_F(XRSessionTest, AProviderMissingAFunctionLeavesTheDefaults)
    {
        KolviXRSessionProvider partial = provider;
        partial.OnResume = nullptr;
        EXPECT_EQ(session.RegisterSessionProvider(&partial), 2);
        EXPECT_EQ(session.RegisterSessionProvider(nullptr), 2);
        ASSERT_EQ(session.Start(), 0);
        // Would show up as an event with state 5 if the refused record were in use.
        g_States = {5};
        Frame();
        EXPECT_TRUE(g_SessionCalls.empty());
        EXPECT_TRUE(events.states.empty());
    }

    // A registration without a record is refused and leaves the registered provider in place.
    TEST_F(XRSessionTest, ARegistrationWithoutARecordKeepsTheProvider)
    {
        ASSERT_EQ(session.RegisterSessionProvider(&provider), 0);
        EXPECT_EQ(session.RegisterSessionProvider(nullptr), 2);
        ASSERT_EQ(session.Start(), 0);
        g_States = {3};
        Frame();
        EXPECT_EQ(g_SessionCalls, (std::vector<std::string>{"before", "started"}));
        EXPECT_EQ(events.states, (std::vector<int32_t>{3}));
    }

    std::string g_TraceText;
    int g_TraceLevel = -1;
    int KeepTrace(int level, const char* format, va_list args)
    {
        char text[4096];
        // The buffer is larger than the 1028 characters expected, so the cut seen by the test is
        // the one made by the trace.
        vsnprintf(text, sizeof(text), format, args);
        g_TraceText = text;
        g_TraceLevel = level;
        return 0;
    }

    TEST(XRTraceTest, ALongTraceIsCutAt1023Characters)
    {
        SetConsoleLogHook(&KeepTrace);
        const std::string long2000(2000, 'x');
        XRTrace::Trace(0, "%s", long2000.c_str());
        // Removed before the checks, so their own output cannot reach the hook.
        SetConsoleLogHook(nullptr);
        EXPECT_EQ(g_TraceLevel, 0);
        EXPECT_EQ(g_TraceText, "[XR] " + std::string(1023, 'x'));
    }

} // namespace
