#pragma once
// Writing cursor of the binary transfer back ends over a CacheWriterBase.
// Usage: InitWrite, writes and aligns, CompleteWriting. One thread per cursor.

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase;

class CachedWriter
{
  public:
    CachedWriter() = default;
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    void InitWrite(CacheWriterBase& cacher);
    template <class T> void Write(const T& data) { Write(&data, sizeof(T)); }
    void Write(const void* src, size_t n)
    {
        if (m_Cur + n < m_BlockEnd)
        {
            memcpy(m_Cur, src, n);
            m_Cur += n;
        }
        else
            WriteSlow(src, n);
    }
    void Align4();
    size_t GetPosition() const;
    // Unlocks the current block and completes the sink with the final position.
    bool CompleteWriting();
    CacheWriterBase* GetCacher() const { return m_Cacher; }

  private:
    void WriteSlow(const void* src, size_t n);
    void WriteAcrossBlocks(const uint8_t* src, size_t n);

    uint8_t* m_Cur = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int m_Block = -1;
    CacheWriterBase* m_Cacher = nullptr;
};
