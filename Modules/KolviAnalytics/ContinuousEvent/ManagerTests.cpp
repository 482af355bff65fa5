/*
 * Feeds samples to EventData and Manager from hand-made collectors and checks the statistics, the
 * timers, the histogram and what reaches the owner. The first tests use EventData alone; the later
 * ones go through a manager, whose updates pull values from a collector and hand finished periods
 * to an owner that keeps them as text. Time passes only through the steps given to Update, so each
 * expected count and elapsed time can be worked out by hand. The last two tests cover locking: one
 * calls back into the manager from the owner and the collector, the other applies configurations
 * on a second thread.
 */
#include "Modules/KolviAnalytics/ContinuousEvent/Manager.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <thread>

namespace KolviEngine::Analytics::ContinuousEvent
{
    namespace
    {
        struct RecordingOwner : IContinuousEventOwner
        {
            std::vector<std::string> sent; // "prefix name version params"
            // Which events may send. CheckContinuousEventLimit refuses a name that is missing here
            // just as it refuses one set to false, so a period gets through only after
            // SetEventLimitEntry has stored true for it.
            std::map<std::string, bool> entries;
            AnalyticsEventResult CheckContinuousEventLimit(const std::string& name) override
            {
                auto it = entries.find(name);
                return it != entries.end() && it->second ? AnalyticsEventResult::kOk : AnalyticsEventResult::kDisabled;
            }
            void SetEventLimitEntry(const std::string& name, bool enabled) override { entries[name] = enabled; }
            bool SendStandardEvent(BaseAnalyticsEvent& event) override
            {
                // The "custom " mark records which of the two send paths was taken; a custom event
                // arrives without a prefix or version.
                sent.push_back("custom " + Params(event));
                return true;
            }
            bool QueueContinuousEvent(BaseAnalyticsEvent& event, const std::string& prefix, uint32_t version) override
            {
                sent.push_back(prefix + " " + event.name + " " + std::to_string(version) + " " + Params(event));
                return true;
            }
            static std::string Params(BaseAnalyticsEvent& event)
            {
                JSONWrite w;
                event.WriteFields(w);
                core::string text;
                w.OutputToString(text);
                return text.c_str();
            }
        };

        // Hands out the values of a list, one per call.
        struct ListCollector : Collector
        {
            // Not owned: the list must outlive the collector, so the tests declare it before the
            // manager. Each collector keeps its own position, so two events sharing one list both
            // start at its first value. Past the end it returns 0.
            std::vector<double>* values;
            size_t next = 0;
            explicit ListCollector(std::vector<double>* v) : values(v) {}
            double Collect() override { return next < values->size() ? (*values)[next++] : 0; }
        };

        // Counts the emitted periods, which lets a test call Emit without a manager.
        struct NullDispatcher : IEventDataDispatcher
        {
            int dispatched = 0;
            void Dispatch(EventData&) override { ++dispatched; }
        };

        // Builds a per-event configuration. An interval of 0 takes a sample on every update, which
        // the tests use when only the period matters.
        EventDataConfig Config(const char* collector, float interval, float period, const char* thresholds = "",
                               bool custom = false)
        {
            EventDataConfig c;
            c.collector_name = collector;
            c.interval = interval;
            c.period = period;
            c.histogram_thresholds = thresholds;
            c.custom = custom;
            return c;
        }
    } // namespace

    TEST(AnalyticsContinuousEvent, StatisticsTable)
    {
        // Samples 1, 2, 3, 4 have mean 2.5 and squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5,
        // divided by 3. For 2 and 4 the sum is 1 + 1 = 2 and stays as it is.
        struct Case
        {
            std::vector<double> samples;
            double mean, variance;
        } cases[] = {
            {{1, 2, 3, 4}, 2.5, 5.0 / 3.0},
            {{2, 4}, 3, 2},
            {{7}, 7, 0},
        };
        for (const Case& c : cases)
        {
            auto data = EventData::Create(SampleType::kDouble, nullptr);
            NullDispatcher d;
            for (double x : c.samples)
                data->AddSample(x);
            // Read before Emit, which resets the statistics.
            const double mean = data->mean;
            data->collectorTimeNs = 0;
            // Emit divides the sum of squared deviations by count - 1 (three samples or more).
            double m2 = data->m2;
            // Two samples would divide by 1 and change nothing; a single one would divide by 0.
            if (data->count >= 3)
                m2 /= data->count - 1;
            EXPECT_DOUBLE_EQ(mean, c.mean);
            EXPECT_DOUBLE_EQ(m2, c.variance);
            data->Emit(d);
            EXPECT_EQ(d.dispatched, 1);
            EXPECT_EQ(data->count, 0); // reset
        }
    }

