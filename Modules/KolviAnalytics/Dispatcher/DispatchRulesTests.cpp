#include "Modules/KolviAnalytics/Dispatcher/DispatchRules.h"

#include "Runtime/Utilities/SpookyV2.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        std::vector<std::string> DispatchRulesNumberedEvents(size_t n, size_t padTo = 0)
        {
            std::vector<std::string> texts;
            for (size_t i = 0; i < n; ++i)
            {
                std::string t = "{\"i\":" + std::to_string(i);
                if (padTo > t.size() + 1)
                    t += ",\"p\":\"" + std::string(padTo - t.size() - 8, 'x') + "\"";
                texts.push_back(t + "}");
            }
            return texts;
        }
    } // namespace

    TEST(AnalyticsDispatchRules, RetryWaitsFollowTheListAndStayOnItsLastEntry)
    {
        const std::vector<int32_t> defaults = {1, 2, 30, 60, 120, 300};
        uint32_t index = 0;
        std::vector<uint32_t> waits;
        for (int i = 0; i < 8; ++i)
            waits.push_back(NextRetryWait(defaults, index));
        EXPECT_EQ(waits, (std::vector<uint32_t>{1, 2, 30, 60, 120, 300, 300, 300}));

        uint32_t none = 0;
        EXPECT_EQ(NextRetryWait({}, none), 60u);
        uint32_t zero = 0;
        EXPECT_EQ(NextRetryWait({0, 5}, zero), 60u); // a 0 entry keeps the default wait
        EXPECT_EQ(NextRetryWait({0, 5}, zero), 5u);
        uint32_t past = 9; // the list shrank meanwhile
        EXPECT_EQ(NextRetryWait({4, 8}, past), 8u);
        EXPECT_EQ(past, 1u);
    }

    TEST(AnalyticsDispatchRules, AnswersTable)
    {
        struct Case
        {
            bool failed;
            uint32_t code;
            DispatchResult expected;
        };
        const Case cases[] = {
            {false, 200, DispatchResult::kDone},  {false, 204, DispatchResult::kDone},
            {false, 404, DispatchResult::kDone},  {true, 404, DispatchResult::kDone}, // 4xx drops the batch
            {true, 400, DispatchResult::kDone},   {true, 499, DispatchResult::kDone},
            {false, 503, DispatchResult::kRetry}, {true, 500, DispatchResult::kRetry}, // 5xx keeps it
            {true, 0, DispatchResult::kRetry},    {false, 0, DispatchResult::kRetry},  // no answer keeps it
            {true, 200, DispatchResult::kRetry},  {false, 500, DispatchResult::kRetry},
        };
        for (const Case& c : cases)
            EXPECT_EQ(JudgeResponse(c.failed, c.code), c.expected) << c.failed << " " << c.code;
    }

    TEST(AnalyticsDispatchRules, BatchesByCountAndBytes)
    {
        // 45 events and a limit of 30: 30 in the first request, the 15 others in the next.
        const std::vector<std::string> events = DispatchRulesNumberedEvents(45);
        std::string first;
        AppendedEvents a = AppendEvents(events, 0, 30, BodyFormat::kJsonObject, 0, false, first);
        EXPECT_EQ(a.added, 30u);
        EXPECT_EQ(a.bytes, first.size());
        EXPECT_EQ(first.rfind("{\"i\":29}"), first.size() - 8);
        std::string second;
        AppendedEvents b = AppendEvents(events, 30, 30, BodyFormat::kJsonObject, 0, false, second);
        EXPECT_EQ(b.added, 15u);
        EXPECT_EQ(second.find("{\"i\":30}"), 0u);

        // A 1024-byte budget: a 2000-byte event still goes alone; the next starts a new request.
        const std::vector<std::string> big = DispatchRulesNumberedEvents(2, 2000);
        ASSERT_EQ(big[0].size(), 2000u);
        std::string alone;
        AppendedEvents c = AppendEvents(big, 0, 30, BodyFormat::kCommonLines, 1024, false, alone);
        EXPECT_EQ(c.added, 1u);
        EXPECT_EQ(c.bytes, 2001u); // with its line feed
        std::string rest;
        AppendedEvents d = AppendEvents(big, 1, 30, BodyFormat::kCommonLines, 1024, false, rest);
        EXPECT_EQ(d.added, 1u);
        // The budget counts what earlier containers of the batch put in.
        std::string more;
        AppendedEvents e = AppendEvents(DispatchRulesNumberedEvents(3), 0, 30, BodyFormat::kCommonLines, 5, true, more);
        EXPECT_EQ(e.added, 0u);

        // Lines that are not JSON objects are skipped and counted.
        std::string mixed;
        AppendedEvents f = AppendEvents({"{\"a\":1}", "junk", "", "[1]", "{\"b\":2}"}, 0, 30, BodyFormat::kJsonObject,
                                        0, false, mixed);
        EXPECT_EQ(f.added, 2u);
        EXPECT_EQ(f.bad, 3u);
        EXPECT_EQ(mixed, R"({"a":1},{"b":2})");
    }

    TEST(AnalyticsDispatchRules, GroupsPickFormatAndUrl)
    {
        struct Case
        {
            const char* group;
            BodyFormat expected;
            const char* url;
        };
        const Case cases[] = {
            {"", BodyFormat::kJsonObject, ""},
            {"3|https://localhost/raw", BodyFormat::kRaw, "https://localhost/raw"},
            {"2", BodyFormat::kCommonLines, ""},
            {" 0", BodyFormat::kLines, ""},
            {"7", BodyFormat::kJsonObject, ""},   // out of range: the settings' format
            {"-1|", BodyFormat::kJsonObject, ""}, // nothing after the bar: no URL
            {"x|u", BodyFormat::kJsonObject, "u"},
            {"1|a|b", BodyFormat::kJsonObject, "a|b"},
        };
        for (const Case& c : cases)
        {
            std::string url;
            EXPECT_EQ(FormatAndUrl(c.group, BodyFormat::kJsonObject, url), c.expected) << c.group;
            EXPECT_EQ(url, c.url) << c.group;
        }
    }

    TEST(AnalyticsDispatchRules, BodyLayouts)
    {
        EXPECT_EQ(BuildBody(BodyFormat::kJsonObject, "{\"h\":1}", "{\"e\":1},{\"e\":2}"),
                  R"({"header":{"h":1},"events":{"e":1},{"e":2}})");
        EXPECT_EQ(BuildBody(BodyFormat::kJsonObject, "", "{\"e\":1}"), R"({"events":{"e":1}})");
        EXPECT_EQ(BuildBody(BodyFormat::kJsonObject, "{}", ""), R"({"header":{}})");
        EXPECT_EQ(BuildBody(BodyFormat::kCommonLines, "{\"h\":1}", "{\"e\":1}\n"),
                  "{\"common\":{\"h\":1}}\n{\"e\":1}\n");
        EXPECT_EQ(BuildBody(BodyFormat::kLines, "", "{\"e\":1}\n"), "{\"e\":1}\n");
        EXPECT_EQ(BuildBody(BodyFormat::kRaw, "{\"h\":1}", "{\"e\":1}"), "{\"e\":1}");
        BodyMemberNames names;
        names.header = "hd";
        names.events = "ev";
        EXPECT_EQ(BuildBody(BodyFormat::kJsonObject, "1", "2", names), R"({"hd":1,"ev":2})");
    }

    TEST(AnalyticsDispatchRules, BlockIdIsTheBodysHashByteByByte)
    {
        const std::string body = "{\"events\":[]}";
        uint64_t h[2] = {0, 0};
        SpookyHash::Hash128(body.data(), body.size(), &h[0], &h[1]);
        char expected[33];
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(h); // little-endian halves
        for (int i = 0; i < 16; ++i)
            std::snprintf(expected + i * 2, 3, "%02x", bytes[i]);
        EXPECT_EQ(DataBlockId(body), std::string(expected));
        EXPECT_NE(DataBlockId(body), DataBlockId(body + " "));
    }

    TEST(AnalyticsDispatchRules, TheRequestAfterTheLimitWaits)
    {
        uint32_t continuous = 0;
        for (int i = 1; i <= 20; ++i)
            EXPECT_FALSE(CountContinuousRequest(20, 60, continuous)) << i;
        EXPECT_TRUE(CountContinuousRequest(20, 60, continuous)); // the 21st
        EXPECT_EQ(continuous, 1u);
        uint32_t unlimited = 0;
        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE(CountContinuousRequest(0, 60, unlimited));
        uint32_t noPause = 0;
        for (int i = 0; i < 100; ++i)
            EXPECT_FALSE(CountContinuousRequest(20, 0, noPause));
    }
} // namespace KolviEngine::Analytics
