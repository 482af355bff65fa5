#pragma once
// BatchAllocator: plans several sub-allocations (element size, count, alignment,
// where to store each pointer) and commits them as one block under a memory
// label. Every stored pointer points into that block; freeing the first stored
// pointer (the block's start) with the same label frees the whole batch.
//
//   BatchAllocator batch;
//   batch.Allocate(header, 1);          // T*& header
//   batch.Allocate(items, count);       // items point behind header
//   batch.Commit(kMemRenderer);         // header == block start
//   ... MemFree(header, kMemRenderer);
//
// Threading: a plan belongs to one thread. Failure: more than kMaxAllocations
// entries log an error and the extra entries stay null.

#include "Runtime/Allocator/MemoryMacros.h"

class BatchAllocator
{
  public:
    static constexpr int kMaxAllocations = 64;

    BatchAllocator() : m_count(0), m_totalSize(0), m_maxAlignment(kDefaultMemoryAlignment) {}

    // Plans `count` elements of `elementSize` bytes at `alignment`, whose address is written to *dst on Commit.
    void Add(void** dst, size_t elementSize, size_t count, size_t alignment);

    template <class T> void Allocate(T*& dst, size_t count = 1, size_t alignment = alignof(T))
    {
        Add(reinterpret_cast<void**>(&dst), sizeof(T), count, alignment);
    }

    // Allocates the block and writes every planned pointer; returns the block (null when nothing was planned).
    void* Commit(MemLabelId label);

    size_t GetTotalSize() const { return m_totalSize; }

  private:
    struct Entry
    {
        void** dst;
        size_t offset;
    };
    Entry m_entries[kMaxAllocations];
    int m_count;
    size_t m_totalSize;
    size_t m_maxAlignment;
};
