/*
 * Checks the image decoders and encoders against each other and against libpng used directly.
 * Small helpers build a PNG in memory from a known ramp, decode bytes from a memory stream either
 * whole or row by row, and encode raw pixels to a byte vector; the tests compare what comes back.
 * Pixel memory is taken as bottom row first, so tests that start from a PNG's own row order mirror
 * y, while round trips do not. Whole-image decodes into a buffer with one extra marker byte, which
 * shows writes past the end.
 */
#include "Modules/ImageConversion/ImageDecoder.h"
#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace
{
    // Writes a PNG of any colour type, bit depth and interlace with libpng directly, from
    // one grey-level ramp, so that every variant should decode to the same RGBA pixels.
    std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, int colorType, int bitDepth, bool interlace,
                                 double gamma = 0.0, bool transparency = false)
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here, so this has to be set before any of the
        // calls below that can fail. The caller then gets an empty vector, and ADD_FAILURE is used
        // because FAIL cannot return a value.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            ADD_FAILURE() << "test PNG writer failed";
            return {};
        }
        // The address of the vector is kept by libpng as its io pointer, and the callback gets it
        // back to append each chunk of output. The vector must therefore stay in place until the
        // write struct is destroyed.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n)
            {
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, width, height, bitDepth, colorType,
                     interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Sixteen-bit images use the same 256 levels as eight-bit ones and are widened later, so
        // both decode to equal bytes. Smaller depths have 2, 4 or 16 levels.
        int levels = 1 << (bitDepth > 8 ? 8 : bitDepth);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
        {
            png_color palette[256];
            // Spreads the entries evenly from black to white, as grey samples of that depth would
            // be: with 16 levels, index 1 is 17 and index 15 is 255.
            for (int i = 0; i < levels; ++i)
                palette[i].red = palette[i].green = palette[i].blue = png_byte(i * 255 / (levels - 1));
            png_set_PLTE(png, info, palette, levels);
            if (transparency)
            {
                // One alpha value covers palette index 0 alone. Entries past the end of a tRNS
                // chunk are opaque, so the rest of the ramp keeps alpha 255.
                png_byte alpha[1] = {0};
                png_set_tRNS(png, info, alpha, 1, nullptr);
            }
        }
        // Zero stands for no gamma chunk at all. Like the header and palette, the chunk has to be
        // set before png_write_info, which puts them in the output.
        if (gamma > 0.0)
            png_set_gAMA(png, info, gamma);
        png_write_info(png, info);
        // A palette image stores one index per pixel, so it counts as a single channel although it
        // decodes to colour.
        int channels = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE ? 1
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                ? 2
                       : colorType == PNG_COLOR_TYPE_RGB                                       ? 3
                                                                                               : 4;
        // Rounds up to whole bytes: 13 one-bit pixels take (13 + 7) / 8 = 2 bytes. The rows start
        // zeroed because samples below 16 bits are OR-ed in.
        size_t rowBytes = (size_t(width) * channels * bitDepth + 7) / 8;
        std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(rowBytes, 0));
        for (uint32_t y = 0; y < height; ++y)
        {
            for (uint32_t x = 0; x < width; ++x)
            {
                int level = int((x + y) % uint32_t(levels));
                for (int c = 0; c < channels; ++c)
                {
                    // Alpha is the fourth channel, or the second of a two-channel image, and is
                    // always written as the highest level, meaning opaque.
                    int value = (c == 3 || (channels == 2 && c == 1)) ? levels - 1 : level;
                    // Position of the sample in bits from the start of the row. Samples fill each
                    // byte from its high end: at depth 4 with one channel, x = 3 gives bit 12, so
                    // byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                    size_t bit = (size_t(x) * channels + c) * bitDepth;
                    if (bitDepth == 16)
                    {
                        // Multiplying by 257 repeats the byte, so 0x12 becomes 0x1212 and 255
                        // becomes 65535. PNG stores the high byte first.
                        uint16_t wide = uint16_t(value * 257);
                        rows[y][bit / 8] = uint8_t(wide >> 8);
                        rows[y][bit / 8 + 1] = uint8_t(wide);
                    }
                    else
                        rows[y][bit / 8] |= uint8_t(value << (8 - bitDepth - bit % 8));
                }
            }
        }
        // Gives 7 passes for Adam7 and 1 otherwise. Every pass is handed all the full rows, and
        // libpng picks out the pixels that belong to it.
        int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass)
        {
            for (uint32_t y = 0; y < height; ++y)
                png_write_row(png, rows[y].data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    // What a decode left behind, kept after the decoder itself is gone.
    struct Decoded
    {
        bool ok = false;
        uint32_t width = 0, height = 0;
        // Decode leaves one marker byte after the image here, while DecodeByRows stores the rows
        // alone, so the two sizes differ by one for the same picture.
        std::vector<uint8_t> pixels;
    };

    template <class Decoder>
    Decoded Decode(const std::vector<uint8_t>& bytes, int32_t format, int pixelBytes, bool flip = true,
                   uint32_t maxSide = ImageDecoder::kDefaultMaxSide)
    {
        Decoded result;
        MemoryReadStream stream{bytes.data(), bytes.size()};
        Decoder decoder;
        // The limit goes in before Open, because the size is read from the decoder straight after
        // it.
        decoder.SetMaxSide(maxSide);
        decoder.Open(&stream, ReadFromMemoryStream);
        result.width = decoder.GetWidth();
        result.height = decoder.GetHeight();
        // The extra byte catches a write past the last row, and also keeps the buffer non-empty
        // when a refused header leaves the size at zero.
        result.pixels.assign(size_t(result.width) * result.height * pixelBytes + 1, 0xAB);
        // Rows are packed without padding, so the stride is just width times pixel size. With flip
        // on, the file's top row lands last in memory.
        decoder.Decode(result.pixels.data(), size_t(result.width) * pixelBytes, flip, format);
        result.ok = !decoder.IsFailed();
        return result;
    }

    // The rows DecodeRows hands over, top first, each checked to come in turn.
    Decoded DecodeByRows(const std::vector<uint8_t>& bytes, int32_t format, bool& interlaced)
    {
        struct Rows
        {
            Decoded* out;
            uint32_t expected = 0;
            static void Take(void* user, uint32_t y, const uint8_t* row)
            {
                Rows& r = *static_cast<Rows*>(user);
                // The counter moves on with every call, so a skipped, repeated or out-of-order row
                // fails here.
                EXPECT_EQ(y, r.expected++);
                // The row is copied out during the call, since one row buffer serves the whole
                // decode. The length comes from the stored width, which must be set before
                // DecodeRows starts.
                r.out->pixels.insert(r.out->pixels.end(), row, row + size_t(r.out->width) * 4);
            }
        };
        Decoded result;
        MemoryReadStream stream{bytes.data(), bytes.size()};
        PngDecoder decoder;
        decoder.Open(&stream, ReadFromMemoryStream);
        interlaced = decoder.IsInterlaced();
        result.width = decoder.GetWidth();
        result.height = decoder.GetHeight();
        // Room for a single four-byte-per-pixel row plus the marker byte tested after the decode.
        std::vector<uint8_t> row(size_t(result.width) * 4 + 1, 0xAB);
        Rows rows{&result};
        decoder.DecodeRows(row.data(), &Rows::Take, &rows, format);
        EXPECT_EQ(row.back(), 0xAB) << "wrote past the row";
        result.ok = !decoder.IsFailed();
        return result;
    }

    // Expects tightly packed rows. Quality matters only for JPEG, and channels only for PNG, as
    // the JPEG branch takes three bytes per pixel whatever is passed.
    std::vector<uint8_t> Encode(bool png, const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, int channels,
                                int quality = 75)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        bool ok = png ? WritePngToCallback(pixels.data(), w, h, size_t(w) * channels, channels, &out, AppendToByteArray)
                      : WriteJpegToCallback(pixels.data(), w, h, size_t(w) * 3, quality, &out, AppendToByteArray);
        EXPECT_TRUE(ok);
        return std::vector<uint8_t>(out.begin(), out.end());
    }
} // namespace

