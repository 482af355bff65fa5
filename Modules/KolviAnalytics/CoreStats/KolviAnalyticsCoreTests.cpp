#include "Modules/KolviAnalytics/CoreStats/KolviAnalyticsCore.h"

#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        namespace fs = std::filesystem;

        // The analytics service: a configuration document and an events endpoint that
        // records each request.
        struct AnalyticsEndpoint
        {
            loopback::Server server;
            std::mutex lock;
            std::vector<loopback::Request> seen;
            std::string config = "{}";

            bool Start()
            {
                if (!server.Start({}))
                    return false;
                auto record = [this](const loopback::Request& r)
                {
                    loopback::Response out;
                    std::lock_guard<std::mutex> hold(lock);
                    seen.push_back(r);
                    out.body = r.path == "/config" ? config : "{}";
                    return out;
                };
                server.AddRoute("/config", record);
                server.AddRoute("/events", record);
                return true;
            }
            std::vector<loopback::Request> Seen()
            {
                std::lock_guard<std::mutex> hold(lock);
                return seen;
            }
            std::string EventBodies()
            {
                std::string all;
                for (const loopback::Request& r : Seen())
                    if (r.path == "/events")
                        all += r.body;
                return all;
            }
        };

        class AnalyticsCore : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                RegisterObjectModelClasses();
                KolviConnectModule::RegisterClasses();
                KolviWebRequestManager::Get().Initialize();
                ASSERT_TRUE(endpoint.Start());
                m_Previous = GetManagerFromContext(kKolviConnectSettings);
                m_Connect = Object::Produce<KolviConnectSettings>();
                m_Connect->Reset();
                m_Connect->m_Enabled = true;
                m_Connect->m_TestMode = true;
                m_Connect->m_KolviAnalyticsSettings.m_Enabled = true;
                m_Connect->m_ConfigUrl = (endpoint.server.BaseUrl() + "/config").c_str();
                m_Connect->m_EventUrl = (endpoint.server.BaseUrl() + "/events").c_str();
                SetManagerInContext(kKolviConnectSettings, m_Connect);
                const char* base = std::getenv("KOLVI_TEST_TMP");
                root =
                    (fs::path(base ? base : "/tmp") / ("core-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
                fs::remove_all(root);
                // Without a persistent data folder the values live in the preferences: each
                // test starts as a first launch.
                PlayerPrefsSetString("kolvi.analytics_values", "");
            }
            void TearDown() override
            {
                core.reset();
                KolviAnalytics::SetInstance(nullptr);
                SetManagerInContext(kKolviConnectSettings, m_Previous);
                Object::DestroyAndFree(m_Connect);
                endpoint.server.Stop();
                fs::remove_all(root);
            }

            void MakeCore()
            {
                core = std::make_unique<KolviAnalytics>();
                core->SetRootFolder(root);
                KolviAnalytics::SetInstance(core.get());
                core->Register();
            }
            void StartSession(uint64_t id)
            {
                GlobalCallbacks::Get().analyticsSessionStateChanged.Invoke(int32_t(AnalyticsSessionState::kStarted), id,
                                                                           0, 1, 5);
            }
            // Runs frames (the main-thread callbacks and the frame update) until pred holds.
            template <class Pred> bool Frames(Pred pred)
            {
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!pred())
                {
                    GetBackgroundJobQueue().RunQueuedCallbacks();
                    if (core)
                        core->FrameUpdate();
                    if (std::chrono::steady_clock::now() > until)
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return true;
            }

            AnalyticsEndpoint endpoint;
            std::string root;
            std::unique_ptr<KolviAnalytics> core;
            Object* m_Previous = nullptr;
            KolviConnectSettings* m_Connect = nullptr;
        };

        TEST_F(AnalyticsCore, FirstLaunchFetchesTheConfigurationAndSendsTheStartEvents)
        {
            MakeCore();
            StartSession(77);
            ASSERT_TRUE(Frames([&] { return core->State() == AnalyticsCoreState::kRunning; }));
            ASSERT_TRUE(Frames([&] { return endpoint.EventBodies().find("appInstall") != std::string::npos; }));
            // The device information waits in its container for more; the shutdown's stop event
            // closes it, and the shutdown drains it.
            core.reset();
            KolviAnalytics::SetInstance(nullptr);

            std::vector<loopback::Request> seen = endpoint.Seen();
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen[0].path, "/config");
            EXPECT_EQ(seen[0].method, "POST"); // the common header goes with it
            EXPECT_NE(seen[0].body.find("{\"common\":"), std::string::npos);
            const std::string events = endpoint.EventBodies();
            const size_t start = events.find("analytics.appStart.v1");
            const size_t install = events.find("analytics.appInstall.v1");
            const size_t device = events.find("analytics.deviceInfo.v1");
            ASSERT_NE(start, std::string::npos);
            ASSERT_NE(install, std::string::npos);
            ASSERT_NE(device, std::string::npos);
            EXPECT_LT(start, install);
            EXPECT_LT(install, device);
            EXPECT_NE(events.find("\"previous_sessionid\""), std::string::npos);
            EXPECT_NE(events.find("\"kolvi_ver\""), std::string::npos);
            EXPECT_NE(events.find("analytics.appStop.v1"), std::string::npos);

            // A second launch: no install event.
            {
                std::lock_guard<std::mutex> hold(endpoint.lock);
                endpoint.seen.clear();
            }
            MakeCore();
            StartSession(78);
            ASSERT_TRUE(Frames([&] { return endpoint.EventBodies().find("appStart") != std::string::npos; }));
            core.reset(); // the shutdown drains what is left
            KolviAnalytics::SetInstance(nullptr);
            // The second session's own requests (the first session's archived rest may still go out
            // now, install event included).
            std::string secondSession;
            for (const loopback::Request& r : endpoint.Seen())
                if (r.path == "/events" && r.body.find("\"sessionid\":78") != std::string::npos)
                    secondSession += r.body;
            EXPECT_NE(secondSession.find("appStart"), std::string::npos);
            EXPECT_EQ(secondSession.find("appInstall"), std::string::npos);
            EXPECT_NE(endpoint.EventBodies().find("appStop"), std::string::npos);
        }

        TEST_F(AnalyticsCore, ADisabledConfigurationStopsEvents)
        {
            endpoint.config = "{\"connect\":{\"enabled\":false}}";
            MakeCore();
            StartSession(5);
            // The cached file is read first (none here), then the server's answer applies.
            ASSERT_TRUE(Frames([&] { return core->State() == AnalyticsCoreState::kPaused; }));
            EXPECT_FALSE(core->IsEnabled());
            EXPECT_EQ(core->PendingCount(), 0u);
            BaseAnalyticsEvent e("custom", 1);
            EXPECT_FALSE(core->SendEvent(e, true));
            core.reset();
            KolviAnalytics::SetInstance(nullptr);
            EXPECT_EQ(endpoint.EventBodies().find("appStart"), std::string::npos);
        }

        TEST_F(AnalyticsCore, TheConfigurationSetsTheProtocolVersionAndLimitsTracking)
        {
            endpoint.config = "{\"connect\":{\"protocol_version\":2,\"limit_user_tracking\":true}}";
            MakeCore();
            StartSession(9);
            ASSERT_TRUE(Frames([&] { return endpoint.EventBodies().find("appStart") != std::string::npos; }));
            EXPECT_EQ(core->ProtocolVersion(), 2u);
            const std::string events = endpoint.EventBodies();
            EXPECT_NE(events.find("analytics.appStart.v2"), std::string::npos) << events;
            EXPECT_NE(events.find("\"deviceid\":\"unknown\""), std::string::npos) << events;
        }

        TEST_F(AnalyticsCore, ANegativeProtocolVersionKeepsTheBuiltInOne)
        {
            endpoint.config = "{\"connect\":{\"protocol_version\":-1}}";
            MakeCore();
            StartSession(10);
            ASSERT_TRUE(Frames([&] { return endpoint.EventBodies().find("appStart") != std::string::npos; }));
            EXPECT_EQ(core->ProtocolVersion(), 1u);
            EXPECT_NE(endpoint.EventBodies().find("analytics.appStart.v1"), std::string::npos);
        }

        TEST_F(AnalyticsCore, AppRunningFollowsTheConfiguredIntervals)
        {
            endpoint.config = "{\"connect\":{\"app_running_timeout_in_sec\":[60,120]}}";
            // The clock moves only when told; installed before any thread of the core reads it.
            VirtualProcessClock clock(uint64_t(10) * 1000000000ull);
            SetProcessClock(&clock);
            MakeCore();
            StartSession(11);
            ASSERT_TRUE(Frames([&] { return core->State() == AnalyticsCoreState::kRunning; }));
            core->FrameUpdate(); // the first running frame starts the interval
            for (int second = 1; second <= 300; ++second)
            {
                clock.AdvanceSeconds(1.0);
                core->FrameUpdate();
            }
            core.reset(); // the stop sends one more
            KolviAnalytics::SetInstance(nullptr);
            SetProcessClock(nullptr);
            const std::string events = endpoint.EventBodies();
            // The seconds since the start of each appRunning event, in order.
            std::vector<uint64_t> ticks;
            for (size_t at = events.find("analytics.appRunning.v1"); at != std::string::npos;
                 at = events.find("analytics.appRunning.v1", at + 1))
            {
                const size_t field = events.find("\"t_since_start\":", at);
                if (field != std::string::npos)
                    ticks.push_back(std::strtoull(events.c_str() + field + 16, nullptr, 10) / 1000000u);
            }
            // 60 s after the interval starts, then 120 s later, then the stop's own. The interval
            // starts at the first running frame, or the next one when the worker set the running
            // state only after that frame had begun.
            ASSERT_GE(ticks.size(), 3u) << events;
            EXPECT_TRUE(ticks[0] == 60 || ticks[0] == 61) << events;
            EXPECT_EQ(ticks[1] - ticks[0], 120u) << events;
            EXPECT_EQ(ticks.back(), 300u) << "the stop's" << events;
            EXPECT_NE(events.find("\"local_time_offset\""), std::string::npos);
        }

        // Engine code registers an event with its own budget only while some analytics service
        // runs; with none, the registration is refused and leaves no entry behind.
        TEST_F(AnalyticsCore, RegisteringAnEventNeedsAnActiveService)
        {
            struct
            {
                bool connectEnabled, analyticsEnabled;
                AnalyticsEventResult result;
            } cases[] = {
                {true, true, AnalyticsEventResult::kOk},
                {true, false, AnalyticsEventResult::kOk},
                {false, false, AnalyticsEventResult::kDisabled},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(std::string(c.connectEnabled ? "connect on" : "connect off") +
                             (c.analyticsEnabled ? ", analytics on" : ", analytics off"));
                m_Connect->m_Enabled = c.connectEnabled;
                m_Connect->m_KolviAnalyticsSettings.m_Enabled = c.analyticsEnabled;
                MakeCore();
                EXPECT_EQ(core->HasActiveServices(), c.result == AnalyticsEventResult::kOk);
                EXPECT_EQ(core->RegisterEvent("reg", 10, 10, "kolvi.reg", 1, "", "counted"), c.result);
                // Without a registration the name has no entry of its own to be sent under.
                EXPECT_EQ(core->CheckContinuousEventLimit("analytics.reg.v1"), c.result == AnalyticsEventResult::kOk
                                                                                   ? AnalyticsEventResult::kOk
                                                                                   : AnalyticsEventResult::kDisabled);
                core.reset();
                KolviAnalytics::SetInstance(nullptr);
            }
        }

        TEST_F(AnalyticsCore, WithoutUrlsOrSettingsNothingStarts)
        {
            m_Connect->m_EventUrl = "";
            MakeCore();
            StartSession(5);
            EXPECT_EQ(core->State(), AnalyticsCoreState::kNone);
            SetManagerInContext(kKolviConnectSettings, nullptr);
            StartSession(6);
            EXPECT_EQ(core->State(), AnalyticsCoreState::kNone);
            SetManagerInContext(kKolviConnectSettings, m_Connect);
            EXPECT_TRUE(endpoint.Seen().empty());
        }
    } // namespace
} // namespace KolviEngine::Analytics
