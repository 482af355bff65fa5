/*
 * Stores written bytes in separate blocks reached through a list of pointers, so the content is
 * not one contiguous range. A cursor locks blocks by number through the CacheWriterBase interface.
 */
#pragma once
// Memory sink of 256-byte blocks (object cloning). Owns its blocks; read them back with a
// MemoryCacherReadBlocks over GetBlocks().

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

#include <vector>

class BlockMemoryCacheWriter : public CacheWriterBase
{
  public:
    enum
    {
        kCacheSize = 256
    };
    explicit BlockMemoryCacheWriter(MemLabelId label = kMemTempAlloc) : m_Label(label) {}
    ~BlockMemoryCacheWriter() override;

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    // The block number is ignored, because only the balance of locks and unlocks is kept.
    void UnlockCacheBlock(int) override { --m_Locks; }
    int GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Size; }

    // Points into the vector's own storage, so a block added later can invalidate it.
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

  private:
    MemLabelId m_Label;
    std::vector<uint8_t*> m_Blocks;
    size_t m_Size = 0;
    int m_Locks = 0;
};
