/*
 * Gives native code its way into the analytics module's managed classes. One table maps assembly,
 * namespace and names to class and method pointers, and the Invoke functions take a method from
 * it, pack the arguments in order and call the script. They share one gate that drops the notice
 * silently when scripts or the assembly are not loaded. Apart from that, a static registrar puts
 * the class proxies into the proxy registry at start-up.
 */
#include "Modules/KolviAnalytics/KolviAnalyticsScriptingClasses.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace KolviAnalyticsTables
{
    typedef ScriptingClassTableEntry E;
    constexpr const char* kAnalyticsNs = "KolviEngine.Analytics";
    constexpr const char* kEngineNs = "KolviEngine";
    constexpr const char* kAssembly = "KolviEngine.KolviAnalyticsModule.dll";

    struct KolviAnalyticsSpec
    {
        using Table = KolviAnalyticsScriptingClasses;
        // The namespace is spelled out because the bare name would mean the member being declared.
        static constexpr const char* kAssembly = KolviAnalyticsTables::kAssembly;
        // The rows stand in the order of the members of KolviAnalyticsScriptingClasses, nine of
        // each. A row does not name its member, so insert, remove or move entries in both places
        // together. Class rows have a null method name; method rows name the class first and then
        // the method. A nested class is written with a slash.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassLogged, kAnalyticsNs, "AnalyticsSessionInfo", nullptr},
            {E::kMethodLogged, kAnalyticsNs, "AnalyticsSessionInfo", "CallSessionStateChanged"},
            {E::kClassLogged, kAnalyticsNs, "AnalyticsSessionState", nullptr},
            {E::kClassLogged, kAnalyticsNs, "ContinuousEvent", nullptr},
            {E::kMethodLogged, kEngineNs, "RemoteConfigSettings", "RemoteConfigSettingsUpdated"},
            {E::kClassLogged, kEngineNs, "RemoteConfigSettingsHelper/Tag", nullptr},
            {E::kMethodLogged, kEngineNs, "RemoteSettings", "RemoteSettingsBeforeFetchFromServer"},
            {E::kMethodLogged, kEngineNs, "RemoteSettings", "RemoteSettingsUpdateCompleted"},
            {E::kMethodLogged, kEngineNs, "RemoteSettings", "RemoteSettingsUpdated"},
        };
    };
    using KolviAnalyticsTable = ModuleScriptingClassTable<KolviAnalyticsSpec>;

    // The table's method, or null without a word where there is nothing to tell: no scripts
    // run, or the bundle's scripts leave the module's image out (a missing method of a loaded
    // image is still told, once, by the invocation).
    ScriptingMethodPtr NoticeMethod(ScriptingMethodPtr KolviAnalyticsScriptingClasses::*slot, bool& skip)
    {
        // Two kinds of null are kept apart: with skip true the caller returns silently, with skip
        // false a null method goes on to the invocation, which reports it.
        const ScriptingManager* manager = GetScriptingManagerPtr();
        // The manager is tested for null before it is asked for the assembly, so the order of
        // these conditions matters.
        skip = GetMonoManagerPtr() == nullptr || manager == nullptr || !manager->HasAssembly(kAssembly);
        // Only the chosen branch is evaluated, so the table is not touched, and not built, while
        // there are no scripts to look up. The slot is a pointer to member, which lets one
        // function serve every notice.
        return skip ? nullptr : KolviAnalyticsTable::Get().*slot;
    }
} // namespace KolviAnalyticsTables

const KolviAnalyticsScriptingClasses& GetKolviAnalyticsScriptingClasses()
{
    return KolviAnalyticsTables::KolviAnalyticsTable::Get();
}

// Count and rows come from the same specification, so they agree. The count pointer is written
// without a test and must not be null.
const ScriptingClassTableEntry* GetKolviAnalyticsScriptingClassEntries(size_t* count)
{
    *count = KolviAnalyticsTables::KolviAnalyticsTable::kCount;
    return KolviAnalyticsTables::KolviAnalyticsSpec::kEntries;
}

void InvokeAnalyticsSessionInfoCallSessionStateChanged(int32_t sessionState, int64_t sessionId,
                                                       int64_t sessionElapsedTime, bool sessionChanged,
                                                       ScriptingExceptionPtr* exception)
{
    bool skip = false;
    ScriptingMethodPtr method = KolviAnalyticsTables::NoticeMethod(
        &KolviAnalyticsScriptingClasses::analyticsSessionInfo_CallSessionStateChanged, skip);
    if (skip)
        return;
    // The text names the method for messages, which matters when the method pointer is null.
    ModuleMethodInvocation call(method, "KolviEngine.Analytics.AnalyticsSessionInfo::CallSessionStateChanged");
    // Arguments are added by position, so the order has to match the managed method: state, id,
    // elapsed time, changed. The state travels as the integer value of its enum.
    call.Arguments().AddEnum(sessionState);
    call.Arguments().AddInt64(sessionId);
    call.Arguments().AddInt64(sessionElapsedTime);
    call.Arguments().AddBoolean(sessionChanged);
    call.Invoke(exception);
}

void InvokeRemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception)
{
    bool skip = false;
    ScriptingMethodPtr method = KolviAnalyticsTables::NoticeMethod(
        &KolviAnalyticsScriptingClasses::remoteSettings_RemoteSettingsBeforeFetchFromServer, skip);
    if (skip)
        return;
    ModuleMethodInvocation call(method, "KolviEngine.RemoteSettings::RemoteSettingsBeforeFetchFromServer");
    // The managed method takes no arguments, so the call is made with an empty list.
    call.Invoke(exception);
}

void InvokeRemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                         ScriptingExceptionPtr* exception)
{
    bool skip = false;
    ScriptingMethodPtr method = KolviAnalyticsTables::NoticeMethod(
        &KolviAnalyticsScriptingClasses::remoteSettings_RemoteSettingsUpdateCompleted, skip);
    if (skip)
        return;
    ModuleMethodInvocation call(method, "KolviEngine.RemoteSettings::RemoteSettingsUpdateCompleted");
    // Two booleans stand side by side, so swapping them would still compile and hand scripts the
    // wrong meaning.
    call.Arguments().AddBoolean(wasLastUpdatedFromServer);
    call.Arguments().AddBoolean(settingsChanged);
    call.Arguments().AddInt(serverResponse);
    call.Invoke(exception);
}

void InvokeRemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception)
{
    bool skip = false;
    ScriptingMethodPtr method =
        KolviAnalyticsTables::NoticeMethod(&KolviAnalyticsScriptingClasses::remoteSettings_RemoteSettingsUpdated, skip);
    if (skip)
        return;
    // A null method gets this far only when the assembly is loaded but lacks the method.
    ModuleMethodInvocation call(method, "KolviEngine.RemoteSettings::RemoteSettingsUpdated");
    call.Arguments().AddBoolean(wasLastUpdatedFromServer);
    call.Invoke(exception);
}

namespace Scripting
{
    // Named: unity batches share one translation unit with the other proxies.
    namespace KolviAnalyticsProxies
    {
        constexpr const char kAnalytics[] = "KolviEngine.KolviAnalyticsModule.dll";
        // Reference classes have one pointer per element: 8 bytes in a 64-bit process, 4 in a
        // 32-bit one.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

        // The nested tag class is looked up by its bare name in the empty namespace.
        // clang-format off
        ModuleClassProxy g_AnalyticsProxies[] = {
            {kAnalytics, {"::Scripting::KolviEngine::Analytics::AnalyticsSessionInfoProxy", "KolviEngine.Analytics", "AnalyticsSessionInfo", kRef, nullptr, {}}},
            {kAnalytics, {"::Scripting::KolviEngine::Analytics::AnalyticsSessionStateProxy", "KolviEngine.Analytics", "AnalyticsSessionState", kValue, nullptr, {}}},
            {kAnalytics, {"::Scripting::KolviEngine::Analytics::ContinuousEventProxy", "KolviEngine.Analytics", "ContinuousEvent", kRef, nullptr, {}}},
            {kAnalytics, {"::Scripting::KolviEngine::RemoteConfigSettingsProxy", "KolviEngine", "RemoteConfigSettings", kRef, nullptr, {}}},
            {kAnalytics, {"::Scripting::KolviEngine::RemoteSettingsProxy", "KolviEngine", "RemoteSettings", kRef, nullptr, {}}},
            {kAnalytics, {"::Scripting::KolviEngine::RemoteConfigSettingsHelper::TagProxy", "", "Tag", kValue, nullptr, {}}},
        };
        // clang-format on

        bool g_AnalyticsProxiesRegistered = false;
        // Adapts the registration to the callback's signature; the argument is not used.
        void RegisterAnalyticsProxyNode(void*)
        {
            RegisterKolviAnalyticsManagedProxies();
        }
        // Declared before the registrar below, whose constructor passes it on. It has static
        // storage because it has to stay in place for as long as it is linked.
        RuntimeInitializeAndCleanupNode g_AnalyticsProxyNode;
        // The constructor runs during static initialisation, so the proxies get registered without
        // a call from the module's hooks. It only enters the node; the registration itself waits
        // for the start-up pass.
        struct AnalyticsProxyNodeRegistrar
        {
            AnalyticsProxyNodeRegistrar()
            {
                RegisterRuntimeInitializeAndCleanup(g_AnalyticsProxyNode, &RegisterAnalyticsProxyNode, nullptr, 0);
            }
        } g_AnalyticsProxyNodeRegistrar;
    } // namespace KolviAnalyticsProxies

    // The count is worked out from the array's size, so a new row is counted without a further
    // change; with the present rows it is 6.
    ModuleClassProxy* GetKolviAnalyticsManagedProxies(size_t* count)
    {
        *count =
            sizeof(KolviAnalyticsProxies::g_AnalyticsProxies) / sizeof(KolviAnalyticsProxies::g_AnalyticsProxies[0]);
        return KolviAnalyticsProxies::g_AnalyticsProxies;
    }

    void RegisterKolviAnalyticsManagedProxies()
    {
        // The function can be called directly as well as by the start-up node. The flag keeps the
        // same proxy objects from being linked into the registry twice.
        if (KolviAnalyticsProxies::g_AnalyticsProxiesRegistered)
            return;
        // The registry has to exist before proxies can join it.
        CreateManagedProxyRegistry();
        KolviAnalyticsProxies::g_AnalyticsProxiesRegistered = true;
        // The array is a template argument, which requires an object with static storage and a
        // fixed address; a local array would not do.
        RegisterModuleClassProxies<KolviAnalyticsProxies::g_AnalyticsProxies>();
    }
} // namespace Scripting
