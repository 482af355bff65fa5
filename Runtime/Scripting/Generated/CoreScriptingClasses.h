#pragma once
// Scripting-class table of the core module ("KolviEngine.CoreModule.dll"): the
// managed classes and methods the engine core calls or tests for. Slots are
// null when their lookup failed. Main thread; ask the getter each time (the
// record is freed by the clear pass).

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstddef>

struct CoreScriptingClasses
{
    ScriptingClassPtr asyncOperation;
    ScriptingMethodPtr asyncOperation_InvokeCompletionEvent;
    ScriptingClassPtr behaviour;
    ScriptingMethodPtr classLibraryInitializer_Init;
    ScriptingClassPtr component;
    ScriptingClassPtr coroutine;
    ScriptingMethodPtr debug_CallOverridenDebugHandler;
    ScriptingClassPtr defaultExecutionOrder;
    ScriptingClassPtr disallowMultipleComponent;
    ScriptingClassPtr hideInInspector;
    ScriptingClassPtr monoBehaviour;
    ScriptingClassPtr object;
    ScriptingClassPtr requireComponent;
    ScriptingClassPtr scriptableObject;
    ScriptingClassPtr formerlySerializedAsAttribute;
    ScriptingClassPtr serializeField;
    ScriptingClassPtr serializePrivateVariables;
    ScriptingClassPtr serializeReference;
    ScriptingClassPtr setupCoroutine;
    ScriptingMethodPtr setupCoroutine_InvokeMember;
    ScriptingMethodPtr setupCoroutine_InvokeMoveNext;
    ScriptingMethodPtr stackTraceUtility_ExtractStackTrace;
    ScriptingMethodPtr stackTraceUtility_ExtractStringFromExceptionInternal;
    ScriptingMethodPtr stackTraceUtility_SetProjectFolder;
    ScriptingClassPtr textAsset;
    ScriptingMethodPtr unhandledExceptionHandler_RegisterUECatcher;
    ScriptingMethodPtr kolviSynchronizationContext_InitializeSynchronizationContext;
    ScriptingMethodPtr kolviSynchronizationContext_ExecuteTasks;
    ScriptingClassPtr waitForEndOfFrame;
    ScriptingClassPtr waitForFixedUpdate;
    ScriptingClassPtr waitForSeconds;
    ScriptingClassPtr yieldInstruction;
};

// Builds the table on first use (registering its rebuild and clear functions).
const CoreScriptingClasses& GetCoreScriptingClasses();
void RebuildCoreScriptingClasses(int argument);
void ClearCoreScriptingClasses();

// The entry list (for tests that check the lookups' messages).
struct ScriptingClassTableEntry;
const ScriptingClassTableEntry* GetCoreScriptingClassEntries(size_t* count);
