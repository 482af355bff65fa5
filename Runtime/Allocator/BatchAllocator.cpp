/*
 * Packs planned sub-allocations into one block: Add only records offsets, and Commit makes the
 * single allocation, fills in the callers' pointers and resets the plan for reuse.
 */
#include "Runtime/Allocator/BatchAllocator.h"

#include "Runtime/Logging/LogAssert.h"

void BatchAllocator::Add(void** dst, size_t elementSize, size_t count, size_t alignment)
{
    *dst = nullptr;
    if (m_count >= kMaxAllocations)
    {
        ErrorString("BatchAllocator: too many sub-allocations in one batch");
        return;
    }
    if (alignment == 0)
        alignment = 1;
    // Rounds the planned size up to the alignment: after 10 bytes, an alignment of 8 gives 17 / 8
    // * 8 = 16.
    size_t offset = (m_totalSize + alignment - 1) / alignment * alignment;
    m_entries[m_count].dst = dst;
    m_entries[m_count].offset = offset;
    ++m_count;
    m_totalSize = offset + elementSize * count;
    if (alignment > m_maxAlignment)
        m_maxAlignment = alignment;
}

void* BatchAllocator::Commit(MemLabelId label)
{
    if (m_count == 0)
        return nullptr;
    unsigned char* block = static_cast<unsigned char*>(
        MemAlloc(m_totalSize, m_maxAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    for (int i = 0; i < m_count; ++i)
        *m_entries[i].dst = block + m_entries[i].offset;
    m_count = 0;
    m_totalSize = 0;
    m_maxAlignment = kDefaultMemoryAlignment;
    return block;
}
