#include "app/auxiliary/linedemos/smoothing/CurveSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace curve_smoothing_tests
{
    using namespace auxiliary;

    TEST(CurveSmoothing, EachGapGetsAsManySamplesAsItHoldsTheSpacing)
    {
        // A gap of L with spacing 5 is cut into floor(L / 5) equal parts (nothing below two).
        struct Case
        {
            float gap;
            size_t points;
        };
        for (const Case c : {Case{4.9f, 2}, Case{5, 2}, Case{9.9f, 2}, Case{10, 3}, Case{20, 5}, Case{24.9f, 5}})
        {
            const std::vector<CurvePoint> out = SmoothCurveThrough({{0, 0, 0}, {c.gap, 0, 0}}, CurveAxes::Two, 5);
            ASSERT_EQ(out.size(), c.points) << c.gap;
            // Two keys make a straight curve: the samples divide the gap evenly.
            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_NEAR(out[i].x, c.gap * float(i) / float(out.size() - 1), 1e-4) << c.gap << " " << i;
        }
    }

    TEST(CurveSmoothing, TheCurvePassesThroughEveryPointAndBendsSmoothlyBetween)
    {
        const std::vector<CurvePoint> stroke = {{0, 0, 0}, {20, 20, 0}, {40, 0, 0}};
        const std::vector<CurvePoint> out = SmoothCurveThrough(stroke, CurveAxes::Two, 5);
        // Each gap is 28.3 long: 5 parts, 4 samples in each.
        ASSERT_EQ(out.size(), 11u);
        for (size_t k = 0; k < stroke.size(); ++k)
        {
            EXPECT_FLOAT_EQ(out[5 * k].x, stroke[k].x) << k;
            EXPECT_FLOAT_EQ(out[5 * k].y, stroke[k].y) << k;
        }
        // Flat at the apex (its tangent smoothed between a rise and an equal fall): the samples
        // beside it lie above the straight segments, and the curve is mirrored about x = 20.
        EXPECT_GT(out[4].y, 16.0f);
        EXPECT_NEAR(out[4].y, out[6].y, 1e-4);
        EXPECT_NEAR(out[4].x + out[6].x, 40, 1e-4);
        for (const CurvePoint& p : out)
            EXPECT_EQ(p.z, 0);
    }

    TEST(CurveSmoothing, WorldPointsMeasureAndFollowDepthToo)
    {
        const std::vector<CurvePoint> deep = {{0, 0, 0}, {0, 0, 20}};
        EXPECT_EQ(SmoothCurveThrough(deep, CurveAxes::Three, 5).size(), 5u);
        const std::vector<CurvePoint> out = SmoothCurveThrough(deep, CurveAxes::Three, 5);
        EXPECT_NEAR(out[2].z, 10, 1e-4);
        // On the screen the same two points lie together: nothing between them, z left at 0.
        const std::vector<CurvePoint> flat = SmoothCurveThrough(deep, CurveAxes::Two, 5);
        ASSERT_EQ(flat.size(), 2u);
    }

    TEST(CurveSmoothing, FewPointsOrNoUsableSpacingLeaveThePointsAsTheyAre)
    {
        const std::vector<CurvePoint> two = {{0, 0, 0}, {100, 0, 0}};
        EXPECT_TRUE(SmoothCurveThrough({}, CurveAxes::Two, 5).empty());
        ASSERT_EQ(SmoothCurveThrough({{3, 4, 5}}, CurveAxes::Three, 5).size(), 1u);
        for (float spacing :
             {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            const std::vector<CurvePoint> out = SmoothCurveThrough(two, CurveAxes::Two, spacing);
            ASSERT_EQ(out.size(), 2u) << spacing;
            EXPECT_EQ(out[1].x, 100) << spacing;
        }
    }

    TEST(CurveSmoothing, AHugeGapStopsAtTheLinesLimitAndKeepsEveryPoint)
    {
        const std::vector<CurvePoint> far = {{0, 0, 0}, {1e7f, 0, 0}, {1e7f, 10, 0}, {1e7f, 20, 0}};
        const std::vector<CurvePoint> out = SmoothCurveThrough(far, CurveAxes::Two, 1);
        ASSERT_EQ(out.size(), kMaxSmoothedPoints);
        // The later points are all there, the last one at the end.
        EXPECT_FLOAT_EQ(out[out.size() - 3].y, 0);
        EXPECT_FLOAT_EQ(out[out.size() - 2].y, 10);
        EXPECT_FLOAT_EQ(out.back().y, 20);
        // A gap that is not finite gets no samples.
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_EQ(SmoothCurveThrough({{0, 0, 0}, {inf, 0, 0}}, CurveAxes::Two, 1).size(), 2u);
    }
} // namespace curve_smoothing_tests
