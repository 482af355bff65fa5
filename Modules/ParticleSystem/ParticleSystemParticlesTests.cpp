/*
 * Exercises the particle buffer on its own, with no particle system around it. Each test numbers a
 * few particles so that one can be recognised after it moves, then grows, compacts, copies or
 * switches arrays and checks sizes and contents. Adding particles takes two calls in order:
 * AllocateNewParticles opens a group-aligned range, and CompactNewParticles closes the gap before
 * it once the new values are written. The refused-growth test also collects logged errors in a
 * list that outlives the test.
 */
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // A buffer of count particles whose x position and seed hold their index.
    void FillNumbered(ParticleSystemParticles& p, size_t count)
    {
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            p.positionX[i] = float(i);
            p.randomSeed[i] = uint32_t(i);
            // The offset keeps a size distinct from the index held by the other two arrays:
            // particle 5 has size 15.
            p.startSizeX[i] = 10.0f + float(i);
        }
    }
} // namespace

TEST(ParticleSystemParticlesTest, NewParticlesGoToTheNextGroupAndTheGapCloses)
{
    ParticleSystemParticles p;
    FillNumbered(p, 5);
    size_t n = 2, old = 0;
    const size_t first = AllocateNewParticles(p, n, old, 1000, false);
    // 5 rounds up to 8, so slots 5 to 7 are a gap; the end, 8 + 2 = 10, rounds up to a size of 12.
    EXPECT_EQ(first, 8u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(old, 5u);
    EXPECT_EQ(p.array_size(), 12u);
    EXPECT_GE(p.array_capacity(), 32u);
    p.positionX[8] = 100.0f;
    p.positionX[9] = 101.0f;
    CompactNewParticles(p, first, old, n);
    ASSERT_EQ(p.array_size(), 7u);
    // Sorted because only the set of survivors matters here: closing the gap may change the order.
    std::vector<float> xs(p.positionX.begin(), p.positionX.end());
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 3, 4, 100, 101}));
}

TEST(ParticleSystemParticlesTest, TheLimitCapsNewParticles)
{
    struct Case
    {
        size_t count, requested, max;
        bool ring;
        size_t granted, size;
    };
    // Second row: 10 - 6 leaves room for 4, placed from slot 8, so the size is 12. Third row: all
    // 10 go in from slot 8, and 18 rounds up to 20. The full buffer keeps its size of 10, not
    // rounded to 12.
    const Case cases[] = {
        {10, 10, 10, false, 0, 10}, // full: nothing changes
        {6, 10, 10, false, 4, 12},  // up to the limit
        {6, 10, 10, true, 10, 20},  // a ring buffer trims later
        {0, 3, 100, false, 3, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " + " << c.requested << " of " << c.max);
        ParticleSystemParticles p;
        FillNumbered(p, c.count);
        size_t n = c.requested, old = 0;
        AllocateNewParticles(p, n, old, c.max, c.ring);
        EXPECT_EQ(n, c.granted);
        EXPECT_EQ(old, c.count);
        EXPECT_EQ(p.array_size(), c.size);
    }
}

namespace
{
    std::vector<std::string>& AllocationErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    // The callback gets no context argument, so it reaches the list through the static accessor.
    void CaptureAllocationErrors(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            AllocationErrors().push_back(entry.message);
    }
} // namespace

