// The manager's automatic seeds: its random state is the seed bytes' four words, so the
// seeds it draws follow from all 128 bits, and two managers made afresh draw apart.

#include "Modules/ParticleSystem/ParticleSystemManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace particle_system_manager_tests
{
    TEST(ParticleSystemManagerSeed, TheSeedBytesAreTheFourWordsOfTheState)
    {
        const uint32_t words[4] = {1, 2, 3, 4};
        uint8_t seed[16];
        std::memcpy(seed, words, sizeof seed);
        ParticleSystemManager manager(seed);
        // One xorshift step by hand: t = 1 ^ (1 << 11) = 0x801, w = 4 ^ 0x801 ^ (0x801 >> 8).
        EXPECT_EQ(0x80Du, manager.DrawSeed());
        // t = 2 ^ (2 << 11) = 0x1002, w = 0x80D ^ 0x1002 ^ 0x10.
        EXPECT_EQ(0x181Fu, manager.DrawSeed());
    }

    TEST(ParticleSystemManagerSeed, SixteenZeroBytesStillDrawSeeds)
    {
        const uint8_t zeros[16] = {};
        ParticleSystemManager manager(zeros);
        Rand seedZero(0);
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t drawn = manager.DrawSeed();
            EXPECT_NE(0u, drawn) << "draw " << i;
            EXPECT_EQ(seedZero.Get(), drawn) << "draw " << i;
        }
    }

    TEST(ParticleSystemManagerSeed, TwoFreshManagersDrawApart)
    {
        ParticleSystemManager first, second;
        bool differ = false;
        for (int i = 0; i < 4; ++i)
            differ = first.DrawSeed() != second.DrawSeed() || differ;
        EXPECT_TRUE(differ);
    }
} // namespace particle_system_manager_tests
