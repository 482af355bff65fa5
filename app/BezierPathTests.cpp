/*
 * Checks the path's control points, its samplers and the stroke and drip helpers against results
 * worked out by hand. Most tests walk a table of cases, building a new path or state for each row
 * and naming the row in the failure output. Sizes are asserted fatally before elements are
 * indexed, so a wrong count stops the test instead of reading past a list. Positions are mostly
 * compared with a small tolerance, and exactly where a value should be passed through unchanged.
 */
#include "app/BezierPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace studio;

namespace
{
    // Compares axis by axis within 1e-5, since the curve arithmetic rounds in single precision. A
    // failure is not fatal, so the remaining axes and points are still reported; `what` tells the
    // calls apart.
    void ExpectNear(Point3 a, Point3 b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
    }

    // Points with x = 0, 1, 2 and so on, and y alternating between 0 and 1. Neighbours are
    // distinct, and the two points around a middle one share their y, so the tangents there run
    // along x. A count of 0 gives an empty list.
    std::vector<Point3> Zigzag(int n)
    {
        std::vector<Point3> p;
        for (int i = 0; i < n; ++i)
            p.push_back({float(i), (i % 2) ? 1.0f : 0.0f, 0});
        return p;
    }
} // namespace

TEST(BezierPathTest, InterpolateGivesTwoHandlesPerPoint)
{
    BezierPath path;
    path.SetControlPoints(std::vector<Point3>(7)); // curveCount 2, kept by a refused interpolation
    path.Interpolate({}, 0.2f);
    EXPECT_TRUE(path.controlPoints().empty());
    EXPECT_EQ(path.curveCount(), 2);
    path.Interpolate({{1, 1, 0}}, 0.2f);
    EXPECT_TRUE(path.controlPoints().empty());
    EXPECT_EQ(path.curveCount(), 2);

    path.Interpolate({{0, 0, 0}, {10, 0, 0}}, 0.2f);
    // With a scale of 0.2 over a distance of 10, the handles sit 2 in from either end.
    const std::vector<Point3> two = {{0, 0, 0}, {2, 0, 0}, {8, 0, 0}, {10, 0, 0}};
    ASSERT_EQ(path.controlPoints().size(), two.size());
    for (size_t i = 0; i < two.size(); ++i)
        ExpectNear(path.controlPoints()[i], two[i], "two points");
    EXPECT_EQ(path.curveCount(), 1);

    // A middle point's handles run along its neighbours' chord, scaled by each side's length;
    // the point itself is not kept.
    path.Interpolate({{0, 0, 0}, {3, 4, 0}, {6, 0, 0}}, 0.5f);
    // The end handles lie half way to the middle point, at (1.5, 2) and (4.5, 2). The middle point
    // is 5 from both neighbours and its tangent is (1, 0), so its handles are 2.5 to either side
    // of x = 3.
    const std::vector<Point3> three = {{0, 0, 0}, {1.5f, 2, 0}, {0.5f, 4, 0}, {5.5f, 4, 0}, {4.5f, 2, 0}, {6, 0, 0}};
    ASSERT_EQ(path.controlPoints().size(), three.size());
    for (size_t i = 0; i < three.size(); ++i)
        ExpectNear(path.controlPoints()[i], three[i], "three points");
    // Six control points give 5 / 3 = 1, so the last two are not part of a whole curve.
    EXPECT_EQ(path.curveCount(), 1);

    // Neighbours at one place: the tangent is zero and both handles sit on the point.
    path.Interpolate({{1, 1, 0}, {4, 5, 0}, {1, 1, 0}}, 0.2f);
    ExpectNear(path.controlPoints()[2], {4, 5, 0}, "zero tangent in");
    ExpectNear(path.controlPoints()[3], {4, 5, 0}, "zero tangent out");
}

TEST(BezierPathTest, WindowSamplesStartAtTheFirstPointAndStopShortOfTheLast)
{
    struct Case
    {
        int points;
        size_t samples;
    };
    // Four points give 8 control points, hence 5 windows and 1 + 5 * 3 = 16 samples. Fewer than
    // two points give no control points and so no window.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 4}, {3, 10}, {4, 16}, {10, 52}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.points);
        const std::vector<Point3> p = Zigzag(c.points);
        BezierPath path;
        path.Interpolate(p, 0.2f);
        const std::vector<Point3> s = path.WindowSamples();
        ASSERT_EQ(s.size(), c.samples);
        // Also keeps p.front() from being called on the empty input of the first row.
        if (s.empty())
            continue;
        ExpectNear(s.front(), p.front(), "first");
        const std::vector<Point3>& cp = path.controlPoints();
        // Index of the last window's first control point. At least two input points remain here,
        // so there are at least 4 control points and the subtraction cannot wrap.
        const size_t w = cp.size() - 4;
        ExpectNear(s.back(), BezierPath::BezierPoint(0.6f, cp[w], cp[w + 1], cp[w + 2], cp[w + 3]), "last");
        EXPECT_NE(s.back(), p.back());
    }
    // Along a straight line every sample lies on it, in order.
    BezierPath line;
    line.Interpolate({{0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}}, 0.2f);
    // Starts below the first sample's x of 0, so the first comparison holds.
    float x = -1;
    for (const Point3& s : line.WindowSamples())
    {
        EXPECT_NEAR(s.y, 2.0f, 1e-6f);
        EXPECT_GE(s.x, x);
        x = s.x;
    }
}

