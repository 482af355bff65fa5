#include "Modules/KolviAnalytics/CoreStats/AdsIdHandler.h"
#include "Modules/KolviAnalytics/CoreStats/PlatformSources.h"

#include <gtest/gtest.h>

#include <vector>

namespace KolviEngine::Analytics
{
    namespace
    {
        struct HeardAdsId : IAdsIdListener
        {
            std::vector<std::string> heard; // "id tracking error"
            void OnAdsIdReceived(const std::string& adsId, bool trackingEnabled, const std::string& error) override
            {
                heard.push_back(adsId + " " + (trackingEnabled ? "1" : "0") + " " + error);
            }
        };

        class AnalyticsAdsIdHandler : public ::testing::Test
        {
          protected:
            void SetUp() override { GetAnalyticsPlatformSeams().advertisingInfo = nullptr; }
            void TearDown() override { GetAnalyticsPlatformSeams().advertisingInfo = nullptr; }
        };

        // A listener that asks again from inside its answer (the handler holds no lock then).
        struct AskingAgain : HeardAdsId
        {
            bool again = true;
            void OnAdsIdReceived(const std::string& adsId, bool trackingEnabled, const std::string& error) override
            {
                HeardAdsId::OnAdsIdReceived(adsId, trackingEnabled, error);
                if (again)
                {
                    again = false;
                    AdsIdHandler::Get().Request(*this);
                }
            }
        };
    } // namespace

    TEST_F(AnalyticsAdsIdHandler, AKnownIdentifierIsHeardAtOnce)
    {
        GetAnalyticsPlatformSeams().advertisingInfo = [](std::string& id, bool& tracking)
        {
            id = "ads-7";
            tracking = true;
            return true;
        };
        AskingAgain listener;
        AdsIdHandler::Get().Request(listener);
        EXPECT_EQ((std::vector<std::string>{"ads-7 1 ", "ads-7 1 "}), listener.heard);
        EXPECT_EQ(0u, AdsIdHandler::Get().QueuedCount());
    }

    TEST_F(AnalyticsAdsIdHandler, WithoutAnIdentifierTheListenerHearsAnErrorAndNoOneWaits)
    {
        for (int variant = 0; variant < 3; ++variant)
        {
            if (variant == 1) // a device without an advertising framework
                GetAnalyticsPlatformSeams().advertisingInfo = [](std::string&, bool&) { return false; };
            if (variant == 2) // a framework without an identifier
                GetAnalyticsPlatformSeams().advertisingInfo = [](std::string& id, bool&)
                {
                    id.clear();
                    return true;
                };
            HeardAdsId listener;
            AdsIdHandler::Get().Request(listener);
            ASSERT_EQ(1u, listener.heard.size()) << variant;
            EXPECT_EQ(std::string(" 0 ") + AdsIdHandler::kUnavailable, listener.heard[0]);
            EXPECT_EQ(0u, AdsIdHandler::Get().QueuedCount());
        }
    }
} // namespace KolviEngine::Analytics
