/*
 * Checks loading and encoding by round trips through real PNG and JPEG bytes. The fixture builds
 * textures from a computed pixel pattern, encodes them, loads the bytes into another texture and
 * compares size, format and memory. PNG results are compared pixel by pixel, while for JPEG, which
 * is lossy, the tests look at size, format and selected rows. Failures are recognised by the error
 * image left in the texture or by the captured log entry. The log collector writes to a global
 * list, so that list is cleared before each encoding.
 */
#include "Modules/ImageConversion/ImageConversion.h"

#include "Modules/ImageConversion/ImageEncoder.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class ImageConversionTest : public TextureTest
{
  protected:
    // w x h pixels with distinct values in every channel, alpha varying too.
    static std::vector<ColorRGBA32> Pattern(int w, int h)
    {
        // The width is widened before the multiplication, so the product is computed as size_t.
        std::vector<ColorRGBA32> colors(size_t(w) * h);
        // The casts wrap modulo 256. Pixel 1 is (13, 10, 250, 30), and pixel 20 has red 260 - 256
        // = 4.
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = ColorRGBA32(uint8_t(i * 13), uint8_t(i * 7 + 3), uint8_t(255 - i * 5), uint8_t(i * 29 + 1));
        return colors;
    }

    // The pattern is stored in the given format, which may drop channels or precision. Tests that
    // compare pixels therefore read the source back with Pixels and do not compare against
    // Pattern.
    Texture2D* PatternTexture(int w, int h, TextureFormat format)
    {
        Texture2D* texture = NewTexture2D(w, h, format);
        std::vector<ColorRGBA32> colors = Pattern(w, h);
        texture->SetAllPixels32(0, colors.data(), colors.size());
        return texture;
    }

    // Level 0 as RGBA whatever the stored format, which makes textures of different formats
    // comparable.
    static std::vector<ColorRGBA32> Pixels(const Texture2D& texture)
    {
        std::vector<ColorRGBA32> out(size_t(texture.GetDataWidth()) * texture.GetDataHeight());
        EXPECT_TRUE(texture.GetPixels32(0, out.data(), out.size()));
        return out;
    }

    // A failed encoding is recorded but does not stop the calling test, which then goes on with
    // whatever bytes came out. The quality has no effect on PNG.
    static std::vector<uint8_t> Encode(Texture2D& texture, TextureEncodeFormat format, int quality = 75)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        EXPECT_TRUE(EncodeTo(texture, out, format, quality));
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    // The bytes of level 0 as they lie in memory: the format's own channel order, first memory row
    // first, any row padding included. Gives an empty vector when the texture has no CPU data.
    static std::vector<uint8_t> RawPixels(const Texture2D& texture)
    {
        ImageReference view;
        const SharedTextureData* data = texture.GetSharedTextureData();
        if (data == nullptr || !data->GetImageReference(view, 0, 0))
            return {};
        return std::vector<uint8_t>(view.GetImageData(), view.GetImageData() + view.GetRowBytes() * view.GetHeight());
    }

    // Needs the CPU copy, since RawPixels would otherwise return nothing and the comparison would
    // fail.
    void ExpectErrorImage(Texture2D& texture, const char* what)
    {
        EXPECT_EQ(texture.GetDataWidth(), 8) << what;
        EXPECT_EQ(texture.GetDataHeight(), 8) << what;
        EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGB24) << what;
        // 192 is the size of the image: 8 x 8 pixels of 3 bytes.
        EXPECT_EQ(RawPixels(texture), std::vector<uint8_t>(kErrorImageRGB24, kErrorImageRGB24 + 192)) << what;
    }
};

