/*
 * Packs and renders the glyph for 'A' through a Texture2DAtlas, then checks the texture's CPU
 * pixels and the device's recorded uploads. Each test starts from a shut-down engine with one face
 * loaded at size 24, and shuts the engine down before the texture fixture goes away.
 */
#include "Modules/TextCore/Native/FontEngine/FontEngineTexture.h"

#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "platform/fontkit/FontCatalog.h"

#include <fstream>
#include <iterator>

using namespace TextCore;

namespace
{
    class FontEngineTextureTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            FontEngine::Shutdown();
            std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().DescriptorWithName("DejaVuSans");
            ASSERT_TRUE(d.has_value()) << "DejaVu Sans is not installed (scripts/setup)";
            std::ifstream in(d->filePath, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            font = FontEngineFont{77, &bytes};
            ASSERT_EQ(kFontEngineSuccess, FontEngine::LoadFontFace(&font, 24));
        }
        void TearDown() override
        {
            FontEngine::Shutdown();
            TextureTest::TearDown();
        }

        bool Add(Texture2D* texture, GlyphMarshallingStruct& g)
        {
            Texture2DAtlas atlas(texture);
            // The single free rectangle matches the 64 x 64 textures the tests create, and nothing
            // is used yet, so packing starts from an empty atlas.
            std::vector<GlyphRect> freeRects = {{0, 0, 64, 64}}, used;
            int32_t freeCount = 1, usedCount = 0;
            return FontEngine::TryAddGlyphToTexture(FontEngine::GetGlyphIndex('A'), 1,
                                                    GlyphPackingMode::kBestShortSideFit, freeRects, freeCount, used,
                                                    usedCount, kGlyphRenderSmoothHinted, atlas, g);
        }

        // A member, not a local of SetUp, because `font` holds its address and the tests use the
        // face after SetUp returns.
        std::vector<uint8_t> bytes;
        FontEngineFont font;
    };

    TEST_F(FontEngineTextureTest, GlyphsGoIntoTheTexturesCpuCopyAndAreUploadedOnce)
    {
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatAlpha8);
        texture->SetIsReadable(false);
        // Drops whatever creating the texture recorded, so the count below covers Add alone.
        device->ClearLog();
        GlyphMarshallingStruct g;
        ASSERT_TRUE(Add(texture, g));
        EXPECT_TRUE(texture->IsReadable());
        EXPECT_EQ(1, CountRecorded("UploadTexture2D"));
        ImageReference image;
        ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
        int lit = 0;
        for (int32_t row = g.glyphRect.y; row < g.glyphRect.y + g.glyphRect.height; ++row)
            for (int32_t col = g.glyphRect.x; col < g.glyphRect.x + g.glyphRect.width; ++col)
                lit += image.GetRowPtr(row)[col] != 0 && image.GetRowPtr(row)[col] != 205 ? 1 : 0;
        // One row holds at most `width` texels, so a larger count means the glyph has marks on at
        // least two rows.
        EXPECT_GT(lit, g.glyphRect.width);
    }

    TEST_F(FontEngineTextureTest, TexturesOfMoreThanOneByteATexelAreLeftAlone)
    {
        Texture2D* texture = NewTexture2D(64, 64, kTexFormatRGBA32);
        device->ClearLog();
        GlyphMarshallingStruct g;
        // Begin refuses RGBA32, which leaves Apply with nothing to upload.
        EXPECT_FALSE(Add(texture, g));
        EXPECT_EQ(0, CountRecorded("UploadTexture2D"));
        Texture2DAtlas none(nullptr);
        // No expectation follows: the call only has to return when Begin has no texture.
        FontEngine::ResetAtlasTexture(none);
    }

} // namespace
