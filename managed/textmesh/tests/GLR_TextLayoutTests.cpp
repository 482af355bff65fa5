// Laying the text out in its rectangle: wrapping, overflow modes, horizontal and vertical
// alignment, justification, kerning, pages, linked overflow, right-to-left runs, word records,
// and glyphs hidden by the visibility limits.

#include "textmesh/ShaderUtilities.h"
#include "textmesh/tests/TextMeshTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace textmesh_tests
{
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
        // A word too long for its line breaks between its characters wherever its lines end;
        // the word after it wraps whole again.
        {
            const float five = MakeText("aaaaa")->MeasureWidth();
            const float one = MakeText("a")->MeasureWidth();
            Ref<GLR_CanvasText> t = MakeText("aaaaaaaaaaaa bbbb", five + one / 2, 500);
            t->set_wordWrapping(true);
            Layout(t, "after a long word");
            GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_EQ(info.lineCount, 4);
            EXPECT_EQ((*info.lineInfo)[0].lastCharacterIndex, 4);
            EXPECT_EQ((*info.lineInfo)[1].lastCharacterIndex, 9);
            EXPECT_EQ((*info.characterInfo)[(*info.lineInfo)[3].firstCharacterIndex].character, u'b');
            EXPECT_EQ((*info.lineInfo)[3].characterCount, 4);
        }
        // An ideograph ends a long word as a space does: the Latin word after it wraps whole,
        // not between its characters.
        {
            const char* text = "aaaaaaaaaa\xE6\xBC\xA2"
                               "bbbb";
            const float five = MakeText("aaaaa")->MeasureWidth();
            const float tail = MakeText("\xE6\xBC\xA2"
                                        "b")
                                   ->MeasureWidth();
            const float bbbb = MakeText("bbbb")->MeasureWidth();
            const float width = std::max({five, tail, bbbb}) + 0.5f;
            Ref<GLR_CanvasText> t = MakeText(text, width, 500);
            t->set_wordWrapping(true);
            Layout(t, "an ideograph after a long word");
            GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_GE(info.lineCount, 2);
            const GLR_LineInfo& last = (*info.lineInfo)[info.lineCount - 1];
            EXPECT_EQ((*info.characterInfo)[last.firstCharacterIndex].character, u'b');
            EXPECT_EQ(last.characterCount, 4);
        }
        // No-break text wider than its line breaks once between characters, then at its spaces
        // for the rest of the paragraph; the paragraph after a line feed keeps it whole again.
        {
            const char* text = "<nobr>one two three four five six seven</nobr>\n<nobr>one two three</nobr>";
            const float width = MakeText("one two thr")->MeasureWidth() + 0.5f;
            Ref<GLR_CanvasText> t = MakeText(text, width, 500);
            t->set_wordWrapping(true);
            Layout(t, "no-break text wider than its line");
            GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_GE(info.lineCount, 5);
            auto startsAfter = [&](int32_t l)
            { return (*info.characterInfo)[(*info.lineInfo)[l].firstCharacterIndex - 1].character; };
            EXPECT_NE(startsAfter(1), u' ');
            int32_t paragraph = 0;
            for (int32_t l = 2; l < info.lineCount; ++l)
            {
                if (startsAfter(l) == u'\n')
                    paragraph = l;
                else if (paragraph == 0)
                {
                    EXPECT_EQ(startsAfter(l), u' ') << "line " << l;
                }
            }
            ASSERT_GT(paragraph, 0);
            ASSERT_GT(info.lineCount, paragraph + 1);
            EXPECT_NE(startsAfter(paragraph + 1), u' ');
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
            {
                EXPECT_EQ((*info.characterInfo)[info.characterCount - 1].character, c.last) << int(c.mode);
            }
        }
    }

    // Geometry-centre alignment puts the drawn glyphs in the middle of the line, whatever
    // white space leads or trails; centre alignment counts the leading spaces.
    // The geometry centre puts the middle of the line's extents in the middle of the box: from
    // the first record's left edge, leading spaces included, to the last drawn glyph's right edge.
    TEST_F(TextMeshTest, GeometryCentreCentresTheLinesExtents)
    {
        struct Case
        {
            const char* text;
            int32_t glyph; // the record of the drawn glyph
        } const cases[] = {{"   I", 3}, {"I   ", 0}, {"I", 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Ref<GLR_CanvasText> t = MakeText(c.text, 200, 60);
            t->set_alignment(TextAlignmentOptions(512 + 32));
            Layout(t, "geometry centre");
            const GLR_TextInfo& info = *t->get_textInfo();
            const GLR_CharacterInfo& first = (*info.characterInfo)[0];
            const GLR_CharacterInfo& g = (*info.characterInfo)[c.glyph];
            EXPECT_NEAR((first.bottomLeft.x + g.topRight.x) / 2, 0, 1e-3f);
            const GLR_LineInfo& li = (*info.lineInfo)[0];
            EXPECT_NEAR((li.extentsMin.x + li.extentsMax.x) / 2, 0, 1e-3f) << "the line's extents are centred";
            if (c.glyph != 0)
            {
                EXPECT_GT((g.bottomLeft.x + g.topRight.x) / 2, 1) << "leading spaces count";
            }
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
            {
                EXPECT_NEAR(first.bottomLeft.x, c.leftEdge, 3) << int(c.alignment);
            }
            if (c.rightEdge != -1)
            {
                EXPECT_NEAR(last.topRight.x, c.rightEdge, 3) << int(c.alignment);
            }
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

    // Centring and right alignment place the pen: the line runs from its first origin to the
    // pen's end after its last glyph, and that span sits in the middle or ends at the edge
    // (the glyph's padded quad may reach a little further).
    TEST_F(TextMeshTest, CentreAndRightAlignmentPlaceThePensSpan)
    {
        struct Case
        {
            TextAlignmentOptions alignment;
            float spanMiddle, spanEnd; // where the span's middle or end sits; NAN: not checked
        };
        const Case cases[] = {
            {TextAlignmentOptions::Top, 0, NAN},
            {TextAlignmentOptions::TopRight, NAN, 150},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.alignment));
            Ref<GLR_CanvasText> t = MakeText("placed", 300, 200);
            t->set_alignment(c.alignment);
            Layout(t, "span " + std::to_string(int(c.alignment)));
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const GLR_LineInfo& line = (*info.lineInfo)[0];
            const float start = (*info.characterInfo)[line.firstCharacterIndex].origin;
            const float end = (*info.characterInfo)[line.lastVisibleCharacterIndex].xAdvance;
            if (!std::isnan(c.spanMiddle))
            {
                EXPECT_NEAR((start + end) / 2, c.spanMiddle, 0.01f);
            }
            if (!std::isnan(c.spanEnd))
            {
                EXPECT_NEAR(end, c.spanEnd, 0.01f);
            }
            EXPECT_NEAR(end - start, line.maxAdvance, 0.01f);
        }
    }

    // Monospace markup gives every character a cell of the same width and draws its glyph in
    // the cell's middle, a narrow one as a wide one; character and word spacing widen the cells.
    TEST_F(TextMeshTest, MonospaceCellsCentreTheirGlyphs)
    {
        struct Case
        {
            float characterSpacing, wordSpacing;
        };
        for (const Case c : {Case{0, 0}, Case{10, 0}, Case{0, 30}})
        {
            Ref<GLR_CanvasText> t = MakeText("<mspace=40>iW mi</mspace>", 2000, 200);
            t->set_characterSpacing(c.characterSpacing);
            t->set_wordSpacing(c.wordSpacing);
            const std::string label =
                "spacing " + std::to_string(c.characterSpacing) + "/" + std::to_string(c.wordSpacing);
            Layout(t, label);
            GLR_TextInfo& info = *t->get_textInfo().get();
            ASSERT_EQ(info.characterCount, 5) << label;
            const float scale = 20.0f / float(m_Asset->m_FaceInfo.pointSize) * m_Asset->m_FaceInfo.scale;
            const float spacing = scale * c.characterSpacing;
            // The first cell ends at the first character's advance.
            float start = (*info.characterInfo)[0].xAdvance - 40 - spacing;
            for (int32_t k = 0; k < info.characterCount; ++k)
            {
                const GLR_CharacterInfo& ci = (*info.characterInfo)[k];
                if (ci.isVisible)
                {
                    EXPECT_NEAR((ci.bottomLeft.x + ci.topRight.x) / 2, start + 20, 0.01f) << label << " " << k;
                }
                start += 40 + spacing + (ci.character == u' ' ? scale * c.wordSpacing : 0);
                EXPECT_NEAR(ci.xAdvance, start, 0.01f) << label << " " << k;
            }
        }
    }

    // Characters before the first shown one (what a linked component's text already showed)
    // are hidden and take no room, whatever the spacing: the first shown one starts the line.
    TEST_F(TextMeshTest, HiddenLeadingCharactersTakeNoRoom)
    {
        Ref<GLR_CanvasText> tail = MakeText("def", 2000, 200);
        Ref<GLR_CanvasText> t = MakeText("a c\tdef", 2000, 200);
        for (Ref<GLR_CanvasText> x : {tail, t})
        {
            x->set_characterSpacing(15);
            x->set_wordSpacing(40);
        }
        t->set_firstShownCharacter(4);
        Layout(tail, "shown alone");
        Layout(t, "after four hidden");
        GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.characterCount, 7);
        for (int32_t k = 0; k < 4; ++k)
        {
            EXPECT_FALSE((*info.characterInfo)[k].isVisible) << k;
            EXPECT_EQ((*info.characterInfo)[k].character, 0x200B) << k;
            EXPECT_NEAR((*info.characterInfo)[k].xAdvance, (*tail->get_textInfo()->characterInfo)[0].origin, 0.01f)
                << k;
        }
        for (int32_t k = 0; k < 3; ++k)
        {
            EXPECT_NEAR((*info.characterInfo)[k + 4].bottomLeft.x,
                        (*tail->get_textInfo()->characterInfo)[k].bottomLeft.x, 0.01f)
                << k;
            EXPECT_NEAR((*info.characterInfo)[k + 4].xAdvance, (*tail->get_textInfo()->characterInfo)[k].xAdvance,
                        0.01f)
                << k;
        }
    }

    // A line takes the alignment its characters were laid out with: an alignment closed (or
    // opened) just before the line feed that ends it is the next line's.
    TEST_F(TextMeshTest, ALineKeepsTheAlignmentOfItsCharactersAtItsLineFeed)
    {
        Ref<GLR_CanvasText> t = MakeText("<align=center>Title</align>\nBody<align=right>\nEnd", 400, 200);
        Layout(t, "aligned lines");
        GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.lineCount, 3);
        EXPECT_EQ((*info.lineInfo)[0].alignment, int32_t(TextAlignmentOptions::Center));
        EXPECT_EQ((*info.lineInfo)[1].alignment, int32_t(TextAlignmentOptions::TopLeft));
        EXPECT_EQ((*info.lineInfo)[2].alignment, int32_t(TextAlignmentOptions::Right));
        const GLR_LineInfo& title = (*info.lineInfo)[0];
        const float middle = ((*info.characterInfo)[title.firstCharacterIndex].bottomLeft.x +
                              (*info.characterInfo)[title.lastVisibleCharacterIndex].topRight.x) /
                             2;
        EXPECT_NEAR(middle, 0, 2);
    }

    // A line height set by markup replaces the font's line distance; the paragraph spacing
    // still opens the gap after a line feed, not after a wrap.
    TEST_F(TextMeshTest, AMarkupLineHeightKeepsTheParagraphSpacing)
    {
        auto drops = [&](float paragraphSpacing)
        {
            Ref<GLR_CanvasText> t = MakeText("<line-height=30>aaaa aaaa\nb", 60, 300);
            t->set_wordWrapping(true);
            t->set_paragraphSpacing(paragraphSpacing);
            Layout(t, "line height");
            GLR_TextInfo& info = *t->get_textInfo().get();
            EXPECT_EQ(info.lineCount, 3);
            return std::make_pair((*info.lineInfo)[0].baseline - (*info.lineInfo)[1].baseline,
                                  (*info.lineInfo)[1].baseline - (*info.lineInfo)[2].baseline);
        };
        const float s0 = 20.0f / float(m_Asset->m_FaceInfo.pointSize) * m_Asset->m_FaceInfo.scale;
        const auto plain = drops(0), spaced = drops(40);
        EXPECT_NEAR(plain.first, 30, 0.01f);
        EXPECT_NEAR(plain.second, 30, 0.01f);
        EXPECT_NEAR(spaced.first, 30, 0.01f);
        EXPECT_NEAR(spaced.second, 30 + 40 * s0, 0.01f);
    }

    // A line record's height takes in the face's line gap; its furthest advance is the pen
    // after its last glyph, without the spacing after it or the white space that follows.
    TEST_F(TextMeshTest, LineRecordsHoldTheLineGapAndThePenAfterTheLastGlyph)
    {
        // The test face has no line gap of its own: give it one.
        m_Asset->m_FaceInfo.lineHeight += 12;
        Ref<GLR_CanvasText> t = MakeText("ab  \ncd", 2000, 200);
        t->set_characterSpacing(10);
        Layout(t, "line records");
        GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.lineCount, 2);
        const FaceInfo& face = m_Asset->m_FaceInfo;
        ASSERT_GT(face.lineHeight - (face.ascentLine - face.descentLine), 1);
        const float s0 = 20.0f / float(face.pointSize) * face.scale;
        const float gap = s0 * (face.lineHeight - (face.ascentLine - face.descentLine));
        for (int32_t l = 0; l < 2; ++l)
        {
            const GLR_LineInfo& line = (*info.lineInfo)[l];
            EXPECT_NEAR(line.lineHeight, gap + line.ascender - line.descender, 0.01f) << l;
            const GLR_CharacterInfo& last = (*info.characterInfo)[line.lastVisibleCharacterIndex];
            // The first walk's pen, from the line's start.
            const float start = (*info.characterInfo)[line.firstCharacterIndex].origin;
            EXPECT_NEAR(line.maxAdvance, last.xAdvance - start - 10 * s0, 0.01f) << l;
        }
        EXPECT_EQ((*info.lineInfo)[0].lastVisibleCharacterIndex, 1);
    }

    // The font's normal spacing offset follows every character, bold or not; bold widens the
    // glyph's own advance by the font's bold spacing.
    TEST_F(TextMeshTest, TheNormalSpacingOffsetFollowsBoldCharactersToo)
    {
        auto advanceOf = [&](const char* text, float offset)
        {
            m_Asset->normalSpacingOffset = offset;
            Ref<GLR_CanvasText> t = MakeText(text, 2000, 200);
            Layout(t, text);
            const GLR_TextInfo& info = *t->get_textInfo().get();
            return (*info.characterInfo)[1].xAdvance - (*info.characterInfo)[0].xAdvance;
        };
        const float scale = 20.0f / float(m_Asset->m_FaceInfo.pointSize) * m_Asset->m_FaceInfo.scale;
        for (const char* text : {"ab", "<b>ab</b>"})
            EXPECT_NEAR(advanceOf(text, 10) - advanceOf(text, 0), 10 * scale, 0.01f) << text;
        m_Asset->normalSpacingOffset = 0;
        EXPECT_NEAR(advanceOf("<b>ab</b>", 0), advanceOf("ab", 0) * (1 + m_Asset->boldSpacing / 100), 0.01f);
    }

    // Margin markup narrows the line's box and moves the line into it: a left-aligned line
    // starts at the left margin, a centred one sits in the middle of what the margins leave.
    // The line record keeps the margins, the box's width and its no-break spaces.
    TEST_F(TextMeshTest, MarginMarkupMovesTheLineIntoItsBox)
    {
        struct Case
        {
            const char* text;
            TextAlignmentOptions alignment;
            float shift, marginLeft, marginRight;
        };
        for (const Case c : {Case{"<margin-left=40>ab\xC2\xA0"
                                  "c",
                                  TextAlignmentOptions::TopLeft, 40, 40, 0},
                             Case{"<margin-left=40>ab\xC2\xA0"
                                  "c",
                                  TextAlignmentOptions::Top, 20, 40, 0},
                             Case{"<margin=30>ab\xC2\xA0"
                                  "c",
                                  TextAlignmentOptions::Top, 0, 30, 30},
                             Case{"<margin-right=50>ab\xC2\xA0"
                                  "c",
                                  TextAlignmentOptions::TopRight, -50, 0, 50}})
        {
            Ref<GLR_CanvasText> plain = MakeText("ab\xC2\xA0"
                                                 "c",
                                                 300, 100);
            Ref<GLR_CanvasText> t = MakeText(c.text, 300, 100);
            for (Ref<GLR_CanvasText> x : {plain, t})
                x->set_alignment(c.alignment);
            Layout(plain, "plain");
            Layout(t, c.text);
            const GLR_LineInfo& line = (*t->get_textInfo()->lineInfo)[0];
            EXPECT_NEAR((*t->get_textInfo()->characterInfo)[0].bottomLeft.x,
                        (*plain->get_textInfo()->characterInfo)[0].bottomLeft.x + c.shift, 0.01f)
                << c.text;
            EXPECT_EQ(line.marginLeft, c.marginLeft) << c.text;
            EXPECT_EQ(line.marginRight, c.marginRight) << c.text;
            EXPECT_NEAR(line.width, 300 - c.marginLeft - c.marginRight, 0.01f) << c.text;
            EXPECT_EQ(line.controlCharacterCount, 1) << c.text;
        }
    }

    // Each character record keeps its decoration colours and its quad's aspect ratio.
    TEST_F(TextMeshTest, CharacterRecordsKeepTheirDecorationColoursAndAspect)
    {
        Ref<GLR_CanvasText> t = MakeText("a<u color=#FF0000><s color=#00FF00><mark=#0000FF80>b", 2000, 200);
        Layout(t, "decorated");
        const GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.characterCount, 2);
        const GLR_CharacterInfo& a = (*info.characterInfo)[0];
        const GLR_CharacterInfo& b = (*info.characterInfo)[1];
        EXPECT_EQ(b.underlineColor, Color32(255, 0, 0, 255));
        EXPECT_EQ(b.strikethroughColor, Color32(0, 255, 0, 255));
        EXPECT_EQ(b.highlightColor, Color32(0, 0, 255, 128));
        EXPECT_EQ(a.underlineColor, a.color);
        for (const GLR_CharacterInfo* ci : {&a, &b})
            EXPECT_NEAR(ci->aspectRatio, (ci->topRight.x - ci->bottomLeft.x) / (ci->topLeft.y - ci->bottomLeft.y),
                        1e-4f);
        EXPECT_GT(a.aspectRatio, 0);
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

    // A pair's first adjustments move its first glyph (its quad and its advance), the second
    // ones its second glyph (quad up and across, and its advance); a pair that ignores spacing
    // takes the character spacing from both.
    TEST_F(TextMeshTest, KerningPairsMoveBothGlyphsAndMayIgnoreSpacing)
    {
        Ref<GLR_CanvasText> plain = MakeText("xAVx", 2000, 200);
        plain->set_kerning(false);
        plain->set_characterSpacing(10);
        Layout(plain, "plain");
        Ref<GLR_Character> a, v;
        ASSERT_TRUE(m_Asset->m_CharacterLookupDictionary->TryGetValue('A', a));
        ASSERT_TRUE(m_Asset->m_CharacterLookupDictionary->TryGetValue('V', v));
        Ref<GLR_GlyphPairAdjustmentRecord> pair =
            xk::New<GLR_GlyphPairAdjustmentRecord>(GLR_GlyphAdjustmentRecord{a->get_glyphIndex(), {3, 0, -5, 0}},
                                                   GLR_GlyphAdjustmentRecord{v->get_glyphIndex(), {2, 4, 6, 0}});
        m_Asset->m_FontFeatureTable->m_GlyphPairAdjustmentRecordLookupDictionary->set_Item(
            GlyphPairKey::Of(a->get_glyphIndex(), v->get_glyphIndex()), pair);
        const GLR_TextInfo& p = *plain->get_textInfo().get();
        const float spacing = 10 * 20.0f / float(m_Asset->m_FaceInfo.pointSize) * m_Asset->m_FaceInfo.scale;
        for (const bool ignoreSpacing : {false, true})
        {
            pair->m_FeatureLookupFlags = ignoreSpacing ? 256 : 0;
            Ref<GLR_CanvasText> kerned = MakeText("xAVx", 2000, 200);
            kerned->set_kerning(true);
            kerned->set_characterSpacing(10);
            Layout(kerned, "kerned");
            const GLR_TextInfo& k = *kerned->get_textInfo().get();
            const float eA = (*k.characterInfo)[1].scale, eV = (*k.characterInfo)[2].scale;
            const float lost = ignoreSpacing ? spacing : 0;
            auto at = [](const GLR_TextInfo& info, int32_t c) { return (*info.characterInfo)[c]; };
            EXPECT_NEAR(at(k, 0).xAdvance, at(p, 0).xAdvance, 0.01f);
            EXPECT_NEAR(at(k, 1).bottomLeft.x, at(p, 1).bottomLeft.x + 3 * eA, 0.01f) << ignoreSpacing;
            EXPECT_NEAR(at(k, 1).topLeft.y, at(p, 1).topLeft.y, 0.01f) << ignoreSpacing;
            EXPECT_NEAR(at(k, 1).xAdvance, at(p, 1).xAdvance - 5 * eA - lost, 0.01f) << ignoreSpacing;
            EXPECT_NEAR(at(k, 2).bottomLeft.x, at(p, 2).bottomLeft.x + (-5 + 2) * eV - lost, 0.01f) << ignoreSpacing;
            EXPECT_NEAR(at(k, 2).topLeft.y, at(p, 2).topLeft.y + 4 * eV, 0.01f) << ignoreSpacing;
            EXPECT_NEAR(at(k, 2).xAdvance, at(p, 2).xAdvance + (-5 + 6) * eV - 2 * lost, 0.01f) << ignoreSpacing;
            EXPECT_NEAR(at(k, 3).bottomLeft.x - at(k, 2).xAdvance, at(p, 3).bottomLeft.x - at(p, 2).xAdvance, 0.01f);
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

    // The visibility limits hide records, not layout: the line records' visible characters,
    // maximum advance and extents and the text's geometry bounds are those of the whole
    // layout, so a reveal does not stretch what is mapped over them.
    TEST_F(TextMeshTest, TheLimitsLeaveTheLineRecordsAndBoundsOfTheWholeLayout)
    {
        const std::function<void(Ref<GLR_CanvasText>)> limits[] = {
            [](Ref<GLR_CanvasText> t) { t->set_visibleCharacterLimit(2); },
            [](Ref<GLR_CanvasText> t) { t->set_visibleWordLimit(1); },
        };
        for (size_t i = 0; i < std::size(limits); ++i)
        {
            SCOPED_TRACE(i);
            Ref<GLR_CanvasText> t = MakeText("ab cd", 400, 200);
            Layout(t, "all shown");
            const GLR_LineInfo whole = (*t->get_textInfo()->lineInfo)[0];
            const Extents bounds = t->m_geometryBounds;
            limits[i](t);
            Layout(t, "limited");
            const GLR_LineInfo& line = (*t->get_textInfo()->lineInfo)[0];
            EXPECT_FALSE((*t->get_textInfo()->characterInfo)[4].isVisible);
            EXPECT_EQ(line.lastVisibleCharacterIndex, whole.lastVisibleCharacterIndex);
            EXPECT_EQ(line.visibleCharacterCount, whole.visibleCharacterCount);
            EXPECT_FLOAT_EQ(line.maxAdvance, whole.maxAdvance);
            EXPECT_FLOAT_EQ(line.extentsMax.x, whole.extentsMax.x);
            EXPECT_FLOAT_EQ(t->m_geometryBounds.max.x, bounds.max.x);
            EXPECT_FLOAT_EQ(t->m_geometryBounds.min.x, bounds.min.x);
        }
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
                // The pen's end after the last glyph, not the glyph's padded quad.
                EXPECT_NEAR((*info.characterInfo)[line.lastVisibleCharacterIndex].xAdvance, width / 2, 0.5f);
            }
        }
    }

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
            // The pen's end after the last visible record meets the right edge either way.
            EXPECT_NEAR((*info.characterInfo)[line.lastVisibleCharacterIndex].xAdvance, 150, 0.5f);
        }
    }
    // Bold thickens a distance-field glyph, so its quad samples more of the atlas around it;
    // a material without a distance field samples a bold glyph like a regular one.
    TEST_F(TextMeshTest, BoldWidensTheSampledRectangleOnlyOnDistanceFieldMaterials)
    {
        using KolviEngine::Material;
        struct Case
        {
            const char* name;
            bool distanceField;
        } const cases[] = {{"bitmap material", false}, {"distance-field material", true}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Ref<Material> m = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
            m->set_mainTexture(m_Asset->get_atlasTexture());
            if (c.distanceField)
                m->SetFloat(ShaderUtilities::ID(ShaderUtilities::WeightNormal), 0);
            Ref<GLR_CanvasText> t = MakeText("<b>I</b>I");
            Run([&] { t->set_fontSharedMaterial(m); });
            Layout(t, c.name);
            ASSERT_EQ(t->m_sharedMaterial.raw(), m.raw());
            const GLR_TextInfo& info = *t->get_textInfo().get();
            const GLR_MeshInfo& mesh = (*info.meshInfo)[0];
            auto uvWidth = [&](int32_t k)
            {
                const int32_t v = (*info.characterInfo)[k].vertexIndex;
                return mesh.uvs0->get_Item(v + 2).x - mesh.uvs0->get_Item(v).x;
            };
            const float style = c.distanceField ? m_Asset->boldStyle / 4.0f * float(m_Asset->m_AtlasPadding + 1) : 0;
            EXPECT_NEAR(uvWidth(0) - uvWidth(1), 2 * style / float(m_Asset->m_AtlasWidth), 1e-5f);
        }
    }
    // One mesh takes at most 16383 drawn characters (65532 vertices): the rest of a longer
    // text goes on in a copy of the material, through a sub-mesh, the same copy every layout;
    // white space takes no place.
    TEST_F(TextMeshTest, ALongTextGoesOnInACopyOfItsMaterialPastAMeshsQuads)
    {
        using KolviEngine::Material;
        if (!m_Asset->material)
            m_Asset->material = xk::New<Material>(KolviEngine::UI::Graphic::get_defaultGraphicMaterial());
        const int32_t limit = 16383;
        ASSERT_EQ(GLR_Text::kMaxQuadsPerMesh, limit);
        std::string text(size_t(limit + 5), 'a');
        text.insert(100, "   ");
        Ref<GLR_CanvasText> t = MakeText(text.c_str(), 2000, 200);
        t->set_overflowMode(TextOverflowModes::Overflow);
        Layout(t, "long");
        const GLR_TextInfo& info = *t->get_textInfo().get();
        ASSERT_EQ(info.materialCount, 2);
        EXPECT_EQ((*info.meshInfo)[0].vertexCount, 4 * limit);
        EXPECT_EQ((*info.meshInfo)[1].vertexCount, 4 * 5);
        EXPECT_EQ((*t->m_materialReferences)[1].fontAsset.raw(), m_Asset.raw());
        Ref<Material> copy = (*t->m_materialReferences)[1].material;
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.raw(), m_Asset->material.raw());
        Ref<GLR_CanvasSubMesh> sub = (*t->m_subTextObjects)[1];
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->m_sharedMaterial.raw(), copy.raw());
        EXPECT_EQ(sub->get_mesh()->get_vertexCount(), 4 * 5);
        t->set_color(KolviEngine::Color(1, 0, 0, 1));
        Layout(t, "long again");
        EXPECT_EQ((*t->m_materialReferences)[1].material.raw(), copy.raw());
    }

    // A glyph's colour keeps the component colour's alpha as its most: a tag colour more opaque
    // than the component draws at the component's alpha, a fainter one at its own, and a
    // vertex gradient is coloured from the capped colour.
    TEST_F(TextMeshTest, AGlyphsAlphaIsCappedByTheComponentsAlpha)
    {
        struct Case
        {
            const char* text;
            bool gradient;
            uint8_t alpha;
        };
        const Case cases[] = {
            {"<alpha=#C8>a", false, 100}, {"<color=#FF0000FF>a", false, 100},
            {"<alpha=#32>a", false, 50},  {"a", false, 100},
            {"<alpha=#C8>a", true, 100},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.text) + (c.gradient ? " with a gradient" : ""));
            Ref<GLR_CanvasText> t = MakeText(c.text);
            t->set_color(KolviEngine::Color(1, 1, 1, 100.0f / 255.0f));
            t->m_vertexGradientEnabled = c.gradient;
            Layout(t, c.text);
            const GLR_MeshInfo& mesh = (*t->get_textInfo()->meshInfo)[0];
            ASSERT_GE(mesh.vertexCount, 4);
            for (int32_t v = 0; v < 4; ++v)
                EXPECT_EQ(mesh.colors32->get_Item(v).a, c.alpha) << "vertex " << v;
            KolviEngine::Object::DestroyImmediate(t->get_gameObject());
        }
    }
} // namespace textmesh_tests
