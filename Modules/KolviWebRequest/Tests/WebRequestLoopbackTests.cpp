/*
 * Drives web requests end to end against an HTTP server running in the test process and checks the
 * state, error, status code and bytes each one ends with. A test builds a `Fetch` on one of the
 * server's paths, adjusts the request, runs it and reads the body back through the buffer handler.
 * Transfers end on other threads, so the waiting thread must keep running the queued callbacks
 * until the request reports a finished state. The fixture sets process-wide state (the request
 * manager, a certificate variable, the session's idle limit) and puts it back after each test, so
 * these tests cannot share a process in parallel.
 */
#include "Modules/KolviWebRequest/Public/DownloadHandler.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "platform/net/Session.h"
#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
    // A request with a buffer download handler, released at the end of the scope.
    struct Fetch
    {
        // Both objects are made before the constructor body runs, and this scope holds one
        // reference to each until the destructor.
        KolviWebRequest* request = KolviWebRequest::Create();
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();

        explicit Fetch(const std::string& url, KolviWebRequestMethod method = KolviWebRequestMethod::Get)
        {
            request->SetUrl(url);
            request->SetMethod(method);
            request->SetDownloadHandler(buffer);
        }
        ~Fetch()
        {
            // The handler's reference goes first, so a request still holding the handler relies on
            // a reference of its own, as it does for the upload handler in `Body`.
            buffer->Release();
            request->Release();
        }
        void Body(const std::string& body)
        {
            // Pointer and size are passed, not a C string, so a zero byte inside the body does not
            // end it.
            UploadHandlerRaw* up = UploadHandlerRaw::Create(reinterpret_cast<const uint8_t*>(body.data()), body.size());
            request->SetUploadHandler(up);
            up->Release();
        }
        // Sends and waits for a finished state, running the main-thread callbacks meanwhile.
        bool Run()
        {
            // A request refused by `Send` still counts as run when it is already in a finished
            // state. The caller's ASSERT then passes and the test goes on to check the error
            // itself.
            if (request->Send() != KolviWebRequestError::Ok)
                return request->IsFinished();
            return Wait();
        }
        bool Wait()
        {
            // The monotonic clock keeps a change of the system time from shortening or stretching
            // the 60 second bound, which turns a hung transfer into a failed test.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!request->IsFinished())
            {
                GetBackgroundJobQueue().RunQueuedCallbacks();
                if (std::chrono::steady_clock::now() > until)
                    return false;
                // The short sleep leaves the processor to the threads doing the transfer while
                // this one polls.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }
        std::string Text() const
        {
            // A null pointer reads as an empty body. The explicit length keeps zero bytes inside
            // the text.
            const uint8_t* d = buffer->GetData();
            return d ? std::string(reinterpret_cast<const char*>(d), buffer->GetDataLength()) : std::string();
        }
    };

    // Each test gets a new fixture and so a new plain HTTP server. What `SetUp` changes outside
    // the object is remembered in the members so that `TearDown` can restore it.
    class WebRequestLoopback : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // This has to be read before `Initialize`, because afterwards the answer would no
            // longer tell who started the manager. `TearDown` shuts it down only if this fixture
            // brought it up.
            m_WasInitialized = KolviWebRequestManager::Get().IsInitialized();
            KolviWebRequestManager::Get().Initialize();
            const char* tmp = std::getenv("KOLVI_TEST_TMP");
            m_Dir = std::string(tmp != nullptr ? tmp : "/tmp");
            // The process id keeps test processes sharing one temporary directory from overwriting
            // or deleting each other's file.
            m_CaPath = m_Dir + "/webrequest-test-ca-" + std::to_string(getpid()) + ".pem";
            ASSERT_TRUE(loopback::Server::WriteCaPem(m_CaPath));
            // The value is copied into `m_Old` before `setenv` runs, since the pointer from
            // `getenv` may not survive that call. The separate flag tells a variable that was
            // unset from one that was set but empty.
            const char* old = std::getenv("SSL_CERT_FILE");
            m_HadOld = old != nullptr;
            if (m_HadOld)
                m_Old = old;
            // The last argument replaces an existing value. With this file in place, the valid
            // case of `CertificatesAreVerified` is expected to succeed.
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
            // `StalledServerTimesOut` lowers this limit to one second. Resetting it here, not in
            // that test, also covers the test leaving early on a failed ASSERT.
            net::Session::SetDefaultIdleSeconds(net::Session::kDefaultIdleSeconds);
            if (!m_WasInitialized)
                KolviWebRequestManager::Get().Shutdown();
        }
        std::string Url(const std::string& path) const { return m_Http.BaseUrl() + path; }

        loopback::Server m_Http;
        std::string m_Dir, m_CaPath, m_Old;
        bool m_HadOld = false, m_WasInitialized = false;
    };

    TEST_F(WebRequestLoopback, MethodsAndBodiesOfBothFramings)
    {
        {
            Fetch f(Url("/bytes/3000"));
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            EXPECT_EQ(f.request->GetResponseCode(), 200);
            EXPECT_EQ(f.Text(), loopback::PatternBytes(3000));
            EXPECT_EQ(f.request->GetDownloadProgress(), 1.0f);
        }
        {
            Fetch f(Url("/chunked/4500"));
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.Text(), loopback::PatternBytes(4500));
        }
        {
            // Without a length of its own the transport tells the handler none: its expected
            // length is what its own growth made room for, never less than the bytes that came.
            Fetch f(Url("/chunked/300000"));
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.buffer->GetDataLength(), 300000u);
            EXPECT_GE(f.buffer->GetExpectedLength(), 300000u);
        }
        for (KolviWebRequestMethod m : {KolviWebRequestMethod::Post, KolviWebRequestMethod::Put})
        {
            Fetch f(Url("/echo"), m);
            std::string body = loopback::PatternBytes(2500);
            f.Body(body);
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            std::string text = f.Text();
            // Four characters are compared, so the shorter method is matched with the space after
            // it.
            EXPECT_EQ(text.substr(0, 4), m == KolviWebRequestMethod::Post ? "POST" : "PUT ");
            EXPECT_NE(text.find("Content-Type: application/octet-stream"), std::string::npos);
            EXPECT_NE(text.find("X-Kolvi-Version: "), std::string::npos);
            // The echo ends with the request's body, so its last 2500 characters must be exactly
            // what was sent.
            EXPECT_EQ(text.substr(text.size() - body.size()), body);
            EXPECT_EQ(f.request->GetUploadedBytes(), body.size());
        }
        {
            // The path would give a GET 100 bytes; a HEAD finishes as Done with an empty body.
            Fetch f(Url("/bytes/100"), KolviWebRequestMethod::Head);
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            EXPECT_EQ(f.Text(), "");
            EXPECT_EQ(m_Http.LastRequest().method, "HEAD");
        }
        {
            Fetch f(Url("/echo"), KolviWebRequestMethod::Custom);
            f.request->SetCustomMethod("PATCH");
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.Text().substr(0, 5), "PATCH");
            // A GET without a body still says so.
            EXPECT_EQ(*m_Http.LastRequest().Find("Content-Length"), "0");
        }
    }

    TEST_F(WebRequestLoopback, RedirectMethodAndBodyRules)
    {
        // Each row gives the redirect status, the method of the request that follows it, and
        // whether the body goes out again. A POST answered by 302 or 303 turns into a GET; 301,
        // 307 and 308 keep POST. Only 307 repeats the body: after a 308 the server sees a POST
        // with an empty one.
        struct
        {
            int code;
            const char* method; // of the final transfer
            bool bodyAgain;
        } cases[] = {
            {301, "POST", false}, {302, "GET", false}, {303, "GET", false}, {307, "POST", true}, {308, "POST", false}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.code);
            Fetch f(Url("/redirect/" + std::to_string(c.code) + "/1"), KolviWebRequestMethod::Post);
            f.Body("the body");
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            EXPECT_EQ(f.request->GetResponseCode(), 200);
            // The request's own URL moves along with the redirect: from `/redirect/307/1` it ends
            // as `/redirect/307/0`.
            EXPECT_EQ(f.request->GetUrl(), Url("/redirect/" + std::to_string(c.code) + "/0"));
            loopback::Request last = m_Http.LastRequest();
            EXPECT_EQ(last.method, c.method);
            EXPECT_EQ(last.body, c.bodyAgain ? "the body" : "");
        }
    }

    TEST_F(WebRequestLoopback, ThirtyTwoRedirectsPassTheThirtyThirdFails)
    {
        // The last path part is the number of redirects still to come, and it falls by one with
        // each. Starting at 32 the request follows 32 and gets its 200; starting at 33 it needs
        // one more than allowed and ends in an error.
        Fetch ok(Url("/redirect/302/32"));
        ASSERT_TRUE(ok.Run());
        EXPECT_EQ(ok.request->GetState(), WebRequestState::Done);
        EXPECT_EQ(ok.request->GetResponseCode(), 200);

        Fetch tooMany(Url("/redirect/302/33"));
        ASSERT_TRUE(tooMany.Run());
        EXPECT_EQ(tooMany.request->GetState(), WebRequestState::NetworkError);
        EXPECT_EQ(tooMany.request->GetError(), KolviWebRequestError::TooManyRedirects);

        // A 301 has to name its target, so a missing Location is an error here, unlike the 300 in
        // `LifecycleEdges`.
        Fetch noLocation(Url("/nolocation/301"));
        ASSERT_TRUE(noLocation.Run());
        EXPECT_EQ(noLocation.request->GetError(), KolviWebRequestError::InvalidRedirect);
    }

    // Messages logged while alive, from any thread.
    class WarningLog
    {
      public:
        // The callback member is already installed when this body runs, so other threads may be
        // adding lines; the clearing therefore takes the lock. It also drops what an earlier
        // instance left, which means two instances alive at once would share one list.
        WarningLog()
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Lines().clear();
        }
        bool Has(const std::string& text)
        {
            std::lock_guard<std::mutex> lock(Mutex());
            return std::any_of(Lines().begin(), Lines().end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        }

      private:
        // Function-local statics are initialized once even when threads race to the first call,
        // and they outlive each `WarningLog`, so a message arriving late still finds a valid lock
        // and list.
        static std::mutex& Mutex()
        {
            static std::mutex m;
            return m;
        }
        static std::vector<std::string>& Lines()
        {
            static std::vector<std::string> lines;
            return lines;
        }
        // The callback is a plain function without an object pointer, which is why the lines it
        // stores are static. It runs on whichever thread logs, and it stores the text as a string
        // of its own.
        static void Capture(const LogEntry& entry, LogType, bool)
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Lines().emplace_back(entry.message);
        }
        ScopedLogCallback m_Callback{&Capture};
    };

    TEST_F(WebRequestLoopback, LifecycleEdges)
    {
        // A 300 without a Location is an answer in itself, not a redirect.
        {
            Fetch f(Url("/nolocation/300"));
            // Before anything is sent the response code reads as 0.
            EXPECT_EQ(f.request->GetResponseCode(), 0);
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            EXPECT_EQ(f.request->GetResponseCode(), 300);
            EXPECT_EQ(f.Text(), "no location");
            // Aborting a finished request keeps its state and reports the abort.
            f.request->Abort();
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            EXPECT_EQ(f.request->GetError(), KolviWebRequestError::Aborted);
        }
        {
            Fetch f(Url("/status/404"));
            ASSERT_TRUE(f.Run());
            // This request already carries an error from its 404, and the abort does not replace
            // it. The 300 above ended without an error, so there the abort's own code shows.
            f.request->Abort();
            EXPECT_EQ(f.request->GetState(), WebRequestState::HttpError);
            EXPECT_EQ(f.request->GetError(), KolviWebRequestError::GenericHttpError);
        }
        // The body's own content type, else an empty header the caller set, goes as it stands.
        struct
        {
            // In the third row the body has a type and the caller has set an empty header: the
            // empty header wins. The line break in the expected text makes the match cover the
            // whole value, so an empty one cannot match a line that carries a type.
            const char* bodyType;
            bool emptyHeader;
            const char* sent;
        } types[] = {{"text/plain", false, "Content-Type: text/plain\n"},
                     {"", true, "Content-Type: \n"},
                     {"text/plain", true, "Content-Type: \n"}};
        for (const auto& t : types)
        {
            SCOPED_TRACE(t.sent);
            Fetch f(Url("/echo"), KolviWebRequestMethod::Post);
            UploadHandlerRaw* up = UploadHandlerRaw::Create(reinterpret_cast<const uint8_t*>("x"), 1);
            up->SetContentType(t.bodyType);
            f.request->SetUploadHandler(up);
            up->Release();
            if (t.emptyHeader)
                f.request->GetRequestHeaders().SetHeader("Content-Type", "", true);
            ASSERT_TRUE(f.Run());
            EXPECT_NE(f.Text().find(t.sent), std::string::npos) << f.Text();
        }
        // A method value outside the named ones goes out as "unknown".
        {
            Fetch f(Url("/echo"), static_cast<KolviWebRequestMethod>(7));
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(m_Http.LastRequest().method, "unknown");
        }
        // Without a download handler: no progress until finished, and a 302 to a POST warns
        // that the GET it turns into has nowhere to put its answer.
        {
            // The log must be alive before `Send`, because the redirect's warning can come from
            // another thread at any moment after it.
            WarningLog log;
            // `Fetch` always attaches a buffer, so the request without a handler is built and
            // released by hand.
            KolviWebRequest* r = KolviWebRequest::Create();
            r->SetUrl(Url("/redirect/302/1"));
            r->SetMethod(KolviWebRequestMethod::Post);
            EXPECT_EQ(r->GetDownloadProgress(), 0.0f);
            ASSERT_EQ(r->Send(), KolviWebRequestError::Ok);
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Running out of time only ends this loop; the state check after it is what fails the
            // test then.
            while (!r->IsFinished() && std::chrono::steady_clock::now() < until)
            {
                GetBackgroundJobQueue().RunQueuedCallbacks();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(r->GetState(), WebRequestState::Done);
            EXPECT_EQ(r->GetMethod(), KolviWebRequestMethod::Get);
            EXPECT_EQ(r->GetDownloadProgress(), 1.0f);
            EXPECT_EQ(r->GetDownloadedBytes(), 0u);
            EXPECT_TRUE(
                log.Has("Redirect to " + Url("/redirect/302/0") + " expects a GET, but DownloadHandler is not set"));
            r->Release();
        }
    }

    TEST_F(WebRequestLoopback, RedirectToAFileUrlIsRefused)
    {
        m_Http.AddRoute("/tofile",
                        [](const loopback::Request&)
                        {
                            loopback::Response r;
                            r.status = 302;
                            r.fields.emplace_back("Location", "file:///etc/hostname");
                            return r;
                        });
        Fetch f(Url("/tofile"));
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.request->GetState(), WebRequestState::NetworkError);
        EXPECT_EQ(f.request->GetError(), KolviWebRequestError::MalformedUrl);
        EXPECT_EQ(f.Text(), "");
    }

    TEST_F(WebRequestLoopback, NotFoundEndsInHttpErrorWithItsBody)
    {
        Fetch f(Url("/status/404"));
        ASSERT_TRUE(f.Run());
        // A 404 is a complete answer: the state and error tell of the status, while the code and
        // body stay readable.
        EXPECT_EQ(f.request->GetState(), WebRequestState::HttpError);
        EXPECT_EQ(f.request->GetError(), KolviWebRequestError::GenericHttpError);
        EXPECT_EQ(f.request->GetResponseCode(), 404);
        EXPECT_EQ(f.Text(), "status 404");
    }

    TEST_F(WebRequestLoopback, AbortMidBodyAndBeforeSending)
    {
        Fetch f(Url("/stall"));
        ASSERT_EQ(f.request->Send(), KolviWebRequestError::Ok);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The loop ends at the first bytes seen. The server sends ten and then goes quiet, so the
        // abort lands in the middle of a body.
        while (f.request->GetDownloadedBytes() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(f.request->GetDownloadedBytes(), 10u);
        f.request->Abort();
        // The abort need not have finished the request when it returns, so the test waits for the
        // final state before checking it.
        ASSERT_TRUE(f.Wait());
        EXPECT_EQ(f.request->GetState(), WebRequestState::NetworkError);
        EXPECT_EQ(f.request->GetError(), KolviWebRequestError::Aborted);

        Fetch early(Url("/bytes/10"));
        // An abort before sending is remembered: `Send` returns it and the request is finished at
        // once. From then on a second `Send` and a change of URL are refused, each with its own
        // error.
        early.request->Abort();
        EXPECT_EQ(early.request->Send(), KolviWebRequestError::Aborted);
        EXPECT_EQ(early.request->GetState(), WebRequestState::NetworkError);
        EXPECT_EQ(early.request->Send(), KolviWebRequestError::AlreadySent);
        EXPECT_EQ(early.request->SetUrl("x"), KolviWebRequestError::CannotModifyRequest);
    }

    TEST_F(WebRequestLoopback, StalledServerTimesOut)
    {
        // One second is far below the 60 that `Wait` allows, so the timeout seen is the session's
        // own. It is set before the request starts.
        net::Session::SetDefaultIdleSeconds(1);
        Fetch f(Url("/stallhead"));
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.request->GetState(), WebRequestState::NetworkError);
        EXPECT_EQ(f.request->GetError(), KolviWebRequestError::Timeout);
    }

    TEST_F(WebRequestLoopback, CertificatesAreVerified)
    {
        struct
        {
            loopback::CertKind kind;
            WebRequestState state;
        } cases[] = {
            {loopback::CertKind::Valid, WebRequestState::Done},
            {loopback::CertKind::WrongHost, WebRequestState::NetworkError},
            {loopback::CertKind::Expired, WebRequestState::NetworkError},
            {loopback::CertKind::SelfSigned, WebRequestState::NetworkError},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.kind));
            // Every certificate kind needs its own TLS server, since the fixture's server speaks
            // plain HTTP. It lives for one pass of the loop.
            loopback::Server server;
            loopback::Server::Options options;
            options.tls = true;
            options.cert = c.kind;
            ASSERT_TRUE(server.Start(options));
            Fetch f(server.BaseUrl() + "/bytes/1024");
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), c.state);
            if (c.state == WebRequestState::Done)
            {
                EXPECT_EQ(f.request->GetResponseCode(), 200);
                EXPECT_EQ(f.Text(), loopback::PatternBytes(1024));
            }
            else
                EXPECT_EQ(f.request->GetError(), KolviWebRequestError::SslCertificateError);
        }
    }

    TEST_F(WebRequestLoopback, HugeLengthAndGarbageFailCleanly)
    {
        {
            Fetch f(Url("/huge"));
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::NetworkError);
            // The length a response announces must not become an allocation of that size: what is
            // reserved stays within the handler's fixed bound.
            EXPECT_LE(f.buffer->GetReservedBytes(), DownloadHandlerBuffer::kMaxReserveAhead);
        }
        // The index is also the last part of the path, so each malformed response the server knows
        // is requested once.
        for (size_t k = 0; k < loopback::GarbageResponses().size(); ++k)
        {
            SCOPED_TRACE(k);
            Fetch f(Url("/garbage/" + std::to_string(k)));
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::NetworkError);
            EXPECT_TRUE(IsWebRequestFailure(f.request->GetError()));
        }
    }

    TEST_F(WebRequestLoopback, ProtocolFaultsNameTheirCause)
    {
        // The expected message is a fixed text for the error code, followed, where there is one,
        // by the detail of what went wrong. Success has an empty message.
        struct Case
        {
            const char* path;
            KolviWebRequestError error;
            const char* message;
        } const cases[] = {
            {"/garbage/0", KolviWebRequestError::ReceiveFailed, "Failed to receive data: malformed status line"},
            {"/garbage/1", KolviWebRequestError::ReceiveFailed, "Failed to receive data: malformed status code"},
            {"/garbage/2", KolviWebRequestError::ReceiveFailed, "Failed to receive data: invalid Content-Length"},
            {"/garbage/4", KolviWebRequestError::ReceiveFailed, "Failed to receive data: malformed chunk size"},
            {"/garbage/5", KolviWebRequestError::ReceiveFailed, "Failed to receive data: chunk size overflows"},
            {"/garbage/6", KolviWebRequestError::ReceiveFailed, "Failed to receive data: header line without a name"},
            {"/garbage/7", KolviWebRequestError::ReceiveFailed,
             "Failed to receive data: connection closed inside the response"},
            {"/garbage/8", KolviWebRequestError::UnrecognizedContentEncoding,
             "Unrecognized content-encoding: the content-coded body does not decode"},
            {"/garbage/10", KolviWebRequestError::ReceiveFailed, "Failed to receive data: response head too large"},
            {"/gzipzeros/2000", KolviWebRequestError::ReceiveFailed,
             "Failed to receive data: the decoded body is larger than the request's limit of 1000 bytes"},
            {"/redirect/302/40", KolviWebRequestError::TooManyRedirects, "Redirect limit exceeded"},
            {"/bytes/10", KolviWebRequestError::Ok, ""},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            Fetch f(Url(c.path));
            // The limit applies to every row, but only the 2000 zero bytes go past it; the ten
            // bytes of the last row pass.
            f.request->SetMaxDecodedBytes(1000);
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetError(), c.error);
            EXPECT_EQ(f.request->GetErrorMessage(), c.message);
        }
    }

    TEST_F(WebRequestLoopback, CodedBodiesInflateUpToTheRequestsLimit)
    {
        const uint64_t defaultLimit = SendParameters::kDefaultMaxDecodedBytes;
        struct Case
        {
            // The limit is inclusive: with a limit of 1048576 bytes a body of exactly that size
            // arrives, and one of 1048577 fails.
            uint64_t zeros; // the gzip body's inflated size
            uint64_t limit;
            bool arrives;
        } const cases[] = {
            // 128 MB out of a few hundred KB: re-reserving the buffer at every piece took minutes.
            {uint64_t(128) << 20, defaultLimit, true},
            {defaultLimit + 1, defaultLimit, false},
            {uint64_t(1) << 20, uint64_t(1) << 20, true},
            {(uint64_t(1) << 20) + 1, uint64_t(1) << 20, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.zeros) + " bytes, limit " + std::to_string(c.limit));
            Fetch f(Url("/gzipzeros/" + std::to_string(c.zeros)));
            // Rows using the default leave the setter alone, so they test the limit a new request
            // starts with.
            if (c.limit != defaultLimit)
            {
                EXPECT_EQ(f.request->SetMaxDecodedBytes(c.limit), KolviWebRequestError::Ok);
            }
            ASSERT_TRUE(f.Run());
            if (c.arrives)
            {
                EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
                EXPECT_EQ(f.buffer->GetDataLength(), c.zeros);
                // Spare room from growing the buffer may at most double the body: 128 MB of data
                // may reserve up to 256 MB.
                EXPECT_LE(f.buffer->GetReservedBytes(), 2 * c.zeros);
            }
            else
            {
                EXPECT_EQ(f.request->GetState(), WebRequestState::NetworkError);
                EXPECT_EQ(f.request->GetError(), KolviWebRequestError::ReceiveFailed);
                // Pieces decoded before the limit was hit may already have been delivered, but
                // never more than the limit in total.
                EXPECT_LE(f.buffer->GetDataLength(), c.limit);
            }
        }
    }

    TEST_F(WebRequestLoopback, LocalFilesGoThroughTheFileTransport)
    {
        // The file system is created only when none exists yet, and it is left in place after the
        // test.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        std::string path = m_Dir + "/webrequest-file-" + std::to_string(getpid()) + ".txt";
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the request opens it.
        std::ofstream(path) << "local bytes";
        {
            Fetch f("file://" + path);
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::Done);
            EXPECT_EQ(f.request->GetResponseCode(), 200);
            EXPECT_EQ(f.Text(), "local bytes");
        }
        {
            // A missing file is reported like a missing page, with `HttpError` and 404, not as a
            // network error.
            Fetch f("file://" + path + ".missing");
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetState(), WebRequestState::HttpError);
            EXPECT_EQ(f.request->GetResponseCode(), 404);
        }
        {
            Fetch f("file://" + path, KolviWebRequestMethod::Post);
            ASSERT_TRUE(f.Run());
            EXPECT_EQ(f.request->GetError(), KolviWebRequestError::InvalidMethod);
        }
        // The blocks above have released their requests by now, so none of them is alive when the
        // file is removed.
        unlink(path.c_str());
    }

} // namespace
