#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"
#include "platform/texcodecs/ASTCCodec.h"
#include "platform/texcodecs/CrunchKit.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // How a format keeps each channel: 0 absent (reads 1), n bits, or -16 / -32 for half
    // and single floats.
    struct FormatChannels
    {
        TextureFormat format;
        int bits[4];
    };

    const FormatChannels kRoundTripFormats[] = {
        {kTexFormatRGBA32, {8, 8, 8, 8}},           {kTexFormatRGB24, {8, 8, 8, 0}},
        {kTexFormatAlpha8, {0, 0, 0, 8}},           {kTexFormatRGBA4444, {4, 4, 4, 4}},
        {kTexFormatRGB565, {5, 6, 5, 0}},           {kTexFormatRFloat, {-32, 0, 0, 0}},
        {kTexFormatRGBAHalf, {-16, -16, -16, -16}},
    };

    // RGBA4444 is written in bulk but read back only pixel by pixel.
    bool ReadsInBulk(TextureFormat format)
    {
        return format != kTexFormatRGBA4444;
    }

    // A value each channel stores exactly.
    float Representable(int bits, int i)
    {
        if (bits == -32)
            return 0.1f * float(i) - 3.0f;
        if (bits == -16)
            return 0.25f * float(i % 64) - 4.0f;
        const int top = (1 << bits) - 1;
        return float(i % (top + 1)) / float(top);
    }

    std::vector<ColorRGBAf> Pattern(const FormatChannels& f, int count)
    {
        std::vector<ColorRGBAf> colors(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                colors[size_t(i)][k] = f.bits[k] == 0 ? 0.5f : Representable(f.bits[k], i * 7 + k * 3);
        return colors;
    }
} // namespace

TEST_F(TextureTest, TheSRGBFormIsTakenOnlyInALinearProject)
{
    Object* previous = GetManagerFromContext(kPlayerSettings);
    struct Case
    {
        const char* name;
        bool settings;
        int colorSpace;
        bool sRGB;
        GraphicsFormat expected;
    };
    const Case cases[] = {
        {"no player settings", false, 0, true, kFormatRGBA8_UNorm},
        {"gamma project", true, 0, true, kFormatRGBA8_UNorm},
        {"linear project", true, 1, true, kFormatRGBA8_SRGB},
        {"linear data asked for", true, 1, false, kFormatRGBA8_UNorm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayerSettings* settings = c.settings ? Object::Produce<PlayerSettings>() : nullptr;
        if (settings != nullptr)
            settings->m_ActiveColorSpace = c.colorSpace;
        SetManagerInContext(kPlayerSettings, settings);
        EXPECT_EQ(c.expected, GetGraphicsFormat(kTexFormatRGBA32, c.sRGB));
        SetManagerInContext(kPlayerSettings, previous);
        if (settings != nullptr)
            Object::DestroyAndFree(settings);
    }
}

TEST_F(TextureTest, SetPixelsApplyGetPixelsRoundTripsInEveryPixelFormat)
{
    for (const FormatChannels& f : kRoundTripFormats)
    {
        Texture2D* texture = NewTexture2D(5, 3, f.format);
        const std::vector<ColorRGBAf> colors = Pattern(f, 15);
        texture->SetPixels(0, 0, 5, 3, colors.data(), colors.size(), 0, 0);
        device->ClearLog();
        texture->Apply(false, false);
        EXPECT_EQ(1, CountRecorded("UploadTexture2D")) << f.format;
        std::vector<ColorRGBAf> read(15);
        if (ReadsInBulk(f.format))
        {
            ASSERT_TRUE(texture->GetPixels(0, 0, 5, 3, 0, read.data(), 0)) << f.format;
        }
        else
        {
            log.Clear();
            EXPECT_FALSE(texture->GetPixels(0, 0, 5, 3, 0, read.data(), 0)) << f.format;
            EXPECT_EQ(1, log.Count("Unsupported TextureFormat(13) for GetPixel operations."));
            log.Clear();
            for (int i = 0; i < 15; ++i)
                read[size_t(i)] = texture->GetPixel(0, i % 5, i / 5);
        }
        for (int i = 0; i < 15; ++i)
            for (int k = 0; k < 4; ++k)
            {
                const float expected = f.bits[k] == 0 ? 1.0f : colors[size_t(i)][k];
                EXPECT_FLOAT_EQ(expected, read[size_t(i)][k]) << "format " << f.format << " pixel " << i << " ch " << k;
            }
        // A single pixel reads the same.
        const ColorRGBAf one = texture->GetPixel(0, 2, 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(read[7][k], one[k]) << f.format;
    }
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

TEST_F(TextureTest, SetPixels32ApplyGetPixels32RoundTrip)
{
    Texture2D* texture = NewTexture2D(7, 3, kTexFormatRGBA32);
    std::vector<ColorRGBA32> colors(21);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 11));
    texture->SetAllPixels32(0, colors.data(), colors.size());
    texture->Apply(false, false);
    std::vector<ColorRGBA32> read(21);
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), read.size()));
    EXPECT_EQ(0, std::memcmp(colors.data(), read.data(), read.size() * 4));
    // One colour too many is refused and writes nothing.
    std::vector<ColorRGBA32> tooMany(22, ColorRGBA32(1, 2, 3, 4));
    texture->SetAllPixels32(0, tooMany.data(), tooMany.size());
    EXPECT_EQ(1, log.Count("SetPixels32 called with invalid number of pixels in the array"));
    ASSERT_TRUE(texture->GetPixels32(0, read.data(), read.size()));
    EXPECT_EQ(0, std::memcmp(colors.data(), read.data(), read.size() * 4));
    // A buffer too short for the mip names its length and the needed size.
    EXPECT_FALSE(texture->GetPixels32(0, read.data(), 20));
    EXPECT_EQ(1, log.Count("insufficent pixel buffer size (20), must be at least 7 x 3"));
}

