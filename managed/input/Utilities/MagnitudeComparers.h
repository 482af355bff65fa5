#pragma once
// Orders vectors by their length: -1, 0 or 1 as a is shorter than, as long as or longer than b.
// Squared lengths are compared, so no square root is taken. A vector with a NaN component has
// a NaN length and compares equal to any vector.
#include "input/Processors/InputProcessors.h"

#include <cstdint>

namespace KolviEngine::InputSystem::Utilities
{
    namespace Detail
    {
        inline int32_t CompareLengths(float a, float b)
        {
            return a < b ? -1 : a > b ? 1 : 0;
        }
        inline float SquaredLength(const Vector2& v)
        {
            return v.x * v.x + v.y * v.y;
        }
        inline float SquaredLength(const Vector3& v)
        {
            return v.x * v.x + v.y * v.y + v.z * v.z;
        }
    } // namespace Detail

    struct Vector2MagnitudeComparer
    {
        int32_t Compare(const Vector2& a, const Vector2& b) const
        {
            return Detail::CompareLengths(Detail::SquaredLength(a), Detail::SquaredLength(b));
        }
    };

    struct Vector3MagnitudeComparer
    {
        int32_t Compare(const Vector3& a, const Vector3& b) const
        {
            return Detail::CompareLengths(Detail::SquaredLength(a), Detail::SquaredLength(b));
        }
    };
} // namespace KolviEngine::InputSystem::Utilities
