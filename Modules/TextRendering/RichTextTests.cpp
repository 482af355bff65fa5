/*
 * Checks the markup parser through tables of short texts and the records each must give. The first
 * test parses each text, compares the start, length and flags of the records and the link ranges,
 * then hands the result to a shared helper that checks order, bounds and nesting. The second looks
 * at the first record alone, for the values read from the tag. The third leaves the parser out and
 * builds flag sequences by hand for ValidateFormatChanges.
 */
#include "Modules/TextRendering/RichText.h"

#include <gtest/gtest.h>

namespace
{
    // Expected start, length and flags of one record, in that order: {4, 4, kFormatBold |
    // kFormatPop} is a closing tag of four characters whose "<" stands at index 4.
    struct MarkupRecord
    {
        int32_t start, skip, flags;
    };

    struct MarkupCase
    {
        const char16_t* text;
        std::vector<MarkupRecord> records;
        std::vector<TextLinkRange> links;
    };

    const ColorRGBA32 kMarkupWhite(255, 255, 255, 255);
    const ColorRGBA32 kMarkupRed(255, 0, 0, 255);
    const ColorRGBA32 kMarkupBlue(0, 0, 255, 255);

    // What every parse keeps: records in text order, inside the text, nesting.
    void ExpectMarkupWellFormed(std::u16string_view text, const std::vector<TextFormatChange>& changes,
                                const std::vector<TextLinkRange>& links)
    {
        // One past the ">" of the last tag. Comparing with GE lets tags touch: in "<b><i>" the
        // second record starts at 3, just where the first ends.
        int32_t last = -1;
        for (const TextFormatChange& c : changes)
        {
            EXPECT_GE(c.skipCharacters, 0);
            // The sum may equal the length, for a tag that runs to the end of the text: "ab<quad
            // size=20" has 15 characters and its record covers 2 + 13.
            EXPECT_LE(size_t(c.startPosition) + size_t(c.skipCharacters), text.size());
            // A quad's closing record covers nothing and repeats the quad's start.
            if (c.skipCharacters == 0)
                continue;
            EXPECT_GE(c.startPosition, last);
            last = c.startPosition + c.skipCharacters;
        }
        for (const TextLinkRange& l : links)
        {
            // Start and end are equal for a link that no "</a>" closed, as in "<a>w</color>",
            // which gives {0, 0}.
            EXPECT_LE(l.start, l.end);
            // Strictly less, unlike the bound on records: the end is the index of the last
            // character covered, not one past it. "<a href="x">word</a>" has 20 characters and its
            // link ends at 19.
            EXPECT_LT(size_t(l.end), text.size());
        }
        EXPECT_TRUE(ValidateFormatChanges(changes));
    }
} // namespace

