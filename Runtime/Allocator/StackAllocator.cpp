/*
 * Serves temporary allocations by moving an end offset through one block, with an 8-byte header
 * before each pointer that links to the header below it. Allocate pushes onto that chain and
 * returns null when the block is full. Free marks a header, then pops marked headers from the top,
 * so m_top and m_used fall back just as far as the newest live block.
 */
#include "Runtime/Allocator/StackAllocator.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>

// 8 bytes right before every allocation.
struct StackAllocator::Header
{
    uint32_t previousTop;  // the `m_top` value before this allocation
    uint32_t sizeAndFreed; // size in the low 31 bits, bit 31 set once freed
};

static constexpr uint32_t kFreedBit = 0x80000000u;

StackAllocator::StackAllocator(const char* name, size_t blockSize, MemLabelId label)
    : m_name(name), m_block(nullptr), m_blockSize(blockSize), m_label(label), m_used(0), m_top(0), m_liveCount(0)
{
    // Offsets and sizes are kept in 31 bits.
    if (m_blockSize > 0x7FFFFFF0u)
        m_blockSize = 0x7FFFFFF0u;
    // aligned_alloc wants a size that is a multiple of the alignment: a 100-byte block takes 112
    // bytes, while the usable limit stays 100.
    if (m_blockSize > 0)
        m_block = static_cast<unsigned char*>(std::aligned_alloc(16, (m_blockSize + 15) & ~size_t(15)));
    if (m_block == nullptr)
        m_blockSize = 0;
}

StackAllocator::~StackAllocator()
{
    std::free(m_block);
}

StackAllocator::Header* StackAllocator::HeaderOf(const void* ptr) const
{
    return reinterpret_cast<Header*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(ptr)) -
                                     sizeof(Header));
}

void* StackAllocator::Allocate(size_t size, size_t align)
{
    if (align < 8)
        align = 8;
    // Testing size alone first keeps offset + size below from overflowing.
    if (m_block == nullptr || size > m_blockSize)
        return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(m_block);
    uintptr_t start = base + m_used + sizeof(Header);
    uintptr_t aligned = (start + align - 1) & ~(uintptr_t)(align - 1);
    size_t offset = aligned - base;
    if (offset + size > m_blockSize)
        return nullptr;
    Header* h = reinterpret_cast<Header*>(aligned - sizeof(Header));
    h->previousTop = m_top;
    h->sizeAndFreed = static_cast<uint32_t>(size);
    // The + 1 tells a header at offset 0 from an empty stack. In an empty block, 100 bytes at
    // align 16 put the header at 8 and the data at 16, giving m_top 9 and m_used 116.
    m_top = static_cast<uint32_t>(offset - sizeof(Header)) + 1;
    m_used = offset + size;
    ++m_liveCount;
    return reinterpret_cast<void*>(aligned);
}

size_t StackAllocator::GetAllocationSize(const void* ptr) const
{
    return HeaderOf(ptr)->sizeAndFreed & ~kFreedBit;
}

void* StackAllocator::TryReallocateInPlace(void* ptr, size_t size)
{
    Header* h = HeaderOf(ptr);
    size_t headerOffset = reinterpret_cast<unsigned char*>(h) - m_block;
    if (m_top != headerOffset + 1)
        return nullptr;
    size_t offset = headerOffset + sizeof(Header);
    if (offset + size > m_blockSize)
        return nullptr;
    h->sizeAndFreed = static_cast<uint32_t>(size);
    m_used = offset + size;
    return ptr;
}

// With A, B and C stacked, freeing B only marks it; freeing C then pops both and sets m_used to
// the end of A, which also recovers their alignment padding.
void StackAllocator::Free(void* ptr)
{
    Header* h = HeaderOf(ptr);
    if (h->sizeAndFreed & kFreedBit)
    {
        ErrorStringFormat("%s: a temporary block was freed twice", m_name);
        return;
    }
    h->sizeAndFreed |= kFreedBit;
    --m_liveCount;
    // Pop the newest block and every block under it that was already freed.
    while (m_top != 0)
    {
        Header* top = reinterpret_cast<Header*>(m_block + m_top - 1);
        if (!(top->sizeAndFreed & kFreedBit))
            break;
        m_top = top->previousTop;
        if (m_top == 0)
            m_used = 0;
        else
        {
            Header* below = reinterpret_cast<Header*>(m_block + m_top - 1);
            m_used = (m_top - 1) + sizeof(Header) + (below->sizeAndFreed & ~kFreedBit);
        }
    }
}

void StackAllocator::ReleaseAll()
{
    // Old headers are not touched, so pointers handed out earlier must not be passed to Free after
    // this.
    m_used = 0;
    m_top = 0;
    m_liveCount = 0;
}
