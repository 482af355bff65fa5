/*
 * Drives the REST client, its downloaders and the upload handler against a loopback HTTP server,
 * so whole requests run without an outside network. Each test gets a fresh fixture that starts the
 * server and names a scratch folder, and a transfer runs as target, URL, Get or Post, then a
 * polled wait on the downloader. Assertions on codes, headers, files and the server's last request
 * come after that wait, since the transfer is still under way when Get returns. A downloader used
 * for a second request is reset first.
 */
#include "Modules/KolviAnalytics/Dispatcher/WebRequest/RestClient.h"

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

        // The counter is atomic so that a completion raised on another thread can be read by the
        // test without a data race. Tests compare it with an exact number, which catches a notice
        // raised twice as well as one not raised.
        struct CountingListener : IRestDownloaderListener
        {
            std::atomic<int> completions{0};
            void OnDownloadComplete(RestDownloader&) override { ++completions; }
        };

        // Polls once a millisecond and gives up after 30 seconds, so a hung transfer fails one
        // test instead of blocking the run. The done state is tested before the deadline, so a
        // downloader that is already done returns true without a sleep. True says only that the
        // transfer ended; success is a separate question for HasFailed.
        bool WaitUntilDone(RestDownloader& d)
        {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!d.IsDone())
            {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }

        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
        // empty string, so comparing with a non-empty body also proves that the file exists.
        std::string ReadWhole(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }

        // The test's own clients and downloaders are locals of the test body, so they are
        // destroyed before TearDown stops the server they talk to.
        class AnalyticsRestClient : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                KolviWebRequestManager::Get().Initialize();
                ASSERT_TRUE(server.Start({})); // routes go in after the start
                server.AddRoute("/tagged",
                                [](const loopback::Request&)
                                {
                                    loopback::Response r;
                                    // The quotes are part of the ETag value, and the tests expect
                                    // them back unchanged. The mixed and upper case names are
                                    // there to be asked for in lower case.
                                    r.fields = {{"ETag", "\"v1\""}, {"X-SHOUT", "loud"}};
                                    r.body = "{\"a\":1}";
                                    return r;
                                });
                server.AddRoute("/notmodified",
                                [](const loopback::Request&)
                                {
                                    loopback::Response r;
                                    r.status = 304;
                                    return r;
                                });
                const char* base = std::getenv("KOLVI_TEST_TMP");
                // Process id and test name make the path unique, as in
                // restclient-4242-PrepareRefusesAFolderInThePlaceOfTheFile, so parallel runs do
                // not delete each other's files.
                folder =
                    (fs::path(base ? base : "/tmp") / ("restclient-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
                // Clears what an earlier run with the same process id may have left. The folder is
                // not created again, so a test that needs it must make it or rely on Prepare to do
                // so.
                fs::remove_all(folder);
            }
            void TearDown() override
            {
                server.Stop();
                fs::remove_all(folder);
            }

            loopback::Server server;
            std::string folder;
        };

        TEST_F(AnalyticsRestClient, ResponseHeadersAreFoundWhateverTheCaseOfTheAskedName)
        {
            CountingListener listener;
            // The listener is declared before the receiver that holds its address, and the
            // receiver before the client that is pointed at it. Locals are destroyed in reverse,
            // so each one outlives its user.
            RestDownloader receiver(&listener);
            WebRequestRestClient client;
            client.SetDownloadTarget(&receiver);
            client.SetUrl(server.BaseUrl() + "/tagged");
            ASSERT_TRUE(client.Get());
            ASSERT_TRUE(WaitUntilDone(receiver));
            EXPECT_FALSE(receiver.HasFailed());
            EXPECT_EQ(client.GetResponseCode(), 200u);
            EXPECT_EQ(client.GetResponseHeader("etag").value_or(""), "\"v1\"");
            EXPECT_EQ(client.GetResponseHeader("x-shout").value_or(""), "loud");
            // Checked with has_value, because value_or("") could not tell a missing header from
            // one with an empty value.
            EXPECT_FALSE(client.GetResponseHeader("missing").has_value());
            EXPECT_EQ(listener.completions.load(), 1);
        }

        TEST_F(AnalyticsRestClient, ContentTypeFollowsOnlyTheExactHeaderName)
        {
            // No request is sent here; the test looks only at what the setters store.
            WebRequestRestClient client;
            client.SetRequestHeader("Content-Type", "text/plain");
            client.SetRequestHeader("Content-Type", "application/json");
            EXPECT_EQ(client.GetContentType(), "application/json");
            // The lower-case name replaces the value in the header map but leaves the separate
            // content type alone. After this call the map answers text/csv while GetContentType
            // still says application/json.
            client.SetRequestHeader("content-type", "text/csv");
            EXPECT_EQ(client.GetContentType(), "application/json");
            // The map itself matches without regard to case: one entry, the last value.
            EXPECT_EQ(client.GetRequestHeader("CONTENT-TYPE").value_or(""), "text/csv");
        }

        TEST_F(AnalyticsRestClient, PostsCarryTheBodyAndThePersistentHeaders)
        {
            RestDownloader receiver;
            WebRequestRestClient client;
            client.SetDownloadTarget(&receiver);
            client.SetUrl(server.BaseUrl() + "/echo");
            client.SetRequestHeader("event_count", "3");
            const std::string body = "{\"x\":1}";
            client.SetBody(body.data(), body.size());
            ASSERT_TRUE(client.Post());
            ASSERT_TRUE(WaitUntilDone(receiver));
            // The server's record is read only after the wait, when the request has surely
            // arrived.
            loopback::Request seen = server.LastRequest();
            EXPECT_EQ(seen.method, "POST");
            EXPECT_EQ(seen.body, body);
            // A fatal assertion, because the next line dereferences the pointer.
            ASSERT_NE(seen.Find("event_count"), nullptr);
            EXPECT_EQ(*seen.Find("event_count"), "3");

            // The headers persist; an empty body makes no upload handler.
            client.SetBody(nullptr, 0);
            // Clears the done state of the first POST. Without it the wait below could return at
            // once, and LastRequest could still show the earlier body.
            receiver.ResetState();
            ASSERT_TRUE(client.Post());
            ASSERT_TRUE(WaitUntilDone(receiver));
            seen = server.LastRequest();
            EXPECT_EQ(seen.method, "POST");
            EXPECT_TRUE(seen.body.empty());
            ASSERT_NE(seen.Find("event_count"), nullptr);
        }

        // Read takes an item size and a count but returns bytes. Each call asks for 4 * 2 = 8 of
        // the 10 bytes: the first gets bytes 0 to 7, the second the remaining 8 and 9, the third
        // 0.
        TEST_F(AnalyticsRestClient, UploadHandlerReadsInPiecesAndEnds)
        {
            const char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            WebRequestUploadHandler* h = WebRequestUploadHandler::Create(bytes, sizeof(bytes));
            char out[16];
            EXPECT_EQ(h->Read(out, 4, 2), 8u);
            EXPECT_EQ(h->Read(out, 4, 2), 2u);
            EXPECT_EQ(out[0], 8);
            EXPECT_EQ(out[1], 9);
            EXPECT_EQ(h->Read(out, 4, 2), 0u);
            EXPECT_FLOAT_EQ(h->GetProgress(), 1.0f);
            h->Rewind();
            // The length goes in as the most the caller would take, 100, and comes back as what is
            // there, 10. Getting all 10 bytes also shows that Rewind went back to the start.
            uint32_t length = 100;
            const uint8_t* chunk = h->GetDataChunk(length);
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(length, 10u);
            // The chunk pointer is not used beyond this point. Handlers come from Create and are
            // given back through Release, not delete.
            h->Release();

            WebRequestUploadHandler* empty = WebRequestUploadHandler::Create(nullptr, 0);
            // A handler without data answers 4294967295 rather than 0, which sets it apart from
            // one that was read to its end, although both report a progress of 1.
            EXPECT_EQ(empty->Read(out, 4, 2), size_t(4294967295u));
            EXPECT_FLOAT_EQ(empty->GetProgress(), 1.0f);
            empty->Release();
        }

        TEST_F(AnalyticsRestClient, FileDownloadWritesTheBodyAndKeepsTheFileWithoutOne)
        {
            CountingListener listener;
            WebFileDownloader download(&listener);
            const std::string path = folder + "/deep/config";
            // The folder does not exist yet, so Prepare has to create the parents as well as the
            // file, and the file is there before any request is made.
            ASSERT_TRUE(download.Prepare(path));
            EXPECT_TRUE(fs::is_regular_file(path));
            download.client.SetUrl(server.BaseUrl() + "/tagged");
            ASSERT_TRUE(download.client.Get());
            ASSERT_TRUE(WaitUntilDone(download));
            EXPECT_EQ(ReadWhole(path), "{\"a\":1}");

            // 304 without a body: completion, the file unchanged.
            ASSERT_TRUE(download.Prepare(path));
            // The same downloader runs three requests, so its done state is cleared before each
            // new one; the listener's count is not, which is why it reads 2 after the second.
            download.ResetState();
            download.client.SetUrl(server.BaseUrl() + "/notmodified");
            ASSERT_TRUE(download.client.Get());
            ASSERT_TRUE(WaitUntilDone(download));
            EXPECT_EQ(download.client.GetResponseCode(), 304u);
            EXPECT_EQ(ReadWhole(path), "{\"a\":1}");
            EXPECT_EQ(listener.completions.load(), 2);

            // An error answer is no configuration: the last good file stays.
            ASSERT_TRUE(download.Prepare(path));
            download.ResetState();
            download.client.SetUrl(server.BaseUrl() + "/status/503");
            ASSERT_TRUE(download.client.Get());
            ASSERT_TRUE(WaitUntilDone(download));
            EXPECT_EQ(download.client.GetResponseCode(), 503u);
            EXPECT_EQ(ReadWhole(path), "{\"a\":1}");
        }

        TEST_F(AnalyticsRestClient, PrepareRefusesAFolderInThePlaceOfTheFile)
        {
            RestFileDownloader d;
            // Creates the scratch folder and, inside it, a directory with the very name the
            // download would use.
            fs::create_directories(folder + "/config");
            EXPECT_FALSE(d.Prepare(folder + "/config"));
        }

        TEST_F(AnalyticsRestClient, AbortEndsARequestInFlightAndOnlyReleasesADoneOne)
        {
            CountingListener listener;
            RestDownloader receiver(&listener);
            WebRequestRestClient client;
            client.SetDownloadTarget(&receiver);
            client.SetUrl(server.BaseUrl() + "/bytes/10");
            ASSERT_TRUE(client.Get());
            ASSERT_TRUE(WaitUntilDone(receiver));
            // Let the request reach its final state before aborting.
            for (int i = 0; i < 30000 && !client.IsDone(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The loop above waits on the client itself, because the receiver can be done a little
            // earlier. Aborting a finished request must neither mark the receiver as failed nor
            // raise a second completion.
            client.Abort();
            EXPECT_FALSE(receiver.HasFailed());
            EXPECT_EQ(listener.completions.load(), 1);

            receiver.ResetState();
            client.SetUrl(server.BaseUrl() + "/stall");
            ASSERT_TRUE(client.Get());
            // Called straight after Get with no wait, so the receiver must already count as failed
            // when Abort returns.
            client.Abort();
            EXPECT_TRUE(receiver.HasFailed());
            EXPECT_FALSE(client.IsDone()); // released
        }
    } // namespace
} // namespace KolviEngine::Analytics
