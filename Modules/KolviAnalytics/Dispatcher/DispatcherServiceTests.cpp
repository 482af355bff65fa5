#include "Modules/KolviAnalytics/Dispatcher/DispatcherService.h"

#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        namespace fs = std::filesystem;

        struct ServiceRecorder : IDispatcherServiceListener
        {
            std::mutex lock;
            std::vector<std::string> downloads; // "file etag changed code"
            std::vector<std::string> reads;     // "file success content"
            void OnConfigDownloaded(const std::string& file, const std::string& etag, bool changed,
                                    uint32_t code) override
            {
                std::lock_guard<std::mutex> hold(lock);
                downloads.push_back(file + " " + etag + " " + (changed ? "1" : "0") + " " + std::to_string(code));
            }
            void OnConfigFileRead(const std::string& file, const std::string& content, bool success) override
            {
                std::lock_guard<std::mutex> hold(lock);
                reads.push_back(file + " " + (success ? "1" : "0") + " " + content);
            }
            bool SendDispatcherStats() override { return false; }
            void OnRequestSent(const std::string&, const std::string&, uint32_t) override {}
            void OnResponse(const std::string&, const std::string&, uint32_t, uint32_t) override {}
            void OnContainerReady(const std::string&, const std::vector<std::string>&, std::vector<int32_t>) override {}
            size_t Downloads()
            {
                std::lock_guard<std::mutex> hold(lock);
                return downloads.size();
            }
            size_t Reads()
            {
                std::lock_guard<std::mutex> hold(lock);
                return reads.size();
            }
        };

        template <class Pred> bool WaitForService(Pred pred)
        {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!pred())
            {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }

        std::string ReadText(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }

        class AnalyticsDispatcherService : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                KolviWebRequestManager::Get().Initialize();
                ASSERT_TRUE(server.Start({})); // routes go in after the start
                server.AddRoute("/config",
                                [](const loopback::Request& r)
                                {
                                    loopback::Response out;
                                    out.fields = {{"ETag", "\"abc\""}};
                                    out.body = "{\"method\":\"" + r.method +
                                               "\",\"body\":" + std::to_string(r.body.size()) + "}";
                                    return out;
                                });
                const char* base = std::getenv("KOLVI_TEST_TMP");
                root =
                    (fs::path(base ? base : "/tmp") / ("service-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
                fs::remove_all(root);
                service.SetRootFolder(root);
                service.SetServiceType(ServiceType::kAnalytics);
                service.SetListener(&recorder);
            }
            void TearDown() override
            {
                service.Stop();
                server.Stop();
                fs::remove_all(root);
            }

            loopback::Server server;
            std::string root;
            ServiceRecorder recorder;
            DispatcherService service;
        };

        TEST_F(AnalyticsDispatcherService, FoldersAndInitOnce)
        {
            EXPECT_FALSE(service.WriteFile("values", "x", 1));
            EXPECT_FALSE(service.RequestConfig("config", server.BaseUrl() + "/config", {}, ""));
            ASSERT_TRUE(service.Init("app-1", 0));
            EXPECT_FALSE(service.Init("app-1", 0));
            EXPECT_EQ(service.BaseFolder(), root + "/Kolvi/app-1/Analytics");
            EXPECT_EQ(service.ArchiveFolder(), root + "/Kolvi/app-1/Analytics/ArchivedEvents");
            EXPECT_TRUE(fs::is_directory(service.ArchiveFolder()));
        }

        TEST_F(AnalyticsDispatcherService, FolderFlagsClearTheArchiveOrEverything)
        {
            const std::string base = root + "/Kolvi/app/Analytics";
            auto seed = [&]
            {
                fs::create_directories(base + "/ArchivedEvents/123.0000abcd");
                std::ofstream(base + "/config") << "{}";
            };
            seed();
            ASSERT_TRUE(service.Init("app", kClearArchive));
            EXPECT_TRUE(fs::exists(base + "/config"));
            EXPECT_TRUE(fs::is_empty(base + "/ArchivedEvents"));
            service.Stop();
            seed();
            ASSERT_TRUE(service.Init("app", kClearBaseFolder));
            EXPECT_FALSE(fs::exists(base + "/config"));
            EXPECT_TRUE(fs::is_directory(base + "/ArchivedEvents"));
        }

        TEST_F(AnalyticsDispatcherService, FilesRoundTripAndAMissingOneReportsFailure)
        {
            ASSERT_TRUE(service.Init("app", 0));
            const std::string text = "{\"app_installed\":true}";
            ASSERT_TRUE(service.WriteFile("values", text.data(), text.size()));
            std::string back;
            ASSERT_TRUE(service.ReadFile("values", back));
            EXPECT_EQ(back, text);
            // A file past the cap is not loaded whole.
            {
                std::ofstream big(service.BaseFolder() + "/big", std::ios::binary);
                big << std::string(kMaxServiceFileBytes + 1, ' ');
            }
            EXPECT_FALSE(service.ReadFile("big", back));
            EXPECT_TRUE(back.empty());
            ASSERT_TRUE(service.ReadFileAsync("absent"));
            ASSERT_TRUE(WaitForService([&] { return recorder.Reads() == 1; }));
            EXPECT_EQ(recorder.reads[0], "absent 0 ");
        }

        TEST_F(AnalyticsDispatcherService, ConfigDownloadWritesTheFileAndReportsTheETag)
        {
            ASSERT_TRUE(service.Init("app", 0));
            ASSERT_TRUE(service.RequestConfig("config", server.BaseUrl() + "/config",
                                              {{"Accept", "*/*"}, {"Content-Type", "application/json"}},
                                              "{\"x\":1}\n"));
            ASSERT_TRUE(WaitForService([&] { return recorder.Downloads() == 1; }));
            EXPECT_EQ(recorder.downloads[0], "config \"abc\" 1 200");
            EXPECT_EQ(ReadText(service.BaseFolder() + "/config"), "{\"method\":\"POST\",\"body\":8}");
            EXPECT_EQ(service.ConfigResponse(), 200u);

            // An empty body makes it a GET.
            ASSERT_TRUE(service.RequestConfig("config", server.BaseUrl() + "/config", {}, ""));
            ASSERT_TRUE(WaitForService([&] { return recorder.Downloads() == 2; }));
            EXPECT_EQ(ReadText(service.BaseFolder() + "/config"), "{\"method\":\"GET\",\"body\":0}");
        }

        TEST_F(AnalyticsDispatcherService, ANewConfigRequestAbortsTheRunningOne)
        {
            ASSERT_TRUE(service.Init("app", 0));
            ASSERT_TRUE(service.RequestConfig("config", server.BaseUrl() + "/stallhead", {}, ""));
            ASSERT_TRUE(WaitForService([&] { return server.RequestCount() >= 1; }));
            ASSERT_TRUE(service.RequestConfig("config", server.BaseUrl() + "/config", {}, ""));
            ASSERT_TRUE(WaitForService([&] { return recorder.Downloads() >= 1; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(recorder.Downloads(), 1u);
            EXPECT_EQ(recorder.downloads[0], "config \"abc\" 1 200");
        }

        TEST_F(AnalyticsDispatcherService, StopReturnsSoonWithARequestInFlight)
        {
            ASSERT_TRUE(service.Init("app", 0));
            DispatchConfig settings;
            settings.maxEvents = 10;
            settings.eventsUrl = server.BaseUrl() + "/stallhead";
            service.StartDispatcher(settings, {});
            ASSERT_TRUE(service.StartProducer("{\"s\":1}", 10, 100));
            DispatchEventData* e =
                DispatchEventData::Create("analytics.t.v1", "{\"a\":1}", 1, DispatchEventData::Kind::kUnversioned);
            ASSERT_TRUE(service.Post(e));
            e->Release();
            ASSERT_TRUE(WaitForService([&] { return service.Dispatcher().Step() == DispatchStep::kInFlight; }));
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_TRUE(service.Stop());
            // The stop aborts the request after the dispatcher's 2-second interval; waiting for the
            // stalled request would take the session's 60-second idle limit.
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
            EXPECT_FALSE(service.Stop());
            EXPECT_EQ(EventContainer::ListArchive(root + "/Kolvi/app/Analytics/ArchivedEvents").size(), 1u);
        }
    } // namespace

} // namespace KolviEngine::Analytics
