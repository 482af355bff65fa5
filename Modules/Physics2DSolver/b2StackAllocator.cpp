/*
 * Serves scratch requests from the inline buffer, or from the heap when they do not fit, and
 * records both kinds on one entry stack. Free reads the top entry to learn which kind it undoes,
 * so each Allocate needs its own Free in reverse order.
 */
#include "Modules/Physics2DSolver/b2StackAllocator.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    [[noreturn]] void StackAllocatorMisuse(const char* message)
    {
        ErrorString(message);
        std::fprintf(stderr, "%s\n", message);
        std::abort();
    }
} // namespace

b2StackAllocator::b2StackAllocator(MemLabelId label, MemLabelId overflowLabel)
    : m_index(0), m_allocation(0), m_maxAllocation(0), m_entryCount(0), m_label(label), m_overflowLabel(overflowLabel)
{
}

b2StackAllocator::~b2StackAllocator() = default;

void* b2StackAllocator::Allocate(int32_t size)
{
    if (m_entryCount >= b2_maxStackEntries)
        StackAllocatorMisuse("2D solver stack allocator: more than 32 live allocations");
    // An empty request still takes an entry and must be freed.
    if (size < 0)
        size = 0;
    // Whole 16-byte units: arrays of pointers follow arrays of 12-byte records in the buffer,
    // and an unaligned start would misalign them.
    size = (size + 15) & ~15;
    b2StackEntry* entry = m_entries + m_entryCount;
    entry->size = size;
    // A heap request leaves m_index alone, so a later smaller one can still fit: at index 102000,
    // 1008 bytes overflow the 102400 but 112 do not.
    if (m_index + size > b2_stackSize)
    {
        entry->data = static_cast<char*>(KOLVI_MALLOC(m_overflowLabel, size));
        entry->usedMalloc = true;
    }
    else
    {
        entry->data = m_data + m_index;
        entry->usedMalloc = false;
        m_index += size;
    }
    // Counts heap bytes too, so the recorded peak can exceed the buffer size.
    m_allocation += size;
    if (m_allocation > m_maxAllocation)
        m_maxAllocation = m_allocation;
    ++m_entryCount;
    return entry->data;
}

void b2StackAllocator::Free(void* p)
{
    if (m_entryCount == 0)
        StackAllocatorMisuse("2D solver stack allocator: free without a live allocation");
    b2StackEntry* entry = m_entries + m_entryCount - 1;
    if (p != entry->data)
        StackAllocatorMisuse("2D solver stack allocator: free out of allocation order");
    if (entry->usedMalloc)
        KOLVI_FREE(m_overflowLabel, p);
    else
        m_index -= entry->size;
    m_allocation -= entry->size;
    --m_entryCount;
}
