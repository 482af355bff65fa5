#pragma once
// The numeric forms the emission and orbit kernels place particles with: sine and cosine of
// an angle in turns by one polynomial, square roots and reciprocals from the processor's
// estimates refined by two Newton steps, a cube root from a polynomial logarithm and power
// of two, and a polynomial arctangent. Particle positions come straight out of them, so a
// system emits the same particles whatever maths library the program runs with; they are
// also cheaper than the library's exact calls and need no branch on the argument's range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// x rounded to the nearest integer by adding and taking away 2^23 with x's sign (the float
// spacing at 2^23 is 1, so the sum drops the fraction). Exact for |x| below 2^23. Written
// without a branch, so that loops over particles vectorise.
inline float ParticleRoundNearest(float x)
{
    const float magic = std::copysign(8388608.0f, x);
    return (x + magic) - magic;
}

// The quarter-turn polynomial: about sin(2π x) for x in [-0.25, 0.25].
inline float ParticleTurnPolynomial(float x)
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x * (6.283185f + x2 * -41.34166f + x4 * (81.60182f + x2 * -76.56862f) + x4 * x4 * 39.657032f);
}

// Cosine and sine of an angle of t turns (1 = 360 degrees).
inline float ParticleCosTurns(float t)
{
    return ParticleTurnPolynomial(0.25f - std::fabs(t - ParticleRoundNearest(t)));
}
inline float ParticleSinTurns(float t)
{
    const float v = t - 0.25f;
    return ParticleTurnPolynomial(0.25f - std::fabs(v - ParticleRoundNearest(v)));
}

// The sines and cosines of n angles in turns, eight at a time where the processor has the
// vectors for it (the same values as one at a time).
inline void ParticleSinCosTurns(const float* __restrict turns, size_t n, float* __restrict sines,
                                float* __restrict cosines)
{
    size_t k = 0;
    for (; k + 8 <= n; k += 8)
        for (size_t j = k; j < k + 8; ++j)
        {
            sines[j] = ParticleSinTurns(turns[j]);
            cosines[j] = ParticleCosTurns(turns[j]);
        }
    for (; k < n; ++k)
    {
        sines[k] = ParticleSinTurns(turns[k]);
        cosines[k] = ParticleCosTurns(turns[k]);
    }
}

// The processor's own first guesses at 1 / √s and 1 / a, which the refined forms start from.
inline float ParticleRsqrtEstimate(float s)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
#else
    return 1.0f / __builtin_sqrtf(s);
#endif
}

inline float ParticleReciprocalEstimate(float a)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
#else
    return 1.0f / a;
#endif
}

// 1 / √s: the processor's estimate and two Newton steps (infinite at 0, as the estimate).
inline float ParticleRsqrt(float s)
{
    float e = ParticleRsqrtEstimate(s);
    if (!(s > 0.0f))
        return e;
    e = e * (1.5f - 0.5f * s * e * e);
    e = e * (1.5f - 0.5f * s * e * e);
    return e;
}

// √s as s × (1 / √s); 0 for s at or below 0 (a rounding just under 0 is no square).
inline float ParticleSqrt(float s)
{
    return s > 0.0f ? s * ParticleRsqrt(s) : 0.0f;
}

// 1 / a: the processor's estimate and two Newton steps; at 0 the (infinite) estimate stays.
inline float ParticleReciprocal(float a)
{
    float e = ParticleReciprocalEstimate(a);
    if (a == 0.0f)
        return e;
    e = e * (2.0f - a * e);
    e = e * (2.0f - a * e);
    return e;
}

// ∛s for s in [0, 1]: log₂ s from the exponent and a cubic of the mantissa, a third of it
// (held above -127, so 0 gives about 2^-127), and 2^y from a quadratic of its fraction.
inline float ParticleCbrt(float s)
{
    uint32_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
    const float m = mantissa - 1.0f;
    const float log2s = exponent + m * 1.4379071f + m * m * (m * 0.19438113f - 0.6322882f);
    float y = log2s * 0.33333334f;
    if (y < -127.0f)
        y = -127.0f;
    const float whole = float(int32_t(y)) > y ? float(int32_t(y)) - 1.0f : float(int32_t(y));
    const float f = y - whole;
    const uint32_t powerBits = uint32_t(int32_t(whole) + 127) << 23;
    float power;
    std::memcpy(&power, &powerBits, sizeof power);
    return (f * f * 0.31772992f + f * 0.6822701f + 1.0f) * power;
}

// atan2(y, x) in radians by a polynomial of a = |y / x|, with a above 1 folded to 1 / a. A
// negative x, -0 included, turns the result to the far side; the result takes y's sign.
// (0, 0), where y / x has no value, counts as a = 0: 0 or ±π by the signs, as the
// library's atan2 gives, not a NaN angle.
inline float ParticleAtan2(float y, float x)
{
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kPi = 3.1415927f;
    float a = (x == 0.0f && y == 0.0f) ? 0.0f : std::fabs(y / x);
    const bool over = a > 1.0f;
    if (over)
        a = 1.0f / a;
    const float a2 = a * a;
    float r = a * (0.99999946f +
                   a2 * (-0.33326459f +
                         a2 * (0.19881524f +
                               a2 * (-0.13487266f + a2 * (0.083871357f + a2 * (-0.037013143f + a2 * 0.0078625083f))))));
    if (over)
        r = kHalfPi - r;
    if (std::signbit(x))
        r = kPi - r;
    return std::signbit(y) ? -r : r;
}
