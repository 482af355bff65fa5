/*
 * Fills and empties the loop's mouse-event cell from two module hooks. Registration hands both
 * hooks to the ModuleRegistry; once the initialise hook has run, the loop reaches the step, which
 * sends mouse events only while playing and while the build settings ask for them.
 */
#include "Runtime/PlayerLoop/LegacyInputModule.h"

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    bool g_LegacyInputInitialized = false;
    // Not reset by the cleanup hook: cleanup undoes the initialise, not the registration.
    bool g_LegacyInputRegistered = false;

    void SendMouseEventsStep()
    {
        if (LegacyInputSendsMouseEventsThisFrame())
            ManagedSendMouseEvents(1);
    }
} // namespace

bool LegacyInputSendsMouseEventsThisFrame()
{
    if (!IsPlayingThisFrame())
        return false;
    BuildSettings* settings = GetBuildSettingsOrNull();
    return settings != nullptr && settings->usesOnMouseEvents;
}

void LegacyInputModuleInitialize()
{
    // A second initialise before a cleanup leaves the cell as it is.
    if (g_LegacyInputInitialized)
        return;
    g_LegacyInputInitialized = true;
    PlayerLoop::SetStepFunction("PreUpdate/SendMouseEvents", &SendMouseEventsStep);
}

void LegacyInputModuleCleanup()
{
    // Lets a later initialise fill the cell again.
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
