/*
 * Stores written data in separately allocated fixed-size blocks and reads such blocks back through
 * a bounded view.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacherReadBlocks.h"

#include "Runtime/Serialize/SerializationCaching/BlockMemoryCacheWriter.h"

#include <algorithm>

void MemoryCacherReadBlocks::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    size_t base = size_t(block) * size_t(m_CacheSize);
    // Both limits matter: with 256-byte blocks, a completed 256-byte stream keeps two, but block 1
    // starts at the length and is refused.
    if (block < 0 || size_t(block) >= m_BlockCount || base >= m_FileLength)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min<size_t>(size_t(m_CacheSize), m_FileLength - base);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        KOLVI_FREE(m_Label, block);
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    // One block beyond the full ones stays: 264 bytes keep two blocks, and so do 256.
    size_t keep = size / kCacheSize + 1;
    while (m_Blocks.size() > keep)
    {
        KOLVI_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    // Growing adds blocks without moving existing ones, so their addresses stay valid.
    while (m_Blocks.size() < size_t(block) + 1)
        m_Blocks.push_back(static_cast<uint8_t*>(KOLVI_MALLOC(m_Label, kCacheSize)));
    *start = m_Blocks[block];
    *end = *start + kCacheSize;
    ++m_Locks;
}