TEST_F(TextureTest, SetPixels32WritesEveryEightBitFormatAndRefusesTheOthers)
{
    // What GetPixels32 gives back of (10, 20, 30, 40) per format: channels a format does not
    // keep read as the blitter fills them; a refused format keeps its 205 fill.
    struct Case
    {
        TextureFormat format;
        bool usable;
        ColorRGBA32 read;
    } cases[] = {
        {kTexFormatRGBA32, true, ColorRGBA32(10, 20, 30, 40)},
        {kTexFormatBGRA32, true, ColorRGBA32(10, 20, 30, 40)},
        {kTexFormatARGB32, true, ColorRGBA32(10, 20, 30, 40)}, // what a PNG loads as
        {kTexFormatRGB24, true, ColorRGBA32(10, 20, 30, 255)}, // what a JPEG loads as
        {kTexFormatBGR24, true, ColorRGBA32(10, 20, 30, 255)},
        {kTexFormatAlpha8, true, ColorRGBA32(0, 0, 0, 40)},
        {kTexFormatR8, true, ColorRGBA32(10, 255, 255, 255)},
        {kTexFormatRGBA4444, false, {}},
        {kTexFormatRGB565, false, {}},
        {kTexFormatRG16, false, {}},
        {kTexFormatR16, false, {}},
        {kTexFormatRGBAHalf, false, {}},
        {kTexFormatRFloat, false, {}},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        Texture2D* texture = NewTexture2D(3, 2, c.format);
        const std::vector<ColorRGBA32> colors(6, ColorRGBA32(10, 20, 30, 40));
        texture->SetAllPixels32(0, colors.data(), colors.size());
        const ColorRGBA32 block[2] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40)};
        texture->SetPixels32Block(1, 1, 2, 1, block, 0);
        // A zero-sized block writes nothing but still names a refused format.
        texture->SetPixels32Block(0, 0, 0, 0, block, 0);
        EXPECT_EQ(c.usable ? 0 : 3, log.Count("SetPixels32 can only be called on a RGBA32 or BGRA32 texture"))
            << "format " << c.format;
        if (!c.usable)
            continue;
        EXPECT_TRUE(log.Messages().empty()) << "format " << c.format << ": " << log.Messages()[0];
        std::vector<ColorRGBA32> read(6);
        ASSERT_TRUE(texture->GetPixels32(0, read.data(), read.size())) << "format " << c.format;
        for (size_t i = 0; i < read.size(); ++i)
        {
            EXPECT_EQ(c.read.r, read[i].r) << "format " << c.format << " pixel " << i;
            EXPECT_EQ(c.read.g, read[i].g) << "format " << c.format << " pixel " << i;
            EXPECT_EQ(c.read.b, read[i].b) << "format " << c.format << " pixel " << i;
            EXPECT_EQ(c.read.a, read[i].a) << "format " << c.format << " pixel " << i;
        }
    }
}

TEST_F(TextureTest, CompressedReadsGoThroughTheDecoderAndARefusalIsLoggedOnce)
{
    const char* refusal = "Unsupported TextureFormat(%d) for GetPixel operations.";
    auto message = [&](int format)
    {
        char text[96];
        std::snprintf(text, sizeof(text), refusal, format);
        return std::string(text);
    };
    // A whole mip: never smaller than one 4x4 block, so mips 2 and 3 of 16x16 need 16 colours.
    Texture2D* dxt = NewTexture2D(16, 16, kTexFormatDXT1, kTextureCreationMipChain);
    std::vector<ColorRGBA32> read(16);
    EXPECT_FALSE(dxt->GetPixels32(2, read.data(), 15));
    EXPECT_EQ(1, log.Count("insufficent pixel buffer size (15), must be at least 4 x 4"));
    EXPECT_FALSE(dxt->GetPixels32(3, read.data(), 15));
    EXPECT_EQ(2, log.Count("must be at least 4 x 4"));
    EXPECT_FALSE(dxt->GetPixels32(9, read.data(), 16)) << "no such mip";
    // DXT has no software decoder: refused, and said once however often it is asked.
    EXPECT_FALSE(dxt->GetPixels32(2, read.data(), 16));
    EXPECT_FALSE(dxt->GetPixels32(0, read.data(), 16 * 16));
    EXPECT_EQ(1, log.Count(message(kTexFormatDXT1)));
}

