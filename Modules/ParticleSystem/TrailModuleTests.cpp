// The trail module: stored values clamp on reading, points are added and expired by the
// module's clock and distance rules, rings grow without losing order, particles kept for
// their trails, and the strips the trail geometry makes of the points.

#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemSimulation.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/TrailModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // n resting particles at the origin, one second of life, white, size 1.
    void MakeTrailParticles(ParticleSystemParticles& p, size_t n)
    {
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            p.positionX[i] = p.positionY[i] = p.positionZ[i] = 0.0f;
            p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.startSizeX[i] = 1.0f;
            p.agePercent[i] = 0.0f;
            p.invStartLifetime[i] = 1.0f;
            p.randomSeed[i] = uint32_t(1000 + i);
            p.color[i] = 0xFFFFFFFFu;
        }
        p.SetUsesTrails();
    }

    TrailModule EnabledTrail()
    {
        TrailModule trail;
        trail.enabled = true;
        return trail;
    }

    void Step(TrailModule& trail, ParticleSystemParticles& p, float dt)
    {
        trail.UpdateTrailRange(p, 0, p.array_size(), dt, true, Matrix4x4f::identity);
    }

    std::vector<float> TrailXs(const ParticleSystemParticles& p, size_t i)
    {
        std::vector<float> xs;
        for (uint64_t k = 0; k < p.trails.count[i]; ++k)
            xs.push_back(p.trails.At(i, k).x);
        return xs;
    }
} // namespace

TEST(TrailModuleTest, StoredValuesClampOnReadingAndAModeChangeResetsTrails)
{
    struct Case
    {
        const char* what;
        std::function<void(TrailModule&)> store;
        std::function<void(const TrailModule&)> check;
    };
    const Case cases[] = {
        {"lifetime 2.5", [](TrailModule& m) { m.lifetime.SetScalar(2.5f); },
         [](const TrailModule& m) { EXPECT_FLOAT_EQ(m.lifetime.GetScalar(), 1.0f); }},
        {"ribbonCount 0", [](TrailModule& m) { m.ribbonCount = 0; },
         [](const TrailModule& m) { EXPECT_EQ(m.ribbonCount, 1); }},
        {"ribbonCount -4", [](TrailModule& m) { m.ribbonCount = -4; },
         [](const TrailModule& m) { EXPECT_EQ(m.ribbonCount, 1); }},
        {"textureMode 9", [](TrailModule& m) { m.textureMode = TrailTextureMode(9); },
         [](const TrailModule& m) { EXPECT_EQ(m.textureMode, TrailTextureMode::RepeatPerSegment); }},
        {"mode 5", [](TrailModule& m) { m.mode = TrailMode(5); },
         [](const TrailModule& m)
         {
             EXPECT_EQ(m.mode, TrailMode::Ribbon);
             EXPECT_TRUE(m.trailsNeedReset);
         }},
        {"ratio -0.5", [](TrailModule& m) { m.ratio = -0.5f; }, [](const TrailModule& m) { EXPECT_EQ(m.ratio, 0.0f); }},
        {"negative distance and bias",
         [](TrailModule& m)
         {
             m.minVertexDistance = -1.0f;
             m.shadowBias = -2.0f;
         },
         [](const TrailModule& m)
         {
             EXPECT_EQ(m.minVertexDistance, 0.0f);
             EXPECT_EQ(m.shadowBias, 0.0f);
         }},
        {"worldSpace on", [](TrailModule& m) { m.worldSpace = true; },
         [](const TrailModule& m)
         {
             EXPECT_TRUE(m.worldSpace);
             EXPECT_TRUE(m.trailsNeedReset);
         }},
        {"every flag",
         [](TrailModule& m)
         {
             m.enabled = true;
             m.dieWithParticles = false;
             m.attachRibbonsToTransform = true;
             m.widthOverTrail.SetScalar(-3.0f);
         },
         [](const TrailModule& m)
         {
             EXPECT_TRUE(m.enabled);
             EXPECT_FALSE(m.dieWithParticles);
             EXPECT_TRUE(m.attachRibbonsToTransform);
             EXPECT_FALSE(m.trailsNeedReset);
             EXPECT_EQ(m.widthOverTrail.GetScalar(), 0.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailModule stored;
        c.store(stored);
        const std::vector<uint8_t> bytes = WriteParticleValue(stored);
        TrailModule plain;
        EXPECT_EQ(ReadParticleValue(plain, bytes), bytes.size());
        c.check(plain);
        TrailModule checked;
        ReadParticleValueChecked(stored, checked);
        c.check(checked);
    }
}

TEST(TrailModuleTest, ARestingParticleKeepsItsBirthPointUntilItExpires)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 1);
    p.invStartLifetime[0] = 0.5f; // two seconds of life
    TrailModule trail = EnabledTrail();
    trail.lifetime.SetScalar(0.25f); // half a second of trail
    Step(trail, p, 0.0f);
    ASSERT_EQ(p.trails.count[0], 1u);
    EXPECT_EQ(p.trails.Newest(0).time, 0.0f);
    Step(trail, p, 0.5f);
    EXPECT_EQ(p.trails.count[0], 1u);
    EXPECT_EQ(p.trails.Newest(0).time, 0.0f);
    // Past its stamp plus the trail's lifetime the point goes and the same update adds one.
    Step(trail, p, 0.01f);
    ASSERT_EQ(p.trails.count[0], 1u);
    EXPECT_FLOAT_EQ(p.trails.Newest(0).time, 0.51f);
}

TEST(TrailModuleTest, APointIsAddedOnlyPastTheMinimumDistance)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 1);
    TrailModule trail = EnabledTrail();
    trail.minVertexDistance = 0.5f;
    Step(trail, p, 0.0f);
    p.positionX[0] = 0.5f;
    Step(trail, p, 0.01f);
    EXPECT_EQ(p.trails.count[0], 1u);
    p.positionX[0] = 0.5001f;
    Step(trail, p, 0.01f);
    EXPECT_EQ(p.trails.count[0], 2u);
}

