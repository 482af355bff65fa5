/*
 * Runs the narrow-phase collision functions on small scenes whose answers can be worked out by
 * hand. A manifold test places two shapes, lets a collide function fill a b2Manifold in local
 * coordinates, then has b2WorldManifold turn it into a world normal, points and separations, using
 * the same poses and the shapes' radii. The later tests measure distance, overlap and time of
 * impact through proxies of the shapes. Polygons and edges carry a skin of 0.01 each, so expected
 * separations are the gap between the cores less 0.02, unless a test sets its own radii.
 */
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    b2Transform CollisionPose(float x, float y, float angle = 0.0f)
    {
        return b2Transform(b2Vec2(x, y), b2Rot(angle));
    }

    // Takes half extents, so CollisionBox(0.5f, 0.5f) is one unit wide, centred on its own origin.
    b2PolygonShape CollisionBox(float hx, float hy)
    {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        return box;
    }

    struct PolygonPairCase
    {
        const char* name;
        b2Transform poseB;
        float halfB;
        int pointCount;
        b2ManifoldType type;
        b2Vec2 normal;    // world normal, from A to B
        float separation; // of every point, when not NaN
    };

    TEST(Physics2DCollision, PolygonPolygonManifoldsMatchTheTable)
    {
        // NaN marks a separation that a row doesn't fix. It has to be tested with isnan below,
        // because NaN compares unequal even to itself.
        const float kAny = std::numeric_limits<float>::quiet_NaN();
        // Box A reaches to 1.0. In the first row B's underside is at 1.4 - 0.5 = 0.9, so the cores
        // overlap by 0.1 and the skins make it -0.12. With its corner down B goes 0.05 deep at one
        // vertex, and the other end of that side is far above the face, so one point is left. At
        // 1.6 the gap of 0.1 is wider than both skins.
        const PolygonPairCase cases[] = {
            {"resting flat: two points", CollisionPose(0.0f, 1.4f), 0.5f, 2, b2_manifoldFaceA, {0.0f, 1.0f}, -0.12f},
            {"slightly turned keeps the reference face",
             CollisionPose(0.0f, 1.4f, 0.0003f),
             0.5f,
             2,
             b2_manifoldFaceA,
             {0.0f, 1.0f},
             kAny},
            {"corner down: one point",
             CollisionPose(0.0f, 1.0f + 0.70710678f - 0.05f, 0.78539816f),
             0.5f,
             1,
             b2_manifoldFaceA,
             {0.0f, 1.0f},
             kAny},
            {"side by side", CollisionPose(1.4f, 0.0f), 0.5f, 2, b2_manifoldFaceA, {1.0f, 0.0f}, -0.12f},
            {"apart", CollisionPose(0.0f, 1.6f), 0.5f, 0, b2_manifoldFaceA, {}, kAny},
        };
        b2PolygonShape a = CollisionBox(1.0f, 1.0f);
        for (const PolygonPairCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            b2PolygonShape b = CollisionBox(c.halfB, c.halfB);
            b2Manifold manifold;
            b2CollidePolygons(&manifold, &a, CollisionPose(0.0f, 0.0f), &b, c.poseB);
            ASSERT_EQ(c.pointCount, manifold.pointCount);
            if (c.pointCount == 0)
                continue;
            EXPECT_EQ(c.type, manifold.type);
            b2WorldManifold world;
            // The manifold holds local data without the radii, so the poses must be the ones given
            // to the collide call, and the radii have to be passed in for the separations to
            // include the skins.
            world.Initialize(&manifold, CollisionPose(0.0f, 0.0f), a.m_radius, c.poseB, b.m_radius);
            EXPECT_NEAR(c.normal.x, world.normal.x, 1e-3f);
            EXPECT_NEAR(c.normal.y, world.normal.y, 1e-3f);
            for (int i = 0; i < manifold.pointCount; ++i)
            {
                if (!std::isnan(c.separation))
                {
                    EXPECT_NEAR(c.separation, world.separations[i], 1e-4f);
                }
                EXPECT_LT(world.separations[i], 0.0f);
            }
        }
    }

    TEST(Physics2DCollision, ReferenceFaceSwitchesToBOnlyBeyondTheTieBreak)
    {
        // B is the box below; its top face is the deeper axis by more than 0.0005.
        b2PolygonShape a = CollisionBox(0.5f, 0.5f);
        b2PolygonShape b = CollisionBox(1.0f, 1.0f);
        b2Manifold manifold;
        // A's lowest corner is at 1.4 - 0.5 * (cos 0.2 + sin 0.2) = 0.811, so along B's top normal
        // the overlap is 0.189. Along A's own bottom normal it is 0.366. The axis with the smaller
        // overlap wins, and the margin is far beyond the 0.0005 that would keep A as the
        // reference.
        b2CollidePolygons(&manifold, &a, CollisionPose(0.3f, 1.4f, 0.2f), &b, CollisionPose(0.0f, 0.0f));
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(b2_manifoldFaceB, manifold.type);
        b2WorldManifold world;
        world.Initialize(&manifold, CollisionPose(0.3f, 1.4f, 0.2f), a.m_radius, CollisionPose(0.0f, 0.0f), b.m_radius);
        // From A (above) to B (below).
        EXPECT_NEAR(-1.0f, world.normal.y, 1e-4f);
    }

    TEST(Physics2DCollision, RoundedPolygonsFallBackToTheClosestCorners)
    {
        b2PolygonShape a = CollisionBox(0.5f, 0.5f);
        b2PolygonShape b = CollisionBox(0.5f, 0.5f);
        a.m_radius = 0.2f;
        b.m_radius = 0.2f;
        // Corner to corner along the diagonal, 0.3 apart between the cores.
        float d = 1.0f + 0.3f / 1.41421356f;
        // Each axis shows a gap of d - 1 = 0.212, which makes 0.3 along the diagonal. No face of
        // either core is the nearest feature, so the result is a circles manifold between the two
        // corners, 0.3 - 0.4 = -0.1 apart once the radii are taken off.
        b2Manifold manifold;
        b2CollideRoundedPolygons(&manifold, &a, CollisionPose(0.0f, 0.0f), &b, CollisionPose(d, d));
        ASSERT_EQ(1, manifold.pointCount);
        EXPECT_EQ(b2_manifoldCircles, manifold.type);
        b2WorldManifold world;
        world.Initialize(&manifold, CollisionPose(0.0f, 0.0f), a.m_radius, CollisionPose(d, d), b.m_radius);
        EXPECT_NEAR(0.70710678f, world.normal.x, 1e-3f);
        EXPECT_NEAR(0.3f - 0.4f, world.separations[0], 1e-4f);
        // Too far apart for the radii.
        b2CollideRoundedPolygons(&manifold, &a, CollisionPose(0.0f, 0.0f), &b, CollisionPose(d + 0.1f, d + 0.1f));
        // The gap is now 0.312 on each axis, still less than the 0.4 of the radii, so a test of
        // the face axes alone would report a touch. The corners are 0.441 apart, and that distance
        // is what rules the contact out. The reused manifold must come back with its count reset.
        EXPECT_EQ(0, manifold.pointCount);
    }

    // Capsules meet as two-vertex polygons of their radius: end to end along one line they touch
    // at their nearest centres (one circles point between them), side by side they overlap
    // along a face (two points).
    TEST(Physics2DCollision, CapsulesMeetEndToEndAtOnePointAndSideBySideAlongAFace)
    {
        struct Case
        {
            const char* name;
            b2Vec2 b1, b2;
            int pointCount;
            b2ManifoldType type;
            b2Vec2 normal;
            float separation;
        } const cases[] = {
            {"collinear, end to end", {1.3f, 0.0f}, {2.3f, 0.0f}, 1, b2_manifoldCircles, {1, 0}, 0.3f - 0.4f},
            {"parallel, side by side", {0.0f, 0.3f}, {1.0f, 0.3f}, 2, b2_manifoldFaceA, {0, 1}, 0.3f - 0.4f},
        };
        for (const Case& c : cases)
        {
            b2PolygonShape a;
            // Both poses are the identity, so the table's end points are world positions. Capsule
            // a runs from 0 to 1 on the x axis, and in either row b's core is 0.3 away from it.
            a.SetAsSegment(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
            a.m_radius = 0.2f;
            b2PolygonShape b;
            b.SetAsSegment(c.b1, c.b2);
            b.m_radius = 0.2f;
            b2Manifold manifold;
            b2CollideRoundedPolygons(&manifold, &a, CollisionPose(0, 0), &b, CollisionPose(0, 0));
            ASSERT_EQ(c.pointCount, manifold.pointCount) << c.name;
            EXPECT_EQ(c.type, manifold.type) << c.name;
            b2WorldManifold world;
            world.Initialize(&manifold, CollisionPose(0, 0), a.m_radius, CollisionPose(0, 0), b.m_radius);
            EXPECT_NEAR(c.normal.x, world.normal.x, 1e-4f) << c.name;
            EXPECT_NEAR(c.normal.y, world.normal.y, 1e-4f) << c.name;
            for (int i = 0; i < manifold.pointCount; ++i)
                EXPECT_NEAR(c.separation, world.separations[i], 1e-4f) << c.name << " " << i;
        }
    }

    struct EdgePolygonCase
    {
        const char* name;
        b2Vec2 boxCentre;
        int pointCount;
        b2Vec2 normal;
    };

    TEST(Physics2DCollision, EdgePolygonManifoldsMatchTheTable)
    {
        // At 0.49 the box's underside is at -0.01, and the two skins bring the separation to
        // -0.03. At 0.53 the gap is 0.03, more than the skins' 0.02. The box at x = 6 starts at
        // 5.5, past the edge's end at 5. An edge without neighbours collides from both sides, so
        // the box underneath gets a normal pointing down.
        const EdgePolygonCase cases[] = {
            {"box on the edge", {0.0f, 0.49f}, 2, {0.0f, 1.0f}},
            {"box under the edge", {1.0f, -0.49f}, 2, {0.0f, -1.0f}},
            {"box off the end", {6.0f, 0.49f}, 0, {}},
            {"box above the reach", {0.0f, 0.53f}, 0, {}},
        };
        b2EdgeShape edge;
        edge.Set(b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f));
        b2PolygonShape box = CollisionBox(0.5f, 0.5f);
        for (const EdgePolygonCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            b2Manifold manifold;
            b2Transform pose = CollisionPose(c.boxCentre.x, c.boxCentre.y);
            b2CollideEdgeAndPolygon(&manifold, &edge, CollisionPose(0.0f, 0.0f), &box, pose);
            ASSERT_EQ(c.pointCount, manifold.pointCount);
            if (c.pointCount == 0)
                continue;
            b2WorldManifold world;
            world.Initialize(&manifold, CollisionPose(0.0f, 0.0f), edge.m_radius, pose, box.m_radius);
            EXPECT_NEAR(c.normal.x, world.normal.x, 1e-4f);
            EXPECT_NEAR(c.normal.y, world.normal.y, 1e-4f);
            for (int i = 0; i < manifold.pointCount; ++i)
                EXPECT_NEAR(-0.03f, world.separations[i], 1e-4f);
        }
    }

    TEST(Physics2DCollision, ChainNeighboursKeepTheNormalAcrossASharedVertex)
    {
        // The box hangs mostly over the first segment and reaches 0.05 past the shared vertex.
        b2PolygonShape box = CollisionBox(0.5f, 0.5f);
        // The box covers x from -0.95 to 0.05 and its underside is at -0.1, so it is deeper in the
        // ground (0.1) than it is past the vertex (0.05).
        b2Transform pose = CollisionPose(-0.45f, 0.4f);

        b2ChainShape chain;
        b2Vec2 points[4] = {b2Vec2(-2.0f, 0.0f), b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f), b2Vec2(4.0f, 0.0f)};
        chain.CreateChain(points, 4);
        b2EdgeShape child;
        // Child 1 is the segment from (0, 0) to (2, 0). Unlike an edge made with Set alone, it
        // also carries the vertices before and after it, and these tell the collision that the
        // ground goes on to the left, so a sideways normal is refused there.
        chain.GetChildEdge(&child, 1);
        b2Manifold manifold;
        b2CollideEdgeAndPolygon(&manifold, &child, CollisionPose(0.0f, 0.0f), &box, pose);
        ASSERT_GT(manifold.pointCount, 0);
        b2WorldManifold world;
        world.Initialize(&manifold, CollisionPose(0.0f, 0.0f), child.m_radius, pose, box.m_radius);
        EXPECT_NEAR(1.0f, world.normal.y, 1e-4f);

        // The same segment alone pushes the box sideways: the snag the neighbours prevent.
        b2EdgeShape lone;
        lone.Set(b2Vec2(0.0f, 0.0f), b2Vec2(2.0f, 0.0f));
        // Without neighbours the axis of least overlap decides: 0.05 sideways against 0.1 upwards.
        // The box's side face therefore becomes the reference, and since the box is the second
        // shape, the type is face B.
        b2CollideEdgeAndPolygon(&manifold, &lone, CollisionPose(0.0f, 0.0f), &box, pose);
        ASSERT_GT(manifold.pointCount, 0);
        EXPECT_EQ(b2_manifoldFaceB, manifold.type);
        world.Initialize(&manifold, CollisionPose(0.0f, 0.0f), lone.m_radius, pose, box.m_radius);
        EXPECT_GT(b2Abs(world.normal.x), 0.9f);
    }

    TEST(Physics2DCollision, CirclesTouchingExactlyGiveOnePointAtZeroSeparation)
    {
        b2CircleShape a, b;
        a.m_radius = 1.0f;
        b.m_radius = 1.0f;
        b2Manifold manifold;
        // The centres are exactly the sum of the radii apart, which still counts as touching; one
        // thousandth more gives no point. The contact point lies midway between the two surfaces,
        // at x = 1.
        b2CollideCircles(&manifold, &a, CollisionPose(0.0f, 0.0f), &b, CollisionPose(2.0f, 0.0f));
        ASSERT_EQ(1, manifold.pointCount);
        b2WorldManifold world;
        world.Initialize(&manifold, CollisionPose(0.0f, 0.0f), 1.0f, CollisionPose(2.0f, 0.0f), 1.0f);
        EXPECT_NEAR(0.0f, world.separations[0], 1e-6f);
        EXPECT_NEAR(1.0f, world.points[0].x, 1e-6f);
        b2CollideCircles(&manifold, &a, CollisionPose(0.0f, 0.0f), &b, CollisionPose(2.001f, 0.0f));
        EXPECT_EQ(0, manifold.pointCount);
    }

    TEST(Physics2DCollision, CircleInAPolygonCornerRegionTakesTheVertexNormal)
    {
        b2PolygonShape box = CollisionBox(1.0f, 1.0f);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2Manifold manifold;
        // The centre lies beyond both faces that meet at (1, 1), so the vertex is the nearest
        // feature. It is 0.3 * 1.414 = 0.424 away, within the radius of 0.5, and the normal runs
        // from the vertex to the centre instead of along a face normal.
        b2CollidePolygonAndCircle(&manifold, &box, CollisionPose(0.0f, 0.0f), &circle, CollisionPose(1.3f, 1.3f));
        ASSERT_EQ(1, manifold.pointCount);
        EXPECT_NEAR(0.70710678f, manifold.localNormal.x, 1e-5f);
        EXPECT_NEAR(0.70710678f, manifold.localNormal.y, 1e-5f);
        EXPECT_EQ(b2Vec2(1.0f, 1.0f), manifold.localPoint);
    }

    TEST(Physics2DCollision, DistanceBetweenSeparatedBoxesAndOverlap)
    {
        b2PolygonShape a = CollisionBox(0.5f, 0.5f);
        b2PolygonShape b = CollisionBox(0.5f, 0.5f);
        b2DistanceInput input;
        input.proxyA.Set(&a, 0);
        input.proxyB.Set(&b, 0);
        input.transformA = CollisionPose(0.0f, 0.0f);
        input.transformB = CollisionPose(3.0f, 0.0f, 0.3f);
        input.useRadii = false;
        b2SimplexCache cache;
        // b2Distance takes the cache as its starting simplex, so a first call needs a count of
        // zero; otherwise it would read indices that were never set.
        cache.count = 0;
        b2DistanceOutput output;
        b2Distance(&output, &cache, &input);
        // The nearest feature of B is its left corner, rotated by 0.3.
        b2Vec2 corner = b2Mul(input.transformB, b2Vec2(-0.5f, -0.5f));
        b2Vec2 corner2 = b2Mul(input.transformB, b2Vec2(-0.5f, 0.5f));
        // The corner at local (-0.5, 0.5) lands at x = 2.375, y = 0.33. That height is within A's
        // side, which spans -0.5 to 0.5, so the shortest line is horizontal and the distance is
        // 2.375 - 0.5 = 1.875. With useRadii off the skins don't shorten it.
        float expected = b2Min(corner.x, corner2.x) - 0.5f;
        EXPECT_NEAR(expected, output.distance, 1e-4f);
        EXPECT_FALSE(b2TestOverlap(&a, 0, &b, 0, input.transformA, input.transformB));
        EXPECT_TRUE(b2TestOverlap(&a, 0, &b, 0, input.transformA, CollisionPose(0.9f, 0.0f, 0.3f)));
        // Boxes sharing an edge (the skins overlap).
        EXPECT_TRUE(b2TestOverlap(&a, 0, &b, 0, input.transformA, CollisionPose(1.0f, 0.0f)));
    }

    struct ToiCase
    {
        const char* name;
        b2Vec2 startB, endB;
        b2TOIState state;
        float t;
    };

    TEST(Physics2DCollision, TimeOfImpactStatesMatchTheTable)
    {
        // B's centre moves in a straight line from startB to endB while t goes from 0 to 1. Head
        // on, it travels 10 units and stops 1.005 short of A's centre, at t = 0.3995. A pair that
        // overlaps at the start is reported at time 0, even though it then separates, and a pair
        // that never meets returns tMax.
        const ToiCase cases[] = {
            // Cores meet when 1 apart; the target gap is max(0.005, 0.02 - 0.015) = 0.005.
            {"head on", {-5.0f, 0.0f}, {5.0f, 0.0f}, b2_toiTouching, (5.0f - 1.005f) / 10.0f},
            {"overlapped at the start", {0.5f, 0.0f}, {5.0f, 0.0f}, b2_toiOverlapped, 0.0f},
            {"never near", {-5.0f, 3.0f}, {5.0f, 3.0f}, b2_toiSeparated, 1.0f},
            {"moving apart", {2.0f, 0.0f}, {6.0f, 0.0f}, b2_toiSeparated, 1.0f},
        };
        b2PolygonShape a = CollisionBox(0.5f, 0.5f);
        b2PolygonShape b = CollisionBox(0.5f, 0.5f);
        for (const ToiCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            b2TOIInput input;
            input.proxyA.Set(&a, 0);
            input.proxyB.Set(&b, 0);
            input.sweepA = b2Sweep();
            input.sweepB = b2Sweep();
            input.sweepB.c0 = c.startB;
            input.sweepB.c = c.endB;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            EXPECT_EQ(c.state, output.state);
            // An error of 0.0002 in t is 0.002 units on the 10-unit path, which leaves room for
            // the solver's own tolerance on the gap.
            EXPECT_NEAR(c.t, output.t, 0.0002f);
        }
    }

    TEST(Physics2DCollision, TimeOfImpactOfASpinningBarStopsBeforeContact)
    {
        b2PolygonShape bar = CollisionBox(2.0f, 0.1f);
        b2PolygonShape wall = CollisionBox(0.1f, 3.0f);
        b2TOIInput input;
        input.proxyA.Set(&wall, 0);
        input.proxyB.Set(&bar, 0);
        input.sweepA = b2Sweep();
        input.sweepA.c0.Set(1.5f, 0.0f);
        input.sweepA.c.Set(1.5f, 0.0f);
        input.sweepB = b2Sweep();
        // The bar turns from upright to level about a centre that stays put. Upright it reaches x
        // = 0.1; level it would reach 2.0, through the wall's near face at 1.4. Neither centre
        // moves, so the hit can be found only by following the rotation. The tip meets the wall at
        // about 48 degrees, a little before half of the step.
        input.sweepB.a0 = 1.5707963f;
        input.sweepB.a = 0.0f;
        input.tMax = 1.0f;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        ASSERT_EQ(b2_toiTouching, output.state);
        EXPECT_GT(output.t, 0.0f);
        EXPECT_LT(output.t, 1.0f);
        // At the time of impact the shapes are just apart.
        b2Transform xfA, xfB;
        input.sweepA.GetTransform(&xfA, output.t);
        input.sweepB.GetTransform(&xfB, output.t);
        // The radii are left out because the target gap of 0.005 is held between the cores. The
        // result may be off by a quarter of that gap, 0.00125, plus rounding.
        b2DistanceInput distanceInput{input.proxyA, input.proxyB, xfA, xfB, false};
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput distance;
        b2Distance(&distance, &cache, &distanceInput);
        EXPECT_NEAR(0.005f, distance.distance, 0.00125f + 1e-4f);
    }
} // namespace
