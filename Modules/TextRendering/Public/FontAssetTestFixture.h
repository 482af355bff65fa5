#pragma once
// The fixture of the font asset, atlas and generator tests: the texture fixture's
// recording device and classes, FreeType over the DejaVu fonts alone, and font assets made
// and destroyed per test (before FreeType goes).
//
// Test-only header.

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <string>
#include <vector>

namespace font_tests
{
    class FontAssetTest : public TextureTest
    {
      protected:
        FontAssetTest() : m_Installed(InstalledFontsScope::Installed::kDejaVu) {}

        void SetUp() override
        {
            TextureTest::SetUp();
            InitializeShaderRegistries();
            RegisterShaderClasses();
            TextRenderingModule::RegisterClasses();
            m_Installed.SetUp();
        }
        void TearDown() override
        {
            TextMeshGenerator::DeleteAll();
            for (TextRendering::Font* font : m_Fonts)
                Object::DestroyAndFree(font);
            m_Fonts.clear();
            m_Installed.TearDown();
            TextureTest::TearDown();
        }

        // A font as the reader leaves it before it wakes.
        TextRendering::Font* NewFont()
        {
            TextRendering::Font* font = Object::Produce<TextRendering::Font>();
            font->Reset();
            m_Fonts.push_back(font);
            return font;
        }

        // A woken dynamic font holding DejaVu Sans (or `path`) at `size`, with an atlas
        // texture of its own.
        TextRendering::Font* NewDynamicFont(int32_t size = 16, const std::string& path = std::string())
        {
            TextRendering::Font* font = NewFont();
            FontImpl& f = *font->GetImpl();
            f.m_ConvertCase = kDynamicFont;
            f.m_FontSize = size;
            f.m_FontData = ReadFileBytes(path.empty() ? m_Installed.RegularPath() : path);
            font->SetTexture(PPtr<Texture>(NewTexture2D(1, 1, kTexFormatAlpha8)));
            font->AwakeFromLoad(kDidLoadFromDisk);
            return font;
        }

        // The atlas texels of a glyph's rectangle in texture rows (top of the glyph first).
        static std::vector<uint8_t> AtlasPixels(Texture2D& texture, int x, int y, int w, int h)
        {
            std::vector<uint8_t> out;
            ImageReference image;
            if (!texture.GetImageReference(image, 0, 0))
                return out;
            for (int r = 0; r < h; ++r)
                out.insert(out.end(), image.GetRowPtr(y + r) + x, image.GetRowPtr(y + r) + x + w);
            return out;
        }

        static Texture2D* AtlasOf(TextRendering::Font& font)
        {
            return dynamic_kolvi_object_cast<Texture2D>(FindObjectByInstanceID(font.GetFontTexture()));
        }

        InstalledFontsScope m_Installed;
        std::vector<TextRendering::Font*> m_Fonts;
    };
} // namespace font_tests
