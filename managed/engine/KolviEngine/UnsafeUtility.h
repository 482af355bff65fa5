#pragma once
// Kolvi.Collections.LowLevel.Unsafe.UnsafeUtility: raw native memory for managed code,
// from the engine's allocators. Allocator Temp memory lives until the engine's current
// batch of managed calls ends and is never freed by the caller (a worker thread without
// an open batch gets null); TempJob and Persistent memory is freed with Free and the same
// allocator; None, Invalid and AudioKernel give null. The memory operations raise
// ArgumentNullException for a null pointer when the size is positive.
// Kolvi.Jobs.JobHandle.ScheduleBatchedJobs submits the engine's batched jobs.
// Thread-safe as far as the engine's memory manager is.

#include "xk/object.h"

#include <cstdint>
#include <cstring>

namespace Kolvi::Collections
{
    enum class Allocator : int32_t
    {
        Invalid = 0,
        None = 1,
        Temp = 2,
        TempJob = 3,
        Persistent = 4,
        AudioKernel = 5,
    };
} // namespace Kolvi::Collections

namespace Kolvi::Collections::LowLevel::Unsafe
{
    class UnsafeUtility : public System::Object
    {
        XK_CLASS(UnsafeUtility, System::Object)
      public:
        static void* Malloc(int64_t size, int32_t alignment, Allocator allocator);
        static void Free(void* memory, Allocator allocator);
        // Regions must not overlap.
        static void MemCpy(void* destination, void* source, int64_t size);
        static void MemMove(void* destination, void* source, int64_t size);
        static void MemClear(void* destination, int64_t size);
        static int32_t MemCmp(void* ptr1, void* ptr2, int64_t size);

        template <class T> static constexpr int32_t SizeOf() { return int32_t(sizeof(T)); }
        template <class T> static constexpr int32_t AlignOf() { return int32_t(alignof(T)); }
        template <class T> static void* AddressOf(T& value) { return &value; }
        // No bounds check: the caller keeps index inside the buffer.
        template <class T> static T ReadBufferElement(void* source, int32_t index)
        {
            T value;
            std::memcpy(static_cast<void*>(&value), static_cast<char*>(source) + int64_t(index) * int64_t(sizeof(T)),
                        sizeof(T));
            return value;
        }
        template <class T> static void WriteBufferElement(void* destination, int32_t index, T value)
        {
            std::memcpy(static_cast<char*>(destination) + int64_t(index) * int64_t(sizeof(T)),
                        static_cast<const void*>(&value), sizeof(T));
        }
    };
} // namespace Kolvi::Collections::LowLevel::Unsafe

namespace Kolvi::Jobs
{
    struct JobHandle
    {
        XK_STRUCT(JobHandle)
        void* jobGroup = nullptr;
        int32_t version = 0;

        static void ScheduleBatchedJobs();
    };
} // namespace Kolvi::Jobs

XK_ENUM_DECL(Kolvi::Collections::Allocator)
