/*
 * Checks the GraphicsFormat queries and ConvertImage against values worked out by hand. The
 * earlier tests cover table lookups, texture and mip sizes, format relations and names; the later
 * ones push small pixel blocks through the conversion and compare the resulting bytes. Every test
 * builds its own local data, so none depends on another or on the order they run in. Conversion
 * destinations are zeroed or filled beforehand, so bytes the conversion should not touch can be
 * checked afterwards.
 */
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <vector>

// 150 is the last valid value. Values above it resolve to the row of kFormatNone, and comparing
// addresses proves it is that very row rather than an equal copy.
TEST(GraphicsFormat, OutOfRangeValuesReadTheNoneRow)
{
    EXPECT_TRUE(IsValidGraphicsFormat(GraphicsFormat(150)));
    EXPECT_FALSE(IsValidGraphicsFormat(GraphicsFormat(151)));
    EXPECT_EQ(&GetGraphicsFormatDesc(kFormatNone), &GetGraphicsFormatDesc(GraphicsFormat(151)));
    EXPECT_EQ(0u, GetBlockSize(GraphicsFormat(4000)));
    EXPECT_EQ(kRenderTextureFormatNone, GetRenderTextureFormat(GraphicsFormat(151)));
}

// The rows without a note follow the same arithmetic: 5 x 4 in DXT5 rounds up to 2 x 1 blocks of
// 16 bytes, giving 32, and 3 x 2 in RGB8 takes 3 * 2 * 3 = 18 bytes with no row padding. A zero or
// negative side gives size 0.
TEST(GraphicsFormat, SizesFollowBlocksMinimumsAndTheBitRateRule)
{
    struct Case
    {
        int w, h;
        GraphicsFormat format;
        uint64_t bytes;
    } cases[] = {
        {1, 1, kFormatRGB_ETC2_UNorm, 8},        // raised to one 4x4 block
        {1, 1, kFormatRGB_PVRTC_2BPP_UNorm, 64}, // 16 x 16 at 2 bits per pixel
        {5, 5, kFormatRGBA_ASTC4X4_UNorm, 64},   // 2 x 2 blocks of 16 bytes
        {0, 16, kFormatRGBA8_UNorm, 0},          {16, -1, kFormatRGBA8_UNorm, 0},
        {3, 2, kFormatRGB8_UNorm, 18},           {4, 4, kFormatRGBA_DXT1_UNorm, 8},
        {5, 4, kFormatRGBA_DXT5_UNorm, 32},      {2, 2, kFormatD32_SFloat_S8_UInt, 32},
        {7, 1, kFormatRGBA32_SFloat, 112},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ComputeTextureSize(c.w, c.h, c.format)) << c.w << "x" << c.h << " format " << c.format;
}

TEST(GraphicsFormat, MipCountsAndChains)
{
    // The count stops at the smallest size the format can store: 256 down to 1 is nine levels,
    // down to one 4 x 4 block seven, and down to the 16 x 16 minimum of PVRTC 2BPP five.
    EXPECT_EQ(9, ComputeMipmapCount(256, 256, 1, kFormatRGBA8_UNorm));
    EXPECT_EQ(7, ComputeMipmapCount(256, 256, 1, kFormatRGB_ETC2_UNorm));
    EXPECT_EQ(5, ComputeMipmapCount(256, 256, 1, kFormatRGB_PVRTC_2BPP_UNorm));
    EXPECT_EQ(0, ComputeMipmapCount(0, 256, 1, kFormatRGBA8_UNorm));
    EXPECT_EQ(3, ComputeMipmapCount(4, 4, 1, kFormatRGBA8_UNorm));
    // 64 + 16 + 4 bytes for the 4 x 4, 2 x 2 and 1 x 1 levels.
    EXPECT_EQ(84u, ComputeBlockMipChainSize(4, 4, 1, kFormatRGBA8_UNorm, 3));
    EXPECT_EQ(0u, ComputeBlockMipChainSize(4, 4, 1, kFormatRGBA8_UNorm, 0));
    // A 4x4x4 volume: 64 + 2x2x2 + 1 pixels of 4 bytes.
    EXPECT_EQ((64u + 8u + 1u) * 4u, ComputeMipChainSize(4, 4, 4, kFormatRGBA8_UNorm, 3));
    // Levels count from 0, so level 2 of an 8 x 8 texture is 2 x 2 pixels of 4 bytes.
    EXPECT_EQ(16u, ComputeMipLevelSize(8, 8, kFormatRGBA8_UNorm, 2));
    EXPECT_EQ(16, ComputeRowBytes(4, kFormatRGBA8_UNorm));
    EXPECT_EQ(8, ComputeRowBytes(4, kFormatRGBA_DXT1_UNorm)); // one 4-wide block row
}

