#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"

#include "Runtime/2D/Renderer/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    TilingOutline Outline(const std::vector<std::vector<Vector2f>>& paths)
    {
        TilingOutline outline(kMemDefault);
        for (const auto& path : paths)
        {
            dynamic_array<Vector2f> points(kMemDefault);
            points.assign(path.begin(), path.end());
            outline.push_back(std::move(points));
        }
        return outline;
    }

    TilingOutline Generate(const SpriteTilingProperty& property, const TilingOutline& input)
    {
        TilingOutline output(kMemDefault);
        JobFence fence;
        GenerateTilingShape(fence, property, 3, input, output, 0.0025f);
        fence.Complete();
        return output;
    }

    SpriteTilingProperty Property(float size, float border, float newWidth, float newHeight, int drawMode)
    {
        SpriteTilingProperty p;
        p.border = Vector4f(border, border, border, border);
        p.pivot = Vector2f(0.5f, 0.5f);
        p.oldSize = Vector2f(size, size);
        p.newSize = Vector2f(newWidth, newHeight);
        p.drawMode = drawMode;
        p.adaptiveTiling = false;
        p.adaptiveTilingThreshold = 0.5f;
        return p;
    }
} // namespace

TEST(TilingShapeGenerator, SlicedAtItsOwnSizeKeepsEveryPointWithTheGridCrossings)
{
    // The outline of the whole 4 x 4 rectangle with borders of 1: every cell gets its piece,
    // the crossings with the grid lines projected onto its own rectangle; at its own size
    // every point stays where it is (on the outline or a grid line).
    const TilingOutline input = Outline({{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}}});
    const TilingOutline output = Generate(Property(4, 1, 4, 4, 1), input);
    ASSERT_EQ(output.size(), 9u);
    const auto onGrid = [](float v)
    {
        for (float line : {-2.0f, -1.0f, 1.0f, 2.0f})
            if (std::fabs(v - line) <= 1e-5f)
                return true;
        return false;
    };
    for (const auto& path : output)
    {
        EXPECT_GE(path.size(), 3u);
        for (const Vector2f& p : path)
        {
            EXPECT_TRUE(onGrid(p.x) && onGrid(p.y)) << p.x << "," << p.y;
            EXPECT_LE(std::fabs(p.x), 2.0f + 1e-5f);
        }
    }
    // Section order, bottom row first: the lower-left corner's piece, then the bottom edge's.
    for (const Vector2f& p : output[0])
        EXPECT_TRUE(p.x <= -1.0f + 1e-5f && p.y <= -1.0f + 1e-5f);
    for (const Vector2f& p : output[1])
        EXPECT_TRUE(p.x >= -1.0f - 1e-5f && p.x <= 1.0f + 1e-5f && p.y <= -1.0f + 1e-5f);
}

TEST(TilingShapeGenerator, PiecesUnderTheMinimumPointCountAreDropped)
{
    // A sliver across the bottom edge cell only: two points in that cell and the crossings.
    const TilingOutline input = Outline({{{-0.5f, -1.9f}, {0.5f, -1.9f}}});
    const TilingOutline output = Generate(Property(4, 1, 4, 4, 1), input);
    EXPECT_TRUE(output.empty());
}

TEST(TilingShapeGenerator, ZeroBordersScaleTheInsideAboutThePivot)
{
    const TilingOutline input = Outline({{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}});
    const TilingOutline output = Generate(Property(4, 0, 8, 8, 1), input);
    ASSERT_EQ(output.size(), 1u);
    ASSERT_EQ(output[0].size(), 4u);
    for (const Vector2f& p : output[0])
    {
        EXPECT_FLOAT_EQ(std::fabs(p.x), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.y), 2.0f);
    }
}

TEST(TilingShapeGenerator, ContinuousTilingRepeatsThePieceAndCutsTheLastTile)
{
    // A triangle inside the middle cell of a 3 x 3 sprite with borders of 1; the middle
    // section is 2.5 tiles wide and one high.
    const TilingOutline input = Outline({{{-0.4f, -0.4f}, {0.4f, -0.4f}, {0.0f, 0.4f}}});
    SpriteTilingProperty property = Property(3, 1, 4.5f, 3, 2);
    const TilingOutline output = Generate(property, input);
    ASSERT_EQ(output.size(), 3u);
    // The middle section starts at -2.25 + 1 = -1.25; tiles at -1.25, -0.25 and 0.75.
    const float starts[3] = {-1.25f, -0.25f, 0.75f};
    for (int i = 0; i < 3; ++i)
    {
        float minX = 1e9f, maxX = -1e9f;
        for (const Vector2f& p : output[size_t(i)])
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        EXPECT_NEAR(minX, starts[i] + 0.1f, 1e-5f) << i;
        // The third tile is cut at half a tile, with points on the cut line.
        EXPECT_NEAR(maxX, i < 2 ? starts[i] + 0.9f : starts[i] + 0.5f, 1e-5f) << i;
    }
}

TEST(TilingShapeGenerator, OutlineBeyondAnOpenSideKeepsItsDistanceFromTheDrawnEdge)
{
    // A point half a unit left of the sprite, in the left edge cell, stretched to 8 x 8.
    const TilingOutline input = Outline({{{-2.5f, -0.5f}, {-1.5f, -0.5f}, {-1.5f, 0.5f}, {-2.5f, 0.5f}}});
    const TilingOutline output = Generate(Property(4, 1, 8, 8, 1), input);
    ASSERT_EQ(output.size(), 1u);
    float minX = 1e9f;
    for (const Vector2f& p : output[0])
        minX = std::min(minX, p.x);
    EXPECT_NEAR(minX, -4.5f, 1e-5f);
}

TEST(TilingShapeGenerator, PropertiesCompareWithAThresholdTolerance)
{
    SpriteTilingProperty a = Property(4, 1, 8, 8, 2);
    SpriteTilingProperty b = a;
    b.adaptiveTilingThreshold += 5e-7f;
    EXPECT_TRUE(a.Equals(b));
    b.adaptiveTilingThreshold = a.adaptiveTilingThreshold + 2e-6f;
    EXPECT_FALSE(a.Equals(b));
    b = a;
    b.newSize.x += 0.001f;
    EXPECT_FALSE(a.Equals(b));
}

TEST(TilingShapeGenerator, ASegmentAcrossThreeCellsGetsEveryGridCrossing)
{
    // From the lower-right corner cell to the middle-left cell: the segment crosses the right
    // line at (1, -1.25), the bottom line at (0.5, -1) and the left line at (-1, -0.25).
    const TilingOutline input = Outline({{{1.5f, -1.5f}, {-1.5f, 0.0f}, {1.5f, 0.0f}}});
    const TilingOutline output = Generate(Property(4, 1, 4, 4, 1), input);
    ASSERT_FALSE(output.empty());
    for (const Vector2f crossing : {Vector2f(1.0f, -1.25f), Vector2f(0.5f, -1.0f), Vector2f(-1.0f, -0.25f)})
    {
        bool found = false;
        for (const auto& path : output)
            for (const Vector2f& p : path)
                found = found || (std::fabs(p.x - crossing.x) <= 1e-4f && std::fabs(p.y - crossing.y) <= 1e-4f);
        EXPECT_TRUE(found) << crossing.x << "," << crossing.y;
    }
}
