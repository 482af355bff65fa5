// The text package over the engine's font engine and a dynamic font asset of the installed
// DejaVu Sans: the dynamic atlas, stored tables with repeats and fallback cycles, input
// conversion, markup, wrapping, auto-size, overflow, alignment and preferred sizes of the
// canvas text component. Every layout is held to one checker of its text info.
#include "KolviEngine/Font.h"
#include "KolviEngine/GameObject.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Graphics/RendererScriptBindings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "textmesh/GLR_CanvasText.h"
#include "textmesh/GLR_DefaultControls.h"
#include "textmesh/GLR_Dropdown.h"
#include "ui/RectMask2D.h"
#include "textmesh/GLR_SceneText.h"
#include "textmesh/GLR_Settings.h"
#include "KolviEngine/Rendering/RenderPipeline.h"
#include "textmesh/GLR_SmallHelpers.h"
#include "textmesh/GLR_TextContainer.h"
#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_FontAssetUtilities.h"
#include "textmesh/GLR_SmallRecords.h"
#include "textmesh/GLR_TextHitTests.h"
#include "textmesh/GLR_TextProcessingStack.h"
#include "textmesh/GLR_SpriteAsset.h"
#include "textmesh/GLR_StyleSheet.h"
#include "textmesh/GLR_UpdateManager.h"
#include "textmesh/GLR_Collections.h"
#include "textmesh/GLR_Tweens.h"
#include "textmesh/GLR_MaterialManager.h"
#include "textmesh/ShaderUtilities.h"
#include "ui/Mask.h"
#include "ui/Image.h"
#include "textmesh/GLR_SpriteAnimator.h"
#include "ui/LayoutElement.h"
#include "KolviEngine/Canvas.h"
#include "textmesh/TextMeshUtilities.h"
#include "textmesh/tests/TextMeshFuzzHarness.h"
#include "ui/tests/WidgetTestFixture.h"
#include "xk/string.h"
#include "xk/text.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace textmesh_tests
{
    using namespace Zavazozizu;
    using namespace xk::literals;
    using xk::Ref;
    using GameObject = KolviEngine::GameObject;

    Ref<System::String> Str(const char* text)
    {
        return text ? xk::NewStringUtf8(text) : Ref<System::String>();
    }

    using TextMeshFuzz::CheckTextInfo;

    class TextMeshTest : public widget_tests::WidgetTest
    {
      protected:
        TextMeshTest() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}
        void SetUp() override
        {
            WidgetTest::SetUp();
            ScriptingRuntime::OpenAssembly("Zavazozizu.dll");
            TextCore::RegisterFontEngineInternalCalls();
            m_Installed.SetUp();
            m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
            GetGraphicsCaps().maxTextureSize = 4096;
            m_Canvas = MakeCanvas();
            m_Font = MakeFont(m_Installed.RegularPath(), "Test Font");
            Run([&] { m_Asset = MakeAsset("Test SDF"); });
        }
        void TearDown() override
        {
            m_Asset = nullptr;
            m_Font = nullptr;
            WidgetTest::TearDown();
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Natives.clear();
            m_Installed.TearDown();
            GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
        }

        Ref<KolviEngine::Font> MakeFont(const std::string& path, const char* name)
        {
            TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
            font->Reset();
            font->SetName(name);
            FontImpl& f = *font->GetImpl();
            f.m_FontSize = 16;
            f.m_ConvertCase = kDynamicFont;
            f.m_FontData = font_tests::ReadFileBytes(path);
            m_Natives.insert(m_Natives.begin(), font);
            font->AwakeFromLoad(kDidLoadFromDisk);
            return Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font));
        }

        // A dynamic asset over the test font; its atlas is made natively (the recording
        // device answers no format questions).
        Ref<GLR_FontAsset> MakeAsset(const char* name)
        {
            Ref<GLR_FontAsset> asset = GLR_FontAsset::CreateFontAsset(m_Font);
            asset->set_name(xk::NewStringUtf8(name));
            ::Texture2D* native = ::Object::Produce<::Texture2D>();
            native->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
            m_Natives.push_back(native);
            (*asset->m_AtlasTextures)[0] =
                Ref<KolviEngine::Texture2D>::FromRaw(Scripting::GetManagedWrapperForObject(native));
            asset->m_AtlasTexture = nullptr;
            return asset;
        }

        static ScriptingClassPtr TextMeshClass(const char* name)
        {
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Zavazozizu.dll");
            return ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly), "Zavazozizu", name);
        }

        Ref<GLR_CanvasText> MakeText(const char* text, float width = 200, float height = 60)
        {
            Ref<GameObject> go = MakeUI("Label", m_Canvas);
            Place(go, 0, 0, width, height);
            AddNative(go, "CanvasRenderer");
            Ref<GLR_CanvasText> t = Ref<GLR_CanvasText>::FromRaw(AddScriptOfClass(go, TextMeshClass("GLR_CanvasText")));
            t->set_font(m_Asset);
            t->set_fontSize(20);
            t->set_text(Str(text));
            return t;
        }

        // Lays the text out now and checks its text info.
        void Layout(Ref<GLR_CanvasText> t, const std::string& label)
        {
            Run([&] { t->ForceMeshUpdate(); });
            ASSERT_TRUE(t->get_textInfo().raw()) << label;
            EXPECT_EQ(CheckTextInfo(*t->get_textInfo().get()), "") << label;
        }

        font_tests::InstalledFontsScope m_Installed;
        int m_MaxTextureSize = 0;
        std::vector<::Object*> m_Natives;
        Ref<GameObject> m_Canvas;
        Ref<KolviEngine::Font> m_Font;
        Ref<GLR_FontAsset> m_Asset;
    };

    TEST_F(TextMeshTest, AFreshDynamicAssetAddsGlyphsAtFirstLayoutAndLaterCharactersAtRunTime)
    {
        Ref<GLR_CanvasText> t = MakeText("Hello");
        // The component's special characters (underscore, ellipsis) are already there.
        const int32_t glyphs = m_Asset->m_GlyphTable->get_Count();
        const int32_t rects = m_Asset->m_UsedGlyphRects->get_Count();
        Layout(t, "Hello");
        EXPECT_EQ(t->get_textInfo()->characterCount, 5);
        // H, e, l, o: one glyph for the two l's.
        EXPECT_EQ(m_Asset->m_GlyphTable->get_Count(), glyphs + 4);
        EXPECT_EQ(m_Asset->m_UsedGlyphRects->get_Count(), rects + 4);
        Ref<KolviEngine::Texture2D> atlas = m_Asset->get_atlasTexture();
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->get_width(), 1024);
        std::vector<uint8_t> before;
        {
            Ref<xk::Array<uint8_t>> texels = atlas->GetRawTextureData();
            before.assign(texels->data(), texels->data() + texels->get_Length());
        }
        t->set_text(u"Hello\u0416"_s);
        Layout(t, "Zhe");
        EXPECT_EQ(m_Asset->m_GlyphTable->get_Count(), glyphs + 5);
        EXPECT_EQ(m_Asset->m_UsedGlyphRects->get_Count(), rects + 5);
        Ref<GLR_Character> zhe;
        ASSERT_TRUE(m_Asset->m_CharacterLookupDictionary->TryGetValue(0x416, zhe));
        const KolviEngine::TextCore::GlyphRect r = zhe->get_glyph()->get_glyphRect();
        Ref<xk::Array<uint8_t>> after = atlas->GetRawTextureData();
        int32_t changed = 0;
        for (int32_t y = r.get_y(); y < r.get_y() + r.get_height(); ++y)
            for (int32_t x = r.get_x(); x < r.get_x() + r.get_width(); ++x)
                changed += (*after)[y * 1024 + x] != before[size_t(y * 1024 + x)] ? 1 : 0;
        EXPECT_GT(changed, r.get_width() * r.get_height() / 4);

        // Its field lies on the same side of the outline as FreeType's own distance render
        // (with the asset's padding as spread: 128 on the outline, inside above) wherever
        // FreeType puts a texel 1.5 texels or more from the outline.
        const int32_t pad = m_Asset->m_AtlasPadding;
        FT_Library library;
        FT_Face face;
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, m_Installed.RegularPath().c_str(), 0, &face));
        FT_Int spread = pad;
        ASSERT_EQ(0, FT_Property_Set(library, "sdf", "spread", &spread));
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(m_Asset->m_FaceInfo.pointSize));
        const FT_UInt index = FT_Get_Char_Index(face, 0x416);
        ASSERT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_RENDER));
        const int32_t coverageLeft = face->glyph->bitmap_left, coverageTop = face->glyph->bitmap_top;
        ASSERT_EQ(int32_t(face->glyph->bitmap.width), r.get_width());
        ASSERT_EQ(int32_t(face->glyph->bitmap.rows), r.get_height());
        ASSERT_EQ(0, FT_Load_Glyph(face, index, FT_LOAD_DEFAULT));
        ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF));
        const FT_Bitmap& b = face->glyph->bitmap;
        const int32_t dx = face->glyph->bitmap_left - coverageLeft, dy = coverageTop - face->glyph->bitmap_top;
        int32_t compared = 0, inside = 0, mismatches = 0;
        for (int32_t row = 0; row < int32_t(b.rows); ++row)
            for (int32_t col = 0; col < int32_t(b.width); ++col)
            {
                // Row i, column j of the glyph's raster (negative in the padding).
                const int32_t i = row + dy, j = col + dx;
                if (i < -pad || j < -pad || i >= r.get_height() + pad || j >= r.get_width() + pad)
                    continue;
                const float reference = (float(b.buffer[row * b.pitch + col]) - 128.f) * float(pad) / 128.f;
                if (std::fabs(reference) < 1.5f)
                    continue;
                const uint8_t ours = (*after)[(r.get_y() + r.get_height() - 1 - i) * 1024 + r.get_x() + j];
                ++compared;
                inside += reference > 0 ? 1 : 0;
                mismatches += (reference > 0) != (ours > 127) ? 1 : 0;
            }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        EXPECT_GT(compared, r.get_width() * r.get_height());
        EXPECT_GT(inside, 100);
        EXPECT_EQ(mismatches, 0);
    }

    TEST_F(TextMeshTest, ACodePointNoFontHasDrawsAsTheMissingGlyphCharacter)
    {
        Ref<GLR_CanvasText> t = MakeText("a\xEE\x80\x80"
                                         "b");
        Layout(t, "private use");
        ASSERT_EQ(t->get_textInfo()->characterCount, 3);
        EXPECT_EQ((*t->get_textInfo()->characterInfo)[1].character, u'\u25A1');
        EXPECT_TRUE((*t->get_textInfo()->characterInfo)[1].isVisible);
    }

    TEST_F(TextMeshTest, FallbackCyclesEndInEverySearch)
    {
        Ref<GLR_FontAsset> other = MakeAsset("Other SDF");
        m_Asset->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        m_Asset->m_FallbackFontAssetTable->Add(other);
        other->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        other->m_FallbackFontAssetTable->Add(m_Asset);
        bool alternative = true;
        Ref<GLR_FontAsset> from;
        EXPECT_FALSE(
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(0xE000, m_Asset, true, 0, 400, alternative, from).raw());
        EXPECT_FALSE(m_Asset->HasCharacter(char16_t(0xE000), true));
        EXPECT_TRUE(m_Asset->HasCharacter(u'A', true));
        // A bold request for an asset without weight variants searches the asset itself.
        Ref<GLR_Character> a =
            GLR_FontAssetUtilities::GetCharacterFromFontAsset('A', m_Asset, true, 1, 700, alternative, from);
        EXPECT_TRUE(a.raw());
        EXPECT_FALSE(alternative);
        EXPECT_EQ(from.raw(), m_Asset.raw());
    }

    TEST_F(TextMeshTest, StoredTablesWithRepeatsKeepTheFirstEntryAndWarnOnce)
    {
        using KolviEngine::TextCore::Glyph;
        using KolviEngine::TextCore::GlyphMetrics;
        using KolviEngine::TextCore::GlyphRect;
        Ref<Glyph> first = xk::New<Glyph>(7u, GlyphMetrics(1, 1, 0, 0, 5), GlyphRect(0, 0, 4, 4), 1.0f, 0);
        Ref<Glyph> second = xk::New<Glyph>(7u, GlyphMetrics(2, 2, 0, 0, 9), GlyphRect(8, 0, 4, 4), 1.0f, 0);
        m_Asset->m_GlyphTable->Add(first);
        m_Asset->m_GlyphTable->Add(second);
        m_Asset->m_CharacterTable->Add(xk::New<GLR_Character>(65u, 7u));
        GLR_GlyphAdjustmentRecord a{7, {0, 0, -1, 0}}, b{7, {0, 0, -2, 0}}, c{7, {0, 0, -3, 0}};
        auto records = m_Asset->m_FontFeatureTable->m_GlyphPairAdjustmentRecords;
        records->Add(xk::New<GLR_GlyphPairAdjustmentRecord>(a, b));
        records->Add(xk::New<GLR_GlyphPairAdjustmentRecord>(a, c));
        Run([&] { m_Asset->ReadFontAssetDefinition(); });
        Ref<Glyph> kept;
        ASSERT_TRUE(m_Asset->m_GlyphLookupDictionary->TryGetValue(7, kept));
        EXPECT_EQ(kept.raw(), first.raw());
        EXPECT_EQ(m_Asset->m_GlyphIndexList->get_Count(), 1);
        Ref<GLR_GlyphPairAdjustmentRecord> pair = m_Asset->FindPairAdjustment(7, 7);
        ASSERT_TRUE(pair.raw());
        EXPECT_EQ(pair->m_SecondAdjustmentRecord.m_GlyphValueRecord.m_XAdvance, -2);
        EXPECT_EQ(LogsContaining("repeats glyph indices or pair adjustments").size(), 1u);
        // The character map is rebuilt whole: A is there, with the first glyph.
        Ref<GLR_Character> ch;
        ASSERT_TRUE(m_Asset->m_CharacterLookupDictionary->TryGetValue(65, ch));
        EXPECT_EQ(ch->get_glyph().raw(), first.raw());
    }

    TEST_F(TextMeshTest, InputConversionDecodesEscapesSurrogatesAndLineBreaks)
    {
        struct Case
        {
            const char16_t* text;
            TextInputSources source;
            std::vector<int32_t> codes;
            std::vector<int32_t> lengths;
        };
        const std::vector<Case> cases = {
            {u"a\\nb", TextInputSources::Text, {'a', 10, 'b'}, {1, 1, 1}},
            {u"a\\nb", TextInputSources::String, {'a', '\\', 'n', 'b'}, {1, 1, 1, 1}},
            {u"\\u0041", TextInputSources::Text, {'A'}, {6}},
            {u"\\U0001F600", TextInputSources::Text, {0x1F600}, {10}},
            {u"\\uZZZZ", TextInputSources::Text, {0xFFFF}, {6}},
            {u"\\\\n", TextInputSources::Text, {'\\', 'n'}, {1, 1}},
            {u"x\U0001F600y", TextInputSources::String, {'x', 0x1F600, 'y'}, {1, 2, 1}},
            {u"a<br>b", TextInputSources::String, {'a', 10, 'b'}, {1, 1, 1}},
            {u"a<BR>b", TextInputSources::String, {'a', 10, 'b'}, {1, 1, 1}},
            {u"\xD800", TextInputSources::String, {0xD800}, {1}},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        for (const Case& c : cases)
        {
            t->m_text = xk::NewString(c.text, int32_t(std::char_traits<char16_t>::length(c.text)));
            t->m_inputSource = c.source;
            t->ConvertInput();
            std::vector<int32_t> codes, lengths;
            for (int32_t i = 0; (*t->m_internalCharacters)[i].unicode != 0; ++i)
            {
                codes.push_back((*t->m_internalCharacters)[i].unicode);
                lengths.push_back((*t->m_internalCharacters)[i].length);
            }
            EXPECT_EQ(codes, c.codes) << xk::test::Utf8(t->m_text.raw());
            EXPECT_EQ(lengths, c.lengths) << xk::test::Utf8(t->m_text.raw());
        }
    }

    TEST_F(TextMeshTest, MarkupTagsNestAndTakeTheirUnits)
    {
        struct Case
        {
            const char* text;
            // The shown characters, and what the character at `probe` carries.
            const char* shown;
            int32_t probe;
            int32_t style;
            float pointSize;
            uint32_t color; // 0xRRGGBBAA
        };
        const std::vector<Case> cases = {
            {"<b>x</b>y", "xy", 0, 1, 36, 0xFFFFFFFF},
            {"<b><b>x</b>y</b>z", "xyz", 1, 1, 36, 0xFFFFFFFF},
            {"<B>x</B>", "x", 0, 1, 36, 0xFFFFFFFF},
            {"<Color=red>x", "<Color=red>x", 11, 0, 36, 0xFFFFFFFF},
            {"<size=+10>x", "x", 0, 0, 46, 0xFFFFFFFF},
            {"<size=-10>x", "x", 0, 0, 26, 0xFFFFFFFF},
            {"<size=50%>x", "x", 0, 0, 18, 0xFFFFFFFF},
            {"<size=2em>x", "x", 0, 0, 72, 0xFFFFFFFF},
            {"<size=\"50%\">x", "x", 0, 0, 50, 0xFFFFFFFF},
            {"<size=20>a</size>b", "ab", 1, 0, 36, 0xFFFFFFFF},
            {"<#F00>x", "x", 0, 0, 36, 0xFF0000FF},
            {"<color=#FF0000>x", "x", 0, 0, 36, 0xFF0000FF},
            {"<#F008>x", "x", 0, 0, 36, 0xFF000088},
            {"<color=#FF000>x", "<color=#FF000>x", 0, 0, 36, 0xFFFFFFFF},
            {"<color=\"red\">x", "x", 0, 0, 36, 0xFF0000FF},
            {"<color=red><color=blue>a</color>b", "ab", 1, 0, 36, 0xFF0000FF},
            {"<alpha=#80>x", "x", 0, 0, 36, 0xFFFFFF80},
            {"<noparse><b></noparse>x", "<b>x", 1, 0, 36, 0xFFFFFFFF},
            {"</noparse>x", "x", 0, 0, 36, 0xFFFFFFFF},
            {"<i>x</i>", "x", 0, 2, 36, 0xFFFFFFFF},
            {"<u>x</u><s>y</s>", "xy", 1, 64, 36, 0xFFFFFFFF},
            {"<uppercase>ab</uppercase>", "AB", 0, 16, 36, 0xFFFFFFFF},
            {"<line-height=0>x", "<line-height=0>x", 0, 0, 36, 0xFFFFFFFF},
            {"<unknown>x", "<unknown>x", 0, 0, 36, 0xFFFFFFFF},
            {"<b", "<b", 0, 0, 36, 0xFFFFFFFF},
            // A tag needing more attribute slots than the parser keeps shows as text.
            {"<u a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8>x", "<u a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8>x", 0, 0, 36, 0xFFFFFFFF},
            {"<u a=1 b=2 c=3 d=4 e=5 f=6>x", "x", 0, 4, 36, 0xFFFFFFFF},
            // A value list longer than the parser's places shows as text.
            {"<mark=#FFFF0080 padding=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17>x",
             "<mark=#FFFF0080 padding=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17>x", 0, 512, 36, 0xFFFFFFFF},
            {"<mark=#FFFF0080 padding=1,2,3,4>x", "x", 0, 512, 36, 0xFFFFFFFF},
        };
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText(c.text, 2000, 500);
            t->set_fontSize(36);
            Layout(t, c.text);
            EXPECT_EQ(xk::test::Utf8(t->GetParsedText().raw()), c.shown) << c.text;
            GLR_TextInfo& info = *t->get_textInfo().get();
            if (c.probe >= info.characterCount)
            {
                ADD_FAILURE() << c.text << ": no character " << c.probe;
                continue;
            }
            const GLR_CharacterInfo& ci = (*info.characterInfo)[c.probe];
            EXPECT_EQ(ci.style & c.style, c.style) << c.text;
            EXPECT_FLOAT_EQ(ci.pointSize, c.pointSize) << c.text;
            const uint32_t rgba =
                uint32_t(ci.color.r) << 24 | uint32_t(ci.color.g) << 16 | uint32_t(ci.color.b) << 8 | ci.color.a;
            EXPECT_EQ(rgba, c.color) << c.text;
        }
    }

    TEST_F(TextMeshTest, WrappingBreaksAtWordsInsideLongWordsAndBetweenIdeographs)
    {
        struct Case
        {
            const char* text;
            bool wrap;
            float width;
            int32_t lines;
        };
        const std::vector<Case> cases = {
            {"one two three four five six seven", true, 200, 2},
            {"one two three four five six seven", false, 200, 1},
            {"one\ntwo\nthree", false, 200, 3},
            {"Supercalifragilisticexpialidocious", true, 100, 4},
            {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", true,
             50, 4},
            {"", true, 200, 0},
        };
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText(c.text, c.width, 500);
            t->set_wordWrapping(c.wrap);
            Layout(t, c.text);
            GLR_TextInfo& info = *t->get_textInfo().get();
            EXPECT_EQ(info.lineCount, c.lines) << c.text;
            for (int32_t l = 0; c.wrap && l < info.lineCount; ++l)
                EXPECT_LE((*info.lineInfo)[l].length, c.width + 0.01f) << c.text << " line " << l;
        }
        // Words stay whole: every line after the first starts a word.
        Ref<GLR_CanvasText> t = MakeText("one two three four five six seven", 120, 500);
        t->set_wordWrapping(true);
        Layout(t, "words");
        GLR_TextInfo& info = *t->get_textInfo().get();
        for (int32_t l = 1; l < info.lineCount; ++l)
        {
            const int32_t first = (*info.lineInfo)[l].firstCharacterIndex;
            EXPECT_EQ((*info.characterInfo)[first - 1].character, u' ') << "line " << l;
        }
    }

    TEST_F(TextMeshTest, AutoSizeFindsTheLargestFittingSizeOnTheGrid)
    {
        struct Case
        {
            const char* text;
            float width, height;
            bool atMax, atMin;
        };
        const std::vector<Case> cases = {
            {"Hi", 200, 60, true, false},
            {"A longer label that must shrink to fit", 200, 60, false, false},
            {"A very long label that cannot fit in this tiny box at all, however small it gets", 40, 10, false, true},
        };
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText(c.text, c.width, c.height);
            t->set_wordWrapping(true);
            t->set_autoSizeMin(10);
            t->set_autoSizeMax(40);
            t->set_autoSize(true);
            Layout(t, c.text);
            const float size = t->get_fontSize();
            EXPECT_GE(size, 10) << c.text;
            EXPECT_LE(size, 40) << c.text;
            EXPECT_FLOAT_EQ(std::round(size * 20) / 20, size) << c.text;
            if (c.atMax)
                EXPECT_EQ(size, 40) << c.text;
            if (c.atMin)
                EXPECT_EQ(size, 10) << c.text;
            if (!c.atMin)
                EXPECT_FALSE(t->get_hasOverflow()) << c.text;
            if (!c.atMax && !c.atMin)
            {
                // A size 0.1 larger overflows.
                t->set_autoSize(false);
                t->set_fontSize(size + 0.1f);
                Layout(t, "larger");
                EXPECT_TRUE(t->get_hasOverflow()) << c.text << " at " << size + 0.1f;
            }
        }
    }

    TEST_F(TextMeshTest, OverflowModesTreatTextTallerThanTheRectangle)
    {
        struct Case
        {
            TextOverflowModes mode;
            bool overflowing;
            int32_t maxLines;
            char16_t last;
        };
        const std::vector<Case> cases = {
            {TextOverflowModes::Overflow, true, 99, u's'},     {TextOverflowModes::Masking, true, 99, u's'},
            {TextOverflowModes::ScrollRect, true, 99, u's'},   {TextOverflowModes::Truncate, true, 2, 0},
            {TextOverflowModes::Ellipsis, true, 2, u'\u2026'},
        };
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText("one\ntwo\nthree\nfour\nfives", 200, 55);
            t->set_overflowMode(c.mode);
            Layout(t, "mode " + std::to_string(int(c.mode)));
            GLR_TextInfo& info = *t->get_textInfo().get();
            EXPECT_EQ(t->get_hasOverflow(), c.overflowing) << int(c.mode);
            EXPECT_LE(info.lineCount, c.maxLines) << int(c.mode);
            if (c.last != 0 && info.characterCount > 0)
                EXPECT_EQ((*info.characterInfo)[info.characterCount - 1].character, c.last) << int(c.mode);
        }
    }

    TEST_F(TextMeshTest, AlignmentPlacesLinesAndJustifySpreadsAllButTheLast)
    {
        struct Case
        {
            TextAlignmentOptions alignment;
            // Where the first line's first and last visible characters sit in the 300-unit box.
            float leftEdge, rightEdge; // negative: not checked
        };
        const std::vector<Case> cases = {
            {TextAlignmentOptions::TopLeft, -150, -1},
            {TextAlignmentOptions::TopRight, -1, 150},
            {TextAlignmentOptions::TopJustified, -150, 150},
        };
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText("aaa bbb ccc ddd eee fff ggg hhh iii jjj", 300, 200);
            t->set_wordWrapping(true);
            t->set_alignment(c.alignment);
            Layout(t, "alignment " + std::to_string(int(c.alignment)));
            GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_GE(info.lineCount, 2);
            const GLR_LineInfo& line = (*info.lineInfo)[0];
            const GLR_CharacterInfo& first = (*info.characterInfo)[line.firstVisibleCharacterIndex];
            const GLR_CharacterInfo& last = (*info.characterInfo)[line.lastVisibleCharacterIndex];
            if (c.leftEdge != -1)
                EXPECT_NEAR(first.bottomLeft.x, c.leftEdge, 3) << int(c.alignment);
            if (c.rightEdge != -1)
                EXPECT_NEAR(last.topRight.x, c.rightEdge, 3) << int(c.alignment);
        }
        // Centre: the line's midpoint at the box's centre; the last justified line stays left.
        Ref<GLR_CanvasText> t = MakeText("centred", 300, 200);
        t->set_alignment(TextAlignmentOptions::Center);
        Layout(t, "centre");
        GLR_TextInfo& info = *t->get_textInfo().get();
        const float left = (*info.characterInfo)[0].origin;
        const float right = left + (*info.lineInfo)[0].length;
        EXPECT_NEAR((left + right) / 2, 0, 2);
    }

    TEST_F(TextMeshTest, KerningMovesPairsTheFontAdjusts)
    {
        Ref<GLR_CanvasText> plain = MakeText("AVAVAV", 2000, 200);
        plain->set_kerning(false);
        Layout(plain, "plain");
        Ref<GLR_CanvasText> kerned = MakeText("AVAVAV", 2000, 200);
        kerned->set_kerning(true);
        m_Asset->UpdateGlyphAdjustmentRecords();
        Layout(kerned, "kerned");
        const float plainEnd = (*plain->get_textInfo()->characterInfo)[5].xAdvance;
        const float kernedEnd = (*kerned->get_textInfo()->characterInfo)[5].xAdvance;
        EXPECT_LT(kernedEnd, plainEnd - 1);
    }

    // The preferred size is the pen's reach and the lines' metrics, and so is the rendered
    // size: from the first origin to the furthest advance, from the top ascender to the lowest
    // descender (not the glyph quads', which padding and bearings move).
    TEST_F(TextMeshTest, PreferredSizeEqualsTheLaidOutSize)
    {
        for (const char* text : {"Hello", "two\nlines", "<size=40>big</size> small", "gjy"})
        {
            Ref<GLR_CanvasText> t = MakeText(text, 2000, 2000);
            const float width = t->get_preferredWidth();
            const float height = t->get_preferredHeight();
            Layout(t, text);
            // Measurements round up to the next hundredth.
            EXPECT_NEAR(width, t->RenderedWidth(true), 0.02f) << text;
            EXPECT_NEAR(height, t->RenderedHeight(true), 0.02f) << text;
            EXPECT_GT(width, 0) << text;
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const GLR_LineInfo& top = (*info.lineInfo)[0];
            const GLR_LineInfo& bottom = (*info.lineInfo)[info.lineCount - 1];
            EXPECT_NEAR(height, top.ascender - bottom.descender, 0.02f) << text;
            EXPECT_NEAR(t->get_textBounds().get_max().y, top.ascender, 0.01f) << text;
            EXPECT_NEAR(t->get_textBounds().get_min().y, bottom.descender, 0.01f) << text;
        }
        Ref<GLR_CanvasText> empty = MakeText("", 2000, 2000);
        EXPECT_EQ(empty->get_preferredWidth(), 0);
        EXPECT_EQ(empty->get_preferredHeight(), 0);
    }

    TEST_F(TextMeshTest, TheTextSetterMarksTheTextChangedOnlyForANewValue)
    {
        Ref<GLR_CanvasText> t = MakeText("same");
        Frame();
        t->m_propertiesChanged = false;
        t->set_text(Str("same"));
        EXPECT_FALSE(t->m_propertiesChanged);
        t->set_text(Str("other"));
        EXPECT_TRUE(t->m_propertiesChanged);
        EXPECT_EQ(t->m_inputSource, TextInputSources::String);
        Frame();
        EXPECT_EQ(xk::test::Utf8(t->GetParsedText().raw()), "other");
        EXPECT_EQ(CheckTextInfo(*t->get_textInfo().get()), "");
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    using Material = KolviEngine::Material;
    using KolviEngine::Color32;

    TEST_F(TextMeshTest, EachMaterialGetsOneRecordAndSpritesDrawWithTheFirstFont)
    {
        Ref<Material> a = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<Material> b = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<GLR_FontAsset> font = KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>();
        font->material = a;
        MaterialReference::Table table = xk::Array<MaterialReference>::New(1);
        MaterialReference::Lookup lookup = xk::New<xk::Dictionary<int32_t, int32_t>>();
        // The table is empty before the first record: no font asset is found in it.
        EXPECT_FALSE(MaterialReference::Contains(table, font));
        struct Step
        {
            Ref<Material> material;
            bool sprite;
            int32_t index;
            int32_t count;
            bool isDefault;
        } const steps[] = {
            {a, false, 0, 1, true},  // the font's own material
            {a, false, 0, 1, true},  // again: the same record
            {b, false, 1, 2, false}, // another material of the font (the table grows)
            {b, true, 1, 2, false},  // known as a font material: the record stays
            {xk::New<Material>(a), true, 2, 3, true},
        };
        for (const Step& s : steps)
        {
            const int32_t index =
                s.sprite ? MaterialReference::AddMaterialReference(s.material, Ref<GLR_SpriteAsset>(), table, lookup)
                         : MaterialReference::AddMaterialReference(s.material, font, table, lookup);
            EXPECT_EQ(index, s.index);
            EXPECT_EQ(lookup->get_Count(), s.count);
            EXPECT_EQ((*table)[index].index, index);
            EXPECT_EQ((*table)[index].isDefaultMaterial, s.isDefault);
            // A sprite's record draws with the font of record 0.
            EXPECT_EQ((*table)[index].fontAsset.raw(), font.raw());
        }
        EXPECT_TRUE(MaterialReference::Contains(table, font));
        EXPECT_FALSE(
            MaterialReference::Contains(table, KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>()));
    }

    TEST_F(TextMeshTest, TheRegistryKeepsTheFirstEntryOfAHash)
    {
        Ref<Material> first = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        Ref<Material> second = xk::New<Material>(first);
        // The registry lives for the process and only grows: every run registers new names.
        static int run = 0;
        const std::string suffix = std::to_string(++run);
        const int32_t hash = TextMeshUtilities::ValueHash(("registry test material " + suffix).c_str());
        Ref<Material> found = first;
        EXPECT_FALSE(MaterialReferenceManager::TryGetMaterial(hash, found));
        EXPECT_FALSE(found.raw());
        MaterialReferenceManager::AddFontMaterial(hash, first);
        MaterialReferenceManager::AddFontMaterial(hash, second);
        ASSERT_TRUE(MaterialReferenceManager::TryGetMaterial(hash, found));
        EXPECT_EQ(found.raw(), first.raw());
        // A sprite asset registered without a hash of its own takes the one it is registered under.
        Ref<GLR_SpriteAsset> sprites = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
        sprites->material = second;
        const int32_t spriteHash = TextMeshUtilities::ValueHash(("registry test sprites " + suffix).c_str());
        MaterialReferenceManager::AddSpriteAsset(spriteHash, sprites);
        EXPECT_EQ(sprites->hashCode, spriteHash);
        EXPECT_TRUE(MaterialReferenceManager::Contains(sprites));
        ASSERT_TRUE(MaterialReferenceManager::TryGetMaterial(spriteHash, found));
        EXPECT_EQ(found.raw(), second.raw());
    }

    TEST_F(TextMeshTest, ColorGradientConstructorsMakeFourCornerGradients)
    {
        using KolviEngine::Color;
        auto equal = [](Color x, Color y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; };
        Ref<GLR_ColorGradient> white = xk::New<GLR_ColorGradient>();
        Ref<GLR_ColorGradient> red = xk::New<GLR_ColorGradient>(Color(1, 0, 0, 1));
        const Color c[4] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1), Color(0, 0, 0, 0.5f)};
        Ref<GLR_ColorGradient> four = xk::New<GLR_ColorGradient>(c[0], c[1], c[2], c[3]);
        for (Ref<GLR_ColorGradient> g : {white, red, four})
            EXPECT_EQ(g->colorMode, ColorMode::FourCornersGradient);
        for (Color corner : {white->topLeft, white->topRight, white->bottomLeft, white->bottomRight})
            EXPECT_TRUE(equal(corner, Color(1, 1, 1, 1)));
        EXPECT_TRUE(equal(red->bottomRight, c[0]));
        EXPECT_TRUE(equal(four->topLeft, c[0]));
        EXPECT_TRUE(equal(four->topRight, c[1]));
        EXPECT_TRUE(equal(four->bottomLeft, c[2]));
        EXPECT_TRUE(equal(four->bottomRight, c[3]));
    }

    TEST_F(TextMeshTest, FontMaterialAndGradientTagsDrawThroughSubMeshes)
    {
        using KolviEngine::Color;
        // The registry outlives the test: each run names its assets anew.
        static int run = 0;
        const std::string n = std::to_string(++run);
        auto named = [&](std::string text)
        {
            for (const char* name : {"Tagged Font SDF", "Tagged Tint", "Tagged Blue"})
                for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
                    text.insert(at + strlen(name), n);
            return text;
        };
        Ref<GLR_FontAsset> other = MakeAsset(named("Tagged Font SDF").c_str());
        Ref<Material> base = KolviEngine::UI::Graphic::get_defaultGraphicMaterial();
        if (!m_Asset->material)
            m_Asset->material = xk::New<Material>(base);
        other->material = xk::New<Material>(base);
        Ref<Material> tinted = xk::New<Material>(base);
        Run([&] { other->ReadFontAssetDefinition(); });
        MaterialReferenceManager::AddFontAsset(other);
        MaterialReferenceManager::AddFontMaterial(TextMeshUtilities::ValueHash(named("Tagged Tint").c_str()), tinted);
        Ref<GLR_ColorGradient> blue = xk::New<GLR_ColorGradient>(Color(0, 0, 1, 1), Color(0, 0, 1, 1),
                                                                 Color(0, 0, 0.5f, 1), Color(0, 0, 0.5f, 1));
        MaterialReferenceManager::AddColorGradientPreset(TextMeshUtilities::ValueHash(named("Tagged Blue").c_str()),
                                                         blue);
        struct Case
        {
            const char* text;
            const char* shown;
            // Per laid-out character, the material record it draws with.
            std::vector<int32_t> materials;
            std::vector<Ref<Material>> drawn; // the materials of records 1 and up
        } const cases[] = {
            {"a<font=\"Tagged Font SDF\">b</font>c", "abc", {0, 1, 0}, {other->material}},
            {"<font=\"Tagged Font SDF\" material=\"Tagged Tint\">b</font>c", "bc", {1, 0}, {tinted}},
            {"<material=\"Tagged Tint\">a</material>b", "ab", {1, 0}, {tinted}},
            {"<font=\"Tagged Font SDF\">a<font=default>b</font>c", "abc", {1, 0, 1}, {other->material}},
            {"<font=\"No Such Font\">a", "<font=\"No Such Font\">a", std::vector<int32_t>(22, 0), {}},
            {"<font=\"Tagged Font SDF\" size=3>a",
             "<font=\"Tagged Font SDF\" size=3>a",
             std::vector<int32_t>(32, 0),
             {}},
            {"plain", "plain", {0, 0, 0, 0, 0}, {}},
        };
        Ref<GLR_CanvasText> t = MakeText("", 2000, 100);
        // A fade in progress on the component's renderer: its sub-meshes take the same colour.
        const Color faded(1, 1, 1, 0.25f);
        t->get_canvasRenderer()->SetColor(faded);
        Ref<GLR_CanvasSubMesh> firstSub;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            const std::string text = named(c.text), shown = named(c.shown);
            t->set_text(Str(text.c_str()));
            Layout(t, c.text);
            GLR_TextInfo& info = *t->get_textInfo().get();
            EXPECT_EQ(xk::test::Utf8(t->GetParsedText().raw()), shown);
            // The shown-as-text cases grow with the run's suffix.
            const int32_t extra = int32_t(shown.size() - strlen(c.shown));
            ASSERT_EQ(info.characterCount, int32_t(c.materials.size()) + extra);
            for (int32_t i = 0; i < info.characterCount; ++i)
                EXPECT_EQ((*info.characterInfo)[i].materialReferenceIndex,
                          size_t(i) < c.materials.size() ? c.materials[size_t(i)] : 0)
                    << i;
            ASSERT_EQ(info.materialCount, int32_t(c.drawn.size()) + 1);
            if (!firstSub)
                firstSub = (*t->m_subTextObjects)[1];
            for (int32_t m = 1; m < info.materialCount; ++m)
            {
                Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[m];
                ASSERT_TRUE(sub);
                EXPECT_EQ(sub->get_transform()->get_parent().raw(), t->get_transform().raw());
                // Its rectangle stretches over the owner's, with the owner's pivot.
                Ref<KolviEngine::RectTransform> rect = xk::As<KolviEngine::RectTransform>(sub->get_transform());
                ASSERT_TRUE(rect);
                EXPECT_EQ(rect->get_anchorMin(), KolviEngine::Vector2(0, 0));
                EXPECT_EQ(rect->get_anchorMax(), KolviEngine::Vector2(1, 1));
                EXPECT_EQ(rect->get_sizeDelta(), KolviEngine::Vector2(0, 0));
                EXPECT_EQ(rect->get_pivot(), t->get_rectTransform()->get_pivot());
                EXPECT_EQ(sub->m_sharedMaterial.raw(), c.drawn[size_t(m - 1)].raw());
                EXPECT_EQ(sub->get_mesh()->get_vertexCount(), (*info.meshInfo)[m].vertexCount);
                EXPECT_GT((*info.meshInfo)[m].vertexCount, 0);
                EXPECT_EQ(sub->get_canvasRenderer()->GetColor(), faded);
            }
            // The canvas hands the distance-field shader its extra texture coordinate, normals
            // and tangents.
            EXPECT_EQ(int32_t(t->get_canvas()->get_additionalShaderChannels()) & 25, 25);
        }
        // The sub-mesh made for the first case is the one every later case reused.
        EXPECT_EQ((*t->m_subTextObjects)[1].raw(), firstSub.raw());
        EXPECT_FALSE((*t->m_subTextObjects)[2]);

        // A gradient multiplies each corner's colour by the preset's corner.
        t->set_color(Color(1, 1, 1, 1));
        t->set_text(Str(named("<gradient=\"Tagged Blue\">a</gradient>b").c_str()));
        Layout(t, "gradient");
        const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
        ASSERT_EQ(mesh.colors32->get_Count(), 8);
        const uint8_t expected[8] = {127, 255, 255, 127, 255, 255, 255, 255};
        for (int32_t v = 0; v < 8; ++v)
        {
            const Color32 got = mesh.colors32->get_Item(v);
            EXPECT_EQ(got.b, expected[v]) << v;
            EXPECT_EQ(got.r, v < 4 ? 0 : 255) << v;
        }
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    TEST_F(TextMeshTest, TextChangedIsRaisedOnceForEachHandlerAfterEveryMeshBuild)
    {
        Ref<GLR_CanvasText> t = MakeText("Hello");
        std::vector<void*> seen;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&seen](Ref<GLR_Text> text) { seen.push_back(text.raw()); });
        Ref<GLR_TextChangedHandler> other = xk::MakeDelegate<GLR_TextChangedHandler>([](Ref<GLR_Text>) {});
        const int32_t before = GLR_EventHub::TextChanged.get_Count();
        GLR_EventHub::TextChanged.Add(counter);
        GLR_EventHub::TextChanged.Add(counter);
        // Removing a handler that was never added changes nothing.
        GLR_EventHub::TextChanged.Remove(other);
        EXPECT_EQ(GLR_EventHub::TextChanged.get_Count(), before + 1);
        Layout(t, "Hello");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], t.raw());
        GLR_EventHub::TextChanged.Remove(counter);
        Layout(t, "Hello again");
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(GLR_EventHub::TextChanged.get_Count(), before);

        // A handler that removes itself ends the pass; one added behind the current runs in it.
        GLR_FastEvent<System::Action> event;
        std::string order;
        Ref<System::Action> late = xk::MakeDelegate<System::Action>([&order] { order += "c"; });
        Ref<System::Action> adder = xk::MakeDelegate<System::Action>(
            [&]
            {
                order += "a";
                event.Add(late);
            });
        Ref<System::Action> quitter;
        quitter = xk::MakeDelegate<System::Action>(
            [&]
            {
                order += "b";
                event.Remove(quitter);
            });
        event.Add(adder);
        event.Add(quitter);
        event.Raise();
        EXPECT_EQ(order, "ab");
        event.Raise();
        EXPECT_EQ(order, "abac");
    }

    TEST_F(TextMeshTest, CharacterHelpersHashTintAndReadHexDigits)
    {
        struct HexCase
        {
            char16_t c;
            int32_t value;
        } const digits[] = {{u'0', 0},  {u'9', 9},  {u'A', 10}, {u'f', 15},
                            {u'G', 15}, {u'g', 15}, {u':', 15}, {u' ', 15}};
        for (const HexCase& h : digits)
            EXPECT_EQ(GLR_HitTests::HexDigit(h.c), h.value) << char(h.c);
        EXPECT_EQ(GLR_HitTests::HexStringValue(u"FF"_s), 255);
        EXPECT_EQ(GLR_HitTests::HexStringValue(u"1a0"_s), 416);
        EXPECT_EQ(GLR_HitTests::NameHash(u""_s), 0);
        EXPECT_EQ(GLR_HitTests::NameHashLowercase(u""_s), 5381);
        EXPECT_EQ(GLR_HitTests::NameHashLowercase(u"Ab"_s), GLR_HitTests::NameHashLowercase(u"aB"_s));
        using GLR_Extensions::MultiplyColor32;
        const Color32 white(255, 255, 255, 255), black(0, 0, 0, 255), c(200, 100, 50, 128);
        EXPECT_TRUE(GLR_Extensions::SameColor32(MultiplyColor32(white, black), black));
        const Color32 m = MultiplyColor32(white, c);
        EXPECT_TRUE(m.r <= c.r && m.g <= c.g && m.b <= c.b && m.a <= c.a);
        const Color32 half = MultiplyColor32(c, Color32(128, 128, 128, 128));
        EXPECT_TRUE(GLR_Extensions::SameColor32(half, Color32(100, 50, 25, 64)));
        EXPECT_TRUE(
            GLR_Extensions::SameColor32(GLR_Extensions::TintColor32ByFactor(c, 4), Color32(255, 255, 200, 255)));
        auto codes = xk::Array<int32_t>::New(3);
        (*codes)[0] = 'a';
        (*codes)[1] = 0x10062;
        (*codes)[2] = 'c';
        EXPECT_EQ(xk::test::Utf8(GLR_Extensions::CodesToString(codes).raw()), "abc");
        EXPECT_EQ(xk::test::Utf8(GLR_Extensions::CodesToString(codes, 1, 9).raw()), "bc");
        EXPECT_EQ(xk::test::Utf8(GLR_Extensions::CodesToString(codes, 4, 1).raw()), "");
    }

    TEST_F(TextMeshTest, ProcessingStacksNestOverTheirBaseAndGrowWhenPushed)
    {
        GLR_TextProcessingStack<int32_t> markup(xk::Array<int32_t>::New(3));
        markup.SetDefault(1);
        markup.Add(2);
        markup.Add(3);
        markup.Add(4); // beyond the array: dropped
        EXPECT_EQ(markup.CurrentItem(), 3);
        EXPECT_EQ(markup.PreviousItem(), 2);
        EXPECT_EQ(markup.Remove(), 2);
        EXPECT_EQ(markup.Remove(), 1);
        EXPECT_EQ(markup.Remove(), 1);
        EXPECT_EQ(markup.m_Index, 1);

        GLR_TextProcessingStack<float> growing(0);
        growing.m_DefaultItem = -1;
        EXPECT_EQ(growing.Pop(), 0.0f);
        EXPECT_EQ(growing.Peek(), -1.0f);
        const int32_t capacities[] = {4, 4, 4, 4, 8};
        for (int32_t i = 0; i < 5; ++i)
        {
            growing.Push(float(i));
            EXPECT_EQ(growing.m_Capacity, capacities[i]) << i;
        }
        EXPECT_EQ(growing.Peek(), 4.0f);
        EXPECT_EQ(growing.Pop(), 4.0f);
        // A popped slot holds the default item again.
        EXPECT_EQ((*growing.m_ItemStack)[4], -1.0f);

        // Built without an array or on an empty one, a stack still has item 0.
        for (Ref<xk::Array<int32_t>> items : {Ref<xk::Array<int32_t>>(), xk::Array<int32_t>::New(0)})
        {
            GLR_TextProcessingStack<int32_t> empty(items);
            EXPECT_EQ(empty.CurrentItem(), 0);
            EXPECT_EQ(empty.Remove(), 0);
            empty.SetDefault(7);
            EXPECT_EQ(empty.CurrentItem(), 7);
        }

        GLR_FontStyleStack styles;
        EXPECT_EQ(styles.Remove(1), 0);
        EXPECT_EQ(styles.Add(1), 1);
        EXPECT_EQ(styles.Add(1), 2);
        EXPECT_EQ(styles.Remove(1), 1);
        EXPECT_EQ(styles.Add(8), 0); // lower case has no counter
        styles.Clear();
        EXPECT_EQ(styles.Remove(1), 0);
    }

    TEST_F(TextMeshTest, HitTestsFindCharactersWordsLinesAndTheCaret)
    {
        Ref<GLR_CanvasText> t = MakeText("ab cd\nef", 400, 200);
        Layout(t, "hit tests");
        GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.characterCount, 8);
        ASSERT_EQ(info.lineCount, 2);
        Ref<KolviEngine::RectTransform> rect = t->get_rectTransform();
        // An overlay canvas: screen positions are world positions.
        auto at = [&](int32_t c, float u, float v)
        {
            const GLR_CharacterInfo& ci = (*info.characterInfo)[c];
            const Vector3 bl = rect->TransformPoint(ci.bottomLeft), tr = rect->TransformPoint(ci.topRight);
            return Vector3(bl.x + (tr.x - bl.x) * u, bl.y + (tr.y - bl.y) * v, 0);
        };
        using namespace GLR_HitTests;
        struct Case
        {
            const char* what;
            Vector3 position;
            int32_t character, intersecting, line, word, cursor;
            CaretPosition side;
        } const cases[] = {
            {"left half of b", at(1, 0.25f, 0.5f), 1, 1, 0, 0, 1, CaretPosition::Left},
            {"right half of d", at(4, 0.75f, 0.5f), 4, 4, 0, 1, 5, CaretPosition::Right},
            {"right half of e", at(6, 0.75f, 0.5f), 6, 6, 1, 2, 7, CaretPosition::Right},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(NearestCharacter(t, c.position, nullptr, false), c.character);
            EXPECT_EQ(IntersectingCharacter(t, c.position, nullptr, false), c.intersecting);
            EXPECT_EQ(NearestLine(t, c.position, nullptr), c.line);
            EXPECT_EQ(NearestWord(t, c.position, nullptr), c.word);
            EXPECT_EQ(CursorIndexAt(t, c.position, nullptr), c.cursor);
            CaretPosition side = CaretPosition::None;
            const int32_t index = CursorIndexAt(t, c.position, nullptr, side);
            EXPECT_EQ(index, c.character);
            EXPECT_EQ(side, c.side);
        }
        // Far right of the first line: its last character (the line feed) is never the answer.
        EXPECT_EQ(NearestCharacterOnLine(t, at(4, 30, 0.5f), 0, nullptr, false), 4);
        EXPECT_EQ(IntersectingCharacter(t, at(4, 30, 0.5f), nullptr, false), -1);
        EXPECT_EQ(IntersectingWord(t, at(3, 0.5f, 0.5f), nullptr), 1);
        EXPECT_EQ(IntersectingWord(t, at(2, 0.5f, 0.5f), nullptr), -1);
        // The space has no width here (no shader padding): it holds no point, not its whole band.
        EXPECT_EQ(IntersectingCharacter(t, at(2, 0.5f, 0.5f), nullptr, false), -1);
        EXPECT_EQ(xk::test::Utf8(WordText(t, (*info.wordInfo)[2]).raw()), "ef");
        EXPECT_TRUE(IsInsideRectTransform(rect, at(0, 0.5f, 0.5f), nullptr));

        t->set_text(u""_s);
        Layout(t, "empty");
        EXPECT_EQ(NearestCharacter(t, Vector3(0, 0, 0), nullptr, false), 0);
        EXPECT_EQ(IntersectingCharacter(t, Vector3(0, 0, 0), nullptr, false), -1);
        EXPECT_EQ(NearestLine(t, Vector3(0, 0, 0), nullptr), -1);
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    TEST_F(TextMeshTest, UnderlinesStrikethroughsAndHighlightsFollowTheStyledRuns)
    {
        struct Case
        {
            const char* text;
            int32_t characters;  // visible ones, four vertices each
            int32_t decorations; // vertices after them
        } const cases[] = {
            {"abc", 3, 0},
            {"<u>abc</u>", 3, 12},
            {"<s>ab</s> c", 3, 12},
            {"<mark>ab</mark>", 2, 4},
            {"<u>a<s>b</s></u>", 2, 24},
            {"<u>ab\ncd</u>", 4, 24}, // one run per line
            {"<u> </u>a", 1, 0},      // no visible character in the run
        };
        Ref<GLR_CanvasText> t = MakeText("", 400, 200);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            t->set_text(Str(c.text));
            Layout(t, c.text);
            const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
            EXPECT_EQ(mesh.vertexCount, c.characters * 4 + c.decorations);
            EXPECT_EQ(mesh.vertices->get_Count(), mesh.vertexCount);
            EXPECT_EQ(mesh.triangles->get_Count(), mesh.vertexCount / 4 * 6);
        }

        // A strip is level at the lower end; a run shorter than the glyph gets two half caps and
        // a middle quad of no width; the second channel's y is the scale without its sign.
        t->set_text(u"a"_s);
        Layout(t, "a");
        GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
        int32_t index = mesh.vertexCount;
        const int32_t base = index;
        t->AppendUnderlineQuads(Vector3(0, 5, 0), Vector3(1, 3, 0), index, 1, 1, 1, -2, Color32(255, 0, 0, 255));
        ASSERT_EQ(index, base + 12);
        const Vector3 v0 = mesh.vertices->get_Item(base), v2 = mesh.vertices->get_Item(base + 2);
        const Vector3 v6 = mesh.vertices->get_Item(base + 6), v11 = mesh.vertices->get_Item(base + 11);
        EXPECT_EQ(v0.y, v11.y);
        EXPECT_FLOAT_EQ(v2.x, 0.5f);
        EXPECT_FLOAT_EQ(v6.x, 0.5f);
        for (int32_t j = 0; j < 12; ++j)
            EXPECT_EQ(mesh.uvs2->get_Item(base + j).y, 2.0f) << j;
        EXPECT_EQ(mesh.uvs2->get_Item(base + 10).x, 2093567.0f);
        EXPECT_EQ(mesh.uvs2->get_Item(base + 11).x, 2093056.0f);
        // Highlight corners made from the two given ones lie at z = 0.
        t->AppendHighlightQuad(Vector3(0, 0, 3), Vector3(2, 2, 3), index, Color32(255, 255, 0, 64));
        ASSERT_EQ(index, base + 16);
        EXPECT_EQ(mesh.vertices->get_Item(base + 13).z, 0.0f);
        EXPECT_EQ(mesh.vertices->get_Item(base + 15).z, 0.0f);

        // Without an underscore glyph nothing is drawn and the component warns.
        t->set_text(u"<u>ab</u>"_s);
        t->m_underlineCharacter = nullptr;
        const size_t warned = LogsContaining("has no underscore").size();
        Layout(t, "no underscore");
        EXPECT_EQ((*t->get_textInfo()->meshInfo)[0].vertexCount, 8);
        EXPECT_EQ(LogsContaining("has no underscore").size(), warned + 1);
    }

    // The codes of the parsed buffer up to its final 0, as UTF-16 (codes above U+FFFF as
    // their low 16 bits: the cases below use none).
    std::u16string ParsedCodes(Ref<GLR_Text> t)
    {
        std::u16string codes;
        for (int32_t i = 0; i < t->m_internalCharacters->get_Length() && (*t->m_internalCharacters)[i].unicode != 0;
             ++i)
            codes.push_back(char16_t((*t->m_internalCharacters)[i].unicode));
        return codes;
    }

    Ref<System::String> Str16(const std::u16string& text)
    {
        return xk::NewString(text.data(), int32_t(text.size()));
    }

    Ref<GLR_Style> MakeStyle(const char* name, const char* opening, const char* closing)
    {
        Ref<GLR_Style> style = xk::New<GLR_Style>();
        style->m_Name = Str(name);
        style->m_OpeningDefinition = Str(opening);
        style->m_ClosingDefinition = Str(closing);
        return style;
    }

    // Installs a shared style sheet for one test and forgets it afterwards.
    struct StyleSheetScope
    {
        explicit StyleSheetScope(std::initializer_list<Ref<GLR_Style>> styles)
        {
            sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_StyleSheet>();
            for (Ref<GLR_Style> style : styles)
                sheet->m_StyleList->Add(style);
            GLR_StyleSheet::s_Instance = sheet;
            GLR_StyleSheet::LoadStyleDictionary();
        }
        ~StyleSheetScope() { GLR_StyleSheet::s_Instance = nullptr; }
        Ref<GLR_StyleSheet> sheet;
    };

    TEST_F(TextMeshTest, NamedStylesExpandIntoTheirMarkup)
    {
        StyleSheetScope styles({MakeStyle("Title", "<b><i>", "</i></b>"), MakeStyle("Title", "<u>", "</u>"),
                                MakeStyle("Outer", "[<style=Title>", "</style>]"), MakeStyle("Break", "x<br>y", ""),
                                MakeStyle("Loop", "<style=Loop>L", "</style>"), MakeStyle("Empty", "", "")});
        struct Case
        {
            const char* text;
            bool richText;
            const char16_t* codes;
        };
        const Case cases[] = {
            {"a<style=Title>b</style>c", true, u"a<b><i>b</i></b>c"},
            {"<STYLE=\"Title\">b</STYLE>", true, u"<b><i>b</i></b>"},
            // The first of two styles with one name is the one found; a closing tag closes
            // the innermost open style.
            {"<style=Outer>b</style>", true, u"[<b><i>b</i></b>"},
            {"<style=Outer>b</style></style>", true, u"[<b><i>b</i></b>]"},
            {"<style=Break>", true, u"x\ny"},
            {"<style=Empty>b</style>", true, u"b"},
            // An unknown style stays text; a closing tag is consumed whatever it closes.
            {"<style=Nope>b</style>", true, u"<style=Nope>b"},
            {"<style=Title", true, u"<style=Title"},
            {"a</style>b", true, u"ab"},
            // Without rich text a string's tags are text.
            {"<style=Title>b<br>", false, u"<style=Title>b<br>"},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        for (const Case& c : cases)
        {
            t->set_richText(c.richText);
            t->set_text(Str(c.text));
            Run([&] { t->ConvertInput(); });
            EXPECT_EQ(ParsedCodes(t), std::u16string(c.codes)) << c.text;
        }
        // A style that names itself expands only as deep as the style stack, then is text.
        t->set_richText(true);
        t->set_text(Str("<style=Loop>z"));
        Run([&] { t->ConvertInput(); });
        const std::u16string looped = ParsedCodes(t);
        EXPECT_EQ(looped, std::u16string(u"<style=Loop>") + std::u16string(16, u'L') + u"z");
        // The expanded markup is laid out as markup.
        t->set_text(Str("<style=Title>Bold</style>"));
        Layout(t, "styled");
        EXPECT_EQ(t->get_textInfo()->characterCount, 4);
        EXPECT_TRUE(((*t->get_textInfo()->characterInfo)[0].style & 1) != 0);
        EXPECT_TRUE(((*t->get_textInfo()->characterInfo)[0].style & 2) != 0);
    }

    TEST_F(TextMeshTest, StyleSheetLookupsFollowTheirRebuilds)
    {
        Ref<GLR_Style> abc = MakeStyle("abc", "<b>", "</b>");
        StyleSheetScope styles({abc});
        EXPECT_EQ(GLR_StyleSheet::GetStyle(108832).raw(), abc.raw());
        EXPECT_EQ(abc->m_HashCode, 108832);
        ASSERT_EQ(abc->m_OpeningTagArray->get_Length(), 3);
        EXPECT_EQ((*abc->m_OpeningTagArray)[1], int32_t(u'b'));
        // A new name keeps the old hash until the lookup is rebuilt.
        abc->set_name(Str("abd"));
        EXPECT_EQ(abc->m_HashCode, 108832);
        EXPECT_EQ(GLR_StyleSheet::GetStyle(108832).raw(), abc.raw());
        GLR_StyleSheet::LoadStyleDictionary();
        EXPECT_EQ(GLR_StyleSheet::GetStyle(108832).raw(), nullptr);
        const int32_t abd = TextMeshUtilities::GetSimpleHashCode(Str("abd"));
        EXPECT_EQ(GLR_StyleSheet::GetStyle(abd).raw(), abc.raw());
        // Moving an absent key changes nothing; a present one moves.
        styles.sheet->UpdateStyleDictionaryKey(108832, 5);
        EXPECT_EQ(GLR_StyleSheet::GetStyle(5).raw(), nullptr);
        styles.sheet->UpdateStyleDictionaryKey(abd, 5);
        EXPECT_EQ(GLR_StyleSheet::GetStyle(5).raw(), abc.raw());
        EXPECT_EQ(GLR_StyleSheet::GetStyle(abd).raw(), nullptr);
    }

    TEST_F(TextMeshTest, DirectAssignmentsConvertAtOnce)
    {
        Ref<GLR_CanvasText> t = MakeText("");
        t->set_richText(false);
        auto chars = [](const std::u16string& text)
        {
            Ref<xk::Array<char16_t>> a = xk::Array<char16_t>::New(int32_t(text.size()));
            for (size_t i = 0; i < text.size(); ++i)
                (*a)[int32_t(i)] = text[i];
            return a;
        };
        struct Case
        {
            const char* what;
            std::function<void()> assign;
            std::u16string codes;
        };
        const std::vector<Case> cases = {
            // A string takes no escapes, and its tags only with rich text.
            {"string", [&] { t->AssignText(Str("a\\nb<br>")); }, u"a\\nb<br>"},
            // Arrays take the three control escapes and every tag, and join no surrogates.
            {"chars", [&] { t->AssignChars(chars(u"a\\tb<br>\\u0041\xD83D\xDE00")); }, u"a\tb\n\\u0041\xD83D\xDE00"},
            {"chars range", [&] { t->AssignChars(chars(u"xyz\\n"), 1, 3); }, u"yz\\"},
            {"code points",
             [&]
             {
                 Ref<xk::Array<int32_t>> codes = xk::Array<int32_t>::New(4);
                 (*codes)[0] = 'q', (*codes)[1] = '\\', (*codes)[2] = 'n', (*codes)[3] = 0x1003C;
                 t->AssignCodePoints(codes, 0, 10);
             },
             std::u16string(u"q\n") + char16_t(0x003C)},
            // A builder decodes all six escapes while escapes are parsed.
            {"builder",
             [&]
             {
                 t->set_parseEscapes(true);
                 t->AssignBuilder(xk::New<System::Text::StringBuilder>(Str("\\u0041\\n<BR>\\\\t")));
             },
             u"A\n\n\\t"},
            {"builder, escapes off",
             [&]
             {
                 t->set_parseEscapes(false);
                 t->AssignBuilder(xk::New<System::Text::StringBuilder>(Str("\\u0041")));
             },
             u"\\u0041"},
            {"empty range", [&] { t->AssignChars(chars(u"abc"), 3, 0); }, u""},
        };
        for (const Case& c : cases)
        {
            Run(c.assign);
            EXPECT_EQ(ParsedCodes(t), c.codes) << c.what;
            // The text is untouched and a rebuild keeps the assigned content.
            EXPECT_EQ(xk::test::Utf8(t->get_text().raw()), "") << c.what;
            Layout(t, c.what);
            EXPECT_EQ(ParsedCodes(t), c.codes) << c.what;
        }
        EXPECT_THROW(t->AssignChars(chars(u"abc"), 2, 2), xk::Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_EQ(ParsedCodes(t), u"");
    }

    TEST_F(TextMeshTest, FormattedNumbersPrintIntoTheStagingBuffer)
    {
        struct Case
        {
            const char* format;
            float a, b, c;
            const char16_t* text;
        };
        const Case cases[] = {
            {"{0:2} and {1}", 3.14159f, 2, 255, u"3.14 and 2.00"},
            {"{0}", -12.5f, 255, 255, u"-13"},
            {"{0:1}", 0.04f, 255, 255, u"0.0"},
            {"{0:1}", 0.05f, 255, 255, u"0.1"},
            {"[{2:0}]", 1, 2, 255, u"[255]"},
            {"{1}", 0, 1234567, 0, u"1234567"},
            {"x{9}y", 1, 2, 3, u"xy"},
            {"", 1, 2, 3, u""},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        for (const Case& c : cases)
        {
            Run([&] { t->AssignFormatted(Str(c.format), c.a, c.b, c.c); });
            EXPECT_EQ(t->m_inputSource, TextInputSources::SetText) << c.format;
            // The staging buffer is read again at every rebuild.
            Layout(t, c.format);
            EXPECT_EQ(ParsedCodes(t), std::u16string(c.text)) << c.format;
        }
        // Named styles and line breaks expand in the staging buffer.
        Run([&] { t->AssignFormatted(Str("{0}<br>m"), 7); });
        Layout(t, "break");
        EXPECT_EQ(ParsedCodes(t), u"7\nm");
        // A format that cannot print leaves the content as it was.
        for (const char* bad : {"{0", "{0:", "{0:/}", ""})
        {
            std::string format = *bad ? bad : std::string(300, 'w');
            EXPECT_ANY_THROW(t->AssignFormatted(Str(format.c_str()), 1)) << format;
            Layout(t, format);
            EXPECT_EQ(ParsedCodes(t), u"7\nm") << format;
        }
    }

    TEST_F(TextMeshTest, LayoutOnlyLaysOutWithoutBuildingTheMesh)
    {
        Ref<GLR_CanvasText> t = MakeText("abc");
        Layout(t, "first");
        const int32_t vertices = t->get_mesh()->get_vertexCount();
        EXPECT_EQ(vertices, 12);
        Run([&] { t->LayoutOnly(Str("abcdef")); });
        // The text info follows the new text; the mesh is the last one built.
        EXPECT_EQ(t->get_textInfo()->characterCount, 6);
        EXPECT_EQ(t->get_textInfo()->lineCount, 1);
        EXPECT_EQ(t->get_mesh()->get_vertexCount(), vertices);
        EXPECT_EQ(t->m_buildMode, 255);
        Layout(t, "again");
        EXPECT_EQ(t->get_mesh()->get_vertexCount(), 24);
    }

    TEST_F(TextMeshTest, TheUpdateManagerQueuesEachComponentOnceAndDrainsInOrder)
    {
        Ref<GLR_CanvasText> a = MakeText("first");
        Ref<GLR_CanvasText> b = MakeText("second");
        Layout(a, "a");
        Layout(b, "b");
        Ref<GLR_UpdateManager> m = GLR_UpdateManager::get_instance();
        // Enabled labels are on the per-frame list.
        EXPECT_TRUE(m->updateRegistered->ContainsKey(a->GetInstanceID()));
        const int32_t standing = m->updateList->get_Count();
        EXPECT_TRUE(GLR_UpdateManager::QueueGraphicRebuild(a));
        EXPECT_FALSE(GLR_UpdateManager::QueueGraphicRebuild(a));
        EXPECT_TRUE(GLR_UpdateManager::QueueLayoutRebuild(a));
        EXPECT_TRUE(GLR_UpdateManager::QueueGraphicRebuild(b));
        EXPECT_EQ(m->graphicQueue->get_Count(), 2);
        std::vector<void*> built;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&built](Ref<GLR_Text> text) { built.push_back(text.raw()); });
        GLR_EventHub::TextChanged.Add(counter);
        a->set_text(Str("changed"));
        Run([&] { m->DrainQueues(); });
        // One graphic rebuild each, in queueing order (a was queued twice); the queues are
        // empty and the per-frame list stays.
        EXPECT_EQ(built, (std::vector<void*>{a.raw(), b.raw()}));
        EXPECT_EQ(a->get_textInfo()->characterCount, 7);
        EXPECT_EQ(m->graphicQueue->get_Count(), 0);
        EXPECT_EQ(m->layoutQueue->get_Count(), 0);
        EXPECT_FALSE(m->graphicQueued->ContainsKey(a->GetInstanceID()));
        EXPECT_EQ(m->updateList->get_Count(), standing);
        // Removal takes the component off all three lists.
        GLR_UpdateManager::QueueGraphicRebuild(a);
        EXPECT_TRUE(GLR_UpdateManager::RemoveFromRebuild(a));
        EXPECT_EQ(m->graphicQueue->get_Count(), 0);
        EXPECT_FALSE(m->updateRegistered->ContainsKey(a->GetInstanceID()));
        EXPECT_EQ(m->updateList->get_Count(), standing - 1);
        EXPECT_FALSE(GLR_UpdateManager::RemoveFromUpdate(a));
        GLR_EventHub::TextChanged.Remove(counter);
    }

    TEST_F(TextMeshTest, AScaleChangeRescalesTheDistanceFieldWithoutANewLayout)
    {
        Ref<GLR_CanvasText> t = MakeText("<b>B</b>b");
        Layout(t, "scaled");
        GLR_MeshInfo& buffers = (*t->get_textInfo()->meshInfo)[0];
        const float bold = buffers.uvs2->get_Item(0).y, regular = buffers.uvs2->get_Item(4).y;
        ASSERT_LT(bold, 0);
        ASSERT_GT(regular, 0);
        int32_t built = 0;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&built](Ref<GLR_Text>) { ++built; });
        GLR_EventHub::TextChanged.Add(counter);
        Ref<GLR_UpdateManager> m = GLR_UpdateManager::get_instance();
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(2, 2, 2));
        // Two cameras: the second drain finds the scale already followed.
        Run([&] { m->DrainQueues(); });
        Run([&] { m->DrainQueues(); });
        EXPECT_EQ(built, 0);
        EXPECT_FLOAT_EQ(buffers.uvs2->get_Item(0).y, 2 * bold);
        EXPECT_FLOAT_EQ(buffers.uvs2->get_Item(4).y, 2 * regular);
        // The mesh the renderer draws carries the new scales.
        Ref<xk::Array<KolviEngine::Vector2>> uploaded = t->get_mesh()->get_uv2();
        ASSERT_GE(uploaded->get_Length(), 8);
        EXPECT_FLOAT_EQ((*uploaded)[4].y, 2 * regular);
        // A disabled label is off the list; enabled again, it follows the scale again.
        t->set_enabled(false);
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(1, 1, 1));
        Run([&] { m->DrainQueues(); });
        EXPECT_FLOAT_EQ(buffers.uvs2->get_Item(4).y, 2 * regular);
        t->set_enabled(true);
        Layout(t, "enabled again");
        const float rebuilt = (*t->get_textInfo()->meshInfo)[0].uvs2->get_Item(4).y;
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(0.5f, 0.5f, 0.5f));
        Run([&] { m->DrainQueues(); });
        EXPECT_FLOAT_EQ((*t->get_textInfo()->meshInfo)[0].uvs2->get_Item(4).y, 0.5f * rebuilt);
        // A zero scale cannot be followed by a factor, nor can the way back from it: the
        // label lays out again each time.
        const int32_t before = built;
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(0, 0, 0));
        Run([&] { m->DrainQueues(); });
        m_Canvas->get_transform()->set_localScale(KolviEngine::Vector3(1, 1, 1));
        Run([&] { m->DrainQueues(); });
        EXPECT_EQ(built, before + 2);
        GLR_EventHub::TextChanged.Remove(counter);
    }

    TEST_F(TextMeshTest, TheCanvasRegistryRebuildsItsElementsBeforeCanvasesRender)
    {
        Ref<GLR_CanvasText> t = MakeText("abc");
        Layout(t, "registry");
        Ref<GLR_UpdateRegistry> r = GLR_UpdateRegistry::get_instance();
        EXPECT_TRUE(GLR_UpdateRegistry::QueueCanvasGraphicRebuild(t));
        EXPECT_FALSE(GLR_UpdateRegistry::QueueCanvasGraphicRebuild(t));
        EXPECT_TRUE(GLR_UpdateRegistry::QueueCanvasLayoutRebuild(t));
        t->set_text(Str("abcd"));
        Run([] { KolviEngine::Canvas::SendWillRenderCanvases(); });
        EXPECT_EQ(t->get_textInfo()->characterCount, 4);
        EXPECT_EQ(r->canvasGraphicQueue->get_Count(), 0);
        EXPECT_EQ(r->canvasLayoutQueue->get_Count(), 0);
        GLR_UpdateRegistry::QueueCanvasGraphicRebuild(t);
        GLR_UpdateRegistry::RemoveCanvasElement(t);
        EXPECT_EQ(r->canvasGraphicQueue->get_Count(), 0);
        EXPECT_FALSE(r->canvasGraphicQueued->ContainsKey(t->GetInstanceID()));
    }

    TEST_F(TextMeshTest, TweensDeliverClampedValuesInTheirModes)
    {
        using KolviEngine::Color;
        using Mode = ColorTween::ColorTweenMode;
        struct Case
        {
            Mode mode;
            float at;
            Color sent;
        };
        const Case cases[] = {
            {Mode::Alpha, 0.5f, Color(1, 0, 0, 0.5f)},
            {Mode::RGB, 0.5f, Color(0.5f, 0.5f, 0, 0)},
            {Mode::All, 0.25f, Color(0.75f, 0.25f, 0, 0.25f)},
            {Mode::All, 2.0f, Color(0, 1, 0, 1)},
            {Mode::All, -1.0f, Color(1, 0, 0, 0)},
        };
        for (const Case& c : cases)
        {
            ColorTween tween;
            tween.m_StartColor = Color(1, 0, 0, 0);
            tween.m_TargetColor = Color(0, 1, 0, 1);
            tween.m_TweenMode = c.mode;
            // Without a callback nothing is sent (and nothing fails).
            tween.TweenValue(c.at);
            std::vector<Color> sent;
            tween.AddOnChangedCallback(xk::MakeDelegate<KolviEngine::Events::KolviAction1<Color>>(
                [&sent](Color value) { sent.push_back(value); }));
            Run([&] { tween.TweenValue(c.at); });
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_FLOAT_EQ(sent[0].r, c.sent.r);
            EXPECT_FLOAT_EQ(sent[0].g, c.sent.g);
            EXPECT_FLOAT_EQ(sent[0].b, c.sent.b);
            EXPECT_FLOAT_EQ(sent[0].a, c.sent.a);
        }
        FloatTween f;
        f.m_StartValue = 2;
        f.m_TargetValue = 4;
        std::vector<float> values;
        f.AddOnChangedCallback(
            xk::MakeDelegate<KolviEngine::Events::KolviAction1<float>>([&values](float v) { values.push_back(v); }));
        Run(
            [&]
            {
                f.TweenValue(0.5f);
                f.TweenValue(3);
            });
        EXPECT_EQ(values, (std::vector<float>{3, 4}));
        // A runner without a host warns; one on an inactive host gives the end value at once.
        Ref<TweenRunner<FloatTween>> runner = xk::New<TweenRunner<FloatTween>>();
        Run([&] { runner->StartTween(f); });
        EXPECT_EQ(LogsContaining("Coroutine container not configured").size(), 1u);
        Ref<GLR_CanvasText> host = MakeText("host");
        host->get_gameObject()->SetActive(false);
        runner->Init(host);
        Run([&] { runner->StartTween(f); });
        EXPECT_EQ(values, (std::vector<float>{3, 4, 4}));
    }

    TEST_F(TextMeshTest, SettersPoolsNotificationsAndGrowthKeepTheirContracts)
    {
        using KolviEngine::Color;
        Color c(1, 0, 0, 1);
        EXPECT_FALSE(GLR_SetPropertyUtility::SetColor(c, Color(1, 0, 0, 1)));
        const float nan = std::nanf("");
        EXPECT_TRUE(GLR_SetPropertyUtility::SetColor(c, Color(nan, 0, 0, 1)));
        EXPECT_TRUE(GLR_SetPropertyUtility::SetColor(c, Color(nan, 0, 0, 1)));
        float f = nan;
        EXPECT_FALSE(GLR_SetPropertyUtility::SetStruct(f, nan));
        EXPECT_TRUE(GLR_SetPropertyUtility::SetStruct(f, 1.0f));
        Ref<System::String> text;
        EXPECT_FALSE(GLR_SetPropertyUtility::SetClass(text, Ref<System::String>()));
        EXPECT_TRUE(GLR_SetPropertyUtility::SetClass(text, Str("a")));
        EXPECT_FALSE(GLR_SetPropertyUtility::SetClass(text, Str("a")));

        // Notifications hold each handler once; removing one never added does nothing.
        FastAction<int32_t, int32_t> pair;
        int32_t sum = 0;
        Ref<System::Action2<int32_t, int32_t>> add =
            xk::MakeDelegate<System::Action2<int32_t, int32_t>>([&sum](int32_t a, int32_t b) { sum += a + b; });
        pair.Add(add);
        pair.Add(add);
        pair.Remove(xk::MakeDelegate<System::Action2<int32_t, int32_t>>([](int32_t, int32_t) {}));
        Run([&] { pair.Call(2, 3); });
        EXPECT_EQ(sum, 5);
        FastAction<> plain;
        int32_t calls = 0;
        plain.Add(xk::MakeDelegate<System::Action>([&calls] { ++calls; }));
        Run([&] { plain.Call(); });
        EXPECT_EQ(calls, 1);

        // Pools reuse what comes back, count it, and refuse a second release of the same.
        Ref<xk::List<int32_t>> list = GLR_ListPool<int32_t>::Get();
        list->Add(7);
        GLR_ListPool<int32_t>::Release(list);
        EXPECT_EQ(list->get_Count(), 0);
        EXPECT_EQ(GLR_ListPool<int32_t>::Get().raw(), list.raw());
        GLR_ListPool<int32_t>::Release(list);
        GLR_ListPool<int32_t>::Release(list);
        EXPECT_EQ(LogsContaining("already released to pool").size(), 1u);

        // Growth: powers of two up to 1024, then steps of 256; items kept.
        Ref<xk::Array<int32_t>> a = xk::Array<int32_t>::New(4);
        (*a)[3] = 9;
        GrowArray(a);
        EXPECT_EQ(a->get_Length(), 8);
        EXPECT_EQ((*a)[3], 9);
        Ref<xk::Array<int32_t>> empty = xk::Array<int32_t>::New(0);
        GrowArray(empty);
        EXPECT_EQ(empty->get_Length(), 1);
        ResizeArray(a, 1000);
        EXPECT_EQ(a->get_Length(), 1024);
        ResizeArray(a, 1025);
        EXPECT_EQ(a->get_Length(), 1281);
        EXPECT_EQ((*a)[3], 9);
        void* before = a.raw();
        ResizeArray(a, 1281, false);
        EXPECT_EQ(a.raw(), before);
        ResizeArray(a, 5, true);
        EXPECT_EQ(a->get_Length(), 8);

        // The component is added once.
        Ref<GLR_CanvasText> t = MakeText("x");
        Ref<KolviEngine::UI::LayoutElement> element;
        Run([&] { element = GetOrAddComponent<KolviEngine::UI::LayoutElement>(t->get_gameObject()); });
        ASSERT_TRUE(element.raw());
        Ref<KolviEngine::UI::LayoutElement> again;
        Run([&] { again = GetOrAddComponent<KolviEngine::UI::LayoutElement>(t->get_gameObject()); });
        EXPECT_EQ(again.raw(), element.raw());
    }

    TEST_F(TextMeshTest, SmallRecordsCountNestAndPrint)
    {
        GLR_FontStyleStack styles;
        EXPECT_EQ(styles.Remove(1), 0);
        EXPECT_EQ(styles.Add(4), 1);
        EXPECT_EQ(styles.Add(4), 2);
        EXPECT_EQ(styles.Remove(4), 1);
        EXPECT_EQ(styles.Add(8), 0);
        styles.Clear();
        EXPECT_EQ(styles.Remove(4), 0);
        const Extents e(KolviEngine::Vector2(-1.5f, 0), KolviEngine::Vector2(2, 3.25f));
        EXPECT_EQ(xk::test::Utf8(e.ToString().raw()), "Min (-1.50, 0.00)   Max (2.00, 3.25)");
        GLR_SpriteFrame frame{};
        frame.x = 1, frame.y = 2, frame.w = 3, frame.h = 4;
        EXPECT_EQ(xk::test::Utf8(frame.ToString().raw()), "x: 1.0  y: 2.0  h: 4.0  w: 3.0");
        // The constructor stores its first two numbers crosswise (size, then sampling mode).
        const FontAssetCreationSettings settings(Str("guid"), 90, 1, 9, 4, 1024, 512, 7, Str("abc"), 4165);
        EXPECT_EQ(settings.pointSize, 90);
        EXPECT_EQ(settings.pointSizeSamplingMode, 1);
        EXPECT_EQ(settings.atlasHeight, 512);
        EXPECT_EQ(settings.renderMode, 4165);
        EXPECT_EQ(xk::test::Utf8(settings.sourceFontFileName.raw()), "");
        EXPECT_FALSE(settings.includeFontFeatures);
        Ref<ProgressEventArgs> progress = xk::New<ProgressEventArgs>(int32_t(2), 0.5f);
        EXPECT_EQ(progress->EventType, 2);
        EXPECT_FALSE(progress->Colors.raw());
    }

    // A sheet of `count` sprites, each 8 x 8 texels in one row of a (8 * count) x 8 texture,
    // named "s0", "s1", ... with code points 0xE100 + k.
    Ref<GLR_SpriteAsset> MakeSheet(TextMeshTest* test, int32_t count, std::vector<::Object*>& natives)
    {
        Ref<GLR_SpriteAsset> sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
        sheet->set_name(Str("Sheet"));
        ::Texture2D* texture = ::Object::Produce<::Texture2D>();
        texture->InitTexture(8 * count, 8, kTexFormatRGBA32, 0, 1, 1);
        natives.push_back(texture);
        sheet->m_SpriteSheet = Ref<KolviEngine::Texture>::FromRaw(Scripting::GetManagedWrapperForObject(texture));
        sheet->material = xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        sheet->material->set_mainTexture(sheet->m_SpriteSheet);
        sheet->m_Version = Str("1.1.0");
        for (int32_t k = 0; k < count; ++k)
        {
            Ref<GLR_SpriteCell> cell = xk::New<GLR_SpriteCell>();
            cell->set_index(uint32_t(k));
            cell->set_metrics(KolviEngine::TextCore::GlyphMetrics(8, 8, 0, 8, 8));
            cell->set_glyphRect(KolviEngine::TextCore::GlyphRect(8 * k, 0, 8, 8));
            sheet->m_SpriteGlyphTable->Add(cell);
            Ref<GLR_SpriteChar> c = xk::New<GLR_SpriteChar>(uint32_t(0xE100 + k), Ref<KolviEngine::TextCore::Glyph>());
            c->m_GlyphIndex = uint32_t(k);
            c->set_name(Str(("s" + std::to_string(k)).c_str()));
            sheet->m_SpriteCharacterTable->Add(c);
        }
        sheet->UpdateLookupTables();
        return sheet;
    }

    TEST_F(TextMeshTest, SpriteLookupsAndSearchesFollowTheirTables)
    {
        Ref<GLR_SpriteAsset> a = MakeSheet(this, 2, m_Natives), b = MakeSheet(this, 1, m_Natives),
                             c = MakeSheet(this, 1, m_Natives), d = MakeSheet(this, 1, m_Natives);
        // Characters only in one asset each.
        b->m_SpriteCharacterTable->get_Item(0)->m_Unicode = 0xB;
        c->m_SpriteCharacterTable->get_Item(0)->m_Unicode = 0xC;
        d->m_SpriteCharacterTable->get_Item(0)->m_Unicode = 0xD;
        for (Ref<GLR_SpriteAsset> x : {b, c, d})
            x->UpdateLookupTables();
        a->m_FallbackSpriteAssets = xk::New<xk::List<Ref<GLR_SpriteAsset>>>();
        a->m_FallbackSpriteAssets->Add(b);
        a->m_FallbackSpriteAssets->Add(c);
        b->m_FallbackSpriteAssets = xk::New<xk::List<Ref<GLR_SpriteAsset>>>();
        b->m_FallbackSpriteAssets->Add(d);
        // A cycle back to the start ends.
        d->m_FallbackSpriteAssets = xk::New<xk::List<Ref<GLR_SpriteAsset>>>();
        d->m_FallbackSpriteAssets->Add(a);
        int32_t index = 7;
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0xD, true, index).raw(), d.raw());
        EXPECT_EQ(index, 0);
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0xC, true, index).raw(), c.raw());
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0xC, false, index).raw(), nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(a, 0x999, true, index).raw(), nullptr);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(GLR_SpriteAsset::SearchForSpriteByUnicode(Ref<GLR_SpriteAsset>(), 0xD, true, index).raw(), nullptr);
        // Names hash simply: "s1" by name and by hash agree; "abc" hashes to 108832.
        EXPECT_EQ(a->GetSpriteIndexFromName(Str("s1")), 1);
        EXPECT_EQ(a->GetSpriteIndexFromHashcode(TextMeshUtilities::GetSimpleHashCode(Str("s1"))), 1);
        EXPECT_EQ(
            GLR_SpriteAsset::SearchForSpriteByHashCode(a, TextMeshUtilities::GetSimpleHashCode(Str("s0")), true, index)
                .raw(),
            a.raw());
        Ref<GLR_SpriteChar> named = xk::New<GLR_SpriteChar>();
        named->set_name(Str("abc"));
        EXPECT_EQ(named->get_hashCode(), 108832);
        EXPECT_EQ(named->get_elementType(), GLR_TextElementType::Sprite);
        // Two characters with one code point: the first is found; a missing glyph index keeps
        // the character's glyph.
        a->m_SpriteCharacterTable->get_Item(1)->m_Unicode = 0xE100;
        Ref<KolviEngine::TextCore::Glyph> kept = a->m_SpriteCharacterTable->get_Item(1)->get_glyph();
        a->m_SpriteCharacterTable->get_Item(1)->m_GlyphIndex = 77;
        a->UpdateLookupTables();
        EXPECT_EQ(a->GetSpriteIndexFromUnicode(0xE100), 0);
        EXPECT_EQ(a->m_SpriteCharacterTable->get_Item(1)->get_glyph().raw(), kept.raw());
        // Sorting orders by glyph index and by code point, keeping equal keys in order.
        a->m_SpriteGlyphTable->get_Item(0)->set_index(5);
        a->SortGlyphAndCharacterTables();
        EXPECT_EQ(a->m_SpriteGlyphTable->get_Item(0)->get_index(), 1u);
    }

    TEST_F(TextMeshTest, OldSpriteAssetsUpgradeToGlyphAndCharacterTables)
    {
        Ref<GLR_SpriteAsset> sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
        sheet->set_name(Str("Old"));
        sheet->material = xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        sheet->m_LegacySpriteList = xk::New<xk::List<Ref<GLR_LegacySprite>>>();
        Ref<GLR_LegacySprite> old = xk::New<GLR_LegacySprite>();
        old->x = 10.7f, old->y = 3.2f, old->width = 8.9f, old->height = 6, old->xOffset = 1, old->yOffset = 5,
        old->xAdvance = 9, old->scale = 1.5f, old->name = Str("star"), old->unicode = 0x2605;
        sheet->m_LegacySpriteList->Add(old);
        // The first lookup upgrades the unversioned asset.
        EXPECT_EQ(sheet->GetSpriteIndexFromUnicode(0x2605), 0);
        EXPECT_FALSE(System::String::IsNullOrEmpty(sheet->m_Version));
        ASSERT_EQ(sheet->m_SpriteGlyphTable->get_Count(), 1);
        const KolviEngine::TextCore::GlyphRect r = sheet->m_SpriteGlyphTable->get_Item(0)->get_glyphRect();
        EXPECT_EQ(r.get_x(), 10);
        EXPECT_EQ(r.get_y(), 3);
        EXPECT_EQ(r.get_width(), 8);
        EXPECT_FLOAT_EQ(sheet->m_SpriteGlyphTable->get_Item(0)->get_metrics().get_horizontalBearingY(), 5);
        Ref<GLR_SpriteChar> c = sheet->m_SpriteCharacterTable->get_Item(0);
        EXPECT_FLOAT_EQ(c->get_scale(), 1.5f);
        EXPECT_EQ(sheet->GetSpriteIndexFromName(Str("star")), 0);
        EXPECT_EQ(c->get_glyph().raw(), sheet->m_SpriteGlyphTable->get_Item(0).raw());
        EXPECT_EQ(LogsContaining("Upgrading sprite asset [Old]").size(), 1u);
    }

    TEST_F(TextMeshTest, SpriteTagsDrawTheSheetsSpritesThroughTheirOwnMaterial)
    {
        Ref<GLR_SpriteAsset> sheet = MakeSheet(this, 4, m_Natives);
        // The registry keeps the first sheet of a name for the process: each run its own name.
        static int32_t run = 0;
        const std::string sheetName = "Icons" + std::to_string(run++);
        MaterialReferenceManager::AddSpriteAsset(TextMeshUtilities::GetSimpleHashCode(Str(sheetName.c_str())), sheet);
        struct Case
        {
            const char* text;
            int32_t characters;
            int32_t sprite; // the index drawn, -1 when the tag is text
            KolviEngine::Color32 color;
        };
        const KolviEngine::Color32 white(255, 255, 255, 255);
        const Case cases[] = {
            {"a<sprite=2>b", 3, 2, white},
            {"<sprite index=1>", 1, 1, white},
            {"<sprite=\"$\" index=3>", 1, 3, white},
            {"<sprite name=\"s1\">", 1, 1, white},
            {"<sprite=\"$\" name=\"s2\" color=#FF000080>", 1, 2, KolviEngine::Color32(255, 0, 0, 128)},
            // Tinted by the text's colour.
            {"<color=#00FF00><sprite=0 tint=1>", 1, 0, KolviEngine::Color32(0, 255, 0, 255)},
            {"<sprite=4>", 10, -1, white},
            {"<sprite=\"Nope\">", 15, -1, white},
            {"<sprite name=\"zz\">", 18, -1, white},
            {"<sprite=1 flip=1>", 17, -1, white},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        t->set_defaultSpriteAsset(sheet);
        for (const Case& c : cases)
        {
            std::string text = c.text;
            if (const size_t at = text.find('$'); at != std::string::npos)
                text.replace(at, 1, sheetName);
            t->set_text(Str(text.c_str()));
            Layout(t, c.text);
            Ref<GLR_TextInfo> info = t->get_textInfo();
            EXPECT_EQ(info->characterCount, c.characters) << c.text;
            int32_t spriteAt = -1;
            for (int32_t k = 0; k < info->characterCount; ++k)
                if ((*info->characterInfo)[k].elementType == GLR_TextElementType::Sprite)
                    spriteAt = k;
            if (c.sprite < 0)
            {
                EXPECT_EQ(spriteAt, -1) << c.text;
                continue;
            }
            ASSERT_GE(spriteAt, 0) << c.text;
            const GLR_CharacterInfo& ci = (*info->characterInfo)[spriteAt];
            EXPECT_EQ(ci.spriteIndex, c.sprite) << c.text;
            EXPECT_EQ(ci.character, char16_t(0xE000 + c.sprite)) << c.text;
            EXPECT_EQ(ci.spriteAsset.raw(), sheet.raw()) << c.text;
            // The sprite draws in the sheet material's mesh, sampling its rectangle unpadded.
            ASSERT_GT(ci.materialReferenceIndex, 0) << c.text;
            EXPECT_EQ((*t->m_materialReferences)[ci.materialReferenceIndex].material.raw(), sheet->material.raw());
            const GLR_MeshInfo& mesh = (*info->meshInfo)[ci.materialReferenceIndex];
            const KolviEngine::Vector2 uv0 = mesh.uvs0->get_Item(ci.vertexIndex);
            const KolviEngine::Vector2 uv2 = mesh.uvs0->get_Item(ci.vertexIndex + 2);
            EXPECT_FLOAT_EQ(uv0.x, c.sprite * 8 / 32.0f) << c.text;
            EXPECT_FLOAT_EQ(uv2.x, (c.sprite + 1) * 8 / 32.0f) << c.text;
            EXPECT_FLOAT_EQ(uv2.y, 1.0f) << c.text;
            const KolviEngine::Color32 got = mesh.colors32->get_Item(ci.vertexIndex);
            EXPECT_EQ(int(got.r), int(c.color.r)) << c.text;
            EXPECT_EQ(int(got.g), int(c.color.g)) << c.text;
            EXPECT_EQ(int(got.a), int(c.color.a)) << c.text;
            // Scaled to the font's ascent line.
            const FaceInfo& f = m_Asset->m_FaceInfo;
            EXPECT_NEAR(ci.topLeft.y - ci.bottomLeft.y, 20.0f / float(f.pointSize) * f.scale * f.ascentLine, 1e-3)
                << c.text;
            // A sub-mesh draws the sheet with its material.
            Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[ci.materialReferenceIndex];
            ASSERT_TRUE(sub.raw()) << c.text;
            EXPECT_EQ(sub->m_spriteAsset.raw(), sheet.raw()) << c.text;
            EXPECT_EQ(sub->m_sharedMaterial.raw(), sheet->material.raw()) << c.text;
        }
    }

    TEST_F(TextMeshTest, AnimatedSpritesCycleThroughTheirRange)
    {
        Ref<GLR_SpriteAsset> sheet = MakeSheet(this, 8, m_Natives);
        Ref<GLR_CanvasText> t = MakeText("");
        t->set_defaultSpriteAsset(sheet);
        // The end is clamped to the sheet's last sprite.
        t->set_text(Str("x<sprite anim=\"5,20,10\">"));
        Layout(t, "animated");
        Ref<GLR_SpriteAnimator> animator = t->get_gameObject()->GetComponent<GLR_SpriteAnimator>();
        ASSERT_TRUE(animator.raw());
        EXPECT_TRUE(animator->m_animations->ContainsKey(1));
        // Starting again for the same character does nothing.
        Run([&] { animator->DoSpriteAnimation(1, sheet, 5, 20, 10); });
        EXPECT_EQ(animator->m_animations->get_Count(), 1);
        const GLR_CharacterInfo ci = (*t->get_textInfo()->characterInfo)[1];
        const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[ci.materialReferenceIndex];
        auto shown = [&] { return int32_t(std::lround(mesh.uvs0->get_Item(ci.vertexIndex).x * 64 / 8)); };
        std::vector<int32_t> frames;
        for (int32_t frame = 0; frame < 30; ++frame)
        {
            Frame(0.03);
            if (frames.empty() || frames.back() != shown())
                frames.push_back(shown());
        }
        // 5 (laid out), then 5, 6, 7, 5, ... each after more than 0.1 s.
        ASSERT_GE(frames.size(), 4u);
        EXPECT_EQ(std::vector<int32_t>(frames.begin(), frames.begin() + 4), (std::vector<int32_t>{5, 6, 7, 5}));
        // A first sprite outside the sheet makes the tag text; a new layout stops the
        // animations.
        t->set_text(Str("<sprite anim=\"9,2,10\">"));
        Layout(t, "outside");
        EXPECT_EQ(t->get_textInfo()->characterCount, 22);
        EXPECT_EQ(animator->m_animations->get_Count(), 0);
        // Started directly with such a start, the routine ends quietly.
        t->set_text(Str("<sprite=1>"));
        Layout(t, "one sprite");
        Run([&] { animator->DoSpriteAnimation(0, sheet, 9, 2, 10); });
        const GLR_CharacterInfo still = (*t->get_textInfo()->characterInfo)[0];
        const GLR_MeshInfo& stillMesh = (*t->get_textInfo()->meshInfo)[still.materialReferenceIndex];
        for (int32_t frame = 0; frame < 10; ++frame)
            Frame(0.03);
        EXPECT_FLOAT_EQ(stillMesh.uvs0->get_Item(still.vertexIndex).x, 8 / 64.0f);
    }

    TEST_F(TextMeshTest, TheStencilIdCountsEnabledMasksUpToTheRootCanvas)
    {
        // Nine nested masks, each an image with a mask; a label inside each level.
        Ref<GameObject> parent = m_Canvas;
        std::vector<Ref<GameObject>> levels;
        for (int32_t k = 0; k < 9; ++k)
        {
            Ref<GameObject> level = MakeUI(("Mask " + std::to_string(k)).c_str(), parent);
            AddNative(level, "CanvasRenderer");
            Run(
                [&]
                {
                    level->AddComponent<KolviEngine::UI::Image>();
                    level->AddComponent<KolviEngine::UI::Mask>();
                });
            levels.push_back(level);
            parent = level;
        }
        struct Case
        {
            int32_t depth;
            int32_t id;
        };
        for (const Case c : {Case{0, 1}, Case{1, 3}, Case{2, 7}, Case{7, 255}, Case{8, 255}})
        {
            Ref<GameObject> label = MakeUI("Inside", levels[size_t(c.depth)]);
            EXPECT_EQ(GLR_MaterialManager::GetStencilID(label), c.id) << c.depth;
        }
        // Disabled masks do not count; the canvas's own object has id 0.
        levels[0]->GetComponent<KolviEngine::UI::Mask>()->set_enabled(false);
        EXPECT_EQ(GLR_MaterialManager::GetStencilID(MakeUI("Inside", levels[1])), 1);
        EXPECT_EQ(GLR_MaterialManager::GetStencilID(m_Canvas), 0);
        // A material whose shader has no stencil comes back as it is, with a warning.
        Ref<KolviEngine::Material> plain =
            xk::New<KolviEngine::Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        ShaderUtilities::GetShaderPropertyIDs();
        if (!plain->HasProperty(ShaderUtilities::ID(ShaderUtilities::StencilID)))
        {
            Ref<KolviEngine::Material> got;
            Run([&] { got = GLR_MaterialManager::GetStencilMaterial(plain, 1); });
            EXPECT_EQ(got.raw(), plain.raw());
            EXPECT_EQ(LogsContaining("does not support Stencil Masking").size(), 1u);
        }
    }

    TEST_F(TextMeshTest, PageModeSplitsTheLinesIntoPagesAndShowsOne)
    {
        Ref<GLR_CanvasText> t = MakeText("one\ntwo\nthree\nfour\nfives", 200, 55);
        t->set_overflowMode(TextOverflowModes::Page);
        float firstTop = 0;
        struct Case
        {
            int32_t page;
            const char16_t* shown; // the first characters of the visible lines
        };
        for (const Case c : {Case{1, u"ot"}, Case{2, u"tf"}, Case{3, u"f"}, Case{9, u"f"}, Case{0, u"ot"}})
        {
            t->set_displayedPage(c.page);
            Layout(t, "page " + std::to_string(c.page));
            GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_EQ(info.pageCount, 3) << c.page;
            EXPECT_TRUE(t->get_hasOverflow());
            std::u16string shown;
            float top = 0;
            for (int32_t l = 0; l < info.lineCount; ++l)
            {
                const GLR_LineInfo& line = (*info.lineInfo)[l];
                const GLR_CharacterInfo& first = (*info.characterInfo)[line.firstCharacterIndex];
                if (first.isVisible)
                {
                    if (shown.empty())
                        top = first.baseLine;
                    shown.push_back(first.character);
                }
            }
            EXPECT_EQ(shown, std::u16string(c.shown)) << c.page;
            // Every page's first baseline sits where the first page's does.
            if (c.page == 1)
                firstTop = top;
            EXPECT_NEAR(top, firstTop, 1.0f) << c.page;
            // The page records hold their characters.
            EXPECT_EQ((*info.pageInfo)[0].firstCharacterIndex, 0);
            EXPECT_EQ((*info.pageInfo)[2].lastCharacterIndex, info.characterCount - 1);
            EXPECT_EQ((*info.characterInfo)[info.characterCount - 1].pageNumber, 2);
        }
        // A page tag starts a page; outside page mode it does nothing.
        t->set_text(Str("ab<page>cd"));
        t->set_displayedPage(2);
        Layout(t, "page tag");
        EXPECT_EQ(t->get_textInfo()->pageCount, 2);
        EXPECT_FALSE((*t->get_textInfo()->characterInfo)[0].isVisible);
        EXPECT_TRUE((*t->get_textInfo()->characterInfo)[2].isVisible);
        EXPECT_FALSE(t->get_hasOverflow());
        t->set_overflowMode(TextOverflowModes::Overflow);
        Layout(t, "page tag, overflow mode");
        EXPECT_EQ(t->get_textInfo()->pageCount, 1);
        EXPECT_EQ(t->get_textInfo()->lineCount, 1);
    }

    TEST_F(TextMeshTest, LinkedOverflowHandsTheRestToTheLinkedComponent)
    {
        Ref<GLR_CanvasText> a = MakeText("one\ntwo\nthree\nfour", 200, 55);
        Ref<GLR_CanvasText> b = MakeText("", 200, 55);
        Ref<GLR_CanvasText> c = MakeText("", 200, 55);
        a->set_overflowMode(TextOverflowModes::Linked);
        a->set_overflowTarget(b);
        EXPECT_TRUE(b->get_isOverflowTarget());
        Layout(a, "linked");
        auto visible = [](Ref<GLR_CanvasText> t)
        {
            std::u16string shown;
            GLR_TextInfo& info = *t->get_textInfo().get();
            for (int32_t k = 0; k < info.characterCount; ++k)
                if ((*info.characterInfo)[k].isVisible)
                    shown.push_back((*info.characterInfo)[k].character);
            return shown;
        };
        EXPECT_EQ(visible(a), u"onetwo");
        EXPECT_EQ(CheckTextInfo(*b->get_textInfo().get()), "");
        EXPECT_EQ(visible(b), u"threefour");
        EXPECT_EQ(b->get_textInfo()->lineCount, 2);
        // Everything fits: the linked component shows nothing.
        a->set_text(Str("one"));
        Layout(a, "fits");
        EXPECT_EQ(visible(b), u"");
        // A chain back to its start is refused; a new target releases the old one.
        b->set_overflowMode(TextOverflowModes::Linked);
        b->set_overflowTarget(c);
        c->set_overflowTarget(a);
        EXPECT_FALSE(c->get_overflowTarget().raw());
        EXPECT_EQ(LogsContaining("cannot take the overflow of its own chain").size(), 1u);
        a->set_overflowTarget(c);
        EXPECT_FALSE(b->get_isOverflowTarget());
        EXPECT_EQ(b->get_overflowMode(), TextOverflowModes::Overflow);
        EXPECT_FALSE(b->get_overflowTarget().raw());
        EXPECT_EQ(b->get_firstShownCharacter(), 0);
        EXPECT_TRUE(c->get_isOverflowTarget());
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    using KolviEngine::Vector4;

    // 3-D text on a game object of its own (a rect transform, a mesh filter and renderer),
    // over the text package's fixture.
    class SceneTextTest : public TextMeshTest
    {
      protected:
        void SetUp() override
        {
            // Before the base maps native types to managed classes.
            RegisterMeshClass();
            RegisterMeshFilterClass();
            RegisterMeshRendererClass();
            TypeManager::InitializeAllTypes();
            RegisterRendererInternalCalls();
            TextMeshTest::SetUp();
        }
        Ref<GLR_SceneText> MakeSceneText(const char* text, Ref<GameObject> parent = nullptr)
        {
            Ref<GameObject> go = MakeUI("Scene Text", parent);
            Place(go, 0, 0, 20, 5);
            AddNative(go, "MeshFilter");
            AddNative(go, "MeshRenderer");
            // The font asset is there before the component wakes (one that wakes without any
            // stays inert).
            go->SetActive(false);
            Ref<GLR_SceneText> t = go->AddComponent<GLR_SceneText>();
            t->m_fontAsset = m_Asset;
            t->set_fontSize(36);
            t->set_text(Str(text));
            go->SetActive(true);
            return t;
        }

        // The same over a font asset with a material (the fixture's asset has none), a copy
        // of the UI's default one standing in for the text shader's.
        Ref<GLR_SceneText> MakeSceneTextWithMaterial(const char* text)
        {
            if (!m_Asset->material)
                m_Asset->material = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
            return MakeSceneText(text);
        }

        // The height of the first character's quad in the main mesh.
        static float QuadHeight(Ref<GLR_SceneText> t)
        {
            const GLR_MeshInfo& info = (*t->get_textInfo()->meshInfo)[0];
            return info.vertices->get_Item(1).y - info.vertices->get_Item(0).y;
        }
    };

    TEST_F(SceneTextTest, PointSizesBecomeWorldUnitsUnlessOrthographic)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("H");
                t->ForceMeshUpdate();
                ASSERT_EQ(t->get_textInfo()->characterCount, 1);
                const float world = QuadHeight(t);
                EXPECT_GT(world, 0);
                t->set_orthographic(true);
                t->ForceMeshUpdate();
                EXPECT_NEAR(QuadHeight(t) / world, 10.0f, 1e-3f);
                // The renderer draws the font asset's material; the mesh filter shows the mesh.
                EXPECT_TRUE(xk::ReferenceEquals(t->get_renderer()->get_sharedMaterial(), m_Asset->material));
                EXPECT_EQ(t->get_mesh()->get_vertexCount(), 4);
            });
    }

    TEST_F(SceneTextTest, ALossyScaleChangeRescalesTheFieldWithoutALayoutAlsoAfterReEnabling)
    {
        Run(
            [&]
            {
                Ref<GameObject> parent = MakeUI("Parent");
                Ref<GLR_SceneText> t = MakeSceneText("Hi", parent);
                Frame();
                GLR_UpdateManager::get_instance()->DrainQueues();
                const GLR_MeshInfo& info = (*t->get_textInfo()->meshInfo)[0];
                ASSERT_GT(info.vertexCount, 0);
                const float sdf = info.uvs2->get_Item(0).y;
                const Vector3 corner = info.vertices->get_Item(0);
                // Disabled and enabled again, the component still follows the scale.
                t->set_enabled(false);
                t->set_enabled(true);
                GLR_UpdateManager::get_instance()->DrainQueues();
                parent->get_transform()->set_localScale(Vector3(1, 2, 1));
                GLR_UpdateManager::get_instance()->DrainQueues();
                const GLR_MeshInfo& after = (*t->get_textInfo()->meshInfo)[0];
                EXPECT_NEAR(after.uvs2->get_Item(0).y, 2 * sdf, 1e-5f);
                EXPECT_FLOAT_EQ(after.vertices->get_Item(0).x, corner.x);
                EXPECT_FLOAT_EQ(after.vertices->get_Item(0).y, corner.y);
            });
    }

    // (The fixture's materials carry no shader, so keywords are checked in the player.)
    TEST_F(SceneTextTest, OutlineWidthsAreClampedIntoTheRenderersOwnMaterial)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("M");
                t->set_maskMode(3);
                EXPECT_EQ(t->get_maskMode(), 3);
                const int32_t width = ShaderUtilities::ID(ShaderUtilities::OutlineWidth);
                t->ApplyOutlineWidth(1.7f);
                EXPECT_FLOAT_EQ(t->get_renderer()->get_material()->GetFloat(width), 1);
                t->ApplyOutlineWidth(-0.2f);
                EXPECT_FLOAT_EQ(t->get_renderer()->get_material()->GetFloat(width), 0);
                // From then on the component draws the renderer's own copy.
                EXPECT_TRUE(xk::ReferenceEquals(t->m_sharedMaterial, t->get_renderer()->get_material()));
                EXPECT_FALSE(xk::ReferenceEquals(t->m_sharedMaterial, m_Asset->material));
            });
    }

    TEST_F(SceneTextTest, TheContainerKeepsPivotAnchorSizeAndMarginsInStep)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("C");
                Ref<GLR_TextContainer> c = t->get_gameObject()->AddComponent<GLR_TextContainer>();
                // Changes reach the rect transform once the container holds it.
                c->get_rectTransform();
                c->set_pivot(Vector2(0.5f, 0.5f));
                EXPECT_EQ(c->get_anchorPosition(), GLR_ContainerAnchor::Middle);
                c->set_pivot(Vector2(0.3f, 0.7f));
                EXPECT_EQ(c->get_anchorPosition(), GLR_ContainerAnchor::Custom);
                c->set_anchorPosition(GLR_ContainerAnchor::TopRight);
                EXPECT_FLOAT_EQ(c->get_pivot().x, 1);
                EXPECT_FLOAT_EQ(c->get_pivot().y, 1);
                c->set_anchorPosition(GLR_ContainerAnchor::Custom);
                EXPECT_FLOAT_EQ(c->get_pivot().x, 0);
                EXPECT_FLOAT_EQ(c->get_pivot().y, 0);

                c->set_pivot(Vector2(0.5f, 0.5f));
                c->set_size(Vector2(200, 50));
                const Vector3 expected[4] = {{-100, -25, 0}, {-100, 25, 0}, {100, 25, 0}, {100, -25, 0}};
                for (int i = 0; i < 4; ++i)
                {
                    EXPECT_FLOAT_EQ((*c->get_corners())[i].x, expected[i].x) << i;
                    EXPECT_FLOAT_EQ((*c->get_corners())[i].y, expected[i].y) << i;
                }
                EXPECT_FLOAT_EQ(c->get_rectTransform()->get_sizeDelta().x, 200);
                c->set_hasChanged(false);
                c->set_size(Vector2(200, 50));
                EXPECT_FALSE(c->get_hasChanged());
                c->set_width(200);
                EXPECT_TRUE(c->get_hasChanged());
                EXPECT_FALSE(c->get_isDefaultWidth());

                c->set_margins(Vector4(1, 2, 3, 4));
                EXPECT_FLOAT_EQ(t->get_margin().y, 2);
                c->set_hasChanged(false);
                c->set_margins(Vector4(1.000001f, 2, 3, 4));
                EXPECT_FALSE(c->get_hasChanged());
            });
    }

    TEST_F(SceneTextTest, SmallHelpersCompareAndTrackSelection)
    {
        EXPECT_TRUE(GLR_MathHelpers::Approximately(1.0f, 1.00005f));
        EXPECT_FALSE(GLR_MathHelpers::Approximately(1.0f, 1.0002f));
        EXPECT_TRUE(GLR_MathHelpers::Approximately(2.0f, 2.0f));
        Run(
            [&]
            {
                Ref<GameObject> go = MakeUI("Scrollbar");
                Ref<GLR_ScrollbarEventHandler> h = go->AddComponent<GLR_ScrollbarEventHandler>();
                h->OnPointerClick(nullptr);
                EXPECT_FALSE(h->isSelected);
                h->OnSelect(nullptr);
                EXPECT_TRUE(h->isSelected);
                h->OnDeselect(nullptr);
                EXPECT_FALSE(h->isSelected);
            });
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    std::string Utf8(Ref<System::String> s)
    {
        return s.raw() != nullptr ? xk::Utf8Of(s) : "<null>";
    }

    TEST_F(TextMeshTest, ThePackagesFactoryBuildsItsWidgetsWithPackageTexts)
    {
        Run(
            [&]
            {
                KolviEngine::UI::DefaultControls::Resources res{};
                const KolviEngine::Color grey(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1);
                auto find = [](Ref<GameObject> root, const char* path)
                {
                    Ref<KolviEngine::Transform> t = root->get_transform()->Find(xk::NewStringUtf8(path));
                    return t ? t->get_gameObject() : nullptr;
                };

                std::vector<Ref<GameObject>> built;
                // Unparented roots the fixture does not know: they go with the test.
                struct Cleanup
                {
                    std::vector<Ref<GameObject>>& roots;
                    ~Cleanup()
                    {
                        for (Ref<GameObject> r : roots)
                            KolviEngine::Object::DestroyImmediate(r);
                    }
                } cleanup{built};
                auto keep = [&](Ref<GameObject> r)
                {
                    built.push_back(r);
                    return r;
                };
                Ref<GameObject> button = keep(GLR_DefaultControls::CreateButton(res));
                Ref<GameObject> labelObject = button->get_transform()->GetChild(0)->get_gameObject();
                Ref<GLR_CanvasText> label = labelObject->GetComponent<GLR_CanvasText>();
                ASSERT_TRUE(label);
                EXPECT_EQ(int32_t(label->get_alignment()), 514);
                EXPECT_EQ(label->get_color(), grey);
                EXPECT_FLOAT_EQ(label->get_fontSize(), 14);
                EXPECT_EQ(Utf8(label->get_text()), Utf8(button->get_name()));
                // The text build's root has the name of the button's label.
                EXPECT_EQ(Utf8(keep(GLR_DefaultControls::CreateText(res))->get_name()), Utf8(labelObject->get_name()));

                Ref<GameObject> field = keep(GLR_DefaultControls::CreateInputField(res));
                Ref<GameObject> area = find(field, "Text Area");
                ASSERT_TRUE(area);
                EXPECT_TRUE(area->GetComponent<KolviEngine::UI::RectMask2D>());
                Ref<KolviEngine::RectTransform> areaRect = area->GetComponent<KolviEngine::RectTransform>();
                EXPECT_EQ(areaRect->get_offsetMax(), KolviEngine::Vector2(-10, -7));
                Ref<GLR_CanvasText> placeholder = find(field, "Text Area/Placeholder")->GetComponent<GLR_CanvasText>();
                Ref<GLR_CanvasText> text = find(field, "Text Area/Text")->GetComponent<GLR_CanvasText>();
                EXPECT_EQ(placeholder->get_fontStyle(), 2);
                EXPECT_FLOAT_EQ(placeholder->get_fontSize(), 14);
                EXPECT_FLOAT_EQ(placeholder->get_color().a, 0.5f);
                EXPECT_TRUE(text->get_richText());
                EXPECT_FALSE(text->get_wordWrapping());

                Ref<GameObject> dropdown = keep(GLR_DefaultControls::CreateDropdown(res));
                Ref<GLR_Dropdown> d = dropdown->GetComponent<GLR_Dropdown>();
                ASSERT_TRUE(d);
                EXPECT_EQ(d->get_options()->get_Count(), 3);
                EXPECT_EQ(Utf8(d->get_captionText()->get_text()), Utf8(d->get_options()->get_Item(0)->get_text()));
                EXPECT_EQ(int32_t(d->get_captionText()->get_alignment()), 513);
                EXPECT_FALSE(find(dropdown, "Template")->get_activeSelf());
            });
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    TEST_F(TextMeshTest, RightToLeftTextRunsFromTheRightEndOfItsLine)
    {
        Ref<GLR_CanvasText> ltr = MakeText("abc d", 300);
        Ref<GLR_CanvasText> rtl = MakeText("abc d", 300);
        Run([&] { rtl->set_rightToLeft(true); });
        Layout(ltr, "left to right");
        Layout(rtl, "right to left");
        const GLR_TextInfo& a = *ltr->get_textInfo().get();
        const GLR_TextInfo& b = *rtl->get_textInfo().get();
        ASSERT_EQ(a.characterCount, 5);
        ASSERT_EQ(b.characterCount, 5);
        // Each character's pen cell is mirrored within the line: the first ends where the last
        // ended, and the characters run leftwards.
        const GLR_CharacterInfo& a0 = (*a.characterInfo)[0];
        const GLR_CharacterInfo& a4 = (*a.characterInfo)[4];
        const GLR_CharacterInfo& b0 = (*b.characterInfo)[0];
        const GLR_CharacterInfo& b4 = (*b.characterInfo)[4];
        EXPECT_NEAR(b0.xAdvance, a4.xAdvance, 1e-3f);
        EXPECT_NEAR(b4.origin, a0.origin, 1e-3f);
        for (int32_t i = 1; i < 5; ++i)
            EXPECT_LT((*b.characterInfo)[i].origin, (*b.characterInfo)[i - 1].origin) << i;
        // Glyph widths are the same as left to right.
        EXPECT_NEAR(b0.topRight.x - b0.topLeft.x, a0.topRight.x - a0.topLeft.x, 1e-4f);
    }

    TEST_F(TextMeshTest, LinkTagsRecordTheirIdentifierAndText)
    {
        Ref<GLR_CanvasText> t = MakeText("go <link=\"home\">to the start</link> or <link=next>on</link>", 400);
        Layout(t, "links");
        const GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.linkCount, 2);
        GLR_LinkInfo first = (*info.linkInfo)[0];
        GLR_LinkInfo second = (*info.linkInfo)[1];
        EXPECT_EQ(Utf8(first.GetLinkId()), "home");
        EXPECT_EQ(Utf8(first.GetLinkText()), "to the start");
        EXPECT_EQ(first.textFirstCharacterIndex, 3);
        EXPECT_EQ(Utf8(second.GetLinkId()), "next");
        EXPECT_EQ(Utf8(second.GetLinkText()), "on");
        // Laid out again (a measure first), the records are made afresh, not added to.
        Run([&] { t->PreferredValues(); });
        Layout(t, "links again");
        EXPECT_EQ(t->get_textInfo()->linkCount, 2);
        // An action logs its first and last characters; the tags show as nothing.
        t->set_text(Str("a<action=jump>bc</action>d"));
        Layout(t, "action");
        EXPECT_EQ(t->get_textInfo()->characterCount, 4);
        EXPECT_EQ(LogsContaining("First character index: 1").size(), 1u);
        EXPECT_EQ(LogsContaining("Last character index: 2").size(), 1u);
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    TEST_F(SceneTextTest, VolumetricCharactersTakeEightVerticesAndACopyOneFontSizeDeep)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("Hi");
                t->ForceMeshUpdate();
                const int32_t flat = (*t->get_textInfo()->meshInfo)[0].vertexCount;
                EXPECT_EQ(flat, 8);
                t->set_volumetric(true);
                t->ForceMeshUpdate();
                const GLR_MeshInfo& info = (*t->get_textInfo()->meshInfo)[0];
                ASSERT_EQ(info.vertexCount, 16);
                EXPECT_EQ(info.triangles->get_Count(), 72);
                // The back copy of the first character's corners lies one font size deeper.
                const Vector3 front = info.vertices->get_Item(0), back = info.vertices->get_Item(4);
                EXPECT_FLOAT_EQ(back.x, front.x);
                EXPECT_FLOAT_EQ(back.y, front.y);
                EXPECT_GT(back.z, front.z);
                EXPECT_EQ(info.colors32->get_Item(4).b, 128);
                EXPECT_EQ(t->get_mesh()->get_vertexCount(), 16);
            });
    }

    // The component's material masks a rectangle only when it has the clip-rectangle property
    // (a fixture material given that property stands in for the shader's): then turning
    // masking on and off and the mask modes set the three keywords.
    TEST_F(SceneTextTest, RectMaskingKeywordsFollowTheClipRectangleProperty)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneTextWithMaterial("M");
                t->ForceMeshUpdate();
                Ref<Material> m = t->m_sharedMaterial;
                ASSERT_TRUE(m);
                // Keywords live in a shader's keyword set: a bare shader declaring the three
                // masking keywords stands in for the distance-field shader.
                ::Shader* bare = ::Object::Produce<::Shader>();
                for (const char* keyword : {"MASK_SOFT", "MASK_HARD", "MASK_TEX"})
                    bare->GetKeywordMaps().Create(keyword);
                ::Material* native = static_cast<::Material*>(Scripting::GetEngineObjectFromWrapper(m.raw()));
                native->SetShader(bare);
                auto keywords = [&]
                {
                    std::string k;
                    for (Ref<System::String> name :
                         {ShaderUtilities::Keyword_MASK_SOFT, ShaderUtilities::Keyword_MASK_HARD,
                          ShaderUtilities::Keyword_MASK_TEX})
                        k += ShaderUtilities::HasKeyword(m, name) ? "1" : "0";
                    return k;
                };
                t->TurnOnRectMasking();
                EXPECT_EQ(keywords(), "000");
                EXPECT_FALSE(t->m_rectMaskingOn) << "no clip rectangle: nothing changes";

                m->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect), KolviEngine::Vector4(-1, -1, 1, 1));
                m->EnableKeyword(ShaderUtilities::Keyword_MASK_TEX);
                t->TurnOnRectMasking();
                EXPECT_EQ(keywords(), "100");
                EXPECT_TRUE(t->m_rectMaskingOn);
                EXPECT_TRUE(ShaderUtilities::IsMaskingEnabled(m));
                EXPECT_TRUE(t->m_materialInstance) << "masking draws through an instance of its own";
                t->TurnOffRectMasking();
                EXPECT_EQ(keywords(), "000");
                EXPECT_FALSE(t->m_rectMaskingOn);

                struct ModeCase
                {
                    int32_t mode;
                    const char* keywords;
                };
                const ModeCase modes[] = {{1, "010"}, {2, "100"}, {3, "100"}, {0, "000"}};
                for (const ModeCase& c : modes)
                {
                    t->set_maskMode(c.mode);
                    EXPECT_EQ(t->get_maskMode(), c.mode);
                    EXPECT_EQ(keywords(), c.keywords) << "mode " << c.mode;
                }
                native->SetShader(nullptr);
                ::Object::DestroyAndFree(bare);
            });
    }

    // A text whose first line does not fit the rectangle: in ellipsis, truncate and linked
    // mode nothing is drawn (the main mesh is zeroed, not left with the previous text), and
    // an overflow in a mode without a masked rectangle ends masking.
    TEST_F(SceneTextTest, AFirstLineThatDoesNotFitLeavesNoTextAndEndsMasking)
    {
        Run(
            [&]
            {
                struct OverflowCase
                {
                    TextOverflowModes mode;
                    bool endsMasking;
                };
                const OverflowCase cases[] = {{TextOverflowModes::Ellipsis, true},
                                              {TextOverflowModes::Truncate, true},
                                              {TextOverflowModes::Linked, false}};
                for (const OverflowCase& c : cases)
                {
                    SCOPED_TRACE(int(c.mode));
                    if (!m_Asset->material)
                        m_Asset->material = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
                    Ref<GLR_SceneText> t = MakeSceneText("Hello");
                    t->set_overflowMode(c.mode);
                    t->ForceMeshUpdate();
                    Ref<Material> m = t->m_sharedMaterial;
                    ASSERT_TRUE(m);
                    m->SetVector(ShaderUtilities::ID(ShaderUtilities::ClipRect), KolviEngine::Vector4(-1, -1, 1, 1));
                    ASSERT_EQ(t->get_mesh()->get_vertexCount(), 20);
                    EXPECT_NE((*t->get_mesh()->get_vertices())[0].x, 0);
                    t->TurnOnRectMasking();
                    ASSERT_TRUE(t->m_rectMaskingOn);

                    t->get_rectTransform()->set_sizeDelta(Vector2(20, 0.01f));
                    t->ForceMeshUpdate();
                    EXPECT_EQ(t->get_textInfo()->characterCount, 0);
                    Ref<xk::Array<Vector3>> vertices = t->get_mesh()->get_vertices();
                    for (int32_t i = 0; vertices.raw() && i < vertices->get_Length(); ++i)
                        EXPECT_EQ((*vertices)[i], Vector3(0, 0, 0)) << i;
                    EXPECT_EQ(t->m_rectMaskingOn, !c.endsMasking);
                    t->TurnOffRectMasking();
                    KolviEngine::Object::DestroyImmediate(t->get_gameObject());
                }
            });
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    using KolviEngine::Bounds;
    using KolviEngine::Color32;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    // A component that was never given a size takes the settings' rectangle of its class:
    // the 3-D one the scene size, every other the canvas size.
    TEST_F(SceneTextTest, ANewComponentTakesTheContainerSizeOfItsClass)
    {
        Ref<GLR_Settings> settings = GLR_Settings::get_instance();
        ASSERT_TRUE(settings);
        struct Case
        {
            const char* className;
            Vector2 expected;
        } const cases[] = {
            {"GLR_SceneText", settings->m_defaultSceneTextContainerSize},
            {"GLR_CanvasText", settings->m_defaultCanvasTextContainerSize},
        };
        EXPECT_NE(cases[0].expected, cases[1].expected);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.className);
            Run(
                [&]
                {
                    Ref<GameObject> go =
                        MakeUI("Made At Run Time",
                               std::string(c.className) == "GLR_CanvasText" ? m_Canvas : Ref<GameObject>());
                    if (std::string(c.className) == "GLR_CanvasText")
                        AddNative(go, "CanvasRenderer");
                    ASSERT_EQ(go->GetComponent<KolviEngine::RectTransform>()->get_sizeDelta(), Vector2(100, 100));
                    AddScriptOfClass(go, TextMeshClass(c.className));
                    EXPECT_EQ(go->GetComponent<KolviEngine::RectTransform>()->get_sizeDelta(), c.expected);
                });
        }
    }

    // Under a scriptable render pipeline no camera raises its pre-cull callback: the pipeline
    // manager's frame notification drains the queues before the pipeline renders.
    class NullPipeline : public KolviEngine::Rendering::RenderPipeline
    {
        XK_CLASS(NullPipeline, KolviEngine::Rendering::RenderPipeline)
      public:
        void Render(KolviEngine::Rendering::ScriptableRenderContext, Ref<xk::Array<Ref<KolviEngine::Camera>>>) override
        {
            ++renders;
        }
        static inline int renders = 0;
    };
    class NullPipelineAsset : public KolviEngine::Rendering::RenderPipelineAsset
    {
        XK_CLASS(NullPipelineAsset, KolviEngine::Rendering::RenderPipelineAsset)
      public:
        Ref<KolviEngine::Rendering::RenderPipeline> CreatePipeline() override { return xk::New<NullPipeline>(); }
    };
} // namespace textmesh_tests

