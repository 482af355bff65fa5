#pragma once
// The bytes of one memory file: reference counted (1 at creation; the last Release frees
// it under its label) and thread-safe (every operation takes the object's recursive
// mutex; LockData keeps it until UnlockData so a contiguous view cannot change while used).

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

class MemoryFileData
{
  public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label) {}
    virtual ~MemoryFileData() = default;

    // Takes the mutex and gives the whole content as one range (null when empty).
    virtual bool LockData(uint8_t** outPointer) = 0;
    virtual void UnlockData(uint8_t* pointer) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* data) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // A deep copy with label File and reference count 1.
    virtual MemoryFileData* Clone() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetLabel() const { return m_Label; }

  protected:
    MemLabelId m_Label;
    std::atomic<int> m_RefCount{1};
};

// Equal blocks allocated as they are written; a block never written reads as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
  public:
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize = 8192);
    ~MultiBlocksMemoryFileData() override;

    bool LockData(uint8_t** outPointer) override;
    void UnlockData(uint8_t* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    size_t GetBlockCount() const { return m_Blocks.size(); }
    bool IsBlockAllocated(size_t index) const { return m_Blocks[index] != nullptr; }

  private:
    MemLabelId m_BlockLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size = 0;
    Mutex m_Mutex;
};

// One contiguous buffer, possibly memory that belongs to someone else (writes are then cut
// at that memory's end).
class SingleBlockMemoryFileData : public MemoryFileData
{
  public:
    SingleBlockMemoryFileData(MemLabelId label, void* data, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool LockData(uint8_t** outPointer) override;
    void UnlockData(uint8_t* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

  private:
    void Reserve(uint64_t capacity);

    MemLabelId m_BlockLabel;
    uint8_t* m_Bytes = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Capacity = 0;
    bool m_External = false; // refers to memory it does not own
    Mutex m_Mutex;
};
