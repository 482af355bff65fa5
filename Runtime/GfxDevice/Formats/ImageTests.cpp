/*
 * Drives the pixel conversion, blitting, scaling and mipmap code on tiny images whose results can
 * be worked out by hand, and compares bytes or colours exactly wherever the arithmetic is exact.
 * Pixels usually go in through one routine and come back through another, so a layout mismatch
 * between writer and reader shows up. Refusals are checked from two sides: buffers are filled with
 * a known pattern beforehand to show that nothing was written, and a log capture counts the
 * messages. The tests share only the format table and ExpectedChannel at the top, so they can run
 * in any order.
 */
#include "Runtime/GfxDevice/Formats/Blitter.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/Formats/ImageMipMap.h"
#include "Runtime/GfxDevice/Formats/ImagePixels.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Math/Half.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // Which of r, g, b, a each readable format stores (from its pixel layout).
    struct StoredChannels
    {
        // Kept as a plain integer and cast to TextureFormat at each use, so it also serves as the
        // number printed in failure messages.
        int format;
        bool rgba[4];
    };

    // Both inner loops of the conversion test walk this table, so each entry is tried as source
    // and as destination, including against itself. A new entry must be accepted by
    // WriteColorToPixel and ReadPixelToColor32 and by the blitter in both directions.
    const StoredChannels kReadable[] = {
        {1, {false, false, false, true}}, {2, {true, true, true, true}},    {3, {true, true, true, false}},
        {4, {true, true, true, true}},    {5, {true, true, true, true}},    {6, {true, true, true, true}},
        {7, {true, true, true, false}},   {8, {true, true, true, false}},   {9, {true, false, false, false}},
        {13, {true, true, true, true}},   {14, {true, true, true, true}},   {15, {true, false, false, false}},
        {16, {true, true, false, false}}, {17, {true, true, true, true}},   {18, {true, false, false, false}},
        {19, {true, true, false, false}}, {20, {true, true, true, true}},   {22, {true, true, true, false}},
        {23, {true, true, true, false}},  {62, {true, true, false, false}}, {63, {true, false, false, false}},
        {1000, {true, true, true, true}}, {1002, {true, true, true, true}},
    };
    // A channel survives when both sides store it. A colour the source lacks is black beside
    // an alpha-only source and R16's value beside R16; everything else missing reads 255.
    // R16 and ARGBFloat convert into each other through R and the float alpha.
    int ExpectedChannel(const StoredChannels& from, const StoredChannels& to, const ColorRGBA32& color, int k)
    {
        // The two special pairs must come first because the general rules below would answer
        // differently. Here only alpha differs: it takes the red value, where the last rule would
        // give 255.
        if (from.format == 9 && to.format == 6)
            return color[0];
        // The reverse pair fills red from the source's alpha, so (255, 0, 255, 0) arrives with red
        // 0, although both formats store red and the general rule would expect 255.
        if (from.format == 6 && to.format == 9)
            return k == 0 ? color[3] : 255;
        // Tested before the source's channels: whatever the source holds, a channel the
        // destination cannot store is filled in by the reader as 255.
        if (!to.rgba[k])
            return 255;
        if (from.rgba[k])
            return color[k];
        // From here on the destination stores the channel but the source lacks it. An alpha-only
        // source gives black, not white, for the colour channels.
        if (k < 3 && from.format == 1)
            return 0;
        // An R16 source spreads its red over green and blue. For (0, 255, 0, 255) going to RGBA32
        // the expected result is (0, 0, 0, 255): red is stored, green and blue copy it, and alpha
        // falls through to 255.
        if (k < 3 && from.format == 9)
            return color[0];
        return 255;
    }
} // namespace

TEST(ImagePixels, SinglePixelsConvertBetweenEveryReadableFormat)
{
    // The two colours are complements, so each channel is tested at both 0 and 255. Those end
    // values survive quantising to any number of bits, which lets the test compare exactly even
    // through the narrow packed formats.
    const ColorRGBA32 colors[] = {ColorRGBA32(255, 0, 255, 0), ColorRGBA32(0, 255, 0, 255)};
    for (const ColorRGBA32& color : colors)
        for (const StoredChannels& from : kReadable)
            for (const StoredChannels& to : kReadable)
            {
                // Sixteen bytes hold the widest pixel in the table, four 32-bit floats. Both
                // buffers are zeroed for each pair, so nothing is carried over from the previous
                // format.
                uint8_t src[16] = {}, dst[16] = {};
                // The float writer is used because the table contains ARGBFloat, which the 8-bit
                // writer refuses.
                ASSERT_TRUE(WriteColorToPixel(src, color.ToColorRGBAf(), TextureFormat(from.format)));
                ImageReference source(1, 1, 16, TextureFormat(from.format), src);
                ImageReference destination(1, 1, 16, TextureFormat(to.format), dst);
                ASSERT_TRUE(BlitterBlit(source, destination, kBlitCopy)) << from.format << " -> " << to.format;
                ColorRGBA32 read;
                ASSERT_TRUE(ReadPixelToColor32(dst, TextureFormat(to.format), read));
                for (int k = 0; k < 4; ++k)
                {
                    const int expected = ExpectedChannel(from, to, color, k);
                    EXPECT_EQ(expected, read[k]) << from.format << " -> " << to.format << " channel " << k;
                }
            }
}

