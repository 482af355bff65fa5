#include "platform/net/Session.h"

#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
    // Records what a task reports; `Wait` blocks until it completes.
    class Recorder final : public net::TaskDelegate
    {
      public:
        std::string body; // left to read by PeekBody
        size_t largestPeek = 0;
        net::TrustAnswer answer = net::TrustAnswer::Default;
        bool cancelAtFirstData = false;
        // The first data can come before Start has returned the task: the cancel waits for it.
        bool cancelPending = false;
        std::shared_ptr<net::Task> task;

        void OnResponse(const net::ResponseHead& h, int64_t expected) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            status = h.statusCode;
            head = h;
            expectedLength = expected;
            ++responses;
        }
        void OnData(const uint8_t* data, size_t size, int64_t) override
        {
            std::shared_ptr<net::Task> cancel;
            {
                std::lock_guard<std::mutex> lock(mutex);
                received.append(reinterpret_cast<const char*>(data), size);
                if (cancelAtFirstData && task)
                    cancel = task;
                else if (cancelAtFirstData)
                    cancelPending = true;
            }
            if (cancel)
                cancel->Cancel();
        }
        void OnRedirect(const net::ResponseHead& h) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            redirectStatus = h.statusCode;
            head = h;
        }
        net::TrustAnswer OnServerTrust(const uint8_t*, size_t size, bool trusted) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++trustQuestions;
            leafSize = size;
            anchorsTrusted = trusted;
            return answer;
        }
        const uint8_t* PeekBody(size_t& count) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            largestPeek = std::max(largestPeek, count);
            count = std::min(count, body.size() - bodyAt);
            return reinterpret_cast<const uint8_t*>(body.data()) + bodyAt;
        }
        void ConsumeBody(size_t count) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            bodyAt += count;
        }
        void OnComplete(net::NetError e, const std::string& why) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = e;
            detail = why;
            ++completions;
            done.notify_all();
        }

        bool Wait(std::chrono::seconds limit = std::chrono::seconds(60))
        {
            std::unique_lock<std::mutex> lock(mutex);
            return done.wait_for(lock, limit, [&] { return completions > 0; });
        }

        std::mutex mutex;
        std::condition_variable done;
        int status = 0, redirectStatus = 0, responses = 0, completions = 0, trustQuestions = 0;
        int64_t expectedLength = -2;
        size_t leafSize = 0, bodyAt = 0;
        bool anchorsTrusted = false;
        net::ResponseHead head;
        std::string received;
        net::NetError error = net::NetError::None;
        std::string detail;
    };

    std::shared_ptr<Recorder> Fetch(net::RequestSpec spec, std::shared_ptr<Recorder> r = nullptr)
    {
        if (!r)
            r = std::make_shared<Recorder>();
        std::shared_ptr<net::Task> task = net::Session::Shared().Start(std::move(spec), r);
        bool cancel = false;
        {
            std::lock_guard<std::mutex> lock(r->mutex);
            r->task = task;
            cancel = r->cancelPending;
        }
        if (cancel)
            task->Cancel();
        EXPECT_TRUE(r->Wait());
        EXPECT_EQ(r->completions, 1);
        return r;
    }

    net::RequestSpec Get(const std::string& url)
    {
        net::RequestSpec s;
        s.url = url;
        return s;
    }

    class SessionTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            const char* tmp = std::getenv("KOLVI_TEST_TMP");
            m_CaPath =
                std::string(tmp != nullptr ? tmp : "/tmp") + "/session-test-ca-" + std::to_string(getpid()) + ".pem";
            ASSERT_TRUE(loopback::Server::WriteCaPem(m_CaPath));
            const char* old = std::getenv("SSL_CERT_FILE");
            m_HadOld = old != nullptr;
            if (m_HadOld)
                m_Old = old;
            setenv("SSL_CERT_FILE", m_CaPath.c_str(), 1);
            ASSERT_TRUE(m_Http.Start({}));
        }
        void TearDown() override
        {
            m_Http.Stop();
            if (m_HadOld)
                setenv("SSL_CERT_FILE", m_Old.c_str(), 1);
            else
                unsetenv("SSL_CERT_FILE");
            unlink(m_CaPath.c_str());
        }

        std::string Url(const std::string& path) const { return m_Http.BaseUrl() + path; }

        loopback::Server m_Http;
        std::string m_CaPath, m_Old;
        bool m_HadOld = false;
    };

    TEST_F(SessionTest, GetsBodiesOfEveryFraming)
    {
        struct
        {
            const char* path;
            size_t size;
            int64_t expected;
        } cases[] = {
            {"/bytes/1000", 1000, 1000},      {"/bytes/0", 0, 0},         {"/chunked/5000", 5000, -1},
            {"/close/3000", 3000, -1},        {"/gzip/20000", 20000, -1}, {"/deflate/20000", 20000, -1},
            {"/rawdeflate/20000", 20000, -1},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            auto r = Fetch(Get(Url(c.path)));
            EXPECT_EQ(r->error, net::NetError::None);
            EXPECT_EQ(r->status, 200);
            EXPECT_EQ(r->expectedLength, c.expected);
            EXPECT_EQ(r->received, loopback::PatternBytes(c.size));
        }
    }

    TEST_F(SessionTest, PostAndPutSendBodiesInPiecesOfAtMost1024)
    {
        std::string body = loopback::PatternBytes(5000);
        for (bool chunked : {false, true})
        {
            SCOPED_TRACE(chunked ? "chunked" : "length");
            net::RequestSpec s = Get(Url("/echo"));
            s.method = chunked ? "PUT" : "POST";
            s.hasBody = true;
            if (chunked)
                s.fields = {{"Transfer-Encoding", "chunked"}};
            else
                s.fields = {{"Content-Length", "5000"}};
            auto r = std::make_shared<Recorder>();
            r->body = body;
            Fetch(s, r);
            EXPECT_EQ(r->error, net::NetError::None);
            EXPECT_LE(r->largestPeek, net::Session::kBodyPiece);
            EXPECT_EQ(r->received.substr(0, s.method.size() + 6), s.method + " /echo");
            EXPECT_EQ(r->received.substr(r->received.size() - body.size()), body);
            EXPECT_EQ(m_Http.LastRequest().chunked, chunked);
        }
    }

    TEST_F(SessionTest, HeadHasNoBodyAndKeepAliveReusesTheConnection)
    {
        auto r = Fetch(
            [&]
            {
                net::RequestSpec s = Get(Url("/bytes/100"));
                s.method = "HEAD";
                return s;
            }());
        EXPECT_EQ(r->error, net::NetError::None);
        EXPECT_EQ(r->expectedLength, 100);
        EXPECT_EQ(r->received, "");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Fetch(Get(Url("/bytes/10")))->error, net::NetError::None);
        EXPECT_EQ(m_Http.RequestCount(), 4);
        EXPECT_EQ(m_Http.ConnectionCount(), 1);
    }

    TEST_F(SessionTest, RedirectsAreReportedNotFollowed)
    {
        for (int code : {301, 302, 303, 307, 308})
        {
            auto r = Fetch(Get(Url("/redirect/" + std::to_string(code) + "/3")));
            EXPECT_EQ(r->redirectStatus, code);
            EXPECT_EQ(r->responses, 0);
            EXPECT_EQ(r->received, "");
            ASSERT_NE(r->head.Find("Location"), nullptr);
            EXPECT_EQ(*r->head.Find("Location"), "/redirect/" + std::to_string(code) + "/2");
            EXPECT_EQ(r->error, net::NetError::Cancelled);
        }
        // Without a Location a redirect status is an ordinary response.
        auto r = Fetch(Get(Url("/nolocation/301")));
        EXPECT_EQ(r->redirectStatus, 0);
        EXPECT_EQ(r->status, 301);
        EXPECT_EQ(r->error, net::NetError::None);
    }

    TEST_F(SessionTest, ErrorStatusKeepsItsBody)
    {
        auto r = Fetch(Get(Url("/status/404")));
        EXPECT_EQ(r->error, net::NetError::None);
        EXPECT_EQ(r->status, 404);
        EXPECT_EQ(r->received, "status 404");
    }

    TEST_F(SessionTest, CancelMidBodyEndsAtOnceAndTimeoutEndsAStall)
    {
        auto start = std::chrono::steady_clock::now();
        auto r = std::make_shared<Recorder>();
        r->cancelAtFirstData = true;
        Fetch(Get(Url("/stall")), r);
        EXPECT_EQ(r->error, net::NetError::Cancelled);
        EXPECT_EQ(r->received, "0123456789");

        net::RequestSpec s = Get(Url("/stallhead"));
        s.timeoutSeconds = 1;
        auto t = Fetch(s);
        EXPECT_EQ(t->error, net::NetError::TimedOut);
        // Neither waited for the default limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }

    // Time-outs by what the caller names: all ones never gives up, 0 takes the session's default.
    // The "never" task starts first, so a limit on it would have ended it before the default one.
    // Both start while a worker is idle: the second must get a worker of its own, not wait behind
    // the stalled first one.
    TEST_F(SessionTest, AllOnesTimeoutNeverEndsAStallWhileTheDefaultDoes)
    {
        Fetch(Get(Url("/bytes/10")));
        while (net::Session::Shared().IdleWorkerCount() == 0)
            std::this_thread::yield();
        const uint64_t savedDefault = net::Session::DefaultIdleSeconds();
        net::Session::SetDefaultIdleSeconds(1);
        auto never = std::make_shared<Recorder>();
        net::RequestSpec s = Get(Url("/stallhead"));
        s.timeoutSeconds = ~0ull;
        never->task = net::Session::Shared().Start(s, never);

        net::RequestSpec d = Get(Url("/stallhead"));
        d.timeoutSeconds = 0;
        auto byDefault = Fetch(d);
        EXPECT_EQ(byDefault->error, net::NetError::TimedOut);
        {
            std::lock_guard<std::mutex> lock(never->mutex);
            EXPECT_EQ(never->completions, 0);
        }
        never->task->Cancel();
        ASSERT_TRUE(never->Wait());
        EXPECT_EQ(never->error, net::NetError::Cancelled);
        net::Session::SetDefaultIdleSeconds(savedDefault);
    }

    TEST_F(SessionTest, CancelBeforeTheTaskRunsCompletesCancelled)
    {
        auto r = std::make_shared<Recorder>();
        r->task = net::Session::Shared().Start(Get(Url("/stallhead")), r);
        r->task->Cancel();
        ASSERT_TRUE(r->Wait());
        EXPECT_EQ(r->error, net::NetError::Cancelled);
        EXPECT_EQ(r->task->State(), net::TaskState::Completed);
    }

    TEST_F(SessionTest, GarbageAndShortResponsesFailCleanly)
    {
        const auto& cases = loopback::GarbageResponses();
        for (size_t k = 0; k < cases.size(); ++k)
        {
            SCOPED_TRACE(cases[k]);
            auto r = Fetch(Get(Url("/garbage/" + std::to_string(k))));
            EXPECT_TRUE(r->error == net::NetError::CannotParseResponse ||
                        r->error == net::NetError::NetworkConnectionLost ||
                        r->error == net::NetError::CannotDecodeContentData)
                << net::ToCode(r->error);
        }
        auto huge = Fetch(Get(Url("/huge")));
        EXPECT_EQ(huge->expectedLength, int64_t(4294967296));
        EXPECT_EQ(huge->received.size(), 100u);
        EXPECT_EQ(huge->error, net::NetError::CannotParseResponse);
    }

    TEST_F(SessionTest, OnlyHttpAndHttpsReachTheNetwork)
    {
        EXPECT_EQ(Fetch(Get("file:///etc/hostname"))->error, net::NetError::UnsupportedUrl);
        EXPECT_EQ(Fetch(Get("ftp://localhost/"))->error, net::NetError::UnsupportedUrl);
        EXPECT_EQ(Fetch(Get("http://user@localhost/"))->error, net::NetError::BadUrl);
        net::RequestSpec injected = Get(Url("/echo"));
        injected.fields = {{"X-A", "b\r\nX-Injected: 1"}};
        EXPECT_EQ(Fetch(injected)->error, net::NetError::BadUrl);
    }

    TEST_F(SessionTest, RefusedConnectionReportsCannotConnect)
    {
        uint16_t port;
        {
            loopback::Server gone;
            ASSERT_TRUE(gone.Start({}));
            port = gone.Port();
        }
        EXPECT_EQ(Fetch(Get("http://127.0.0.1:" + std::to_string(port) + "/"))->error,
                  net::NetError::CannotConnectToHost);
    }

    TEST_F(SessionTest, HttpsVerifiesChainAndHostUnlessTheDelegateAccepts)
    {
        struct
        {
            loopback::CertKind kind;
            net::NetError plain;
        } cases[] = {
            {loopback::CertKind::Valid, net::NetError::None},
            {loopback::CertKind::WrongHost, net::NetError::ServerCertificateUntrusted},
            {loopback::CertKind::Expired, net::NetError::ServerCertificateUntrusted},
            {loopback::CertKind::SelfSigned, net::NetError::ServerCertificateUntrusted},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.kind));
            loopback::Server server;
            loopback::Server::Options options;
            options.tls = true;
            options.cert = c.kind;
            ASSERT_TRUE(server.Start(options));
            net::Session::Shared().DropIdleConnections();
            auto r = Fetch(Get(server.BaseUrl() + "/bytes/2000"));
            EXPECT_EQ(r->error, c.plain);
            EXPECT_EQ(r->received, c.plain == net::NetError::None ? loopback::PatternBytes(2000) : "");

            for (net::TrustAnswer answer :
                 {net::TrustAnswer::Accept, net::TrustAnswer::Cancel, net::TrustAnswer::Default})
            {
                net::RequestSpec s = Get(server.BaseUrl() + "/bytes/10");
                s.judgeCertificates = true;
                auto j = std::make_shared<Recorder>();
                j->answer = answer;
                Fetch(s, j);
                EXPECT_EQ(j->trustQuestions, 1);
                EXPECT_GT(j->leafSize, 100u);
                EXPECT_EQ(j->anchorsTrusted, c.kind == loopback::CertKind::Valid);
                net::NetError want = answer == net::TrustAnswer::Accept   ? net::NetError::None
                                     : answer == net::TrustAnswer::Cancel ? net::NetError::ServerCertificateUntrusted
                                                                          : c.plain;
                EXPECT_EQ(j->error, want);
            }
            server.Stop();
        }
    }

    TEST_F(SessionTest, AnAcceptedBadChainIsNeverPooledForOthers)
    {
        loopback::Server server;
        loopback::Server::Options options;
        options.tls = true;
        options.cert = loopback::CertKind::SelfSigned;
        ASSERT_TRUE(server.Start(options));
        net::RequestSpec s = Get(server.BaseUrl() + "/bytes/10");
        s.judgeCertificates = true;
        auto j = std::make_shared<Recorder>();
        j->answer = net::TrustAnswer::Accept;
        EXPECT_EQ(Fetch(s, j)->error, net::NetError::None);
        EXPECT_EQ(Fetch(Get(server.BaseUrl() + "/bytes/10"))->error, net::NetError::ServerCertificateUntrusted);
    }

} // namespace
