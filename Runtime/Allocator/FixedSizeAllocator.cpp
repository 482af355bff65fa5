/*
 * Serves equal-sized records from a linked list of blocks, chaining a block's free records through
 * their own first byte. Allocate pops the head of a chain and Free pushes onto it, so the record
 * freed last in a block is reused first. Both keep the trailer's free count in step with the
 * chain, because Allocate trusts that count when it picks a block.
 */
#include "Runtime/Allocator/FixedSizeAllocator.h"

#include "Runtime/Logging/LogAssert.h"

struct FixedSizeAllocator::Trailer
{
    unsigned char* next;
    uint8_t firstFree; // kRecordsPerBlock when none is free
    uint8_t freeCount;
    uint8_t padding[6];
};

FixedSizeAllocator::FixedSizeAllocator(size_t recordSize, MemLabelId label)
    : m_recordSize(recordSize < 1 ? 1 : recordSize), m_label(label), m_first(nullptr), m_last(nullptr),
      m_current(nullptr), m_live(0)
{
    // Rounding up keeps the trailer 16-byte aligned: 24-byte records take 6120 bytes, padded to
    // 6128, so the block is 6144 bytes.
    size_t records = (m_recordSize * kRecordsPerBlock + 15) & ~size_t(15);
    m_blockBytes = records + 16;
}

FixedSizeAllocator::~FixedSizeAllocator()
{
    FreeAllBlocks();
}

FixedSizeAllocator::Trailer* FixedSizeAllocator::TrailerOf(unsigned char* block) const
{
    return reinterpret_cast<Trailer*>(block + m_blockBytes - 16);
}

unsigned char* FixedSizeAllocator::NewBlock()
{
    unsigned char* block =
        static_cast<unsigned char*>(MemAlloc(m_blockBytes, 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    for (unsigned i = 0; i < kRecordsPerBlock; ++i)
        block[i * m_recordSize] = static_cast<uint8_t>(i + 1); // the last links to 255: none
    Trailer* t = TrailerOf(block);
    t->next = nullptr;
    t->firstFree = 0;
    t->freeCount = kRecordsPerBlock;
    if (m_last)
        TrailerOf(m_last)->next = block;
    else
        m_first = block;
    m_last = block;
    return block;
}

void* FixedSizeAllocator::Allocate()
{
    // The list is scanned only once the current block is full.
    if (m_current == nullptr || TrailerOf(m_current)->freeCount == 0)
    {
        m_current = nullptr;
        for (unsigned char* b = m_first; b != nullptr; b = TrailerOf(b)->next)
            if (TrailerOf(b)->freeCount != 0)
            {
                m_current = b;
                break;
            }
        if (m_current == nullptr)
            m_current = NewBlock();
    }
    Trailer* t = TrailerOf(m_current);
    unsigned char* record = m_current + t->firstFree * m_recordSize;
    t->firstFree = record[0];
    --t->freeCount;
    ++m_live;
    return record;
}

void FixedSizeAllocator::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    unsigned char* record = static_cast<unsigned char*>(ptr);
    for (unsigned char* b = m_first; b != nullptr; b = TrailerOf(b)->next)
    {
        // The range ends at the last record, so padding and trailer addresses match no block.
        if (record < b || record >= b + m_recordSize * kRecordsPerBlock)
            continue;
        size_t offset = record - b;
        // A pointer into the middle of a record would corrupt the chain, so it goes to the error
        // below.
        if (offset % m_recordSize != 0)
            break;
        Trailer* t = TrailerOf(b);
        // With record 3 at the head, freeing record 7 writes 3 into its first byte and makes 7 the
        // head.
        record[0] = t->firstFree;
        t->firstFree = static_cast<uint8_t>(offset / m_recordSize);
        ++t->freeCount;
        --m_live;
        return;
    }
    ErrorString("FixedSizeAllocator: freeing a record it did not allocate");
}

void FixedSizeAllocator::FreeAllBlocks()
{
    unsigned char* b = m_first;
    while (b != nullptr)
    {
        // The link lies inside the block, so it is read before the block is freed.
        unsigned char* next = TrailerOf(b)->next;
        MemFree(b, m_label);
        b = next;
    }
    m_first = m_last = m_current = nullptr;
    m_live = 0;
}

size_t FixedSizeAllocator::GetBlockCount() const
{
    size_t n = 0;
    for (unsigned char* b = m_first; b != nullptr; b = TrailerOf(b)->next)
        ++n;
    return n;
}
