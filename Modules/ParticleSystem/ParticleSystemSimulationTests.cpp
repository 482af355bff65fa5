#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemSimulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // Particles at rest at the origin with the given lifetimes and ages (percent).
    void AddParticles(ParticleSystemParticles& p, const std::vector<float>& lifetimes, const std::vector<float>& ages)
    {
        const size_t n = lifetimes.size();
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (auto* a : {&p.positionX, &p.positionY, &p.positionZ, &p.velocityX, &p.velocityY, &p.velocityZ,
                            &p.animatedVelocityX, &p.animatedVelocityY, &p.animatedVelocityZ, &p.rotationZ})
                (*a)[i] = 0.0f;
            p.invStartLifetime[i] = 1.0f / lifetimes[i];
            p.agePercent[i] = ages[i];
            p.randomSeed[i] = uint32_t(i);
        }
    }
} // namespace

TEST(ParticleSimulationTest, StepsCutLongFramesAndDelaysAreConsumed)
{
    EXPECT_FLOAT_EQ(GetStepSize(false, 0.02f, 0.03f, 0.1f), 0.025f);
    EXPECT_FLOAT_EQ(GetStepSize(false, 0.02f, 0.03f, 0.02f), 0.02f);
    EXPECT_FLOAT_EQ(GetStepSize(true, 0.02f, 0.03f, 0.1f), 0.02f);

    // A delay of 0.5 with frames of 0.2: nothing, nothing, then 0.1 of emission.
    float delay = 0.5f;
    std::vector<float> spans;
    for (int frame = 0; frame < 3; ++frame)
    {
        float t = 0.2f;
        ConsumeStartDelay(delay, t);
        spans.push_back(t);
    }
    EXPECT_FLOAT_EQ(spans[0], 0.0f);
    EXPECT_FLOAT_EQ(spans[1], 0.0f);
    EXPECT_NEAR(spans[2], 0.1f, 1e-6f);
    EXPECT_EQ(delay, 0.0f);
}

TEST(ParticleSimulationTest, GravityVelocityAndAgeIntegrateAndTheDeadAreRemoved)
{
    ParticleSystemParticles p;
    AddParticles(p, {1.0f, 0.5f, 2.0f}, {0.0f, 90.0f, 0.0f});
    p.velocityX[0] = 2.0f;
    p.animatedVelocityX[0] = 1.0f;
    p.velocityY[2] = 4.0f;
    ParticleStepSettings settings;
    settings.gravity = Vector3f(0.0f, -10.0f, 0.0f);
    size_t remaining = 3;
    StepParticles(p, settings, 0, p.array_size(), &remaining, 0.1f);

    // Particle 1 aged 90 + 20 = 110 and was replaced by the last one.
    ASSERT_EQ(p.array_size(), 2u);
    EXPECT_EQ(remaining, 2u);
    EXPECT_NEAR(p.agePercent[0], 10.0f, 1e-4f);
    EXPECT_NEAR(p.positionX[0], 0.3f, 1e-6f);
    // Gravity first changes the velocity, the position follows it.
    EXPECT_NEAR(p.velocityY[0], -1.0f, 1e-6f);
    EXPECT_NEAR(p.positionY[0], -0.1f, 1e-6f);
    EXPECT_EQ(p.randomSeed[1], 2u);
    EXPECT_NEAR(p.agePercent[1], 5.0f, 1e-4f);
    EXPECT_NEAR(p.positionY[1], 0.3f, 1e-6f);
}

