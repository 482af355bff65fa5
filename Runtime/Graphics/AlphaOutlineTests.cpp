/*
 * Checks the outline tracer and the triangulator on tiny images written as rows of text.
 * TextRowsImage turns the text into pixels, Exact supplies settings that keep the corners, and
 * Trace runs the tracer and returns its paths. Many checks compare areas instead of points: a
 * signed path area shows size and direction at once, and the summed triangle area shows whether
 * the fill covers the same region. The triangulation checks need the tessellation library to load.
 */
#include "Runtime/Graphics/AlphaOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // An RGBA image from rows of text, top row first: '#' opaque, '.' transparent.
    struct TextRowsImage
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        explicit TextRowsImage(const std::vector<std::string>& rows)
        {
            // There must be at least one row, and the rows must be as long as the first, which
            // sets the width.
            height = int(rows.size());
            width = int(rows[0].size());
            rgba.assign(size_t(width) * size_t(height) * 4, 0);
            // Pixel row 0 is the bottom of the picture and so comes from the last text row: with
            // six rows, y = 0 reads rows[5]. Colour bytes stay 0, as the tracer looks at alpha
            // alone.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] =
                        rows[size_t(height - 1 - y)][size_t(x)] == '#' ? 255 : 0;
        }
    };

    // Signed like the tracer's own measure: positive for counter-clockwise paths, negative for
    // holes.
    float Area(const std::vector<Vector2f>& path)
    {
        double sum = 0.0;
        for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
            sum += double(path[j].x) * path[i].y - double(path[i].x) * path[j].y;
        return float(sum * 0.5);
    }

    // Takes the absolute area per triangle, so winding does not matter. Triangles that overlapped
    // would push the sum above the area of the outline.
    float TriangleArea(const std::vector<Vector2f>& v, const std::vector<uint16_t>& indices)
    {
        double sum = 0.0;
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const Vector2f &a = v[indices[t]], &b = v[indices[t + 1]], &c = v[indices[t + 2]];
            sum += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y)) * 0.5;
        }
        return float(sum);
    }

    // An extrude of 1 is the least the tracer applies, so the expected sizes in these tests
    // include one pixel of growth.
    AlphaOutlineSettings Exact(bool holes = true)
    {
        AlphaOutlineSettings settings;
        settings.includeHoles = holes;
        settings.extrude = 1;
        settings.detail = 1.0f;
        return settings;
    }

    // The tracer's return value is dropped; empty paths show a failure just as well.
    OutlinePaths Trace(const TextRowsImage& image, const AlphaOutlineSettings& settings, Rectf& bounds)
    {
        OutlinePaths paths;
        TraceAlphaOutline(image.rgba.data(), image.width, image.height, settings, paths, bounds);
        return paths;
    }
} // namespace

TEST(AlphaOutline, ASquareGrowsByTheExtrudeAndKeepsOnlyItsCorners)
{
    const TextRowsImage image({"......", "......", "..##..", "..##..", "......", "......"});
    Rectf bounds;
    const OutlinePaths paths = Trace(image, Exact(), bounds);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].size(), 4u);
    EXPECT_FLOAT_EQ(Area(paths[0]), 16.0f); // 2 x 2 grown by one pixel on every side, counter-clockwise
    EXPECT_FLOAT_EQ(bounds.x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.y, 1.0f);
    EXPECT_FLOAT_EQ(bounds.width, 4.0f);
    EXPECT_FLOAT_EQ(bounds.height, 4.0f);

    // Growth stops at the image's edge; more than 32 pixels counts as 32.
    AlphaOutlineSettings wide = Exact();
    wide.extrude = 100;
    // The block covers pixels 2 and 3 both ways, so a radius of 2 would already fill the 6 x 6
    // image.
    const OutlinePaths whole = Trace(image, wide, bounds);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_FLOAT_EQ(Area(whole[0]), 36.0f);
}

TEST(AlphaOutline, HolesRunClockwiseAndCanBeLeftOut)
{
    const TextRowsImage ring({"..........", ".########.", ".########.", ".##....##.", ".##....##.", ".##....##.",
                              ".##....##.", ".########.", ".########.", ".........."});
    Rectf bounds;
    const OutlinePaths withHoles = Trace(ring, Exact(true), bounds);
    ASSERT_EQ(withHoles.size(), 2u);
    // The 8 x 8 ring grows to the full 10 x 10, and its 4 x 4 hole shrinks to 2 x 2, whose
    // clockwise loop counts as -4.
    EXPECT_FLOAT_EQ(Area(withHoles[0]) + Area(withHoles[1]), 100.0f - 4.0f);
    const OutlinePaths without = Trace(ring, Exact(false), bounds);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_FLOAT_EQ(Area(without[0]), 100.0f);

    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    // A point in the hole lies within both contours, an even count, so the odd rule leaves it
    // unfilled.
    ASSERT_TRUE(TriangulateOutline(withHoles, false, vertices, indices));
    EXPECT_NEAR(TriangleArea(vertices, indices), 96.0f, 1e-3f);
    ASSERT_TRUE(TriangulateOutline(without, false, vertices, indices));
    EXPECT_NEAR(TriangleArea(vertices, indices), 100.0f, 1e-3f);
}

