// Sizes of the text: auto-size on its grid and its line spacing, preferred sizes, the measuring
// operations and text bounds, and measurements that leave the laid-out text alone.

#include "textmesh/tests/TextMeshTestFixture.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace textmesh_tests
{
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
            {
                EXPECT_EQ(size, 40) << c.text;
            }
            if (c.atMin)
            {
                EXPECT_EQ(size, 10) << c.text;
            }
            if (!c.atMin)
            {
                EXPECT_FALSE(t->get_hasOverflow()) << c.text;
            }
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

    // A word too wide for its line first narrows its characters by 1 % a step, up to the
    // largest narrowing (however many steps that takes), and only then shrinks its size.
    TEST_F(TextMeshTest, AutoSizeNarrowsTheCharactersFullyBeforeShrinking)
    {
        const char* word = "Supercalifragilistic";
        const float full = MakeText(word)->MeasureWidth();
        struct Case
        {
            float narrowing, widthShare;
            bool shrinks;
        };
        // Narrowing 60 % fits a word 45 % of its width without shrinking; 10 % does not.
        const std::vector<Case> cases = {{60, 0.45f, false}, {10, 0.45f, true}, {60, 0.3f, true}};
        for (const Case& c : cases)
        {
            Ref<GLR_CanvasText> t = MakeText(word, full * c.widthShare, 500);
            t->set_wordWrapping(true);
            t->set_autoSizeMin(4);
            t->set_autoSizeMax(t->get_fontSize());
            t->set_maxCharNarrowing(c.narrowing);
            t->set_autoSize(true);
            Layout(t, word);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            EXPECT_EQ(info.lineCount, 1) << c.narrowing << " " << c.widthShare;
            EXPECT_EQ(info.characterCount, 20) << c.narrowing << " " << c.widthShare;
            EXPECT_FALSE(t->get_hasOverflow()) << c.narrowing << " " << c.widthShare;
            EXPECT_EQ(t->get_fontSize() < t->get_autoSizeMax(), c.shrinks) << c.narrowing << " " << c.widthShare;
            EXPECT_FLOAT_EQ(std::round(t->get_fontSize() * 20) / 20, t->get_fontSize());
            if (c.shrinks)
                continue;
            // Narrowed glyphs sample their distance field as much more finely as they are
            // narrower.
            Ref<GLR_CanvasText> plain = MakeText(word, 4 * full, 500);
            plain->set_fontSize(t->get_fontSize());
            Layout(plain, "not narrowed");
            const GLR_TextInfo& wide = *plain->get_textInfo().get();
            auto quadWidth = [](const GLR_TextInfo& i)
            { return (*i.characterInfo)[0].topRight.x - (*i.characterInfo)[0].bottomLeft.x; };
            auto sdf = [](const GLR_TextInfo& i) { return (*i.meshInfo)[0].uvs2->get_Item(0).y; };
            ASSERT_LT(quadWidth(info), 0.6f * quadWidth(wide));
            EXPECT_NEAR(sdf(info) / sdf(wide), quadWidth(info) / quadWidth(wide), 1e-3f);
        }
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
    // What measuring leaves out or counts: no overflow mode cuts the measured text, a carriage
    // return keeps the width its line reached before it, and a soft hyphen a line breaks at
    // becomes a hyphen in the buffer.
    TEST_F(TextMeshTest, MeasuringAppliesNoOverflowModeAndCountsCarriageReturnsAndSoftHyphens)
    {
        Ref<GLR_CanvasText> t = MakeText("one two three four five", 60, 30);
        t->set_wordWrapping(false);
        const float full = t->MeasureWidth();
        const float oneLine = t->MeasureHeightFor(Vector2(32767, 32767));
        struct Case
        {
            TextOverflowModes mode;
            bool wrap;
        } const cases[] = {{TextOverflowModes::Ellipsis, false},
                           {TextOverflowModes::Truncate, false},
                           {TextOverflowModes::Ellipsis, true},
                           {TextOverflowModes::Truncate, true},
                           {TextOverflowModes::Linked, true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int32_t(c.mode) * 10 + (c.wrap ? 1 : 0));
            t->set_overflowMode(TextOverflowModes::Overflow);
            t->set_wordWrapping(c.wrap);
            const Vector2 overflow = t->PreferredValues(60, 30);
            t->set_overflowMode(c.mode);
            Run([&] { EXPECT_EQ(t->PreferredValues(60, 30), overflow); });
            if (c.wrap)
                EXPECT_GT(overflow.y, 2 * oneLine) << "every wrapped line counts";
            else
                EXPECT_NEAR(overflow.x, full, 0.02f);
        }

        Ref<GLR_CanvasText> returned = MakeText("wide wide text\rab", 2000, 200);
        Ref<GLR_CanvasText> wide = MakeText("wide wide text", 2000, 200);
        Run([&] { EXPECT_NEAR(returned->MeasureWidth(), wide->MeasureWidth(), 0.02f); });

        // "aaaa" and a hyphen fit the rectangle, the whole word does not.
        Ref<GLR_CanvasText> hyphen = MakeText("aaaa\xC2\xAD"
                                              "bbbb",
                                              2000, 200);
        hyphen->set_wordWrapping(true);
        const float half = hyphen->MeasureWidthFor(Vector2(2147483648.0f, 2147483648.0f)) * 0.75f;
        hyphen->get_rectTransform()->set_sizeDelta(Vector2(half, 200));
        Layout(hyphen, "soft hyphen");
        GLR_TextInfo& info = *hyphen->get_textInfo().get();
        ASSERT_EQ(info.lineCount, 2);
        EXPECT_EQ(xk::test::Utf8(hyphen->GetParsedText().raw()), "aaaa-bbbb");
        EXPECT_EQ((*info.characterInfo)[(*info.lineInfo)[0].lastCharacterIndex].character, u'-');
        EXPECT_TRUE((*info.characterInfo)[4].isVisible);
        EXPECT_TRUE(hyphen->m_bufferModifiedByLayout);
        // The next layout starts from the source again: still the hyphen at the break.
        hyphen->set_color(KolviEngine::Color(1, 0, 0, 1));
        Layout(hyphen, "soft hyphen again");
        EXPECT_EQ(xk::test::Utf8(hyphen->GetParsedText().raw()), "aaaa-bbbb");
        // Unwrapped, the soft hyphen shows nothing.
        hyphen->get_rectTransform()->set_sizeDelta(Vector2(2000, 200));
        Layout(hyphen, "soft hyphen unwrapped");
        EXPECT_EQ(hyphen->get_textInfo()->lineCount, 1);
        EXPECT_FALSE((*hyphen->get_textInfo()->characterInfo)[4].isVisible);
        // Nor does it take any room, character spacing or not.
        for (const float spacing : {0.0f, 10.0f})
        {
            hyphen->set_characterSpacing(spacing);
            Layout(hyphen, "soft hyphen spaced");
            EXPECT_NEAR((*hyphen->get_textInfo()->characterInfo)[4].xAdvance,
                        (*hyphen->get_textInfo()->characterInfo)[3].xAdvance, 0.01f)
                << spacing;
        }
    }
} // namespace textmesh_tests
