/*
 * Checks the blitter by running single pixels, small images and whole rows through it and
 * comparing the resulting bytes with hand-worked tables. Most cases build views over local
 * vectors, fill the destination with 0xEE and then compare the entire buffer, so unwritten bytes
 * show up as well as wrong ones. The row test has no table: it runs each pair twice through
 * BlitterConvertRow and takes the generic loop as the answer for the pair's own kernel. Refusals
 * are checked from two sides, the unchanged destination and, for some of them, the count of logged
 * messages. Each test owns its buffers, so the tests can run in any order.
 */
#include "Runtime/GfxDevice/Formats/Blitter.h"

#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/GfxDevice/Formats/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // The uncompressed formats images convert between.
    const TextureFormat kImageFormats[] = {
        kTexFormatARGB32,   kTexFormatAlpha8,   kTexFormatRGB565,     kTexFormatRGB24,     kTexFormatARGB1555,
        kTexFormatBGRA4444, kTexFormatBGR24,    kTexFormatABGR32,     kTexFormatRGBA4444,  kTexFormatBGRA32,
        kTexFormatRGBA32,   kTexFormatR8,       kTexFormatRG16,       kTexFormatR16,       kTexFormatRFloat,
        kTexFormatRGFloat,  kTexFormatRGBFloat, kTexFormatRGBAFloat,  kTexFormatARGBFloat, kTexFormatRHalf,
        kTexFormatRGHalf,   kTexFormatRGBAHalf, kTexFormatRGB9e5Float};

    // Copies the bit patterns, so NaN and negative zero reach the blitter unchanged. The byte
    // order is that of the machine running the test.
    std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
    {
        std::vector<uint8_t> out(values.size() * 4);
        size_t i = 0;
        for (float v : values)
            std::memcpy(&out[4 * i++], &v, 4);
        return out;
    }

    // Takes raw half bit patterns, not numbers, and stores the low byte first: 0x3C01 becomes 01,
    // 3C.
    std::vector<uint8_t> HalfBytes(std::initializer_list<uint16_t> values)
    {
        std::vector<uint8_t> out;
        for (uint16_t v : values)
        {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
        return out;
    }

    // One pixel of `to` converted from the bytes of one pixel of `from`.
    std::vector<uint8_t> ConvertPixel(TextureFormat from, std::vector<uint8_t> source, TextureFormat to)
    {
        const size_t outBytes = GetBytesFromTextureFormat(to);
        // The 0xEE fill makes a conversion that writes too few bytes differ from the expected
        // pixel.
        std::vector<uint8_t> out(outBytes, 0xEE);
        ImageReference src(1, 1, int(source.size()), from, source.data());
        ImageReference dst(1, 1, int(outBytes), to, out.data());
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so only compile in void functions. After a failure the caller still gets the 0xEE bytes
        // and reports its own mismatch.
        EXPECT_TRUE(BlitterBlit(src, dst, kBlitCopy)) << from << " -> " << to;
        return out;
    }

    // Both views are R8 with no padding, so row bytes equal the width and the returned vector is
    // the image itself, row after row.
    std::vector<uint8_t> Scale(const std::vector<uint8_t>& pixels, int w, int h, int dw, int dh, int mode)
    {
        std::vector<uint8_t> source = pixels;
        std::vector<uint8_t> out(size_t(dw) * dh, 0xEE);
        ImageReference src(w, h, w, kTexFormatR8, source.data());
        ImageReference dst(dw, dh, dw, kTexFormatR8, out.data());
        EXPECT_TRUE(BlitterBlit(src, dst, mode));
        return out;
    }

    // Every pixel of a 2 x 2 image of `format` after clearing with `color` and `mask`.
    std::vector<uint8_t> Cleared(TextureFormat format, std::vector<uint8_t> pixel, ColorRGBA32 color, int mask)
    {
        std::vector<uint8_t> image;
        for (int i = 0; i < 4; ++i)
            image.insert(image.end(), pixel.begin(), pixel.end());
        // Two pixels per row and no padding, so the four copies inserted above fill the view
        // exactly. Cases with padding need their own view.
        ImageReference view(2, 2, int(pixel.size() * 2), format, image.data());
        BlitterClear(view, color, mask);
        return image;
    }
} // namespace