TEST(ImagePixels, LayoutsOfTheSpecialFormats)
{
    // The bytes are in little-endian order, so the stored value is 0x1234. Read as 8 bits it
    // becomes its high byte, 0x12, and the three channels R16 does not hold read as 255.
    const uint8_t r16[2] = {0x34, 0x12};
    ColorRGBA32 c;
    ASSERT_TRUE(ReadPixelToColor32(r16, kTexFormatR16, c));
    EXPECT_EQ(ColorRGBA32(0x12, 255, 255, 255), c);
    const uint8_t rg[2] = {10, 20};
    ASSERT_TRUE(ReadPixelToColor32(rg, kTexFormatRG16, c));
    EXPECT_EQ(ColorRGBA32(10, 20, 255, 255), c);

    uint8_t p[16] = {};
    // Quantising 0.5 to 4 bits gives int(0.5 * 15 + 0.5) = 8, so each of the four nibbles is 8 and
    // both bytes are 0x88 whatever the channel order.
    ASSERT_TRUE(WriteColorToPixel(p, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), kTexFormatBGRA4444));
    EXPECT_EQ(0x88, p[0]);
    EXPECT_EQ(0x88, p[1]);
    // A non-zero byte is placed first so that the 0 expected below must come from the write. NaN
    // quantises to 0 rather than reaching an undefined float-to-integer conversion.
    p[0] = 7;
    ASSERT_TRUE(WriteColorToPixel(p, ColorRGBAf(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0), kTexFormatR8));
    EXPECT_EQ(0, p[0]);
    // A negative, a tiny and a large value would each be damaged by clamping or by a detour
    // through 8 bits. ARGBFloat must hand back exactly the same floats, hence the plain equality
    // below.
    const ColorRGBAf exact(-3.5f, 1e-20f, 12345.678f, 0.25f);
    ASSERT_TRUE(WriteColorToPixel(p, exact, kTexFormatARGBFloat));
    ColorRGBAf back;
    ASSERT_TRUE(ReadPixelToColor(p, kTexFormatARGBFloat, back));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(exact[k], back[k]);
    float r, g, b;
    // These values share one exponent without loss: with a step of 1/256, 1.0 is mantissa 256 and
    // 0.5 is mantissa 128.
    UnpackRGB9E5(PackRGB9E5(1.0f, 0.5f, 0.0f), r, g, b);
    EXPECT_FLOAT_EQ(1.0f, r);
    EXPECT_FLOAT_EQ(0.5f, g);
    EXPECT_FLOAT_EQ(0.0f, b);
    // Compressed and unknown formats have no pixel rule.
    EXPECT_FALSE(ReadPixelToColor32(p, kTexFormatDXT1, c));
    EXPECT_FALSE(WriteColorToPixel(p, back, kTexFormatYUY2));
}

