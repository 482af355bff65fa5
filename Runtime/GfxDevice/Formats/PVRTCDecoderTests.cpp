#include "Runtime/GfxDevice/Formats/PVRTCDecoder.h"

#include "Runtime/GfxDevice/Formats/DecodeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
    using decodetest::kGuard;
    using PixelRGBA = std::array<int, 4>;

    // An opaque colour half: 5-bit red and green, blue 5 bits for B or 4 bits for A.
    uint32_t Opaque(int r, int g, int b, bool colorB)
    {
        return 0x8000u | uint32_t(r) << 10 | uint32_t(g) << 5 | (colorB ? uint32_t(b) : uint32_t(b) << 1);
    }
    // A translucent half: 3-bit alpha, 4-bit red and green, blue 4 bits for B or 3 bits for A.
    uint32_t Translucent(int a, int r, int g, int b, bool colorB)
    {
        return uint32_t(a) << 12 | uint32_t(r) << 8 | uint32_t(g) << 4 | (colorB ? uint32_t(b) : uint32_t(b) << 1);
    }
    void AppendBlock(std::vector<uint8_t>& bytes, uint32_t modulation, uint32_t colorB, uint32_t colorA, bool mode)
    {
        const uint32_t color = colorB << 16 | colorA | (mode ? 1u : 0u);
        for (uint32_t word : {modulation, color})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(word >> (8 * i)));
    }
    int Widen5(int v)
    {
        return (v << 3) | (v >> 2);
    }
    int Widen4To5(int v)
    {
        return (v << 1) | (v >> 3);
    }

    bool DecodeGuarded(TextureFormat format, TextureFormat dst, const std::vector<uint8_t>& blocks, int width,
                       int height, std::vector<uint8_t>& decoded)
    {
        return decodetest::DecodeGuarded(format, dst, blocks, width, height, width, height, 4, decoded);
    }
    PixelRGBA PixelAt(const std::vector<uint8_t>& image, int width, int x, int y)
    {
        const uint8_t* p = image.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
} // namespace

// Images of one repeated block: the interpolation between equal blocks gives the block's own
// colours, and the modulation picks between them.
TEST(PVRTCDecoder, UniformImagesDecodeToTheirModulatedColours)
{
    // Colour B (31, 0, 16) opaque; colour A (0, 31, blue 8 of 4 bits) opaque.
    const PixelRGBA b8 = {255, 0, Widen5(16), 255};
    const PixelRGBA a8 = {0, 255, Widen5(Widen4To5(8)), 255};
    const uint32_t b = Opaque(31, 0, 16, true), a = Opaque(0, 31, 8, false);
    // Translucent colours: alpha 5 and 2 of 3 bits, 4-bit red / green / blue.
    const uint32_t tb = Translucent(5, 9, 3, 12, true), ta = Translucent(2, 1, 15, 6, false);
    const PixelRGBA tb8 = {Widen5(Widen4To5(9)), Widen5(Widen4To5(3)), Widen5(Widen4To5(12)), 10 * 17};
    const PixelRGBA ta8 = {Widen5(Widen4To5(1)), Widen5(Widen4To5(15)), Widen5((6 << 2) | (6 >> 1)), 4 * 17};
    auto mid = [](const PixelRGBA& x, const PixelRGBA& y) {
        return PixelRGBA{(x[0] + y[0]) / 2, (x[1] + y[1]) / 2, (x[2] + y[2]) / 2, (x[3] + y[3]) / 2};
    };
    auto weighted = [](const PixelRGBA& x, const PixelRGBA& y, int w)
    {
        PixelRGBA out;
        for (int i = 0; i < 4; ++i)
            out[i] = ((y[i] - x[i]) * w + x[i] * 8) >> 3;
        return out;
    };
    struct Case
    {
        const char* name;
        TextureFormat format;
        int width, height;
        uint32_t modulation, colorB, colorA;
        bool mode;
        PixelRGBA expected;
        bool transparent;
    };
    const Case cases[] = {
        {"2 bpp, every bit set: colour B", kTexFormatPVRTC_RGB2, 16, 8, 0xFFFFFFFFu, b, a, false, b8, false},
        {"2 bpp, every bit clear: colour A", kTexFormatPVRTC_RGBA2, 16, 8, 0, b, a, false, a8, false},
        {"2 bpp interpolated, all stored values 3: colour B", kTexFormatPVRTC_RGBA2, 16, 8, 0xFFFFFFFEu, b, a, true, b8,
         false},
        {"4 bpp, every value 3: colour B", kTexFormatPVRTC_RGB4, 8, 8, 0xFFFFFFFFu, b, a, false, b8, false},
        {"4 bpp, every value 1: weight 3", kTexFormatPVRTC_RGB4, 8, 8, 0x55555555u, b, a, false, weighted(a8, b8, 3),
         false},
        {"4 bpp, every value 2: weight 5", kTexFormatPVRTC_RGB4, 8, 8, 0xAAAAAAAAu, b, a, false, weighted(a8, b8, 5),
         false},
        {"4 bpp punch-through, every value 2: transparent halfway colour", kTexFormatPVRTC_RGBA4, 8, 8, 0xAAAAAAAAu, b,
         a, true, mid(a8, b8), true},
        {"4 bpp translucent colours, every value 0: colour A", kTexFormatPVRTC_RGBA4, 8, 8, 0, tb, ta, false, ta8,
         false},
        {"4 bpp translucent colours, every value 3: colour B", kTexFormatPVRTC_RGBA4, 8, 8, 0xFFFFFFFFu, tb, ta, false,
         tb8, false},
        {"4 x 4, smaller than the 2 x 2 grid", kTexFormatPVRTC_RGB4, 4, 4, 0xFFFFFFFFu, b, a, false, b8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blocks;
        const size_t count = PVRTCImageByteSize(c.format, c.width, c.height) / 8;
        for (size_t i = 0; i < count; ++i)
            AppendBlock(blocks, c.modulation, c.colorB, c.colorA, c.mode);
        std::vector<uint8_t> image;
        ASSERT_TRUE(DecodeGuarded(c.format, kTexFormatRGBA32, blocks, c.width, c.height, image));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                PixelRGBA expected = c.expected;
                if (c.transparent)
                    expected[3] = 0;
                ASSERT_EQ(expected, PixelAt(image, c.width, x, y)) << x << "," << y;
            }
    }
}

