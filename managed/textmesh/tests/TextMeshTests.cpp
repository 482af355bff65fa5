// The canvas text component's mesh and its rebuilds: underlines, strikethroughs and highlights,
// vertex gradients, second UVs, quad order, hit tests, layout-only passes, per-frame refreshes
// and the text-changed event. Every layout is held to one checker of its text info.

#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_TextHitTests.h"
#include "textmesh/tests/TextMeshTestFixture.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace textmesh_tests
{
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

    // Links are hit over their text's characters: the one under the point, else -1; the
    // nearest, else 0.
    TEST_F(TextMeshTest, HitTestsFindLinks)
    {
        Ref<GLR_CanvasText> t = MakeText("go <link=a>to the</link> or <link=b>on</link>", 400, 200);
        Layout(t, "links");
        GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.characterCount, 15);
        ASSERT_EQ(info.linkCount, 2);
        Ref<KolviEngine::RectTransform> rect = t->get_rectTransform();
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
            int32_t intersecting, nearest;
        } const cases[] = {
            {"o of to", at(4, 0.5f, 0.5f), 0, 0},
            {"the space inside the first link", at(5, 0.5f, 0.5f), 0, 0},
            {"o of on", at(13, 0.5f, 0.5f), 1, 1},
            {"g before the links", at(0, 0.5f, 0.5f), -1, 0},
            {"r between them, nearer the second", at(11, 0.9f, 0.5f), -1, 1},
            {"far right of on", at(14, 4, 0.5f), -1, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(IntersectingLink(t, c.position, nullptr), c.intersecting);
            EXPECT_EQ(NearestLink(t, c.position, nullptr), c.nearest);
        }
        t->set_text(Str("no links"));
        Layout(t, "none");
        EXPECT_EQ(IntersectingLink(t, at(0, 0.5f, 0.5f), nullptr), -1);
        EXPECT_EQ(NearestLink(t, at(0, 0.5f, 0.5f), nullptr), 0);
    }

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

    // Two highlights of different colours meet halfway between their records; a strikethrough
    // breaks where the size changes and strikes the larger letters higher.
    TEST_F(TextMeshTest, HighlightsMeetHalfwayAndStrikethroughsFollowTheSize)
    {
        Ref<GLR_CanvasText> t = MakeText("<mark=#FF0000FF>ab<mark=#0000FFFF>cd</mark></mark>", 400, 200);
        Layout(t, "highlights");
        {
            const GLR_TextInfo& info = *t->get_textInfo();
            const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
            ASSERT_EQ(mesh.vertexCount, 4 * 4 + 2 * 4);
            const float meet = ((*info.characterInfo)[1].topRight.x + (*info.characterInfo)[2].bottomLeft.x) / 2;
            EXPECT_FLOAT_EQ(mesh.vertices->get_Item(16 + 2).x, meet) << "the first ends halfway";
            EXPECT_FLOAT_EQ(mesh.vertices->get_Item(20).x, meet) << "the second starts there";
            EXPECT_FLOAT_EQ(mesh.vertices->get_Item(16).x, (*info.characterInfo)[0].bottomLeft.x);
            EXPECT_FLOAT_EQ(mesh.vertices->get_Item(20 + 2).x, (*info.characterInfo)[3].topRight.x);
        }
        struct Case
        {
            const char* text;
            int32_t runs;
        } const cases[] = {
            {"<s>abcd</s>", 1},
            {"<s>ab<size=200%>cd</size></s>", 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            t->set_text(Str(c.text));
            Layout(t, c.text);
            const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
            ASSERT_EQ(mesh.vertexCount, 4 * 4 + c.runs * 12);
            if (c.runs == 2)
            {
                EXPECT_GT(mesh.vertices->get_Item(16 + 12).y, mesh.vertices->get_Item(16).y)
                    << "the second run strikes higher";
            }
        }
    }

    // An underline runs level under its whole run at the underline offset of its largest letters:
    // under a run that grows mid-way, below the larger ones, not at the height of its ends.
    TEST_F(TextMeshTest, AnUnderlineRunsBelowItsLargestLetters)
    {
        Ref<GLR_CanvasText> t = MakeText("<u>ab<size=200%>cd</size>ef</u>", 400, 200);
        Layout(t, "mixed sizes");
        const GLR_TextInfo& info = *t->get_textInfo();
        const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
        ASSERT_EQ(mesh.vertexCount, 6 * 4 + 12);
        const float largest = (*info.characterInfo)[2].scale;
        ASSERT_GT(largest, (*info.characterInfo)[0].scale);
        const float offset = t->m_fontAsset->m_FaceInfo.underlineOffset;
        const float level = (*info.characterInfo)[0].baseLine + offset * largest;
        // The strip's top edge lies its padding above its level, at both ends.
        EXPECT_NEAR(mesh.vertices->get_Item(24 + 1).y, level + t->m_padding * largest, 1e-3f);
        EXPECT_NEAR(mesh.vertices->get_Item(24 + 10).y, level + t->m_padding * largest, 1e-3f);
    }

    // A line's extents run from its first record's left edge to its last shown record's right
    // edge, between its descender and ascender, wherever the alignment put it.
    TEST_F(TextMeshTest, LineExtentsSpanTheLinesRecords)
    {
        Ref<GLR_CanvasText> t = MakeText("ab\nxyz w", 400, 200);
        t->set_text(Str("ab\nxyz w"));
        t->set_alignment(TextAlignmentOptions::Center);
        Layout(t, "centred");
        const GLR_TextInfo& info = *t->get_textInfo();
        ASSERT_EQ(info.lineCount, 2);
        for (int32_t k = 0; k < 2; ++k)
        {
            SCOPED_TRACE(k);
            const GLR_LineInfo& li = (*info.lineInfo)[k];
            EXPECT_FLOAT_EQ(li.extentsMin.x, (*info.characterInfo)[li.firstCharacterIndex].bottomLeft.x);
            EXPECT_FLOAT_EQ(li.extentsMax.x, (*info.characterInfo)[li.lastVisibleCharacterIndex].topRight.x);
            EXPECT_FLOAT_EQ(li.extentsMin.y, li.descender);
            EXPECT_FLOAT_EQ(li.extentsMax.y, li.ascender);
            EXPECT_GT(li.extentsMin.x, -200.0f) << "centred, not at the rectangle's edge";
        }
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
        // Both spans matching the aspect cannot be: said once for the layout.
        Ref<GLR_CanvasText> t = MakeText("HHHg", 400, 200);
        t->set_uvHorizontalMode(TextureMappingOptions::MatchAspect);
        t->set_uvVerticalMode(TextureMappingOptions::MatchAspect);
        const size_t said = LogsContaining("cannot match the aspect both").size();
        Layout(t, "both match the aspect");
        EXPECT_EQ(LogsContaining("cannot match the aspect both").size(), said + 1);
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
