/*
 * Drives an EventLimiter with a hand-moved clock and checks its result codes, its tables and the
 * limit events it queues. The fixture's queue callback sends each limit event back through the
 * same limiter and keeps the JSON of those let through. Tests move `seconds`, call
 * CheckEventLimit() and then read Limits(), Rates() and `queued`. Each test, and each row of the
 * two tables, starts with a fresh fixture, because counts and entries stay in the limiter.
 */
#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/CoreStats/EventLimits.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        // A limiter on a clock the test moves, recording the limit events it queues (checked
        // through the same limiter, as the core does).
        struct LimiterFixture
        {
            // Seconds since start-up as the limiter sees them. Time stands still unless a test
            // changes this, so checks in a row fall into the same hour.
            double seconds = 0.0;
            std::vector<std::string> queued;
            // Both callbacks hold the fixture's address, so a fixture has to stay where it was
            // built and must not be copied. They use `limiter` only when called, after it is
            // complete.
            EventLimiter limiter{[this](BaseAnalyticsEvent& e)
                                 {
                                     // The empty prefix gives the default one, so a resumed event
                                     // is checked as "analytics.eventLimitResumed.v1". It has a
                                     // window of its own and does not use up the budget of the
                                     // event it reports on.
                                     const std::string full = FullEventName("", e.name.c_str(), 1);
                                     if (limiter.CheckEventLimit(full, true) == AnalyticsEventResult::kOk)
                                     {
                                         std::string json;
                                         WriteEnvelope(e, 1, kDefaultEventPrefix, json);
                                         queued.push_back(json);
                                     }
                                 },
                                 [this] { return seconds; }};
        };
    } // namespace

    TEST(AnalyticsEventLimits, HourlyBudgetReachedAndResumed)
    {
        LimiterFixture f;
        const std::string name = "analytics.tick.v1";
        f.seconds = 600.0; // 600000 ms into the first hour
        // Uses up the budget exactly: the last round raises the count from 9999 to 10000. ASSERT
        // ends the test at the first failure instead of printing thousands.
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ(f.limiter.CheckEventLimit(name, true), AnalyticsEventResult::kOk) << i;
        EXPECT_TRUE(f.queued.empty());
        // The 10001st is refused and reported once; the next refusals are silent.
        EXPECT_EQ(f.limiter.CheckEventLimit(name, true), AnalyticsEventResult::kTooManyRequests);
        EXPECT_EQ(f.limiter.CheckEventLimit(name, true), AnalyticsEventResult::kTooManyRequests);
        EXPECT_EQ(f.limiter.CheckEventLimit(name, true), AnalyticsEventResult::kTooManyRequests);
        ASSERT_EQ(f.queued.size(), 1u);
        EXPECT_NE(
            f.queued[0].find(
                R"("limit":10000,"time_remaining_in_msec":600000,"limit_reached_in_msec":3000000,"name":"analytics.tick.v1")"),
            std::string::npos)
            << f.queued[0];
        // Refused events raise overLimitCount alone, so the count stays at the budget.
        EXPECT_EQ(f.limiter.Rates().at(name).count, 10000u);
        EXPECT_EQ(f.limiter.Rates().at(name).overLimitCount, 3u);

        // The hour ends one hour after start-up: the next event is let in, reports the three
        // refused ones and opens a new window.
        f.seconds = 3600.0;
        // The elapsed time is exactly 3600000 ms, which is no longer below the window's length, so
        // the boundary itself belongs to the new hour.
        EXPECT_EQ(f.limiter.CheckEventLimit(name, true), AnalyticsEventResult::kOk);
        ASSERT_EQ(f.queued.size(), 2u);
        EXPECT_NE(f.queued[1].find(R"("type":"analytics.eventLimitResumed.v1")"), std::string::npos);
        EXPECT_NE(f.queued[1].find(R"("dropped_events":3,"name":"analytics.tick.v1")"), std::string::npos);
        const EventRateWindow& w = f.limiter.Rates().at(name);
        // The event that opened the window is already counted in it.
        EXPECT_EQ(w.count, 1u);
        EXPECT_EQ(w.overLimitCount, 0u);
        EXPECT_EQ(w.windowStart, 3600000u);
    }

    TEST(AnalyticsEventLimits, SendCheckTable)
    {
        struct Case
        {
            const char* what;
            std::string fullName;
            bool createIfMissing;
            bool configDisabled; // the configuration's entry {"enabled": false}
            AnalyticsEventResult expected;
        };
        // The 13 is the length of "analytics." (10) plus ".v1" (3), so 87 letters make a name of
        // 100 bytes and 88 one of 101. The two stand on either side of the length limit.
        const std::string hundred = "analytics." + std::string(100 - 13, 'n') + ".v1";
        const std::string hundredOne = "analytics." + std::string(101 - 13, 'n') + ".v1";
        ASSERT_EQ(hundred.size(), 100u);
        ASSERT_EQ(hundredOne.size(), 101u);
        const Case cases[] = {
            {"a new name is made", "analytics.appStart.v1", true, false, AnalyticsEventResult::kOk},
            {"unknown without create", "analytics.other.v1", false, false, AnalyticsEventResult::kDisabled},
            {"the configuration disables", "analytics.off.v1", true, true, AnalyticsEventResult::kDisabled},
            {"100 bytes pass", hundred, true, false, AnalyticsEventResult::kOk},
            {"101 bytes are too long", hundredOne, true, false, AnalyticsEventResult::kSizeLimitReached},
        };
        for (const Case& c : cases)
        {
            // A fresh limiter for each row, so the table counts below see one name only.
            LimiterFixture f;
            LimitEventTable config;
            if (c.configDisabled)
                config[c.fullName].enabled = false;
            // The limiter keeps just the pointer, so `config` has to live until the last check of
            // the row. In most rows it is empty, and the core's own entry decides.
            f.limiter.SetConfigLimits(&config);
            EXPECT_EQ(f.limiter.CheckEventLimit(c.fullName, c.createIfMissing), c.expected) << c.what;
            // Without create an unknown name leaves both tables as they were.
            const bool made = c.createIfMissing;
            // Disabled and overlong names have entries too, because both tables are filled before
            // the check refuses them.
            EXPECT_EQ(f.limiter.Limits().count(c.fullName), made ? 1u : 0u) << c.what;
            EXPECT_EQ(f.limiter.Rates().count(c.fullName), made ? 1u : 0u) << c.what;
        }
    }

    TEST(AnalyticsEventLimits, TheConfigurationsBudgetDecides)
    {
        LimiterFixture f;
        LimitEventTable config;
        // Sets one field and leaves the others at the record's defaults. Those must allow sending,
        // or the first check below would not pass.
        config["analytics.few.v1"].max_event_per_hour = 2;
        f.limiter.SetConfigLimits(&config);
        EXPECT_EQ(f.limiter.CheckEventLimit("analytics.few.v1", true), AnalyticsEventResult::kOk);
        EXPECT_EQ(f.limiter.CheckEventLimit("analytics.few.v1", true), AnalyticsEventResult::kOk);
        // The first two checks bring the count to 2; the third would make it 3, above the
        // configured budget.
        EXPECT_EQ(f.limiter.CheckEventLimit("analytics.few.v1", true), AnalyticsEventResult::kTooManyRequests);
        // The core's own entry still carries the send check's budget.
        EXPECT_EQ(f.limiter.Limits().at("analytics.few.v1").max_event_per_hour, 10000u);
        // The limit event is not in `config`, so it is checked against the core's larger budget
        // and gets through.
        ASSERT_EQ(f.queued.size(), 1u);
        EXPECT_NE(f.queued[0].find(R"("limit":2,)"), std::string::npos);
    }

    TEST(AnalyticsEventLimits, EntriesSetByTheContinuousEvents)
    {
        LimiterFixture f;
        f.limiter.SetEventLimitEntry("analytics.collector.v1", false);
        // An unknown name would give the same result here. The check after switching the entry on
        // shows that the entry exists, since nothing is created on the way.
        EXPECT_EQ(f.limiter.CheckEventLimit("analytics.collector.v1", false), AnalyticsEventResult::kDisabled);
        f.limiter.SetEventLimitEntry("analytics.collector.v1", true);
        EXPECT_EQ(f.limiter.CheckEventLimit("analytics.collector.v1", false), AnalyticsEventResult::kOk);
        const LimitEventConfig& e = f.limiter.Limits().at("analytics.collector.v1");
        EXPECT_EQ(e.max_event_per_hour, 10000u);
        EXPECT_EQ(e.max_num_of_items, 1000u);
        // SetEventLimitEntry() does not touch the name's length limit, so this is the record's
        // default.
        EXPECT_EQ(e.limits, 100u);
    }

    TEST(AnalyticsEventLimits, RegistrationTable)
    {
        struct Case
        {
            const char* what;
            uint32_t perHour;
            uint32_t items;
            const char* key;
            AnalyticsEventResult expected;
        };
        // The rows stand on both sides of each bound: 10000 and 10001 per hour, 1000 and 1001
        // items, and zero for either. The last row shows that nothing has to follow the key's
        // prefix.
        const Case cases[] = {
            {"largest budget", 10000, 1000, "kolvi.mine", AnalyticsEventResult::kOk},
            {"too many per hour", 10001, 1000, "kolvi.mine", AnalyticsEventResult::kSizeLimitReached},
            {"too many items", 10, 1001, "kolvi.mine", AnalyticsEventResult::kTooManyItems},
            {"empty key", 10, 10, "", AnalyticsEventResult::kInvalidData},
            {"foreign key", 10, 10, "other.mine", AnalyticsEventResult::kInvalidData},
            {"no key", 10, 10, nullptr, AnalyticsEventResult::kInvalidData},
            {"zero per hour", 0, 10, "kolvi.mine", AnalyticsEventResult::kInvalidData},
            {"zero items", 10, 0, "kolvi.mine", AnalyticsEventResult::kInvalidData},
            {"key is only the prefix", 1, 1, "kolvi.", AnalyticsEventResult::kOk},
        };
        for (const Case& c : cases)
        {
            LimiterFixture f;
            // With an empty prefix and version 2 the tables are keyed by "analytics.reg.v2", the
            // name looked up below.
            EXPECT_EQ(f.limiter.RegisterEvent("reg", c.perHour, c.items, c.key, 2, "", "what it counts"), c.expected)
                << c.what;
            const bool ok = c.expected == AnalyticsEventResult::kOk;
            EXPECT_EQ(f.limiter.Limits().count("analytics.reg.v2"), ok ? 1u : 0u) << c.what;
            EXPECT_EQ(f.limiter.Registered().count("analytics.reg.v2"), ok ? 1u : 0u) << c.what;
            // A refused registration left no entry, and at() would throw for the missing name.
            if (!ok)
                continue;
            const LimitEventConfig& e = f.limiter.Limits().at("analytics.reg.v2");
            EXPECT_EQ(e.max_event_per_hour, c.perHour) << c.what;
            EXPECT_EQ(e.max_num_of_items, c.items) << c.what;
            EXPECT_EQ(e.max_total_items_size, 500u) << c.what; // the record's defaults otherwise
            // The description is the first of the three stored texts.
            EXPECT_EQ(f.limiter.Registered().at("analytics.reg.v2")[0], "what it counts");
        }
    }

    TEST(AnalyticsEventLimits, ARegisteredBudgetHoldsForSending)
    {
        LimiterFixture f;
        // Here the prefix is given, so the full name is "mine.rare.v1" and not one under the
        // default prefix.
        ASSERT_EQ(f.limiter.RegisterEvent("rare", 1, 1, "kolvi.rare", 1, "mine", ""), AnalyticsEventResult::kOk);
        // Passes without creating anything, because the registration has already made the entry.
        // It spends the whole budget of 1, and the clock stays at 0, so the next check falls into
        // the same hour and is refused.
        EXPECT_EQ(f.limiter.CheckEventLimit("mine.rare.v1", false), AnalyticsEventResult::kOk);
        EXPECT_EQ(f.limiter.CheckEventLimit("mine.rare.v1", false), AnalyticsEventResult::kTooManyRequests);
    }
} // namespace KolviEngine::Analytics
