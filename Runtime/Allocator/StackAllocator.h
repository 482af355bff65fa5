#pragma once
// StackAllocator: bump allocator over one block of a fixed size, used as a
// thread's temporary allocator. Allocations are expected to be freed in reverse
// order; a block freed out of order is only marked and its space comes back when
// every block above it has been freed too. Allocate returns null when the block
// has no room; the caller falls back to another allocator (the memory manager
// uses the heap).
//
// Threading: one owning thread allocates and frees; Contains may be asked from
// any thread (the block's address range never changes).

#include "Runtime/Allocator/MemoryMacros.h"

class StackAllocator
{
  public:
    // Allocates the block of `blockSize` bytes under `label`. `name` must outlive the allocator.
    StackAllocator(const char* name, size_t blockSize, MemLabelId label);
    ~StackAllocator();
    StackAllocator(const StackAllocator&) = delete;
    StackAllocator& operator=(const StackAllocator&) = delete;

    // Null when the block has no room for `size` bytes at `align`.
    void* Allocate(size_t size, size_t align);
    // Grows or shrinks the newest block in place; null when `ptr` is not the
    // newest block or the new size does not fit (the block stays valid then).
    void* TryReallocateInPlace(void* ptr, size_t size);
    // `ptr` must come from this allocator.
    void Free(void* ptr);
    // Drops every allocation still on the stack at once.
    void ReleaseAll();

    bool Contains(const void* ptr) const { return ptr >= m_block && ptr < m_block + m_blockSize; }
    size_t GetAllocationSize(const void* ptr) const;
    const char* GetName() const { return m_name; }
    size_t GetBlockSize() const { return m_blockSize; }
    // Bytes from the block start to the end of the newest live allocation.
    size_t GetUsedBytes() const { return m_used; }
    // Allocations not yet freed (including ones freed out of order but not yet reclaimed: no).
    size_t GetLiveAllocationCount() const { return m_liveCount; }

  private:
    struct Header;
    Header* HeaderOf(const void* ptr) const;

    const char* m_name;
    unsigned char* m_block;
    size_t m_blockSize;
    MemLabelId m_label;
    size_t m_used;
    uint32_t m_top; // offset of the newest live header + 1, 0 when the stack is empty
    size_t m_liveCount;
};
