/*
 * Checks the size arithmetic, block geometry, format mapping and block copying of TextureFormat.h
 * against literal expected results. Many cases sit in local tables that a loop feeds to the
 * function under test, and the failing case is named through a streamed message or a scoped trace.
 * EXPECT checks let the remaining cases run after a failure, while the byte-by-byte guard checks
 * use ASSERT and end their test at the first wrong byte. The tests don't depend on each other's
 * order; the one that edits the shared graphics caps puts the old value back.
 */
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <cstdint>

// Sizes are whole blocks times bytes per block, so a partial block counts in full: 6x5 in 5x5 ASTC
// needs two blocks of 16 bytes, 32 in all. PVRTC first raises the sides to its minimum: 1x1 at 4
// bits per pixel becomes 8x8, which is 64 * 4 / 8 = 32 bytes. A zero or negative side gives 0
// rather than a huge unsigned number.
TEST(TextureFormat, ImageSizesFollowBlocksAndMinimums)
{
    struct Case
    {
        // The format is a plain int so that the table can hold raw enumeration values, which are
        // what asset files store. The cast in the loop is well defined for any of them because the
        // enumeration has a fixed int32_t underlying type.
        int w, h, format;
        uint64_t bytes;
    } cases[] = {
        {1, 1, 32, 32},                                                      // PVRTC 4 bpp: at least 8 x 8
        {1, 1, 30, 32},                                                      // PVRTC 2 bpp: at least 16 x 8
        {1, 1, 10, 8},                                                       // one DXT1 block
        {5, 5, 49, 16},                                                      // one 5x5 ASTC block
        {6, 5, 49, 32},                                                      // two blocks across
        {3, 5, 4, 60},                                                       // plain RGBA32
        {3, 5, 3, 45},                                                       // RGB24 rows are not padded
        {1023, 1, 1, 1023},                                                  // Alpha8
        {7, 3, 21, 42},                                                      // YUV, 2 bytes per pixel
        {64, 64, 28, 0},                                                     // crunched data has no fixed size
        {64, 64, 65, 0},    {0, 16, 4, 0}, {16, -1, 4, 0}, {4, 4, 1001, 16}, // internal luminance
        {2, 2, 6, 64},                                                       // ARGBFloat
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.w, c.h, TextureFormat(c.format)))
            << c.w << "x" << c.h << " format " << c.format;
}

// Each level halves both sides, rounding down but never below 1, and the level sizes are added.
// For 3x5 in RGBA32 that gives 15, 2 and 1 pixels, so 60 + 8 + 4 = 72 bytes.
TEST(TextureFormat, MipChainsOfOddSizes)
{
    struct Case
    {
        int w, h, format, levels;
        uint64_t bytes;
    } cases[] = {
        {1, 1, 4, 1, 4},
        {3, 5, 4, 3, 60 + 4 * 2 + 4}, // 3x5, 1x2, 1x1
        {1023, 1, 4, 10, 4 * (1023 + 511 + 255 + 127 + 63 + 31 + 15 + 7 + 3 + 1)},
        {4, 1, 4, 3, 16 + 8 + 4}, // the 1-pixel side stays 1
        {5, 3, 4, 3, 60 + 8 + 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageMipMapSize(c.w, c.h, TextureFormat(c.format), c.levels)) << c.w << "x" << c.h;
    // The level count follows the largest side alone: 5 goes 5, 2, 1 and gives 3, and 256 gives 9
    // whatever the smaller sides are. An empty size has 0 levels, not 1.
    EXPECT_EQ(1, CalculateMipMapCount3D(1, 1, 1));
    EXPECT_EQ(3, CalculateMipMapCount3D(3, 5, 1));
    EXPECT_EQ(10, CalculateMipMapCount3D(1023, 1, 1));
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 16, 64));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    // The full chain of 256 x 16 in Alpha8 ends with 1 x 1: 9 levels.
    EXPECT_EQ(CalculateImageMipMapSize(256, 16, kTexFormatAlpha8, 9),
              CalculateCompleteImageSize(256, 16, kTexFormatAlpha8));
}