TEST(Blitter, ConversionsFollowTheChannelRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        // The 5-6-5 rows show both directions. Narrowing FF, 80, 01 gives 31, 32 and 0, so the
        // pixel is 31 << 11 | 32 << 5 = 0xFC00, stored as 00 FC. Widening green 32 back gives 32
        // << 2 | 32 >> 4 = 130, not the 128 it came from.
        const char* what;
        TextureFormat from;
        // Integer sources are listed in memory order, so multi-byte pixels have their low byte
        // first. The BGRA4444 bytes 31, 8F are the pixel 0x8F31: alpha 8, red F, green 3, blue 1,
        // and repeating each digit gives 136, 255, 51, 17.
        std::vector<uint8_t> source;
        // What an absent channel becomes depends on the source: R8 gives 255 for green, blue and
        // alpha, Alpha8 gives 0 for the colours, and R16 repeats its top byte in all three
        // colours.
        TextureFormat to;
        // The half results pin ties that round upwards in magnitude. 1 + 2^-11 lies midway between
        // 0x3C00 and 0x3C01 and must give 0x3C01; 65520 lies midway between 65504 and 65536 and
        // becomes infinity; 2^-25 is half the smallest half and becomes 0x0001. Floats to R16 are
        // cut and wrap instead of saturating: 1.5 * 65535 = 98302 keeps 0x7FFE, and -0.5 gives
        // -32767, or 0x8001.
        std::vector<uint8_t> expected;
    } const cases[] = {
        {"ARGB32 to RGB565", kTexFormatARGB32, {0x80, 0xFF, 0x80, 0x01}, kTexFormatRGB565, {0x00, 0xFC}},
        {"RGB565 to ARGB32", kTexFormatRGB565, {0x00, 0xFC}, kTexFormatARGB32, {255, 255, 130, 0}},
        {"BGRA4444 to ARGB32", kTexFormatBGRA4444, {0x31, 0x8F}, kTexFormatARGB32, {136, 255, 51, 17}},
        {"Alpha8 to ARGB32", kTexFormatAlpha8, {0x40}, kTexFormatARGB32, {0x40, 0, 0, 0}},
        {"ARGB32 to Alpha8", kTexFormatARGB32, {1, 2, 3, 4}, kTexFormatAlpha8, {1}},
        {"R8 to ARGB32", kTexFormatR8, {0x40}, kTexFormatARGB32, {255, 0x40, 255, 255}},
        {"R16 to ARGB32", kTexFormatR16, {0x34, 0x12}, kTexFormatARGB32, {255, 0x12, 0x12, 0x12}},
        {"ARGB32 to R16", kTexFormatARGB32, {0, 0xAB, 0, 0}, kTexFormatR16, {0xAB, 0xAB}},
        {"RGBA32 to BGRA32", kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatBGRA32, {3, 2, 1, 4}},
        {"ARGB1555 to RGBA32", kTexFormatARGB1555, {0x1F, 0x80}, kTexFormatRGBA32, {0, 0, 255, 255}},
        {"RGBA32 to ARGB1555 (alpha 127)", kTexFormatRGBA32, {255, 0, 0, 127}, kTexFormatARGB1555, {0x00, 0x7C}},
        {"Alpha8 to RGB24 (through ARGB32)", kTexFormatAlpha8, {0x99}, kTexFormatRGB24, {0, 0, 0}},
        {"RFloat 0.5 to ARGB32", kTexFormatRFloat, FloatBytes({0.5f}), kTexFormatARGB32, {255, 128, 255, 255}},
        {"RFloat -0.1 to ARGB32", kTexFormatRFloat, FloatBytes({-0.1f}), kTexFormatARGB32, {255, 0, 255, 255}},
        {"RFloat 2 to ARGB32", kTexFormatRFloat, FloatBytes({2.0f}), kTexFormatARGB32, {255, 255, 255, 255}},
        {"RFloat NaN to ARGB32", kTexFormatRFloat, FloatBytes({nan}), kTexFormatARGB32, {255, 0, 255, 255}},
        {"ARGB32 255 to RFloat", kTexFormatARGB32, {0, 255, 0, 0}, kTexFormatRFloat, FloatBytes({1.0f})},
        {"ARGB32 128 to RFloat", kTexFormatARGB32, {0, 128, 0, 0}, kTexFormatRFloat, FloatBytes({0.50196081f})},
        {"RFloat 1 to RHalf", kTexFormatRFloat, FloatBytes({1.0f}), kTexFormatRHalf, HalfBytes({0x3C00})},
        {"RFloat 1+2^-11 to RHalf", kTexFormatRFloat, FloatBytes({1.0f + 1.0f / 2048.0f}), kTexFormatRHalf,
         HalfBytes({0x3C01})},
        {"RFloat 65504 to RHalf", kTexFormatRFloat, FloatBytes({65504.0f}), kTexFormatRHalf, HalfBytes({0x7BFF})},
        {"RFloat 65520 to RHalf", kTexFormatRFloat, FloatBytes({65520.0f}), kTexFormatRHalf, HalfBytes({0x7C00})},
        {"RFloat 2^-25 to RHalf", kTexFormatRFloat, FloatBytes({std::ldexp(1.0f, -25)}), kTexFormatRHalf,
         HalfBytes({0x0001})},
        {"RFloat 2^-26 to RHalf", kTexFormatRFloat, FloatBytes({std::ldexp(1.0f, -26)}), kTexFormatRHalf,
         HalfBytes({0x0000})},
        {"RFloat -2.5 to RHalf", kTexFormatRFloat, FloatBytes({-2.5f}), kTexFormatRHalf, HalfBytes({0xC100})},
        {"RFloat to RGFloat", kTexFormatRFloat, FloatBytes({0.25f}), kTexFormatRGFloat, FloatBytes({0.25f, 1.0f})},
        {"RGHalf to RGBAHalf", kTexFormatRGHalf, HalfBytes({0x1234, 0x3800}), kTexFormatRGBAHalf,
         HalfBytes({0x1234, 0x3800, 0x3C00, 0x3C00})},
        {"RFloat to ARGBFloat", kTexFormatRFloat, FloatBytes({0.25f}), kTexFormatARGBFloat,
         FloatBytes({1.0f, 0.25f, 1.0f, 1.0f})},
        {"ARGBFloat 1.5 to R16", kTexFormatARGBFloat, FloatBytes({1.5f, 0, 0, 0}), kTexFormatR16, {0xFE, 0x7F}},
        {"ARGBFloat -0.5 to R16", kTexFormatARGBFloat, FloatBytes({-0.5f, 0, 0, 0}), kTexFormatR16, {0x01, 0x80}},
        {"ARGBFloat NaN to R16", kTexFormatARGBFloat, FloatBytes({nan, 0, 0, 0}), kTexFormatR16, {0, 0}},
        {"R16 to ARGBFloat", kTexFormatR16, {0xFF, 0xFF}, kTexFormatARGBFloat, FloatBytes({1.0f, 1.0f, 1.0f, 1.0f})},
        {"RGB9e5 to RFloat (through RGBAFloat)",
         kTexFormatRGB9e5Float,
         {0x00, 0x01, 0x00, 0x80},
         kTexFormatRFloat,
         FloatBytes({1.0f})},
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists all the failing rows by name.
    for (const Case& c : cases)
        EXPECT_EQ(ConvertPixel(c.from, c.source, c.to), c.expected) << c.what;

    // The shared-exponent form holds R, G and B; alpha comes back as 1.
    const std::vector<uint8_t> packed =
        ConvertPixel(kTexFormatRGBAFloat, FloatBytes({1.0f, 0.5f, 0.25f, 0.3f}), kTexFormatRGB9e5Float);
    // 1, 0.5 and 0.25 survive the packing exactly because they are powers of two close enough to
    // share one exponent. The 0.3 in alpha has no place in the packed pixel.
    EXPECT_EQ(ConvertPixel(kTexFormatRGB9e5Float, packed, kTexFormatRGBAFloat), FloatBytes({1.0f, 0.5f, 0.25f, 1.0f}));
    // The same pixel as bytes: 0.5 * 255 + 0.5 is 128, and 0.25 * 255 + 0.5 = 64.25 is cut to 64.
    EXPECT_EQ(ConvertPixel(kTexFormatRGB9e5Float, packed, kTexFormatARGB32), (std::vector<uint8_t>{255, 255, 128, 64}));
}

