// The modules acting on the particles of a playing system: gravity, size, rotation and colour,
// lights, inherited velocity, the three-axis arrays, trail colour, velocity, force and limit,
// noise, mesh axes, and the wind zones and force fields the external forces gather.

#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Modules/ParticleSystem/WindZone.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Lighting/LightingClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace particle_system_tests
{
    std::vector<std::string>& GravityWarnings()
    {
        static std::vector<std::string> warnings;
        return warnings;
    }

    void CaptureGravityWarnings(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeWarning && std::string(entry.message).find("gravityModifier") != std::string::npos)
            GravityWarnings().push_back(entry.message);
    }

    // Gravity accelerates the particles of a world-space system by the physics settings'
    // gravity (9.81 m/s^2 downwards without physics) times the modifier. A modifier whose
    // scalar is 0 gives no gravity at all, whatever its mode: two constants of 0 and 2 give
    // none either. Without physics the default gravity is said once per process, however many
    // systems use it.
    TEST_F(ParticleSystemFixture, GravityTimesTheModifierAcceleratesTheParticles)
    {
        struct SettingsGravity : NullPhysicsService
        {
            void Gravity3D(float gravity[3]) override
            {
                gravity[0] = 2.0f;
                gravity[1] = -4.0f;
                gravity[2] = 0.0f;
            }
        };
        struct Case
        {
            const char* name;
            PhysicsService* physics; // none: the engine's own
            Vector3f gravity;
            float minScalar; // the modifier is the constant 0.5 when this is NaN
            size_t warnings;
        };
        SettingsGravity settings;
        const float constant = std::numeric_limits<float>::quiet_NaN();
        const Case cases[] = {{"no physics", nullptr, Vector3f(0.0f, -9.81f * 0.5f, 0.0f), constant, 1},
                              {"the settings' gravity", &settings, Vector3f(2.0f, -4.0f, 0.0f) * 0.5f, constant, 0},
                              {"two constants of 2 and 0", &settings, Vector3f(0.0f, 0.0f, 0.0f), 2.0f, 0},
                              {"two constants of 2 and 0, no physics", nullptr, Vector3f(0.0f, 0.0f, 0.0f), 2.0f, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::optional<ScopedService<PhysicsService>> installed;
            if (c.physics != nullptr)
                installed.emplace(c.physics);
            InitialModule::ForgetStrippedPhysicsWarning();
            GravityWarnings().clear();
            ScopedLogCallback capture(&CaptureGravityWarnings);
            std::vector<ParticleSystem*> systems;
            for (const char* name : {"Falling", "Falling too"})
                systems.push_back(MakeSystem(name,
                                             [&](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 Rate(s, 0);
                                                 Burst(s, 0.0f, 4);
                                                 s.GetReadOnlyState().moveWithTransform =
                                                     int32_t(ParticleSystemSimulationSpace::World);
                                                 MinMaxCurve& modifier = s.GetModules().initial.gravityModifier;
                                                 s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant,
                                                                                         0.0f);
                                                 if (c.minScalar == c.minScalar)
                                                 {
                                                     modifier.Reset(MinMaxCurveMode::TwoConstants, c.minScalar);
                                                     modifier.SetScalar(0.0f);
                                                 }
                                                 else
                                                     modifier.Reset(MinMaxCurveMode::Constant, 0.5f);
                                             }));
            for (int i = 0; i < 30; ++i)
                Frame();
            for (ParticleSystem* system : systems)
            {
                ASSERT_EQ(4u, system->GetParticleCount());
                // The maximum particle step (0.03 s) cuts each frame in two; the burst is born at
                // the end of the first half, so gravity acts on it for 59 of the 60 halves.
                for (size_t i = 0; i < 4; ++i)
                {
                    EXPECT_NEAR(c.gravity.x * (59.0f / 60.0f), system->GetParticles().velocityX[i], 1e-4f);
                    EXPECT_NEAR(c.gravity.y * (59.0f / 60.0f), system->GetParticles().velocityY[i], 1e-4f);
                }
                GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
            }
            EXPECT_EQ(c.warnings, GravityWarnings().size());
            if (c.warnings != 0 && !GravityWarnings().empty())
            {
                EXPECT_EQ(GravityWarnings()[0],
                          "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                          "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix "
                          "this.");
            }
        }
    }

    // The modules act on the particles of a playing system: sizes follow the size curve at
    // each age, angular velocity comes from the rotation curve afresh every step, and the
    // drawn colours go through the colour modules while the stored colours stay.
    TEST_F(ParticleSystemFixture, EnabledModulesChangeSizeRotationAndDrawnColour)
    {
        ParticleSystem* system =
            MakeSystem("Modules",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                           s.GetModules().initial.startRotation.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 3.0f);
                           ParticleModuleSet& m = s.GetModules();
                           m.size.enabled = true; // the ramp of MinMaxCurve::Reset: factor = age
                           m.rotation.enabled = true;
                           m.rotation.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
                           m.color.enabled = true;
                           m.color.gradient.SetMode(MinMaxGradientMode::Color);
                           m.color.gradient.maxColor = ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f);
                       });
        for (int i = 0; i < 15; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(4u, p.array_size());
        ASSERT_TRUE(p.usesCurrentSize && p.usesAngularVelocity);
        std::vector<uint32_t> colors(p.array_size());
        system->ComputeRenderColors(colors.data(), colors.size(), false);
        std::vector<uint32_t> linear(p.array_size());
        system->ComputeRenderColors(linear.data(), linear.size(), true);
        for (size_t i = 0; i < 4; ++i)
        {
            const float age = p.agePercent[i] * 0.01f;
            EXPECT_GT(age, 0.2f);
            EXPECT_NEAR(p.sizeX[i], 3.0f * system->GetModules().size.curve.Evaluate(age, 0.0f), 1e-4f);
            EXPECT_NEAR(std::fabs(p.angularVelocityZ[i]), 2.0f, 1e-6f);
            EXPECT_NEAR(std::fabs(p.rotationZ[i]), 2.0f * age * 2.0f, 1e-3f);
            EXPECT_EQ(p.color[i], 0xFFFFFFFFu);
            EXPECT_EQ(colors[i], 0xFF00FF80u);
            // In linear space 128 is ((128 / 255 + 0.055) / 1.055)^2.4 * 255 = 55; alpha stays.
            EXPECT_EQ(linear[i], 0xFF00FF37u);
        }
    }

    // A light scaled by its particle's size takes the size the particle has after the same
    // step, also in the last of a frame's several steps (0.1 s in steps of at most 0.03 s).
    TEST_F(ParticleSystemFixture, ParticleLightsScaleByTheSizeOfTheirStep)
    {
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        Light* light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        light->SetRange(10.0f);
        struct Case
        {
            const char* name;
            bool range;
        };
        for (const Case& c : {Case{"range by size", true}, Case{"fixed range", false}})
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem("Lit",
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    m.size.enabled = true; // factor = age
                                                    m.lights.enabled = true;
                                                    m.lights.ratio = 1.0f;
                                                    m.lights.light = light;
                                                    m.lights.range = c.range;
                                                });
            for (int i = 0; i < 3; ++i)
                Frame(0.1f);
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            ASSERT_TRUE(p.usesCurrentSize);
            EXPECT_GT(p.agePercent[0], 20.0f);
            const std::vector<SharedLightData*>& lights = system->GetModules().lights.GetActiveLights();
            ASSERT_EQ(1u, lights.size());
            EXPECT_NEAR(lights[0]->m_Range, c.range ? 10.0f * p.sizeX[0] : 10.0f, 1e-4f);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // A lit system that a Clear empties, stopped or still emitting (a paused one gets no update
    // to take them off), or whose last particle dies after a stop, shows no light of the
    // particles gone: its records wait in the pool for the same template. A Clear leaves the bounds of no particles at
    // the emitter, not those of the particles it removed.
    TEST_F(ParticleSystemFixture, AStoppingOrClearedSystemPoolsItsLightsAndAClearItsBounds)
    {
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        Light* light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> end;
            bool cleared; // the bounds are checked
        };
        const Case cases[] = {
            {"stopped, then cleared",
             [](ParticleSystem& s)
             {
                 s.Stop();
                 s.Clear();
             },
             true},
            {"cleared while emitting", [](ParticleSystem& s) { s.Clear(); }, true},
            {"stopped, its last particle dead",
             [](ParticleSystem& s)
             {
                 s.Stop();
                 for (int i = 0; i < 40 && s.GetActiveIndex() >= 0; ++i)
                     Frame(0.1f);
             },
             false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("Lit" + std::to_string(n++)).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    s.GetReadOnlyState().moveWithTransform =
                                                        int32_t(ParticleSystemSimulationSpace::World);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.lights.enabled = true;
                                                    m.lights.ratio = 1.0f;
                                                    m.lights.light = light;
                                                });
            system->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
            for (int i = 0; i < 3; ++i)
                Frame(0.1f);
            const LightsModule& lights = system->GetModules().lights;
            ASSERT_EQ(1u, lights.GetActiveLights().size());
            Vector3f centre, extents;
            system->GetBoundsCenterExtents(centre, extents);
            ASSERT_GT(std::fabs(centre.z), 0.5f) << "the particle flew off";
            c.end(*system);
            EXPECT_TRUE(lights.GetActiveLights().empty()) << "no camera pass sees a light of a particle gone";
            EXPECT_EQ(lights.GetPooledLights().size(), 1u);
            EXPECT_NE(lights.GetTemplateLightData(), nullptr);
            if (c.cleared)
            {
                system->GetBoundsCenterExtents(centre, extents);
                EXPECT_NEAR(centre.x, 3.0f, 1e-4f);
                EXPECT_NEAR(centre.z, 0.0f, 1e-4f);
                EXPECT_LT(extents.x + extents.y + extents.z, 1e-3f);
            }
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // The particles keep their emitter's velocity at birth only when the inheritance at birth
    // follows a curve over their lifetime; a constant one is added to their velocity once.
    TEST_F(ParticleSystemFixture, TheBirthVelocityIsKeptOnlyForAnInheritanceOverLifetime)
    {
        struct Case
        {
            const char* name;
            bool enabled;
            InheritVelocityMode mode;
            MinMaxCurveMode curve;
            bool kept;
        };
        const Case cases[] = {
            {"at birth, a curve", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Curve, true},
            {"at birth, two curves", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::TwoCurves, true},
            {"at birth, a constant", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant, false},
            {"at birth, two constants", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::TwoConstants, false},
            {"the current velocity, a curve", true, InheritVelocityMode::CurrentVelocity, MinMaxCurveMode::Curve,
             false},
            {"the module off", false, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Curve, false},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(("inheriting" + std::to_string(n++)).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 60);
                                                    InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                                                    inherit.SetEnabled(c.enabled);
                                                    inherit.mode = c.mode;
                                                    inherit.curve.Reset(c.curve, 0.5f);
                                                });
            Frame();
            ASSERT_GT(system->GetParticleCount(), 0u);
            EXPECT_EQ(c.kept, system->GetParticles().usesEmitterVelocityAtBirth);
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }

    // The settings that give particles three axes of size or rotation switch those arrays on at
    // the next update, and when no setting asks any more they go back off, unless a script
    // gave particles three axes since the last restart.
    TEST_F(ParticleSystemFixture, ThreeAxisSettingsSwitchTheParticlesArraysOnAndOff)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleModuleSet&, bool)> set;
            bool size3D, rotation3D;
        };
        const Case cases[] = {
            {"start size on three axes", [](ParticleModuleSet& m, bool on) { m.initial.size3D = on; }, true, false},
            {"start rotation on three axes", [](ParticleModuleSet& m, bool on) { m.initial.rotation3D = on; }, false,
             true},
            {"shape aligned to the direction",
             [](ParticleModuleSet& m, bool on)
             {
                 m.shape.SetEnabled(true);
                 m.shape.alignToDirection = on;
             },
             false, true},
            {"size over lifetime per axis",
             [](ParticleModuleSet& m, bool on)
             {
                 m.size.enabled = true;
                 m.size.separateAxes = on;
             },
             true, false},
            {"size by speed per axis",
             [](ParticleModuleSet& m, bool on)
             {
                 m.sizeBySpeed.enabled = true;
                 m.sizeBySpeed.separateAxes = on;
             },
             true, false},
            {"rotation over lifetime per axis",
             [](ParticleModuleSet& m, bool on)
             {
                 m.rotation.enabled = true;
                 m.rotation.separateAxes = on;
             },
             false, true},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 60);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    initial.startSizeY.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                    initial.startRotationX.Reset(MinMaxCurveMode::Constant, 0.5f);
                                                    c.set(s.GetModules(), true);
                                                });
            Frame();
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_GT(p.array_size(), 0u) << c.name;
            EXPECT_EQ(c.size3D, p.uses3DSize) << c.name;
            EXPECT_EQ(c.rotation3D, p.uses3DRotation) << c.name;
            if (c.size3D && system->GetModules().initial.size3D)
                EXPECT_EQ(3.0f, p.startSizeZ[0]) << c.name << ": the start size of each axis";
            else if (c.size3D)
            {
                EXPECT_EQ(p.startSizeX[0], p.startSizeZ[0]) << c.name << ": one start size on all axes";
            }
            if (c.rotation3D && system->GetModules().initial.rotation3D)
            {
                EXPECT_EQ(0.5f, p.rotationX[0]) << c.name;
            }

            c.set(system->GetModules(), false);
            Frame();
            EXPECT_FALSE(p.uses3DSize) << c.name << ": nothing asks for three sizes now";
            EXPECT_FALSE(p.uses3DRotation) << c.name << ": nothing asks for three rotations now";
        }

        // The arrays follow the settings in an update too short to step as well: a system at
        // speed 0 whose three-axis size is switched off gives the flag back at once.
        ParticleSystem* frozen = MakeSystem("frozen",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 60);
                                                s.GetModules().initial.size3D = true;
                                            });
        Frame();
        ASSERT_TRUE(frozen->GetParticles().uses3DSize);
        frozen->GetReadOnlyState().simulationSpeed = 0.0f;
        frozen->GetModules().initial.size3D = false;
        Frame();
        EXPECT_FALSE(frozen->GetParticles().uses3DSize);

        // A script's three-axis particle keeps the arrays, whatever the settings, until the
        // system restarts.
        ParticleSystem* scripted = MakeSystem("scripted", [](ParticleSystem& s) { NoBursts(s); });
        ScriptingEmitParams params{};
        params.particle.startSize = Vector3f(1, 2, 3);
        params.particle.rotation = Vector3f(0.25f, 0.5f, 0.75f);
        params.particle.flags = kScriptingParticle3DSize | kScriptingParticle3DRotation;
        params.particle.startLifetime = params.particle.remainingLifetime = 5.0f;
        params.startSizeSet = params.rotationSet = params.startLifetimeSet = true;
        scripted->EmitParticlesExternal(params, 1);
        Frame();
        const ParticleSystemParticles& p = scripted->GetParticles();
        ASSERT_EQ(1u, p.array_size());
        EXPECT_TRUE(p.uses3DSize && p.uses3DRotation);
        EXPECT_EQ(3.0f, p.startSizeZ[0]);
        EXPECT_EQ(0.25f, p.rotationX[0]);
        scripted->Stop();
        scripted->Clear();
        scripted->Play(true);
        Frame();
        EXPECT_FALSE(p.uses3DSize || p.uses3DRotation) << "a restart lets the settings decide again";

        // One scripted particle with three-axis size switches the arrays on as well.
        ScriptingParticle one{};
        one.startSize = Vector3f(1, 2, 3);
        one.flags = kScriptingParticle3DSize;
        one.startLifetime = one.remainingLifetime = 5.0f;
        scripted->EmitParticleExternal(one);
        ASSERT_EQ(1u, p.array_size());
        EXPECT_TRUE(p.uses3DSize);
        EXPECT_EQ(2.0f, p.startSizeY[0]);
    }

    // Per-particle trails switch their arrays on; a trail module switched off (or set to
    // ribbons) gives the flag back at the next update, and switched on again the particles
    // start new trails from nothing.
    TEST_F(ParticleSystemFixture, TrailsOffGiveTheirFlagBackAndStartAgainEmpty)
    {
        ParticleSystem* system = MakeSystem("trails",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 20);
                                                s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5);
                                                s.GetModules().trail.SetEnabled(true);
                                                s.GetModules().trail.mode = TrailMode::PerParticle;
                                            });
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.05f);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_GT(p.array_size(), 0u);
        ASSERT_TRUE(p.usesTrails);
        ASSERT_GT(p.trails.count[0], 0u);
        TrailModule& trail = system->GetModules().trail;
        trail.mode = TrailMode::Ribbon;
        Frame(0.05f);
        EXPECT_FALSE(p.usesTrails) << "ribbons keep no points per particle";
        trail.mode = TrailMode::PerParticle;
        trail.SetEnabled(false);
        Frame(0.05f);
        EXPECT_FALSE(p.usesTrails) << "a trail module switched off";
        trail.SetEnabled(true);
        Frame(0.05f);
        ASSERT_TRUE(p.usesTrails);
        for (size_t i = 0; i < p.array_size(); ++i)
            EXPECT_LE(p.trails.count[i], 2u) << "particle " << i << " starts its trail again";
    }

    // A trail takes its new point where the particle ends the step, after its collisions: a
    // particle that falls through a floor plane within a step and bounces back above it leaves
    // every point of its trail above the floor, none where it would have been inside it.
    TEST_F(ParticleSystemFixture, ABouncingParticlesTrailTakesItsPointAfterTheBounce)
    {
        Transform* floor = Make("TrailFloor");
        // Between two step ends (every 0.25 units): the step that crosses it ends 0.1 below.
        const float floorY = -0.9f;
        floor->SetPosition(Vector3f(0.0f, floorY, 0.0f));
        ParticleSystem* system = MakeSystem("TrailBounce",
                                            [&](ParticleSystem& s)
                                            {
                                                HoldStill(s, 10.0f);
                                                Burst(s, 0.0f, 1);
                                                ParticleModuleSet& m = s.GetModules();
                                                m.initial.startSize.Reset(MinMaxCurveMode::Constant, 0.001f);
                                                m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 10.0f);
                                                m.trail.SetEnabled(true);
                                                m.trail.mode = TrailMode::PerParticle;
                                                m.trail.minVertexDistance = 0.0f;
                                                m.collision.enabled = true;
                                                m.collision.planes[0] = floor;
                                            });
        // The emitter's z turned to -y: the particle falls at 10 units a second.
        system->GetGameObject().GetComponent<Transform>().SetRotation(
            AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        for (int frame = 0; frame < 8; ++frame)
            Frame(0.025f);
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(1u, p.array_size());
        ASSERT_GT(p.velocityY[0], 0.0f) << "the particle has bounced";
        ASSERT_GT(p.trails.count[0], 2u);
        for (uint64_t k = 0; k < p.trails.count[0]; ++k)
            EXPECT_GE(p.trails.At(0, k).y, floorY - 1e-4f) << "point " << k;
        EXPECT_NEAR(p.trails.Newest(0).y, p.positionY[0], 1e-5f);
        GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        GameObjectUtility::DestroyObjectHighLevel(floor->GetGameObjectPtr());
    }

    // Trails that take their particle's colour take the colour the particle is drawn with: in
    // a linear colour space converted as the particle's is, even without a colour module.
    TEST_F(ParticleSystemFixture, TrailsTakeTheirParticlesDrawnColourInLinearSpaceToo)
    {
        ParticleSystem* system = MakeSystem("Trailed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                Burst(s, 0.0f, 2);
                                                ParticleModuleSet& m = s.GetModules();
                                                m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                m.initial.startColor.SetMode(MinMaxGradientMode::Color);
                                                m.initial.startColor.maxColor = ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f);
                                                m.trail.enabled = true;
                                                m.trail.minVertexDistance = 0.01f;
                                            });
        for (int i = 0; i < 10; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(2u, p.array_size());
        ASSERT_EQ(0xFF00FF80u, p.color[0]);
        std::vector<uint32_t> drawn;
        // In sRGB space and without colour modules the trail reads the stored colours.
        EXPECT_FALSE(system->ComputeTrailParticleColors(drawn, false));
        EXPECT_TRUE(drawn.empty());
        ASSERT_TRUE(system->ComputeTrailParticleColors(drawn, true));
        ASSERT_EQ(2u, drawn.size());
        ParticleTrailCollectParams collect;
        collect.simulatesInWorld = true;
        collect.drawnColors = drawn.data();
        ParticleTrailJobData trails;
        CollectParticleTrails(system->GetModules().trail, p, collect, trails);
        ASSERT_FALSE(trails.points.empty());
        // 128 is 55 in linear space, as the particle itself is drawn.
        for (const ParticleTrailPoint& point : trails.points)
            EXPECT_EQ(0xFF00FF37u, point.color);
        system->GetModules().trail.inheritParticleColor = false;
        EXPECT_FALSE(system->ComputeTrailParticleColors(drawn, true));
    }

    // A trail takes its particle's colour one particle at a time, as its lights and its
    // sub-emitters do, not from the bulk colour pass: the two round 1 x 128 apart.
    TEST_F(ParticleSystemFixture, TrailsTakeTheOneParticleColourOfTheColourModules)
    {
        ParticleSystem* system =
            MakeSystem("TrailedBySpeed",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 2);
                           ParticleModuleSet& m = s.GetModules();
                           m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                           m.initial.startColor.SetMode(MinMaxGradientMode::Color);
                           m.initial.startColor.maxColor = ColorRGBAf(1.0f / 255.0f, 1.0f, 1.0f, 1.0f);
                           m.colorBySpeed.enabled = true;
                           m.colorBySpeed.gradient.SetMode(MinMaxGradientMode::Color);
                           m.colorBySpeed.gradient.maxColor = ColorRGBAf(128.0f / 255.0f, 1.0f, 1.0f, 1.0f);
                           m.trail.enabled = true;
                           m.trail.minVertexDistance = 0.01f;
                       });
        for (int i = 0; i < 5; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(2u, p.array_size());
        ASSERT_EQ(0xFFFFFF01u, p.color[0]);
        uint32_t bulk[2];
        system->ComputeRenderColors(bulk, 2, false);
        EXPECT_EQ(0xFFFFFF01u, bulk[0]) << "the drawn particle rounds 1 x 128 to 1";
        std::vector<uint32_t> drawn;
        ASSERT_TRUE(system->ComputeTrailParticleColors(drawn, false));
        ASSERT_EQ(2u, drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            EXPECT_EQ(0xFFFFFF00u, drawn[i]) << "particle " << i;
            EXPECT_EQ(system->DrawnParticleColor(i, p.agePercent[i]), drawn[i]) << "particle " << i;
        }
    }

    // Velocity over lifetime moves the particles through their animated velocity, a speed
    // factor scales the whole movement, and force and limit act on the velocity itself.
    TEST_F(ParticleSystemFixture, VelocityForceAndLimitMoveThePlayingParticles)
    {
        ParticleSystem* system =
            MakeSystem("Moving",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           ParticleModuleSet& m = s.GetModules();
                           m.shape.SetEnabled(false);
                           m.velocity.enabled = true;
                           m.velocity.x.Reset(MinMaxCurveMode::Constant, 1.0f);
                           m.velocity.speedModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
                           m.force.enabled = true;
                           m.force.y.Reset(MinMaxCurveMode::Constant, 3.0f);
                           m.clampVelocity.enabled = true;
                           m.clampVelocity.dampen = 1.0f;
                           m.clampVelocity.separateAxis = true;
                           m.clampVelocity.y.Reset(MinMaxCurveMode::Constant, 0.5f);
                           m.clampVelocity.x.Reset(MinMaxCurveMode::Constant, 100.0f);
                           m.clampVelocity.z.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        for (int i = 0; i < 30; ++i)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_EQ(4u, p.array_size());
        ASSERT_TRUE(p.usesSpeedModifier);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(p.speedModifier[i], 2.0f);
            EXPECT_EQ(p.animatedVelocityX[i], 1.0f);
            // The force would reach 3 a second; the limit holds y at 0.5.
            EXPECT_NEAR(p.velocityY[i], 0.5f, 1e-5f);
            // x moves at 1 × 2 for the particles' age.
            const float age = p.agePercent[i] * 0.01f * 10.0f;
            EXPECT_NEAR(p.positionX[i], 2.0f * age, 1e-3f);
        }
    }

    // A renderer whose vertex streams draw the noise makes the noise module keep each
    // particle's sum and last push from the next update on.
    TEST_F(ParticleSystemFixture, NoiseStreamsOfTheRendererKeepTheNoiseSums)
    {
        ParticleSystem* system = MakeSystem("Streamed",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 50);
                                                s.GetModules().noise.SetEnabled(true);
                                            });
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        using S = ParticleSystemVertexStream;
        const uint8_t streams[] = {uint8_t(S::Position), uint8_t(S::NoiseTotal3), uint8_t(S::NoiseKick3)};
        renderer->SetVertexStreams(streams, 3);
        renderer->GetWritableSettings().useCustomVertexStreams = true;
        for (int frame = 0; frame < 5; ++frame)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_TRUE(p.usesNoiseSum && p.usesNoiseImpulse);
        ASSERT_GT(p.array_size(), 1u);
        float moved = 0.0f;
        for (size_t i = 0; i < p.array_size(); ++i)
            moved += std::fabs(p.noiseSum[0][i]) + std::fabs(p.noiseImpulse[1][i]);
        EXPECT_GT(moved, 0.0f);
    }

    // A shrinking size share asks for no impulse of its own, but where the renderer's streams
    // keep it the size pass scales the drawn sizes by it as a growing share does, without a
    // size module to give the particles current sizes.
    TEST_F(ParticleSystemFixture, AShrinkingNoiseSizeShareActsWhereTheStreamsKeepTheImpulse)
    {
        ParticleSystem* system = MakeSystem("Shrinking",
                                            [](ParticleSystem& s)
                                            {
                                                s.GetReadOnlyState().autoRandomSeed = false;
                                                s.GetReadOnlyState().randomSeed = 17u;
                                                NoBursts(s);
                                                Rate(s, 50);
                                                NoiseModule& noise = s.GetModules().noise;
                                                noise.SetEnabled(true);
                                                noise.strength.Reset(MinMaxCurveMode::Constant, 3.0f);
                                                noise.sizeAmount.Reset(MinMaxCurveMode::Constant, -1.0f);
                                            });
        ASSERT_FALSE(system->GetModules().noise.NeedsNoiseImpulse());
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
        using S = ParticleSystemVertexStream;
        const uint8_t streams[] = {uint8_t(S::Position), uint8_t(S::NoiseKick3)};
        renderer->SetVertexStreams(streams, 2);
        renderer->GetWritableSettings().useCustomVertexStreams = true;
        for (int frame = 0; frame < 6; ++frame)
            Frame();
        const ParticleSystemParticles& p = system->GetParticles();
        ASSERT_TRUE(p.usesNoiseImpulse);
        ASSERT_TRUE(p.usesCurrentSize) << "the size pass has current sizes to write";
        ASSERT_GT(p.array_size(), 4u);
        size_t resized = 0;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            const float factor = std::max(0.0f, -0.5f * p.noiseImpulse[0][i] + 1.0f);
            EXPECT_NEAR(p.sizeX[i], p.startSizeX[i] * factor, 1e-5f) << i;
            resized += p.sizeX[i] != p.startSizeX[i];
        }
        EXPECT_GT(resized, p.array_size() / 2);
    }

    // A mesh renderer keeps each particle's axis of rotation: a script's particle keeps the axis
    // it was given, and the system's own particles turn about an axis across their start
    // direction. Under billboards the axes are kept only once a script gives a particle one.
    TEST_F(ParticleSystemFixture, MeshParticlesKeepTheirAxesOfRotation)
    {
        struct Case
        {
            const char* name;
            ParticleRenderMode mode;
            Vector3f scriptedAxis;
            bool keepsAxes;
        };
        const Case cases[] = {
            {"meshes", ParticleRenderMode::Mesh, Vector3f(1, 0, 0), true},
            {"quads", ParticleRenderMode::Billboard, Vector3f(0, 0, 0), false},
            {"quads with a scripted axis", ParticleRenderMode::Billboard, Vector3f(1, 0, 0), true},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system = MakeSystem(c.name,
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 30);
                                                });
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
                GameObjectUtility::AddComponent(system->GetGameObject(), TypeOf<ParticleSystemRenderer>()));
            renderer->GetWritableSettings().renderMode = c.mode;
            ScriptingParticle particle{};
            particle.axisOfRotation = c.scriptedAxis;
            particle.startSize = Vector3f(1, 1, 1);
            particle.startLifetime = particle.remainingLifetime = 5.0f;
            system->EmitParticleExternal(particle);
            Frame();
            const ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(c.keepsAxes, p.usesAxisOfRotation) << c.name;
            ASSERT_GT(p.array_size(), 1u) << c.name;
            if (!c.keepsAxes)
                continue;
            EXPECT_EQ(1.0f, p.axisOfRotationX[0]) << c.name;
            EXPECT_EQ(0.0f, p.axisOfRotationY[0]) << c.name;
            // The emitted ones turn about an axis across their start direction, from the cone.
            const size_t last = p.array_size() - 1;
            const Vector3f axis(p.axisOfRotationX[last], p.axisOfRotationY[last], p.axisOfRotationZ[last]);
            const Vector3f heading(p.velocityX[last], p.velocityY[last], p.velocityZ[last]);
            EXPECT_EQ(0.0f, axis.z) << c.name;
            EXPECT_NEAR(1.0f, Magnitude(axis), 1e-5f) << c.name;
            EXPECT_NEAR(0.0f, Dot(axis, heading), 1e-4f) << c.name;
        }
    }

    // The noise field is fixed by the system's seed and scrolls with the system's time: two
    // systems of one seed move their particles alike, frame by frame, and apart from a
    // system without noise; the size share scales the drawn sizes by the step's kick.
    TEST_F(ParticleSystemFixture, NoiseMovesTheParticlesAlikeForOneSeed)
    {
        const auto setUp = [](ParticleSystem& s)
        {
            s.GetReadOnlyState().autoRandomSeed = false;
            s.GetReadOnlyState().randomSeed = 31u;
            NoBursts(s);
            Rate(s, 50);
            NoiseModule& noise = s.GetModules().noise;
            noise.SetEnabled(true);
            noise.strength.Reset(MinMaxCurveMode::Constant, 3.0f);
            noise.scrollSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
            noise.octaves = 2;
            noise.sizeAmount.Reset(MinMaxCurveMode::Constant, 0.5f);
        };
        ParticleSystem* a = MakeSystem("noiseA", setUp);
        ParticleSystem* b = MakeSystem("noiseB", setUp);
        ParticleSystem* still = MakeSystem("still",
                                           [&](ParticleSystem& s)
                                           {
                                               setUp(s);
                                               s.GetModules().noise.SetEnabled(false);
                                           });
        for (int frame = 0; frame < 12; ++frame)
        {
            Frame();
            const ParticleSystemParticles& p = a->GetParticles();
            const ParticleSystemParticles& q = b->GetParticles();
            ASSERT_EQ(p.array_size(), q.array_size());
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                ASSERT_EQ(p.positionX[i], q.positionX[i]) << frame;
                ASSERT_EQ(p.positionY[i], q.positionY[i]) << frame;
                ASSERT_EQ(p.positionZ[i], q.positionZ[i]) << frame;
            }
        }
        const ParticleSystemParticles& p = a->GetParticles();
        const ParticleSystemParticles& r = still->GetParticles();
        ASSERT_GT(p.array_size(), 0u);
        ASSERT_EQ(p.array_size(), r.array_size());
        EXPECT_GT(a->GetModules().noise.scrollOffset, 0.0f);
        size_t moved = 0, resized = 0;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            moved += p.positionX[i] != r.positionX[i];
            ASSERT_TRUE(p.usesCurrentSize && p.usesNoiseImpulse);
            const float factor = std::max(0.0f, 0.25f * p.noiseImpulse[0][i] + 1.0f);
            EXPECT_NEAR(p.sizeX[i], p.startSizeX[i] * factor, 1e-5f);
            resized += p.sizeX[i] != p.startSizeX[i];
        }
        EXPECT_GT(moved, p.array_size() / 2);
        EXPECT_GT(resized, p.array_size() / 2);
    }

    // The wind interface as the gathering sees it: the zones it is given, and how often it
    // was asked for them.
    class RecordingWind final : public IWind
    {
      public:
        WindForce ComputeWindForce(const AABB&, double) const override { return WindForce(); }
        Vector3f ComputeWindVector(const AABB&, WindZoneData::Mode) const override { return Vector3f(0, 0, 0); }
        const std::vector<WindZoneData*>& GetWindZones() const override
        {
            ++asked;
            return zones;
        }
        WindZoneData* GetWindZoneData(const GameObject&) const override { return nullptr; }

        std::vector<WindZoneData*> zones;
        mutable int asked = 0;
    };

    // The influence filter chooses wind zones and force fields by layer, by list or both; a
    // field listed twice, or taken by its layer and listed, counts once; null, inactive and
    // disabled fields never count; every gathered field is held until the list goes.
    TEST_F(ParticleSystemFixture, GatheringFollowsTheInfluenceFilter)
    {
        const auto field = [&](const char* name, int layer) -> ParticleSystemForceField*
        {
            Transform* t = Make(name);
            t->GetGameObjectPtr()->SetLayer(layer);
            return static_cast<ParticleSystemForceField*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<ParticleSystemForceField>()));
        };
        ParticleSystemForceField* near = field("near", 0);
        ParticleSystemForceField* far = field("far", 5);
        ParticleSystemForceField* disabled = field("disabled", 0);
        disabled->SetEnabled(false);
        ParticleSystemForceField* inactive = field("inactive", 0);
        inactive->GetGameObjectPtr()->SetActive(false);
        near->EditParameters().shape = ForceFieldShape::Box;
        ASSERT_EQ(ParticleSystemForceFieldManager::GetForceFields().size(), 2u);

        RecordingWind wind;
        WindZoneData calm, gust;
        calm.gameObject = Make("calm")->GetGameObjectPtr();
        gust.gameObject = Make("gust")->GetGameObjectPtr();
        gust.gameObject->SetLayer(3);
        gust.mode = WindZoneData::kSpherical;
        gust.windPulseMagnitude = 0.0f;
        gust.windMain = 4.0f;
        wind.zones = {&calm, &gust};

        struct Case
        {
            const char* name;
            int32_t filter;
            uint32_t mask;
            std::vector<ParticleSystemForceField*> list;
            int winds;
            std::vector<ParticleSystemForceField*> fields;
        };
        const Case cases[] = {
            {"every layer", 0, 0xFFFFFFFFu, {}, 2, {near, far}},
            {"no layer", 0, 0u, {near}, 0, {}},
            {"layer 3 and 5", 0, (1u << 3) | (1u << 5), {}, 1, {far}},
            {"list only", 1, 0xFFFFFFFFu, {far, far, disabled, inactive, nullptr}, 0, {far}},
            {"layer 0 and list", 2, 1u, {near, far, far}, 1, {near, far}},
        };
        for (const Case& c : cases)
        {
            ExternalForcesModule module;
            module.influenceFilter = c.filter;
            module.influenceMask = c.mask;
            for (ParticleSystemForceField* f : c.list)
                module.influenceList.push_back(PPtr<ParticleSystemForceField>(f));
            ExternalForceList list;
            module.GatherForces(&wind, 0.0f, list);
            int winds = 0;
            std::vector<ParticleSystemForceField*> fields;
            for (const ExternalForceEntry& entry : list.entries)
            {
                if (entry.kind == ExternalForceEntry::kWindZone)
                {
                    ++winds;
                    continue;
                }
                for (ParticleSystemForceField* f : {near, far})
                    if (entry.parameters == &f->GetParameters())
                        fields.push_back(f);
                EXPECT_EQ(entry.parameters->referenceCount.load(), 2) << c.name;
            }
            EXPECT_EQ(winds, c.winds) << c.name;
            EXPECT_EQ(fields, c.fields) << c.name;
        }
        EXPECT_EQ(near->GetParameters().referenceCount.load(), 1) << "every list let its blocks go";

        // Listed fields are added once each, in the order of the set that dropped the repeats:
        // a repeat changes nothing, and the other order of naming gives the same fields. (Which
        // of the two comes first is the set's business: two addresses in one bucket keep the
        // order they came in.)
        const auto listedOrder = [&](std::initializer_list<ParticleSystemForceField*> named)
        {
            ExternalForcesModule module;
            module.influenceFilter = int32_t(ExternalForcesInfluenceFilter::List);
            for (ParticleSystemForceField* f : named)
                module.influenceList.push_back(PPtr<ParticleSystemForceField>(f));
            ExternalForceList list;
            module.GatherForces(nullptr, 0.0f, list);
            std::vector<const ForceFieldParameters*> order;
            for (const ExternalForceEntry& entry : list.entries)
                order.push_back(entry.parameters);
            return order;
        };
        const std::vector<const ForceFieldParameters*> forward = listedOrder({near, far});
        EXPECT_EQ(forward.size(), 2u);
        const std::vector<const ForceFieldParameters*> backward = listedOrder({far, near});
        EXPECT_EQ(std::set<const ForceFieldParameters*>(backward.begin(), backward.end()),
                  std::set<const ForceFieldParameters*>(forward.begin(), forward.end()));
        EXPECT_EQ(listedOrder({far, near, far, near}), backward);
        EXPECT_EQ(listedOrder({near, far, near}), forward);

        // The gust's spherical entry carries its radius and unpulsed strength.
        ExternalForcesModule module;
        ExternalForceList list;
        module.GatherForces(&wind, 12.0f, list);
        ASSERT_EQ(list.entries.size(), 4u);
        EXPECT_EQ(list.entries[1].windMode, int16_t(WindZoneData::kSpherical));
        EXPECT_EQ(list.entries[1].windStrength, 4.0f);
        EXPECT_EQ(list.entries[1].windRadius, 20.0f);
        EXPECT_EQ(list.entries[2].kind, int16_t(ForceFieldShape::Box));
        EXPECT_EQ(list.windTime, 12.0f);

        // A field whose block an update still holds takes a copy before it changes.
        const ForceFieldParameters* held = list.entries[2].parameters;
        near->EditParameters().outerDistance = 9.0f;
        EXPECT_NE(&near->GetParameters(), held);
        EXPECT_EQ(held->outerDistance, 1.0f);
    }

    // A wind zone and a force field push the particles of a system whose external forces are
    // on, through the engine's wind: the zone turned to blow along +x, the field pushing
    // along its y axis inside its sphere; a system without the module stays still.
    TEST_F(ParticleSystemFixture, WindZonesAndForceFieldsPushThePlayingParticles)
    {
        WindyPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        Transform* zoneTransform = Make("zone");
        zoneTransform->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
        WindZone* zone = static_cast<WindZone*>(
            GameObjectUtility::AddComponent(*zoneTransform->GetGameObjectPtr(), TypeOf<WindZone>()));
        zone->GetData().windMain = 2.0f;
        zone->GetData().windPulseMagnitude = 0.0f;
        Transform* fieldTransform = Make("field");
        ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(
            GameObjectUtility::AddComponent(*fieldTransform->GetGameObjectPtr(), TypeOf<ParticleSystemForceField>()));
        field->EditParameters().outerDistance = 50.0f;
        field->EditParameters().pushY.Reset(MinMaxCurveMode::Constant, 3.0f);
        ASSERT_EQ(WindManager::Get().GetWindZones().size(), 1u);

        const auto setUp = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 0);
            Burst(s, 0.0f, 4);
            s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
            s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
            s.GetModules().shape.SetEnabled(false);
        };
        ParticleSystem* blown = MakeSystem("blown",
                                           [&](ParticleSystem& s)
                                           {
                                               setUp(s);
                                               s.GetModules().externalForces.SetEnabled(true);
                                           });
        ParticleSystem* still = MakeSystem("still", setUp);
        for (int frame = 0; frame < 10; ++frame)
            Frame();
        const ParticleSystemParticles& p = blown->GetParticles();
        ASSERT_EQ(p.array_size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            // The burst's particles took every step but their first.
            const float pushed = p.agePercent[i] * 0.01f * 10.0f;
            EXPECT_NEAR(p.velocityX[i], 2.0f * pushed, 0.2f) << i;
            EXPECT_NEAR(p.velocityY[i], 3.0f * pushed, 0.3f) << i;
            EXPECT_GT(p.velocityX[i], 0.5f) << i;
            EXPECT_EQ(still->GetParticles().velocityX[i], 0.0f);
        }
        zoneTransform->GetGameObjectPtr()->SetActive(false);
        EXPECT_TRUE(WindManager::Get().GetWindZones().empty()) << "an inactive zone leaves the list";
    }

    // A frame cut into many steps picks the force fields of each step by where the particles
    // are after the step before it: a particle that flies into a field's reach in the middle
    // of a long frame is pushed by it in that frame, though the frame began far from it.
    TEST_F(ParticleSystemFixture, AForceFieldReachedWithinALongFramePushesInThatFrame)
    {
        WindyPhysics physics;
        ScopedService<PhysicsService> installed{&physics};
        ScopedTimeManager time;
        ASSERT_NE(nullptr, time.Get());
        time->SetMaximumParticleTimestep(0.03f);

        // A sphere of radius 1 at z = 5 pushing along y; the particle flies along z at 10 per
        // second, from the emitter at the origin.
        Transform* fieldTransform = Make("ahead");
        fieldTransform->SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
        ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(
            GameObjectUtility::AddComponent(*fieldTransform->GetGameObjectPtr(), TypeOf<ParticleSystemForceField>()));
        field->EditParameters().outerDistance = 1.0f;
        field->EditParameters().pushY.Reset(MinMaxCurveMode::Constant, 3.0f);
        ParticleSystem* flying = MakeSystem("flying",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                Burst(s, 0.0f, 1);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 10.0f);
                                                initial.startSize.Reset(MinMaxCurveMode::Constant, 0.1f);
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                                                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                s.GetModules().shape.SetEnabled(false);
                                                s.GetModules().externalForces.SetEnabled(true);
                                            });
        Frame();
        const ParticleSystemParticles& p = flying->GetParticles();
        ASSERT_EQ(p.array_size(), 1u);
        EXPECT_LT(p.positionZ[0], 1.0f);
        EXPECT_EQ(p.velocityY[0], 0.0f) << "out of the field's reach";
        // One frame of a second, in steps of at most 0.03 s: about 0.2 s of it inside the sphere.
        Frame(1.0f);
        EXPECT_GT(p.positionZ[0], 8.0f);
        EXPECT_NEAR(p.velocityY[0], 3.0f * 0.2f, 0.15f);
    }

    // The noise field scrolls by its speed once per step of the system, however many
    // particles are born within the steps and live through their ends.
    TEST_F(ParticleSystemFixture, TheNoiseFieldScrollsOncePerStepWhateverIsBorn)
    {
        for (const float rate : {0.0f, 400.0f})
        {
            ParticleSystem* system = MakeSystem("Noisy",
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, rate);
                                                    NoiseModule& noise = s.GetModules().noise;
                                                    noise.SetEnabled(true);
                                                    noise.scrollSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                });
            for (int frame = 0; frame < 4; ++frame)
                Frame(0.025f);
            EXPECT_EQ(rate > 0.0f, system->GetParticleCount() > 0u) << rate;
            EXPECT_NEAR(system->GetModules().noise.scrollOffset, 4 * 0.025f * 2.0f, 1e-5f) << rate;
            GameObjectUtility::DestroyObjectHighLevel(system->GetGameObjectPtr());
        }
    }
} // namespace particle_system_tests
