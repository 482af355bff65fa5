/*
 * Forwards raw memory operations and job submission to the engine, with no state and no checks of
 * its own. The registration tables tie each method to a managed signature string and a C++
 * function type, and XK_CALL uses that entry by name. A method, its string and its type therefore
 * have to change together.
 */
#include "KolviEngine/UnsafeUtility.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(Kolvi::Collections::Allocator, "KolviEngine.CoreModule.dll", "Kolvi.Collections", "Allocator", xk::TA_Public)
    XK_ENUM_VALUE(Invalid) XK_ENUM_VALUE(None) XK_ENUM_VALUE(Temp) XK_ENUM_VALUE(TempJob) XK_ENUM_VALUE(Persistent)
    XK_ENUM_VALUE(AudioKernel)
XK_END_CLASS()
XK_BEGIN_CLASS(Kolvi::Collections::LowLevel::Unsafe::UnsafeUtility, "KolviEngine.CoreModule.dll",
               "Kolvi.Collections.LowLevel.Unsafe", "UnsafeUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(Malloc, xk::MA_Public)
    XK_METHOD(Free, xk::MA_Public)
    XK_METHOD(MemCpy, xk::MA_Public)
    XK_METHOD(MemMove, xk::MA_Public)
    XK_METHOD(MemClear, xk::MA_Public)
    XK_METHOD(MemCmp, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Malloc, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Malloc(System.Int64,System.Int32,Kolvi.Collections.Allocator)", void*(int64_t, int32_t, int32_t))
    XK_INTERNAL_CALL(Free, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::Free(System.Void*,Kolvi.Collections.Allocator)", void(void*, int32_t))
    XK_INTERNAL_CALL(MemCpy, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemCpy(System.Void*,System.Void*,System.Int64)", void(void*, void*, int64_t))
    XK_INTERNAL_CALL(MemMove, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemMove(System.Void*,System.Void*,System.Int64)", void(void*, void*, int64_t))
    XK_INTERNAL_CALL(MemClear, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemClear(System.Void*,System.Int64)", void(void*, int64_t))
    XK_INTERNAL_CALL(MemCmp, "Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility::MemCmp(System.Void*,System.Void*,System.Int64)", int32_t(void*, void*, int64_t))
XK_END_CLASS()
XK_BEGIN_STRUCT(Kolvi::Jobs::JobHandle, "KolviEngine.CoreModule.dll", "Kolvi.Jobs", "JobHandle", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(jobGroup, xk::FA_Assembly)
    XK_FIELD(version, xk::FA_Assembly)
    XK_METHOD(ScheduleBatchedJobs, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(ScheduleBatchedJobs, "Kolvi.Jobs.JobHandle::ScheduleBatchedJobs()", void())
XK_END_CLASS()
    // clang-format on

    namespace Kolvi::Collections::LowLevel::Unsafe
{
    void* UnsafeUtility::Malloc(int64_t size, int32_t alignment, Allocator allocator)
    {
        // The registered signature takes the allocator as int32_t, so the enum crosses as its
        // number: Persistent is passed as 4. Renumbering the enum would change what the engine is
        // asked for.
        return XK_CALL(Malloc)(size, alignment, int32_t(allocator));
    }

    void UnsafeUtility::Free(void* memory, Allocator allocator)
    {
        // Nothing here records which allocator a block came from, so the caller has to name it
        // again.
        XK_CALL(Free)(memory, int32_t(allocator));
    }

    void UnsafeUtility::MemCpy(void* destination, void* source, int64_t size)
    {
        // Destination comes first, and size counts bytes, not elements.
        XK_CALL(MemCpy)(destination, source, size);
    }

    void UnsafeUtility::MemMove(void* destination, void* source, int64_t size)
    {
        // Use this one to shift elements inside a single buffer, where the two regions overlap.
        XK_CALL(MemMove)(destination, source, size);
    }

    void UnsafeUtility::MemClear(void* destination, int64_t size)
    {
        // Clearing n elements takes n * SizeOf<T>() bytes, so ten floats need 40.
        XK_CALL(MemClear)(destination, size);
    }

    int32_t UnsafeUtility::MemCmp(void* ptr1, void* ptr2, int64_t size)
    {
        // The engine's int32_t is returned unchanged, not reduced to a bool.
        return XK_CALL(MemCmp)(ptr1, ptr2, size);
    }
} // namespace Kolvi::Collections::LowLevel::Unsafe

namespace Kolvi::Jobs
{
    void JobHandle::ScheduleBatchedJobs()
    {
        // Static: no particular handle's jobGroup or version takes part.
        XK_CALL(ScheduleBatchedJobs)();
    }
} // namespace Kolvi::Jobs