TEST(Blitter, TheGreyFormatTakesTheLuminanceAndGivesItToEveryColourChannel)
{
    // Image views refuse the grey format, so its rows are converted directly.
    struct Case
    {
        const char* what;
        TextureFormat from;
        std::vector<uint8_t> source;
        TextureFormat to;
        // Each channel's part is cut to an integer before the sum. The single-channel rows give 76
        // for full red, 149 for full green and 29 for full blue, so white is 76 + 149 + 29 = 254
        // and does not reach 255. Rounding only the sum would change these values.
        std::vector<uint8_t> expected;
    } const cases[] = {
        {"white", kTexFormatARGB32, {0, 255, 255, 255}, kTexFormatL8, {254}},
        {"mid grey: 38 + 75 + 14", kTexFormatARGB32, {255, 128, 128, 128}, kTexFormatL8, {127}},
        {"alpha is dropped", kTexFormatARGB32, {0, 0, 255, 0}, kTexFormatL8, {149}},
        {"RGB565 red widens to 255 first", kTexFormatRGB565, {0x00, 0xF8}, kTexFormatL8, {76}},
        {"BGRA4444 blue widens to 255 first", kTexFormatBGRA4444, {0x0F, 0x00}, kTexFormatL8, {29}},
        {"RGB24", kTexFormatRGB24, {0, 0, 255}, kTexFormatL8, {29}},
        {"grey to ARGB32", kTexFormatL8, {0x5A}, kTexFormatARGB32, {255, 0x5A, 0x5A, 0x5A}},
        {"grey to RGB24", kTexFormatL8, {0x5A}, kTexFormatRGB24, {0x5A, 0x5A, 0x5A}},
        {"grey to RGB565 narrows each channel", kTexFormatL8, {0xFF}, kTexFormatRGB565, {0xFF, 0xFF}},
        {"grey to BGRA4444 with opaque alpha", kTexFormatL8, {0x88}, kTexFormatBGRA4444, {0x88, 0xF8}},
    };
    for (const Case& c : cases)
    {
        // Sized from the expected bytes, so a row added to the table must list one complete
        // destination pixel; a shorter list would let the conversion write past the vector.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        ASSERT_TRUE(BlitterConvertRow(c.from, c.source.data(), c.to, out.data(), 1)) << c.what;
        EXPECT_EQ(c.expected, out) << c.what;
    }
}

