#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"

#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"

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
