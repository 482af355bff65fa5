#pragma once
// KolviEngine.IntRange: a run of integers from start, length long, passed by value.

#include "xk/object.h"

namespace KolviEngine
{
    struct IntRange
    {
        XK_STRUCT(IntRange)
        int32_t start = 0;
        int32_t length = 0;

        IntRange() = default;
        constexpr IntRange(int32_t inStart, int32_t inLength) : start(inStart), length(inLength) {}

        int32_t get_end() const { return start + length; }
    };
} // namespace KolviEngine