// Decodes each variant twice, whole and by rows, and rebuilds the expected ramp from x + y instead
// of comparing with stored images.
TEST(PngDecoding, EveryColourTypeAndDepthGivesEightBitARGB)
{
    struct Case
    {
        const char* what;
        int colorType;
        int bitDepth;
        bool interlace;
        bool transparency;
    } const cases[] = {
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        {"rgba 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"grey 16 interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
    };
    // A width of 13 is no multiple of 8, so rows of low depth end inside a byte. The sum x + y
    // reaches 18, enough to wrap the ramp at 2, 4 and 16 levels.
    const uint32_t w = 13, h = 7;
    for (const Case& c : cases)
    {
        Decoded d = Decode<PngDecoder>(MakePng(w, h, c.colorType, c.bitDepth, c.interlace, 0.0, c.transparency),
                                       kImageDecodeARGB32, 4);
        ASSERT_TRUE(d.ok) << c.what;
        ASSERT_EQ(d.width, w);
        int levels = 1 << (c.bitDepth > 8 ? 8 : c.bitDepth);
        for (uint32_t y = 0; y < h; ++y)
        {
            for (uint32_t x = 0; x < w; ++x)
            {
                // The file's top row is the last memory row.
                const uint8_t* p = d.pixels.data() + (size_t(h - 1 - y) * w + x) * 4;
                int level = int((x + y) % uint32_t(levels));
                // Same scaling as the palette in MakePng: at depth 2, level 1 becomes 1 * 255 / 3
                // = 85.
                uint8_t grey = uint8_t(level * 255 / (levels - 1));
                // Only palette index 0 is transparent. With 256 levels that is the single pixel at
                // x = 0, y = 0, the one place where x + y is 0.
                bool transparent = c.transparency && level == 0;
                EXPECT_EQ(p[0], transparent ? 0 : 255) << c.what << " alpha at " << x << "," << y;
                EXPECT_EQ(p[1], grey) << c.what << " at " << x << "," << y;
                EXPECT_EQ(p[3], grey) << c.what;
            }
        }
        EXPECT_EQ(d.pixels.back(), 0xAB) << c.what << ": wrote past the image";
        // Row by row, the same pixels top row first; a file stored in passes is refused, as
        // none of its rows is whole before the last pass.
        bool interlaced = false;
        Decoded rows = DecodeByRows(MakePng(w, h, c.colorType, c.bitDepth, c.interlace, 0.0, c.transparency),
                                    kImageDecodeARGB32, interlaced);
        EXPECT_EQ(interlaced, c.interlace) << c.what;
        EXPECT_EQ(rows.ok, !c.interlace) << c.what;
        if (c.interlace)
            continue;
        ASSERT_EQ(rows.pixels.size(), size_t(w) * h * 4) << c.what;
        // The two results run in opposite directions, so row y here is matched with row h - 1 - y
        // of the whole decode.
        for (uint32_t y = 0; y < h; ++y)
            EXPECT_EQ(0, std::memcmp(rows.pixels.data() + size_t(y) * w * 4,
                                     d.pixels.data() + size_t(h - 1 - y) * w * 4, size_t(w) * 4))
                << c.what << " row " << y;
    }
}

// The gamma check asks only that a mid-ramp value changes, not for a given result, so it does not
// pin the exact curve.
TEST(PngDecoding, GammaChunkIsCorrectedAndOtherFormatsOrderChannels)
{
    Decoded plain = Decode<PngDecoder>(MakePng(8, 1, PNG_COLOR_TYPE_GRAY, 8, false), kImageDecodeRGBA32, 4);
    Decoded corrected =
        Decode<PngDecoder>(MakePng(8, 1, PNG_COLOR_TYPE_GRAY, 8, false, 1.0 / 2.2), kImageDecodeRGBA32, 4);
    ASSERT_TRUE(plain.ok && corrected.ok);
    // Pixel 4 of the one-row ramp has level 4, and its red byte is at offset 4 * 4 = 16.
    EXPECT_EQ(plain.pixels[4 * 4], 4);
    EXPECT_NE(corrected.pixels[4 * 4], plain.pixels[4 * 4]);
    EXPECT_EQ(plain.pixels[3], 255);

    std::vector<uint8_t> rgba = {10, 20, 30, 40};
    std::vector<uint8_t> file = Encode(true, rgba, 1, 1, 4);
    // For BGRA the first byte is the blue value 30, while alpha, 40, stays last. The three-byte
    // format is refused by the PNG decoder.
    Decoded bgra = Decode<PngDecoder>(file, kImageDecodeBGRA32, 4);
    EXPECT_EQ(bgra.pixels[0], 30);
    EXPECT_EQ(bgra.pixels[3], 40);
    EXPECT_FALSE((Decode<PngDecoder>(file, kImageDecodeRGB24, 3).ok));
}

TEST(PngDecoding, BadInputFailsWithoutWriting)
{
    std::vector<uint8_t> good = MakePng(64, 64, PNG_COLOR_TYPE_RGB, 8, false);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t maxSide;
    } const cases[] = {
        {"empty", {}, ImageDecoder::kDefaultMaxSide},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, ImageDecoder::kDefaultMaxSide},
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
         ImageDecoder::kDefaultMaxSide},
        {"larger than the device allows", good, 32},
    };
    for (const Case& c : cases)
    {
        Decoded d = Decode<PngDecoder>(c.bytes, kImageDecodeARGB32, 4, true, c.maxSide);
        EXPECT_FALSE(d.ok) << c.what;
        // DecodeByRows takes no size limit, so under the default one this undamaged file would
        // decode and the check below would not hold.
        if (c.maxSide != ImageDecoder::kDefaultMaxSide)
            continue;
        // Row by row too, after the rows before the damage came.
        bool interlaced = false;
        EXPECT_FALSE(DecodeByRows(c.bytes, kImageDecodeARGB32, interlaced).ok) << c.what;
    }
    // A format the decoder does not write fails before any row.
    bool interlaced = false;
    Decoded rgb = DecodeByRows(good, kImageDecodeRGB24, interlaced);
    EXPECT_FALSE(rgb.ok);
    EXPECT_TRUE(rgb.pixels.empty());
    // A header declaring 1,000,000 x 1,000,000 is refused before any pixel memory exists.
    std::vector<uint8_t> huge = MakePng(1, 1, PNG_COLOR_TYPE_RGB, 8, false);
    // 1,000,000 is 0x000F4240, high byte first. The width lies at offset 16, after the 8-byte
    // signature, the 4-byte chunk length and the 4-byte chunk name, and the height follows at 20.
    const uint8_t side[4] = {0x00, 0x0F, 0x42, 0x40};
    std::memcpy(huge.data() + 16, side, 4);
    std::memcpy(huge.data() + 20, side, 4);
    Decoded d = Decode<PngDecoder>(huge, kImageDecodeARGB32, 4);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.width, 0u);
}

