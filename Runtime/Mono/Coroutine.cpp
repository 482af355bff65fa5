/*
 * Steps managed enumerators as coroutines. CreateCoroutine makes a record, links it into its
 * behaviour's list and runs the first step at once; the value yielded then decides what, if
 * anything, brings the next step: a delayed call, the end of an async operation or the end of
 * another coroutine, all of which come back to Run. Records live by refCount, so code that lets go
 * of a reference must not touch the record afterwards unless another one is known to remain.
 * Stopping a coroutine clears its behaviour, which is what later steps test. The links
 * continueWhenFinished and waitingFor are two sides of one relation and are set and cleared
 * together.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/AsyncOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace
{
    std::atomic<int> g_LiveCoroutines{0};

    // The reference taken here belongs to the queued call, and CleanupCoroutine, handed over as
    // its cleanup, is what gives it back. The call is filed under the behaviour's instance ID, so
    // the coroutine must still have a behaviour, and cancelling has to use the same ID.
    void Queue(Coroutine* coroutine, int32_t mode, double delay)
    {
        ++coroutine->refCount;
        GetDelayedCallManager().CallDelayed(&Coroutine::ContinueCoroutine, coroutine->behaviour->GetInstanceID(),
                                            coroutine, &Coroutine::CleanupCoroutine, mode, delay);
    }

    void LogPlain(const char* message, int32_t instanceID)
    {
        DebugStringToFile(message, __FILE__, __LINE__, LogTypeToMode(kLogTypeLog), instanceID);
    }

    void LogError(const char* message, int32_t instanceID)
    {
        DebugStringToFile(message, __FILE__, __LINE__, LogTypeToMode(kLogTypeError), instanceID);
    }

    // The coroutine that waits for each operation: an operation is yielded once.
    std::unordered_map<AsyncOperation*, Coroutine*>& WaitedOperations()
    {
        static std::unordered_map<AsyncOperation*, Coroutine*> s_Waited;
        return s_Waited;
    }

    void OnAsyncOperationCompleted(AsyncOperation*, void* userData)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(userData);
        // Detaching comes before the step because the step may yield another operation, which is
        // stored in the same field; detaching afterwards would drop the new wait instead of the
        // finished one.
        Coroutine::DetachFromAsyncOperation(coroutine);
        if (coroutine->behaviour != nullptr)
        {
            bool exception = false;
            Coroutine::Run(coroutine, &exception);
        }
        // The reference taken when the operation was yielded.
        Coroutine::Release(coroutine);
    }

    // Counterpart of the new and the increment in CreateCoroutine. Deleting a record by another
    // route would leave GetLiveCount too high.
    void FreeRecord(Coroutine* coroutine)
    {
        --g_LiveCoroutines;
        delete coroutine;
    }
} // namespace

int Coroutine::GetLiveCount()
{
    return g_LiveCoroutines;
}

// A null listNext means the record is in no list, so a second call does nothing. That matters
// because stopping a coroutine unlinks it and its last Release tries to unlink it again.
void Coroutine::RemoveFromList()
{
    if (listNext == nullptr)
        return;
    listPrev->listNext = listNext;
    listNext->listPrev = listPrev;
    listPrev = listNext = nullptr;
}

// The enumerator is advanced through a managed helper, which gets the address of the local result
// and writes the answer there. The coroutine's own moveNext is passed only as context for the
// invocation. An exception counts as no further step, whatever was written to result.
bool Coroutine::InvokeMoveNext(Coroutine* coroutine, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr moveNext = GetCoreScriptingClasses().setupCoroutine_InvokeMoveNext;
    bool result = false;
    ScriptingInvocation invocation(moveNext);
    invocation.Arguments().AddObject(coroutine->enumerator.Resolve());
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&result));
    invocation.objectInstanceIDContextForException = coroutine->behaviour ? coroutine->behaviour->GetInstanceID() : 0;
    invocation.contextClass = coroutine->behaviour ? coroutine->behaviour->GetScriptClass() : nullptr;
    invocation.contextMethod = coroutine->moveNext;
    invocation.Invoke(exception);
    return result && *exception == nullptr;
}

// Callers set exceptionThrown to false beforehand, since it is left unwritten when the record's
// last reference goes during the step.
bool Coroutine::Run(Coroutine* coroutine, bool* exceptionThrown)
{
    // User code in the step can stop this very coroutine and so drop other references. The extra
    // one keeps the record readable until MoveNext has returned.
    ++coroutine->refCount;
    ScriptingExceptionPtr exception = nullptr;
    const bool more = InvokeMoveNext(coroutine, &exception);
    if (!Release(coroutine))
        return false;
    *exceptionThrown = exception != nullptr;
    // A waiter is not resumed after an exception. It stays linked until the last Release of this
    // record, which drops the waiter's reference without stepping it, so an exception in a yielded
    // enumerator ends the coroutine that yielded it as well.
    if (exception != nullptr)
        return true;
    if (more)
    {
        // The step may have stopped the coroutine while the enumerator still had more to give;
        // with no behaviour left, the yielded value is not read and nothing is queued.
        if (coroutine->behaviour != nullptr)
            ProcessCoroutineCurrent(coroutine);
        return true;
    }
    // Finished: resume a coroutine waiting for this one.
    ++coroutine->refCount;
    if (Coroutine* waiter = coroutine->continueWhenFinished)
    {
        // Both sides of the link are cleared before the waiter runs, because its next step may
        // well wait for something else and set waitingFor again.
        coroutine->continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        if (waiter->behaviour != nullptr)
        {
            // Set before the waiter is stepped, so that a waiter which yields this same coroutine
            // again goes straight on instead of linking itself to one that has already ended.
            coroutine->doneRunning = true;
            bool nested = false;
            Run(waiter, &nested);
        }
        // Gives back the reference taken on the waiter when the link was made. It is due even when
        // the waiter was stopped in the meantime and so was not stepped.
        Release(waiter);
    }
    return Release(coroutine);
}

// Reads the enumerator's Current and turns it into the next wait. The behaviour must not be null
// on entry, which Run checks. A null value means one more step on the next frame.
void Coroutine::ProcessCoroutineCurrent(Coroutine* coroutine)
{
    MonoBehaviour* behaviour = coroutine->behaviour;
    ScriptingObjectPtr enumerator = coroutine->enumerator.Resolve();
    ScriptingInvocation invocation(enumerator, coroutine->current);
    // An enumerator that is a struct arrives boxed, while its getter expects a pointer to the bare
    // value as its instance. The call is therefore aimed at the unboxed data rather than at the
    // object.
    if (ScriptingClassIsValueType(ScriptingMethodGetClass(coroutine->current)))
    {
        invocation.object = nullptr;
        invocation.valueTarget = ScriptingObjectUnbox(enumerator);
    }
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    // A Current getter may stop the coroutine: a stopped record has nothing to queue on.
    if (exception != nullptr || coroutine->behaviour == nullptr)
        return;
    if (value == nullptr)
    {
        Queue(coroutine, DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame, 0.0);
        return;
    }
    HandleCoroutineReturnValue(coroutine, value);
}

// Picks the wait by the class of the yielded value, testing each known class in turn. A value of
// an unrecognised class, such as a boxed number, reaches the last line and waits one frame, just
// as null does.
void Coroutine::HandleCoroutineReturnValue(Coroutine* coroutine, ScriptingObjectPtr value)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    MonoBehaviour* behaviour = coroutine->behaviour;
    const int32_t nextFrame = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

    if (core.waitForSeconds && ScriptingClassIsSubclassOf(klass, core.waitForSeconds))
    {
        ScriptingFieldPtr field = ScriptingClassGetField(core.waitForSeconds, "m_Seconds");
        float seconds = 0.0f;
        // The field offset counts from the start of the managed object, so the float is read
        // directly from its memory. If the field is not found, seconds stays 0 and the wait is
        // merely until the next frame.
        if (field != nullptr)
            seconds = *reinterpret_cast<const float*>(static_cast<char*>(value) + ScriptingFieldGetOffset(field));
        if (std::isnan(seconds))
            ErrorString("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
        Queue(coroutine, nextFrame, seconds);
        return;
    }
    if (core.waitForFixedUpdate && ScriptingClassIsSubclassOf(klass, core.waitForFixedUpdate))
    {
        Queue(coroutine, DelayedCallManager::kRunFixedFrameRate, 0.0);
        return;
    }
    if (core.waitForEndOfFrame && ScriptingClassIsSubclassOf(klass, core.waitForEndOfFrame))
    {
        Queue(coroutine, DelayedCallManager::kEndOfFrame, -1.0);
        return;
    }
    if (common && common->iEnumerator && ScriptingClassIsSubclassOf(klass, common->iEnumerator))
    {
        // This reference stands for the link to the child and is taken before the child exists,
        // because the child's first step runs inside CreateCoroutine and may stop this coroutine.
        // Every way out below either hands it to the link or gives it back.
        ++coroutine->refCount;
        Coroutine* child = nullptr;
        // The enumerator's first step may stop this coroutine (StopAllCoroutines, deactivating
        // the object): it is then neither linked nor queued, and lets go of the reference.
        if (!behaviour->CreateCoroutine(value, nullptr, &child) || coroutine->behaviour == nullptr)
        {
            CleanupCoroutine(coroutine);
            return;
        }
        if (child != nullptr)
        {
            child->nestedEnumerator = true;
            coroutine->nestedEnumerator = true;
            child->continueWhenFinished = coroutine;
            coroutine->waitingFor = child;
            return;
        }
        // The child finished in its first step.
        CleanupCoroutine(coroutine);
        // Queue takes a reference of its own, so the one meant for the link has been returned
        // first. The parent goes on next frame, not at once, although the child has already ended.
        Queue(coroutine, nextFrame, 0.0);
        return;
    }
    if (core.asyncOperation && ScriptingClassIsSubclassOf(klass, core.asyncOperation))
    {
        // The managed operation keeps its native one in its first field.
        AsyncOperation* operation = static_cast<AsyncOperation*>(ScriptingObjectGetCachedPtr(value));
        // A finished operation is not given a callback; the coroutine just takes its next step on
        // the following frame.
        if (operation == nullptr || operation->IsDone())
        {
            Queue(coroutine, nextFrame, 0.0);
            return;
        }
        if (WaitedOperations().count(operation) != 0)
        {
            ErrorString("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                        "operation can only be yielded once.");
            Queue(coroutine, nextFrame, 0.0);
            return;
        }
        // Two references are taken in this block: one on the coroutine, owned by the completion
        // callback, and one on the operation, owned by the coroutine. The second keeps the pointer
        // used as key in the map valid until DetachFromAsyncOperation erases it.
        ++coroutine->refCount;
        DetachFromAsyncOperation(coroutine);
        operation->Retain();
        coroutine->asyncOperation = operation;
        WaitedOperations()[operation] = coroutine;
        operation->SetCompletionCallback(&OnAsyncOperationCompleted, coroutine);
        return;
    }
    if (core.coroutine && ScriptingClassIsSubclassOf(klass, core.coroutine))
    {
        Coroutine* child = static_cast<Coroutine*>(ScriptingObjectGetCachedPtr(value));
        if (child == nullptr || child->doneRunning)
        {
            // Yielding a coroutine that has ended costs no frame: the next step runs right here,
            // nested in the current one. A loop that yields only finished coroutines therefore
            // goes deeper into the stack with each turn.
            ContinueCoroutine(behaviour, coroutine);
            return;
        }
        if (child->continueWhenFinished == nullptr)
        {
            // The child has room for a single waiter. The reference keeps this record alive until
            // the child ends, when Run steps it or Release merely lets it go. Unlike a yielded
            // enumerator, the child is not marked as nested here.
            ++coroutine->refCount;
            child->continueWhenFinished = coroutine;
            coroutine->waitingFor = child;
            return;
        }
        LogPlain("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for "
                 "another coroutine!",
                 behaviour->GetInstanceID());
        return;
    }
    Queue(coroutine, nextFrame, 0.0);
}

// A stopped coroutine has a null behaviour, so a step still queued for it fails this comparison
// and is reported instead of run. The call's reference is not dropped here, as that is left to the
// cleanup callback.
void Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine->behaviour != object)
    {
        ErrorStringObject("Coroutine continue failure", object != nullptr ? object->GetInstanceID() : 0);
        return;
    }
    bool exception = false;
    Run(coroutine, &exception);
}

void Coroutine::CleanupCoroutine(void* userData)
{
    Release(static_cast<Coroutine*>(userData));
}

// Returns false once the count reaches zero, after which the caller must not use the record: it
// may be deleted already.
bool Coroutine::Release(Coroutine* coroutine)
{
    if (--coroutine->refCount > 0)
        return true;
    coroutine->doneRunning = true;
    if (Coroutine* waiter = coroutine->continueWhenFinished)
    {
        coroutine->continueWhenFinished = nullptr;
        waiter->waitingFor = nullptr;
        // Waiters are released, not resumed, and this can run up a whole chain. If A waits for B
        // and B for C, with no other references held, the end of C releases B, whose end releases
        // A.
        Release(waiter);
    }
    if (Coroutine* child = coroutine->waitingFor)
    {
        // The child may outlive this record, so its pointer back is cleared; otherwise it would
        // try to resume a deleted waiter when it finishes.
        child->continueWhenFinished = nullptr;
        coroutine->waitingFor = nullptr;
    }
    coroutine->RemoveFromList();
    DetachFromAsyncOperation(coroutine);
    coroutine->enumerator.ReleaseAndClear();
    // Without a managed wrapper nobody else can reach the record, so it is deleted now. With one,
    // only the strong handle is dropped: the wrapper still holds the raw pointer, and the record
    // has to last until the wrapper's finalizer calls CleanupCoroutineGC.
    if (coroutine->managedObject.GetWeakness() == ScriptingGCHandle::kNone)
        FreeRecord(coroutine);
    else
        coroutine->managedObject.ReleaseAndClear();
    return false;
}

// Drops the coroutine's reference on the operation, but not the one the callback held on the
// coroutine; OnAsyncOperationCompleted and StopCoroutineRecord each give that back themselves.
void Coroutine::DetachFromAsyncOperation(Coroutine* coroutine)
{
    AsyncOperation* operation = coroutine->asyncOperation;
    if (operation == nullptr)
        return;
    coroutine->asyncOperation = nullptr;
    // The entry is erased before the operation is released. Left in the map, the address could
    // later belong to a new operation, which would then be refused as already yielded.
    WaitedOperations().erase(operation);
    operation->SetCompletionCallback(nullptr, nullptr);
    operation->Release();
}

void Coroutine::CleanupCoroutineGC(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine == nullptr)
        return;
    // The record is counted and stepped on the main thread: the collector's finalizer hands
    // it over, to be let go of there, in the main thread's queued callbacks.
    if (!Thread::CurrentThreadIsMainThread())
    {
        GetBackgroundJobQueue().QueueCallback(&CleanupCoroutineGC, coroutine);
        return;
    }
    // The coroutine is still in use although its wrapper is gone. Clearing the handle leaves the
    // deletion to the last Release; deleting here would pull the record from under its queued step
    // or its waiting link.
    if (coroutine->refCount > 0)
    {
        coroutine->managedObject.ReleaseAndClear();
        return;
    }
    if (coroutine->IsInList())
        ErrorString("coroutine->IsInList()");
    FreeRecord(coroutine);
}

// Looks one level up only. If P yielded the enumerator C and C has a step queued, asking for P
// matches C's step; for deeper nesting StopCoroutineRecord first finds the innermost record.
bool Coroutine::CompareCoroutineDirect(void* queued, void* wanted)
{
    // The step of an enumerator the coroutine yielded is the step that resumes it.
    Coroutine* coroutine = static_cast<Coroutine*>(queued);
    return queued == wanted || (coroutine->nestedEnumerator && coroutine->continueWhenFinished == wanted);
}

// Coroutines started from an enumerator object have no method and so are not found by name, even
// if a method of that name made the enumerator.
bool Coroutine::CompareCoroutineMethodName(void* queued, void* name)
{
    Coroutine* coroutine = static_cast<Coroutine*>(queued);
    return coroutine->method != nullptr &&
           std::strcmp(ScriptingMethodGetName(coroutine->method), static_cast<const char*>(name)) == 0;
}

// Compares object identity, so it takes the very enumerator that was started; a second one from
// the same method does not match. As in the direct comparison, a nested step also matches the
// enumerator one level up.
bool Coroutine::CompareCoroutineEnumerator(void* queued, void* enumerator)
{
    Coroutine* coroutine = static_cast<Coroutine*>(queued);
    if (coroutine->enumerator.Resolve() == enumerator)
        return true;
    return coroutine->nestedEnumerator && coroutine->continueWhenFinished != nullptr &&
           coroutine->continueWhenFinished->enumerator.Resolve() == enumerator;
}

// ---- MonoBehaviour's coroutine operations -----------------------------------------------

bool MonoBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out)
{
    *out = nullptr;
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    // Looked up on the enumerator's own class, which gives the concrete methods behind the
    // interface. They are kept in the record, so the search is done once per coroutine and not at
    // each step.
    ScriptingMethodPtr moveNext = common && common->iEnumeratorMoveNext
                                      ? ScriptingObjectGetVirtualMethod(enumerator, common->iEnumeratorMoveNext)
                                      : nullptr;
    ScriptingMethodPtr current = common && common->iEnumeratorGetCurrent
                                     ? ScriptingObjectGetVirtualMethod(enumerator, common->iEnumeratorGetCurrent)
                                     : nullptr;
    char buffer[1024];
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            std::snprintf(buffer, sizeof(buffer), "Coroutine '%s' couldn't be started!",
                          ScriptingMethodGetName(method));
        else
            std::snprintf(buffer, sizeof(buffer), "Coroutine couldn't be started!");
        LogPlain(buffer, GetInstanceID());
        return false;
    }
    if (IsGameObjectBeingDeactivated())
    {
        const char* goName = GetName();
        if (method != nullptr)
            std::snprintf(buffer, sizeof(buffer),
                          "Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                          ScriptingMethodGetName(method), goName);
        else
            std::snprintf(buffer, sizeof(buffer),
                          "Coroutine couldn't be started because the game object '%s' is being deactivated!", goName);
        LogError(buffer, GetInstanceID());
        return false;
    }
    Coroutine* coroutine = new Coroutine();
    ++g_LiveCoroutines;
    coroutine->enumerator.AcquireStrong(enumerator);
    coroutine->method = method;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->behaviour = this;
    // Appends at the tail of a circular list whose head is a sentinel. In an empty list
    // head.listPrev is the head itself, so the same four assignments make the record both first
    // and last. Linking comes before the first step so that a stop made during that step can find
    // the record.
    Coroutine& head = GetCoroutineListHead();
    coroutine->listPrev = head.listPrev;
    coroutine->listNext = &head;
    head.listPrev->listNext = coroutine;
    head.listPrev = coroutine;

    bool exception = false;
    Coroutine::Run(coroutine, &exception);
    // The creator's own reference counts 1, so anything above it means that something will
    // continue the coroutine. An enumerator that yields null goes 1, 2 during MoveNext, 1, then 2
    // when queued: the creator's is dropped and the record returned. One that finishes at once is
    // back at 1, is freed below, and out stays null.
    if (coroutine->refCount > 1)
    {
        Coroutine::Release(coroutine);
        *out = coroutine;
        return true;
    }
    Coroutine::Release(coroutine);
    return !exception;
}

// A null record gives a null object, which is what a script gets when its coroutine finished in
// the first step or could not start. If no wrapper can be made, the coroutine still runs and its
// last Release deletes the record.
ScriptingObjectPtr MonoBehaviour::CreateManagedCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    ScriptingClassPtr klass = GetCoreScriptingClasses().coroutine;
    ScriptingObjectPtr object = klass ? ScriptingObjectNew(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    // The strong handle keeps the wrapper from being collected while the coroutine runs, and its
    // presence tells Release to leave the deletion to the finalizer.
    coroutine->managedObject.AcquireStrong(object);
    ScriptingObjectSetCachedPtr(object, coroutine);
    return object;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(const char* methodName, ScriptingObjectPtr argument)
{
    char buffer[1024];
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        std::snprintf(buffer, sizeof(buffer),
                      "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", methodName,
                      GetName());
        LogError(buffer, GetInstanceID());
        return nullptr;
    }
    // The search covers base classes but only instance methods, so naming a static method ends in
    // the error below.
    ScriptingMethodPtr method = GetScriptClass() ? ScriptingClassFindMethodInHierarchy(GetScriptClass(), methodName,
                                                                                       kScriptingMethodInstanceOnly)
                                                 : nullptr;
    if (method == nullptr)
    {
        std::snprintf(buffer, sizeof(buffer), "Coroutine '%s' couldn't be started!", methodName);
        LogError(buffer, GetInstanceID());
        return nullptr;
    }
    return CreateManagedCoroutine(CallMethodInferringParameters(method, argument));
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged2(ScriptingObjectPtr enumerator)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        char buffer[1024];
        std::snprintf(buffer, sizeof(buffer),
                      "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        LogError(buffer, GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    // The result can be ignored, because out is null both on failure and when the coroutine has
    // already finished, and neither case has a record to wrap.
    CreateCoroutine(enumerator, nullptr, &coroutine);
    return CreateManagedCoroutine(coroutine);
}

// Detaches the coroutine from its behaviour and cancels what would have resumed it. The record
// itself goes with its last reference, which may be later than this call if one of its steps is
// running now.
void MonoBehaviour::StopCoroutineRecord(Coroutine* coroutine)
{
    coroutine->RemoveFromList();
    coroutine->behaviour = nullptr;
    if (coroutine->waitingFor != nullptr)
    {
        // Down the yielded enumerators only: a coroutine started on its own and yielded is not
        // this one's to stop, and keeps its continuations.
        Coroutine* inner = coroutine;
        // With P waiting for enumerator C1 and C1 for enumerator C2, only C2 has a step queued, so
        // the walk ends there and that step is cancelled. When C2 loses its last reference,
        // Release lets go of C1 and then of P.
        while (inner->waitingFor != nullptr && inner->waitingFor->nestedEnumerator)
            inner = inner->waitingFor;
        GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine,
                                                  &Coroutine::CompareCoroutineDirect, inner);
    }
    else if (coroutine->asyncOperation != nullptr)
    {
        Coroutine::DetachFromAsyncOperation(coroutine);
        GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine,
                                                  &Coroutine::CompareCoroutineDirect, coroutine);
        // The completion callback will not come: drop the reference it held.
        Coroutine::Release(coroutine);
    }
}

void MonoBehaviour::StopCoroutine(const char* methodName)
{
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine,
                                              &Coroutine::CompareCoroutineMethodName, const_cast<char*>(methodName));
    // Cancelling covers steps that are queued; the list also finds a coroutine that is waiting for
    // another one or an operation, or is in the middle of its own step.
    Coroutine& head = GetCoroutineListHead();
    for (Coroutine* c = head.listNext; c != &head; c = c->listNext)
        if (Coroutine::CompareCoroutineMethodName(c, const_cast<char*>(methodName)))
        {
            StopCoroutineRecord(c);
            // Leaving the loop is necessary: stopping unlinks the record and clears its listNext,
            // so the walk could not go on from it. One call therefore stops the first match in the
            // list.
            return;
        }
}

void MonoBehaviour::StopCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine,
                                              &Coroutine::CompareCoroutineEnumerator, enumerator);
    Coroutine& head = GetCoroutineListHead();
    for (Coroutine* c = head.listNext; c != &head; c = c->listNext)
        if (c->enumerator.Resolve() == enumerator)
        {
            StopCoroutineRecord(c);
            return;
        }
}

void MonoBehaviour::StopCoroutineManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The record stays readable even if cancelling drops its last reference, because the managed
    // wrapper through which it was passed in defers the deletion.
    GetDelayedCallManager().CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine,
                                              &Coroutine::CompareCoroutineDirect, coroutine);
    // Another behaviour's coroutine stops too; its step, queued under that behaviour, finds it
    // detached when it falls due. One that no longer runs is not stopped twice.
    if (coroutine->behaviour != nullptr)
        StopCoroutineRecord(coroutine);
}

void MonoBehaviour::StopAllCoroutinesOnDeactivate()
{
    Coroutine& head = GetCoroutineListHead();
    if (head.listNext == &head)
        return;
    GetDelayedCallManager().CancelAllCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine);
    // Takes the first entry anew each time instead of stepping along the list, since stopping one
    // coroutine can release and unlink others. The loop ends because StopCoroutineRecord removes
    // the record it is given.
    while (head.listNext != &head)
        StopCoroutineRecord(head.listNext);
}

// ---- internal calls -----------------------------------------------------------------------

namespace
{
    // Turns the managed instance into its native object. The cast relies on the raise not
    // returning, so a wrapper with no native object, or one of another type, never reaches the
    // calling function's body.
    MonoBehaviour* SelfOrRaise(ScriptingObjectPtr self)
    {
        Object* object = Scripting::GetEngineObjectFromWrapper(self);
        if (object == nullptr || !object->IsDerivedFrom<MonoBehaviour>())
            Scripting::RaiseNullReferenceExceptionEmpty();
        return static_cast<MonoBehaviour*>(object);
    }

    ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                           ScriptingObjectPtr argument)
    {
        MonoBehaviour* behaviour = SelfOrRaise(self);
        core::string methodName = ScriptingStringToCoreString(name);
        return behaviour->StartCoroutineManaged(methodName.c_str(), argument);
    }

    ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
    {
        MonoBehaviour* behaviour = SelfOrRaise(self);
        // A null enumerator raises here because CreateCoroutine looks up methods on it. The stop
        // call for enumerators passes null through, and it is ignored there.
        if (enumerator == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return behaviour->StartCoroutineManaged2(enumerator);
    }

    void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        MonoBehaviour* behaviour = SelfOrRaise(self);
        core::string methodName = ScriptingStringToCoreString(name);
        behaviour->StopCoroutine(methodName.c_str());
    }

    void MonoBehaviour_StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
    {
        SelfOrRaise(self)->StopCoroutineFromEnumerator(enumerator);
    }

    // The managed Coroutine keeps its native record in its first field.
    void MonoBehaviour_StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr coroutine)
    {
        MonoBehaviour* behaviour = SelfOrRaise(self);
        if (coroutine != nullptr)
            behaviour->StopCoroutineManaged(static_cast<Coroutine*>(ScriptingObjectGetCachedPtr(coroutine)));
    }

    void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
    {
        SelfOrRaise(self)->StopAllCoroutinesOnDeactivate();
    }

    // Takes the record's own pointer, not the managed object, and may be called on a thread other
    // than the main one; CleanupCoroutineGC accepts null and moves the work over.
    void Coroutine_ReleaseCoroutine(void* record)
    {
        Coroutine::CleanupCoroutineGC(record);
    }
} // namespace

// Each string is the full managed name that the native function is bound to, so a change of name
// on the managed side has to be repeated here.
void RegisterCoroutineInternalCalls()
{
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::StartCoroutineManaged",
                                    &MonoBehaviour_StartCoroutineManaged);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::StartCoroutineManaged2",
                                    &MonoBehaviour_StartCoroutineManaged2);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::StopCoroutine", &MonoBehaviour_StopCoroutine);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged",
                                    &MonoBehaviour_StopCoroutineFromEnumeratorManaged);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::StopCoroutineManaged",
                                    &MonoBehaviour_StopCoroutineManaged);
    Scripting::RegisterInternalCall("KolviEngine.MonoBehaviour::StopAllCoroutines", &MonoBehaviour_StopAllCoroutines);
    Scripting::RegisterInternalCall("KolviEngine.Coroutine::ReleaseCoroutine", &Coroutine_ReleaseCoroutine);
}
