/*
 * Gives native code typed functions for calling particular managed methods. The functions pair a
 * method handle from the core class table with its readable name, add the arguments in order, and
 * invoke. Handles are read from the table at the time of the call and not cached here, so a call
 * made after a rebuild uses the new ones. The exception slot is handed on to the invocation, and
 * callers should check it before relying on a result.
 */
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"

#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"

// The answer comes back as the managed method's return value, so InvokeReturningBool is used in
// place of Invoke. An exception is reported through the slot, separately from the bool.
bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    return ModuleMethodInvocation(GetCoreScriptingClasses().application_Internal_ApplicationWantsToQuit,
                                  "KolviEngine.Application::Internal_ApplicationWantsToQuit")
        .InvokeReturningBool(exception);
}

// The invocation is a temporary that lives until the end of the return expression, which is enough
// for a call without arguments. The wrappers that pass arguments need a named one.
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
    // A null url is replaced by an empty string, so AddString is never given a null pointer.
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

// Two exceptions are involved: managedException is data for the handler, while the exception slot
// receives whatever the handler itself throws.
bool InvokeDebugCallOverridenDebugHandler(ScriptingObjectPtr managedException, ScriptingObjectPtr context,
                                          ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetCoreScriptingClasses().debug_CallOverridenDebugHandler,
                                "KolviEngine.Debug::CallOverridenDebugHandler");
    // The arguments are positional, so the exception has to be added before the context.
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

// The result of the managed call is dropped, so the exception slot is the only sign of failure a
// caller gets.
void InvokeKolviSynchronizationContextInitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation(GetCoreScriptingClasses().kolviSynchronizationContext_InitializeSynchronizationContext,
                           "KolviEngine.KolviSynchronizationContext::InitializeSynchronizationContext")
        .Invoke(exception);
}

// The managed method creates the object and its reference is returned directly. Nothing is stored
// here, so keeping the object alive is up to the caller.
ScriptingObjectPtr InvokeBuiltinRuntimeReflectionSystemNew(ScriptingExceptionPtr* exception)
{
    return ModuleMethodInvocation(
               GetCoreScriptingClasses().builtinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New,
               "KolviEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::"
               "Internal_BuiltinRuntimeReflectionSystem_New")
        .Invoke(exception);
}

void InvokeScriptableRuntimeReflectionSystemSettingsSetSystem(ScriptingObjectPtr system,
                                                              ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(
        GetCoreScriptingClasses()
            .scriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system,
        "KolviEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::"
        "set_Internal_ScriptableRuntimeReflectionSystemSettings_system");
    // The reference is passed on as it is, including null.
    call.Arguments().AddObject(system);
    call.Invoke(exception);
}

// Calls a property getter with no target object and no arguments, unlike the probe tick below,
// which is invoked on an instance.
ScriptingObjectPtr InvokeScriptableRuntimeReflectionSystemSettingsGetInstance(ScriptingExceptionPtr* exception)
{
    return ModuleMethodInvocation(
               GetCoreScriptingClasses()
                   .scriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance,
               "KolviEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::"
               "get_Internal_ScriptableRuntimeReflectionSystemSettings_instance")
        .Invoke(exception);
}

// The only wrapper here that clears the exception slot itself. It has to, because the early return
// for a null wrapper makes no call, and an old exception would look like a new one. The slot
// pointer may be null.
bool InvokeScriptableRuntimeReflectionSystemWrapperTickRealtimeProbes(ScriptingObjectPtr wrapper,
                                                                      ScriptingExceptionPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    // No wrapper means nothing to tick: the answer is false and no exception is set.
    if (wrapper == nullptr)
        return false;
    // The managed bool is one byte, written through the out parameter.
    bool result = false;
    // The wrapper comes first in the constructor as the object the method is called on; it is not
    // one of the arguments.
    ModuleMethodInvocation call(
        wrapper,
        GetCoreScriptingClasses()
            .scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes,
        "KolviEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemWrapper::"
        "Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes");
    // The managed side writes into this local, so the address is valid only during the call. If
    // the method throws before writing, the result keeps its initial false.
    call.Arguments().AddRawPointer(&result);
    call.Invoke(exception);
    return result;
}

// The light objects travel as a managed array, while the records are a native buffer that managed
// code reaches by address. The buffer belongs to the caller and must stay valid at least until the
// call returns.
void InvokeLightmappingRequestLights(ScriptingArrayPtr lights, void* records, int32_t count,
                                     ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetCoreScriptingClasses().lightmapping_RequestLights,
                                "KolviEngine.Experimental.GlobalIllumination.Lightmapping::RequestLights");
    call.Arguments().AddArray(lights);
    // The address is passed as a pointer-sized integer, so no marshalling or copying of the
    // records happens here. The count that follows is the only size information sent with it.
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(records));
    call.Arguments().AddInt(count);
    call.Invoke(exception);
}

// The answer is delivered through memory the caller provides, not as a return value. The caller
// should set that memory to a default first, since a call that throws may leave it unwritten.
void InvokeSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* answer,
                                                                      ScriptingExceptionPtr* exception)
{
    ModuleMethodInvocation call(GetCoreScriptingClasses().supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef,
                                "KolviEngine.Rendering.SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef");
    call.Arguments().AddInt(bakeType);
    // Only the address goes across, so the memory must have the size and layout that the managed
    // method writes.
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(answer));
    call.Invoke(exception);
}
