#pragma once
// Block sources and sinks behind the byte cursors of the binary transfer back ends.
//
// A source hands out one block at a time, locked while a cursor uses it. Block n covers
// the absolute bytes [n * GetCacheSize(), min((n + 1) * GetCacheSize(), GetFileLength())).
// Sources and sinks are used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

class CacheReaderBase
{
  public:
    virtual ~CacheReaderBase() = default;

    // Copies size bytes at an absolute position into dst without the cursor. The base
    // version copies block by block through LockCacheBlock.
    virtual void DirectRead(void* dst, size_t position, size_t size);
    // Makes block `block` available; start and end delimit its valid bytes. A source may
    // answer null pointers for a block that does not exist.
    virtual void LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual int GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The whole content when it is one contiguous memory range; the base logs an error and
    // answers null.
    virtual uint8_t* GetAddressOfMemory();
};

class CacheWriterBase
{
  public:
    virtual ~CacheWriterBase() = default;

    // The cursor is done; size is the number of bytes written.
    virtual bool CompleteWriting(size_t size) = 0;
    virtual bool IsQueryReserved() const { return false; }
    // Makes block `block` writable, growing the storage as needed.
    virtual void LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual int GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual uint8_t* GetAddressOfMemory();
    virtual size_t GetFileLength() const { return 0; }
};
