#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/CollisionVoxelCache.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Misc/ParticleCollisionRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
    // One physics call as the module made it.
    struct WorldQueryCall
    {
        int sceneHandle;
        std::array<float, 4> steps;
        std::vector<ParticleCollisionBlock> blocks;
        int particleCount;
        ParticleWorldCollision settings;
    };

    // The world of the collision tests: the floor y = 0, with every call recorded.
    struct FloorWorld : ParticleFloorWorld
    {
        std::vector<WorldQueryCall> calls;
        std::vector<ParticleCollisionForce> applied;

        void Answer(int handle, const float stepTimes[4], const ParticleCollisionBlock* blocks, int blockCount,
                    int particleCount, const ParticleWorldCollision& settings,
                    dynamic_array<ParticleCollisionRecord, 0>& collisions,
                    dynamic_array<ParticleCollisionForce, 0>& forces)
        {
            calls.push_back(WorldQueryCall{handle,
                                           {stepTimes[0], stepTimes[1], stepTimes[2], stepTimes[3]},
                                           std::vector<ParticleCollisionBlock>(blocks, blocks + blockCount),
                                           particleCount,
                                           settings});
            ParticleFloorWorld::Answer(stepTimes, blocks, blockCount, particleCount, settings, collisions, forces);
        }
    };

    class FloorPhysics final : public NullPhysicsService
    {
      public:
        int SceneHandle3D(Object*) override { return 3; }
        void BatchParticleCollide(int handle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                  int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                  dynamic_array<ParticleCollisionRecord, 0>& collisions,
                                  dynamic_array<ParticleCollisionForce, 0>& forces) override
        {
            world.Answer(handle, stepTimes, blocks, blockCount, particleCount, settings, collisions, forces);
        }
        void ApplyParticleCollisionForces(const dynamic_array<ParticleCollisionForce, 0>& forces) override
        {
            world.applied.insert(world.applied.end(), forces.begin(), forces.end());
        }
        FloorWorld world;
    };

    class FloorPhysics2D final : public NullPhysics2DService
    {
      public:
        int SceneHandle2D(Object*) override { return 5; }
        void FindParticleCollisions(int handle, const float stepTimes[4], const ParticleCollisionBlock* blocks,
                                    int blockCount, int particleCount, const ParticleWorldCollision& settings,
                                    dynamic_array<ParticleCollisionRecord, 0>& collisions,
                                    dynamic_array<ParticleCollisionForce, 0>& forces) override
        {
            world.Answer(handle, stepTimes, blocks, blockCount, particleCount, settings, collisions, forces);
        }
        FloorWorld world;
    };

    // Particles of size 0 (radius 0) at `positions`, falling at 2 units a second and living
    // 2 seconds, at 10 % of their lives (0.2 s old).
    ParticleSystemParticles FallingParticles(const std::vector<Vector3f>& positions)
    {
        ParticleSystemParticles p;
        p.Resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            p.positionX[i] = positions[i].x;
            p.positionY[i] = positions[i].y;
            p.positionZ[i] = positions[i].z;
            p.velocityX[i] = p.velocityZ[i] = 0.0f;
            p.velocityY[i] = -2.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.agePercent[i] = 10.0f;
            p.invStartLifetime[i] = 0.5f;
            p.randomSeed[i] = uint32_t(i);
            p.startSizeX[i] = 0.0f;
        }
        return p;
    }

    Vector3f CollisionTestPosition(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]);
    }

    Vector3f CollisionTestVelocity(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
    }

    void ExpectVectorNear(const Vector3f& got, const Vector3f& want, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
    }

    void MakeWorldModule(CollisionModule& module, int32_t quality)
    {
        module.enabled = true;
        module.type = ParticleCollisionType::World;
        module.quality = quality;
    }

    // Every particle sweeps back over its step of the frame: the whole step, its age when it
    // was born during it, none once dead. Blocks with other steps go in calls of their own.
    TEST(CollisionModuleWorldTest, HighQualitySweepsEveryParticleBackOverItsStep)
    {
        FloorPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        CollisionModule module;
        MakeWorldModule(module, 0);
        ParticleSystemParticles p =
            FallingParticles({{0, -0.1f, 0}, {5, 3, 0}, {2, -0.1f, 0}, {3, -0.1f, 0}, {1, -0.05f, 0}});
        p.agePercent[3] = 100.00001f;            // died this frame
        p.agePercent[4] = 0.05f * 0.5f * 100.0f; // born 0.05 s ago
        ParticleModuleSpace space;
        space.worldSimulation = true;
        std::vector<ParticleCollisionEvent> fired;
        CollisionWorldContext context;
        context.space = &space;
        context.deltaTime = 0.1f;
        context.subEmitterEvents = &fired;
        module.ProcessWorldCollisions(context, p, 0, p.array_size());

        ASSERT_EQ(physics.world.calls.size(), 2u);
        const WorldQueryCall& steady = physics.world.calls[0];
        EXPECT_EQ(steady.sceneHandle, 3);
        EXPECT_EQ(steady.particleCount, 5);
        ASSERT_EQ(steady.blocks.size(), 1u);
        // The dead particle sweeps nowhere: left out under the ignored index, with the common step.
        EXPECT_EQ(steady.steps, (std::array<float, 4>{0.1f, 0.1f, 0.1f, 0.1f}));
        EXPECT_EQ(steady.blocks[0].index[3], 5);
        EXPECT_FLOAT_EQ(steady.blocks[0].startY[0], 0.1f);
        EXPECT_FLOAT_EQ(steady.blocks[0].endY[0], -0.1f);
        const WorldQueryCall& newborn = physics.world.calls[1];
        ASSERT_EQ(newborn.blocks.size(), 1u);
        EXPECT_FLOAT_EQ(newborn.steps[0], 0.05f);
        EXPECT_EQ(newborn.blocks[0].index[0], 4);
        EXPECT_FLOAT_EQ(newborn.blocks[0].startY[0], 0.05f);
        // Padding repeats the first column under the limit's index.
        EXPECT_EQ(newborn.blocks[0].index[1], 5);
        EXPECT_EQ(newborn.blocks[0].index[3], 5);
        EXPECT_FLOAT_EQ(newborn.blocks[0].startX[3], 1.0f);

        // Bounce 1: 0.1 below the floor comes back 0.1 above it, moving up.
        ExpectVectorNear(CollisionTestPosition(p, 0), Vector3f(0, 0.1f, 0), "steady");
        ExpectVectorNear(CollisionTestVelocity(p, 0), Vector3f(0, 2, 0), "steady");
        ExpectVectorNear(CollisionTestPosition(p, 4), Vector3f(1, 0.05f, 0), "newborn");
        ExpectVectorNear(CollisionTestPosition(p, 1), Vector3f(5, 3, 0), "clear");
        ExpectVectorNear(CollisionTestPosition(p, 2), Vector3f(2, 0.1f, 0), "third");
        ExpectVectorNear(CollisionTestPosition(p, 3), Vector3f(3, -0.1f, 0), "dead");
        ASSERT_EQ(fired.size(), 3u);
        // Hits apply last first.
        EXPECT_EQ(fired[0].particle, 4u);
        EXPECT_EQ(fired[2].particle, 0u);
        ExpectVectorNear(fired[2].position, Vector3f(0, 0, 0), "contact");
        ExpectVectorNear(fired[2].incomingVelocity, Vector3f(0, -2, 0), "incoming");
        EXPECT_EQ(fired[2].colliderInstanceID, 31);
        EXPECT_EQ(fired[2].rigidbodyInstanceID, 41);
    }

    // A local simulation queries in world points and responds in its own space; its events
    // reach scripts in world space, sorted by body, only while messages are on and only for a
    // collider with an instance ID.
    TEST(CollisionModuleWorldTest, LocalSimulationQueriesTheWorldAndReportsWorldEvents)
    {
        FloorPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        CollisionModule module;
        MakeWorldModule(module, 0);
        module.collisionMessages = true;
        module.bounce.Reset(MinMaxCurveMode::Constant, 0.0f);
        ParticleSystemParticles p = FallingParticles({{0, -10.1f, 0}, {1, -10.1f, 0}});
        ParticleModuleSpace space;
        space.worldSimulation = false;
        space.localToWorld.SetTranslate(Vector3f(0, 10, 0));
        space.worldToLocal.SetTranslate(Vector3f(0, -10, 0));
        CollisionWorldContext context;
        context.space = &space;
        context.deltaTime = 0.1f;
        module.ProcessWorldCollisions(context, p, 0, 1);
        physics.world.rigidbody = 7;
        physics.world.collider = 0;
        module.ProcessWorldCollisions(context, p, 1, 2);

        ASSERT_EQ(physics.world.calls.size(), 2u);
        EXPECT_NEAR(physics.world.calls[0].blocks[0].startY[0], 0.1f, 1e-5f);
        // Bounce 0: on the floor with no normal speed left, in local space.
        ExpectVectorNear(CollisionTestPosition(p, 0), Vector3f(0, -10, 0), "local");
        ExpectVectorNear(CollisionTestVelocity(p, 0), Vector3f(0, 0, 0), "local");
        ExpectVectorNear(CollisionTestPosition(p, 1), Vector3f(1, -10, 0), "second");
        const std::vector<ParticleCollisionEvent> events = module.TakeCollisionEvents(space);
        ASSERT_EQ(events.size(), 1u);
        ExpectVectorNear(events[0].position, Vector3f(0, 0, 0), "world contact");
        EXPECT_EQ(events[0].colliderInstanceID, 31);
        EXPECT_TRUE(module.TakeCollisionEvents(space).empty());

        // Switching messages off empties what was kept.
        ParticleSystemParticles again = FallingParticles({{0, -10.1f, 0}});
        physics.world.collider = 31;
        module.ProcessWorldCollisions(context, again, 0, 1);
        module.collisionMessages = false;
        module.ProcessWorldCollisions(context, again, 0, 0);
        EXPECT_TRUE(module.TakeCollisionEvents(space).empty());
    }

    TEST(CollisionModuleWorldTest, EventsSortByBodyAndTwoDimensionalModeAsksTheTwoDimensionalWorld)
    {
        FloorPhysics physics;
        FloorPhysics2D physics2D;
        ScopedService<PhysicsService> installed{&physics};
        ScopedService<Physics2DService> installed2D{&physics2D};
        CollisionModule module;
        MakeWorldModule(module, 0);
        module.collisionMode = 1;
        module.collisionMessages = true;
        module.colliderForce = 2.0f;
        ParticleModuleSpace space;
        space.worldSimulation = true;
        CollisionWorldContext context;
        context.space = &space;
        context.deltaTime = 0.1f;
        for (int32_t body : {9, 4, 6})
        {
            physics2D.world.rigidbody = body;
            ParticleSystemParticles p = FallingParticles({{0, -0.1f, 0}});
            module.ProcessWorldCollisions(context, p, 0, 1);
        }
        EXPECT_TRUE(physics.world.calls.empty());
        ASSERT_EQ(physics2D.world.calls.size(), 3u);
        EXPECT_EQ(physics2D.world.calls[0].sceneHandle, 5);
        EXPECT_FLOAT_EQ(physics2D.world.calls[0].settings.colliderForce, 2.0f);
        const std::vector<ParticleCollisionEvent> events = module.TakeCollisionEvents(space);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].rigidbodyInstanceID, 4);
        EXPECT_EQ(events[1].rigidbodyInstanceID, 6);
        EXPECT_EQ(events[2].rigidbodyInstanceID, 9);

        // In 3D the pushes reach the bodies through the service.
        module.collisionMode = 0;
        ParticleSystemParticles p = FallingParticles({{0, -0.1f, 0}});
        module.ProcessWorldCollisions(context, p, 0, 1);
        ASSERT_EQ(physics.world.applied.size(), 1u);
        ExpectVectorNear(physics.world.applied[0].force, Vector3f(0, -2, 0), "push");
    }

    // Medium quality with a budget of 8 over 20 particles: 8 fresh sweeps of 4 voxel sizes
    // from the window's start, the other 12 from the cache; the window walks on each frame and
    // restarts at the range's start once past it. A cached plane the step does not reach is
    // dropped without any lifetime loss.
    TEST(CollisionModuleWorldTest, MediumQualityWalksAFreshWindowAndServesTheRestFromTheCache)
    {
        FloorPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        CollisionModule module;
        MakeWorldModule(module, 1);
        module.voxelSize = 0.5f;
        module.energyLossOnCollision.Reset(MinMaxCurveMode::Constant, 0.01f);
        std::vector<Vector3f> at;
        for (int i = 0; i < 20; ++i)
            at.push_back(Vector3f(0.01f * float(i), -0.05f, 0));
        at[19].y = 0.5f; // its step ends well above the floor
        ParticleModuleSpace space;
        space.worldSimulation = true;
        CollisionWorldContext context;
        context.space = &space;
        context.deltaTime = 0.1f;

        const size_t windowStarts[] = {0, 8, 16, 0};
        for (size_t frame = 0; frame < 4; ++frame)
        {
            CollisionModule::GrantWorldBudgets({{&module, 20, true}}, 8);
            EXPECT_EQ(module.GetBudgetState().budget, 8) << frame;
            physics.world.calls.clear();
            ParticleSystemParticles p = FallingParticles(at);
            module.ProcessWorldCollisions(context, p, 0, p.array_size());
            const size_t s = windowStarts[frame];
            ASSERT_EQ(physics.world.calls.size(), 1u) << frame;
            const WorldQueryCall& call = physics.world.calls[0];
            const size_t fresh = std::min<size_t>(8, 20 - s);
            ASSERT_EQ(call.blocks.size(), (fresh + 3) / 4) << frame;
            EXPECT_EQ(call.blocks[0].index[0], int32_t(s)) << frame;
            EXPECT_EQ(call.particleCount, int32_t(s + fresh)) << frame;
            // A fresh sweep runs 4 voxel sizes whatever the step.
            EXPECT_NEAR(call.blocks[0].startY[0] - call.blocks[0].endY[0], 2.0f, 1e-5f) << frame;
            EXPECT_EQ(module.GetBudgetState().nextFreshIndex, s + 8) << frame;
            for (size_t i = 0; i < 19; ++i)
            {
                EXPECT_NEAR(p.positionY[i], 0.05f, 1e-5f) << frame << " particle " << i;
                EXPECT_NEAR(p.agePercent[i], 11.0f, 1e-4f) << frame << " particle " << i;
            }
            EXPECT_FLOAT_EQ(p.positionY[19], 0.5f) << frame;
            EXPECT_FLOAT_EQ(p.agePercent[19], 10.0f) << frame;
        }
        ASSERT_NE(module.GetVoxelCache(), nullptr);
        EXPECT_EQ(module.GetVoxelCache()->size(), 1u);
    }

    TEST(CollisionModuleWorldTest, BudgetsGoToHighInFullAndAreSharedByMediumAndLowInTurn)
    {
        CollisionModule high, small, large, low, idle, planes;
        MakeWorldModule(high, 0);
        MakeWorldModule(small, 1);
        MakeWorldModule(large, 1);
        MakeWorldModule(low, 2);
        MakeWorldModule(idle, 1);
        planes.enabled = true;
        const std::vector<CollisionBudgetRequest> requests = {{&high, 100, true}, {&small, 3, true},
                                                              {&large, 50, true}, {&low, 10, true},
                                                              {&idle, 10, false}, {&planes, 10, true}};
        struct
        {
            int32_t high, small, large, low;
        } const frames[] = {
            // 16 over two: 8 each, capped at 3 for the small one, the 5 left to the large one.
            {100, 3, 13, 0},
            {100, 3, 13, 0},
            {100, 3, 13, 0},
            {100, 3, 13, 0},
            // Low's fifth frame: 16 over three.
            {100, 3, 8, 5},
            {100, 3, 13, 0},
        };
        for (size_t f = 0; f < std::size(frames); ++f)
        {
            CollisionModule::GrantWorldBudgets(requests, 16);
            EXPECT_EQ(high.GetBudgetState().budget, frames[f].high) << f;
            EXPECT_EQ(small.GetBudgetState().budget, frames[f].small) << f;
            EXPECT_EQ(large.GetBudgetState().budget, frames[f].large) << f;
            EXPECT_EQ(low.GetBudgetState().budget, frames[f].low) << f;
            EXPECT_EQ(idle.GetBudgetState().budget, 0) << f;
            EXPECT_EQ(planes.GetBudgetState().budget, 0) << f;
        }
        // A negative quality budget gives nothing.
        CollisionModule::GrantWorldBudgets({{&small, 3, true}}, -5);
        EXPECT_EQ(small.GetBudgetState().budget, 0);
    }

    // Without the physics modules nothing is found and nothing moves.
    TEST(CollisionModuleWorldTest, NoPhysicsFindsNothing)
    {
        CollisionModule module;
        MakeWorldModule(module, 0);
        ParticleSystemParticles p = FallingParticles({{0, -0.1f, 0}});
        ParticleModuleSpace space;
        CollisionWorldContext context;
        context.space = &space;
        context.deltaTime = 0.1f;
        CollisionModule::GrantWorldBudgets({{&module, 1, true}}, 4);
        module.ProcessWorldCollisions(context, p, 0, 1);
        ExpectVectorNear(CollisionTestPosition(p, 0), Vector3f(0, -0.1f, 0), "untouched");
        EXPECT_FLOAT_EQ(p.agePercent[0], 10.0f);
    }

    // Plane hits of a particle already past the end of its life still respond, but fire
    // nothing and record nothing; live ones record their plane's transform.
    TEST(CollisionModuleWorldTest, DeadParticlesOnPlanesFireNothing)
    {
        CollisionModule module;
        module.enabled = true;
        module.collisionMessages = true;
        const std::vector<ParticleCollisionPlane> floor = {{Vector3f(0, 1, 0), 0.0f, 12}};
        ParticleSystemParticles p = FallingParticles({{0, -0.1f, 0}, {1, -0.1f, 0}});
        p.agePercent[1] = 100.00001f;
        std::vector<ParticleCollisionEvent> fired;
        module.ProcessCollisions(floor, p, 0, 2, 0.1f, &fired);
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0].particle, 0u);
        EXPECT_FLOAT_EQ(p.positionY[1], 0.1f);
        ParticleModuleSpace space;
        space.worldSimulation = true;
        const std::vector<ParticleCollisionEvent> events = module.TakeCollisionEvents(space);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].colliderInstanceID, 12);
    }

    // A particle whose speed modifier is 0 stands still, but a hit can still reach it (a sweep of
    // no length that starts inside a collider, or a local system carried into one). Its velocity
    // goes back through the modifier: it stays 0, where dividing the bounced 0 by 0 would leave
    // NaN in its velocity and, from the next step on, in its position.
    TEST(CollisionModuleWorldTest, AHitOnAParticleWithNoSpeedLeavesItsVelocityAtZero)
    {
        CollisionModule module;
        MakeWorldModule(module, 0);
        ParticleSystemParticles p = FallingParticles({{0, 0, 0}});
        p.SetUsesSpeedModifier();
        p.speedModifier[0] = 0.0f;
        CollisionParameters parameters;
        parameters.bounce = &module.bounce;
        parameters.energyLoss = &module.energyLossOnCollision;
        parameters.dampen = &module.dampen;
        parameters.maxKillSpeed2 = 1e20f;
        ParticleCollisionHit hit;
        hit.particleIndex = 0;
        hit.normal = Vector3f(0, 1, 0);
        hit.position = Vector3f(0, 0, 0);
        CollisionSteps steps;
        steps.uniform = 0.1f;
        std::vector<ParticleCollisionEvent> fired;
        module.ResolveCollisions(parameters, {hit}, p, steps, &fired);
        ExpectVectorNear(CollisionTestVelocity(p, 0), Vector3f(0, 0, 0), "velocity");
        ExpectVectorNear(CollisionTestPosition(p, 0), Vector3f(0, 0, 0), "position");
        ASSERT_EQ(fired.size(), 1u);
        ExpectVectorNear(fired[0].velocity, Vector3f(0, 0, 0), "event");
    }

    TEST(CollisionVoxelCacheTest, KeysAreVoxelsFourTimesTallerInYAndTheFaceOfTheDirection)
    {
        struct
        {
            Vector3f a, da, b, db;
            bool same;
        } const cases[] = {
            {{0.1f, 0.1f, 0.1f}, {0, -1, 0}, {0.4f, 1.9f, 0.4f}, {0.1f, -1, 0}, true},
            {{0.1f, 0.1f, 0.1f}, {0, -1, 0}, {0.6f, 0.1f, 0.1f}, {0, -1, 0}, false},
            {{0.1f, 0.1f, 0.1f}, {0, -1, 0}, {0.1f, 2.1f, 0.1f}, {0, -1, 0}, false},
            {{0.1f, 0.1f, 0.1f}, {0, -1, 0}, {0.1f, 0.1f, 0.1f}, {0, 1, 0}, false},
            {{0.1f, 0.1f, 0.1f}, {1, 0.5f, 0}, {0.1f, 0.1f, 0.1f}, {-1, 0.5f, 0}, false},
            {{-0.1f, 0.1f, 0.1f}, {0, 0, 1}, {0.1f, 0.1f, 0.1f}, {0, 0, 1}, false},
            // Beyond the cell range both ends land on its edge instead of overflowing.
            {{1e30f, 0, 0}, {0, 0, 1}, {2e30f, 0, 0}, {0, 0, 1}, true},
        };
        for (size_t c = 0; c < std::size(cases); ++c)
            EXPECT_EQ(CollisionVoxelCache::Key(cases[c].a, cases[c].da, 0.5f) ==
                          CollisionVoxelCache::Key(cases[c].b, cases[c].db, 0.5f),
                      cases[c].same)
                << c;
        CollisionVoxelCache cache;
        CollisionVoxelCache::Hit hit;
        EXPECT_FALSE(cache.Lookup(Vector3f(0, 0, 0), Vector3f(0, -1, 0), 0.5f, hit));
        cache.Insert(Vector3f(0, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), 3, 4, 0.5f);
        cache.Insert(Vector3f(0.1f, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, -2, 0), 5, 6, 0.5f);
        ASSERT_TRUE(cache.Lookup(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0, -3, 0), 0.5f, hit));
        EXPECT_EQ(hit.collider, 5);
        EXPECT_EQ(hit.rigidbody, 6);
        EXPECT_FLOAT_EQ(hit.position.y, -2.0f);
        EXPECT_EQ(cache.size(), 1u);
    }
} // namespace
