#pragma once
// xorshift128 generators. Rand is one generator of four 32-bit words; a step
// is t = x ^ (x << 11); x = y; y = z; z = w; w = w ^ (w >> 19) ^ t ^ (t >> 8),
// the new w being the draw. RandomX4 runs four of them side by side.
// Neither is thread-safe; each thread uses its own state.

#include <cstdint>

class Rand
{
  public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    // x = seed, then each next word = previous * 1812433253 + 1.
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // (draw & 0x7FFFFF) times the float with bits 0x34000001: in [0, 1], with
    // 1 reachable.
    float GetFloat() { return GetFloatFromInt(Get()); }
    // In [min, max] (the same mapping).
    float Range(float min, float max) { return min + (max - min) * GetFloat(); }

    static float GetFloatFromInt(uint32_t value);

    uint32_t x, y, z, w;
};

namespace Random
{
    // One step, then min + draw % (max - min) for min < max, min - draw % (min
    // - max) for max < min; min without a step when they are equal.
    int RangeInt(Rand& generator, int min, int max);
} // namespace Random

// Four generators, word arrays indexed by lane.
struct RandomX4
{
    uint32_t x[4], y[4], z[4], w[4];

    // Lane k seeded with seed + 367 * k (wrapping) as Rand::SetSeed does.
    void InitState(uint32_t seed);
    // One step of every lane; out receives the four draws.
    void Get(uint32_t out[4]);
    void GetFloat(float out[4]);
    // One draw u per lane scaled to [0, range]: step * floor(ceil(range / step) * u) when the
    // first lane's step is above 0, else range * u. u can be 1, so the result can reach the
    // last step's end or range itself.
    void RangeWithSpread(const float range[4], const float step[4], float out[4]);
};
