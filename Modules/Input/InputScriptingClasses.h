#pragma once
// Scripting-class table of the input module ("KolviEngine.InputModule.dll"): the four
// KolviEngineInternal.Input.NativeInputSystem methods that each input update calls, and
// their invoke wrappers. Slots are null when their lookup failed (logged). Main thread; ask
// the getter each time (the clear pass frees the record). Without an exception slot a
// wrapper's managed exception is logged and the caller goes on.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

struct InputScriptingClasses
{
    ScriptingMethodPtr nativeInputSystem_NotifyBeforeUpdate;
    ScriptingMethodPtr nativeInputSystem_NotifyDeviceDiscovered;
    ScriptingMethodPtr nativeInputSystem_NotifyUpdate;
    ScriptingMethodPtr nativeInputSystem_ShouldRunUpdate;
};

const InputScriptingClasses& GetInputScriptingClasses();

struct ScriptingClassTableEntry;
const ScriptingClassTableEntry* GetInputScriptingClassEntries(size_t* count);

// The boolean the managed method left in its by-reference argument (false unless it stored
// true, also when it raised).
bool InvokeNativeInputSystemShouldRunUpdate(int32_t updateType, ScriptingExceptionPtr* exception = nullptr);
void InvokeNativeInputSystemNotifyDeviceDiscovered(int32_t deviceId, const char* descriptor,
                                                   ScriptingExceptionPtr* exception = nullptr);
void InvokeNativeInputSystemNotifyBeforeUpdate(int32_t updateType, ScriptingExceptionPtr* exception = nullptr);
ScriptingObjectPtr InvokeNativeInputSystemNotifyUpdate(int32_t updateType, void* eventBuffer,
                                                       ScriptingExceptionPtr* exception = nullptr);
