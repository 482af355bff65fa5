/*
 * Supplies a 2D float vector with inline arithmetic, products, lengths, blending and comparison.
 * The functions work component by component and keep no state. Lengths and the approximate
 * comparison all rest on Dot, so a change there reaches them too.
 */
#pragma once
// Two-component float vector (x, y), 8 bytes, no padding.

#include "Runtime/Math/FloatConversion.h"

struct Vector2f
{
    float x, y;

    Vector2f() : x(0.0f), y(0.0f) {}
    Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Relies on y directly following x in memory; i must be 0 or 1 and is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    Vector2f operator-() const { return Vector2f(-x, -y); }
    // Exact comparison: a vector holding NaN is unequal even to itself. CompareApproximately is
    // the tolerant form.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

// Inline definitions let every including source file share one object per constant.
inline const Vector2f Vector2f::zero(0.0f, 0.0f);
inline const Vector2f Vector2f::one(1.0f, 1.0f);
inline const Vector2f Vector2f::xAxis(1.0f, 0.0f);
inline const Vector2f Vector2f::yAxis(0.0f, 1.0f);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
inline Vector2f operator/(const Vector2f& a, float s)
{
    return Vector2f(a.x / s, a.y / s);
}
inline Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}
inline float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
// z component of the 3D cross product of (a, 0) and (b, 0).
inline float Cross(const Vector2f& a, const Vector2f& b)
{
    // Positive when b is counterclockwise from a with y up: xAxis and yAxis give 1. Swapping the
    // arguments flips the sign.
    return a.x * b.y - a.y * b.x;
}
inline float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}
// Needs a non-zero length; the zero vector divides 0 by 0 and gives NaN. NormalizeSafe covers that
// case.
inline Vector2f Normalize(const Vector2f& v)
{
    return v / Magnitude(v);
}
// Zero for vectors shorter than kEpsilon.
inline Vector2f NormalizeSafe(const Vector2f& v, const Vector2f& fallback = Vector2f::zero)
{
    float m = Magnitude(v);
    // A NaN length fails this test as well and yields the fallback.
    return m > kEpsilon ? v / m : fallback;
}
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t)
{
    // t is not clamped, so values outside [0, 1] extrapolate: from 1 to 3 with t = 2 gives 5.
    return Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}
// Chosen per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
inline Vector2f min(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
}
inline Vector2f max(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}
inline Vector2f Abs(const Vector2f& v)
{
    return Vector2f(Abs(v.x), Abs(v.y));
}
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = kEpsilon)
{
    // Bounds the distance between the points, not each component, and squares epsilon to avoid a
    // square root.
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
inline bool IsFinite(const Vector2f& v)
{
    return IsFinite(v.x) && IsFinite(v.y);
}
