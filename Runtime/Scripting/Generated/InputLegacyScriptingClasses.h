#pragma once
// Scripting-class table of the legacy input module ("KolviEngine.InputLegacyModule.dll"):
// the two SendMouseEvents methods the engine calls. Slots are null when their lookup
// failed (logged). Main thread; ask the getter each time (the clear pass frees the record).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

struct InputLegacyScriptingClasses
{
    ScriptingMethodPtr sendMouseEvents_DoSendMouseEvents;
    ScriptingMethodPtr sendMouseEvents_SetMouseMoved;
};

const InputLegacyScriptingClasses& GetInputLegacyScriptingClasses();

// SendMouseEvents.DoSendMouseEvents(skipRTCameras) and SendMouseEvents.SetMouseMoved(), in the
// form of ModuleMethodInvocation (Runtime/Scripting/ModuleMethodInvocation.h).
void InvokeSendMouseEventsDoSendMouseEvents(int32_t skipRTCameras, ScriptingExceptionPtr* exception = nullptr);
void InvokeSendMouseEventsSetMouseMoved(ScriptingExceptionPtr* exception = nullptr);

struct ScriptingClassTableEntry;
const ScriptingClassTableEntry* GetInputLegacyScriptingClassEntries(size_t* count);
