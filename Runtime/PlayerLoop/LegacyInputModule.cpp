#include "Runtime/PlayerLoop/LegacyInputModule.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerServiceSeams.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    bool g_LegacyInputInitialized = false;
    bool g_LegacyInputRegistered = false;

    void SendMouseEventsStep()
    {
        if (!IsPlayingThisFrame())
            return;
        BuildSettings* settings = GetBuildSettingsOrNull();
        if (settings == nullptr || !settings->usesOnMouseEvents)
            return;
        void (*send)(int) = GetPlayerServiceSeams().managedSendMouseEvents;
        if (send != nullptr)
            send(1);
    }
} // namespace

void LegacyInputModuleInitialize()
{
    if (g_LegacyInputInitialized)
        return;
    g_LegacyInputInitialized = true;
    PlayerLoop::SetStepFunction("PreUpdate/SendMouseEvents", &SendMouseEventsStep);
}

void LegacyInputModuleCleanup()
{
    g_LegacyInputInitialized = false;
    PlayerLoop::SetStepFunction("PreUpdate/SendMouseEvents", nullptr);
}

void RegisterLegacyInputModule()
{
    if (g_LegacyInputRegistered)
        return;
    g_LegacyInputRegistered = true;
    ModuleRecord record;
    record.name = "InputLegacy";
    ModuleRegistry& registry = ModuleRegistry::Get();
    registry.AddModule(record);
    registry.initializeModules.Register(&LegacyInputModuleInitialize);
    registry.cleanupModules.Register(&LegacyInputModuleCleanup);
}
