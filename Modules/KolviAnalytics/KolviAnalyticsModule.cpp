/*
 * Builds the native analytics objects, wires them to the player and takes them down again. Install
 * hands the other three hooks to the static-module table; Initialize sets the receivers of notices
 * before it starts the services that raise them, and Cleanup detaches callbacks and sinks before
 * deleting what they lead to. Session and remote-settings notices flow out through small adapters
 * to the script invokers, while XR events flow in to the analytics core. The state shared by these
 * steps is an initialised flag and the session service pointer.
 */
#include "Modules/KolviAnalytics/KolviAnalyticsModule.h"

#include "Modules/KolviAnalytics/KolviAnalyticsScriptingClasses.h"
#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/KolviAnalytics/ConfigTreeReadManagedFields.h"
#include "Modules/KolviAnalytics/CoreStats/KolviAnalyticsCore.h"
#include "Modules/KolviAnalytics/RemoteSettingsBindings.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Modules/StaticModules/StaticallyLinkedModules.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Modules/JSONSerialize/Public/JSONWrite.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <string>

namespace
{
    using namespace KolviEngine::Analytics;

    // Makes a repeated Initialize or Cleanup harmless. Cleanup clears it, so the module can be
    // initialised again afterwards.
    bool g_AnalyticsModuleInitialized = false;
    // Owned here: created in Initialize, deleted in Cleanup and null outside that span.
    AnalyticsSessionService* g_SessionService = nullptr;

    // The id and the elapsed time become signed 64-bit values for the script call, so an id of
    // 2^63 or more arrives there as a negative number. With no exception slot passed, an exception
    // from the script is logged.
    void AnnounceSessionToScripts(AnalyticsSessionState state, uint64_t sessionId, uint64_t elapsedMs, bool changed)
    {
        InvokeAnalyticsSessionInfoCallSessionStateChanged(int32_t(state), int64_t(sessionId), int64_t(elapsedMs),
                                                          changed);
    }

    // The remote settings' notices (already on the main thread) raised in scripts.
    class ScriptRemoteSettingsNotifier : public RemoteSettingsNotifier
    {
      public:
        void Updated(bool fromServer) override { InvokeRemoteSettingsUpdated(fromServer); }
        void BeforeFetchFromServer() override { InvokeRemoteSettingsBeforeFetchFromServer(); }
        void UpdateCompleted(bool wasFromServer, bool changed, int32_t serverResponse) override
        {
            InvokeRemoteSettingsUpdateCompleted(wasFromServer, changed, serverResponse);
        }
    };
    // A static object, so the pointer given to the remote settings stays valid until Cleanup takes
    // it back.
    ScriptRemoteSettingsNotifier g_ScriptNotifier;

    // A native remote configuration object of a script (none is made on this platform yet).
    void RemoteConfigSettings_Internal_Destroy(void* settings)
    {
        // The void pointer carries no type, so it must come from an object made as
        // RemoteSettingsRelay. Deleting null does nothing.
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
        // Null when the service is not there, in which case there is no session to stop.
        if (g_SessionService != nullptr)
            g_SessionService->SetState(AnalyticsSessionState::kStopped, SessionChangeReason::kQuit);
    }

    void StepAnalyticsCoreStatsUpdate()
    {
        // The core is looked up anew each frame instead of being kept, so the step does nothing
        // while there is none.
        if (KolviAnalytics* core = KolviAnalytics::Get())
            core->FrameUpdate();
    }

    void CreateAnalytics()
    {
        if (KolviAnalytics::Get() != nullptr)
            return;
        auto* core = new KolviAnalytics();
        // Published before Register, so that code reached from there already finds the core
        // through Get.
        KolviAnalytics::SetInstance(core);
        core->Register();
    }

    void DestroyAnalytics()
    {
        KolviAnalytics* core = KolviAnalytics::Get();
        if (core == nullptr)
            return;
        // The instance stays published while the core unregisters and is destroyed, and is cleared
        // only after that, so Get still answers during the shutdown.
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
        // Turns the name and value pairs into the event's JSON parameters: a pair ("id", "head")
        // becomes a member id with the text head. The event is dropped when there is no analytics
        // object.
        void Send(const char* eventName, const std::vector<std::pair<core::string, core::string>>& fields) override
        {
            KolviEngine::Analytics::IAnalytics* analytics = KolviEngine::Analytics::GetIAnalytics();
            if (analytics == nullptr)
                return;
            JSONWrite params;
            for (const auto& field : fields)
            {
                // The pairs are const, so Transfer is given a copy it can take as a modifiable
                // string.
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
        // The class registration of KolviConnect is run from here as well, as part of this
        // module's own.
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
        // The announcer and the notifier are set before anything that can raise a notice exists,
        // so a state change made by Start already reaches scripts.
        AnalyticsSessionService::SetManagedAnnouncer(&AnnounceSessionToScripts);
        SetRemoteSettingsNotifier(&g_ScriptNotifier);
        g_SessionService = new AnalyticsSessionService();
        // The function is handed over, not its result.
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
        // The step is cleared only if it still holds this module's function, so one installed by
        // somebody else in the meantime is left in place.
        if (PlayerLoop::GetStepFunction(index) == &StepAnalyticsCoreStatsUpdate)
            PlayerLoop::SetStepFunction(index, nullptr);
        GlobalCallbacks::Get().playerWillShutdown.Unregister(&AnalyticsPlayerWillShutdown);
        SetXRAnalyticsSink(nullptr);
        // The core goes while the session service and the script notifier are still set, so its
        // shutdown can still use both. They are withdrawn only afterwards.
        DestroyAnalytics();
        SetRemoteSettingsNotifier(nullptr);
        AnalyticsSessionService::SetManagedAnnouncer(nullptr);
        // Withdrawn before the delete, so the instance pointer does not outlive the object.
        AnalyticsSessionService::SetInstance(nullptr);
        delete g_SessionService;
        g_SessionService = nullptr;
    }
} // namespace KolviAnalyticsModule
