#pragma once
// AsyncOperation: a reference-counted asynchronous operation as managed code sees it (scene
// and asset loads, web requests): progress, priority, the completion callback and event, and
// the weak hold on the managed object that wraps it. The creator holds one reference.
//
// Threads: main thread, except Retain, Release and ReleaseFromManaged (any thread).

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class AsyncOperation
{
  public:
    typedef void (*CompletionCallback)(AsyncOperation* operation, void* userData);

    explicit AsyncOperation(MemLabelId label) : m_Label(label) {}
    // Frees the handle on the managed object (not the object).
    virtual ~AsyncOperation();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the operation under its own memory label when the last reference goes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() = 0;
    virtual void SetPriority(int priority) = 0;
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Main thread: the native completion callback, then the managed object's
    // InvokeCompletionEvent (when one is set, still alive and of the managed operation class;
    // an exception it throws is logged).
    virtual void InvokeCompletionEvent();

    // ownerInstanceID names the engine object on whose behalf the callback waits (0: none);
    // it is kept for whoever inspects the operation and does not gate the call.
    void SetCompletionCallback(CompletionCallback callback, void* userData, int32_t ownerInstanceID = 0)
    {
        m_Callback = callback;
        m_CallbackUserData = userData;
        m_OwnerInstanceID = ownerInstanceID;
    }
    int32_t GetCompletionOwnerInstanceID() const { return m_OwnerInstanceID; }

    // The managed operation object that wraps this one. The operation holds it weakly: the
    // managed object owns a reference to the operation, so a strong hold would keep both
    // alive forever. Main thread; null clears it.
    void SetManagedObject(ScriptingObjectPtr object);
    // Null when none was set or it has been collected.
    ScriptingObjectPtr GetManagedObject() const;
    // The managed operation object's finaliser gives back the reference it held: the handle
    // on the managed object goes, then the reference (any thread).
    void ReleaseFromManaged();
    // Called for operations that are released without ever running.
    void SetCancellationCallback(CompletionCallback callback, void* userData)
    {
        m_Cancel = callback;
        m_CancelUserData = userData;
    }
    void InvokeCancellation()
    {
        if (m_Cancel)
            m_Cancel(this, m_CancelUserData);
    }
    MemLabelId GetMemoryLabel() const { return m_Label; }

  private:
    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
    CompletionCallback m_Callback = nullptr;
    void* m_CallbackUserData = nullptr;
    int32_t m_OwnerInstanceID = 0;
    // Weak runtime handle (all bits set: none); the finaliser thread may give it back.
    std::atomic<uint64_t> m_ManagedHandle{~uint64_t(0)};
    CompletionCallback m_Cancel = nullptr;
    void* m_CancelUserData = nullptr;
};
