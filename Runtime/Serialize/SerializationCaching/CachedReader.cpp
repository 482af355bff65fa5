/*
 * Turns absolute positions into pointers inside the one block it keeps locked. InitRead sets the
 * permitted range and locks the first block; SetPosition swaps blocks when the position leaves the
 * current one. Reads that fit in the locked block copy from it directly, while the others go
 * through CheckBounds and ReadAcrossBlocks. A failure is recorded in m_OutOfBounds, which the slow
 * paths test before they touch data and which is cleared by InitRead alone.
 */
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

#include <algorithm>
#include <string>

// Does not release the block held before: SetPosition unlocks it first, and a cursor used again
// with InitRead must have gone through End, or its old block stays locked.
void CachedReader::LockBlock(int block)
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Cacher->LockCacheBlock(block, &start, &end);
    m_Block = block;
    m_BlockStart = start;
    m_BlockEnd = end;
    if (m_BlockStart == nullptr)
    {
        // A block that does not exist: an empty view, so that the fast paths never read.
        static uint8_t s_Empty[8];
        m_BlockStart = m_BlockEnd = s_Empty;
    }
}

void CachedReader::InitRead(CacheReaderBase& cacher, size_t position, size_t size)
{
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetCacheSize();
    m_MinimumPosition = position;
    m_MaximumPosition = position + size;
    m_OutOfBounds = false;
    LockBlock(int(position / size_t(m_CacheSize)));
    size_t blockBase = size_t(m_Block) * size_t(m_CacheSize);
    // Cuts the first block at the end of the range, so that the unchecked fast path cannot run
    // past it there. With 256-byte blocks, position 300 and size 20, block 1 starts at 256 and its
    // end becomes start + 64, which is position 320.
    if (m_MaximumPosition >= blockBase && size_t(m_BlockEnd - m_BlockStart) > m_MaximumPosition - blockBase)
        m_BlockEnd = m_BlockStart + (m_MaximumPosition - blockBase);
    // Gives the cursor a valid place first, because SetPosition leaves it unchanged when the
    // bounds check fails.
    m_Cur = m_BlockStart;
    SetPosition(position);
}

void CachedReader::FailBounds()
{
    if (m_ReportsDamage)
    {
        std::string message = "The file '" + m_Cacher->GetPathName() +
                              "' is corrupted! Remove it and launch kolvi again!\n[Position out of bounds!]";
        ErrorString(message.c_str());
    }
    m_OutOfBounds = true;
}

// An end equal to a limit passes, so a cursor standing exactly at the end of the range is valid.
void CachedReader::CheckBounds(size_t position, size_t n)
{
    if (m_OutOfBounds)
        return;
    if (position + n > m_Cacher->GetFileLength())
        FailBounds();
    if (position + n > m_MaximumPosition)
        FailBounds();
    if (position < m_MinimumPosition)
        FailBounds();
}

void CachedReader::MarkCorrupted()
{
    // Keeps damage from being reported again, and FailBounds needs a source to name in its
    // message.
    if (m_OutOfBounds || m_Cacher == nullptr)
        return;
    FailBounds();
}

size_t CachedReader::GetRemainingBytes() const
{
    size_t position = GetPosition();
    size_t end = std::min(m_MaximumPosition, m_Cacher ? m_Cacher->GetFileLength() : 0);
    return position < end ? end - position : 0;
}

void CachedReader::SetPosition(size_t position)
{
    // The end of the data is a valid position. When it falls on a block boundary, the block after
    // the last one gets locked, and LockBlock turns a null answer into an empty view.
    CheckBounds(position, 0);
    if (m_OutOfBounds)
        return;
    int block = int(position / size_t(m_CacheSize));
    if (block != m_Block)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    m_Cur = m_BlockStart + (position - size_t(m_Block) * size_t(m_CacheSize));
}

void CachedReader::ReadAcrossBlocks(void* dst, size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t position = GetPosition();
    // The whole span is checked before anything is copied, so a span that leaves the range gives
    // zeros only, not a partly filled result.
    CheckBounds(position, n);
    if (m_OutOfBounds)
    {
        memset(dst, 0, n);
        return;
    }
    while (n > 0)
    {
        // Moves to the next block once the previous round has used up the current one. For 10
        // bytes at 250 with 256-byte blocks, the rounds copy 6 and then 4.
        SetPosition(position);
        size_t inBlock = m_Cur < m_BlockEnd ? size_t(m_BlockEnd - m_Cur) : 0;
        size_t count = std::min(inBlock, n);
        if (count == 0)
        {
            // The source has nothing here (a failed block read): treat as damage.
            MarkCorrupted();
            memset(out, 0, n);
            return;
        }
        memcpy(out, m_Cur, count);
        m_Cur += count;
        out += count;
        n -= count;
        position += count;
    }
}

