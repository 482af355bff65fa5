#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

#include <cstring>

namespace
{
    constexpr size_t kRingPrefixSize = 4;

    inline uint64_t RingPaddedLength(size_t length)
    {
        return (static_cast<uint64_t>(length) + 3) & ~uint64_t(3);
    }
} // namespace

MultiWriterSingleReaderAtomicCircularBuffer::MultiWriterSingleReaderAtomicCircularBuffer(size_t size)
{
    size_t rounded = 64;
    while (rounded < size)
        rounded <<= 1;
    m_Size = rounded;
    m_Data = static_cast<uint8_t*>(KOLVI_MALLOC_ALIGNED(kMemThread, m_Size, 64));
    std::memset(m_Data, 0, m_Size);
}

MultiWriterSingleReaderAtomicCircularBuffer::~MultiWriterSingleReaderAtomicCircularBuffer()
{
    KOLVI_FREE(kMemThread, m_Data);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyIn(uint64_t offset, const void* data, size_t length)
{
    size_t start = static_cast<size_t>(offset & (m_Size - 1));
    size_t first = length < m_Size - start ? length : m_Size - start;
    std::memcpy(m_Data + start, data, first);
    if (first < length)
        std::memcpy(m_Data, static_cast<const uint8_t*>(data) + first, length - first);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyOut(uint64_t offset, void* data, size_t length) const
{
    size_t start = static_cast<size_t>(offset & (m_Size - 1));
    size_t first = length < m_Size - start ? length : m_Size - start;
    std::memcpy(data, m_Data + start, first);
    if (first < length)
        std::memcpy(static_cast<uint8_t*>(data) + first, m_Data, length - first);
}

MultiWriterSingleReaderAtomicCircularBuffer::Reservation
MultiWriterSingleReaderAtomicCircularBuffer::Reserve(size_t length)
{
    Reservation reservation;
    uint64_t total = kRingPrefixSize + RingPaddedLength(length);
    if (length > UINT32_MAX || total > m_Size)
        return reservation;
    uint64_t offset = m_ReserveOffset.load(std::memory_order_relaxed);
    for (;;)
    {
        uint64_t readOffset = m_ReadOffset.load(std::memory_order_acquire);
        if (offset + total - readOffset > m_Size)
            return reservation;
        if (m_ReserveOffset.compare_exchange_weak(offset, offset + total, std::memory_order_acq_rel,
                                                  std::memory_order_relaxed))
            break;
    }
    reservation.offset = offset;
    reservation.length = static_cast<uint32_t>(length);
    reservation.valid = true;
    return reservation;
}

void MultiWriterSingleReaderAtomicCircularBuffer::Commit(const Reservation& reservation, const void* data,
                                                         size_t length)
{
    if (!reservation.valid)
        return;
    // The prefix always holds the reserved length so that the reader steps over
    // exactly the reserved room; bytes the writer did not supply read as 0.
    if (length > reservation.length || data == nullptr)
        length = data == nullptr ? 0 : reservation.length;
    uint32_t prefix = reservation.length;
    CopyIn(reservation.offset, &prefix, kRingPrefixSize);
    if (length > 0)
        CopyIn(reservation.offset + kRingPrefixSize, data, length);
    static const uint8_t kZeros[64] = {};
    for (size_t filled = length; filled < reservation.length;)
    {
        size_t n = reservation.length - filled < sizeof(kZeros) ? reservation.length - filled : sizeof(kZeros);
        CopyIn(reservation.offset + kRingPrefixSize + filled, kZeros, n);
        filled += n;
    }

    // Publish in reservation order: wait for the writers that reserved earlier
    // (usually in the middle of a short copy, hence a few spins first).
    for (int spins = 0; m_CommitOffset.load(std::memory_order_acquire) != reservation.offset; ++spins)
    {
        if (spins < 64)
            Thread::YieldProcessor();
        else
            Thread::Sleep(0.000001);
    }
    m_CommitOffset.store(reservation.offset + kRingPrefixSize + RingPaddedLength(reservation.length),
                         std::memory_order_release);
}

bool MultiWriterSingleReaderAtomicCircularBuffer::Read(void* destination, size_t maxLength, size_t* outLength)
{
    uint64_t readOffset = m_ReadOffset.load(std::memory_order_relaxed);
    if (m_CommitOffset.load(std::memory_order_acquire) == readOffset)
        return false;
    uint32_t length = 0;
    CopyOut(readOffset, &length, kRingPrefixSize);
    size_t copy = length < maxLength ? length : maxLength;
    if (copy > 0 && destination != nullptr)
        CopyOut(readOffset + kRingPrefixSize, destination, copy);
    if (outLength != nullptr)
        *outLength = length;
    m_ReadOffset.store(readOffset + kRingPrefixSize + RingPaddedLength(length), std::memory_order_release);
    return true;
}