// ETC blocks decode for every reader: whole mips (a 6 x 6 image through a scratch rounded up
// to whole blocks), rectangles and single pixels, with no refusal logged.
TEST_F(TextureTest, ETCReadsDecodeTheBlocksPixels)
{
    // Flat individual-mode blocks: base nibble n in every channel plus the first modifier, 2.
    auto flat = [](uint8_t r, uint8_t g, uint8_t b)
    { return std::vector<uint8_t>{uint8_t(r << 4 | r), uint8_t(g << 4 | g), uint8_t(b << 4 | b), 0, 0, 0, 0, 0}; };
    // Flat EAC alpha: base a, multiplier 0.
    auto alpha = [](uint8_t a) { return std::vector<uint8_t>{a, 0, 0, 0, 0, 0, 0, 0}; };
    std::vector<uint8_t> rgba8;
    for (const auto& part :
         {alpha(10), flat(1, 0, 0), alpha(20), flat(0, 1, 0), alpha(30), flat(0, 0, 1), alpha(40), flat(1, 1, 1)})
        rgba8.insert(rgba8.end(), part.begin(), part.end());
    std::vector<uint8_t> rgb;
    for (const auto& part : {flat(1, 0, 0), flat(0, 1, 0), flat(0, 0, 1), flat(1, 1, 1)})
        rgb.insert(rgb.end(), part.begin(), part.end());
    const ColorRGBA32 blockColors[2][4] = {{{19, 2, 2, 10}, {2, 19, 2, 20}, {2, 2, 19, 30}, {19, 19, 19, 40}},
                                           {{19, 2, 2, 255}, {2, 19, 2, 255}, {2, 2, 19, 255}, {19, 19, 19, 255}}};
    struct Case
    {
        TextureFormat format;
        int size;
        const std::vector<uint8_t>* blocks;
        const ColorRGBA32* colors;
    };
    const Case cases[] = {{kTexFormatETC2_RGBA8, 8, &rgba8, blockColors[0]},
                          {kTexFormatETC2_RGB, 6, &rgb, blockColors[1]}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        Texture2D* texture = NewTexture2D(c.size, c.size, c.format);
        ASSERT_TRUE(texture->LoadRawTextureData(c.blocks->data(), c.blocks->size()));
        auto expected = [&](int x, int y) { return c.colors[(y / 4) * 2 + x / 4]; };
        std::vector<ColorRGBA32> whole(size_t(c.size * c.size));
        ASSERT_TRUE(texture->GetPixels32(0, whole.data(), whole.size()));
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                EXPECT_EQ(expected(x, y), whole[size_t(y * c.size + x)]) << x << ", " << y;
        // A rectangle across the four blocks.
        std::vector<ColorRGBA32> rect(4);
        ASSERT_TRUE(texture->GetPixels32(3, 3, 2, 2, 0, rect.data(), 0));
        EXPECT_EQ(expected(3, 3), rect[0]);
        EXPECT_EQ(expected(4, 3), rect[1]);
        EXPECT_EQ(expected(3, 4), rect[2]);
        EXPECT_EQ(expected(4, 4), rect[3]);
        // Into a CPU image: the mip decoded in whole blocks, its real size copied.
        std::vector<ColorRGBA32> extracted(size_t(c.size * c.size));
        ImageReference image(c.size, c.size, c.size * 4, kTexFormatRGBA32, extracted.data());
        ASSERT_TRUE(texture->GetSharedTextureData()->ExtractImage(image, kBlitCopy, false, 0));
        EXPECT_EQ(whole, extracted);
        const ColorRGBAf pixel = texture->GetPixel(0, 5, 1);
        EXPECT_FLOAT_EQ(expected(5, 1).r / 255.0f, pixel.r);
        EXPECT_FLOAT_EQ(expected(5, 1).a / 255.0f, pixel.a);
        EXPECT_EQ(0, log.Count("Unsupported TextureFormat"));
    }
}

