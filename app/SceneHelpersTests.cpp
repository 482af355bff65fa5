/*
 * Checks the scene helpers on small inputs whose results can be worked out by hand, mostly through
 * tables of named cases. SCOPED_TRACE puts the case name into a failure message, so a failing row
 * can be found without a debugger. Results of arithmetic are compared within a tolerance, while
 * values that must pass through unchanged are compared exactly.
 */
#include "app/SceneHelpers.h"

#include <gtest/gtest.h>

namespace studio
{
    namespace
    {
        void ExpectNear(const Vector3f& expected, const Vector3f& got, float tolerance = 1e-5f)
        {
            EXPECT_NEAR(expected.x, got.x, tolerance);
            EXPECT_NEAR(expected.y, got.y, tolerance);
            EXPECT_NEAR(expected.z, got.z, tolerance);
        }
    } // namespace

    TEST(SceneHelpers, ZoomSteps)
    {
        struct Case
        {
            const char* name;
            float size, amount;
            Vector3f point;
            bool applied;
            Vector3f position;
            float newSize;
        };
        // The object starts at (1, 1, 0); limits [2, 8].
        const Case cases[] = {
            {"a fifth of the way in", 5, 1, {6, 1, 0}, true, {2, 1, 0}, 4},
            {"below the minimum stops there", 2.5f, 1, {1, 1, 0}, true, {1, 1, 0}, 2},
            {"zooming out", 5, -1, {6, 1, 0}, true, {0, 1, 0}, 6},
            {"above the maximum stops there", 7.5f, -2, {1, 11, 0}, true, {1, 1 + 10.0f / -15.0f, 0}, 8},
            {"no amount changes nothing", 5, 0, {6, 1, 0}, false, {}, 0},
            {"no size changes nothing", 0, 1, {6, 1, 0}, false, {}, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const ZoomStep step = ZoomTowards(Vector3f(1, 1, 0), c.point, c.size, c.amount, 2, 8);
            EXPECT_EQ(c.applied, step.applied);
            // A refused step has no meaningful position or size, so those columns are only fillers
            // in such rows.
            if (!c.applied)
                continue;
            ExpectNear(c.position, step.position);
            EXPECT_FLOAT_EQ(c.newSize, step.size);
        }
    }

    TEST(SceneHelpers, QuadraticSmoothing)
    {
        std::vector<Vector3f> three = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
        // For the middle of three points t is 1/3, giving weights 4/9, 4/9 and 1/9: x = 4/9 + 2/9
        // = 2/3 and y = 4/9.
        SmoothQuadratic(three);
        ExpectNear(Vector3f(0, 0, 0), three[0]);
        ExpectNear(Vector3f(2.0f / 3.0f, 4.0f / 9.0f, 0), three[1]);
        ExpectNear(Vector3f(2, 0, 0), three[2]);

        // Each point reads its already smoothed predecessor: t = 1/4, then 2/4.
        std::vector<Vector3f> four = {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}, {12, 0, 0}};
        SmoothQuadratic(four);
        // This is 1.5 + 0.5 = 2. The next point then becomes 0.5 + 4 + 3 = 7.5; reading the
        // unsmoothed 4 as its predecessor would give 8, so the test pins the order of the pass.
        const float first = 2 * 0.75f * 0.25f * 4 + 0.0625f * 8;
        ExpectNear(Vector3f(first, 0, 0), four[1]);
        ExpectNear(Vector3f(0.25f * first + 0.5f * 8 + 0.25f * 12, 0, 0), four[2]);

        for (size_t n = 0; n <= 2; ++n)
        {
            std::vector<Vector3f> few(n, Vector3f(3, 4, 5));
            SmoothQuadratic(few);
            EXPECT_EQ(std::vector<Vector3f>(n, Vector3f(3, 4, 5)), few);
        }
    }