// A PNG cut short fails the read with libpng's own message on the error stream.
TEST(PngDecoding, ACutPngFailsWithLibpngsReadErrorMessage)
{
    const std::vector<uint8_t> good = MakePng(64, 64, PNG_COLOR_TYPE_RGB, 8, false);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    // Capture starts once the test PNG is built and ends right after the decode, so the text holds
    // only what the decode printed.
    testing::internal::CaptureStderr();
    const Decoded d = Decode<PngDecoder>(cut, kImageDecodeARGB32, 4);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(d.ok);
    EXPECT_NE(printed.find("libpng error: Read Error"), std::string::npos) << printed;
}

TEST(ImageEncoding, PngRoundTripsExactlyBottomRowFirst)
{
    for (int channels : {3, 4})
    {
        const uint32_t w = 37, h = 19;
        std::vector<uint8_t> pixels(size_t(w) * h * channels);
        // The i / 5 term shifts the pattern along, so neighbouring pixels and rows differ and a
        // swapped channel or misplaced row would show.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + i / 5);
        std::vector<uint8_t> file = Encode(true, pixels, w, h, channels);
        ASSERT_GT(file.size(), 8u);
        // Offset 25 is 16 bytes up to the width, 8 for both sides and 1 for the bit depth. Type 6
        // is RGBA and 2 is RGB.
        EXPECT_EQ(file[25], channels == 4 ? 6 : 2); // colour type in the header
        Decoded d = Decode<PngDecoder>(file, kImageDecodeRGBA32, 4);
        ASSERT_TRUE(d.ok);
        for (uint32_t y = 0; y < h; ++y)
        {
            for (uint32_t x = 0; x < w; ++x)
            {
                // Both sides use the same y: the writer and the flipped decode each turn the rows
                // over, so the order cancels out. The source steps by its own channel count and
                // the decoded side by 4, with alpha filled as 255 when the source has none.
                const uint8_t* in = pixels.data() + (size_t(y) * w + x) * channels;
                const uint8_t* out = d.pixels.data() + (size_t(y) * w + x) * 4;
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(in[k], out[k]);
                ASSERT_EQ(out[3], channels == 4 ? in[3] : 255);
            }
        }
    }
}

