#pragma once
// Bit runs in raw state memory: bit n of a block is bit (n mod 8) of byte (n / 8), bit 0
// the least significant; multi-byte values little-endian. No allocation and no bounds
// checks beyond the argument checks: callers pass pointers into state they have sized.
//
// Errors: ArgumentNullException for a null block, ArgumentException for a multi-bit count
// of 32 or more, NotImplementedException for a run that crosses its 32-bit word.

#include <cstdint>

namespace KolviEngine::InputSystem::Utilities
{
    struct BitRegion
    {
        uint32_t bitOffset = 0;
        uint32_t sizeInBits = 0;

        BitRegion() = default;
        BitRegion(uint32_t bitOffset, uint32_t sizeInBits) : bitOffset(bitOffset), sizeInBits(sizeInBits) {}
        BitRegion(uint32_t byteOffset, uint32_t bitOffset, uint32_t sizeInBits)
            : bitOffset(byteOffset * 8 + bitOffset), sizeInBits(sizeInBits)
        {
        }
        bool isEmpty() const { return sizeInBits == 0; }
        // Regions that only touch do not overlap.
        static BitRegion Overlap(BitRegion a, BitRegion b);
    };

    namespace MemoryHelpers
    {
        // Inline: every button's read and default check makes it.
        inline bool ReadSingleBit(const void* block, uint32_t bitOffset)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(block);
            return (bytes[bitOffset / 8] & (1u << (bitOffset % 8))) != 0;
        }
        void WriteSingleBit(void* block, uint32_t bitOffset, bool value);
        uint32_t ReadMultipleBitsAsUInt(const void* block, uint32_t bitOffset, uint32_t bitCount);
        // The value must fit in bitCount bits.
        void WriteMultipleBitsAsUInt(void* block, uint32_t bitOffset, uint32_t bitCount, uint32_t value);
        bool Compare(const void* a, const void* b, BitRegion region);
        // Counting only bits set in `mask` (indexed like the data) when one is given.
        bool MemCmpBitRegion(const void* a, const void* b, uint32_t bitOffset, uint32_t bitCount,
                             const void* mask = nullptr);
        uint32_t ComputeFollowingByteOffset(uint32_t byteOffset, uint32_t sizeInBits);
        void MemSet(void* block, int32_t byteCount, uint8_t value);
        void MemCpyMasked(void* destination, const void* source, int32_t byteCount, const void* mask);
        void SetBitsInBuffer(void* block, int32_t byteOffset, int32_t bitOffset, int32_t sizeInBits, bool value);
    } // namespace MemoryHelpers
} // namespace KolviEngine::InputSystem::Utilities
