/*
 * Implements a byte stream that either reads the caller's bytes or writes into a growing buffer of
 * its own. Whether bytes were given decides the mode for the stream's whole life, and reading and
 * writing keep separate positions.
 */
#include "Modules/Physics/MemoryStream.h"

#include <cstring>
#include <limits>

namespace
{
    constexpr size_t kStreamAlignment = 16;
    constexpr uint32_t kStreamSmallGrowth = 4096;
} // namespace

// The const_cast is harmless because write refuses a buffer that is not owned. An owning stream of
// size 0 has no buffer until its first write.
MemoryStream::MemoryStream(const uint8_t* bytes, uint32_t size, MemLabelId label)
    : m_OwnsBuffer(bytes == nullptr), m_Label(label), m_Size(size), m_Buffer(const_cast<uint8_t*>(bytes))
{
    if (m_OwnsBuffer && size > 0)
        m_Buffer = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(m_Label, size, kStreamAlignment));
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        MemFreeNoThrow(m_Buffer, m_Label);
}

uint32_t MemoryStream::write(const void* source, uint32_t count)
{
    if (!m_OwnsBuffer)
        return 0;
    // The sum is 64-bit so that it cannot wrap. Reaching the size already grows: 8 bytes into an
    // empty stream of 8 give 8 + 4096 = 4104.
    if (uint64_t(m_WrittenLength) + count >= m_Size)
    {
        const uint64_t growth = count <= kStreamSmallGrowth ? kStreamSmallGrowth : 2ull * count;
        const uint64_t newSize = uint64_t(m_Size) + growth;
        // The written length is a 32-bit count: a write that cannot fit it is refused whole.
        if (newSize > std::numeric_limits<uint32_t>::max())
            return 0;
        uint8_t* grown = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(m_Label, size_t(newSize), kStreamAlignment));
        if (m_WrittenLength > 0)
            std::memcpy(grown, m_Buffer, m_WrittenLength);
        if (m_Buffer != nullptr)
            MemFree(m_Buffer, m_Label);
        m_Buffer = grown;
        m_Size = static_cast<uint32_t>(newSize);
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_WrittenLength, source, count);
    m_WrittenLength += count;
    return count;
}

uint32_t MemoryStream::read(void* destination, uint32_t count)
{
    // A read past the end is cut short, so the position never passes the size.
    const uint32_t left = m_ReadPosition < m_Size ? m_Size - m_ReadPosition : 0;
    if (count > left)
        count = left;
    if (count > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}