TEST_F(ImageConversionTest, PngLoadsAsARGBUprightWithItsAlpha)
{
    // A 3 x 2 RGBA image whose bottom memory row is written last into the file.
    const uint8_t rgba[] = {
        10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120, // memory row 0 (bottom)
        130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 0,   // memory row 1 (top)
    };
    dynamic_array<uint8_t> file(kMemTempAlloc);
    // 12 is the row size, 3 pixels of 4 bytes, and 4 is the channel count.
    ASSERT_TRUE(WritePngToCallback(rgba, 3, 2, 12, 4, &file, AppendToByteArray));
    // Starts with another size and another format, so the load has to change both.
    Texture2D* texture = NewTexture2D(5, 5, kTexFormatRGBA32);
    ASSERT_TRUE(LoadImageAndUpload(*texture, file.data(), file.size(), 0, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    const std::vector<uint8_t> argb = RawPixels(*texture);
    // 3 x 2 pixels of 4 bytes. Asserted, because the loop below indexes up to byte 23.
    ASSERT_EQ(argb.size(), 24u);
    // RGBA 10, 20, 30, 40 must come back as ARGB 40, 10, 20, 30. The last pixel has alpha 0 but
    // colour 210, 220, 230, which shows that colour under full transparency is kept.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(argb[i * 4 + 0], rgba[i * 4 + 3]) << i;
        EXPECT_EQ(argb[i * 4 + 1], rgba[i * 4 + 0]) << i;
        EXPECT_EQ(argb[i * 4 + 3], rgba[i * 4 + 2]) << i;
    }
    EXPECT_TRUE(texture->IsReadable());

    // Without an alpha channel the alpha is opaque.
    const uint8_t rgb[] = {1, 2, 3};
    // The write callback appends, so the first file has to go before the second is written.
    file.clear();
    ASSERT_TRUE(WritePngToCallback(rgb, 1, 1, 3, 3, &file, AppendToByteArray));
    ASSERT_TRUE(LoadImageAndUpload(*texture, file.data(), file.size(), 0, false));
    EXPECT_EQ(RawPixels(*texture), (std::vector<uint8_t>{255, 1, 2, 3}));
}

TEST_F(ImageConversionTest, JpegLoadsAsRGBAtTheImageSize)
{
    Texture2D* source = PatternTexture(24, 16, kTexFormatRGB24);
    const std::vector<uint8_t> file = Encode(*source, kTextureEncodeJPG, 100);
    // The target begins as a tiny ARGB32 texture, so the size and the RGB24 format asserted below
    // must come from the JPEG.
    Texture2D* texture = NewTexture2D(2, 2, kTexFormatARGB32);
    ASSERT_TRUE(LoadImageAndUpload(*texture, file.data(), file.size(), 0, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(texture->GetDataWidth(), 24);
    EXPECT_EQ(texture->GetDataHeight(), 16);
}

TEST_F(ImageConversionTest, ACutJpegDecodesAsFarAsItsDataGoes)
{
    // The source ends a short stream with an end-of-image code: the image keeps its size and its
    // top rows, where a cut PNG becomes the error image.
    Texture2D* source = PatternTexture(64, 64, kTexFormatRGB24);
    const std::vector<uint8_t> file = Encode(*source, kTextureEncodeJPG, 100);
    // Two thirds of the file keeps the header and the first rows but loses the end of the pixel
    // data.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + long(file.size() * 2 / 3));
    Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(LoadImageAndUpload(*texture, cut.data(), cut.size(), 0, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(texture->GetDataWidth(), 64);
    EXPECT_EQ(texture->GetDataHeight(), 64);
    // The whole file decoded the same way serves as the reference, because JPEG loss rules out
    // comparing with the source pixels.
    Texture2D* whole = NewTexture2D(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(LoadImageAndUpload(*whole, file.data(), file.size(), 0, false));
    // The file's first row is the last memory row: decoded alike from both.
    const std::vector<uint8_t> part = RawPixels(*texture), all = RawPixels(*whole);
    ASSERT_EQ(part.size(), all.size());
    // 64 RGB24 pixels take 192 bytes. The last 192 bytes are the file's top row, and the first 192
    // its bottom row.
    const size_t row = 64 * 3;
    EXPECT_TRUE(std::equal(part.end() - long(row), part.end(), all.end() - long(row)));
    // The bottom row must differ, otherwise the cut would not have reached the pixel data and the
    // test would prove nothing.
    EXPECT_FALSE(std::equal(part.begin(), part.begin() + long(row), all.begin())) << "the cut rows are not decoded";
}

TEST_F(ImageConversionTest, UndecodableBytesGiveTheErrorImageAndAFailure)
{
    Texture2D* source = PatternTexture(32, 32, kTexFormatRGBA32);
    const std::vector<uint8_t> png = Encode(*source, kTextureEncodePNG);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The device limit in force for the case. In the last one a valid 32 x 32 PNG meets a
        // limit of 16 and has to be refused for its size alone.
        int maxTextureSize;
    } const cases[] = {
        {"no bytes", {}, 16384},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0}, 16384},
        {"a PNG cut in the middle", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() / 2)), 16384},
        {"a PNG signature and nothing else", std::vector<uint8_t>(png.begin(), png.begin() + 8), 16384},
        {"a JPEG start and nothing else", {0xFF, 0xD8}, 16384},
        {"a PNG larger than the device's textures", png, 16},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxTextureSize;
        // A fresh texture for each case, so an error image left by the case before cannot satisfy
        // the check.
        Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
        EXPECT_FALSE(LoadImageAndUpload(*texture, c.bytes.data(), c.bytes.size(), 0, false)) << c.what;
        ExpectErrorImage(*texture, c.what);
    }
    Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
    // Clears earlier uploads from the record, so the count of 1 below belongs to the next load.
    device->ClearLog();
    // A null pointer with a size of 100 must count as no data and not be read.
    EXPECT_FALSE(LoadImageAndUpload(*texture, nullptr, 100, 0, false));
    ExpectErrorImage(*texture, "null data");
    // The error image is on the device, so what failed to load shows as such.
    EXPECT_EQ(CountRecorded("UploadTexture2D"), 1);
    // Starts as true, so the false expected below must have been written by the call. The call
    // itself returns true, because the texture holds an error image that can be uploaded.
    bool decoded = true;
    EXPECT_TRUE(LoadImageIntoTexture(*texture, nullptr, 0, 0, false, &decoded));
    EXPECT_FALSE(decoded);
}

TEST_F(ImageConversionTest, LoadingKeepsOrRebuildsTheMipChain)
{
    Texture2D* source = PatternTexture(16, 8, kTexFormatRGBA32);
    const std::vector<uint8_t> png = Encode(*source, kTextureEncodePNG);

    Texture2D* withMips = NewTexture2D(4, 4, kTexFormatRGBA32, kTextureCreationMipChain);
    ASSERT_TRUE(LoadImageAndUpload(*withMips, png.data(), png.size(), 0, false));
    // 16 x 8 halves to 8 x 4, 4 x 2, 2 x 1 and 1 x 1, five levels with the first. The 4 x 4
    // texture had three, so the chain has been resized with the image.
    EXPECT_EQ(withMips->GetMipmapCount(), 5);
    EXPECT_EQ(withMips->GetDataWidth(), 16);
    // The smallest level is built from the new pixels, not left as the fill value.
    ColorRGBA32 last;
    // Reads the single pixel of level 4, the last of the five.
    ASSERT_TRUE(withMips->GetPixels32(0, 0, 1, 1, 4, &last, 0));
    EXPECT_NE(last.r, 205);

    // Same size and format: the texture is not re-created.
    Texture2D* same = NewTexture2D(16, 8, kTexFormatARGB32);
    const SharedTextureData* before = same->GetSharedTextureData();
    ASSERT_TRUE(LoadImageIntoTexture(*same, png.data(), png.size(), 0, false));
    // The same pointer means that the pixel storage was written in place.
    EXPECT_EQ(same->GetSharedTextureData(), before);
    EXPECT_EQ(same->GetMipmapCount(), 1);
}

TEST_F(ImageConversionTest, NonReadableLoadDropsTheCPUCopyAfterUpload)
{
    Texture2D* source = PatternTexture(4, 4, kTexFormatRGBA32);
    const std::vector<uint8_t> png = Encode(*source, kTextureEncodePNG);
    Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
    // The last argument asks for the CPU copy to be released. The load still has to report true,
    // since the pixels were decoded and uploaded first.
    ASSERT_TRUE(LoadImageAndUpload(*texture, png.data(), png.size(), 0, true));
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_TRUE(texture->IsMadeUnreadable());
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
}

TEST_F(ImageConversionTest, PngOfATextureDecodesBackToTheSamePixels)
{
    // Covers formats with and without alpha, with other channel orders, with a single channel, and
    // with 16-bit and float channels.
    const TextureFormat formats[] = {kTexFormatRGBA32, kTexFormatRGB24,  kTexFormatAlpha8,   kTexFormatR16,
                                     kTexFormatARGB32, kTexFormatBGRA32, kTexFormatRGBAFloat};
    for (TextureFormat format : formats)
    {
        Texture2D* source = PatternTexture(7, 5, format);
        const std::vector<uint8_t> png = Encode(*source, kTextureEncodePNG);
        // Makes sure that byte 25 exists before it is read.
        ASSERT_GT(png.size(), 26u) << format;
        // Colour type 6 (RGBA) exactly for the formats with alpha.
        EXPECT_EQ(png[25], HasAlphaTextureFormat(format) ? 6 : 2) << format;
        Texture2D* loaded = NewTexture2D();
        ASSERT_TRUE(LoadImageAndUpload(*loaded, png.data(), png.size(), 0, false)) << format;
        EXPECT_EQ(loaded->GetTextureFormat(), kTexFormatARGB32) << format;
        // The expected values come from the source texture and not from the pattern, so what the
        // format itself lost does not count as an encoding error.
        const std::vector<ColorRGBA32> expected = Pixels(*source), actual = Pixels(*loaded);
        ASSERT_EQ(actual.size(), expected.size()) << format;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(actual[i].r, expected[i].r) << format << " pixel " << i;
            EXPECT_EQ(actual[i].g, expected[i].g) << format << " pixel " << i;
            EXPECT_EQ(actual[i].b, expected[i].b) << format << " pixel " << i;
            // A source without alpha is written as RGB, and the load then fills in 255.
            EXPECT_EQ(actual[i].a, HasAlphaTextureFormat(format) ? expected[i].a : 255) << format << " pixel " << i;
        }
    }
}

