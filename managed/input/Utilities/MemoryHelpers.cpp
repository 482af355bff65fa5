/*
 * Reads, writes, compares and fills runs of bits in raw blocks that the caller owns; nothing is
 * kept between calls. Multi-bit reads and writes load the fewest bytes that hold the run, then
 * shift and mask it as one integer. Comparisons and fills have no such size limit, because they go
 * byte by byte: a partial first byte, whole bytes, then a partial last byte. Bits outside a run
 * keep their values on every write.
 */
#include "input/Utilities/MemoryHelpers.h"

#include "input/Utilities/InputErrors.h"

#include <algorithm>
#include <cstring>

namespace KolviEngine::InputSystem::Utilities
{
    // Ends are exclusive. Bits 4 to 11 (offset 4, size 8) and 10 to 15 (offset 10, size 6) give
    // ends 12 and 16, so the result has offset 10 and size 2.
    BitRegion BitRegion::Overlap(BitRegion a, BitRegion b)
    {
        const uint32_t aEnd = a.bitOffset + a.sizeInBits;
        const uint32_t bEnd = b.bitOffset + b.sizeInBits;
        // Returning here for disjoint regions also keeps the unsigned subtraction below from
        // wrapping to a huge size.
        if (b.bitOffset >= aEnd || a.bitOffset >= bEnd)
            return BitRegion();
        const uint32_t start = std::max(a.bitOffset, b.bitOffset);
        return BitRegion(start, std::min(aEnd, bEnd) - start);
    }

    namespace MemoryHelpers
    {
        namespace
        {
            // The copy lets the address be unaligned. Bytes that are not loaded stay zero, and on
            // a little-endian machine the loaded ones land in the low end of the value.
            uint32_t LoadBytes(const uint8_t* at, uint32_t bytes)
            {
                uint32_t value = 0;
                std::memcpy(&value, at, bytes);
                return value;
            }
            void StoreBytes(uint8_t* at, uint32_t bytes, uint32_t value)
            {
                std::memcpy(at, &value, bytes);
            }
            // The width (1, 2 or 4 bytes) that holds bits [offset, offset + count).
            uint32_t WidthFor(uint32_t end)
            {
                // Zero tells the caller that the run does not fit in one word. There is no 3-byte
                // width, so an end of 17 to 24 touches four bytes, and the fourth must belong to
                // the block too.
                return end <= 8 ? 1 : end <= 16 ? 2 : end <= 32 ? 4 : 0;
            }
            uint32_t LowMask(uint32_t bits)
            {
                // Shifting a 32-bit value by 32 is undefined in C++, so the full mask is a case of
                // its own.
                return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
            }
        } // namespace

        void WriteSingleBit(void* block, uint32_t bitOffset, bool value)
        {
            uint8_t* bytes = static_cast<uint8_t*>(block);
            const uint8_t bit = uint8_t(1u << (bitOffset % 8));
            if (value)
                bytes[bitOffset / 8] |= bit;
            else
                bytes[bitOffset / 8] &= uint8_t(~bit);
        }

        uint32_t ReadMultipleBitsAsUInt(const void* block, uint32_t bitOffset, uint32_t bitCount)
        {
            if (block == nullptr)
                throw ArgumentNullException("ptr");
            if (bitCount >= 32)
                throw ArgumentException("reads of 32 bits or more are not supported (parameter 'bitCount')");
            // Steps to the 32-bit word holding the first bit. Offset 37 with count 6 becomes byte
            // 4 and offset 5; the end is then 11, so two bytes are loaded, shifted right by 5 and
            // masked with 0x3F.
            const uint8_t* at = static_cast<const uint8_t*>(block) + (bitOffset / 32) * 4;
            bitOffset %= 32;
            const uint32_t width = WidthFor(bitOffset + bitCount);
            if (width == 0)
                throw NotImplementedException("bit runs that cross a 32-bit word are not supported");
            return (LoadBytes(at, width) >> bitOffset) & LowMask(bitCount);
        }

        // Unlike the read, this does not step to a later word: an offset of 32 or more throws, so
        // the caller must advance the pointer first.
        void WriteMultipleBitsAsUInt(void* block, uint32_t bitOffset, uint32_t bitCount, uint32_t value)
        {
            if (block == nullptr)
                throw ArgumentNullException("ptr");
            if (bitCount >= 32)
                throw ArgumentException("writes of 32 bits or more are not supported (parameter 'bitCount')");
            // The offset is tested alone first: near the top of its range the sum wraps, and a
            // shift of 32 or more is no shift at all.
            const uint32_t width = bitOffset < 32 && bitOffset + bitCount <= 32 ? WidthFor(bitOffset + bitCount) : 0;
            if (width == 0)
                throw NotImplementedException("bit runs that cross a 32-bit word are not supported");
            uint8_t* at = static_cast<uint8_t*>(block);
            const uint32_t mask = LowMask(bitCount) << bitOffset;
            // The value is not masked, so any bits above bitCount would be merged into the
            // neighbouring bits.
            StoreBytes(at, width, (LoadBytes(at, width) & ~mask) | (value << bitOffset));
        }

