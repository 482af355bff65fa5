#pragma once
// Reading cursor of the binary transfer back ends over a CacheReaderBase.
//
// Usage: InitRead, reads/skips/aligns, End. Exactly one block of the source is locked
// between InitRead and End. Every slow-path read is bounds-checked against the range given
// to InitRead and against the source's length: the first failure logs the corrupted-file
// message, sets the out-of-bounds flag for good and from then on reads yield zeros.
// Not thread-safe: one thread per cursor.

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase;
struct ResourceSideFile;

class CachedReader
{
  public:
    CachedReader() = default;
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    void InitRead(CacheReaderBase& cacher, size_t position, size_t size);
    void SetPosition(size_t position);
    size_t GetPosition() const { return size_t(m_Cur - m_BlockStart) + size_t(m_Block) * size_t(m_CacheSize); }

    template <class T> void Read(T& data) { Read(&data, sizeof(T)); }
    // Fixed-size primitive read (n <= cache size) at the cursor.
    void Read(void* dst, size_t n)
    {
        if (m_Cur + n <= m_BlockEnd)
        {
            memcpy(dst, m_Cur, n);
            m_Cur += n;
        }
        else
            ReadAcrossBlocks(dst, n);
    }
    // Positioned read used by the type-tree-checked reader.
    void Read(void* dst, size_t n, size_t position);
    // Large reads: whole blocks go straight through the source's DirectRead.
    void ReadDirect(void* dst, size_t n);
    void Skip(size_t n);
    void Align4()
    {
        size_t offset = size_t(m_Cur - m_BlockStart);
        m_Cur += (4 - (offset & 3)) & 3;
    }
    // Checks the final position, unlocks the block and answers the absolute position.
    size_t End();

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Off for a reader over the caller's own bytes: there is no file to remove, and the
    // caller reports the damage in its own words. On by default.
    void SetReportsDamage(bool reports) { m_ReportsDamage = reports; }
    // Bytes left between the cursor and the end of the range (0 when past it).
    size_t GetRemainingBytes() const;
    // Logs and flags the range as damaged, as a failed bounds check does.
    void MarkCorrupted();
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // Resource images of the file being read (three slots, set by the serialized-file reader).
    void SetResourceImages(ResourceSideFile* const images[3]);
    ResourceSideFile* GetResourceImage(int slot) const { return m_ResourceImages[slot]; }

  private:
    void ReadAcrossBlocks(void* dst, size_t n);
    void CheckBounds(size_t position, size_t n);
    // Logs the damaged-file error unless reporting is off, and stops every later read.
    void FailBounds();
    void LockBlock(int block);

    uint8_t* m_Cur = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    int m_Block = -1;
    int m_CacheSize = 0;
    size_t m_MinimumPosition = 0;
    size_t m_MaximumPosition = 0;
    bool m_OutOfBounds = false;
    bool m_ReportsDamage = true;
    ResourceSideFile* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
};