TEST(Blitter, EveryPairOfTheFormatsConverts)
{
    // The 23 formats are paired in both directions and with themselves, 529 pairs in all.
    for (TextureFormat from : kImageFormats)
        for (TextureFormat to : kImageFormats)
        {
            // White converts to white (or the format's nearest) in every pair.
            std::vector<uint8_t> white = ConvertPixel(kTexFormatARGB32, {255, 255, 255, 255}, from);
            // White is first brought into the source format, so the input is a valid pixel for
            // float and packed formats too.
            std::vector<uint8_t> out = ConvertPixel(from, white, to);
            // A loose check: the destination must not be all filler. Exact values are left to the
            // tables and to the comparison with the generic loop.
            EXPECT_NE(out, std::vector<uint8_t>(out.size(), 0xEE)) << from << " -> " << to;
        }
}

TEST(Blitter, ScalingSamplesByTheFixedPointSteps)
{
    struct Case
    {
        // The point rows sample at the middle of each destination step. Halving 4 to 2 steps by 2
        // from 1, which picks indices 1 and 3, so 20 and 40; doubling 2 to 4 steps by 0.5 from
        // 0.25, which picks 0, 0, 1, 1.
        const char* what;
        std::vector<uint8_t> source;
        int w, h, dw, dh, mode;
        // Bilinear results depend on the direction. Growing 2 to 3 steps by (2 - 1) / (3 - 1) =
        // 0.5 from 0, so the ends are hit exactly. Shrinking 4 to 2 steps by 2 from 0.5: position
        // 0.5 is the mean of 0 and 100, and 2.5 the mean of 200 and 250. With one source column
        // there is no right neighbour, so each row repeats its value.
        std::vector<uint8_t> expected;
    } const cases[] = {
        {"nearest halving", {10, 20, 30, 40}, 4, 1, 2, 1, kBlitPointScale, {20, 40}},
        {"nearest doubling", {10, 20}, 2, 1, 4, 1, kBlitPointScale, {10, 10, 20, 20}},
        {"bilinear growing lands on both ends", {0, 200}, 2, 1, 3, 1, kBlitBilinearScale, {0, 100, 200}},
        {"bilinear shrinking samples pixel centres", {0, 100, 200, 250}, 4, 1, 2, 1, kBlitBilinearScale, {50, 225}},
        {"bilinear vertical growth", {0, 200}, 1, 2, 1, 5, kBlitBilinearScale, {0, 50, 100, 150, 200}},
        {"one-pixel-wide source", {0, 100}, 1, 2, 3, 3, kBlitBilinearScale, {0, 0, 0, 50, 50, 50, 100, 100, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scale(c.source, c.w, c.h, c.dw, c.dh, c.mode), c.expected) << c.what;
}

TEST(Blitter, ScalingConvertsThroughAWorkingFormat)
{
    // RGB565 to RGB24 scales in RGB24: only the 5-6-5 side is converted.
    std::vector<uint8_t> source = {0x00, 0xF8, 0x1F, 0x00}; // red, blue
    std::vector<uint8_t> out(9, 0xEE);
    ImageReference src(2, 1, 4, kTexFormatRGB565, source.data());
    ImageReference dst(3, 1, 9, kTexFormatRGB24, out.data());
    ASSERT_TRUE(BlitterBlit(src, dst, kBlitBilinearScale));
    // The middle pixel tells the working format. Halfway between 255 and 0 is 127.5, cut to 127.
    // Had the scaling run in RGB565, red would be 15, which widens to 123.
    EXPECT_EQ(out, (std::vector<uint8_t>{255, 0, 0, 127, 0, 127, 0, 0, 255}));

    // An RGBA32 image scaled into a float image is converted first, then scaled in float.
    std::vector<uint8_t> rgba = {0, 0, 0, 255, 255, 255, 255, 255};
    // The -1 filler cannot come from a blend of values between 0 and 1.
    std::vector<float> floats(3 * 4, -1.0f);
    ImageReference from(2, 1, 8, kTexFormatRGBA32, rgba.data());
    ImageReference to(3, 1, 48, kTexFormatRGBAFloat, floats.data());
    ASSERT_TRUE(BlitterBlit(from, to, kBlitPointScale));
    // The call asks for point scaling, yet the middle pixel is the mean of black and white, where
    // point sampling would give 0 or 1. Index 4 is red of the second pixel and index 7 its alpha,
    // opaque at both ends.
    EXPECT_FLOAT_EQ(floats[4], 0.5f);
    EXPECT_FLOAT_EQ(floats[7], 1.0f);
}

TEST(Blitter, RefusalsWriteNothing)
{
    GfxLogCapture log;
    // Sixteen bytes although the R8 view uses two: the half-float view further down covers the
    // same buffer with two pixels of 8 bytes, so one comparison at the end serves both.
    std::vector<uint8_t> out(16, 0xEE);
    ImageReference dst(2, 1, 2, kTexFormatR8, out.data());

    // Sides of 32768 and more would overflow the 16.16 positions.
    std::vector<uint8_t> wide(32768, 7);
    // The smallest refused side: 32768 << 16 is 2^31, one more than a signed 32-bit integer holds,
    // while 32767 << 16 still fits.
    ImageReference wideSource(32768, 1, 32768, kTexFormatR8, wide.data());
    EXPECT_FALSE(BlitterBlit(wideSource, dst, kBlitBilinearScale));
    EXPECT_FALSE(BlitterBlit(wideSource, dst, kBlitPointScale));

    // A format without conversions, scaled or not.
    std::vector<uint8_t> yuy2(8, 1);
    ImageReference yuy2Source(2, 2, 4, kTexFormatYUY2, yuy2.data());
    std::vector<uint8_t> argb(16, 0xEE);
    ImageReference argbDst(2, 2, 8, kTexFormatARGB32, argb.data());
    EXPECT_FALSE(BlitterBlit(yuy2Source, argbDst, kBlitCopy));
    // The numbers are the enum values of the two formats. The count is taken before the scaled
    // attempt below, so it covers the copy alone.
    EXPECT_EQ(log.Count("Remapping between formats 21 -> 5 is not supported"), 1);
    // Lies over the start of the same buffer as the 2 x 2 view, so the final check covers both
    // YUY2 attempts. Its different size is what makes the bilinear mode a real scale.
    ImageReference argbSmall(1, 1, 4, kTexFormatARGB32, argb.data());
    EXPECT_FALSE(BlitterBlit(yuy2Source, argbSmall, kBlitBilinearScale));

    // Two different float formats cannot be scaled into each other.
    std::vector<uint8_t> floats = FloatBytes({1, 2, 3, 4});
    ImageReference floatSource(1, 1, 16, kTexFormatRGBAFloat, floats.data());
    ImageReference halfDst(2, 1, 16, kTexFormatRGBAHalf, out.data());
    EXPECT_FALSE(BlitterBlit(floatSource, halfDst, kBlitBilinearScale));
    EXPECT_EQ(log.Count("Bilinear floating-point blitter is not supported for different pixel formats"), 1);

    // Compared once after all the refusals, so a write by an earlier call is found here too. New
    // cases should keep using these two buffers.
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(argb, std::vector<uint8_t>(16, 0xEE));
}

TEST(Blitter, ClearsPlaceTheColourBytesInEachFormat)
{
    const ColorRGBA32 color(0x12, 0x34, 0x56, 0x78);
    struct Case
    {
        const char* what;
        TextureFormat format;
        std::vector<uint8_t> pixel;
        ColorRGBA32 color;
        int mask;
        // Worked clears with colour 12, 34, 56, 78: BGRA4444 keeps the top digits 7, 1, 3, 5 as
        // 0x7135, stored 35, 71. The ARGB1555 alpha rows turn on the top bit only, set for 0x80
        // and clear for 0x7F, while the 15 colour bits stay. R16 gets AB in its high byte and 0 in
        // the low one, unlike a conversion, which repeats the byte to 0xABAB.
        std::vector<uint8_t> expected;
    } const cases[] = {
        {"ARGB32", kTexFormatARGB32, {0, 0, 0, 0}, color, 3, {0x78, 0x12, 0x34, 0x56}},
        {"RGBA32 colour only", kTexFormatRGBA32, {1, 2, 3, 4}, color, 1, {0x12, 0x34, 0x56, 4}},
        {"RGBA32 alpha only", kTexFormatRGBA32, {1, 2, 3, 4}, color, 2, {1, 2, 3, 0x78}},
        {"RGB565", kTexFormatRGB565, {0, 0}, ColorRGBA32(255, 128, 1, 9), 3, {0x00, 0xFC}},
        {"BGRA4444", kTexFormatBGRA4444, {0, 0}, color, 3, {0x35, 0x71}},
        {"ARGB1555 alpha 0x80", kTexFormatARGB1555, {0, 0}, ColorRGBA32(0, 0, 0, 0x80), 2, {0x00, 0x80}},
        {"ARGB1555 alpha 0x7F", kTexFormatARGB1555, {0xFF, 0xFF}, ColorRGBA32(0, 0, 0, 0x7F), 2, {0xFF, 0x7F}},
        {"R16", kTexFormatR16, {0x11, 0x22}, ColorRGBA32(0xAB, 0, 0, 0), 3, {0x00, 0xAB}},
        {"Alpha8", kTexFormatAlpha8, {0}, ColorRGBA32(0, 0, 0, 0x99), 3, {0x99}},
        {"Alpha8 colour only", kTexFormatAlpha8, {5}, ColorRGBA32(0, 0, 0, 0x99), 1, {5}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Cleared(c.format, c.pixel, c.color, c.mask), expected) << c.what;
    }

    // Padding between rows stays as it was; float images are refused.
    std::vector<uint8_t> padded(2 * 8, 0xEE);
    // Two RGB24 pixels take 6 of the 8 row bytes, so bytes 6 and 7 are padding and byte 8 is the
    // red of the second row.
    ImageReference rgb(2, 2, 8, kTexFormatRGB24, padded.data());
    BlitterClear(rgb, color, 3);
    EXPECT_EQ(padded[6], 0xEE);
    EXPECT_EQ(padded[7], 0xEE);
    EXPECT_EQ(padded[8], 0x12);
    GfxLogCapture log;
    std::vector<uint8_t> floats = FloatBytes({1, 2, 3, 4});
    ImageReference floatImage(1, 1, 16, kTexFormatRGBAFloat, floats.data());
    BlitterClear(floatImage, color, 3);
    EXPECT_EQ(floats, FloatBytes({1, 2, 3, 4}));
    EXPECT_EQ(log.Count("Clearing float images not supported in player"), 1);
    ImageReference emptyFloat(0, 0, 0, kTexFormatRGBAHalf, nullptr);
    BlitterClear(emptyFloat, color, 3);
    // An empty float view logs as well, so the format must be refused before the check for an
    // empty image. The count is 2 because the capture still holds the message from the first
    // clear.
    EXPECT_EQ(log.Count("Clearing float images not supported in player"), 2);
}

TEST(Blitter, RectanglesOffsetsAndFlips)
{
    // Remap: only the overlap of the two sizes is converted.
    std::vector<uint8_t> rgba(4 * 3 * 4);
    // All 48 bytes differ, so a pixel taken from a wrong row, column or channel cannot match by
    // chance.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i);
    // Narrower but taller than the source: 2 columns and 3 rows overlap, and destination rows 3
    // and 4 must keep their filler.
    std::vector<uint8_t> argb(2 * 5 * 4, 0xEE);
    ImageReference src(4, 3, 16, kTexFormatRGBA32, rgba.data());
    ImageReference dst(2, 5, 8, kTexFormatARGB32, argb.data());
    ASSERT_TRUE(BlitterBlit(src, dst, kBlitCopy));
    EXPECT_EQ(argb[0], rgba[3]);
    EXPECT_EQ(argb[1], rgba[0]);
    // Row 1, pixel 1, red: 8 bytes for the row, 4 for the pixel and 1 to step over alpha. In the
    // RGBA source that is 16 + 4 + 0.
    EXPECT_EQ(argb[8 + 4 + 1], rgba[16 + 4]);
    EXPECT_EQ(argb[3 * 8], 0xEE);

    // An offset copy: source columns 2-4 of rows 0-4 land in columns 0-2 of rows 3-7.
    std::vector<uint8_t> five(25);
    // Values run from 1 to 25, so the 0 that fills the larger image means untouched.
    for (size_t i = 0; i < five.size(); ++i)
        five[i] = uint8_t(i + 1);
    std::vector<uint8_t> eight(64, 0);
    ImageReference small(5, 5, 5, kTexFormatR8, five.data());
    ImageReference big(8, 8, 8, kTexFormatR8, eight.data());
    ASSERT_TRUE(BlitterBlitOffset(small, big, -2, 3));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Destination (x, y) shows source (x + 2, y - 3); for example (0, 3) shows index 2,
            // the value 3. The bounds test must come first, since y - 3 cast to size_t would wrap
            // to a huge index for the upper rows.
            const uint8_t expected = (y >= 3 && x <= 2) ? five[size_t(y - 3) * 5 + size_t(x + 2)] : 0;
            EXPECT_EQ(eight[size_t(y) * 8 + size_t(x)], expected) << x << "," << y;
        }
    // At x = 8 the source starts just past the last column, so nothing overlaps and the result is
    // false.
    EXPECT_FALSE(BlitterBlitOffset(small, big, 8, 0));

    // A flipped copy reads the source bottom-up; an in-place flip swaps rows 0 and 2.
    std::vector<uint8_t> rows = {1, 2, 3};
    std::vector<uint8_t> flipped(3, 0);
    ImageReference column(1, 3, 1, kTexFormatR8, rows.data());
    ImageReference flippedView(1, 3, 1, kTexFormatR8, flipped.data());
    ASSERT_TRUE(BlitterBlitFlipped(column, flippedView, kBlitCopy));
    EXPECT_EQ(flipped, (std::vector<uint8_t>{3, 2, 1}));
    BlitterFlipY(column);
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 2, 1}));
    // With a single row there is no pair to swap, and the pixel must stay as it is.
    std::vector<uint8_t> one = {9};
    ImageReference single(1, 1, 1, kTexFormatR8, one.data());
    BlitterFlipY(single);
    EXPECT_EQ(one[0], 9);
}

