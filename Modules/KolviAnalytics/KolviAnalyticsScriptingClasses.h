#pragma once
// The analytics module's table of managed classes and methods
// ("KolviEngine.KolviAnalyticsModule.dll"): the session notice and the remote settings'
// notices the native side raises in scripts, and the classes the module's managed side
// names. Built on first use, then kept by the class-table passes; every entry is logged
// when missing. The module's six class proxies join the proxy registry at start-up.
// Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

struct ScriptingClassTableEntry;

struct KolviAnalyticsScriptingClasses
{
    ScriptingClassPtr analyticsSessionInfo;
    ScriptingMethodPtr analyticsSessionInfo_CallSessionStateChanged;
    ScriptingClassPtr analyticsSessionState;
    ScriptingClassPtr continuousEvent;
    ScriptingMethodPtr remoteConfigSettings_RemoteConfigSettingsUpdated;
    ScriptingClassPtr remoteConfigSettingsHelper_Tag;
    ScriptingMethodPtr remoteSettings_RemoteSettingsBeforeFetchFromServer;
    ScriptingMethodPtr remoteSettings_RemoteSettingsUpdateCompleted;
    ScriptingMethodPtr remoteSettings_RemoteSettingsUpdated;
};

const KolviAnalyticsScriptingClasses& GetKolviAnalyticsScriptingClasses();
const ScriptingClassTableEntry* GetKolviAnalyticsScriptingClassEntries(size_t* count);

// The static managed notices, each skipped when its method is missing; an exception is
// logged when no slot is given, else stored there unlogged.
void InvokeAnalyticsSessionInfoCallSessionStateChanged(int32_t sessionState, int64_t sessionId,
                                                       int64_t sessionElapsedTime, bool sessionChanged,
                                                       ScriptingExceptionPtr* exception = nullptr);
void InvokeRemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception = nullptr);
void InvokeRemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                         ScriptingExceptionPtr* exception = nullptr);
void InvokeRemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception = nullptr);

namespace Scripting
{
    struct ModuleClassProxy;
    // The proxies in registry order; linked into the registry by the start-up node of order 0.
    ModuleClassProxy* GetKolviAnalyticsManagedProxies(size_t* count);
    void RegisterKolviAnalyticsManagedProxies();
} // namespace Scripting
