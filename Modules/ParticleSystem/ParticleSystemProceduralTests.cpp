// Procedural mode: a restart's catch-up placing each particle by its age in closed form with
// the rotation, velocity and force modules, what keeps a system out of the mode, and a
// catch-up past the cycle.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace particle_system_tests
{
    // A restart's catch-up of a procedural system makes its particles once, each placed by
    // its time since birth: along +z at its speed and, under gravity, on the parabola exactly
    // (the steps' sum drifts from it by about half of g × step × age). Without gravity the
    // particles are where stepping puts them; a system that may not go procedural steps.
    TEST_F(ParticleSystemFixture, ProceduralCatchUpPlacesParticlesByTheirTimeSinceBirth)
    {
        const auto setUp = [](float gravity)
        {
            return [gravity](ParticleSystem& s)
            {
                NoBursts(s);
                Rate(s, 20);
                InitialModule& initial = s.GetModules().initial;
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, gravity);
                s.GetModules().shape.SetEnabled(false);
            };
        };
        for (const float gravity : {0.0f, 1.0f})
        {
            ParticleSystem* procedural = MakeSystem("Procedural", setUp(gravity));
            // A stop action keeps a system out of procedural mode (a restart would mend a
            // broken one); this looping one never stops, so it only steps.
            ParticleSystem* stepped = MakeSystem("Stepped",
                                                 [&](ParticleSystem& s)
                                                 {
                                                     setUp(gravity)(s);
                                                     s.GetReadOnlyState().stopAction =
                                                         int32_t(ParticleSystemStopAction::Callback);
                                                 });
            ASSERT_TRUE(procedural->GetState().proceduralAllowed);
            ASSERT_FALSE(stepped->GetState().proceduralAllowed);
            procedural->Simulate(3.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
            stepped->Simulate(3.0f, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
            ASSERT_EQ(procedural->GetParticleCount(), stepped->GetParticleCount()) << gravity;
            ASSERT_GT(procedural->GetParticleCount(), 30u) << gravity;
            // Both youngest first, as stepping's kills may reorder its buffer.
            const auto byAge = [](const ParticleSystemParticles& p)
            {
                std::vector<std::pair<float, Vector3f>> out;
                for (size_t i = 0; i < p.array_size(); ++i)
                    out.push_back({p.agePercent[i], Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i])});
                std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                return out;
            };
            const auto made = byAge(procedural->GetParticles());
            const auto steps = byAge(stepped->GetParticles());
            float drift = 0.0f;
            for (size_t i = 0; i < made.size(); ++i)
            {
                const float tau = made[i].first * 0.01f * 2.0f;
                EXPECT_NEAR(made[i].second.z, 3.0f * tau, 1e-3f) << gravity << " particle " << i;
                EXPECT_NEAR(made[i].second.y, -0.5f * 9.81f * gravity * tau * tau, 1e-3f)
                    << gravity << " particle " << i;
                EXPECT_NEAR(made[i].first, steps[i].first, 1e-3f) << gravity << " particle " << i;
                drift = std::max(drift, Magnitude(made[i].second - steps[i].second));
            }
            if (gravity == 0.0f)
                EXPECT_LT(drift, 1e-3f);
            else
                EXPECT_GT(drift, 1e-2f) << "the broken system was stepped";
        }
    }

    // A restart's catch-up of a procedural system with the rotation, velocity or force
    // module gives each particle the module's effect over its age in closed form: the exact
    // integral of the module's curves (against a fine numerical integral of the curve's
    // keys), and where a system stepping the same time puts it. The steps (0.02 s) depart
    // from the closed form: they hold a curve's value over each step and move by the velocity
    // a force has already raised, so the two agree within kStep × (2 × the largest speed a
    // module gives + the lifetime × the largest acceleration), the bound of each row.
    // A speed factor on the velocity module, which the closed form cannot apply, keeps the
    // system stepping.
    TEST_F(ParticleSystemFixture, ProceduralCatchUpAppliesTheRotationVelocityAndForceModules)
    {
        constexpr float kStep = 0.02f, kLifetime = 2.0f, kSpeed = 3.0f;
        const auto ramp = [](MinMaxCurve& c, float scalar, float from, float to)
        {
            Keyframe keys[2] = {Keyframe(0.0f, from), Keyframe(1.0f, to)};
            keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = to - from;
            c.Reset(MinMaxCurveMode::Curve, scalar);
            c.SetMaxCurveKeys(keys, 2);
        };
        // Four keys: no two-segment form, so the piecewise one.
        const auto wave = [](MinMaxCurve& c, float scalar)
        {
            const Keyframe keys[4] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(0.6f, -1.0f),
                                      Keyframe(1.0f, 0.5f)};
            c.Reset(MinMaxCurveMode::Curve, scalar);
            c.SetMaxCurveKeys(keys, 4);
        };
        const auto constants = [](MinMaxCurve& c, float lo, float hi)
        {
            c.Reset(MinMaxCurveMode::TwoConstants, hi);
            c.SetMinScalar(lo);
        };
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> setUp;
            float largestSpeed;           // the most a module adds to a particle's speed
            float largestAcceleration;    // of the force module and gravity together
            bool closedForm;              // deterministic: checked against the integrals too
            bool steps;                   // the catch-up must step instead
            bool velocityRefused = false; // curves in mixed modes: the velocity module adds nothing
        };
        const Case cases[] = {
            {"velocity constant",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.x.Reset(MinMaxCurveMode::Constant, 1.0f);
                 v.z.Reset(MinMaxCurveMode::Constant, -2.0f);
             },
             2.0f, 0.0f, true, false},
            {"velocity two-segment curves",
             [&](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 ramp(v.x, 4.0f, 0.0f, 1.0f);
                 ramp(v.y, 1.0f, 2.0f, -1.0f);
                 ramp(v.z, 1.0f, 0.0f, 0.0f);
                 ASSERT_TRUE(v.x.IsOptimized());
             },
             4.0f, 0.0f, true, false},
            {"velocity piecewise curves",
             [&](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 wave(v.x, 0.0f);
                 wave(v.y, 3.0f);
                 wave(v.z, 0.0f);
                 ASSERT_FALSE(v.y.IsOptimized());
             },
             3.0f, 0.0f, true, false},
            {"velocity in world space, emitter turned",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.inWorldSpace = true;
                 v.x.Reset(MinMaxCurveMode::Constant, 3.0f);
                 // A quarter turn about Y: world +X is the system's +Z.
                 const float half = 0.25f * 3.14159265f;
                 s.GetGameObject().GetComponent<Transform>().SetRotation(
                     Quaternionf(0, std::sin(half), 0, std::cos(half)));
             },
             3.0f, 0.0f, true, false},
            {"velocity between two constants",
             [&](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 constants(v.x, -2.0f, 2.0f);
                 constants(v.y, 0.0f, 1.0f);
                 constants(v.z, 1.0f, 1.0f);
             },
             2.5f, 0.0f, false, false},
            {"velocity with a speed factor",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.y.Reset(MinMaxCurveMode::Constant, 1.0f);
                 v.speedModifier.Reset(MinMaxCurveMode::Constant, 2.0f);
             },
             0.0f, 0.0f, false, true},
            {"velocity in mixed modes",
             [](ParticleSystem& s)
             {
                 VelocityModule& v = s.GetModules().velocity;
                 v.SetEnabled(true);
                 v.x.Reset(MinMaxCurveMode::Constant, 2.0f);
                 v.y.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
                 v.z.Reset(MinMaxCurveMode::Constant, -1.0f);
             },
             0.0f, 0.0f, true, false, true},
            {"force constant",
             [](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 f.y.Reset(MinMaxCurveMode::Constant, 3.0f);
                 f.x.Reset(MinMaxCurveMode::Constant, -1.0f);
             },
             0.0f, 3.2f, true, false},
            {"force two-segment curves",
             [&](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 ramp(f.x, 2.0f, 1.0f, -1.0f);
                 ramp(f.y, 1.0f, 0.0f, 0.0f);
                 ramp(f.z, 3.0f, 0.0f, 1.0f);
             },
             0.0f, 3.7f, true, false},
            {"force piecewise curves",
             [&](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 wave(f.x, 4.0f);
                 wave(f.y, 0.0f);
                 wave(f.z, -2.0f);
             },
             0.0f, 4.5f, true, false},
            {"force between two constants",
             [&](ParticleSystem& s)
             {
                 ForceModule& f = s.GetModules().force;
                 f.SetEnabled(true);
                 constants(f.x, -3.0f, 3.0f);
                 constants(f.y, 1.0f, 2.0f);
                 constants(f.z, 0.0f, 0.0f);
             },
             0.0f, 3.7f, false, false},
            {"rotation constant",
             [](ParticleSystem& s)
             {
                 RotationModule& r = s.GetModules().rotation;
                 r.SetEnabled(true);
                 r.curve.Reset(MinMaxCurveMode::Constant, 3.0f);
             },
             3.0f, 0.0f, true, false},
            {"rotation piecewise curve",
             [&](ParticleSystem& s)
             {
                 RotationModule& r = s.GetModules().rotation;
                 r.SetEnabled(true);
                 wave(r.curve, 2.0f);
             },
             2.0f, 0.0f, true, false},
            {"all three under gravity",
             [&](ParticleSystem& s)
             {
                 ParticleModuleSet& m = s.GetModules();
                 m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.5f);
                 m.rotation.SetEnabled(true);
                 ramp(m.rotation.curve, 1.0f, -1.0f, 2.0f);
                 m.velocity.SetEnabled(true);
                 ramp(m.velocity.x, 1.0f, 1.0f, 0.0f);
                 ramp(m.velocity.y, 1.0f, 0.0f, 0.0f);
                 ramp(m.velocity.z, 1.0f, 0.0f, 0.0f);
                 m.force.SetEnabled(true);
                 m.force.z.Reset(MinMaxCurveMode::Constant, -2.0f);
             },
             2.0f, 2.0f + 0.5f * 9.81f, true, false},
        };
        struct Record
        {
            float age;
            Vector3f position, velocity;
            float rotation;
            uint32_t seed;
        };
        const auto records = [](const ParticleSystemParticles& p)
        {
            std::vector<Record> out;
            for (size_t i = 0; i < p.array_size(); ++i)
                out.push_back({p.agePercent[i], Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]),
                               Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]),
                               p.usesAngularVelocity ? p.rotationZ[i] : 0.0f, p.randomSeed[i]});
            std::sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return a.age < b.age; });
            return out;
        };
        // ∫ from 0 to tau of (tau - u)^k × c(u / L) du for k 0 or 1, by Simpson's rule on
        // the curve's keys.
        const auto integral = [&](const MinMaxCurve& c, float tau, int k)
        {
            constexpr int n = 400;
            const double h = double(tau) / n;
            double sum = 0.0;
            for (int j = 0; j <= n; ++j)
            {
                const double u = j * h;
                const double w = j == 0 || j == n ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0);
                const double f = c.EvaluateCurves(float(u / kLifetime), 0.0f) * (k == 1 ? double(tau) - u : 1.0);
                sum += w * f;
            }
            return float(sum * h / 3.0);
        };
        for (const Case& c : cases)
        {
            const auto setUp = [&](ParticleSystem& s)
            {
                NoBursts(s);
                Rate(s, 20);
                InitialModule& initial = s.GetModules().initial;
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, kLifetime);
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, kSpeed);
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                initial.randomizeRotationDirection = 0.0f;
                s.GetModules().shape.SetEnabled(false);
                c.setUp(s);
            };
            ParticleSystem* procedural = MakeSystem(c.name, setUp);
            // A stop action keeps a system out of procedural mode, so this one steps.
            ParticleSystem* stepped = MakeSystem(c.name,
                                                 [&](ParticleSystem& s)
                                                 {
                                                     setUp(s);
                                                     s.GetReadOnlyState().stopAction =
                                                         int32_t(ParticleSystemStopAction::Callback);
                                                 });
            ASSERT_EQ(procedural->GetState().proceduralAllowed, !c.steps) << c.name;
            ASSERT_FALSE(stepped->GetState().proceduralAllowed) << c.name;
            // The catch-up draws each group's lifetime before its seed, stepping its seed
            // first: a twin whose generator is one draw ahead gives every particle the seed the
            // catch-up gives it (the other start values are constants), so the modules' random
            // values agree too. The twin steps one lifetime from its start, the time a
            // restart's catch-up covers, so both draw for the same emissions.
            if (!c.steps)
            {
                uint32_t ahead[4];
                stepped->GetModules().initial.random.Get(ahead);
            }
            procedural->Simulate(kLifetime, kParticleSimulateFixedTimeStep | kParticleSimulateRestart);
            stepped->Simulate(kLifetime, kParticleSimulateFixedTimeStep);
            const std::vector<Record> made = records(procedural->GetParticles());
            std::vector<Record> steps = records(stepped->GetParticles());
            ASSERT_EQ(made.size(), steps.size()) << c.name;
            ASSERT_GT(made.size(), 30u) << c.name;
            // Each particle against the twin's particle of the same seed.
            for (size_t i = 0; i < made.size(); ++i)
            {
                const auto twin = std::find_if(steps.begin() + std::ptrdiff_t(i), steps.end(),
                                               [&](const Record& r) { return r.seed == made[i].seed; });
                ASSERT_NE(twin, steps.end()) << c.name << " particle " << i;
                std::iter_swap(steps.begin() + std::ptrdiff_t(i), twin);
            }
            const float bound =
                c.steps ? 1e-4f : kStep * (2.0f * c.largestSpeed + kLifetime * c.largestAcceleration) + 1e-3f;
            const ParticleModuleSet& m = procedural->GetModules();
            const float gravity = -9.81f * m.initial.gravityModifier.GetScalar();
            float drift = 0.0f, missed = 0.0f;
            for (size_t i = 0; i < made.size(); ++i)
            {
                const Record& a = made[i];
                const Record& b = steps[i];
                ASSERT_NEAR(a.age, b.age, 1e-3f) << c.name << " particle " << i;
                drift = std::max({drift, Magnitude(a.position - b.position), Magnitude(a.velocity - b.velocity),
                                  std::fabs(a.rotation - b.rotation)});
                if (!c.closedForm)
                    continue;
                const float tau = a.age * 0.01f * kLifetime;
                Vector3f position(0.0f, 0.5f * gravity * tau * tau, kSpeed * tau);
                Vector3f velocity(0.0f, gravity * tau, kSpeed);
                float rotation = 0.0f;
                if (m.velocity.GetEnabled() && !c.velocityRefused)
                {
                    const Vector3f d(integral(m.velocity.x, tau, 0), integral(m.velocity.y, tau, 0),
                                     integral(m.velocity.z, tau, 0));
                    position += m.velocity.inWorldSpace ? Vector3f(-d.z, d.y, d.x) : d;
                }
                if (m.force.GetEnabled())
                {
                    position +=
                        Vector3f(integral(m.force.x, tau, 1), integral(m.force.y, tau, 1), integral(m.force.z, tau, 1));
                    velocity +=
                        Vector3f(integral(m.force.x, tau, 0), integral(m.force.y, tau, 0), integral(m.force.z, tau, 0));
                }
                if (m.rotation.GetEnabled())
                    rotation = integral(m.rotation.curve, tau, 0);
                missed = std::max({missed, Magnitude(a.position - position), Magnitude(a.velocity - velocity),
                                   std::fabs(a.rotation - rotation)});
            }
            EXPECT_LE(drift, bound) << c.name;
            EXPECT_LT(missed, 1e-3f) << c.name;
            if (c.velocityRefused)
            {
                const std::vector<std::string>& errors = TransformTest::LoggedErrors();
                EXPECT_NE(std::find_if(errors.begin(), errors.end(),
                                       [](const std::string& e) {
                                           return e.find("Particle Velocity curves must all be in the same mode") !=
                                                  std::string::npos;
                                       }),
                          errors.end())
                    << c.name;
            }
        }
    }

    // What keeps a system out of procedural mode, each on its own.
    TEST_F(ParticleSystemFixture, ProceduralModeIsRefusedWhenMotionDependsOnMoreThanTheSettings)
    {
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> change;
        };
        const Case cases[] = {
            {"world space", [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); }},
            {"stop action", [](ParticleSystem& s) { s.GetReadOnlyState().stopAction = 3; }},
            {"rate over distance", [](ParticleSystem& s)
             { s.GetModules().emission.GetData().rateOverDistance.Reset(MinMaxCurveMode::Constant, 2.0f); }},
            {"sub-emitters", [](ParticleSystem& s) { s.GetModules().sub.SetEnabled(true); }},
            {"noise", [](ParticleSystem& s) { s.GetModules().noise.SetEnabled(true); }},
            {"trigger", [](ParticleSystem& s) { s.GetModules().trigger.SetEnabled(true); }},
            {"per-particle trails", [](ParticleSystem& s) { s.GetModules().trail.SetEnabled(true); }},
            {"external forces", [](ParticleSystem& s) { s.GetModules().externalForces.SetEnabled(true); }},
            {"velocity speed factor",
             [](ParticleSystem& s)
             {
                 s.GetModules().velocity.SetEnabled(true);
                 s.GetModules().velocity.speedModifier.Reset(MinMaxCurveMode::Constant, 3.0f);
             }},
            {"velocity orbit between two constants",
             [](ParticleSystem& s)
             {
                 s.GetModules().velocity.SetEnabled(true);
                 s.GetModules().velocity.orbitalX.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
                 s.GetModules().velocity.orbitalX.SetMinScalar(1.0f);
             }},
            {"a radial push under an orbit between two constants",
             [](ParticleSystem& s)
             {
                 s.GetModules().velocity.SetEnabled(true);
                 s.GetModules().velocity.orbitalX.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
                 s.GetModules().velocity.radial.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
                 s.GetModules().velocity.radial.SetMinScalar(1.0f);
             }},
            {"random gravity", [](ParticleSystem& s)
             { s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::TwoConstants, 1.0f); }},
            {"endless life",
             [](ParticleSystem& s) {
                 s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant,
                                                            std::numeric_limits<float>::infinity());
             }},
            {"looped cone arc",
             [](ParticleSystem& s)
             {
                 s.GetModules().shape.type = int32_t(ParticleShapeType::Cone);
                 s.GetModules().shape.arc.mode = int32_t(MultiModeParameterMode::Loop);
             }},
            {"ping-pong edge",
             [](ParticleSystem& s)
             {
                 s.GetModules().shape.type = int32_t(ParticleShapeType::Edge);
                 s.GetModules().shape.radius.mode = int32_t(MultiModeParameterMode::PingPong);
             }},
        };
        ParticleSystem* plain = MakeSystem("plain", [](ParticleSystem& s) { s.GetModules().shape.SetEnabled(true); });
        EXPECT_TRUE(plain->CanUseProceduralMode());
        for (const Case& c : cases)
        {
            c.change(*plain);
            EXPECT_FALSE(plain->CanUseProceduralMode()) << c.name;
            plain->Reset();
            plain->GetModules().shape.SetEnabled(true);
            ASSERT_TRUE(plain->CanUseProceduralMode()) << c.name;
        }
        // A radial or orbital curve with a zero scalar does not orbit in the update, whatever
        // minimum it keeps, while orbitalX has one value.
        plain->GetModules().velocity.SetEnabled(true);
        plain->GetModules().velocity.orbitalY.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
        plain->GetModules().velocity.orbitalY.SetMinScalar(1.0f);
        plain->GetModules().velocity.radial.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
        plain->GetModules().velocity.radial.SetMinScalar(2.0f);
        EXPECT_TRUE(plain->CanUseProceduralMode());
        plain->Reset();
        plain->GetModules().shape.SetEnabled(true);
        // A looped arc of a sphere changes nothing the bounds read.
        plain->GetModules().shape.type = int32_t(ParticleShapeType::Sphere);
        plain->GetModules().shape.arc.mode = int32_t(MultiModeParameterMode::Loop);
        EXPECT_TRUE(plain->CanUseProceduralMode());
        // A ribbon joins the live particles and keeps no points of its own.
        plain->GetModules().trail.SetEnabled(true);
        plain->GetModules().trail.mode = TrailMode::Ribbon;
        EXPECT_TRUE(plain->CanUseProceduralMode());
    }

    // A non-looping system simulated past the end of its cycle in one procedural catch-up
    // keeps what it emitted: its cycle ends with no particle made yet, only queued emissions,
    // which the stop of emission must not clear.
    TEST_F(ParticleSystemFixture, ACatchUpPastTheCycleKeepsItsQueuedEmissions)
    {
        ParticleSystem* system =
            MakeSystem("Ended",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 10);
                           ParticleSystemReadOnlyState& ro = s.GetReadOnlyState();
                           ro.looping = false;
                           ro.lengthInSec = 1.0f;
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                       });
        system->Simulate(1.5f, kParticleSimulateRestart);
        ASSERT_TRUE(system->GetState().proceduralAllowed);
        EXPECT_TRUE(system->GetState().emissionStopped);
        EXPECT_NEAR(double(system->GetParticleCount()), 10.0, 1.0);
    }
} // namespace particle_system_tests
