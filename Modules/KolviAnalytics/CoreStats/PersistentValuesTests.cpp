#include "Modules/KolviAnalytics/CoreStats/PersistentValues.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    TEST(AnalyticsPersistentValues, AFreshRecordAndARoundTrip)
    {
        PersistentValues fresh;
        std::string text;
        fresh.ToJsonText(text);
        EXPECT_EQ(R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"","app_ver":"",)"
                  R"("registered_events":[]})",
                  text);

        PersistentValues v;
        v.configEtag = "W/\"e1\"";
        v.appInfoHash = 4000000000u;
        v.appInstalled = true;
        v.engineVersion = "2019.2";
        v.appVersion = "1.0";
        v.registeredEvents = {{"b", 2}, {"a", 1}};
        v.ToJsonText(text);
        EXPECT_EQ(R"({"config_etag":"W/\"e1\"","app_info_hash":4000000000,"app_installed":true,)"
                  R"("engine_ver":"2019.2","app_ver":"1.0","registered_events":[{"first":"a","second":1},)"
                  R"({"first":"b","second":2}]})",
                  text);
        PersistentValues back;
        ASSERT_TRUE(back.FromJsonText(text));
        EXPECT_EQ(v.configEtag, back.configEtag);
        EXPECT_EQ(v.appInfoHash, back.appInfoHash);
        EXPECT_TRUE(back.appInstalled);
        EXPECT_EQ(v.registeredEvents, back.registeredEvents);

        back.Reset();
        EXPECT_EQ("", back.configEtag);
        EXPECT_EQ(0u, back.appInfoHash);
        EXPECT_FALSE(back.appInstalled);
        EXPECT_EQ("1.0", back.appVersion);
        EXPECT_EQ(2u, back.registeredEvents.size());
    }

    TEST(AnalyticsPersistentValues, ReadingKeepsWhatIsAbsentOrDamaged)
    {
        struct Case
        {
            const char* name;
            std::string text;
            bool read;
            size_t events;
            std::string etag;
        };
        const Case cases[] = {
            {"null empties the table", R"({"registered_events":null})", true, 0, "old"},
            {"absent members stay", R"({"app_ver":"2.0"})", true, 1, "old"},
            {"a repeated name keeps the first",
             R"({"registered_events":[{"first":"x","second":1},{"first":"x","second":2}]})", true, 1, "old"},
            {"another kind keeps the table", R"({"registered_events":5})", true, 1, "old"},
            {"an empty text", "", false, 1, "old"},
            {"not JSON", "{\"config_etag\":", false, 1, "old"},
            {"not an object", "[1,2]", false, 1, "old"},
            {"an oversized entity tag is dropped",
             "{\"config_etag\":\"" + std::string(kMaxConfigEtagBytes + 1, 'e') + "\"}", true, 1, ""},
            {"an oversized text", "{\"app_ver\":\"" + std::string(kMaxPersistentValuesBytes, 'v') + "\"}", false, 1,
             "old"},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            PersistentValues v;
            v.configEtag = "old";
            v.registeredEvents = {{"kept", 7}};
            EXPECT_EQ(c.read, v.FromJsonText(c.text));
            EXPECT_EQ(c.events, v.registeredEvents.size());
            EXPECT_EQ(c.etag, v.configEtag);
        }
    }

    TEST(AnalyticsCommonHeaderText, OptionalMembersAndTheStartWrapper)
    {
        AnalyticsCommonHeader h;
        h.appid = "app";
        h.userid = "user";
        h.sessionid = 12345678901234ull;
        h.platform = "IPhonePlayer";
        h.platformid = 8;
        h.sdk_ver = "2019.2";
        std::string text;
        h.ToJsonText(text);
        EXPECT_EQ(R"({"appid":"app","userid":"user","sessionid":12345678901234,"platform":"IPhonePlayer",)"
                  R"("platformid":8,"sdk_ver":"2019.2"})",
                  text);
        h.ToJsonTextWithStart("common", 0, text);
        EXPECT_EQ(R"({"common":{"appid":"app","userid":"user","sessionid":12345678901234,)"
                  R"("platform":"IPhonePlayer","platformid":8,"sdk_ver":"2019.2"}})",
                  text);
        h.session_count = 3;
        h.debug_device = true;
        h.deviceid = "d";
        h.service_disabled = true;
        h.session_tags = {"t"};
        h.ToJsonTextWithStart("common", 250, text);
        EXPECT_EQ(R"({"common":{"appid":"app","userid":"user","sessionid":12345678901234,)"
                  R"("platform":"IPhonePlayer","platformid":8,"sdk_ver":"2019.2","session_count":3,)"
                  R"("debug_device":true,"deviceid":"d","service_disabled":true,"session_tags":["t"],)"
                  R"("t_since_start":250}})",
                  text);
    }
} // namespace KolviEngine::Analytics
