#include "Modules/IMGUI/GUIStyleLayout.h"

#include <gtest/gtest.h>

namespace
{
    using GUIS = GUIStyleStateIndex;

    // A style whose states listed in `withBackground` have a background.
    GUIStyle GUIStyleWithBackgrounds(std::initializer_list<GUIS> withBackground)
    {
        GUIStyle style;
        // IDs count up from 100, so even a style with all eight states ends at 107, well under the
        // 900 limit of TestBackgroundResolves.
        int32_t texture = 100;
        // GetStyleState returns a const reference; casting that away is valid because the style
        // here is a non-const local.
        for (GUIS s : withBackground)
            const_cast<GUIStyleState&>(GetStyleState(style, s)).m_Background = texture++;
        return style;
    }

    // Test backgrounds are made-up IDs; those from 900 on stand for destroyed textures.
    bool TestBackgroundResolves(int32_t id)
    {
        // Zero passes this test too, so it cannot by itself tell that a state has no background.
        return id < 900;
    }

    // The EXPECT checks do not stop the test, so one failure still reports the other three fields.
    void ExpectLayoutRect(const Rectf& r, float x, float y, float w, float h)
    {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
    }
} // namespace

TEST(GUIStyleLayout, TheShownStateFollowsInteractionAndBackgrounds)
{
    const GUIStyle all = GUIStyleWithBackgrounds({GUIS::kNormal, GUIS::kHover, GUIS::kActive, GUIS::kFocused,
                                                  GUIS::kOnNormal, GUIS::kOnHover, GUIS::kOnActive, GUIS::kOnFocused});
    const GUIStyle noHover = GUIStyleWithBackgrounds({GUIS::kNormal, GUIS::kActive, GUIS::kOnNormal});
    const GUIStyle hoverOnly = GUIStyleWithBackgrounds({GUIS::kNormal, GUIS::kHover, GUIS::kOnHover});
    const GUIStyle plainNormalOnly = GUIStyleWithBackgrounds({GUIS::kNormal, GUIS::kOnHover});
    GUIStyle destroyedHover = GUIStyleWithBackgrounds({GUIS::kNormal, GUIS::kHover, GUIS::kOnNormal});
    // Both IDs lie above the limit and count as gone, while the normal state keeps its resolving
    // texture 100.
    destroyedHover.m_Hover.m_Background = 901;
    destroyedHover.m_OnNormal.m_Background = 902;
    struct Case
    {
        const char* name;
        const GUIStyle* style;
        GUIStateQuery query; // isHover, isActive, on, hasKeyboardFocus, guiEnabled
        GUIS expected;
    };
    // Query values follow field order, so the third is the on flag and the fourth keyboard focus.
    // The rows fix the precedence: held needs hover as well as active, and beats focus. An on
    // style without a usable on-normal drops to plain normal even when it has an on-hover
    // background.
    const Case cases[] = {
        {"idle", &all, {false, false, false, false, true}, GUIS::kNormal},
        {"hovered", &all, {true, false, false, false, true}, GUIS::kHover},
        {"held", &all, {true, true, false, false, true}, GUIS::kActive},
        {"held without hover shows normal", &all, {false, true, false, false, true}, GUIS::kNormal},
        {"focused", &all, {false, false, false, true, true}, GUIS::kFocused},
        {"focused and held", &all, {true, true, false, true, true}, GUIS::kActive},
        {"on and hovered", &all, {true, false, true, false, true}, GUIS::kOnHover},
        {"on and focused", &all, {false, false, true, true, true}, GUIS::kOnFocused},
        {"hover without background", &noHover, {true, false, false, false, true}, GUIS::kNormal},
        {"focus falls back to hover even unhovered", &hoverOnly, {false, false, false, true, true}, GUIS::kHover},
        {"disabled plain group", &all, {true, true, false, true, false}, GUIS::kNormal},
        {"disabled on group", &all, {true, true, true, true, false}, GUIS::kOnNormal},
        {"disabled on group without on-normal", &plainNormalOnly, {true, false, true, false, false}, GUIS::kNormal},
        {"on group candidate without background", &noHover, {true, false, true, false, true}, GUIS::kOnNormal},
        {"nothing present", &hoverOnly, {false, false, true, false, true}, GUIS::kNormal},
        {"hover whose texture is gone", &destroyedHover, {true, false, false, false, true}, GUIS::kNormal},
        {"focus does not fall back to a hover whose texture is gone",
         &destroyedHover,
         {false, false, false, true, true},
         GUIS::kNormal},
        {"on-normal whose texture is gone", &destroyedHover, {false, false, true, false, true}, GUIS::kNormal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectStyleState(*c.style, c.query, TestBackgroundResolves), c.expected) << c.name;
}

TEST(GUIStyleLayout, AnchorFactorsCoverTheNineAlignments)
{
    // The column is the alignment modulo 3 and the row is the alignment divided by 3, each halved:
    // 5 is column 2, row 1, giving (1, 0.5).
    const Vector2f expected[9] = {Vector2f(0, 0),    Vector2f(0.5f, 0),    Vector2f(1, 0),
                                  Vector2f(0, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(1, 0.5f),
                                  Vector2f(0, 1),    Vector2f(0.5f, 1),    Vector2f(1, 1)};
    for (int32_t a = 0; a < 9; ++a)
    {
        EXPECT_FLOAT_EQ(GUIAnchorFactors(a).x, expected[a].x) << a;
        EXPECT_FLOAT_EQ(GUIAnchorFactors(a).y, expected[a].y) << a;
    }
    EXPECT_FLOAT_EQ(GUIAnchorFactors(9).x, 0);
    EXPECT_FLOAT_EQ(GUIAnchorFactors(-1).y, 0);
}

TEST(GUIStyleLayout, ImageAndTextArePlacedByPositionAndAlignment)
{
    // Spans x 10 to 110 and y 20 to 60.
    const Rectf r(10, 20, 100, 40);
    struct Case
    {
        const char* name;
        Vector2f image, text;
        GUIImagePosition position;
        int32_t alignment;
        Rectf imageRect, textRect;
        Vector2f contentSize;
    };
    // Centred text starts at 10 + (100 - 30) / 2 = 45 and 20 + (40 - 10) / 2 = 35. Beside an image
    // the text starts one unit after it, 10 + 16 + 1 = 27, but contentSize leaves that unit out:
    // 16 + 30 = 46. An 80 by 80 image is halved to fit the height of 40, and text 120 wide leaves
    // no room, so the image rectangle stays empty.
    const Case cases[] = {
        {"text only, upper left", {0, 0}, {30, 10}, GUIImagePosition::kTextOnly, 0, {}, {10, 20, 30, 10}, {30, 10}},
        {"text only, centred", {0, 0}, {30, 10}, GUIImagePosition::kTextOnly, 4, {}, {45, 35, 30, 10}, {30, 10}},
        {"text only, lower right", {0, 0}, {30, 10}, GUIImagePosition::kTextOnly, 8, {}, {80, 50, 30, 10}, {30, 10}},
        {"image left of text",
         {16, 16},
         {30, 10},
         GUIImagePosition::kImageLeft,
         0,
         {10, 20, 16, 16},
         {27, 23, 30, 10},
         {46, 16}},
        {"image left shrinks to the height",
         {80, 80},
         {10, 10},
         GUIImagePosition::kImageLeft,
         0,
         {10, 20, 40, 40},
         {51, 35, 10, 10},
         {50, 40}},
        {"image left with text wider than the rect vanishes",
         {16, 16},
         {120, 10},
         GUIImagePosition::kImageLeft,
         0,
         {},
         {10, 20, 120, 10},
         {120, 10}},
        {"image above text, centred",
         {16, 16},
         {30, 10},
         GUIImagePosition::kImageAbove,
         1,
         {52, 20, 16, 16},
         {45, 36, 30, 10},
         {30, 26}},
        {"image only never grows", {20, 10}, {30, 10}, GUIImagePosition::kImageOnly, 4, {50, 35, 20, 10}, {}, {20, 10}},
        {"image only shrinks", {200, 40}, {0, 0}, GUIImagePosition::kImageOnly, 0, {10, 20, 100, 20}, {}, {100, 20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The zero offset keeps the table to pure placement; the offset has its own check below.
        GUIContentLayout l = LayoutGUIContent(r, c.image, c.text, c.position, c.alignment, Vector2f(0, 0));
        ExpectLayoutRect(l.imageRect, c.imageRect.x, c.imageRect.y, c.imageRect.width, c.imageRect.height);
        ExpectLayoutRect(l.textRect, c.textRect.x, c.textRect.y, c.textRect.width, c.textRect.height);
        EXPECT_FLOAT_EQ(l.contentSize.x, c.contentSize.x);
        EXPECT_FLOAT_EQ(l.contentSize.y, c.contentSize.y);
    }

    // The offset is added after alignment: 10 + 3 = 13 and 20 - 2 = 18.
    GUIContentLayout shifted =
        LayoutGUIContent(r, Vector2f(0, 0), Vector2f(30, 10), GUIImagePosition::kTextOnly, 0, Vector2f(3, -2));
    ExpectLayoutRect(shifted.textRect, 13, 18, 30, 10);
}

TEST(GUIStyleLayout, TextAnchorPositionsByRow)
{
    const Rectf r(10, 20, 100, 40);
    // x is the anchor point itself, on the left edge, middle or right edge, because no text width
    // is passed. y is the top of the block: for height 10 the bottom row gives 60 - 10 = 50.
    const Vector2f expected[9] = {Vector2f(10, 20), Vector2f(60, 20), Vector2f(110, 20),
                                  Vector2f(10, 35), Vector2f(60, 35), Vector2f(110, 35),
                                  Vector2f(10, 50), Vector2f(60, 50), Vector2f(110, 50)};
    for (int32_t a = 0; a < 9; ++a)
    {
        Vector2f p = GUITextAnchorPosition(r, a, 10);
        EXPECT_FLOAT_EQ(p.x, expected[a].x) << a;
        EXPECT_FLOAT_EQ(p.y, expected[a].y) << a;
    }
    // An anchor outside 0..8 gives 0, not the rectangle's own x of 10.
    EXPECT_FLOAT_EQ(GUITextAnchorPosition(r, 9, 10).x, 0);
}
