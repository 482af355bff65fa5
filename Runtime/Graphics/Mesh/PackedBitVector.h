#pragma once
// PackedBitVector: fixed-width codes packed least significant bit first (code i at stream
// bits i*b .. i*b+b-1; stream bit n is bit n%8 of byte n/8). Three forms share the layout:
// floats quantised over [start, start + range] (at most 24 bits), plain integers (at most
// 32 bits) and quaternions (32 bits each: the largest component dropped).
//
// Stored vectors come from files: decoders limit the bit size (24 floats, 32 integers),
// compute sizes in 64 bits, and read codes only from inside the data (bits past the end
// read as 0), so a short or damaged vector decodes to m_Start or 0, never past its bytes.
// Pure; any thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Quaternionf;

class PackedBitVector
{
  public:
    enum
    {
        kMaxFloatBits = 24,
        kMaxIntBits = 32,
    };

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
    uint8_t m_BitSize = 0;

    void EncodeFloats(const float* values, int componentsPerItem, int strideBytes, uint32_t itemCount, int bitSize,
                      bool adjustBits);
    // chunkCount -1: every whole chunk of m_NumItems.
    void DecodeFloats(float* out, int componentsPerChunk, int strideBytes, uint32_t startIndex,
                      int64_t chunkCount) const;
    void EncodeInts(const uint32_t* values, uint32_t count);
    void EncodeInts(const uint16_t* values, uint32_t count);
    void DecodeInts(uint32_t* out) const;
    void DecodeInts(uint16_t* out) const;
    void EncodeQuaternions(const float* xyzw, uint32_t count);
    void DecodeQuaternions(float* xyzw) const;

    // The bits the codes need fit in m_Data and the bit size is within its form's limit.
    bool FitsData(int maxBits) const;
    bool IsEmpty() const { return m_NumItems == 0; }
    void Clear();

    template <class TransferFunction> void TransferFloats(TransferFunction& transfer);
    template <class TransferFunction> void TransferInts(TransferFunction& transfer);

    // Reads code i of the given width (bits past the data are 0).
    uint32_t ReadCode(uint64_t bitIndex, int bits) const;
};