// A crunched stream is read through a decrunched copy of its blocks: ETC2 blocks, which this
// machine decodes, stand in for a decoder's output.
TEST_F(TextureTest, AWholeReadOfCrunchedDataDecodesTheDecrunchedBlocks)
{
    struct EtcKit : texcodecs::CrunchKit
    {
        std::vector<uint8_t> blocks;
        void* BeginUnpacking(const void*, uint32_t) override { return this; }
        bool GetTextureInfo(const void*, uint32_t, texcodecs::CrunchTextureInfo& info) override
        {
            info.width = info.height = 8;
            info.levels = info.faces = 1;
            info.bytesPerBlock = 16;
            info.userData0 = 1;
            info.format = 12; // ETC2 RGBA
            return true;
        }
        bool UnpackLevel(void*, void* const* destinations, uint32_t size, uint32_t, uint32_t level) override
        {
            if (level != 0 || size < blocks.size())
                return false;
            std::memcpy(destinations[0], blocks.data(), blocks.size());
            return true;
        }
        bool EndUnpacking(void*) override { return true; }
    } kit;
    auto flat = [](uint8_t r, uint8_t g, uint8_t b)
    { return std::vector<uint8_t>{uint8_t(r << 4 | r), uint8_t(g << 4 | g), uint8_t(b << 4 | b), 0, 0, 0, 0, 0}; };
    auto alpha = [](uint8_t a) { return std::vector<uint8_t>{a, 0, 0, 0, 0, 0, 0, 0}; };
    for (const auto& part :
         {alpha(10), flat(1, 0, 0), alpha(20), flat(0, 1, 0), alpha(30), flat(0, 0, 1), alpha(40), flat(1, 1, 1)})
        kit.blocks.insert(kit.blocks.end(), part.begin(), part.end());
    const ColorRGBA32 blockColors[4] = {{19, 2, 2, 10}, {2, 19, 2, 20}, {2, 2, 19, 30}, {19, 19, 19, 40}};
    texcodecs::ScopedCrunchKit installed(&kit);

    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatETC2_RGBA8Crunched, 0));
    const std::vector<uint8_t> stream(48, 0x5A);
    ASSERT_TRUE(texture->LoadRawTextureData(stream.data(), stream.size()));
    std::vector<ColorRGBA32> whole(64);
    ASSERT_TRUE(texture->GetPixels32(0, whole.data(), whole.size()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(blockColors[(y / 4) * 2 + x / 4], whole[size_t(y * 8 + x)]) << x << ", " << y;
    EXPECT_EQ(0, log.Count("Unsupported TextureFormat"));
    // The texture keeps its stream.
    EXPECT_EQ(kTexFormatETC2_RGBA8Crunched, texture->GetSharedTextureData()->GetFormat());
    EXPECT_EQ(0x5A, texture->GetSharedTextureData()->GetData()[0]);
}

TEST_F(TextureTest, CreationChecksSidesFormatsAndMipCounts)
{
    Texture2D* texture = NewTexture2D();
    EXPECT_FALSE(texture->InitTexture(16385, 4, kTexFormatRGBA32, 0));
    EXPECT_EQ(1, log.Count("Texture has out of range width / height"));
    EXPECT_TRUE(texture->InitTexture(16384, 1, kTexFormatAlpha8, 0));
    EXPECT_FALSE(texture->InitTexture(4, 4, TextureFormat(54), 0));
    EXPECT_EQ(1, log.Count("Invalid texture format (54) for Texture2D"));

    struct Case
    {
        int w, h;
        uint32_t flags;
        int requested, npot, mips, gpuWidth;
    } cases[] = {
        {256, 256, 1, 20, 2, 1, 256}, // above the full chain (9): one mip
        {256, 256, 1, 0, 2, 9, 256},  // derived: full chain
        {300, 200, 1, 0, 2, 9, 300},  // full NPOT support: chain of 300x200
        {300, 200, 1, 0, 1, 10, 512}, // restricted: rounded to 512x256
        {1, 1, 1, 0, 2, 1, 1},        {3, 5, 1, 0, 2, 3, 3},
        {1023, 1, 1, 0, 2, 10, 1023}, {5, 5, 0, 0, 2, 1, 8}, // DXT5 below: rounded to whole blocks
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npotSupport = c.npot;
        Texture2D* t = NewTexture2D();
        const TextureFormat format = c.gpuWidth == 8 ? kTexFormatDXT5 : kTexFormatRGBA32;
        ASSERT_TRUE(t->InitTexture(c.w, c.h, format, c.flags, 1, c.requested)) << c.w << "x" << c.h;
        EXPECT_EQ(c.mips, t->GetMipmapCount()) << c.w << "x" << c.h << " npot " << c.npot;
        EXPECT_EQ(c.gpuWidth, t->GetGPUWidth()) << c.w << "x" << c.h;
        const SharedTextureData* data = t->GetSharedTextureData();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(CalculateImageMipMapSize(c.w, c.h, format, (c.flags & 1) ? c.mips : 1), data->GetImageSize());
    }
    // A side of 0 stays 0 on the device, even where a chain asks for powers of two.
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* empty = NewTexture2D();
    ASSERT_TRUE(empty->InitTexture(0, 3, kTexFormatRGBA32, kTextureCreationMipChain));
    EXPECT_EQ(0, empty->GetGPUWidth());
    EXPECT_EQ(4, empty->GetGPUHeight());
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* crunched = NewTexture2D();
    ASSERT_TRUE(crunched->InitTexture(8, 8, kTexFormatDXT5, kTextureCreationCrunched));
    EXPECT_EQ(kTexFormatDXT5Crunched, crunched->GetTextureFormat());
}

TEST_F(TextureTest, OversizedAllocationsAreRefusedWithoutWrapping)
{
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* texture = NewTexture2D();
    // 16384^2 RGBA floats with six images do not fit the 32-bit stored image size.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, 0, 6, 1));
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
}

TEST_F(TextureTest, RawDataAndMipRebuildWithoutADataBlockDoNothing)
{
    Texture2D* texture = NewTexture2D();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreationMipChain | kTextureCreationNoCPUData));
    uint8_t bytes[128] = {};
    EXPECT_FALSE(texture->LoadRawTextureData(bytes, sizeof(bytes)));
    texture->RebuildMipMap();
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    EXPECT_TRUE(log.Messages().empty());

    Texture2D* withData = NewTexture2D(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(withData->LoadRawTextureData(bytes, 63));
    for (size_t i = 0; i < 64; ++i)
        bytes[i] = uint8_t(i);
    EXPECT_TRUE(withData->LoadRawTextureData(bytes, 64));
    EXPECT_EQ(0, std::memcmp(bytes, withData->GetSharedTextureData()->GetData(), 64));
}

TEST_F(TextureTest, RebuildMipMapAveragesLevelZero)
{
    Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32, kTextureCreationMipChain);
    ASSERT_EQ(3, texture->GetMipmapCount());
    std::vector<ColorRGBA32> colors(16);
    for (int i = 0; i < 16; ++i)
        colors[size_t(i)] = ColorRGBA32(uint8_t(i * 16), 0, 0, 255);
    texture->SetAllPixels32(0, colors.data(), colors.size());
    texture->Apply(true, false);
    ColorRGBA32 mip1[4];
    ASSERT_TRUE(texture->GetPixels32(1, mip1, 4));
    // Block (0,0) holds 0, 16, 64, 80: average 40.
    EXPECT_EQ(40, mip1[0].r);
    EXPECT_EQ(255, mip1[0].a);
    ColorRGBA32 mip2[1];
    ASSERT_TRUE(texture->GetPixels32(2, mip2, 1));
    EXPECT_EQ(120, mip2[0].r);
}

