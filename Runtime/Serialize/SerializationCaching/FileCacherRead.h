#pragma once
// Block source over a file, read through the read service with two cache slots and
// optional read-ahead of the next block. Lives as long as the serialized file that opened
// it; used by one thread at a time (the read service's worker only completes read-ahead
// commands and signals the slot's semaphore). Requires AsyncReadManagerThreaded::Create.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Threads/PlatformSemaphore.h"

class FileCacherRead : public CacheReaderBase
{
  public:
    FileCacherRead(MemLabelId label, const char* path, int cacheSize, bool prefetch);
    ~FileCacherRead() override;

    void DirectRead(void* dst, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    int GetCacheSize() const override { return m_CacheSize; }
    std::string GetPathName() const override { return std::string(m_Path.c_str()); }
    size_t GetFileLength() const override { return m_FileSize; }

  private:
    struct Slot
    {
        uint8_t* data = nullptr;
        int block = -1;
        int locked = 0;
    };
    bool ReadBlock(int slot, int block, bool async);
    void WaitPending(int slot);
    static void Completed(AsyncReadCommand& command, int32_t status);

    MemLabelId m_Label;
    int m_CacheSize;
    size_t m_FileSize;
    core::string m_Path;
    bool m_Prefetch;
    Slot m_Slots[2];
    AsyncReadCommand m_Commands[3];
    PlatformSemaphore m_Semaphores[2];
    bool m_Pending[2] = {false, false};
};

// A whole file read into memory in one call.
struct ResourceSideFile
{
    explicit ResourceSideFile(const char* path, MemLabelId label = kMemFile);
    ~ResourceSideFile();
    ResourceSideFile(const ResourceSideFile&) = delete;
    ResourceSideFile& operator=(const ResourceSideFile&) = delete;

    uint8_t* data = nullptr;
    size_t size = 0;
    MemLabelId label;
};
