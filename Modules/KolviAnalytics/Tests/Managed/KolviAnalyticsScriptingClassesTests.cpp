// The analytics module's class table and proxies, in their order: every class and method of
// the module's image is found (the nested tag class by its outer/inner name in the table and
// by its bare name in its proxy, which the runtime's top-level lookup does not resolve), and
// the proxies name each class with its element size.
#include "Modules/KolviAnalytics/KolviAnalyticsScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingClassTableChecks.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

namespace analytics_scripting_classes_tests
{
    constexpr const char* kImage = "KolviEngine.KolviAnalyticsModule.dll";

    TEST_F(ScriptingTest, TheAnalyticsClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        const KolviAnalyticsScriptingClasses& table = GetKolviAnalyticsScriptingClasses();
        const std::vector<ExpectedClassTableEntry> cases = {
            {E::kClassLogged, "KolviEngine.Analytics", "AnalyticsSessionInfo", nullptr, table.analyticsSessionInfo},
            {E::kMethodLogged, "KolviEngine.Analytics", "AnalyticsSessionInfo", "CallSessionStateChanged",
             table.analyticsSessionInfo_CallSessionStateChanged},
            {E::kClassLogged, "KolviEngine.Analytics", "AnalyticsSessionState", nullptr, table.analyticsSessionState},
            {E::kClassLogged, "KolviEngine.Analytics", "ContinuousEvent", nullptr, table.continuousEvent},
            {E::kMethodLogged, "KolviEngine", "RemoteConfigSettings", "RemoteConfigSettingsUpdated",
             table.remoteConfigSettings_RemoteConfigSettingsUpdated},
            {E::kClassLogged, "KolviEngine", "RemoteConfigSettingsHelper/Tag", nullptr,
             table.remoteConfigSettingsHelper_Tag},
            {E::kMethodLogged, "KolviEngine", "RemoteSettings", "RemoteSettingsBeforeFetchFromServer",
             table.remoteSettings_RemoteSettingsBeforeFetchFromServer},
            {E::kMethodLogged, "KolviEngine", "RemoteSettings", "RemoteSettingsUpdateCompleted",
             table.remoteSettings_RemoteSettingsUpdateCompleted},
            {E::kMethodLogged, "KolviEngine", "RemoteSettings", "RemoteSettingsUpdated",
             table.remoteSettings_RemoteSettingsUpdated},
        };
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetKolviAnalyticsScriptingClassEntries(&count);
        ExpectClassTableEntries(entries, count, kImage, cases);
        // The image has them all.
        for (const ExpectedClassTableEntry& c : cases)
            EXPECT_NE(c.slot, nullptr) << c.className << " " << (c.methodName ? c.methodName : "");
        EXPECT_STREQ(ScriptingClassGetName(table.remoteConfigSettingsHelper_Tag), "Tag");

        const std::vector<ExpectedManagedProxy> proxyCases = {
            {"::Scripting::KolviEngine::Analytics::AnalyticsSessionInfoProxy", "KolviEngine.Analytics",
             "AnalyticsSessionInfo", int(sizeof(void*))},
            {"::Scripting::KolviEngine::Analytics::AnalyticsSessionStateProxy", "KolviEngine.Analytics",
             "AnalyticsSessionState", 1},
            {"::Scripting::KolviEngine::Analytics::ContinuousEventProxy", "KolviEngine.Analytics", "ContinuousEvent",
             int(sizeof(void*))},
            {"::Scripting::KolviEngine::RemoteConfigSettingsProxy", "KolviEngine", "RemoteConfigSettings",
             int(sizeof(void*))},
            {"::Scripting::KolviEngine::RemoteSettingsProxy", "KolviEngine", "RemoteSettings", int(sizeof(void*))},
            {"::Scripting::KolviEngine::RemoteConfigSettingsHelper::TagProxy", "", "Tag", 1},
        };
        // The proxies are filled by the rebuild pass (the start-up node links them in first).
        RebuildScriptingClassesWithProxies(&Scripting::RegisterKolviAnalyticsManagedProxies);
        const Scripting::ModuleClassProxy* proxies = Scripting::GetKolviAnalyticsManagedProxies(&count);
        ExpectManagedProxies(proxies, count, kImage, proxyCases);
    }
} // namespace analytics_scripting_classes_tests
