/*
 * Keeps one file-local Rand that Initialize overwrites and Get returns by reference, so each
 * caller's draws advance the same sequence.
 */
#include "Runtime/Math/GlobalRandom.h"

#include "Runtime/Math/Random.h"

#include <cstring>

namespace
{
    Rand s_GlobalRandomState(0);
} // namespace

namespace GlobalRandom
{
    void Initialize(const uint8_t seed[16])
    {
        uint32_t words[4];
        // Copied with memcpy because a byte array need not be aligned for uint32_t.
        std::memcpy(words, seed, sizeof words);
        s_GlobalRandomState = Rand(0);
        s_GlobalRandomState.x = words[0];
        s_GlobalRandomState.y = words[1];
        s_GlobalRandomState.z = words[2];
        s_GlobalRandomState.w = words[3];
    }

    Rand& Get()
    {
        return s_GlobalRandomState;
    }
} // namespace GlobalRandom
