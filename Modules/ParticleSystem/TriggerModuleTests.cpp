/*
 * Checks the trigger test against fake physics services that decide inside or outside by simple
 * geometry. Each TriggerRun installs its fakes, collects the fired sub-emitters and holds the
 * lists, and its Test method runs one module update on particles made by TriggerParticles. The
 * cases cover actions on their conditions, crossings between consecutive tests, the packing into
 * blocks of four, world-space and 2D queries, and the clamping of stored values.
 */
#include "Modules/ParticleSystem/TriggerModule.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // The physics as the trigger test sees it: a particle is inside when its swept segment
    // ends within the box [-1, 1]^3 (3D) or the square [2, 4]^2 (2D); every call is recorded.
    class RecordingPhysics final : public NullPhysicsService
    {
      public:
        void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Object* const* colliders,
                                  int colliderCount) override
        {
            calls.push_back(std::vector<Object*>(colliders, colliders + colliderCount));
            for (int b = 0; b < blockCount; ++b)
            {
                // Recorded before the answers are written, so seen holds the blocks as the module
                // built them.
                seen.push_back(blocks[b]);
                for (int k = 0; k < 4; ++k)
                {
                    const ParticleCollisionBlock& q = blocks[b].particles;
                    // The radius widens the box: with size 0.2 it is 0.1, so an end at x = 1.05
                    // still counts as inside.
                    const bool in = std::fabs(q.endX[k]) <= 1.0f + q.radius[k] &&
                                    std::fabs(q.endY[k]) <= 1.0f + q.radius[k] &&
                                    std::fabs(q.endZ[k]) <= 1.0f + q.radius[k];
                    blocks[b].inside[k] = in ? 1 : 0;
                }
            }
        }
        std::vector<std::vector<Object*>> calls;
        std::vector<ParticleTriggerBlock> seen;
    };

    class RecordingPhysics2D final : public NullPhysics2DService
    {
      public:
        void TestParticlesInsideColliders(ParticleTriggerBlock* blocks, int blockCount, Object* const*,
                                          int colliderCount) override
        {
            ++calls;
            for (int b = 0; b < blockCount; ++b)
                for (int k = 0; k < 4; ++k)
                {
                    const ParticleCollisionBlock& q = blocks[b].particles;
                    // Marks hits and leaves the other columns alone, so an answer already written
                    // by the 3D query survives. Neither z nor the radius plays a part.
                    if (q.endX[k] >= 2.0f && q.endX[k] <= 4.0f && q.endY[k] >= 2.0f && q.endY[k] <= 4.0f)
                        blocks[b].inside[k] = 1;
                }
        }
        int calls = 0;
    };

    // Gives each particle a velocity of 1 along x, so a step of 0.5 sweeps it back by half a unit,
    // and an age of 10, which makes a kill to 100 easy to tell from an untouched particle.
    ParticleSystemParticles TriggerParticles(const std::vector<Vector3f>& positions)
    {
        ParticleSystemParticles p;
        p.Resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            p.positionX[i] = positions[i].x;
            p.positionY[i] = positions[i].y;
            p.positionZ[i] = positions[i].z;
            p.velocityX[i] = 1.0f;
            p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.agePercent[i] = 10.0f;
            p.randomSeed[i] = uint32_t(i);
            p.startSizeX[i] = 0.2f;
        }
        return p;
    }

    // Stand-ins the recording physics never reads.
    Object* const kBox = reinterpret_cast<Object*>(uintptr_t(0x1000));
    Object* const kSquare = reinterpret_cast<Object*>(uintptr_t(0x2000));

    // Holds one pair of fakes and one set of results. The fakes are declared before the scoped
    // services that point at them, so they are built first and destroyed last.
    struct TriggerRun
    {
        RecordingPhysics physics;
        RecordingPhysics2D physics2D;
        ScopedService<PhysicsService> installed{&physics};
        ScopedService<Physics2DService> installed2D{&physics2D};
        std::vector<size_t> fired;
        TriggerTestContext context;
        ParticleTriggerLists lists;
        TriggerRun()
        {
            context.deltaTime = 0.5f;
            // Captures this, so a run has to stay where it was built; a copy would still report
            // into the first one's fired.
            context.fireSubEmitters = [this](size_t i) { fired.push_back(i); };
        }
        // Tests from begin to the last particle and does not clear the lists, so enter and exit
        // results of several calls on one run add up.
        void Test(const TriggerModule& module, ParticleSystemParticles& p, std::vector<Object*> three = {kBox},
                  std::vector<Object*> two = {}, size_t begin = 0)
        {
            module.Update(context, three, two, p, begin, p.array_size(), lists);
        }
    };

    // The parentheses of this call shield the commas of a braced list, which the preprocessor
    // would otherwise take as separators between the arguments of EXPECT_EQ.
    std::vector<uint32_t> Indices(std::initializer_list<uint32_t> list)
    {
        return std::vector<uint32_t>(list);
    }

    TEST(TriggerModuleTest, EachActionOnItsCondition)
    {
        // 0 and 2 inside the box, 1 and 3 outside.
        const std::vector<Vector3f> at = {{0, 0, 0}, {5, 0, 0}, {0.5f, 0.5f, 0}, {0, 9, 0}};
        {
            TriggerRun run;
            TriggerModule module; // inside Kill by default
            ParticleSystemParticles p = TriggerParticles(at);
            run.Test(module, p);
            EXPECT_EQ(p.agePercent[0], 100.0f);
            EXPECT_EQ(p.agePercent[1], 10.0f);
            EXPECT_EQ(p.agePercent[2], 100.0f);
            EXPECT_EQ(run.fired, (std::vector<size_t>{0, 2})) << "a kill fires the trigger sub-emitters";
            ASSERT_EQ(run.physics.calls.size(), 1u);
            EXPECT_EQ(run.physics.calls[0], std::vector<Object*>{kBox});
        }
        {
            TriggerRun run;
            TriggerModule module;
            module.inside = module.outside = TriggerAction::Callback;
            ParticleSystemParticles p = TriggerParticles(at);
            run.Test(module, p);
            EXPECT_EQ(run.lists.insideTriggerList, Indices({0, 2}));
            EXPECT_EQ(run.lists.outsideTriggerList, Indices({1, 3}));
            EXPECT_EQ(p.agePercent[0], 10.0f);
        }
        {
            TriggerRun run;
            TriggerModule module;
            // Inside defaults to Kill, so it is switched off to let particle 0 keep its age of 10.
            module.inside = TriggerAction::Ignore;
            module.outside = TriggerAction::Kill;
            ParticleSystemParticles p = TriggerParticles(at);
            run.Test(module, p);
            EXPECT_EQ(p.agePercent[1], 100.0f);
            EXPECT_EQ(p.agePercent[3], 100.0f);
            EXPECT_EQ(p.agePercent[0], 10.0f);
        }
    }

    // Enter and exit follow the inside bytes from test to test; a particle already inside
    // when the bytes come on counts as entering.
    TEST(TriggerModuleTest, EnterAndExitFollowTheParticlesBetweenTests)
    {
        TriggerRun run;
        TriggerModule module;
        module.inside = TriggerAction::Callback;
        module.enter = module.exit = TriggerAction::Callback;
        ParticleSystemParticles p = TriggerParticles({{0, 0, 0}, {5, 0, 0}});
        run.Test(module, p);
        EXPECT_TRUE(p.usesInsideTriggerBits);
        EXPECT_EQ(run.lists.enterTriggerList, Indices({0}));
        EXPECT_EQ(run.lists.insideTriggerList, Indices({0}));
        EXPECT_EQ(run.fired, (std::vector<size_t>{0, 0})) << "listed twice, fired twice";
        // Particle 0 leaves, particle 1 arrives.
        p.positionX[0] = 7.0f;
        p.positionX[1] = 0.0f;
        // The bytes still say 1 and 0 from the first test: particle 0 is now outside and exits,
        // particle 1 is now inside and enters.
        run.Test(module, p);
        EXPECT_EQ(run.lists.enterTriggerList, Indices({0, 1})) << "enter gathers until the lists are cleared";
        EXPECT_EQ(run.lists.exitTriggerList, Indices({0}));
        EXPECT_EQ(run.lists.insideTriggerList, Indices({1})) << "inside describes the last test";

        // Exit kill takes what left; without colliders everything that was inside has left.
        TriggerModule leaving;
        leaving.inside = TriggerAction::Ignore;
        leaving.exit = TriggerAction::Kill;
        TriggerRun second;
        ParticleSystemParticles q = TriggerParticles({{0, 0, 0}, {5, 0, 0}});
        second.Test(leaving, q);
        EXPECT_EQ(q.agePercent[0], 10.0f);
        // With both arrays empty the module works from the recorded bytes alone: particle 0 had a
        // 1 and is killed, particle 1 had a 0 and is left.
        second.Test(leaving, q, {}, {});
        EXPECT_EQ(q.agePercent[0], 100.0f);
        EXPECT_EQ(q.agePercent[1], 10.0f);
        EXPECT_TRUE(second.fired.empty()) << "the colliderless exit fires no sub-emitter";
        EXPECT_EQ(q.insideTriggerBits[0], 0);
        EXPECT_TRUE(second.physics.calls.size() == 1u) << "no query without colliders";
    }

    // Batches of four from the range's start; the columns past the end repeat the block's
    // first particle with the index `end`, and only the range reaches the actions.
    TEST(TriggerModuleTest, BatchesCoverTheRangeInFours)
    {
        TriggerRun run;
        TriggerModule module;
        module.inside = TriggerAction::Callback;
        std::vector<Vector3f> at(9, Vector3f(9, 9, 9));
        at[8] = Vector3f(0, 0, 0);
        ParticleSystemParticles p = TriggerParticles(at);
        // Starting at 3 leaves 6 of the 9 particles, so (6 + 3) / 4 = 2 blocks: the first holds 3
        // to 6, the second 7, 8 and two spare columns.
        run.Test(module, p, {kBox}, {}, 3);
        ASSERT_EQ(run.physics.seen.size(), 2u);
        const ParticleCollisionBlock& second = run.physics.seen[1].particles;
        EXPECT_EQ(second.index[0], 7);
        EXPECT_EQ(second.index[1], 8);
        EXPECT_EQ(second.index[2], 9);
        EXPECT_EQ(second.index[3], 9);
        EXPECT_EQ(second.endX[2], second.endX[0]);
        // Swept back over the step: start = end - velocity x dt.
        EXPECT_FLOAT_EQ(second.startX[1], 0.0f - 0.5f);
        EXPECT_FLOAT_EQ(second.radius[1], 0.5f * 0.2f);
        // Particle 8 sits in column 1 of block 1, and its index is rebuilt as 3 + 1 * 4 + 1 = 8.
        EXPECT_EQ(run.lists.insideTriggerList, Indices({8}));
    }

    TEST(TriggerModuleTest, LocalParticlesAreTestedInTheWorldAndTwoDimensionsToo)
    {
        TriggerRun run;
        TriggerModule module;
        module.inside = TriggerAction::Callback;
        // The matrix is applied only when worldSimulation is off; without this line particle 0
        // would be tested at the origin and hit the box instead of the square.
        run.context.worldSimulation = false;
        run.context.simulationToWorld.SetTranslate(Vector3f(3, 3, 0));
        // In the world: (3, 3, 0) in the square, (3, 4.5, 0) outside both, (-3, -3, 0) in the box.
        ParticleSystemParticles p = TriggerParticles({{0, 0, 0}, {0, 1.5f, 0}, {-6, -3, 0}});
        // The 3D fake writes 0 for particle 0 at (3, 3, 0), and the 2D fake then sets it to 1. The
        // order matters here, since the 3D fake overwrites and the 2D one adds.
        run.Test(module, p, {kBox}, {kSquare});
        EXPECT_EQ(run.physics2D.calls, 1);
        EXPECT_EQ(run.lists.insideTriggerList, Indices({0}));
        run.Test(module, p, {}, {kSquare});
        EXPECT_EQ(run.lists.insideTriggerList, Indices({0}));
        EXPECT_EQ(run.physics.calls.size(), 1u) << "no 3D query without 3D colliders";
    }

    TEST(TriggerModuleTest, StoredActionsAreClamped)
    {
        TriggerModule stored;
        // The enum has a fixed int32_t base, so it can hold 7 and -3 and carry them into the
        // transfer.
        stored.inside = TriggerAction(7);
        stored.outside = TriggerAction(-3);
        stored.radiusScale = 0.0f;
        TriggerModule read;
        // Writing runs the transfer on stored as well, which is why stored.inside is in range
        // afterwards.
        ReadParticleValue(read, WriteParticleValue(stored));
        EXPECT_EQ(read.inside, TriggerAction::Callback);
        EXPECT_EQ(read.outside, TriggerAction::Ignore);
        EXPECT_EQ(read.radiusScale, 0.0001f);
        EXPECT_EQ(stored.inside, TriggerAction::Callback) << "the write clamps what it leaves";
        TriggerModule checked;
        // Starts at Kill, so ending at Callback shows that the value came from the transfer: 9
        // clamped to 2.
        checked.exit = TriggerAction::Kill;
        TriggerModule source;
        source.exit = TriggerAction(9);
        ReadParticleValueChecked(source, checked);
        EXPECT_EQ(checked.exit, TriggerAction::Callback);
    }
} // namespace
