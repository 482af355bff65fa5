/*
 * Tests TextGenerator::Populate on dynamic and static fonts from the FontAssetTest fixture. Many
 * expected values are worked out from the font's own advances, ascent and line spacing, or from a
 * second generator laid out with one setting changed, so they do not depend on fixed glyph sizes.
 * Settings supplies a plain rectangle, and ExpectGeneratorConsistent checks the rules that a
 * populated generator keeps. Character records are indexed by position in the text, and one more
 * record, the end cursor, follows the last character.
 */
#include "Modules/TextRendering/TextGenerator.h"

#include "Modules/TextRendering/Public/FontAssetTestFixture.h"

#include <cfloat>

using font_tests::FontAssetTest;

namespace
{
    // Pivot (0, 1) makes AnchorOffset subtract nothing, so with the default anchor 0 the text's
    // left edge stands at x 0 and its top at y 0. Wrapping and truncation are on, because both
    // overflow fields keep their defaults.
    TextGenerationSettings Settings(TextRendering::Font* font, float width = 400.f, float height = 200.f)
    {
        TextGenerationSettings s;
        s.font = font;
        s.extents = Vector2f(width, height);
        s.pivot = Vector2f(0.f, 1.f);
        return s;
    }

    // What every populated generator keeps: one character record per laid-out character,
    // four vertices per glyph, lines in order, y growing upwards.
    void ExpectGeneratorConsistent(const TextGenerator& g)
    {
        ASSERT_TRUE(g.IsPopulated());
        EXPECT_EQ(0u, g.GetVertices().size() % 4);
        const std::vector<UILineInfo>& lines = g.GetLines();
        for (size_t i = 1; i < lines.size(); ++i)
        {
            EXPECT_GT(lines[i].startCharIdx, lines[i - 1].startCharIdx);
            EXPECT_LT(lines[i].topY, lines[i - 1].topY);
        }
        for (const UILineInfo& line : lines)
            EXPECT_LE(size_t(line.startCharIdx), g.GetCharacters().size());
        for (const UI::UIVertex& v : g.GetVertices())
        {
            EXPECT_EQ(Vector3f(0, 0, -1), v.normal);
            EXPECT_EQ(0.f, v.uv1.x + v.uv1.y + v.uv2.x + v.uv2.y + v.uv3.x + v.uv3.y);
        }
    }

    // The advance at style 0 and scale 1, rounded to a whole unit as in the pixel-correct layout.
    // A half rounds up: 8.5 gives 9.
    float Advance(FontImpl& f, char16_t c, int32_t size)
    {
        return std::floor(f.CharacterAdvance(c, size, 0, 1.f) + 0.5f);
    }
} // namespace

TEST_F(FontAssetTest, PopulateWithoutAFontKeepsTheListsAndReportsIt)
{
    TextRendering::Font* font = NewDynamicFont(16);
    TextGenerator g;
    uint32_t errors = 99;
    ASSERT_TRUE(g.Populate("Hello", Settings(font), errors));
    EXPECT_EQ(0u, errors);
    const size_t vertices = g.GetVertices().size();
    ASSERT_GT(vertices, 0u);
    EXPECT_FALSE(g.Populate("Other", Settings(nullptr), errors));
    EXPECT_EQ(uint32_t(kTextGeneratorNoFont), errors);
    EXPECT_FALSE(g.IsPopulated());
    EXPECT_EQ(0, g.GetCharacterCount());
    EXPECT_EQ(0, g.GetLineCount());
    EXPECT_EQ(vertices, g.GetVertices().size()) << "the lists keep the last layout";
    EXPECT_EQ(6u, g.GetCharacters().size());
}

TEST_F(FontAssetTest, AnEmptyTextIsOneLineAndTheEndCursor)
{
    TextRendering::Font* font = NewDynamicFont(16);
    // A height of 4 cannot hold a line of this font, so the line is dropped and the end cursor
    // with it; Populate still returns true.
    struct Case
    {
        float height;
        size_t characters;
        size_t lines;
    } const cases[] = {{200.f, 1, 1}, {4.f, 0, 0}};
    for (const Case& c : cases)
    {
        TextGenerator g;
        uint32_t errors = 0;
        ASSERT_TRUE(g.Populate("", Settings(font, 100.f, c.height), errors));
        EXPECT_EQ(c.characters, g.GetCharacters().size()) << c.height;
        EXPECT_EQ(c.lines, g.GetLines().size()) << c.height;
        EXPECT_TRUE(g.GetVertices().empty());
        ExpectGeneratorConsistent(g);
    }
}