TEST(GraphicsFormat, TwinsFallbacksAndClasses)
{
    // A format without an sRGB counterpart maps to itself in both directions.
    EXPECT_EQ(kFormatBGRA8_SInt, GetLinearFormat(kFormatBGRA8_SInt));
    EXPECT_EQ(kFormatBGRA8_SInt, GetSRGBFormat(kFormatBGRA8_SInt));
    EXPECT_EQ(kFormatRGBA8_UNorm, GetLinearFormat(kFormatRGBA8_SRGB));
    EXPECT_EQ(kFormatRGBA_DXT5_SRGB, GetSRGBFormat(kFormatRGBA_DXT5_UNorm));

    std::vector<GraphicsFormat> chain;
    // The loop ends only on reaching kFormatNone, so a cycle in the fallback links would hang here
    // instead of failing.
    for (GraphicsFormat f = kFormatRGB8_SRGB; f != kFormatNone; f = GetGraphicsFormatDesc(f).fallbackFormat)
        chain.push_back(f);
    EXPECT_EQ((std::vector<GraphicsFormat>{kFormatRGB8_SRGB, kFormatRGBA8_SRGB, kFormatRGBA8_UNorm}), chain);

    EXPECT_TRUE(IsFloat16Format(kFormatRGBA16_SFloat));
    EXPECT_FALSE(IsFloat16Format(kFormatRGB9E5_UFloat));
    EXPECT_TRUE(IsFloat32Format(kFormatR32_SFloat));
    EXPECT_TRUE(Is16BitPackedFormat(kFormatB5G6R5_UNorm));
    EXPECT_FALSE(Is16BitPackedFormat(kFormatRG8_UNorm));
    EXPECT_FALSE(Is16BitPackedFormat(kFormatDepthAuto));
    EXPECT_TRUE(IsDepthFormat(kFormatD24_UNorm_S8_UInt));
    EXPECT_TRUE(IsStencilFormat(kFormatD24_UNorm_S8_UInt));
    EXPECT_FALSE(IsStencilFormat(kFormatD24_UNorm));
    EXPECT_TRUE(IsUIntFormat(kFormatRGBA16_UInt));
    EXPECT_TRUE(IsSNormFormat(kFormatRGBA8_SNorm));
    EXPECT_TRUE(IsASTCFormat(kFormatRGBA_ASTC12X12_UFloat));
    EXPECT_TRUE(IsPVRTCFormat(kFormatRGBA_PVRTC_4BPP_UNorm));
    // The block of an uncompressed format is a single pixel, here 4 bytes; for ETC it is 8 bytes
    // covering 4 x 4 pixels.
    EXPECT_EQ(4u, GetBlockSize(kFormatR32_SFloat));
    EXPECT_EQ(8u, GetBlockSize(kFormatRGB_ETC_UNorm));
    EXPECT_EQ(kFormatRGBA_ETC2_UNorm, GetGraphicsFormatDesc(kFormatRGB_ETC_UNorm).alphaFormat);
}