// Blocks of distinct colours: the twiddled order places them, and pixels between block
// centres blend their neighbours.
TEST(PVRTCDecoder, BlocksAreTwiddledAndBlendedBetweenTheirCentres)
{
    // Solid colour-A blocks (modulation 0) of 5-bit red r and green g.
    auto solid = [](std::vector<uint8_t>& bytes, int r, int g)
    { AppendBlock(bytes, 0, 0x8000u, Opaque(r, g, 0, false), false); };
    struct Case
    {
        const char* name;
        int width, height;
        // Colour A's red and green per block, in storage order.
        std::vector<std::array<int, 2>> blocks;
        // Pixels and the red and green they decode to.
        std::vector<std::array<int, 4>> probes;
    };
    const Case cases[] = {
        {"2 x 2 grid: row bits even, column bits odd",
         8,
         8,
         {{31, 0}, {0, 31}, {31, 31}, {0, 0}},
         {{2, 2, 255, 0},
          {2, 6, 0, 255},
          {6, 2, 255, 255},
          {6, 6, 0, 0},
          // Halfway between the first row's blocks: red 31 and 31, green 0 and 31.
          {4, 2, 255, 127}}},
        {"4 x 2 grid: the column's high bit above the interleaved ones",
         16,
         8,
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}},
         {{2, 2, Widen5(1), 0},
          {2, 6, Widen5(2), 0},
          {6, 2, Widen5(3), 0},
          {6, 6, Widen5(4), 0},
          {10, 2, Widen5(5), 0},
          {14, 6, Widen5(8), 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blocks;
        for (const auto& block : c.blocks)
            solid(blocks, block[0], block[1]);
        ASSERT_EQ(blocks.size(), PVRTCImageByteSize(kTexFormatPVRTC_RGB4, c.width, c.height));
        std::vector<uint8_t> image;
        ASSERT_TRUE(DecodeGuarded(kTexFormatPVRTC_RGB4, kTexFormatRGBA32, blocks, c.width, c.height, image));
        for (const auto& probe : c.probes)
        {
            const PixelRGBA pixel = PixelAt(image, c.width, probe[0], probe[1]);
            EXPECT_EQ(probe[2], pixel[0]) << "red at " << probe[0] << "," << probe[1];
            EXPECT_EQ(probe[3], pixel[1]) << "green at " << probe[0] << "," << probe[1];
        }
    }
}

// What the decoder refuses writes nothing: sizes that are not powers of two and destinations
// other than 8-bit PixelRGBA (a 2-byte destination would be overrun).
TEST(PVRTCDecoder, RefusedImagesWriteNothing)
{
    struct Case
    {
        const char* name;
        TextureFormat dst;
        int width, height;
    };
    const Case cases[] = {
        {"width not a power of two", kTexFormatRGBA32, 12, 8},
        {"height not a power of two", kTexFormatRGBA32, 8, 6},
        {"RGB565 destination", kTexFormatRGB565, 8, 8},
        {"RGBA4444 destination", kTexFormatRGBA4444, 8, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blocks(16 * 8, 0xFF);
        std::vector<uint8_t> image;
        EXPECT_FALSE(DecodeGuarded(kTexFormatPVRTC_RGBA4, c.dst, blocks, c.width, c.height, image));
        for (uint8_t byte : image)
            ASSERT_EQ(kGuard, byte) << "nothing written";
    }
}