    TEST(AnalyticsContinuousEvent, FloatHistogramCountsUnderTheUpperThreshold)
    {
        auto data = EventData::Create(SampleType::kFloat, nullptr);
        // The space after the first comma is accepted. Three values give four thresholds, because
        // the lowest float is put in front as the lower bound of the first bucket.
        data->Configure("h", true, Config("c", 1, 10, "10, 20,30"));
        ASSERT_EQ(data->thresholds.size(), 4u);
        EXPECT_FLOAT_EQ(float(data->thresholds[0]), -3.4028235e38f);
        // A sample equal to a threshold counts below it: 5 and 10 go under "10", 15 under "20". 25
        // goes under "30", and so does 1000, because the last bucket also takes whatever lies
        // above the last threshold.
        for (double x : {5.0, 10.0, 15.0, 25.0, 1000.0})
            data->AddSample(x);
        BaseAnalyticsEventWithParam event("h", 0);
        data->WriteParams(event);
        JSONWrite w;
        event.WriteFields(w);
        core::string text;
        w.OutputToString(text);
        const std::string json(text.c_str());
        EXPECT_NE(json.find("\"histogram\":{\"10.000000\":2,\"20.000000\":1,\"30.000000\":2}"), std::string::npos)
            << json;
    }

    TEST(AnalyticsContinuousEvent, IntSingleThresholdIsTheOpenUpperBucket)
    {
        auto data = EventData::Create(SampleType::kInt, nullptr);
        data->Configure("h", true, Config("c", 1, 10, "5"));
        // The samples lie on both sides of 5 and one is equal to it, yet all five land in the
        // second bucket and the first stays empty.
        for (double x : {-100.0, 0.0, 5.0, 6.0, 1e6})
            data->AddSample(x);
        ASSERT_EQ(data->bucketCounts.size(), 2u);
        EXPECT_EQ(data->bucketCounts[0], 0);
        EXPECT_EQ(data->bucketCounts[1], 5);
    }

    TEST(AnalyticsContinuousEvent, TimersSampleAndEmitOnTheirIntervals)
    {
        std::vector<double> values(100, 1.0);
        RecordingOwner owner;
        Manager manager(owner);
        manager.RegisterCollector("fps", SampleType::kFloat,
                                  [&values] { return std::make_unique<ListCollector>(&values); });
        // The dotted name is taken apart when the period is sent: prefix "analytics", name "fps",
        // version 1.
        EventData* data = manager.ConfigureEvent("analytics.fps.v1", true, Config("fps", 0.5f, 2.0f));
        ASSERT_NE(data, nullptr);
        // Seven steps of 0.25 make 1.75 seconds: samples fall at 0.5, 1.0 and 1.5, and the period
        // of 2 is not reached. The eighth step takes the fourth sample and then emits, so that
        // sample still belongs to the period. Steps of 0.25 add up exactly in binary, so no
        // rounding shifts these moments.
        for (int i = 0; i < 7; ++i)
            manager.Update(0.25f);
        EXPECT_TRUE(owner.sent.empty());
        EXPECT_EQ(data->count, 3);
        manager.Update(0.25f);
        ASSERT_EQ(owner.sent.size(), 1u);
        EXPECT_NE(owner.sent[0].find("analytics fps 1 "), std::string::npos) << owner.sent[0];
        EXPECT_NE(owner.sent[0].find("\"count\":4,\"elapsed_time_ms\":2000,\"collector_perf_ns\":"), std::string::npos)
            << owner.sent[0];

        // One long update takes one sample; the rest carries over.
        EventData* slow = manager.ConfigureEvent("slow", true, Config("fps", 1.0f, 10.0f));
        ASSERT_NE(slow, nullptr);
        slow->Reset(true);
        const int before = slow->count;
        // Three seconds cover the interval of 1 three times, but only one interval is taken off
        // the timer: 3 - 1 = 2 remain.
        manager.Update(3.0f);
        EXPECT_EQ(slow->count, before + 1);
        EXPECT_FLOAT_EQ(slow->sinceSample, 2.0f);
    }

