#pragma once
// FixedSizeAllocator: equal-sized records in blocks of 255 records followed by a
// 16-byte trailer {next block, index of the first free record, free count}; each
// block is 16-byte aligned and allocated under a memory label. A free record holds
// the one-byte index of the next free record in its first byte. Allocation takes a
// record from the current block, else from the first block with a free record,
// else from a new block appended to the list; Free returns the record to the block
// that contains it; every block is freed by FreeAllBlocks or the destructor.
//
// Threading: one thread at a time.

#include "Runtime/Allocator/MemoryMacros.h"

class FixedSizeAllocator
{
  public:
    static constexpr unsigned kRecordsPerBlock = 255;

    FixedSizeAllocator(size_t recordSize, MemLabelId label);
    ~FixedSizeAllocator();
    FixedSizeAllocator(const FixedSizeAllocator&) = delete;
    FixedSizeAllocator& operator=(const FixedSizeAllocator&) = delete;

    void* Allocate();
    // Null is ignored; a record of no block of this allocator logs an error.
    void Free(void* record);
    void FreeAllBlocks();

    size_t GetRecordSize() const { return m_recordSize; }
    size_t GetBlockCount() const;
    size_t GetLiveCount() const { return m_live; }

  private:
    struct Trailer;
    Trailer* TrailerOf(unsigned char* block) const;
    unsigned char* NewBlock();

    size_t m_recordSize;
    size_t m_blockBytes; // records, padded to 16, plus the trailer
    MemLabelId m_label;
    unsigned char* m_first;
    unsigned char* m_last;
    unsigned char* m_current;
    size_t m_live;
};
