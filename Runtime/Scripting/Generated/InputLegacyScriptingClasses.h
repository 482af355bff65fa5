#pragma once
// Scripting-class table of the legacy input module ("KolviEngine.InputLegacyModule.dll"):
// the two SendMouseEvents methods the engine calls. Slots are null when their lookup
// failed (logged). Main thread; ask the getter each time (the clear pass frees the record).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct InputLegacyScriptingClasses
{
    ScriptingMethodPtr sendMouseEvents_DoSendMouseEvents;
    ScriptingMethodPtr sendMouseEvents_SetMouseMoved;
};

const InputLegacyScriptingClasses& GetInputLegacyScriptingClasses();

struct ScriptingClassTableEntry;
const ScriptingClassTableEntry* GetInputLegacyScriptingClassEntries(size_t* count);
