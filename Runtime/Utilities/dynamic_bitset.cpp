/*
 * Copying, resizing and counting for the bitset. Copy construction starts empty and goes through
 * assignment, which rebuilds the blocks under the destination's own label. Bits past the end stay
 * zero, which lets count() and any() scan whole blocks without masking.
 */
#include "Runtime/Utilities/dynamic_bitset.h"

#include <cstring>

dynamic_bitset::dynamic_bitset(const dynamic_bitset& o) : m_blocks(nullptr), m_bits(0), m_label(o.m_label)
{
    *this = o;
}

dynamic_bitset& dynamic_bitset::operator=(const dynamic_bitset& o)
{
    if (this == &o)
        return *this;
    resize(0);
    if (o.m_bits != 0)
    {
        m_blocks = static_cast<uint32_t*>(
            MemAlloc(o.num_blocks() * 4, kDefaultMemoryAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__));
        std::memcpy(m_blocks, o.m_blocks, o.num_blocks() * 4);
        m_bits = o.m_bits;
    }
    return *this;
}

void dynamic_bitset::clear_unused_bits()
{
    // With 40 bits, 40 & 31 is 8, so block 1 is masked with 0xFF. A multiple of 32 needs no mask,
    // and the test also keeps an empty set from indexing block -1.
    if (m_bits & 31)
        m_blocks[num_blocks() - 1] &= (1u << (m_bits & 31)) - 1;
}

void dynamic_bitset::resize(size_t bits, bool value)
{
    if (bits == 0)
    {
        MemFree(m_blocks, m_label);
        m_blocks = nullptr;
        m_bits = 0;
        return;
    }
    size_t oldBits = m_bits;
    size_t oldBlocks = num_blocks();
    size_t newBlocks = (bits + 31) / 32;
    if (newBlocks != oldBlocks)
    {
        m_blocks = static_cast<uint32_t*>(
            MemRealloc(m_blocks, newBlocks * 4, kDefaultMemoryAlignment, m_label, __FILE__, __LINE__));
        if (newBlocks > oldBlocks)
            std::memset(m_blocks + oldBlocks, value ? 0xFF : 0, (newBlocks - oldBlocks) * 4);
    }
    // New bits inside the old last block.
    if (bits > oldBits && value)
        for (size_t i = oldBits; i < bits && i < oldBlocks * 32; ++i)
            m_blocks[i >> 5] |= 1u << (i & 31);
    // Growing from 10 to 40 with true fills block 1 by memset and bits 10 to 31 by the loop; the
    // trim then leaves 8 bits in block 1.
    m_bits = bits;
    clear_unused_bits();
}

void dynamic_bitset::set_all(bool value)
{
    if (m_bits == 0)
        return;
    std::memset(m_blocks, value ? 0xFF : 0, num_blocks() * 4);
    clear_unused_bits();
}

size_t dynamic_bitset::count() const
{
    size_t n = 0;
    for (size_t i = 0; i < num_blocks(); ++i)
        n += __builtin_popcount(m_blocks[i]);
    return n;
}

bool dynamic_bitset::any() const
{
    for (size_t i = 0; i < num_blocks(); ++i)
        if (m_blocks[i] != 0)
            return true;
    return false;
}
