#pragma once
// Per-step scratch of one world: a 100 KiB inline buffer handed out in strict stack order,
// falling back to the heap (label TempAlloc, or the overflow label given) for requests beyond it.
// Every request takes whole 16-byte units, so each allocation is aligned for any record. At most 32 entries
// live at once and frees come in reverse order of allocation. Both limits are checked in every build: breaking either
// would corrupt the buffer, so it ends the process with a message naming the broken rule instead.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>

inline constexpr int32_t b2_stackSize = 100 * 1024;
inline constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    bool usedMalloc;
};

class b2StackAllocator
{
  public:
    explicit b2StackAllocator(MemLabelId label, MemLabelId overflowLabel = kMemTempAlloc);
    ~b2StackAllocator();
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    void* Allocate(int32_t size);
    // `p` must be the most recent live allocation.
    void Free(void* p);

    int32_t GetMaxAllocation() const { return m_maxAllocation; }
    int32_t GetEntryCount() const { return m_entryCount; }
    int32_t GetIndex() const { return m_index; }

  private:
    alignas(16) char m_data[b2_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount;
    MemLabelId m_label;
    MemLabelId m_overflowLabel;
};