// The writer keeps libpng's own choice of row filters at zlib level 1: its bytes are those of
// libpng left at its defaults, rows written last to first.
TEST(ImageEncoding, PngIsLibpngsOwnAtLevelOneWithItsDefaultFilters)
{
    const uint32_t w = 64, h = 64;
    const int channels = 4;
    // Columns repeat down the image in bands, so rows differ in which filter suits them.
    std::vector<uint8_t> pixels(size_t(w) * h * channels);
    // The product binds tighter than the XOR, so rows 0 to 7 are XOR-ed with 0, rows 8 to 15 with
    // 29, and so on. Rows inside a band are identical, and only the first row of a new band
    // differs from the one before.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(size_t(y) * w + x) * channels + c] = uint8_t((x * 37 + c * 11) ^ (y / 8) * 29);

    // The reference is built during the test and not stored, so it follows whichever libpng and
    // zlib the test is linked with.
    std::vector<uint8_t> reference;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        FAIL() << "reference PNG writer failed";
    }
    png_set_write_fn(
        png, &reference,
        [](png_structp p, png_bytep data, size_t n)
        {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    // Only the level is set; no filter call is made, which leaves the choice of row filters to
    // libpng.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row 0 in memory is the bottom of the picture and PNG stores the top first, so row 63 is
    // written first.
    for (uint32_t y = 0; y < h; ++y)
        png_write_row(png, pixels.data() + size_t(h - 1 - y) * w * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    // Compares whole files, so an added chunk or another filter or level in the writer fails this
    // even if the pixels still decode the same.
    EXPECT_EQ(Encode(true, pixels, w, h, channels), reference);
}

// A picture libpng refuses fails the write, with libpng's own message on the error stream.
TEST(ImageEncoding, APngLibpngRefusesFailsWithItsOwnMessage)
{
    // Holds four full rows of 16 bytes, matching the stride and height passed below, so the zero
    // width is the only thing to refuse.
    const std::vector<uint8_t> pixels(16 * 4, 0x80);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePngToCallback(pixels.data(), 0, 4, 16, 4, &out, AppendToByteArray));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("libpng error"), std::string::npos) << printed;
}

