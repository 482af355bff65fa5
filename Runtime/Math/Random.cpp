/*
 * Implements the bits-to-float mapping, the integer range and the four-lane generator. Lane k
 * yields the same sequence as a Rand seeded with seed + 367 * k, and each float call advances
 * every lane by one step.
 */
#include "Runtime/Math/Random.h"

#include <cmath>
#include <cstring>

float Rand::GetFloatFromInt(uint32_t value)
{
    // Slightly above 2^-23, so the largest masked value, 0x7FFFFF, rounds to exactly 1.
    const uint32_t kScaleBits = 0x34000001u;
    float scale;
    std::memcpy(&scale, &kScaleBits, sizeof(scale));
    return (float)(value & 0x7FFFFFu) * scale;
}

int Random::RangeInt(Rand& generator, int min, int max)
{
    if (min == max)
        return min;
    uint32_t draw = generator.Get();
    // The 64-bit difference keeps the full int span from overflowing. max itself is not returned.
    if (min < max)
        return (int)((uint32_t)min + draw % (uint32_t)((int64_t)max - min));
    return (int)((uint32_t)min - draw % (uint32_t)((int64_t)min - max));
}

void RandomX4::InitState(uint32_t seed)
{
    for (int k = 0; k < 4; ++k)
    {
        Rand r(seed + 367u * (uint32_t)k);
        x[k] = r.x;
        y[k] = r.y;
        z[k] = r.z;
        w[k] = r.w;
    }
}

void RandomX4::Get(uint32_t out[4])
{
    for (int k = 0; k < 4; ++k)
    {
        uint32_t t = x[k] ^ (x[k] << 11);
        x[k] = y[k];
        y[k] = z[k];
        z[k] = w[k];
        w[k] = w[k] ^ (w[k] >> 19) ^ t ^ (t >> 8);
        out[k] = w[k];
    }
}

void RandomX4::GetFloat(float out[4])
{
    uint32_t v[4];
    Get(v);
    for (int k = 0; k < 4; ++k)
        out[k] = Rand::GetFloatFromInt(v[k]);
}

void RandomX4::RangeWithSpread(const float range[4], const float step[4], float out[4])
{
    float u[4];
    GetFloat(u);
    const bool snapped = step[0] > 0.0f;
    // Lane 0 picks the mode for all lanes. Range 1, step 0.3, u 0.5: floor(4 * 0.5) * 0.3 = 0.6.
    for (int k = 0; k < 4; ++k)
        out[k] = snapped ? step[k] * std::floor(std::ceil(range[k] / step[k]) * u[k]) : range[k] * u[k];
}