TEST(TrailModuleTest, AFullRingDoublesForEveryParticleInOrder)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 3);
    TrailModule trail = EnabledTrail();
    trail.minVertexDistance = 0.0f;
    for (int k = 0; k < 5; ++k)
    {
        for (size_t i = 0; i < 3; ++i)
            p.positionX[i] = float(k) + 1.0f;
        Step(trail, p, 0.01f);
    }
    EXPECT_EQ(p.trails.maxPositions, 8u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(TrailXs(p, i), (std::vector<float>{1, 2, 3, 4, 5}));
}

TEST(TrailModuleTest, RatioChoosesParticlesBySeedAndDeadParticlesGetNoPoints)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 64);
    TrailModule trail = EnabledTrail();
    trail.ratio = 0.0f;
    Step(trail, p, 0.01f);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(p.trails.count[i], 0u);
    trail.ratio = 0.5f;
    Step(trail, p, 0.01f);
    size_t chosen = 0;
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(p.trails.count[i] == 1, trail.ParticleHasTrail(p.randomSeed[i]));
        chosen += p.trails.count[i];
    }
    EXPECT_GT(chosen, 16u);
    EXPECT_LT(chosen, 48u);
    ParticleSystemParticles dead;
    MakeTrailParticles(dead, 1);
    dead.agePercent[0] = 100.0f;
    trail.ratio = 1.0f;
    Step(trail, dead, 0.01f);
    EXPECT_EQ(dead.trails.count[0], 0u);
}

TEST(TrailModuleTest, SizeAffectsLifetimeUsesTheLargestAxis)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 1);
    p.SetUses3DSize();
    p.startSizeX[0] = 1.0f;
    p.startSizeY[0] = 3.0f;
    p.startSizeZ[0] = 2.0f;
    p.invStartLifetime[0] = 0.25f;
    TrailModule trail = EnabledTrail();
    trail.lifetime.SetScalar(0.5f);
    EXPECT_FLOAT_EQ(trail.EvaluateTrailLifetime(p, 0), 2.0f);
    trail.sizeAffectsLifetime = true;
    EXPECT_FLOAT_EQ(trail.EvaluateTrailLifetime(p, 0), 6.0f);
}

namespace
{
    // A step as the system runs it for a per-particle trail: the move and the kills, then
    // the trail's pass over the survivors.
    void StepWithTrail(TrailModule& trail, ParticleSystemParticles& p, const ParticleStepSettings& settings, float g)
    {
        StepParticles(p, settings, 0, p.array_size(), nullptr, g);
        trail.UpdateTrailRange(p, 0, p.array_size(), g, true, Matrix4x4f::identity);
    }
} // namespace

