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
