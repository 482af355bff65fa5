// The engine's calls into the managed Application, synchronization-context and
// mouse-event classes, and the managed log forwarder; each does nothing unless the managed
// runtime runs.
#include "Runtime/Mono/ManagedApplicationEvents.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Generated/InputLegacyScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // The table is asked only when the player loaded the core module (a player without
    // managed code has no script manager, and its tables would report every slot missing).
    const CoreScriptingClasses* LoadedCore()
    {
        if (!IsScriptingRuntimeRunning())
            return nullptr;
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
} // namespace

void ManagedApplicationDeepLinkActivated(const char* url)
{
    if (LoadedCore() != nullptr)
        InvokeApplicationDeepLinkActivated(url);
}

// Without managed code (or without the method) nothing objects to quitting.
bool ManagedApplicationWantsToQuit()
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

void ManagedApplicationFocusChanged(bool focused)
{
    if (LoadedCore() != nullptr)
        InvokeApplicationFocusChanged(focused);
}

void ManagedApplicationLowMemory()
{
    InvokeStatic(&CoreScriptingClasses::application_CallLowMemory);
}

void ManagedApplicationBeforeRender()
{
    InvokeStatic(&CoreScriptingClasses::application_InvokeOnBeforeRender);
}

void ManagedExecuteSynchronizationContextTasks()
{
    if (LoadedCore() != nullptr)
        InvokeKolviSynchronizationContextExecuteTasks();
}

void ManagedSendMouseEvents(int argument)
{
    MonoManager* manager = IsScriptingRuntimeRunning() ? GetMonoManagerPtr() : nullptr;
    if (manager == nullptr ||
        manager->FindClassInAssembly("KolviEngine.InputLegacyModule.dll", "KolviEngine", "SendMouseEvents") == nullptr)
        return;
    if (GetInputLegacyScriptingClasses().sendMouseEvents_DoSendMouseEvents == nullptr)
        return;
    // No slot: the invocation logs what the managed side raised.
    InvokeSendMouseEventsDoSendMouseEvents(argument);
}

void ForwardLogMessage(const LogEntry& entry, LogType type, bool isMainThread)
{
    // Threads the runtime does not know cannot enter managed code; their entries stay native.
    if (GetMonoManagerPtr() == nullptr || !ScriptingThreadIsAttached())
        return;
    ScriptingMethodPtr callback = GetCoreScriptingClasses().application_CallLogCallback;
    if (callback == nullptr)
        return;
    ScriptingInvocation invocation(callback);
    invocation.Arguments().AddString(entry.message != nullptr ? entry.message : "");
    invocation.Arguments().AddString(entry.stacktrace != nullptr ? entry.stacktrace : "");
    invocation.Arguments().AddInt(int32_t(type));
    invocation.Arguments().AddBoolean(isMainThread);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // Logged at the inner nesting level, so it is printed but not forwarded again.
    if (exception != nullptr)
        Scripting::LogException(exception, 0, nullptr, true);
}

void SetManagedLogCallbackDefined(bool defined)
{
    if (!defined)
        UnregisterLogCallback(&ForwardLogMessage);
    else if (!IsLogCallbackRegistered(&ForwardLogMessage))
        RegisterLogCallback(&ForwardLogMessage);
}
