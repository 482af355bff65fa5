// The stroke letters: each character's strokes in its own cell, in pairs, and nothing for a
// character without strokes.
#include "platform/kits/LineText.h"

#include <gtest/gtest.h>

namespace
{
    using kits::lines::LinePoint2;
    using kits::lines::StrokeText;

    TEST(LineText, EachCharacterDrawsItsStrokesInItsOwnCell)
    {
        // "T": the bar across the top row, then the stem down the middle column, in a cell of 10
        // whose top-left corner is (100, 50).
        const std::vector<LinePoint2> t = StrokeText("T", 100, 50, 10);
        ASSERT_EQ(t.size(), 4u);
        const float expected[4][2] = {{102, 49}, {108, 49}, {105, 49}, {105, 41}};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(t[i].x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(t[i].y, expected[i][1]) << i;
        }
        // The second character's cell starts a size to the right; case does not matter.
        const std::vector<LinePoint2> two = StrokeText("lL", 0, 0, 20);
        ASSERT_EQ(two.size(), 8u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(two[i + 4].x, two[i].x + 20) << i;
            EXPECT_FLOAT_EQ(two[i + 4].y, two[i].y) << i;
        }
    }

    TEST(LineText, CharactersWithoutStrokesLeaveTheirCellsEmpty)
    {
        struct Case
        {
            const char* text;
            size_t points;
        };
        // O is one closed polyline of four strokes, H three strokes, the space and an unknown
        // character none; a character after them still takes its own cell.
        const Case cases[] = {{"", 0}, {" ", 0}, {"#", 0}, {"O", 8}, {"H", 6}, {" H", 6}, {"\xC3\xA9", 0}};
        for (const Case& c : cases)
            EXPECT_EQ(StrokeText(c.text, 0, 0, 10).size(), c.points) << c.text;
        EXPECT_FLOAT_EQ(StrokeText(" H", 0, 0, 10)[0].x, 12);
    }
} // namespace