// Offsets count UTF-16 units from the start of the text, tag characters included. In "a<i>b</i>c"
// the opening tag covers 1 to 3, the letter stands at 4 and the closing tag starts at 5, so the
// records are {1, 3} and {5, 4}.
TEST(RichText, TagsBecomeRecordsThatCoverThem)
{
    const MarkupCase cases[] = {
        {u"<b>x</b>", {{0, 3, kFormatBold}, {4, 4, kFormatBold | kFormatPop}}, {}},
        // Names are case-insensitive.
        {u"<B>x</b>", {{0, 3, kFormatBold}, {4, 4, kFormatBold | kFormatPop}}, {}},
        {u"a<i>b</i>c", {{1, 3, kFormatItalic}, {5, 4, kFormatItalic | kFormatPop}}, {}},
        {u"<size=20>s</size>", {{0, 9, kFormatSize}, {10, 7, kFormatSize | kFormatPop}}, {}},
        {u"<material=2>m</material>", {{0, 12, kFormatMaterial}, {13, 11, kFormatMaterial | kFormatPop}}, {}},
        // A closing colour tag closes a link: both carry the colour flag.
        {u"<a>w</color>", {{0, 3, kFormatColor}, {4, 8, kFormatColor | kFormatPop}}, {{0, 0}}},
        {u"<a href=\"x\">word</a>", {{0, 12, kFormatColor}, {16, 4, kFormatColor | kFormatPop}}, {{0, 19}}},
        {u"<a target=x>1</a> <a>2</a>",
         {{0, 12, kFormatColor},
          {13, 4, kFormatColor | kFormatPop},
          {18, 3, kFormatColor},
          {22, 4, kFormatColor | kFormatPop}},
         {{0, 16}, {18, 25}}},
        // The quad covers its tag; its closing record covers nothing.
        {u"<quad size=20 x=0.5 y=0 width=0.5 height=0.5>",
         {{0, 45, kFormatImage | kFormatSize}, {0, 0, kFormatImage | kFormatSize | kFormatPop}},
         {}},
        // A quad whose ">" is missing takes the rest of the text and no more.
        {u"ab<quad size=20",
         {{2, 13, kFormatImage | kFormatSize}, {2, 0, kFormatImage | kFormatSize | kFormatPop}},
         {}},
        {u"<quad material=1 color=red",
         {{0, 26, kFormatImage | kFormatMaterial | kFormatColor},
          {0, 0, kFormatImage | kFormatMaterial | kFormatColor | kFormatPop}},
         {}},
        // Plain text: no tag name, a name followed by something else, the end of the text.
        {u"<1>", {}, {}},
        {u"<b >x", {}, {}},
        {u"<bold>", {}, {}},
        {u"a<b", {}, {}},
        {u"<", {}, {}},
        {u"", {}, {}},
        // Characters outside ASCII are never tag letters (U+0142 is not a 'b').
        {u"<\u0142>x</\u0142>", {}, {}},
        {u"<\uff42>x</\uff42>", {}, {}},
        // Markup that does not nest leaves the whole text plain.
        {u"<b>bold", {}, {}},
        {u"<b><i>x</b></i>", {}, {}},
        {u"</b>", {}, {}},
        {u"<x>", {}, {}},
        {u"<size=20>never closed", {}, {}},
        {u"<a href", {}, {}},
        {u"<quad size=20></quad>", {}, {}},
    };
    for (const MarkupCase& c : cases)
    {
        std::u16string_view text(c.text);
        SCOPED_TRACE(testing::Message() << "text of " << text.size() << " characters, case " << (&c - cases));
        // The lists start with stale entries, so a parse that appended instead of clearing would
        // fail, even for the plain texts that must leave both empty.
        std::vector<TextFormatChange> changes(3);
        std::vector<TextLinkRange> links(2);
        ParseRichText(text, changes, links);
        // Asserted, not just expected: the loop indexes the case's records by the parsed size, and
        // a longer result would read past their end. A failure here ends the test, so later cases
        // do not run.
        ASSERT_EQ(c.records.size(), changes.size());
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ(c.records[i].start, changes[i].startPosition) << "record " << i;
            EXPECT_EQ(c.records[i].skip, changes[i].skipCharacters) << "record " << i;
            EXPECT_EQ(c.records[i].flags, changes[i].flags) << "record " << i;
        }
        ASSERT_EQ(c.links.size(), links.size());
        for (size_t i = 0; i < links.size(); ++i)
        {
            EXPECT_EQ(c.links[i].start, links[i].start);
            EXPECT_EQ(c.links[i].end, links[i].end);
        }
        ExpectMarkupWellFormed(text, changes, links);
    }
}

