/*
 * Runs TextLayoutPass over short texts with a made-up font whose metrics are round numbers, so
 * that expected positions can be worked out by hand. Most tests take LayoutDefaults, change a few
 * settings and call RunLayout, which leaves the pass, its vertices and its result in a LaidText.
 * Exact values are then checked, and many tests also pass the outcome to ExpectLayoutConsistent
 * for rules that hold for whatever was laid out. That helper must see the vertices before
 * CompactByMaterial, because it expects four of them per cursor. The last test needs no layout and
 * drives the static PushFormat on a stack of its own.
 */
#include "Modules/TextRendering/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace
{
    // A font of fixed proportions at 16 pixels (sizes above 500 render at 500, as a dynamic
    // font's do): ascent 12, descent -4, line height 18;
    // advances 8 (4 for the space, 12 for 'W', 0 for '\r' and codes from U+1000, which it
    // lacks); glyph boxes 1 in from the pen, 11 up and 3 down; "AV" kerns by -2.
    class BoxFont : public TextLayoutFont
    {
      public:
        // Succeeds without looking at the request and counts the call, which lets the
        // line-breaking test check that Prepare and Run together ask for characters twice.
        bool CacheCharacters(std::u16string_view text, int32_t, uint32_t, float,
                             const std::vector<TextFormatChange>&) override
        {
            ++cacheCalls;
            return true;
        }
        TextRenderInfo LookupCharacter(uint32_t code, int32_t size, uint32_t, float, int32_t&) override
        {
            // Boxes are written for 16 pixels and multiplied up, so size 32 gives k = 2 and an 'a'
            // box from 2 to 14 across.
            const float k = Scale(size);
            TextRenderInfo info;
            // The column comes from the low four bits of the code: 'a' is 97, 97 % 16 is 1, so its
            // u runs from 1/16 to 2/16. It is set before the early return, so a lacking glyph has
            // a uv but keeps the default box.
            info.uv = Rectf(RectT<float>(float(code % 16) / 16.f, 0.f, 1.f / 16.f, 1.f / 16.f));
            if (Lacks(code))
                return info;
            // The height is negative because the box is given from its top, 11 above the baseline,
            // down to 3 below it. The width is the advance less 2, one unit free on either side: 6
            // for most glyphs, 10 for 'W'.
            info.vert = Rectf(RectT<float>(1.f * k, 11.f * k, Advance(code) * k - 2.f * k, -14.f * k));
            return info;
        }
        float CharacterAdvance(uint32_t code, int32_t size, uint32_t, float) override
        {
            return Lacks(code) ? 0.f : Advance(code) * Scale(size);
        }
        const std::vector<KerningValue>& KerningValues() const override { return kerning; }
        float Ascent() const override { return 12.f; }
        float Descent() const override { return -4.f; }
        // Two more than ascent and descent together (12 + 4), which is where the leading of 2 in
        // the stacking test comes from.
        float LineHeight() const override { return 18.f; }
        int32_t FontSize() const override { return 16; }
        float CharacterPadding() const override { return padding; }
        bool UseLegacyBoundsCalculation() const override { return false; }
        int32_t TextureWidth() const override { return textureSize; }
        int32_t TextureHeight() const override { return textureSize; }

        // Built from a named table rather than a braced list: GCC 12 at -O1 takes the list's
        // backing array for uninitialised and fails a -Werror build.
        static constexpr KerningValue kPairs[] = {{'A', 'T', -1.f}, {'A', 'V', -2.f}, {'V', 'A', -2.f}};
        std::vector<KerningValue> kerning{std::begin(kPairs), std::end(kPairs)};
        // With this value quads stay exactly on the glyph box. The padding test sets it to zero to
        // get the half-pixel growth.
        float padding = 1.f;
        int32_t textureSize = 0;
        int cacheCalls = 0;

      private:
        static bool Lacks(uint32_t code) { return code == u'\r' || code >= 0x1000; }
        static float Advance(uint32_t code) { return code == u' ' ? 4.f : code == u'W' ? 12.f : 8.f; }
        // A size of zero or less counts as the font's own 16 pixels. Sizes past 500 stop at 500 /
        // 16 = 31.25.
        static float Scale(int32_t size) { return size > 0 ? float(std::min(size, 500)) / 16.f : 1.f; }
    };

    // The pass works on the font and vertices held beside it. Members are destroyed in reverse
    // order, so the pass, declared after both, goes first. It is created late, through a pointer,
    // so that a test can still adjust the font before the layout starts.
    struct LaidText
    {
        BoxFont font;
        std::vector<TextVertex> vertices;
        std::unique_ptr<TextLayoutPass> pass;
        bool fits = false;
    };

    TextLayoutSettings LayoutDefaults()
    {
        TextLayoutSettings s;
        s.fontSize = 16;
        // High enough that a few lines at 16 pixels are not cut; the height test lowers it.
        s.heightLimit = 1000.f;
        s.pixelCorrect = true;
        return s;
    }

    // Prepare has to come before Run. The font must have its final padding and texture size by the
    // time this is called, since the whole layout happens here.
    void RunLayout(LaidText& l, std::u16string_view text, const TextLayoutSettings& settings)
    {
        l.pass = std::make_unique<TextLayoutPass>(text, l.font, settings, l.vertices);
        l.pass->Prepare();
        l.fits = l.pass->Run();
    }

    // True when all four corners share one point, compared exactly. Hidden characters keep such an
    // empty quad, so before compaction character i still owns vertices 4 * i to 4 * i + 3.
    bool IsDegenerateQuad(const TextVertex* q)
    {
        for (int k = 1; k < 4; ++k)
            if (q[k].position.x != q[0].position.x || q[k].position.y != q[0].position.y)
                return false;
        return true;
    }

    // What every run keeps, whatever the text and settings.
    void ExpectLayoutConsistent(const TextLayoutPass& pass, const std::vector<TextVertex>& vertices,
                                const TextLayoutSettings& settings, bool fits)
    {
        // The arrays are matched in size first because the loops below index all of them by this
        // count. A failed ASSERT leaves only this helper, and the calling test goes on.
        const size_t count = pass.Cursors().size();
        ASSERT_EQ(count, pass.Widths().size());
        ASSERT_EQ(count, pass.Sizes().size());
        ASSERT_EQ(4 * count, vertices.size());
        const std::vector<TextLineRecord>& lines = pass.Lines();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            // A line may start at the cursor after the last character: "ab\n" has four cursors,
            // and its second line starts at index 3.
            EXPECT_LT(size_t(lines[i].startCharIdx), count);
            if (i > 0)
            {
                EXPECT_GT(lines[i].startCharIdx, lines[i - 1].startCharIdx);
                EXPECT_GT(lines[i].topY, lines[i - 1].topY);
            }
        }
        // A set gives quick lookups below, where drawn characters are checked against it.
        std::set<int32_t> hidden(pass.HiddenCharacters().begin(), pass.HiddenCharacters().end());
        for (int32_t h : hidden)
        {
            // A height limit can cut the text short, so an index beyond the remaining characters
            // has no width, size or quad to look at.
            if (size_t(h) >= count)
                continue;
            EXPECT_EQ(0.f, pass.Widths()[size_t(h)]) << "hidden " << h;
            EXPECT_EQ(0.f, pass.Sizes()[size_t(h)]) << "hidden " << h;
            EXPECT_TRUE(IsDegenerateQuad(&vertices[4 * size_t(h)])) << "hidden " << h;
        }
        // Shared by all the material lists, so a character listed under two materials fails just
        // as one listed twice under the same material does.
        std::set<int32_t> drawn;
        // Inline images may stand above the line's ascent; glyphs may not.
        std::set<int32_t> quads;
        // Only the opening change of an image counts. Its start position is the index under which
        // the image is drawn.
        for (const TextFormatChange& change : pass.FormatChanges())
            if ((change.flags & kFormatImage) && !(change.flags & kFormatPop))
                quads.insert(change.startPosition);
        const Rectf bounds = pass.ComputeBounds();
        for (const std::vector<int32_t>& list : pass.MaterialCharacters())
        {
            EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
            for (int32_t index : list)
            {
                EXPECT_TRUE(drawn.insert(index).second) << "listed twice: " << index;
                EXPECT_EQ(0u, hidden.count(index)) << "hidden yet drawn: " << index;
                if (size_t(index) >= count)
                    continue;
                // Corners go round from the top left: 0 top left, 1 top right, 2 bottom right, 3
                // bottom left, with y growing downwards.
                const TextVertex* q = &vertices[4 * size_t(index)];
                EXPECT_LE(q[0].position.x, q[1].position.x);
                EXPECT_LE(q[0].position.y, q[3].position.y);
                // The side limits mean something only for left-aligned text that fits. Right and
                // centred lines have negative x, and text that does not fit may hold a glyph wider
                // than the limit. Half a pixel of tolerance is allowed on both sides.
                if (fits && settings.widthLimit > 0.f && settings.alignment == TextAlignment::kLeft)
                {
                    EXPECT_GE(q[0].position.x, -0.5f) << "char " << index;
                    EXPECT_LE(q[1].position.x, settings.widthLimit + 0.5f) << "char " << index;
                }
                if (!lines.empty() && quads.count(index) == 0)
                {
                    EXPECT_GE(q[0].position.y, bounds.y) << "char " << index;
                    EXPECT_LE(q[3].position.y, bounds.y + bounds.height) << "char " << index;
                }
            }
        }
        // Cursors run left to right within each line.
        for (size_t l = 0; l < lines.size(); ++l)
        {
            // A line ends where the next one starts, and the last one takes in the cursor after
            // the text. Comparing across that border would fail, as x goes back at the start of a
            // new line.
            const size_t end = l + 1 < lines.size() ? size_t(lines[l + 1].startCharIdx) : count;
            // Equal positions are accepted, because hidden markup characters have no width and
            // leave the cursor where it was.
            for (size_t i = size_t(lines[l].startCharIdx) + 1; i < end; ++i)
                EXPECT_GE(pass.Cursors()[i].x, pass.Cursors()[i - 1].x) << "line " << l << " char " << i;
        }
    }

    std::vector<int32_t> LayoutLineStarts(const TextLayoutPass& pass)
    {
        std::vector<int32_t> starts;
        for (const TextLineRecord& line : pass.Lines())
            starts.push_back(line.startCharIdx);
        return starts;
    }
} // namespace

