#pragma once
// Invoke wrappers of the core module ("KolviEngine.CoreModule.dll"): the engine's calls of
// single managed methods held in the core table, in the common form of ModuleMethodInvocation
// (optional exception slot last: given, the exception is stored there and not logged; not
// given, it is logged; a method missing from the table skips the call).
// Main thread, while the script manager exists.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

// Application.Internal_ApplicationWantsToQuit(): false cancels an unforced quit (also false
// when it raised or was skipped).
bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception = nullptr);
// Application.Internal_ApplicationQuit(): the quit proceeds.
ScriptingObjectPtr InvokeApplicationQuit(ScriptingExceptionPtr* exception = nullptr);
// Application.InvokeDeepLinkActivated(url).
void InvokeApplicationDeepLinkActivated(const char* url, ScriptingExceptionPtr* exception = nullptr);
// Application.InvokeFocusChanged(focus).
void InvokeApplicationFocusChanged(bool focus, ScriptingExceptionPtr* exception = nullptr);
// Debug.CallOverridenDebugHandler(exception, context): true when managed code logged it.
bool InvokeDebugCallOverridenDebugHandler(ScriptingObjectPtr managedException, ScriptingObjectPtr context,
                                          ScriptingExceptionPtr* exception = nullptr);
// KolviSynchronizationContext.ExecuteTasks(): runs the work posted to the main thread.
ScriptingObjectPtr InvokeKolviSynchronizationContextExecuteTasks(ScriptingExceptionPtr* exception = nullptr);
// KolviSynchronizationContext.InitializeSynchronizationContext().
void InvokeKolviSynchronizationContextInitializeSynchronizationContext(ScriptingExceptionPtr* exception = nullptr);
// BuiltinRuntimeReflectionSystem.Internal_BuiltinRuntimeReflectionSystem_New(): the system
// the engine installs at start.
ScriptingObjectPtr InvokeBuiltinRuntimeReflectionSystemNew(ScriptingExceptionPtr* exception = nullptr);
// ScriptableRuntimeReflectionSystemSettings.set_Internal_ScriptableRuntimeReflectionSystemSettings_system(system).
void InvokeScriptableRuntimeReflectionSystemSettingsSetSystem(ScriptingObjectPtr system,
                                                              ScriptingExceptionPtr* exception = nullptr);
// ScriptableRuntimeReflectionSystemSettings.get_Internal_ScriptableRuntimeReflectionSystemSettings_instance():
// the wrapper the engine ticks.
ScriptingObjectPtr
InvokeScriptableRuntimeReflectionSystemSettingsGetInstance(ScriptingExceptionPtr* exception = nullptr);
// wrapper.Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(out result): the
// result read back (false for a null wrapper, which is not called, and when the call raised).
bool InvokeScriptableRuntimeReflectionSystemWrapperTickRealtimeProbes(ScriptingObjectPtr wrapper,
                                                                      ScriptingExceptionPtr* exception = nullptr);
// Lightmapping.RequestLights(lights, records, count): the conversion fills the `count` GI light
// records (88 bytes each) at `records`, one per light.
void InvokeLightmappingRequestLights(ScriptingArrayPtr lights, void* records, int32_t count,
                                     ScriptingExceptionPtr* exception = nullptr);
// SupportedRenderingFeatures.IsLightmapBakeTypeSupportedByRef(bakeType, answer): the render
// pipeline writes whether it supports the bake type into the one byte at `answer` (left as
// it was when the call raised or was skipped).
void InvokeSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* answer,
                                                                      ScriptingExceptionPtr* exception = nullptr);
