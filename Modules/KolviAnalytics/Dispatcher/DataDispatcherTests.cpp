/*
 * Drives the dispatcher end to end: real containers in a folder of their own, a real worker and an
 * HTTP server on the loopback, with fake wall and uptime clocks. A test first writes containers,
 * sets the limits and scripts the status codes, then calls Begin, after which the worker sends on
 * its own. The test thread follows it by polling the requests the server recorded, the answers the
 * listener counted and the dispatcher's step. Retry waits and pauses pass when Advance moves the
 * fake uptime, while the abort at shutdown runs on the real clock. The checks look at headers and
 * bodies, at what is left in the folder and at the statistics.
 */
#include "Modules/KolviAnalytics/Dispatcher/DataDispatcher.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"
#include "Modules/KolviWebRequest/Public/KolviWebRequest.h"
#include "tests/e2e/loopback/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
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

        // Default time stamp of archived events. The dispatcher's fake wall clock starts 5000 ms
        // later, so a request carries request_ts 1700000005000.
        constexpr uint64_t kWallStartMs = 1700000000000ull;

        // An analytics endpoint that records what it gets and answers from a script of
        // status codes (200 once the script is used up).
        struct EventsEndpoint
        {
            loopback::Server server;
            // Guards seen and answers, which the handler touches while the test thread reads.
            // Tests fill answers without it, before Begin, when no request can arrive yet.
            std::mutex lock;
            std::vector<loopback::Request> seen;
            std::deque<int> answers;

            bool Start()
            {
                // One handler serves the three routes, so requests land in a single list in order
                // of arrival whatever their URL. It captures this, so the endpoint has to stay
                // alive until the server is stopped.
                auto handler = [this](const loopback::Request& r)
                {
                    loopback::Response out;
                    std::lock_guard<std::mutex> hold(lock);
                    seen.push_back(r);
                    // One code is used up per request, retries included: with {503, 200} the first
                    // send fails and its retry is accepted.
                    if (!answers.empty())
                    {
                        out.status = answers.front();
                        answers.pop_front();
                    }
                    out.body = "{}";
                    return out;
                };
                // Routes go in after the start, which makes the server's state afresh.
                if (!server.Start({}))
                    return false;
                server.AddRoute("/events", handler);
                server.AddRoute("/newevents", handler);
                server.AddRoute("/raw", handler);
                return true;
            }
            size_t Count()
            {
                std::lock_guard<std::mutex> hold(lock);
                return seen.size();
            }
            // Returns a copy, since a later request may reallocate the list. An index past the end
            // throws, so tests wait with Requests or Answered first.
            loopback::Request At(size_t i)
            {
                std::lock_guard<std::mutex> hold(lock);
                return seen.at(i);
            }
        };

        struct RecordingListener : IDataDispatcherListener
        {
            // Atomic because the dispatcher reports answers from its worker while the test thread
            // polls.
            std::atomic<int> responses{0};
            std::atomic<uint32_t> lastCode{0};
            // No statistics event is queued, so a shutdown with this listener has none to wait
            // for.
            bool SendDispatcherStats() override { return false; }
            void OnRequestSent(const std::string&, const std::string&, uint32_t) override {}
            void OnResponse(const std::string&, const std::string&, uint32_t, uint32_t code) override
            {
                // Stored before the count goes up: a test that has seen the new count also sees
                // the code that belongs to it.
                lastCode = code;
                ++responses;
            }
            void OnContainerReady(const std::string&, const std::vector<std::string>&, std::vector<int32_t>) override {}
            void OnUploadDone() override { ++uploadsDone; }
            std::atomic<int> uploadsDone{0};
        };

        std::string Header(const loopback::Request& r, const char* name)
        {
            const std::string* v = r.Find(name);
            return v ? *v : std::string("<none>");
        }

        size_t CountOf(const std::string& text, const std::string& what)
        {
            size_t n = 0;
            // Moves on by one character after a match, so overlapping matches count too: "aa" is
            // found twice in "aaa".
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        }

        class AnalyticsDataDispatcher : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                KolviWebRequestManager::Get().Initialize();
                ASSERT_TRUE(endpoint.Start());
                const char* base = std::getenv("KOLVI_TEST_TMP");
                // Process id and test name together keep tests that run in parallel out of each
                // other's folders.
                archive =
                    (fs::path(base ? base : "/tmp") / ("dispatcher-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
                // An earlier run may have had the same process id; what it left behind would be
                // sent as past containers and upset the counts.
                fs::remove_all(archive);
                fs::create_directories(archive);
                config.format = 1;
                // Zero does not hold a request down to one event: under it the count test gets 30
                // events in one body. The byte limit test sets its own value.
                config.maxKBytes = 0;
                config.maxEvents = 100;
                config.eventsUrl = endpoint.server.BaseUrl() + "/events";
                config.newEventsUrl = endpoint.server.BaseUrl() + "/newevents";
                // Seconds to wait after each failure in a row. Once the list is used up the last
                // entry repeats, so the seventh failure waits 300 again.
                config.retryList = {1, 2, 30, 60, 120, 300};
                ASSERT_TRUE(scheduler.Create());
                dispatcher.SetListener(&listener);
            }
            void TearDown() override
            {
                // The order matters: the dispatcher's steps run on the scheduler's worker, so it
                // must drain before the worker goes, and the server and the folder must outlast
                // the last request. Tests that shut the dispatcher down themselves come through
                // here a second time.
                dispatcher.Shutdown();
                scheduler.Destroy();
                endpoint.server.Stop();
                fs::remove_all(archive);
            }

            // Writes a container to disk as an earlier run would have left it, all events stamped
            // nowMs, and returns its name, which is also its subfolder in the archive. An empty
            // group leaves the group unset.
            std::string Archive(const std::string& session, const std::vector<std::string>& texts,
                                const std::string& group = "", uint64_t nowMs = kWallStartMs)
            {
                EventContainer c;
                c.folder = archive;
                c.SetSession(session);
                if (!group.empty())
                    c.SetGroup(group);
                for (const std::string& t : texts)
                    c.AddLine(t, 0, nowMs);
                // EXPECT and not ASSERT, because ASSERT returns without a value and so does not
                // compile in a function that returns one.
                EXPECT_TRUE(c.Save(nowMs));
                return c.name;
            }

            // From here on the worker may send at any moment, so containers, config and scripted
            // answers have to be in place before the call.
            void Begin()
            {
                ASSERT_TRUE(dispatcher.Init(archive, buffer, sizeof(buffer), &scheduler));
                ASSERT_TRUE(dispatcher.Start(config, {{"debug_device", "true"}}));
            }

            // Polls every millisecond and gives up after 30 seconds of real time, whatever the
            // fake clocks say. The condition is tested before the deadline, so one that already
            // holds succeeds at once.
            template <class Pred> bool WaitFor(Pred pred)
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
            // True once the server has received n requests; the dispatcher may not have handled
            // the last answer yet.
            bool Requests(size_t n)
            {
                return WaitFor([&] { return endpoint.Count() >= n; });
            }
            // True once the listener has heard n answers. The step and the archive may still lag
            // behind, hence the further waits that tests add after it.
            bool Answered(int n)
            {
                return WaitFor([&] { return listener.responses.load() >= n; });
            }
            // Idle again after the answer was handled.
            bool Settled()
            {
                // kWaiting counts as settled too, so this does not tell a finished upload from a
                // pending retry or pause. Tests that care wait for kWaiting itself or check Wait.
                return WaitFor(
                    [&]
                    {
                        DispatchStep s = dispatcher.Step();
                        return s == DispatchStep::kIdle || s == DispatchStep::kWaiting;
                    });
            }
            // Moves the fake uptime and then ticks, standing in for the main thread. The load and
            // the store are separate steps, which is enough while the test thread is the one
            // writer.
            void Advance(double seconds)
            {
                uptime = uptime.load() + seconds;
                dispatcher.Tick();
            }
            // Containers still on disk. Zero means that each was accepted, refused for good,
            // expired or damaged, and removed.
            size_t ArchivedCount() { return EventContainer::ListArchive(archive).size(); }

            EventsEndpoint endpoint;
            std::string archive;
            DispatchConfig config;
            // Declared before the dispatcher, so it is destroyed after it.
            CloudJobScheduler scheduler;
            // Both clocks are read through the dispatcher's callbacks while the test thread may
            // change them, hence atomic. They stand still unless a test moves them, which makes
            // waits exact and measured response times 0.
            std::atomic<double> uptime{100.0};
            std::atomic<uint64_t> wallMs{kWallStartMs + 5000};
            DataDispatcher dispatcher{[this] { return wallMs.load(); }, [this] { return uptime.load(); }};
            // Declared after the dispatcher and so destroyed before it; the Shutdown in TearDown
            // ends the calls to it in time.
            RecordingListener listener;
            // Handed to Init by pointer and size, so it has to live as long as the dispatcher
            // works. It also has to hold the largest event a test archives, 2000 bytes.
            char buffer[2048];
            // Outlives the worker (its jobs refer to it).
            EventProducer producer;
        };

        // Small events whose number shows which of them a body holds: NumberedEvents(2, 10) gives
        // {"i":10} and {"i":11}.
        std::vector<std::string> NumberedEvents(int n, int from = 0)
        {
            std::vector<std::string> out;
            for (int i = 0; i < n; ++i)
                out.push_back("{\"i\":" + std::to_string(from + i) + "}");
            return out;
        }

        TEST_F(AnalyticsDataDispatcher, CountLimitSplitsAContainerAndKeepsItsReadPosition)
        {
            config.maxEvents = 30;
            const std::string name = Archive("{\"s\":1}", NumberedEvents(45));
            // The 503 on the second request keeps the container on disk; a second 200 would remove
            // it together with the position file this test reads.
            endpoint.answers = {200, 503};
            Begin();
            ASSERT_TRUE(Requests(2));
            ASSERT_TRUE(Answered(2));
            ASSERT_TRUE(Settled());

            loopback::Request first = endpoint.At(0);
            EXPECT_EQ(first.method, "POST");
            // 45 events under a limit of 30 make one request of 30 and one of 15.
            EXPECT_EQ(Header(first, "event_count"), "30");
            EXPECT_EQ(CountOf(first.body, "\"i\":"), 30u);
            // rfind from position 0 can match at the start alone, so this checks what the body
            // begins with.
            EXPECT_EQ(first.body.rfind("{\"header\":{\"s\":1},\"events\":{\"i\":0},", 0), 0u) << first.body;
            EXPECT_EQ(Header(first, "Accept"), "*/*");
            EXPECT_EQ(Header(first, "Content-Type"), "application/json");
            // The first send already counts as 1; the first retry would carry 2.
            EXPECT_EQ(Header(first, "data_retry_count"), "1");
            EXPECT_EQ(Header(first, "continuous_request"), "1");
            EXPECT_EQ(Header(first, "expired_session_dropped"), "0");
            EXPECT_EQ(Header(first, "debug_device"), "true");
            EXPECT_EQ(Header(first, "request_ts"), std::to_string(kWallStartMs + 5000));
            // The id follows from the body, so it can be computed again from what the server
            // received.
            EXPECT_EQ(Header(first, "data_block_id"), DataBlockId(first.body));

            loopback::Request second = endpoint.At(1);
            EXPECT_EQ(Header(second, "event_count"), "15");
            EXPECT_EQ(CountOf(second.body, "\"i\":"), 15u);
            // Events 0 to 29 went with the first request, so the second has to go on at 30.
            EXPECT_NE(second.body.find("{\"i\":30}"), std::string::npos);
            EXPECT_EQ(Header(second, "continuous_request"), "2");

            // The first answer moved the read position on disk; the 503 kept the container.
            std::ifstream p(archive + "/" + name + "/p");
            std::string position;
            p >> position;
            EXPECT_EQ(position, "30");
            // The accepted request left 15 events stored: not the end of the upload.
            EXPECT_EQ(listener.uploadsDone.load(), 0);
            EXPECT_EQ(ArchivedCount(), 1u);
            // The first entry of the retry list.
            EXPECT_EQ(dispatcher.Wait(), 1u);
        }

        // The statistics event's reader keys on these names and this order; the response
        // tables are objects keyed by the code's decimal text.
        TEST_F(AnalyticsDataDispatcher, StatisticsNameEveryCounterAndEveryResponseCode)
        {
            // Two containers of one session travel in one request, so the counters below show two
            // containers but one session.
            Archive("{\"s\":1}", NumberedEvents(3));
            Archive("{\"s\":1}", {"not an object"});
            // A failure and then a success, so that each response table gets two codes and the
            // highest attempt count becomes 2.
            endpoint.answers = {503, 200};
            Begin();
            ASSERT_TRUE(Answered(1));
            ASSERT_TRUE(WaitFor([&] { return dispatcher.Step() == DispatchStep::kWaiting; }));
            // The first retry waits one second, which this lets pass.
            Advance(1);
            ASSERT_TRUE(Answered(2));
            ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == 0; }));
            ASSERT_TRUE(Settled());

            JSONWrite writer;
            dispatcher.WriteStats(writer);
            core::string written;
            writer.OutputToString(written);
            const std::string text(written.c_str());
            // Listed in the order the writer must produce, since the search below goes forward
            // through the text.
            const char* keys[] = {"found_past_containers",
                                  "received_recent_containers",
                                  "dispatched_bytes",
                                  "min_dispatched_bytes",
                                  "max_dispatched_bytes",
                                  "dispatched_events",
                                  "min_dispatched_events",
                                  "max_dispatched_events",
                                  "dispatched_containers",
                                  "dispatched_sessions",
                                  "max_retries",
                                  "sessions",
                                  "containers",
                                  "events",
                                  "bad_containers",
                                  "expired_containers",
                                  "bad_events",
                                  "dropped_bad_events",
                                  "dropped_containers",
                                  "max_continuous_request",
                                  "continuous_limit_reached",
                                  "response",
                                  "min_response_in_ms",
                                  "max_response_in_ms",
                                  "last_response"};
            size_t at = 0;
            for (const char* key : keys)
            {
                SCOPED_TRACE(key);
                // The opening quote keeps "events" from matching inside "dispatched_events", and
                // starting behind the previous key turns the search into a check of the order.
                const size_t found = text.find("\"" + std::string(key) + "\":", at);
                ASSERT_NE(found, std::string::npos) << text;
                at = found + 1;
            }
            struct Expect
            {
                const char* fragment;
            };
            // The unreadable event counts as bad and dropped once, though its batch was sent
            // twice, and is not among the 3 dispatched events. Response times are 0 because the
            // fake wall clock stands still. The closing brace after last_response shows that it
            // comes last.
            const Expect expected[] = {
                {"\"found_past_containers\":2,"},
                {"\"dispatched_events\":3,\"min_dispatched_events\":3,\"max_dispatched_events\":3,"},
                {"\"dispatched_containers\":2,\"dispatched_sessions\":1,\"max_retries\":2,"},
                {"\"bad_events\":1,\"dropped_bad_events\":1,"},
                {"\"response\":{\"200\":1,\"503\":1},"},
                {"\"min_response_in_ms\":{\"200\":0,\"503\":0},"},
                {"\"max_response_in_ms\":{\"200\":0,\"503\":0},"},
                {"\"last_response\":200}"},
            };
            for (const Expect& e : expected)
                EXPECT_NE(text.find(e.fragment), std::string::npos) << e.fragment << " in " << text;
        }

        TEST_F(AnalyticsDataDispatcher, TheFirstEventAlwaysFitsTheByteLimit)
        {
            config.maxKBytes = 1;
            // 8 + 1990 + 2 = 2000 bytes: above the limit of one kilobyte, below the 2048 bytes of
            // the work buffer. An event too big for the limit goes out alone instead of blocking
            // the container, and the small one follows in its own request.
            const std::string big = "{\"big\":\"" + std::string(1990, 'x') + "\"}";
            Archive("{\"s\":1}", {big, "{\"small\":1}"});
            Begin();
            ASSERT_TRUE(Requests(2));
            EXPECT_EQ(Header(endpoint.At(0), "event_count"), "1");
            EXPECT_NE(endpoint.At(0).body.find(big), std::string::npos);
            EXPECT_EQ(Header(endpoint.At(1), "event_count"), "1");
            EXPECT_NE(endpoint.At(1).body.find("{\"small\":1}"), std::string::npos);
            ASSERT_TRUE(Answered(2));
            ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == 0; }));
        }

        TEST_F(AnalyticsDataDispatcher, GroupsPickTheFormatAndTheUrl)
        {
            const std::string url = endpoint.server.BaseUrl() + "/raw";
            // The group is a format number, with a URL of its own after the bar if it has one.
            // Format 3 posts each event bare in its own request, so this container makes two.
            Archive("{\"s\":1}", {"{\"raw\":1}", "{\"raw\":2}"}, "3|" + url);
            Archive("{\"s\":1}", {"{\"v\":1}", "{\"v\":2}"}, "2");
            Begin();
            ASSERT_TRUE(Requests(3));
            ASSERT_TRUE(Answered(3));
            EXPECT_EQ(endpoint.At(0).path, "/raw");
            EXPECT_EQ(endpoint.At(0).body, "{\"raw\":1}");
            EXPECT_EQ(endpoint.At(1).path, "/raw");
            EXPECT_EQ(endpoint.At(1).body, "{\"raw\":2}");
            EXPECT_EQ(endpoint.At(2).path, "/newevents");
            // Format 2 goes to the new events URL and writes one JSON object per line: the session
            // under the common name first, then the events, each line ended by a newline.
            EXPECT_EQ(endpoint.At(2).body, "{\"common\":{\"s\":1}}\n{\"v\":1}\n{\"v\":2}\n");
        }

        TEST_F(AnalyticsDataDispatcher, SessionsNeverShareARequest)
        {
            // The count limit of 100 would let all six events into one body; the change of session
            // is what splits them into 2 and 4. The two containers of the second session are still
            // joined.
            Archive("{\"s\":1}", NumberedEvents(2));
            Archive("{\"s\":2}", NumberedEvents(2, 10));
            Archive("{\"s\":2}", NumberedEvents(2, 20));
            Begin();
            ASSERT_TRUE(Requests(2));
            ASSERT_TRUE(Answered(2));
            ASSERT_TRUE(Settled());
            EXPECT_EQ(endpoint.Count(), 2u);
            EXPECT_EQ(Header(endpoint.At(0), "event_count"), "2");
            EXPECT_EQ(Header(endpoint.At(1), "event_count"), "4");
            EXPECT_EQ(endpoint.At(1).body.find("{\"s\":1}"), std::string::npos);
            EXPECT_EQ(dispatcher.GetStats().dispatchedSessions, 2u);
        }

        TEST_F(AnalyticsDataDispatcher, AClientErrorDropsTheBatch)
        {
            Archive("{\"s\":1}", NumberedEvents(3));
            endpoint.answers = {404};
            Begin();
            ASSERT_TRUE(Answered(1));
            ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == 0; }));
            ASSERT_TRUE(Settled());
            // A refusal for good starts no wait and no second request; the container is removed as
            // if it had been accepted.
            EXPECT_EQ(dispatcher.Wait(), 0u);
            EXPECT_EQ(endpoint.Count(), 1u);
            // The dropped batch was the last stored: the upload is over.
            EXPECT_EQ(listener.uploadsDone.load(), 1);
        }

        TEST_F(AnalyticsDataDispatcher, ServerErrorsRetryAfterTheListedWaits)
        {
            Archive("{\"s\":1}", NumberedEvents(3));
            // Seven failures for six listed waits, so the last wait is seen to repeat, and then a
            // success on the eighth send.
            endpoint.answers = {503, 503, 503, 503, 503, 503, 503, 200};
            Begin();
            const uint32_t waits[] = {1, 2, 30, 60, 120, 300, 300};
            for (size_t i = 0; i < std::size(waits); ++i)
            {
                SCOPED_TRACE(i);
                // Waiting for this round's answer first keeps the kWaiting of the round before
                // from being taken for the new one.
                ASSERT_TRUE(Answered(int(i) + 1));
                ASSERT_TRUE(WaitFor([&] { return dispatcher.Step() == DispatchStep::kWaiting; }));
                EXPECT_EQ(dispatcher.Wait(), waits[i]);
                EXPECT_EQ(ArchivedCount(), 1u);
                EXPECT_EQ(listener.uploadsDone.load(), 0);
                // Not a second early.
                Advance(waits[i] - 1);
                EXPECT_EQ(dispatcher.Step(), DispatchStep::kWaiting);
                // The full wait has now passed, for example 29 + 1 seconds in the third round, and
                // the retry goes out.
                Advance(1);
                ASSERT_TRUE(Requests(i + 2));
                // The send with index i + 1 is attempt i + 2, as attempts count from 1.
                EXPECT_EQ(Header(endpoint.At(i + 1), "data_retry_count"), std::to_string(i + 2));
            }
            ASSERT_TRUE(Answered(8));
            ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == 0; }));
            EXPECT_EQ(dispatcher.GetStats().maxRetries, 8u);
            // The accepted retry left nothing stored: the end of the upload is reported once.
            ASSERT_TRUE(WaitFor([&] { return listener.uploadsDone.load() == 1; }));
        }

        TEST_F(AnalyticsDataDispatcher, TransportFailuresAreRetried)
        {
            Archive("{\"s\":1}", NumberedEvents(1));
            config.eventsUrl = "http://localhost:1/events"; // nothing listens there
            Begin();
            ASSERT_TRUE(Answered(1));
            ASSERT_TRUE(WaitFor([&] { return dispatcher.Step() == DispatchStep::kWaiting; }));
            // Without an HTTP answer the listener still hears of the attempt, with code 0, and the
            // container stays for a retry.
            EXPECT_EQ(listener.lastCode.load(), 0u);
            EXPECT_EQ(ArchivedCount(), 1u);
        }

        TEST_F(AnalyticsDataDispatcher, ALongRunOfRequestsPauses)
        {
            // One event per request, so 21 events need one request more than the default limit of
            // 20 in a row.
            config.maxEvents = 1;
            Archive("{\"s\":1}", NumberedEvents(21));
            Begin();
            ASSERT_TRUE(Requests(20));
            ASSERT_TRUE(Answered(20));
            ASSERT_TRUE(WaitFor([&] { return dispatcher.Step() == DispatchStep::kWaiting; }));
            EXPECT_EQ(dispatcher.Wait(), 60u);
            // The 21st event is held back until the default pause of 60 seconds is over.
            EXPECT_EQ(endpoint.Count(), 20u);
            EXPECT_EQ(dispatcher.GetStats().continuousLimitReached, 1u);
            Advance(60);
            ASSERT_TRUE(Requests(21));
            // The count starts afresh after the pause: the 20th request carried 20, the 21st
            // carries 1.
            EXPECT_EQ(Header(endpoint.At(20), "continuous_request"), "1");
            EXPECT_EQ(Header(endpoint.At(19), "continuous_request"), "20");
        }

        TEST_F(AnalyticsDataDispatcher, ExpiredContainersAreDroppedAndReported)
        {
            // With the dispatcher's clock 5 seconds past the start, this container is 2592001 + 5
            // = 2592006 seconds old, 6 more than the default expiry of 2592000.
            Archive("{\"s\":0}", NumberedEvents(2), "", kWallStartMs - 2592001000ull);
            Archive("{\"s\":1}", NumberedEvents(2));
            Begin();
            ASSERT_TRUE(Requests(1));
            // The dropped container's two events count as one here, and the next request that goes
            // out reports it.
            EXPECT_EQ(Header(endpoint.At(0), "expired_session_dropped"), "1");
            EXPECT_EQ(endpoint.At(0).body.find("{\"s\":0}"), std::string::npos);
            ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == 0; }));
            EXPECT_EQ(dispatcher.GetStats().expiredContainers, 1u);
        }

        TEST_F(AnalyticsDataDispatcher, DamagedContainersAreRemovedUnread)
        {
            const std::string name = Archive("{\"s\":1}", NumberedEvents(2));
            {
                // The inner scope closes the stream, so the position is on disk before the
                // dispatcher reads it.
                std::ofstream p(archive + "/" + name + "/p");
                p << "99999"; // past the event count
            }
            Archive("{\"s\":1}", NumberedEvents(1, 5));
            Begin();
            ASSERT_TRUE(Requests(1));
            ASSERT_TRUE(WaitFor([&] { return ArchivedCount() == 0; }));
            // The single event comes from the intact container: a damaged one costs its own events
            // but does not stop the ones after it.
            EXPECT_EQ(Header(endpoint.At(0), "event_count"), "1");
            EXPECT_EQ(dispatcher.GetStats().badContainers, 1u);
        }

        TEST_F(AnalyticsDataDispatcher, AHandedOverContainerIsSentFromMemory)
        {
            // The producer's folder cannot be written: only the copy in memory exists.
            ASSERT_TRUE(producer.Init(archive + "/missing/folder", &scheduler));
            producer.SetListener(&dispatcher);
            Begin();
            ASSERT_TRUE(Settled());
            ASSERT_TRUE(producer.Start("{\"s\":7}", 10, 100));
            for (int i = 0; i < 3; ++i)
            {
                // The flags are 0, so no event asks for its container to be closed; the FlushNow
                // below hands it over.
                DispatchEventData* e = DispatchEventData::Create("analytics.t.v1", "{\"m\":" + std::to_string(i) + "}",
                                                                 0, DispatchEventData::Kind::kUnversioned);
                ASSERT_TRUE(producer.Post(e));
                e->Release();
            }
            ASSERT_TRUE(producer.FlushNow());
            ASSERT_TRUE(Requests(1));
            EXPECT_EQ(Header(endpoint.At(0), "event_count"), "3");
            EXPECT_NE(endpoint.At(0).body.find("{\"header\":{\"s\":7}"), std::string::npos);
            ASSERT_TRUE(Answered(1));
            // TearDown does not shut the producer down, so a test that starts it does so itself.
            producer.Shutdown();
        }

        TEST_F(AnalyticsDataDispatcher, ShutdownEndsInBoundedTimeAgainstAStalledServer)
        {
            Archive("{\"s\":1}", NumberedEvents(1));
            config.eventsUrl = endpoint.server.BaseUrl() + "/stallhead";
            Begin();
            // Both conditions are needed: the dispatcher has a request in flight and the server
            // has taken it, so Shutdown really meets a stalled one. The server's own count is used
            // because the recording handler is not bound to this path.
            ASSERT_TRUE(WaitFor([&] { return dispatcher.Step() == DispatchStep::kInFlight; }));
            ASSERT_TRUE(WaitFor([&] { return endpoint.server.RequestCount() >= 1; }));
            // Real time, since the abort interval does not follow the fake uptime.
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_TRUE(dispatcher.Shutdown());
            const auto took = std::chrono::steady_clock::now() - begin;
            // The shutdown aborts the request after its 2-second interval; waiting for the stalled
            // request would take the session's 60-second idle limit. A bound between them leaves a
            // sanitizer build on a busy two-core machine room for the abort and the join.
            EXPECT_LT(took, std::chrono::seconds(30));
            EXPECT_EQ(dispatcher.Step(), DispatchStep::kFinished);
            EXPECT_EQ(ArchivedCount(), 1u); // unsent, kept for the next run
        }

        namespace
        {
            // Answers the exit's request for statistics by posting an event through the producer,
            // or (post false) by claiming one was queued without posting anything.
            struct StatsPostingListener : RecordingListener
            {
                // Must be set before the dispatcher asks for statistics, unless post is false.
                EventProducer* producer = nullptr;
                bool post = true;
                std::atomic<int> asked{0};
                bool SendDispatcherStats() override
                {
                    ++asked;
                    if (!post)
                        return true;
                    // The flags let the event through although the producer has been stopped by
                    // then, and close its container right away, so that it reaches the dispatcher
                    // before the exit ends.
                    DispatchEventData* e = DispatchEventData::Create(
                        "analytics.dispatcherStats.v1", "{\"stats\":1}",
                        kEventFlagCloseContainer | kEventFlagAllowWhenStopped, DispatchEventData::Kind::kUnversioned);
                    // The result goes back to the dispatcher: false tells it that no container is
                    // coming and there is nothing to wait for.
                    const bool queued = producer->Post(e);
                    e->Release();
                    return queued;
                }
            };
        } // namespace

        TEST_F(AnalyticsDataDispatcher, TheExitSendsTheStatisticsContainerBeforeItFinishes)
        {
            StatsPostingListener stats;
            stats.producer = &producer;
            dispatcher.SetListener(&stats);
            ASSERT_TRUE(producer.Init(archive, &scheduler));
            producer.SetListener(&dispatcher);
            Begin();
            ASSERT_TRUE(producer.Start("{\"s\":3}", 10, 100));
            DispatchEventData* e = DispatchEventData::Create("analytics.t.v1", "{\"m\":1}", kEventFlagCloseContainer,
                                                             DispatchEventData::Kind::kUnversioned);
            ASSERT_TRUE(producer.Post(e));
            e->Release();
            ASSERT_TRUE(Requests(1));
            ASSERT_TRUE(Settled());
            // The producer stops first, as at a real exit, so the statistics event has to get in
            // after the stop.
            producer.Shutdown();
            EXPECT_TRUE(dispatcher.Shutdown());
            EXPECT_EQ(dispatcher.Step(), DispatchStep::kFinished);
            EXPECT_EQ(1, stats.asked.load());
            // One request for the posted event and one for the statistics; a third would mean that
            // the exit sent something twice.
            ASSERT_EQ(2u, endpoint.Count());
            EXPECT_NE(endpoint.At(1).body.find("{\"stats\":1}"), std::string::npos) << endpoint.At(1).body;
            EXPECT_EQ(0u, ArchivedCount());
        }

        TEST_F(AnalyticsDataDispatcher, AStatisticsEventThatNeverArrivesDoesNotHoldTheExit)
        {
            StatsPostingListener stats;
            // The listener will claim that an event was queued, so the dispatcher waits for a
            // container that does not come.
            stats.post = false;
            dispatcher.SetListener(&stats);
            Archive("{\"s\":1}", NumberedEvents(1));
            Begin();
            ASSERT_TRUE(Requests(1));
            ASSERT_TRUE(Settled());
            const auto begin = std::chrono::steady_clock::now();
            EXPECT_TRUE(dispatcher.Shutdown());
            // The wait for it ends after the 2-second abort interval (the bound as above).
            EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
            EXPECT_EQ(dispatcher.Step(), DispatchStep::kFinished);
            // Once the wait is over the dispatcher finishes without asking a second time.
            EXPECT_EQ(1, stats.asked.load());
        }
    } // namespace

} // namespace KolviEngine::Analytics
