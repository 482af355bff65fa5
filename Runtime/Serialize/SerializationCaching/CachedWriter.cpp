/*
 * Fills one locked block at a time, starting at block 0. The inline Write handles data that ends
 * before the block's end; WriteSlow takes the rest and moves the lock forward.
 */
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"

#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

#include <algorithm>

void CachedWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_Block = 0;
    cacher.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cur = m_BlockStart;
}

size_t CachedWriter::GetPosition() const
{
    return size_t(m_Cur - m_BlockStart) + size_t(m_Block) * size_t(m_Cacher->GetCacheSize());
}

void CachedWriter::WriteSlow(const void* src, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    size_t cacheSize = size_t(m_Cacher->GetCacheSize());
    while (n > 0)
    {
        // A piece of at most one block crosses at most one boundary, so WriteAcrossBlocks has to
        // lock only one further block.
        size_t piece = std::min(n, cacheSize);
        WriteAcrossBlocks(in, piece);
        in += piece;
        n -= piece;
    }
}

void CachedWriter::WriteAcrossBlocks(const uint8_t* src, size_t n)
{
    size_t position = GetPosition();
    size_t fits = std::min(n, size_t(m_BlockEnd - m_Cur));
    memcpy(m_Cur, src, fits);
    m_Cur += fits;
    size_t cacheSize = size_t(m_Cacher->GetCacheSize());
    // Chosen by the end position, so an exactly filled block is left at once. With 256-byte blocks
    // at 250, 6 bytes lock block 1 with nothing left over, and 10 bytes leave 4 for it.
    int block = int((position + n) / cacheSize);
    if (block != m_Block)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cacher->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    size_t rest = n - fits;
    m_Cur = m_BlockStart + ((position + fits) - size_t(m_Block) * cacheSize);
    memcpy(m_Cur, src + fits, rest);
    m_Cur += rest;
}

void CachedWriter::Align4()
{
    static const uint8_t zero = 0;
    // Tested again after each byte, as a write can switch blocks and change m_BlockStart.
    while ((size_t(m_Cur - m_BlockStart) & 3) != 0)
        Write(&zero, 1);
}

bool CachedWriter::CompleteWriting()
{
    size_t position = GetPosition();
    m_Cacher->UnlockCacheBlock(m_Block);
    return m_Cacher->CompleteWriting(position);
}
