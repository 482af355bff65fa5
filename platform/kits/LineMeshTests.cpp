#include "platform/kits/LineMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace line_mesh_tests
{
    using namespace kits::lines;

    TEST(LineMesh, SegmentCountsByMode)
    {
        struct Case
        {
            SegmentMode mode;
            int32_t points, segments;
        };
        for (const Case c :
             {Case{SegmentMode::Strip, 5, 4}, Case{SegmentMode::Pairs, 5, 2}, Case{SegmentMode::Dots, 5, 5},
              Case{SegmentMode::Strip, 1, 0}, Case{SegmentMode::Strip, 0, 0}, Case{SegmentMode::Pairs, 1, 0}})
            EXPECT_EQ(CountSegments(c.mode, c.points), c.segments) << int(c.mode) << " " << c.points;
    }

    TEST(LineMesh, APairIsAQuadAsWideAsItsWidthInItsColour)
    {
        const LineColour red{255, 0, 0, 255};
        const LineMesh mesh =
            BuildLineMesh({{10, 20, 3}, {50, 20, 5}, {7, 7}}, SegmentMode::Pairs, CornerMode::Open, {6}, {red});
        ASSERT_EQ(mesh.vertices.size(), 4u);
        ASSERT_EQ(mesh.triangles.size(), 6u);
        // Left of the direction (+x) is +y: the quad spans y 17..23.
        const float expected[4][2] = {{10, 23}, {10, 17}, {50, 17}, {50, 23}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(mesh.vertices[size_t(i)].x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(mesh.vertices[size_t(i)].y, expected[i][1]) << i;
            EXPECT_EQ(mesh.colours[size_t(i)].g, 0);
            // Each corner keeps the depth of the point it was made from.
            EXPECT_FLOAT_EQ(mesh.vertices[size_t(i)].z, i < 2 ? 3 : 5) << i;
        }
    }

    TEST(LineMesh, MergedCornersMeetAtTheMitreAndFilledOnesAddTwoTriangles)
    {
        // A right-angle turn at (10, 0): along +x, then up +y, 2 pixels wide.
        const std::vector<LinePoint2> turn = {{0, 0}, {10, 0}, {10, 10}};
        const LineMesh open = BuildLineMesh(turn, SegmentMode::Strip, CornerMode::Open, {2}, {});
        const LineMesh merged = BuildLineMesh(turn, SegmentMode::Strip, CornerMode::Merged, {2}, {});
        const LineMesh filled = BuildLineMesh(turn, SegmentMode::Strip, CornerMode::Filled, {2}, {});
        EXPECT_EQ(open.triangles.size(), 12u);
        EXPECT_EQ(merged.triangles.size(), 12u);
        EXPECT_EQ(filled.triangles.size(), 18u);
        // The first quad's end meets the second's start at the mitre: (9, 1) inside, (11, -1) outside.
        EXPECT_FLOAT_EQ(merged.vertices[3].x, 9);
        EXPECT_FLOAT_EQ(merged.vertices[3].y, 1);
        EXPECT_FLOAT_EQ(merged.vertices[2].x, 11);
        EXPECT_FLOAT_EQ(merged.vertices[2].y, -1);
        EXPECT_FLOAT_EQ(merged.vertices[4].x, merged.vertices[3].x);
        EXPECT_FLOAT_EQ(merged.vertices[5].y, merged.vertices[2].y);
        // Open, the first quad ends square at x = 10.
        EXPECT_FLOAT_EQ(open.vertices[2].x, 10);
    }

    TEST(LineMesh, MergedPairsMeetOnlyAcrossAGapWithinTheJoinLimit)
    {
        // Along +x to (10, 0), then from (10, 2) up: a gap of 2 between the pairs, 2 pixels wide.
        const std::vector<LinePoint2> pairs = {{0, 0}, {10, 0}, {10, 2}, {10, 12}};
        struct Case
        {
            CornerMode corners;
            float joinGap;
            bool joined;
        };
        for (const Case c :
             {Case{CornerMode::Merged, 0, false}, Case{CornerMode::Merged, 1.5f, false},
              Case{CornerMode::Merged, 2, true}, Case{CornerMode::Merged, 3, true}, Case{CornerMode::Open, 3, false}})
        {
            const LineMesh mesh =
                BuildLineMesh(pairs, SegmentMode::Pairs, c.corners, {2}, {}, 0.0f, TextureSpan::EachSegment, c.joinGap);
            ASSERT_EQ(mesh.vertices.size(), 8u) << c.joinGap;
            if (c.joined)
            {
                // Both meet at the mitre about the gap's middle (10, 1): (9, 2) inside, (11, 0) out.
                EXPECT_NEAR(mesh.vertices[3].x, 9, 1e-5) << c.joinGap;
                EXPECT_NEAR(mesh.vertices[3].y, 2, 1e-5) << c.joinGap;
                EXPECT_NEAR(mesh.vertices[2].x, 11, 1e-5) << c.joinGap;
                EXPECT_NEAR(mesh.vertices[2].y, 0, 1e-5) << c.joinGap;
                EXPECT_FLOAT_EQ(mesh.vertices[4].x, mesh.vertices[3].x);
                EXPECT_FLOAT_EQ(mesh.vertices[5].y, mesh.vertices[2].y);
            }
            else
            {
                // Each pair ends square at its own point.
                EXPECT_FLOAT_EQ(mesh.vertices[3].x, 10) << c.joinGap;
                EXPECT_FLOAT_EQ(mesh.vertices[3].y, 1) << c.joinGap;
                EXPECT_FLOAT_EQ(mesh.vertices[4].y, 2) << c.joinGap;
            }
        }
    }

    TEST(LineMesh, ZeroLengthSegmentsDrawNothingAndDotsAreSquares)
    {
        const LineMesh still = BuildLineMesh({{5, 5}, {5, 5}, {9, 5}}, SegmentMode::Strip, CornerMode::Merged, {}, {});
        EXPECT_EQ(still.vertices.size(), 4u);
        const LineMesh dots = BuildLineMesh({{5, 5}, {20, 5}}, SegmentMode::Dots, CornerMode::Open, {4, 8}, {});
        ASSERT_EQ(dots.vertices.size(), 8u);
        EXPECT_FLOAT_EQ(dots.vertices[0].x, 3);
        EXPECT_FLOAT_EQ(dots.vertices[4].x, 16);
        EXPECT_FLOAT_EQ(dots.vertices[6].y, 1);
    }

    // Overhang lengthens each segment along itself at both ends, whatever its direction, so the
    // sides of a rectangle of open corners overlap fully where they meet.
    TEST(LineMesh, OverhangLengthensEachSegmentAtBothEnds)
    {
        const LineMesh across =
            BuildLineMesh({{10, 20}, {50, 20}}, SegmentMode::Pairs, CornerMode::Open, {3}, {}, 1.5f);
        ASSERT_EQ(across.vertices.size(), 4u);
        EXPECT_FLOAT_EQ(across.vertices[0].x, 8.5f);
        EXPECT_FLOAT_EQ(across.vertices[2].x, 51.5f);
        EXPECT_FLOAT_EQ(across.vertices[0].y, 21.5f);

        // A strip going down: its start moves up, its end further down; no length stays none.
        const LineMesh down =
            BuildLineMesh({{5, 30}, {5, 10}, {5, 10}}, SegmentMode::Strip, CornerMode::Open, {2}, {}, 1);
        ASSERT_EQ(down.vertices.size(), 4u);
        EXPECT_FLOAT_EQ(down.vertices[0].y, 31);
        EXPECT_FLOAT_EQ(down.vertices[2].y, 9);
    }

    // Blended widths run from the width of the segment a segment goes on from to its own; where
    // nothing comes before it (a strip's first segment, pairs apart) it is one width.
    TEST(LineMesh, BlendedWidthsRunFromTheSegmentBeforeToTheSegmentsOwn)
    {
        // Along +x, so each quad's left corners' y is the half-width at that end.
        const std::vector<LinePoint2> strip = {{0, 0}, {10, 0}, {30, 0}, {40, 0}};
        const std::vector<LinePoint2> pairs = {{0, 0}, {10, 0}, {10.5f, 0}, {30, 0}};
        struct Case
        {
            const char* name;
            const std::vector<LinePoint2>& points;
            SegmentMode mode;
            CornerMode corners;
            float joinGap;
            WidthBlend blend;
            std::vector<float> startHalves, endHalves;
        };
        const Case cases[] = {
            {"strip, one width a segment",
             strip,
             SegmentMode::Strip,
             CornerMode::Open,
             0,
             WidthBlend::PerSegment,
             {1, 3, 2},
             {1, 3, 2}},
            {"strip blended",
             strip,
             SegmentMode::Strip,
             CornerMode::Open,
             0,
             WidthBlend::Blended,
             {1, 1, 3},
             {1, 3, 2}},
            {"strip blended, merged",
             strip,
             SegmentMode::Strip,
             CornerMode::Merged,
             0,
             WidthBlend::Blended,
             {1, 1, 3},
             {1, 3, 2}},
            {"pairs meeting across the gap",
             pairs,
             SegmentMode::Pairs,
             CornerMode::Merged,
             1,
             WidthBlend::Blended,
             {1, 1},
             {1, 3}},
            {"pairs apart", pairs, SegmentMode::Pairs, CornerMode::Merged, 0.25f, WidthBlend::Blended, {1, 3}, {1, 3}},
            {"pairs with open corners",
             pairs,
             SegmentMode::Pairs,
             CornerMode::Open,
             1,
             WidthBlend::Blended,
             {1, 3},
             {1, 3}},
        };
        for (const Case& c : cases)
        {
            const LineMesh mesh = BuildLineMesh(c.points, c.mode, c.corners, {2, 6, 4}, {}, 0.0f,
                                                TextureSpan::EachSegment, c.joinGap, c.blend);
            ASSERT_EQ(mesh.vertices.size(), 4 * c.startHalves.size()) << c.name;
            for (size_t q = 0; q < c.startHalves.size(); ++q)
            {
                EXPECT_NEAR(mesh.vertices[4 * q].y, c.startHalves[q], 1e-5) << c.name << ", segment " << q;
                EXPECT_NEAR(mesh.vertices[4 * q + 1].y, -c.startHalves[q], 1e-5) << c.name << ", segment " << q;
                EXPECT_NEAR(mesh.vertices[4 * q + 3].y, c.endHalves[q], 1e-5) << c.name << ", segment " << q;
                EXPECT_NEAR(mesh.vertices[4 * q + 2].y, -c.endHalves[q], 1e-5) << c.name << ", segment " << q;
            }
        }
        // Dots keep their own sizes.
        const LineMesh dots = BuildLineMesh({{5, 5}, {20, 5}}, SegmentMode::Dots, CornerMode::Open, {4, 8}, {}, 0.0f,
                                            TextureSpan::EachSegment, 0.0f, WidthBlend::Blended);
        ASSERT_EQ(dots.vertices.size(), 8u);
        EXPECT_FLOAT_EQ(dots.vertices[4].x, 16);
    }

    // At a turn both blended quads are as wide where they meet, so the mitre is the joint's width
    // and the next quad widens from there: no step at the corner.
    TEST(LineMesh, ABlendedTurnMeetsAtTheJointsWidth)
    {
        const std::vector<LinePoint2> turn = {{0, 0}, {10, 0}, {10, 10}};
        const LineMesh mesh = BuildLineMesh(turn, SegmentMode::Strip, CornerMode::Merged, {2, 6}, {}, 0.0f,
                                            TextureSpan::EachSegment, 0.0f, WidthBlend::Blended);
        ASSERT_EQ(mesh.vertices.size(), 8u);
        EXPECT_NEAR(mesh.vertices[3].x, 9, 1e-5);
        EXPECT_NEAR(mesh.vertices[3].y, 1, 1e-5);
        EXPECT_NEAR(mesh.vertices[2].x, 11, 1e-5);
        EXPECT_NEAR(mesh.vertices[2].y, -1, 1e-5);
        // The upward quad ends 6 wide at (10, 10).
        EXPECT_NEAR(mesh.vertices[6].x, 13, 1e-5);
        EXPECT_NEAR(mesh.vertices[7].x, 7, 1e-5);
        EXPECT_NEAR(mesh.vertices[6].y, 10, 1e-5);
        EXPECT_TRUE(SegmentContinues(turn, SegmentMode::Strip, CornerMode::Open, 0, 0));
        EXPECT_FALSE(SegmentContinues(turn, SegmentMode::Strip, CornerMode::Open, 0, 1)) << "no segment after the last";
        EXPECT_FALSE(SegmentContinues(turn, SegmentMode::Strip, CornerMode::Open, 0, -1));
    }
} // namespace line_mesh_tests

namespace line_mesh_span_tests
{
    using namespace kits::lines;

    // Once along each segment, every quad's u runs 0..1; along the whole line it is the share of
    // the length walked, with a zero-length segment and a filled corner in the walk.
    TEST(LineMesh, ATextureSpanningTheLineRunsUAlongItsLength)
    {
        const std::vector<LinePoint2> path = {{0, 0}, {30, 0}, {30, 0}, {30, 10}};
        struct Case
        {
            TextureSpan span;
            CornerMode corners;
            std::vector<float> quadStarts, quadEnds;
        };
        const Case cases[] = {
            {TextureSpan::EachSegment, CornerMode::Open, {0, 0}, {1, 1}},
            {TextureSpan::WholeLine, CornerMode::Open, {0, 0.75f}, {0.75f, 1}},
            {TextureSpan::WholeLine, CornerMode::Filled, {0, 0.75f}, {0.75f, 1}},
        };
        for (const Case& c : cases)
        {
            const LineMesh mesh = BuildLineMesh(path, SegmentMode::Strip, c.corners, {2}, {}, 0.0f, c.span);
            // The zero-length middle segment draws nothing: two quads.
            ASSERT_GE(mesh.uvs.size(), 8u) << int(c.span);
            for (size_t q = 0; q < 2; ++q)
            {
                EXPECT_FLOAT_EQ(mesh.uvs[4 * q].x, c.quadStarts[q]) << int(c.span) << " quad " << q;
                EXPECT_FLOAT_EQ(mesh.uvs[4 * q + 1].x, c.quadStarts[q]) << int(c.span) << " quad " << q;
                EXPECT_FLOAT_EQ(mesh.uvs[4 * q + 2].x, c.quadEnds[q]) << int(c.span) << " quad " << q;
                EXPECT_FLOAT_EQ(mesh.uvs[4 * q + 3].x, c.quadEnds[q]) << int(c.span) << " quad " << q;
                EXPECT_FLOAT_EQ(mesh.uvs[4 * q].y, 1) << "across stays as it was";
            }
        }
        // Pairs walk their own segments only, not the gaps between them.
        const LineMesh pairs = BuildLineMesh({{0, 0}, {10, 0}, {50, 0}, {80, 0}}, SegmentMode::Pairs, CornerMode::Open,
                                             {2}, {}, 0.0f, TextureSpan::WholeLine);
        ASSERT_EQ(pairs.uvs.size(), 8u);
        EXPECT_FLOAT_EQ(pairs.uvs[2].x, 0.25f);
        EXPECT_FLOAT_EQ(pairs.uvs[4].x, 0.25f);
        EXPECT_FLOAT_EQ(pairs.uvs[6].x, 1.0f);
    }

    // A filled corner of a line the texture spans lies at the share of its joint.
    TEST(LineMesh, AFilledCornerOfASpanningTextureTakesItsJointsShare)
    {
        const LineMesh mesh = BuildLineMesh({{0, 0}, {10, 0}, {10, 30}}, SegmentMode::Strip, CornerMode::Filled, {2},
                                            {}, 0.0f, TextureSpan::WholeLine);
        ASSERT_EQ(mesh.uvs.size(), 14u);
        for (size_t i = 8; i < 14; ++i)
            EXPECT_FLOAT_EQ(mesh.uvs[i].x, 0.25f) << i;
    }
} // namespace line_mesh_span_tests
