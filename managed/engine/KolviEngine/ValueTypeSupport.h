#pragma once
// What the float value types (vectors, quaternions, colours, rectangles) share: field
// access by index, float hashes and the comparison constants. Not a managed class.

#include "xk/exception.h"

#include <cstdint>
#include <cstring>

namespace KolviEngine::detail
{
    // Field `index` of a value made of N consecutive floats (the indexers); any other
    // index raises IndexOutOfRangeException.
    template <int N, class T> float& FloatField(T& value, int32_t index)
    {
        static_assert(sizeof(T) == N * sizeof(float), "a value of N floats");
        if (uint32_t(index) >= uint32_t(N))
            xk::ThrowIndexOutOfRange();
        return reinterpret_cast<float*>(&value)[index];
    }
    template <int N, class T> float FloatField(const T& value, int32_t index)
    {
        return FloatField<N>(const_cast<T&>(value), index);
    }

    // A float's hash: its bit pattern as a signed integer; both zeros hash to 0, so
    // values that compare equal hash equally.
    inline int32_t FloatHash(float value)
    {
        if (value == 0.0f)
            return 0;
        int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    // h(a) ^ h(b) << 2 ^ h(c) >> 2 ^ h(d) >> 1 (arithmetic shifts), the order every
    // four-float value type combines its fields in.
    inline int32_t CombineHash4(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        return a ^ int32_t(uint32_t(b) << 2) ^ (c >> 2) ^ (d >> 1);
    }

    // `==` of vectors and colours: the squared distance below the float nearest 1e-10.
    inline constexpr float kEqualityThreshold = 9.9999994e-11f;
    // Vectors shorter than this normalise to zero.
    inline constexpr float kNormalizeThreshold = 1e-05f;

    // Equality of float fields in which NaN equals NaN (Equals of quaternions, colours
    // and rectangles).
    inline bool SameFloat(float a, float b)
    {
        return a == b || (a != a && b != b);
    }
} // namespace KolviEngine::detail