    TEST(SceneHelpers, SplinePaths)
    {
        struct Case
        {
            const char* name;
            std::vector<Vector3f> points;
            float spacing;
            size_t count;
        };
        // The count is the handles plus the inner samples. A length of 1 over 0.15 is 6.67, so m =
        // 6 gives 5 samples: 2 + 5 = 7 for two handles and 3 + 5 + 5 = 13 for three.
        const Case cases[] = {
            {"two handles 1.0 apart", {{0, 0, 0}, {1, 0, 0}}, 0.15f, 7},
            {"one handle", {{2, 3, 0}}, 0.15f, 1},
            {"a segment under two spacings gives its start only", {{0, 0, 0}, {0.25f, 0, 0}}, 0.15f, 2},
            {"three handles", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0.15f, 13},
            {"no spacing", {{0, 0, 0}, {1, 0, 0}}, 0.0f, 2},
            {"negative spacing", {{0, 0, 0}, {1, 0, 0}}, -1.0f, 2},
            {"a far handle stops at the bound", {{0, 0, 0}, {1e9f, 0, 0}}, 0.15f, kMaxPathPoints},
            {"no handles", {}, 0.15f, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::vector<Vector3f> path = CurvePath3D(c.points, c.spacing);
            // ASSERT rather than EXPECT, so a path of the wrong length ends the test before its
            // ends are read.
            ASSERT_EQ(c.count, path.size());
            // Calling front() or back() on an empty vector is undefined.
            if (c.points.empty())
                continue;
            // Exact equality holds because handles are copied, not evaluated from the curves. In
            // the far-handle row it also shows that the last handle survives the bound.
            EXPECT_EQ(c.points.front(), path.front());
            EXPECT_EQ(c.points.back(), path.back());
        }
        // Between two keys with smoothed tangents the curve is the straight line: samples at
        // t = k / 6.
        const std::vector<Vector3f> line = CurvePath3D({{0, 0, 0}, {1, 2, 0}}, 0.3f);
        // Two handles and six inner samples.
        ASSERT_EQ(8u, line.size()); // |d| = 2.236, m = 7
        for (size_t k = 1; k < 7; ++k)
            ExpectNear(Vector3f(float(k) / 7, 2.0f * float(k) / 7, 0), line[k], 1e-4f);

        // The 2-D form measures lengths without z and gives the same points.
        const std::vector<Vector2f> flat = CurvePath2D({{0, 0}, {1, 0}, {1, 1}}, 0.15f);
        // The same handles with z = 0, so both forms must choose the same number of samples per
        // segment.
        const std::vector<Vector3f> deep = CurvePath3D({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0.15f);
        ASSERT_EQ(deep.size(), flat.size());
        for (size_t i = 0; i < flat.size(); ++i)
        {
            EXPECT_NEAR(deep[i].x, flat[i].x, 1e-5f);
            EXPECT_NEAR(deep[i].y, flat[i].y, 1e-5f);
        }
    }

    TEST(SceneHelpers, HandleMovesUseTheEngineInequality)
    {
        const std::vector<Vector3f> zeros(2, Vector3f(0, 0, 0));
        EXPECT_FALSE(AnyMoved(zeros, zeros));
        EXPECT_FALSE(AnyMoved({{0, 5e-6f, 0}, {0, 0, 0}}, zeros)); // 2.5e-11: below the threshold
        // Only the second position moves, so the scan has to go past an unchanged first one. Its
        // squared distance is about 1e-10, just over the threshold.
        EXPECT_TRUE(AnyMoved({{0, 0, 0}, {0, 1e-5f, 0}}, zeros));
    }

    TEST(SceneHelpers, TouchDragOffset)
    {
        const Vector3f offset = TouchDragOffset(Vector2f(10, 0), 30, 0.02f);
        // 10 pixels x 30 x 0.02 = 6.
        EXPECT_NEAR(6.0f, offset.x, 1e-5f);
        EXPECT_EQ(0.0f, offset.y);
    }

    TEST(SceneHelpers, LogoSquare)
    {
        const GuiSquare square = LogoSquare(2048, 1536);
        // x is 1024 - 460.8, which centres a square of 0.6 x 1536 = 921.6 across the width.
        EXPECT_NEAR(563.2f, square.x, 1e-3f);
        EXPECT_NEAR(307.2f, square.y, 1e-3f);
        EXPECT_NEAR(921.6f, square.size, 1e-3f);
    }
} // namespace studio
