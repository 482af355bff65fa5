// The geometry a style's text field draws around its text: the font size text is laid out at,
// the cursor bar at the right edge, and the composition underline over several lines.
#include "Modules/IMGUI/GUIStyleDraw.h"

#include "Modules/IMGUI/GUIState.h"
#include "Modules/TextRendering/Public/FontAssetTestFixture.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace gui_style_draw_tests
{
    // The list is built on first use and lives for the whole run, so a test must empty it before
    // capturing.
    std::vector<std::string>& DrawTestLog()
    {
        static std::vector<std::string> s_Log;
        return s_Log;
    }
    // The callback's parameters have no room for a test's own context, so it reaches the list
    // through the shared accessor.
    void CaptureDrawTestLog(const LogEntry& entry, LogType, bool)
    {
        DrawTestLog().emplace_back(entry.message);
    }

    void ExpectDrawnRect(const Rectf& r, float x, float y, float w, float h)
    {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
    }

    // A style size counts only above 0, so -3 behaves like 0. With a font, its own size is passed
    // on even when that is 0; the 16 is used only when there is no font.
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
        // A bar at the edge (100) moves to 99, and one beyond it (104) moves to 103: the step is
        // one unit, not a clamp to the edge. At 99.5 the bar starts left of the edge and stays,
        // although it reaches 100.5.
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(100, 20), 14, 100, true), 99, 20, 1, 14);
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(104, 20), 14, 100, true), 103, 20, 1, 14);
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(100, 20), 14, 100, false), 100, 20, 1, 14);
        ExpectDrawnRect(GUIStyleDraw::CursorBar(Vector2f(99.5f, 20), 14, 100, true), 99.5f, 20, 1, 14);
    }

    TEST(GUIStyleDraw, TheCompositionUnderlineRunsEachLineToTheEdgeAndTheNextFromItsStart)
    {
        // Content from x 10 to 110; lines 20 high (thickness 1, bottom at 19 below each top).
        const Rectf content(10, 0, 100, 200);
        // Equal y values mean a single line: width 70 - 30 = 40, thickness max(0.6, 1) = 1, bottom
        // at 40 + 19 = 59 and so top at 58.
        const std::vector<Rectf> one =
            GUIStyleDraw::CompositionUnderline(Vector2f(30, 40), Vector2f(70, 40), 20, content);
        ASSERT_EQ(one.size(), 1u);
        ExpectDrawnRect(one[0], 30, 58, 40, 1);

        // From y 40 to 80 in steps of 20 there are three lines. The first runs from 60 to 111 (110
        // + 1), the middle one from 10 to 111, and the last from 10 to b's x of 35.
        const std::vector<Rectf> three =
            GUIStyleDraw::CompositionUnderline(Vector2f(60, 40), Vector2f(35, 80), 20, content);
        ASSERT_EQ(three.size(), 3u);
        ExpectDrawnRect(three[0], 60, 58, 51, 1);
        ExpectDrawnRect(three[1], 10, 78, 101, 1);
        ExpectDrawnRect(three[2], 10, 98, 25, 1);

        // A fractional line height steps by its ceiling; a tall one thickens the line.
        const std::vector<Rectf> tall =
            GUIStyleDraw::CompositionUnderline(Vector2f(20, 0), Vector2f(40, 51), 50.5f, content);
        // The step is ceil(50.5) = 51, which puts b on the second line, and the thickness is 0.03
        // x 50.5 = 1.515. The size is asserted first because the next line indexes the second
        // piece.
        ASSERT_EQ(tall.size(), 2u);
        ExpectDrawnRect(tall[1], 10, 51 + 0.95f * 50.5f - 0.03f * 50.5f, 30, 0.03f * 50.5f);
    }

    TEST(GUIStyleDraw, EveryLookUpThatFindsNoFontAtAllSaysSo)
    {
        GUIStyle style;
        if (GUIStyleDraw::CurrentFont(style) != nullptr)
            GTEST_SKIP() << "this binary has a built-in default font";
        // The skip check above is a font look-up too, so the log is emptied and the callback
        // registered only after it; otherwise its message could be counted.
        DrawTestLog().clear();
        RegisterLogCallback(&CaptureDrawTestLog);
        EXPECT_EQ(GUIStyleDraw::GetLineHeight(style), 0.0f);
        EXPECT_EQ(GUIStyleDraw::GetLineHeight(style), 0.0f);
        UnregisterLogCallback(&CaptureDrawTestLog);
        size_t said = 0;
        for (const std::string& m : DrawTestLog())
            said += m == "Couldn't load default font or font material!" ? 1 : 0;
        // Two calls must give two messages: a failed look-up is neither remembered nor reported
        // just once.
        EXPECT_EQ(said, 2u);
    }

    // Measures against a real font: which layout each one asks the generator cache for.
    class GUIStyleMeasureTest : public font_tests::FontAssetTest
    {
      protected:
        void SetUp() override
        {
            FontAssetTest::SetUp();
            m_Time.emplace();
            m_Font = NewDynamicFont(16);
            m_Style.m_Font = m_Font->GetInstanceID();
            // Red differs from the white that the min and max widths are laid out in, so the
            // colour in a cached layout tells which one a measure used.
            m_Style.m_Normal.m_TextColor = ColorRGBAf(1, 0, 0, 1);
            CreateGUIStates();
        }
        // Undoes SetUp in reverse. The cached layouts were made with the fixture's font, so they
        // are dropped before the base class is torn down, which also gives the next test an empty
        // cache.
        void TearDown() override
        {
            DestroyGUIStates();
            TextMeshGenerator::DeleteAll();
            m_Time.reset();
            FontAssetTest::TearDown();
        }
        // Whether the cache already holds the unwrapped layout of `text` in `color` at `scale`.
        bool Cached(const std::u16string& text, ColorRGBA32 color, float scale, float wrap = 0.0f)
        {
            // A miss makes Get add an entry, so an unchanged count means a hit. The probe itself
            // fills the cache: asking again for a layout that was missing returns true.
            const size_t before = TextMeshGenerator::CachedCount();
            TextMeshGenerator::Get(text, m_Font->GetImpl(), 0, 0, true, true, color, 16, 0, 5, wrap, 16.0f, 1.0f,
                                   scale);
            return TextMeshGenerator::CachedCount() == before;
        }

        // Optional, so that the time manager starts in SetUp and ends in TearDown instead of
        // living as long as the fixture object.
        std::optional<ScopedTimeManager> m_Time;
        TextRendering::Font* m_Font = nullptr;
        GUIStyle m_Style;
    };

    TEST_F(GUIStyleMeasureTest, MeasuresLayTextOutInTheNormalColourAndMinMaxAtThePixelsPerPointAlone)
    {
        GUIState& state = GetGUIState();
        state.pixelsPerPoint = 1.0f;
        // With 1 pixel per point and a clip scale of 2, a measure that uses the clip scale asks
        // for scale 2 and one that ignores it asks for 1.
        state.clipState.scale = 2.0f;
        GUIContentData content;
        const ColorRGBA32 red(255, 0, 0, 255), white(255, 255, 255, 255);

        content.text = u"Size";
        GUIStyleDraw::CalcSize(m_Style, state, content);
        EXPECT_TRUE(Cached(content.text, red, 2.0f));

        // Each measure gets its own text, since an entry left by an earlier measure or probe would
        // otherwise satisfy the check.
        content.text = u"Height";
        GUIStyleDraw::CalcHeight(m_Style, state, content, 200.0f);
        EXPECT_TRUE(Cached(content.text, red, 2.0f));
        EXPECT_FALSE(Cached(content.text, white, 2.0f));

        content.text = u"Widths";
        // Starting at -1 shows that the outputs were really written, as they stay untouched when
        // no layout is possible.
        float minWidth = -1, maxWidth = -1;
        GUIStyleDraw::CalcMinMaxWidth(m_Style, state, content, minWidth, maxWidth);
        EXPECT_TRUE(Cached(content.text, white, 1.0f));
        EXPECT_FALSE(Cached(content.text, white, 2.0f));
        EXPECT_GT(maxWidth, 0.0f);
        EXPECT_FLOAT_EQ(minWidth, maxWidth);
    }
} // namespace gui_style_draw_tests