TEST_F(ImageConversionTest, JpegQualityAndDroppedAlpha)
{
    // The source has varying alpha, yet the JPEG made from it must load as RGB24.
    Texture2D* source = PatternTexture(64, 64, kTexFormatRGBA32);
    const std::vector<uint8_t> low = Encode(*source, kTextureEncodeJPG, 5);
    const std::vector<uint8_t> high = Encode(*source, kTextureEncodeJPG, 100);
    // The same pixels at quality 5 must take fewer bytes than at 100, which shows that the quality
    // reaches the encoder.
    EXPECT_LT(low.size(), high.size());
    Texture2D* loaded = NewTexture2D();
    ASSERT_TRUE(LoadImageAndUpload(*loaded, high.data(), high.size(), 0, false));
    EXPECT_EQ(loaded->GetTextureFormat(), kTexFormatRGB24);
}

namespace
{
    // A copy of the logged fields, with the texts held as strings so that they can be checked
    // after the callback has returned.
    struct EncodeLogEntry
    {
        std::string message;
        std::string file;
        int line;
        int mode;
        int instanceID;
    };
    // The log callback is a plain function without a user pointer, so its entries are collected in
    // a global.
    std::vector<EncodeLogEntry> g_EncodeLog;
    void CollectEncodeLog(const LogEntry& entry, LogType, bool)
    {
        g_EncodeLog.push_back({entry.message, entry.file, entry.line, entry.mode, entry.instanceID});
    }
} // namespace

