// The managed text classes over the real internal calls: a TextGenerator laying out with a
// dynamic font, the warnings and errors of a font that is not dynamic, and the font's
// managed rebuild event when its atlas overflows and is rebuilt.
#include "KolviEngine/Font.h"
#include "KolviEngine/TextGenerator.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <string>

namespace managed_text_tests
{
    using namespace KolviEngine;
    using namespace xk::literals;
    using xk::Ref;

    // Kept at namespace scope so that the captureless lambda subscribed by the rebuild test can
    // reach it; SetUp zeroes it before each test.
    int g_Rebuilt = 0;

    // Registers classes and internal calls for each test and owns the native objects that MakeFont
    // creates. TearDown also undoes two process-wide changes: the handlers on the static rebuild
    // event and the texture size limit.
    class ManagedTextTest : public ScriptingTest
    {
      protected:
        ManagedTextTest() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}
        void SetUp() override
        {
            TextRenderingModule::RegisterClasses();
            RegisterShaderClasses();
            RegisterTextureClasses();
            ScriptingTest::SetUp();
            RegisterAllInternalCalls();
            RegisterTextRenderingInternalCalls();
            RegisterObjectBindings();
            RegisterDebugBindings();
            m_Installed.SetUp();
            // Saved for TearDown, then pinned to 4096 so that how far an atlas may grow does not
            // depend on the device running the test.
            m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
            GetGraphicsCaps().maxTextureSize = 4096;
            g_Rebuilt = 0;
            // The event is static, so a handler left over from another test could still run and
            // add to the count.
            KolviEngine::Font::textureRebuilt = nullptr;
        }
        void TearDown() override
        {
            KolviEngine::Font::textureRebuilt = nullptr;
            // MakeFont keeps fonts ahead of textures in this list, so a font is destroyed before
            // the atlas texture it refers to.
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Natives.clear();
            m_Installed.TearDown();
            GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
            ScriptingTest::TearDown();
        }