void CachedReader::Read(void* dst, size_t n, size_t position)
{
    if (!m_OutOfBounds && position >= size_t(m_Block) * size_t(m_CacheSize))
    {
        size_t offset = position - size_t(m_Block) * size_t(m_CacheSize);
        // The offset is compared first so that the subtraction after it cannot wrap below zero.
        if (offset <= size_t(m_BlockEnd - m_BlockStart) && n <= size_t(m_BlockEnd - m_BlockStart) - offset)
        {
            m_Cur = m_BlockStart + offset;
            memcpy(dst, m_Cur, n);
            m_Cur += n;
            return;
        }
    }
    if (m_OutOfBounds)
    {
        memset(dst, 0, n);
        return;
    }
    CheckBounds(position, n);
    if (m_OutOfBounds)
    {
        memset(dst, 0, n);
        return;
    }
    // ReadAcrossBlocks starts from the cursor, not from a given position, so the cursor must be
    // moved first.
    SetPosition(position);
    ReadAcrossBlocks(dst, n);
}

void CachedReader::ReadDirect(void* dst, size_t n)
{
    if (m_Cur + n <= m_BlockEnd)
    {
        memcpy(dst, m_Cur, n);
        m_Cur += n;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t position = GetPosition();
    CheckBounds(position, n);
    if (m_OutOfBounds)
    {
        memset(dst, 0, n);
        return;
    }
    size_t cacheSize = size_t(m_CacheSize);
    size_t remaining = n;
    // Splits the read into a head up to the next block boundary, whole blocks and a tail. With
    // 256-byte blocks, 1000 bytes at 300 give a head of 212 up to 512, three whole blocks (768
    // bytes) up to 1280 and a tail of 20.
    if (position % cacheSize != 0)
    {
        size_t head = std::min(remaining, cacheSize - position % cacheSize);
        ReadAcrossBlocks(out, head);
        out += head;
        position += head;
        remaining -= head;
    }
    size_t available = std::min(m_Cacher->GetFileLength(), position + remaining) - position;
    size_t whole = (available / cacheSize) * cacheSize;
    if (whole > 0)
    {
        // The cursor moves past the locked block without locking the next one: a span that
        // ends on a block boundary reads no block it does not need (the next read locks it).
        m_Cacher->DirectRead(out, position, whole);
        out += whole;
        position += whole;
        remaining -= whole;
        m_Cur += whole;
    }
    // The cursor may stand beyond the locked block here; SetPosition inside ReadAcrossBlocks locks
    // the right one.
    while (remaining > 0)
    {
        size_t piece = std::min(remaining, cacheSize);
        ReadAcrossBlocks(out, piece);
        out += piece;
        remaining -= piece;
    }
}

void CachedReader::Skip(size_t n)
{
    // After a direct read the cursor may already stand past the locked block.
    if (m_Cur <= m_BlockEnd && n <= size_t(m_BlockEnd - m_Cur))
    {
        m_Cur += n;
        return;
    }
    // The cursor moves on even when the range is already damaged (the position then shows
    // how far the caller meant to read); otherwise the block under it is locked.
    size_t position = GetPosition() + n;
    m_Cur = m_BlockStart + (position - size_t(m_Block) * size_t(m_CacheSize));
    SetPosition(position);
}

size_t CachedReader::End()
{
    // Taken before the pointers are cleared, since the position is computed from them. The block
    // is unlocked even when the final check fails.
    size_t position = GetPosition();
    CheckBounds(position, 0);
    if (m_Block != -1 && m_Cacher)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_BlockStart = m_BlockEnd = m_Cur = nullptr;
    return position;
}

// A null array clears all three slots. The cursor stores the pointers only and does not delete the
// images.
void CachedReader::SetResourceImages(ResourceSideFile* const images[3])
{
    for (int i = 0; i < 3; ++i)
        m_ResourceImages[i] = images ? images[i] : nullptr;
}
