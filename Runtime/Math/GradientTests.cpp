#include "Runtime/Math/Gradient.h"

#include <gtest/gtest.h>

namespace
{
    // Colour keys red (0), green (0.5), blue (1); alpha 1 at 0, 0 at 1.
    Gradient GradientTestRGB()
    {
        Gradient g;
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
    const float midAlpha = 1.0f - 32768.0f / 65535.0f;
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
    EXPECT_EQ(g.Evaluate(0.5f), ColorRGBAf(1, 1, 1, 1));

    g.ValidateColorKeys();
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1].r, 0.2f);
    EXPECT_EQ(g.m_Keys[1].b, 0.4f);
    EXPECT_TRUE(CompareApproximately(g.Evaluate(0.9f), ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 1e-6f));

    g.m_Keys[0].a = 0.3f;
    g.ValidateAlphaKeys();
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_Keys[1].a, 0.3f);
    EXPECT_FLOAT_EQ(g.Evaluate(0.5f).a, 0.3f);

    // Corrupt counts and NaN time do not read outside the key arrays.
    g.m_NumColorKeys = 200;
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
    b.m_Keys[1].g = 0.5f;
    EXPECT_FALSE(a == b);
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
    EXPECT_EQ(table.invLengths[0], 0.0f);
    EXPECT_FLOAT_EQ(table.invLengths[1], 65535.0f / 32768.0f);
    EXPECT_FLOAT_EQ(table.invLengths[3], 1.0f / 0.000001f);

    g.m_Mode = kGradientModeFixed;
    g.BuildOptimized(table);
    EXPECT_FLOAT_EQ(table.times[1], 32767.0f / 65535.0f);
    EXPECT_EQ(table.colors[1], PackColor32(ColorRGBAf(0, 1, 0, 0)));
}