TEST_F(TextureTest, WritesCopyASharedBlock)
{
    Texture2D* texture = NewTexture2D(2, 2, kTexFormatRGBA32);
    SharedTextureData* held = texture->AcquireSharedTextureData();
    const uint8_t before = held->GetData()[0];
    texture->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
    EXPECT_NE(held, texture->GetSharedTextureData());
    EXPECT_EQ(before, held->GetData()[0]);
    EXPECT_EQ(0, texture->GetSharedTextureData()->GetData()[0]);
    held->Release();
}

TEST_F(TextureTest, PixelAccessRefusalsAreLoggedOncePerTexture)
{
    Texture2D* texture = NewTexture2D(2, 2, kTexFormatRGBA32);
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    texture->SetPixel(0, 1, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(1, log.Count("is not readable, the texture memory can not be accessed from scripts"));

    Texture2D* plain = NewTexture2D(2, 2, kTexFormatRGBA32);
    const ColorRGBAf white = plain->GetPixel(1, 0, 0);
    EXPECT_EQ(1, log.Count("GetPixel called on an undefined image (valid values are 0 - 0"));
    EXPECT_FLOAT_EQ(1.0f, white.r);
    Texture2D* dxt = NewTexture2D(4, 4, kTexFormatDXT5);
    dxt->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(1, log.Count("Unsupported TextureFormat(12) for SetPixel operations."));
}

TEST_F(TextureTest, UploadPadsWhereTheDeviceCannotSampleTheSize)
{
    GetGraphicsCaps().npotSupport = 1;
    Texture2D* texture = NewTexture2D(300, 200, kTexFormatRGBA32, kTextureCreationMipChain);
    device->ClearLog();
    texture->Apply(false, false);
    const std::vector<std::string> uploads = Recorded("UploadTexture2D");
    ASSERT_EQ(2u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("width=512, height=256")) << uploads[0];
    EXPECT_NE(std::string::npos, uploads[1].find("width=512, height=256")) << uploads[1];
    EXPECT_NE(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_FLOAT_EQ(1.0f / 300.0f, texture->GetTexelSize().x);
    EXPECT_FLOAT_EQ(1.0f / 200.0f, texture->GetTexelSize().y);

    GetGraphicsCaps().npotSupport = 2;
    Texture2D* full = NewTexture2D(300, 200, kTexFormatRGBA32, kTextureCreationMipChain);
    device->ClearLog();
    full->Apply(false, false);
    EXPECT_EQ(1, CountRecorded("UploadTexture2D"));
    EXPECT_EQ(full->GetTextureID(), full->GetUnscaledTextureID());
    EXPECT_EQ(full, Texture::FindTextureByID(full->GetTextureID()));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(TextureID()));
}

// Crunched data whose sides are not whole blocks would be padded block by block; the stream
// cannot be decoded here, so it is refused before anything is copied (a padded copy sized
// by the crunched size once took whole blocks past its end).
TEST_F(TextureTest, CrunchedDataThatCannotDecodeIsRefusedBeforePadding)
{
    const TextureFormat formats[] = {kTexFormatDXT1Crunched, kTexFormatDXT5Crunched, kTexFormatETC2_RGBA8Crunched};
    for (TextureFormat format : formats)
        for (int side : {2, 6, 8})
        {
            SCOPED_TRACE(std::to_string(int(format)) + " side " + std::to_string(side));
            log.Clear();
            Texture2D* texture = NewTexture2D();
            ASSERT_TRUE(texture->InitTexture(side, side, format, 0));
            const std::vector<uint8_t> stream(64, 0x5A);
            ASSERT_TRUE(texture->LoadRawTextureData(stream.data(), stream.size()));
            device->ClearLog();
            texture->Apply(false, false);
            EXPECT_EQ(1, log.Count("Failed to decompress Crunch texture data (size " + std::to_string(side) + "x" +
                                   std::to_string(side)));
            EXPECT_EQ(0, CountRecorded("UploadTexture2D"));
        }
}

TEST_F(TextureTest, SamplingSettersReapplyOnlyOnChange)
{
    Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
    device->ClearLog();
    texture->SetFilterMode(texture->GetFilterMode());
    EXPECT_EQ(0, CountRecorded("SetTextureParams"));
    texture->GetSettings().m_WrapU = 1;
    texture->GetSettings().m_WrapV = 1;
    texture->SetWrapMode(1);
    EXPECT_EQ(1, CountRecorded("SetTextureParams"));
    EXPECT_EQ(1, texture->GetSettings().m_WrapW);

    // The stored colour space re-applies on a change; the initialising form stores the value
    // it is given untouched and applies nothing.
    device->ClearLog();
    texture->SetStoredColorSpace(1);
    EXPECT_EQ(1, CountRecorded("SetTextureParams"));
    device->ClearLog();
    texture->SetStoredColorSpaceNoDirty(2);
    EXPECT_EQ(2, texture->GetStoredColorSpace());
    EXPECT_EQ(0, CountRecorded("SetTextureParams"));
}

// A GL device without a maximum-level control is given the full chain's count, but only the
// levels the data block holds are read: a texture made with 3 of 7 levels uploads 3.
TEST_F(TextureTest, AGLDeviceWithoutAMaxLevelUploadsOnlyTheLevelsTheBlockHolds)
{
    device->SetRendererForTests(kGfxRendererOpenGLES3x);
    GetGraphicsCaps().hasMipMaxLevel = false;
    Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationMipChain, 3);
    ASSERT_EQ(3, texture->GetMipmapCount());
    device->ClearLog();
    texture->Apply(false, false);
    const std::vector<std::string> uploads = Recorded("UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("mipCount=3")) << uploads[0];
}

namespace
{
    class CountingStreaming : public NullTextureStreamingService
    {
      public:
        void AddTexture(Texture2D&) override { ++added; }
        int added = 0;
    };
} // namespace

// Awaking a texture completes its streamed upload, and that step registers every texture
// with a format with texture streaming; one without a format, or awoken without its upload,
// is not registered.
TEST_F(TextureTest, AnAwokenTextureJoinsTextureStreamingWhenItHasAFormat)
{
    CountingStreaming streaming;
    ScopedService<TextureStreamingService> installed(&streaming);
    Texture2D* formatless = NewTexture2D();
    Texture2D* unuploaded = NewTexture2D(4, 4, kTexFormatRGBA32);
    Texture2D* plain = NewTexture2D(4, 4, kTexFormatRGBA32);
    const int made = streaming.added; // creation registers on its own
    formatless->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(made, streaming.added) << "no format";
    unuploaded->AwakeFromLoad(kDontUploadTextureOnAwake);
    EXPECT_EQ(made, streaming.added) << "no upload asked for";
    plain->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(made + 1, streaming.added);
}

TEST_F(TextureTest, MasterTextureLimitSkipsTopMipsUnlessIgnored)
{
    Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationMipChain);
    Texture2D* ignoring = NewTexture2D(64, 64, kTexFormatRGBA32, kTextureCreationMipChain);
    ignoring->SetIgnoreMasterTextureLimit(true);
    texture->Apply(false, false);
    ignoring->Apply(false, false);
    device->ClearLog();
    // Only the texture that follows the limit is reloaded, two levels down.
    Texture::SetMasterTextureLimit(2, true);
    std::vector<std::string> uploads = Recorded("UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("width=16, height=16")) << uploads[0];
    device->ClearLog();
    ignoring->Apply(false, false);
    uploads = Recorded("UploadTexture2D");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find("width=64, height=64")) << uploads[0];
    device->ClearLog();
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(0, CountRecorded("UploadTexture2D"));
}

