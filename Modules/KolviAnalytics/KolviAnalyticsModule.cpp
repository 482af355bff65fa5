#include "Modules/KolviAnalytics/KolviAnalyticsModule.h"

#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"
#include "Modules/KolviAnalytics/CoreStats/KolviAnalyticsCore.h"
#include "Modules/KolviAnalytics/RemoteSettingsBindings.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Modules/StaticModules/StaticallyLinkedModules.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <string>

namespace
{
    using namespace KolviEngine::Analytics;

    bool g_AnalyticsModuleInitialized = false;
    AnalyticsSessionService* g_SessionService = nullptr;

    constexpr const char* kAnalyticsImage = "KolviEngine.KolviAnalyticsModule.dll";

    // A static entry point of the module's image, looked up at every call; null before the
    // scripts are loaded (the call is then skipped).
    ScriptingMethodPtr AnalyticsEntryPoint(const char* ns, const char* klass, const char* method, int arguments)
    {
        MonoManager* mono = GetMonoManagerPtr();
        ScriptingClassPtr c = mono != nullptr ? mono->FindClassInAssembly(kAnalyticsImage, ns, klass) : nullptr;
        return c != nullptr ? ScriptingClassFindMethodByName(c, method, arguments) : nullptr;
    }

    void AnnounceSessionToScripts(AnalyticsSessionState state, uint64_t sessionId, uint64_t elapsedMs, bool changed)
    {
        ScriptingMethodPtr method =
            AnalyticsEntryPoint("KolviEngine.Analytics", "AnalyticsSessionInfo", "CallSessionStateChanged", 4);
        if (method == nullptr)
            return;
        ModuleMethodInvocation call(method, "KolviEngine.Analytics.AnalyticsSessionInfo::CallSessionStateChanged");
        call.Arguments().AddEnum(int32_t(state));
        call.Arguments().AddInt64(int64_t(sessionId));
        call.Arguments().AddInt64(int64_t(elapsedMs));
        call.Arguments().AddBoolean(changed);
        call.Invoke();
    }

    // The remote settings' notices (already on the main thread) raised in scripts.
    class ScriptRemoteSettingsNotifier : public RemoteSettingsNotifier
    {
      public:
        void Updated(bool fromServer) override
        {
            if (ScriptingMethodPtr m = AnalyticsEntryPoint("KolviEngine", "RemoteSettings", "RemoteSettingsUpdated", 1))
            {
                ModuleMethodInvocation call(m, "KolviEngine.RemoteSettings::RemoteSettingsUpdated");
                call.Arguments().AddBoolean(fromServer);
                call.Invoke();
            }
        }
        void BeforeFetchFromServer() override
        {
            if (ScriptingMethodPtr m =
                    AnalyticsEntryPoint("KolviEngine", "RemoteSettings", "RemoteSettingsBeforeFetchFromServer", 0))
            {
                ModuleMethodInvocation call(m, "KolviEngine.RemoteSettings::RemoteSettingsBeforeFetchFromServer");
                call.Invoke();
            }
        }
        void UpdateCompleted(bool wasFromServer, bool changed, int32_t serverResponse) override
        {
            if (ScriptingMethodPtr m =
                    AnalyticsEntryPoint("KolviEngine", "RemoteSettings", "RemoteSettingsUpdateCompleted", 3))
            {
                ModuleMethodInvocation call(m, "KolviEngine.RemoteSettings::RemoteSettingsUpdateCompleted");
                call.Arguments().AddBoolean(wasFromServer);
                call.Arguments().AddBoolean(changed);
                call.Arguments().AddInt(serverResponse);
                call.Invoke();
            }
        }
    };
    ScriptRemoteSettingsNotifier g_ScriptNotifier;

    // A native remote configuration object of a script (none is made on this platform yet).
    void RemoteConfigSettings_Internal_Destroy(void* settings)
    {
        delete static_cast<RemoteSettingsRelay*>(settings);
    }

    void RegisterKolviAnalyticsInternalCalls()
    {
        Scripting::RegisterInternalCall("KolviEngine.RemoteConfigSettings::Internal_Destroy",
                                        &RemoteConfigSettings_Internal_Destroy);
        RegisterRemoteSettingsInternalCalls();
    }

