/*
 * Fills the exponent table that FloatToHalf reads and converts halves back to floats by rebuilding
 * the bits.
 */
#include "Runtime/Math/Half.h"

namespace
{
    constexpr FloatToHalfTable BuildFloatToHalfTable()
    {
        FloatToHalfTable table{};
        for (uint32_t e = 0; e < 256; ++e)
        {
            // Bases are doubled to leave a rounding bit, which FloatToHalf resolves by adding 1
            // and halving. Shift 24 drops the whole mantissa. Exponent 127 (1.0) gives base 15 <<
            // 11 = 0x7800, which halves to 0x3C00; exponent 102 gives base 1, which rounds up to
            // the smallest subnormal.
            uint32_t base, shift;
            if (e <= 101)
                base = 0, shift = 24;
            else if (e <= 112)
                base = 0x400u >> (112 - e), shift = 125 - e;
            else if (e <= 142)
                base = (e - 112) << 11, shift = 12;
            else if (e <= 254)
                base = 0xF800u, shift = 24;
            else
                base = 0xF800u, shift = 12;
            table.entries[e] = base | (shift << 16);
        }
        return table;
    }
} // namespace

constinit const FloatToHalfTable kFloatToHalfTable = BuildFloatToHalfTable();

float HalfToFloat(uint16_t h)
{
    uint32_t sign = (uint32_t)(h & 0x8000u) << 16;
    uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // Subnormal: normalise the mantissa.
            int e = -1;
            // Ends because the mantissa is not zero here. Mantissa 1 takes ten shifts, leaving e =
            // 9 and float exponent 103, which is 2^-24.
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | ((uint32_t)(112 - e) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
