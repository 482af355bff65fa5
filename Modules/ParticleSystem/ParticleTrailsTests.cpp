// The trail history: ring growth keeps the records in age order, copies are exact, and the
// particle buffer carries a particle's ring when it moves the particle.

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTrails.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    ParticleTrailPosition TrailPoint(float v)
    {
        return ParticleTrailPosition{v, 2.0f * v, 3.0f * v, 10.0f + v};
    }

    std::vector<float> RingTimes(const ParticleTrails& t, size_t particle)
    {
        std::vector<float> times;
        for (uint64_t k = 0; k < t.count[particle]; ++k)
            times.push_back(t.At(particle, k).time);
        return times;
    }
} // namespace

TEST(ParticleTrailsTest, TheFirstResizeGivesFourSlotsPerParticleAndEmptyRings)
{
    ParticleTrails t;
    t.Resize(100);
    EXPECT_EQ(t.maxPositions, 4u);
    EXPECT_EQ(t.positions.size(), 400u);
    ASSERT_EQ(t.head.size(), 100u);
    for (size_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ(t.head[i], 3u);
        EXPECT_EQ(t.start[i], 0u);
        EXPECT_EQ(t.count[i], 0u);
    }
    t.Append(7, TrailPoint(1.0f));
    EXPECT_EQ(t.head[7], 0u);
    EXPECT_EQ(t.Newest(7).x, 1.0f);
}

TEST(ParticleTrailsTest, AWrappedRingGrowsInAgeOrder)
{
    ParticleTrails t;
    t.Resize(3);
    // Six appends and two expiries leave four records in slots 2, 3, 0, 1 (start 2).
    for (int k = 0; k < 6; ++k)
    {
        if (t.IsFull(1))
            t.PopOldest(1);
        t.Append(1, TrailPoint(float(k)));
    }
    ASSERT_EQ(t.start[1], 2u);
    ASSERT_EQ(t.head[1], 1u);
    ASSERT_EQ(t.count[1], 4u);
    t.Append(2, TrailPoint(50.0f));

    t.Resize(3, 8);
    EXPECT_EQ(t.maxPositions, 8u);
    EXPECT_EQ(t.positions.size(), 24u);
    EXPECT_EQ(t.start[1], 0u);
    EXPECT_EQ(t.head[1], 3u);
    EXPECT_EQ(RingTimes(t, 1), (std::vector<float>{12, 13, 14, 15}));
    for (uint64_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(t.positions[8 + slot].x, float(2 + slot));
    EXPECT_EQ(RingTimes(t, 2), (std::vector<float>{60}));
    EXPECT_EQ(t.head[0], 7u);
    EXPECT_EQ(t.count[0], 0u);
}

TEST(ParticleTrailsTest, KeepingTheSizeAtTheSameOrSmallerCapacityChangesNothing)
{
    ParticleTrails t;
    t.Resize(10);
    t.Resize(10, 8);
    t.Resize(10, 16);
    for (int k = 0; k < 5; ++k)
        t.Append(4, TrailPoint(float(k)));
    const ParticleTrailPosition* buffer = t.positions.data();
    t.Resize(10);
    t.Resize(6);
    EXPECT_EQ(t.positions.data(), buffer);
    EXPECT_EQ(t.maxPositions, 16u);
    EXPECT_EQ(t.GetParticleCapacity(), 10u);
    EXPECT_EQ(RingTimes(t, 4), (std::vector<float>{10, 11, 12, 13, 14}));

    // Growing the capacity alone moves the rings into a larger buffer, records kept.
    t.Resize(20);
    EXPECT_EQ(t.positions.size(), 320u);
    EXPECT_EQ(t.maxPositions, 16u);
    EXPECT_EQ(RingTimes(t, 4), (std::vector<float>{10, 11, 12, 13, 14}));
    EXPECT_EQ(t.head[19], 15u);
}

TEST(ParticleTrailsTest, CopiesAreExactIncludingEmptyRings)
{
    ParticleTrails t;
    t.Resize(4);
    for (int k = 0; k < 6; ++k)
    {
        if (t.IsFull(0))
            t.PopOldest(0);
        t.Append(0, TrailPoint(float(k)));
    }
    t.Append(1, TrailPoint(9.0f));
    t.CopyParticle(1, 0);
    EXPECT_EQ(t.start[1], t.start[0]);
    EXPECT_EQ(t.head[1], t.head[0]);
    EXPECT_EQ(RingTimes(t, 1), RingTimes(t, 0));

    // An empty source: the destination is empty with the source's head and start.
    ParticleTrails e;
    e.Resize(2);
    e.Append(1, TrailPoint(1.0f));
    e.Append(0, TrailPoint(2.0f));
    e.PopOldest(0);
    e.CopyParticle(1, 0);
    EXPECT_EQ(e.count[1], 0u);
    EXPECT_EQ(e.head[1], e.head[0]);
    EXPECT_EQ(e.start[1], e.start[0]);
}

TEST(ParticleTrailsTest, TheParticleBufferMovesRingsWithItsParticlesAndClearsNewOnes)
{
    ParticleSystemParticles p;
    p.Resize(3);
    p.SetUsesTrails();
    ASSERT_GE(p.trails.GetParticleCapacity(), p.array_capacity());
    for (size_t i = 0; i < 3; ++i)
        p.trails.Append(i, TrailPoint(float(i)));
    // A dead particle's slot takes the last one, ring and all.
    p.CopyParticle(0, 2);
    p.Resize(2);
    EXPECT_EQ(RingTimes(p.trails, 0), (std::vector<float>{12}));

    // Growing past the capacity grows the rings; the reused slot 2 starts empty.
    p.Resize(200);
    EXPECT_GE(p.trails.GetParticleCapacity(), 200u);
    EXPECT_EQ(RingTimes(p.trails, 0), (std::vector<float>{12}));
    EXPECT_EQ(RingTimes(p.trails, 1), (std::vector<float>{11}));
    EXPECT_EQ(p.trails.count[2], 0u);
    p.Reserve(500);
    EXPECT_GE(p.trails.GetParticleCapacity(), 500u);
}
