// The native half of the managed ComputeBuffer. A wrapper owns its engine buffer; the
// buffers still owned by wrappers when the device goes are deleted then (a wrapper released
// later finds its buffer gone and does nothing). A finalizer runs on the collector's thread,
// where no device call may be made: its buffer waits for the main thread's next call here or
// for the device's end.
#include "Runtime/Shaders/ComputeBufferBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Threads/Thread.h"

#include <mutex>
#include <unordered_set>
#include <vector>

namespace
{
    // Guards both containers below. Finalizers reach them from the collector's thread while the
    // main thread creates and deletes buffers.
    std::mutex& ScriptComputeBuffersMutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    // Buffers that a managed wrapper still holds. Membership is also the test of whether a pointer
    // from script may still be used, so a buffer must leave this set before it is deleted.
    std::unordered_set<ComputeBuffer*>& ScriptComputeBuffers()
    {
        static std::unordered_set<ComputeBuffer*> s_Buffers;
        return s_Buffers;
    }
    // Released by finalizers, deleted on the main thread.
    std::vector<ComputeBuffer*>& FinalizedComputeBuffers()
    {
        static std::vector<ComputeBuffer*> s_Buffers;
        return s_Buffers;
    }

    void DeleteFinalizedComputeBuffers()
    {
        // The list is swapped out under the lock and deleted after it is released, so a finalizer
        // on another thread does not wait for device calls.
        std::vector<ComputeBuffer*> finalized;
        {
            std::lock_guard<std::mutex> lock(ScriptComputeBuffersMutex());
            finalized.swap(FinalizedComputeBuffers());
        }
        for (ComputeBuffer* buffer : finalized)
            KOLVI_DELETE(buffer, kMemGfxDevice);
    }

    void DeleteScriptComputeBuffersBeforeTheDevice()
    {
        std::unordered_set<ComputeBuffer*> held;
        {
            std::lock_guard<std::mutex> lock(ScriptComputeBuffersMutex());
            // Emptying the set here is what makes a later DestroyBuffer on one of these pointers
            // return without touching the freed object.
            held.swap(ScriptComputeBuffers());
        }
        // Buffers already released by finalizers are in the other list and no longer in the set,
        // so both lists must be deleted, and no buffer is in both.
        DeleteFinalizedComputeBuffers();
        for (ComputeBuffer* buffer : held)
            KOLVI_DELETE(buffer, kMemGfxDevice);
    }

