#pragma once
// ScopedTempAllocation: a temporary buffer for the current scope. When
// size + alignment - 1 fits in kStackBytes (1999) the buffer lives inside the
// object on the caller's stack (up to 1984 bytes at 16-byte alignment, 1992 at
// 8); otherwise it is allocated under TempAlloc (the thread's stack allocator,
// else the heap) with the caller's source file and line. It is freed when the
// scope ends, on every path. A size of 0 allocates nothing (GetData() is null).
//
//   ALLOC_TEMP(rows, float, count);          // float* rows, freed at scope end
//   ALLOC_TEMP_ALIGNED(buf, uint8_t, n, 64);
//
// Threading: the object belongs to the thread whose scope holds it.

#include "Runtime/Allocator/MemoryMacros.h"

class ScopedTempAllocation
{
  public:
    static constexpr size_t kStackBytes = 1999;

    ScopedTempAllocation(size_t size, size_t align, const char* file, int line) : m_data(nullptr), m_heap(false)
    {
        if (size == 0)
            return;
        if (align == 0)
            align = 1;
        if (size <= kStackBytes && size + align - 1 <= kStackBytes)
        {
            uintptr_t base = reinterpret_cast<uintptr_t>(m_stack);
            m_data = reinterpret_cast<void*>((base + align - 1) & ~(uintptr_t)(align - 1));
        }
        else
        {
            m_data = MemAlloc(size, align, kMemTempAlloc, kAllocateOptionNone, file, line);
            m_heap = true;
        }
    }
    ~ScopedTempAllocation()
    {
        if (m_heap)
            MemFree(m_data, kMemTempAlloc);
    }
    ScopedTempAllocation(const ScopedTempAllocation&) = delete;
    ScopedTempAllocation& operator=(const ScopedTempAllocation&) = delete;

    void* GetData() const { return m_data; }
    // True when the buffer came from the temporary allocator rather than this object.
    bool IsAllocated() const { return m_heap; }

  private:
    void* m_data;
    bool m_heap;
    unsigned char m_stack[kStackBytes];
};

#define KOLVI_TEMP_CONCAT2(a, b) a##b
#define KOLVI_TEMP_CONCAT(a, b) KOLVI_TEMP_CONCAT2(a, b)

#define ALLOC_TEMP_ALIGNED(ptr, type, count, align)                                                                    \
    ScopedTempAllocation KOLVI_TEMP_CONCAT(ptr, _tempAllocation)(sizeof(type) * (count), (align), __FILE__, __LINE__); \
    type* ptr = static_cast<type*>(KOLVI_TEMP_CONCAT(ptr, _tempAllocation).GetData())

#define ALLOC_TEMP(ptr, type, count)                                                                                   \
    ALLOC_TEMP_ALIGNED(ptr, type, count,                                                                               \
                       (alignof(type) > kDefaultMemoryAlignment ? alignof(type) : kDefaultMemoryAlignment))

// Heap-style temporary blocks that outlive a scope; free them with FREE_TEMP on the same thread.
#define MALLOC_TEMP(size)                                                                                              \
    MemAlloc((size), kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__)
#define FREE_TEMP(ptr) MemFree((ptr), kMemTempAlloc)
