#include "Modules/KolviAnalytics/CoreStats/DeviceInfoState.h"

#include <gtest/gtest.h>

#include <xxhash.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        DeviceIdentity SampleDevice()
        {
            DeviceIdentity d;
            d.osVersion = "Linux 6";
            d.appVersion = "1.0";
            d.engineVersion = "2026.1";
            return d;
        }
    } // namespace

    TEST(AnalyticsDeviceInfoState, TheHashIsOfTheJoinedIdentity)
    {
        DeviceIdentity d = SampleDevice();
        d.vrDeviceName = "vr";
        const std::string joined = "Linux 61.02026.10vr";
        EXPECT_EQ(DeviceInfoHash(d), XXH32(joined.data(), joined.size(), 0x8F37154B));
        d.debugBuild = true;
        EXPECT_NE(DeviceInfoHash(d), XXH32(joined.data(), joined.size(), 0x8F37154B));
    }

    TEST(AnalyticsDeviceInfoState, WhenTheInformationIsSentAgain)
    {
        const DeviceIdentity device = SampleDevice();
        const uint32_t stored = DeviceInfoHash(device);
        int fills = 0;
        auto fill = [&] { ++fills; };

        // A new process on an unchanged device: the hash equals the stored one, nothing sent.
        DeviceInfoState process;
        EXPECT_EQ(process.Update(device, stored, false, fill), stored);
        EXPECT_EQ(fills, 0);

        // A first check against another stored hash sends.
        DeviceInfoState fresh;
        EXPECT_EQ(fresh.Update(device, 0, false, fill), stored);
        EXPECT_EQ(fills, 1);

        // Only the application version changed, and it is not tracked: the hash differs but,
        // after the first check, nothing is sent.
        DeviceIdentity upgraded = device;
        upgraded.appVersion = "1.1";
        EXPECT_NE(DeviceInfoHash(upgraded), stored);
        EXPECT_EQ(process.Update(upgraded, stored, false, fill), stored);
        EXPECT_EQ(fills, 1);
        // Tracked, it is sent.
        DeviceIdentity again = upgraded;
        again.appVersion = "1.2";
        EXPECT_EQ(process.Update(again, stored, true, fill), DeviceInfoHash(again));
        EXPECT_EQ(fills, 2);
        // A changed system sends too.
        DeviceIdentity newOs = again;
        newOs.osVersion = "Linux 7";
        EXPECT_EQ(process.Update(newOs, DeviceInfoHash(again), false, fill), DeviceInfoHash(newOs));
        EXPECT_EQ(fills, 3);
    }
} // namespace KolviEngine::Analytics