TEST(TextLayout, TextsBreakIntoLinesWhereTheyShould)
{
    struct Case
    {
        const char* name;
        const char16_t* text;
        // Zero means no limit. With 30, "ab cd" breaks: the space ends at 20, c at 28 and d at 36,
        // so the second word moves down and starts a line at index 3.
        float widthLimit;
        // Right-aligned lines end at x = 0, not at the width limit, and centred ones lie around
        // it. "ab" is 16 wide, so its first cursor is at -16 when right aligned and at -8 when
        // centred.
        TextAlignment alignment;
        bool richText;
        // False when a single word or glyph is wider than the limit, although lines are still
        // produced. "abcdef" at 20 holds two glyphs of 8 per line and starts lines at 0, 2 and 4.
        bool fits;
        // Indices count every character of the source text, hidden tags included. In
        // "<size=32>a</size>b" the b is index 17, and it stands at 16, the width of an a at twice
        // the size.
        std::vector<int32_t> lineStarts;
        // x of chosen cursors after the run: index, x
        std::vector<std::pair<int, float>> cursorX;
    } cases[] = {
        {"empty", u"", 0.f, TextAlignment::kLeft, false, true, {0}, {{0, 0.f}}},
        {"one line", u"ab", 0.f, TextAlignment::kLeft, false, true, {0}, {{0, 0.f}, {1, 8.f}, {2, 16.f}}},
        {"ending in a line break", u"ab\n", 0.f, TextAlignment::kLeft, false, true, {0, 3}, {{3, 0.f}}},
        {"no limit never wraps", u"abcdefghijkl mnop", 0.f, TextAlignment::kLeft, false, true, {0}, {}},
        {"exactly as wide as the limit", u"abcd", 32.f, TextAlignment::kLeft, false, true, {0}, {{3, 24.f}}},
        {"second word overflows",
         u"ab cd",
         30.f,
         TextAlignment::kLeft,
         false,
         true,
         {0, 3},
         {{2, 16.f}, {3, 0.f}, {4, 8.f}}},
        // The space moves with the first line but does not count for its right edge.
        {"right aligned",
         u"ab cd",
         30.f,
         TextAlignment::kRight,
         false,
         true,
         {0, 3},
         {{0, -16.f}, {2, 0.f}, {3, -16.f}}},
        {"centred", u"ab cd", 30.f, TextAlignment::kCenter, false, true, {0, 3}, {{0, -8.f}, {3, -8.f}}},
        // A tab in its place counts: the line ends at the tab stop.
        {"tab counts for the edge",
         u"ab\tcd",
         40.f,
         TextAlignment::kRight,
         false,
         true,
         {0, 3},
         {{0, -32.f}, {2, -16.f}}},
        {"a long word splits and does not fit",
         u"abcdef",
         20.f,
         TextAlignment::kLeft,
         false,
         false,
         {0, 2, 4},
         {{2, 0.f}, {5, 8.f}}},
        // A glyph wider than the limit stays on its line instead of opening empty ones.
        {"a glyph wider than the limit", u"WW", 10.f, TextAlignment::kLeft, false, false, {0, 1}, {{1, 0.f}}},
        {"alignment outside the three keeps x", u"ab", 0.f, TextAlignment(7), false, true, {0}, {{0, 0.f}}},
        {"carriage return is a glyph", u"a\rb", 0.f, TextAlignment::kLeft, false, true, {0}, {{1, 8.f}, {2, 8.f}}},
        {"a lacking glyph takes its advance", u"a\u4e00b", 0.f, TextAlignment::kLeft, false, true, {0}, {{2, 8.f}}},
        {"markup hides its tags",
         u"<b>x</b>y",
         0.f,
         TextAlignment::kLeft,
         true,
         true,
         {0},
         {{3, 0.f}, {8, 8.f}, {9, 16.f}}},
        {"markup off shows tags", u"<b>x</b>", 0.f, TextAlignment::kLeft, false, true, {0}, {{3, 24.f}}},
        {"a quad takes its tag's first index",
         u"<quad size=20 x=0.5 y=0 width=0.5 height=0.5>a",
         0.f,
         TextAlignment::kLeft,
         true,
         true,
         {0},
         {{0, 0.f}, {45, 20.f}}},
        {"kerning across a space", u"A V", 0.f, TextAlignment::kLeft, false, true, {0}, {{2, 12.f}, {3, 18.f}}},
        {"kerned pair", u"AVA", 0.f, TextAlignment::kLeft, false, true, {0}, {{1, 8.f}, {2, 14.f}, {3, 20.f}}},
        {"a wrapped line keeps wrapping",
         u"aa bb cc dd",
         22.f,
         TextAlignment::kLeft,
         false,
         true,
         {0, 3, 6, 9},
         {{9, 0.f}}},
        {"size markup", u"<size=32>a</size>b", 0.f, TextAlignment::kLeft, true, true, {0}, {{17, 16.f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextLayoutSettings settings = LayoutDefaults();
        settings.widthLimit = c.widthLimit;
        settings.alignment = c.alignment;
        settings.richText = c.richText;
        // A new one for every case, so that the count of cache calls starts at zero and no
        // vertices carry over.
        LaidText l;
        RunLayout(l, c.text, settings);
        EXPECT_EQ(c.fits, l.fits);
        EXPECT_EQ(c.lineStarts, LayoutLineStarts(*l.pass));
        for (const auto& [index, x] : c.cursorX)
        {
            ASSERT_LT(size_t(index), l.pass->Cursors().size());
            // Kerning comes off the width of the later glyph, so it shows in the cursor after it.
            // In "AVA" the V stays at 8, the second A is at 8 + 8 - 2 = 14 and the end at 14 + 8 -
            // 2 = 20.
            EXPECT_FLOAT_EQ(x, l.pass->Cursors()[size_t(index)].x) << "cursor " << index;
        }
        ExpectLayoutConsistent(*l.pass, l.vertices, settings, l.fits);
        // Holds for the empty text too.
        EXPECT_EQ(2, l.font.cacheCalls);
    }
}

TEST(TextLayout, LinesStackByAscentLeadingAndThePreviousDescent)
{
    TextLayoutSettings settings = LayoutDefaults();
    LaidText l;
    RunLayout(l, u"ab\ncd\n", settings);
    ASSERT_TRUE(l.fits);
    const std::vector<TextLineRecord>& lines = l.pass->Lines();
    // The closing line break opens a third line with no characters in it.
    ASSERT_EQ(3u, lines.size());
    // First baseline at the ascent; later ones leading + ascent - previous descent below.
    EXPECT_FLOAT_EQ(0.f, lines[0].topY);
    // The second baseline is 12 + 2 + 12 + 4 = 30, and the top lies an ascent above it, at 18.
    EXPECT_FLOAT_EQ(18.f, lines[1].topY);
    EXPECT_FLOAT_EQ(36.f, lines[2].topY);
    EXPECT_EQ(18, lines[0].height);
    EXPECT_FLOAT_EQ(2.f, lines[0].leading);
    EXPECT_FLOAT_EQ(0.f, l.pass->Cursors()[0].y);
    // Index 3 is the c after the line break. A cursor's y is the top of its line, not the
    // baseline.
    EXPECT_FLOAT_EQ(18.f, l.pass->Cursors()[3].y);
    // A glyph box: 1 in from the pen, 11 above and 3 below the baseline (12).
    const TextVertex* a = &l.vertices[0];
    EXPECT_FLOAT_EQ(1.f, a[0].position.x);
    EXPECT_FLOAT_EQ(1.f, a[0].position.y);
    EXPECT_FLOAT_EQ(7.f, a[1].position.x);
    EXPECT_FLOAT_EQ(15.f, a[2].position.y);
    const Rectf bounds = l.pass->ComputeBounds();
    EXPECT_FLOAT_EQ(0.f, bounds.x);
    EXPECT_FLOAT_EQ(0.f, bounds.y);
    // Two advances of 8. The bounds follow the advances, as the last glyph box already ends at 15.
    EXPECT_FLOAT_EQ(16.f, bounds.width);
    EXPECT_FLOAT_EQ(52.f, bounds.height); // third baseline 48, descent 4
    ExpectLayoutConsistent(*l.pass, l.vertices, settings, l.fits);

    settings.lineSpacing = 2.f;
    LaidText spaced;
    RunLayout(spaced, u"ab\ncd", settings);
    // Line spacing multiplies the whole step between lines, here 18 * 2.
    EXPECT_FLOAT_EQ(36.f, spaced.pass->Lines()[1].topY);
    ExpectLayoutConsistent(*spaced.pass, spaced.vertices, settings, spaced.fits);
}

TEST(TextLayout, LinesBelowTheHeightLimitAreDropped)
{
    struct Case
    {
        const char16_t* text;
        // A line needs ascent plus descent, 16. The second line has its baseline at 30 and reaches
        // down to 34, so a limit of 20 leaves only the first.
        float heightLimit;
        bool keep;
        size_t lines;
        // Counts cursors. Text kept whole has one more than its characters, so "ab\ncd" gives 6,
        // while cut text has none after its end and gives 3, the line break included.
        size_t characters;
    } cases[] = {
        {u"", 10.f, false, 0, 0},                                         // one line needs 16
        {u"", 16.f, false, 1, 1},         {u"ab\ncd", 20.f, false, 1, 3}, // the second line and what follows go
        {u"ab\ncd", 20.f, true, 2, 6},                                    // unless overflowing lines are kept
        {u"ab cd ef", 20.f, false, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        TextLayoutSettings settings = LayoutDefaults();
        settings.heightLimit = c.heightLimit;
        settings.keepOverflowingLines = c.keep;
        // Only the text with spaces is given a width, so that it wraps after "ab ". For the empty
        // text the first comparison already fails, which keeps text[2], beyond its terminator,
        // from being read.
        settings.widthLimit = c.text[0] == u'a' && c.text[2] == u' ' ? 20.f : 0.f;
        LaidText l;
        RunLayout(l, c.text, settings);
        // Only the empty text in a height of 16 fits. Keeping the overflowing lines does not turn
        // the result into a success.
        EXPECT_EQ(c.lines == 1 && c.characters == 1, l.fits);
        EXPECT_EQ(c.lines, l.pass->Lines().size());
        EXPECT_EQ(c.characters, l.pass->Cursors().size());
        // Has to run before the compaction below, which breaks the rule of four vertices per
        // cursor.
        ExpectLayoutConsistent(*l.pass, l.vertices, settings, l.fits);
        // Compaction drops what was cut.
        l.pass->CompactByMaterial();
        for (const std::vector<int32_t>& list : l.pass->MaterialCharacters())
            for (int32_t index : list)
                EXPECT_LT(size_t(index), c.characters);
        EXPECT_EQ(0u, l.vertices.size() % 4);
    }
}

TEST(TextLayout, MarkupChangesFormatMaterialsAndQuads)
{
    TextLayoutSettings settings = LayoutDefaults();
    settings.richText = true;
    settings.scaleFactor = 2.f;
    settings.color = ColorRGBA32(1, 2, 3, 4);
    LaidText l;
    // Size 20 at scale factor 2 lays out at 40 pixels; material 9 is refused.
    const std::u16string text =
        u"a<size=20>b</size><color=red>c</color><material=1>d</material><material=9>e</material>"
        u"<quad material=2 x=0 y=0 width=2 height=1>";
    // Finds indices by searching, so they stay right when the markup is edited. The '<' after each
    // letter matters: a bare c would first be found in the color tag.
    auto at = [&](const char16_t* what) { return int32_t(text.find(what)); };
    const int32_t b = at(u"b<"), c = at(u"c<"), d = at(u"d<"), e = at(u"e<"), quad = at(u"<quad");
    RunLayout(l, text, settings);
    ASSERT_TRUE(l.fits);
    const TextLayoutPass& pass = *l.pass;
    // The scale factor applies to sizes set by tags; text outside them stays at the run's 16.
    EXPECT_FLOAT_EQ(16.f, pass.Sizes()[0]);
    EXPECT_FLOAT_EQ(40.f, pass.Sizes()[size_t(b)]);
    EXPECT_FLOAT_EQ(20.f, pass.Widths()[size_t(b)]); // 8 at 16 pixels
    ASSERT_EQ(3u, pass.MaterialCharacters().size());
    // The e is here because its material was refused and it fell back to material 0. Tags appear
    // in no list.
    EXPECT_EQ((std::vector<int32_t>{0, b, c, e}), pass.MaterialCharacters()[0]);
    EXPECT_EQ((std::vector<int32_t>{d}), pass.MaterialCharacters()[1]);
    // The whole tag is drawn as one character, listed under the index of its '<'.
    EXPECT_EQ((std::vector<int32_t>{quad}), pass.MaterialCharacters()[2]);
    EXPECT_EQ(1, l.vertices[0].color.r);
    EXPECT_EQ(255, l.vertices[4 * size_t(c)].color.r);
    EXPECT_EQ(0, l.vertices[4 * size_t(c)].color.g);
    // The quad: as high as the run's size, twice as wide (its rectangle is 2 by 1).
    const TextVertex* q = &l.vertices[4 * size_t(quad)];
    EXPECT_FLOAT_EQ(32.f, q[1].position.x - q[0].position.x);
    EXPECT_FLOAT_EQ(16.f, q[3].position.y - q[0].position.y);
    // The right edge has u = x + width = 2, and the top edge v = y + height = 1, so v grows
    // upwards while positions grow downwards.
    EXPECT_FLOAT_EQ(2.f, q[1].uv.x);
    EXPECT_FLOAT_EQ(1.f, q[0].uv.y);
    // Read before the compaction, which moves the quad to another place in the array.
    const float quadLeft = q[0].position.x;
    ExpectLayoutConsistent(pass, l.vertices, settings, l.fits);

    l.pass->CompactByMaterial();
    // Six characters are drawn: a, b, c and e with material 0, then d, then the quad. Compaction
    // drops the empty quads of the tags and orders the rest by material, which puts the image in
    // sixth place.
    ASSERT_EQ(4u * 6u, l.vertices.size());
    EXPECT_FLOAT_EQ(quadLeft, l.vertices[4 * 5].position.x);
}

// Markup sizes are held to 0..500 before they are scaled: no size overflows an int, and
// a negative size is the run's own.
TEST(TextLayout, MarkupSizesStayInTheirRangeBeforeScaling)
{
    struct Case
    {
        const char16_t* text;
        float scale;
        // The tag's size after clamping, times the scale: 2147483647 is held to 500 and gives
        // 1500, while -40 falls back to 16 and gives 32.
        float size;
    } const cases[] = {
        {u"<size=2147483647>x</size>", 3.f, 1500.f}, {u"<size=501>x</size>", 1.f, 500.f},
        {u"<size=-40>x</size>", 2.f, 32.f},          {u"<size=0>x</size>", 1.5f, 24.f},
        {u"<size=10>x</size>", 1.5f, 15.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        TextLayoutSettings settings = LayoutDefaults();
        settings.richText = true;
        settings.scaleFactor = c.scale;
        LaidText l;
        const std::u16string text(c.text);
        RunLayout(l, text, settings);
        // Searching for x works because the size tag has no such letter.
        EXPECT_FLOAT_EQ(c.size, l.pass->Sizes()[text.find(u'x')]);
        ExpectLayoutConsistent(*l.pass, l.vertices, settings, l.fits);
    }
}

TEST(TextLayout, AFontWithoutPaddingGrowsQuadsByHalfAPixelAndUvsByHalfATexel)
{
    TextLayoutSettings settings = LayoutDefaults();
    LaidText l;
    // Both values must be set before RunLayout, which does the layout at once.
    l.font.padding = 0.f;
    l.font.textureSize = 64;
    RunLayout(l, u"a", settings);
    const TextVertex* q = &l.vertices[0];
    // The box from 1 to 7 across and 1 to 15 down grows by 0.5 on each side.
    EXPECT_FLOAT_EQ(0.5f, q[0].position.x);
    EXPECT_FLOAT_EQ(7.5f, q[1].position.x);
    EXPECT_FLOAT_EQ(0.5f, q[0].position.y);
    EXPECT_FLOAT_EQ(15.5f, q[3].position.y);
    // 97 % 16 is 1, so u starts at 0.0625. Half a texel of a texture 64 wide is 0.5 / 64, taken
    // off on the left and added on the right.
    const float u = float('a' % 16) / 16.f;
    EXPECT_FLOAT_EQ(u - 0.5f / 64.f, q[3].uv.x);
    EXPECT_FLOAT_EQ(u + 1.f / 16.f + 0.5f / 64.f, q[1].uv.x);
}

TEST(TextLayout, LinkRectanglesFollowTheLinesALinkSpans)
{
    TextLayoutSettings settings = LayoutDefaults();
    settings.richText = true;
    settings.widthLimit = 30.f;
    LaidText l;
    l.pass = std::make_unique<TextLayoutPass>(u"<a>ab cd</a>", l.font, settings, l.vertices);
    l.pass->Prepare();
    // Takes the place of Run here: it follows Prepare directly, and the rectangles already reflect
    // the wrapped lines.
    std::vector<Rectf> rects = l.pass->CollectLinkRects();
    ASSERT_EQ(1u, l.pass->Links().size());
    // At a width of 30 the link breaks after "ab ", which gives one rectangle per line. Both start
    // at 0, since the hidden tag takes no room.
    ASSERT_EQ(2u, rects.size());
    EXPECT_FLOAT_EQ(0.f, rects[0].x);
    EXPECT_FLOAT_EQ(18.f, rects[0].height);
    EXPECT_LT(rects[0].y, rects[1].y);
    EXPECT_FLOAT_EQ(0.f, rects[1].x);
}

TEST(TextLayout, ATabSizeOfZeroMakesTabsThatTakeNoRoom)
{
    TextLayoutSettings settings = LayoutDefaults();
    settings.tabSize = 0;
    LaidText l;
    RunLayout(l, u"a\tb", settings);
    EXPECT_TRUE(l.fits);
    EXPECT_FLOAT_EQ(0.f, l.pass->Widths()[1]);
    // The b follows the a directly, at one advance of 8.
    EXPECT_FLOAT_EQ(8.f, l.pass->Cursors()[2].x);
    EXPECT_FLOAT_EQ(0.f, l.pass->TabWidth());
}

// One format stack serves the layout and a font's glyph requests: a tag pushes a copy of the
// top entry with what it sets, a closing tag pops it, and the text's own entry never goes.
TEST(TextLayout, FormatChangesPushAndPopTheStack)
{
    // Builds a change from its flags and values. The values are filled in whatever the flags say,
    // which lets a step offer a value that must be ignored.
    auto change =
        [](int32_t flags, int32_t size = 0, int32_t material = 0, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        TextFormatChange c;
        c.flags = flags;
        c.size = size;
        c.material = material;
        c.color = color;
        return c;
    };
    const ColorRGBA32 white(255, 255, 255, 255), red(255, 0, 0, 255), grey(9, 9, 9, 255);
    // The steps share one stack, so each expectation describes the state left by all the steps up
    // to it, and their order matters.
    struct Step
    {
        const char* what;
        TextFormatChange change;
        size_t depth;
        // Bold is 1 and italic 2. Italic inside bold gives 3, and closing it brings back 1.
        uint32_t style;
        int32_t size;
        int32_t material;
        // The step with a white colour sets only the size flag, so red has to stay on top.
        ColorRGBA32 color;
    };
    const Step steps[] = {
        {"bold", change(kFormatBold), 2, 1, 16, 0, grey},
        {"italic over bold", change(kFormatItalic), 3, 3, 16, 0, grey},
        {"size", change(kFormatSize, 30), 4, 3, 30, 0, grey},
        {"colour and material", change(kFormatColor | kFormatMaterial, 0, 2, red), 5, 3, 30, 2, red},
        {"a size tag leaves the colour", change(kFormatSize, 12, 0, white), 6, 3, 12, 2, red},
        {"close", change(kFormatPop), 5, 3, 30, 2, red},
        {"close", change(kFormatPop), 4, 3, 30, 0, grey},
        {"close", change(kFormatPop), 3, 3, 16, 0, grey},
        {"close", change(kFormatPop), 2, 1, 16, 0, grey},
        {"close", change(kFormatPop), 1, 0, 16, 0, grey},
        {"a stray close keeps the text's own entry", change(kFormatPop), 1, 0, 16, 0, grey},
    };
    // Starts with the text's own entry: plain style, grey, size 16, material 0. The last step
    // checks that a pop leaves it in place.
    std::vector<TextFormat> formats{TextFormat{0, grey, 16, 0}};
    for (const Step& s : steps)
    {
        TextLayoutPass::PushFormat(formats, s.change);
        // The depth is asserted first because the checks below read the top entry, which an empty
        // stack does not have.
        ASSERT_EQ(formats.size(), s.depth) << s.what;
        EXPECT_EQ(formats.back().style, s.style) << s.what;
        EXPECT_EQ(formats.back().size, s.size) << s.what;
        EXPECT_EQ(formats.back().material, s.material) << s.what;
        EXPECT_TRUE(formats.back().color == s.color) << s.what;
    }
}