    TEST(AnalyticsContinuousEvent, DisabledEventsAndEmptyPeriods)
    {
        std::vector<double> values(10, 3.0);
        RecordingOwner owner;
        Manager manager(owner);
        manager.RegisterCollector("c", SampleType::kInt,
                                  [&values] { return std::make_unique<ListCollector>(&values); });
        EventData* off = manager.ConfigureEvent("off", false, Config("c", 0, 1));
        ASSERT_NE(off, nullptr);
        // Five seconds are well past the period of 1, but a disabled event neither samples nor
        // advances its timers.
        manager.Update(5);
        EXPECT_EQ(off->count, 0);
        EXPECT_FLOAT_EQ(off->sinceEmit, 0);
        // Reconfiguring keeps the statistics and the thresholds when none are given.
        EventData* on = manager.ConfigureEvent("off", true, Config("c", 0, 100, "1,2"));
        // Configuring a known name changes the existing object, so pointers handed out earlier
        // stay usable.
        EXPECT_EQ(on, off);
        manager.Update(1);
        manager.ConfigureEvent("off", true, Config("c", 0, 50));
        EXPECT_EQ(on->count, 1);
        EXPECT_EQ(on->thresholds.size(), 3u);
        EXPECT_FLOAT_EQ(on->period, 50);
        // A flush sends the period so far, below the period.
        manager.FlushAll();
        ASSERT_EQ(owner.sent.size(), 1u);
        // Only the one second after enabling counts; the five seconds spent disabled are not part
        // of the elapsed time.
        EXPECT_NE(owner.sent[0].find("\"elapsed_time_ms\":1000"), std::string::npos) << owner.sent[0];
        manager.FlushAll(); // no samples: nothing
        EXPECT_EQ(owner.sent.size(), 1u);
    }

    TEST(AnalyticsContinuousEvent, CustomEventsAndRefusedPeriods)
    {
        std::vector<double> values(10, 2.0);
        RecordingOwner owner;
        Manager manager(owner);
        manager.RegisterCollector("c", SampleType::kDouble,
                                  [&values] { return std::make_unique<ListCollector>(&values); });
        manager.ConfigureEvent("mine", true, Config("c", 0, 1, "", true));
        manager.Update(1);
        ASSERT_EQ(owner.sent.size(), 1u);
        EXPECT_EQ(owner.sent[0].rfind("custom ", 0), 0u);
        // Written straight into the owner's table, so the manager learns of the refusal only when
        // it asks about the finished period.
        owner.entries["mine"] = false; // the limit refuses: dropped, statistics reset
        manager.Update(1);
        EXPECT_EQ(owner.sent.size(), 1u);
        EXPECT_EQ(manager.Find("mine")->count, 0);
    }

    TEST(AnalyticsContinuousEvent, ConfigurationTableMakesEventsForNamedCollectorsOnly)
    {
        RecordingOwner owner;
        Manager manager(owner);
        // The factory yields no collector, which is enough here: the test looks only at which
        // events exist and never updates them.
        manager.RegisterCollector("c", SampleType::kFloat, [] { return std::unique_ptr<Collector>(); });
        LimitEventTable table;
        table["a"].continuous_event_config = Config("c", 1, 5);
        table["b"].continuous_event_config = Config("", 1, 5);  // no collector
        table["d"].continuous_event_config = Config("c", 1, 0); // no period
        manager.ApplyEventConfigs(table);
        EXPECT_NE(manager.Find("a"), nullptr);
        EXPECT_EQ(manager.Find("b"), nullptr);
        EXPECT_EQ(manager.Find("d"), nullptr);
        // Creating the event also enabled its entry at the owner; without that the limit check
        // would refuse its periods.
        EXPECT_TRUE(owner.entries.at("a"));
    }

    namespace
    {
        // An owner that calls back into the manager from every call: a lock still held by
        // the manager would stop the test there.
        struct ReentrantOwner : RecordingOwner
        {
            // Must be set before the manager makes its first call to the owner, since the
            // overrides use it unchecked.
            Manager* manager = nullptr;
            int lookups = 0;
            AnalyticsEventResult CheckContinuousEventLimit(const std::string& name) override
            {
                lookups += manager->Find(name) != nullptr;
                return RecordingOwner::CheckContinuousEventLimit(name);
            }
            void SetEventLimitEntry(const std::string& name, bool enabled) override
            {
                // Counts only when no configuration is left pending, which holds here because the
                // collector is registered before any event is configured.
                lookups += int(manager->PendingConfigCount() == 0);
                RecordingOwner::SetEventLimitEntry(name, enabled);
            }
            bool QueueContinuousEvent(BaseAnalyticsEvent& event, const std::string& prefix, uint32_t version) override
            {
                // A configuration arriving while the period is sent.
                manager->ConfigureEvent("second", true, Config("c", 0, 1));
                return RecordingOwner::QueueContinuousEvent(event, prefix, version);
            }
        };

        struct AskingCollector : Collector
        {
            Manager* manager;
            explicit AskingCollector(Manager* m) : manager(m) {}
            // The sample is 3 only if the lookup worked from inside Collect, so a mean of 3 in the
            // sent event shows that every sample got through.
            double Collect() override { return manager->Find("first") != nullptr ? 3.0 : 0.0; }
        };

        struct ZeroCollectorForThreads : Collector
        {
            // A constant 0 fixes minimum, maximum, mean and variance whatever samples a period
            // receives, so the test can spell them out in its pattern.
            double Collect() override { return 0; }
        };