// A fast drag gives two points (its moves came in one frame): the window samples alone stop at
// 60% of the way; the stroke's line goes on to where the finger lifted, whatever the count.
TEST(BezierPathTest, AStrokesLineEndsAtItsLastPoint)
{
    struct Case
    {
        std::vector<Point3> points;
        size_t positions;
    };
    // Where the end is added, the count is one more than the window samples: 4 + 1 for two points,
    // 10 + 1 for three, 52 + 1 for ten.
    const Case cases[] = {
        {{}, 0},
        {{{3, 4, 0}}, 0},
        // A tap: both points at one place, every sample on it; nothing is added.
        {{{3, 4, 0}, {3, 4, 0}}, 4},
        {{{0, 0, 0}, {10, 0, 0}}, 5},
        {Zigzag(3), 11},
        {Zigzag(10), 53},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.points.size());
        const std::vector<Point3> line = StrokeLine(c.points, 0.2f);
        ASSERT_EQ(line.size(), c.positions);
        if (line.empty())
            continue;
        ExpectNear(line.front(), c.points.front(), "first");
        ExpectNear(line.back(), c.points.back(), "last");
    }
    // The two-point drag reaches its end along the drag, in order.
    float x = -1;
    for (const Point3& p : StrokeLine({{0, 0, 0}, {10, 0, 0}}, 0.2f))
    {
        EXPECT_GE(p.x, x);
        x = p.x;
    }
    // Exact equality holds because the last input point is appended as it is, not computed; the
    // final window sample stops near 6.19.
    EXPECT_EQ(x, 10.0f);
}

TEST(BezierPathTest, CurvesAreSampledWithinTheirControlPoints)
{
    BezierPath path;
    // The eighth point, (9, 9, 9), belongs to no whole curve and lies far from the others, so a
    // sampler that strayed onto it would miss the expected ends.
    path.SetControlPoints({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {5, -2, 0}, {7, -2, 0}, {8, 0, 0}, {9, 9, 9}});
    EXPECT_EQ(path.curveCount(), 2);
    Point3 p;
    EXPECT_TRUE(path.PointOnCurve(1, 1.0f, p));
    ExpectNear(p, {8, 0, 0}, "end of curve 1");
    EXPECT_FALSE(path.PointOnCurve(2, 0.0f, p)) << "curve 2 has no last control point";
    EXPECT_FALSE(path.PointOnCurve(-1, 0.0f, p));

    const std::vector<Point3> fixed = path.FixedSamples();
    // One start point plus ten steps for both curves, 1 + 2 * 10. Index 10 is therefore t = 1 of
    // curve 0, the point the curves share.
    ASSERT_EQ(fixed.size(), 21u);
    ExpectNear(fixed[0], {0, 0, 0}, "fixed first");
    ExpectNear(fixed[10], {4, 0, 0}, "fixed end of curve 0");
    ExpectNear(fixed[20], {8, 0, 0}, "fixed end of curve 1");

    // Adaptive: the shared end appears once, the ends are exact, every step is short or its
    // piece straight.
    const std::vector<Point3> adaptive = path.AdaptiveSamples();
    // Both curves have ends 4 apart, so their first midpoint is forced. That is at least three
    // samples per curve, less the shared one: 3 + 3 - 1 = 5.
    ASSERT_GE(adaptive.size(), 5u);
    ExpectNear(adaptive.front(), {0, 0, 0}, "adaptive first");
    ExpectNear(adaptive.back(), {8, 0, 0}, "adaptive last");
    int ends = 0;
    for (const Point3& s : adaptive)
        ends += (std::fabs(s.x - 4) < 1e-5f && std::fabs(s.y) < 1e-5f) ? 1 : 0;
    EXPECT_EQ(ends, 1);
    // The control points' x values rise along both curves, so x must rise strictly from sample to
    // sample. A midpoint inserted at the wrong index or a repeated end would break this.
    for (size_t i = 1; i < adaptive.size(); ++i)
        EXPECT_GT(adaptive[i].x, adaptive[i - 1].x) << i;

    // A short curve is not subdivided; one past the list gives nothing.
    BezierPath tiny;
    // The ends are 0.03 apart, a squared distance of 0.0009, below the 0.01 limit. That test comes
    // before the forced midpoint, so only the two ends are returned.
    tiny.SetControlPoints({{0, 0, 0}, {0.01f, 0, 0}, {0.02f, 0, 0}, {0.03f, 0, 0}});
    EXPECT_EQ(tiny.AdaptiveCurveSamples(0).size(), 2u);
    EXPECT_TRUE(tiny.AdaptiveCurveSamples(1).empty());
}

