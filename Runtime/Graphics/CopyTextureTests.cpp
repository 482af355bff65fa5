/*
 * Exercises the copy overloads on small textures with known contents, comparing the destination's
 * CPU pixels, the calls recorded by the test device and the logged errors. Textures are filled
 * with patterns that differ by seed or by byte, so that a copy from or to the wrong place shows up
 * as a wrong value. The device log is cleared after the setup, which keeps the recorded counts
 * limited to the copies under test.
 */
#include "Runtime/Graphics/CopyTexture.h"

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2DArray.h"
#include "Runtime/Graphics/TextureTestFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
    class CopyTextureTest : public TextureTest
    {
      protected:
        // Pixel i gets red seed + i and green i * 3, both wrapping at 256, with the seed as blue.
        // In an 8x8 texture with seed 10, pixel (3, 5) is number 43 and holds (53, 129, 10, 255).
        Texture2D* Filled(int width, int height, uint8_t seed)
        {
            Texture2D* texture = NewTexture2D(width, height, kTexFormatRGBA32, 0, 1);
            std::vector<ColorRGBA32> pixels;
            for (int i = 0; i < width * height; ++i)
                pixels.push_back(ColorRGBA32(uint8_t(seed + i), uint8_t(i * 3), seed, 255));
            texture->SetAllPixels32(0, pixels.data(), pixels.size());
            return texture;
        }
        // Reads all of mip 0 back through the texture and picks one pixel by row, y * width + x,
        // so x and y must lie inside the texture.
        ColorRGBA32 Pixel(Texture2D& texture, int x, int y)
        {
            std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth() * texture.GetDataHeight()));
            texture.GetPixels32(0, pixels.data(), pixels.size());
            return pixels[size_t(y * texture.GetDataWidth() + x)];
        }
    };

    bool SameColor32(const ColorRGBA32& a, const ColorRGBA32& b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    TEST_F(CopyTextureTest, WholeCopiesCheckShapeAndKeepCPUDataInStep)
    {
        Texture2D* src = Filled(8, 8, 10);
        Texture2D* dst = Filled(8, 8, 90);
        device->ClearLog();
        EXPECT_TRUE(CopyTexture(src, dst));
        // The seeds 10 and 90 give the two textures different blue values throughout, so this can
        // hold only if the pixels really were copied.
        EXPECT_TRUE(SameColor32(Pixel(*dst, 3, 5), Pixel(*src, 3, 5)));
        EXPECT_EQ(CountRecorded("CopyTexture"), 1);

        EXPECT_FALSE(CopyTexture(src, src));
        EXPECT_EQ(
            log.Count("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."),
            1);
        // Only the width differs, which is enough for a refusal; the message spells out both sizes
        // and the image counts.
        Texture2D* small = Filled(4, 8, 1);
        EXPECT_FALSE(CopyTexture(src, small));
        EXPECT_EQ(log.Count("Graphics.CopyTexture called with mismatching texture sizes (src 8x8x1 dst 4x8x1)"), 1);
        EXPECT_FALSE(CopyTexture(nullptr, dst));
        EXPECT_EQ(log.Count("Graphics.CopyTexture called with null source texture"), 1);
    }

    // A copy between two readable 2D arrays copies the slice's CPU pixels as well, and leaves
    // the other slices alone.
    TEST_F(CopyTextureTest, ElementCopiesBetweenReadableArraysCopyTheSlicesPixels)
    {
        // The limits are raised before InitTexture, so that array textures with these slice counts
        // can be created on the test device.
        GetGraphicsCaps().shaderCaps = ~0u;
        GetGraphicsCaps().maxTextureArraySlices = 16;
        Texture2DArray* arrays[2] = {Object::Produce<Texture2DArray>(), Object::Produce<Texture2DArray>()};
        for (int a = 0; a < 2; ++a)
        {
            ASSERT_TRUE(arrays[a]->InitTexture(4, 4, 3, kFormatRGBA8_UNorm, 0, 1));
            ASSERT_NE(arrays[a]->GetData(), nullptr);
            // 4 * 4 pixels of four bytes make 64 bytes a slice, the stride that the offsets below
            // depend on.
            ASSERT_EQ(arrays[a]->GetSliceSize(), 64u);
            // The source's bytes count upwards from 0, while the destination holds 0xEE
            // throughout, so an overwritten slice is easy to tell from an untouched one.
            for (uint64_t i = 0; i < arrays[a]->GetDataSize(); ++i)
                arrays[a]->GetData()[i] = uint8_t(a == 0 ? i : 0xEE);
        }
        device->ClearLog();
        EXPECT_TRUE(CopyTexture(arrays[0], 1, 0, arrays[1], 2, 0));
        EXPECT_EQ(CountRecorded("CopyTexture"), 1);
        const uint8_t* copied = arrays[1]->GetData();
        for (int i = 0; i < 64; ++i)
        {
            // Source slice 1 starts at byte 64 and destination slice 2 at byte 128. The two lines
            // after this one check that destination slices 0 and 1 still hold the fill value.
            ASSERT_EQ(copied[128 + i], uint8_t(64 + i)) << i;
            ASSERT_EQ(copied[i], 0xEE) << i;
            ASSERT_EQ(copied[64 + i], 0xEE) << i;
        }
        // These arrays were produced directly and not through a fixture helper, so the test
        // destroys them itself.
        for (Texture2DArray* array : arrays)
            Object::DestroyAndFree(array);
    }

    // A mip copy between textures whose mips take the same bytes copies the bits, as the device
    // does, whatever the formats; a compressed side of another size warns and copies nothing.
    TEST_F(CopyTextureTest, MipCopiesOfEqualSizeCopyTheBitsAndACompressedSideStopsTheCopy)
    {
        Texture2D* src = Filled(8, 8, 40);
        Texture2D* bgra = NewTexture2D(8, 8, kTexFormatBGRA32, 0, 1);
        ASSERT_NE(nullptr, bgra->GetSharedTextureData());
        device->ClearLog();
        EXPECT_TRUE(CopyTexture(src, 0, 0, bgra, 0, 0));
        EXPECT_EQ(CountRecorded("CopyTexture"), 1);
        // Compares raw bytes rather than colours: the two formats order their channels
        // differently, so equal bits read back as different colours.
        EXPECT_EQ(
            0, std::memcmp(src->GetSharedTextureData()->GetData(), bgra->GetSharedTextureData()->GetData(), 8 * 8 * 4));

        Texture2D* dxt5 = NewTexture2D(8, 8, kTexFormatDXT5, 0, 1);
        ASSERT_NE(nullptr, dxt5->GetSharedTextureData());
        // DXT5 stores each 4x4 block in 16 bytes, so the 8x8 image has 4 blocks and takes 64
        // bytes, against 256 for the source. The saved copy shows later that none of them changed.
        const std::vector<uint8_t> before(dxt5->GetSharedTextureData()->GetData(),
                                          dxt5->GetSharedTextureData()->GetData() + 64);
        device->ClearLog();
        EXPECT_FALSE(CopyTexture(src, 0, 0, dxt5, 0, 0));
        EXPECT_EQ(1, log.Count("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                               "formats (destination texture format " +
                               std::to_string(int(kTexFormatDXT5)) + ")"));
        // The refusal has to come before the device call, otherwise the device texture would
        // change while the CPU data stayed the same.
        EXPECT_EQ(CountRecorded("CopyTexture"), 0);
        EXPECT_EQ(0, std::memcmp(before.data(), dxt5->GetSharedTextureData()->GetData(), before.size()));
    }

    // A whole copy between readable 2D arrays keeps their CPU data in step too.
    TEST_F(CopyTextureTest, WholeCopiesBetweenReadableArraysCopyTheirPixels)
    {
        GetGraphicsCaps().shaderCaps = ~0u;
        GetGraphicsCaps().maxTextureArraySlices = 16;
        Texture2DArray* arrays[2] = {Object::Produce<Texture2DArray>(), Object::Produce<Texture2DArray>()};
        for (int a = 0; a < 2; ++a)
        {
            ASSERT_TRUE(arrays[a]->InitTexture(4, 4, 2, kFormatRGBA8_UNorm, 0, 1));
            for (uint64_t i = 0; i < arrays[a]->GetDataSize(); ++i)
                arrays[a]->GetData()[i] = uint8_t(a == 0 ? i : 0xEE);
        }
        device->ClearLog();
        EXPECT_TRUE(CopyTexture(arrays[0], arrays[1]));
        EXPECT_EQ(CountRecorded("CopyTexture"), 1);
        ASSERT_EQ(arrays[0]->GetDataSize(), arrays[1]->GetDataSize());
        EXPECT_EQ(0, std::memcmp(arrays[0]->GetData(), arrays[1]->GetData(), size_t(arrays[0]->GetDataSize())));
        for (Texture2DArray* array : arrays)
            Object::DestroyAndFree(array);
    }

    // Covers a region inside both textures, then the exact limits of the source and destination
    // bounds, and last a bad mip index and an identical element.
    TEST_F(CopyTextureTest, RegionCopiesAreBoundedAndCopyTheRegionsPixels)
    {
        Texture2D* src = Filled(10, 10, 20);
        Texture2D* dst = Filled(10, 10, 200);
        const ColorRGBA32 untouched = Pixel(*dst, 0, 0);
        device->ClearLog();
        // Copies 4x2 pixels from (2, 3) to (5, 6). The checks below take the first pixel and the
        // last one, where (2 + 3, 3 + 1) = (5, 4) lands on (8, 7), and a pixel outside the region.
        EXPECT_TRUE(CopyTexture(src, 0, 0, 2, 3, 4, 2, dst, 0, 0, 5, 6));
        EXPECT_TRUE(SameColor32(Pixel(*dst, 5, 6), Pixel(*src, 2, 3)));
        EXPECT_TRUE(SameColor32(Pixel(*dst, 8, 7), Pixel(*src, 5, 4)));
        EXPECT_TRUE(SameColor32(Pixel(*dst, 0, 0), untouched));
        EXPECT_EQ(CountRecorded("CopyTextureRegion"), 1);

        // An empty region at the edge is accepted; one texel further is not.
        EXPECT_TRUE(CopyTexture(src, 0, 0, 10, 0, 0, 1, dst, 0, 0, 0, 0));
        EXPECT_FALSE(CopyTexture(src, 0, 0, 11, 0, 0, 1, dst, 0, 0, 0, 0));
        EXPECT_EQ(log.Count("region not fitting in source element (srcX 11"), 1);
        // Width 4 at dstX 8 ends at 12, past the destination's side of 10, although the region
        // fits the source.
        EXPECT_FALSE(CopyTexture(src, 0, 0, 0, 0, 4, 4, dst, 0, 0, 8, 0));
        EXPECT_EQ(log.Count("region not fitting in destination element"), 1);
        EXPECT_FALSE(CopyTexture(src, 0, 1, 0, 0, 1, 1, dst, 0, 0, 0, 0));
        EXPECT_EQ(log.Count("invalid source mip level (got 1, have 1 mips)"), 1);
        // Uses the overload that copies all mips of an element, which refuses the pair in its own
        // check before the mip loop starts.
        EXPECT_FALSE(CopyTexture(src, 0, 0, src, 0, 0));
        EXPECT_EQ(log.Count("identical source and destination element"), 1);
    }

} // namespace
