/*
 * Checks the exact JSON text and type of event envelopes, the splitting and joining of event
 * names, and the reference count of the dispatch record. The envelope tests fill an event, set its
 * times by hand and compare the whole string, so a change in member order fails them as much as a
 * wrong value does. No clock is involved: "ts" stays 0 unless a test sets it. The name test runs
 * one table of inputs through ParseEventName.
 */
#include "Modules/KolviAnalytics/AnalyticsEvents.h"
#include "Modules/KolviAnalytics/CoreStats/LimitEvents.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        // Returns only the JSON text and drops the type that WriteEnvelope returns; tests that
        // check the type call WriteEnvelope directly.
        std::string Envelope(BaseAnalyticsEvent& event, uint32_t version = 1, const char* prefix = "analytics")
        {
            std::string json;
            WriteEnvelope(event, version, prefix, json);
            return json;
        }
    } // namespace

    TEST(AnalyticsEventEnvelope, ShapesOfStandardCustomAndUnversionedEvents)
    {
        // No parameter key is set, so the parameter lands directly in "msg" beside the times. The
        // save flag is absent from the expected text because flags are not written as a field.
        BaseAnalyticsEventWithParam start("appStart", kEventFlagSaveContainer);
        start.AddParam("previous_sessionid", uint64_t(77));
        start.ts = 1000;
        start.t_since_start = 25;
        std::string json;
        EXPECT_EQ(WriteEnvelope(start, 1, "analytics", json), "analytics.appStart.v1");
        EXPECT_EQ(json,
                  R"({"type":"analytics.appStart.v1","msg":{"previous_sessionid":77,"ts":1000,"t_since_start":25}})");

        // The custom event's own name appears as the last member, while the type says "custom" for
        // every such event.
        UserCustomEvent level("level");
        level.AddParam("score", int32_t(3));
        level.ts = 5;
        level.t_since_start = 9;
        EXPECT_EQ(WriteEnvelope(level, 1, "analytics", json), "analytics.custom.v1");
        EXPECT_EQ(
            json,
            R"({"type":"analytics.custom.v1","msg":{"custom_params":{"score":3},"ts":5,"t_since_start":9,"name":"level"}})");

        // No parameters: no parameter member at all; t_since_start 0 is left out, ts never.
        UserCustomEvent bare("bare");
        EXPECT_EQ(Envelope(bare), R"({"type":"analytics.custom.v1","msg":{"ts":0,"name":"bare"}})");
        BaseAnalyticsEventWithParam empty("quiet", 0);
        EXPECT_EQ(Envelope(empty), R"({"type":"analytics.quiet.v1","msg":{"ts":0}})");

        // Version 0: the bare name as the type and the fields beside it.
        BaseAnalyticsEventWithParam old("legacy", 0);
        old.AddParam("k", "v");
        old.ts = 3;
        EXPECT_EQ(WriteEnvelope(old, 0, "analytics", json), "legacy");
        EXPECT_EQ(json, R"({"type":"legacy","k":"v","ts":3})");

        // No prefix: "<name>.v<version>".
        BaseAnalyticsEvent plain("ping", 0);
        // The same json string is reused across calls; WriteEnvelope replaces its content rather
        // than appending to it.
        EXPECT_EQ(WriteEnvelope(plain, 4, "", json), "ping.v4");
    }

    TEST(AnalyticsEventEnvelope, ParametersFromTheCallersWriterKeepTheirKindsAndNesting)
    {
        JSONWrite params;
        core::string text("a \"quoted\" line");
        params.Transfer(text, "label");
        bool flag = true;
        params.Transfer(flag, "on");
        std::vector<int32_t> list = {1, 2};
        params.Transfer(list, "list");
        // This constructor gives the event no name, so the name is set by hand before the envelope
        // is written. The params writer lives to the end of the test, as the event keeps a pointer
        // to it.
        BaseAnalyticsEventWithParam event(params);
        event.name = "withParams";
        event.SetParamsKey("p");
        EXPECT_EQ(
            Envelope(event),
            R"({"type":"analytics.withParams.v1","msg":{"p":{"label":"a \"quoted\" line","on":true,"list":[1,2]},"ts":0}})");
    }

    TEST(AnalyticsEventEnvelope, LimitEventsCarryTheirWindowTimesAndOptionalName)
    {
        // The last argument selects the event name: false gives "eventLimitReached" here, and true
        // gives "customLimitResumed" below. The limit's own fields follow "ts", and an empty name
        // is left out, as the second event shows.
        EventLimitReachedEvent reached(100, 600000, 3000000, "analytics.x.v1", false);
        EXPECT_EQ(
            Envelope(reached),
            R"({"type":"analytics.eventLimitReached.v1","msg":{"ts":0,"limit":100,"time_remaining_in_msec":600000,"limit_reached_in_msec":3000000,"name":"analytics.x.v1"}})");
        EventLimitResumedEvent resumed(7, "", true);
        EXPECT_EQ(resumed.name, "customLimitResumed");
        EXPECT_EQ(Envelope(resumed), R"({"type":"analytics.customLimitResumed.v1","msg":{"ts":0,"dropped_events":7}})");
    }

    TEST(AnalyticsEventNames, SplittingAFullName)
    {
        struct Case
        {
            const char* text;
            const char* name;
            uint32_t version;
            const char* prefix;
        };
        // Each row holds the input and the three outputs expected after the call, which include
        // values the parser must leave alone.
        const Case cases[] = {
            {"myprefix.myevent.v12", "myevent", 12, "myprefix"},
            {"nodots", "nodots", 1, "keep"}, // the caller's prefix and version stay
            {"p.n", "n", 1, "p"},
            {"p.n.vx", "n", 0, "p"},       // "x" read as a number
            {"p.n.v3.extra", "n", 3, "p"}, // parts after the third are ignored
            {"p.n.vv7", "n", 7, "p"},      // every "v" goes
            {".n.v2", "n", 2, ""},
        };
        for (const Case& c : cases)
        {
            // The outputs are set afresh for each row, so nothing carries over from the row
            // before. Starting from 1 and "keep" makes an untouched output tell itself apart from
            // one that was written as 0 or empty.
            std::string name;
            uint32_t version = 1;
            std::string prefix = "keep";
            ParseEventName(c.text, name, version, prefix);
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(version, c.version) << c.text;
            EXPECT_EQ(prefix, c.prefix) << c.text;
        }
        // An empty prefix falls back to the default one, and a given prefix is used as it stands.
        EXPECT_EQ(FullEventName("", "appStart", 1), "analytics.appStart.v1");
        EXPECT_EQ(FullEventName("mine", "e", 3), "mine.e.v3");
    }

    TEST(AnalyticsDispatchEventData, TheLastReleaseFreesTheRecord)
    {
        DispatchEventData* data = DispatchEventData::Create("t", "{}", 2, DispatchEventData::Kind::kVersioned);
        EXPECT_EQ(data->RefCount(), 1);
        EXPECT_TRUE(data->url.empty());
        // The count goes to 2 and back to 1, so the first Release must leave the record alive for
        // the next check. After the final Release the pointer must not be used.
        data->Retain();
        data->Release();
        EXPECT_EQ(data->RefCount(), 1);
        data->Release(); // freed: the sanitizer builds see a leak or a double free otherwise
    }
} // namespace KolviEngine::Analytics