TEST(AlphaOutline, PixelsTouchingAtACornerTraceLoopsOfTheirOwn)
{
    // Far enough apart that the one-pixel growth keeps them separate.
    const TextRowsImage apart({"#...", "....", "....", "...#"});
    Rectf bounds;
    const OutlinePaths paths = Trace(apart, Exact(), bounds);
    ASSERT_EQ(paths.size(), 2u);
    // A corner pixel can grow inwards only, so it becomes 2 x 2 and not 3 x 3.
    EXPECT_FLOAT_EQ(Area(paths[0]), 4.0f);
    EXPECT_FLOAT_EQ(Area(paths[1]), 4.0f);
    // Grown shapes that meet only at a corner stay two loops, not one figure of eight.
    const TextRowsImage corner({"##....", "##....", "......", "......", "....##", "....##"});
    AlphaOutlineSettings settings = Exact();
    const OutlinePaths touching = Trace(corner, settings, bounds);
    // The 2 x 2 blocks grow to 3 x 3 at x 0..2, y 3..5 and x 3..5, y 0..2, and share just the
    // lattice point (3, 3). A single figure of eight would show up as one path of area 18.
    ASSERT_EQ(touching.size(), 2u);
    for (const auto& path : touching)
        EXPECT_FLOAT_EQ(Area(path), 9.0f);
}

TEST(AlphaOutline, TransparentImagesAndThresholdsGiveNoOutline)
{
    const TextRowsImage empty({"....", "...."});
    // Starts out nonzero, so the check below proves that a failed trace resets it.
    Rectf bounds(1, 1, 1, 1);
    OutlinePaths paths;
    EXPECT_FALSE(TraceAlphaOutline(empty.rgba.data(), empty.width, empty.height, Exact(), paths, bounds));
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(bounds.width, 0.0f);
    // Alpha 255 is not above a threshold of 255.
    const TextRowsImage full({"##", "##"});
    AlphaOutlineSettings settings = Exact();
    settings.alphaThreshold = 255;
    EXPECT_FALSE(TraceAlphaOutline(full.rgba.data(), full.width, full.height, settings, paths, bounds));
    EXPECT_FALSE(TraceAlphaOutline(nullptr, 4, 4, Exact(), paths, bounds));
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    // Without contours there is nothing to fill, so the result is false whether or not the library
    // loads.
    EXPECT_FALSE(TriangulateOutline(OutlinePaths(), false, vertices, indices));
}

TEST(AlphaOutline, LowerDetailDropsCornersButKeepsTheShape)
{
    // A staircase diagonal: every step is a corner at full detail.
    std::vector<std::string> rows;
    for (int y = 0; y < 40; ++y)
    {
        std::string row(40, '.');
        for (int x = 0; x < 40 - y; ++x)
            row[size_t(x)] = '#';
        rows.push_back(row);
    }
    const TextRowsImage stairs(rows);
    Rectf bounds;
    const OutlinePaths exact = Trace(stairs, Exact(), bounds);
    AlphaOutlineSettings coarse = Exact();
    // Detail 0 allows 0.05 * 40 = 2 pixels, more than the roughly 0.7 by which a one-pixel step
    // strays from the diagonal, so the staircase flattens.
    coarse.detail = 0.0f;
    const OutlinePaths simple = Trace(stairs, coarse, bounds);
    ASSERT_EQ(exact.size(), 1u);
    ASSERT_EQ(simple.size(), 1u);
    EXPECT_GT(exact[0].size(), 40u);
    EXPECT_LT(simple[0].size(), 8u);
    EXPECT_NEAR(Area(simple[0]), Area(exact[0]), Area(exact[0]) * 0.1f);
    // Chosen from the area: somewhere between, and small holes go.
    coarse.detail = -1.0f;
    // The grown shape covers 897 of 1600 pixels, which gives a detail of about 0.72 and a
    // tolerance of about 0.56 pixels. That may remove few corners or none, hence "at most" in the
    // check.
    const OutlinePaths automatic = Trace(stairs, coarse, bounds);
    ASSERT_EQ(automatic.size(), 1u);
    EXPECT_LE(automatic[0].size(), exact[0].size());
}
