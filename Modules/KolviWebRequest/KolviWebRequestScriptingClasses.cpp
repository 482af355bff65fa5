#include "Modules/KolviWebRequest/KolviWebRequestScriptingClasses.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

namespace KolviWebRequestTables
{
    typedef ScriptingClassTableEntry E;
    constexpr const char* kNetworkingNs = "KolviEngine.Networking";

    struct KolviWebRequestSpec
    {
        using Table = KolviWebRequestScriptingClasses;
        static constexpr const char* kAssembly = "KolviEngine.KolviWebRequestModule.dll";
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kMethodLogged, kNetworkingNs, "CertificateHandler", "ValidateCertificateNative"},
            {E::kMethodQuiet, kNetworkingNs, "DownloadHandler", "ReceiveData"},
            {E::kMethodQuiet, kNetworkingNs, "DownloadHandler", "GetProgress"},
            {E::kMethodQuiet, kNetworkingNs, "DownloadHandler", "CompleteContent"},
            {E::kMethodQuiet, kNetworkingNs, "DownloadHandler", "ReceiveContentLengthHeader"},
            {E::kClassQuiet, kNetworkingNs, "KolviWebRequestAsyncOperation", nullptr},
            {E::kMethodLogged, "KolviEngineInternal", "WebRequestUtils", "RedirectTo"},
        };
    };
    using KolviWebRequestTable = ModuleScriptingClassTable<KolviWebRequestSpec>;
} // namespace KolviWebRequestTables

const KolviWebRequestScriptingClasses& GetKolviWebRequestScriptingClasses()
{
    return KolviWebRequestTables::KolviWebRequestTable::Get();
}

const ScriptingClassTableEntry* GetKolviWebRequestScriptingClassEntries(size_t* count)
{
    *count = KolviWebRequestTables::KolviWebRequestTable::kCount;
    return KolviWebRequestTables::KolviWebRequestSpec::kEntries;
}

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace KolviWebRequestProxies
    {
        constexpr const char kWebRequest[] = "KolviEngine.KolviWebRequestModule.dll";
        constexpr int kRef = int(sizeof(void*));

        // clang-format off
        ModuleClassProxy g_WebRequestProxies[] = {
            {kWebRequest, {"::Scripting::KolviEngine::Networking::CertificateHandlerProxy", "KolviEngine.Networking", "CertificateHandler", kRef, nullptr, {}}},
            {kWebRequest, {"::Scripting::KolviEngine::Networking::DownloadHandlerProxy", "KolviEngine.Networking", "DownloadHandler", kRef, nullptr, {}}},
            {kWebRequest, {"::Scripting::KolviEngine::Networking::KolviWebRequestAsyncOperationProxy", "KolviEngine.Networking", "KolviWebRequestAsyncOperation", kRef, nullptr, {}}},
            {kWebRequest, {"::Scripting::KolviEngineInternal::WebRequestUtilsProxy", "KolviEngineInternal", "WebRequestUtils", kRef, nullptr, {}}},
        };
        // clang-format on

        bool g_WebRequestProxiesRegistered = false;
        void RegisterWebRequestProxyNode(void*)
        {
            RegisterKolviWebRequestManagedProxies();
        }
        RuntimeInitializeAndCleanupNode g_WebRequestProxyNode;
        struct WebRequestProxyNodeRegistrar
        {
            WebRequestProxyNodeRegistrar()
            {
                RegisterRuntimeInitializeAndCleanup(g_WebRequestProxyNode, &RegisterWebRequestProxyNode, nullptr, 0);
            }
        } g_WebRequestProxyNodeRegistrar;
    } // namespace KolviWebRequestProxies

    ModuleClassProxy* GetKolviWebRequestManagedProxies(size_t* count)
    {
        *count = sizeof(KolviWebRequestProxies::g_WebRequestProxies) /
                 sizeof(KolviWebRequestProxies::g_WebRequestProxies[0]);
        return KolviWebRequestProxies::g_WebRequestProxies;
    }

    void RegisterKolviWebRequestManagedProxies()
    {
        if (KolviWebRequestProxies::g_WebRequestProxiesRegistered)
            return;
        CreateManagedProxyRegistry();
        KolviWebRequestProxies::g_WebRequestProxiesRegistered = true;
        RegisterModuleClassProxies<KolviWebRequestProxies::g_WebRequestProxies>();
    }
} // namespace Scripting