TEST(TrailModuleTest, ADeadParticleStaysStoppedUntilItsTrailIsEmpty)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 1);
    TrailModule trail = EnabledTrail();
    Step(trail, p, 0.0f); // (0, 0, 0) at 0; the trail lasts as long as the particle, 1 s
    p.velocityX[0] = 1.0f;
    ParticleStepSettings settings;
    settings.keepDeadWithTrail = true;
    StepWithTrail(trail, p, settings, 0.9f); // (0.9, 0, 0) at 0.9
    ASSERT_EQ(p.trails.count[0], 2u);
    // Past its life the particle stays, stopped, while its points run out: it stops in the
    // step that ends its life, where it died, not a step further on.
    StepWithTrail(trail, p, settings, 0.2f);
    ASSERT_EQ(p.array_size(), 1u);
    EXPECT_EQ(p.velocityX[0], 0.0f);
    EXPECT_FLOAT_EQ(p.positionX[0], 0.9f);
    EXPECT_EQ(p.trails.count[0], 2u);
    const float stoppedAt = p.positionX[0];
    StepWithTrail(trail, p, settings, 0.1f);
    ASSERT_EQ(p.array_size(), 1u);
    EXPECT_EQ(p.positionX[0], stoppedAt);
    EXPECT_EQ(p.trails.count[0], 2u);
    // Its last point expires at 1.9 s on the trail's clock, after that step's kills: the
    // particle waits with an empty trail until the next step kills it.
    int steps = 0;
    while (p.trails.count[0] > 0 && steps++ < 12)
        StepWithTrail(trail, p, settings, 0.1f);
    ASSERT_EQ(p.trails.count[0], 0u);
    EXPECT_GT(trail.trailTime, 1.9f);
    EXPECT_LT(trail.trailTime, 2.05f);
    ASSERT_EQ(p.array_size(), 1u) << "the step that empties the trail kills nothing";
    EXPECT_EQ(p.positionX[0], stoppedAt);
    StepWithTrail(trail, p, settings, 0.1f);
    EXPECT_EQ(p.array_size(), 0u);

    // Without the hold the particle goes with its trail.
    ParticleSystemParticles q;
    MakeTrailParticles(q, 1);
    settings.keepDeadWithTrail = false;
    TrailModule other = EnabledTrail();
    other.UpdateTrailRange(q, 0, 1, 0.0f, true, Matrix4x4f::identity);
    StepWithTrail(other, q, settings, 1.1f);
    EXPECT_EQ(q.array_size(), 0u);
}

TEST(ParticleTrailGeometryTest, VertexCountsOfTrailsAndRibbons)
{
    struct Case
    {
        const char* what;
        TrailMode mode;
        size_t particles;
        int ribbonCount;
        bool attach;
        int recordedPoints;
        uint32_t vertices;
    };
    const Case cases[] = {
        {"three recorded points", TrailMode::PerParticle, 1, 1, false, 3, 10},
        {"two particles of two points", TrailMode::PerParticle, 2, 1, false, 2, 16},
        {"five particles in two ribbons", TrailMode::Ribbon, 5, 2, false, 0, 14},
        {"attached ribbons", TrailMode::Ribbon, 5, 2, true, 0, 18},
        {"a ribbon of one particle", TrailMode::Ribbon, 1, 1, false, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystemParticles p;
        MakeTrailParticles(p, c.particles);
        TrailModule trail = EnabledTrail();
        trail.mode = c.mode;
        trail.ribbonCount = c.ribbonCount;
        trail.attachRibbonsToTransform = c.attach;
        trail.minVertexDistance = 0.0f;
        for (size_t i = 0; i < c.particles; ++i)
        {
            p.positionX[i] = float(i);
            p.agePercent[i] = float(i);
        }
        for (int k = 0; k < c.recordedPoints; ++k)
        {
            for (size_t i = 0; i < c.particles; ++i)
                p.positionY[i] = float(k);
            Step(trail, p, 0.01f);
        }
        ParticleTrailJobData input;
        CollectParticleTrails(trail, p, ParticleTrailCollectParams(), input);
        ASSERT_EQ(GetParticleTrailVertexCount(input), c.vertices);
        std::vector<uint8_t> vertices(size_t(c.vertices) * GetParticleTrailVertexStride(input) + 1, 0xCD);
        GenerateParticleTrailGeometry(input, vertices.data());
        // Exactly the counted vertices are written.
        EXPECT_EQ(vertices.back(), 0xCD);
    }
}

// A ribbon's width before its curve: with "sizeAffectsWidth" the largest start size, for
// particles of three size axes the square root of x and y's largest sizes (the cube root
// of all three for meshes); 1 without it.
TEST(ParticleTrailGeometryTest, RibbonWidthFollowsTheLargestStartSizes)
{
    struct Case
    {
        const char* what;
        bool sizeAffectsWidth;
        bool threeAxes;
        bool meshMode;
        float width;
    };
    const Case cases[] = {
        {"size does not affect the width", false, true, false, 1.0f},
        {"one size axis", true, false, false, 2.0f},
        {"three size axes", true, true, false, 4.0f},
        {"three size axes, meshes", true, true, true, 8.0f},
    };
    InitialModule initial;
    initial.startSize.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
    initial.startSize.SetMinScalar(0.5f);
    initial.startSizeY.Reset(MinMaxCurveMode::Constant, 8.0f);
    initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 32.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailModule trail = EnabledTrail();
        trail.sizeAffectsWidth = c.sizeAffectsWidth;
        EXPECT_NEAR(c.width, TrailNominalWidth(trail, initial, c.threeAxes, c.meshMode), 1e-5f);
    }
}

