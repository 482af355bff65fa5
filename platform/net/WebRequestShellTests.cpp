/*
 * Runs the web request functions against a loopback server with two kinds of owner. The first
 * records each report and lets the test thread wait for done, to check which length the response
 * and data reports carry. The second destroys its request from inside an upload pull and counts
 * any call that comes afterwards. Reports arrive on a worker thread, so what both sides touch is
 * behind a mutex or atomic, or is read after the request has been destroyed.
 */
#include "platform/net/WebRequestShell.h"

#include "platform/net/Session.h"

#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // The transport's side of one request: what each report said, and a wait for the end.
    class RecordingReports final : public net::WebRequestReports
    {
      public:
        void ReportStatusCode(int32_t s) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            status = s;
        }
        void ReportHeader(const char*, const char*) override {}
        void ReportResponse(int64_t expectedLength) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            responseLength = expectedLength;
        }
        void ReportData(const uint8_t* data, size_t length, int64_t expectedLength) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.append(reinterpret_cast<const char*>(data), length);
            dataLengths.push_back(expectedLength);
        }
        void ReportError(int32_t c, const char*) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = c;
        }
        void ReportDone() override
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            // Signalled with the lock still held, so the waiting thread cannot leave Wait before
            // the notify call has been made.
            doneSignal.notify_all();
        }
        int32_t ValidateCertificate(const uint8_t*, size_t) override { return 0; }
        const uint8_t* GetUploadData(uint32_t& count) override
        {
            count = 0;
            return nullptr;
        }
        void ConsumeUploadData(uint32_t) override {}

        // The predicate makes a done that came before the wait count as well. False means 60
        // seconds passed without one.
        bool Wait()
        {
            std::unique_lock<std::mutex> lock(mutex);
            return doneSignal.wait_for(lock, std::chrono::seconds(60), [&] { return finished; });
        }

        std::mutex mutex;
        std::condition_variable doneSignal;
        bool finished = false;
        int32_t status = 0, error = 0;
        // Starts at a value no case expects, so a response report that never came fails the
        // comparison instead of passing as 0.
        int64_t responseLength = -2;
        std::vector<int64_t> dataLengths;
        std::string received;
    };

    // The estimate every report carries is the length the response announced, or 0 while none
    // is known: a body of unknown length never reports its running total as its length.
    TEST(WebRequestShell, DataReportsCarryTheAnnouncedLengthOrNone)
    {
        loopback::Server http;
        ASSERT_TRUE(http.Start({}));
        // Each row is a path, the body size that must arrive and the length that reports must
        // carry. Only the first kind announces a usable length, so 3000 is expected there; the
        // others deliver their 5000, 3000 and 20000 bytes with an estimate of 0.
        struct
        {
            const char* path;
            size_t size;
            int64_t estimate;
        } cases[] = {
            {"/bytes/3000", 3000, 3000},
            {"/chunked/5000", 5000, 0},
            {"/close/3000", 3000, 0},
            {"/gzip/20000", 20000, 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            RecordingReports reports;
            net::KolviURLRequest* request =
                KolviCreateWebRequest(&reports, "GET", {}, (http.BaseUrl() + c.path).c_str());
            KolviSendWebRequest(request, 0, 30, false);
            ASSERT_TRUE(reports.Wait());
            // After this returns no report can run, so the fields below are read without the lock.
            KolviDestroyWebRequest(request);
            EXPECT_EQ(reports.status, 200);
            EXPECT_EQ(reports.error, 0);
            EXPECT_EQ(reports.received, loopback::PatternBytes(c.size));
            EXPECT_EQ(reports.responseLength, c.estimate);
            // Without this test the loop below would pass when no data report came at all.
            ASSERT_FALSE(reports.dataLengths.empty());
            for (int64_t length : reports.dataLengths)
                EXPECT_EQ(length, c.estimate);
        }
        http.Stop();
    }

    // An owner that destroys its request while the body is still being pulled: the body ends
    // there, and the owner, which may already be gone, is never called again.
    class DestroyingUploader final : public net::WebRequestReports
    {
      public:
        // Every report counts, whenever it comes: the destroy happens at the first body pull, and
        // none is expected before it either.
        void ReportStatusCode(int32_t) override { ++callsAfterDestroy; }
        void ReportHeader(const char*, const char*) override { ++callsAfterDestroy; }
        void ReportResponse(int64_t) override { ++callsAfterDestroy; }
        void ReportData(const uint8_t*, size_t, int64_t) override { ++callsAfterDestroy; }
        void ReportError(int32_t, const char*) override { ++callsAfterDestroy; }
        void ReportDone() override { ++callsAfterDestroy; }
        int32_t ValidateCertificate(const uint8_t*, size_t) override { return 0; }
        const uint8_t* GetUploadData(uint32_t& count) override
        {
            // A null request means the destroy has already happened, so a second pull is counted
            // as a failure and answered with no bytes.
            if (request == nullptr)
            {
                ++callsAfterDestroy;
                count = 0;
                return nullptr;
            }
            // Called from inside a report of the same request, on the worker thread. Destroy
            // leaves that one report out of its wait, or this line would never return.
            KolviDestroyWebRequest(request);
            request = nullptr;
            count = std::min<uint32_t>(count, static_cast<uint32_t>(body.size()));
            // The bytes belong to the owner, not to the request, so the pointer stays good after
            // the destroy above.
            return reinterpret_cast<const uint8_t*>(body.data());
        }
        void ConsumeUploadData(uint32_t) override { ++callsAfterDestroy; }

        net::KolviURLRequest* request = nullptr;
        std::string body = loopback::PatternBytes(3000);
        std::atomic<int> callsAfterDestroy{0};
    };

    TEST(WebRequestShell, AnOwnerThatDestroysItsRequestMidUploadIsNeverCalledAgain)
    {
        loopback::Server http;
        ASSERT_TRUE(http.Start({}));
        std::mutex mutex;
        std::condition_variable arrived;
        std::string received;
        bool served = false;
        // The handler runs for the server and uses the locals above by reference, so they must
        // outlive the server's calls to it.
        http.AddRoute("/upload",
                      [&](const loopback::Request& r)
                      {
                          std::lock_guard<std::mutex> lock(mutex);
                          received = r.body;
                          served = true;
                          arrived.notify_all();
                          return loopback::Response{};
                      });
        DestroyingUploader owner;
        // The request is stored before the send, because a pull may reach GetUploadData on the
        // worker thread at once and a null there would count as a call after destroy.
        owner.request = KolviCreateWebRequest(&owner, "POST", {}, (http.BaseUrl() + "/upload").c_str());
        KolviSendWebRequest(owner.request, 3000, 30, false);
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(60), [&] { return served; }));
        }
        // Only the piece handed over before the destroy went out.
        EXPECT_EQ(received, owner.body.substr(0, net::Session::kBodyPiece));
        http.Stop();
        EXPECT_EQ(owner.callsAfterDestroy.load(), 0);
    }
} // namespace
