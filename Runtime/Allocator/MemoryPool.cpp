/*
 * Keeps two linked lists inside the pool's own memory: blocks chained through a header at their
 * start, and free elements chained through their first bytes. Allocate pops the free list,
 * refilling it through AllocNewBlock when empty, and Deallocate pushes onto it, so the element
 * freed last is handed out first. Blocks are returned only by DeallocateAll, which the destructor
 * also runs. The pool registry below is separate: it stores plain pointers under its own mutex and
 * does not own the pools.
 */
#include "Runtime/Allocator/MemoryPool.h"

#include "Runtime/Logging/LogAssert.h"

#include <mutex>
#include <vector>

struct MemoryPool::Block
{
    Block* next;
};

MemoryPool::MemoryPool(MemLabelId label, const char* name, size_t elementSize, size_t blockSize, size_t alignment)
    : MemoryPool(label, false, name, elementSize, blockSize, alignment)
{
}

MemoryPool::MemoryPool(MemLabelId label, bool threadSafe, const char* name, size_t elementSize, size_t blockSize,
                       size_t alignment)
    : m_label(label), m_name(name), m_blockCount(0), m_allocatedCount(0), m_freeList(nullptr), m_blocks(nullptr),
      m_mutex(threadSafe ? new std::mutex : nullptr)
{
    // The free-list link is a pointer stored in the element, so elements need at least pointer
    // alignment.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    m_alignment = alignment;
    if (elementSize < 8)
        elementSize = 8;
    // Rounding the stride keeps each element aligned: 20 bytes at alignment 16 become 32.
    m_elementSize = (elementSize + alignment - 1) / alignment * alignment;
    m_blockSize = (blockSize + 4095) / 4096 * 4096;
    if (m_blockSize == 0)
        m_blockSize = 4096;
    // The block header takes the first aligned slot.
    size_t header = (sizeof(Block) + alignment - 1) / alignment * alignment;
    // Guarantees at least one element per block: with 5008-byte elements and a 16-byte header,
    // 4096 grows to 8192. Otherwise a new block could leave the free list empty and Allocate would
    // follow a null link.
    while (m_blockSize < header + m_elementSize)
        m_blockSize += 4096;
    // The header slot costs space: 4096 bytes with 32-byte elements give (4096 - 16) / 32 = 127.
    m_elementsPerBlock = (m_blockSize - header) / m_elementSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
    // The cast is required for the mutex destructor to run, and DeallocateAll must come first
    // because it still locks it.
    delete static_cast<std::mutex*>(m_mutex);
}

void MemoryPool::Lock()
{
    if (m_mutex)
        static_cast<std::mutex*>(m_mutex)->lock();
}

void MemoryPool::Unlock()
{
    if (m_mutex)
        static_cast<std::mutex*>(m_mutex)->unlock();
}

// Runs with the lock already held by Allocate; std::mutex is not recursive, so it must not lock
// again.
void MemoryPool::AllocNewBlock()
{
    unsigned char* memory = static_cast<unsigned char*>(
        MemAlloc(m_blockSize, m_alignment, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    Block* block = reinterpret_cast<Block*>(memory);
    block->next = m_blocks;
    m_blocks = block;
    ++m_blockCount;
    size_t header = (sizeof(Block) + m_alignment - 1) / m_alignment * m_alignment;
    unsigned char* first = memory + header;
    // Link the new elements in address order.
    for (size_t i = m_elementsPerBlock; i-- > 0;)
    {
        void* element = first + i * m_elementSize;
        *static_cast<void**>(element) = m_freeList;
        m_freeList = element;
    }
}

void* MemoryPool::Allocate()
{
    Lock();
    if (m_freeList == nullptr)
        AllocNewBlock();
    void* element = m_freeList;
    // The link has to be read before the element is handed out, as the caller will overwrite it.
    m_freeList = *static_cast<void**>(element);
    ++m_allocatedCount;
    Unlock();
    return element;
}

void* MemoryPool::Allocate(size_t size)
{
    // Compares with the rounded size, so a pool made for 20 bytes at alignment 16 accepts up to
    // 32.
    if (size > m_elementSize)
    {
        ErrorStringFormat("MemoryPool '%s': requested %zu bytes but elements are %zu bytes", m_name ? m_name : "", size,
                          m_elementSize);
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    Lock();
    *static_cast<void**>(ptr) = m_freeList;
    m_freeList = ptr;
    --m_allocatedCount;
    Unlock();
}

void MemoryPool::DeallocateAll()
{
    Lock();
    while (m_blocks != nullptr)
    {
        Block* next = m_blocks->next;
        MemFree(m_blocks, m_label);
        m_blocks = next;
    }
    m_blockCount = 0;
    m_allocatedCount = 0;
    // The links lay inside the freed blocks, so the list must be emptied; the next Allocate then
    // starts a new block.
    m_freeList = nullptr;
    Unlock();
}

namespace
{
    std::mutex& PoolListMutex()
    {
        // Created on first use and never deleted, so it can be used during static construction and
        // destruction.
        static std::mutex* m = new std::mutex;
        return *m;
    }
    std::vector<MemoryPool*>& PoolList()
    {
        static std::vector<MemoryPool*>* list = new std::vector<MemoryPool*>;
        return *list;
    }
} // namespace

void RegisterMemoryPool(MemoryPool* pool)
{
    std::lock_guard<std::mutex> lock(PoolListMutex());
    PoolList().push_back(pool);
}

void UnregisterMemoryPool(MemoryPool* pool)
{
    std::lock_guard<std::mutex> lock(PoolListMutex());
    std::vector<MemoryPool*>& list = PoolList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == pool)
        {
            list.erase(list.begin() + i);
            return;
        }
}

void ForEachMemoryPool(void (*visit)(MemoryPool* pool, void* userData), void* userData)
{
    // `visit` runs under this lock and must not register or unregister pools, which would lock the
    // same mutex again.
    std::lock_guard<std::mutex> lock(PoolListMutex());
    for (MemoryPool* p : PoolList())
        visit(p, userData);
}
