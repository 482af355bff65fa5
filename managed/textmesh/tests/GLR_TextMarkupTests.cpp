// From input to parsed text: input conversion, markup tags and their units, font, material,
// gradient and link tags, named styles and their sheets, direct assignments, formatted numbers,
// the character helpers and the processing stacks.

#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_LayoutState.h"
#include "textmesh/GLR_Settings.h"
#include "textmesh/GLR_StyleSheet.h"
#include "textmesh/GLR_TextProcessingStack.h"
#include "textmesh/TextMeshUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace textmesh_tests
{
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

    // A spacing run's last character adds the spacing after itself; closing the run takes it
    // back, so what follows starts at that character's own advance, drawn and measured alike.
    // Bold markup marks the text as using bold (its materials are padded for bold glyphs) even
    // when no bold character follows it; other markup does not, and a bold component is bold.
    TEST_F(TextMeshTest, BoldMarkupMarksTheTextAsUsingBold)
    {
        struct Case
        {
            const char* text;
            int32_t style;
            bool usesBold;
        } const cases[] = {
            {"plain", 0, false},
            {"a<b>b</b>", 0, true},
            {"a<b></b>", 0, true},
            {"a<color=red>b</color>", 0, false},
            {"<b><color=red></color></b>", 0, true},
            {"plain", 1, true},
        };
        Ref<GLR_CanvasText> t = MakeText("");
        for (const Case& c : cases)
        {
            t->set_fontStyle(c.style);
            t->set_text(Str(c.text));
            Layout(t, c.text);
            EXPECT_EQ(t->m_usesBold, c.usesBold) << c.text << " style " << c.style;
        }
    }

    TEST_F(TextMeshTest, ClosingACharacterSpacingRunTakesBackTheSpacingAfterItsLastCharacter)
    {
        auto laidOut = [&](const char* text)
        {
            Ref<GLR_CanvasText> t = MakeText(text, 2000, 500);
            t->set_fontSize(36);
            Layout(t, text);
            return t;
        };
        Ref<GLR_CanvasText> plain = laidOut("abcd");
        Ref<GLR_CanvasText> run = laidOut("a<cspace=10>bc</cspace>d");
        const GLR_TextInfo& p = *plain->get_textInfo().get();
        const GLR_TextInfo& r = *run->get_textInfo().get();
        ASSERT_EQ(r.characterCount, 4);
        auto origin = [](const GLR_TextInfo& info, int32_t i) { return (*info.characterInfo)[i].origin; };
        // Inside the run the spacing stands between b and c.
        EXPECT_GT(origin(r, 2) - origin(r, 1), origin(p, 2) - origin(p, 1) + 1);
        // Behind it, d follows c by c's own advance, and c ends where d starts.
        EXPECT_NEAR(origin(r, 3) - origin(r, 2), origin(p, 3) - origin(p, 2), 1e-3f);
        EXPECT_NEAR((*r.characterInfo)[2].xAdvance, origin(r, 3), 1e-3f);
        // The measured width follows the drawn one: one spacing wider than the plain text.
        const float spacing = (origin(r, 2) - origin(r, 1)) - (origin(p, 2) - origin(p, 1));
        EXPECT_NEAR(run->get_preferredWidth() - plain->get_preferredWidth(), spacing, 1e-2f);
    }

    // Each script level shifts by the face's offset at the font scale times the script factor
    // reached: the font scale itself carries no script factor, so a nested level takes its
    // parent's factor once.
    TEST_F(TextMeshTest, NestedScriptsShiftByTheirOwnScriptFactorOnce)
    {
        FaceInfo& face = m_Asset->m_FaceInfo;
        face.subscriptSize = 0.5f;
        face.subscriptOffset = -10;
        face.superscriptSize = 0.5f;
        face.superscriptOffset = 30;
        struct Case
        {
            const char* text;
            float offset;
        } const cases[] = {{"<sub><sub>", -10}, {"<sup><sup>", 30}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Ref<GLR_CanvasText> t = MakeText(c.text);
            t->ConvertInput();
            GLR_LayoutState st;
            st.elementFontAsset = m_Asset;
            st.elementFontSize = 36;
            const float s0 = 36 / float(face.pointSize) * face.scale;
            st.fontScale = s0;
            int32_t end = 0;
            ASSERT_TRUE(t->ParseMarkupTag(st, 1, end));
            EXPECT_NEAR(st.verticalShift, c.offset * s0 * 0.5f, 1e-4f);
            ASSERT_TRUE(t->ParseMarkupTag(st, end + 2, end));
            EXPECT_NEAR(st.verticalShift, c.offset * s0 * 0.5f + c.offset * s0 * 0.25f, 1e-4f);
            EXPECT_FLOAT_EQ(st.scriptScaleFactor, 0.25f);
            EXPECT_NEAR(st.fontScale, s0, 1e-6f);
        }
    }

    // Tables are not laid out, but what a table and its cells ask for reaches the debug log;
    // the tags themselves show nothing.
    TEST_F(TextMeshTest, TableAndCellTagsLogTheirWidthAndAlignment)
    {
        struct Case
        {
            const char* text;
            std::vector<const char*> logged;
            std::vector<const char*> notLogged;
        } const cases[] = {
            {"<table width=50%>x", {"Table width = 50%"}, {}},
            {"<TABLE width=2em>x", {"Table width = 2em"}, {}},
            // An unquoted value runs to the closing bracket: the alignment is quoted.
            {"<td align=\"right\" width=30>x", {"Cell aligned right", "Cell width = 30px"}, {}},
            {"<td align=middle>x", {}, {"Cell aligned"}},
            // A table reads its first attribute only.
            {"<table border=1 width=40>x", {}, {"Table width"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            std::vector<size_t> before;
            for (const char* line : c.logged)
                before.push_back(LogsContaining(line).size());
            for (const char* line : c.notLogged)
                before.push_back(LogsContaining(line).size());
            Ref<GLR_CanvasText> t = MakeText(c.text, 2000, 500);
            Layout(t, c.text);
            EXPECT_EQ(xk::test::Utf8(t->GetParsedText().raw()), "x");
            size_t k = 0;
            for (const char* line : c.logged)
                EXPECT_GT(LogsContaining(line).size(), before[k++]) << line;
            for (const char* line : c.notLogged)
                EXPECT_EQ(LogsContaining(line).size(), before[k++]) << line;
        }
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

    // Pixels per unit measure the font size against the point size of the font the last element
    // was laid out in: a tagged font of another point size gives its own ratio, and a text never
    // laid out gives 1.
    TEST_F(TextMeshTest, PixelsPerUnitFollowTheFontOfTheLastElement)
    {
        static int run = 0;
        const std::string name = "Per Unit Font SDF" + std::to_string(++run);
        Ref<GLR_FontAsset> other = MakeAsset(name.c_str());
        Ref<Material> base = KolviEngine::UI::Graphic::get_defaultGraphicMaterial();
        if (!m_Asset->material)
            m_Asset->material = xk::New<Material>(base);
        other->material = xk::New<Material>(base);
        Run([&] { other->ReadFontAssetDefinition(); });
        other->m_FaceInfo.pointSize = m_Asset->m_FaceInfo.pointSize * 2;
        MaterialReferenceManager::AddFontAsset(other);
        Ref<GLR_CanvasText> t = MakeText("", 2000, 100);
        EXPECT_EQ(t->get_pixelsPerUnit(), 1.0f) << "before a layout";
        const float own = 20.0f / float(m_Asset->m_FaceInfo.pointSize);
        const struct
        {
            std::string text;
            float expected;
        } cases[] = {
            {"ab", own},
            {"a<font=\"" + name + "\">b", own / 2},
            {"<font=\"" + name + "\">a</font>b", own},
            {"", own},
        };
        for (const auto& c : cases)
        {
            t->set_text(Str(c.text.c_str()));
            Layout(t, c.text);
            EXPECT_FLOAT_EQ(t->get_pixelsPerUnit(), c.expected) << c.text;
        }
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
        Ref<GLR_Style> xyz = MakeStyle("xyz", "<i>", "</i>");
        // A stored sheet's empty entry names no style and stops no other.
        StyleSheetScope styles({nullptr, abc, xyz});
        EXPECT_EQ(GLR_StyleSheet::GetStyle(108832).raw(), abc.raw());
        EXPECT_EQ(GLR_StyleSheet::GetStyle(xyz->m_HashCode).raw(), xyz.raw());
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
        // A key another style holds is not taken from it, and a key moved onto itself stays.
        styles.sheet->UpdateStyleDictionaryKey(xyz->m_HashCode, 5);
        EXPECT_EQ(GLR_StyleSheet::GetStyle(5).raw(), abc.raw());
        EXPECT_EQ(GLR_StyleSheet::GetStyle(xyz->m_HashCode).raw(), xyz.raw());
        styles.sheet->UpdateStyleDictionaryKey(5, 5);
        EXPECT_EQ(GLR_StyleSheet::GetStyle(5).raw(), abc.raw());
    }

    // A canvas label that wakes loads the shared sheet from the settings: the sheet is there
    // before any markup asks for a style.
    TEST_F(TextMeshTest, ACanvasLabelLoadsTheSharedStyleSheetWhenItWakes)
    {
        Ref<GLR_Settings> settings = GLR_Settings::get_instance();
        ASSERT_TRUE(settings);
        Ref<GLR_StyleSheet> stored = settings->m_defaultStyleSheet;
        Ref<GLR_StyleSheet> sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_StyleSheet>();
        sheet->m_StyleList->Add(MakeStyle("abc", "<b>", "</b>"));
        settings->m_defaultStyleSheet = sheet;
        GLR_StyleSheet::s_Instance = nullptr;
        MakeText("plain");
        EXPECT_EQ(GLR_StyleSheet::s_Instance.raw(), sheet.raw());
        // Its lookup was built on loading.
        EXPECT_TRUE(sheet->m_StyleDictionary->ContainsKey(108832));
        GLR_StyleSheet::s_Instance = nullptr;
        settings->m_defaultStyleSheet = stored;
    }

    // The names the markup and the assets compare: the hash, its ignoring-case form, and the
    // casing it uses, in both widths.
    TEST_F(TextMeshTest, HashesAndCasingOfTheStringHelpers)
    {
        struct HashCase
        {
            const char* text;
            int32_t hash, ignoringCase;
        };
        const HashCase hashes[] = {
            {"", 0, 0},
            {"a", 97, 65},
            {"ab", 3299, (65 * 33) ^ 66},
            {"red", 125395, TextMeshUtilities::HashString(Str("RED"))},
            {"left", 3774683, TextMeshUtilities::HashString(Str("LEFT"))},
            {"A1-z", TextMeshUtilities::HashString(Str("A1-z")), TextMeshUtilities::HashString(Str("A1-Z"))},
        };
        for (const HashCase& c : hashes)
        {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(TextMeshUtilities::HashString(Str(c.text)), c.hash);
            EXPECT_EQ(TextMeshUtilities::HashString(Str(c.text)), TextMeshUtilities::GetSimpleHashCode(Str(c.text)));
            EXPECT_EQ(TextMeshUtilities::HashStringIgnoreCase(Str(c.text)), c.ignoringCase);
        }
        EXPECT_EQ(TextMeshUtilities::HashStringIgnoreCase(nullptr), 0);

        struct CaseMapping
        {
            char32_t code, upper, lower;
        };
        const CaseMapping mappings[] = {
            {U'a', U'A', U'a'},          {U'Z', U'Z', U'z'}, {U'0', U'0', U'0'},
            {0x7F, 0x7F, 0x7F},          {0xE9, 0xE9, 0xE9}, // past the table: unchanged
            {0x1F600, 0x1F600, 0x1F600},                     // only the 32-bit form carries it
            {0x10061, 0x10061, 0x10061},                     // 'a' plus a plane is no 'a'
        };
        for (const CaseMapping& m : mappings)
        {
            SCOPED_TRACE(uint32_t(m.code));
            EXPECT_EQ(TextMeshUtilities::ToUpperAscii(m.code), m.upper);
            EXPECT_EQ(TextMeshUtilities::ToLowerAscii(m.code), m.lower);
            if (m.code <= 0xFFFF)
            {
                EXPECT_EQ(TextMeshUtilities::ToUpperAscii(char16_t(m.code)), char16_t(m.upper));
                EXPECT_EQ(TextMeshUtilities::ToLowerAscii(char16_t(m.code)), char16_t(m.lower));
            }
        }
        const std::pair<uint32_t, bool> high[] = {{0xD7FF, false}, {0xD800, true}, {0xDBFF, true}, {0xDC00, false}};
        for (const auto& [code, is] : high)
            EXPECT_EQ(TextMeshUtilities::IsHighSurrogate(code), is) << code;
        const std::pair<uint32_t, bool> low[] = {{0xDBFF, false}, {0xDC00, true}, {0xDFFF, true}, {0xE000, false}};
        for (const auto& [code, is] : low)
            EXPECT_EQ(TextMeshUtilities::IsLowSurrogate(code), is) << code;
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
        // Printing again reuses two buffers in turn: a text printed every frame allocates nothing.
        Run([&] { t->AssignFormatted(Str("{0}"), 1); });
        Ref<xk::Array<char16_t>> first = t->m_inputChars;
        Run([&] { t->AssignFormatted(Str("{0}"), 2); });
        EXPECT_NE(t->m_inputChars.raw(), first.raw());
        Run([&] { t->AssignFormatted(Str("{0}"), 3); });
        EXPECT_EQ(t->m_inputChars.raw(), first.raw());
        Layout(t, "reused");
        EXPECT_EQ(ParsedCodes(t), u"3");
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

    // <rotate> turns each glyph's corners about the glyph's centre and leaves the pen as it
    // was; <scale> widens them about the centre and its advance with them; the closing tags
    // end both.
    TEST_F(TextMeshTest, RotateAndScaleMarkupTransformTheGlyphsCorners)
    {
        struct Corners
        {
            Vector3 bottomLeft, topLeft, topRight, bottomRight;
            float origin;
        };
        Ref<GLR_CanvasText> t = MakeText("", 400);
        auto laidOut = [&](const char* text, int32_t character)
        {
            t->set_text(Str(text));
            Layout(t, text);
            const GLR_CharacterInfo& ci = (*t->get_textInfo()->characterInfo)[character];
            return Corners{ci.bottomLeft, ci.topLeft, ci.topRight, ci.bottomRight, ci.origin};
        };
        const Corners a = laidOut("ab", 0), b = laidOut("ab", 1);
        const Vector3 centre = (a.topRight + a.bottomLeft) * 0.5f;
        // A quarter turn: (x, y) about the centre goes to (-y, x).
        const auto turned = [&](Vector3 c)
        { return Vector3(centre.x - (c.y - centre.y), centre.y + (c.x - centre.x), 0); };
        const Corners ra = laidOut("<rotate=90>a</rotate>b", 0), rb = laidOut("<rotate=90>a</rotate>b", 1);
        const std::pair<Vector3, Vector3> rotated[] = {{ra.bottomLeft, turned(a.bottomLeft)},
                                                       {ra.topLeft, turned(a.topLeft)},
                                                       {ra.topRight, turned(a.topRight)},
                                                       {ra.bottomRight, turned(a.bottomRight)}};
        for (const auto& [got, expected] : rotated)
        {
            EXPECT_NEAR(got.x, expected.x, 1e-3f);
            EXPECT_NEAR(got.y, expected.y, 1e-3f);
        }
        EXPECT_FLOAT_EQ(rb.origin, b.origin) << "a turned glyph advances as it would";
        EXPECT_FLOAT_EQ(rb.topRight.x - rb.bottomLeft.x, b.topRight.x - b.bottomLeft.x) << "the closing tag ends it";

        const Corners sa = laidOut("<scale=2>a</scale>b", 0), sb = laidOut("<scale=2>a</scale>b", 1);
        EXPECT_NEAR(sa.topRight.x - sa.topLeft.x, 2 * (a.topRight.x - a.topLeft.x), 1e-3f);
        EXPECT_NEAR((sa.topRight.x + sa.bottomLeft.x) / 2, centre.x, 1e-3f);
        EXPECT_FLOAT_EQ(sa.topLeft.y, a.topLeft.y);
        const float wider = sb.origin - b.origin;
        EXPECT_GT(wider, 0);
        // The advance grows with the scale: three times as wide moves the next glyph twice as far.
        const Corners tb = laidOut("<scale=3>a</scale>b", 1);
        EXPECT_NEAR(tb.origin - b.origin, 2 * wider, 1e-3f);
        // Without a number, or with one no float holds, the tag is text.
        t->set_text(Str("<rotate>a"));
        Layout(t, "no angle");
        EXPECT_EQ(t->get_textInfo()->characterCount, 9);
        const std::string huge = "<scale=" + std::string(60, '9') + ">a";
        t->set_text(Str(huge.c_str()));
        Layout(t, "huge scale");
        EXPECT_EQ(t->get_textInfo()->characterCount, int32_t(huge.size()));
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
