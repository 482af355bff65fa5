#pragma once
// The native-to-managed call of the messages a behaviour hears every frame, beside
// ScriptingMethodInvoke (ScriptingApi_Xenkap.h) and defined with it. Kept in a header of its
// own so that the few callers that run it per behaviour and frame include only this.
//
// Threads: as ScriptingMethodInvoke.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

// Calls an instance method without parameters whose result nobody reads: no argument block,
// no result, and the exception always stored in `exceptionOut` (null when none was thrown).
void ScriptingMethodInvokeMessage(ScriptingMethodPtr method, ScriptingObjectPtr object,
                                  ScriptingExceptionPtr* exceptionOut);
