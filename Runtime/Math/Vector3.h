#pragma once
// Three-component float vector (x, y, z), 12 bytes, no padding.

#include "Runtime/Math/FloatConversion.h"

struct Vector3f
{
    float x, y, z;

    Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void Set(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    // Spherical interpolation of directions with the lengths interpolated
    // linearly. Nearly parallel or very short inputs fall back to a linear blend;
    // opposite inputs turn about OrthoNormalVector(a).
    static Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t);

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
};

inline const Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline const Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline const Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline const Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline const Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);
inline const Vector3f Vector3f::infinityVec(INFINITY, INFINITY, INFINITY);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3f operator*(const Vector3f& a, float s)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator*(float s, const Vector3f& a)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline Vector3f operator/(const Vector3f& a, float s)
{
    return Vector3f(a.x / s, a.y / s, a.z / s);
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(Dot(v, v));
}
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
// The fallback for vectors shorter than kEpsilon (where Normalize would blow up).
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    float m = Magnitude(v);
    return m > kEpsilon ? v / m : fallback;
}
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
inline Vector3f min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline Vector3f Abs(const Vector3f& v)
{
    return Vector3f(Abs(v.x), Abs(v.y), Abs(v.z));
}
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = kEpsilon)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
inline bool IsFinite(const Vector3f& v)
{
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}
inline bool IsNormalized(const Vector3f& v, float epsilon = 0.00001f)
{
    return CompareApproximately(SqrMagnitude(v), 1.0f, epsilon);
}

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVector(const Vector3f& n);

// Normalises with components of magnitude <= tolerance taken as 0; a vector
// that is then zero gives (0, 1, 0) and outInvLength 0. Otherwise outInvLength
// is the reciprocal of the length of the cleaned vector.
Vector3f NormalizeRobust(const Vector3f& v, float& outInvLength, float tolerance = 0.00001f);
Vector3f NormalizeRobust(const Vector3f& v);

// Moves current towards target by at most maxDistance.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);

// Half the length of (p1 - p0) x (p2 - p0).
inline float TriangleArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    return 0.5f * Magnitude(Cross(p1 - p0, p2 - p0));
}

// Barycentric weights of p in the triangle (a, b, c). A degenerate triangle
// gives (1, 0, 0) and false.
bool BarycentricCoordinates(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p,
                            Vector3f& outWeights);
