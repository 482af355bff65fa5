#pragma once
// QueueAllocator: ring allocator over one block (size rounded up to a multiple of
// 4, allocated 16-byte aligned under a label). Allocate(size) places a block of
// size + 8 bytes (rounded up to 4; an 8-byte header with a marker and the block
// size) behind the newest live block, wrapping to the start when the end has no
// room, and returns the pointer behind the header, or null when no contiguous room
// is left. Free only flags the block; freed blocks are reclaimed from the oldest
// end when Allocate or IsEmpty runs, so memory comes back in allocation order.
//
// Threading: one thread at a time.

#include "Runtime/Allocator/MemoryMacros.h"

class QueueAllocator
{
  public:
    QueueAllocator(size_t size, MemLabelId label);
    ~QueueAllocator() { Destroy(); }
    QueueAllocator(const QueueAllocator&) = delete;
    QueueAllocator& operator=(const QueueAllocator&) = delete;

    void* Allocate(size_t size);
    // Null is ignored; a pointer without this allocator's marker logs an error.
    void Free(void* ptr);
    bool IsEmpty();
    size_t GetCapacity() const { return m_capacity; }
    void Destroy();

  private:
    struct Header;
    void Reclaim();
    void Place(size_t offset, size_t bytes, bool wrapMarker);

    unsigned char* m_buffer;
    size_t m_capacity;
    MemLabelId m_label;
    size_t m_head;   // oldest block (live or not yet reclaimed)
    size_t m_tail;   // where the next block goes
    size_t m_blocks; // blocks between head and tail, wrap markers included
};
