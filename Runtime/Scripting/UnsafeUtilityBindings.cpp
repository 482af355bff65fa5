#include "Runtime/Scripting/UnsafeUtilityBindings.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    const int32_t kAllocatorTemp = 2;

    void RegisterUnsafeUtilityInternalCalls()
    {
        Scripting::RegisterInternalCall("Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc",
                                        &UnsafeUtility_Malloc);
    }
} // namespace

void* UnsafeUtility_Malloc(int64_t size, int32_t alignment, int32_t allocator)
{
    if (size < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0)
    {
        ErrorStringFormat("UnsafeUtility.Malloc: invalid size %lld or alignment %d", (long long)size, (int)alignment);
        return nullptr;
    }
    if (allocator != kAllocatorTemp)
    {
        ErrorStringFormat("UnsafeUtility.Malloc: allocator %d is not supported", (int)allocator);
        return nullptr;
    }
    return ManagedTempMemScope::Allocate(size_t(size), size_t(alignment));
}

void RegisterUnsafeUtilityBindings()
{
    AddInternalCallRegistrar(&RegisterUnsafeUtilityInternalCalls);
}
