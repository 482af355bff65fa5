/*
 * Serves variable-sized blocks in ring order from one fixed buffer, each preceded by an 8-byte
 * header. Free only changes a block's marker; the space returns when Reclaim, run by Allocate and
 * IsEmpty, moves m_head past freed blocks up to the oldest live one. A long-lived block therefore
 * holds back the space of those allocated after it. Allocate returns null when no contiguous run
 * is large enough.
 */
#include "Runtime/Allocator/QueueAllocator.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr uint32_t kMarkerLive = 0x51A11C00u;
    constexpr uint32_t kMarkerFreed = 0x51A11CFFu;
    constexpr uint32_t kMarkerWrap = 0x51A11CAAu;
} // namespace

struct QueueAllocator::Header
{
    uint32_t marker;
    uint32_t bytes; // header included
};

QueueAllocator::QueueAllocator(size_t size, MemLabelId label)
    : m_buffer(nullptr), m_capacity((size + 3) & ~size_t(3)), m_label(label), m_head(0), m_tail(0), m_blocks(0)
{
    // Keeps every block size within the header's 32-bit `bytes` field; the limit is itself a
    // multiple of 4.
    if (m_capacity > 0xFFFFFFF0u)
        m_capacity = 0xFFFFFFF0u;
    if (m_capacity > 0)
        m_buffer =
            static_cast<unsigned char*>(MemAlloc(m_capacity, 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
}

void QueueAllocator::Destroy()
{
    MemFree(m_buffer, m_label);
    m_buffer = nullptr;
    m_capacity = 0;
    m_head = m_tail = m_blocks = 0;
}

void QueueAllocator::Reclaim()
{
    while (m_blocks > 0)
    {
        if (m_head + sizeof(Header) > m_capacity)
        {
            m_head = 0; // unmarked tail gap too small for a header
            continue;
        }
        Header* h = reinterpret_cast<Header*>(m_buffer + m_head);
        if (h->marker == kMarkerLive)
            break;
        m_head = h->marker == kMarkerWrap ? 0 : m_head + h->bytes;
        if (m_head >= m_capacity)
            m_head = 0;
        --m_blocks;
    }
    // With nothing left, restarting at 0 makes the whole buffer one contiguous run again.
    if (m_blocks == 0)
        m_head = m_tail = 0;
}

void QueueAllocator::Place(size_t offset, size_t bytes, bool wrapMarker)
{
    Header* h = reinterpret_cast<Header*>(m_buffer + offset);
    h->marker = wrapMarker ? kMarkerWrap : kMarkerLive;
    h->bytes = static_cast<uint32_t>(bytes);
    // Wrap markers are counted too, because Reclaim lowers the count for each header it passes.
    ++m_blocks;
}

void* QueueAllocator::Allocate(size_t size)
{
    Reclaim();
    if (m_buffer == nullptr || size > m_capacity)
        return nullptr;
    // 12 bytes need 20 with the header. In a 64-byte ring three such blocks end at 60; once the
    // first is reclaimed, a fourth skips the 4-byte gap, goes to 0 and leaves m_tail equal to
    // m_head at 20.
    const size_t need = (size + sizeof(Header) + 3) & ~size_t(3);
    size_t at;
    // Equal positions mean either empty or full; only the block count tells them apart.
    if (m_blocks > 0 && m_tail == m_head)
        return nullptr; // the ring is full
    if (m_blocks == 0 || m_tail > m_head)
    {
        if (m_capacity - m_tail >= need)
            at = m_tail;
        else if (need <= m_head)
        {
            // Wrap: mark the skipped end so reclaiming jumps over it.
            // (A gap too small for a marker is skipped by Reclaim on its own.)
            if (m_capacity - m_tail >= sizeof(Header))
                Place(m_tail, m_capacity - m_tail, true);
            at = 0;
        }
        else
            return nullptr;
    }
    else
    {
        if (m_head - m_tail >= need)
            at = m_tail;
        else
            return nullptr;
    }
    Place(at, need, false);
    m_tail = at + need;
    if (m_tail >= m_capacity)
        m_tail = 0;
    return m_buffer + at + sizeof(Header);
}

void QueueAllocator::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    Header* h = reinterpret_cast<Header*>(static_cast<unsigned char*>(ptr) - sizeof(Header));
    // The range is tested before the marker, so the header is read only inside the buffer. A
    // pointer equal to the end is allowed, since a zero-size block can finish there.
    if (static_cast<unsigned char*>(ptr) < m_buffer + sizeof(Header) ||
        static_cast<unsigned char*>(ptr) > m_buffer + m_capacity || h->marker != kMarkerLive)
    {
        ErrorString("QueueAllocator: freeing a block it did not allocate (or freeing twice)");
        return;
    }
    h->marker = kMarkerFreed;
}

bool QueueAllocator::IsEmpty()
{
    // Freed blocks stay counted until reclaimed, so the count is brought up to date first.
    Reclaim();
    return m_blocks == 0;
}
