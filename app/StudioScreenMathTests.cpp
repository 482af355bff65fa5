/*
 * Checks the studio's screen arithmetic against tables of worked cases: brush sizes and cursor
 * look, safe-area rectangles, camera size and trigger bits. A table's rows run through one loop
 * that names the row in a failure, so a new case is usually one more row. The tests share no
 * state, and the objects and outputs under test are made afresh for a row.
 */
#include "app/BrushSizes.h"
#include "app/SafeArea.h"

#include <gtest/gtest.h>

#include <string>

using namespace studio;

TEST(BrushSizesTest, RelativeSizesRunFromSixSeventhsToZero)
{
    // Entry i is (6 - i) / 7, so index 0 is the largest size and a higher index means a smaller
    // brush.
    const float expected[kBrushSizeCount] = {6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f, 0.0f};
    for (int32_t i = 0; i < kBrushSizeCount; ++i)
        EXPECT_NEAR(RelativeBrushSize(i), expected[i], 1e-6f) << i;
}

TEST(BrushSizesTest, CursorContrastsWithTheColourWell)
{
    struct Case
    {
        const char* name;
        float r, g, b;
        bool dark;
    };
    // Full red and full green have the same channel average, 1/3, yet opposite answers, so an
    // unweighted average can't satisfy this table.
    const Case cases[] = {
        {"white", 1, 1, 1, true},
        {"black", 0, 0, 0, false},
        {"yellow", 1, 0.85f, 0, true},
        {"pure blue", 0, 0, 1, false},
        {"pure red", 1, 0, 0, false},
        {"pure green", 0, 1, 0, true},
        {"mid grey", 0.5f, 0.5f, 0.5f, false},
        {"light grey", 0.75f, 0.75f, 0.75f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorIsDarkOn(c.r, c.g, c.b), c.dark) << c.name;
}

TEST(BrushSizesTest, KeysStepAndClampAtTheEnds)
{
    // The widths fall with the index, so '[' raises the index and ']' lowers it. In the first row
    // six steps go from 0 to 6 and the seventh is held there.
    const std::array<float, kBrushSizeCount> widths = {0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    struct Case
    {
        const char* name;
        int32_t start;
        const char* keys; // ']' larger, '[' smaller, digits: Select(that index)
        int32_t index;
    };
    const Case cases[] = {
        {"seven smaller from 0 reach 6 and stay", 0, "[[[[[[[", 6},
        {"larger at 0 keeps 0", 0, "]", 0},
        {"there and back", 3, "[[]]", 3},
        {"a selection outside the sizes changes nothing", 2, "9", 2},
        {"select then step", 0, "5]", 4},
        {"a start outside the sizes is the largest", 12, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BrushSizes sizes(widths, c.start);
        for (const char* k = c.keys; *k; ++k)
        {
            if (*k == '[')
                sizes.Smaller();
            else if (*k == ']')
                sizes.Larger();
            else
                sizes.Select(*k - '0');
        }
        EXPECT_EQ(sizes.index(), c.index);
        EXPECT_FLOAT_EQ(sizes.width(), widths[size_t(c.index)]);
    }
    BrushSizes smallest(widths, 6);
    // Both results fit relative size times the argument plus 0.01: 0 x 2 + 0.01 at index 6, and
    // 6/7 x 7 + 0.01 = 6.01 at index 0. The widths passed in play no part.
    EXPECT_FLOAT_EQ(smallest.CursorScale(2.0f), 0.01f);
    BrushSizes largest(widths, 0);
    EXPECT_NEAR(largest.CursorScale(7.0f), 6.01f, 1e-5f);
}

TEST(SafeAreaTest, ViewportsAndAnchorsFollowTheSafeArea)
{
    struct Case
    {
        const char* name;
        PixelRect safe;
        float w, h;
        bool ok;
        float minX, minY, maxX, maxY;
    };
    // A safe rectangle is x, y, width, height in pixels, and the anchors are its edges over the
    // screen size. For the notch, 34 / 2436 = 0.01396 and (34 + 2244) / 2436 = 0.93514.
    const Case cases[] = {
        {"the whole screen", {0, 0, 1125, 2436}, 1125, 2436, true, 0, 0, 1, 1},
        {"a notch and a home indicator", {0, 34, 1125, 2244}, 1125, 2436, true, 0, 0.01396f, 1, 0.93514f},
        {"side insets", {44, 0, 2348, 1125}, 2436, 1125, true, 0.01806f, 0, 0.98194f, 1},
        {"a screen of no size", {0, 0, 0, 0}, 0, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // -1 lies outside the expected 0 to 1, so an output left unwritten fails the checks below.
        float minX = -1, minY = -1, maxX = -1, maxY = -1;
        EXPECT_EQ(PanelSafeAnchors(c.safe, c.w, c.h, minX, minY, maxX, maxY), c.ok);
        NormalRect view;
        EXPECT_EQ(CameraSafeRect(c.safe, c.w, c.h, NormalRect{}, view), c.ok);
        if (!c.ok)
            continue;
        EXPECT_NEAR(minX, c.minX, 1e-5f);
        EXPECT_NEAR(minY, c.minY, 1e-5f);
        EXPECT_NEAR(maxX, c.maxX, 1e-5f);
        EXPECT_NEAR(maxY, c.maxY, 1e-5f);
        // With the full base the viewport is the same rectangle.
        EXPECT_NEAR(view.x, c.minX, 1e-5f);
        EXPECT_NEAR(view.y, c.minY, 1e-5f);
        EXPECT_NEAR(view.x + view.width, c.maxX, 1e-5f);
        EXPECT_NEAR(view.y + view.height, c.maxY, 1e-5f);
    }
}

TEST(SafeAreaTest, CameraSizeFollowsTheUiScale)
{
    struct Case
    {
        const char* name;
        float screenHeight, uiScale;
        bool ok;
        float size;
    };
    // A 1920 x 1080 reference kept whole on the screen: the UI's scale is the smaller of the
    // two ratios.
    const Case cases[] = {
        {"the reference screen", 1080, 1, true, 5.4f},
        {"16:9 at twice the pixels", 2160, 2, true, 5.4f},
        {"4:3, narrower than the reference", 3072, 4096.0f / 1920, true, 7.2f},
        {"a screen of no height", 0, 1, false, 0},
        {"a UI of no scale", 1080, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float size = -1;
        // The expected size is 5.4 x screenHeight / (1080 x uiScale). For 4:3 the width sets the
        // scale, 4096 / 1920 = 2.133, so the size is 5.4 x 3072 / 2304 = 7.2.
        EXPECT_EQ(CameraSizeForUiScale(5.4f, c.screenHeight, 1080, c.uiScale, size), c.ok);
        if (c.ok)
        {
            EXPECT_NEAR(size, c.size, 1e-4f);
        }
    }
}

TEST(SafeAreaTest, TriggersShareBits)
{
    // 6 is 4 + 2, so it holds triggers 2 and 4 but not 8. The last check rules out a comparison by
    // order: 2 is above 1 yet shares no bit with it.
    EXPECT_FALSE(HasTrigger(0, 2));
    EXPECT_TRUE(HasTrigger(6, 2));
    EXPECT_TRUE(HasTrigger(6, 4));
    EXPECT_FALSE(HasTrigger(6, 8));
    EXPECT_FALSE(HasTrigger(2, 1));
}