// Shared-exponent words: mantissas in bits 0-8, 9-17 and 18-26, the biased exponent above.
TEST(ImagePixels, SharedExponentWords)
{
    // A mantissa m with stored exponent e stands for m * 2^(e - 24), so 256 with exponent 16 is
    // 1.0.
    const auto word = [](uint32_t r, uint32_t g, uint32_t b, uint32_t e) { return r | g << 9 | b << 18 | e << 27; };
    struct Case
    {
        float r, g, b;
        uint32_t expected;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, word(256, 256, 256, 16)},
        {0.0f, 0.0f, 0.0f, 0u},
        {-4.0f, 0.0f, 0.0f, 0u},
        {1e9f, 0.0f, 0.0f, word(511, 0, 0, 31)},     // clamped to 65408
        {65408.0f, 0.0f, 0.0f, word(511, 0, 0, 31)}, // the largest value
        {1.999f, 0.0f, 0.0f, word(256, 0, 0, 17)},   // rounds to 512: the exponent goes up
        {1e-30f, 0.0f, 0.0f, 0u},                    // below the smallest exponent
    };
    // The rounding case in numbers: 1.999 at a step of 1/256 gives 511.74, which rounds to 512 and
    // no longer fits 9 bits. The exponent therefore rises to 17, the step becomes 1/128, and
    // 255.87 rounds to 256, which decodes as 2.0.
    for (const Case& c : cases)
        EXPECT_EQ(PackRGB9E5(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
    float r, g, b;
    // The largest word decodes to 511 * 2^(31 - 24) = 65408, the limit that the packing clamps to.
    UnpackRGB9E5(word(511, 0, 0, 31), r, g, b);
    EXPECT_FLOAT_EQ(65408.0f, r);
}

TEST(ImagePixels, AddressingAndBilinearSamples)
{
    // Repeat has to give a non-negative result for negative input, whereas the C++ remainder of -1
    // by 4 is -1.
    EXPECT_EQ(3, AddressPixel(-1, 4, false));
    EXPECT_EQ(0, AddressPixel(-4, 4, false));
    EXPECT_EQ(0, AddressPixel(-1, 4, true));
    EXPECT_EQ(1, AddressPixel(9, 4, false));
    EXPECT_EQ(3, AddressPixel(9, 4, true));
    // The smallest int has no positive counterpart, so wrapping must not rely on negating it. It
    // is a multiple of 4 and so lands on 0.
    EXPECT_EQ(0, AddressPixel(std::numeric_limits<int>::min(), 4, false));
    // A size of 0 must return 0 and not reach a remainder by zero.
    EXPECT_EQ(0, AddressPixel(5, 0, false));

    // A 4x1 Alpha8 image: alpha 0, 80, 160, 240.
    const uint8_t alpha[5] = {0, 80, 160, 240, 0};
    PixelImage image;
    image.data = alpha;
    image.width = 4;
    image.height = 1;
    image.format = kTexFormatAlpha8;
    EXPECT_FLOAT_EQ(0.0f, GetImagePixelBilinear(image, false, false, 0.0f, 0.0f).a);
    // Times the width this is x = 3.5, halfway between column 3 and the column after it. With
    // repeat that neighbour is column 0, giving (240 + 0) / 2 = 120; with clamp it is column 3
    // again, giving 240.
    const float u = 3.5f / 4.0f;
    EXPECT_FLOAT_EQ(120.0f / 255.0f, GetImagePixelBilinear(image, false, false, u, 0.0f).a);
    EXPECT_FLOAT_EQ(240.0f / 255.0f, GetImagePixelBilinear(image, true, true, u, 0.0f).a);
    EXPECT_FLOAT_EQ(240.0f / 255.0f, GetImagePixel(image, false, false, -1, 0).a);
}

TEST(ImagePixels, RectanglesAreCheckedBeforeAnyWrite)
{
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    PixelImage image;
    image.data = data.data();
    image.width = image.height = 4;
    image.format = kTexFormatRGBA32;
    // The fill value 9 shows afterwards that the refused reads left the output alone.
    std::vector<ColorRGBA32> out(16, ColorRGBA32(9, 9, 9, 9));
    EXPECT_FALSE(GetImagePixels32(image, -1, 0, 6, 1, out.data()));
    // An empty rectangle is refused as well, not treated as a read that trivially succeeds.
    EXPECT_FALSE(GetImagePixels32(image, 0, 0, 0, 1, out.data()));
    EXPECT_EQ(9, out[0].r);
    ColorRGBAf colors[4];
    // A 2x2 rectangle needs four colours. The length passed is 3, so the call is refused although
    // the rectangle itself fits.
    EXPECT_FALSE(SetImagePixels(data.data(), 4, 4, kTexFormatRGBA32, 0, 0, 2, 2, 3, colors));
    // Here the length is right but columns 3 and 4 are asked for in an image of width 4.
    EXPECT_FALSE(SetImagePixels(data.data(), 4, 4, kTexFormatRGBA32, 3, 0, 2, 2, 4, colors));
    EXPECT_FALSE(SetImagePixels(data.data(), 4, 4, kTexFormatDXT1, 0, 0, 2, 2, 4, colors));
    // A bulk write lands where the single-pixel reads find it.
    std::vector<uint8_t> packed(4 * 4 * 2, 0);
    const ColorRGBAf in[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    // Colours are taken row by row from the rectangle's own corner, so in[0] lands at (1, 1) and
    // in[3] at (2, 2). The check goes through single-pixel reads because the bulk reader does not
    // take RGBA4444.
    ASSERT_TRUE(SetImagePixels(packed.data(), 4, 4, kTexFormatRGBA4444, 1, 1, 2, 2, 4, in));
    PixelImage view{packed.data(), 4, 4, kTexFormatRGBA4444};
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), GetImagePixel(view, false, false, 1, 1));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 0), GetImagePixel(view, false, false, 2, 2));
}