TEST(BezierPathTest, SamplePointsThinsThenInterpolates)
{
    struct Case
    {
        const char* name;
        std::vector<Point3> source;
        float minSq, maxSq;
        size_t controls;
    };
    // In the last row the stack holds x = 0, 2, 4 with 6 as the candidate. The corner's sides are
    // both 2, so it does not move, and four points give 8 control points. In the row before it no
    // candidate passes the limit of 100, leaving the two ends and 4 control points.
    const Case cases[] = {
        {"one point does nothing", {{0, 0, 0}}, 0, 0, 6},
        {"two points run between the ends", {{0, 0, 0}, {4, 0, 0}}, 0, 0, 4},
        {"everything close is thinned", {{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0}, {5, 0, 0}}, 100, 100, 4},
        {"kept points get an eased corner", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}}, 0, 0, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BezierPath path;
        // Six control points are there beforehand, so the one-point row can show that SamplePoints
        // returns without clearing them.
        path.SetControlPoints(std::vector<Point3>(6));
        path.SamplePoints(c.source, c.minSq, c.maxSq, 0.2f);
        EXPECT_EQ(path.controlPoints().size(), c.controls);
        if (c.source.size() >= 2)
        {
            // The stack enumerates from its top: the path begins at the last source point.
            ExpectNear(path.controlPoints().front(), c.source.back(), "starts at the newest point");
            ExpectNear(path.controlPoints().back(), c.source.front(), "ends at the first point");
        }
    }
}

TEST(BezierPathTest, StrokesKeepTheirFirstTwoPointsAndThinTheRest)
{
    struct Case
    {
        const char* name;
        std::vector<Point3> points;
        Point3 p;
        float minDistance;
        bool kept;
    };
    // The distance test is inclusive: x = 2 is exactly 1 from x = 1 and is kept. For the same
    // reason a minimum of 0 keeps a repeated point, as 0 >= 0.
    const Case cases[] = {
        {"the first point", {}, {0, 0, 0}, 5, true},
        {"the second, equal to the first", {{1, 1, 0}}, {1, 1, 0}, 5, true},
        {"a third too close", {{0, 0, 0}, {1, 0, 0}}, {1.5f, 0, 0}, 1, false},
        {"a third at the distance", {{0, 0, 0}, {1, 0, 0}}, {2, 0, 0}, 1, true},
        {"no thinning by default", {{0, 0, 0}, {1, 0, 0}}, {1, 0, 0}, 0, true},
    };
    // With no points yet a default one is passed as the last, since back() on an empty vector is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(
            StrokeAcceptsPoint(c.points.size(), c.points.empty() ? Point3{} : c.points.back(), c.p, c.minDistance),
            c.kept)
            << c.name;
}

TEST(BezierPathTest, DripsEaseTowardTheirTargetsAndNeverPassThem)
{
    struct Case
    {
        const char* name;
        float rate, dt;
        int steps;
    };
    // The factors per step are about 0.0033, 0.2 and 60. The last is clamped to 1, so that drip
    // lands on its target in the first step and must then stay there.
    const Case cases[] = {{"slow", 0.1f, 1 / 30.0f, 200}, {"fast", 6, 1 / 30.0f, 200}, {"huge step", 6, 10, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DripState d;
        d.end = {1, 2, 3};
        // x already equals its target and must stay exactly 1, while z has a different target to
        // show that the step leaves it alone.
        d.target = {1, 0.7f, 9};
        d.endWidth = 0.5f;
        d.targetEndWidth = 0.1f;
        d.moveRate = d.widthRate = c.rate;
        float lastY = d.end.y, lastWidth = d.endWidth;
        for (int i = 0; i < c.steps; ++i)
        {
            StepDrip(d, c.dt);
            // The comparisons allow equality because a drip that has reached its target, or whose
            // step is lost to rounding, repeats its value.
            EXPECT_LE(d.end.y, lastY);
            EXPECT_GE(d.end.y, d.target.y);
            EXPECT_LE(d.endWidth, lastWidth);
            EXPECT_GE(d.endWidth, d.targetEndWidth);
            EXPECT_EQ(d.end.z, 3.0f);
            EXPECT_EQ(d.end.x, 1.0f);
            lastY = d.end.y;
            lastWidth = d.endWidth;
        }
    }
}
