/*
 * Checks the viewer's layout arithmetic against worked numbers and drives CircleGesture with
 * synthetic strokes. Circle makes the points, Touch and Mouse wrap each one into a frame, and
 * FeedAll plays the frames in order on a 480 x 320 screen. A gesture object carries points and
 * count from one call to the next, so the order of the feeds within a test matters.
 */
#include "app/auxiliary/logviewer/ViewerLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace viewer_layout_tests
{
    using auxiliary::CircleGesture;
    using auxiliary::PointerFrame;
    using auxiliary::ViewerPoint;

    TEST(ViewerLayout, AreasOfA1024By768ScreenAtUnit32)
    {
        const auxiliary::ViewerAreas a = auxiliary::ComputeViewerAreas(1024, 768, 32);
        struct Band
        {
            const char* name;
            auxiliary::ViewerRect rect;
            float top, bottom;
        };
        // The bands overlap on purpose of the layout: the graph strip covers the stack panel's
        // span and the status bar's, and the graph's bottom row is the last unit of the stack
        // panel's span.
        const Band bands[] = {
            {"toolbar", a.toolbar, 0, 64},           {"list", a.list, 64, 576},
            {"stack panel", a.stackPanel, 576, 736}, {"status bar", a.statusBar, 736, 768},
            {"graph strip", a.graphStrip, 576, 768}, {"graph bottom row", a.graphBottomRow, 704, 736}};
        for (const Band& band : bands)
        {
            EXPECT_FLOAT_EQ(band.rect.y, band.top) << band.name;
            EXPECT_FLOAT_EQ(band.rect.y + band.rect.height, band.bottom) << band.name;
            EXPECT_FLOAT_EQ(band.rect.width, 1024) << band.name;
        }
        EXPECT_EQ(auxiliary::ListRowsInView(768, 32), 18);
    }

    TEST(ViewerLayout, FontAndPaddingFollowTheUnitSize)
    {
        struct Case
        {
            float unit;
            int32_t font, padding;
        };
        // Unit 64 tells truncation from rounding: a fifth of it is 12.8 and the padding must be
        // 12.
        for (const Case c : {Case{16, 8, 3}, Case{32, 16, 6}, Case{40, 20, 8}, Case{64, 32, 12}})
        {
            const auxiliary::ViewerStyleMetrics m = auxiliary::StyleMetricsFor(c.unit);
            EXPECT_EQ(m.fontSize, c.font) << c.unit;
            EXPECT_EQ(m.paddingX, c.padding) << c.unit;
            EXPECT_EQ(m.paddingY, c.padding) << c.unit;
        }
    }

    // A stroke of `steps` points on a circle of `radius` around (cx, cy), as single-touch moves.
    std::vector<ViewerPoint> Circle(float cx, float cy, float radius, int steps, float turns = 1.0f)
    {
        std::vector<ViewerPoint> out;
        // Including i == steps makes a full turn end on its start point, so 24 steps give 25
        // points.
        for (int i = 0; i <= steps; ++i)
        {
            const float angle = 6.2831853f * turns * static_cast<float>(i) / static_cast<float>(steps);
            out.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
        }
        return out;
    }

    PointerFrame Touch(ViewerPoint p, PointerFrame::Phase phase = PointerFrame::Phase::Moved, int32_t touches = 1)
    {
        PointerFrame f;
        f.touchPlatform = true;
        f.touchCount = touches;
        f.phase = phase;
        f.position = p;
        return f;
    }

    PointerFrame Mouse(ViewerPoint p, bool held, bool released = false)
    {
        PointerFrame f;
        f.mouseHeld = held;
        f.mouseReleased = released;
        f.position = p;
        return f;
    }

    // Feeds every point; the frame index at which the gesture reported, or -1.
    int FeedAll(CircleGesture& g, const std::vector<PointerFrame>& frames)
    {
        // Stops at the first report, so the frames after it are not fed and the gesture keeps the
        // state of that moment.
        for (size_t i = 0; i < frames.size(); ++i)
            if (g.Feed(frames[i], 480, 320))
                return static_cast<int>(i);
        return -1;
    }

    TEST(ViewerGesture, OpeningStrokesAndStrokesThatDoNotCount)
    {
        // A 480 x 320 screen: the path must pass 200 pixels and end within 100 of its start.
        struct Case
        {
            const char* name;
            std::vector<PointerFrame> frames;
            bool opens;
        };
        std::vector<PointerFrame> touchCircle, mouseCircle, twoFingers, small, backAndForth, arc;
        // Neighbouring points lie about 21 pixels apart, well past the 10-pixel filter. With 21
        // points stored the sums cover 19 steps, about 397 pixels of path with the ends 97 apart,
        // so the gesture reports before the circle is fully drawn.
        for (ViewerPoint p : Circle(240, 160, 80, 24))
        {
            touchCircle.push_back(Touch(p));
            mouseCircle.push_back(Mouse(p, true));
            twoFingers.push_back(Touch(p, PointerFrame::Phase::Moved, 2));
        }
        // Points 6.5 pixels apart pass the filter every second time, and the whole path comes to
        // about 155 pixels, short of 200.
        for (ViewerPoint p : Circle(240, 160, 25, 24))
            small.push_back(Touch(p));
        // Each step reverses the one before, so the stroke is thrown away as soon as ten points
        // are stored.
        for (int i = 0; i < 24; ++i)
            backAndForth.push_back(Touch({i % 2 ? 300.0f : 200.0f, 160.0f}));
        // Half a circle: long enough, but its ends lie 160 pixels apart.
        for (ViewerPoint p : Circle(240, 160, 80, 24, 0.5f))
            arc.push_back(Touch(p));
        const Case cases[] = {{"one finger", touchCircle, true},       {"mouse", mouseCircle, true},
                              {"two fingers", twoFingers, false},      {"small circle", small, false},
                              {"back and forth", backAndForth, false}, {"half circle", arc, false}};
        for (const Case& c : cases)
        {
            CircleGesture g;
            EXPECT_EQ(FeedAll(g, c.frames) >= 0, c.opens) << c.name;
        }
    }

    TEST(ViewerGesture, TwoCirclesMustBeOneStroke)
    {
        std::vector<PointerFrame> first, second;
        for (ViewerPoint p : Circle(240, 160, 80, 24))
        {
            first.push_back(Mouse(p, true));
            second.push_back(Mouse(p, true));
        }
        CircleGesture released;
        released.circlesToOpen = 2;
        EXPECT_EQ(FeedAll(released, first), -1);
        EXPECT_EQ(released.CircleCount(), 1);
        // The release zeroes the count, so the second circle only brings it back to one.
        released.Feed(Mouse({0, 0}, false, true), 480, 320);
        EXPECT_EQ(released.CircleCount(), 0);
        EXPECT_EQ(FeedAll(released, second), -1);

        CircleGesture continued;
        continued.circlesToOpen = 2;
        std::vector<PointerFrame> both = first;
        // The second circle begins on the point where the first ended; the filter drops that
        // repeat and the stroke runs on without a turn back.
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_GE(FeedAll(continued, both), 0);

        // Lifting the finger keeps the count for that frame; a frame without one touch zeroes it.
        CircleGesture lifted;
        lifted.circlesToOpen = 2;
        std::vector<PointerFrame> touches;
        for (ViewerPoint p : Circle(240, 160, 80, 24))
            touches.push_back(Touch(p));
        EXPECT_EQ(FeedAll(lifted, touches), -1);
        lifted.Feed(Touch({0, 0}, PointerFrame::Phase::Ended), 480, 320);
        EXPECT_EQ(lifted.CircleCount(), 1);
        // Feed looks at the number of touches before the phase, so zero touches reset the count
        // even with the phase at Ended.
        lifted.Feed(Touch({0, 0}, PointerFrame::Phase::Ended, 0), 480, 320);
        EXPECT_EQ(lifted.CircleCount(), 0);
    }
} // namespace viewer_layout_tests
