// The engine's calls into the managed Application, synchronization-context and
// mouse-event classes, installed in the player's seams while the managed runtime runs.
#include "Runtime/Export/ExportBindings.h"

#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerServiceSeams.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Generated/InputLegacyScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // The table is asked only when the player loaded the core module (a player without
    // managed code has no script manager, and its tables would report every slot missing).
    const CoreScriptingClasses* LoadedCore()
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr ||
            manager->FindClassInAssembly("KolviEngine.CoreModule.dll", "KolviEngine", "Application") == nullptr)
            return nullptr;
        return &GetCoreScriptingClasses();
    }

    // Exceptions are logged by the invocation; the caller goes on.
    ScriptingObjectPtr InvokeStatic(ScriptingMethodPtr CoreScriptingClasses::*slot)
    {
        const CoreScriptingClasses* core = LoadedCore();
        ScriptingMethodPtr method = core != nullptr ? core->*slot : nullptr;
        if (method == nullptr)
            return nullptr;
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        return invocation.Invoke(&exception);
    }

    // Without managed code (or without the method) nothing objects to quitting.
    bool ManagedWantsToQuit()
    {
        const CoreScriptingClasses* core = LoadedCore();
        if (core == nullptr || core->application_Internal_ApplicationWantsToQuit == nullptr)
            return true;
        return InvokeApplicationWantsToQuit();
    }

    void ManagedApplicationQuit()
    {
        if (LoadedCore() != nullptr)
            InvokeApplicationQuit();
    }

    void ManagedFocusChanged(bool focused)
    {
        if (LoadedCore() != nullptr)
            InvokeApplicationFocusChanged(focused);
    }

    void ManagedDeepLinkActivated(const char* url)
    {
        if (LoadedCore() != nullptr)
            InvokeApplicationDeepLinkActivated(url);
    }

    void InvokeApplicationCallLowMemory()
    {
        InvokeStatic(&CoreScriptingClasses::application_CallLowMemory);
    }

    void InvokeApplicationOnBeforeRender()
    {
        InvokeStatic(&CoreScriptingClasses::application_InvokeOnBeforeRender);
    }

    void ManagedExecuteTasks()
    {
        if (LoadedCore() != nullptr)
            InvokeKolviSynchronizationContextExecuteTasks();
    }

    void InvokeSendMouseEvents(int argument)
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr || manager->FindClassInAssembly("KolviEngine.InputLegacyModule.dll", "KolviEngine",
                                                               "SendMouseEvents") == nullptr)
            return;
        ScriptingMethodPtr method = GetInputLegacyScriptingClasses().sendMouseEvents_DoSendMouseEvents;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.Arguments().AddInt(argument);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void WritePlayerPrefs()
    {
        PlayerPrefsSynchronize();
    }
} // namespace

void InstallManagedApplicationHooks(bool install)
{
    PlayerServiceSeams& frame = GetPlayerServiceSeams();
    frame.managedInvokeFocusChanged = install ? &ManagedFocusChanged : nullptr;
    frame.managedCallLowMemory = install ? &InvokeApplicationCallLowMemory : nullptr;
    frame.managedInvokeOnBeforeRender = install ? &InvokeApplicationOnBeforeRender : nullptr;
    frame.managedExecuteTasks = install ? &ManagedExecuteTasks : nullptr;
    frame.managedSendMouseEvents = install ? &InvokeSendMouseEvents : nullptr;

    PlayerStartupSeams& startup = GetPlayerStartupSeams();
    startup.managedWantsToQuit = install ? &ManagedWantsToQuit : nullptr;
    startup.managedApplicationQuit = install ? &ManagedApplicationQuit : nullptr;
    // Preferences are written before the engine's teardown, while scripts may still be
    // asked; the runtime itself stops after the engine's objects are gone.
    startup.writePlayerPrefs = install ? &WritePlayerPrefs : nullptr;
    startup.shutdownScriptingRuntime = install ? &CleanupScriptingRuntime : nullptr;

    PlayerSettings::SetDeepLinkNotifier(install ? &ManagedDeepLinkActivated : nullptr);
}