// JPEG loses detail, so the decoded size is compared but not the pixels.
TEST(ImageEncoding, JpegHonoursQualityAndDecodesAsRGB)
{
    const uint32_t w = 64, h = 48;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    // Neighbouring bytes jump widely, which gives the image plenty of fine detail for quality 10
    // to drop and makes the gap in file size clear.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 31) ^ (i / 97));
    std::vector<uint8_t> low = Encode(false, pixels, w, h, 3, 10);
    std::vector<uint8_t> high = Encode(false, pixels, w, h, 3, 100);
    ASSERT_FALSE(low.empty());
    EXPECT_LT(low.size(), high.size());
    Decoded d = Decode<JpegDecoder>(high, kImageDecodeRGB24, 3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);

    // Cut in the middle: the source ends the stream, the image decodes partly.
    std::vector<uint8_t> cut(high.begin(), high.begin() + high.size() / 2);
    // Unlike a cut PNG, a cut JPEG counts as decoded. The next two do fail: 64 x 48 is over the
    // limit of 32, and a start marker followed by 0x00 holds no header.
    EXPECT_TRUE((Decode<JpegDecoder>(cut, kImageDecodeRGB24, 3).ok));
    EXPECT_FALSE((Decode<JpegDecoder>(high, kImageDecodeRGB24, 3, true, 32).ok));
    EXPECT_FALSE((Decode<JpegDecoder>(std::vector<uint8_t>{0xFF, 0xD8, 0x00}, kImageDecodeRGB24, 3).ok));
    // A library error while encoding (a zero-size image) is a failure, not an exit.
    dynamic_array<uint8_t> out(kMemTempAlloc);
    // The pixel pointer is valid in both calls, so the failure comes from the zero size alone.
    EXPECT_FALSE(WriteJpegToCallback(pixels.data(), 0, 0, 0, 75, &out, AppendToByteArray));
    EXPECT_FALSE(WritePngToCallback(pixels.data(), 0, 0, 0, 3, &out, AppendToByteArray));
}
