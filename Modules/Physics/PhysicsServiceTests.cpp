// What other parts of the engine ask of the module through its service: the body carrying a
// particle emitter, the settings' gravity, particles' world collision, wind on boxes and trees,
// and the components' shapes and states.

#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModuleTestFixture.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/WindManager.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/SceneManager/KolviScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace physics_module_tests
{
    // What a particle system asks of the body that carries it, through the module's service:
    // the body's velocity, its transform's position and whether it is kinematic; nothing for a
    // game object without a body.
    TEST_F(PhysicsModuleTest, AParticleEmitterReadsTheBodyOnItsGameObject)
    {
        PhysicsModule::Initialize();
        Transform* carrier = Box("Carrier", Vector3f(1, 2, 3), Vector3f(1, 1, 1), 0, true);
        ASSERT_TRUE(BodyOf(carrier)->SetVelocity(Vector3f(4, 0, -1)));
        ParticleEmitterBody found;
        ASSERT_TRUE(PhysicsService::Get().FindParticleEmitterBody(carrier->GetGameObjectPtr(), found));
        EXPECT_EQ(4.0f, found.velocity[0]);
        EXPECT_EQ(-1.0f, found.velocity[2]);
        EXPECT_EQ(2.0f, found.position[1]);
        EXPECT_FALSE(found.kinematic);
        BodyOf(carrier)->SetIsKinematic(true);
        ASSERT_TRUE(PhysicsService::Get().FindParticleEmitterBody(carrier->GetGameObjectPtr(), found));
        EXPECT_TRUE(found.kinematic);
        EXPECT_FALSE(PhysicsService::Get().FindParticleEmitterBody(Make("Bare")->GetGameObjectPtr(), found));
    }

    // Particles fall by the settings' gravity, also after a script changed it.
    TEST_F(PhysicsModuleTest, ParticlesAreToldTheSettingsGravity)
    {
        PhysicsModule::Initialize();
        float gravity[3];
        PhysicsService::Get().Gravity3D(gravity);
        EXPECT_EQ(-9.81f, gravity[1]);
        manager->SetGravity(Vector3f(1, -3, 2));
        PhysicsService::Get().Gravity3D(gravity);
        EXPECT_EQ(1.0f, gravity[0]);
        EXPECT_EQ(-3.0f, gravity[1]);
        EXPECT_EQ(2.0f, gravity[2]);
    }

    // Wind on a box: a directional zone blows along its forward axis everywhere, a spherical
    // one away from its centre until its radius; the pulse follows the time. Trees take the
    // directional wind, and local ones the spherical wind reaching their box too.
    TEST_F(PhysicsModuleTest, WindZonesBlowOnBoxesAndFeedTheTrees)
    {
        PhysicsModule::Initialize();
        ASSERT_EQ(PhysicsService::Get().Wind(), &WindManager::Get());
        Transform* east = Make("East");
        east->SetRotation(EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)));
        Transform* blast = Make("Blast");
        blast->SetPosition(Vector3f(10, 0, 0));
        WindZoneData directional;
        directional.gameObject = &east->GetGameObject();
        directional.windMain = 2.0f;
        directional.windPulseMagnitude = 0.0f;
        WindZoneData spherical;
        spherical.gameObject = &blast->GetGameObject();
        spherical.mode = WindZoneData::kSpherical;
        spherical.radius = 5.0f;
        spherical.windMain = 3.0f;
        spherical.windTurbulence = 0.5f;
        spherical.windPulseMagnitude = 0.0f;
        WindManager& wind = WindManager::Get();
        wind.AddZone(directional);
        wind.AddZone(spherical);
        const AABB near(Vector3f(10, 0, 2), Vector3f(0.5f, 0.5f, 0.5f));
        const AABB far(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        const Vector3f along = wind.ComputeWindVector(far, WindZoneData::kDirectional);
        EXPECT_NEAR(along.x, 2.0f, 1e-4f);
        EXPECT_NEAR(along.z, 0.0f, 1e-4f);
        EXPECT_EQ(wind.ComputeWindVector(far, WindZoneData::kSpherical), Vector3f(0, 0, 0)) << "out of reach";
        const Vector3f away = wind.ComputeWindVector(near, WindZoneData::kSpherical);
        EXPECT_NEAR(Magnitude(away), 3.0f, 1e-4f);
        EXPECT_GT(away.z, 0.0f);
        // Without pulses: the attenuated sphere (box 1.5 m from its centre: 1 - 2.25 / 25)
        // and the full directional wind.
        const WindForce force = wind.ComputeWindForce(near, 7.0);
        EXPECT_NEAR(force.turbulence, 1.0f + 0.5f * (1.0f - 2.25f / 25.0f), 1e-4f);
        EXPECT_EQ(wind.GetWindZoneData(blast->GetGameObject()), &spherical);
        EXPECT_EQ(wind.GetWindZoneData(Make("Calm")->GetGameObject()), nullptr);

        struct Tree final : TreeWind
        {
            Vector3f direction{0, 0, 0};
            float strength = -1.0f;
            int advanced = 0, timed = 0;
            void SetWindDirectionAndStrength(const Vector3f& d, float s) override
            {
                direction = d;
                strength = s;
            }
            void Advance(bool, double) override { ++advanced; }
            void SetTime(double) override { ++timed; }
            Vector3f GetTargetDirection() const override { return direction; }
        } global, local;
        SpeedTreeWindManager& trees = SpeedTreeWindManager::Get();
        // The manager outlives tests: two updates at times of its own leave its cached wind
        // that of these zones, whatever earlier updates left.
        trees.Update(-2.0);
        trees.Update(-1.0);
        trees.AddGlobal(global);
        trees.AddLocal(local, near);
        trees.Update(0.0);
        trees.Update(0.1);
        EXPECT_NEAR(global.strength, 2.0f, 1e-4f);
        EXPECT_NEAR(global.direction.x, 1.0f, 1e-4f);
        EXPECT_GT(local.strength, 2.0f) << "the sphere adds to the directional wind";
        EXPECT_EQ(global.advanced, 1);
        EXPECT_EQ(global.timed, 1) << "a clean tree only keeps the time";

        // The directional wind is asked for again only once the previous update's time has
        // moved on from the one it was asked at: a paused frame reuses it, and a zone that
        // goes is felt one update late.
        trees.Update(0.1);
        wind.RemoveZone(directional);
        const struct
        {
            double time;
            float strength;
        } updates[] = {{0.1, 2.0f}, {0.2, 2.0f}, {0.3, 0.0f}};
        for (const auto& update : updates)
        {
            trees.SetDirty(global);
            trees.Update(update.time);
            EXPECT_NEAR(global.strength, update.strength, 1e-4f) << "at " << update.time;
        }
        trees.Remove(global);
        trees.Remove(local);
        wind.RemoveZone(directional);
        wind.RemoveZone(spherical);
        EXPECT_TRUE(wind.GetWindZones().empty());
    }

    // A block of up to four particles, each (start xyz, end xyz, radius); the rest padding
    // copies of the last one.
    ParticleCollisionBlock ParticleBlock3D(std::initializer_list<std::vector<float>> particles)
    {
        ParticleCollisionBlock block{};
        int k = 0;
        for (int column = 0; column < 4; ++column)
        {
            const std::vector<float>& p = *(particles.begin() + std::min<size_t>(column, particles.size() - 1));
            block.index[k] = k;
            block.startX[k] = p[0];
            block.startY[k] = p[1];
            block.startZ[k] = p[2];
            block.endX[k] = p[3];
            block.endY[k] = p[4];
            block.endZ[k] = p[5];
            block.radius[k] = p[6];
            block.index[k] = size_t(column) < particles.size() ? k : 1000;
            ++k;
        }
        return block;
    }

    // The particle system's world collision over a ground box: a falling particle stops on
    // the top, its normal up; one that starts inside the box is pushed out of it; a trigger
    // never stops one, and a dynamic or kinematic body only when bodies count; while playing the
    // body hit head on is pushed along the travel.
    TEST_F(PhysicsModuleTest, ParticlesCollideWithTheNearestColliderOnTheirPath)
    {
        Transform* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Transform* trigger = Box("Trigger", Vector3f(3, 2, 0), Vector3f(1, 1, 1));
        trigger->GetGameObject().QueryComponent<BoxCollider>()->SetIsTrigger(true);
        Transform* crate = Box("Crate", Vector3f(-3, 2, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(crate)->SetUseGravity(false);
        const int handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        ParticleWorldCollision settings;
        settings.colliderForce = 5;
        const ParticleCollisionBlock block = ParticleBlock3D({{0, 1, 0, 0, -1, 0, 0.1f},
                                                              {1, -0.5f, 0, 1, -0.6f, 0, 0.1f},
                                                              {3, 3, 0, 3, 1, 0, 0.1f},
                                                              {-3, 3, 0, -3, 1, 0, 0.1f}});
        dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
        dynamic_array<ParticleCollisionForce> pushes(kMemTempAlloc);
        const bool wasPlaying = IsPlaying();
        SetIsPlaying(true);
        PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
        SetIsPlaying(wasPlaying);
        ASSERT_EQ(hits.size(), 3u) << "the trigger stops nothing";
        const int32_t groundID = ground->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID();
        EXPECT_EQ(hits[0].collider, groundID);
        EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(hits[0].position.y, 0.1f, 0.02f) << "a radius above the top";
        EXPECT_EQ(hits[0].direction, Vector3f(0, -1, 0));
        EXPECT_EQ(hits[1].particleIndex, 1);
        EXPECT_EQ(hits[1].collider, groundID);
        EXPECT_NEAR(hits[1].position.y, 0.1f, 1e-4f) << "started inside: pushed out through the nearest face";
        EXPECT_NEAR(hits[1].normal.y, 1.0f, 1e-4f) << "out of the box";
        EXPECT_EQ(hits[2].particleIndex, 3);
        EXPECT_EQ(hits[2].rigidbody, BodyOf(crate)->GetInstanceID());
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_NEAR(pushes[0].force.y, -5.0f, 1e-3f);
        PhysicsQuery::ApplyParticleCollisionForces(pushes);
        Step();
        EXPECT_LT(BodyOf(crate)->GetVelocity().y, 0.0f);

        // A body of two offset colliders: the candidate box of each is its own, so a particle
        // over the second one stops on its top.
        Transform* pair = Make("Pair");
        pair->SetPosition(Vector3f(6, 2, 0));
        for (float x : {0.0f, 1.5f})
        {
            Transform* part = Make("Part", pair);
            part->SetLocalPosition(Vector3f(x, 0, 0));
            GameObjectUtility::AddComponent(part->GetGameObject(), TypeOf<BoxCollider>());
        }
        static_cast<Rigidbody*>(GameObjectUtility::AddComponent(pair->GetGameObject(), TypeOf<Rigidbody>()))
            ->SetUseGravity(false);
        const ParticleCollisionBlock onPair = ParticleBlock3D({{7.5f, 4, 0, 7.5f, 2, 0, 0.1f}});
        hits.clear();
        pushes.clear();
        PhysicsQuery::BatchParticleCollide(handle, steps, &onPair, 1, 1, settings, hits, pushes);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_NEAR(hits[0].position.y, 2.6f, 0.02f);

        hits.clear();
        pushes.clear();
        settings.collidesWithDynamic = false;
        PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
        EXPECT_EQ(hits.size(), 2u);
        // A kinematic body is a rigid body too: its colliders count exactly when dynamic ones do.
        BodyOf(crate)->SetIsKinematic(true);
        const int32_t crateBody = BodyOf(crate)->GetInstanceID();
        for (const bool withBodies : {true, false})
        {
            SCOPED_TRACE(withBodies ? "kinematic crate, bodies count" : "kinematic crate, bodies do not count");
            hits.clear();
            pushes.clear();
            settings.collidesWithDynamic = withBodies;
            PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
            EXPECT_EQ(hits.size(), withBodies ? 3u : 2u);
            EXPECT_EQ(withBodies,
                      std::any_of(hits.begin(), hits.end(),
                                  [&](const ParticleCollisionRecord& r) { return r.rigidbody == crateBody; }));
        }
        hits.clear();
        settings.maxCollisionShapes = 0;
        PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
        PhysicsQuery::BatchParticleCollide(handle + 1000, steps, &block, 1, 4, ParticleWorldCollision(), hits, pushes);
        EXPECT_TRUE(hits.empty()) << "no shapes allowed, no scene";

        // The trigger test flags what starts in or sweeps through a listed collider, the
        // trigger included; a block far from them keeps its flags.
        ParticleTriggerBlock near{}, far{};
        near.particles = block;
        far.particles = ParticleBlock3D({{50, 50, 50, 51, 50, 50, 0.1f}});
        far.inside[0] = 7;
        ParticleTriggerBlock blocks[] = {near, far};
        Collider* listed[] = {trigger->GetGameObject().QueryComponent<BoxCollider>()};
        PhysicsQuery::TestParticleTriggers(blocks, 2, listed, 1);
        EXPECT_EQ(blocks[0].inside[0], 0);
        EXPECT_EQ(blocks[0].inside[2], 1);
        EXPECT_EQ(blocks[1].inside[0], 7);
    }

    // Triggers around the particles take none of the few collision shapes allowed: with one
    // shape allowed, a particle falling through three triggers onto the ground still lands on
    // the ground, its one candidate (the box query meets the triggers first).
    TEST_F(PhysicsModuleTest, TriggersTakeNoneOfTheParticlesCollisionShapes)
    {
        Transform* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        for (float y : {0.5f, 1.5f, 2.5f})
        {
            Transform* trigger = Box("Trigger", Vector3f(0, y, 0), Vector3f(2, 1, 2));
            trigger->GetGameObject().QueryComponent<BoxCollider>()->SetIsTrigger(true);
        }
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        ParticleWorldCollision settings;
        settings.maxCollisionShapes = 1;
        const ParticleCollisionBlock block = ParticleBlock3D({{0, 3, 0, 0, -1, 0, 0.1f}});
        dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
        dynamic_array<ParticleCollisionForce> pushes(kMemTempAlloc);
        PhysicsQuery::BatchParticleCollide(PhysicsManager::GetDefaultPhysicsSceneHandle(), steps, &block, 1, 1,
                                           settings, hits, pushes);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].collider, ground->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID());
        EXPECT_NEAR(hits[0].position.y, 0.1f, 0.02f);
    }

    // A particle that starts in a collider collides, put back out through the nearest face a
    // radius off it with the face's normal, however it moves; one that starts just touching it
    // does not collide; one a little above it lands on it, a radius off it even when the hit
    // comes nearer than the sweep's inset (the contact then lies behind the start).
    TEST_F(PhysicsModuleTest, AParticleStartingInAColliderIsPutOutAndOneJustTouchingItIsNot)
    {
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        const int handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        const float r = 0.1f;
        // The particle's sphere for the collision is this much smaller than its radius.
        const float touching = r - 0.151f * r;
        struct Case
        {
            const char* name;
            Vector3f start, end;
            bool collides;
            Vector3f position, normal;
        };
        const Case cases[] = {
            {"inside, falling", {1, -0.2f, 0}, {1, -0.3f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"inside, rising", {1, -0.2f, 0}, {1, -0.1f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"inside, still", {1, -0.2f, 0}, {1, -0.2f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"inside near a side", {4.95f, -0.5f, 0}, {4.9f, -0.5f, 0}, true, {5 + r, -0.5f, 0}, {1, 0, 0}},
            {"just touching, falling", {1, touching, 0}, {1, touching - 0.1f, 0}, false, {}, {}},
            {"just touching, still", {1, touching, 0}, {1, touching, 0}, false, {}, {}},
            {"a little above, falling", {1, touching + 0.05f, 0}, {1, touching - 0.1f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"a hair above, falling", {1, touching + 0.01f, 0}, {1, touching - 0.1f, 0}, true, {1, r, 0}, {0, 1, 0}},
        };
        ParticleWorldCollision settings;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const ParticleCollisionBlock block =
                ParticleBlock3D({{c.start.x, c.start.y, c.start.z, c.end.x, c.end.y, c.end.z, r}});
            dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
            dynamic_array<ParticleCollisionForce> pushes(kMemTempAlloc);
            PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 1, settings, hits, pushes);
            ASSERT_EQ(c.collides ? 1u : 0u, hits.size());
            if (!c.collides)
                continue;
            EXPECT_NEAR(0.0f, Magnitude(hits[0].position - c.position), 2e-3f);
            EXPECT_NEAR(0.0f, Magnitude(hits[0].normal - c.normal), 1e-3f);
            EXPECT_EQ(c.start, hits[0].start);
        }
    }

    // What outside code asks of the module: a box's world shape, a mesh collider's only with
    // a mesh, the colliders of a hierarchy with the disabled ones taken out, and a body's state
    // set and read back.
    TEST_F(PhysicsModuleTest, TheModuleDescribesCollectsAndStatesItsComponents)
    {
        Transform* box = Box("Described", Vector3f(1, 2, 3), Vector3f(1, 2, 3));
        box->SetLocalScale(Vector3f(2, 2, 2));
        PhysicsModule::ColliderShapeDescription d;
        ASSERT_TRUE(PhysicsModule::GetColliderShapeDescription(box->GetGameObject().QueryComponent<BoxCollider>(), d));
        EXPECT_EQ(PhysicsModule::ColliderShapeKind::Box, d.kind);
        EXPECT_EQ(Vector3f(2, 4, 6), d.size);
        EXPECT_EQ(Vector3f(1, 2, 3), d.center);
        EXPECT_EQ(nullptr, d.mesh);
        Transform* meshless = Make("Meshless");
        Object* meshCollider = GameObjectUtility::AddComponent(meshless->GetGameObject(), TypeOf<MeshCollider>());
        EXPECT_FALSE(PhysicsModule::GetColliderShapeDescription(meshCollider, d));
        EXPECT_FALSE(PhysicsModule::GetColliderShapeDescription(box, d));
        EXPECT_FALSE(PhysicsModule::GetColliderShapeDescription(nullptr, d));

        Transform* a = Box("A", Vector3f(20, 0, 0), Vector3f(1, 1, 1));
        Transform* b = Box("B", Vector3f(20, 2, 0), Vector3f(1, 1, 1));
        Transform* c = Box("C", Vector3f(20, 4, 0), Vector3f(1, 1, 1));
        Transform* hidden = Box("Hidden", Vector3f(20, 6, 0), Vector3f(1, 1, 1));
        b->SetParent(a);
        c->SetParent(a);
        hidden->SetParent(a);
        b->GetGameObject().QueryComponent<BoxCollider>()->SetEnabled(false);
        hidden->GetGameObject().SetActive(false);
        const auto names = [](const std::vector<Collider*>& colliders)
        {
            std::string text;
            for (const Collider* collider : colliders)
                text += collider->GetGameObject().GetName() + std::string(" ");
            return text;
        };
        struct Case
        {
            bool inactive;
            bool disabled;
            const char* expected;
        };
        for (Case k : {Case{false, true, "A B C "}, Case{false, false, "A C "}, Case{true, true, "A B C Hidden "},
                       Case{true, false, "A Hidden C "}})
        {
            std::vector<Collider*> found;
            PhysicsModule::CollectColliders(a->GetGameObject(), k.inactive, k.disabled, found);
            EXPECT_EQ(k.expected, names(found)) << k.inactive << k.disabled;
        }

        Transform* moved = Box("Stated", Vector3f(40, 5, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(moved);
        body->SetUseGravity(false);
        body->SetConstraints(Rigidbody::kFreezePositionY);
        const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.25f);
        PhysicsModule::SetRigidbodyState(*body, {Vector3f(41, 6, 1), turned, Vector3f(1, 2, 3), Vector3f(0, 1, 0)});
        PhysicsModule::RigidbodyState state;
        PhysicsModule::GetRigidbodyState(*body, state);
        EXPECT_EQ(Vector3f(41, 6, 1), state.position);
        EXPECT_NEAR(1.0f, std::fabs(Dot(turned, state.rotation)), 1e-6f);
        EXPECT_EQ(Vector3f(1, 0, 3), state.velocity);
        EXPECT_EQ(Vector3f(0, 1, 0), state.angularVelocity);
        EXPECT_TRUE(
            PhysicsModule::IsDefaultPhysicsScene(PhysicsModule::GetPhysicsSceneForGameObject(moved->GetGameObject())));
        PhysicsModule::SetAutoSyncTransforms(true);
        EXPECT_TRUE(PhysicsModule::GetAutoSyncTransforms());
        PhysicsModule::SetAutoSyncTransforms(false);
        EXPECT_FALSE(PhysicsModule::GetAutoSyncTransforms());
    }
} // namespace physics_module_tests
