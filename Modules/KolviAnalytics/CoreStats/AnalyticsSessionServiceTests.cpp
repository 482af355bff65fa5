#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        double s_SessionTestSeconds = 0.0;
        double SessionTestClock()
        {
            return s_SessionTestSeconds;
        }

        struct SessionAnnouncement
        {
            int32_t state;
            uint64_t sessionId;
            uint64_t elapsedMs;
            uint64_t count;
            int32_t reason;
            bool managed;
            bool newSession;
        };
        std::vector<SessionAnnouncement> s_SessionLog;

        void RecordNative(int32_t state, uint64_t id, uint64_t elapsed, uint64_t count, int32_t reason)
        {
            s_SessionLog.push_back({state, id, elapsed, count, reason, false, false});
        }
        void RecordManaged(AnalyticsSessionState state, uint64_t id, uint64_t elapsed, bool newSession)
        {
            s_SessionLog.push_back({int32_t(state), id, elapsed, 0, -1, true, newSession});
        }

        // A service on a clock the test moves, with fresh preferences and both announcements
        // recorded.
        struct AnalyticsSessionServiceTest : ::testing::Test
        {
            AnalyticsSessionService service;
            void SetUp() override
            {
                PlayerPrefsDeleteAll();
                s_SessionTestSeconds = 0.0;
                s_SessionLog.clear();
                AnalyticsSessionService::SetClock(&SessionTestClock);
                AnalyticsSessionService::SetManagedAnnouncer(&RecordManaged);
                GlobalCallbacks::Get().analyticsSessionStateChanged.Register(&RecordNative);
                service.Start();
            }
            void TearDown() override
            {
                service.Stop();
                GlobalCallbacks::Get().analyticsSessionStateChanged.Unregister(&RecordNative);
                AnalyticsSessionService::SetManagedAnnouncer(nullptr);
                AnalyticsSessionService::SetClock(nullptr);
                AnalyticsSessionService::SetLegacyUserId(nullptr);
                PlayerPrefsDeleteAll();
            }
            void At(double seconds) { s_SessionTestSeconds = seconds; }
            void FirstScene() { GlobalCallbacks::Get().sceneLoadedWithPath.Invoke(1, "first", 2); }
            void Pause(bool paused) { GlobalCallbacks::Get().playerPauseChanged.Invoke(paused); }
            void Quit() { GlobalCallbacks::Get().playerQuit.Invoke(); }
        };

        TEST_F(AnalyticsSessionServiceTest, TheFirstStartOfAnInstallation)
        {
            At(1.0);
            FirstScene();
            EXPECT_EQ(service.state(), AnalyticsSessionState::kStarted);
            EXPECT_EQ(service.sessionCount(), 1u);
            EXPECT_EQ(service.previousSessionId(), 0u);
            EXPECT_EQ(PlayerPrefsGetString(kSessionCountKey), "1");
            EXPECT_EQ(PlayerPrefsGetString(kSessionIdKey), std::to_string(service.sessionId()).c_str());
            EXPECT_NE(service.sessionId(), 0u);
            EXPECT_EQ(service.sessionId() >> 63, 0u);
            ASSERT_EQ(s_SessionLog.size(), 2u); // native, then managed
            EXPECT_FALSE(s_SessionLog[0].managed);
            EXPECT_EQ(s_SessionLog[0].reason, 5);
            EXPECT_EQ(s_SessionLog[0].count, 1u);
            EXPECT_TRUE(s_SessionLog[1].managed);
            EXPECT_TRUE(s_SessionLog[1].newSession);

            // The next run reads the stored id and count.
            const uint64_t first = service.sessionId();
            AnalyticsSessionService next;
            next.SetState(AnalyticsSessionState::kStarted, SessionChangeReason::kFirstSceneLoaded);
            EXPECT_EQ(next.previousSessionId(), first);
            EXPECT_EQ(next.sessionCount(), 2u);
        }

        TEST_F(AnalyticsSessionServiceTest, TransitionsTable)
        {
            struct Step
            {
                const char* what;
                double at;
                int action; // 0 first scene, 1 pause, 2 unpause, 3 quit
                AnalyticsSessionState state;
                uint64_t count;
                uint64_t elapsedMs;
                size_t announcements; // added by the step
            };
            const Step steps[] = {
                {"pause while stopped is ignored", 0.5, 1, AnalyticsSessionState::kStopped, 0, 0, 0},
                {"start", 100.0, 0, AnalyticsSessionState::kStarted, 1, 0, 2},
                {"pause after 10 minutes", 700.0, 1, AnalyticsSessionState::kPaused, 1, 600000, 2},
                {"unpause exactly 30 minutes later: same session", 2500.0, 2, AnalyticsSessionState::kResumed, 1,
                 600000, 2},
                {"pause again 10 s later", 2510.0, 1, AnalyticsSessionState::kPaused, 1, 610000, 2},
                {"unpause 30 minutes and 1 ms later: a new session", 4310.001, 2, AnalyticsSessionState::kResumed, 2, 0,
                 2},
                {"a second first scene while resumed: a new session", 4320.0, 0, AnalyticsSessionState::kStarted, 3, 0,
                 2},
                {"pause twice: nothing the second time", 4330.0, 1, AnalyticsSessionState::kPaused, 3, 10000, 2},
                {"", 4331.0, 1, AnalyticsSessionState::kPaused, 3, 10000, 0},
                {"quit", 4350.0, 3, AnalyticsSessionState::kStopped, 3, 10000, 2},
                {"quit while stopped: native only", 4351.0, 3, AnalyticsSessionState::kStopped, 3, 10000, 1},
                {"unpause while stopped is ignored", 4352.0, 2, AnalyticsSessionState::kStopped, 3, 10000, 0},
            };
            for (const Step& s : steps)
            {
                const size_t before = s_SessionLog.size();
                At(s.at);
                switch (s.action)
                {
                case 0:
                    FirstScene();
                    break;
                case 1:
                    Pause(true);
                    break;
                case 2:
                    Pause(false);
                    break;
                default:
                    Quit();
                    break;
                }
                EXPECT_EQ(service.state(), s.state) << s.what;
                EXPECT_EQ(service.sessionCount(), s.count) << s.what;
                EXPECT_EQ(service.GetElapsedMs(), s.elapsedMs) << s.what;
                EXPECT_EQ(s_SessionLog.size() - before, s.announcements) << s.what;
            }
            EXPECT_FALSE(s_SessionLog.back().managed);
            EXPECT_EQ(s_SessionLog.back().reason, 2);
        }

        TEST_F(AnalyticsSessionServiceTest, ElapsedTimeAtAQuit)
        {
            At(5.0);
            FirstScene();
            At(15.0);
            Pause(true);
            At(35.0);
            Quit();
            EXPECT_EQ(s_SessionLog.back().elapsedMs, 10000u);
            // Running time counts up to now while the session runs.
            At(40.0);
            FirstScene();
            At(42.5);
            EXPECT_EQ(service.GetElapsedMs(), 2500u);
        }

        TEST_F(AnalyticsSessionServiceTest, CloudUserIdSources)
        {
            PlayerPrefsSetString(kCloudUserIdKey, "00000000000000000000000000000000");
            AnalyticsSessionService::SetLegacyUserId([] { return core::string("0123456789abcdef0123456789abcdef"); });
            AnalyticsSessionService fromLegacy;
            EXPECT_EQ(fromLegacy.GetCloudUserId(), "0123456789abcdef0123456789abcdef");
            EXPECT_EQ(PlayerPrefsGetString(kCloudUserIdKey), "0123456789abcdef0123456789abcdef");

            PlayerPrefsDeleteAll();
            AnalyticsSessionService::SetLegacyUserId(nullptr);
            AnalyticsSessionService fresh;
            const core::string made = fresh.GetCloudUserId();
            EXPECT_EQ(made.size(), 32u);
            EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), core::string::npos);
            EXPECT_EQ(PlayerPrefsGetString(kCloudUserIdKey), made);
            AnalyticsSessionService again; // read from the preferences, not made anew
            EXPECT_EQ(again.GetCloudUserId(), made);
        }

        TEST_F(AnalyticsSessionServiceTest, AWipeFromScriptsKeepsTheSessionValues)
        {
            At(1.0);
            FirstScene();
            const core::string user = service.GetCloudUserId();
            PlayerPrefsSetString("other", "gone");
            PlayerPrefsDeleteAllWithCallbacks();
            EXPECT_FALSE(PlayerPrefsHasKey("other"));
            EXPECT_EQ(PlayerPrefsGetString(kCloudUserIdKey), user);
            EXPECT_EQ(PlayerPrefsGetString(kSessionIdKey), std::to_string(service.sessionId()).c_str());
            EXPECT_EQ(PlayerPrefsGetString(kSessionCountKey), "1");
        }

        TEST_F(AnalyticsSessionServiceTest, StoredValuesThatAreNoNumbers)
        {
            PlayerPrefsSetString(kSessionCountKey, "12abc");
            PlayerPrefsSetString(kSessionIdKey, "-5");
            FirstScene();
            EXPECT_EQ(service.sessionCount(), 13u);     // leading digits count
            EXPECT_EQ(service.previousSessionId(), 0u); // a leading '-' reads as 0
        }
    } // namespace
} // namespace KolviEngine::Analytics
