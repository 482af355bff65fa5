/*
 * Checks grid snapping and the quad hit tests against small tables of worked results. The snapping
 * tests call the plain functions with a matrix, origin and scale, so they need no canvas or
 * transform objects. The hit tests mostly build their quads through Corners, which keeps the
 * corner order that the tested functions expect. Snapped values are compared within 1e-5, hits
 * exactly.
 */
#include "Modules/UI/RectTransformUtil.h"

#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

namespace
{
    using namespace UI;

    Matrix4x4f Translation(float x, float y)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, 0));
        return m;
    }

    TEST(PixelSnapTest, PointsFollowTheTable)
    {
        // The expected values treat a default Matrix4x4f as the identity. In the translated case x
        // goes 0.3 to 0.7, snaps to 1 and comes back as 0.6. In the negative case -1.3 gives
        // floor(-0.8) = -1, where cutting towards zero would give 0.
        const struct
        {
            const char* name;
            Vector2f point;
            Matrix4x4f toReference;
            Vector2f origin;
            float scale;
            Vector2f expected;
        } cases[] = {
            {"scale 2: 10.3 snaps to 10.5", {10.3f, 4.0f}, Matrix4x4f(), {0, 0}, 2.0f, {10.5f, 4.0f}},
            {"scale 1 rounds to the nearest pixel", {10.49f, 7.5f}, Matrix4x4f(), {0, 0}, 1.0f, {10.0f, 8.0f}},
            {"the grid starts at the reference rect's origin",
             {3.2f, 3.2f},
             Matrix4x4f(),
             {-0.5f, -0.5f},
             1.0f,
             {3.5f, 3.5f}},
            {"snapping happens in reference space and comes back",
             {0.3f, 0.3f},
             Translation(0.4f, 0),
             {0, 0},
             1.0f,
             {0.6f, 0.0f}},
            {"negative coordinates floor downwards", {-1.3f, -0.7f}, Matrix4x4f(), {0, 0}, 1.0f, {-1.0f, -1.0f}},
        };
        for (const auto& c : cases)
        {
            // All cases share the same expectation lines, so the name is what tells a failing one
            // apart.
            SCOPED_TRACE(c.name);
            const Vector2f got = SnapPointToPixels(c.point, c.toReference, c.origin, c.scale);
            EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
            EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
        }
    }

    TEST(PixelSnapTest, RectanglesSnapTheirEdgeMidpoints)
    {
        // In the scale 2 row the edges 0.3 and 10.7 snap to 0.5 and 10.5, giving width 10, while
        // 0.6 and 5.8 snap to 0.5 and 6, giving height 5.5. The last row already lies on the grid
        // and must come back unchanged.
        const struct
        {
            Rectf rect;
            float scale;
            Rectf expected;
        } cases[] = {
            {{0.3f, 0.6f, 10.4f, 5.2f}, 1.0f, {0, 1, 11, 5}},
            {{0.3f, 0.6f, 10.4f, 5.2f}, 2.0f, {0.5f, 0.5f, 10.0f, 5.5f}},
            {{-4.0f, -4.0f, 8.0f, 8.0f}, 1.0f, {-4, -4, 8, 8}},
        };
        for (const auto& c : cases)
        {
            const Rectf got = SnapRectToPixels(c.rect, Matrix4x4f(), Vector2f(0, 0), c.scale);
            EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
            EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
            EXPECT_NEAR(got.width, c.expected.width, 1e-5f);
            EXPECT_NEAR(got.height, c.expected.height, 1e-5f);
        }
    }

    // The corners of the rect (x, y, w, h) in the order the hit test takes them.
    void Corners(float x, float y, float w, float h, Vector3f out[4], float z = 0)
    {
        out[0] = Vector3f(x, y, z);
        out[1] = Vector3f(x, y + h, z);
        out[2] = Vector3f(x + w, y + h, z);
        out[3] = Vector3f(x + w, y, z);
    }

    TEST(RectHitTest, OverlayPointsFollowTheTable)
    {
        Vector3f quad[4];
        Corners(10, 20, 100, 50, quad);
        // The points (10, 40) and (60, 20) are accepted by the crossing rule, but the corner (110,
        // 70) only by the edge distance. At x = 9.99 both vertical edges are crossed, and two
        // toggles leave the point outside.
        const struct
        {
            Vector2f point;
            bool inside;
        } cases[] = {
            {{50, 40}, true},     {{10, 40}, true},      {{110, 70}, true},   {{60, 20}, true},
            {{9.99f, 40}, false}, {{50, 70.01f}, false}, {{200, 200}, false}, {{-50, 40}, false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(PointInQuad2D(c.point, quad), c.inside) << c.point.x << "," << c.point.y;
    }

    TEST(RectHitTest, EdgePointsOfAQuadOffTheScreenPlaneAreOutside)
    {
        // A camera canvas tested without its camera: its corners sit at the plane distance.
        // The crossing rule reads only x and y; the edge distance is taken from z = 0.
        Vector3f quad[4];
        // The same rectangle as in the overlay table, moved to z = 5, so any different answer
        // comes from depth alone.
        Corners(10, 20, 100, 50, quad, 5);
        const struct
        {
            Vector2f point;
            bool inside;
        } cases[] = {
            {{50, 40}, true},   // inside by crossings, whatever the depth
            {{10, 40}, true},   // the left edge counts by crossings too
            {{110, 40}, false}, // the right edge is 5 away at z = 0
            {{60, 70}, false},  // the top edge likewise
        };
        for (const auto& c : cases)
            EXPECT_EQ(PointInQuad2D(c.point, quad), c.inside) << c.point.x << "," << c.point.y;
    }

    TEST(RectHitTest, RotatedQuadUsesItsCorners)
    {
        // A square turned 45 degrees about its centre (0, 0): a diamond of half-diagonal 1.
        Vector3f diamond[4] = {{0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        // The upper right side is the line x + y = 1, so a sum of 0.8 is inside and 1.2 outside.
        // Both points lie within the diamond's bounding box, so a plain box test would fail here.
        EXPECT_TRUE(PointInQuad2D(Vector2f(0.4f, 0.4f), diamond));
        EXPECT_FALSE(PointInQuad2D(Vector2f(0.6f, 0.6f), diamond));
    }

    TEST(RectHitTest, CameraRaysHitEitherTriangle)
    {
        Vector3f quad[4];
        Corners(-1, -1, 2, 2, quad, 5);
        // The diagonal runs along x = y. The first ray meets it, the second hits only the triangle
        // above it and the third only the one below, so dropping either triangle fails a row. The
        // fourth passes beside the quad and the last points away from it.
        const struct
        {
            Ray ray;
            bool hit;
        } cases[] = {
            {Ray(Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 1)), true},
            {Ray(Vector3f(-0.5f, 0.5f, 0), Vector3f(0, 0, 1)), true},
            {Ray(Vector3f(0.5f, -0.9f, 0), Vector3f(0, 0, 1)), true},
            {Ray(Vector3f(1.5f, 0, 0), Vector3f(0, 0, 1)), false},
            {Ray(Vector3f(0, 0, 0), Vector3f(0, 0, -1)), false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(RayHitsQuad(c.ray, quad), c.hit) << c.ray.origin.x << "," << c.ray.origin.y;
    }
} // namespace
