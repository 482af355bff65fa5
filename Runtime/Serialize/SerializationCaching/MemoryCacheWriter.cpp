/*
 * The writer grows one byte array as blocks are locked and cuts it at completion; the reader lends
 * pointers straight into such an array.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"

#include <algorithm>
#include <cstring>

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Bytes.resize(size);
    m_Bytes.shrink_to_fit();
    return true;
}

// Growth can move the array, which invalidates pointers handed out by earlier locks.
void MemoryCacheWriter::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    size_t newSize = (size_t(block) + 1) * kCacheSize;
    if (m_Bytes.size() > 0x3FFFFFFF)
    {
        // Past 1 GiB grow in 256 MiB steps instead of doubling.
        newSize = (size_t(block) * kCacheSize + 0x10000100) & ~size_t(0xFFFFFFF);
        m_Bytes.reserve(newSize);
    }
    if (m_Bytes.size() < newSize)
        m_Bytes.resize(newSize);
    *start = m_Bytes.data() + size_t(block) * kCacheSize;
    *end = *start + kCacheSize;
    ++m_Locks;
}

void MemoryCacheReader::DirectRead(void* dst, size_t position, size_t size)
{
    // Testing position first keeps the subtraction from wrapping; a span that only partly overruns
    // is zeroed whole.
    if (position > m_Size || size > m_Size - position)
    {
        memset(dst, 0, size);
        return;
    }
    memcpy(dst, m_Bytes + position, size);
}

void MemoryCacheReader::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    size_t base = size_t(block) * kCacheSize;
    // Counted before the range check, so a refused block still pairs with its unlock.
    ++m_Locks;
    if (block < 0 || base >= m_Size)
    {
        *start = *end = nullptr;
        return;
    }
    *start = const_cast<uint8_t*>(m_Bytes) + base;
    *end = *start + std::min<size_t>(m_Size - base, size_t(kCacheSize));
}