TEST(TextureFormat, OverflowIsReportedNotWrapped)
{
    uint64_t out = 1;
    EXPECT_TRUE(TryCalculateImageSize(16384, 16384, kTexFormatRGBAFloat, out));
    EXPECT_EQ(uint64_t(16384) * 16384 * 16, out);
    // Two sides of just under 2^31 give almost 2^62 bytes at one byte per pixel. The smaller
    // levels add about a third of that, so the whole chain still fits in 64 bits.
    EXPECT_TRUE(TryCalculateImageMipMapSize(INT32_MAX, INT32_MAX, kTexFormatAlpha8, 32, out));
    EXPECT_GT(out, uint64_t(INT32_MAX) * uint64_t(INT32_MAX));
    // The largest sides in a 16-byte format do not fit in 64 bits.
    EXPECT_FALSE(TryCalculateImageMipMapSize(INT32_MAX, INT32_MAX, kTexFormatRGBAFloat, 1, out));
    // The previous successful call left a large number here, so a 0 shows that the failing call
    // itself reset the output.
    EXPECT_EQ(0u, out);
    // The unchecked form has no way to report failure, so it saturates. At 16 bytes per pixel the
    // top level alone needs nearly 2^66 bytes; a wrapped result would look like a small,
    // believable size.
    EXPECT_EQ(UINT64_MAX, CalculateImageMipMapSize(INT32_MAX, INT32_MAX, kTexFormatRGBAFloat, 32));
    // The first call overflows in the product. The second has a product that just fits and
    // overflows when 1 is added, so both steps need their own check.
    EXPECT_FALSE(TryMultiplyAdd(UINT64_MAX / 2, 3, 0, out));
    EXPECT_FALSE(TryMultiplyAdd(UINT64_MAX, 1, 1, out));
    EXPECT_TRUE(TryMultiplyAdd(6, 7, 1, out));
    EXPECT_EQ(43u, out);
}

TEST(TextureFormat, BlockGeometryAndValidity)
{
    EXPECT_EQ(4, GetTextureFormatBlockSize(kTexFormatDXT1));
    // This function answers 4 for the DXT, BC, ETC and EAC families but 1 for ASTC, even for 4x4
    // blocks. Code that needs the real ASTC block side has to call GetTextureFormatBlockWidth.
    EXPECT_EQ(1, GetTextureFormatBlockSize(kTexFormatASTC_4x4));
    EXPECT_EQ(1, GetTextureFormatBlockSize(kTexFormatPVRTC_RGB2));
    EXPECT_EQ(16, GetMinimalMipSize(kTexFormatPVRTC_RGBA2));
    EXPECT_EQ(8, GetMinimalMipSize(kTexFormatPVRTC_RGB4));
    // A crunched format keeps the 4-pixel minimum of its block format, although CalculateImageSize
    // gives 0 for it.
    EXPECT_EQ(4, GetMinimalMipSize(kTexFormatETC2_RGBA8Crunched));
    EXPECT_EQ(1, GetMinimalMipSize(kTexFormatRGBA32));
    EXPECT_EQ(12, GetTextureFormatBlockWidth(kTexFormatASTC_HDR_12x12));
    EXPECT_EQ(4, GetTextureFormatBlockWidth(kTexFormatETC2_RGB));
    // Rejected are None, gaps in the numbering, a legacy ETC value, the end marker 72 and the
    // internal luminance format. The other two internal formats, 1000 and 1002, are accepted
    // below.
    for (int f : {54, 60, 1001, 0, 35, 72, 999})
        EXPECT_FALSE(IsValidTextureFormat(TextureFormat(f))) << f;
    for (int f : {1000, 1002, 1, 34, 41, 62, 71})
        EXPECT_TRUE(IsValidTextureFormat(TextureFormat(f))) << f;
}

