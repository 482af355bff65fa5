// The web request module's class table and proxies, in their order: every class and method
// the module's image has is found (the async operation class a sent request hands to
// scripts and the managed redirect resolution among them), and the proxies name each class.
#include "Modules/KolviWebRequest/KolviWebRequestScriptingClasses.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

#include <string>

namespace web_request_scripting_classes_tests
{
    constexpr const char* kImage = "KolviEngine.KolviWebRequestModule.dll";

    TEST_F(ScriptingTest, TheWebRequestClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        const KolviWebRequestScriptingClasses& table = GetKolviWebRequestScriptingClasses();
        const struct
        {
            E::Kind kind;
            const char* ns;
            const char* className;
            const char* method;
            const void* slot;
        } cases[] = {
            {E::kMethodLogged, "KolviEngine.Networking", "CertificateHandler", "ValidateCertificateNative",
             table.certificateHandler_ValidateCertificateNative},
            {E::kMethodQuiet, "KolviEngine.Networking", "DownloadHandler", "ReceiveData",
             table.downloadHandler_ReceiveData},
            {E::kMethodQuiet, "KolviEngine.Networking", "DownloadHandler", "GetProgress",
             table.downloadHandler_GetProgress},
            {E::kMethodQuiet, "KolviEngine.Networking", "DownloadHandler", "CompleteContent",
             table.downloadHandler_CompleteContent},
            {E::kMethodQuiet, "KolviEngine.Networking", "DownloadHandler", "ReceiveContentLengthHeader",
             table.downloadHandler_ReceiveContentLengthHeader},
            {E::kClassQuiet, "KolviEngine.Networking", "KolviWebRequestAsyncOperation", nullptr,
             table.kolviWebRequestAsyncOperation},
            {E::kMethodLogged, "KolviEngineInternal", "WebRequestUtils", "RedirectTo",
             table.webRequestUtils_RedirectTo},
        };
        size_t count = 0;
        const ScriptingClassTableEntry* entries = GetKolviWebRequestScriptingClassEntries(&count);
        ASSERT_EQ(count, std::size(cases));
        for (size_t i = 0; i < count; ++i)
        {
            const auto& c = cases[i];
            EXPECT_EQ(entries[i].kind, c.kind) << c.className;
            EXPECT_STREQ(entries[i].ns, c.ns);
            EXPECT_STREQ(entries[i].className, c.className);
            if (c.method == nullptr)
            {
                EXPECT_EQ(entries[i].methodName, nullptr);
                EXPECT_EQ(c.slot, LookupScriptingClass(kImage, c.ns, c.className)) << c.className;
            }
            else
            {
                EXPECT_STREQ(entries[i].methodName, c.method);
                EXPECT_EQ(c.slot, LookupScriptingMethod(kImage, c.ns, c.className, c.method)) << c.method;
            }
        }
        // What the engine calls or makes is there.
        EXPECT_NE(table.kolviWebRequestAsyncOperation, nullptr);
        EXPECT_NE(table.webRequestUtils_RedirectTo, nullptr);
        EXPECT_NE(table.certificateHandler_ValidateCertificateNative, nullptr);

        const struct
        {
            const char* registration;
            const char* ns;
            const char* name;
        } proxyCases[] = {
            {"::Scripting::KolviEngine::Networking::CertificateHandlerProxy", "KolviEngine.Networking",
             "CertificateHandler"},
            {"::Scripting::KolviEngine::Networking::DownloadHandlerProxy", "KolviEngine.Networking", "DownloadHandler"},
            {"::Scripting::KolviEngine::Networking::KolviWebRequestAsyncOperationProxy", "KolviEngine.Networking",
             "KolviWebRequestAsyncOperation"},
            {"::Scripting::KolviEngineInternal::WebRequestUtilsProxy", "KolviEngineInternal", "WebRequestUtils"},
        };
        // The proxies are filled by the rebuild pass (the start-up node links them in first).
        Scripting::RegisterKolviWebRequestManagedProxies();
        CommonScriptingClasses& common = *GetCommonScriptingClasses();
        ClearScriptingClasses(common);
        RebuildScriptingClasses(common, 0);
        const Scripting::ModuleClassProxy* proxies = Scripting::GetKolviWebRequestManagedProxies(&count);
        ASSERT_EQ(count, std::size(proxyCases));
        for (size_t i = 0; i < count; ++i)
        {
            const Scripting::ManagedClassProxy& proxy = proxies[i].proxy;
            EXPECT_STREQ(proxies[i].assemblyFileName, kImage);
            EXPECT_STREQ(proxy.registrationName, proxyCases[i].registration);
            EXPECT_STREQ(proxy.ns, proxyCases[i].ns);
            EXPECT_STREQ(proxy.className, proxyCases[i].name);
            EXPECT_EQ(proxy.elementSize, int(sizeof(void*))) << proxyCases[i].name;
            EXPECT_NE(proxy.klass, nullptr) << proxyCases[i].name;
        }
    }
} // namespace web_request_scripting_classes_tests