TEST(ImagePixels, ARectangleOutsideOnTwoSidesNamesTheLastBoundItBreaks)
{
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    PixelImage image{data.data(), 4, 4, kTexFormatRGBA32};
    std::vector<ColorRGBAf> out(16);
    GfxLogCapture log;
    // This rectangle breaks both horizontal bounds: it starts at -1 and ends at 5. Only the later
    // check is reported, so one failed call gives one message.
    EXPECT_FALSE(GetImagePixels(image, -1, 0, 6, 1, out.data()));
    EXPECT_EQ(1, log.Count("Texture rectangle is out of bounds (-1 + 6 > 4)"));
    EXPECT_EQ(0, log.Count("Texture rectangle is out of bounds (-1 < 0)"));
    log.Clear();
    // Here x and y are both negative, and the vertical bound is the one named because it is
    // checked after the horizontal one.
    EXPECT_FALSE(GetImagePixels(image, -2, -3, 1, 1, out.data()));
    EXPECT_EQ(1, log.Count("Texture rectangle is out of bounds (-3 < 0)"));
    EXPECT_EQ(0, log.Count("Texture rectangle is out of bounds (-2 < 0)"));
}

TEST(ImagePixels, APVRTCImageIsReadOnlyWhole)
{
    // 8x8 at 4 bits a pixel; every block the same, so any decode is fine here.
    std::vector<uint8_t> data(32, 0);
    PixelImage image{data.data(), 8, 8, kTexFormatPVRTC_RGB4};
    std::vector<ColorRGBAf> out(64);
    GfxLogCapture log;
    EXPECT_TRUE(GetImagePixels(image, 0, 0, 8, 8, out.data()));
    // A 2x2 part is refused although the same data has just decoded as a whole.
    EXPECT_FALSE(GetImagePixels(image, 0, 0, 2, 2, out.data()));
    EXPECT_EQ(1, log.Count("Cannot access pixel data of compressed texture formats which cannot be partially "
                           "decompressed (such as Crunch)."));
    // A single pixel counts as a partial read too, but it fails along another path: the result is
    // white and the message is the unsupported-format one.
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixel(image, false, false, 1, 1));
    EXPECT_EQ(1, log.Count("Unsupported TextureFormat(" + std::to_string(int(kTexFormatPVRTC_RGB4)) +
                           ") for GetPixel operations."));
}

// The 8-bit colour writer takes the float formats through the float writer, all but
// ARGBFloat, which it refuses without writing.
TEST(ImagePixels, The8BitWriterRefusesARGBFloat)
{
    struct Case
    {
        TextureFormat format;
        bool written;
    };
    const Case cases[] = {{kTexFormatARGBFloat, false}, {kTexFormatRGBAFloat, true}, {kTexFormatRHalf, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        std::vector<uint8_t> pixel(16, 0x5A);
        EXPECT_EQ(WriteColor32ToPixel(pixel.data(), ColorRGBA32(255, 0, 0, 255), c.format), c.written);
        // The buffer must change exactly when the writer reports success. None of the accepted
        // formats encodes this red as 0x5A bytes, so comparing the whole buffer is enough, even
        // for RHalf, which fills only two of the 16 bytes.
        EXPECT_EQ(pixel == std::vector<uint8_t>(16, 0x5A), !c.written);
    }
}

// Each single-pixel routine says itself that it refuses a format, once, and leaves its
// output as it was: a caller that reads a pixel directly is not left guessing.
TEST(ImagePixels, SinglePixelRoutinesReportTheFormatsTheyRefuse)
{
    struct Case
    {
        TextureFormat format;
        bool readable, writable32, writable;
    };
    const Case cases[] = {
        {kTexFormatDXT1, false, false, false},
        {kTexFormatYUY2, false, false, false},
        {kTexFormatARGBFloat, true, false, true},
        {kTexFormatRGBA32, true, true, true},
    };
    GfxLogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        const std::string getMessage =
            "Unsupported TextureFormat(" + std::to_string(int(c.format)) + ") for GetPixel operations.";
        const std::string setMessage =
            "Unsupported TextureFormat(" + std::to_string(int(c.format)) + ") for SetPixel operations.";
        log.Clear();
        const std::vector<uint8_t> pixel(16, 0x5A);
        // Distinct starting values, so that a refused read that cleared or whitened its output
        // would be noticed.
        ColorRGBA32 bytes(1, 2, 3, 4);
        ColorRGBAf floats(0.25f, 0.5f, 0.75f, 1.0f);
        EXPECT_EQ(ReadPixelToColor32(pixel.data(), c.format, bytes), c.readable);
        EXPECT_EQ(ReadPixelToColor(pixel.data(), c.format, floats), c.readable);
        // Both readers were called since the log was cleared, and each reports its own refusal,
        // hence two messages.
        EXPECT_EQ(log.Count(getMessage), c.readable ? 0 : 2);
        if (!c.readable)
        {
            EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), bytes);
            EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), floats);
        }
        std::vector<uint8_t> written32 = pixel, written = pixel;
        EXPECT_EQ(WriteColor32ToPixel(written32.data(), ColorRGBA32(255, 0, 0, 255), c.format), c.writable32);
        EXPECT_EQ(WriteColorToPixel(written.data(), ColorRGBAf(1, 0, 0, 1), c.format), c.writable);
        // The two writers can disagree: for ARGBFloat only the 8-bit one refuses, so exactly one
        // message is expected.
        EXPECT_EQ(log.Count(setMessage), (c.writable32 ? 0 : 1) + (c.writable ? 0 : 1));
        EXPECT_EQ(written32 == pixel, !c.writable32);
        EXPECT_EQ(written == pixel, !c.writable);
    }
}

