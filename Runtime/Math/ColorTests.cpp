/*
 * Covers float-to-byte packing, the gamma curves and the HTML parser. Inputs sit at the edges
 * where a branch or a rounding result changes, and the parser runs from one table of texts.
 */
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Color, FromColorRGBAfClampsAndRounds)
{
    // 0.5 * 255 + 0.5 is 128; the other channels cover values above 1, below 0 and NaN.
    EXPECT_EQ(ColorRGBA32::FromColorRGBAf(ColorRGBAf(0.5f, 1.5f, -1.0f, NAN)), ColorRGBA32(128, 255, 0, 0));
    // These two straddle the first rounding step: 0.0019 gives 0.98, truncated to 0, and 0.002
    // gives 1.01, truncated to 1.
    EXPECT_EQ(ColorRGBA32::FromColorRGBAf(ColorRGBAf(0.2f, 0.0019f, 0.002f, 1.0f)), ColorRGBA32(51, 0, 1, 255));
    EXPECT_EQ(PackColor32(ColorRGBAf(1, 0, 0, 0)), 0x000000FFu);
}

TEST(Color, GammaLinearConversions)
{
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(2.0f), std::pow(2.0f, 2.2f));
    EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.21404114f, 1e-6f);
    // The step 1/16 is exact in binary, so the loop really reaches 1.0 and tests that branch too.
    for (float v = 0.0f; v <= 1.0f; v += 0.0625f)
        EXPECT_NEAR(LinearToGammaSpace(GammaToLinearSpace(v)), v, 1e-5f);
    ColorRGBAf c = GammaToLinearSpace(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(c.a, 0.5f);
}

TEST(Color, TryParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 expected;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    const Case cases[] = {
        {"red", true, ColorRGBA32(255, 0, 0, 255)},
        {"DarkBlue", true, ColorRGBA32(0, 0, 160, 255)},
        {"transparent", true, ColorRGBA32(0, 0, 0, 0)},
        {"notacolor", false, white},
        {"", false, white},
        {"#F0A", true, ColorRGBA32(255, 0, 170, 255)},
        {"#F0A8", true, ColorRGBA32(255, 0, 170, 136)},
        {"#12aBcD", true, ColorRGBA32(0x12, 0xAB, 0xCD, 255)},
        {"#12aBcD80", true, ColorRGBA32(0x12, 0xAB, 0xCD, 0x80)},
        {"#", false, white},
        {"#12", false, white},
        {"#12345", false, white},
        {"#1234567", false, white},
        {"#123456789", false, white},
        {"#12G", false, white},
        {"#12aBcD8000000", false, white},
    };
    for (const Case& c : cases)
    {
        // Starting from a colour that no case expects shows that failing calls overwrite out with
        // white.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(TryParseHtmlColor(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
    ColorRGBA32 out;
    EXPECT_FALSE(TryParseHtmlColor(nullptr, out));
}
