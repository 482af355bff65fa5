#pragma once
// MemoryPool: a pool of fixed-size elements carved from blocks allocated under a
// memory label. The element size is raised to at least 8 bytes (a free element
// holds the free-list link) and to a multiple of the alignment; the block size is
// rounded up to a multiple of 4096 and a block holds block size / element size
// elements. Blocks are allocated when an element is requested and the free list
// is empty; every block is freed when the pool is destroyed.
//
// Threading: a pool made with threadSafe = true may be used from any thread (a
// mutex guards it); otherwise it belongs to one thread at a time.
// Failure: a request larger than the element size logs an error and returns null.

#include "Runtime/Allocator/MemoryMacros.h"

class MemoryPool
{
  public:
    MemoryPool(MemLabelId label, const char* name, size_t elementSize, size_t blockSize,
               size_t alignment = kDefaultMemoryAlignment);
    MemoryPool(MemLabelId label, bool threadSafe, const char* name, size_t elementSize, size_t blockSize,
               size_t alignment = kDefaultMemoryAlignment);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One element; `size` (when given) must not exceed the element size.
    void* Allocate();
    void* Allocate(size_t size);
    // Null is ignored. The element must come from this pool.
    void Deallocate(void* ptr);
    // Frees every block at once; all elements become invalid.
    void DeallocateAll();

    const char* GetName() const { return m_name; }
    size_t GetElementSize() const { return m_elementSize; }
    size_t GetBlockSize() const { return m_blockSize; }
    size_t GetElementsPerBlock() const { return m_elementsPerBlock; }
    size_t GetBlockCount() const { return m_blockCount; }
    size_t GetAllocatedCount() const { return m_allocatedCount; }
    MemLabelId GetMemoryLabel() const { return m_label; }

  private:
    struct Block;
    void AllocNewBlock();
    void Lock();
    void Unlock();

    MemLabelId m_label;
    const char* m_name;
    size_t m_elementSize;
    size_t m_blockSize;
    size_t m_alignment;
    size_t m_elementsPerBlock;
    size_t m_blockCount;
    size_t m_allocatedCount;
    void* m_freeList;
    Block* m_blocks;
    void* m_mutex; // a std::mutex when thread-safe
};

// Adds a pool to (or removes it from) the process-wide list of pools, for statistics.
void RegisterMemoryPool(MemoryPool* pool);
void UnregisterMemoryPool(MemoryPool* pool);
// Calls `visit` for every registered pool (under the list's lock).
void ForEachMemoryPool(void (*visit)(MemoryPool* pool, void* userData), void* userData);
