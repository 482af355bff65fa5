/*
 * Checks how the JSON readers fill the configuration records: what a new record holds, which input
 * replaces a value and which leaves it alone. Most tests build a small document, pass it through
 * ReadConnect into a ConfigValue and compare the fields afterwards; the last one calls
 * ReadAnalyticsSection directly on a KolviAnalyticsConfigValue. The readers write into an existing
 * record, so the starting contents matter, and several cases depend on defaults or on values left
 * by an earlier read.
 */
#include "Modules/KolviAnalytics/CoreStats/ConfigValue.h"

#include "Modules/JSONSerialize/Public/JSONRead.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        void ReadConnect(const std::string& sectionJson, ConfigValue& value)
        {
            const std::string text = "{\"connect\":" + sectionJson + "}";
            JSONRead reader(text.c_str(), 0);
            // A fatal assertion returns only from this helper, which must therefore return void.
            // After a parse error the calling test carries on with the record unread, and its own
            // expectations then fail too.
            ASSERT_FALSE(reader.HasParseError()) << text;
            ReadConnectSection(reader, value);
        }
    } // namespace

    TEST(AnalyticsConfigValue, DefaultsOfAFreshRecord)
    {
        ConfigValue v;
        EXPECT_TRUE(v.enabled);
        EXPECT_EQ(v.protocol_version, -1);
        EXPECT_EQ(v.app_running_timeout_in_sec, (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
        EXPECT_EQ(v.session.resume_timeout_in_sec, 1800);
        EXPECT_EQ(v.session.dispatch_retry_in_sec, (std::vector<int32_t>{1, 2, 30, 60, 120, 300}));
        EXPECT_EQ(v.session.grouping.max_num_in_group, 30u);
        // 2592000 seconds is 30 days (30 * 86400).
        EXPECT_EQ(v.session.grouping.archived_session_expiry_time_in_sec, 2592000u);
        KolviAnalyticsConfigValue a;
        EXPECT_EQ(a.custom_event.limits, 100u);
        EXPECT_EQ(a.custom_event.max_total_items_size, 500u);
    }

    // Zero entries are dropped, at most the first twenty entries are looked at, and a list that
    // ends up empty leaves the defaults in place. So [5,0,7] gives {5, 7}, while [0,0] changes
    // nothing.
    TEST(AnalyticsConfigValue, RetryListRules)
    {
        struct Case
        {
            const char* json;
            std::vector<int32_t> expected;
        };
        std::string twentyFive = "[";
        std::vector<int32_t> firstTwenty;
        for (int i = 1; i <= 25; ++i)
        {
            // Numbers 1 to 24 are followed by a comma and 25 by the closing bracket, so the text
            // is one valid array of 25 entries.
            twentyFive += std::to_string(i) + (i < 25 ? "," : "]");
            if (i <= 20)
                firstTwenty.push_back(i);
        }
        const std::vector<int32_t> defaults = {1, 2, 30, 60, 120, 300};
        // The third case keeps a pointer into twentyFive, so that string must be finished before
        // this table is built and stay unchanged while the loop runs.
        const Case cases[] = {
            {"[0,0]", defaults}, {"[5,0,7]", {5, 7}}, {twentyFive.c_str(), firstTwenty},
            {"[]", defaults},    {"\"5\"", defaults}, // not an array: logged, nothing read
        };
        for (const Case& c : cases)
        {
            ConfigValue v;
            ReadConnect(std::string(R"({"session":{"dispatch_retry_in_sec":)") + c.json + "}}", v);
            EXPECT_EQ(v.session.dispatch_retry_in_sec, c.expected) << c.json;
        }
        // Zeros past the twentieth entry are never reached; a non-zero one there neither.
        std::string late = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]";
        // The 9 follows twenty zeros. Were the limit counted on accepted values instead of on
        // entries read, the result would be {9} and not the defaults.
        ConfigValue v;
        ReadConnect(R"({"app_running_timeout_in_sec":)" + late + "}", v);
        EXPECT_EQ(v.app_running_timeout_in_sec, (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
    }

    // One record is read twice on purpose: keys missing from the second document must keep what
    // the first one set. Numbers may also arrive as strings, as "3" and "250" do here.
    TEST(AnalyticsConfigValue, ValueKindsAndPersistenceBetweenDocuments)
    {
        ConfigValue v;
        ReadConnect(R"({"enabled":false,"protocol_version":"3","session":{"resume_timeout_in_sec":0,
                       "grouping":{"max_num_in_queue":"250","max_num_in_group":true,"max_kbytes_in_group":1}},
                       "config_end_point":"https://localhost/config"})",
                    v);
        EXPECT_FALSE(v.enabled);
        EXPECT_EQ(v.protocol_version, 3);
        EXPECT_EQ(v.session.resume_timeout_in_sec, 1800); // 0 keeps it
        EXPECT_EQ(v.session.grouping.max_num_in_queue, 250u);
        // The default here is 30, so the 0 shows that a boolean overwrites the field instead of
        // being skipped.
        EXPECT_EQ(v.session.grouping.max_num_in_group, 0u); // true is no number
        EXPECT_EQ(v.config_end_point, "https://localhost/config");
        // A second document without "grouping" keeps the first one's values.
        ReadConnect(R"({"enabled":true,"session":{"resume_timeout_in_sec":60}})", v);
        EXPECT_TRUE(v.enabled);
        EXPECT_EQ(v.session.resume_timeout_in_sec, 60);
        EXPECT_EQ(v.session.grouping.max_num_in_queue, 250u);
        EXPECT_EQ(v.session.grouping.max_kbytes_in_group, 1u);
        EXPECT_EQ(v.config_end_point, "https://localhost/config");
    }

    TEST(AnalyticsConfigValue, LimitsMapShapes)
    {
        struct Case
        {
            const char* what;
            const char* json;
            std::vector<std::string> names;
            // Belongs to the first entry in the map's iteration order, not in document order: the
            // "object" case lists b before a but expects a's 9. It is not compared when no names
            // are expected.
            uint32_t firstLimits;
        };
        const Case cases[] = {
            {"array element with first and second",
             R"([{"first":"analytics.a.v1","second":{"limits":5}}])",
             {"analytics.a.v1"},
             5},
            {"array element without second", R"([{"first":"analytics.a.v1"}])", {"analytics.a.v1"}, 100},
            {"array element without first", R"([{"second":{"limits":7}}])", {""}, 7},
            {"array keeps the first of a name",
             R"([{"first":"x","second":{"limits":1}},{"first":"x","second":{"limits":2}}])",
             {"x"},
             1},
            {"object", R"({"b":{"max_event_per_hour":3},"a":{"limits":9}})", {"a", "b"}, 9},
            {"object keeps the last of a name", R"({"x":{"limits":1},"x":{"limits":2}})", {"x"}, 2},
            {"null clears", "null", {}, 0},
            {"another kind keeps the map", "7", {"kept"}, 100},
        };
        for (const Case& c : cases)
        {
            ConfigValue v;
            // The seeded entry tells replacing from keeping: it must vanish for an array, an
            // object or null, and survive a value of another kind such as 7.
            v.events["kept"] = LimitEventConfig();
            ReadConnect(std::string(R"({"events":{"limits":)") + c.json + "}}", v);
            std::vector<std::string> names;
            for (const auto& [name, entry] : v.events)
                names.push_back(name);
            EXPECT_EQ(names, c.names) << c.what;
            if (!names.empty())
            {
                const LimitEventConfig& e = v.events.begin()->second;
                EXPECT_EQ(e.limits, c.firstLimits) << c.what;
                EXPECT_TRUE(e.enabled) << c.what; // each element starts from the defaults
                EXPECT_EQ(e.max_num_of_items, 10u) << c.what;
            }
        }
    }

    // Entries under custom_limits must land in their own map, leaving limits empty.
    TEST(AnalyticsConfigValue, TheAnalyticsSectionsCustomLimits)
    {
        const std::string text =
            R"({"analytics":{"enabled":false,"events":{"custom_event":{"max_event_per_hour":4,
               "continuous_event_config":{"collector_name":"fps","interval":0.5}},"custom_limits":{"level":{"enabled":false}}}}})";
        JSONRead reader(text.c_str(), 0);
        KolviAnalyticsConfigValue a;
        ReadAnalyticsSection(reader, a);
        EXPECT_FALSE(a.enabled);
        EXPECT_EQ(a.custom_event.max_event_per_hour, 4u);
        EXPECT_EQ(a.custom_event.continuous_event_config.collector_name, "fps");
        EXPECT_FLOAT_EQ(a.custom_event.continuous_event_config.interval, 0.5f);
        // Fatal because operator[] below would insert a default entry for a missing name and hide
        // the real cause.
        ASSERT_EQ(a.custom_limits.count("level"), 1u);
        EXPECT_FALSE(a.custom_limits["level"].enabled);
        EXPECT_TRUE(a.limits.empty());
    }
} // namespace KolviEngine::Analytics
