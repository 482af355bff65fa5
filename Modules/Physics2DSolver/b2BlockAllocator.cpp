/*
 * Hands out small memory blocks from a fixed set of size classes, each with its own list of free
 * blocks. A request is rounded up to its class and served from that list; when the list is empty,
 * a new chunk is cut into blocks of that size. Freed blocks return to their list, and chunks are
 * released only when the allocator is destroyed. Requests above b2_maxBlockSize go straight to the
 * general heap.
 */
#include "Modules/Physics2DSolver/b2BlockAllocator.h"

#include "Modules/Physics2DSolver/b2Settings.h"

#include <cstring>

namespace
{
    // The sizes must ascend and the last must reach b2_maxBlockSize, or filling the map would run
    // past the table.
    constexpr int32_t kBlockSizeTable[b2_blockSizes] = {16,  32,  64,  96,  128, 160, 192,
                                                        224, 256, 320, 384, 448, 512, 640};

    // Request size -> class index, filled before first use.
    struct BlockSizeMap
    {
        uint8_t values[b2_maxBlockSize + 1];
        BlockSizeMap()
        {
            int32_t j = 0;
            values[0] = 0;
            for (int32_t i = 1; i <= b2_maxBlockSize; ++i)
            {
                // One step suffices because neighbouring sizes differ by more than 1. At i = 17
                // the index becomes 1, so 17 to 32 share the 32-byte class.
                if (i > kBlockSizeTable[j])
                    ++j;
                values[i] = static_cast<uint8_t>(j);
            }
        }
    };

    const BlockSizeMap& GetBlockSizeMap()
    {
        static const BlockSizeMap map;
        return map;
    }
} // namespace

struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

// The link occupies the free block's own memory, and its user may overwrite it once the block is
// handed out.
struct b2Block
{
    b2Block* next;
};

b2BlockAllocator::b2BlockAllocator(MemLabelId label)
    : m_chunkCount(0), m_chunkSpace(b2_chunkArrayIncrement), m_label(label)
{
    m_chunks = static_cast<b2Chunk*>(KOLVI_MALLOC(m_label, m_chunkSpace * sizeof(b2Chunk)));
    std::memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    GetBlockSizeMap();
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        KOLVI_FREE(m_label, m_chunks[i].blocks);
    KOLVI_FREE(m_label, m_chunks);
}

// The size is not checked and must lie between 0 and b2_maxBlockSize.
int32_t b2BlockAllocator::GetBlockSizeFor(int32_t size)
{
    return kBlockSizeTable[GetBlockSizeMap().values[size]];
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return KOLVI_MALLOC(m_label, size);

    int32_t index = GetBlockSizeMap().values[size];
    if (m_freeLists[index])
    {
        b2Block* block = m_freeLists[index];
        m_freeLists[index] = block->next;
        return block;
    }

    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(KOLVI_MALLOC(m_label, m_chunkSpace * sizeof(b2Chunk)));
        std::memcpy(m_chunks, oldChunks, m_chunkCount * sizeof(b2Chunk));
        std::memset(m_chunks + m_chunkCount, 0, b2_chunkArrayIncrement * sizeof(b2Chunk));
        KOLVI_FREE(m_label, oldChunks);
    }

    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(KOLVI_MALLOC(m_label, b2_chunkSize));
    int32_t blockSize = kBlockSizeTable[index];
    chunk->blockSize = blockSize;
    int32_t blockCount = b2_chunkSize / blockSize;
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
    {
        b2Block* block = reinterpret_cast<b2Block*>(base + blockSize * i);
        block->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    }
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;
    // The first block goes to the caller, so the free list starts at the second.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

// Blocks do not record their size: the caller must pass one from the same class as at allocation,
// or the block joins the wrong list.
void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0 || p == nullptr)
        return;
    if (size > b2_maxBlockSize)
    {
        KOLVI_FREE(m_label, p);
        return;
    }
    int32_t index = GetBlockSizeMap().values[size];
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}