        // Thread-safe counterpart of RecordingOwner for the cross-thread case.
        struct LockedOwner : IContinuousEventOwner
        {
            std::mutex lock;
            std::map<std::string, bool> entries;
            std::vector<std::string> sent;
            AnalyticsEventResult CheckContinuousEventLimit(const std::string& name) override
            {
                std::lock_guard<std::mutex> hold(lock);
                // A known name is enough here, whatever its flag, unlike in RecordingOwner.
                return entries.count(name) != 0 ? AnalyticsEventResult::kOk : AnalyticsEventResult::kDisabled;
            }
            void SetEventLimitEntry(const std::string& name, bool enabled) override
            {
                std::lock_guard<std::mutex> hold(lock);
                entries[name] = enabled;
            }
            bool SendStandardEvent(BaseAnalyticsEvent& event) override { return Keep(event); }
            bool QueueContinuousEvent(BaseAnalyticsEvent& event, const std::string&, uint32_t) override
            {
                return Keep(event);
            }
            bool Keep(BaseAnalyticsEvent& event)
            {
                // The text is made before locking, so the lock covers only the shared list.
                std::string text = RecordingOwner::Params(event);
                std::lock_guard<std::mutex> hold(lock);
                sent.push_back(std::move(text));
                return true;
            }
        };
    } // namespace

    TEST(AnalyticsContinuousEvent, TheOwnerAndTheCollectorsMayCallBackIntoTheManager)
    {
        ReentrantOwner owner;
        Manager manager(owner);
        // Manager and owner refer to each other, so this link can be made only once the manager
        // exists.
        owner.manager = &manager;
        manager.RegisterCollector("c", SampleType::kDouble,
                                  [&manager] { return std::make_unique<AskingCollector>(&manager); });
        manager.SetActive();
        ASSERT_NE(nullptr, manager.ConfigureEvent("first", true, Config("c", 0, 1)));
        for (int i = 0; i < 4; ++i)
            manager.Update(0.25f);
        ASSERT_EQ(1u, owner.sent.size());
        EXPECT_NE(std::string::npos, owner.sent[0].find("\"mean\":3")) << owner.sent[0];
        EXPECT_NE(nullptr, manager.Find("second")); // configured from inside the send
        EXPECT_GE(owner.lookups, 2);
        manager.Clear(); // flushes "second" (no samples yet: nothing) without stopping
    }

    TEST(AnalyticsContinuousEvent, AConfigurationAppliedOnAnotherThreadMeetsTheUpdatesSafely)
    {
        LockedOwner owner;
        Manager manager(owner);
        manager.RegisterCollector("c", SampleType::kInt, [] { return std::make_unique<ZeroCollectorForThreads>(); });
        LimitEventTable tables[2];
        for (const char* name : {"e1", "e2", "e3", "e4"})
        {
            // The two tables differ only in their thresholds, so switching between them changes
            // the histogram setup while samples are being counted.
            tables[0][name].continuous_event_config = Config("c", 0, 1, "1, 2");
            tables[1][name].continuous_event_config = Config("c", 0, 1, "");
        }
        // Applied once before the thread starts, so all four events exist from the first update
        // on.
        manager.ApplyEventConfigs(tables[0]);
        std::thread worker(
            [&manager, &tables]
            {
                for (int i = 0; i < 300; ++i)
                    manager.ApplyEventConfigs(tables[i % 2]);
            });
        for (int i = 0; i < 400; ++i)
        {
            manager.Update(0.25f);
            // The first flush comes after 50 updates: twelve periods of four, then two more
            // samples. It therefore sends a short period, which is why counts below 4 are allowed.
            if (i % 50 == 49)
                manager.FlushAll();
        }
        worker.join();
        // Declared after the manager and so released before it is destroyed, which leaves the
        // manager's destructor free to call the owner.
        std::lock_guard<std::mutex> hold(owner.lock);
        ASSERT_FALSE(owner.sent.empty());
        // Every period is whole: one to four samples of 0, and a histogram that counts them
        // (fewer when the thresholds were set again during the period, which restarts them).
        const std::regex shape("\\{\"min\":0,\"max\":0,\"mean\":0,\"variance\":0,\"count\":([1-4]),.*");
        for (const std::string& text : owner.sent)
        {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
            const size_t histogram = text.find("\"histogram\":{\"1\":");
            if (histogram != std::string::npos)
            {
                // The searched text is 17 characters long, so this picks the first digit of the
                // bucket's count. All samples are 0 and fall under threshold 1. Comparing as text
                // works because both sides are single digits.
                EXPECT_LE(text.substr(histogram + 17, 1), m[1].str()) << text;
            }
        }
    }
} // namespace KolviEngine::Analytics::ContinuousEvent