// The rectangle routines take a narrower set of formats than the single-pixel ones, and
// refuse the others with the single-pixel message, writing nothing.
TEST(ImagePixels, BulkReadsAndWritesTakeTheirOwnSetsOfFormats)
{
    struct Case
    {
        TextureFormat format;
        bool read, write;
    };
    // Reading and writing are separate sets: RGBA4444, RGHalf, RGFloat and RG16 can only be
    // written in bulk, while BGRA32 can only be read. Support in one direction says nothing about
    // the other.
    const Case cases[] = {
        {kTexFormatAlpha8, true, true},      {kTexFormatBGRA4444, false, false}, {kTexFormatRGB24, true, true},
        {kTexFormatRGBA32, true, true},      {kTexFormatARGB32, true, true},     {kTexFormatARGBFloat, false, false},
        {kTexFormatRGB565, true, true},      {kTexFormatBGR24, false, false},    {kTexFormatR16, true, true},
        {kTexFormatRGBA4444, false, true},   {kTexFormatBGRA32, true, false},    {kTexFormatRHalf, true, true},
        {kTexFormatRGHalf, false, true},     {kTexFormatRGBAHalf, true, true},   {kTexFormatRFloat, true, true},
        {kTexFormatRGFloat, false, true},    {kTexFormatRGBAFloat, true, true},  {kTexFormatYUY2, false, false},
        {kTexFormatRGB9e5Float, true, true}, {kTexFormatRGBFloat, false, false}, {kTexFormatRG16, false, true},
        {kTexFormatR8, true, true},          {kTexFormatABGR32, false, false},   {kTexFormatL8, false, false},
        {kTexFormatARGB1555, false, false},
    };
    GfxLogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        // Sized for 16 bytes a pixel, the widest format listed, so one allocation size serves all
        // the cases.
        std::vector<uint8_t> data(2 * 2 * 16, 0x5A);
        const std::vector<uint8_t> before = data;
        PixelImage image{data.data(), 2, 2, c.format};
        const std::string getMessage =
            "Unsupported TextureFormat(" + std::to_string(int(c.format)) + ") for GetPixel operations.";
        const std::string setMessage =
            "Unsupported TextureFormat(" + std::to_string(int(c.format)) + ") for SetPixel operations.";
        log.Clear();
        ColorRGBAf floats[4] = {};
        ColorRGBA32 bytes[4] = {};
        EXPECT_EQ(GetImagePixels(image, 0, 0, 2, 2, floats), c.read);
        EXPECT_EQ(GetImagePixels32(image, 0, 0, 2, 2, bytes), c.read);
        EXPECT_EQ(log.Count(getMessage), c.read ? 0 : 2);
        const ColorRGBAf colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
        EXPECT_EQ(SetImagePixels(data.data(), 2, 2, c.format, 0, 0, 2, 2, 4, colors), c.write);
        EXPECT_EQ(log.Count(setMessage), c.write ? 0 : 1);
        if (!c.write)
        {
            // Only refusals are checked for content; what an accepted write leaves behind depends
            // on the format.
            EXPECT_EQ(data, before);
        }
    }
}

