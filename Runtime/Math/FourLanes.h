#pragma once
// Four 32-bit lanes in the compiler's vector types, for kernels that work on four values at
// once (one particle or one gradient time per lane). GCC and clang lower them to the target's
// SIMD registers, or to scalar code where it has none, so one source serves every target.
// Comparisons give lanes of all ones (true) or all zeros.
//
// Also the 8-bit RGBA colour arithmetic of the particle kernels in lanes (r in the lowest
// byte): every channel product and blend fits 16 bits, so two channels share a 32-bit lane
// and each operation is one 16-bit multiply over eight channels.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

typedef float Lanes4f __attribute__((vector_size(16)));
typedef int32_t Lanes4i __attribute__((vector_size(16)));
typedef uint32_t Lanes4u __attribute__((vector_size(16)));
typedef uint16_t Lanes8u16 __attribute__((vector_size(16)));

inline Lanes4f SplatLanes(float v)
{
    return Lanes4f{v, v, v, v};
}
inline Lanes4u SplatLanes(uint32_t v)
{
    return Lanes4u{v, v, v, v};
}

inline Lanes4f LoadLanes(const float* p)
{
    Lanes4f v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Lanes4u LoadLanes(const uint32_t* p)
{
    Lanes4u v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StoreLanes(float* p, Lanes4f v)
{
    std::memcpy(p, &v, sizeof v);
}
inline void StoreLanes(uint32_t* p, Lanes4u v)
{
    std::memcpy(p, &v, sizeof v);
}

// yes where mask is set, no elsewhere.
inline Lanes4u SelectLanes(Lanes4i mask, Lanes4u yes, Lanes4u no)
{
    const Lanes4u m = (Lanes4u)mask;
    return (yes & m) | (no & ~m);
}
inline Lanes4f SelectLanes(Lanes4i mask, Lanes4f yes, Lanes4f no)
{
    return (Lanes4f)SelectLanes(mask, (Lanes4u)yes, (Lanes4u)no);
}

// std::min and std::max per lane: b < a ? b : a and a < b ? b : a (a NaN in `a` is kept).
inline Lanes4f MinLanes(Lanes4f a, Lanes4f b)
{
    return SelectLanes(b < a, b, a);
}
inline Lanes4f MaxLanes(Lanes4f a, Lanes4f b)
{
    return SelectLanes(a < b, b, a);
}

// Toward zero, as a float-to-int cast per lane.
inline Lanes4u TruncateToLanes4u(Lanes4f v)
{
    return (Lanes4u) __builtin_convertvector(v, Lanes4i);
}

inline bool AnyLane(Lanes4i mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_castsi128_ps((__m128i)mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// v[i] += d for i in [first, end), four values to a step.
inline void AddToEachLane(float* __restrict v, float d, size_t first, size_t end)
{
    const Lanes4f add = SplatLanes(d);
    size_t i = first;
    for (; i + 4 <= end; i += 4)
        StoreLanes(v + i, LoadLanes(v + i) + add);
    for (; i < end; ++i)
        v[i] += d;
}

// --- 8-bit RGBA colours, one per lane ---

// Each float channel clamped to [0, 1] (NaN to 0), times 255, plus 0.5, truncated: the
// packing of ColorRGBA32::FromColorRGBAf for four colours.
inline Lanes4u PackColor32_x4(Lanes4f r, Lanes4f g, Lanes4f b, Lanes4f a)
{
    const Lanes4f zero = SplatLanes(0.0f), one = SplatLanes(1.0f);
    auto byte = [&](Lanes4f v)
    {
        const Lanes4f c = SelectLanes(v > zero, SelectLanes(v < one, v, one), zero);
        return TruncateToLanes4u(c * 255.0f + 0.5f);
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

// a + (((b - a) * w + 128) >> 8) per channel for weights w in 0..255, computed as
// (a * (256 - w) + b * w + 128) >> 8 (the same value; at most 65,408 before the shift).
inline Lanes4u LerpColor32_x4(Lanes4u a, Lanes4u b, Lanes4u w)
{
    const Lanes4u lowBytes = SplatLanes(0x00FF00FFu);
    const Lanes4u keep = SplatLanes(256u) - w;
    const Lanes8u16 keep16 = (Lanes8u16)(keep | keep << 16);
    const Lanes8u16 w16 = (Lanes8u16)(w | w << 16);
    const Lanes8u16 rb = ((Lanes8u16)(a & lowBytes) * keep16 + (Lanes8u16)(b & lowBytes) * w16 + 128) >> 8;
    const Lanes8u16 ga =
        ((Lanes8u16)((a >> 8) & lowBytes) * keep16 + (Lanes8u16)((b >> 8) & lowBytes) * w16 + 128) >> 8;
    return (Lanes4u)rb | (Lanes4u)ga << 8;
}

// p = a * b + 128, (p + (p >> 8)) >> 8 per channel: a * b / 255 rounded to nearest.
inline Lanes4u MultiplyColor32_Rounded_x4(Lanes4u a, Lanes4u b)
{
    const Lanes4u lowBytes = SplatLanes(0x00FF00FFu);
    auto multiply = [](Lanes8u16 x, Lanes8u16 y)
    {
        const Lanes8u16 p = x * y + 128;
        return (p + (p >> 8)) >> 8;
    };
    const Lanes8u16 rb = multiply((Lanes8u16)(a & lowBytes), (Lanes8u16)(b & lowBytes));
    const Lanes8u16 ga = multiply((Lanes8u16)((a >> 8) & lowBytes), (Lanes8u16)((b >> 8) & lowBytes));
    return (Lanes4u)rb | (Lanes4u)ga << 8;
}