// The text stands in its rectangle by anchor and pivot: lines start at its left edge, are
// centred on it or end at its right edge, the first line's top at its top, the block
// centred or resting on its bottom.
TEST_F(FontAssetTest, AnchorsAndPivotsPlaceTheTextInItsRectangle)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    const float w = 200.f, h = 100.f;
    // Lays the text out once before the advances are read, so that the dynamic font has already
    // been asked for both glyphs at size 16.
    TextGenerator warm;
    uint32_t warmErrors = 0;
    ASSERT_TRUE(warm.Populate("Hi", Settings(font, w, h), warmErrors));
    const float textWidth = Advance(f, 'H', 16) + Advance(f, 'i', 16);
    ASSERT_GT(textWidth, 0.f);
    // The descent is negative, so subtracting it adds the part below the baseline: an ascent of 15
    // and a descent of -4 give 19.
    const float lineHeight = std::floor(f.m_Ascent + 0.5f) - std::floor(f.m_Descent + 0.5f);
    for (int32_t anchor = 0; anchor < 9; ++anchor)
        for (Vector2f pivot : {Vector2f(0.f, 1.f), Vector2f(0.5f, 0.5f)})
        {
            SCOPED_TRACE(testing::Message() << "anchor " << anchor << " pivot " << pivot.x << "," << pivot.y);
            TextGenerationSettings s = Settings(font, w, h);
            s.anchor = anchor;
            s.pivot = pivot;
            TextGenerator g;
            uint32_t errors = 0;
            ASSERT_TRUE(g.Populate("Hi", s, errors));
            ExpectGeneratorConsistent(g);
            // The rectangle's left and top edges with y upwards and the pivot at the origin. For
            // 200 x 100, pivot (0.5, 0.5) gives -100 and 50, and pivot (0, 1) gives 0 and 0.
            const float left = -pivot.x * w, top = (1.f - pivot.y) * h;
            const float column = float(anchor % 3), row = float(anchor / 3);
            // Column 0, 1 or 2 takes none, half or all of the free width: a text 18 wide in 200,
            // from left 0, starts at 0, 91 or 182. The rows use the free height the same way,
            // downwards. The tolerance of 1 covers the rounding of the layout and of the offset.
            const float expectedX = std::floor(left + column * (w - textWidth) * 0.5f + 0.5f);
            EXPECT_NEAR(expectedX, g.GetCharacters()[0].cursorPos.x, 1.f);
            const float lineTop = g.GetLines()[0].topY;
            const float expectedTop = top - row * (h - lineHeight) * 0.5f;
            EXPECT_NEAR(expectedTop, lineTop, 1.f);
            EXPECT_FLOAT_EQ(w + 0.0001f, g.GetRectExtents().x);
        }
}

TEST_F(FontAssetTest, KerningPullsPairsTogetherAcrossSpacesButNotAfterQuads)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    f.m_KerningValues = {{'A', 'V', -3.f}};
    struct Case
    {
        const char* text;
        bool rich;
        float kerned; // how much nearer the last character stands
    } const cases[] = {
        {"AVx", false, -3.f},       {"AAx", false, 0.f},
        {"A Vx", false, -3.f}, // a space keeps the previous character
        {"A<b></b>Vx", true, -3.f}, {"A<quad width=1 height=1>Vx", true, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextGenerationSettings s = Settings(font, 0.f, 100.f);
        s.horizontalOverflow = TextOverflow::kOverflow;
        s.richText = c.rich;
        TextGenerator plain, kerned;
        uint32_t errors = 0;
        // The same text is laid out without the pair and then with it, so the difference in the
        // last cursor is the kerning alone.
        f.m_KerningValues.clear();
        ASSERT_TRUE(plain.Populate(c.text, s, errors));
        f.m_KerningValues = {{'A', 'V', -3.f}};
        ASSERT_TRUE(kerned.Populate(c.text, s, errors));
        // Characters of tags have records too, so an index in the source text is also the index in
        // the list. In "A<b></b>Vx" the x is at 9, and the record after it is the end cursor.
        const size_t last = std::string(c.text).size() - 1;
        EXPECT_FLOAT_EQ(c.kerned, kerned.GetCharacters()[last].cursorPos.x - plain.GetCharacters()[last].cursorPos.x);
    }
    // At twice the font's size the pair kerns twice as much.
    TextGenerationSettings s = Settings(font, 0.f, 100.f);
    s.horizontalOverflow = TextOverflow::kOverflow;
    s.fontSize = 32;
    TextGenerator g;
    uint32_t errors = 0;
    ASSERT_TRUE(g.Populate("AV", s, errors));
    // Index 2 is the end cursor, so the difference is the width of the pair. The kerning of -3
    // belongs to size 16 and doubles at 32, hence 6.
    EXPECT_FLOAT_EQ(Advance(f, 'A', 32) + Advance(f, 'V', 32) - 6.f,
                    g.GetCharacters()[2].cursorPos.x - g.GetCharacters()[0].cursorPos.x);
}

