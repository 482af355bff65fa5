/*
 * Checks the gradient evaluation against hand-computed colours, then uses the one-time forms as
 * the reference for the four-lane ones and written-out integer formulas as the reference for the
 * 8-bit lane helpers. The helpers in the unnamed namespaces build the sample gradients that the
 * tests read or change. Key times are stored in 16 bits, so expected times are written as n /
 * 65535, and 0.5 becomes 32768 / 65535 rather than an exact half.
 */
#include "Runtime/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Colour keys red (0), green (0.5), blue (1); alpha 1 at 0, 0 at 1.
    Gradient GradientTestRGB()
    {
        Gradient g;
        // Blue, the last key in time, is passed first, so the tests that use this gradient also
        // depend on SetColorKeys sorting by time.
        Gradient::ColorKey colors[] = {
            {ColorRGBAf(0, 0, 1), 1.0f}, {ColorRGBAf(1, 0, 0), 0.0f}, {ColorRGBAf(0, 1, 0), 0.5f}};
        g.SetColorKeys(colors, 3);
        Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
        g.SetAlphaKeys(alphas, 2);
        return g;
    }
} // namespace

TEST(Gradient, DefaultIsOpaqueWhite)
{
    Gradient g;
    EXPECT_EQ(sizeof(Gradient), 168u);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_AlphaTimes[1], 65535);
    EXPECT_EQ(g.m_Mode, 0);
    EXPECT_EQ(g.m_Keys[5], ColorRGBAf(0, 0, 0, 0));
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(g.Evaluate(t), ColorRGBAf(1, 1, 1, 1));
}

TEST(Gradient, SetKeysSortsRoundsAndClampsTimes)
{
    Gradient g = GradientTestRGB();
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 32768); // 0.5 * 65535 + 0.5
    EXPECT_EQ(g.m_ColorTimes[2], 65535);
    EXPECT_EQ(g.m_Keys[0].r, 1.0f);
    EXPECT_EQ(g.m_Keys[2].b, 1.0f);
    // Colour keys leave the alpha column alone.
    EXPECT_EQ(g.m_Keys[0].a, 1.0f);
    EXPECT_EQ(g.m_Keys[1].a, 0.0f);

    // Time 2 clamps to 1 and is stored as 65535; -1 and NaN both end up as 0. After sorting, the
    // alphas read 0.25, 0.75, 0.5.
    Gradient::AlphaKey odd[] = {{0.5f, 2.0f}, {0.25f, -1.0f}, {0.75f, NAN}};
    g.SetAlphaKeys(odd, 3);
    EXPECT_EQ(g.m_AlphaTimes[0], 0);
    EXPECT_EQ(g.m_AlphaTimes[1], 0);
    EXPECT_EQ(g.m_AlphaTimes[2], 65535);
    EXPECT_EQ(g.m_Keys[0].a, 0.25f); // stable order among equal times
    EXPECT_EQ(g.m_Keys[1].a, 0.75f);

    Gradient::ColorKey many[10];
    for (int i = 0; i < 10; ++i)
        many[i] = {ColorRGBAf(i * 0.1f, 0, 0), i * 0.1f};
    g.SetColorKeys(many, 10);
    EXPECT_EQ(g.m_NumColorKeys, 8);
}

