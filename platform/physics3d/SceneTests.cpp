/*
 * Checks the physics layer through its public calls with GoogleTest: falling and resting bodies,
 * mass and sleep, contact and trigger reports, mesh cooking and scene queries. Most world tests
 * build a Scene, fill it through MakeBody, advance it with Step and compare poses or recorded
 * report lines with values worked out by hand. Reports arrive during fetchResults, so a Recorder's
 * lines are complete once Step returns. Declaration order matters throughout: callbacks and
 * dispatchers come before the scene that points at them, and bodies come after it, so they are
 * destroyed first. The query tests share a fixture of static bodies and run without any step.
 */
#include "platform/physics3d/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace physics3d_tests
{
    using namespace p3;

    // Must equal the downward pull in SceneDesc's default gravity, because the fall test compares
    // a default scene with a curve computed from this constant.
    constexpr float kG = 9.81f;
    // Fifty steps make one second, which is how the step counts below read: 150 steps are 3 s and
    // 400 steps are 8 s. The bounds on fall, sleep and turning are derived from it, so changing it
    // means working those numbers out again.
    constexpr float kDt = 0.02f;

    // Sets the position and leaves the rotation at Pose's default; a test that wants a turned pose
    // assigns q afterwards, as the turned bar in the mass frame test does.
    Pose At(float x, float y, float z)
    {
        Pose p;
        p.p = Vec3{x, y, z};
        return p;
    }

    // A body and its one shape, owned together.
    struct Body
    {
        // Members are destroyed in reverse order of declaration, so the actor goes first, while
        // the shape attached to it still exists. The report test that resets a cube's shape early
        // covers the opposite order.
        std::unique_ptr<Shape> shape;
        std::unique_ptr<Actor> actor;
    };

    // Builds the shape, sets its filter word and trigger flag, attaches it and only then adds the
    // actor, so the scene never sees a half-configured body. The geometry must be one that
    // Shape::create accepts, since its result is used at once without a null check. The caller
    // keeps the returned Body for as long as the actor should take part; dropping it destroys
    // both.
    Body MakeBody(Scene& scene, ActorKind kind, const Geometry& geometry, const Pose& pose, uint32_t layer = 0,
                  bool trigger = false)
    {
        Body b;
        b.shape = Shape::create(geometry, Material());
        // The layer number becomes one bit of word0, the form that query masks and filter
        // functions test: layer 8 gives 1 << 8 = 256. The layer has to stay below 32 for the shift
        // to be defined.
        b.shape->setSimulationFilterData(FilterData{1u << layer});
        b.shape->setTrigger(trigger);
        b.actor = Actor::create(kind, pose);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns a Body.
        EXPECT_TRUE(b.actor->attachShape(*b.shape));
        scene.addActor(*b.actor);
        return b;
    }

    // Pairs every simulate with its fetchResults, since a second simulate before the fetch is
    // refused. A failed ASSERT here leaves Step but not the calling test, which goes on with a
    // world that has advanced fewer steps than asked.
    void Step(Scene& scene, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
        {
            ASSERT_TRUE(scene.simulate(kDt));
            ASSERT_TRUE(scene.fetchResults());
        }
    }

    std::vector<Vec3> CubeCorners(float half)
    {
        std::vector<Vec3> corners;
        // The low three bits of i pick the signs of x, y and z, so the eight values give each
        // corner once. For i = 5, binary 101, x and z are positive and y is negative.
        for (int i = 0; i < 8; ++i)
            corners.push_back(Vec3{i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
        return corners;
    }

    // A flat square of two triangles, `half` wide each way, its top at y 0.
    std::shared_ptr<const Mesh> Ground(float half)
    {
        std::string error;
        // Both triangles are wound so that their normals point up: for 0, 2, 1 the cross product
        // of the edges (2h, 0, 2h) and (2h, 0, 0) is (0, 4h², 0). Rays skip mesh faces met from
        // behind unless asked, so the reverse winding would hide the ground from rays cast down at
        // it. Corners 0 and 2 are shared and form the diagonal between the triangles.
        auto mesh = CookTriangles({{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}},
                                  {0, 2, 1, 0, 3, 2}, error);
        EXPECT_TRUE(mesh) << error;
        return mesh;
    }

    // The free fall, the landing and the rest of a 1 m cube dropped from 5.5 m, at 0.02 s
    // steps: semi-implicit steps fall ahead of the exact curve by at most g dt t / 2.
    struct FallCase
    {
        // Becomes the last part of the generated test name, so it may hold only letters, digits
        // and underscores and must differ between cases.
        const char* name;
        bool meshes;
    };

    class Fall : public ::testing::TestWithParam<FallCase>
    {
    };

    // Runs in two phases within one loop: until the exact curve nears the ground each height is
    // compared with it, and from then on the loop only waits for the body to fall asleep. The cap
    // of 400 steps is 8 s, so a body that never rests fails the test instead of hanging it.
    TEST_P(Fall, FollowsTheCurveLandsAndSleeps)
    {
        Scene scene(SceneDesc{});
        Body ground, cube;
        std::string error;
        if (GetParam().meshes)
        {
            // The mesh has its surface at its own origin and is placed at y 0, while the box in
            // the other branch has its centre half a metre down. Both grounds therefore have their
            // top at y 0, and the same fall and rest heights hold for both cases.
            ground = MakeBody(scene, ActorKind::Static, Geometry::Triangles(Ground(5)), At(0, 0, 0));
            // Cooking pulls hull corners inwards by a margin, yet this cube must come to rest at
            // 0.5 like the plain box. The final height check therefore also covers the margin
            // being made up for in collision.
            auto hull = CookConvex(CubeCorners(0.5f), error);
            ASSERT_TRUE(hull) << error;
            cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Convex(hull), At(0, 5.5f, 0));
        }
        else
        {
            ground = MakeBody(scene, ActorKind::Static, Geometry::Box({5, 0.5f, 5}), At(0, -0.5f, 0));
            cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 5.5f, 0));
        }
        // -1 stands for "has not happened yet". Steps are counted from 1, so the two ASSERT_GT
        // checks after the loop tell a real step from the initial value.
        int landedStep = -1;
        int sleptStep = -1;
        for (int step = 1; step <= 400 && sleptStep < 0; ++step)
        {
            Step(scene);
            const float t = step * kDt;
            const float y = cube.actor->getGlobalPose().p.y;
            // The exact height at time t. The semi-implicit step updates speed before position, so
            // after n steps the body has fallen g dt² n(n + 1) / 2, which is g dt t / 2 more than
            // this curve. That difference is the tolerance below, plus a millimetre for rounding.
            const float free = 5.5f - 0.5f * kG * t * t;
            // Comparison stops while the cube is still clear of the ground, whose contact begins
            // at a centre height of 0.5. At step 49 the curve gives 0.789 and the body is near
            // 0.693; at step 50 it gives 0.595, so that step is recorded as the landing, and the
            // stepped fall would reach about 0.497 there.
            if (landedStep < 0 && free > 0.6f)
                EXPECT_LE(std::fabs(y - free), kG * kDt * t / 2 + 0.001f) << "step " << step;
            else if (landedStep < 0)
                landedStep = step;
            if (cube.actor->isSleeping())
                sleptStep = step;
        }
        ASSERT_GT(landedStep, 0);
        ASSERT_GT(sleptStep, 0) << "never slept";
        // Bounds the settling time to 150 steps after landing, so a cube that jitters on the
        // ground for longer fails even if it sleeps before the loop's cap.
        EXPECT_LE((sleptStep - landedStep) * kDt, 3.0f);
        EXPECT_NEAR(cube.actor->getGlobalPose().p.y, 0.5f, 0.005f);
    }

    // The lambda turns each case's name into the test's suffix; without it the suffixes would be
    // plain indices.
    INSTANTIATE_TEST_SUITE_P(Physics3D, Fall,
                             ::testing::Values(FallCase{"Boxes", false}, FallCase{"ConvexOnTriangles", true}),
                             [](const auto& info) { return std::string(info.param.name); });

    // Static ground holds any legal mass: the same 1 m cube dropped from 5.5 m lands and rests
    // on its top whether it weighs a gram or the heaviest mass a body may have, on a box and on
    // a triangle mesh, with the solver count and the sleep threshold the physics settings give.
    TEST(Physics3DActor, StaticGroundHoldsEveryLegalMass)
    {
        // Fourteen combinations, two grounds by seven masses over sixteen powers of ten, each in a
        // fresh scene so that no contact or solver state carries over from the previous mass.
        for (const bool meshes : {false, true})
            for (const float mass : {1e-7f, 1e-3f, 1.0f, 1e4f, 1e7f, 1e8f, 1e9f})
            {
                Scene scene(SceneDesc{});
                Body ground = meshes ? MakeBody(scene, ActorKind::Static, Geometry::Triangles(Ground(5)), At(0, 0, 0))
                                     : MakeBody(scene, ActorKind::Static, Geometry::Box({5, 0.5f, 5}), At(0, -0.5f, 0));
                Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 5.5f, 0));
                cube.actor->setSolverIterationCounts(6, 1);
                ASSERT_TRUE(cube.actor->setSleepThreshold(0.005f));
                // Comes after MakeBody has attached the shape, because the inertia is worked out
                // from the shapes. A mass set without a matching inertia would make the cube turn
                // as if it still had its old weight.
                ASSERT_TRUE(cube.actor->setMassAndUpdateInertia(mass, nullptr));
                // Tracks the deepest point of the whole run, because the final height alone would
                // accept a cube that sinks far into the ground and is pushed out again. It lands
                // at about 9.8 m/s, which is 0.196 m in one step, so the 0.3 limit leaves room for
                // roughly one step of overlap below the resting height of 0.5.
                float lowest = 5.5f;
                // The fall takes about 50 of these steps; the other 150, or 3 s, are for settling.
                for (int step = 1; step <= 200; ++step)
                {
                    Step(scene);
                    lowest = std::min(lowest, cube.actor->getGlobalPose().p.y);
                }
                const char* on = meshes ? "triangles" : "a box";
                EXPECT_NEAR(cube.actor->getGlobalPose().p.y, 0.5f, 0.005f) << "mass " << mass << " on " << on;
                EXPECT_GT(lowest, 0.3f) << "mass " << mass << " on " << on << " sank on landing";
            }
    }

    // Bodies of the heaviest legal mass hold each other up as light ones do: a column of three
    // cubes settles on the ground, each on the one below.
    TEST(Physics3DActor, HeavyBodiesStackOnEachOther)
    {
        for (const float mass : {1.0f, 1e9f})
        {
            Scene scene(SceneDesc{});
            Body ground = MakeBody(scene, ActorKind::Static, Geometry::Box({5, 0.5f, 5}), At(0, -0.5f, 0));
            Body cubes[3];
            for (int i = 0; i < 3; ++i)
            {
                // The cubes start at 0.5, 1.55 and 2.6, so there is a gap of 0.05 between
                // neighbours and nothing overlaps at the start. Once settled they should stand at
                // 0.5, 1.5 and 2.5, and the 0.02 tolerance would show a lower cube being pressed
                // into the ground or into its neighbour.
                cubes[i] =
                    MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 0.5f + 1.05f * i, 0));
                cubes[i].actor->setSolverIterationCounts(6, 1);
                ASSERT_TRUE(cubes[i].actor->setMassAndUpdateInertia(mass, nullptr));
            }
            Step(scene, 150);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(cubes[i].actor->getGlobalPose().p.y, 0.5f + i, 0.02f)
                    << "cube " << i << " of mass " << mass;
        }
    }

    // Cooked bytes are outside input: each fault is refused with a reason.
    // A fully elastic ball meeting the ground at about 2.4 m/s bounces only when that is above
    // the scene's bounce threshold; a threshold that is not a speed is refused. The friction
    // type a scene is made with, or given, is the one it answers.
    TEST(Physics3DScene, ContactsBounceOnlyAboveTheSceneBounceThreshold)
    {
        struct Case
        {
            const char* name;
            float threshold;
            bool bounces;
        };
        // The ball falls 0.3 m and arrives at sqrt(2 × 9.81 × 0.3), about 2.43 m/s. The default
        // threshold of 2 lies below that and 3 lies just above, so these two cases bracket the
        // landing speed; changing the drop height or the gravity would move it and could swap
        // their outcomes.
        const Case cases[] = {
            {"the default threshold", SceneDesc().bounceThreshold, true},
            {"none", 0.0f, true},
            {"just above the speed", 3.0f, false},
            {"far above it", 10.0f, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Scene scene{SceneDesc{}};
            EXPECT_EQ(2.0f, scene.getBounceThresholdVelocity());
            ASSERT_TRUE(scene.setBounceThresholdVelocity(c.threshold));
            // The refused values are tried after a good one has been set, so the equality check
            // that follows shows that a refusal keeps the threshold in force and does not fall
            // back to the default.
            for (float refused : {-1.0f, std::numeric_limits<float>::quiet_NaN(), INFINITY})
                EXPECT_FALSE(scene.setBounceThresholdVelocity(refused));
            EXPECT_EQ(c.threshold, scene.getBounceThresholdVelocity());
            Material elastic;
            elastic.restitution = 1.0f;
            // Only the ball gets this material and the ground keeps the default one, so the
            // combine mode decides what the pair uses. Max takes the larger restitution, which
            // lets the ball's 1 count in full.
            elastic.restitutionCombine = CombineMode::Max;
            Body ground = MakeBody(scene, ActorKind::Static, Geometry::Box(Vec3{10, 0.5f, 10}), At(0, -0.5f, 0));
            Body ball = MakeBody(scene, ActorKind::Dynamic, Geometry::Sphere(0.25f), At(0, 0.55f, 0));
            ball.shape->setMaterial(elastic);
            // Falling 0.3 m, then a second to bounce or to settle.
            float lowest = 1.0f, highestAfter = 0.0f;
            // The ball needs about a quarter of a second to reach the ground, so these 1.5 s leave
            // more than a second for the rebound or for coming to rest.
            for (int i = 0; i < 75; ++i)
            {
                Step(scene);
                const float y = ball.actor->getGlobalPose().p.y;
                lowest = std::min(lowest, y);
                // Heights count as a rebound only once the ball has been within 5 cm of its
                // resting height of 0.25. Without this gate the starting height of 0.55 would pass
                // for a bounce in every case. As lowest never rises again, the gate stays open
                // afterwards.
                if (lowest < 0.3f)
                    highestAfter = std::max(highestAfter, y);
            }
            // Guards the check for no bounce: had the ball never come down, highestAfter would
            // still be 0 and that check would pass without proving anything.
            ASSERT_LT(lowest, 0.3f) << "it reached the ground";
            if (c.bounces)
                EXPECT_GT(highestAfter, 0.4f);
            else
                EXPECT_LT(highestAfter, 0.3f);
        }

        // Covers the three ways a friction type is settled, by the description, by the setter and
        // by the default; what is compared is the type the scene answers, not how bodies slide.
        SceneDesc twoWays;
        twoWays.frictionType = FrictionType::TwoDirectional;
        Scene scene{twoWays};
        EXPECT_EQ(FrictionType::TwoDirectional, scene.getFrictionType());
        scene.setFrictionType(FrictionType::OneDirectional);
        EXPECT_EQ(FrictionType::OneDirectional, scene.getFrictionType());
        EXPECT_EQ(FrictionType::Patch, Scene{SceneDesc{}}.getFrictionType());
    }

    // Writes a one-triangle mesh, reads it back, then damages one thing at a time in a copy of the
    // good bytes. Starting each fault from bytes known to be readable means that a refusal can
    // only come from that one change.
    TEST(CookedMesh, WritesReadsBackAndRefusesBrokenBytes)
    {
        std::string error;
        auto mesh = CookTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, error);
        ASSERT_TRUE(mesh);
        const std::vector<uint8_t> good = mesh->write();
        auto back = ReadCookedMesh(good.data(), good.size(), error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(MeshKind::Triangles, back->kind());
        EXPECT_EQ(mesh->indices(), back->indices());
        EXPECT_EQ(3u, back->vertices().size());

        struct Fault
        {
            const char* what;
            // An offset within the bytes is the start of a four-byte word to overwrite; SIZE_MAX
            // can never be a real offset and so marks the case that shortens the data.
            size_t offset; // word to change, or SIZE_MAX to cut the last byte
            uint32_t value;
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        uint32_t nanBits;
        // Copies the bits so that the NaN can travel through the table's integer field; converting
        // the float by value would be undefined, and reading it through a cast pointer would break
        // the aliasing rules.
        std::memcpy(&nanBits, &nan, 4);
        // The offsets follow the written layout: five header words, then vertices from byte 20 at
        // 12 bytes each, then indices. With three vertices the first index sits at 20 + 36 = 56,
        // and the value 3 put there is one past the last vertex. A count of 4 claims more data
        // than follows, and the huge count needs more bytes than 32 bits can express. A change in
        // the format means reworking these numbers.
        const Fault faults[] = {
            {"magic", 0, 0x12345678},   {"version", 4, 2},           {"kind", 8, 7},
            {"vertex count", 12, 4},    {"index count", 16, 4},      {"huge count", 12, 0xFFFFFFFF},
            {"index past", 20 + 36, 3}, {"nan vertex", 20, nanBits}, {"cut", SIZE_MAX, 0},
        };
        for (const Fault& f : faults)
        {
            std::vector<uint8_t> bad = good;
            if (f.offset == SIZE_MAX)
                bad.pop_back();
            else
                std::memcpy(&bad[f.offset], &f.value, 4);
            // Clears any earlier message, so the check for a reason proves that this very read
            // supplied one.
            error.clear();
            EXPECT_FALSE(ReadCookedMesh(bad.data(), bad.size(), error)) << f.what;
            EXPECT_FALSE(error.empty()) << f.what;
        }
        EXPECT_FALSE(ReadCookedMesh(nullptr, 0, error));
    }

    TEST(CookedMesh, HullsArePulledInByTheMarginAndFlatPointsRefused)
    {
        std::string error;
        auto hull = CookConvex(CubeCorners(0.5f), error);
        ASSERT_TRUE(hull) << error;
        // All corners of the cube start at a height of plus or minus 0.5, so after cooking every
        // one of them should be nearer the middle by exactly the margin, whatever order the hull
        // keeps them in.
        for (const Vec3& v : hull->vertices())
            EXPECT_NEAR(0.5f - kHullMargin, std::fabs(v.y), 1e-4f);
        const std::vector<uint8_t> bytes = hull->write();
        EXPECT_TRUE(ReadCookedMesh(bytes.data(), bytes.size(), error));
        // Four corners of a square in the plane y = 0 enclose no volume, so no hull can be made.
        // The triangle cook below fails for another reason: its index 1 points past its single
        // vertex.
        EXPECT_FALSE(CookConvex({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(CookTriangles({{0, 0, 0}}, {0, 0, 1}, error));
    }

    // A round mesh's hull has more corners than a hull keeps: it cooks all the same, to the
    // hull of 255 corners or fewer spread over the whole round, inside the mesh, and its
    // bytes read back. A hull within the limit keeps every corner.
    TEST(CookedMesh, AHullOfTooManyCornersIsThinnedToTheWidestSpreadOnes)
    {
        std::vector<Vec3> sphere;
        const int count = 2000;
        for (int i = 0; i < count; ++i)
        {
            // Heights run from 0.9995 down to -0.9995 in equal steps, which spreads the points
            // evenly over the sphere's area. The half added to i keeps y clear of 1 and -1, so the
            // ring radius on the next line is never zero.
            const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(count);
            const float r = std::sqrt(1.0f - y * y);
            // Turns each point about 2.4 radians on from the last, so that points close in height
            // lie far apart around the ring and no two coincide.
            const float a = 2.39996323f * float(i);
            sphere.push_back(Vec3{r * std::cos(a), y, r * std::sin(a)});
        }
        std::string error;
        // Starts as Failure, so the later check for Success shows that CookConvex wrote the result
        // and did not leave it alone.
        ConvexCookResult result = ConvexCookResult::Failure;
        auto hull = CookConvex(sphere, error, result);
        ASSERT_TRUE(hull) << error;
        EXPECT_EQ(ConvexCookResult::Success, result);
        EXPECT_LE(hull->vertices().size(), size_t(kMaxHullVertices));
        // The lower bound catches a thinning that meets the limit by throwing away far more
        // corners than it has to.
        EXPECT_GE(hull->vertices().size(), size_t(200));
        // Starts each bound at the opposite end of the unit sphere's range, so the corners
        // themselves decide the final values.
        Vec3 low{1, 1, 1}, high{-1, -1, -1};
        for (const Vec3& v : hull->vertices())
        {
            EXPECT_LE(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f + 1e-4f);
            low = Vec3{std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = Vec3{std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        // Negating the low bounds lets one loop test all six directions. Corners kept from only
        // one side of the sphere would leave at least one of these well under 0.9, even though
        // their number was within the limit.
        for (float extent : {-low.x, -low.y, -low.z, high.x, high.y, high.z})
            EXPECT_GT(extent, 0.9f);
        const std::vector<uint8_t> bytes = hull->write();
        EXPECT_TRUE(ReadCookedMesh(bytes.data(), bytes.size(), error)) << error;

        auto cube = CookConvex(CubeCorners(0.5f), error, result);
        ASSERT_TRUE(cube) << error;
        EXPECT_EQ(8u, cube->vertices().size());
    }

    // A triangle mesh of no area anywhere would let every body through without a word: it is
    // refused with its reason, cooked or read back from cooked bytes; one triangle with an
    // area among degenerate ones is enough.
    TEST(CookedMesh, AMeshWhoseEveryTriangleHasNoAreaIsRefused)
    {
        struct Case
        {
            const char* name;
            std::vector<Vec3> vertices;
            std::vector<uint32_t> indices;
            bool cooks;
        };
        // The refusal depends on a triangle's shape, not on its bare area. The nearly straight one
        // has an area of 1000 × 1e-5 / 2 = 0.005 and is refused, while the small one has only 5e-7
        // and cooks. In the mixed case the corners 0, 1, 3 lie on a line and 0, 2, 1 do not, which
        // is enough for the whole mesh to pass.
        const Case cases[] = {
            {"points on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 1, 2, 1, 2, 3}, false},
            {"a corner named twice", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 1, 2, 2, 0}, false},
            {"one point", {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 1, 2}, false},
            {"a line almost", {{0, 0, 0}, {1000, 0, 0}, {2000, 1e-5f, 0}}, {0, 1, 2}, false},
            {"one good triangle among degenerate ones",
             {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}},
             {0, 1, 3, 0, 2, 1},
             true},
            {"a small triangle", {{0, 0, 0}, {1e-3f, 0, 0}, {0, 0, 1e-3f}}, {0, 1, 2}, true},
        };
        for (const Case& c : cases)
        {
            std::string error;
            auto mesh = CookTriangles(c.vertices, c.indices, error);
            EXPECT_EQ(bool(mesh), c.cooks) << c.name << ": " << error;
            if (!c.cooks)
            {
                // Compares the full text of the reason, here and for the reader below, so
                // rewording the message in either place means changing this test as well.
                EXPECT_EQ(error, "every triangle of the mesh is degenerate (it has no area)") << c.name;
                // The same mesh in cooked bytes (a valid mesh of the counts, its corners moved).
                auto good = CookTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, error);
                ASSERT_TRUE(good);
                std::vector<uint8_t> bytes = good->write();
                for (int k = 0; k < 3; ++k)
                {
                    // Writes the case's first triangle over the three corners of the valid mesh,
                    // 12 bytes each from byte 20, which relies on Vec3 being three packed floats.
                    // Header and indices stay valid, so the missing area is the only thing left
                    // for the reader to object to.
                    const Vec3& v = c.vertices[c.indices[k]];
                    std::memcpy(&bytes[20 + 12 * k], &v, 12);
                }
                error.clear();
                EXPECT_FALSE(ReadCookedMesh(bytes.data(), bytes.size(), error)) << c.name;
                EXPECT_EQ(error, "every triangle of the mesh is degenerate (it has no area)") << c.name;
            }
        }
    }

    TEST(Physics3DActor, NonFiniteValuesAreRefusedAndTheBodyKeepsItsState)
    {
        Scene scene(SceneDesc{});
        Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 2, 0));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_FALSE(cube.actor->setLinearVelocity({nan, 0, 0}));
        EXPECT_FALSE(cube.actor->setAngularVelocity({0, inf, 0}));
        EXPECT_FALSE(cube.actor->addForce({0, nan, 0}, Actor::ForceMode::Force));
        // The force here is finite and the position is not, so the call has to check both
        // arguments and not just the force.
        EXPECT_FALSE(cube.actor->addForceAtPosition({0, 1, 0}, {inf, 0, 0}, Actor::ForceMode::Impulse));
        EXPECT_FALSE(cube.actor->addTorque({nan, 0, 0}, Actor::ForceMode::Force));
        EXPECT_FALSE(cube.actor->setGlobalPose(At(nan, 0, 0)));
        EXPECT_FALSE(cube.actor->setMass(inf));
        EXPECT_FALSE(scene.simulate(nan));
        EXPECT_FALSE(scene.simulate(inf));
        EXPECT_FALSE(scene.simulate(0));
        // The refused simulate calls began no step, so this one must be accepted. Moving the body
        // also shows whether a refused value was stored after all, since a NaN in velocity or
        // force would now spread into the pose.
        Step(scene);
        const Pose pose = cube.actor->getGlobalPose();
        EXPECT_TRUE(IsFinite(pose.p) && IsFinite(pose.q));
        // Gravity pulls along y alone, so any movement in x would come from one of the refused
        // calls.
        EXPECT_FLOAT_EQ(0, pose.p.x);
    }

    // A body's mass frame from its simulation shapes (one density, so mass by volume): the
    // centre of mass, and the tensor along its principal axes; triggers weigh nothing.
    TEST(Physics3DActor, TheMassFrameComesFromTheSimulationShapes)
    {
        struct Part
        {
            Geometry geometry;
            Pose pose;
            bool trigger = false;
        };
        Pose turned = At(1, 0, 0);
        // A quarter turn needs the sine and cosine of half its angle, 45 degrees, and both are
        // sqrt(0.5). The components are in the order x, y, z, w.
        turned.q = Quat{0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}; // a quarter turn about z
        struct Case
        {
            const char* name;
            std::vector<Part> parts;
            Vec3 centre;
            Vec3 tensor; // per unit of mass, in increasing order
        };
        // A solid box has an inertia of (a² + b²) / 12 per unit of mass about an axis, with a and
        // b its sides across that axis; for the unit cube this is 2 / 12.
        const float sixth = 1.0f / 6.0f;
        // The bar with sides 2, 1, 1 has 1/6 about its long axis and (4 + 1) / 12 = 1.25 / 3 about
        // the others. Parts away from the common centre add their distance squared: two cubes 1 m
        // out give 1/6 + 1. For the boxes of volume 2 and 1 this is 2/3 × (0.417 + 1) + 1/3 ×
        // (0.167 + 4), about 2.33. The ball has 0.4 × 0.5² = 0.1, and the large trigger beside it
        // must change nothing.
        const Case cases[] = {
            {"one cube", {{Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 0, 0)}}, {0, 0, 0}, {sixth, sixth, sixth}},
            {"two cubes apart",
             {{Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 0, 0)}, {Geometry::Box({0.5f, 0.5f, 0.5f}), At(2, 0, 0)}},
             {1, 0, 0},
             {sixth, sixth + 1, sixth + 1}},
            {"a big box and a small one",
             {{Geometry::Box({1, 0.5f, 0.5f}), At(0, 0, 0)}, {Geometry::Box({0.5f, 0.5f, 0.5f}), At(3, 0, 0)}},
             // Volumes 2 and 1: the centre a third of the way, 1 from the big box, 2 from the small.
             {1, 0, 0},
             {sixth, 2.0f / 3 * (1.25f / 3 + 1) + 1.0f / 3 * (sixth + 4),
              2.0f / 3 * (1.25f / 3 + 1) + 1.0f / 3 * (sixth + 4)}},
            {"a turned bar", {{Geometry::Box({1, 0.5f, 0.5f}), turned}}, {1, 0, 0}, {sixth, 1.25f / 3, 1.25f / 3}},
            {"a ball beside a trigger",
             {{Geometry::Sphere(0.5f), At(0, 1, 0)}, {Geometry::Box({2, 2, 2}), At(0, -3, 0), true}},
             {0, 1, 0},
             {0.1f, 0.1f, 0.1f}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SceneDesc desc;
            desc.gravity = Vec3{0, 0, 0};
            Scene scene(desc);
            std::unique_ptr<Actor> actor = Actor::create(ActorKind::Dynamic, At(0, 0, 0));
            std::vector<std::unique_ptr<Shape>> shapes;
            for (const Part& part : c.parts)
            {
                shapes.push_back(Shape::create(part.geometry, Material()));
                shapes.back()->setLocalPose(part.pose);
                shapes.back()->setTrigger(part.trigger);
                ASSERT_TRUE(actor->attachShape(*shapes.back()));
            }
            scene.addActor(*actor);
            // The mass is 2 and not 1, so an inertia that ignored the mass would miss the doubled
            // expectations below.
            ASSERT_TRUE(actor->setMassAndUpdateInertia(2.0f, nullptr));
            const Pose frame = actor->getCMassLocalPose();
            EXPECT_NEAR(c.centre.x, frame.p.x, 1e-5f);
            EXPECT_NEAR(c.centre.y, frame.p.y, 1e-5f);
            EXPECT_NEAR(c.centre.z, frame.p.z, 1e-5f);
            const Vec3 t = actor->getMassSpaceInertiaTensor();
            // Which principal axis comes first is not part of the expectation, so the values are
            // sorted before comparing. The turned bar shows why: its long axis lies along y, yet
            // its case lists the small value first.
            float sorted[3] = {t.x, t.y, t.z};
            std::sort(sorted, sorted + 3);
            EXPECT_NEAR(2.0f * c.tensor.x, sorted[0], 1e-4f);
            EXPECT_NEAR(2.0f * c.tensor.y, sorted[1], 1e-4f);
            EXPECT_NEAR(2.0f * c.tensor.z, sorted[2], 1e-4f);
            EXPECT_EQ(2.0f, actor->mass());
            // The body stays where it is, wherever its centre of mass.
            EXPECT_NEAR(0.0f, actor->getGlobalPose().p.x, 1e-6f);
            scene.removeActor(*actor);
        }
    }

    // A body turning faster than its limit is slowed to it before the step moves it, the
    // axis kept: it turns the limit times the step. Bad limits are refused, the old one kept.
    TEST(Physics3DActor, ATurnFasterThanTheActorsLimitIsSlowedToIt)
    {
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            float limit;
            float spin;     // rad/s about y, set before the step
            float expected; // after it
        };
        // Damping multiplies the speed by (1 - 0.05) to the power dt, about 0.99897 for one step,
        // so an unlimited 70 rad/s ends near 69.93. In the limited cases the damped speed is still
        // above the limit, which then sets the exact result.
        const float damped = std::pow(1.0f - 0.05f, kDt); // the angular damping's share of a step
        // Covers no limit, speeds above and below a limit, a negative spin that must keep its
        // sign, and a limit of zero that stops the body altogether.
        const Case cases[] = {{inf, 70.0f, 70.0f * damped},   {50.0f, 70.0f, 50.0f}, {20.0f, 30.0f, 20.0f},
                              {20.0f, 10.0f, 10.0f * damped}, {7.0f, -70.0f, -7.0f}, {0.0f, 70.0f, 0.0f}};
        for (const Case& c : cases)
        {
            Scene scene(SceneDesc{});
            Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 2, 0));
            cube.actor->setGravityEnabled(false);
            EXPECT_EQ(inf, cube.actor->getMaxAngularVelocity());
            ASSERT_TRUE(cube.actor->setMaxAngularVelocity(c.limit));
            EXPECT_FALSE(cube.actor->setMaxAngularVelocity(-1.0f));
            EXPECT_FALSE(cube.actor->setMaxAngularVelocity(std::numeric_limits<float>::quiet_NaN()));
            EXPECT_EQ(c.limit, cube.actor->getMaxAngularVelocity());
            ASSERT_TRUE(cube.actor->setAngularVelocity({0, c.spin, 0}));
            Step(scene);
            const Vec3 w = cube.actor->getAngularVelocity();
            EXPECT_NEAR(c.expected, w.y, 1e-3f) << "limit " << c.limit << " spin " << c.spin;
            EXPECT_FLOAT_EQ(0.0f, w.x);
            EXPECT_FLOAT_EQ(0.0f, w.z);
            // The step turned it by its (slowed) speed about y (below the eighth of a turn per
            // step past which the kit turns a pose by less).
            const Quat q = cube.actor->getGlobalPose().q;
            const float turned = std::fabs(c.expected) * kDt;
            // Only turns below about 0.785 rad per step are compared. At 20 rad/s the step turns
            // 0.4 rad and is checked, while 50 rad/s would give 1 rad and 70 rad/s 1.4, so those
            // cases check the speed alone.
            if (turned < 0.25f * 3.14159265f)
            {
                // Gets the angle back from the quaternion as 2 acos(w). The absolute value is
                // needed because q and -q are the same rotation, and the cap at 1 keeps a rounding
                // excess from turning acos into NaN.
                EXPECT_NEAR(turned, 2.0f * std::acos(std::min(1.0f, std::fabs(q.w))), 2e-3f) << "limit " << c.limit;
            }
        }
    }

    // A body drifting at 0.3 m/s without gravity falls asleep (and stops) once it has been
    // slower than its sleep speed for the kit's two seconds; a low sleep threshold keeps it
    // drifting, and the threshold holds across a rebuild of the actor. Bad values are refused.
    TEST(Physics3DActor, TheSleepThresholdDecidesWhoFallsAsleep)
    {
        struct Case
        {
            const char* name;
            float threshold; // negative: not set
            bool asleep;
        };
        // The speeds in the names follow from threshold = v² / 2: 0.005 gives sqrt(0.01) = 0.1 m/s
        // and 0.1 gives about 0.45 m/s. The drift of 0.3 m/s lies between them, so it stays awake
        // with the first and sleeps with the second.
        const Case cases[] = {
            {"the kit's own speeds", -1.0f, true}, {"0.005: 0.1 m/s", 0.005f, false}, {"0.1: 0.45 m/s", 0.1f, true}};
        for (const Case& c : cases)
        {
            Scene scene(SceneDesc{});
            Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 2, 0));
            cube.actor->setGravityEnabled(false);
            // A negative threshold in the table means the setter is not called, which leaves the
            // body with its default sleep speeds.
            if (c.threshold >= 0)
            {
                ASSERT_TRUE(cube.actor->setSleepThreshold(c.threshold));
            }
            EXPECT_FALSE(cube.actor->setSleepThreshold(-1.0f));
            EXPECT_FALSE(cube.actor->setSleepThreshold(std::numeric_limits<float>::quiet_NaN()));
            // A second shape rebuilds the kit's body.
            std::unique_ptr<Shape> extra = Shape::create(Geometry::Sphere(0.1f), Material());
            // Has to come after the threshold is set and before the velocity: the point is that
            // the rebuilt body still has the threshold, and the drift must start on the body that
            // is then stepped.
            ASSERT_TRUE(cube.actor->attachShape(*extra));
            ASSERT_TRUE(cube.actor->setLinearVelocity({0.3f, 0, 0}));
            // Runs for 3 s, a full second more than the time a slow body needs before it may
            // sleep.
            Step(scene, 150);
            EXPECT_EQ(c.asleep, cube.actor->isSleeping()) << c.name;
            if (!c.asleep)
            {
                EXPECT_NEAR(0.3f, cube.actor->getLinearVelocity().x, 1e-3f) << c.name;
            }
            // The extra shape was declared after the cube and is destroyed before it, so it is
            // detached while both still exist.
            cube.actor->detachShape(*extra);
        }
    }

    // A kinematic actor's target is where it was last sent; other actors have none.
    TEST(Physics3DActor, OnlyKinematicActorsHaveATarget)
    {
        Scene scene(SceneDesc{});
        Body mover = MakeBody(scene, ActorKind::Kinematic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 2, 0));
        Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(5, 2, 0));
        // The target can be read back at once, but the actor arrives there only with the next
        // step, which the last check of the test confirms.
        ASSERT_TRUE(mover.actor->setKinematicTarget(At(1, 2, 0)));
        Pose target;
        ASSERT_TRUE(mover.actor->getKinematicTarget(target));
        EXPECT_EQ(1.0f, target.p.x);
        EXPECT_FALSE(cube.actor->getKinematicTarget(target));
        EXPECT_FALSE(cube.actor->setKinematicTarget(At(6, 2, 0)));
        Step(scene);
        EXPECT_FLOAT_EQ(1.0f, mover.actor->getGlobalPose().p.x);
    }

    // Records the reports in order, as "found a-b" lines.
    struct Recorder final : SimulationEventCallback
    {
        // Grows over the whole test and is cleared by hand between phases, whereas last is
        // replaced at each contact report and holds the full pairs, points included.
        std::vector<std::string> lines;
        std::vector<ContactPair> last;
        static const char* Name(TouchEvent e)
        {
            return e == TouchEvent::Found ? "found" : e == TouchEvent::Persists ? "persists" : "lost";
        }
        // Reads userData as a C string, so every shape in a scene with a Recorder needs its tag
        // set before the first step that may report it; building a string from a null pointer is
        // undefined.
        static std::string Tag(const Shape* s) { return static_cast<const char*>(s->userData); }
        void onContact(const std::vector<ContactPair>& pairs) override
        {
            last = pairs;
            for (const ContactPair& p : pairs)
            {
                // Puts the two names in alphabetical order, so a line does not depend on which
                // shape the pair lists first. Trigger lines are not sorted, because there the
                // trigger comes before the other shape.
                std::string a = Tag(p.shapes[0]), b = Tag(p.shapes[1]);
                if (b < a)
                    std::swap(a, b);
                lines.push_back(std::string(Name(p.event)) + " " + a + "-" + b);
            }
        }
        void onTrigger(const std::vector<TriggerPair>& pairs) override
        {
            for (const TriggerPair& p : pairs)
                lines.push_back(std::string("trigger ") + Name(p.event) + " " + Tag(p.trigger) + "-" + Tag(p.other));
        }
        // Asked during the step's contact reporting, not for triggers. With refused left empty no
        // tag matches, so every pair is wanted.
        bool wantsContact(const Shape& a, const Shape& b) override { return Tag(&a) != refused && Tag(&b) != refused; }
        // Pairs with this shape are not wanted.
        std::string refused;
    };

    // A pair the callback does not want is tracked but not reported; the reports' point
    // buffers carry over between steps without keeping old points.
    TEST(Physics3DReports, PairsNobodyWantsAreTrackedButNotReported)
    {
        Recorder recorder;
        // Set before the scene steps for the first time, so the left cube's landing is never
        // reported, while its pair with the ground is still followed.
        recorder.refused = "left";
        Scene scene(SceneDesc{});
        scene.setSimulationEventCallback(&recorder);
        Body ground = MakeBody(scene, ActorKind::Static, Geometry::Box({5, 0.5f, 5}), At(0, -0.5f, 0));
        Body left = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(-2, 0.6f, 0));
        Body right = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(2, 0.6f, 0));
        ground.shape->userData = const_cast<char*>("ground");
        left.shape->userData = const_cast<char*>("left");
        right.shape->userData = const_cast<char*>("right");
        // Both cubes start 0.1 m above the ground and land early in these 0.6 s. The limit of four
        // points per pair is checked at each step, because points left over in a reused buffer
        // would add up over time.
        for (int i = 0; i < 30; ++i)
        {
            Step(scene);
            for (const ContactPair& pair : recorder.last)
                EXPECT_LE(pair.points.size(), 4u) << "a box on a plane touches at four points at most";
        }
        ASSERT_FALSE(recorder.lines.empty());
        EXPECT_EQ("found ground-right", recorder.lines.front());
        for (size_t i = 1; i < recorder.lines.size(); ++i)
            EXPECT_EQ("persists ground-right", recorder.lines[i]);

        // Wanted from now on: the pair was touching all along, so it persists.
        recorder.refused.clear();
        recorder.lines.clear();
        Step(scene);
        // The left pair shows up as persisting although no found line was ever written for it, and
        // ahead of the right pair, as pairs are reported in the order they were made. Dropping
        // refused pairs from tracking would give "found" here.
        EXPECT_EQ((std::vector<std::string>{"persists ground-left", "persists ground-right"}), recorder.lines);
    }

    TEST(Physics3DReports, TouchesAreFoundPersistAndAreLostInOrder)
    {
        Recorder recorder;
        SceneDesc desc;
        // Layers 8 and 9 never meet.
        desc.filter = [](const FilterData& a, bool, const FilterData& b, bool)
        {
            // Combines the layer bits of both shapes and compares for exact equality, so only a
            // pair of layer 8 with layer 9 is killed: 256 | 512 = 768. Layer 0 with layer 8 gives
            // 257, and two shapes of one layer give a single bit, so those collide.
            const uint32_t both = a.word0 | b.word0;
            return both == ((1u << 8) | (1u << 9)) ? PairAction::Kill : PairAction::Collide;
        };
        Scene scene(desc);
        scene.setSimulationEventCallback(&recorder);
        Body ground = MakeBody(scene, ActorKind::Static, Geometry::Box({5, 0.5f, 5}), At(0, -0.5f, 0), 8);
        Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 0.6f, 0));
        Body ghost = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(3, 0.6f, 0), 9);
        // The zone spans y from 2 to 4 and the resting cube ends at y 1, so no trigger line can
        // appear until the cube is thrown up.
        Body zone = MakeBody(scene, ActorKind::Static, Geometry::Box({1, 1, 1}), At(0, 3, 0), 0, true);
        ground.shape->userData = const_cast<char*>("ground");
        cube.shape->userData = const_cast<char*>("cube");
        ghost.shape->userData = const_cast<char*>("ghost");
        zone.shape->userData = const_cast<char*>("zone");

        // In 0.6 s the ghost falls about 1.8 m from 0.6 if nothing holds it, which brings it to
        // roughly -1.2 and under the -1 checked below.
        for (int i = 0; i < 30; ++i)
            Step(scene);
        ASSERT_FALSE(recorder.lines.empty());
        EXPECT_EQ("found cube-ground", recorder.lines.front());
        for (size_t i = 1; i < recorder.lines.size(); ++i)
            EXPECT_EQ("persists cube-ground", recorder.lines[i]);
        ASSERT_FALSE(recorder.last.empty());
        EXPECT_FALSE(recorder.last[0].points.empty());
        EXPECT_LT(ghost.actor->getGlobalPose().p.y, -1.0f) << "layer 9 fell through layer 8";

        // Thrown up through the trigger: lost, trigger found, trigger lost, found again.
        recorder.lines.clear();
        // At 12 m/s the cube climbs about 7.3 m, so its underside clears the zone's top at y 4 and
        // it enters again on the way down. The flight lasts about 2.45 s, or 122 steps, and the
        // 150 steps below therefore include the landing.
        cube.actor->setLinearVelocity({0, 12, 0});
        for (int i = 0; i < 150; ++i)
            Step(scene);
        const std::vector<std::string> expected = {"lost cube-ground",       "trigger found zone-cube",
                                                   "trigger lost zone-cube", "trigger found zone-cube",
                                                   "trigger lost zone-cube", "found cube-ground"};
        std::vector<std::string> events;
        // Persisting lines are dropped, since their number depends on how long each touch lasts.
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a test of the prefix.
        for (const std::string& line : recorder.lines)
            if (line.rfind("persists", 0) != 0)
                events.push_back(line);
        EXPECT_EQ(expected, events);

        // A destroyed shape ends its pairs without a report.
        recorder.lines.clear();
        // The shape is destroyed while its actor is still in the scene and while it touches the
        // ground. A lost report here would hand the callback a dead shape, and Tag would read its
        // freed memory.
        cube.shape.reset();
        Step(scene, 3);
        EXPECT_TRUE(recorder.lines.empty());
    }

    // Two triggers meet as any trigger and collider do: found while they overlap, lost when
    // one leaves. Two static ones never become a pair, like any two static actors.
    TEST(Physics3DReports, TwoTriggersMeetWhateverTheirActors)
    {
        struct Case
        {
            const char* name;
            ActorKind first, second;
            bool meet;
        };
        const Case cases[] = {
            {"static and dynamic", ActorKind::Static, ActorKind::Dynamic, true},
            {"dynamic and dynamic", ActorKind::Dynamic, ActorKind::Dynamic, true},
            {"kinematic and dynamic", ActorKind::Kinematic, ActorKind::Dynamic, true},
            {"static and kinematic", ActorKind::Static, ActorKind::Kinematic, true},
            {"static and static", ActorKind::Static, ActorKind::Static, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Recorder recorder;
            SceneDesc desc;
            desc.gravity = Vec3{0, 0, 0};
            Scene scene(desc);
            scene.setSimulationEventCallback(&recorder);
            // The zone reaches from -1 to 1 along x and the probe from 0 to 1, so they overlap
            // from the first step, with no gravity to part them. Three steps of overlap must still
            // give just one found line, as triggers do not report persisting.
            Body zone = MakeBody(scene, c.first, Geometry::Box({1, 1, 1}), At(0, 0, 0), 0, true);
            Body probe = MakeBody(scene, c.second, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0.5f, 0, 0), 0, true);
            zone.shape->userData = const_cast<char*>("zone");
            probe.shape->userData = const_cast<char*>("probe");
            Step(scene, 3);
            // Moves the probe to x 10, far outside the zone, so the next step has to end the pair.
            // The call must succeed for static and kinematic actors too, since the table uses
            // those as the second actor.
            ASSERT_TRUE(probe.actor->setGlobalPose(At(10, 0, 0)));
            Step(scene, 2);
            std::vector<std::string> events;
            // Taken by value, because the line may be rewritten below without touching the
            // recorder's own copy.
            for (std::string line : recorder.lines)
            {
                // Either shape may be named the trigger of the pair.
                const std::string swapped = "probe-zone";
                // The length is compared first, since both sizes are unsigned and subtracting the
                // longer from the shorter would wrap round to a huge position.
                if (line.size() > swapped.size() &&
                    line.compare(line.size() - swapped.size(), swapped.size(), swapped) == 0)
                    line.replace(line.size() - swapped.size(), swapped.size(), "zone-probe");
                events.push_back(line);
            }
            const std::vector<std::string> met = {"trigger found zone-probe", "trigger lost zone-probe"};
            EXPECT_EQ(c.meet ? met : std::vector<std::string>{}, events);
        }
    }

    // Two actors that forces do not move touch only where the scene asks for such pairs;
    // two static ones never do.
    TEST(Physics3DReports, StillActorsTouchOnlyWhereTheSceneAsks)
    {
        struct Case
        {
            const char* name;
            ActorKind first, second;
            bool kinematicKinematic, kinematicStatic;
            bool touch;
        };
        // Each still pair is tried with its own flag and with the other one, so mixing up the two
        // flags fails a case. The last row shows that a dynamic actor on either side needs no
        // flag.
        const Case cases[] = {
            {"two kinematic, not asked", ActorKind::Kinematic, ActorKind::Kinematic, false, false, false},
            {"two kinematic, asked", ActorKind::Kinematic, ActorKind::Kinematic, true, false, true},
            {"two kinematic, the other asked", ActorKind::Kinematic, ActorKind::Kinematic, false, true, false},
            {"kinematic and static, not asked", ActorKind::Kinematic, ActorKind::Static, false, false, false},
            {"kinematic and static, asked", ActorKind::Kinematic, ActorKind::Static, false, true, true},
            {"kinematic and static, the other asked", ActorKind::Kinematic, ActorKind::Static, true, false, false},
            {"two static, both asked", ActorKind::Static, ActorKind::Static, true, true, false},
            {"kinematic and dynamic, not asked", ActorKind::Kinematic, ActorKind::Dynamic, false, false, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Runs every case twice, with the flags given in the description and with the flags
            // set on a scene that has already stepped; both ways must end in the same set of
            // touching pairs.
            for (const bool later : {false, true})
            {
                SCOPED_TRACE(later ? "asked after the actors were added" : "asked when the scene was made");
                Recorder recorder;
                SceneDesc desc;
                desc.gravity = Vec3{0, 0, 0};
                desc.kinematicKinematicPairs = c.kinematicKinematic && !later;
                desc.kinematicStaticPairs = c.kinematicStatic && !later;
                Scene scene(desc);
                scene.setSimulationEventCallback(&recorder);
                Body a = MakeBody(scene, c.first, Geometry::Box({1, 1, 1}), At(0, 0, 0));
                // The second box begins at x 0.7 and the first ends at 1, so they overlap by 0.3
                // and only the filtering can keep them from touching.
                Body b = MakeBody(scene, c.second, Geometry::Box({0.5f, 0.5f, 0.5f}), At(1.2f, 0, 0));
                a.shape->userData = const_cast<char*>("a");
                b.shape->userData = const_cast<char*>("b");
                if (later)
                {
                    Step(scene);
                    // Before the flags are set, only a pair with a dynamic actor may have been
                    // reported. Clearing the lines then makes sure that later ones come from the
                    // changed setting.
                    EXPECT_EQ(c.first == ActorKind::Dynamic || c.second == ActorKind::Dynamic, !recorder.lines.empty());
                    recorder.lines.clear();
                    scene.setStillPairs(c.kinematicKinematic, c.kinematicStatic);
                }
                Step(scene, 2);
                ASSERT_EQ(c.touch, !recorder.lines.empty());
                if (c.touch)
                {
                    // The dynamic pair was already touching before the flags changed, so filtering
                    // it again must not report it as new. The still pairs begin with the change
                    // and therefore start with found.
                    EXPECT_EQ(later && c.second == ActorKind::Dynamic ? "persists a-b" : "found a-b",
                              recorder.lines.front());
                }
            }
        }
    }

    // A floating ball a gap above the ground touches it when the gap is within the larger of
    // the two shapes' contact offsets. (A ball: the kit's box-box test finds no points while
    // boxes are apart.)
    TEST(Physics3DReports, APairTouchesWithinTheLargerContactOffset)
    {
        struct Case
        {
            const char* name;
            float gap, ballOffset, groundOffset;
            bool touching;
        };
        // The gaps of 0.005 and 0.013 lie on either side of the default offset, so changing that
        // default beyond them breaks the default cases. Where one shape's offset differs, the gap
        // lies between the two offsets, which shows that the larger one decides, whichever shape
        // has it.
        const Case cases[] = {
            {"close, default offsets", 0.005f, kDefaultContactOffset, kDefaultContactOffset, true},
            {"close, both offsets smaller", 0.005f, 0.001f, 0.001f, false},
            {"close, only the ball's smaller", 0.005f, 0.001f, kDefaultContactOffset, true},
            {"farther, default offsets", 0.013f, kDefaultContactOffset, kDefaultContactOffset, false},
            {"farther, the ball's offset larger", 0.013f, 0.016f, kDefaultContactOffset, true},
            {"farther, the ground's offset larger", 0.013f, kDefaultContactOffset, 0.016f, true},
        };
        for (const Case& c : cases)
        {
            Recorder recorder;
            SceneDesc desc;
            desc.gravity = Vec3{0, 0, 0};
            Scene scene(desc);
            scene.setSimulationEventCallback(&recorder);
            Body ground = MakeBody(scene, ActorKind::Static, Geometry::Box({5, 0.5f, 5}), At(0, -0.5f, 0));
            Body ball = MakeBody(scene, ActorKind::Dynamic, Geometry::Sphere(1.0f), At(0, 1.0f + c.gap, 0));
            ground.shape->userData = const_cast<char*>("ground");
            ball.shape->userData = const_cast<char*>("ball");
            // The offsets are changed after the bodies have joined the scene, so the new values
            // have to take effect on actors already in the world, from the next step on.
            ASSERT_TRUE(ball.shape->setContactOffset(c.ballOffset));
            ASSERT_TRUE(ground.shape->setContactOffset(c.groundOffset));
            Step(scene, 3);
            // With no gravity the ball must stay where it was put: a contact reported across a gap
            // may not push it away or pull it in.
            EXPECT_NEAR(1.0f + c.gap, ball.actor->getGlobalPose().p.y, 1e-4f) << c.name << ": the ball floats";
            const std::vector<std::string> expected = {"found ball-ground", "persists ball-ground",
                                                       "persists ball-ground"};
            EXPECT_EQ(c.touching ? expected : std::vector<std::string>{}, recorder.lines) << c.name;
        }
    }

    TEST(Physics3DShape, AContactOffsetMustBeFiniteAndPositive)
    {
        std::unique_ptr<Shape> shape = Shape::create(Geometry::Box({0.5f, 0.5f, 0.5f}), Material());
        EXPECT_EQ(kDefaultContactOffset, shape->getContactOffset());
        for (float bad :
             {0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            EXPECT_FALSE(shape->setContactOffset(bad)) << bad;
            // A refused offset leaves the earlier one standing, so the default is expected again
            // after each bad value.
            EXPECT_EQ(kDefaultContactOffset, shape->getContactOffset()) << bad;
        }
        EXPECT_TRUE(shape->setContactOffset(0.03f));
        EXPECT_EQ(0.03f, shape->getContactOffset());
    }

    TEST(Physics3DReports, AStepRunOnAnotherThreadRunsItsCompletionFirst)
    {
        struct ThreadDispatcher final : CpuDispatcher
        {
            // Keeps the threads so that they can be joined later; a std::thread destroyed while
            // still joinable ends the program.
            std::vector<std::thread> threads;
            void submitTask(Task& task) override
            {
                // The task is captured by reference and used after submitTask has returned, so it
                // has to stay alive until release. That call comes last, as nothing may touch the
                // task after it.
                threads.emplace_back(
                    [&task]
                    {
                        task.run();
                        task.release();
                    });
            }
            uint32_t getWorkerCount() const override { return 1; }
        } dispatcher;
        struct Completion final : Task
        {
            // Atomic because the worker thread raises it while the test thread reads it.
            std::atomic<int> runs{0};
            void run() override { ++runs; }
        } completion;
        SceneDesc desc;
        desc.dispatcher = &dispatcher;
        {
            // The inner block destroys the cube and the scene before the threads are joined and
            // before the dispatcher goes out of scope, so the scene's pointer to the dispatcher
            // stays valid for its whole life.
            Scene scene(desc);
            Body cube = MakeBody(scene, ActorKind::Dynamic, Geometry::Box({0.5f, 0.5f, 0.5f}), At(0, 5, 0));
            ASSERT_TRUE(scene.simulate(kDt, &completion));
            // Refused because the first step has not been fetched, even if the worker has finished
            // it by now; the result does not depend on timing.
            EXPECT_FALSE(scene.simulate(kDt)) << "a second step before the fetch";
            ASSERT_TRUE(scene.fetchResults());
            // Reads 1 straight after the fetch, so fetchResults has to wait for the completion
            // task as well as for the step. Poses are read only after this point, since the worker
            // may still be changing them before it.
            EXPECT_EQ(1, completion.runs.load());
            EXPECT_LT(cube.actor->getGlobalPose().p.y, 5.0f);
            EXPECT_FALSE(scene.fetchResults());
        }
        for (std::thread& t : dispatcher.threads)
            t.join();
    }

    // Layers 0, 8 and 9 in a row along x, a trigger between them, a mesh ground below.
    class Physics3DQueries : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Along x the trigger covers 0.75 to 1.25 and the boxes 1.5 to 2.5, 3.5 to 4.5 and 5.5
            // to 6.5, with the ground 2 m below. The distances and counts expected in the query
            // tests come from these spans. No test here takes a step, so queries must see actors
            // as soon as they are added.
            a = MakeBody(scene, ActorKind::Static, Geometry::Box({0.5f, 0.5f, 0.5f}), At(2, 0, 0), 0);
            b = MakeBody(scene, ActorKind::Static, Geometry::Box({0.5f, 0.5f, 0.5f}), At(4, 0, 0), 8);
            c = MakeBody(scene, ActorKind::Static, Geometry::Box({0.5f, 0.5f, 0.5f}), At(6, 0, 0), 9);
            t = MakeBody(scene, ActorKind::Static, Geometry::Box({0.25f, 0.25f, 0.25f}), At(1, 0, 0), 0, true);
            g = MakeBody(scene, ActorKind::Static, Geometry::Triangles(Ground(10)), At(0, -2, 0), 0);
        }
        // Declared ahead of the bodies, so these are destroyed first and leave a scene that still
        // exists.
        Scene scene{SceneDesc{}};
        Body a, b, c, t, g;
    };

    TEST_F(Physics3DQueries, RaysHonourMasksTriggersAndDistances)
    {
        struct Case
        {
            const char* name;
            uint32_t mask;
            bool triggers;
            float distance;
            Shape* first;
            size_t all;
        };
        const float inf = std::numeric_limits<float>::infinity();
        // The ray runs along x at height 0 and parallel to the ground, so at most the trigger and
        // three boxes are met. The short case ends at 1.2 and the first box starts at 1.5; without
        // triggers it finds nothing, although the trigger lies within reach.
        const Case cases[] = {
            {"everything", 0xFFFFFFFF, true, 100, t.shape.get(), 4},
            {"no triggers", 0xFFFFFFFF, false, 100, a.shape.get(), 3},
            {"layer 8 only", 1u << 8, true, 100, b.shape.get(), 1},
            {"layers 8 and 9", (1u << 8) | (1u << 9), false, 100, b.shape.get(), 2},
            {"short", 0xFFFFFFFF, false, 1.2f, nullptr, 0},
            {"infinite", 0xFFFFFFFF, false, inf, a.shape.get(), 3},
            {"no layer", 0, true, 100, nullptr, 0},
        };
        for (const Case& k : cases)
        {
            QueryHit hit;
            const bool found = scene.raycast({0, 0, 0}, {1, 0, 0}, k.distance, {k.mask, k.triggers}, hit);
            EXPECT_EQ(k.first != nullptr, found) << k.name;
            if (found)
            {
                EXPECT_EQ(k.first, hit.shape) << k.name;
            }
            std::vector<QueryHit> hits;
            scene.raycastAll({0, 0, 0}, {1, 0, 0}, k.distance, {k.mask, k.triggers}, hits);
            EXPECT_EQ(k.all, hits.size()) << k.name;
            for (size_t i = 1; i < hits.size(); ++i)
                EXPECT_LE(hits[i - 1].distance, hits[i].distance) << k.name;
        }
        QueryHit hit;
        // The direction has length 2, yet the distance must be 1.5, the way to the first box's
        // face in world units. Dividing by an unnormalised direction would give 0.75.
        ASSERT_TRUE(scene.raycast({0, 0, 0}, {2, 0, 0}, 100, {0xFFFFFFFF, false}, hit));
        EXPECT_NEAR(1.5f, hit.distance, 1e-4f);
        EXPECT_NEAR(-1.0f, hit.normal.x, 1e-4f);
        EXPECT_NEAR(1.5f, hit.point.x, 1e-4f);
        EXPECT_EQ(-1, hit.faceIndex);
        ASSERT_TRUE(scene.raycast({3, 5, 3}, {0, -1, 0}, 100, {}, hit));
        EXPECT_EQ(g.shape.get(), hit.shape);
        // From y 5 down to the ground at y -2 is 7; the upward normal agrees with the winding
        // chosen in Ground.
        EXPECT_NEAR(7.0f, hit.distance, 1e-4f);
        EXPECT_NEAR(1.0f, hit.normal.y, 1e-4f);
        EXPECT_TRUE(hit.faceIndex == 0 || hit.faceIndex == 1);
        const int first = hit.faceIndex;
        ASSERT_TRUE(scene.raycast({-3, 5, 3}, {0, -1, 0}, 100, {}, hit));
        EXPECT_NE(first, hit.faceIndex) << "the other triangle";
    }

    TEST_F(Physics3DQueries, BadArgumentsFindNothing)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            Vec3 origin, direction;
            float distance, radius;
        };
        // Each row has one bad value and is otherwise a query that would hit the fixture's boxes,
        // so finding nothing can only come from that value. The radius is a good one throughout;
        // bad radii are tried separately after the loop.
        const Case cases[] = {
            {"nan origin", {nan, 0, 0}, {1, 0, 0}, 100, 0.1f},     {"inf origin", {-inf, 0, 0}, {1, 0, 0}, 100, 0.1f},
            {"nan direction", {0, 0, 0}, {nan, 0, 0}, 100, 0.1f},  {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, 0.1f},
            {"negative distance", {0, 0, 0}, {1, 0, 0}, -1, 0.1f}, {"nan distance", {0, 0, 0}, {1, 0, 0}, nan, 0.1f},
        };
        for (const Case& k : cases)
        {
            QueryHit hit;
            EXPECT_FALSE(scene.raycast(k.origin, k.direction, k.distance, {}, hit)) << k.name;
            EXPECT_FALSE(scene.sweepSphere(k.origin, k.radius, k.direction, k.distance, {}, hit)) << k.name;
            std::vector<QueryHit> hits;
            scene.raycastAll(k.origin, k.direction, k.distance, {}, hits);
            EXPECT_TRUE(hits.empty()) << k.name;
        }
        QueryHit hit;
        EXPECT_FALSE(scene.sweepSphere({0, 0, 0}, -1, {1, 0, 0}, 100, {}, hit));
        EXPECT_FALSE(scene.sweepSphere({0, 0, 0}, nan, {1, 0, 0}, 100, {}, hit));
        std::vector<Shape*> shapes;
        // The volumes in these calls are centred on the first box or have only one bad number, so
        // an unchecked argument would be likely to show up as a found shape.
        scene.overlapSphere({2, 0, 0}, -1, {}, shapes);
        EXPECT_TRUE(shapes.empty());
        scene.overlapSphere({nan, 0, 0}, 1, {}, shapes);
        EXPECT_TRUE(shapes.empty());
        scene.overlapBox({2, 0, 0}, {inf, 1, 1}, Quat{}, {}, shapes);
        EXPECT_TRUE(shapes.empty());
    }

    TEST_F(Physics3DQueries, SweepsAndOverlaps)
    {
        QueryHit hit;
        ASSERT_TRUE(scene.sweepSphere({0, 0, 0}, 0.5f, {1, 0, 0}, 100, {0xFFFFFFFF, false}, hit));
        EXPECT_EQ(a.shape.get(), hit.shape);
        // The sphere stops when its centre is one radius short of the face at 1.5, so it travels
        // 1.0. The tolerance is wider than for rays, which reach a flat face exactly.
        EXPECT_NEAR(1.0f, hit.distance, 0.01f);
        std::vector<QueryHit> hits;
        scene.sweepSphereAll({0, 0, 0}, 0.5f, {1, 0, 0}, 100, {0xFFFFFFFF, false}, hits);
        EXPECT_EQ(3u, hits.size());
        // Starting inside: a hit at distance 0.
        ASSERT_TRUE(scene.sweepSphere({2, 0, 0}, 0.1f, {1, 0, 0}, 100, {0xFFFFFFFF, false}, hit));
        EXPECT_EQ(a.shape.get(), hit.shape);
        EXPECT_EQ(0.0f, hit.distance);

        std::vector<Shape*> shapes;
        // The sphere covers x from 0.9 to 2.1, which takes in the end of the trigger and the start
        // of the first box but stays short of the next box at 3.5.
        scene.overlapSphere({1.5f, 0, 0}, 0.6f, {}, shapes);
        // Overlaps promise no order, so both lists are sorted by address before they are compared.
        std::sort(shapes.begin(), shapes.end());
        std::vector<Shape*> both{a.shape.get(), t.shape.get()};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(both, shapes);
        // The vector still holds two shapes from the call before, and one is expected afterwards,
        // so an overlap query replaces the list and does not add to it.
        scene.overlapSphere({1.5f, 0, 0}, 0.6f, {0xFFFFFFFF, false}, shapes);
        EXPECT_EQ(std::vector<Shape*>{a.shape.get()}, shapes);
        // The box reaches from 3.4 to 6.6 and overlaps the shapes on layers 8 and 9; the mask
        // alone leaves the second of them.
        scene.overlapBox({5, 0, 0}, {1.6f, 0.1f, 0.1f}, Quat{}, {1u << 9}, shapes);
        EXPECT_EQ(std::vector<Shape*>{c.shape.get()}, shapes);
        // The ground has no thickness, so the small sphere is centred on its surface, where it
        // crosses the triangles.
        scene.overlapSphere({0, -2, 0}, 0.1f, {}, shapes);
        EXPECT_EQ(std::vector<Shape*>{g.shape.get()}, shapes);
        scene.overlapSphere({0, 10, 0}, 0.5f, {}, shapes);
        EXPECT_TRUE(shapes.empty());
    }

    TEST(Physics3DActor, TriangleMeshesStayOffDynamicActors)
    {
        auto shape = Shape::create(Geometry::Triangles(Ground(1)), Material());
        auto dynamic = Actor::create(ActorKind::Dynamic, Pose{});
        EXPECT_FALSE(dynamic->attachShape(*shape));
        auto kinematic = Actor::create(ActorKind::Kinematic, Pose{});
        EXPECT_TRUE(kinematic->attachShape(*shape));
        // A change of kind has to obey the same rule as attaching: with a triangle mesh on it the
        // actor may not become dynamic, and the refusal leaves it kinematic.
        EXPECT_FALSE(kinematic->setKind(ActorKind::Dynamic));
        EXPECT_EQ(ActorKind::Kinematic, kinematic->kind());
        // Bad geometry gives a null shape: a box with a zero half extent has no volume, and a mesh
        // cooked as triangles is not accepted where a convex hull is needed.
        EXPECT_FALSE(Shape::create(Geometry::Box({0, 1, 1}), Material()));
        EXPECT_FALSE(Shape::create(Geometry::Convex(Ground(1)), Material())) << "a triangle mesh as a hull";
    }
} // namespace physics3d_tests