// An out-of-range value prints "0" while kFormatNone prints "None", so the name cannot come from
// their shared table row alone.
TEST(GraphicsFormat, DisplayNames)
{
    struct Case
    {
        GraphicsFormat format;
        const char* name;
    } cases[] = {
        {kFormatRGBA8_UNorm, "RGBA8 UNorm"},
        {kFormatR16_SFloat, "R16 SFloat"},
        {kFormatAlpha8_UNorm, "Alpha8 UNorm"},
        {kFormatBGRA8_SRGB, "BGRA8 sRGB"},
        {kFormatRGBA4_UNorm, "RGBA4 UNorm"},
        {kFormatRGBA_DXT1_SRGB, "RGB Compressed DXT1 sRGB"},
        {kFormatRGBA_ETC2_UNorm, "RGBA Compressed ETC2 UNorm"},
        {kFormatD24_UNorm_S8_UInt, "D24 UNorm S8 UInt"},
        {kFormatDepthAuto, "RGBA4"},
        {kFormatB5G6R5_UNorm, "B5G6B5 UNorm"},
        {kFormatRGB9E5_UFloat, "RGB9E5 UFloat"},
        {kFormatNone, "None"},
        {kFormatLuminance8_UNorm, "Luminance8 UNorm"},
        {kFormatVideoAuto, "YUV"},
        {GraphicsFormat(151), "0"},
    };
    // The returned string is a temporary that lives until the end of the full expression, long
    // enough for c_str() to be compared.
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetGraphicsFormatString(c.format).c_str()) << "format " << c.format;
}

TEST(GraphicsFormat, SampleCountTable)
{
    EXPECT_EQ(2, GetSampleCountIndex(4));
    EXPECT_EQ(0, GetSampleCountIndex(3));
    // The argument is an index, not a sample count: entry 3 describes 8 samples.
    EXPECT_EQ(13, GetSampleCountUsage(3).usage);
    EXPECT_EQ(8, GetSampleCountUsage(3).samples);
}

TEST(GraphicsFormat, ConversionCopiesEqualFormatsBlitsOthersAndNeedsTheDecoderForCompressed)
{
    const uint8_t src[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t dst[2 * 12] = {};
    // A wider destination pitch keeps the padding untouched.
    ASSERT_TRUE(ConvertImage(kFormatRGBA8_UNorm, src, kFormatRGBA8_UNorm, dst, 12, 2, 2, 1));
    // Each destination row is 8 bytes of pixels and 4 of padding: byte 4 starts the second pixel,
    // byte 8 is the first padding byte, and byte 12 starts the second row.
    EXPECT_EQ(5, dst[4]);
    EXPECT_EQ(0, dst[8]);
    EXPECT_EQ(9, dst[12]);

    // Through the blitter: the alpha goes, the colour stays.
    uint8_t rgb[12] = {};
    // The default pitch adds no row padding: two RGB8 pixels take 6 bytes, so the second row
    // starts at byte 6 with the value 9.
    ASSERT_TRUE(ConvertImageDefaultPitch(kFormatRGBA8_UNorm, src, kFormatRGB8_UNorm, rgb, 2, 2, 1));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}), std::vector<uint8_t>(rgb, rgb + 12));

    // A compressed source goes through the software decoders: DXT has none and leaves the
    // destination as it was.
    const uint8_t block[8] = {};
    uint8_t decoded[4 * 4 * 4] = {};
    EXPECT_FALSE(ConvertImageDefaultPitch(kFormatRGBA_DXT1_UNorm, block, kFormatRGBA8_UNorm, decoded, 4, 4, 1));
    EXPECT_EQ(std::vector<uint8_t>(sizeof decoded, 0), std::vector<uint8_t>(decoded, decoded + sizeof decoded));
}

