/*
 * Turns polygon paths into convex Box2D pieces and checks the pieces by count, convexity and total
 * area, then does the same for the integer clipping step that merges outlines. Expected areas are
 * worked out by hand, so a lost or doubled region shows up in the sum. Small helpers build paths
 * from point lists, measure a piece and count merged outlines. The tests share no state and need
 * no scene or scripting runtime.
 */
#include "Modules/Physics2D/ColliderPathClipping.h"
#include "Modules/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{
    Polygon2D::TPath DecompositionPath(std::initializer_list<Vector2f> points)
    {
        Polygon2D::TPath path(kMemPhysics2D);
        for (const Vector2f& p : points)
            path.push_back(p);
        return path;
    }

    // Lets Box2D measure the piece: the mass data carries the area, so the density of 1 is just a
    // valid value to pass.
    float PieceArea(const b2PolygonShape& piece)
    {
        b2MassData mass;
        piece.ComputeMass(&mass, 1.0f);
        return mass.area;
    }

    // One input and what it should yield. The expected area also decides the expected return
    // value: 0 means that the decomposition must report failure.
    struct DecompositionCase
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        int minPieces;
        float area; // 0: no piece at all
    };

    TEST(Physics2DPolygonDecomposition, PathsSplitIntoValidConvexPiecesCoveringTheirArea)
    {
        const float nan = std::nanf("");
        // The L is 3 + 2 = 5. The comb has a 12 by 1 base and four teeth of 0.5, making 14. The
        // ring is 16 - 4 = 12. The two squares of area 4 overlap in a unit square that is dropped
        // from both, leaving 8 - 2 = 6.
        const DecompositionCase cases[] = {
            {"square", {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}, 1, 4.0f},
            {"concave L", {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}}, 2, 5.0f},
            {"comb of twelve teeth",
             {{{0, 0},
               {12, 0},
               {12, 2},
               {11.5f, 2},
               {11.5f, 1},
               {11, 1},
               {11, 2},
               {10.5f, 2},
               {10.5f, 1},
               {10, 1},
               {10, 2},
               {9.5f, 2},
               {9.5f, 1},
               {9, 1},
               {9, 2},
               {8.5f, 2},
               {8.5f, 1},
               {0, 1}}},
             3,
             12.0f + 4 * 0.5f},
            {"ring: the hole is left out",
             {{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}},
             2,
             12.0f},
            {"overlap counts twice and is left out",
             {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
             2,
             6.0f},
            {"far point drops its whole path", {{{1e6f, 0}, {1e6f + 1, 0}, {1e6f, 1}}}, 0, 0.0f},
            {"non-finite point drops its whole path", {{{nan, 0}, {1, 0}, {1, 1}, {0, 1}}}, 0, 0.0f},
            {"thin triangle", {{{0, 0}, {10, 0}, {10, 1e-8f}}}, 0, 0.0f},
            {"points within the weld distance collapse", {{{0, 0}, {0.001f, 0}, {0.002f, 0.001f}}}, 0, 0.0f},
        };
        Matrix4x4f identity;
        for (const DecompositionCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            Polygon2D::TPaths paths(kMemPhysics2D);
            for (const auto& points : c.paths)
            {
                Polygon2D::TPath& path = paths.emplace_back(kMemPhysics2D);
                for (const Vector2f& p : points)
                    path.push_back(p);
            }
            dynamic_array<b2PolygonShape> pieces(kMemPhysics2D);
            // The identity matrix and zero offset leave the points where they are, so the pieces'
            // areas can be compared with the paths' own.
            bool made = PolygonDecomposition2D::DecomposePaths(paths, identity, Vector2f(0, 0), pieces);
            EXPECT_EQ(c.area > 0.0f, made);
            EXPECT_GE(static_cast<int>(pieces.size()), c.minPieces);
            float total = 0.0f;
            for (const b2PolygonShape& piece : pieces)
            {
                EXPECT_LE(piece.m_count, b2_maxPolygonVertices);
                EXPECT_GE(piece.m_count, 3);
                // Convex: every vertex lies behind every edge.
                for (int i = 0; i < piece.m_count; ++i)
                {
                    // Edge i starts at vertex i and its normal points outwards, so a positive
                    // result means vertex j sticks out beyond that edge. The small allowance
                    // covers rounding.
                    for (int j = 0; j < piece.m_count; ++j)
                        EXPECT_LE(b2Dot(piece.m_normals[i], piece.m_vertices[j] - piece.m_vertices[i]), 1e-5f);
                }
                total += PieceArea(piece);
            }
            // A tenth of a percent of the area, plus a fixed amount so that the cases expecting 0
            // still have a tolerance.
            EXPECT_NEAR(c.area, total, c.area * 0.001f + 1e-6f);
        }
    }

    TEST(Physics2DPolygonDecomposition, TheShapeTransformAndOffsetMapPathsIntoBodySpace)
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(2.0f, 3.0f, 1.0f));
        Polygon2D::TPaths paths(kMemPhysics2D);
        paths.push_back(DecompositionPath({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        dynamic_array<b2PolygonShape> pieces(kMemPhysics2D);
        // The offset is added before the scale: x runs from (0 + 1) * 2 = 2 to (1 + 1) * 2 = 4.
        // The other order would give 1 to 3.
        ASSERT_TRUE(PolygonDecomposition2D::DecomposePaths(paths, scale, Vector2f(1.0f, 0.0f), pieces));
        ASSERT_EQ(1u, pieces.size());
        b2AABB box;
        pieces[0].ComputeAABB(&box, b2Transform(), 0, false);
        EXPECT_NEAR(2.0f, box.lowerBound.x, 1e-5f);
        EXPECT_NEAR(4.0f, box.upperBound.x, 1e-5f);
        EXPECT_NEAR(3.0f, box.upperBound.y, 1e-5f);
        // A tolerance of zero demands the exact radius; the scale must not touch it.
        EXPECT_NEAR(b2PolygonRadius(), pieces[0].m_radius, 0.0f);
    }

    TEST(Physics2DPolygonDecomposition, PieceValidityTable)
    {
        // The check takes the squared distance, so that it can be compared with squared lengths.
        const float w2 = PolygonDecomposition2D::kWeldDistance * PolygonDecomposition2D::kWeldDistance;
        const Vector2f triangle[] = {{0, 0}, {1, 0}, {0, 1}};
        const Vector2f collinear[] = {{0, 0}, {1, 0}, {2, 0}};
        const Vector2f welded[] = {{0, 0}, {0.001f, 0}, {1, 0}};
        // The outline is convex and its points are well apart, so the number of vertices alone is
        // what gets it refused.
        const Vector2f nine[] = {{0, 0}, {1, 0}, {2, 0.1f}, {3, 0.3f}, {4, 0.6f}, {4, 2}, {3, 3}, {1, 3}, {0, 2}};
        EXPECT_TRUE(PolygonDecomposition2D::IsValidPolygonPiece(triangle, 3, w2));
        EXPECT_FALSE(PolygonDecomposition2D::IsValidPolygonPiece(triangle, 2, w2));
        EXPECT_FALSE(PolygonDecomposition2D::IsValidPolygonPiece(collinear, 3, w2));
        EXPECT_FALSE(PolygonDecomposition2D::IsValidPolygonPiece(welded, 3, w2));
        EXPECT_FALSE(PolygonDecomposition2D::IsValidPolygonPiece(nine, 9, w2));
    }

    // Runs the conversion and the union together and counts the outlines left, so 1 means that the
    // inputs were joined.
    int OutlineCount(std::initializer_list<std::initializer_list<Vector2f>> squares)
    {
        Polygon2D::TPaths paths(kMemPhysics2D);
        for (const auto& square : squares)
            paths.push_back(DecompositionPath(square));
        ClipperLib::Paths integer, merged;
        ColliderPathClipping::ConvertPathsToClipper(paths, integer, Matrix4x4f(), Vector2f(0, 0));
        ColliderPathClipping::UnionPaths(integer, merged);
        return static_cast<int>(merged.size());
    }

    TEST(Physics2DPathClipping, UnionJoinsOverlapsAndTinyGapsOnly)
    {
        EXPECT_EQ(1, OutlineCount({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}));
        // The gap of 0.00005 is about 500 integer units and is closed; the 0.001 gap in the next
        // check is about 10000 units and must stay open.
        EXPECT_EQ(1, OutlineCount({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1.00005f, 0}, {2, 0}, {2, 1}, {1.00005f, 1}}}));
        EXPECT_EQ(2, OutlineCount({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1.001f, 0}, {2, 0}, {2, 1}, {1.001f, 1}}}));
        EXPECT_EQ(0, OutlineCount({}));
    }

    TEST(Physics2DPathClipping, CoordinatesTruncateOnTheWayInAndRoundOnTheWayBack)
    {
        Polygon2D::TPaths paths(kMemPhysics2D);
        const float nan = std::nanf("");
        // Scaled by ten million, 0.12345678 becomes 1234567.8 and is cut to 1234567. The negative
        // one is cut towards zero as well, to -1234567 and not -1234568.
        paths.push_back(DecompositionPath({{0.12345678f, -0.12345678f}, {nan, 1.0f}, {-1.0f, 3e38f}}));
        ClipperLib::Paths integer;
        ColliderPathClipping::ConvertPathsToClipper(paths, integer, Matrix4x4f(), Vector2f(0, 0));
        ASSERT_EQ(1u, integer.size());
        EXPECT_EQ(1234567, integer[0][0].X);
        EXPECT_EQ(-1234567, integer[0][0].Y);
        // Non-finite and enormous coordinates are pinned instead of converted undefined.
        EXPECT_EQ(0, integer[0][1].X);
        EXPECT_EQ(-10000000, integer[0][2].X);
        // The scaled value would be far beyond what the integer type holds, so it is capped at
        // 1e15.
        EXPECT_EQ(static_cast<ClipperLib::cInt>(1e15), integer[0][2].Y);
        Polygon2D::TPaths back(kMemPhysics2D);
        // Multiplying by the inverse scale gives 0.1234567: the digit cut on the way in does not
        // come back.
        ColliderPathClipping::ConvertPathsFromClipper(integer, back, 1.0f / ColliderPathClipping::kClipperScale);
        ASSERT_EQ(1u, back.size());
        EXPECT_FLOAT_EQ(0.1234567f, back[0][0].x);
    }
} // namespace
