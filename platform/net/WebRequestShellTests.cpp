#include "platform/net/WebRequestShell.h"

#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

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
            doneSignal.notify_all();
        }
        int32_t ValidateCertificate(const uint8_t*, size_t) override { return 0; }
        const uint8_t* GetUploadData(uint32_t& count) override
        {
            count = 0;
            return nullptr;
        }
        void ConsumeUploadData(uint32_t) override {}

        bool Wait()
        {
            std::unique_lock<std::mutex> lock(mutex);
            return doneSignal.wait_for(lock, std::chrono::seconds(60), [&] { return finished; });
        }

        std::mutex mutex;
        std::condition_variable doneSignal;
        bool finished = false;
        int32_t status = 0, error = 0;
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
            KolviDestroyWebRequest(request);
            EXPECT_EQ(reports.status, 200);
            EXPECT_EQ(reports.error, 0);
            EXPECT_EQ(reports.received, loopback::PatternBytes(c.size));
            EXPECT_EQ(reports.responseLength, c.estimate);
            ASSERT_FALSE(reports.dataLengths.empty());
            for (int64_t length : reports.dataLengths)
                EXPECT_EQ(length, c.estimate);
        }
        http.Stop();
    }
} // namespace
