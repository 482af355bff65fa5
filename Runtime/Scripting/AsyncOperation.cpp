#include "Runtime/Scripting/AsyncOperation.h"

#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // The operation keeps its weak handle as a raw word (the finaliser thread may take it);
    // an owner frees it.
    void FreeWeakHandle(uint64_t handle)
    {
        ScriptingGCHandle::Adopt(handle, ScriptingGCHandle::kWeak).ReleaseAndClear();
    }
} // namespace

AsyncOperation::~AsyncOperation()
{
    FreeWeakHandle(m_ManagedHandle.load());
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        AsyncOperation* self = this;
        KOLVI_DELETE(self, label);
    }
}

void AsyncOperation::SetManagedObject(ScriptingObjectPtr object)
{
    ScriptingGCHandle record;
    record.AcquireWeak(object);
    FreeWeakHandle(m_ManagedHandle.exchange(record.Detach()));
}

ScriptingObjectPtr AsyncOperation::GetManagedObject() const
{
    return ScriptingGCHandle::GetTarget(m_ManagedHandle.load());
}

void AsyncOperation::ReleaseFromManaged()
{
    FreeWeakHandle(m_ManagedHandle.exchange(ScriptingGCHandle::kInvalid));
    Release();
}

void AsyncOperation::InvokeCompletionEvent()
{
    // Each runs once: the native callback is cleared after its call, the managed object is let
    // go of after its event.
    if (m_Callback)
    {
        m_Callback(this, m_CallbackUserData);
        m_Callback = nullptr;
        m_CallbackUserData = nullptr;
    }
    ScriptingObjectPtr managed = GetManagedObject();
    if (managed == nullptr)
        return;
    struct ReleaseHandle
    {
        AsyncOperation& operation;
        ~ReleaseHandle() { operation.SetManagedObject(nullptr); }
    } release{*this};
    // Only the managed operation class has the event; anything else set here is ignored.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingMethodPtr method = core.asyncOperation_InvokeCompletionEvent;
    if (method == nullptr || core.asyncOperation == nullptr ||
        !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(managed), core.asyncOperation))
        return;
    // The invocation logs an exception.
    ScriptingInvocation invocation(managed, method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