TEST_F(TextureTest, DestroyingATextureClearsTheGlobalTexturesThatNamedIt)
{
    Texture2D* gone = NewTexture2D(4, 4, kTexFormatRGBA32);
    Texture2D* kept = NewTexture2D(4, 4, kTexFormatRGBA32);
    const int32_t goneID = int32_t(gone->GetTextureID().m_ID);
    const int32_t keptID = int32_t(kept->GetTextureID().m_ID);
    ShaderPropertySheet& globals = GetDefaultPassContext().properties;
    const FastPropertyName first("_GoneTexA"), second("_GoneTexB"), other("_KeptTex");
    globals.SetTextureByID(first, goneID, 2, 0);
    globals.SetTextureByID(second, goneID, 2, 0);
    globals.SetTextureByID(other, keptID, 2, 0);
    Forget(gone);
    Object::DestroyAndFree(gone);
    EXPECT_EQ(0, globals.FindTexture(first)->texture.textureID);
    EXPECT_EQ(0, globals.FindTexture(second)->texture.textureID);
    EXPECT_EQ(keptID, globals.FindTexture(other)->texture.textureID);
    globals.ClearTextureReferences(keptID);
}

// A texture destroyed without its cleanup (a test's or the shutdown's path) still deletes
// its device image; after a cleanup the destructor has nothing left to delete.
TEST_F(TextureTest, ATextureDestroyedWithoutItsCleanupDeletesItsDeviceImage)
{
    for (bool cleanedUp : {false, true})
    {
        SCOPED_TRACE(cleanedUp);
        Texture2D* texture = NewTexture2D(4, 4, kTexFormatRGBA32);
        Forget(texture);
        texture->Apply(false, false);
        const TextureID id = texture->GetTextureID();
        if (cleanedUp)
            texture->MainThreadCleanup();
        device->ClearLog();
        Object::DeleteObjectNoCleanup(texture);
        EXPECT_EQ(cleanedUp ? 0 : 1, CountRecorded("DeleteTexture(texture=tex" + std::to_string(id.m_ID)));
        // Without the cleanup the ID would stay mapped to the freed object.
        Texture::RemoveTextureIDMapping(id);
    }
}

