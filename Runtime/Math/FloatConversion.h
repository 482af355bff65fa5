#pragma once
// Scalar helpers shared by every math type. All functions are pure and
// thread-safe; none of them allocates or logs.

#include <cmath>
#include <cstdint>

inline constexpr float kPI = 3.14159265358979323846264338327950288419716939937510f;
inline constexpr float kTwoPI = 2.0f * kPI;
inline constexpr float kHalfPI = 0.5f * kPI;
inline constexpr float kDeg2Rad = kPI / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPI;
inline constexpr float kEpsilon = 0.000001f;
inline constexpr float kBiggestFloatSmallerThanOne = 0.99999994f;

inline float Abs(float v)
{
    return std::fabs(v);
}
inline float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v)
{
    return Clamp(v, 0.0f, 1.0f);
}
inline float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}
inline float Sqr(float v)
{
    return v * v;
}

inline float Lerp(float from, float to, float t)
{
    return from + (to - from) * t;
}
// 0 when from == to (the unclamped ratio would divide by zero).
inline float InverseLerp(float from, float to, float value)
{
    if (from == to)
        return 0.0f;
    return Clamp01((value - from) / (to - from));
}

inline bool IsFinite(float v)
{
    return std::isfinite(v);
}
inline bool IsNAN(float v)
{
    return std::isnan(v);
}

inline bool CompareApproximately(float a, float b, float epsilon = kEpsilon)
{
    return Abs(a - b) <= epsilon;
}

inline float Deg2Rad(float deg)
{
    return deg * kDeg2Rad;
}
inline float Rad2Deg(float rad)
{
    return rad * kRad2Deg;
}

inline int FloorfToInt(float f)
{
    return (int)std::floor(f);
}
inline int CeilfToInt(float f)
{
    return (int)std::ceil(f);
}
// Rounds halves up (towards +infinity), as the engine's pixel snapping expects.
inline int RoundfToInt(float f)
{
    return (int)std::floor(f + 0.5f);
}

// Wraps t into [0, length); a length of 0 (or below) gives 0.
inline float Repeat(float t, float length)
{
    if (!(length > 0.0f))
        return 0.0f;
    float r = t - std::floor(t / length) * length;
    return Clamp(r, 0.0f, length);
}

// Bounces t between 0 and length; a length of 0 (or below) gives 0.
inline float PingPong(float t, float length)
{
    if (!(length > 0.0f))
        return 0.0f;
    t = Repeat(t, length * 2.0f);
    return length - Abs(t - length);
}

inline uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Polynomial sine and cosine of the engine's vector math (also used by the
// axis-angle quaternion). The angle is in radians; the result is within 1e-5
// of sin/cos for |angle| <= 100 (the reduction to turns loses precision as the
// angle grows).
void FastSinCos(float angle, float& outSin, float& outCos);
// Four angles at once, the same polynomial per lane.
void FastSinCos4(const float angles[4], float outSin[4], float outCos[4]);