// Ribbons split by parent reserve twice what they would take unsplit; a ribbon through
// more parents than that allows for still gets every vertex it writes, and the reserve
// past the strips is zero.
TEST(ParticleTrailGeometryTest, SplitRibbonsReserveTwiceTheUnsplitCountAndNeverLessThanTheStrips)
{
    struct Case
    {
        const char* what;
        size_t particles;
        uint32_t parents;
        bool attach;
        size_t strips;
        uint32_t vertices;
    };
    const Case cases[] = {
        // Unsplit 2·4 + 2; the two strips take 12.
        {"two parents", 4, 2, false, 2, 20},
        // Unsplit 2·5 + 2 + 2 = 14, doubled 28; five strips of two points take 30.
        {"five attached parents", 5, 5, true, 5, 30},
        // No parent: one group, one strip of 14 in a reserve of 28.
        {"own emission", 6, 1, false, 1, 28},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystemParticles p;
        MakeTrailParticles(p, c.particles);
        p.SetUsesRibbonGroup();
        for (size_t i = 0; i < c.particles; ++i)
        {
            p.positionX[i] = float(i);
            p.agePercent[i] = float(i);
            p.ribbonGroup[i] = c.parents == 1 ? 0u : uint32_t(i % c.parents) + 7u;
        }
        TrailModule trail = EnabledTrail();
        trail.mode = TrailMode::Ribbon;
        trail.attachRibbonsToTransform = c.attach;
        trail.splitSubEmitterRibbons = true;
        ParticleTrailJobData input;
        CollectParticleTrails(trail, p, ParticleTrailCollectParams(), input);
        ASSERT_EQ(input.strips.size(), c.strips);
        ASSERT_EQ(GetParticleTrailVertexCount(input), c.vertices);
        const size_t stride = GetParticleTrailVertexStride(input);
        std::vector<uint8_t> vertices(size_t(c.vertices) * stride + 1, 0xCD);
        GenerateParticleTrailGeometry(input, vertices.data());
        EXPECT_EQ(vertices.back(), 0xCD);
        size_t used = 0;
        for (const ParticleTrailStrip& strip : input.strips)
            used += 2 * strip.pointCount + 2;
        for (size_t b = used * stride; b < size_t(c.vertices) * stride; ++b)
            ASSERT_EQ(vertices[b], 0) << "byte " << b;
    }
}

TEST(ParticleTrailGeometryTest, RepeatPerSegmentCountsSegmentsAndTheStripIsFramed)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 1);
    TrailModule trail = EnabledTrail();
    trail.minVertexDistance = 0.0f;
    trail.textureMode = TrailTextureMode::RepeatPerSegment;
    trail.inheritParticleColor = false;
    for (int k = 0; k < 3; ++k)
    {
        p.positionX[0] = float(k);
        Step(trail, p, 0.01f);
    }
    p.positionX[0] = 3.0f;
    ParticleTrailJobData input;
    CollectParticleTrails(trail, p, ParticleTrailCollectParams(), input);
    ASSERT_EQ(GetParticleTrailVertexCount(input), 10u);
    std::vector<uint8_t> v(10 * 24);
    GenerateParticleTrailGeometry(input, v.data());
    const auto u = [&](int vertex)
    {
        float value;
        std::memcpy(&value, v.data() + vertex * 24 + 16, 4);
        return value;
    };
    // Vertices 1..8 are the four points' pairs; 0 and 9 repeat the ends.
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_FLOAT_EQ(u(1 + 2 * j), float(j));
        EXPECT_FLOAT_EQ(u(2 + 2 * j), float(j));
    }
    EXPECT_EQ(std::memcmp(v.data(), v.data() + 24, 24), 0);
    EXPECT_EQ(std::memcmp(v.data() + 9 * 24, v.data() + 8 * 24, 24), 0);
    uint32_t color;
    std::memcpy(&color, v.data() + 5 * 24 + 12, 4);
    EXPECT_EQ(color, 0xFFFFFFFFu);
}