TEST(TextureFormat, MappingOntoGraphicsFormats)
{
    EXPECT_EQ(kFormatRGBA8_SRGB, GetTextureGraphicsFormat(kTexFormatRGBA32, 1));
    EXPECT_EQ(kFormatRGBA8_UNorm, GetTextureGraphicsFormat(kTexFormatRGBA32, 0));
    // Alpha8 has no sRGB form, so asking for colour space 1 falls back to the linear format.
    EXPECT_EQ(kFormatAlpha8_UNorm, GetTextureGraphicsFormat(kTexFormatAlpha8, 1));
    EXPECT_EQ(kFormatRGB_ETC2_SRGB, GetTextureGraphicsFormat(kTexFormatETC_RGB4, 1));
    EXPECT_EQ(kFormatRGBA_DXT5_UNorm, GetTextureGraphicsFormat(kTexFormatDXT5Crunched, 0));
    EXPECT_EQ(kFormatB5G6R5_UNorm, GetTextureGraphicsFormat(kTexFormatRGB565, 0));
    // Internal values from 1000 up, negative values and gaps all answer None, so callers may pass
    // an unchecked stored value.
    for (int f : {35, 54, 72, 1000, 1002, -1, 73})
        EXPECT_EQ(kFormatNone, GetTextureGraphicsFormat(TextureFormat(f), 0)) << f;
    EXPECT_FALSE(IsCompressedTextureFormat(kTexFormatETC_RGB4_Legacy));
    EXPECT_TRUE(IsCompressedTextureFormat(kTexFormatETC2_RGBA8Crunched));
    EXPECT_EQ(kTexFormatETC2_RGBA8, GetUncrunchedFormat(kTexFormatETC2_RGBA8Crunched));
    EXPECT_EQ(kTexFormatRGBA32, GetUncrunchedFormat(kTexFormatRGBA32));
    EXPECT_EQ(kTexFormatDXT5Crunched, GetCrunchedFormat(kTexFormatDXT5));
    // Every mapped value maps back to itself through the catalogue (crunched and legacy
    // values share their block formats).
    for (int f = 1; f <= 71; ++f)
    {
        // The linear lookup is used for the round trip. It requires each remaining value to have a
        // linear GraphicsFormat of its own: if 34 and 45 shared one, the reverse lookup could
        // return just one of them and the other would fail.
        const GraphicsFormat g = GetTextureGraphicsFormat(TextureFormat(f), 0);
        if (g == kFormatNone || IsCompressedCrunchTextureFormat(TextureFormat(f)) || f == 60 || f == 61 || f == 21)
            continue;
        EXPECT_EQ(uint32_t(f), GetGraphicsFormatTextureFormat(g)) << f;
    }
}

TEST(TextureFormat, CompressedBlockRowsCopyIntoALargerLayout)
{
    // A 4x8 DXT1 image (2 block rows of 1 block) into an 8x12 layout (3 rows of 2 blocks).
    uint8_t source[16];
    // The bytes run from 1 to 16, so none equals the 0 used for clearing or the 0xEE fill. Copied,
    // cleared and untouched bytes can therefore be told apart.
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i + 1);
    uint8_t destination[48];
    for (uint8_t& b : destination)
        b = 0xEE;
    EXPECT_TRUE(CopyCompressedImageBlocks(kTexFormatDXT1, source, sizeof(source), 4, 8, destination,
                                          sizeof(destination), 8, 12, true));
    // A source row is one 8-byte block and a destination row is two, so source row 1 moves from
    // offset 8 to offset 16. The second block of each destination row, at 8 and 24, must be
    // cleared.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(source[i], destination[i]);
        EXPECT_EQ(0, destination[8 + i]);
        EXPECT_EQ(source[8 + i], destination[16 + i]);
        EXPECT_EQ(0, destination[24 + i]);
    }
    // The third block row has no source data; clearRest zeroes it as well.
    for (int i = 32; i < 48; ++i)
        EXPECT_EQ(0, destination[i]);
}

// Padded copies of sides that are not whole blocks: the destination is sized by its block
// count, and nothing is written past what the caller says it holds (guard bytes after it).
TEST(TextureFormat, CompressedBlockCopyStaysInsideBothBuffers)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        int sourceSide;
        uint64_t sourceSize;
        int destinationSide;
        uint64_t destinationSize;
        bool copied;
    };
    // Sides are rounded up to blocks before sizes are compared: DXT5 at 6x6 is 2x2 blocks of 16
    // bytes, 64 in all, so 48 is refused on either side. The 8x8 into 4x4 case has enough bytes in
    // both buffers and is refused because of its sides alone.
    const Case cases[] = {
        {"DXT1 2x2 into 4x4", kTexFormatDXT1, 2, 8, 4, 8, true},
        {"DXT5 6x6 into 8x8", kTexFormatDXT5, 6, 64, 8, 64, true},
        {"ETC2 RGBA 5x5 into 8x8", kTexFormatETC2_RGBA8, 5, 64, 8, 64, true},
        {"ASTC 6x6 blocks, 7x7 into 12x12", kTexFormatASTC_6x6, 7, 64, 12, 64, true},
        {"DXT5 crunched", kTexFormatDXT5Crunched, 6, 64, 8, 64, false},
        {"ETC2 crunched", kTexFormatETC2_RGBA8Crunched, 2, 64, 4, 64, false},
        {"PVRTC has no whole blocks", kTexFormatPVRTC_RGB2, 6, 64, 8, 64, false},
        {"destination sized by the crunched size (0)", kTexFormatDXT1, 2, 8, 4, 0, false},
        {"destination one block short", kTexFormatDXT5, 6, 64, 8, 48, false},
        {"source one block short", kTexFormatDXT5, 6, 48, 8, 64, false},
        {"source larger than destination", kTexFormatDXT1, 8, 32, 4, 32, false},
        {"plain format", kTexFormatRGBA32, 2, 16, 4, 64, false},
    };
    // The guard value differs from the source fill 0x11 and from the 0 of clearing, so a stray
    // write of either kind shows up.
    const uint8_t kGuard = 0xA5;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both vectors hold 16 bytes more than the function is told, the size of one DXT5, ETC2
        // RGBA8 or ASTC block. If a buffer that is one block short were wrongly accepted, the
        // access would stay inside the allocation and the checks below would report it.
        std::vector<uint8_t> source(c.sourceSize + 16, 0x11);
        std::vector<uint8_t> destination(c.destinationSize + 16, kGuard);
        EXPECT_EQ(CopyCompressedImageBlocks(c.format, source.data(), c.sourceSize, c.sourceSide, c.sourceSide,
                                            destination.data(), c.destinationSize, c.destinationSide, c.destinationSide,
                                            true),
                  c.copied);
        for (size_t i = c.destinationSize; i < destination.size(); ++i)
            ASSERT_EQ(destination[i], kGuard) << "byte " << i;
        if (!c.copied)
        {
            // A refusal must come before the first write: with clearRest set, even clearing the
            // destination early would change these bytes.
            for (uint64_t i = 0; i < c.destinationSize; ++i)
                ASSERT_EQ(destination[i], kGuard) << "byte " << i;
        }
    }
}

