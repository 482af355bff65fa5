#pragma once
// A growable set of bits in 64-bit words, bit i in word i / 64 at position i mod 64 (least
// significant first). The words only grow: a shorter length keeps them and their bits, and an
// index is bounded by the words, not by the length (the word list's ArgumentOutOfRangeException
// past them). Up to 64 bits need no heap: the first word lives inline.

#include "input/Utilities/InlineFirstArray.h"

#include <cstdint>

namespace KolviEngine::InputSystem::Utilities
{
    struct DynamicBitfield
    {
        InlineFirstArray<uint64_t> array;
        int32_t length = 0;

        static int32_t LengthInUlongs(int32_t bits) { return (bits + 63) / 64; }

        void SetLength(int32_t bits)
        {
            const int32_t words = LengthInUlongs(bits);
            if (array.Count() < words)
                array.SetCount(words);
            length = bits;
        }
        void SetBit(int32_t index) { array.Set(WordIndex(index), array[WordIndex(index)] | Mask(index)); }
        void ClearBit(int32_t index) { array.Set(WordIndex(index), array[WordIndex(index)] & ~Mask(index)); }
        bool TestBit(int32_t index) const { return (array[WordIndex(index)] & Mask(index)) != 0; }

      private:
        static uint64_t Mask(int32_t index) { return uint64_t(1) << (uint32_t(index) % 64u); }
        // Floor division, so a negative index is refused by the word list rather than read as
        // bit 0's word.
        static int32_t WordIndex(int32_t index) { return index < 0 ? -1 : index / 64; }
    };
} // namespace KolviEngine::InputSystem::Utilities
