#pragma once
// dynamic_bitset: bits in 32-bit blocks allocated under a memory label. Bit i is
// bit (i mod 32) of block i / 32. Resizing fills new bits with the given value and
// keeps the bits of the last block above the bit count cleared; resizing to 0 frees
// the blocks. Threading: none.

#include "Runtime/Allocator/MemoryMacros.h"

class dynamic_bitset
{
  public:
    explicit dynamic_bitset(MemLabelId label = kMemDynamicArray) : m_blocks(nullptr), m_bits(0), m_label(label) {}
    dynamic_bitset(size_t bits, bool value, MemLabelId label = kMemDynamicArray) : dynamic_bitset(label)
    {
        resize(bits, value);
    }
    dynamic_bitset(const dynamic_bitset& o);
    dynamic_bitset& operator=(const dynamic_bitset& o);
    ~dynamic_bitset() { MemFree(m_blocks, m_label); }

    void resize(size_t bits, bool value = false);
    size_t size() const { return m_bits; }
    size_t num_blocks() const { return (m_bits + 31) / 32; }
    bool empty() const { return m_bits == 0; }

    bool test(size_t i) const { return (m_blocks[i >> 5] >> (i & 31)) & 1u; }
    bool operator[](size_t i) const { return test(i); }
    void set(size_t i, bool value = true)
    {
        if (value)
            m_blocks[i >> 5] |= 1u << (i & 31);
        else
            m_blocks[i >> 5] &= ~(1u << (i & 31));
    }
    void reset(size_t i) { set(i, false); }
    void set_all(bool value);
    size_t count() const;
    bool any() const;
    const uint32_t* blocks() const { return m_blocks; }

  private:
    void clear_unused_bits();

    uint32_t* m_blocks;
    size_t m_bits;
    MemLabelId m_label;
};