TEST(Gradient, BlendAtKeyBoundaries)
{
    Gradient g = GradientTestRGB();
    struct Case
    {
        float t;
        ColorRGBAf expected;
    };
    // Alpha falls from 1 to 0 over the full 65535 steps, so at the green key's time it is just
    // below one half.
    const float midAlpha = 1.0f - 32768.0f / 65535.0f;
    // Times outside 0..1 take the end keys. 16384 is halfway from the red key at 0 to the green
    // one at 32768, hence half of each, while alpha, which has its own keys, has only dropped by
    // about a quarter.
    const Case cases[] = {
        {-1.0f, ColorRGBAf(1, 0, 0, 1)},
        {0.0f, ColorRGBAf(1, 0, 0, 1)},
        {32768.0f / 65535.0f, ColorRGBAf(0, 1, 0, midAlpha)},
        {16384.0f / 65535.0f, ColorRGBAf(0.5f, 0.5f, 0, 1.0f - 16384.0f / 65535.0f)},
        {1.0f, ColorRGBAf(0, 0, 1, 0)},
        {2.0f, ColorRGBAf(0, 0, 1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(CompareApproximately(g.Evaluate(c.t), c.expected, 1e-5f)) << c.t;
}

TEST(Gradient, FixedTakesTheFirstKeyAtOrAfter)
{
    Gradient g = GradientTestRGB();
    g.m_Mode = kGradientModeFixed;
    // Exactly the stored time of the green key: a time equal to a key still takes that key, and
    // one step of 1 / 65535 later takes blue. Alpha picks its key separately, so at 0.2 it is
    // already 0, from the alpha key at time 1.
    const float k1 = 32768.0f / 65535.0f;
    EXPECT_EQ(g.Evaluate(0.0f), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(g.Evaluate(0.2f), ColorRGBAf(0, 1, 0, 0));
    EXPECT_EQ(g.Evaluate(k1), ColorRGBAf(0, 1, 0, 0));
    EXPECT_EQ(g.Evaluate(k1 + 1.0f / 65535.0f), ColorRGBAf(0, 0, 1, 0));
    EXPECT_EQ(g.Evaluate(1.0f), ColorRGBAf(0, 0, 1, 0));
}

TEST(Gradient, FewerThanTwoKeysEvaluateToOneAndValidate)
{
    Gradient g;
    Gradient::ColorKey one[] = {{ColorRGBAf(0.2f, 0.3f, 0.4f), 0.7f}};
    g.SetColorKeys(one, 1);
    g.SetAlphaKeys(nullptr, 0);
    // One colour key and no alpha keys are both below two, so the stored 0.2, 0.3, 0.4 is not used
    // until the keys are validated.
    EXPECT_EQ(g.Evaluate(0.5f), ColorRGBAf(1, 1, 1, 1));

    g.ValidateColorKeys();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    // The single key was set at 0.7; validating moves it to 0 and puts its copy at 65535.
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1].r, 0.2f);
    EXPECT_EQ(g.m_Keys[1].b, 0.4f);
    // Both colour keys now hold the same colour, so the time does not matter. Alpha is still 1
    // because there are no alpha keys yet.
    EXPECT_TRUE(CompareApproximately(g.Evaluate(0.9f), ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 1e-6f));

    // Written straight into the slot while the alpha key count is 0: validation takes whatever
    // slot 0 holds and copies it to slot 1.
    g.m_Keys[0].a = 0.3f;
    g.ValidateAlphaKeys();
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[1].a, 0.3f);
    EXPECT_FLOAT_EQ(g.Evaluate(0.5f).a, 0.3f);

    // Corrupt counts and NaN time do not read outside the key arrays.
    g.m_NumColorKeys = 200;
    // The results are not compared; these calls only have to run with the count of 200 treated as
    // eight, once in blend mode with a NaN time and once in fixed mode.
    g.Evaluate(NAN);
    g.m_Mode = kGradientModeFixed;
    g.Evaluate(0.5f);
}

TEST(Gradient, Equality)
{
    Gradient a = GradientTestRGB(), b = GradientTestRGB();
    EXPECT_TRUE(a == b);
    b.m_Keys[7] = ColorRGBAf(9, 9, 9, 9); // unused slot
    EXPECT_TRUE(a == b);
    // Slot 1 is one of the three colour keys in use, so unlike slot 7 it counts.
    b.m_Keys[1].g = 0.5f;
    EXPECT_FALSE(a == b);
    // Undoes both edits to b, leaving the mode as the only difference.
    b = a;
    b.m_Mode = kGradientModeFixed;
    EXPECT_FALSE(a == b);
}

TEST(Gradient, OptimizedTable)
{
    Gradient g = GradientTestRGB();
    OptimizedGradient table;
    g.BuildOptimized(table);
    // Union of {0, 32768, 65535} and {0, 65535} is three stops; with fewer
    // than 16 one more is appended, and the last stop is always time 1.
    ASSERT_EQ(table.count, 4u);
    EXPECT_EQ(table.times[0], 0.0f);
    EXPECT_FLOAT_EQ(table.times[1], 32768.0f / 65535.0f);
    EXPECT_EQ(table.times[2], 1.0f);
    EXPECT_EQ(table.times[3], 1.0f);
    EXPECT_EQ(table.times[15], 1.0f);
    EXPECT_EQ(table.colors[0], PackColor32(ColorRGBAf(1, 0, 0, 1)));
    EXPECT_EQ(table.colors[2], PackColor32(ColorRGBAf(0, 0, 1, 0)));
    // The first stop has no span before it. Stop 1 ends a span of 32768 / 65535, so its reciprocal
    // is about 2. Stops 2 and 3 are both at time 1, and their empty span counts as 0.000001 long,
    // which keeps the reciprocal finite.
    EXPECT_EQ(table.invLengths[0], 0.0f);
    EXPECT_FLOAT_EQ(table.invLengths[1], 65535.0f / 32768.0f);
    EXPECT_FLOAT_EQ(table.invLengths[3], 1.0f / 0.000001f);

    g.m_Mode = kGradientModeFixed;
    g.BuildOptimized(table);
    // In fixed mode the stop lies one 16-bit step before the key's own 32768. Its colour is the
    // green key's, with alpha 0 from the next alpha key, at time 1.
    EXPECT_FLOAT_EQ(table.times[1], 32767.0f / 65535.0f);
    EXPECT_EQ(table.colors[1], PackColor32(ColorRGBAf(0, 1, 0, 0)));
}

namespace
{
    // Eight colour keys and three alpha keys at uneven times, with two colour keys at one time.
    Gradient GradientTestEightKeys(GradientMode mode)
    {
        Gradient g;
        Gradient::ColorKey colors[8];
        // The colour keys start after 0 and end before 1, and the alpha keys below sit at other
        // times, so a lane can be before, between or past the keys of one kind independently of
        // the other.
        const float times[8] = {0.05f, 0.1f, 0.1f, 0.3f, 0.42f, 0.6f, 0.61f, 0.95f};
        for (int k = 0; k < 8; ++k)
            colors[k] = {ColorRGBAf(0.125f * float(k), 1.0f - 0.1f * float(k), float(k % 2), 1.0f), times[k]};
        g.SetColorKeys(colors, 8);
        Gradient::AlphaKey alphas[] = {{0.2f, 0.2f}, {1.0f, 0.5f}, {0.0f, 0.8f}};
        g.SetAlphaKeys(alphas, 3);
        g.m_Mode = mode;
        return g;
    }
} // namespace

// Four times at once equal the one-time forms lane by lane, whatever mix of keys the lanes of
// a group fall between (the walk starts at the first key any lane stops at): times before the
// first key, on keys, between them, past the last, NaN; blend and fixed; too few keys.
TEST(Gradient, FourLanesMatchTheOneTimeEvaluation)
{
    std::vector<float> times = {-0.5f, 0.0f, 0.05f, 0.1f, 0.3f, 0.42f, 0.61f, 0.95f, 1.0f, 1.5f, std::nanf("")};
    // 97 is prime, so k * 37 % 97 takes each value 0..96 once, and the times cover 0..1 in steps
    // of 1 / 96. The first four are 0, 37, 74 and 14 ninety-sixths.
    for (int k = 0; k < 97; ++k)
        times.push_back(float((k * 37) % 97) / 96.0f); // scattered, so the lanes of a group differ
    // Counts below two are set directly to reach the path that returns 1 in each channel.
    Gradient oneKey;
    oneKey.m_NumColorKeys = 1;
    oneKey.m_NumAlphaKeys = 0;
    const Gradient cases[] = {GradientTestRGB(), GradientTestEightKeys(kGradientModeBlend),
                              GradientTestEightKeys(kGradientModeFixed), oneKey};
    for (const Gradient& g : cases)
        for (size_t at = 0; at + 4 <= times.size(); at += 3)
        {
            const Lanes4f t = LoadLanes(&times[at]);
            // Blend and fixed are called directly whatever the gradient's mode; only Evaluate_x4
            // follows m_Mode.
            const ColorRGBAf_x4 blend = g.EvaluateBlend_x4(t), fixed = g.EvaluateFixed_x4(t), both = g.Evaluate_x4(t);
            const Lanes4u blendPacked = g.EvaluateBlendPacked_x4(t), fixedPacked = g.EvaluateFixedPacked_x4(t);
            for (int lane = 0; lane < 4; ++lane)
            {
                const ColorRGBAf b = g.EvaluateBlend(times[at + lane]), f = g.EvaluateFixed(times[at + lane]),
                                 e = g.Evaluate(times[at + lane]);
                ASSERT_EQ(ColorRGBAf(blend.r[lane], blend.g[lane], blend.b[lane], blend.a[lane]), b)
                    << "blend at " << times[at + lane];
                ASSERT_EQ(ColorRGBAf(fixed.r[lane], fixed.g[lane], fixed.b[lane], fixed.a[lane]), f)
                    << "fixed at " << times[at + lane];
                ASSERT_EQ(ColorRGBAf(both.r[lane], both.g[lane], both.b[lane], both.a[lane]), e);
                ASSERT_EQ(blendPacked[lane], PackColor32(b));
                ASSERT_EQ(fixedPacked[lane], PackColor32(f));
            }
        }
}

// The 8-bit lane arithmetic equals the one-colour rules for every pair of channel values.
TEST(Gradient, EightBitLaneArithmeticMatchesTheChannelRules)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; b += 4)
        {
            // Each lane a different channel mix and weight; the channels of one lane differ.
            const Lanes4u x = {a | (255 - a) << 8 | (a ^ 0x5A) << 16 | b << 24, b | a << 8 | (b ^ 0xC3) << 16 | a << 24,
                               a * 0x01010101u, b * 0x01010101u};
            const Lanes4u y = {b * 0x01010101u, (255 - b) | b << 8 | a << 16 | (255 - a) << 24, x[0], 0xFFFFFFFFu};
            const Lanes4u w = {a, 255 - a, b, (a + b) & 0xFFu};
            const Lanes4u lerp = LerpColor32_x4(x, y, w), product = MultiplyColor32_Rounded_x4(x, y);
            for (int lane = 0; lane < 4; ++lane)
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const int32_t c = int32_t((x[lane] >> shift) & 0xFF), d = int32_t((y[lane] >> shift) & 0xFF);
                    // Signed arithmetic, since d may be below c, and the shift rounds down: 200
                    // towards 100 at weight 128 is 200 + (-12672 >> 8) = 200 - 50 = 150. Weight
                    // 255 does not quite reach d: 0 towards 255 gives 254.
                    const int32_t wantLerp = c + (((d - c) * int32_t(w[lane]) + 128) >> 8);
                    // Together with the shifts below this is c * d / 255 rounded, without a
                    // division: 255 * 255 gives p = 65153, then (65153 + 254) >> 8 = 255, so white
                    // times white stays white.
                    const uint32_t p = uint32_t(c * d + 128);
                    ASSERT_EQ((lerp[lane] >> shift) & 0xFF, uint32_t(wantLerp)) << c << " " << d << " " << w[lane];
                    ASSERT_EQ((product[lane] >> shift) & 0xFF, (p + (p >> 8)) >> 8) << c << " " << d;
                }
        }
    // One case per lane: 0.5 * 255 = 127.5 rounds up to 0x80, values outside 0..1 clamp to 0 and
    // 255, and NaN packs as 0.
    const Lanes4f r = {0.5f, -1.0f, 2.0f, std::nanf("")};
    const Lanes4u packed = PackColor32_x4(r, r, r, r);
    EXPECT_EQ(packed[0], 0x80808080u);
    EXPECT_EQ(packed[1], 0u);
    EXPECT_EQ(packed[2], 0xFFFFFFFFu);
    EXPECT_EQ(packed[3], 0u);
}