TEST(GraphicsFormat, ConversionDecodesETCIntoAWiderPitchAndKeepsThePadding)
{
    // An individual-mode ETC2 block: base colour (0x11, 0x22, 0x33) in the left half and
    // (0x44, 0x55, 0x66) in the right, codeword 0, every index 0 (modifier +2).
    const uint8_t block[8] = {0x14, 0x25, 0x36, 0x00, 0x00, 0x00, 0x00, 0x00};
    // 19 bytes is not a multiple of the pixel size, so a decoder that steps through rows in whole
    // pixels would drift and fail.
    const int pitch = 4 * 4 + 3;
    std::vector<uint8_t> dst(size_t(pitch) * 4, 0xAB);
    ASSERT_TRUE(ConvertImage(kFormatRGB_ETC2_UNorm, block, kFormatRGBA8_UNorm, dst.data(), pitch, 4, 4, 1));
    for (int y = 0; y < 4; ++y)
    {
        const uint8_t* row = dst.data() + size_t(y) * pitch;
        // The first byte, 0x14, holds red for both halves: nibble 1 expands to 0x11 and nibble 4
        // to 0x44. Adding the modifier 2 gives 0x13 on the left and 0x46 on the right.
        EXPECT_EQ((std::vector<uint8_t>{0x13, 0x24, 0x35, 255}), std::vector<uint8_t>(row, row + 4)) << y;
        EXPECT_EQ((std::vector<uint8_t>{0x46, 0x57, 0x68, 255}), std::vector<uint8_t>(row + 12, row + 16)) << y;
        EXPECT_EQ((std::vector<uint8_t>{0xAB, 0xAB, 0xAB}), std::vector<uint8_t>(row + 16, row + pitch)) << y;
    }
}

// The destinations a device falls back to for formats it cannot sample decode through
// ConvertImage: 8-bit RGBA (linear or sRGB) for ETC, R8 for EAC R and RG8 for EAC RG.
TEST(GraphicsFormat, ConversionDecodesCompressedFormatsIntoTheirFallbackDestinations)
{
    // Flat blocks: EAC base 0x60 (multiplier 0), then base 0x90; an individual ETC block
    // of nibbles (1, 2, 3) plus the first modifier, 2.
    const uint8_t eac[16] = {0x60, 0, 0, 0, 0, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 0, 0};
    // Both nibbles of each byte are equal, so the two halves share one base colour and the whole
    // block is flat.
    const uint8_t etc[8] = {0x11, 0x22, 0x33, 0, 0, 0, 0, 0};
    // The alpha block comes first and the colour block second, which is why 0x60 ends up in the
    // fourth channel.
    const uint8_t rgba8[16] = {0x60, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0, 0, 0, 0, 0};
    struct Case
    {
        GraphicsFormat source;
        const uint8_t* blocks;
        GraphicsFormat destination;
        // The length of this vector also serves as the destination's bytes per pixel, so it must
        // list one byte for every channel.
        std::vector<uint8_t> pixel;
    };
    const Case cases[] = {
        {kFormatR_EAC_UNorm, eac, kFormatR8_UNorm, {0x60}},
        {kFormatRG_EAC_UNorm, eac, kFormatRG8_UNorm, {0x60, 0x90}},
        {kFormatRGB_ETC_UNorm, etc, kFormatRGBA8_UNorm, {0x13, 0x24, 0x35, 255}},
        {kFormatRGB_ETC2_SRGB, etc, kFormatRGBA8_SRGB, {0x13, 0x24, 0x35, 255}},
        {kFormatRGBA_ETC2_UNorm, rgba8, kFormatRGBA8_UNorm, {0x13, 0x24, 0x35, 0x60}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetGraphicsFormatString(c.source).c_str());
        const size_t pixelBytes = c.pixel.size();
        // The last 4 bytes lie past the 16 pixels and act as a guard that the conversion must
        // leave at 0xEE.
        std::vector<uint8_t> dst(16 * pixelBytes + 4, 0xEE);
        ASSERT_TRUE(ConvertImageDefaultPitch(c.source, c.blocks, c.destination, dst.data(), 4, 4, 1));
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(c.pixel, std::vector<uint8_t>(dst.begin() + i * pixelBytes, dst.begin() + (i + 1) * pixelBytes))
                << i;
        EXPECT_EQ(std::vector<uint8_t>(4, 0xEE), std::vector<uint8_t>(dst.end() - 4, dst.end()));
    }
}
