/*
 * Manages the lifetime of asynchronous operations and their link to a managed wrapper object. The
 * wrapper is held through a weak handle stored as an atomic integer, while the reference count
 * decides when the native object is deleted.
 */
#include "Runtime/PreloadManager/PreloadManagerOperation.h"

#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    ScriptingGCHandle HandleRecord(uint64_t handle)
    {
        // Rebuilds a full handle record from the stored integer so that Free can be called on it.
        ScriptingGCHandle record;
        record.m_Handle = handle;
        record.m_Weakness = handle == ScriptingGCHandle::kInvalid ? ScriptingGCHandle::kNone : ScriptingGCHandle::kWeak;
        return record;
    }
} // namespace

AsyncOperation::~AsyncOperation()
{
    HandleRecord(m_ManagedHandle.load()).Free();
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is copied first because the member dies with the object.
        MemLabelId label = m_Label;
        AsyncOperation* self = this;
        KOLVI_DELETE(self, label);
    }
}

void AsyncOperation::SetManagedObject(ScriptingObjectPtr object)
{
    ScriptingGCHandle record;
    record.AcquireWeak(object);
    // The exchange hands the old handle to exactly one caller, so it is freed once.
    HandleRecord(m_ManagedHandle.exchange(record.m_Handle)).Free();
}

ScriptingObjectPtr AsyncOperation::GetManagedObject() const
{
    return ScriptingGCHandle::GetTarget(m_ManagedHandle.load());
}

void AsyncOperation::ReleaseFromManaged()
{
    // The handle goes first: Release may delete this object.
    HandleRecord(m_ManagedHandle.exchange(ScriptingGCHandle::kInvalid)).Free();
    Release();
}

void AsyncOperation::InvokeCompletionEvent()
{
    // The native callback runs before the managed event, and runs even without a wrapper.
    if (m_Callback)
        m_Callback(this, m_CallbackUserData);
    ScriptingObjectPtr managed = GetManagedObject();
    if (managed == nullptr)
        return;
    // Only the managed operation class has the event; anything else set here is ignored.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingMethodPtr method = core.asyncOperation_InvokeCompletionEvent;
    if (method == nullptr || core.asyncOperation == nullptr ||
        !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(managed), core.asyncOperation))
        return;
    ScriptingInvocation invocation(managed, method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, nullptr, true);
}
