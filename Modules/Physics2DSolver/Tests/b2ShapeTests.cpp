/*
 * Checks 2D physics shapes against hand-computed geometry: ray casts, bounds, mass, point tests,
 * polygon hull building and chain adjacency. The first three tests walk constant tables whose rows
 * pick a shape by index from a freshly built fixture, call one query on it through the base class
 * and compare the result within a tolerance. The expected numbers follow from the fixture's
 * dimensions, so changing a size, a radius or the index order there invalidates table rows. The
 * later tests mostly build their own shapes to pin down degenerate input, vertex limits, radius
 * handling and clone ownership.
 */
#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2CapsuleShape.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // One instance of each shape variant under test, in local coordinates. The circle is off
    // centre, so a lost local offset shows up in its bounds, mass and ray results. Sharp and
    // rounded versions of the box and edge share the same core geometry and differ only in radius.
    struct ShapeSet
    {
        b2CircleShape circle;
        b2PolygonShape box;
        b2PolygonShape roundedBox;
        b2EdgeShape edge;
        b2EdgeShape roundedEdge;
        b2ChainShape chain;
        b2CapsuleShape capsule;

        ShapeSet()
        {
            circle.m_radius = 1.0f;
            circle.m_p.Set(1.0f, 0.0f);
            box.SetAsBox(1.0f, 0.5f);
            roundedBox.SetAsBox(1.0f, 0.5f);
            roundedBox.m_radius = 0.51f; // 0.5 beyond the skin
            edge.Set(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
            roundedEdge.Set(b2Vec2(-2.0f, 0.0f), b2Vec2(2.0f, 0.0f));
            roundedEdge.m_radius = 0.5f;
            // The second segment rises 1 over a run of 2, so its upward unit normal is (-1, 2) /
            // sqrt(5), about (-0.447, 0.894), the value the ray table expects for child 1.
            b2Vec2 points[3] = {b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 1.0f)};
            chain.CreateChain(points, 3);
            // With centres at x = -1 and 1 and radius 1, the capsule spans -2 to 2 in x and -1 to
            // 1 in y.
            capsule.m_center1.Set(-1.0f, 0.0f);
            capsule.m_center2.Set(1.0f, 0.0f);
            capsule.m_radius = 1.0f;
        }
        // Maps the shape number in a table row to a member: 0 circle, 1 box, 2 rounded box, 3
        // edge, 4 rounded edge, 5 chain, 6 capsule. The index is not range checked, so rows must
        // stay within 0 to 6. The returned pointer refers into this object and is valid only while
        // it lives.
        const b2Shape* Get(int index) const
        {
            // The order of this list is what the tables' numbers mean. A new shape belongs at the
            // end, otherwise existing rows silently test a different shape.
            const b2Shape* shapes[] = {&circle, &box, &roundedBox, &edge, &roundedEdge, &chain, &capsule};
            return shapes[index];
        }
    };

    // One ray and its expected outcome. The end points are world coordinates, and the hit point is
    // p1 + fraction * (p2 - p1). For a row that expects a miss, the fraction and normal are never
    // compared. The child number selects a segment of the chain and is 0 for the other shapes.
    struct RayCase
    {
        const char* name;
        int shape;
        int child;
        b2Vec2 p1, p2;
        bool hit;
        float fraction;
        b2Vec2 normal;
    };

    // Transform of every shape in the ray table: moved by (10, 5), not rotated, so that a
    // missing transform shows.
    const b2Transform kShapeRayTransform(b2Vec2(10.0f, 5.0f), b2Rot(0.0f));

    // Fractions are the distance to the surface divided by the ray length. The box top lies at y =
    // 5.5, so a ray from 7 to 3 hits after 1.5 of 4, or 0.375. The rounded box starts at x = 10 -
    // 1 - 0.5 = 8.5, giving 0.5 of 2, or 0.25. The rounded edge is hit at y = 7 - 4 * 0.3775 =
    // 5.49, so its effective radius is 0.5 less a skin of 0.01. Rays starting inside a circle or
    // capsule count as misses.
    const RayCase kRayCases[] = {
        {"circle from the left", 0, 0, {7.0f, 5.0f}, {13.0f, 5.0f}, true, 0.5f, {-1.0f, 0.0f}},
        {"circle missed above", 0, 0, {7.0f, 7.5f}, {13.0f, 7.5f}, false, 0.0f, {}},
        {"circle from inside", 0, 0, {11.0f, 5.0f}, {13.0f, 5.0f}, false, 0.0f, {}},
        {"box from above", 1, 0, {10.0f, 7.0f}, {10.0f, 3.0f}, true, 0.375f, {0.0f, 1.0f}},
        {"box beyond max fraction", 1, 0, {10.0f, 7.0f}, {10.0f, 6.0f}, false, 0.0f, {}},
        {"rounded box side", 2, 0, {8.0f, 5.0f}, {10.0f, 5.0f}, true, 0.25f, {-1.0f, 0.0f}},
        {"edge from below", 3, 0, {10.0f, 3.0f}, {10.0f, 7.0f}, true, 0.5f, {0.0f, -1.0f}},
        {"edge from above", 3, 0, {11.0f, 7.0f}, {11.0f, 3.0f}, true, 0.5f, {0.0f, 1.0f}},
        {"edge past its end", 3, 0, {12.5f, 7.0f}, {12.5f, 3.0f}, false, 0.0f, {}},
        {"rounded edge from above", 4, 0, {10.0f, 7.0f}, {10.0f, 3.0f}, true, 0.3775f, {0.0f, 1.0f}},
        {"chain first segment", 5, 0, {9.0f, 7.0f}, {9.0f, 3.0f}, true, 0.5f, {0.0f, 1.0f}},
        {"chain second segment", 5, 1, {11.0f, 7.0f}, {11.0f, 3.0f}, true, 0.375f, {-0.4472136f, 0.8944272f}},
        {"capsule side", 6, 0, {10.0f, 8.0f}, {10.0f, 4.0f}, true, 0.5f, {0.0f, 1.0f}},
        {"capsule cap along its axis", 6, 0, {6.0f, 5.0f}, {10.0f, 5.0f}, true, 0.5f, {-1.0f, 0.0f}},
        {"capsule from inside", 6, 0, {10.0f, 5.5f}, {10.0f, 9.0f}, false, 0.0f, {}},
    };

    TEST(Physics2DShapes, RayCastsOfEveryShapeMatchTheTable)
    {
        ShapeSet shapes;
        for (const RayCase& c : kRayCases)
        {
            SCOPED_TRACE(c.name);
            // A maximum fraction of 1 ends the ray at p2. The row from y = 7 to 6 would need a
            // fraction of 1.5 to reach the box top at 5.5, so it must miss.
            b2RayCastInput input{c.p1, c.p2, 1.0f};
            b2RayCastOutput output{};
            bool hit = shapes.Get(c.shape)->RayCast(&output, input, kShapeRayTransform, c.child);
            // A wrong hit flag ends the whole test here, so the rows after it do not run; the
            // trace names the row that failed.
            ASSERT_EQ(c.hit, hit);
            if (!hit)
                continue;
            EXPECT_NEAR(c.fraction, output.fraction, 1e-4f);
            EXPECT_NEAR(c.normal.x, output.normal.x, 1e-4f);
            EXPECT_NEAR(c.normal.y, output.normal.y, 1e-4f);
        }
    }

    // One bounding box query. The flag is passed on to ComputeAABB and decides whether the radius
    // of boxes and edges widens the result.
    struct BoundsCase
    {
        const char* name;
        int shape;
        int child;
        bool includeRadius;
        b2Vec2 lower, upper;
    };

    // A plain box or edge grows by its 0.01 skin, so a half width of 1 becomes 1.01. With a larger
    // radius the skin is taken off instead: the rounded box reaches 1 + 0.51 - 0.01 = 1.5 and the
    // rounded edge 2 + 0.5 - 0.01 = 2.49. The circle and capsule include their full radius even
    // when the flag is false, since it is their real extent.
    const BoundsCase kBoundsCases[] = {
        {"circle", 0, 0, false, {0.0f, -1.0f}, {2.0f, 1.0f}},
        {"box: the skin is its radius", 1, 0, true, {-1.01f, -0.51f}, {1.01f, 0.51f}},
        {"rounded box with radius", 2, 0, true, {-1.5f, -1.0f}, {1.5f, 1.0f}},
        {"rounded box without radius", 2, 0, false, {-1.0f, -0.5f}, {1.0f, 0.5f}},
        {"edge", 3, 0, true, {-2.01f, -0.01f}, {2.01f, 0.01f}},
        {"rounded edge with radius", 4, 0, true, {-2.49f, -0.49f}, {2.49f, 0.49f}},
        {"rounded edge without radius", 4, 0, false, {-2.0f, 0.0f}, {2.0f, 0.0f}},
        {"chain second child", 5, 1, true, {-0.01f, -0.01f}, {2.01f, 1.01f}},
        {"capsule", 6, 0, false, {-2.0f, -1.0f}, {2.0f, 1.0f}},
    };

    TEST(Physics2DShapes, BoundsOfEveryShapeMatchTheTable)
    {
        ShapeSet shapes;
        // The expected bounds are local coordinates, so they hold only for a transform that
        // neither moves nor rotates the shape.
        b2Transform identity;
        for (const BoundsCase& c : kBoundsCases)
        {
            SCOPED_TRACE(c.name);
            b2AABB box;
            shapes.Get(c.shape)->ComputeAABB(&box, identity, c.child, c.includeRadius);
            EXPECT_NEAR(c.lower.x, box.lowerBound.x, 1e-5f);
            EXPECT_NEAR(c.lower.y, box.lowerBound.y, 1e-5f);
            EXPECT_NEAR(c.upper.x, box.upperBound.x, 1e-5f);
            EXPECT_NEAR(c.upper.y, box.upperBound.y, 1e-5f);
        }
    }

    // Expected mass data for one shape. The inertia is taken about the shape's local origin, not
    // its centre of mass, which matters for the off-centre circle: 0.5 about its centre plus 1 for
    // the offset gives the factor 1.5.
    struct MassCase
    {
        const char* name;
        int shape;
        float mass;
        b2Vec2 center;
        float inertia;
    };

    // Edges and chains enclose no area, so their mass and inertia are zero at any density.
    const MassCase kMassCases[] = {
        // pi r^2; I = m (r^2 / 2 + |p|^2)
        {"circle", 0, 3.1415927f, {1.0f, 0.0f}, 3.1415927f * 1.5f},
        // 2 x 1 box: m = 2, I = m (w^2 + h^2) / 12
        {"box", 1, 2.0f, {0.0f, 0.0f}, 2.0f * (4.0f + 1.0f) / 12.0f},
        {"edge", 3, 0.0f, {0.0f, 0.0f}, 0.0f},
        {"chain", 5, 0.0f, {0.0f, 0.0f}, 0.0f},
        // box part 2 r L = 4, disc pi: 4 + pi
        {"capsule", 6, 4.0f + 3.1415927f, {0.0f, 0.0f}, 4.0f * (4.0f + 1.0f) / 12.0f + 3.1415927f * (1.0f + 0.5f)},
    };

    TEST(Physics2DShapes, MassOfEveryShapeMatchesTheTable)
    {
        ShapeSet shapes;
        for (const MassCase& c : kMassCases)
        {
            SCOPED_TRACE(c.name);
            b2MassData mass;
            // At density 1 the mass equals the area, which lets the table state plain areas.
            shapes.Get(c.shape)->ComputeMass(&mass, 1.0f);
            EXPECT_NEAR(c.mass, mass.mass, 1e-4f);
            EXPECT_NEAR(c.center.x, mass.center.x, 1e-5f);
            EXPECT_NEAR(c.center.y, mass.center.y, 1e-5f);
            EXPECT_NEAR(c.inertia, mass.I, 1e-4f);
        }
    }

    // The right triangle has legs of 3 and area 4.5, so density 2 gives mass 9. Its centroid is
    // the mean of the corners, (9 / 3, 6 / 3) = (3, 2), whose squared length 13 is used below.
    // Lying away from the origin, it exposes a centroid or inertia computed relative to the wrong
    // point.
    TEST(Physics2DShapes, OffCentreTriangleMassKeepsItsCentroid)
    {
        b2PolygonShape triangle;
        b2Vec2 points[3] = {b2Vec2(2.0f, 1.0f), b2Vec2(5.0f, 1.0f), b2Vec2(2.0f, 4.0f)};
        triangle.Set(points, 3);
        b2MassData mass;
        triangle.ComputeMass(&mass, 2.0f);
        EXPECT_NEAR(9.0f, mass.mass, 1e-4f);
        EXPECT_NEAR(3.0f, mass.center.x, 1e-4f);
        EXPECT_NEAR(2.0f, mass.center.y, 1e-4f);
        EXPECT_NEAR(3.0f, triangle.m_centroid.x, 1e-4f);
        // Inertia about the origin is the centroidal one plus m |c|^2 (parallel axis).
        float centroidal = mass.I - mass.mass * 13.0f;
        EXPECT_GT(centroidal, 0.0f);
        // The total inertia is about 126 and 117 is subtracted from it, so the rounding error of
        // the larger values remains in the small difference; hence a looser tolerance than above.
        EXPECT_NEAR(9.0f, centroidal, 1e-2f); // m (a^2 + b^2) / 18 for legs a = b = 3
    }

    // Input that cannot form a polygon must still leave a usable shape: Set falls back to a box
    // from (-1, -1) to (1, 1) centred on the origin.
    TEST(Physics2DShapes, DegeneratePolygonsBecomeTheTwoByTwoBox)
    {
        const b2Vec2 collinear[3] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f), b2Vec2(2.0f, 2.0f)};
        // The points are distinct, but the farthest pair is only about 0.0022 apart, so they merge
        // into too few vertices for a hull.
        const b2Vec2 welded[4] = {b2Vec2(0.0f, 0.0f), b2Vec2(0.001f, 0.0f), b2Vec2(0.0f, 0.002f),
                                  b2Vec2(0.001f, 0.001f)};
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Each point has at least one NaN coordinate, so no comparison or distance involving that
        // coordinate can be relied on to build a hull.
        const b2Vec2 notANumber[3] = {b2Vec2(nan, 0.0f), b2Vec2(1.0f, nan), b2Vec2(nan, nan)};
        struct
        {
            const char* name;
            const b2Vec2* points;
            int count;
        } cases[] = {{"collinear", collinear, 3},
                     {"welded", welded, 4},
                     {"two points", collinear, 2},
                     {"not a number", notANumber, 3}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            b2PolygonShape polygon;
            polygon.Set(c.points, c.count);
            // Stops before the vertex checks if the count is wrong. Vertices 0 and 2 are opposite
            // corners, which together fix the box's size and position.
            ASSERT_EQ(4, polygon.m_count);
            EXPECT_EQ(b2Vec2(-1.0f, -1.0f), polygon.m_vertices[0]);
            EXPECT_EQ(b2Vec2(1.0f, 1.0f), polygon.m_vertices[2]);
            EXPECT_EQ(b2Vec2(0.0f, 0.0f), polygon.m_centroid);
        }
    }

    TEST(Physics2DShapes, PolygonSetDropsMidpointsAndUsesOnlyTheFirstEightPoints)
    {
        // The point (1, 0) lies on the bottom side between two corners, so it adds nothing to the
        // hull and must be dropped, leaving four vertices.
        b2Vec2 square[5] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(2.0f, 2.0f),
                            b2Vec2(0.0f, 2.0f)};
        b2PolygonShape polygon;
        polygon.Set(square, 5);
        EXPECT_EQ(4, polygon.m_count);
        for (int i = 0; i < polygon.m_count; ++i)
            EXPECT_NE(b2Vec2(1.0f, 0.0f), polygon.m_vertices[i]);

        // A ninth point far outside would enlarge the hull if it were read.
        b2Vec2 many[9];
        for (int i = 0; i < 8; ++i)
        {
            float angle = 2.0f * b2_pi * i / 8.0f;
            many[i].Set(std::cos(angle), std::sin(angle));
        }
        many[8].Set(100.0f, 100.0f);
        // Setting the same polygon again replaces the square completely. The first eight points
        // lie on the unit circle, and each one is a hull corner.
        polygon.Set(many, 9);
        EXPECT_EQ(8, polygon.m_count);
        b2AABB box;
        polygon.ComputeAABB(&box, b2Transform(), 0, false);
        // The radius is excluded from the bounds, so the right side is the circle point at angle
        // 0, x = 1. Using the ninth point would push it to 100.
        EXPECT_LE(box.upperBound.x, 1.0f + 1e-5f);
    }

    // The corner probe (1.4, 0.9) lies inside the rounded box's bounds of 1.5 by 1, but it is 0.4
    // away from the corner (1, 0.5) on both axes. That is a distance of about 0.566, more than the
    // 0.5 rounding, so a test against the bounds alone would wrongly accept it.
    TEST(Physics2DShapes, RoundedPolygonPointTestUsesTheRadiusBeyondTheSkin)
    {
        ShapeSet shapes;
        b2Transform identity;
        // 0.3 outside the flat side: inside the rounded box (0.5 beyond the skin), outside the sharp one.
        EXPECT_TRUE(shapes.roundedBox.TestPoint(identity, b2Vec2(0.0f, 0.8f)));
        EXPECT_FALSE(shapes.box.TestPoint(identity, b2Vec2(0.0f, 0.8f)));
        EXPECT_TRUE(shapes.box.TestPoint(identity, b2Vec2(0.0f, 0.4f)));
        // Beyond the rounding at the corner.
        EXPECT_FALSE(shapes.roundedBox.TestPoint(identity, b2Vec2(1.4f, 0.9f)));
        // The edge tests with its full radius, the chain with its radius minus the skin.
        b2EdgeShape edge;
        edge.Set(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        edge.m_radius = 0.5f;
        // The height 0.495 falls between the edge's limit of 0.5 and the chain's limit of 0.5 -
        // 0.01 = 0.49, so the same probe gives opposite answers for the two shapes. The last
        // probe, at 0.485, is within both.
        EXPECT_TRUE(edge.TestPoint(identity, b2Vec2(0.5f, 0.495f)));
        b2ChainShape chain;
        b2Vec2 points[2] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f)};
        chain.CreateChain(points, 2);
        chain.m_radius = 0.5f;
        EXPECT_FALSE(chain.TestPoint(identity, b2Vec2(0.5f, 0.495f)));
        EXPECT_TRUE(chain.TestPoint(identity, b2Vec2(0.5f, 0.485f)));
    }

    // Four points make three segments, and each child edge also carries the vertices before and
    // after it. For child 0 these are the explicitly set previous vertex and point 2. Child 2 has
    // point 1 before it, but nothing after it, because no next vertex was set on this open chain.
    TEST(Physics2DShapes, ChainChildEdgesCarryTheirNeighbours)
    {
        b2ChainShape chain;
        b2Vec2 points[4] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(3.0f, 1.0f)};
        chain.CreateChain(points, 4);
        chain.SetPrevVertex(b2Vec2(-1.0f, 1.0f));
        ASSERT_EQ(3, chain.GetChildCount());
        b2EdgeShape first, last;
        chain.GetChildEdge(&first, 0);
        chain.GetChildEdge(&last, 2);
        EXPECT_TRUE(first.m_hasVertex0);
        EXPECT_EQ(b2Vec2(-1.0f, 1.0f), first.m_vertex0);
        EXPECT_TRUE(first.m_hasVertex3);
        EXPECT_EQ(b2Vec2(2.0f, 0.0f), first.m_vertex3);
        EXPECT_TRUE(last.m_hasVertex0);
        EXPECT_FALSE(last.m_hasVertex3);

        // A clone owns its own copy of the vertices.
        b2BlockAllocator allocator(kMemPhysics2D);
        b2Shape* clone = chain.Clone(&allocator);
        // Changing the source after cloning would show through in the clone if both shared one
        // vertex array.
        chain.m_vertices[0].Set(50.0f, 50.0f);
        EXPECT_EQ(b2Vec2(0.0f, 0.0f), static_cast<b2ChainShape*>(clone)->m_vertices[0]);
        // The clone goes back to the allocator it came from, while that allocator is still alive.
        b2Shape::DestroyClone(clone, &allocator);
    }
} // namespace
