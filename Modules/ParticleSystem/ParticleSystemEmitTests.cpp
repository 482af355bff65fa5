// A script's emission: Emit with and without overrides, the shape and the emitter velocity of
// scripted particles, their finishing as the system's own, and a system that is not playing.

#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace particle_system_tests
{
    // Emission with overrides: set fields replace the system's start values; a set position
    // skips the shape unless the shape is asked for; a set velocity skips the start speed.
    TEST_F(ParticleSystemFixture, EmitParamsOverrideOnlyWhatTheySet)
    {
        ParticleSystem* system = MakeSystem("overrides",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                ShapeModule& shape = s.GetModules().shape;
                                                shape.SetEnabled(true);
                                                shape.type = int32_t(ParticleShapeType::Sphere);
                                                shape.radius.value = 1.0f;
                                                shape.radiusThickness = 0.0f;
                                            });
        struct Case
        {
            const char* name;
            bool positionSet, applyShape, velocitySet;
            float distanceFromGiven;
            float speed;
        };
        const Case cases[] = {
            {"position", true, false, false, 0.0f, 5.0f},
            {"position through the shape", true, true, false, 1.0f, 5.0f},
            {"velocity", false, false, true, -1.0f, 2.0f},
        };
        for (const Case& c : cases)
        {
            system->Clear();
            ScriptingEmitParams params{};
            params.particle.position = Vector3f(10, 0, 0);
            params.particle.velocity = Vector3f(0, 2, 0);
            params.particle.startLifetime = 2.0f;
            params.particle.remainingLifetime = 5.0f;
            params.particle.startColor = 0x11223344u;
            params.positionSet = c.positionSet;
            params.applyShapeToPosition = c.applyShape;
            params.velocitySet = c.velocitySet;
            params.startLifetimeSet = true;
            params.startColorSet = true;
            system->EmitParticlesExternal(params, 3);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(3u, p.array_size()) << c.name;
            for (size_t i = 0; i < 3; ++i)
            {
                const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                const Vector3f v(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
                if (c.distanceFromGiven >= 0.0f)
                    EXPECT_NEAR(c.distanceFromGiven, Magnitude(at - Vector3f(10, 0, 0)), 1e-4f) << c.name;
                else
                    EXPECT_NEAR(1.0f, Magnitude(at), 1e-4f) << c.name << ": the shape places an unset position";
                EXPECT_NEAR(c.speed, Magnitude(v), 1e-4f) << c.name;
                EXPECT_EQ(0x11223344u, p.color[i]) << c.name;
                // The remaining 5 s is limited to the start lifetime of 2 s: a new particle.
                EXPECT_EQ(0.5f, p.invStartLifetime[i]) << c.name;
                EXPECT_EQ(0.0f, p.agePercent[i]) << c.name;
            }
        }

        // Nothing for no count, or for a particle without life (a set start lifetime is the
        // remaining one too).
        system->Clear();
        ScriptingEmitParams dead{};
        dead.startLifetimeSet = true;
        dead.particle.startLifetime = 0.0f;
        dead.particle.remainingLifetime = 2.0f;
        system->EmitParticlesExternal(dead, 4);
        system->EmitParticlesExternal(ScriptingEmitParams{}, 0);
        EXPECT_EQ(0u, system->GetParticleCount());
    }

    // A script call's records sit on the stack up to 15 groups of four and come from the heap
    // above that: on either side every particle takes what was given and the settings' start
    // values for the rest.
    TEST_F(ParticleSystemFixture, ScriptRecordsFillEveryParticleOnEitherSideOfTheLocalBuffer)
    {
        ParticleSystem* system = MakeSystem("records",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetModules().shape.SetEnabled(false);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.maxNumParticles = 1000;
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 4.0f);
                                                initial.startSize.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
                                                initial.startSize.SetMinScalar(0.5f);
                                            });
        for (const int count : {1, 59, 60, 61, 64, 65, 250})
        {
            SCOPED_TRACE(count);
            system->Clear();
            ScriptingEmitParams params{};
            params.particle.position = Vector3f(3, 0, 0);
            params.particle.startColor = 0x11223344u;
            params.positionSet = true;
            params.startColorSet = true;
            system->EmitParticlesExternal(params, count);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(size_t(count), p.array_size());
            std::set<uint32_t> seeds;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                EXPECT_EQ(3.0f, p.positionX[i]) << i;
                EXPECT_EQ(0x11223344u, p.color[i]) << i;
                EXPECT_EQ(0.25f, p.invStartLifetime[i]) << i;
                EXPECT_EQ(0.0f, p.agePercent[i]) << i;
                EXPECT_GE(p.startSizeX[i], 0.5f) << i;
                EXPECT_LE(p.startSizeX[i], 1.0f) << i;
                seeds.insert(p.randomSeed[i]);
            }
            // Each record drew a seed of its own.
            EXPECT_EQ(size_t(count), seeds.size());
        }
    }

    // The shape places a script's particles with its own generator, seeded from the system's
    // seed at each restart: each call's particles go somewhere new, and a restart with the
    // same seed places them again where it did.
    TEST_F(ParticleSystemFixture, TheShapePlacesEachScriptCallsParticlesAfreshAndRepeatsAfterARestart)
    {
        ParticleSystem* system = MakeSystem("placed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                ShapeModule& shape = s.GetModules().shape;
                                                shape.SetEnabled(true);
                                                shape.type = int32_t(ParticleShapeType::Sphere);
                                                shape.radius.value = 1.0f;
                                                shape.radiusThickness = 0.0f;
                                            });
        const auto emitTwice = [&]
        {
            std::vector<Vector3f> at;
            for (int call = 0; call < 2; ++call)
            {
                ScriptingEmitParams params{};
                params.particle.startLifetime = params.particle.remainingLifetime = 5.0f;
                params.startLifetimeSet = true;
                system->EmitParticlesExternal(params, 1);
            }
            const ParticleSystemParticles& p = system->GetParticles();
            for (size_t i = 0; i < p.array_size(); ++i)
                at.emplace_back(p.positionX[i], p.positionY[i], p.positionZ[i]);
            return at;
        };
        const std::vector<Vector3f> first = emitTwice();
        ASSERT_EQ(2u, first.size());
        for (const Vector3f& v : first)
            EXPECT_NEAR(1.0f, Magnitude(v), 1e-4f);
        EXPECT_GT(Magnitude(first[0] - first[1]), 1e-3f) << "two calls put their particle in one place";

        system->Stop();
        system->Clear();
        system->Play(true);
        const std::vector<Vector3f> again = emitTwice();
        ASSERT_EQ(2u, again.size());
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(0.0f, Magnitude(first[i] - again[i])) << i;
    }

    // Particles a script emits inherit the emitter's velocity as those born by time do, on top
    // of the velocity the script gave, in the space they live in; a system simulating locally
    // carries its particles along.
    TEST_F(ParticleSystemFixture, ScriptEmittedParticlesInheritTheEmitterVelocity)
    {
        // Turned a quarter about x: the world's y is its -z.
        Transform* custom = Make("turned space");
        custom->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        struct Case
        {
            const char* name;
            ParticleSystemSimulationSpace space;
            bool inherit;
            Vector3f velocity;
        };
        const Case cases[] = {
            {"world space", ParticleSystemSimulationSpace::World, true, Vector3f(0, 3, 1)},
            {"local space", ParticleSystemSimulationSpace::Local, true, Vector3f(0, 0, 1)},
            {"no inheritance", ParticleSystemSimulationSpace::World, false, Vector3f(0, 0, 1)},
            {"a turned custom space", ParticleSystemSimulationSpace::Custom, true, Vector3f(0, 0, -2)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                                                    s.GetReadOnlyState().moveWithCustomTransform = custom;
                                                    InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                                                    inherit.SetEnabled(c.inherit);
                                                    inherit.mode = InheritVelocityMode::BirthVelocity;
                                                    inherit.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                });
            Frame();
            system->GetState().emitterVelocity = Vector3f(0, 3, 0);
            ScriptingEmitParams params{};
            params.particle.velocity = Vector3f(0, 0, 1);
            params.velocitySet = true;
            params.positionSet = true;
            system->EmitParticlesExternal(params, 2);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(2u, p.array_size());
            for (size_t i = 0; i < 2; ++i)
                EXPECT_LT(Magnitude(c.velocity - Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i])), 1e-5f) << i;
        }
    }

    // A script's emission finishes its particles as the system's own emission does: the
    // lights choose among them, the size curves size them, a ring buffer keeps its limit,
    // and a system that was not playing has bounds holding them at once. Slots that other
    // particles left come without their trail history and custom data.
    TEST_F(ParticleSystemFixture, ScriptEmissionFinishesItsParticlesAsTheSystemsOwnDoes)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            // Run on the played system before the emission.
            std::function<void(ParticleSystem&)> before;
            std::function<void(const ParticleSystem&)> check;
        };
        const auto emitAtTen = [](ParticleSystem& s, int count)
        {
            ScriptingEmitParams params{};
            params.particle.position = Vector3f(10, 0, 0);
            params.positionSet = true;
            s.EmitParticlesExternal(params, count);
        };
        const auto none = [](ParticleSystem&) {};
        const Case cases[] = {
            {"lit",
             [](ParticleSystem& s)
             {
                 LightsModule& lights = s.GetModules().lights;
                 lights.SetEnabled(true);
                 lights.ratio = 1.0f;
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_TRUE(p.usesLightBits);
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(1, p.lightBits[i]) << i;
             }},
            {"sized by a curve",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                 SizeModule& size = s.GetModules().size;
                 size.SetEnabled(true);
                 size.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_TRUE(p.usesCurrentSize);
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(1.0f, p.sizeX[i]) << i;
             }},
            {"a pausing ring buffer of 2",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.maxNumParticles = 2;
                 s.GetReadOnlyState().ringBufferMode = int32_t(ParticleRingBufferMode::PauseUntilReplaced);
             },
             none, [](const ParticleSystem& s) { EXPECT_EQ(2u, s.GetParticleCount()); }},
            {"stopped",
             [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); },
             [](ParticleSystem& s)
             {
                 s.Stop();
                 s.Clear();
                 Frame();
             },
             [](const ParticleSystem& s)
             {
                 EXPECT_LE(s.GetState().boundsMin.x, 10.0f);
                 EXPECT_GE(s.GetState().boundsMax.x, 10.0f);
             }},
            // What the params leave unset takes the settings' start values as a script's
            // defaults: no rotation direction, and the emitter's heading as it is scaled.
            {"every start rotation reversed",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.startRotation.Reset(MinMaxCurveMode::Constant, 0.3f);
                 s.GetModules().initial.randomizeRotationDirection = 1.0f;
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(0.3f, p.rotationZ[i]) << i;
             }},
            {"a scaled emitter in world space",
             [](ParticleSystem& s)
             {
                 s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                 s.GetModules().shape.SetEnabled(false);
                 s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                 s.GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(2, 2, 2));
             },
             none,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 for (size_t i = 0; i < p.array_size(); ++i)
                     EXPECT_EQ(Vector3f(0, 0, 2), Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i])) << i;
             }},
            {"in slots a trailed particle with custom data left",
             [](ParticleSystem& s)
             {
                 s.GetModules().trail.SetEnabled(true);
                 s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                 CustomDataModule& custom = s.GetModules().customData;
                 custom.SetEnabled(true);
                 custom.mode[0] = CustomDataMode::Vector;
                 custom.vectors[0][0].Reset(MinMaxCurveMode::Constant, 7.0f);
             },
             [emitAtTen](ParticleSystem& s)
             {
                 emitAtTen(s, 3);
                 Frame();
                 Frame();
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_TRUE(p.usesTrails && p.usesCustomData1);
                 ASSERT_GT(p.trails.count[0], 0u);
                 ASSERT_EQ(7.0f, p.customData1[0][0]);
                 s.Clear();
             },
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 for (size_t i = 0; i < p.array_size(); ++i)
                 {
                     EXPECT_EQ(0u, p.trails.count[i]) << i;
                     EXPECT_EQ(0.0f, p.customData1[0][i]) << i;
                 }
             }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Finished" + std::to_string(n++)).c_str(),
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    c.setUp(s);
                                                });
            c.before(*system);
            emitAtTen(*system, 3);
            ASSERT_GT(system->GetParticleCount(), 0u);
            c.check(*system);
        }
    }

    // A script's one particle: it is born with the emitter's velocity in world space as the
    // velocity an inheritance curve scales, sized by the size curves, kept within a ring
    // buffer's limit and held by the bounds of a system that was not playing. Given without
    // life left it is not emitted, yet procedural mode ends and the bounds leave room for
    // its size.
    TEST_F(ParticleSystemFixture, AScriptsOneParticleStartsAsTheSystemsOwnDo)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            std::function<void(ParticleSystem&)> before;
            float remainingLifetime;
            int emissions;
            std::function<void(const ParticleSystem&)> check;
        };
        const auto inheriting = [](ParticleSystemSimulationSpace space)
        {
            return [space](ParticleSystem& s)
            {
                s.GetReadOnlyState().moveWithTransform = int32_t(space);
                InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                inherit.SetEnabled(true);
                inherit.mode = InheritVelocityMode::BirthVelocity;
                inherit.curve.Reset(MinMaxCurveMode::Curve, 1.0f);
            };
        };
        const auto moving = [](ParticleSystem& s)
        {
            Frame();
            s.GetState().emitterVelocity = Vector3f(0, 3, 0);
        };
        const auto none = [](ParticleSystem&) {};
        const auto bornWith = [](Vector3f velocity)
        {
            return [velocity](const ParticleSystem& s)
            {
                const ParticleSystemParticles& p = s.GetParticles();
                ASSERT_EQ(1u, p.array_size());
                ASSERT_TRUE(p.usesEmitterVelocityAtBirth);
                EXPECT_EQ(velocity, Vector3f(p.emitterVelocityAtBirth[0][0], p.emitterVelocityAtBirth[1][0],
                                             p.emitterVelocityAtBirth[2][0]));
            };
        };
        const Case cases[] = {
            {"in world space", inheriting(ParticleSystemSimulationSpace::World), moving, 5.0f, 1,
             bornWith(Vector3f(0, 3, 0))},
            {"in local space", inheriting(ParticleSystemSimulationSpace::Local), moving, 5.0f, 1,
             bornWith(Vector3f(0, 0, 0))},
            {"sized by a curve",
             [](ParticleSystem& s)
             {
                 SizeModule& size = s.GetModules().size;
                 size.SetEnabled(true);
                 size.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             none, 5.0f, 1,
             [](const ParticleSystem& s)
             {
                 const ParticleSystemParticles& p = s.GetParticles();
                 ASSERT_EQ(1u, p.array_size());
                 EXPECT_EQ(3.0f, p.sizeX[0]);
             }},
            {"two into a pausing ring buffer of 1",
             [](ParticleSystem& s)
             {
                 s.GetModules().initial.maxNumParticles = 1;
                 s.GetReadOnlyState().ringBufferMode = int32_t(ParticleRingBufferMode::PauseUntilReplaced);
             },
             none, 5.0f, 2, [](const ParticleSystem& s) { EXPECT_EQ(1u, s.GetParticleCount()); }},
            {"stopped",
             [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); },
             [](ParticleSystem& s)
             {
                 s.Stop();
                 s.Clear();
                 Frame();
             },
             5.0f, 1,
             [](const ParticleSystem& s)
             {
                 EXPECT_LE(s.GetState().boundsMin.x, 10.0f);
                 EXPECT_GE(s.GetState().boundsMax.x, 10.0f);
             }},
            {"without life left", none, [](ParticleSystem& s) { s.GetState().proceduralBroken = false; }, 0.0f, 1,
             [](const ParticleSystem& s)
             {
                 EXPECT_EQ(0u, s.GetParticleCount());
                 EXPECT_TRUE(s.GetState().proceduralBroken);
                 EXPECT_EQ(8.0f, s.GetState().maxExternalSize);
             }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Given" + std::to_string(n++)).c_str(),
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    c.setUp(s);
                                                });
            c.before(*system);
            ScriptingParticle particle = {};
            particle.position = Vector3f(10, 0, 0);
            particle.startSize = Vector3f(6, 7, 8);
            particle.startLifetime = 5.0f;
            particle.remainingLifetime = c.remainingLifetime;
            for (int k = 0; k < c.emissions; ++k)
                system->EmitParticleExternal(particle);
            c.check(*system);
        }
    }

    // Emit gives the particles its system's own start, born now where the emitter is now; the
    // system's rate keeps its remainder, its transform stays that of its last update (the next
    // takes the new one), and a ring buffer keeps its limit, firing the death sub-emitters of
    // the particles a pausing one overwrites.
    TEST_F(ParticleSystemFixture, EmitLeavesTheSystemsRateTransformAndLimitTheirOwn)
    {
        // A rate of 15 a second emits one particle every other frame: emitting one more each
        // frame leaves its count as it is.
        const auto rated = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 15);
        };
        ParticleSystem* alone = MakeSystem("RatedAlone", rated);
        ParticleSystem* given = MakeSystem("RatedGiven", rated);
        for (int frame = 0; frame < 10; ++frame)
        {
            Frame();
            given->Emit(1);
        }
        ASSERT_GT(alone->GetParticleCount(), 0u);
        EXPECT_EQ(alone->GetParticleCount() + 10, given->GetParticleCount());

        // Moved since its last update.
        ParticleSystem* moved = MakeSystem("MovedEmitter",
                                           [](ParticleSystem& s)
                                           {
                                               NoBursts(s);
                                               Rate(s, 0);
                                               s.GetModules().shape.SetEnabled(false);
                                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               s.GetReadOnlyState().moveWithTransform =
                                                   int32_t(ParticleSystemSimulationSpace::World);
                                           });
        // Both forms of scripted emission, with a count and with parameters, alike.
        const std::function<void(ParticleSystem&)> emitters[] = {
            [](ParticleSystem& s) { s.Emit(1); },
            [](ParticleSystem& s) { s.EmitParticlesExternal(ScriptingEmitParams{}, 1); },
        };
        for (const auto& emit : emitters)
        {
            Transform& placed = moved->GetGameObject().GetComponent<Transform>();
            placed.SetPosition(Vector3f(0, 0, 0));
            moved->Clear();
            Frame();
            placed.SetPosition(Vector3f(5, 0, 0));
            emit(*moved);
            ASSERT_EQ(1u, moved->GetParticleCount());
            EXPECT_EQ(5.0f, moved->GetParticles().positionX[0]);
            EXPECT_EQ(0.0f, moved->GetState().simulationMatrix.GetPosition().x);
            EXPECT_EQ(0.0f, moved->GetState().emitterWorldMatrix.GetPosition().x);
            EXPECT_EQ(0.0f, moved->GetState().particleToWorld.GetPosition().x);
            Frame();
            EXPECT_EQ(5.0f, moved->GetState().simulationMatrix.GetPosition().x);
            EXPECT_EQ(5.0f, moved->GetParticles().positionX[0]);
        }

        struct Case
        {
            const char* name;
            ParticleRingBufferMode ring;
            size_t count;
            size_t deaths;
        };
        const Case cases[] = {
            {"no ring buffer", ParticleRingBufferMode::Disabled, 2, 0},
            {"pausing", ParticleRingBufferMode::PauseUntilReplaced, 2, 2},
            // The replaced particles sit past the limit, where they age and die.
            {"looping", ParticleRingBufferMode::LoopUntilReplaced, 4, 0},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* sub = MakeSystem(("Overwritten" + tag).c_str(),
                                             [](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 Rate(s, 0);
                                                 Burst(s, 0.0f, 1);
                                                 s.GetReadOnlyState().looping = false;
                                             });
            ParticleSystem* ringed = MakeSystem(("Ringed" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    s.GetModules().initial.maxNumParticles = 2;
                                                    s.GetReadOnlyState().ringBufferMode = int32_t(c.ring);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            sub->Clear();
            ringed->Emit(1);
            ringed->Emit(3);
            EXPECT_EQ(c.count, ringed->GetParticleCount());
            EXPECT_EQ(c.deaths, sub->GetParticleCount());
        }
    }

    // Scripted emission adds exactly the asked particles, also to a stopped system, and
    // a count of 0 or less adds none.
    // Script emission sets the arrays up as an update does, the renderer's included: particles
    // a script emits into a system drawn as meshes have their rotation axis from birth, the
    // (0, 0, 1) a new particle takes, and keep it; switched on only at the next update, the
    // axis arrays would give them the (0, 1, 0) of particles that were there before.
    TEST_F(ParticleSystemFixture, ScriptEmissionIntoAMeshRendererGivesTheParticlesTheirAxisAtBirth)
    {
        for (const bool withParams : {false, true})
        {
            SCOPED_TRACE(withParams ? "with parameters" : "a count");
            ParticleSystem* system = MakeSystem("MeshScripted",
                                                [](ParticleSystem& s)
                                                {
                                                    HoldStill(s, 5.0f);
                                                    s.GetReadOnlyState().playOnAwake = false;
                                                });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            renderer->GetWritableSettings().renderMode = ParticleRenderMode::Mesh;
            if (withParams)
                system->EmitParticlesExternal(ScriptingEmitParams{}, 2);
            else
                system->Emit(2);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(2u, p.array_size());
            ASSERT_TRUE(p.usesAxisOfRotation);
            Frame();
            for (size_t i = 0; i < 2; ++i)
            {
                EXPECT_EQ(Vector3f(p.axisOfRotationX[i], p.axisOfRotationY[i], p.axisOfRotationZ[i]), Vector3f(0, 0, 1))
                    << i;
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    TEST_F(ParticleSystemFixture, EmitAddsTheAskedParticles)
    {
        ParticleSystem* system = MakeSystem("Scripted",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().playOnAwake = false;
                                            });
        system->Emit(0);
        system->Emit(-3);
        EXPECT_EQ(0u, system->GetParticleCount());
        system->Emit(5);
        EXPECT_EQ(5u, system->GetParticleCount());
        Frame();
        system->Emit(3);
        EXPECT_EQ(8u, system->GetParticleCount());
        EXPECT_GE(system->GetActiveIndex(), 0);
    }

    // A system at simulation speed 0 still takes what a script emits, where the shape puts it:
    // placing a particle back along the emitter's path divides the span by the speed, and a
    // span of 0 at speed 0 would put every particle at a position that is not a number.
    TEST_F(ParticleSystemFixture, AScriptsEmissionAtSpeedZeroPlacesItsParticles)
    {
        ParticleSystem* system = MakeSystem("Frozen",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().simulationSpeed = 0.0f;
                                                s.GetReadOnlyState().moveWithTransform =
                                                    int32_t(ParticleSystemSimulationSpace::World);
                                            });
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(2, 0, 0));
        Frame();
        system->GetState().emitterVelocity = Vector3f(0, 3, 0);
        system->Emit(4);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(4u, p.array_size());
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(p.positionX[i]) && std::isfinite(p.positionY[i]) && std::isfinite(p.positionZ[i]))
                << i;
            EXPECT_LT(Magnitude(Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]) - Vector3f(2, 0, 0)), 1.5f)
                << i;
        }
    }

    // Script emission readies a system that does not pass the playing test (stopped, paused
    // by Simulate, or culled past its particles' lives): it plays with its own emission
    // stopped, its previous position taken again, and a restart due reseeds it unless it is
    // a sub-emitter this frame. A playing system is left as it is; an inactive one takes
    // nothing. Every system given particles updates them from then on.
    TEST_F(ParticleSystemFixture, ScriptEmissionPlaysASystemThatIsNotPlaying)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> bring;
            size_t count;
            bool emissionStopped;
            bool reseeded;
        };
        const auto stopped = [](ParticleSystem& s)
        {
            s.Stop();
            s.Clear();
            Frame();
        };
        const Case cases[] = {
            {"stopped, a restart due", stopped, 2, true, true},
            {"paused by Simulate", [](ParticleSystem& s) { s.Simulate(0.5f, kParticleSimulateRestart); }, 2, true,
             false},
            {"playing", [](ParticleSystem&) { Frame(); }, 2, false, false},
            {"stopped, a sub-emitter this frame",
             [&](ParticleSystem& s)
             {
                 stopped(s);
                 s.GetState().isSubEmitter = true;
             },
             2, true, false},
            {"culled past its particles' lives",
             [](ParticleSystem& s)
             {
                 Frame();
                 s.GetReadOnlyState().looping = false;
                 s.GetState().culled = true;
                 s.GetState().culledTime = -1000.0;
             },
             2, true, false},
            {"on an inactive game object", [](ParticleSystem& s) { s.GetGameObject().SetActive(false); }, 0, false,
             false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(("Target" + std::to_string(n++)).c_str(),
                           [](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           });
            system->GetReadOnlyState().autoRandomSeed = true;
            c.bring(*system);
            const bool wasPlaying = system->IsPlaying();
            const uint32_t seed = system->GetReadOnlyState().randomSeed;
            system->GetState().resetPreviousPosition = false;
            system->Emit(2);
            ASSERT_EQ(system->GetParticleCount(), c.count);
            EXPECT_EQ(system->GetReadOnlyState().randomSeed != seed, c.reseeded);
            if (c.count == 0)
            {
                EXPECT_EQ(system->IsPlaying(), wasPlaying);
                continue;
            }
            EXPECT_TRUE(system->IsPlaying());
            EXPECT_EQ(system->GetState().emissionStopped, c.emissionStopped);
            EXPECT_EQ(system->GetState().resetPreviousPosition, c.emissionStopped);
            EXPECT_GE(system->GetActiveIndex(), 0);
            system->GetState().isSubEmitter = false;
            system->GetState().culled = false;
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(p.array_size(), c.count);
            for (size_t i = 0; i < p.array_size(); ++i)
                EXPECT_GT(p.agePercent[i], 0.0f) << i;
        }
    }

    // Script emission into a stopped system that moved since its last update starts its
    // travel afresh: the first update reports no emitter velocity.
    TEST_F(ParticleSystemFixture, EmissionIntoAStoppedSystemStartsWithoutEmitterVelocity)
    {
        ParticleSystem* system = MakeSystem("Resumed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                s.GetReadOnlyState().moveWithTransform =
                                                    int32_t(ParticleSystemSimulationSpace::World);
                                            });
        Frame();
        system->Stop();
        system->Clear();
        Frame();
        ASSERT_LT(system->GetActiveIndex(), 0);
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(100, 0, 0));
        system->Emit(1);
        Frame();
        const Vector3f v = system->GetState().emitterVelocity;
        EXPECT_EQ(Vector3f(0, 0, 0), v) << v.x << ", " << v.y << ", " << v.z;
        system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(101, 0, 0));
        Frame();
        EXPECT_NEAR(system->GetState().emitterVelocity.x, 30.0f, 1e-3f);
    }
} // namespace particle_system_tests