TEST(TextureFormat, UtilityFunctions)
{
    EXPECT_EQ(4u, GetTextureFormatPixelSize(kTexFormatRGBA32));
    EXPECT_EQ(1u, GetTextureFormatPixelSize(kTexFormatAlpha8));
    EXPECT_EQ(0u, GetTextureFormatPixelSize(kTexFormatETC2_RGBA8));
    // The skip is the larger of the two per-side differences: 4096 to 1024 needs 2 levels and 2048
    // to 1024 needs 1, so 2 are dropped.
    EXPECT_EQ(2, ComputeMipsToSkip(4096, 2048, 1024, 1024));
    EXPECT_EQ(0, ComputeMipsToSkip(1000, 1000, 1024, 1024));
    EXPECT_EQ(1, ComputeMipsToSkip(1025, 10, 1024, 1024));
    EXPECT_TRUE(CanHaveMipMaps(false));
}

// Block-compressed formats have no pixel to address: every one of them answers 0, and the
// plain formats their neighbours in the enumeration answer their own size.
TEST(TextureFormat, PixelSizeIsZeroForEveryBlockCompressedFormat)
{
    // Covers the ranges listed at IsAnyCompressedTextureFormat, crunched and PVRTC values
    // included. A new block-compressed format has to be added here by hand.
    const TextureFormat compressed[] = {
        kTexFormatDXT1,
        kTexFormatDXT3,
        kTexFormatDXT5,
        kTexFormatBC6H,
        kTexFormatBC7,
        kTexFormatBC4,
        kTexFormatBC5,
        kTexFormatDXT1Crunched,
        kTexFormatDXT5Crunched,
        kTexFormatPVRTC_RGB2,
        kTexFormatPVRTC_RGBA2,
        kTexFormatPVRTC_RGB4,
        kTexFormatPVRTC_RGBA4,
        kTexFormatETC_RGB4,
        kTexFormatEAC_R,
        kTexFormatEAC_R_SIGNED,
        kTexFormatEAC_RG,
        kTexFormatEAC_RG_SIGNED,
        kTexFormatETC2_RGB,
        kTexFormatETC2_RGBA1,
        kTexFormatETC2_RGBA8,
        kTexFormatASTC_4x4,
        kTexFormatASTC_5x5,
        kTexFormatASTC_6x6,
        kTexFormatASTC_8x8,
        kTexFormatASTC_10x10,
        kTexFormatASTC_12x12,
        kTexFormatETC_RGB4Crunched,
        kTexFormatETC2_RGBA8Crunched,
        kTexFormatASTC_HDR_4x4,
        kTexFormatASTC_HDR_5x5,
        kTexFormatASTC_HDR_6x6,
        kTexFormatASTC_HDR_8x8,
        kTexFormatASTC_HDR_10x10,
        kTexFormatASTC_HDR_12x12,
    };
    for (TextureFormat format : compressed)
        EXPECT_EQ(0u, GetTextureFormatPixelSize(format)) << int(format);
    EXPECT_EQ(2u, GetTextureFormatPixelSize(kTexFormatRG16));
    EXPECT_EQ(1u, GetTextureFormatPixelSize(kTexFormatR8));
    // 77 lies past the stored values, and an unknown format must answer 0 as well.
    EXPECT_EQ(0u, GetTextureFormatPixelSize(TextureFormat(kTexFormatMaxStored + 5)));
}

