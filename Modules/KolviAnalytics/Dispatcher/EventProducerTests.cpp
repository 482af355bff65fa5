/*
 * Drives the event producer through its public calls and checks when a container ends and what it
 * then holds. The fixture's producer has no scheduler, so Post has done its work by the time it
 * returns and the next line can check the result. Events go in through Send, finished containers
 * collect in dispatcher.ready in hand-over order, and time moves only when a test changes seconds.
 * The last test builds its own producer on a real worker and has to drain that worker before it
 * looks at the results.
 */
#include "Modules/KolviAnalytics/Dispatcher/EventProducer.h"

#include "Modules/KolviAnalytics/Dispatcher/CloudJobScheduler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        namespace fs = std::filesystem;

        // A copy of what a container held at the moment of its hand-over. The producer has only
        // two slots and refills them, so a reference kept in its place would later show other
        // events.
        struct HandedContainer
        {
            std::string name;
            std::string session;
            std::string group;
            std::vector<std::string> texts;
        };

        struct RecordingDispatcher : IDataProducerListener
        {
            std::vector<HandedContainer> ready;
            int started = 0;
            bool hold = false;
            void OnContainerStarted(EventContainer&) override { ++started; }
            void OnContainerReady(EventContainer& c) override
            {
                ready.push_back({c.name, c.GetSession(), c.GetGroup(), c.lines.texts});
                // With hold set, the slot stays taken after the call, as if the dispatcher were
                // still sending from it.
                c.held = hold;
            }
        };

        class AnalyticsEventProducer : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                const char* base = std::getenv("KOLVI_TEST_TMP");
                // The process id and the test name keep test processes that run side by side out
                // of each other's folders.
                m_Folder =
                    (fs::path(base ? base : "/tmp") / ("producer-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
                fs::remove_all(m_Folder);
                fs::create_directories(m_Folder);
                // A failed assertion here makes GoogleTest skip the test body, so no test runs on
                // a producer that did not initialise.
                ASSERT_TRUE(producer.Init(m_Folder, nullptr)); // no worker: jobs run at once
                producer.SetListener(&dispatcher);
            }
            void TearDown() override { fs::remove_all(m_Folder); }

            // One event of its own, released when the producer is done with it.
            bool Send(const std::string& json, int32_t flags = 0,
                      DispatchEventData::Kind kind = DispatchEventData::Kind::kUnversioned, const std::string& url = "")
            {
                DispatchEventData* e = DispatchEventData::Create("analytics.t.v1", json, flags, kind);
                // The URL has to be set before Post, which here runs the job at once; for a raw
                // event it becomes part of the container's group.
                e->url = url;
                const bool accepted = producer.Post(e);
                e->Release();
                return accepted;
            }
            std::string File(const std::string& container, const char* file) const
            {
                // A missing file reads as an empty string, so a comparison with the expected text
                // fails instead of the test crashing.
                std::ifstream in(m_Folder + "/" + container + "/" + file, std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }

            // Declared before the producer, whose uptime function reads it. GoogleTest builds a
            // new fixture for each test, so every test starts at 0.
            double seconds = 0.0;
            EventProducer producer{[] { return uint64_t(1700000000000ull); }, [this] { return seconds; }};
            RecordingDispatcher dispatcher;
            std::string m_Folder;
        };

        TEST_F(AnalyticsEventProducer, FullContainersAndClosingEvents)
        {
            ASSERT_TRUE(producer.Start("{\"h\":1}", 3, 300));
            // With a limit of 3, events 0 to 2 fill the first container and event 3 opens the
            // second.
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(Send("{\"e\":" + std::to_string(i) + "}"));
            ASSERT_EQ(dispatcher.ready.size(), 1u); // handed over at the third
            EXPECT_EQ(dispatcher.ready[0].texts.size(), 3u);
            EXPECT_EQ(dispatcher.ready[0].session, "{\"h\":1}");
            EXPECT_EQ(File(dispatcher.ready[0].name, "s"), "{\"h\":1}"); // saved before the hand-over
            // Index 2 means that no slot is being filled; here the fourth event must have opened
            // one.
            ASSERT_NE(producer.CurrentSlot(), 2);
            EXPECT_EQ(producer.Slot(producer.CurrentSlot()).lines.Count(), 1u);

            // A closing event ends its container at once.
            EXPECT_TRUE(Send("{\"last\":1}", kEventFlagCloseContainer));
            ASSERT_EQ(dispatcher.ready.size(), 2u);
            EXPECT_EQ(dispatcher.ready[1].texts, (std::vector<std::string>{"{\"e\":3}", "{\"last\":1}"}));
            EXPECT_EQ(producer.CurrentSlot(), 2);
            // Four events from the loop and the closing one; handing a container over does not
            // lower the count.
            EXPECT_EQ(producer.QueuedEvents(), 5u);
        }

        TEST_F(AnalyticsEventProducer, GroupsAndHeadersNeverShareAContainer)
        {
            ASSERT_TRUE(producer.Start("{\"h\":1}", 100, 300));
            Send("{\"a\":1}");
            Send("{\"a\":2}");
            // Plain events have the empty group and versioned ones the group "2", so this event
            // cannot join the two before it.
            Send("{\"v\":2}", 0, DispatchEventData::Kind::kVersioned); // flushes the plain events first
            ASSERT_EQ(dispatcher.ready.size(), 1u);
            EXPECT_EQ(dispatcher.ready[0].texts.size(), 2u);
            EXPECT_EQ(dispatcher.ready[0].group, "");
            Send("{\"r\":1}", 0, DispatchEventData::Kind::kRawBody, "https://localhost/a");
            Send("{\"r\":2}", 0, DispatchEventData::Kind::kRawBody, "https://localhost/a");
            // With this event in, three more containers have been handed over: the versioned one
            // and one for each raw event, although both raw events have the same URL. The plain
            // event itself waits in an open container.
            Send("{\"p\":1}");
            ASSERT_EQ(dispatcher.ready.size(), 4u);
            EXPECT_EQ(dispatcher.ready[1].group, "2");
            EXPECT_EQ(dispatcher.ready[2].group, "3|https://localhost/a");
            EXPECT_EQ(dispatcher.ready[2].texts.size(), 1u);
            EXPECT_EQ(dispatcher.ready[3].texts.size(), 1u); // each raw event alone

            // A new session header: the next event starts a container that carries it.
            producer.SetSessionHeader("{\"h\":2}");
            // Sending this event hands over the container with {"p":1}, the fifth; the event
            // itself goes into a new one, which FlushNow hands over as the sixth.
            Send("{\"after\":1}");
            ASSERT_EQ(dispatcher.ready.size(), 5u);
            EXPECT_EQ(dispatcher.ready[4].texts, (std::vector<std::string>{"{\"p\":1}"}));
            producer.FlushNow();
            ASSERT_EQ(dispatcher.ready.size(), 6u);
            EXPECT_EQ(dispatcher.ready[5].session, "{\"h\":2}");
            EXPECT_EQ(File(dispatcher.ready[5].name, "s"), "{\"h\":2}");
        }

        TEST_F(AnalyticsEventProducer, TheTimeoutHandsOverARunningProducersContainer)
        {
            ASSERT_TRUE(producer.Start("{}", 100, 300));
            seconds = 10.0;
            Send("{\"a\":1}");
            // The timeout counts from the first event, not from Start: 10 + 300 = 310. Counted
            // from Start at 0 it would have run out at 300, and this Tick would already flush.
            seconds = 309.0;
            producer.Tick();
            EXPECT_TRUE(dispatcher.ready.empty());
            seconds = 310.0;
            producer.Tick();
            ASSERT_EQ(dispatcher.ready.size(), 1u);

            // Paused, the timer does not flush.
            seconds = 400.0;
            Send("{\"b\":1}");
            ASSERT_TRUE(producer.Pause());
            // The second container was begun at 400 and would be due at 700, so only the pause
            // holds it back here.
            seconds = 1000.0;
            producer.Tick();
            EXPECT_EQ(dispatcher.ready.size(), 1u);
            // Stopping flushes what is there.
            ASSERT_TRUE(producer.Stop());
            EXPECT_EQ(dispatcher.ready.size(), 2u);
        }

        TEST_F(AnalyticsEventProducer, WhatAStoppedProducerAccepts)
        {
            EXPECT_FALSE(Send("{\"early\":1}")); // initialised, not started
            // The flag lets an event in although Start was never called; FlushNow also works in
            // that state.
            EXPECT_TRUE(Send("{\"forced\":1}", kEventFlagAllowWhenStopped));
            producer.FlushNow();
            ASSERT_EQ(dispatcher.ready.size(), 1u);
            EXPECT_EQ(dispatcher.ready[0].texts, (std::vector<std::string>{"{\"forced\":1}"}));
            // Shutdown is final for this producer: neither a flush nor a new start is accepted
            // afterwards.
            producer.Shutdown();
            EXPECT_FALSE(producer.FlushNow());
            EXPECT_FALSE(producer.Start("{}", 1, 1));
        }

        TEST_F(AnalyticsEventProducer, WithBothSlotsHeldAnEventIsLost)
        {
            // A limit of 1 makes every event finish a container, so two events are enough to
            // occupy both slots.
            ASSERT_TRUE(producer.Start("{}", 1, 300));
            dispatcher.hold = true; // the dispatcher keeps every container it is given
            EXPECT_TRUE(Send("{\"a\":1}"));
            EXPECT_TRUE(Send("{\"b\":1}"));
            EXPECT_EQ(dispatcher.ready.size(), 2u);
            EXPECT_TRUE(Send("{\"lost\":1}")); // accepted for the worker, which has no slot for it
            EXPECT_EQ(dispatcher.ready.size(), 2u);
            // The count covers only events that reached a container, so the lost one is missing
            // from it although Post answered true.
            EXPECT_EQ(producer.QueuedEvents(), 2u);
            // Resetting one held slot is enough for the next event to be stored and handed over
            // again.
            producer.Slot(0).Reset();
            EXPECT_TRUE(Send("{\"c\":1}"));
            EXPECT_EQ(dispatcher.ready.size(), 3u);
        }

        TEST_F(AnalyticsEventProducer, EventsPostedToTheWorkerArriveInOrder)
        {
            CloudJobScheduler scheduler;
            ASSERT_TRUE(scheduler.Create());
            EventProducer worker([] { return uint64_t(1700000000000ull); }, [] { return 0.0; });
            ASSERT_TRUE(worker.Init(m_Folder, &scheduler));
            RecordingDispatcher d;
            worker.SetListener(&d);
            ASSERT_TRUE(worker.Start("{}", 1000, 300));
            for (int i = 0; i < 50; ++i)
            {
                DispatchEventData* e = DispatchEventData::Create("analytics.n.v1", "{\"i\":" + std::to_string(i) + "}",
                                                                 0, DispatchEventData::Kind::kUnversioned);
                ASSERT_TRUE(worker.Post(e));
                e->Release(); // the job holds its own reference
            }
            // The flush is queued behind the 50 events, so they all arrive in one container; the
            // limit of 1000 is never reached.
            worker.Stop();
            // Must come before the checks: until the queue has run, the worker may still be
            // writing to the recorder and the counters.
            scheduler.Destroy(); // runs what is queued
            ASSERT_EQ(d.ready.size(), 1u);
            ASSERT_EQ(d.ready[0].texts.size(), 50u);
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(d.ready[0].texts[i], "{\"i\":" + std::to_string(i) + "}");
            JSONWrite stats;
            worker.WriteStats(stats);
            core::string text;
            stats.OutputToString(text);
            EXPECT_EQ(
                text,
                R"({"archived_recent_containers":1,"queued_events":50,"queued_event_names":{"analytics.n.v1":50}})");
        }
    } // namespace
} // namespace KolviEngine::Analytics