TEST(Image, ViewsClipFlipAndReformat)
{
    uint8_t pixels[16] = {};
    // Views that cannot be used expose a null data pointer: one with no size, one in a compressed
    // format, and one in L8, which is refused even though the buffer is large enough.
    EXPECT_EQ(nullptr, ImageReference(0, 0, 0, kTexFormatRGBA32, pixels).GetImageData());
    EXPECT_EQ(nullptr, ImageReference(4, 4, 16, kTexFormatDXT1, pixels).GetImageData());
    EXPECT_EQ(nullptr, ImageReference(4, 4, 4, kTexFormatL8, pixels).GetImageData());

    Image image(4, 4, kTexFormatAlpha8);
    for (int i = 0; i < 16; ++i)
        image.GetImageData()[i] = uint8_t(i);
    // The negative x moves to 0 while the width stays 3, so the view covers columns 0 to 2 of rows
    // 1 and 2. Its data begins one 4-byte row into the image.
    ImageReference clip = image.ClipImage(-2, 1, 3, 2);
    EXPECT_EQ(3, clip.GetWidth()); // starts at column 0 without shortening
    EXPECT_EQ(2, clip.GetHeight());
    EXPECT_EQ(image.GetImageData() + 4, clip.GetImageData());
    EXPECT_EQ(nullptr, image.ClipImage(10, 0, 2, 2).GetImageData());
    // The view shares the image's memory, so flipping its two rows swaps rows 1 and 2 of the image
    // itself: offset 4 now holds the 8 that was at offset 8.
    clip.FlipImageY();
    EXPECT_EQ(8, image.GetImageData()[4]);
    EXPECT_EQ(4, image.GetImageData()[8]);

    uint8_t* block = image.GetImageData();
    // The new size needs 4 bytes and the block has 16, so with the last argument false the block
    // is kept and pointers into it stay valid.
    image.ReformatImage(2, 2, kTexFormatAlpha8, false);
    EXPECT_EQ(block, image.GetImageData());
    image.ReformatImage(2, 2, kTexFormatAlpha8, true);
    // With the last argument true the address may change, so only the presence of a block is
    // checked.
    EXPECT_NE(nullptr, image.GetImageData());
    image.ReformatImage(0, 2, kTexFormatAlpha8, true);
    EXPECT_EQ(nullptr, image.GetImageData());
}

TEST(Image, EmptyImagesKeepTheirRowPitch)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        int rowBytes;
    };
    const Case cases[] = {
        {4, 0, kTexFormatRGBA32, 16},         // no rows: no block, the pitch of its width
        {3, -1, kTexFormatRGB24, 9},          // negative height
        {0, 4, kTexFormatRGBA32, 0},          // no columns
        {4, 4, kTexFormatRGBA32, 16},         // a real block
        {1 << 30, 1, kTexFormatRGBAFloat, 0}, // the pitch does not fit 32 bits
    };
    for (const Case& c : cases)
    {
        Image image(c.width, c.height, c.format);
        EXPECT_EQ(c.rowBytes, image.GetRowBytes()) << c.width << "x" << c.height;
        // A block exists only when both sides and the pitch are positive. A 4x0 image therefore
        // reports a pitch of 16 with no memory behind it, so the pitch cannot be used to tell
        // whether there are pixels.
        EXPECT_EQ(c.width > 0 && c.height > 0 && c.rowBytes > 0, image.GetImageData() != nullptr);
    }
}

TEST(Image, CopiesBetweenSizesWriteOnlyTheOverlap)
{
    Image source(2, 2, kTexFormatRGBA32);
    std::memset(source.GetImageData(), 7, 16);
    Image destination(3, 3, kTexFormatRGBA32);
    std::memset(destination.GetImageData(), 1, 36);
    destination.BlitImage(source, kBlitCopy);
    // Byte 4 of row 1 is pixel (1, 1), the last one inside the 2x2 overlap. Byte 8 is pixel (2,
    // 1), just outside it, and keeps its old value.
    EXPECT_EQ(7, destination.GetRowPtr(1)[4]);
    EXPECT_EQ(1, destination.GetRowPtr(1)[8]);
    EXPECT_EQ(1, destination.GetRowPtr(2)[0]);
    // At an offset, clipped.
    destination.BlitImage(2, 2, source);
    // At offset (2, 2) only the source's first pixel still falls inside the 3x3 destination.
    EXPECT_EQ(7, destination.GetRowPtr(2)[8]);
    // Treats the top-left 2x2 pixels as the valid area and repeats its border outwards, so pixel
    // (0, 2), which was still 1, becomes a copy of the 7 above it.
    ExtendImageEdges(destination, 2, 2);
    EXPECT_EQ(7, destination.GetRowPtr(2)[0]);
}

