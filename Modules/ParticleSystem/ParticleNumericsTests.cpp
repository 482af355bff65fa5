// The emission and orbit numerics: the turn polynomial, the cube root and the arctangent give
// their forms' own values (worked out by hand in single precision, where they differ from the
// library's), and the estimated square roots and reciprocals are good to a float's rounding.

#include "Modules/ParticleSystem/ParticleNumerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    uint32_t Bits(float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    }

    TEST(ParticleNumerics, TheTurnPolynomialGivesItsOwnValues)
    {
        struct
        {
            float turns;
            uint32_t cosBits, sinBits;
        } cases[] = {
            {0.0f, 0x3F800000u, 0x00000000u},
            {0.125f, 0x3F3504F3u, 0x3F3504F3u},
            {0.25f, 0x00000000u, 0x3F800000u}, // exactly 0, where the radian cosine leaves -4.4e-8
            {0.5f, 0xBF800000u, 0x00000000u},  // the sine exactly 0 at half a turn
            {1.0f, 0x3F800000u, 0x00000000u},
            {0.3f, 0xBE9E377Cu, 0x3F737871u}, // the sine one unit above the library's
            {-0.7f, 0xBE9E377Cu, 0x3F737871u},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(Bits(ParticleCosTurns(c.turns)), c.cosBits) << "cos of " << c.turns << " turns";
            EXPECT_EQ(Bits(ParticleSinTurns(c.turns)) & 0x7FFFFFFFu, c.sinBits & 0x7FFFFFFFu)
                << "sin of " << c.turns << " turns";
        }
        // Near the library everywhere else.
        for (int k = -400; k <= 400; ++k)
        {
            const float t = float(k) * 0.01f;
            const double radians = 6.283185307179586 * double(t);
            ASSERT_NEAR(ParticleCosTurns(t), std::cos(radians), 2e-6) << t;
            ASSERT_NEAR(ParticleSinTurns(t), std::sin(radians), 2e-6) << t;
        }
    }

    TEST(ParticleNumerics, TheCubeRootIsItsLogarithmAndPowerOfTwo)
    {
        struct
        {
            float s;
            uint32_t bits;
        } cases[] = {
            {1.0f, 0x3F800000u},   {0.125f, 0x3F000000u}, // exact at powers of eight
            {0.5f, 0x3F4C4BB2u},                          // 0.79803, the library 0.79370
            {0.001f, 0x3DCDE989u},                        // 0.100543
            {0.9f, 0x3F776772u},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Bits(ParticleCbrt(c.s)), c.bits) << c.s;
        // 0 gives a tiny positive radius, not 0 or a NaN; the whole range stays within 1%.
        EXPECT_GT(ParticleCbrt(0.0f), 0.0f);
        EXPECT_LT(ParticleCbrt(0.0f), 1e-12f);
        for (int k = 1; k <= 1000; ++k)
        {
            const float s = float(k) * 0.001f;
            ASSERT_NEAR(ParticleCbrt(s), std::cbrt(s), 0.01f * std::cbrt(s)) << s;
        }
    }

    TEST(ParticleNumerics, TheArctangentFoldsItsPolynomialIntoEveryQuadrant)
    {
        constexpr float kPi = 3.1415927f;
        struct
        {
            float y, x;
            uint32_t bits;
        } cases[] = {
            {1.0f, 2.0f, 0x3EED6339u}, // the library's is one unit lower
            {2.0f, 1.0f, 0x3F8DB70Du},
            {-1.0f, -2.0f, 0xC02B6374u},
            {0.5f, -0.0f, 0x3FC90FDBu},  // π/2
            {-0.0f, -1.0f, 0xC0490FDBu}, // -π: the sign of y and of x both count, -0 included
            {0.0f, 1.0f, 0x00000000u},
            {1.0f, 0.0f, 0x3FC90FDBu},
            // Both 0: the angle of the signs, never a NaN.
            {0.0f, 0.0f, 0x00000000u},
            {0.0f, -0.0f, 0x40490FDBu},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Bits(ParticleAtan2(c.y, c.x)), c.bits) << c.y << ", " << c.x;
        for (int k = 0; k < 720; ++k)
        {
            const float a = float(k) * kPi / 360.0f;
            const float y = 3.0f * std::sin(a), x = 3.0f * std::cos(a);
            ASSERT_NEAR(ParticleAtan2(y, x), std::atan2(y, x), 2e-6f) << y << ", " << x;
        }
    }

    TEST(ParticleNumerics, EstimatedRootsAndReciprocalsAreGoodToTheLastBits)
    {
        EXPECT_EQ(ParticleSqrt(0.0f), 0.0f);
        EXPECT_EQ(ParticleSqrt(-1e-9f), 0.0f) << "a rounding below 0 is no square";
        EXPECT_TRUE(std::isinf(ParticleReciprocal(0.0f))) << "the estimate of 1/0 stays";
        for (float s : {1e-20f, 1e-6f, 0.01f, 0.5f, 1.0f, 2.0f, 3.0f, 1000.0f, 1e12f})
        {
            EXPECT_NEAR(ParticleSqrt(s), std::sqrt(s), 3e-7f * std::sqrt(s)) << s;
            EXPECT_NEAR(ParticleRsqrt(s), 1.0f / std::sqrt(s), 3e-7f / std::sqrt(s)) << s;
            EXPECT_NEAR(ParticleReciprocal(s), 1.0f / s, 3e-7f / s) << s;
            EXPECT_NEAR(ParticleReciprocal(-s), -1.0f / s, 3e-7f / s) << -s;
        }
    }
} // namespace
