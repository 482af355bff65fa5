/*
 * Gives managed code raw memory operations and a way to kick batched jobs.
 * RegisterUnsafeUtilityBindings hands over a registrar, which ties the managed names to the
 * functions here. Malloc picks its source by allocator number, and Free picks the memory label
 * from that number alone, so both calls must get the same one. The copy, move, clear and compare
 * functions pass their pointers through CheckRange and touch memory only for a positive size.
 */
#include "Runtime/Scripting/UnsafeUtilityBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <cstring>

namespace
{
    // Managed callers pass these as plain integers, so the values are a contract with them:
    // renumbering one would send requests to another branch.
    enum Allocator : int32_t
    {
        kAllocatorInvalid = 0,
        kAllocatorNone = 1,
        kAllocatorTemp = 2,
        kAllocatorTempJob = 3,
        kAllocatorPersistent = 4,
        kAllocatorAudioKernel = 5,
    };

    // Passed as the source file to MemAlloc and DebugStringToFile, so allocations and messages are
    // attributed to the managed bindings and not to this file.
    const char* const kBindingsFile = "./Runtime/Export/Unsafe/UnsafeUtility.bindings";

    // The memory operations check their pointers only when there is something to touch.
    void CheckRange(int64_t size, const void* pointer, const char* name)
    {
        // Tested before the pointer, so a negative size is reported as such even when the pointer
        // is null too.
        if (size < 0)
            Scripting::RaiseArgumentException("The size must not be negative.");
        if (size > 0 && pointer == nullptr)
            Scripting::RaiseArgumentNullException(name);
    }

    void UnsafeUtility_MemCpy(void* destination, void* source, int64_t size)
    {
        // The destination goes first: if both pointers are null, the exception names
        // "destination".
        CheckRange(size, destination, "destination");
        CheckRange(size, source, "source");
        // memcpy may not be given null pointers even for zero bytes, so size 0 must not reach it.
        // The two ranges must not overlap; MemMove is the one that accepts that.
        if (size > 0)
            std::memcpy(destination, source, size_t(size));
    }

    void UnsafeUtility_MemMove(void* destination, void* source, int64_t size)
    {
        CheckRange(size, destination, "destination");
        CheckRange(size, source, "source");
        if (size > 0)
            std::memmove(destination, source, size_t(size));
    }

    void UnsafeUtility_MemClear(void* destination, int64_t size)
    {
        CheckRange(size, destination, "destination");
        if (size > 0)
            std::memset(destination, 0, size_t(size));
    }

    int32_t UnsafeUtility_MemCmp(void* ptr1, void* ptr2, int64_t size)
    {
        CheckRange(size, ptr1, "ptr1");
        CheckRange(size, ptr2, "ptr2");
        // Only the sign of a non-zero result has a meaning. With size 0 the blocks count as equal,
        // even if a pointer is null.
        return size > 0 ? std::memcmp(ptr1, ptr2, size_t(size)) : 0;
    }

    void JobHandle_ScheduleBatchedJobs()
    {
        KickGlobalJobBatch();
    }

    void RegisterUnsafeUtilityInternalCalls()
    {
        // Malloc and Free are the functions declared in the header, so native callers and scripts
        // run the same code.
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc",
                                        &UnsafeUtility_Malloc);
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Free", &UnsafeUtility_Free);
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemCpy",
                                        &UnsafeUtility_MemCpy);
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemMove",
                                        &UnsafeUtility_MemMove);
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemClear",
                                        &UnsafeUtility_MemClear);
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemCmp",
                                        &UnsafeUtility_MemCmp);
        Scripting::RegisterInternalCall("Kolvi.Jobs.JobHandle::ScheduleBatchedJobs", &JobHandle_ScheduleBatchedJobs);
    }
} // namespace

namespace
{
    // The allocators would misbehave on these; the caller gets null and a reason.
    bool IsAllocatable(int64_t size, int32_t alignment)
    {
        // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23
        // is 16 and fails. The test for alignment > 0 is needed as well, because 0 & -1 is also 0.
        // Size 0 is accepted.
        if (size >= 0 && alignment > 0 && (alignment & (alignment - 1)) == 0)
            return true;
        ErrorStringFormat("UnsafeUtility.Malloc: invalid size %lld or alignment %d", (long long)size, (int)alignment);
        return false;
    }
} // namespace

// Only the allocators that allocate judge the size and alignment: the others answer as
// they always do, so an unset allocator stays a quiet null.
void* UnsafeUtility_Malloc(int64_t size, int32_t alignment, int32_t allocator)
{
    switch (allocator)
    {
    case kAllocatorTemp:
        // The casts to size_t happen only after the check; a size of -1 would otherwise turn into
        // a huge unsigned request.
        return IsAllocatable(size, alignment) ? ManagedTempMemScope::Allocate(size_t(size), size_t(alignment))
                                              : nullptr;
    case kAllocatorTempJob:
        if (!IsAllocatable(size, alignment))
            return nullptr;
        // The label has to match the one Free uses for the same allocator.
        return MemAlloc(size_t(size), size_t(alignment), kMemTempJobAlloc, kAllocateOptionNone, kBindingsFile, 55);
    case kAllocatorPersistent:
        if (!IsAllocatable(size, alignment))
            return nullptr;
        return MemAlloc(size_t(size), size_t(alignment), kMemNativeArray, kAllocateOptionNone, kBindingsFile, 59);
    case kAllocatorAudioKernel:
        // Answers the same way for every size and alignment, as no memory is requested.
        DebugStringToFile("DSPGraph module is not loaded", kBindingsFile, 69, kLogMessageFlagError);
        return nullptr;
    default:
        return nullptr;
    }
}

void UnsafeUtility_Free(void* memory, int32_t allocator)
{
    // A block passed with another number is not given back properly: a Persistent block freed as
    // Temp, for example, falls to the default case and stays allocated.
    switch (allocator)
    {
    case kAllocatorTempJob:
        MemFree(memory, kMemTempJobAlloc);
        break;
    case kAllocatorPersistent:
        MemFree(memory, kMemNativeArray);
        break;
    case kAllocatorAudioKernel:
        DebugStringToFile("DSPGraph module is no longer loaded", kBindingsFile, 105, kLogMessageFlagError);
        break;
    default:
        // Temp blocks go with their scope.
        break;
    }
}

void RegisterUnsafeUtilityBindings()
{
    // Hands over the function without calling it here; the names are tied when the registrar runs.
    AddInternalCallRegistrar(&RegisterUnsafeUtilityInternalCalls);
}