    // The player is about to shut down: the session stops as on a quit, while the web
    // requests that drain the dispatcher can still be made (their module goes first).
    void AnalyticsPlayerWillShutdown()
    {
        if (g_SessionService != nullptr)
            g_SessionService->SetState(AnalyticsSessionState::kStopped, SessionChangeReason::kQuit);
    }

    void StepAnalyticsCoreStatsUpdate()
    {
        if (KolviAnalytics* core = KolviAnalytics::Get())
            core->FrameUpdate();
    }

    void CreateAnalytics()
    {
        if (KolviAnalytics::Get() != nullptr)
            return;
        auto* core = new KolviAnalytics();
        KolviAnalytics::SetInstance(core);
        core->Register();
    }

    void DestroyAnalytics()
    {
        KolviAnalytics* core = KolviAnalytics::Get();
        if (core == nullptr)
            return;
        core->Unregister();
        delete core;
        KolviAnalytics::SetInstance(nullptr);
    }
} // namespace

namespace
{
    // The XR layer's events ("xrSubsystemInfo", "xrSubsystemStart", "xrSubsystemStop") reach
    // the analytics core through this sink; the XR layer lives below this library.
    class XRAnalyticsForwarder final : public XRAnalyticsSink
    {
      public:
        void Send(const char* eventName, const std::vector<std::pair<core::string, core::string>>& fields) override
        {
            KolviEngine::Analytics::IAnalytics* analytics = KolviEngine::Analytics::GetIAnalytics();
            if (analytics == nullptr)
                return;
            JSONWrite params;
            for (const auto& field : fields)
            {
                core::string value = field.second;
                params.Transfer(value, field.first.c_str());
            }
            analytics->SendEventWithParamsDefault(eventName, params);
        }
    };
    XRAnalyticsForwarder g_XRAnalyticsForwarder;
} // namespace

namespace KolviAnalyticsModule
{
    void Install()
    {
        SetStaticModuleHooks("KolviAnalytics", &Register, &Initialize, &Cleanup);
        // The player may have run the modules' registration already: the scripts' calls are
        // registered here too (the registry keeps one entry).
        AddInternalCallRegistrar(&RegisterKolviAnalyticsInternalCalls);
    }

    void Register()
    {
        KolviConnectModule::RegisterClasses();
        AddInternalCallRegistrar(&RegisterKolviAnalyticsInternalCalls);
    }

    void Initialize()
    {
        if (g_AnalyticsModuleInitialized)
            return;
        g_AnalyticsModuleInitialized = true;
        // Scripts' objects are filled from the remote configuration through back end 13.
        RegisterConfigTreeReadSerialization();
        AnalyticsSessionService::SetManagedAnnouncer(&AnnounceSessionToScripts);
        SetRemoteSettingsNotifier(&g_ScriptNotifier);
        g_SessionService = new AnalyticsSessionService();
        g_SessionService->SetLegacyUserId(&ReadStoredUserId);
        AnalyticsSessionService::SetInstance(g_SessionService);
        g_SessionService->Start();
        CreateAnalytics();
        SetXRAnalyticsSink(&g_XRAnalyticsForwarder);
        GlobalCallbacks::Get().playerWillShutdown.Register(&AnalyticsPlayerWillShutdown);
        PlayerLoop::SetStepFunction("EarlyUpdate/AnalyticsCoreStatsUpdate", &StepAnalyticsCoreStatsUpdate);
    }

    void Cleanup()
    {
        if (!g_AnalyticsModuleInitialized)
            return;
        g_AnalyticsModuleInitialized = false;
        UnregisterConfigTreeReadSerialization();
        const int index = PlayerLoop::FindStep("EarlyUpdate/AnalyticsCoreStatsUpdate");
        if (PlayerLoop::GetStepFunction(index) == &StepAnalyticsCoreStatsUpdate)
            PlayerLoop::SetStepFunction(index, nullptr);
        GlobalCallbacks::Get().playerWillShutdown.Unregister(&AnalyticsPlayerWillShutdown);
        SetXRAnalyticsSink(nullptr);
        DestroyAnalytics();
        SetRemoteSettingsNotifier(nullptr);
        AnalyticsSessionService::SetManagedAnnouncer(nullptr);
        AnalyticsSessionService::SetInstance(nullptr);
        delete g_SessionService;
        g_SessionService = nullptr;
    }
} // namespace KolviAnalyticsModule
