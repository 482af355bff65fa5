// The web request module's class table and proxies, in their order: every class and method
// the module's image has is found (the async operation class a sent request hands to
// scripts and the managed redirect resolution among them), and the proxies name each class.
#include "Modules/KolviWebRequest/KolviWebRequestScriptingClasses.h"
#include "Runtime/Scripting/Tests/ScriptingClassTableChecks.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <gtest/gtest.h>

namespace web_request_scripting_classes_tests
{
    constexpr const char* kImage = "KolviEngine.KolviWebRequestModule.dll";

    TEST_F(ScriptingTest, TheWebRequestClassTableAndProxiesNameTheModulesClasses)
    {
        typedef ScriptingClassTableEntry E;
        const KolviWebRequestScriptingClasses& table = GetKolviWebRequestScriptingClasses();
        const std::vector<ExpectedClassTableEntry> cases = {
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
        ExpectClassTableEntries(entries, count, kImage, cases);
        // What the engine calls or makes is there.
        EXPECT_NE(table.kolviWebRequestAsyncOperation, nullptr);
        EXPECT_NE(table.webRequestUtils_RedirectTo, nullptr);
        EXPECT_NE(table.certificateHandler_ValidateCertificateNative, nullptr);

        const int pointer = int(sizeof(void*));
        const std::vector<ExpectedManagedProxy> proxyCases = {
            {"::Scripting::KolviEngine::Networking::CertificateHandlerProxy", "KolviEngine.Networking",
             "CertificateHandler", pointer},
            {"::Scripting::KolviEngine::Networking::DownloadHandlerProxy", "KolviEngine.Networking", "DownloadHandler",
             pointer},
            {"::Scripting::KolviEngine::Networking::KolviWebRequestAsyncOperationProxy", "KolviEngine.Networking",
             "KolviWebRequestAsyncOperation", pointer},
            {"::Scripting::KolviEngineInternal::WebRequestUtilsProxy", "KolviEngineInternal", "WebRequestUtils",
             pointer},
        };
        // The proxies are filled by the rebuild pass (the start-up node links them in first).
        RebuildScriptingClassesWithProxies(&Scripting::RegisterKolviWebRequestManagedProxies);
        const Scripting::ModuleClassProxy* proxies = Scripting::GetKolviWebRequestManagedProxies(&count);
        ExpectManagedProxies(proxies, count, kImage, proxyCases);
        for (size_t i = 0; i < count; ++i)
            EXPECT_NE(proxies[i].proxy.klass, nullptr) << proxies[i].proxy.className;
    }
} // namespace web_request_scripting_classes_tests
