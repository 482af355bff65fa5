// Where particles are born and live: the simulation and scaling spaces, a custom space, the
// emitter's transform (read after the job writing it, or a renderer's the shape names), and
// the part of its step a particle born within it lives through, trails included.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Jobs/BatchedJobs.h"
#include "Runtime/Jobs/JobSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace particle_system_tests
{
    // Local-space particles keep their place relative to the emitter; world-space ones are
    // born at the emitter's world position, head along its turned +Z and stay in the world
    // when it moves. Frames of 0.02 s are one step each; the burst is born at the end of the
    // first, so it has moved 0.02 s at speed 1 after the second.
    TEST_F(ParticleSystemFixture, SimulationSpacesPlaceAndKeepTheParticles)
    {
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            Vector3f position;
            Vector3f velocity;
        };
        const Case cases[] = {
            {"local", ParticleSystemSimulationSpace::Local, Vector3f(0, 0, 0.02f), Vector3f(0, 0, 1)},
            {"world", ParticleSystemSimulationSpace::World, Vector3f(3.02f, 0, 0), Vector3f(1, 0, 0)},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 1);
                               s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                               s.GetModules().shape.SetEnabled(false);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                               Transform& t = s.GetGameObject().GetComponent<Transform>();
                               t.SetPosition(Vector3f(3, 0, 0));
                               // A quarter turn about Y takes +Z to +X.
                               const float half = 0.25f * 3.14159265f;
                               t.SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
                           });
            Frame(0.02f);
            ASSERT_EQ(1u, system->GetParticleCount()) << c.name;
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(-7, 2, 0));
            Frame(0.02f);
            const ParticleSystemParticles& p = system->GetParticles();
            EXPECT_NEAR(c.velocity.x, p.velocityX[0], 1e-5f) << c.name;
            EXPECT_NEAR(c.velocity.y, p.velocityY[0], 1e-5f) << c.name;
            EXPECT_NEAR(c.velocity.z, p.velocityZ[0], 1e-5f) << c.name;
            EXPECT_NEAR(c.position.x, p.positionX[0], 1e-4f) << c.name;
            EXPECT_NEAR(c.position.y, p.positionY[0], 1e-4f) << c.name;
            EXPECT_NEAR(c.position.z, p.positionZ[0], 1e-4f) << c.name;
            system->Stop();
            system->Clear();
        }
    }

    // A particle born within a step lives through the rest of it as the step's modules have
    // it: it gets its start speed and inherited velocity, then the velocity and force modules
    // act over its part of the step, then it moves. After one step of 0.025 s at 400 a
    // second, each particle's age gives its time since birth tau; it stands at the emitter,
    // less tau x the emitter's velocity (it was born back along the emitter's path), plus
    // (v0 + M F tau + M V) tau, with the velocity v0 + M F tau. Here v0 is the start velocity
    // with what it inherits, and M turns the modules' axes into the simulation space. The
    // emitter stands at (3, 0, 0), a quarter turn about y taking its +z to the world's +x.
    TEST_F(ParticleSystemFixture, ParticlesBornWithinAStepMoveByTheModulesOverTheRestOfIt)
    {
        constexpr float kStep = 0.025f, kLifetime = 5.0f, kSpeed = 2.0f;
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            bool modulesInWorld;
            Vector3f velocity, force; // of the modules; zero leaves the module off
            float inherit;            // the inherited share of the emitter's velocity; 0 leaves it off
            Vector3f emitterMotion;   // world distance the emitter moves over the step
            float gravityModifier = 0.0f;
        };
        const Vector3f none(0, 0, 0);
        const ParticleSystemSimulationSpace local = ParticleSystemSimulationSpace::Local;
        const ParticleSystemSimulationSpace world = ParticleSystemSimulationSpace::World;
        const Case cases[] = {
            {"velocity, local space", local, false, Vector3f(1, 0, -2), none, 0.0f, none},
            {"force, local space", local, false, none, Vector3f(0, 30, 10), 0.0f, none},
            {"velocity and force, local space", local, false, Vector3f(1, 0, -2), Vector3f(0, 30, 10), 0.0f, none},
            {"velocity and force in world axes, local space", local, true, Vector3f(3, 0, 0), Vector3f(20, 0, 0), 0.0f,
             none},
            {"velocity, world space", world, false, Vector3f(0, 2, 3), none, 0.0f, none},
            {"force, world space", world, false, none, Vector3f(0, 0, 40), 0.0f, none},
            {"velocity and force in world axes, world space", world, true, Vector3f(0, 0, 3), Vector3f(-20, 0, 0), 0.0f,
             none},
            {"velocity, world space, moving emitter", world, false, Vector3f(0, 2, 0), none, 0.0f,
             Vector3f(0.1f, 0, 0)},
            {"inherited velocity, world space, moving emitter", world, false, none, Vector3f(0, 20, 0), 1.0f,
             Vector3f(0.1f, 0, 0.05f)},
            {"gravity and velocity, local space", local, false, Vector3f(2, 0, 0), none, 0.0f, none, 2.0f},
            {"gravity, world space", world, false, none, none, 0.0f, none, 3.0f},
        };
        // Quarter turn about y: (x, y, z) to (z, y, -x), and back.
        const auto turn = [](const Vector3f& v) { return Vector3f(v.z, v.y, -v.x); };
        const auto unturn = [](const Vector3f& v) { return Vector3f(-v.z, v.y, v.x); };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                               ParticleModuleSet& m = s.GetModules();
                               m.shape.SetEnabled(false);
                               m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                               m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, kLifetime);
                               m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, c.gravityModifier);
                               m.velocity.SetEnabled(SqrMagnitude(c.velocity) > 0.0f);
                               m.velocity.inWorldSpace = c.modulesInWorld;
                               m.velocity.x.Reset(MinMaxCurveMode::Constant, c.velocity.x);
                               m.velocity.y.Reset(MinMaxCurveMode::Constant, c.velocity.y);
                               m.velocity.z.Reset(MinMaxCurveMode::Constant, c.velocity.z);
                               m.force.SetEnabled(SqrMagnitude(c.force) > 0.0f);
                               m.force.inWorldSpace = c.modulesInWorld;
                               m.force.x.Reset(MinMaxCurveMode::Constant, c.force.x);
                               m.force.y.Reset(MinMaxCurveMode::Constant, c.force.y);
                               m.force.z.Reset(MinMaxCurveMode::Constant, c.force.z);
                               m.inheritVelocity.SetEnabled(c.inherit != 0.0f);
                               m.inheritVelocity.mode = InheritVelocityMode::BirthVelocity;
                               m.inheritVelocity.curve.Reset(MinMaxCurveMode::Constant, c.inherit);
                               Transform& t = s.GetGameObject().GetComponent<Transform>();
                               t.SetPosition(Vector3f(3, 0, 0));
                               const float half = 0.25f * 3.14159265f;
                               t.SetRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
                           });
            // A first step that emits nothing, so the emitter's velocity is its motion over
            // the second.
            Frame(kStep);
            ASSERT_EQ(0u, system->GetParticleCount());
            Rate(*system, 400);
            Transform& transform = system->GetGameObject().GetComponent<Transform>();
            const Vector3f emitter = Vector3f(3, 0, 0) + c.emitterMotion;
            transform.SetPosition(emitter);
            Frame(kStep);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_GE(p.array_size(), 8u);

            const bool inWorld = c.space == world;
            const auto toSimulation = [&](const Vector3f& v)
            { return inWorld == c.modulesInWorld ? v : (inWorld ? turn(v) : unturn(v)); };
            const Vector3f origin = inWorld ? emitter : none;
            const Vector3f emitterVelocity = inWorld ? c.emitterMotion / kStep : none;
            const Vector3f start =
                (inWorld ? turn(Vector3f(0, 0, kSpeed)) : Vector3f(0, 0, kSpeed)) + emitterVelocity * c.inherit;
            const auto expectNear = [](const Vector3f& got, const Vector3f& want, const char* what, size_t i)
            {
                EXPECT_NEAR(got.x, want.x, 1e-4f) << what << " of particle " << i;
                EXPECT_NEAR(got.y, want.y, 1e-4f) << what << " of particle " << i;
                EXPECT_NEAR(got.z, want.z, 1e-4f) << what << " of particle " << i;
            };
            // The world's pull is along its y, which the emitter's turn about y keeps.
            const Vector3f gravity(0.0f, -9.81f * c.gravityModifier, 0.0f);
            float longest = 0.0f;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const float tau = p.agePercent[i] * 0.01f * kLifetime;
                longest = std::max(longest, tau);
                const Vector3f velocity = start + (toSimulation(c.force) + gravity) * tau;
                const Vector3f position = origin - emitterVelocity * tau + (velocity + toSimulation(c.velocity)) * tau;
                expectNear(Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]), velocity, "velocity", i);
                expectNear(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]), position, "position", i);
            }
            EXPECT_GT(longest, 0.8f * kStep) << "particles born early in the step";
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // A particle's trail starts where and when the particle was born: back along a moving
    // emitter's path, its time since birth tau before the trail clock, whatever it moved
    // within the rest of the step. The next step adds the point where it then stands. A
    // script's emission is born at once, on the clock, where the emitter stands.
    TEST_F(ParticleSystemFixture, ATrailStartsWhereAndWhenItsParticleWasBorn)
    {
        constexpr float kStep = 0.025f, kLifetime = 5.0f, kSpeed = 2.0f;
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            Vector3f emitterMotion; // world distance the emitter moves over the emitting step
            bool scripted;          // born by a script's Emit instead of the rate
        };
        const ParticleSystemSimulationSpace local = ParticleSystemSimulationSpace::Local;
        const ParticleSystemSimulationSpace world = ParticleSystemSimulationSpace::World;
        const Case cases[] = {
            {"still emitter, local space", local, Vector3f(0, 0, 0), false},
            {"still emitter, world space", world, Vector3f(0, 0, 0), false},
            {"moving emitter, world space", world, Vector3f(0.1f, 0.05f, 0), false},
            {"script emission, world space", world, Vector3f(0, 0, 0), true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                               ParticleModuleSet& m = s.GetModules();
                               m.shape.SetEnabled(false);
                               m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                               m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, kLifetime);
                               m.trail.SetEnabled(true);
                               m.trail.minVertexDistance = 0.0f;
                               s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
                           });
            // A first step that emits nothing, so the emitter's velocity is its motion over
            // the second.
            Frame(kStep);
            ASSERT_EQ(0u, system->GetParticleCount());
            const Vector3f emitter = Vector3f(3, 0, 0) + c.emitterMotion;
            system->GetGameObject().GetComponent<Transform>().SetPosition(emitter);
            if (c.scripted)
                system->Emit(3);
            else
            {
                Rate(*system, 400);
                Frame(kStep);
            }
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_GE(p.array_size(), c.scripted ? 3u : 8u);
            ASSERT_TRUE(p.usesTrails);
            const float clock = system->GetModules().trail.trailTime;
            const bool inWorld = c.space == world;
            const Vector3f origin = inWorld ? Vector3f(3, 0, 0) + c.emitterMotion : Vector3f(0, 0, 0);
            const Vector3f emitterVelocity = inWorld ? c.emitterMotion / kStep : Vector3f(0, 0, 0);
            const auto expectPoint =
                [](const ParticleTrailPosition& got, const Vector3f& where, float when, const char* which, size_t i)
            {
                EXPECT_NEAR(where.x, got.x, 1e-4f) << which << " point of particle " << i;
                EXPECT_NEAR(where.y, got.y, 1e-4f) << which << " point of particle " << i;
                EXPECT_NEAR(where.z, got.z, 1e-4f) << which << " point of particle " << i;
                EXPECT_NEAR(when, got.time, 1e-5f) << which << " point of particle " << i;
            };
            float longest = 0.0f;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const float tau = p.agePercent[i] * 0.01f * kLifetime;
                longest = std::max(longest, tau);
                ASSERT_EQ(1u, p.trails.count[i]) << "particle " << i;
                expectPoint(p.trails.Newest(i), origin - emitterVelocity * tau, clock - tau, "birth", i);
            }
            if (c.scripted)
                EXPECT_LT(longest, 1e-6f);
            else
                EXPECT_GT(longest, 0.8f * kStep) << "particles born early in the step";

            Rate(*system, 0);
            Frame(kStep);
            const float later = system->GetModules().trail.trailTime;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                ASSERT_EQ(2u, p.trails.count[i]) << "particle " << i;
                expectPoint(p.trails.Newest(i), Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]), later,
                            "second", i);
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // Under a parent scaled by 2, a system of its own scale 1.5 emits on a sphere of radius
    // 1: the scaling mode decides the scales and how far from the emitter the particles
    // land in the world, the same in local and world simulation space.
    TEST_F(ParticleSystemFixture, ScalingModesScaleTheParticlesOrOnlyTheShape)
    {
        struct Case
        {
            ParticleSystemScalingMode mode;
            float particleScale;
            float shapeScale;
            float simulationScale;
            float worldDistance;
        };
        const Case cases[] = {
            {ParticleSystemScalingMode::Hierarchy, 3.0f, 1.0f, 3.0f, 3.0f},
            {ParticleSystemScalingMode::Local, 1.5f, 1.0f, 1.5f, 1.5f},
            {ParticleSystemScalingMode::Shape, 1.0f, 3.0f, 1.0f, 3.0f},
        };
        Transform* parent = Make("scaled parent");
        parent->SetLocalScale(Vector3f(2, 2, 2));
        parent->SetPosition(Vector3f(4, 0, 0));
        for (const ParticleSystemSimulationSpace space :
             {ParticleSystemSimulationSpace::Local, ParticleSystemSimulationSpace::World})
            for (const Case& c : cases)
            {
                const std::string name = "mode " + std::to_string(int(c.mode)) + " space " + std::to_string(int(space));
                ParticleSystem* system = MakeSystem(
                    name.c_str(),
                    [&](ParticleSystem& s)
                    {
                        NoBursts(s);
                        Rate(s, 0);
                        Burst(s, 0.0f, 20);
                        s.GetReadOnlyState().moveWithTransform = int32_t(space);
                        s.GetReadOnlyState().scalingMode = int32_t(c.mode);
                        s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                        ShapeModule& shape = s.GetModules().shape;
                        shape.SetEnabled(true);
                        shape.type = int32_t(ParticleShapeType::Sphere);
                        shape.radius.value = 1.0f;
                        shape.radiusThickness = 0.0f;
                        s.GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
                    },
                    parent);
                Frame(0.02f);
                const ParticleSystemState& state = system->GetState();
                EXPECT_NEAR(state.particleScale.x, c.particleScale, 1e-5f) << name;
                EXPECT_NEAR(state.shapeScale.z, c.shapeScale, 1e-5f) << name;
                EXPECT_NEAR(state.simulationMatrix.GetLossyScale().y, c.simulationScale, 1e-5f) << name;
                const ParticleSystemParticles& p = system->GetParticles();
                ASSERT_EQ(p.array_size(), 20u) << name;
                const Vector3f emitter = state.emitterWorldMatrix.GetPosition();
                for (size_t i = 0; i < p.array_size(); ++i)
                {
                    const Vector3f world =
                        state.particleToWorld.MultiplyPoint3(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]));
                    EXPECT_NEAR(Magnitude(world - emitter), c.worldDistance, 1e-4f) << name << " particle " << i;
                }
                system->Stop();
                system->Clear();
            }
    }

    // In custom simulation space the particles live in the custom transform's space: they
    // follow it when it moves and stay put when the emitter does.
    TEST_F(ParticleSystemFixture, CustomSpaceParticlesFollowTheirTransform)
    {
        Transform* custom = Make("custom space");
        custom->SetPosition(Vector3f(10, 0, 0));
        ParticleSystem* system =
            MakeSystem("custom",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 1);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Custom);
                           s.GetReadOnlyState().moveWithCustomTransform = custom;
                           s.GetModules().shape.SetEnabled(false);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
                       });
        Frame(0.02f);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(p.array_size(), 1u);
        EXPECT_NEAR(p.positionX[0], -7.0f, 1e-4f);
        custom->SetPosition(Vector3f(10, 5, 0));
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(-20, 0, 0));
        Frame(0.02f);
        const Vector3f world =
            system->GetState().particleToWorld.MultiplyPoint3(Vector3f(p.positionX[0], p.positionY[0], p.positionZ[0]));
        EXPECT_NEAR(world.x, 3.0f, 1e-4f);
        EXPECT_NEAR(world.y, 5.0f, 1e-4f);
        EXPECT_NEAR(world.z, 0.02f, 1e-3f);
    }

    // Reading the transform that places the emitter (its own, a renderer the shape names, a
    // custom space) first completes the job that writes that transform's hierarchy: the
    // emitter takes what the job wrote, and the hierarchy holds no pending job after.
    TEST_F(ParticleSystemFixture, EmitterTransformReadsCompleteTheJobWritingTheirHierarchy)
    {
        RegisterMeshRendererClass();
        enum class Source
        {
            Own,
            ShapeRenderer,
            CustomSpace,
        };
        struct Case
        {
            const char* name;
            Source source;
        };
        const Case cases[] = {
            {"its own transform, at Play", Source::Own},
            {"a renderer the shape names, at the update", Source::ShapeRenderer},
            {"a custom space, at the update", Source::CustomSpace},
        };
        struct Write
        {
            TransformAccess access;
            static void Run(void* data)
            {
                Write& w = *static_cast<Write*>(data);
                w.access.hierarchy->localTRS[w.access.index].t = Vector3f(7, 8, 9);
            }
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            Transform* other = Make(("Other" + tag).c_str());
            auto* renderer = static_cast<MeshRenderer*>(
                GameObjectUtility::AddComponent(other->GetGameObject(), TypeOf<MeshRenderer>()));
            ParticleSystem* system = MakeSystem(("Placed" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                                                    ShapeModule& shape = s.GetModules().shape;
                                                    shape.SetEnabled(c.source == Source::ShapeRenderer);
                                                    shape.type = int32_t(ParticleShapeType::MeshRenderer);
                                                    shape.meshRenderer = renderer;
                                                    if (c.source == Source::CustomSpace)
                                                    {
                                                        ro.moveWithTransform =
                                                            int32_t(ParticleSystemSimulationSpace::Custom);
                                                        ro.moveWithCustomTransform = other;
                                                    }
                                                });
            Frame();
            Transform& written = c.source == Source::Own ? system->GetGameObject().GetComponent<Transform>() : *other;
            Write write{written.GetTransformAccessUnsynced()};
            ASSERT_NE(write.access.hierarchy, nullptr);
            // Held in a batch never kicked: the job runs only when a reader completes it.
            BatchedJobs held;
            held.ScheduleJob(write.access.hierarchy->fence, &Write::Run, &write);
            if (c.source == Source::Own)
            {
                system->Stop();
                system->Play(true);
            }
            else
                Frame();
            const ParticleSystemState& state = system->GetState();
            const Vector3f placed = c.source == Source::CustomSpace ? state.particleToWorld.GetPosition()
                                                                    : state.emitterWorldMatrix.GetPosition();
            EXPECT_EQ(placed, Vector3f(7, 8, 9));
            EXPECT_TRUE(write.access.hierarchy->fence.IsNull());
        }
    }

    // A shape that names a renderer moves the emitter with that renderer: in local simulation
    // space the particles follow the renderer's transform, and its whole hierarchy scale
    // applies whatever the scaling mode. A missing renderer leaves the system's own transform
    // (still scaled by the hierarchy); a disabled or other shape ignores the renderers.
    TEST_F(ParticleSystemFixture, AShapeThatNamesARendererMovesTheEmitterWithIt)
    {
        RegisterMeshRendererClass();
        RegisterSkinnedMeshRendererClass();
        RegisterSpriteRendererClass();
        struct Case
        {
            const char* name;
            ParticleShapeType type;
            bool shapeEnabled;
            bool rendererSet;
            bool followsRenderer;
            float particleScale;
        };
        const Case cases[] = {
            {"mesh renderer", ParticleShapeType::MeshRenderer, true, true, true, 2.0f},
            {"skinned mesh renderer", ParticleShapeType::SkinnedMeshRenderer, true, true, true, 2.0f},
            {"sprite renderer", ParticleShapeType::SpriteRenderer, true, true, true, 2.0f},
            {"missing renderer", ParticleShapeType::MeshRenderer, true, false, false, 1.5f},
            {"shape disabled", ParticleShapeType::MeshRenderer, false, true, false, 1.0f},
            {"sphere shape", ParticleShapeType::Sphere, true, true, false, 1.0f},
        };
        for (const Case& c : cases)
        {
            // The renderers sit under a carrier scaled by 2, away from the system.
            const std::string name = c.name;
            Transform* carrier = Make((name + " carrier").c_str());
            carrier->SetPosition(Vector3f(10, 0, 0));
            carrier->SetLocalScale(Vector3f(2, 2, 2));
            Transform* holder = Make((name + " renderers").c_str(), carrier);
            holder->SetLocalPosition(Vector3f(1, 0, 0));
            GameObject& rendererObject = holder->GetGameObject();
            auto* meshRenderer =
                static_cast<MeshRenderer*>(GameObjectUtility::AddComponent(rendererObject, TypeOf<MeshRenderer>()));
            auto* skinnedRenderer = static_cast<SkinnedMeshRenderer*>(
                GameObjectUtility::AddComponent(rendererObject, TypeOf<SkinnedMeshRenderer>()));
            auto* spriteRenderer =
                static_cast<SpriteRenderer*>(GameObjectUtility::AddComponent(rendererObject, TypeOf<SpriteRenderer>()));
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 1);
                               s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Local);
                               s.GetReadOnlyState().scalingMode = int32_t(ParticleSystemScalingMode::Shape);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                               s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                               ShapeModule& shape = s.GetModules().shape;
                               shape.SetEnabled(c.shapeEnabled);
                               shape.type = int32_t(c.type);
                               shape.radius.value = 0.0f;
                               if (c.rendererSet)
                               {
                                   shape.meshRenderer = meshRenderer;
                                   shape.skinnedMeshRenderer = skinnedRenderer;
                                   shape.spriteRenderer = spriteRenderer;
                               }
                               Transform& t = s.GetGameObject().GetComponent<Transform>();
                               t.SetPosition(Vector3f(-5, 0, 0));
                               t.SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
                           });
            Frame(0.02f);
            const ParticleSystemState& state = system->GetState();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(p.array_size(), 1u) << name;
            const Vector3f emitter = c.followsRenderer ? Vector3f(12, 0, 0) : Vector3f(-5, 0, 0);
            EXPECT_NEAR(Magnitude(state.emitterWorldMatrix.GetPosition() - emitter), 0.0f, 1e-4f) << name;
            EXPECT_NEAR(state.particleScale.x, c.particleScale, 1e-5f) << name;
            EXPECT_NEAR(state.simulationMatrix.GetLossyScale().y, c.particleScale, 1e-5f) << name;
            const auto world = [&]
            { return state.particleToWorld.MultiplyPoint3(Vector3f(p.positionX[0], p.positionY[0], p.positionZ[0])); };
            const Vector3f before = world();
            // The renderer and the system both move; the particle goes with its emitter,
            // through the refresh pass of the next frame.
            carrier->SetPosition(Vector3f(10, 3, 0));
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(-5, 0, 4));
            Frame(0.02f);
            ASSERT_EQ(p.array_size(), 1u) << name;
            const Vector3f moved = world() - before;
            const Vector3f expected = c.followsRenderer ? Vector3f(0, 3, 0) : Vector3f(0, 0, 4);
            EXPECT_NEAR(Magnitude(moved - expected), 0.0f, 1e-4f) << name;
            system->Stop();
            system->Clear();
        }
    }
} // namespace particle_system_tests