TEST(Image, HighQualityScaleKeepsFlatImagesFlat)
{
    for (TextureFormat format : {kTexFormatRGB565, kTexFormatRGBA32, kTexFormatRGBAFloat, kTexFormatRGBA4444})
    {
        Image source(8, 6, format);
        source.ClearImage(ColorRGBA32(255, 0, 255, 255), 3);
        // Float pixels are filled one at a time, 16 bytes each, so for this format the flat source
        // does not depend on what ClearImage does.
        if (format == kTexFormatRGBAFloat)
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    WriteColor32ToPixel(source.GetRowPtr(y) + x * 16, ColorRGBA32(255, 0, 255, 255), format);
        // From 8x6, size 3 shrinks both sides (to 3x4) and size 13 enlarges both (to 13x14), so
        // both scaling directions are covered.
        for (int size : {3, 13})
        {
            Image destination(size, size + 1, format);
            destination.BlitImage(source, kBlitHighQualityScale);
            ColorRGBA32 c;
            ASSERT_TRUE(ReadPixelToColor32(
                destination.GetRowPtr(size / 2) + (size / 2) * GetBytesFromTextureFormat(format), format, c));
            // A flat image stays flat only if the filter weights of a pixel add up to one. A
            // smaller sum would pull the 255 channels down.
            EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), c) << format << " size " << size;
        }
    }
    // The step is a power of two, so x is exact at every turn and the loop does reach 2.5.
    for (float x = -2.5f; x <= 2.5f; x += 0.125f)
        EXPECT_GE(PositiveMitchellKernel(x), 0.0f) << x;
    EXPECT_FLOAT_EQ(2.0f / 3.0f, CubicBSplineKernel(0.0f));
}

TEST(Image, HighQualityScaleShrinksWithMitchellAndGrowsWithTheBSpline)
{
    // A bright line on grey, scaled across it: Mitchell's negative lobes dip below the grey next
    // to the line; the B-spline and the positive Mitchell of high-range formats never do.
    struct Case
    {
        TextureFormat format;
        bool verticalLine;
        int width, height;
        bool dips;
    };
    // Each axis picks its kernel by its own scale. In the second case the width shrinks, but along
    // x a horizontal line is constant and lobes cancel out; only the growing height crosses the
    // line, so no dip is expected.
    const Case cases[] = {
        {kTexFormatRGBA32, true, 4, 16, true},      // width shrinks, across the line
        {kTexFormatRGBA32, false, 4, 16, false},    // height grows, across the line
        {kTexFormatRGBA32, false, 16, 4, true},     // height shrinks
        {kTexFormatRGBA32, true, 16, 16, false},    // both grow
        {kTexFormatRGBA32, false, 16, 16, false},   //
        {kTexFormatRGBAFloat, true, 4, 16, false},  // high range shrinks without lobes
        {kTexFormatRGBAFloat, false, 16, 4, false}, //
        {kTexFormatRGBAFloat, false, 4, 16, false}, //
    };
    for (const Case& c : cases)
    {
        const size_t bpp = GetBytesFromTextureFormat(c.format);
        Image source(8, 8, c.format);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const uint8_t value = (c.verticalLine ? x : y) == 3 ? 255 : 128;
                WriteColor32ToPixel(source.GetRowPtr(y) + size_t(x) * bpp, ColorRGBA32(value, value, value, value),
                                    c.format);
            }
        Image destination(c.width, c.height, c.format);
        destination.BlitImage(source, kBlitHighQualityScale);
        float lowest = 1.0f;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                ColorRGBAf color;
                ASSERT_TRUE(ReadPixelToColor(destination.GetRowPtr(y) + size_t(x) * bpp, c.format, color));
                lowest = std::min(lowest, color.r);
            }
        // The margin of 0.002 is about half an 8-bit step: 127 / 255 = 0.498 lies below the limit
        // of about 0.500 and counts as a dip, while an unchanged 128 does not.
        EXPECT_EQ(c.dips, lowest < 128.0f / 255.0f - 0.002f)
            << c.format << (c.verticalLine ? " vertical line " : " horizontal line ") << c.width << "x" << c.height
            << " lowest " << lowest;
    }
}

