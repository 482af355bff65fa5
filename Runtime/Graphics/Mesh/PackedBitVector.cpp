/*
 * Packs floats, unsigned integers and quaternions into a byte stream of fixed-width codes and
 * unpacks them again. An encoder records the item count and bit width, sizes m_Data to match and
 * fills it front to back through a BitWriter. The decoders step through the same bit positions and
 * fetch their codes with ReadCode. The stream holds no markers, so the two sides of a form must
 * agree on widths and order.
 */
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Only sets bits and never clears one, so the buffer must be zeroed and large enough before
    // the first Write. The pointer is borrowed and there is no bounds check.
    class BitWriter
    {
      public:
        explicit BitWriter(uint8_t* data) : m_Data(data) {}
        void Write(uint32_t code, int bits)
        {
            for (int i = 0; i < bits; ++i, ++m_Bit)
            {
                if ((code >> i) & 1u)
                    m_Data[m_Bit >> 3] |= uint8_t(1u << (m_Bit & 7));
            }
        }

      private:
        uint8_t* m_Data;
        uint64_t m_Bit = 0;
    };

    int SignificantBits(uint32_t value)
    {
        int bits = 0;
        while (value != 0)
        {
            ++bits;
            value >>= 1;
        }
        return bits;
    }

    uint64_t MaxCode(int bits)
    {
        return bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    }
} // namespace

void PackedBitVector::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_Data.clear_dealloc();
    m_BitSize = 0;
}

bool PackedBitVector::FitsData(int maxBits) const
{
    if (m_BitSize > maxBits)
        return false;
    // Widened before multiplying so that a large item count cannot wrap. 3 items of 3 bits make 9
    // bits, rounded up to 2 bytes; a width of 0 needs no bytes, so every item count passes.
    uint64_t bits = uint64_t(m_BitSize) * m_NumItems;
    return (bits + 7) / 8 <= m_Data.size();
}

// bitIndex is a position in the stream, not an item number, so callers multiply by the width
// first. bits must stay at 32 or below, because shifting 1u further is undefined.
uint32_t PackedBitVector::ReadCode(uint64_t bitIndex, int bits) const
{
    uint32_t code = 0;
    uint64_t byteCount = m_Data.size();
    for (int i = 0; i < bits; ++i)
    {
        uint64_t bit = bitIndex + uint64_t(i);
        uint64_t byte = bit >> 3;
        if (byte >= byteCount)
            break;
        if ((m_Data[size_t(byte)] >> (bit & 7)) & 1u)
            code |= 1u << i;
    }
    return code;
}

void PackedBitVector::EncodeFloats(const float* values, int componentsPerItem, int strideBytes, uint32_t itemCount,
                                   int bitSize, bool adjustBits)
{
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    const auto* base = reinterpret_cast<const uint8_t*>(values);
    for (uint32_t item = 0; item < itemCount; ++item)
    {
        const auto* v = reinterpret_cast<const float*>(base + size_t(item) * size_t(strideBytes));
        for (int c = 0; c < componentsPerItem; ++c)
        {
            // Comparisons with NaN are false, and std::min and std::max then return their first
            // argument. Keeping the running value first therefore leaves NaN out of the range.
            smallest = std::min(smallest, v[c]);
            largest = std::max(largest, v[c]);
        }
    }
    m_Range = largest - smallest;
    m_Start = smallest;
    m_NumItems = uint32_t(componentsPerItem) * itemCount;
    if (m_Range > 0.0f && adjustBits)
    {
        // Widens the codes as the range grows, so the step stays near 2^-bitSize: a range of 100
        // adds 7 bits, as log2(100) is about 6.64. Ranges up to 1 add none.
        int extra = int(std::ceil(std::log2(m_Range)));
        if (extra > 0)
            bitSize += extra;
    }
    int bits = std::min(std::max(bitSize, 0), int(kMaxFloatBits));
    if (smallest == largest)
        bits = 0;
    m_BitSize = uint8_t(bits);
    // Emptied first so that the resize zeroes every byte, which BitWriter relies on when a vector
    // is reused.
    m_Data.clear();
    m_Data.resize_initialized(size_t((uint64_t(m_BitSize) * m_NumItems + 7) / 8), 0);
    if (m_BitSize == 0)
        return;
    BitWriter writer(m_Data.data());
    uint32_t maxCode = uint32_t(MaxCode(bits));
    float inverse = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    for (uint32_t item = 0; item < itemCount; ++item)
    {
        const auto* v = reinterpret_cast<const float*>(base + size_t(item) * size_t(strideBytes));
        for (int c = 0; c < componentsPerItem; ++c)
        {
            // A NaN value (a rotation curve's unset slope) packs as the start of the range:
            // converting NaN to an integer code is undefined.
            float t = (v[c] - m_Start) * inverse;
            t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
            uint32_t code = uint32_t(t * float(maxCode) + 0.5f);
            // At 24 bits the top value computes 16777215 + 0.5, which float rounds to 16777216.
            // Without the clamp its low 24 bits, all 0, would be written.
            writer.Write(std::min(code, maxCode), bits);
        }
    }
}

