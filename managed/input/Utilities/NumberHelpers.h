#pragma once
// Rounding a size or an offset up to a multiple: events and device state slices start on
// 4-byte boundaries, and readers walk records the same way.

#include "input/Utilities/InputErrors.h"

#include <cstdint>

namespace KolviEngine::InputSystem::Utilities::NumberHelpers
{
    // The number when it is a multiple of the alignment, else number + alignment - (number mod
    // alignment), wrapping as 32-bit arithmetic does. A power-of-two alignment takes the mask,
    // which gives the same for every number and is what the event walks compile to. An
    // alignment of 0 raises ArgumentException.
    constexpr uint32_t AlignToMultipleOf(uint32_t number, uint32_t alignment)
    {
        if (alignment == 0)
            throw ArgumentException("cannot align to a multiple of 0");
        if ((alignment & (alignment - 1u)) == 0)
            return (number + (alignment - 1u)) & ~(alignment - 1u);
        const uint32_t remainder = number % alignment;
        return remainder == 0 ? number : number + (alignment - remainder);
    }

    // The signed form takes the remainder of truncated division, so it has the number's sign: a
    // negative number that is no multiple moves to the multiple one step above the one nearer
    // zero (-5 by 4 gives 0). An alignment of -1 divides everything. Sums wrap instead of
    // overflowing.
    constexpr int32_t AlignToMultipleOf(int32_t number, int32_t alignment)
    {
        if (alignment == 0)
            throw ArgumentException("cannot align to a multiple of 0");
        const int32_t remainder = alignment == -1 ? 0 : number % alignment;
        if (remainder == 0)
            return number;
        return int32_t(uint32_t(number) + uint32_t(alignment) - uint32_t(remainder));
    }
} // namespace KolviEngine::InputSystem::Utilities::NumberHelpers