TEST(ImageMipMap, LevelsAverageTheirSources)
{
    // 4x4 RGBA32: level 1 averages 2x2 blocks, level 2 the whole image.
    std::vector<uint8_t> chain(size_t(CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 3)), 0);
    // Only red is set, to 16 times the pixel's index, so a level's first byte can be checked on
    // its own.
    for (int i = 0; i < 16; ++i)
        chain[size_t(i) * 4] = uint8_t(i * 16);
    CreateMipMap(chain.data(), 4, 4, 1, 3, kTexFormatRGBA32);
    EXPECT_EQ(40, chain[64]);  // (0 + 16 + 64 + 80) / 4
    // Level 1 holds 40, 72, 168 and 200 in its 16 bytes from offset 64; their mean is 120.
    EXPECT_EQ(120, chain[80]); // level 2
    // A 1x8 image halves only in height.
    std::vector<uint8_t> column(size_t(CalculateImageMipMapSize(1, 8, kTexFormatAlpha8, 4)), 0);
    for (int i = 0; i < 8; ++i)
        column[size_t(i)] = uint8_t(i * 10);
    CreateMipMap(column.data(), 1, 8, 1, 4, kTexFormatAlpha8);
    // Level 1 starts after the 8 source bytes. Its first entry is (0 + 10) / 2 = 5 and its fourth
    // (60 + 70) / 2 = 65; the width stays at 1.
    EXPECT_EQ(5, column[8]);
    EXPECT_EQ(65, column[11]);
    // A 2x2x3 volume: slices 0 and 1 make the 1x1x1 level; slice 2 is ignored.
    std::vector<uint8_t> volume(2 * 2 * 3 + 1, 0);
    std::memset(volume.data(), 255, 4);
    std::memset(volume.data() + 8, 99, 4);
    CreateMipMap(volume.data(), 2, 2, 3, 2, kTexFormatAlpha8);
    // The 12 source bytes are followed by the single new pixel. Four bytes of 255 and four of 0
    // average to 127.5, which is cut down to 127; any share of the 99s would change it.
    EXPECT_EQ(127, volume[12]);
}

TEST(ImageMipMap, AZeroSideWarnsAndLeavesTheChainUntouched)
{
    GfxLogCapture log;
    std::vector<uint8_t> chain(64, 7);
    struct Case
    {
        int width, height;
        const char* message;
    } const cases[] = {
        {0, 4, "Invalid width (0) or height (4) used for creating mipmaps."},
        {4, 0, "Invalid width (4) or height (0) used for creating mipmaps."},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        CreateMipMap(chain.data(), c.width, c.height, 1, 3, kTexFormatRGBA32);
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
        // The bad size must be caught before the first write, so the whole chain still holds its
        // fill value.
        EXPECT_EQ(chain, std::vector<uint8_t>(64, 7)) << c.message;
    }
}

TEST(ImageMipMap, VolumeSlicesAverageAsTheirChannelType)
{
    // 1x1x2 volumes: the one new level is the mean of the two slices, in the channel's own type.
    {
        std::vector<float> chain = {1.0f, 0.25f, -3.0f, 0.75f, 0.0f, 0.0f};
        CreateMipMap(reinterpret_cast<uint8_t*>(chain.data()), 1, 1, 2, 2, kTexFormatRGFloat);
        // The level follows the two 2-float slices, at index 4: (1 - 3) / 2 = -1 and (0.25 + 0.75)
        // / 2 = 0.5. A negative mean also shows that float channels are not clamped.
        EXPECT_EQ(chain[4], -1.0f);
        EXPECT_EQ(chain[5], 0.5f);
    }
    {
        std::vector<uint16_t> chain = {FloatToHalf(2.0f), FloatToHalf(0.5f), 0};
        CreateMipMap(reinterpret_cast<uint8_t*>(chain.data()), 1, 1, 2, 2, kTexFormatRHalf);
        // Averaging the raw half bits, 0x4000 and 0x3800, would give 0x3C00, which is 1.0. The
        // expected 1.25 needs decoding first.
        EXPECT_EQ(HalfToFloat(chain[2]), 1.25f);
    }
    {
        // Bytes average one by one, whatever the channel packing (RGB565 here).
        std::vector<uint8_t> chain = {0xFF, 0x01, 0x00, 0x02, 0, 0};
        CreateMipMap(chain.data(), 1, 1, 2, 2, kTexFormatRGB565);
        // Per byte, (0xFF + 0x00) / 2 is 0x7F and (1 + 2) / 2 rounds down to 1. Averaged as 16-bit
        // words, 0x01FF and 0x0200 would give 0x01FF and leave 0xFF here.
        EXPECT_EQ(chain[4], 0x7F);
        EXPECT_EQ(chain[5], 0x01);
    }
}
