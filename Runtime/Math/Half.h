#pragma once
// IEEE binary16 conversions. FloatToHalf rounds to nearest with ties away
// from zero; values beyond the largest half become infinity, tiny ones
// subnormals or signed zero, NaN stays NaN (fraction bit 8 set). Pure and thread-safe.

#include <cstdint>
#include <cstring>

// Indexed by a float's biased exponent: low 16 bits the half value times 2,
// bits 16-23 the right shift applied to the 23-bit mantissa. Built at compile
// time, so it is ready before any static initialiser runs.
struct FloatToHalfTable
{
    uint32_t entries[256];
};
extern const FloatToHalfTable kFloatToHalfTable;

// Start-up hook of the table; nothing is left to do since the table is
// constant-initialised.
inline void InitFloatToHalfTable() {}

inline uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    uint32_t entry = kFloatToHalfTable.entries[exponent];
    uint32_t h = ((entry & 0xFFFFu) + (mantissa >> (entry >> 16)) + 1u) >> 1;
    // A NaN keeps its top ten fraction bits unrounded (rounding could carry out of the
    // exponent into the sign) and fraction bit 8 set, so it stays a NaN whatever its payload.
    if (exponent == 255u && mantissa != 0u)
        h = 0x7C00u | (mantissa >> 13) | 0x100u;
    return (uint16_t)(h | sign);
}

float HalfToFloat(uint16_t h);
