/*
 * Checks the connect settings in memory: defaults, what Reset restores and keeps, the link between
 * purchasing and analytics, and the search for a stored user id. The fixture installs a fresh
 * settings object in the manager context, because the linked setters find each other there. The
 * user id cases need no manager and run without the fixture.
 */
#include "Modules/KolviConnect/KolviConnectSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"

#include <gtest/gtest.h>

namespace
{
    class KolviConnect : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            KolviConnectModule::RegisterClasses();
            // Whatever held the slot before is remembered, so that other tests in the same process
            // get it back.
            m_Previous = GetManagerFromContext(kKolviConnectSettings);
            m_Settings = Object::Produce<KolviConnectSettings>();
            m_Settings->Reset();
            SetManagerInContext(kKolviConnectSettings, m_Settings);
        }
        void TearDown() override
        {
            // The slot is restored before the object is freed, so the context never points at a
            // destroyed manager.
            SetManagerInContext(kKolviConnectSettings, m_Previous);
            Object::DestroyAndFree(m_Settings);
        }
        Object* m_Previous = nullptr;
        KolviConnectSettings* m_Settings = nullptr;
    };

    TEST_F(KolviConnect, DefaultsAndResetKeepingTheUrls)
    {
        KolviConnectSettings& s = *m_Settings;
        EXPECT_FALSE(s.m_Enabled);
        EXPECT_TRUE(s.m_KolviAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(s.m_KolviAdsSettings.m_InitializeOnStartup);
        EXPECT_EQ(s.m_CrashReportingSettings.m_LogBufferSize, 10u);
        ASSERT_EQ(s.blocks.size(), 5u);
        for (BaseConnectSettings* block : s.blocks)
            EXPECT_EQ(block->m_Owner, &s);

        // Values are moved off their defaults first, so that the checks after Reset can tell a
        // restored field from one never touched.
        s.m_Enabled = s.m_TestMode = true;
        s.m_TestInitMode = 2;
        s.m_ConfigUrl = "https://localhost/config";
        s.m_EventUrl = "https://localhost/events";
        s.m_EventOldUrl = "https://localhost/old";
        s.m_CrashReportingSettings.m_EventUrl = "https://localhost/crash";
        s.m_KolviAnalyticsSettings.m_InitializeOnStartup = false;
        s.m_KolviAdsSettings.m_GameId = "g";
        s.Reset();
        EXPECT_FALSE(s.m_Enabled);
        EXPECT_FALSE(s.m_TestMode);
        EXPECT_EQ(s.m_TestInitMode, 0);
        EXPECT_TRUE(s.m_KolviAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(s.m_KolviAdsSettings.m_GameId.empty());
        EXPECT_EQ(s.m_ConfigUrl, "https://localhost/config");
        EXPECT_EQ(s.m_EventUrl, "https://localhost/events");
        EXPECT_EQ(s.m_EventOldUrl, "https://localhost/old");
        // The block's own Reset has run by now, and it too keeps its URL.
        EXPECT_EQ(s.m_CrashReportingSettings.m_EventUrl, "https://localhost/crash");
    }

    TEST_F(KolviConnect, PurchasingNeverStaysOnWithAnalyticsOff)
    {
        KolviConnectSettings& s = *m_Settings;
        s.m_KolviPurchasingSettings.SetEnabled(true);
        // Only purchasing was switched on; analytics followed through the context.
        EXPECT_TRUE(s.m_KolviAnalyticsSettings.m_Enabled);
        s.m_KolviAnalyticsSettings.SetEnabled(false);
        EXPECT_FALSE(s.m_KolviPurchasingSettings.m_Enabled);
        s.m_KolviAnalyticsSettings.SetEnabled(true);
        // Purchasing was switched off along with analytics, and it does not return when analytics
        // does.
        EXPECT_FALSE(s.m_KolviPurchasingSettings.m_Enabled);
        // The direct form links nothing.
        s.m_KolviAnalyticsSettings.SetEnabledDirect(false);
        s.m_KolviPurchasingSettings.SetEnabledDirect(true);
        // Purchasing on with analytics off is a state the linked setters do not leave behind;
        // SetEnabledDirect can produce it because it calls the base version and skips the
        // override.
        EXPECT_FALSE(s.m_KolviAnalyticsSettings.m_Enabled);
    }

    TEST(KolviConnectUserId, StoredUserIdTable)
    {
        // The third case has no closing quote after the id, so nothing is returned for it.
        struct Case
        {
            const char* text;
            const char* id;
        } cases[] = {
            {"{\"userid\":\"abc\",\"x\":1}", "abc"},
            {"{\"x\":1}", ""},
            {"{\"userid\":\"abc", ""},
            {"{\"userid\":\"\"}", ""},
            {"", ""},
        };
        for (const Case& c : cases)
            EXPECT_EQ(FindStoredUserId(c.text), c.id) << c.text;
    }

} // namespace