        // Offset 3 with count 10 compares the first byte under 0xF8, leaving 5 bits, which are
        // compared in the next byte under 0x1F. An empty run compares equal.
        bool MemCmpBitRegion(const void* a, const void* b, uint32_t bitOffset, uint32_t bitCount, const void* mask)
        {
            const uint8_t* pa = static_cast<const uint8_t*>(a);
            const uint8_t* pb = static_cast<const uint8_t*>(b);
            const uint8_t* pm = static_cast<const uint8_t*>(mask);
            if (bitOffset >= 8)
            {
                pa += bitOffset / 8;
                pb += bitOffset / 8;
                if (pm != nullptr)
                    pm += bitOffset / 8;
                bitOffset %= 8;
            }
            if (bitOffset != 0)
            {
                const uint32_t end = std::min<uint32_t>(bitOffset + bitCount, 8);
                uint8_t byteMask = uint8_t((0xFFu << bitOffset) & (0xFFu >> (8 - end)));
                if (pm != nullptr)
                    byteMask &= *pm;
                if (((*pa ^ *pb) & byteMask) != 0)
                    return false;
                // The run ended inside this byte. Going on would make the subtraction below wrap.
                if (bitOffset + bitCount <= 8)
                    return true;
                ++pa;
                ++pb;
                if (pm != nullptr)
                    ++pm;
                bitCount = bitOffset + bitCount - 8;
            }
            const uint32_t wholeBytes = bitCount / 8;
            if (pm != nullptr)
            {
                for (uint32_t i = 0; i < wholeBytes; ++i)
                    if (((pa[i] ^ pb[i]) & pm[i]) != 0)
                        return false;
            }
            else if (std::memcmp(pa, pb, wholeBytes) != 0)
                return false;
            // The last byte is read only when bits remain, so a run ending on a byte boundary
            // never touches the byte after it.
            if (bitCount % 8 != 0)
            {
                uint8_t byteMask = uint8_t(0xFFu >> (8 - bitCount % 8));
                if (pm != nullptr)
                    byteMask &= pm[wholeBytes];
                if (((pa[wholeBytes] ^ pb[wholeBytes]) & byteMask) != 0)
                    return false;
            }
            return true;
        }

        bool Compare(const void* a, const void* b, BitRegion region)
        {
            if (region.sizeInBits == 1)
                return ReadSingleBit(a, region.bitOffset) == ReadSingleBit(b, region.bitOffset);
            return MemCmpBitRegion(a, b, region.bitOffset, region.sizeInBits);
        }

        uint32_t ComputeFollowingByteOffset(uint32_t byteOffset, uint32_t sizeInBits)
        {
            // Rounds a partial byte up: offset 4 with 12 bits gives 6.
            return byteOffset + sizeInBits / 8 + (sizeInBits % 8 != 0 ? 1 : 0);
        }

        void MemSet(void* block, int32_t byteCount, uint8_t value)
        {
            // A negative count would turn into a huge size_t, so zero and below write nothing.
            if (byteCount > 0)
                std::memset(block, value, size_t(byteCount));
        }

        void MemCpyMasked(void* destination, const void* source, int32_t byteCount, const void* mask)
        {
            uint8_t* d = static_cast<uint8_t*>(destination);
            const uint8_t* s = static_cast<const uint8_t*>(source);
            const uint8_t* m = static_cast<const uint8_t*>(mask);
            // Set mask bits take the source, clear ones keep the destination: 0xF0 and source 0x0F
            // under mask 0x3C give 0xCC.
            for (int32_t i = 0; i < byteCount; ++i)
                d[i] = uint8_t((d[i] & ~m[i]) | (s[i] & m[i]));
        }

        // Bit offset 6 with size 13 sets the top 2 bits of the first byte, all 8 of the next and
        // the low 3 of the last.
        void SetBitsInBuffer(void* block, int32_t byteOffset, int32_t bitOffset, int32_t sizeInBits, bool value)
        {
            if (block == nullptr)
                throw ArgumentException("a block is needed (parameter 'buffer')");
            if (sizeInBits < 0)
                throw ArgumentException("negative size (parameter 'sizeInBits')");
            if (bitOffset < 0)
                throw ArgumentException("negative bit offset (parameter 'bitOffset')");
            if (byteOffset < 0)
                throw ArgumentException("negative byte offset (parameter 'byteOffset')");
            uint8_t* at = static_cast<uint8_t*>(block) + byteOffset + bitOffset / 8;
            int32_t remaining = sizeInBits;
            const int32_t first = bitOffset % 8;
            if (first != 0 && remaining > 0)
            {
                // The smaller of the two, so a short run that ends within this byte leaves the
                // bits above it alone.
                const int32_t bits = std::min(8 - first, remaining);
                const uint8_t mask = uint8_t(((1u << bits) - 1u) << first);
                *at = value ? uint8_t(*at | mask) : uint8_t(*at & ~mask);
                remaining -= bits;
                ++at;
            }
            while (remaining >= 8)
            {
                *at++ = value ? 0xFF : 0x00;
                remaining -= 8;
            }
            if (remaining > 0)
            {
                const uint8_t mask = uint8_t((1u << remaining) - 1u);
                *at = value ? uint8_t(*at | mask) : uint8_t(*at & ~mask);
            }
        }
    } // namespace MemoryHelpers
} // namespace KolviEngine::InputSystem::Utilities
