#pragma once
// Small-object allocator of one world: bodies, fixtures, shapes, proxy arrays and contacts come
// from 16 KiB chunks split into blocks of 14 size classes (16 to 640 bytes). Freed blocks go
// back to their class's free list; chunks return to the engine only when the allocator is
// destroyed. Larger requests go straight to the engine allocator. One thread at a time.

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdint>

inline constexpr int b2_chunkSize = 16 * 1024;
inline constexpr int b2_maxBlockSize = 640;
inline constexpr int b2_blockSizes = 14;
inline constexpr int b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk;

class b2BlockAllocator
{
  public:
    explicit b2BlockAllocator(MemLabelId label);
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    // Null for size 0.
    void* Allocate(int32_t size);
    // `size` must be the size the block was allocated with.
    void Free(void* p, int32_t size);

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkCapacity() const { return m_chunkSpace; }
    // Block size of the class that serves a request of `size` bytes (1 to 640).
    static int32_t GetBlockSizeFor(int32_t size);

  private:
    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    MemLabelId m_label;
    b2Block* m_freeLists[b2_blockSizes];
};
