/*
 * Puts a scripted shell in place of the real one and checks what a listener hears from the
 * handler. The handler is one object shared by the whole process, so each test also checks that
 * its queue ends up empty; an entry left behind would point to a listener that is gone.
 */
#include "Modules/KolviAnalytics/CoreStats/AdsIdHandler.h"
#include "Modules/KolviAnalytics/CoreStats/PlatformSources.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"

#include <gtest/gtest.h>

#include <optional>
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

        // The shell's advertising answer.
        enum class Advertising
        {
            kNoFramework,
            kIdentifier,
            kNoIdentifier,
        };
        struct AdvertisingShell : NullShellServices
        {
            Advertising answer = Advertising::kNoFramework;
            bool AdvertisingInfo(std::string& id, bool& tracking) override
            {
                // Leaves both outputs untouched, unlike the case below, which succeeds but hands
                // back an empty identifier.
                if (answer == Advertising::kNoFramework)
                    return false;
                id = answer == Advertising::kIdentifier ? "ads-7" : "";
                tracking = answer == Advertising::kIdentifier;
                return true;
            }
        };

        class AnalyticsAdsIdHandler : public ::testing::Test
        {
          protected:
            AdvertisingShell m_Shell;
            // Declared after the shell, so it is destroyed first and never refers to a shell that
            // is gone.
            ScopedService<ShellServices> m_Scoped{&m_Shell};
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
                    // Cleared before asking, because Request answers before it returns; otherwise
                    // the calls would nest without end.
                    again = false;
                    AdsIdHandler::Get().Request(*this);
                }
            }
        };

        TEST_F(AnalyticsAdsIdHandler, AKnownIdentifierIsHeardAtOnce)
        {
            m_Shell.answer = Advertising::kIdentifier;
            AskingAgain listener;
            AdsIdHandler::Get().Request(listener);
            // The second entry comes from the request made inside the first answer. Both end in a
            // space because the error text is empty.
            EXPECT_EQ((std::vector<std::string>{"ads-7 1 ", "ads-7 1 "}), listener.heard);
            EXPECT_EQ(0u, AdsIdHandler::Get().QueuedCount());
        }

        TEST_F(AnalyticsAdsIdHandler, WithoutAnIdentifierTheListenerHearsAnErrorAndNoOneWaits)
        {
            // Without a shell, a device without an advertising framework, a framework without
            // an identifier.
            for (int variant = 0; variant < 3; ++variant)
            {
                // Lives for one pass of the loop, so the missing shell affects only the first
                // variant.
                std::optional<ScopedService<ShellServices>> noShell;
                if (variant == 0)
                    noShell.emplace(nullptr);
                m_Shell.answer = variant == 2 ? Advertising::kNoIdentifier : Advertising::kNoFramework;
                HeardAdsId listener;
                AdsIdHandler::Get().Request(listener);
                ASSERT_EQ(1u, listener.heard.size()) << variant;
                // The leading space follows the empty identifier, and 0 means tracking is reported
                // as off.
                EXPECT_EQ(std::string(" 0 ") + AdsIdHandler::kUnavailable, listener.heard[0]);
                EXPECT_EQ(0u, AdsIdHandler::Get().QueuedCount());
            }
        }
    } // namespace
} // namespace KolviEngine::Analytics
