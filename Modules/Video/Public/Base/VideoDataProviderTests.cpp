#include "Modules/Video/Public/Base/VideoDataProvider.h"

#include "Modules/Video/Public/Base/VideoPlaybackMgr.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "platform/net/Session.h"
#include "tests/e2e/loopback/LoopbackServer.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    std::string ReadAll(media::ByteSource& source)
    {
        std::string bytes(size_t(std::max<int64_t>(0, source.Size())), '\0');
        if (!bytes.empty())
        {
            EXPECT_EQ(source.ReadAt(0, bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
        }
        return bytes;
    }

    struct WebCase
    {
        const char* path;
        std::string body;  // expected, when the fetch succeeds
        const char* error; // the start of the reason, when it fails
    };

    TEST(VideoDataWebProvider, FetchesHttpUrlsThroughTheWebClient)
    {
        loopback::Server server;
        ASSERT_TRUE(server.Start({}));
        const WebCase cases[] = {
            {"/bytes/70000", loopback::PatternBytes(70000), ""},
            {"/chunked/2500", loopback::PatternBytes(2500), ""},
            {"/gzip/3000", loopback::PatternBytes(3000), ""},
            // Redirects are followed, each Location resolved against the URL that answered.
            {"/redirect/302/3", "GET /redirect/302/0", ""},
            {"/status/404", "", "HTTP status 404"},
            {"/garbage/0", "", "network error"},
        };
        for (const WebCase& c : cases)
        {
            Video::PlaybackStatus status = Video::PlaybackStatus::kCannotReadFile;
            std::unique_ptr<media::ByteSource> source =
                Video::OpenVideoDataProvider(server.BaseUrl() + c.path, 0, 0, &status);
            ASSERT_NE(source, nullptr) << c.path;
            EXPECT_EQ(status, Video::PlaybackStatus::kNone);
            auto* web = dynamic_cast<Video::VideoDataWebProvider*>(source.get());
            ASSERT_NE(web, nullptr);
            if (c.error[0] == '\0')
            {
                EXPECT_EQ(web->GetError(), "") << c.path;
                const std::string body = ReadAll(*source);
                EXPECT_EQ(body.substr(0, c.body.size()), c.body) << c.path;
                if (c.body.rfind("GET ", 0) != 0)
                {
                    EXPECT_EQ(body.size(), c.body.size()) << c.path;
                }
            }
            else
            {
                EXPECT_EQ(web->GetError().rfind(c.error, 0), 0u) << c.path << ": " << web->GetError();
                EXPECT_EQ(source->Size(), 0) << c.path;
            }
        }
        // A range past the end reads nothing; a negative one is refused.
        std::unique_ptr<media::ByteSource> source =
            Video::OpenVideoDataProvider(server.BaseUrl() + "/bytes/10", 0, 0, nullptr);
        char byte = 0;
        EXPECT_EQ(source->ReadAt(10, &byte, 1), 0);
        EXPECT_EQ(source->ReadAt(-1, &byte, 1), -1);
        server.Stop();
    }

    // The body is held in memory: a declared length over the limit is refused before any of it
    // is kept, a body of unknown length is stopped where it passes the limit, and a body of
    // exactly the limit is kept whole.
    TEST(VideoDataWebProvider, KeepsNoBodyLargerThanItsLimit)
    {
        loopback::Server server;
        ASSERT_TRUE(server.Start({}));
        constexpr uint64_t kLimit = 4096;
        const WebCase cases[] = {
            {"/bytes/4096", loopback::PatternBytes(4096), ""},
            {"/chunked/4096", loopback::PatternBytes(4096), ""},
            {"/bytes/4097", "", "the movie is larger than 4096 bytes"},
            {"/bytes/5000000", "", "the movie is larger than 4096 bytes"},
            {"/chunked/70000", "", "the movie is larger than 4096 bytes"},
            {"/close/70000", "", "the movie is larger than 4096 bytes"},
        };
        for (const WebCase& c : cases)
        {
            Video::VideoDataWebProvider provider(server.BaseUrl() + c.path, kLimit);
            EXPECT_EQ(provider.GetError(), c.error) << c.path;
            EXPECT_EQ(ReadAll(provider), c.body) << c.path;
        }
        server.Stop();
    }

    // A clip's range applies to a downloaded body as to a file.
    TEST(VideoDataWebProvider, KeepsTheRegionOfTheBodyAskedFor)
    {
        loopback::Server server;
        ASSERT_TRUE(server.Start({}));
        const std::string body = loopback::PatternBytes(1000);
        const struct
        {
            uint64_t offset, size, start, region;
        } cases[] = {
            {0, 0, 0, 1000}, {100, 0, 100, 900}, {10, 20, 10, 20}, {990, 64, 990, 10}, {2000, 16, 1000, 0},
        };
        for (const auto& c : cases)
        {
            std::unique_ptr<Video::VideoDataProvider> source =
                Video::OpenVideoDataProvider(server.BaseUrl() + "/bytes/1000", c.offset, c.size, nullptr);
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->Size(), int64_t(c.region)) << c.offset << "+" << c.size;
            EXPECT_EQ(ReadAll(*source), body.substr(size_t(c.start), size_t(c.region))) << c.offset << "+" << c.size;
            char past[64];
            EXPECT_EQ(source->ReadAt(int64_t(c.region), past, 64), 0);
        }
        server.Stop();
    }

    TEST(VideoDataWebProvider, AStalledDownloadEndsWhenTheProviderGoes)
    {
        loopback::Server server;
        ASSERT_TRUE(server.Start({}));
        // The server sends ten bytes of a thousand and then nothing: the provider's end
        // cancels the request instead of waiting out the idle limit.
        std::unique_ptr<media::ByteSource> source =
            Video::OpenVideoDataProvider(server.BaseUrl() + "/stall", 0, 0, nullptr);
        ASSERT_NE(source, nullptr);
        source.reset();
        server.Stop();
    }

    // Opens run on the job system's workers, as in the player.
    class VideoDownloadOnWorkers : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            ShutdownJobSystem();
            CreateJobSystem(3);
        }
        void TearDown() override { ShutdownJobSystem(); }
    };

    // The server answers nothing at all; the idle limit is an hour, so only giving up ends the
    // waits below.
    TEST_F(VideoDownloadOnWorkers, ADownloadGivenUpAnswersAtOnceAndSoDoesAReleasedPlaybacksOpen)
    {
        const uint64_t idle = net::Session::DefaultIdleSeconds();
        net::Session::SetDefaultIdleSeconds(3600);
        loopback::Server server;
        ASSERT_TRUE(server.Start({}));
        Video::VideoDataWebProvider provider(server.BaseUrl() + "/stallhead");
        provider.Cancel();
        EXPECT_EQ(provider.GetError(), "cancelled");
        EXPECT_EQ(provider.Size(), 0);

        // The fragment gives the format; the request asks for the stalling route.
        Video::VideoPlayback* playback = Video::CreateVideoPlayback(server.BaseUrl() + "/stallhead#.mp4", {});
        ASSERT_NE(playback, nullptr);
        Video::ReleaseVideoPlayback(playback);
        Video::ReleaseAllVideoPlaybacks();
        EXPECT_EQ(Video::GetVideoPlaybackCount(), 0u);
        server.Stop();
        net::Session::SetDefaultIdleSeconds(idle);
    }

    TEST(VideoDataProvider, AFileRegionKeepsWhatTheFileHoldsOfTheRangeAskedFor)
    {
        // The provider reads through the engine's file layer.
        const bool ownFileSystem = GetFileSystem() == nullptr;
        if (ownFileSystem)
            CreateFileSystem();
        testsupport::TemporaryFolder folder{"video-region"};
        const std::string path = folder.PathOf("bytes.bin");
        std::string bytes(1000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 251);
        {
            std::ofstream out(path, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        const struct
        {
            const char* name;
            uint64_t offset, size, start, region;
        } cases[] = {
            {"the whole file", 0, 0, 0, 1000},          {"size 0 from offset 100", 100, 0, 100, 900},
            {"a range inside", 10, 20, 10, 20},         {"a range to the end exactly", 990, 10, 990, 10},
            {"a range past the end", 990, 64, 990, 10}, {"an offset past the end", 2000, 16, 1000, 0},
        };
        for (const auto& c : cases)
        {
            Video::PlaybackStatus status = Video::PlaybackStatus::kCannotReadFile;
            std::unique_ptr<Video::VideoDataProvider> source =
                Video::OpenVideoDataProvider(path, c.offset, c.size, &status);
            ASSERT_NE(source, nullptr) << c.name;
            EXPECT_EQ(status, Video::PlaybackStatus::kNone) << c.name;
            EXPECT_EQ(source->Size(), int64_t(c.region)) << c.name;
            EXPECT_EQ(ReadAll(*source), bytes.substr(size_t(c.start), size_t(c.region))) << c.name;
            char past[64];
            EXPECT_EQ(source->ReadAt(int64_t(c.region), past, 64), 0) << c.name;
            if (c.region >= 10)
            {
                EXPECT_EQ(source->ReadAt(int64_t(c.region) - 10, past, 64), 10) << c.name;
            }
            // Read goes on from the position and leaves it at the size; a seek past the end
            // clamps there, and a read from it answers nothing.
            EXPECT_TRUE(source->Seek(c.region >= 10 ? c.region - 10 : 0)) << c.name;
            EXPECT_EQ(source->Read(past, 64), int64_t(std::min<uint64_t>(c.region, 10))) << c.name;
            EXPECT_EQ(source->GetPosition(), c.region) << c.name;
            if (c.region >= 10)
            {
                EXPECT_EQ(std::string(past, 10), bytes.substr(size_t(c.start + c.region - 10), 10)) << c.name;
            }
            EXPECT_TRUE(source->Seek(c.region + 500)) << c.name;
            EXPECT_EQ(source->GetPosition(), c.region) << c.name;
            EXPECT_EQ(source->Read(past, 64), 0) << c.name;
            EXPECT_EQ(source->GetPosition(), c.region) << c.name;
        }
        if (ownFileSystem)
            DestroyFileSystem();
    }

    TEST(VideoDataProvider, RefusesSchemesOtherThanFileAndTheWeb)
    {
        Video::PlaybackStatus status = Video::PlaybackStatus::kNone;
        EXPECT_EQ(Video::OpenVideoDataProvider("ftp://localhost/a.mp4", 0, 0, &status), nullptr);
        EXPECT_EQ(status, Video::PlaybackStatus::kNetworkError);
        EXPECT_EQ(Video::OpenVideoDataProvider("/no/such/movie.mp4", 0, 0, &status), nullptr);
        EXPECT_EQ(status, Video::PlaybackStatus::kCannotReadFile);
    }

} // namespace