// Best fit searches the largest size that fits, from the requested one.
TEST_F(FontAssetTest, BestFitShrinksTextThatDoesNotFit)
{
    TextRendering::Font* font = NewDynamicFont(16);
    struct Case
    {
        const char* text;
        float width, height;
        int32_t minSize, maxSize, fontSize;
        int32_t laidOutAt; // 0: below the requested size
    } const cases[] = {
        {"A single enormously long word Supercalifragilistic", 120.f, 40.f, 4, 40, 30, 0},
        {"ok", 300.f, 200.f, 4, 40, 30, 40},                 // the largest size that fits
        {"Supercalifragilistic", 20.f, 20.f, 10, 4, 30, 10}, // the minimum above the maximum: only 10
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextGenerationSettings s = Settings(font, c.width, c.height);
        s.bestFit = true;
        s.bestFitMinSize = c.minSize;
        s.bestFitMaxSize = c.maxSize;
        s.fontSize = c.fontSize;
        TextGenerator g;
        uint32_t errors = 0;
        ASSERT_TRUE(g.Populate(c.text, s, errors));
        ExpectGeneratorConsistent(g);
        // The generator does not report its final size, so the height of the first line stands for
        // it, or 0 if no line was kept.
        const int32_t laidOut = g.GetLines().empty() ? 0 : g.GetLines()[0].height;
        TextGenerationSettings plain = s;
        plain.bestFit = false;
        // The reference is a single x without best fit, at the expected size. With minimum 10 and
        // maximum 4 both bounds become 10, so the first layout is also the last.
        plain.fontSize = c.laidOutAt != 0 ? c.laidOutAt : c.fontSize;
        TextGenerator reference;
        ASSERT_TRUE(reference.Populate("x", plain, errors));
        if (c.laidOutAt == 0)
            EXPECT_LT(laidOut, reference.GetLines()[0].height);
        else
            EXPECT_EQ(laidOut, reference.GetLines()[0].height);
    }
}

TEST_F(FontAssetTest, SizesAboveFiveHundredLayOutAtFiveHundred)
{
    TextRendering::Font* font = NewDynamicFont(16);
    FontImpl& f = *font->GetImpl();
    // With both axes overflowing, the empty rectangle neither wraps nor drops the line.
    TextGenerationSettings s = Settings(font, 0.f, 0.f);
    s.horizontalOverflow = s.verticalOverflow = TextOverflow::kOverflow;
    s.fontSize = 600;
    TextGenerator g;
    uint32_t errors = 0;
    ASSERT_TRUE(g.Populate("A", s, errors));
    ASSERT_EQ(1u, g.GetLines().size());
    // The font's line spacing belongs to size 16; it is scaled to the limit of 500, not to the 600
    // asked for, and the fraction is cut off.
    EXPECT_EQ(int32_t(f.m_LineSpacing * 500.f / 16.f), g.GetLines()[0].height);
    EXPECT_FLOAT_EQ(Advance(f, 'A', 500), g.GetCharacters()[0].charWidth);
}

