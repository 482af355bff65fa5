// The geometry a style's text field draws around its text: the font size text is laid out at,
// the cursor bar at the right edge, and the composition underline over several lines.
#include "Modules/IMGUI/GUIStyleDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace gui_style_draw_tests
{
    void ExpectDrawnRect(const Rectf& r, float x, float y, float w, float h)
    {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
    }

    TEST(GUIStyleDraw, TextIsLaidOutAtTheStylesSizeElseTheFontsOwnEvenZero)
    {
        struct Case
        {
            int32_t style;
            bool hasFont;
            int32_t font;
            int32_t expected;
        };
        const Case cases[] = {{12, true, 20, 12}, {0, true, 20, 20}, {0, true, 0, 0},
                              {-3, true, 0, 0},   {0, false, 0, 16}, {14, false, 0, 14}};
        for (const Case& c : cases)
            EXPECT_EQ(GUIStyleDraw::EffectiveFontSize(c.style, c.hasFont, c.font), c.expected)
                << c.style << " " << c.hasFont << " " << c.font;
    }

    TEST(GUIStyleDraw, OnlyACursorAtTheEndOfTheTextStepsInsideTheRightEdge)
    {
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(100, 20), 14, 100, true), 99, 20, 1, 14);
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(104, 20), 14, 100, true), 103, 20, 1, 14);
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(100, 20), 14, 100, false), 100, 20, 1, 14);
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(99.5f, 20), 14, 100, true), 99.5f, 20, 1, 14);
    }

    TEST(GUIStyleDraw, TheCompositionUnderlineRunsEachLineToTheEdgeAndTheNextFromItsStart)
    {
        // Content from x 10 to 110; lines 20 high (thickness 1, bottom at 19 below each top).
        const Rectf content(10, 0, 100, 200);
        const std::vector<Rectf> one =
            GUIStyleDraw::CompositionUnderline(Vector2f(30, 40), Vector2f(70, 40), 20, content);
        ASSERT_EQ(one.size(), 1u);
        ExpectDrawnRect(one[0], 30, 58, 40, 1);

        const std::vector<Rectf> three =
            GUIStyleDraw::CompositionUnderline(Vector2f(60, 40), Vector2f(35, 80), 20, content);
        ASSERT_EQ(three.size(), 3u);
        ExpectDrawnRect(three[0], 60, 58, 51, 1);
        ExpectDrawnRect(three[1], 10, 78, 101, 1);
        ExpectDrawnRect(three[2], 10, 98, 25, 1);

        // A fractional line height steps by its ceiling; a tall one thickens the line.
        const std::vector<Rectf> tall =
            GUIStyleDraw::CompositionUnderline(Vector2f(20, 0), Vector2f(40, 51), 50.5f, content);
        ASSERT_EQ(tall.size(), 2u);
        ExpectDrawnRect(tall[1], 10, 51 + 0.95f * 50.5f - 0.03f * 50.5f, 30, 0.03f * 50.5f);
    }
} // namespace gui_style_draw_tests