void PackedBitVector::DecodeFloats(float* out, int componentsPerChunk, int strideBytes, uint32_t startIndex,
                                   int64_t chunkCount) const
{
    if (chunkCount < 0)
        chunkCount = componentsPerChunk > 0 ? m_NumItems / uint32_t(componentsPerChunk) : 0;
    int bits = std::min<int>(m_BitSize, kMaxFloatBits);
    // MaxCode(0) is 0, so zero-width data must skip the division; its codes are 0 and each output
    // is m_Start.
    double scale = bits == 0 ? double(m_Range) : double(m_Range) / double(MaxCode(bits));
    uint64_t bit = uint64_t(startIndex) * uint64_t(bits);
    auto* base = reinterpret_cast<uint8_t*>(out);
    for (int64_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        auto* v = reinterpret_cast<float*>(base + size_t(chunk) * size_t(strideBytes));
        for (int c = 0; c < componentsPerChunk; ++c, bit += uint64_t(bits))
        {
            uint32_t code = bits == 0 ? 0 : ReadCode(bit, bits);
            v[c] = float(scale * double(code) + double(m_Start));
        }
    }
}

void PackedBitVector::EncodeInts(const uint32_t* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, values[i]);
    int bits = SignificantBits(largest);
    m_NumItems = count;
    m_BitSize = uint8_t(bits);
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_Data.clear();
    m_Data.resize_initialized(size_t((uint64_t(bits) * count + 7) / 8), 0);
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

// Widens into a temporary array so that both overloads share one way of choosing the width and
// packing.
void PackedBitVector::EncodeInts(const uint16_t* values, uint32_t count)
{
    dynamic_array<uint32_t> wide(kMemTempAlloc);
    wide.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
        wide[i] = values[i];
    EncodeInts(wide.data(), count);
}

void PackedBitVector::DecodeInts(uint32_t* out) const
{
    int bits = std::min<int>(m_BitSize, kMaxIntBits);
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = bits == 0 ? 0 : ReadCode(uint64_t(i) * uint64_t(bits), bits);
}

void PackedBitVector::DecodeInts(uint16_t* out) const
{
    int bits = std::min<int>(m_BitSize, kMaxIntBits);
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = uint16_t(bits == 0 ? 0 : ReadCode(uint64_t(i) * uint64_t(bits), bits));
}

void PackedBitVector::EncodeQuaternions(const float* xyzw, uint32_t count)
{
    m_NumItems = count;
    m_BitSize = 32;
    m_Data.clear();
    m_Data.resize_initialized(size_t(count) * 4, 0);
    BitWriter writer(m_Data.data());
    for (uint32_t q = 0; q < count; ++q)
    {
        const float* v = xyzw + size_t(q) * 4;
        int largest = 0;
        for (int c = 1; c < 4; ++c)
        {
            if (std::fabs(v[c]) > std::fabs(v[largest]))
                largest = c;
        }
        // The low two bits name the dropped component and bit 2 keeps its sign, which a square
        // root cannot give back: w = -1 yields 3 | 4 = 7.
        writer.Write(uint32_t(largest) | (v[largest] < 0.0f ? 4u : 0u), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            // The component after the dropped one, wrapping from 3 to 0, gets 9 bits, so that 3 +
            // 9 + 10 + 10 fills 32. DecodeQuaternions repeats this test and must change with it.
            int bits = c == ((largest + 1) & 3) ? 9 : 10;
            float t = std::min(std::max((v[c] + 1.0f) * 0.5f, 0.0f), 1.0f);
            writer.Write(uint32_t(t * float(MaxCode(bits))), bits);
        }
    }
}

void PackedBitVector::DecodeQuaternions(float* xyzw) const
{
    uint64_t bit = 0;
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        float* v = xyzw + size_t(q) * 4;
        uint32_t header = ReadCode(bit, 3);
        bit += 3;
        int largest = int(header & 3);
        double sum = 0.0;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            int bits = c == ((largest + 1) & 3) ? 9 : 10;
            uint32_t code = ReadCode(bit, bits);
            bit += uint64_t(bits);
            v[c] = float(double(code) / (double(MaxCode(bits)) * 0.5) - 1.0);
            sum += double(v[c]) * double(v[c]);
        }
        // Rebuilds the dropped component from unit length. Rounding can push the sum slightly
        // above 1, and the clamp keeps the square root from turning that into NaN.
        float rest = float(std::sqrt(std::max(0.0, 1.0 - sum)));
        v[largest] = (header & 4) ? -rest : rest;
    }
}