    // Turns the wrapper's pointer into a reference; null raises a null reference exception, which
    // spares the calls below their own null tests.
    ComputeBuffer& ScriptBuffer(void* pointer)
    {
        if (pointer == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *static_cast<ComputeBuffer*>(pointer);
    }

    void* ComputeBuffer_InitBuffer(int32_t count, int32_t stride, int32_t type)
    {
        // Creating a buffer is one of the moments when finalized buffers are collected. It must
        // come before the lock below, because the function takes the same non-recursive mutex.
        DeleteFinalizedComputeBuffers();
        // The casts carry the sign along: a count of -1 becomes 2^64 - 1, which with a stride of 4
        // fails the product test in CreateGpuBuffer. The object is then still created and
        // returned, but has no device buffer.
        auto* buffer = KOLVI_NEW(ComputeBuffer, kMemGfxDevice)(uint64_t(count), uint64_t(stride), uint32_t(type), 0);
        std::lock_guard<std::mutex> lock(ScriptComputeBuffersMutex());
        ScriptComputeBuffers().insert(buffer);
        return buffer;
    }

    void ComputeBuffer_DestroyBuffer(void* pointer)
    {
        auto* buffer = static_cast<ComputeBuffer*>(pointer);
        const bool mainThread = Thread::CurrentThreadIsMainThread();
        {
            std::lock_guard<std::mutex> lock(ScriptComputeBuffersMutex());
            // Erasing decides ownership in one locked step: the call that removes the pointer is
            // the one that disposes of the buffer. A repeated release, or one made after the
            // device's end, finds nothing and returns.
            if (buffer == nullptr || ScriptComputeBuffers().erase(buffer) == 0)
                return;
            if (!mainThread)
            {
                // Once queued here the buffer is out of the set, so IsScriptComputeBuffer already
                // denies it although the object still exists.
                FinalizedComputeBuffers().push_back(buffer);
                return;
            }
        }
        // Runs outside the lock, since deletion calls the device and the next line locks the mutex
        // again.
        KOLVI_DELETE(buffer, kMemGfxDevice);
        DeleteFinalizedComputeBuffers();
    }

    bool IsScriptComputeBuffer(void* pointer)
    {
        // The pointer is only compared with the set's entries, so a stale one can be asked about
        // without being read.
        std::lock_guard<std::mutex> lock(ScriptComputeBuffersMutex());
        return ScriptComputeBuffers().count(static_cast<ComputeBuffer*>(pointer)) != 0;
    }

    int32_t ComputeBuffer_GetCount(void* pointer)
    {
        // InitBuffer widened an int32 to 64 bits, so narrowing it again returns the number the
        // script gave.
        return int32_t(ScriptBuffer(pointer).GetCount());
    }

    void ComputeBuffer_SetCounterValueImpl(void* pointer, uint32_t value)
    {
        ScriptBuffer(pointer).SetCounterValue(value);
    }

    int32_t ComputeBuffer_GetStride(void* pointer)
    {
        return int32_t(ScriptBuffer(pointer).GetStride());
    }

    // `count` elements of `elementSize` bytes from the array's start; never past the array.
    bool ComputeDataRange(ScriptingArrayPtr array, int32_t count, int32_t elementSize, uint32_t& bytes)
    {
        if (array == nullptr)
            Scripting::RaiseArgumentNullException("data");
        const int32_t available = ScriptingArrayLength(array);
        if (count < 0 || count > available || elementSize <= 0)
        {
            Scripting::RaiseArgumentException("Bad indices/count arguments (managedBufferStartIndex:0 "
                                              "computeBufferStartIndex:0 count:%d)",
                                              count);
            return false;
        }
        // For example, 10 elements of 12 bytes give 120. A count of 0 gives 0 bytes, which both
        // callers treat as nothing to do.
        bytes = uint32_t(count) * uint32_t(elementSize);
        return true;
    }

    void ComputeBuffer_InternalSetData(void* pointer, ScriptingArrayPtr array, int32_t count, int32_t elementSize)
    {
        ComputeBuffer& buffer = ScriptBuffer(pointer);
        uint32_t bytes = 0;
        if (!ComputeDataRange(array, count, elementSize, bytes) || bytes == 0)
            return;
        // Checked here as well as in ComputeBuffer::SetData so that the script gets an exception
        // instead of a log entry: 20 floats (80 bytes) into 16 elements of 4 bytes (64) raise it.
        if (uint64_t(bytes) > buffer.GetCount() * buffer.GetStride())
        {
            Scripting::RaiseArgumentException("SetData: the array holds %u bytes, more than the buffer's %u", bytes,
                                              uint32_t(buffer.GetCount() * buffer.GetStride()));
            return;
        }
        buffer.SetData(GetGfxDevice(), ScriptingArrayElementPtr(array, 0, elementSize), bytes, 0);
    }

    void ComputeBuffer_InternalGetData(void* pointer, ScriptingArrayPtr array, int32_t count, int32_t elementSize)
    {
        ComputeBuffer& buffer = ScriptBuffer(pointer);
        uint32_t bytes = 0;
        if (!ComputeDataRange(array, count, elementSize, bytes) || bytes == 0)
            return;
        const uint64_t size = buffer.GetCount() * buffer.GetStride();
        // Unlike a write, a read larger than the buffer is shortened: asking for 80 bytes of a
        // 64-byte buffer fills the first 64 and leaves the rest of the array as it was.
        buffer.GetData(ScriptingArrayElementPtr(array, 0, elementSize), uint32_t(std::min<uint64_t>(bytes, size)), 0);
    }

    void RegisterComputeBufferInternalCalls()
    {
        using Scripting::RegisterInternalCall;
        // Each name must match the managed declaration, and each function's parameters must match
        // its signature, because the call is bound by this text.
        RegisterInternalCall("KolviEngine.ComputeBuffer::InitBuffer", &ComputeBuffer_InitBuffer);
        RegisterInternalCall("KolviEngine.ComputeBuffer::DestroyBuffer", &ComputeBuffer_DestroyBuffer);
        RegisterInternalCall("KolviEngine.ComputeBuffer::GetCount", &ComputeBuffer_GetCount);
        RegisterInternalCall("KolviEngine.ComputeBuffer::GetStride", &ComputeBuffer_GetStride);
        RegisterInternalCall("KolviEngine.ComputeBuffer::InternalSetData", &ComputeBuffer_InternalSetData);
        RegisterInternalCall("KolviEngine.ComputeBuffer::InternalGetData", &ComputeBuffer_InternalGetData);
        RegisterInternalCall("KolviEngine.ComputeBuffer::SetCounterValueImpl", &ComputeBuffer_SetCounterValueImpl);
    }
} // namespace

uint32_t GetScriptComputeBufferID(void* pointer)
{
    // The set is asked before the pointer is read, so a wrapper whose buffer was deleted with the
    // device yields 0.
    if (pointer == nullptr || !IsScriptComputeBuffer(pointer))
        return 0;
    return static_cast<ComputeBuffer*>(pointer)->GetID();
}

void RegisterComputeBufferBindings()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set once so that a second call adds neither another registrar nor another device callback.
    s_Registered = true;
    AddInternalCallRegistrar(&RegisterComputeBufferInternalCalls);
    GetGfxDeviceCallbacks().beforeDeviceDestroyed.Register(&DeleteScriptComputeBuffersBeforeTheDevice);
}