// Views that walk their rows bottom-up (negative row bytes) copy and flip every row: a flip
// that stepped its two row pointers until the top one passed the bottom one would stop after
// the first pair on such a view, whose first row lies at the highest address.
TEST(Blitter, BottomUpViewsCopyAndFlipEveryRow)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> copy(8, 0);
    // The data pointer names the view's first row, which is the last one in memory: 3 rows of 2
    // bytes, so offset 6. Each step of -2 then moves towards the start of the buffer.
    ImageReference bottomUp(1, 4, -2, kTexFormatRG16, pixels.data() + 6);
    // Two top-down views over the same 8 bytes: the RG16 one matches the source's format for the
    // copy, the R8 one serves the flip at the end.
    ImageReference topDown(2, 4, 2, kTexFormatR8, copy.data());
    ImageReference topDownRG(1, 4, 2, kTexFormatRG16, copy.data());
    ASSERT_TRUE(BlitterBlit(bottomUp, topDownRG, kBlitCopy));
    EXPECT_EQ(copy, (std::vector<uint8_t>{7, 8, 5, 6, 3, 4, 1, 2}));

    std::vector<uint8_t> into(8, 0);
    ImageReference bottomUpInto(1, 4, -2, kTexFormatRG16, into.data() + 6);
    ASSERT_TRUE(BlitterBlit(topDownRG, bottomUpInto, kBlitCopy));
    // Writing the reversed rows through a bottom-up view reverses them again, which brings back
    // the original order.
    EXPECT_EQ(into, pixels);

    std::vector<uint8_t> rows = {1, 2, 3, 4, 5};
    // An odd number of rows, so two pairs swap and the middle row stays. Starting at offset 4, the
    // view reads 5 first.
    ImageReference upward(1, 5, -1, kTexFormatR8, rows.data() + 4);
    BlitterFlipY(upward);
    EXPECT_EQ(rows, (std::vector<uint8_t>{5, 4, 3, 2, 1}));
    BlitterFlipY(topDown);
    // The first blit left the rows reversed here and the second only read them, so this flip
    // restores 1 to 8.
    EXPECT_EQ(copy, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Every pair's kernels (its own scalar kernel, its vector blocks where it has them, the two
// stages through a hub otherwise) against the generic per-pixel loop, on rows long and
// short enough to take every split, with guard bytes behind each destination row.
TEST(Blitter, PairKernelsAndVectorBlocksGiveTheGenericLoopsPixels)
{
    // The grey format the image layer converts from and to as well.
    std::vector<TextureFormat> formats(std::begin(kImageFormats), std::end(kImageFormats));
    formats.push_back(kTexFormatL8);
    // Lengths on, just below and just above the block sizes of 4, 8 and 16, so rows end in whole
    // blocks, in leftovers or in both: 67 is four blocks of 16 and 3 single pixels. A count of 0
    // must succeed and write nothing.
    const size_t counts[] = {0, 1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33, 64, 67};
    // Values where a scalar and a vector path can part: signed zeros, both sides of the 0 to 1
    // range, the largest finite half (65504) and the first value that rounds past it, 1e-8, which
    // is too small for a half, numbers beyond any 32-bit integer, NaN and infinity.
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              0.5f,
                              -0.1f,
                              2.0f,
                              65504.0f,
                              65520.0f,
                              1e-8f,
                              -2.5f,
                              1e30f,
                              -1e30f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity()};
    const size_t kGuard = 16;
    // A fixed seed makes failures repeatable. It runs on across pairs and counts, so the rows get
    // different bytes.
    uint32_t seed = 12345;
    for (TextureFormat from : formats)
    {
        const size_t fromBytes = GetBytesFromTextureFormat(from);
        // Only the 32-bit float formats get the special values. Halves and the shared-exponent
        // format use random bits, which already reach their unusual patterns.
        const bool floats = from == kTexFormatRFloat || from == kTexFormatRGFloat || from == kTexFormatRGBFloat ||
                            from == kTexFormatRGBAFloat || from == kTexFormatARGBFloat;
        for (TextureFormat to : formats)
        {
            const size_t toBytes = GetBytesFromTextureFormat(to);
            for (size_t count : counts)
            {
                // An exact-size source: a kernel reading past its row would show under the
                // address sanitiser.
                std::vector<uint8_t> source(count * fromBytes);
                // Takes the top byte of each generator step, because the low bits of such a
                // power-of-two generator repeat after short cycles.
                for (uint8_t& b : source)
                    b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
                // Overwrites every second float and leaves the one between as random bits, so
                // special and arbitrary values share a block. The 14 specials need 28 floats to
                // appear in full, so short rows hold only the first few.
                if (floats)
                    for (size_t i = 0; i + 4 <= source.size(); i += 8)
                        std::memcpy(&source[i], &specials[(i / 8) % std::size(specials)], 4);
                // The second vector is a copy of the first, so both start with the same filler and
                // guard. Comparing them whole also catches a kernel that writes past its row where
                // the generic loop does not.
                std::vector<uint8_t> kernel(count * toBytes + kGuard, 0xEE), generic = kernel;
                ASSERT_TRUE(BlitterConvertRow(from, source.data(), to, kernel.data(), count)) << from << " -> " << to;
                ASSERT_TRUE(BlitterConvertRow(from, source.data(), to, generic.data(), count, true));
                ASSERT_EQ(generic, kernel) << from << " -> " << to << ", " << count << " pixels";
            }
        }
    }
    // The null rows with a count of 4 show that an unsupported pair is turned down before any
    // pixel is read.
    EXPECT_FALSE(BlitterConvertRow(kTexFormatDXT1, nullptr, kTexFormatARGB32, nullptr, 4));
}

