#pragma once
// Native record of a running coroutine: a managed enumerator stepped by the
// delayed-call manager under its behaviour's instance ID. Reference counted:
// the creator, each queued continuation, the waiting link of a parent and the
// step in progress each hold one; the last release ends the coroutine. When a
// managed Coroutine object wraps the record, the record itself is freed by
// that object's finalizer (ReleaseCoroutine).
//
// Main thread.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    // Intrusive circular list of the behaviour's coroutines.
    Coroutine* listPrev = nullptr;
    Coroutine* listNext = nullptr;
    ScriptingGCHandle enumerator;
    ScriptingMethodPtr method = nullptr;
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    MonoBehaviour* behaviour = nullptr;
    Coroutine* continueWhenFinished = nullptr;
    Coroutine* waitingFor = nullptr;
    int32_t refCount = 1;
    bool doneRunning = false;
    bool nestedEnumerator = false;
    ScriptingGCHandle managedObject;
    // The operation this coroutine waits for (one reference held on it); the
    // operation's completion callback resumes the coroutine.
    AsyncOperation* asyncOperation = nullptr;

    bool IsInList() const { return listNext != nullptr; }
    void RemoveFromList();

    // One step; false when the coroutine was stopped during it. exceptionThrown
    // reports a managed exception (no continuation is then queued).
    static bool Run(Coroutine* coroutine, bool* exceptionThrown);
    static bool InvokeMoveNext(Coroutine* coroutine, ScriptingExceptionPtr* exception);
    static void ProcessCoroutineCurrent(Coroutine* coroutine);
    static void HandleCoroutineReturnValue(Coroutine* coroutine, ScriptingObjectPtr value);
    // Delayed-call callback and cleanup.
    static void ContinueCoroutine(Object* behaviour, void* userData);
    static void CleanupCoroutine(void* userData);
    // Managed finalizer path.
    static void CleanupCoroutineGC(void* userData);
    // Release with a result: whether references remain.
    static bool Release(Coroutine* coroutine);
    // Clears the waited operation's completion callback and drops the
    // reference on it; nothing when the coroutine waits for none.
    static void DetachFromAsyncOperation(Coroutine* coroutine);

    // Matchers of queued steps. Direct: the coroutine itself, or a nested enumerator it waits for.
    static bool CompareCoroutineDirect(void* queued, void* wanted);
    static bool CompareCoroutineMethodName(void* queued, void* name);
    static bool CompareCoroutineEnumerator(void* queued, void* enumerator);

    // Records alive (tests check for leaks).
    static int GetLiveCount();
};

// Registers the coroutine internal calls of KolviEngine.MonoBehaviour and
// KolviEngine.Coroutine. Idempotent.
void RegisterCoroutineInternalCalls();