TEST_F(TextureTest, UploadPreparationSkipsMipsByTheDeviceRules)
{
    GetGraphicsCaps().maxTextureSize = 2048;
    std::vector<uint8_t> data(size_t(CalculateCompleteImageSize(4096, 4096, kTexFormatAlpha8)));
    TextureUploadInstruction in;
    in.data = data.data();
    in.dataSize = data.size();
    in.width = in.height = 4096;
    in.mipCount = 13;
    in.format = kTexFormatAlpha8;
    PreparedTextureUploadData out;
    ASSERT_TRUE(Texture::PrepareTextureUploadData(in, out));
    EXPECT_EQ(2048, out.width);
    EXPECT_EQ(12, out.mipCount);
    EXPECT_EQ(data.data() + 4096 * 4096, out.data);
    EXPECT_EQ(data.size() - 4096 * 4096, out.dataSize);

    // A skip of 3 on 16x16 with 5 mips stops before levels under 8 pixels.
    in.width = in.height = 16;
    in.mipCount = 5;
    in.mipSkip = 3;
    ASSERT_TRUE(Texture::PrepareTextureUploadData(in, out));
    EXPECT_EQ(8, out.width);
    EXPECT_EQ(1, out.skippedMips);
    // The same skip over less data than the skipped 16x16 level holds: the neutral pixel, not
    // a read past the caller's block.
    in.dataSize = 100;
    ASSERT_TRUE(Texture::PrepareTextureUploadData(in, out));
    EXPECT_EQ(1, out.width);
    EXPECT_EQ(4u, out.dataSize);
    EXPECT_EQ(0, out.skippedMips);
    in.dataSize = data.size();

    // Too large even at its last level: one neutral pixel.
    in.width = in.height = 4096;
    in.mipCount = 1;
    in.mipSkip = 0;
    ASSERT_TRUE(Texture::PrepareTextureUploadData(in, out));
    EXPECT_EQ(1, out.width);
    EXPECT_EQ(kTexFormatARGB32, out.format);
    EXPECT_EQ(255, out.data[0]);
    EXPECT_EQ(128, out.data[1]);
}

TEST_F(TextureTest, StoredFormRoundTripsAndRefusesMismatchedImageData)
{
    Texture2D* source = NewTexture2D(3, 5, kTexFormatRGBA32, kTextureCreationMipChain);
    source->SetName("stored");
    std::vector<ColorRGBA32> colors(15);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint8_t(i * 9), 1, 2, 3);
    source->SetAllPixels32(0, colors.data(), colors.size());
    source->GetSettings().m_WrapU = 2;
    source->SetStoredColorSpaceNoDirty(1);
    std::vector<uint8_t> bytes;
    WriteObjectToVector(*source, bytes);

    Texture2D* copy = NewTexture2D();
    ReadObjectFromVector(*copy, bytes);
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(3, copy->GetDataWidth());
    EXPECT_EQ(5, copy->GetDataHeight());
    EXPECT_EQ(3, copy->GetMipmapCount());
    EXPECT_EQ(2, copy->GetSettings().m_WrapU);
    EXPECT_EQ(1, copy->GetStoredColorSpace());
    std::vector<ColorRGBA32> read(15);
    ASSERT_TRUE(copy->GetPixels32(0, read.data(), read.size()));
    EXPECT_EQ(0, std::memcmp(colors.data(), read.data(), 60));
    EXPECT_TRUE(log.Messages().empty());

    // The same header over one byte less of image data: loads empty with one error.
    std::vector<uint8_t> damaged = bytes;
    // Find the stored byte count (60 + 8 + 4 = 72 for the 3x5 chain) and lower it.
    const uint32_t stored = 72;
    size_t at = 0;
    for (size_t i = 0; i + 4 <= damaged.size(); ++i)
        if (std::memcmp(&damaged[i], &stored, 4) == 0)
            at = i;
    ASSERT_NE(0u, at);
    const uint32_t shorter = 71;
    std::memcpy(&damaged[at], &shorter, 4);
    Texture2D* refused = NewTexture2D();
    ReadObjectFromVector(*refused, damaged);
    refused->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, refused->GetSharedTextureData());
    EXPECT_EQ(0, refused->GetDataWidth());
    EXPECT_EQ(1, log.Count("image data whose size does not match its header"));

    // A texture without a data block stores zeros and reads back empty, silently.
    Texture2D* empty = NewTexture2D();
    std::vector<uint8_t> emptyBytes;
    WriteObjectToVector(*empty, emptyBytes);
    Texture2D* emptyCopy = NewTexture2D();
    ReadObjectFromVector(*emptyCopy, emptyBytes);
    EXPECT_EQ(0, emptyCopy->GetDataWidth());
    EXPECT_EQ(1, int(log.Messages().size()));
}

// A reflection probe's intensity scales its texture's decode values: in a linear project the
// intensity is converted from gamma first, and a texture stored as sRGB gets the conversion
// after the scaling; at intensity 1 the values are the unscaled ones.
TEST(TextureDecodeValues, AnIntensityScalesTheDecodeValuesAsTheColourSpaceAndStorageAsk)
{
    const float l05 = GammaToLinearSpace(0.5f);
    const struct Case
    {
        int usageMode;
        bool storedAsSRGB;
        int colorSpace;
        float intensity;
        float expected[4];
    } cases[] = {
        {0, false, 0, 0.5f, {0.5f, 1, 0, 0}},
        {0, false, 1, 0.5f, {l05, 1, 0, 0}},
        {1, false, 0, 0.5f, {1, 1, 0, 0}},
        {7, false, 1, 0.5f, {1, 1, 0, 0}},
        {1, true, 1, 1.5f, {GammaToLinearSpace(3.0f), 1, 0, 0}},
        {1, true, 1, 1.0f, {4.5947938f, 1, 0, 0}},
        {2, false, 0, 0.5f, {2.5f, 1, 0, 1}},
        {5, false, 1, 0.5f, {5 * l05, 1, 0, 1}},
        {9, true, 1, 0.5f, {l05 * 34.493244f, 2.2f, 0, 1}},
        {2, true, 1, 1.0f, {34.493244f, 2.2f, 0, 1}},
        {4, false, 1, 0.5f, {2, 1, -1, 0}},
        {3, false, 1, 0.5f, {1, 1, 0, 0}},
        {8, true, 0, 2.0f, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float out[4];
        GetTextureDecodeValuesWithIntensity(c.usageMode, c.storedAsSRGB, c.colorSpace, c.intensity, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i])
                << "mode " << c.usageMode << (c.storedAsSRGB ? " sRGB" : "") << " space " << c.colorSpace << " x"
                << c.intensity << " [" << i << "]";
    }
}