TEST_F(ImageConversionTest, EncodingRefusalsLeaveTheOutputEmpty)
{
    Texture2D* compressed = NewTexture2D(4, 4, kTexFormatDXT1);
    Texture2D* crunched = NewTexture2D(4, 4, kTexFormatETC2_RGBA8Crunched);
    // Created without a size or format, as the case of a texture with no pixels to encode.
    Texture2D* noData = NewTexture2D();
    const char* compressedMessage =
        "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.";
    struct Case
    {
        const char* what;
        Texture2D* texture;
        const char* message;
        // The line number expected in the log entry. It is the same for PNG and JPG, since both
        // formats run through the one table.
        int line;
    } const cases[] = {
        {"compressed", compressed, compressedMessage, 34},
        {"crunched", crunched, compressedMessage, 34},
        {"no pixels", noData, "Unable to retrieve image reference", 40},
    };
    // Collects for the rest of the test and is removed when the scope ends.
    ScopedLogCallback collect(&CollectEncodeLog);
    for (const Case& c : cases)
    {
        for (TextureEncodeFormat format : {kTextureEncodePNG, kTextureEncodeJPG})
        {
            g_EncodeLog.clear();
            dynamic_array<uint8_t> out(kMemTempAlloc);
            EXPECT_FALSE(EncodeTo(*c.texture, out, format, 75)) << c.what;
            EXPECT_TRUE(out.empty()) << c.what;
            // Exactly one entry for each refusal. Asserted, because the checks below read entry 0.
            ASSERT_EQ(g_EncodeLog.size(), 1u) << c.what;
            EXPECT_EQ(g_EncodeLog[0].message, c.message) << c.what;
            EXPECT_EQ(g_EncodeLog[0].file, "Modules/ImageConversion/Texture2D_EncodeTo") << c.what;
            EXPECT_EQ(g_EncodeLog[0].line, c.line) << c.what;
            EXPECT_EQ(g_EncodeLog[0].mode, kLogMessageFlagError) << c.what;
            // The entry must name the texture that was refused, so the log can point at the
            // object.
            EXPECT_EQ(g_EncodeLog[0].instanceID, c.texture->GetInstanceID()) << c.what;
        }
    }
}

TEST_F(ImageConversionTest, SaveImageAsPNGFileWritesTheEncodedBytes)
{
    Texture2D* source = PatternTexture(9, 3, kTexFormatRGB24);
    const std::vector<uint8_t> png = Encode(*source, kTextureEncodePNG);
    ImageReference view;
    // The view refers to the pixels of the source texture, which must stay alive while it is used.
    ASSERT_TRUE(source->GetSharedTextureData()->GetImageReference(view, 0, 0));
    CreateFileSystem();
    testsupport::TemporaryFolder folder{"image"};
    const std::string path = folder.Path() + "/frame.png";
    EXPECT_TRUE(SaveImageAsPNGFile(view, path.c_str()));
    // The 16 spare bytes let a file that is too long show up: the vector is then cut to the count
    // read, and both length and content are compared.
    std::vector<uint8_t> written(png.size() + 16);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    written.resize(std::fread(written.data(), 1, written.size(), f));
    std::fclose(f);
    EXPECT_EQ(written, png);
    // The folder "missing" does not exist, so the save has to report failure.
    EXPECT_FALSE(SaveImageAsPNGFile(view, (folder.Path() + "/missing/frame.png").c_str()));
}
