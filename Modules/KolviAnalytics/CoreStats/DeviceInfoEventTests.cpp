#include "Modules/KolviAnalytics/CoreStats/DeviceInfoEvent.h"

#include <gtest/gtest.h>

namespace KolviEngine::Analytics
{
    TEST(AnalyticsPlatformInfo, GfxVersionLosesTheDriverTextAfterItsSpace)
    {
        struct Case
        {
            const char* version;
            const char* driver;
            const char* expected;
        } cases[] = {
            {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6", "OpenGL ES 3.2"},
            {"Mesa 22.3.6", "Mesa 22.3.6", "Mesa 22.3.6"}, // found at 0
            {"x Mesa", "Mesa", "x"},                       // found at 2
            {"xMesa", "Mesa", "xMesa"},                    // found at 1
            {"OpenGL ES 3.2", "Metal", "OpenGL ES 3.2"},   // not found
            {"OpenGL ES 3.2", "", "OpenGL ES 3.2"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(PlatformInfo::GfxVersion(c.version, c.driver), c.expected) << c.version << " / " << c.driver;
    }

    TEST(AnalyticsPlatformInfo, LanguageCodesByNumber)
    {
        EXPECT_STREQ(PlatformInfo::LanguageCode(0), "af");
        EXPECT_STREQ(PlatformInfo::LanguageCode(10), "en");
        EXPECT_STREQ(PlatformInfo::LanguageCode(40), "zh-hans");
        EXPECT_STREQ(PlatformInfo::LanguageCode(41), "zh-hant");
        EXPECT_STREQ(PlatformInfo::LanguageCode(42), "");
        EXPECT_STREQ(PlatformInfo::LanguageCode(-1), "");
    }

    TEST(AnalyticsDeviceInfoEvent, TheAdvertisingFormCarriesOnlyTheIdentifier)
    {
        DeviceInfoEvent e("ads-1", true);
        e.ts = 5;
        JSONWrite writer;
        e.WriteFields(writer);
        core::string text;
        writer.OutputToString(text);
        EXPECT_EQ(std::string(text.c_str()), "{\"ts\":5,\"adsid\":\"ads-1\",\"ads_tracking\":true}");
    }

    TEST(AnalyticsDeviceInfoEvent, TheFullFormWritesTheIdentityAndTheHash)
    {
        DeviceInfoEvent e;
        e.osVersion = "Linux 6";
        e.appVersion = "1.0";
        e.deviceInfoHash = DeviceInfoHash(e.Identity());
        e.Fill();
        JSONWrite writer;
        e.WriteFields(writer);
        core::string text;
        writer.OutputToString(text);
        const std::string json(text.c_str());
        EXPECT_NE(json.find("\"os_ver\":\"Linux 6\",\"app_ver\":\"1.0\",\"debug_build\":false,\"device_info_hash\":"),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find("\"render_target_count\":"), std::string::npos);
        EXPECT_EQ(json.find("adsid"), std::string::npos);
        EXPECT_EQ(json.find("vr_device_name"), std::string::npos); // empty: left out
    }

    TEST(AnalyticsXRDeviceInfoEvent, WithoutADeviceOnlyTheCommonMembersAreWritten)
    {
        XRDeviceInfoEvent e;
        e.ts = 7;
        JSONWrite writer;
        e.WriteFields(writer);
        core::string text;
        writer.OutputToString(text);
        EXPECT_EQ(std::string(text.c_str()), "{\"ts\":7}");

        e.aspectRatio = 0; // 0 or more is written
        e.mirrorMode = 1;
        e.playAreaDimension = {1, 2, 3};
        JSONWrite second;
        e.WriteFields(second);
        second.OutputToString(text);
        const std::string json(text.c_str());
        EXPECT_NE(json.find("\"vr_play_area_dimension\":{\"x\":1"), std::string::npos) << json;
        EXPECT_NE(json.find("\"vr_aspectratio\":0"), std::string::npos) << json;
        EXPECT_NE(json.find("\"vr_device_mirror_mode\":1"), std::string::npos) << json;
    }
} // namespace KolviEngine::Analytics
