#pragma once
// Orders two values by their type's own order: -1, 0 or 1 as x comes before, with or after y.
// For floats NaN comes before every number and equals another NaN, and -0 equals +0, so a
// "greatest value" chosen with it never keeps a NaN over a number. Other types use their own
// comparison (operator<).
#include <cmath>
#include <cstdint>

namespace KolviEngine::InputSystem::Utilities
{
    template <class T> struct NaturalOrderComparer
    {
        int32_t Compare(const T& x, const T& y) const { return x < y ? -1 : y < x ? 1 : 0; }
    };

    template <> struct NaturalOrderComparer<float>
    {
        int32_t Compare(float x, float y) const
        {
            if (x < y)
                return -1;
            if (x > y)
                return 1;
            if (x == y)
                return 0;
            // One or both are NaN.
            const bool xNaN = std::isnan(x);
            const bool yNaN = std::isnan(y);
            return xNaN && yNaN ? 0 : xNaN ? -1 : 1;
        }
    };
} // namespace KolviEngine::InputSystem::Utilities