// A non-power-of-two size gets mip maps only where the device supports such textures fully.
TEST(TextureFormat, NonPowerOfTwoMipMapsNeedFullSupport)
{
    // This has to be a reference: the test works by changing the shared caps that CanHaveMipMaps
    // consults, and a copy would leave them as they were.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t saved = caps.npotSupport;
    for (int32_t support : {0, 1, 2})
    {
        caps.npotSupport = support;
        EXPECT_TRUE(CanHaveMipMaps(false)) << support;
        EXPECT_EQ(support == 2, CanHaveMipMaps(true)) << support;
    }
    // Other code in the process reads the same caps, so the old value goes back. The checks above
    // are EXPECT, which doesn't leave the function early; an ASSERT could skip this line.
    caps.npotSupport = saved;
}

// Each side is compared by its base-2 logarithm rounded up, which can drop more levels than
// halving needs. For 3 against 1 the result is 2 - 0 = 2, although 3 halves to 1 in one step. For
// 513 against 256 it is 10 - 8 = 2. A maximum of 0 counts as one step below 1, so 16 against 0
// gives 5, and an empty size gives 0.
TEST(TextureFormat, MipsToSkipCompareRoundedUpLogarithms)
{
    struct Case
    {
        int width, height, maxWidth, maxHeight, skip;
    } cases[] = {
        {1, 1, 1, 1, 0},       {3, 1, 1, 1, 2},    {4, 4, 2, 4, 1},         {2048, 4096, 1024, 1024, 2},
        {0, 0, 1024, 1024, 0}, {16, 16, 0, 16, 5}, {513, 513, 512, 256, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.skip, ComputeMipsToSkip(c.width, c.height, c.maxWidth, c.maxHeight))
            << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
}

// Every stored value and the three internal formats, against the size tables: bytes per
// pixel, block size, smallest mip, block width and whether a 2D texture may use it.
TEST(TextureFormat, EveryFormatsSizesAndValidity)
{
    auto in = [](int f, std::initializer_list<int> values)
    { return std::find(values.begin(), values.end(), f) != values.end(); };
    auto between = [](int f, int low, int high) { return f >= low && f <= high; };
    std::vector<int> formats;
    for (int f = 0; f <= 72; ++f)
        formats.push_back(f);
    for (int f : {1000, 1001, 1002})
        formats.push_back(f);
    for (int f : formats)
    {
        // Stays 0 for None, gaps in the numbering, legacy ETC and block-compressed values, and the
        // row size must then be 0 too.
        uint32_t bytes = 0;
        if (in(f, {1, 63, 1001}))
            bytes = 1;
        else if (in(f, {2, 7, 9, 13, 15, 21, 62, 1002}))
            bytes = 2;
        else if (in(f, {3, 8}))
            bytes = 3;
        else if (in(f, {4, 5, 14, 16, 18, 22, 1000}))
            bytes = 4;
        else if (in(f, {17, 19}))
            bytes = 8;
        else if (f == 23)
            bytes = 12;
        else if (in(f, {6, 20}))
            bytes = 16;
        EXPECT_EQ(bytes, GetBytesFromTextureFormat(TextureFormat(f))) << f;
        EXPECT_EQ(int(bytes) * 7, int(GetRowBytesFromWidthAndFormat(7, TextureFormat(f)))) << f;

        const bool fourByFour = in(f, {10, 11, 12, 34, 64, 65}) || between(f, 24, 29) || between(f, 41, 47);
        EXPECT_EQ(fourByFour ? 4 : 1, GetTextureFormatBlockSize(TextureFormat(f))) << f;
        const int minimal = in(f, {30, 31}) ? 16 : in(f, {32, 33}) ? 8 : fourByFour ? 4 : 1;
        EXPECT_EQ(minimal, GetMinimalMipSize(TextureFormat(f))) << f;
        // Index into the widths below. The 4x4 ASTC values 48 and 66 are left out because they
        // share the default answer of 4, which plain formats such as RGBA32 also get.
        const int astc = between(f, 49, 53) ? f - 49 : between(f, 67, 71) ? f - 67 : -1;
        const int widths[5] = {5, 6, 8, 10, 12};
        EXPECT_EQ(astc >= 0 ? widths[astc] : 4, GetTextureFormatBlockWidth(TextureFormat(f))) << f;
        const bool valid = between(f, 1, 34) || between(f, 41, 53) || between(f, 62, 71) || in(f, {1000, 1002});
        EXPECT_EQ(valid, IsValidTextureFormat(TextureFormat(f))) << f;
    }
}