// Room the heap cannot give ends the emission with one error, not the process: the buffer
// keeps its particles, and a later emission that fits goes on as ever.
TEST(ParticleSystemParticlesTest, ARefusedGrowthEmitsNothingAndSaysSoOnce)
{
    // The list is shared by the whole process, so entries left from an earlier run would upset the
    // count below.
    AllocationErrors().clear();
    ScopedLogCallback capture(&CaptureAllocationErrors);
    ParticleSystemParticles p;
    FillNumbered(p, 6);
    const size_t unlimited = std::numeric_limits<size_t>::max();
    // The limit lowers neither request, so the refusal must come from the allocation. 2^50 floats
    // need 2^52 bytes for one array; for the larger request even the byte count overflows size_t.
    for (const size_t requested : {size_t(1) << 50, unlimited / 2})
    {
        size_t n = requested, old = 0;
        AllocateNewParticles(p, n, old, unlimited, false);
        EXPECT_EQ(n, 0u) << requested;
        EXPECT_EQ(old, 6u);
        EXPECT_EQ(p.array_size(), 6u);
    }
    ASSERT_EQ(AllocationErrors().size(), 1u);
    EXPECT_NE(AllocationErrors()[0].find("could not get memory for"), std::string::npos) << AllocationErrors()[0];
    // The same buffer after two refusals: 6 rounds up to 8, and 8 + 3 = 11 rounds up to 12.
    size_t n = 3, old = 0;
    AllocateNewParticles(p, n, old, unlimited, false);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(p.array_size(), 12u);
}

TEST(ParticleSystemParticlesTest, SwitchedOnArraysStartWithTheirDefaultsAndStayInStep)
{
    ParticleSystemParticles p;
    FillNumbered(p, 6);
    // Switched on after the six particles exist, so each switch has to fill their elements itself.
    p.SetUses3DSize();
    p.SetUsesMeshIndex();
    p.SetUsesAxisOfRotation();
    p.SetUsesSpeedModifier();
    p.SetUsesCustomData(1);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(p.startSizeY[i], p.startSizeX[i]);
        EXPECT_EQ(p.startSizeZ[i], p.startSizeX[i]);
        EXPECT_EQ(p.meshIndex[i], -1);
        EXPECT_EQ(p.axisOfRotationY[i], 1.0f);
        EXPECT_EQ(p.speedModifier[i], 1.0f);
        EXPECT_EQ(p.customData2[3][i], 0.0f);
    }

    p.Resize(9);
    for (auto* a : {&p.startSizeY, &p.speedModifier, &p.customData2[0]})
        EXPECT_EQ(a->size(), 9u);
    EXPECT_EQ(p.meshIndex.size(), 9u);
    EXPECT_EQ(p.customData2[0][8], 0.0f);
    // Stream 1 is customData2; stream 0 was never switched on, so resizing must leave its arrays
    // empty.
    EXPECT_TRUE(p.customData1[0].empty());

    p.CopyParticle(0, 5);
    EXPECT_EQ(p.positionX[0], 5.0f);
    EXPECT_EQ(p.startSizeZ[0], 15.0f);
    EXPECT_EQ(p.randomSeed[0], 5u);
}

// The accumulator count follows the number asked for, down as well as up: an accumulator
// used again after a lower count starts from 0 for every particle.
TEST(ParticleSystemParticlesTest, AccumulatorsFollowTheCountAndStartAgainAtZero)
{
    ParticleSystemParticles p;
    FillNumbered(p, 6);
    p.SetAccumulatorCount(2);
    ASSERT_EQ(p.emitAccumulatorCount, 2);
    p.emitAccumulator[0][3] = 0.5f;
    p.emitAccumulator[1][3] = 0.75f;
    // Drops the second accumulator while particle 3 holds 0.75 in it; the resize then happens with
    // only the first present.
    p.SetAccumulatorCount(1);
    EXPECT_EQ(p.emitAccumulatorCount, 1);
    p.Resize(8);
    EXPECT_EQ(p.emitAccumulator[0].size(), 8u);
    p.SetAccumulatorCount(2);
    EXPECT_EQ(p.emitAccumulatorCount, 2);
    EXPECT_EQ(p.emitAccumulator[0][3], 0.5f);
    // Back at the current size of 8, not the 6 it had when dropped, and without the old 0.75.
    ASSERT_EQ(p.emitAccumulator[1].size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(p.emitAccumulator[1][i], 0.0f) << i;
    // Requests above the two available arrays are clamped.
    p.SetAccumulatorCount(5);
    EXPECT_EQ(p.emitAccumulatorCount, 2);
}