TEST(Blitter, FormatDescriptorsGiveTheChannelLayouts)
{
    // Compares field by field, since the channel struct has padding bytes between its shift and
    // mask that a memory compare would include.
    auto same = [](const BlitterFormatDescriptor& a, const BlitterFormatDescriptor& b)
    {
        if (a.kind != b.kind || a.bytes != b.bytes)
            return false;
        for (int c = 0; c < 4; ++c)
        {
            if (a.channel[c].bits != b.channel[c].bits || a.channel[c].shift != b.channel[c].shift ||
                a.channel[c].mask != b.channel[c].mask)
                return false;
        }
        return true;
    };
    const BlitterFormatDescriptor& fallback = GetBlitterFormatDescriptor(TextureFormat(0));
    // The default: one 8-bit alpha channel.
    EXPECT_EQ(fallback.bytes, 1);
    EXPECT_EQ(fallback.channel[0].bits, 8);
    EXPECT_EQ(fallback.channel[1].bits, 0);

    // Channel layouts of a few formats, A, R, G, B.
    struct Layout
    {
        TextureFormat format;
        uint8_t kind, bytes;
        // For integer kinds the mask is the bit range in the little-endian pixel: RGBA32 stores
        // alpha last, so it holds the top byte. For float and half kinds it is 1 << component
        // index: alpha of RGBAFloat is component 3, so 8. An absent channel has 0.
        uint32_t masks[4];
    };
    const Layout layouts[] = {
        {kTexFormatRGBA32, 1, 4, {0xFF000000u, 0xFFu, 0xFF00u, 0xFF0000u}},
        {kTexFormatRGB565, 1, 2, {0, 0xF800u, 0x07E0u, 0x001Fu}},
        {kTexFormatARGB1555, 1, 2, {0x8000u, 0x7C00u, 0x03E0u, 0x001Fu}},
        {kTexFormatBGRA4444, 1, 2, {0xF000u, 0x0F00u, 0x00F0u, 0x000Fu}},
        {kTexFormatRG16, 1, 2, {0, 0xFFu, 0xFF00u, 0}},
        {kTexFormatRHalf, 4, 2, {0, 1, 0, 0}},
        {kTexFormatRGBAFloat, 2, 16, {1u << 3, 1, 1u << 1, 1u << 2}},
    };
    for (const Layout& l : layouts)
    {
        // Adds the format number to any failure below, which would otherwise show only the
        // channel.
        SCOPED_TRACE(int(l.format));
        const BlitterFormatDescriptor& d = GetBlitterFormatDescriptor(l.format);
        EXPECT_EQ(d.kind, l.kind);
        EXPECT_EQ(d.bytes, l.bytes);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d.channel[c].mask, l.masks[c]) << "channel " << c;
    }

    // Formats 2..9, 13..23, 62, 63, 1000 and 1002 have their own descriptors; the rest share
    // the default (Alpha8 and L8 have the default's layout).
    std::vector<int> own;
    for (int f = 2; f <= 9; ++f)
        own.push_back(f);
    for (int f = 13; f <= 23; ++f)
        own.push_back(f);
    own.insert(own.end(), {62, 63, 1000, 1002});
    for (int f : own)
        EXPECT_FALSE(same(GetBlitterFormatDescriptor(TextureFormat(f)), fallback)) << f;
    // Mostly the values just outside each range or between the single formats, such as 1 and 10
    // around 2 to 9, or 1001 between 1000 and 1002, so a range check that is off by one shows
    // here. The -1 checks that a negative value also falls back to the default.
    for (int f : {1, 10, 12, 24, 34, 48, 61, 64, 71, 999, 1001, 1003, -1})
    {
        EXPECT_TRUE(same(GetBlitterFormatDescriptor(TextureFormat(f)), fallback)) << f;
    }
}
