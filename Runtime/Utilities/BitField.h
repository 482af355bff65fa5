#pragma once
// A 32-bit mask (a layer mask: bit n set for layer n). Serialized (version 2)
// as "m_Bits".

#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;

    BitField() = default;
    explicit BitField(uint32_t bits) : m_Bits(bits) {}

    bool operator==(const BitField& o) const { return m_Bits == o.m_Bits; }
    bool operator!=(const BitField& o) const { return !(*this == o); }
};