TEST(ParticleTrailGeometryTest, TheEndOfATrailSlidesTowardsTheNextPointAsItExpires)
{
    ParticleSystemParticles p;
    MakeTrailParticles(p, 1);
    TrailModule trail = EnabledTrail();
    trail.minVertexDistance = 0.0f;
    trail.lifetime.SetScalar(0.5f); // half a second
    Step(trail, p, 0.0f);           // (0, 0, 0) at 0
    p.positionX[0] = 1.0f;
    Step(trail, p, 0.2f); // (1, 0, 0) at 0.2
    p.positionX[0] = 2.0f;
    const auto endX = [&](float clock)
    {
        trail.trailTime = clock;
        ParticleTrailJobData input;
        CollectParticleTrails(trail, p, ParticleTrailCollectParams(), input);
        return input.points.back().position.x;
    };
    EXPECT_FLOAT_EQ(endX(0.4f), 0.0f);
    EXPECT_FLOAT_EQ(endX(0.6f), 0.5f);
    EXPECT_FLOAT_EQ(endX(0.7f), 1.0f);
    EXPECT_FLOAT_EQ(endX(0.9f), 1.0f);
}

// A ribbon's points are each as wide as their own particle (its size with
// "sizeAffectsWidth", times the cube root of the system's scale), whatever the largest start
// size; the point tied to the transform takes the last particle's.
TEST(ParticleTrailGeometryTest, RibbonPointsTakeTheirOwnParticlesWidth)
{
    struct Case
    {
        const char* what;
        bool sizeAffectsWidth;
        bool attach;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {"sizes", true, false, {6.0f, 2.0f, 1.0f}},
        {"sizes, tied to the transform", true, true, {6.0f, 2.0f, 1.0f, 1.0f}},
        {"size does not affect the width", false, false, {2.0f, 2.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystemParticles p;
        MakeTrailParticles(p, 3);
        const float sizes[] = {3.0f, 1.0f, 0.5f};
        for (size_t i = 0; i < 3; ++i)
        {
            p.positionX[i] = float(i);
            p.startSizeX[i] = sizes[i];
            p.agePercent[i] = 50.0f - 10.0f * float(i); // the oldest first
        }
        TrailModule trail = EnabledTrail();
        trail.mode = TrailMode::Ribbon;
        trail.sizeAffectsWidth = c.sizeAffectsWidth;
        trail.attachRibbonsToTransform = c.attach;
        ParticleTrailCollectParams params;
        params.scale = Vector3f(2.0f, 2.0f, 2.0f);
        params.nominalWidth = 3.0f;
        ParticleTrailJobData input;
        CollectParticleTrails(trail, p, params, input);
        ASSERT_EQ(input.points.size(), c.widths.size());
        for (size_t j = 0; j < c.widths.size(); ++j)
            EXPECT_NEAR(input.points[j].width, c.widths[j], 1e-5f) << "point " << j;
    }
}

// Point 0 of a particle kept past its life only for its trail: where the particle is, except
// for world-space trails of a local system, where it stays on the newest recorded point.
TEST(ParticleTrailGeometryTest, ADeadParticlesHeadPointMovesToItsNewestRecordOnlyForWorldTrailsOfLocalSystems)
{
    struct Case
    {
        const char* what;
        bool worldSpace;
        bool simulatesInWorld;
        float headX;
    };
    const Case cases[] = {
        {"local trail", false, false, 2.0f},
        {"world trail of a world system", true, true, 2.0f},
        {"world trail of a local system", true, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystemParticles p;
        MakeTrailParticles(p, 1);
        TrailModule trail = EnabledTrail();
        trail.minVertexDistance = 0.0f;
        trail.worldSpace = c.worldSpace;
        Step(trail, p, 0.1f); // (0, 0, 0)
        p.positionX[0] = 1.0f;
        Step(trail, p, 0.1f); // (1, 0, 0), the newest
        p.positionX[0] = 2.0f;
        p.agePercent[0] = 150.0f;
        ParticleTrailCollectParams params;
        params.simulatesInWorld = c.simulatesInWorld;
        ParticleTrailJobData input;
        CollectParticleTrails(trail, p, params, input);
        ASSERT_EQ(input.points.size(), 3u);
        EXPECT_FLOAT_EQ(input.points[0].position.x, c.headX);
    }
}
