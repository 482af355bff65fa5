#pragma once
// A growable set of bits in 64-bit words, bit i in word i / 64 at position i mod 64 (least
// significant first). The words only grow: a shorter length keeps them and their bits, and an
// index is bounded by the words, not by the length (ArgumentOutOfRangeException past them).

#include "input/Utilities/InputErrors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KolviEngine::InputSystem::Utilities
{
    struct DynamicBitfield
    {
        std::vector<uint64_t> array;
        int32_t length = 0;

        static int32_t LengthInUlongs(int32_t bits) { return (bits + 63) / 64; }

        void SetLength(int32_t bits)
        {
            const int32_t words = LengthInUlongs(bits);
            if (int32_t(array.size()) < words)
                array.resize(size_t(words), 0);
            length = bits;
        }
        void SetBit(int32_t index) { Word(index) |= Mask(index); }
        void ClearBit(int32_t index) { Word(index) &= ~Mask(index); }
        bool TestBit(int32_t index) const
        {
            return (const_cast<DynamicBitfield*>(this)->Word(index) & Mask(index)) != 0;
        }

      private:
        static uint64_t Mask(int32_t index) { return uint64_t(1) << (uint32_t(index) % 64u); }
        uint64_t& Word(int32_t index)
        {
            if (index < 0 || size_t(index / 64) >= array.size())
                ThrowPastTheWords(index, array.size());
            return array[size_t(index / 64)];
        }
        // Out of line, so the checked word lookup stays small enough to inline into the
        // state-change monitors' per-write loop.
        [[noreturn]] [[gnu::noinline]] [[gnu::cold]] static void ThrowPastTheWords(int32_t index, size_t words)
        {
            throw ArgumentOutOfRangeException("index " + std::to_string(index) + " is past the " +
                                              std::to_string(words) + " words of the bitfield");
        }
    };
} // namespace KolviEngine::InputSystem::Utilities
