// The analytics module's class table and proxies, in their order: every class and method of
// the module's image is found (the nested tag class by its outer/inner name in the table and
// by its bare name in its proxy, which the runtime's top-level lookup does not resolve), and
// the proxies name each class with its element size.
#include "Modules/KolviAnalytics/KolviAnalyticsScriptingClasses.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <string>

namespace analytics_scripting_classes_tests
{
    constexpr const char* kImage = "KolviEngine.KolviAnalyticsModule.dll";

    TEST_F(ScriptingTest, TheAnalyticsClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        const KolviAnalyticsScriptingClasses& table = GetKolviAnalyticsScriptingClasses();
        const struct
        {
            E::Kind kind;
            const char* ns;
            const char* className;
            const char* method;
            const void* slot;
        } cases[] = {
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
        ASSERT_EQ(count, std::size(cases));
        for (size_t i = 0; i < count; ++i)
        {
            const auto& c = cases[i];
            EXPECT_EQ(entries[i].kind, c.kind) << c.className;
            EXPECT_STREQ(entries[i].ns, c.ns);
            EXPECT_STREQ(entries[i].className, c.className);
            if (c.method == nullptr)
                EXPECT_EQ(entries[i].methodName, nullptr);
            else
                EXPECT_STREQ(entries[i].methodName, c.method);
            // The image has them all.
            EXPECT_NE(c.slot, nullptr) << c.className << " " << (c.method ? c.method : "");
        }
        EXPECT_STREQ(ScriptingClassGetName(table.remoteConfigSettingsHelper_Tag), "Tag");

        const struct
        {
            const char* registration;
            const char* ns;
            const char* name;
            int elementSize;
        } proxyCases[] = {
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
        Scripting::RegisterKolviAnalyticsManagedProxies();
        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        ClearScriptingClasses(common);
        RebuildScriptingClasses(common, 0);
        const Scripting::ModuleClassProxy* proxies = Scripting::GetKolviAnalyticsManagedProxies(&count);
        ASSERT_EQ(count, std::size(proxyCases));
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            EXPECT_STREQ(proxies[i].assemblyFileName, kImage);
            EXPECT_STREQ(proxy.registrationName, proxyCases[i].registration);
            EXPECT_STREQ(proxy.ns, proxyCases[i].ns);
            EXPECT_STREQ(proxy.className, proxyCases[i].name);
            EXPECT_EQ(proxy.elementSize, proxyCases[i].elementSize) << proxyCases[i].name;
            EXPECT_EQ(proxy.klass, LookupScriptingClass(kImage, proxyCases[i].ns, proxyCases[i].name))
                << proxyCases[i].name;
        }
    }
} // namespace analytics_scripting_classes_tests
