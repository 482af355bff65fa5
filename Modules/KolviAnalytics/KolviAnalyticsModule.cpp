#include "Modules/KolviAnalytics/KolviAnalyticsModule.h"

#include "Modules/KolviAnalytics/CoreStats/AnalyticsSessionService.h"
#include "Modules/KolviAnalytics/CoreStats/KolviAnalyticsCore.h"
#include "Modules/KolviConnect/KolviConnectSettings.h"
#include "Runtime/Core/Modules/StaticallyLinkedModules.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    using namespace KolviEngine::Analytics;

    bool g_AnalyticsModuleInitialized = false;
    AnalyticsSessionService* g_SessionService = nullptr;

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

namespace KolviAnalyticsModule
{
    void Install()
    {
        SetStaticModuleHooks("KolviAnalytics", &Register, &Initialize, &Cleanup);
    }

    void Register()
    {
        KolviConnectModule::RegisterClasses();
    }

    void Initialize()
    {
        if (g_AnalyticsModuleInitialized)
            return;
        g_AnalyticsModuleInitialized = true;
        g_SessionService = new AnalyticsSessionService();
        g_SessionService->SetLegacyUserId(&ReadStoredUserId);
        AnalyticsSessionService::SetInstance(g_SessionService);
        g_SessionService->Start();
        CreateAnalytics();
        PlayerLoop::SetStepFunction("EarlyUpdate/AnalyticsCoreStatsUpdate", &StepAnalyticsCoreStatsUpdate);
    }

    void Cleanup()
    {
        if (!g_AnalyticsModuleInitialized)
            return;
        g_AnalyticsModuleInitialized = false;
        const int index = PlayerLoop::FindStep("EarlyUpdate/AnalyticsCoreStatsUpdate");
        if (PlayerLoop::GetStepFunction(index) == &StepAnalyticsCoreStatsUpdate)
            PlayerLoop::SetStepFunction(index, nullptr);
        DestroyAnalytics();
        AnalyticsSessionService::SetInstance(nullptr);
        delete g_SessionService;
        g_SessionService = nullptr;
    }
} // namespace KolviAnalyticsModule
