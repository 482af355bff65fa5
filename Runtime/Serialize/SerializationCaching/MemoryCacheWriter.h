#pragma once
// Sink over one growable byte array owned by the caller (256-byte blocks). After
// CompleteWriting the array is exactly as long as the written data.

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

#include <vector>

class MemoryCacheWriter : public CacheWriterBase
{
  public:
    enum
    {
        kCacheSize = 256
    };
    explicit MemoryCacheWriter(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_Locks; }
    int GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Bytes.size(); }

  private:
    std::vector<uint8_t>& m_Bytes;
    int m_Locks = 0;
};

// Source over a byte array that it does not own (256-byte blocks); reads it in place.
class MemoryCacheReader : public CacheReaderBase
{
  public:
    enum
    {
        kCacheSize = 256
    };
    MemoryCacheReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
    explicit MemoryCacheReader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes.data()), m_Size(bytes.size()) {}

    void DirectRead(void* dst, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_Locks; }
    int GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Size; }
    uint8_t* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Bytes); }

  private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    int m_Locks = 0;
};