TEST(ParticleSimulationTest, RingBufferModesKeepOrLoopTheirParticles)
{
    struct Case
    {
        const char* name;
        ParticleRingBufferMode mode;
        size_t max;
        std::vector<float> ages;
        size_t count;
        std::vector<float> after;
    };
    const std::vector<Case> cases = {
        {"off kills", ParticleRingBufferMode::Disabled, 10, {95.0f, 10.0f}, 1, {20.0f}},
        {"pause keeps them just alive",
         ParticleRingBufferMode::PauseUntilReplaced,
         10,
         {95.0f, 10.0f},
         2,
         {99.99999f, 20.0f}},
        // Below the limit a particle reaching 80 % continues at 20 %; above it, it dies.
        {"loop wraps", ParticleRingBufferMode::LoopUntilReplaced, 1, {75.0f, 95.0f}, 1, {25.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemParticles p;
        AddParticles(p, std::vector<float>(c.ages.size(), 1.0f), c.ages);
        ParticleStepSettings settings;
        settings.ringBufferMode = c.mode;
        settings.maxNumParticles = c.max;
        settings.ringBufferLoopRange = Vector2f(0.2f, 0.8f);
        StepParticles(p, settings, 0, p.array_size(), nullptr, 0.1f);
        ASSERT_EQ(p.array_size(), c.count);
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_NEAR(p.agePercent[i], c.after[i], 1e-3f) << i;
    }
}

// Particles a script, a collision (age just past 100) or a trigger (age 100) ended die in the
// looping ring buffer too; the ring's survivors keep their order and the youngest replaced
// particles fill the freed slots as the next ones replaced.
TEST(ParticleSimulationTest, EndedParticlesLeaveTheLoopingRingInOrder)
{
    struct Case
    {
        const char* name;
        size_t limit;
        int32_t cursor;
        std::vector<float> ages;
        float step;
        // The particles left (by their index before the step), slot by slot.
        std::vector<uint32_t> after;
        int32_t cursorAfter;
        std::vector<float> agesAfter;
    };
    const std::vector<Case> cases = {
        // Oldest first from the cursor: 1, 2, 3, 0; 2 was ended.
        {"a full ring closes up oldest first",
         4,
         1,
         {30.0f, 40.0f, 100.00001f, 20.0f},
         0.01f,
         {1, 3, 0},
         0,
         {41.0f, 21.0f, 31.0f}},
        {"the trigger's 100 ends a particle", 2, 0, {100.0f, 50.0f}, 0.01f, {1}, 0, {51.0f}},
        // Replaced 3 and 4 age out past the limit; 4, the younger, takes the ring's freed slot
        // and is replaced next.
        {"the youngest replaced particle fills the ring",
         3,
         0,
         {30.0f, 100.00001f, 50.0f, 90.0f, 60.0f},
         0.01f,
         {0, 2, 4, 3},
         2,
         {31.0f, 51.0f, 61.0f, 91.0f}},
        // Order 1, 2, 0: only 1 lives; replaced 3 rejoins as the oldest, at slot 0.
        {"a short ring starts at slot 0",
         3,
         1,
         {100.00001f, 40.0f, 100.00001f, 70.0f},
         0.01f,
         {3, 1},
         0,
         {71.0f, 41.0f}},
        // 75 + 90 wraps once to 105, which would read as ended: it lands inside the loop.
        {"a step longer than the loop stays inside it", 1, 0, {75.0f}, 0.9f, {0}, 0, {45.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemParticles p;
        AddParticles(p, std::vector<float>(c.ages.size(), 1.0f), c.ages);
        ParticleStepSettings settings;
        settings.ringBufferMode = ParticleRingBufferMode::LoopUntilReplaced;
        settings.maxNumParticles = c.limit;
        settings.ringBufferLoopRange = Vector2f(0.2f, 0.8f);
        int32_t cursor = c.cursor;
        settings.ringBufferCursor = &cursor;
        size_t remaining = 10;
        StepParticles(p, settings, 0, p.array_size(), &remaining, c.step);
        ASSERT_EQ(p.array_size(), c.after.size());
        EXPECT_EQ(remaining, 10u - (c.ages.size() - c.after.size()));
        EXPECT_EQ(cursor, c.cursorAfter);
        for (size_t i = 0; i < c.after.size(); ++i)
        {
            EXPECT_EQ(p.randomSeed[i], c.after[i]) << i;
            EXPECT_NEAR(p.agePercent[i], c.agesAfter[i], 1e-3f) << i;
        }
    }
}

TEST(ParticleSimulationTest, ALifetimeOfZeroDiesInItsFirstStep)
{
    ParticleSystemParticles p;
    AddParticles(p, {0.0f, 1.0f}, {0.0f, 0.0f});
    StepParticles(p, ParticleStepSettings(), 0, p.array_size(), nullptr, 0.01f);
    ASSERT_EQ(p.array_size(), 1u);
    EXPECT_EQ(p.randomSeed[0], 1u);
}

// The step goes over the arrays in blocks of lanes and then one by one: whatever the count
// and wherever the one ending particle sits (first lane, last lane, the tail), that one dies,
// and gravity reaches every survivor exactly once.
TEST(ParticleSimulationTest, TheEndingParticleDiesInEveryLaneAndTheTail)
{
    for (const size_t count : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 17u})
        for (size_t ending = 0; ending < count; ++ending)
        {
            SCOPED_TRACE("count " + std::to_string(count) + " ending " + std::to_string(ending));
            ParticleSystemParticles p;
            std::vector<float> ages(count, 10.0f);
            ages[ending] = 99.99f;
            AddParticles(p, std::vector<float>(count, 1.0f), ages);
            ParticleStepSettings settings;
            settings.gravity = Vector3f(1.0f, -2.0f, 4.0f);
            StepParticles(p, settings, 0, p.array_size(), nullptr, 0.25f);
            ASSERT_EQ(p.array_size(), count - 1);
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                EXPECT_NE(p.randomSeed[i], uint32_t(ending));
                EXPECT_FLOAT_EQ(p.velocityX[i], 0.25f);
                EXPECT_FLOAT_EQ(p.velocityY[i], -0.5f);
                EXPECT_FLOAT_EQ(p.velocityZ[i], 1.0f);
            }
        }
}

// The move adds the animated velocities only while some may be non-zero; with or without
// them, and with or without a speed factor, every particle of the blocks of lanes and of the
// tail moves by its whole velocity.
TEST(ParticleSimulationTest, ParticlesMoveByTheirVelocityAndAnyAnimatedVelocity)
{
    struct Case
    {
        const char* name;
        float animated;
        bool cleared;
        bool speedFactor;
    };
    const Case cases[] = {
        {"animated velocities all 0", 0.0f, true, false},
        {"animated velocities set", 1.5f, false, false},
        {"animated velocities all 0, a speed factor", 0.0f, true, true},
        {"animated velocities set, a speed factor", -2.0f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        constexpr size_t kCount = 11;
        ParticleSystemParticles p;
        if (c.speedFactor)
            p.SetUsesSpeedModifier();
        AddParticles(p, std::vector<float>(kCount, 10.0f), std::vector<float>(kCount, 0.0f));
        for (size_t i = 0; i < kCount; ++i)
        {
            p.positionX[i] = float(i);
            p.velocityX[i] = 1.0f + float(i);
            p.velocityY[i] = -0.5f * float(i);
            p.velocityZ[i] = 3.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = c.animated;
            if (c.speedFactor)
                p.speedModifier[i] = 0.5f + 0.25f * float(i);
        }
        p.animatedVelocityCleared = c.cleared;
        StepParticles(p, ParticleStepSettings(), 0, kCount, nullptr, 0.1f);
        ASSERT_EQ(p.array_size(), kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            const float scale = 0.1f * (c.speedFactor ? 0.5f + 0.25f * float(i) : 1.0f);
            EXPECT_FLOAT_EQ(p.positionX[i], float(i) + (1.0f + float(i) + c.animated) * scale) << i;
            EXPECT_FLOAT_EQ(p.positionY[i], (-0.5f * float(i) + c.animated) * scale) << i;
            EXPECT_FLOAT_EQ(p.positionZ[i], (3.0f + c.animated) * scale) << i;
        }
    }
}

// A new run-time state starts at rest with identity matrices and unit scales, taken as
// procedural until the settings are looked at, and its emission generator as seeded with 0.
TEST(ParticleSimulationTest, ANewStateStartsWithItsGeneratorSeededWith0)
{
    const ParticleSystemState state;
    EXPECT_EQ(std::vector<uint32_t>(std::begin(state.emission.random), std::end(state.emission.random)),
              (std::vector<uint32_t>{0u, 1u, 0x6C078966u, 0x714ACB3Fu}));
    ParticleSystemEmissionState seeded;
    seeded.Seed(0);
    EXPECT_TRUE(std::equal(std::begin(seeded.random), std::end(seeded.random), std::begin(state.emission.random)));
    EXPECT_EQ(state.emission.spacing, 0.0f);
    EXPECT_EQ(state.emission.accumulator, 0.0f);
    EXPECT_TRUE(state.proceduralAllowed);
    EXPECT_EQ(state.cycleTime, 0.0f);
    EXPECT_EQ(state.completedLoops, 0);
    EXPECT_EQ(state.emitterVelocity, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(state.shapeScale, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(state.particleScale, Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(std::memcmp(&state.simulationMatrix, &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);
}

// The playback clock wraps a looping cycle, counting the loops, and stops a single one at
// its duration.
TEST(ParticleSimulationTest, ThePlaybackClockWrapsLoopsAndStopsASingleCycle)
{
    ParticleSystemReadOnlyState ro;
    ro.lengthInSec = 2.0f;
    ParticleSystemState looping;
    looping.cycleTime = 1.5f;
    looping.AdvanceTime(ro, 2.7f);
    EXPECT_NEAR(0.2f, looping.cycleTime, 1e-5f);
    EXPECT_EQ(2, looping.completedLoops);

    ro.looping = false;
    ParticleSystemState single;
    single.cycleTime = 1.5f;
    single.AdvanceTime(ro, 2.7f);
    EXPECT_EQ(2.0f, single.cycleTime);
    EXPECT_EQ(0, single.completedLoops);
}
