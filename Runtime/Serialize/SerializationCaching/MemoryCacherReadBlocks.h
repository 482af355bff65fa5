#pragma once
// Block source over blocks already in memory (object cloning reads back what a
// BlockMemoryCacheWriter wrote). Does not own the blocks.

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
  public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t blockCount, size_t fileLength, int cacheSize)
        : m_Blocks(blocks), m_BlockCount(blockCount), m_FileLength(fileLength), m_CacheSize(cacheSize)
    {
    }

    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    int GetCacheSize() const override { return m_CacheSize; }
    std::string GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_FileLength; }
    uint8_t* GetAddressOfMemory() override { return m_BlockCount ? m_Blocks[0] : nullptr; }

  private:
    uint8_t** m_Blocks;
    size_t m_BlockCount;
    size_t m_FileLength;
    int m_CacheSize;
};
