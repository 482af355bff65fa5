#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"

#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"

bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    return ModuleMethodInvocation(GetCoreScriptingClasses().application_Internal_ApplicationWantsToQuit,
                                  "KolviEngine.Application::Internal_ApplicationWantsToQuit")
        .InvokeReturningBool(exception);
}

ScriptingObjectPtr InvokeApplicationQuit(ScriptingExceptionPtr* exception)
{
    return ModuleMethodInvocation(GetCoreScriptingClasses().application_Internal_ApplicationQuit,
                                  "KolviEngine.Application::Internal_ApplicationQuit")
        .Invoke(exception);
}

void InvokeApplicationDeepLinkActivated(const char* url, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetCoreScriptingClasses().application_InvokeDeepLinkActivated,
                                "KolviEngine.Application::InvokeDeepLinkActivated");
    call.Arguments().AddString(url != nullptr ? url : "");
    call.Invoke(exception);
}

void InvokeApplicationFocusChanged(bool focus, ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetCoreScriptingClasses().application_InvokeFocusChanged,
                                "KolviEngine.Application::InvokeFocusChanged");
    call.Arguments().AddBoolean(focus);
    call.Invoke(exception);
}

bool InvokeDebugCallOverridenDebugHandler(ScriptingObjectPtr managedException, ScriptingObjectPtr context,
                                          ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetCoreScriptingClasses().debug_CallOverridenDebugHandler,
                                "KolviEngine.Debug::CallOverridenDebugHandler");
    call.Arguments().AddObject(managedException);
    call.Arguments().AddObject(context);
    return call.InvokeReturningBool(exception);
}

ScriptingObjectPtr InvokeKolviSynchronizationContextExecuteTasks(ScriptingExceptionPtr* exception)
{
    return ModuleMethodInvocation(GetCoreScriptingClasses().kolviSynchronizationContext_ExecuteTasks,
                                  "KolviEngine.KolviSynchronizationContext::ExecuteTasks")
        .Invoke(exception);
}

void InvokeKolviSynchronizationContextInitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation(GetCoreScriptingClasses().kolviSynchronizationContext_InitializeSynchronizationContext,
                           "KolviEngine.KolviSynchronizationContext::InitializeSynchronizationContext")
        .Invoke(exception);
}