TEST(RichText, ValuesAreReadAsColoursNumbersAndCoordinates)
{
    // The values expected in the first record. A field that the tag does not set, or sets to
    // something unreadable, must show its default: white, 0, 0 and the unit rectangle.
    struct MarkupValueCase
    {
        const char16_t* text;
        ColorRGBA32 color;
        int32_t size;
        int32_t material;
        Rectf rect;
    } cases[] = {
        {u"<color=red>r</color>", kMarkupRed, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<COLOR=#f00>r</color>", kMarkupRed, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<color='#FF0000FF'>r</color>", kMarkupRed, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<color=\"#ff000080\">r</color>", ColorRGBA32(255, 0, 0, 128), 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<color=reddish>r</color>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<color=>r</color>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        // U+0172 narrowed to its low byte would have read as 'r'.
        {u"<color=\u0172ed>r</color>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<a>w</a>", kMarkupBlue, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<size= 20>s</size>", kMarkupWhite, 20, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<size=abc>s</size>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<size=-3>s</size>", kMarkupWhite, -3, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<material=7>m</material>", kMarkupWhite, 0, 7, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<quad size=20 x=0.5 y=0 width=0.5 height=0.5>", kMarkupWhite, 20, 0,
         Rectf(RectT<float>(0.5f, 0, 0.5f, 0.5f))},
        {u"<quad color=#00f width=+.25 HEIGHT=2e-1>", kMarkupBlue, 0, 0, Rectf(RectT<float>(0, 0, 0.25f, 0.2f))},
        // Unreadable or non-finite coordinates keep their defaults.
        {u"<quad x=abc y=nan width=inf height=-inf>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<quad b=1 i=2 a=3 quad=4 x=0.75>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0.75f, 0, 1, 1))},
        // A rectangle without area keeps the whole default rectangle.
        {u"<quad x=0.5 width=0>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<quad y=0.25 width=0.5 height=-2>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1, 1))},
        {u"<quad width=1e-30 height=1e-30>", kMarkupWhite, 0, 0, Rectf(RectT<float>(0, 0, 1e-30f, 1e-30f))},
    };
    for (const MarkupValueCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::vector<TextFormatChange> changes;
        std::vector<TextLinkRange> links;
        ParseRichText(c.text, changes, links);
        // Needed before front(), which is undefined on an empty list. One record is enough here,
        // since the opening record comes first.
        ASSERT_GE(changes.size(), 1u);
        const TextFormatChange& first = changes.front();
        EXPECT_TRUE(first.color == c.color) << int(first.color.r) << "," << int(first.color.g) << ","
                                            << int(first.color.b) << "," << int(first.color.a);
        EXPECT_EQ(c.size, first.size);
        EXPECT_EQ(c.material, first.material);
        // These compare within four units in the last place, a tolerance relative to the value, so
        // the 1e-30 sides of the smallest quad still differ clearly from 0 and from the default 1.
        EXPECT_FLOAT_EQ(c.rect.x, first.imageRect.x);
        EXPECT_FLOAT_EQ(c.rect.y, first.imageRect.y);
        EXPECT_FLOAT_EQ(c.rect.width, first.imageRect.width);
        EXPECT_FLOAT_EQ(c.rect.height, first.imageRect.height);
    }
}

TEST(RichText, ValidationComparesWholeFlagWords)
{
    auto record = [](int32_t flags)
    {
        TextFormatChange c;
        c.flags = flags;
        return c;
    };
    // Records behave like brackets. Bold, italic, bold | pop is refused because italic is the last
    // one open. Image | size is 40 and needs 40 | 0x8000 to close, so image | pop does not match
    // although it shares a bit. A pop with nothing open and a record left open at the end fail
    // too, while an empty list passes.
    struct MarkupValidationCase
    {
        std::vector<int32_t> flags;
        bool valid;
    } cases[] = {
        {{}, true},
        {{kFormatBold, kFormatBold | kFormatPop}, true},
        {{kFormatBold, kFormatItalic, kFormatItalic | kFormatPop, kFormatBold | kFormatPop}, true},
        {{kFormatBold, kFormatItalic, kFormatBold | kFormatPop, kFormatItalic | kFormatPop}, false},
        {{kFormatImage | kFormatSize, kFormatImage | kFormatSize | kFormatPop}, true},
        {{kFormatImage | kFormatSize, kFormatImage | kFormatPop}, false},
        {{kFormatPop}, false},
        {{kFormatBold}, false},
    };
    for (const MarkupValidationCase& c : cases)
    {
        std::vector<TextFormatChange> changes;
        for (int32_t f : c.flags)
            changes.push_back(record(f));
        EXPECT_EQ(c.valid, ValidateFormatChanges(changes)) << "case " << (&c - cases);
    }
}