TEST_F(FontAssetTest, OverflowingLinesAreKeptOrDroppedAndBoundsReportedAsAsked)
{
    TextRendering::Font* font = NewDynamicFont(16);
    const std::string text = "one two three four five six seven";
    // Too little height: lines past it are dropped, or kept (uncompacted) when asked.
    TextGenerationSettings s = Settings(font, 60.f, 30.f);
    TextGenerator dropped, kept;
    uint32_t errors = 0;
    ASSERT_TRUE(dropped.Populate(text, s, errors));
    s.keepOverflowingLines = true;
    ASSERT_TRUE(kept.Populate(text, s, errors));
    EXPECT_LT(dropped.GetLines().size(), kept.GetLines().size());
    EXPECT_LT(dropped.GetCharacters().size(), text.size() + 1);
    EXPECT_EQ(text.size() + 1, kept.GetCharacters().size());
    // 33 characters and the end cursor give 34 records and 136 vertices; spaces count as well.
    EXPECT_EQ(4 * (text.size() + 1), kept.GetVertices().size()) << "a text that does not fit is not compacted";
    ExpectGeneratorConsistent(dropped);
    ExpectGeneratorConsistent(kept);

    // Bounds from the text on an axis that overflows; the requested size on the others.
    TextGenerationSettings b = Settings(font, 300.f, 50.f);
    // The flag has no effect on an axis that wraps or truncates, so the first result shows the
    // requested size plus Populate's margin of 0.0001.
    b.boundsFromText = true;
    TextGenerator wrapped, free;
    ASSERT_TRUE(wrapped.Populate("wide text", b, errors));
    EXPECT_FLOAT_EQ(300.0001f, wrapped.GetRectExtents().x);
    EXPECT_FLOAT_EQ(50.0001f, wrapped.GetRectExtents().y);
    b.horizontalOverflow = TextOverflow::kOverflow;
    ASSERT_TRUE(free.Populate("wide text", b, errors));
    EXPECT_LT(free.GetRectExtents().x, 300.f);
    EXPECT_GT(free.GetRectExtents().x, 30.f);
}

TEST_F(FontAssetTest, StaticFontsReportSizesAndStylesTheyCannotHonour)
{
    TextRendering::Font* font = NewFont();
    FontImpl& f = *font->GetImpl();
    f.m_FontSize = 12;
    f.m_LineSpacing = 14.f;
    f.m_Ascent = 10.f;
    f.m_Descent = -3.f;
    CharacterInfo a;
    a.index = 'a';
    // The negative height runs downwards from 10 to -3, the font's ascent and descent.
    a.vert = Rectf(RectT<float>(0.f, 10.f, 6.f, -13.f));
    a.advance = 7.f;
    f.m_CharacterRects = {a};
    font->AwakeFromLoad(kDidLoadFromDisk);
    // The errors are ORed bits: size 20 gives 1, style 2 gives 2, and both kinds together give 3.
    // Size 0 and the font's own 12 give none.
    struct Case
    {
        int32_t size;
        int32_t style;
        uint32_t errors;
    } const cases[] = {{0, 0, 0}, {12, 0, 0}, {20, 0, 1}, {0, 2, 2}, {20, 1, 3}};
    for (const Case& c : cases)
    {
        TextGenerationSettings s = Settings(font);
        s.fontSize = c.size;
        s.fontStyle = c.style;
        TextGenerator g;
        uint32_t errors = 0;
        ASSERT_TRUE(g.Populate("aa", s, errors));
        EXPECT_EQ(c.errors, errors) << c.size << " " << c.style;
        // The advance stays 7 in each case: the static font is not scaled to the size asked for.
        EXPECT_FLOAT_EQ(7.f, g.GetCharacters()[1].cursorPos.x - g.GetCharacters()[0].cursorPos.x);
    }
}

TEST_F(FontAssetTest, ColoursAndVerticesTakeTheUIVertexForm)
{
    TextRendering::Font* font = NewDynamicFont(16);
    TextGenerationSettings s = Settings(font);
    // Red is clamped to 1 and gives 255; green gives 0.5 * 255 + 0.5 = 128; the negative blue and
    // the not-a-number alpha give 0.
    s.color = ColorRGBAf(1.5f, 0.5f, -1.f, std::numeric_limits<float>::quiet_NaN());
    TextGenerator g;
    uint32_t errors = 0;
    ASSERT_TRUE(g.Populate("T", s, errors));
    // The text fits, so compaction has removed the end cursor's four vertices; without it there
    // would be 8.
    ASSERT_EQ(4u, g.GetVertices().size());
    const UI::UIVertex& v = g.GetVertices()[0];
    EXPECT_EQ(255, v.color.r);
    EXPECT_EQ(128, v.color.g);
    EXPECT_EQ(0, v.color.b);
    EXPECT_EQ(0, v.color.a);
    EXPECT_EQ(Vector4f(1, 0, 0, -1), v.tangent);
    // Vertex 0 is the glyph's top left, above vertex 3: y grows upwards.
    EXPECT_GT(g.GetVertices()[0].position.y, g.GetVertices()[3].position.y);
    ExpectGeneratorConsistent(g);
}