// A texture that keeps no pixels after its upload is read again from its file when the device
// needs it again (a lost context, a new master texture limit), and keeps the sampling
// settings set on it since it was loaded.
TEST_F(TextureTest, AnUnreadableTextureIsReadAgainFromItsFileWithTheSettingsSetSince)
{
    CreateFileSystem();
    AsyncReadManagerThreaded::Create();
    testsupport::TemporaryFolder folder{"texture-reload"};
    const std::string path = folder.PathOf("textures.assets");
    Texture2D* source = NewTexture2D(4, 4, kTexFormatRGBA32);
    source->SetIsReadable(false);
    source->SetFilterMode(kTexFilterBilinear);
    SerializedFileWriter writer;
    writer.WriteObject(*source, 1);
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    PersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager::Create();
    const int32_t id = GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), 1);
    device->ClearLog();
    Texture2D* loaded = dynamic_kolvi_object_cast<Texture2D>(ReadObjectFromPersistentManager(id));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(CountRecorded("UploadTexture2D"), 1);
    EXPECT_EQ(loaded->GetSharedTextureData(), nullptr) << "an unreadable texture keeps no pixels";
    loaded->SetFilterMode(kTexFilterNearest);

    device->ClearLog();
    loaded->UploadToGfxDevice();
    EXPECT_EQ(CountRecorded("UploadTexture2D"), 1) << "the pixels were read again and uploaded";
    EXPECT_EQ(loaded->GetFilterMode(), kTexFilterNearest);
    EXPECT_EQ(loaded->GetSharedTextureData(), nullptr);

    Object::DestroyAndFree(loaded);
    DestroyPersistentManager();
    SetPersistentManager(previous);
}

// A volume loaded from its file that still holds pixels when the device needs it again
// uploads those pixels, edits included, even when it is no longer readable: reading the file
// again would throw the edits away.
TEST_F(TextureTest, AVolumeHoldingItsPixelsUploadsThemInsteadOfReadingItsFileAgain)
{
    CreateFileSystem();
    AsyncReadManagerThreaded::Create();
    GetGraphicsCaps().supports3DTextures = true;
    testsupport::TemporaryFolder folder{"volume-reload"};
    const std::string path = folder.PathOf("volumes.assets");
    Texture3D* source = Object::Produce<Texture3D>();
    ASSERT_TRUE(source->InitTexture(2, 2, 2, kFormatR8_UNorm, 0, 1));
    SerializedFileWriter writer;
    writer.WriteObject(*source, 1);
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    Object::DestroyAndFree(source);
    PersistentManager* previous = GetPersistentManagerPtr();
    PathNamePersistentManager::Create();
    const int32_t id = GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), 1);
    Texture3D* loaded = dynamic_kolvi_object_cast<Texture3D>(ReadObjectFromPersistentManager(id));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetData(), nullptr);
    std::memset(loaded->GetData(), 0x11, 8);
    loaded->SetIsReadable(false);

    // Uploaded and let go as an unreadable volume does; the file (a readable volume of the
    // first pixels) was not read again.
    device->ClearLog();
    loaded->UploadToGfxDevice();
    EXPECT_EQ(CountRecorded("UploadTexture3D"), 1);
    EXPECT_EQ(loaded->GetData(), nullptr);
    EXPECT_FALSE(loaded->IsReadable());

    Object::DestroyAndFree(loaded);
    DestroyPersistentManager();
    SetPersistentManager(previous);
}

// An HDR block extracted into a float image keeps colours above 1 when the device samples
// the shared-exponent format (the decoded scratch is that format), and is clamped to the
// 8-bit range when it does not.
TEST(SharedTextureDataExtract, HdrBlocksKeepTheirRangeWhenTheDeviceSamplesSharedExponent)
{
    std::vector<float> rgba(4 * 4 * 4, 3.0f);
    std::vector<uint8_t> block(16);
    ASSERT_EQ(texcodecs::ASTCStatus::kOk, texcodecs::CompressASTCImage(4, texcodecs::ASTCProfile::kHDR, rgba.data(), 4,
                                                                       4, block.data(), block.size()));
    SharedTextureData* data = SharedTextureData::Create(kMemTexture, 4, 4, kTexFormatASTC_HDR_4x4, 16, 1, 1,
                                                        SharedTextureData::kAllocateStorage);
    ASSERT_NE(data, nullptr);
    std::memcpy(data->GetData(), block.data(), block.size());
    for (bool samples : {false, true})
    {
        SCOPED_TRACE(samples ? "shared exponent sampled" : "no shared exponent");
        ResetGraphicsCaps();
        if (samples)
            GetGraphicsCaps().formatUsage[73] = 1u << kUsageSample;
        std::vector<float> pixels(4 * 4 * 4, -1.0f);
        ImageReference image(4, 4, 4 * 16, kTexFormatRGBAFloat, pixels.data());
        ASSERT_TRUE(data->ExtractImage(image, kBlitCopy, false, 0));
        if (samples)
            EXPECT_NEAR(pixels[0], 3.0f, 0.1f);
        else
            EXPECT_FLOAT_EQ(pixels[0], 1.0f);
    }
    ResetGraphicsCaps();
    data->Release();
}
