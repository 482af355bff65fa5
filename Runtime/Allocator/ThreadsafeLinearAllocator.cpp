/*
 * Hands out short-lived memory by advancing an offset through shared blocks, with the shared state
 * behind one mutex. The header before each allocation holds its block's index, which lets Free
 * find the block and lower its live count; a block whose count reaches zero rewinds or joins the
 * idle list. Allocate takes its next current block from that list before it asks the system for a
 * new one. Requests that need more than a quarter of a block go to malloc instead, and
 * FrameMaintenance advances the frame counter by which blocks age.
 */
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace LinearAllocatorDetail
{
    // Single frees return no space: used goes back to 0 only when live reaches 0, so one
    // long-lived allocation holds the entire block.
    struct Block
    {
        unsigned char* memory = nullptr;
        size_t used = 0;
        size_t live = 0;
        uint32_t oldestFrame = 0; // frame of the first allocation since the block was last empty
        // 0 means not yet reported; FrameMaintenance sets it once, and it clears when the block
        // empties.
        uint32_t reportedAge = 0;
    };
} // namespace LinearAllocatorDetail

namespace
{
    constexpr uint32_t kHeaderMagic = 0x544A4C41u; // "TJLA"
    constexpr uint32_t kHeapBlockIndex = 0xFFFFFFFFu;

    struct AllocationHeader
    {
        uint32_t magic;
        uint32_t blockIndex; // kHeapBlockIndex for heap allocations
        uint32_t size;
        // Lets Free recover the pointer malloc returned, since alignment shifts the user pointer
        // by a varying amount.
        uint32_t offsetToStart; // bytes from the start of the reserved range to the user pointer
    };
    static_assert(sizeof(AllocationHeader) == 16, "header keeps 16-byte alignment");

    using LinearAllocatorDetail::Block;

    AllocationHeader* HeaderOf(const void* ptr)
    {
        return reinterpret_cast<AllocationHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(ptr)) -
                                                   sizeof(AllocationHeader));
    }
} // namespace

struct ThreadsafeLinearAllocator::Impl
{
    std::mutex mutex;
    size_t blockSize;
    MemLabelId label;
    // Slots are not erased while the allocator lives, so an index stored in a header stays valid
    // when the vector grows.
    std::vector<Block> blocks;
    std::vector<uint32_t> idle; // indices of empty blocks ready for reuse
    // kHeapBlockIndex also stands for having no current block yet.
    uint32_t current = kHeapBlockIndex;
    uint32_t frame = 0;
    size_t live = 0;
    size_t heapLive = 0;
    size_t overdue = 0;

    // Call with the mutex held and once live is 0. The current block stays off the idle list, or
    // Allocate could pick it as its own successor.
    void Retire(uint32_t index)
    {
        Block& b = blocks[index];
        b.used = 0;
        b.reportedAge = 0;
        if (index != current)
            idle.push_back(index);
    }
};

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(const char* name, size_t blockSize, MemLabelId label)
    : m_name(name), m_impl(new Impl)
{
    // Rounding to 16 meets the size rule of aligned_alloc: 5000 becomes 5008, while 1000 is raised
    // to 4096.
    m_impl->blockSize = blockSize < 4096 ? 4096 : (blockSize + 15) & ~size_t(15);
    m_impl->label = label;
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    for (Block& b : m_impl->blocks)
        std::free(b.memory);
    delete m_impl;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t align)
{
    if (align < 16)
        align = 16;
    // Worst-case room for header and padding. With 4096-byte blocks and align 16 this is size + 31
    // against a limit of 1024, so 993 bytes still come from a block and 994 go to the heap.
    const size_t reserve = size + align - 1 + sizeof(AllocationHeader);
    Impl& m = *m_impl;
    if (size > 0xFFFFFFFFu || reserve > m.blockSize / 4)
    {
        // Large requests would waste most of a block; they go to the heap with the same header.
        unsigned char* raw = static_cast<unsigned char*>(std::malloc(reserve));
        if (raw == nullptr)
            return nullptr;
        uintptr_t user =
            (reinterpret_cast<uintptr_t>(raw) + sizeof(AllocationHeader) + align - 1) & ~(uintptr_t)(align - 1);
        AllocationHeader* h = HeaderOf(reinterpret_cast<void*>(user));
        h->magic = kHeaderMagic;
        h->blockIndex = kHeapBlockIndex;
        h->size = static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size);
        h->offsetToStart = static_cast<uint32_t>(user - reinterpret_cast<uintptr_t>(raw));
        // Only the counter needs the lock, so malloc runs outside it.
        std::lock_guard<std::mutex> lock(m.mutex);
        ++m.heapLive;
        return reinterpret_cast<void*>(user);
    }

    std::lock_guard<std::mutex> lock(m.mutex);
    if (m.current == kHeapBlockIndex || m.blocks[m.current].used + reserve > m.blockSize)
    {
        uint32_t previous = m.current;
        uint32_t next;
        if (!m.idle.empty())
        {
            next = m.idle.back();
            // A trimmed slot needs new memory first. Its index is popped only after that succeeds,
            // so a failure leaves the idle list and the current block unchanged.
            if (m.blocks[next].memory == nullptr)
            {
                m.blocks[next].memory = static_cast<unsigned char*>(std::aligned_alloc(16, m.blockSize));
                if (m.blocks[next].memory == nullptr)
                    return nullptr;
            }
            m.idle.pop_back();
        }
        else
        {
            Block b;
            b.memory = static_cast<unsigned char*>(std::aligned_alloc(16, m.blockSize));
            if (b.memory == nullptr)
                return nullptr;
            m.blocks.push_back(b);
            next = static_cast<uint32_t>(m.blocks.size() - 1);
        }
        m.current = next;
        // A full block with nothing live left can be reused straight away.
        if (previous != kHeapBlockIndex && m.blocks[previous].live == 0)
            m.Retire(previous);
    }
    Block& b = m.blocks[m.current];
    // The first allocation in an empty block sets its age; later ones do not refresh it.
    if (b.live == 0)
        b.oldestFrame = m.frame;
    uintptr_t start = reinterpret_cast<uintptr_t>(b.memory) + b.used;
    uintptr_t user = (start + sizeof(AllocationHeader) + align - 1) & ~(uintptr_t)(align - 1);
    AllocationHeader* h = HeaderOf(reinterpret_cast<void*>(user));
    h->magic = kHeaderMagic;
    h->blockIndex = m.current;
    h->size = static_cast<uint32_t>(size);
    h->offsetToStart = static_cast<uint32_t>(user - start);
    // Advances to the real end rather than by reserve, so unused padding is not lost. In an empty
    // block, 100 bytes at align 16 start at 16 and end at 116; the next 100 start at 144, with
    // offsetToStart 28.
    b.used = (user + size) - reinterpret_cast<uintptr_t>(b.memory);
    ++b.live;
    ++m.live;
    return reinterpret_cast<void*>(user);
}

