// Particles against the physics: collision planes, the physics world after the update jobs,
// the trigger slots' colliders, and the velocity a rigid body carrying the emitter gives it.

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Misc/ParticleCollisionRecords.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

namespace particle_system_tests
{
    // The trigger slots find colliders only through loaded components on game objects: a
    // component that belongs to no game object is skipped like a dead one, and so is a game
    // object without a collider; the test then has nothing to be inside of.
    TEST_F(ParticleSystemFixture, TriggerSlotsWithoutColliderOrGameObjectFindNothing)
    {
        ParticleSystemForceField* loose = Object::Produce<ParticleSystemForceField>();
        ParticleSystem* system = MakeSystem("gated",
                                            [&](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 300);
                                                TriggerModule& trigger = s.GetModules().trigger;
                                                trigger.SetEnabled(true);
                                                trigger.collisionShapes[0] = loose;
                                                trigger.collisionShapes[1] = Make("bare");
                                                trigger.collisionShapes[2] = PPtr<Kolvi::Component>();
                                            });
        std::vector<Object*> three, two;
        system->GetModules().trigger.GatherColliders(three, two);
        EXPECT_TRUE(three.empty());
        EXPECT_TRUE(two.empty());
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        EXPECT_GT(system->GetParticleCount(), 0u) << "inside Kill finds nothing to kill by";
        Object::DestroyAndFree(loose);
    }

    // What the "OnParticleTrigger" handlers on the systems saw.
    struct TriggerHeard
    {
        int messages = 0;
        int restricted = 0;
    };

    TriggerHeard& HeardTriggers()
    {
        static TriggerHeard s_Heard;
        return s_Heard;
    }

    // A handler may not destroy the system's object at once while the update that sends the
    // message still walks its particles; an object being destroyed hears nothing.
    TEST_F(ParticleSystemFixture, ParticleMessagesForbidImmediateDestructionAndSkipADyingObject)
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            const MessageIdentifier* message = MessageIdentifier::FindMessageByName("OnParticleTrigger");
            ASSERT_NE(message, nullptr);
            GetMessageHandler().RegisterMessageCallback(
                TypeOf<ParticleSystem>(), *message,
                [](void*, int32_t, MessageData&)
                {
                    ++HeardTriggers().messages;
                    if ((GetObjectOperationRestrictions() & kDisallowImmediateDestruction) != 0)
                        ++HeardTriggers().restricted;
                });
        }
        ParticleSystem* system = MakeSystem("Told",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 30);
                                                s.GetModules().trigger.SetEnabled(true);
                                            });
        HeardTriggers() = TriggerHeard();
        const uint32_t before = GetObjectOperationRestrictions();
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        EXPECT_EQ(3, HeardTriggers().messages);
        EXPECT_EQ(3, HeardTriggers().restricted);
        EXPECT_EQ(before, GetObjectOperationRestrictions()) << "the restrictions come back after the handlers";

        system->GetGameObject().SetDestroying(true);
        Frame();
        system->GetGameObject().SetDestroying(false);
        EXPECT_EQ(3, HeardTriggers().messages);
        Frame();
        EXPECT_EQ(4, HeardTriggers().messages);
    }

    // Particles falling onto a collision plane (a turned transform's xz plane) bounce off it:
    // after every frame each particle's centre stays at least its radius above the plane.
    TEST_F(ParticleSystemFixture, ParticlesBounceOffACollisionPlane)
    {
        Transform* floor = Make("Floor");
        floor->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));
        floor->SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.2f));
        ParticleSystem* system =
            MakeSystem("Bouncing",
                       [&](ParticleSystem& s)
                       {
                           Rate(s, 60);
                           // Born at the emitter, above the plane, spread by
                           // their random start speeds.
                           s.GetModules().shape.SetEnabled(false);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
                           s.GetModules().initial.startSpeed.SetMinScalar(-3.0f);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.4f);
                           CollisionModule& c = s.GetModules().collision;
                           c.enabled = true;
                           c.planes[2] = floor;
                           c.bounce.Reset(MinMaxCurveMode::Constant, 0.6f);
                           c.dampen.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        const Vector3f normal = RotateVectorByQuat(floor->GetRotation(), Vector3f(0, 1, 0));
        size_t bounced = 0;
        for (int frame = 0; frame < 60; ++frame)
        {
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                const float height = Dot(normal, at - floor->GetPosition());
                EXPECT_GE(height, 0.2f - 1e-3f) << "frame " << frame << " particle " << i;
                bounced += Dot(normal, Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i])) > 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(bounced, 0u);
    }

    // The physics world of the world-collision test: the floor y = -1; it counts the calls and
    // the thread they came on (the physics answers on the main thread only).
    class FloorWorldPhysics final : public NullPhysicsService
    {
      public:
        FloorWorldPhysics() { floor.floorY = -1.0f; }
        void BatchParticleCollide(int, const float stepTimes[4], const ParticleCollisionBlock* blocks, int blockCount,
                                  int particleCount, const ParticleWorldCollision& settings,
                                  dynamic_array<ParticleCollisionRecord, 0>& collisions,
                                  dynamic_array<ParticleCollisionForce, 0>& forces) override
        {
            ++calls;
            offMainThread += Thread::CurrentThreadIsMainThread() ? 0 : 1;
            floor.Answer(stepTimes, blocks, blockCount, particleCount, settings, collisions, forces);
        }
        ParticleFloorWorld floor;
        int calls = 0, offMainThread = 0;
    };

    // The emitter velocity of a system carried by a rigid body: the 3D body on its game object
    // or an ancestor (before any 2D one), its velocity unless it is kinematic or the system
    // does not use it; the 2D body when there is no 3D one.
    TEST_F(ParticleSystemFixture, ARigidBodyCarryingTheEmitterGivesItsVelocity)
    {
        struct Bodies : NullPhysicsService
        {
            Object* carrier = nullptr;
            bool kinematic = false;
            std::vector<Object*> asked;
            bool FindParticleEmitterBody(Object* gameObject, ParticleEmitterBody& body) override
            {
                asked.push_back(gameObject);
                if (gameObject != carrier)
                    return false;
                body = ParticleEmitterBody{{3.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, kinematic};
                return true;
            }
        } bodies;
        struct Bodies2D : NullPhysics2DService
        {
            Object* carrier = nullptr;
            bool FindParticleEmitterBody2D(Object* gameObject, ParticleEmitterBody& body) override
            {
                if (gameObject != carrier)
                    return false;
                body = ParticleEmitterBody{{0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false};
                return true;
            }
        } bodies2D;
        ScopedService<PhysicsService> installed{&bodies};
        ScopedService<Physics2DService> installed2D{&bodies2D};
        Transform* carrier = Make("Carrier");
        ParticleSystem* system = MakeSystem(
            "Carried", [](ParticleSystem& s) { Rate(s, 10); }, carrier);
        bodies.carrier = carrier->GetGameObjectPtr();
        Frame();
        ASSERT_EQ(2u, bodies.asked.size());
        EXPECT_EQ(system->GetGameObjectPtr(), bodies.asked[0]);
        EXPECT_EQ(carrier->GetGameObjectPtr(), bodies.asked[1]);
        EXPECT_EQ(Vector3f(3.0f, 0.0f, -1.0f), system->GetState().emitterVelocity);

        struct Case
        {
            const char* name;
            bool kinematic, useBody, only2D, worldPlays;
            Vector3f velocity;
        };
        const Case cases[] = {{"kinematic", true, true, false, true, Vector3f(0.0f, 0.0f, 0.0f)},
                              {"not used", false, false, false, true, Vector3f(0.0f, 0.0f, 0.0f)},
                              {"2D body", false, true, true, true, Vector3f(0.0f, 2.0f, 0.0f)},
                              {"outside play", false, true, false, false, Vector3f(0.0f, 0.0f, 0.0f)},
                              {"back in play", false, true, false, true, Vector3f(3.0f, 0.0f, -1.0f)}};
        for (const Case& c : cases)
        {
            bodies.kinematic = c.kinematic;
            bodies.carrier = c.only2D ? nullptr : carrier->GetGameObjectPtr();
            bodies2D.carrier = carrier->GetGameObjectPtr();
            system->GetReadOnlyState().useRigidbodyForVelocity = c.useBody;
            SetIsPlaying(c.worldPlays);
            Frame();
            SetIsPlaying(true);
            EXPECT_EQ(c.velocity, system->GetState().emitterVelocity) << c.name;
        }
    }

    // Particles falling in jobs onto the world's floor bounce off it on the main thread once
    // their update is done: after every frame each stays at least its radius above the floor,
    // and each hit makes the collision sub-emitter emit where it met the floor.
    TEST_F(ParticleSystemFixture, ParticlesBounceOffThePhysicsWorldAfterTheirJobs)
    {
        FloorWorldPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        TestWorkers workers(2);
        ParticleSystem* child = MakeSystem("Splash",
                                           [](ParticleSystem& s)
                                           {
                                               NoBursts(s);
                                               Rate(s, 100);
                                               Burst(s, 0.0f, 1);
                                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               s.GetModules().shape.SetEnabled(false);
                                           });
        ParticleSystem* system =
            MakeSystem("Falling",
                       [](ParticleSystem& s)
                       {
                           Rate(s, 60);
                           s.GetModules().shape.SetEnabled(false);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
                           s.GetModules().initial.startSpeed.SetMinScalar(-2.0f);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.4f);
                           CollisionModule& c = s.GetModules().collision;
                           c.enabled = true;
                           c.type = ParticleCollisionType::World;
                           c.bounce.Reset(MinMaxCurveMode::Constant, 0.6f);
                       });
        AddSubEmitter(*system, *child, SubEmitterType::Collision);
        child->Clear();
        size_t bounced = 0;
        for (int frame = 0; frame < 45; ++frame)
        {
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                EXPECT_GE(p.positionY[i], -0.8f - 1e-3f) << "frame " << frame << " particle " << i;
                bounced += p.velocityY[i] > 0.0f ? 1 : 0;
            }
        }
        EXPECT_GT(physics.calls, 0);
        EXPECT_EQ(physics.offMainThread, 0);
        EXPECT_GT(bounced, 0u);
        ASSERT_GT(child->GetParticleCount(), 0u);
        const ParticleSystemParticles& splash = child->GetParticles();
        for (size_t i = 0; i < splash.array_size(); ++i)
            EXPECT_NEAR(splash.positionY[i], -1.0f, 0.25f) << i;
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }
    // Every system of the active list keeps its world-query countdown going, whatever its
    // collision module does this frame: one that leaves world collisions for a few frames
    // (planes instead, or the module off) queries again on the frame it would have anyway.
    TEST_F(ParticleSystemFixture, TheWorldQueryCountdownRunsWhileASystemDoesNotQueryTheWorld)
    {
        struct
        {
            const char* name;
            std::function<void(CollisionModule&)> leave;
        } const cases[] = {
            {"planes", [](CollisionModule& c) { c.type = ParticleCollisionType::Planes; }},
            {"off", [](CollisionModule& c) { c.enabled = false; }},
        };
        for (const auto& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    CollisionModule& collision = s.GetModules().collision;
                                                    collision.enabled = true;
                                                    collision.type = ParticleCollisionType::World;
                                                    collision.quality = 2;
                                                });
            CollisionModule& collision = system->GetModules().collision;
            const std::vector<ParticleSystem*> systems = {system};
            // Frame 0 caches the quality (countdown 4, then 3); frames 2 and 3 query no world;
            // frames 4 and 9 are the query frames (countdown 0, restarted at 4).
            const int32_t expected[] = {3, 2, 1, 0, 4, 3, 2, 1, 0, 4};
            for (int frame = 0; frame < int(std::size(expected)); ++frame)
            {
                if (frame == 2)
                    c.leave(collision);
                if (frame == 4)
                {
                    collision.enabled = true;
                    collision.type = ParticleCollisionType::World;
                }
                ParticleSystem::GrantCollisionBudgets(systems);
                EXPECT_EQ(collision.GetBudgetState().countdown, expected[frame]) << c.name << " frame " << frame;
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }
} // namespace particle_system_tests
