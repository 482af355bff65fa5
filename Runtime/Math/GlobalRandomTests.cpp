/*
 * Checks that seeding copies the sixteen bytes into the shared state, and that its draws then
 * match those of a Rand given the same four words.
 */
#include "Runtime/Math/GlobalRandom.h"

#include "Runtime/Math/Random.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GlobalRandom, TheSeedBytesBecomeTheStateAndItsDraws)
{
    // A copy rather than a reference, so the last line can put the shared state back for other
    // tests.
    const Rand saved = GlobalRandom::Get();
    uint8_t seed[16];
    for (int i = 0; i < 16; ++i)
        seed[i] = uint8_t(0x10 + 7 * i);
    GlobalRandom::Initialize(seed);

    uint32_t words[4];
    std::memcpy(words, seed, sizeof words);
    Rand expected(0);
    expected.x = words[0];
    expected.y = words[1];
    expected.z = words[2];
    expected.w = words[3];
    Rand& state = GlobalRandom::Get();
    EXPECT_EQ(state.x, words[0]);
    EXPECT_EQ(state.w, words[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(state.Get(), expected.Get());
    // A second seeding starts over rather than mixing into the drawn state.
    GlobalRandom::Initialize(seed);
    EXPECT_EQ(GlobalRandom::Get().x, words[0]);
    GlobalRandom::Get() = saved;
}