// clang-format off
XK_BEGIN_CLASS(textmesh_tests::NullPipeline, "KolviUITests.dll", "Tests", "NullPipeline", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Render, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(textmesh_tests::NullPipelineAsset, "KolviUITests.dll", "Tests", "NullPipelineAsset", xk::TA_Public)
    XK_METHOD(CreatePipeline, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace textmesh_tests
{
    TEST_F(SceneTextTest, AScriptablePipelineDrainsTheRebuildQueuesBeforeItRenders)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneText("before");
                GLR_UpdateManager::get_instance()->DrainQueues();
                ASSERT_EQ(t->get_textInfo()->characterCount, 6);
                t->set_text(Str("after all"));
                ASSERT_TRUE(GLR_UpdateManager::get_instance()->graphicQueued->ContainsKey(t->GetInstanceID()));
                Ref<NullPipelineAsset> asset = KolviEngine::ScriptableObject::CreateInstance<NullPipelineAsset>();
                ASSERT_TRUE(asset);
                const int before = NullPipeline::renders;
                KolviEngine::Rendering::RenderPipelineManager::DoRenderLoop_Internal(
                    asset, xk::Array<Ref<KolviEngine::Camera>>::New(0), nullptr);
                EXPECT_EQ(NullPipeline::renders, before + 1);
                EXPECT_EQ(t->get_textInfo()->characterCount, 9);
                EXPECT_EQ(GLR_UpdateManager::get_instance()->graphicQueue->get_Count(), 0);
                KolviEngine::Rendering::RenderPipelineManager::s_CurrentPipeline = nullptr;
                KolviEngine::Rendering::RenderPipelineManager::s_CurrentPipelineAsset = nullptr;
            });
    }

    // A component holds its object's transforms, and looks them up again once the one held is
    // gone: a rect transform added to an object replaces its plain transform.
    TEST_F(SceneTextTest, TheHeldTransformsFollowARectTransformReplacingThePlainOne)
    {
        Run(
            [&]
            {
                Ref<GameObject> go = MakePlain("Plain");
                AddNative(go, "MeshFilter");
                AddNative(go, "MeshRenderer");
                go->SetActive(false);
                Ref<GLR_SceneText> t = go->AddComponent<GLR_SceneText>();
                Ref<KolviEngine::Transform> plain = t->get_transform();
                ASSERT_TRUE(plain);
                EXPECT_FALSE(t->get_rectTransform());
                AddNative(go, "RectTransform");
                ASSERT_FALSE(plain) << "the plain transform is replaced";
                Ref<KolviEngine::RectTransform> rect = go->GetComponent<KolviEngine::RectTransform>();
                ASSERT_TRUE(rect);
                EXPECT_EQ(t->get_transform().raw(), rect.raw());
                EXPECT_EQ(t->get_rectTransform().raw(), rect.raw());
            });
    }

    // The vertical anchors: the first baseline sits where each alignment puts it in the
    // rectangle (margins top 4, bottom 2).
    TEST_F(TextMeshTest, EachVerticalAlignmentAnchorsTheFirstBaselineWhereItSays)
    {
        Ref<GLR_CanvasText> t = MakeText("Hxg", 300, 100);
        t->set_margin(KolviEngine::Vector4(0, 4, 0, 2));
        Layout(t, "top");
        const KolviEngine::Rect rect = t->get_rectTransform()->get_rect();
        const float centre = (rect.get_yMin() + rect.get_yMax()) / 2;
        const FaceInfo& face = m_Asset->m_FaceInfo;
        struct Case
        {
            TextAlignmentOptions alignment;
            std::function<float(const GLR_TextInfo&, float baseline)> expected;
        } const cases[] = {
            {TextAlignmentOptions::TopLeft, [&](const GLR_TextInfo& i, float)
             { return rect.get_yMax() - 4 - ((*i.lineInfo)[0].ascender - (*i.lineInfo)[0].baseline); }},
            {TextAlignmentOptions::BottomLeft, [&](const GLR_TextInfo& i, float)
             { return rect.get_yMin() + 2 - ((*i.lineInfo)[0].descender - (*i.lineInfo)[0].baseline); }},
            {TextAlignmentOptions::Baseline, [&](const GLR_TextInfo&, float) { return centre; }},
            {TextAlignmentOptions::Midline,
             [&](const GLR_TextInfo& i, float baseline)
             {
                 // The glyph quads' box, relative to the baseline.
                 float lo = 1e9f, hi = -1e9f;
                 for (int32_t c = 0; c < i.characterCount; ++c)
                 {
                     lo = std::min(lo, (*i.characterInfo)[c].bottomLeft.y - baseline);
                     hi = std::max(hi, (*i.characterInfo)[c].topRight.y - baseline);
                 }
                 return centre - (4 + hi + lo - 2) / 2;
             }},
            {TextAlignmentOptions::Capline, [&](const GLR_TextInfo& i, float)
             { return centre - (face.capLine * (*i.characterInfo)[0].scale - 4 - 2) / 2; }},
        };
        std::vector<float> baselines;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.alignment));
            t->set_alignment(c.alignment);
            Layout(t, "aligned");
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const float baseline = (*info.characterInfo)[0].baseLine;
            EXPECT_NEAR(baseline, c.expected(info, baseline), 0.01f);
            baselines.push_back(baseline);
        }
        // Baseline, midline and capline are three different places, none of them the middle's.
        t->set_alignment(TextAlignmentOptions::Left);
        Layout(t, "middle");
        const float middle = (*t->get_textInfo()->characterInfo)[0].baseLine;
        for (size_t k = 2; k < baselines.size(); ++k)
            EXPECT_GT(std::fabs(baselines[k] - middle), 0.5f) << k;
        EXPECT_GT(std::fabs(baselines[2] - baselines[3]), 0.5f);
        EXPECT_GT(std::fabs(baselines[3] - baselines[4]), 0.5f);
    }

    // A glyph hidden by a visibility limit keeps its place in the mesh as a collapsed quad.
    TEST_F(TextMeshTest, GlyphsHiddenByTheLimitsKeepCollapsedQuadsAndTheirVertexIndices)
    {
        struct Case
        {
            const char* text;
            std::function<void(Ref<GLR_CanvasText>)> limit;
            std::vector<int32_t> hidden; // characters the limit hides
        } const cases[] = {
            {"abcd", [](Ref<GLR_CanvasText> t) { t->set_visibleCharacterLimit(2); }, {2, 3}},
            {"ab\ncd", [](Ref<GLR_CanvasText> t) { t->set_visibleLineLimit(1); }, {3, 4}},
            {"ab cd", [](Ref<GLR_CanvasText> t) { t->set_visibleWordLimit(1); }, {3, 4}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Ref<GLR_CanvasText> t = MakeText(c.text, 400, 200);
            Layout(t, "all shown");
            std::vector<int32_t> indices;
            for (int32_t k = 0; k < t->get_textInfo()->characterCount; ++k)
                indices.push_back((*t->get_textInfo()->characterInfo)[k].vertexIndex);
            const int32_t vertices = (*t->get_textInfo()->meshInfo)[0].vertexCount;
            c.limit(t);
            Layout(t, "limited");
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
            EXPECT_EQ(mesh.vertexCount, vertices);
            for (int32_t k = 0; k < info.characterCount; ++k)
                EXPECT_EQ((*info.characterInfo)[k].vertexIndex, indices[size_t(k)]) << k;
            for (int32_t k : c.hidden)
            {
                const GLR_CharacterInfo& ci = (*info.characterInfo)[k];
                EXPECT_FALSE(ci.isVisible) << k;
                EXPECT_GT(ci.vertexIndex, 0) << k;
                for (int32_t v = 0; v < 4; ++v)
                    EXPECT_EQ(mesh.vertices->get_Item(ci.vertexIndex + v), Vector3(0, 0, 0)) << k;
            }
        }
    }

    // Measurements of an auto-sized text are taken at its largest size.
    TEST_F(TextMeshTest, AutoSizeMeasuresAtItsLargestSize)
    {
        auto widthAt = [&](float size)
        {
            Ref<GLR_CanvasText> t = MakeText("Measure me", 2000, 200);
            t->set_fontSize(size);
            float width = 0;
            Run([&] { width = t->MeasureWidth(); });
            return width;
        };
        const float at40 = widthAt(40), at20 = widthAt(20);
        ASSERT_GT(at40, at20 * 1.5f);
        struct Case
        {
            bool autoSize;
            float expected;
        } const cases[] = {{true, at40}, {false, at20}};
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText("Measure me", 2000, 200);
            t->set_autoSizeMin(10);
            t->set_autoSizeMax(40);
            t->set_fontSize(20);
            t->set_autoSize(c.autoSize);
            float width = 0, preferred = 0;
            Run(
                [&]
                {
                    // The getter measures (its cache is dirty) and keeps the result; a fresh
                    // measurement agrees.
                    preferred = t->get_preferredWidth();
                    width = t->MeasureWidth();
                });
            EXPECT_NEAR(width, c.expected, 0.01f) << c.autoSize;
            EXPECT_NEAR(preferred, c.expected, 0.01f) << c.autoSize;
        }
    }

    // A decoration run ends where the next character of the style takes another colour.
    TEST_F(TextMeshTest, DecorationRunsSplitWhereTheirColourChanges)
    {
        struct Case
        {
            const char* text;
            int32_t characters, runs, verticesPerRun;
            Color32 first, second;
        } const cases[] = {
            {"<u>ab<u color=#FF0000>cd</u></u>", 4, 2, 12, Color32(255, 255, 255, 255), Color32(255, 0, 0, 255)},
            {"<s>ab<s color=#00FF00>cd</s></s>", 4, 2, 12, Color32(255, 255, 255, 255), Color32(0, 255, 0, 255)},
            {"<mark=#FF0000FF>ab<mark=#0000FFFF>cd</mark></mark>", 4, 2, 4, Color32(255, 0, 0, 255),
             Color32(0, 0, 255, 255)},
            {"<u>abcd</u>", 4, 1, 12, Color32(255, 255, 255, 255), Color32(255, 255, 255, 255)},
        };
        Ref<GLR_CanvasText> t = MakeText("", 400, 200);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            t->set_text(Str(c.text));
            Layout(t, c.text);
            const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
            ASSERT_EQ(mesh.vertexCount, c.characters * 4 + c.runs * c.verticesPerRun);
            const Color32 first = mesh.colors32->get_Item(c.characters * 4);
            const Color32 last = mesh.colors32->get_Item(mesh.vertexCount - 1);
            EXPECT_TRUE(GLR_Extensions::SameColor32Rgb(first, c.first)) << first.ToString().raw();
            EXPECT_TRUE(GLR_Extensions::SameColor32Rgb(last, c.second));
        }
    }

    // Text bounds come from the characters' line metrics: left edge (the origin when only what
    // is visible counts) to the advance, descender to ascender.
    TEST_F(TextMeshTest, TextBoundsSpanTheCharactersLineMetrics)
    {
        Ref<GLR_CanvasText> t = MakeText("Hgj yx", 400, 200);
        Layout(t, "bounds");
        const GLR_TextInfo& info = *t->get_textInfo().get();
        float ascender = -1e9f, descender = 1e9f, glyphTop = -1e9f;
        for (int32_t c = 0; c < info.characterCount; ++c)
        {
            ascender = std::max(ascender, (*info.characterInfo)[c].ascender);
            descender = std::min(descender, (*info.characterInfo)[c].descender);
            if ((*info.characterInfo)[c].isVisible)
                glyphTop = std::max(glyphTop, (*info.characterInfo)[c].topRight.y);
        }
        ASSERT_GT(std::fabs(ascender - glyphTop), 0.5f) << "the line metric differs from the glyph box";
        const GLR_CharacterInfo& first = (*info.characterInfo)[0];
        const GLR_CharacterInfo& last = (*info.characterInfo)[info.characterCount - 1];
        struct Case
        {
            bool visibleOnly;
            float left;
        } const cases[] = {{false, first.origin}, {true, first.origin}};
        for (const Case& c : cases)
        {
            const Bounds b = t->TextBounds(c.visibleOnly);
            EXPECT_NEAR(b.get_min().x, c.left, 1e-3f) << c.visibleOnly;
            EXPECT_NEAR(b.get_max().x, last.xAdvance, 1e-3f) << c.visibleOnly;
            EXPECT_NEAR(b.get_min().y, descender, 1e-3f) << c.visibleOnly;
            EXPECT_NEAR(b.get_max().y, ascender, 1e-3f) << c.visibleOnly;
            EXPECT_EQ(b.get_center().z, 0);
        }
        EXPECT_NEAR(t->get_textBounds().get_min().x, first.bottomLeft.x, 1e-3f);
        EXPECT_NEAR(t->get_renderedWidth(), last.xAdvance - first.bottomLeft.x, 1e-3f);
        EXPECT_NEAR(t->RenderedWidth(true), last.xAdvance - first.origin, 1e-3f);
        EXPECT_NEAR(t->get_renderedHeight(), ascender - descender, 1e-3f);
        // The visible-only walk stops at the character limit; the full walk does not.
        t->set_visibleCharacterLimit(1);
        Layout(t, "limited");
        EXPECT_NEAR(t->TextBounds(true).get_max().x, (*t->get_textInfo()->characterInfo)[0].xAdvance, 1e-3f);
        EXPECT_NEAR(t->TextBounds(false).get_max().x, last.xAdvance, 1e-3f);
        // Nothing visible: the extremes stay where they started.
        t->set_visibleCharacterLimit(99999);
        t->set_text(Str("   "));
        Layout(t, "blank");
        // Nothing visible: the plain and visible-only walks keep their starting extremes; the
        // full walk still spans the spaces.
        for (const Bounds& blank : {t->TextBounds(), t->TextBounds(true)})
        {
            EXPECT_EQ(blank.get_center(), Vector3(0, 0, 0));
            EXPECT_EQ(blank.get_size().x, -4294967296.0f);
            EXPECT_EQ(blank.get_size().y, -4294967296.0f);
        }
        EXPECT_EQ(t->get_renderedWidth(), -4294967296.0f);
        EXPECT_GT(t->TextBounds(false).get_size().x, 0);
        // No text info: zero bounds.
        t->m_textInfo = nullptr;
        EXPECT_EQ(t->TextBounds().get_size(), Vector3(0, 0, 0));
        EXPECT_EQ(t->get_renderedWidth(), 0);
    }

    // Words follow their rules: letters, digits and hyphens make them, an apostrophe between
    // two letters keeps one going, a line break does not end one; a text that opens with
    // white space starts with an empty word, and a text without words answers one empty word.
    TEST_F(TextMeshTest, WordRecordsFollowTheirRules)
    {
        using Words = std::vector<std::pair<int32_t, int32_t>>;
        struct Case
        {
            const char* text;
            Words words;
        } const cases[] = {
            {"Hello world", {{0, 4}, {6, 10}}},
            {"don't stop", {{0, 4}, {6, 9}}},
            {"well-known", {{0, 9}}},
            {" lead", {{0, -1}, {1, 4}}},
            {"(x)", {{1, 1}}},
            {"a\nb", {{0, 0}, {2, 2}}},
            {"it's'", {{0, 3}}},
            {"!!!", {{0, -1}}},
        };
        Ref<GLR_CanvasText> t = MakeText("", 400, 200);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            t->set_text(Str(c.text));
            Layout(t, c.text);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            Words got;
            for (int32_t w = 0; w < info.wordCount; ++w)
            {
                const GLR_WordInfo& word = (*info.wordInfo)[w];
                got.emplace_back(word.firstCharacterIndex, word.lastCharacterIndex);
                EXPECT_EQ(word.characterCount, word.lastCharacterIndex - word.firstCharacterIndex + 1);
            }
            EXPECT_EQ(got, c.words);
        }
        // The lines count their words.
        t->set_text(Str("one two\nthree"));
        Layout(t, "lines");
        EXPECT_EQ((*t->get_textInfo()->lineInfo)[0].wordCount, 2);
        EXPECT_EQ((*t->get_textInfo()->lineInfo)[1].wordCount, 1);
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // The measuring operations: the width for unlimited space, the height for the width inside
    // the margins (32767 when that is 0), the given-area forms, and other texts measured in
    // the component's buffer without touching its content.
    TEST_F(TextMeshTest, MeasuringOperationsAnswerForTheirAreas)
    {
        Ref<GLR_CanvasText> t = MakeText("one two three four", 60, 200);
        t->set_wordWrapping(true);
        Layout(t, "wrapped");
        Run(
            [&]
            {
                const float unlimited = t->MeasureWidth();
                const float wrappedHeight = t->MeasureHeight();
                EXPECT_FALSE(t->m_preferredWidthDirty);
                EXPECT_FALSE(t->m_preferredHeightDirty);
                const Vector2 both = t->PreferredValues();
                EXPECT_FLOAT_EQ(both.x, unlimited);
                EXPECT_FLOAT_EQ(both.y, wrappedHeight);
                // One line when nothing limits the width; several in the 60-unit rectangle.
                const float oneLine = t->MeasureHeightFor(Vector2(32767, 32767));
                EXPECT_GT(wrappedHeight, 2 * oneLine);
                EXPECT_FLOAT_EQ(t->MeasureWidthFor(Vector2(2147483648.0f, 2147483648.0f)), unlimited);
                const Vector2 area = t->PreferredValues(60, 200);
                EXPECT_FLOAT_EQ(area.y, wrappedHeight);
                // The width is what the wrapped line would take unwrapped.
                EXPECT_NEAR(area.x, unlimited, 0.02f);
                // A rectangle of no width measures the height for 32767 units: one line.
                t->get_rectTransform()->set_sizeDelta(Vector2(0, 200));
                EXPECT_FLOAT_EQ(t->MeasureHeight(), oneLine);
                // Another text: measured, and the component's own content stays.
                t->m_propertiesChanged = false;
                const Vector2 other = t->PreferredValues(Str("xx"));
                EXPECT_GT(other.x, 0);
                EXPECT_LT(other.x, unlimited / 4);
                EXPECT_EQ(xk::test::Utf8(t->get_text().raw()), "one two three four");
                EXPECT_EQ(t->m_inputSource, TextInputSources::String);
                EXPECT_FALSE(t->m_propertiesChanged);
                EXPECT_EQ((*t->m_internalCharacters)[0].unicode, 'x');
                EXPECT_FLOAT_EQ(t->PreferredValues(Str("xx"), 2147483648.0f, 2147483648.0f).x, other.x);
            });
        // The next layout converts the component's own text again.
        t->get_rectTransform()->set_sizeDelta(Vector2(60, 200));
        t->set_color(KolviEngine::Color(1, 0, 0, 1));
        Layout(t, "own text again");
        EXPECT_EQ(xk::test::Utf8(t->GetParsedText().raw()), "one two three four");
        // Bounds of the mesh: none without a mesh.
        EXPECT_GT(t->get_bounds().get_size().x, 0);
    }

    // The vertex gradient colours the corners (the preset's when one is set) unless a colour
    // tag is in force; an applied preset is copied into the gradient.
    TEST_F(TextMeshTest, VertexGradientsAndPresetsColourTheCorners)
    {
        Ref<GLR_ColorGradient> preset = KolviEngine::ScriptableObject::CreateInstance<GLR_ColorGradient>();
        preset->topLeft = KolviEngine::Color(1, 0, 0, 1);
        preset->topRight = KolviEngine::Color(0, 1, 0, 1);
        preset->bottomLeft = KolviEngine::Color(0, 0, 1, 1);
        preset->bottomRight = KolviEngine::Color(1, 1, 1, 1);
        VertexGradient own;
        own.topLeft = KolviEngine::Color(0.5f, 0.5f, 0.5f, 1);
        struct Case
        {
            const char* text;
            bool enabled;
            bool usePreset;
            Color32 bottomLeft, topLeft; // of the first character
        } const cases[] = {
            {"a", false, false, Color32(255, 255, 255, 255), Color32(255, 255, 255, 255)},
            {"a", true, false, Color32(255, 255, 255, 255), Color32(127, 127, 127, 255)},
            {"a", true, true, Color32(0, 0, 255, 255), Color32(255, 0, 0, 255)},
            {"<color=#00FF00>a", true, true, Color32(0, 255, 0, 255), Color32(0, 255, 0, 255)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Ref<GLR_CanvasText> t = MakeText(c.text);
            t->set_vertexGradient(own);
            t->set_vertexGradientEnabled(c.enabled);
            t->set_gradientPreset(c.usePreset ? preset : nullptr);
            Layout(t, c.text);
            const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
            EXPECT_TRUE(GLR_Extensions::SameColor32(mesh.colors32->get_Item(0), c.bottomLeft));
            EXPECT_TRUE(GLR_Extensions::SameColor32(mesh.colors32->get_Item(1), c.topLeft));
        }
        Ref<GLR_CanvasText> t = MakeText("a");
        t->ApplyGradientPreset(preset);
        EXPECT_EQ(t->get_vertexGradient().topRight, preset->topRight);
        t->ApplyGradientPreset(nullptr);
        EXPECT_EQ(t->get_vertexGradient().topRight, preset->topRight);
    }

    // The second texture coordinate runs across the character, the line or the whole text.
    TEST_F(TextMeshTest, SecondUVModesSpanTheCharacterTheLineOrTheText)
    {
        auto unpack = [](float packed)
        { return Vector2(std::floor(packed / 4096) / 511, std::fmod(packed, 4096) / 511); };
        struct Case
        {
            TextureMappingOptions horizontal, vertical;
            float secondLeftU; // the second character's left u
            bool bottomV0;     // its bottom v is 0
        } const cases[] = {
            {TextureMappingOptions::Character, TextureMappingOptions::Character, 0, true},
            {TextureMappingOptions::Line, TextureMappingOptions::Character, -1, true},
            // Over the whole text the H's bottom lies above the g's descender.
            {TextureMappingOptions::Paragraph, TextureMappingOptions::Paragraph, -1, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.horizontal));
            Ref<GLR_CanvasText> t = MakeText("HHHg", 400, 200);
            t->set_uvHorizontalMode(c.horizontal);
            t->set_uvVerticalMode(c.vertical);
            Layout(t, "uv");
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
            const Vector2 second = unpack(mesh.uvs2->get_Item(4).x);
            const Vector2 lastRight = unpack(mesh.uvs2->get_Item(14).x);
            if (c.secondLeftU >= 0)
                EXPECT_NEAR(second.x, c.secondLeftU, 1e-3f);
            else
            {
                // Spread over the line: the second character starts a quarter in, the last
                // ends at the end.
                EXPECT_NEAR(second.x, 0.25f, 0.06f);
                EXPECT_NEAR(lastRight.x, 510.0f / 511, 0.01f);
            }
            EXPECT_EQ(unpack(mesh.uvs2->get_Item(4).x).y < 1e-3f, c.bottomV0);
            // The distance-field scale stays.
            EXPECT_GT(mesh.uvs2->get_Item(4).y, 0);
        }
    }

    // Quad reversal writes the last character's quad first; the records follow their quads.
    TEST_F(TextMeshTest, ReversedQuadOrderWritesTheLastCharacterFirst)
    {
        Ref<GLR_CanvasText> t = MakeText("abc", 400, 200);
        Layout(t, "forward");
        const Vector3 firstCorner = (*t->get_textInfo()->meshInfo)[0].vertices->get_Item(0);
        const Vector3 lastCorner = (*t->get_textInfo()->meshInfo)[0].vertices->get_Item(8);
        t->set_reverseQuadOrder(1);
        Run([&] { t->ForceMeshUpdate(); });
        const GLR_TextInfo& info = *t->get_textInfo().get();
        const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
        EXPECT_EQ(mesh.vertices->get_Item(0), lastCorner);
        EXPECT_EQ(mesh.vertices->get_Item(8), firstCorner);
        EXPECT_EQ((*info.characterInfo)[0].vertexIndex, 8);
        EXPECT_EQ((*info.characterInfo)[2].vertexIndex, 0);
        EXPECT_EQ(mesh.vertices->get_Item((*info.characterInfo)[0].vertexIndex), firstCorner);
    }

    // Auto-size first brings too-tall lines closer, down to the reduction limit, and only
    // then shrinks the size.
    TEST_F(TextMeshTest, AutoSizeReducesTheLineSpacingBeforeTheSize)
    {
        auto layout = [&](float limit, float height)
        {
            Ref<GLR_CanvasText> t = MakeText("one\ntwo\nthree", 400, height);
            t->set_autoSizeMin(5);
            t->set_autoSizeMax(20);
            t->set_autoSize(true);
            t->set_lineSpacingReductionLimit(limit);
            Layout(t, "auto");
            return t;
        };
        Ref<GLR_CanvasText> roomy = layout(-20, 400);
        EXPECT_FLOAT_EQ(roomy->get_fontSize(), 20);
        EXPECT_EQ(roomy->m_lineSpacingReduction, 0);
        const GLR_TextInfo& r = *roomy->get_textInfo().get();
        const float spacing = (*r.lineInfo)[0].baseline - (*r.lineInfo)[1].baseline;
        const float needed = (*r.lineInfo)[0].ascender - (*r.lineInfo)[2].descender;
        // A little too short: closer lines fit at the full size.
        Ref<GLR_CanvasText> tight = layout(-20, needed - 2);
        EXPECT_FLOAT_EQ(tight->get_fontSize(), 20);
        EXPECT_LT(tight->m_lineSpacingReduction, 0);
        EXPECT_GE(tight->m_lineSpacingReduction, -20);
        const GLR_TextInfo& ti = *tight->get_textInfo().get();
        EXPECT_LT((*ti.lineInfo)[0].baseline - (*ti.lineInfo)[1].baseline, spacing);
        // Without a reduction allowed the size shrinks instead.
        Ref<GLR_CanvasText> shrunk = layout(0, needed - 2);
        EXPECT_LT(shrunk->get_fontSize(), 20);
        EXPECT_EQ(shrunk->m_lineSpacingReduction, 0);
    }

    // Face and outline colour and width: read from the shared material (cached without one),
    // written through the subclass into its own material.
    TEST_F(SceneTextTest, FaceAndOutlineLookIsReadFromAndWrittenToTheMaterial)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneTextWithMaterial("M");
                const Color32 red(255, 0, 0, 255), blue(0, 0, 255, 128);
                t->set_faceColor(red);
                t->set_outlineColor(blue);
                t->set_outlineWidth(0.25f);
                Ref<Material> own = t->get_renderer()->get_material();
                EXPECT_EQ(Color32(own->GetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor))).r, 255);
                EXPECT_EQ(Color32(own->GetColor(ShaderUtilities::ID(ShaderUtilities::OutlineColor))).b, 255);
                EXPECT_FLOAT_EQ(own->GetFloat(ShaderUtilities::ID(ShaderUtilities::OutlineWidth)), 0.25f);
                EXPECT_TRUE(GLR_Extensions::SameColor32(t->get_faceColor(), red));
                EXPECT_TRUE(GLR_Extensions::SameColor32(t->get_outlineColor(), blue));
                EXPECT_FLOAT_EQ(t->get_outlineWidth(), 0.25f);
                // The look went into the renderer's own copy, not the asset's material.
                EXPECT_FALSE(xk::ReferenceEquals(own, m_Asset->material));
                EXPECT_NE(Color32(m_Asset->material->GetColor(ShaderUtilities::ID(ShaderUtilities::FaceColor))).r, 255);
                // Without a material the cached values answer.
                t->m_sharedMaterial = nullptr;
                EXPECT_FLOAT_EQ(t->get_outlineWidth(), 0.25f);
            });
    }

    // The component's own material instance and the material arrays: the instance is a named
    // copy with the source's keywords; the arrays hold one entry per material of the layout.
    TEST_F(SceneTextTest, MaterialInstancesAndArraysFollowTheLayoutsMaterials)
    {
        Run(
            [&]
            {
                Ref<GLR_SceneText> t = MakeSceneTextWithMaterial("abc");
                t->ForceMeshUpdate();
                Ref<Material> shared = t->m_sharedMaterial;
                Ref<Material> copy = t->MakeMaterialInstance(shared);
                EXPECT_FALSE(xk::ReferenceEquals(copy, shared));
                EXPECT_EQ(xk::test::Utf8(copy->get_name().raw()),
                          xk::test::Utf8(shared->get_name().raw()) + " (Instance)");
                EXPECT_EQ(copy->get_shaderKeywords()->get_Length(), shared->get_shaderKeywords()->get_Length());
                EXPECT_FALSE(t->MakeMaterialInstance(nullptr));
                Ref<xk::Array<Ref<Material>>> sharedArray = t->get_sharedMaterials();
                ASSERT_EQ(sharedArray->get_Length(), 1);
                EXPECT_TRUE(xk::ReferenceEquals((*sharedArray)[0], shared));
                // Reading `material` makes the component's own instance once.
                Ref<Material> instance = t->get_material();
                EXPECT_FALSE(xk::ReferenceEquals(instance, shared));
                EXPECT_TRUE(xk::ReferenceEquals(t->get_material(), instance));
                Ref<xk::Array<Ref<Material>>> instances = t->get_materials();
                ASSERT_EQ(instances->get_Length(), 1);
                EXPECT_TRUE(xk::ReferenceEquals((*instances)[0], instance));
            });
    }

    // The settings' getters read the shared instance; the line-breaking table is built once.
    TEST_F(TextMeshTest, SettingsGettersReadTheSharedInstance)
    {
        Ref<GLR_Settings> s = GLR_Settings::get_instance();
        ASSERT_TRUE(s);
        EXPECT_EQ(GLR_Settings::get_wordWrapping(), s->m_enableWordWrapping);
        EXPECT_EQ(GLR_Settings::get_kerning(), s->m_enableKerning);
        EXPECT_EQ(GLR_Settings::get_updateFontFeaturesAtRuntime(), s->m_GetFontFeaturesAtRuntime);
        EXPECT_EQ(GLR_Settings::get_defaultSceneTextContainerSize(), s->m_defaultSceneTextContainerSize);
        EXPECT_EQ(GLR_Settings::get_defaultCanvasTextContainerSize(), s->m_defaultCanvasTextContainerSize);
        EXPECT_EQ(GLR_Settings::get_defaultAutoSizeMinRatio(), s->m_defaultAutoSizeMinRatio);
        EXPECT_EQ(GLR_Settings::get_defaultAutoSizeMaxRatio(), s->m_defaultAutoSizeMaxRatio);
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::GetSpriteAsset(), s->m_defaultSpriteAsset));
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::GetStyleSheet(), s->m_defaultStyleSheet));
        const bool emoji = GLR_Settings::get_enableEmojiSupport();
        GLR_Settings::set_enableEmojiSupport(!emoji);
        EXPECT_EQ(GLR_Settings::get_enableEmojiSupport(), !emoji);
        GLR_Settings::set_enableEmojiSupport(emoji);
        Ref<GLR_BreakRules> rules = GLR_Settings::get_lineBreakingRules();
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::get_lineBreakingRules(), rules));
        GLR_Settings::LoadLineBreakingRules();
        EXPECT_TRUE(xk::ReferenceEquals(GLR_Settings::get_lineBreakingRules(), rules));
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // What a property write records: some take effect even when the value is unchanged, some
    // mark the text changed but ask for no new mesh.
    TEST_F(SceneTextTest, PropertyWritesRecordTheirChangeAndAskForAMeshAsTheySay)
    {
        struct Case
        {
            const char* name;
            std::function<void(Ref<GLR_SceneText>)> write;
            bool changed, redraw;
        } const cases[] = {
            {"same vertex gradient", [](Ref<GLR_SceneText> t) { t->set_vertexGradient(t->get_vertexGradient()); }, true,
             true},
            {"same gradient preset", [](Ref<GLR_SceneText> t) { t->set_gradientPreset(t->get_gradientPreset()); }, true,
             true},
            {"same sprite asset", [](Ref<GLR_SceneText> t) { t->set_defaultSpriteAsset(t->get_defaultSpriteAsset()); },
             true, true},
            {"same quad order", [](Ref<GLR_SceneText> t) { t->set_reverseQuadOrder(0); }, true, true},
            {"same buffer shrinking", [](Ref<GLR_SceneText> t) { t->set_shrinkVertexBuffers(true); }, true, true},
            {"same overflow target flag", [](Ref<GLR_SceneText> t) { t->set_isOverflowTarget(false); }, true, true},
            {"same gradient switch", [](Ref<GLR_SceneText> t) { t->set_vertexGradientEnabled(false); }, false, false},
            {"same UV mode", [](Ref<GLR_SceneText> t) { t->set_uvHorizontalMode(TextureMappingOptions::Character); },
             false, false},
            {"auxiliary flag", [](Ref<GLR_SceneText> t) { t->set_auxiliaryFlag(false); }, true, false},
            {"culling ignored", [](Ref<GLR_SceneText> t) { t->set_cullingIgnored(true); }, true, false},
            {"colour tags ignored", [](Ref<GLR_SceneText> t) { t->set_ignoreColorTags(true); }, true, true},
            {"line shift", [](Ref<GLR_SceneText> t) { t->set_uvLineShift(0.5f); }, true, true},
            {"visible descender", [](Ref<GLR_SceneText> t) { t->set_keepVisibleDescender(false); }, true, true},
            {"build mode", [](Ref<GLR_SceneText> t) { t->set_buildMode(0); }, true, false},
            {"same build mode", [](Ref<GLR_SceneText> t) { t->set_buildMode(255); }, false, false},
            {"overlay", [](Ref<GLR_SceneText> t) { t->set_overlay(true); }, true, true},
            {"orthographic", [](Ref<GLR_SceneText> t) { t->set_orthographic(true); }, true, true},
            {"culling", [](Ref<GLR_SceneText> t) { t->set_culling(true); }, true, false},
            {"same culling", [](Ref<GLR_SceneText> t) { t->set_culling(false); }, false, false},
            {"refresh each update", [](Ref<GLR_SceneText> t) { t->set_refreshEachUpdate(true); }, false, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Run(
                [&]
                {
                    Ref<GLR_SceneText> t = MakeSceneText("abc");
                    GLR_UpdateManager::get_instance()->DrainQueues();
                    ASSERT_FALSE(t->m_propertiesChanged);
                    ASSERT_FALSE(t->m_verticesDirtyQueued);
                    c.write(t);
                    EXPECT_EQ(t->m_propertiesChanged, c.changed);
                    EXPECT_EQ(t->m_verticesDirtyQueued, c.redraw);
                    KolviEngine::Object::DestroyImmediate(t->get_gameObject());
                });
        }
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // Bottom and middle alignment hold the lowest descender of the lines closed until one
    // reaches a visibility limit (the line at the limit included), so a reveal does not move
    // the text; without keepVisibleDescender every line counts.
    TEST_F(TextMeshTest, KeepVisibleDescenderHoldsTheBottomAndMiddleAnchorsAtTheLimit)
    {
        struct Case
        {
            const char* name;
            TextAlignmentOptions alignment;
            bool keep;
            int32_t characterLimit, lineLimit;
            int32_t anchoredLine; // the line whose descender the anchor takes
        } const cases[] = {
            {"bottom, line limit", TextAlignmentOptions::BottomLeft, true, 99999, 1, 1},
            {"bottom, line limit, not kept", TextAlignmentOptions::BottomLeft, false, 99999, 1, 3},
            {"bottom, character limit in line 1", TextAlignmentOptions::BottomLeft, true, 4, 99999, 1},
            {"bottom, character limit, not kept", TextAlignmentOptions::BottomLeft, false, 4, 99999, 3},
            {"bottom, no limit", TextAlignmentOptions::BottomLeft, true, 99999, 99999, 3},
            {"middle, line limit", TextAlignmentOptions::Left, true, 99999, 1, 1},
            {"middle, line limit, not kept", TextAlignmentOptions::Left, false, 99999, 1, 3},
        };
        Ref<GLR_CanvasText> t = MakeText("ab\ncd\nef\ngh", 300, 400);
        const KolviEngine::Rect rect = t->get_rectTransform()->get_rect();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            t->set_alignment(c.alignment);
            t->set_keepVisibleDescender(c.keep);
            t->set_visibleCharacterLimit(c.characterLimit);
            t->set_visibleLineLimit(c.lineLimit);
            Layout(t, c.name);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_EQ(info.lineCount, 4);
            const float descender = (*info.lineInfo)[c.anchoredLine].descender;
            if (c.alignment == TextAlignmentOptions::BottomLeft)
                EXPECT_NEAR(descender, rect.get_yMin(), 0.01f);
            else
                EXPECT_NEAR(((*info.lineInfo)[0].ascender + descender) / 2, (rect.get_yMin() + rect.get_yMax()) / 2,
                            0.01f);
        }
    }

    // The preferred width is the width a source line would take unwrapped (its wrapped pieces
    // summed), the widest source line counting; the margins add only where positive, and the
    // result rounds up to the next hundredth.
    TEST_F(TextMeshTest, PreferredWidthSumsTheWrappedPiecesOfASourceLine)
    {
        Ref<GLR_CanvasText> t = MakeText("aaa bbb ccc", 2000, 2000);
        t->set_wordWrapping(true);
        const float unwrapped = t->MeasureWidth();
        t->set_margin(KolviEngine::Vector4(0, 0, 0, 0));
        const float narrow = unwrapped / 2.5f;
        const KolviEngine::Vector2 wrapped = t->PreferredValues(narrow, 32767);
        EXPECT_NEAR(wrapped.x, unwrapped, 0.02f);
        const float lineHeight = t->MeasureHeight();
        EXPECT_GT(wrapped.y, 2.5f * lineHeight) << "three lines high";

        // Two paragraphs: the wider one.
        Ref<GLR_CanvasText> wide = MakeText("aaa bbb ccc", 2000, 2000);
        Ref<GLR_CanvasText> both = MakeText("aaa\naaa bbb ccc", 2000, 2000);
        EXPECT_NEAR(both->MeasureWidth(), wide->MeasureWidth(), 0.01f);

        struct Case
        {
            KolviEngine::Vector4 margin;
            float added;
        } const cases[] = {{{2, 0, 3, 0}, 5}, {{-4, 0, 3, 0}, 3}, {{-4, 0, -3, 0}, 0}};
        Layout(wide, "reach");
        const float reach = wide->RenderedWidth(true);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.added);
            wide->set_margin(c.margin);
            EXPECT_FLOAT_EQ(wide->MeasureWidth(), std::trunc((reach + c.added) * 100 + 1) / 100);
        }
    }

    // A per-frame call rebuilds a text that asks for it on every call, changed or not.
    TEST_F(TextMeshTest, RefreshEachUpdateRebuildsOnEveryPerFrameCall)
    {
        for (const bool refresh : {false, true})
        {
            SCOPED_TRACE(refresh);
            Ref<GLR_CanvasText> t = MakeText("abc");
            Layout(t, "first");
            t->set_refreshEachUpdate(refresh);
            // Content changed behind the setters: only a forced rebuild picks it up.
            t->m_text = Str("abcdef");
            t->m_inputParseRequired = true;
            t->m_propertiesChanged = false;
            Run([&] { t->PerFrameUpdate(); });
            EXPECT_EQ(t->get_textInfo()->characterCount, refresh ? 6 : 3);
            EXPECT_FALSE(t->m_propertiesChanged);
        }
    }

    // A layout-only rebuild still tells the text-changed listeners; the text info counts sprites.
    TEST_F(TextMeshTest, LayoutOnlyRaisesTextChangedAndTotalsCountSprites)
    {
        Ref<GLR_CanvasText> t = MakeText("abc");
        Layout(t, "first");
        std::vector<void*> seen;
        Ref<GLR_TextChangedHandler> counter =
            xk::MakeDelegate<GLR_TextChangedHandler>([&seen](Ref<GLR_Text> text) { seen.push_back(text.raw()); });
        GLR_EventHub::TextChanged.Add(counter);
        Run([&] { t->LayoutOnly(Str("abcd")); });
        GLR_EventHub::TextChanged.Remove(counter);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], t.raw());
        EXPECT_EQ(t->get_textInfo()->characterCount, 4);
        EXPECT_EQ(t->get_textInfo()->spriteCount, 0);
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // A justified line may run up to 5 % over its width without wrapping; spreading it then
    // compresses it into the width, even when it is the last line. Other alignments wrap.
    TEST_F(TextMeshTest, AJustifiedLineSlightlyTooWideIsCompressedIntoItsWidth)
    {
        const char* text = "aaa bbb ccc ddd";
        Ref<GLR_CanvasText> natural = MakeText(text, 2000, 200);
        Layout(natural, "natural");
        const float length = (*natural->get_textInfo()->lineInfo)[0].length;
        const float width = length / 1.03f;
        struct Case
        {
            TextAlignmentOptions alignment;
            int32_t lines;
        } const cases[] = {{TextAlignmentOptions::TopJustified, 1}, {TextAlignmentOptions::TopLeft, 2}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.alignment));
            Ref<GLR_CanvasText> t = MakeText(text, width, 200);
            t->set_wordWrapping(true);
            t->set_alignment(c.alignment);
            Layout(t, "fit");
            const GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_EQ(info.lineCount, c.lines);
            if (c.lines == 1)
            {
                const GLR_LineInfo& line = (*info.lineInfo)[0];
                EXPECT_NEAR((*info.characterInfo)[line.firstVisibleCharacterIndex].origin, -width / 2, 0.5f);
                EXPECT_NEAR((*info.characterInfo)[line.lastVisibleCharacterIndex].topRight.x, width / 2, 0.5f);
            }
        }
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // An underline ends at the last record it may show: a trailing space of its line is not
    // underlined, nor are characters past the visibility limit.
    TEST_F(TextMeshTest, AnUnderlineEndsAtItsLastShownCharacter)
    {
        struct Case
        {
            const char* text;
            int32_t characterLimit;
            int32_t lastUnderlined; // character index
        } const cases[] = {
            {"<u>ab </u>", 99999, 1},
            {"<u>ab \ncd</u>", 99999, 1},
            {"<u>abcd</u>", 2, 1},
        };
        Ref<GLR_CanvasText> t = MakeText("", 400, 200);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            t->set_text(Str(c.text));
            t->set_visibleCharacterLimit(c.characterLimit);
            Layout(t, c.text);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
            // The first run's strip follows the characters' quads (visible or collapsed).
            int32_t first = 0;
            for (int32_t i = 0; i < info.characterCount; ++i)
                if ((*info.characterInfo)[i].isVisible || (*info.characterInfo)[i].character > ' ')
                    first = std::max(first, (*info.characterInfo)[i].vertexIndex + 4);
            ASSERT_GE(mesh.vertexCount, first + 12);
            float right = -1e9f;
            for (int32_t v = first; v < first + 12; ++v)
                right = std::max(right, mesh.vertices->get_Item(v).x);
            const GLR_CharacterInfo& end = (*info.characterInfo)[c.lastUnderlined];
            EXPECT_NEAR(right, end.topRight.x, 0.5f);
        }
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // The preferred height of an auto-sized text is its height at the size its words fit the
    // width at, found by searching down from the largest size; other measurements stay at the
    // largest size. With word wrapping, a word too wide for the line shrinks the text before it
    // is broken between its characters.
    TEST_F(TextMeshTest, AnAutoSizedTextIsMeasuredAtTheSizeItsWordsFit)
    {
        struct Case
        {
            const char* text;
            bool wrapping;
        } const cases[] = {{"Hello world", false}, {"Unbreakable", true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Ref<GLR_CanvasText> t = MakeText(c.text, 60, 400);
            t->set_wordWrapping(c.wrapping);
            t->set_autoSize(true);
            t->set_autoSizeMin(4);
            t->set_autoSizeMax(40);
            float largest = 0, height = 0;
            Run(
                [&]
                {
                    largest = t->MeasureHeightFor(Vector2(32767, 32767));
                    height = t->MeasureHeight();
                });
            EXPECT_LT(height, 0.8f * largest);
            EXPECT_GT(height, 0);
            // The mesh comes out at a size no larger than the one measured, on one line.
            Layout(t, c.text);
            EXPECT_EQ(t->get_textInfo()->lineCount, 1);
            EXPECT_LE(t->RenderedHeight(true), height + 0.02f);
            EXPECT_LT(t->get_fontSize(), 40);
        }
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // Spreading a justified line moves each record after the first by its own share of the gap:
    // a space by the space share, any other record by the letter share.
    TEST_F(TextMeshTest, JustificationMovesEachRecordByTheShareOfItsKind)
    {
        const char* text = "aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt";
        // The unspread positions, relative to the first record.
        Ref<GLR_CanvasText> left = MakeText(text, 2000, 200);
        Layout(left, "left");
        const GLR_TextInfo& natural = *left->get_textInfo().get();
        // Records 2 (the first space) and 1 (the letter before it).
        ASSERT_EQ((*natural.characterInfo)[2].character, u' ');
        struct Case
        {
            float share;
            bool letterMoves, spaceMoves; // relative to the record before
        } const cases[] = {{0, false, true}, {1, true, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.share);
            Ref<GLR_CanvasText> t = MakeText(text, 300, 200);
            t->set_wordWrapping(true);
            t->set_alignment(TextAlignmentOptions::TopJustified);
            t->set_letterJustifyShare(c.share);
            Layout(t, "justified");
            const GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_GE(info.lineCount, 2);
            const GLR_LineInfo& line = (*info.lineInfo)[0];
            auto shift = [&](int32_t i)
            {
                return (*info.characterInfo)[i].origin - (*info.characterInfo)[0].origin -
                       ((*natural.characterInfo)[i].origin - (*natural.characterInfo)[0].origin);
            };
            EXPECT_NEAR(shift(0), 0, 1e-3f);
            // (A line that runs over is compressed: the moves are then to the left.)
            EXPECT_EQ(std::fabs(shift(1) - shift(0)) > 0.01f, c.letterMoves);
            EXPECT_EQ(std::fabs(shift(2) - shift(1)) > 0.01f, c.spaceMoves);
            // The last visible record meets the right edge either way.
            EXPECT_NEAR((*info.characterInfo)[line.lastVisibleCharacterIndex].topRight.x, 150, 0.5f);
        }
    }
} // namespace textmesh_tests

namespace textmesh_tests
{
    // A measurement between layouts leaves the shown text's records and mesh as they were.
    TEST_F(TextMeshTest, MeasuringLeavesTheLaidOutTextInfoAlone)
    {
        Ref<GLR_CanvasText> t = MakeText("The quick brown fox jumps", 120, 200);
        t->set_wordWrapping(true);
        Layout(t, "wrapped");
        Ref<GLR_TextInfo> info = t->get_textInfo();
        const int32_t lines = info->lineCount;
        const int32_t vertices = (*info->meshInfo)[0].vertexCount;
        const float lastX = (*info->characterInfo)[info->characterCount - 1].origin;
        ASSERT_GT(lines, 1);
        Run(
            [&]
            {
                t->MeasureWidth();
                t->MeasureHeight();
                t->PreferredValues(Str("x"));
            });
        EXPECT_EQ(t->get_textInfo().raw(), info.raw());
        EXPECT_EQ(info->lineCount, lines);
        EXPECT_EQ((*info->meshInfo)[0].vertexCount, vertices);
        EXPECT_EQ((*info->characterInfo)[info->characterCount - 1].origin, lastX);
    }
} // namespace textmesh_tests