        // A woken font: dynamic, holding DejaVu Sans at 16 pixels, or static with one glyph.
        Ref<KolviEngine::Font> MakeFont(bool dynamic, const char* name)
        {
            TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
            font->Reset();
            font->SetName(name);
            FontImpl& f = *font->GetImpl();
            f.m_FontSize = 16;
            if (dynamic)
            {
                f.m_ConvertCase = kDynamicFont;
                f.m_FontData = font_tests::ReadFileBytes(m_Installed.RegularPath());
                ::Texture2D* texture = ::Object::Produce<::Texture2D>();
                // One texel is enough to start with, because the font sizes its own atlas: the
                // overflow test finds it 256 high before any glyph is requested.
                texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
                m_Natives.push_back(texture);
                font->SetTexture(PPtr<::Texture>(texture));
            }
            // Fonts go in at the front and textures at the back. Two dynamic fonts give font 2,
            // font 1, texture 1, texture 2, which is the order TearDown destroys them in.
            m_Natives.insert(m_Natives.begin(), font);
            // Waking comes last, when the size, the font data and the atlas texture are already in
            // place, as they would be after a load from disk.
            font->AwakeFromLoad(kDidLoadFromDisk);
            return Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font));
        }

        // Leaves font size and style at the type's defaults; a test that cares sets them itself.
        // The box of 200 x 100 is wide enough to keep "Hi there" on one line.
        TextGenerationSettings Settings(Ref<KolviEngine::Font> font)
        {
            TextGenerationSettings s;
            s.font = font;
            s.color = Color(1, 1, 1, 1);
            s.lineSpacing = 1;
            s.scaleFactor = 1;
            s.generationExtents = Vector2(200, 100);
            return s;
        }

        font_tests::InstalledFontsScope m_Installed;
        std::vector<::Object*> m_Natives;
        int32_t m_MaxTextureSize = 0;
    };

    TEST_F(ManagedTextTest, AGeneratorLaysTextOutAndCopiesItsRecords)
    {
        Ref<KolviEngine::Font> font = MakeFont(true, "Dynamic");
        EXPECT_TRUE(font->get_dynamic());
        EXPECT_EQ(16, font->get_fontSize());
        EXPECT_TRUE(font->HasCharacter(u'A'));
        EXPECT_FALSE(font->HasCharacter(u'\t'));
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        ASSERT_TRUE(g->Populate(u"Hi there"_s, Settings(font)));
        // Eight characters of text and one more record for the end of the text.
        EXPECT_EQ(9, g->get_characterCount());
        EXPECT_EQ(1, g->get_lineCount());
        EXPECT_EQ(7 * 4, g->get_verts()->get_Count()) << "the space has no quad";
        EXPECT_EQ(9, g->get_characters()->get_Count());
        EXPECT_EQ(1, g->get_lines()->get_Count());
        EXPECT_FLOAT_EQ(200.0001f, g->get_rectExtents().get_width());
        EXPECT_EQ(0.f, g->get_rectExtents().get_x());
        // A list longer than the records keeps its elements past them.
        Ref<xk::List<UILineInfo>> lines = xk::New<xk::List<UILineInfo>>();
        // The filler value 7 differs from the 0 expected below, so reading 0 back proves that the
        // first element was overwritten by the generator's record.
        for (int i = 0; i < 3; ++i)
            lines->Add(UILineInfo{7, 7, 7.f, 7.f});
        g->GetLines(lines);
        EXPECT_EQ(1, lines->get_Count());
        EXPECT_EQ(0, lines->get_Item(0).startCharIdx);
        // Without a font the counts read 0; the lists keep the last layout.
        EXPECT_FALSE(g->Populate(u"Hi"_s, Settings(nullptr)));
        // A new, empty list, so the 28 vertices counted below can only come from the layout the
        // generator still holds after the failed call.
        Ref<xk::List<UIVertex>> verts = xk::New<xk::List<UIVertex>>();
        g->GetVertices(verts);
        EXPECT_EQ(7 * 4, verts->get_Count());
        g->Dispose();
        EXPECT_THROW(g->get_lineCount(), xk::Thrown<System::ArgumentNullException>);
    }

    TEST_F(ManagedTextTest, AStaticFontIsLaidOutAtItsOwnSizeWithOneWarningALayout)
    {
        Ref<KolviEngine::Font> font = MakeFont(false, "Bitmap");
        EXPECT_FALSE(font->get_dynamic());
        Ref<TextGenerator> g = xk::New<TextGenerator>();
        TextGenerationSettings s = Settings(font);
        // The font is stored at size 16 with no style, so 14 and bold ask for something a static
        // font cannot provide.
        s.fontSize = 14;
        s.fontStyle = FontStyle::Bold;
        // Setup may have logged already, so the test compares against this count instead of
        // expecting an empty log.
        const size_t before = Logs().size();
        EXPECT_TRUE(g->Populate(u"abc"_s, s));
        ASSERT_EQ(before + 1, Logs().size());
        EXPECT_NE(std::string::npos, Logs().back().message.find("Font 'Bitmap' is not dynamic"))
            << Logs().back().message;
        // Text and settings are the same as in the first call, which is what makes this a cache
        // hit; changing either would lay the text out anew.
        g->Populate(u"abc"_s, s);
        EXPECT_EQ(before + 1, Logs().size()) << "a cache hit warns no more";
    }

    // A 256-pixel atlas filled past its size grows and is rebuilt; the managed event hears of
    // it once, however many glyphs the request packed again.
    TEST_F(ManagedTextTest, AnOverflowingAtlasRaisesTheRebuildEventOnce)
    {
        Ref<KolviEngine::Font> font = MakeFont(true, "Growing");
        KolviEngine::Font::add_textureRebuilt(
            xk::MakeDelegate<System::Action1<Ref<KolviEngine::Font>>>([](Ref<KolviEngine::Font>) { ++g_Rebuilt; }));
        // Goes from the managed wrapper back to the native font, because the atlas size and the
        // glyph requests below belong to its FontImpl.
        FontImpl& f = *static_cast<TextRendering::Font*>(Scripting::GetEngineObjectFromWrapper(font.raw()))->GetImpl();
        ASSERT_EQ(256u, f.GetAtlasHeight());
        std::u16string text;
        // Codes 0x21 to 0x7E make 94 characters. A 256 x 256 atlas has 65536 texels, about 697 for
        // each, or roughly 26 x 26, far too little for glyphs at size 60.
        for (char16_t c = 0x21; c < 0x7F; ++c)
            text.push_back(c);
        // All the characters go in one request, so growing and packing again happen inside this
        // call and the event can be counted per request.
        ASSERT_TRUE(f.CacheCharacters(text.data(), int32_t(text.size()), 60, 0, nullptr, 1.f));
        EXPECT_GT(f.GetAtlasHeight(), 256u);
        EXPECT_EQ(1, g_Rebuilt);
        // Glyphs that fit raise nothing.
        ASSERT_TRUE(f.CacheCharacters(text.data(), int32_t(text.size()), 60, 0, nullptr, 1.f));
        // The count stays at 1 because the same characters at the same size and style are already
        // cached, so the atlas has no reason to grow.
        EXPECT_EQ(1, g_Rebuilt);
    }
} // namespace managed_text_tests