void ThreadsafeLinearAllocator::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    AllocationHeader* h = HeaderOf(ptr);
    if (h->magic != kHeaderMagic)
    {
        ErrorStringFormat("%s: freeing a block that it did not allocate (or freeing twice)", m_name);
        return;
    }
    Impl& m = *m_impl;
    // With the mark cleared, a second free of the same pointer fails the check above as long as
    // the header's memory has not been reused.
    h->magic = 0;
    if (h->blockIndex == kHeapBlockIndex)
    {
        unsigned char* raw = static_cast<unsigned char*>(ptr) - h->offsetToStart;
        {
            std::lock_guard<std::mutex> lock(m.mutex);
            --m.heapLive;
        }
        std::free(raw);
        return;
    }
    std::lock_guard<std::mutex> lock(m.mutex);
    Block& b = m.blocks[h->blockIndex];
    --m.live;
    if (--b.live == 0)
    {
        if (h->blockIndex == m.current)
        {
            b.used = 0; // the current block rewinds and keeps serving
            b.reportedAge = 0;
        }
        else
            m.Retire(h->blockIndex);
    }
}

size_t ThreadsafeLinearAllocator::GetAllocationSize(const void* ptr) const
{
    return HeaderOf(ptr)->size;
}

// Does not grow in place: the new allocation is made while the old one is live, the smaller of the
// two sizes is copied, and the old one is freed last.
void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t align)
{
    if (ptr == nullptr)
        return Allocate(size, align);
    void* fresh = Allocate(size, align);
    if (fresh == nullptr)
        return nullptr;
    size_t old = GetAllocationSize(ptr);
    std::memcpy(fresh, ptr, old < size ? old : size);
    Free(ptr);
    return fresh;
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    Impl& m = *m_impl;
    std::lock_guard<std::mutex> lock(m.mutex);
    ++m.frame;
    m.overdue = 0;
    for (Block& b : m.blocks)
    {
        if (b.live == 0)
            continue;
        // A block first used in frame 10 has age 4 in frame 14 and is passed over; in frame 15 its
        // age is 5 and it is reported. The unsigned subtraction stays right when the frame counter
        // wraps.
        uint32_t age = m.frame - b.oldestFrame;
        if (age <= kMaxFrameAge)
            continue;
        // Age is known per block only, so younger allocations sharing an overdue block are counted
        // too.
        m.overdue += b.live;
        // Report each block once when it first goes overdue.
        if (b.reportedAge == 0)
        {
            b.reportedAge = age;
            WarningStringFormat("%s: %zu allocation(s) are more than %u frames old; temporary job memory must be "
                                "freed within %u frames (likely a leak)",
                                m_name, b.live, kMaxFrameAge, kMaxFrameAge);
        }
    }
    if (cleanup)
        TrimIdleBlocksLocked(1);
}

void ThreadsafeLinearAllocator::TrimIdleBlocks()
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    TrimIdleBlocksLocked(0);
}

void ThreadsafeLinearAllocator::TrimIdleBlocksLocked(size_t keep)
{
    // Idle blocks give their memory back and get new memory when reused (they keep their
    // table slot because headers refer to blocks by index).
    Impl& m = *m_impl;
    // The caller holds the mutex. The first keep entries are spared; the others stay in the idle
    // list with null memory, and freeing one that was trimmed before does nothing.
    for (size_t i = keep; i < m.idle.size(); ++i)
    {
        Block& b = m.blocks[m.idle[i]];
        std::free(b.memory);
        b.memory = nullptr;
    }
}

uint32_t ThreadsafeLinearAllocator::GetFrame() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->frame;
}

size_t ThreadsafeLinearAllocator::GetLiveAllocationCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->live + m_impl->heapLive;
}

size_t ThreadsafeLinearAllocator::GetBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    size_t n = 0;
    // Trimmed slots have no memory and are not counted.
    for (const Block& b : m_impl->blocks)
        n += b.memory != nullptr;
    return n;
}

size_t ThreadsafeLinearAllocator::GetOverdueAllocationCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->overdue;
}
