/*
 * Runs the velocity, force, limit, inherit and collision modules directly on small hand-filled
 * particle buffers and compares the result with values worked out in the test. Velocity over
 * lifetime and inherited velocity are read back from the animated velocity, while force, limit and
 * collision results are read from the particle's own velocity. Comparisons with a tolerance check
 * the motion, and exact ones pin the order of the floating-point operations, so rearranging an
 * expected expression can break a case. Further cases send modules through the serializer to check
 * ranges and older layouts, and the last one covers the flag that lets a step skip clearing the
 * animated velocity.
 */
#include "Modules/ParticleSystem/ClampVelocityModule.h"
#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ForceModule.h"
#include "Modules/ParticleSystem/InheritVelocityModule.h"
#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/VelocityModule.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Ages are percentages of the lifetime, so the expectations multiply them by 0.01 to get the
    // curve time. The set holds both ends of the life as well as its middle, and a ramp evaluated
    // at the first age gives 0.
    const float kVelocityAges[] = {0.0f, 25.0f, 50.0f, 75.0f, 100.0f};

    // Builds n particles that differ in age and seed but share position and velocity. Nothing here
    // depends on earlier calls, so two buffers of the same size are identical, and the tests rely
    // on that when they run two modules, or one module twice, and compare particle by particle.
    ParticleSystemParticles VelocityParticles(size_t n, const Vector3f& position = Vector3f(0, 0, 0),
                                              const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        ParticleSystemParticles p;
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            p.agePercent[i] = kVelocityAges[i % 5];
            // An inverse lifetime of 0.5 means a life of 2 seconds. Closed-form results therefore
            // scale by 2 for a velocity and by 4 for a displacement, both powers of two that add
            // no rounding of their own.
            p.invStartLifetime[i] = 0.5f;
            // The seed depends on the index alone, so particle i draws the same random values in
            // any buffer made here, while its neighbours have other seeds.
            p.randomSeed[i] = 911u + uint32_t(i) * 65537u;
            p.positionX[i] = position.x;
            p.positionY[i] = position.y;
            p.positionZ[i] = position.z;
            p.velocityX[i] = velocity.x;
            p.velocityY[i] = velocity.y;
            p.velocityZ[i] = velocity.z;
            // Most cases run no InitialModule step first, and that step is what clears the
            // animated velocity, so the zero start has to be set here. Modules that add to it
            // would otherwise begin from an unknown value.
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.startSizeX[i] = 1.0f;
        }
        return p;
    }

    // A system turned 90 degrees about z in the world: local x is world y.
    ParticleModuleSpace TurnedSpace(bool world)
    {
        ParticleModuleSpace space;
        space.worldSimulation = world;
        // The angle is pi / 2 and the scale is 1, so directions turn without changing length:
        // local (1, 0, 0) becomes world (0, 1, 0) and local (0, 1, 0) becomes world (-1, 0, 0).
        // The shift by 5 matters to positions alone, so it shows whether a module wrongly
        // translates a velocity.
        space.localToWorld.SetTRS(Vector3f(5, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f),
                                  Vector3f(1, 1, 1));
        // A world-space module in a local simulation needs the inverse, so both matrices must
        // belong together. World (1, 0, 0) comes back as local (0, -1, 0).
        Matrix4x4f::Invert_Full(space.localToWorld, space.worldToLocal);
        return space;
    }

    // Makes the curve equal scalar × t over the life, which lets expected values be written as a
    // simple product: with scalar 2, a particle at age 75 gets 1.5.
    void RampCurve(MinMaxCurve& c, float scalar)
    {
        Keyframe keys[2] = {Keyframe(0, 0), Keyframe(1, 1)};
        // Slopes equal to the rise between the keys turn the cubic into a straight line. With
        // slopes of 0 it would ease in and out instead, giving 0.15625 rather than 0.25 at t =
        // 0.25, and the linear expectations would fail.
        keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = 1.0f;
        c.SetMode(MinMaxCurveMode::Curve);
        c.SetMaxCurveKeys(keys, 2);
        c.SetScalar(scalar);
    }

    Vector3f Animated(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
    }
    Vector3f Velocity(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
    }

    // Compares per component. A tolerance of 0 asks for equal values, which several cases use to
    // pin rounding or to show that nothing was written; a NaN fails at any tolerance.
    void ExpectNear(const Vector3f& got, const Vector3f& want, float eps, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, eps) << what;
        EXPECT_NEAR(got.y, want.y, eps) << what;
        EXPECT_NEAR(got.z, want.z, eps) << what;
    }

    // The linear velocity per mode at ages 0 .. 1, in the four pairings of simulation space
    // and module space.
    TEST(ParticleVelocityModulesTest, LinearVelocityFollowsTheCurvesInEverySpace)
    {
        // With the turned system, a module and a simulation in the same space leave the velocity
        // alone. The mixed pairs go through one of the two matrices: local to world gives (0, 1,
        // 0), world to local gives (0, -1, 0).
        struct
        {
            const char* name;
            bool worldSimulation, inWorldSpace;
            // The simulation-space velocity of a module velocity (1, 0, 0).
            Vector3f unitX;
        } spaces[] = {
            {"local in local", false, false, Vector3f(1, 0, 0)},
            {"world sim, local module", true, false, Vector3f(0, 1, 0)},
            {"local sim, world module", false, true, Vector3f(0, -1, 0)},
            {"world in world", true, true, Vector3f(1, 0, 0)},
        };
        for (const auto& s : spaces)
        {
            VelocityModule module;
            RampCurve(module.x, 2.0f); // 2t
            // The y and z curves must be in the same mode as x, or the module applies nothing and
            // logs an error. Their scalar of 0 then keeps them out of the result.
            module.y.SetMode(MinMaxCurveMode::Curve);
            module.z.SetMode(MinMaxCurveMode::Curve);
            module.y.SetScalar(0.0f);
            module.z.SetScalar(0.0f);
            module.inWorldSpace = s.inWorldSpace;
            ParticleSystemParticles p = VelocityParticles(5);
            module.Update(TurnedSpace(s.worldSimulation), p, 0, 5, 0.1f);
            // The velocity is set from the curve and not multiplied by the step, so the 0.1 passed
            // above does not appear here. At age 50 the value is 2 × 0.5 = 1 along the mapped
            // axis.
            for (size_t i = 0; i < 5; ++i)
                ExpectNear(Animated(p, i), s.unitX * (2.0f * kVelocityAges[i] * 0.01f), 1e-4f, s.name);
        }
        // Two constants: each particle its own fixed value in [min, max] per axis.
        VelocityModule random;
        for (MinMaxCurve* c : {&random.x, &random.y, &random.z})
        {
            c->SetMode(MinMaxCurveMode::TwoConstants);
            c->SetMinScalar(-1.0f);
            c->SetScalar(3.0f);
        }
        // Equal seeds in both buffers mean the two runs must agree exactly; a value drawn from
        // shared, advancing state would differ between them.
        ParticleSystemParticles a = VelocityParticles(8), b = VelocityParticles(8);
        random.Update(ParticleModuleSpace(), a, 0, 8, 0.1f);
        random.Update(ParticleModuleSpace(), b, 0, 8, 0.1f);
        for (size_t i = 0; i < 8; ++i)
        {
            ExpectNear(Animated(a, i), Animated(b, i), 0.0f, "fixed for life");
            // The last argument picks the axis, 1 being y. The draw u in 0..1 is spread over the
            // range as min + (max - min) × u, here -1 + 4u, so u = 0.25 would give 0. Changing the
            // constant or the axis number in the module changes the look of existing effects.
            const float u = ParticleRandomDraw01(a.randomSeed[i], 0xE0FBD834u, 1);
            EXPECT_NEAR(a.animatedVelocityY[i], -1.0f + 4.0f * u, 1e-5f);
            // Separate draws per axis are required: one shared draw would put all particles on a
            // single diagonal of the range.
            EXPECT_NE(a.animatedVelocityX[i], a.animatedVelocityY[i]);
        }
    }

    // The module-space matrix takes a velocity as c0 × vx + (c1 × vy + c2 × vz): the y and z
    // terms are summed first, in the step and in the closed form alike.
    TEST(ParticleVelocityModulesTest, LinearVelocitySumsTheYAndZTermsFirst)
    {
        VelocityModule module;
        // The bounds are not exactly representable in binary and differ per axis, so that the two
        // possible orders of summing have a chance to round differently.
        const float lo[3] = {-3.1f, 0.7f, -5.3f}, hi[3] = {4.7f, 2.9f, 1.3f};
        MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
        for (int a = 0; a < 3; ++a)
        {
            axes[a]->SetMode(MinMaxCurveMode::TwoConstants);
            axes[a]->SetMinScalar(lo[a]);
            axes[a]->SetScalar(hi[a]);
        }
        ParticleModuleSpace space;
        space.worldSimulation = true;
        // A tilted axis combined with unequal scales mixes the three velocity components into each
        // output component. A turn about a main axis would leave zero terms, and the order of the
        // additions would then not show.
        space.localToWorld.SetTRS(Vector3f(1, 2, 3),
                                  AxisAngleToQuaternion(Vector3f(0.26726124f, 0.5345225f, 0.8017837f), 0.7f),
                                  Vector3f(1.3f, 0.8f, 2.1f));
        Matrix4x4f::Invert_Full(space.localToWorld, space.worldToLocal);
        const size_t n = 64;
        ParticleSystemParticles stepped = VelocityParticles(n), closed = VelocityParticles(n);
        module.Update(space, stepped, 0, n, 0.1f);
        // The closed form also writes the current velocity into the animated velocity, from the
        // same draws. It needs a buffer of its own because it moves the particles as well.
        module.UpdateProcedural(space, closed, 0, n);
        const Matrix4x4f& m = space.localToWorld;
        for (size_t i = 0; i < n; ++i)
        {
            float v[3];
            for (int a = 0; a < 3; ++a)
            {
                const float r = ParticleRandomDraw01(stepped.randomSeed[i], 0xE0FBD834u, a);
                // The interpolation is written as the module must compute it, from the lower bound
                // upwards; an equivalent form such as lo × (1 - r) + hi × r may round to another
                // float and fail the exact comparison.
                v[a] = lo[a] + r * (hi[a] - lo[a]);
            }
            // The parentheses carry the test. Float addition is not associative, so summing from
            // left to right can differ in the last bit.
            const float want[3] = {m.Get(0, 0) * v[0] + (m.Get(0, 1) * v[1] + m.Get(0, 2) * v[2]),
                                   m.Get(1, 0) * v[0] + (m.Get(1, 1) * v[1] + m.Get(1, 2) * v[2]),
                                   m.Get(2, 0) * v[0] + (m.Get(2, 1) * v[1] + m.Get(2, 2) * v[2])};
            const Vector3f got = Animated(stepped, i), gotClosed = Animated(closed, i);
            for (int a = 0; a < 3; ++a)
            {
                // Exact equality is intended, since a tolerance would accept either order of
                // summing. A vectorised kernel has to keep the same grouping to pass.
                EXPECT_EQ(got[a], want[a]) << "particle " << i << " axis " << a;
                EXPECT_EQ(gotClosed[a], want[a]) << "closed form, particle " << i << " axis " << a;
            }
        }
    }

    // x and y have the polynomial forms, z (four keys) has not: the whole group then takes the
    // keyframe evaluation, so x and y round as z does, in the velocity and the force module.
    TEST(ParticleVelocityModulesTest, AnAxisWithoutPolynomialFormsSendsTheWholeGroupToTheKeyframes)
    {
        // Gives a curve two or four keys with the same ends: it starts at 0.3 with slope 2.1 and
        // ends at 1.7 with slope -0.4. The two-key form can be turned into polynomials, the
        // four-key form cannot, which the assertions after the setup confirm.
        const auto bend = [](MinMaxCurve& c, int keyCount)
        {
            Keyframe keys[4] = {Keyframe(0.0f, 0.3f), Keyframe(0.37f, 1.1f), Keyframe(0.71f, 0.2f),
                                Keyframe(1.0f, 1.7f)};
            keys[0].outSlope = 2.1f;
            keys[3].inSlope = -0.4f;
            // With two keys, the second one passed on must be the end key at time 1, not the inner
            // key at 0.37, so the end key is moved down before the first two are stored.
            if (keyCount == 2)
                keys[1] = keys[3];
            c.SetMode(MinMaxCurveMode::Curve);
            c.SetMaxCurveKeys(keys, keyCount);
            c.SetScalar(3.7f);
        };
        VelocityModule velocity;
        ForceModule force;
        for (MinMaxCurve* c : {&velocity.x, &velocity.y, &force.x, &force.y})
            bend(*c, 2);
        bend(velocity.z, 4);
        bend(force.z, 4);
        // These are preconditions of the case: if x had no polynomial form, or z had one, there
        // would be no mixed group and the comparisons below would prove nothing.
        ASSERT_TRUE(velocity.x.IsOptimized());
        ASSERT_FALSE(velocity.z.IsOptimized());
        const size_t n = 64;
        ParticleSystemParticles moved = VelocityParticles(n), pushed = VelocityParticles(n);
        // The ages run from 3.1 to 95.71 percent, inside the life, in steps that give many
        // different fractions. Rounding differences between the two evaluations appear at some
        // times and not at others, so a few round ages could miss them.
        for (size_t i = 0; i < n; ++i)
            moved.agePercent[i] = pushed.agePercent[i] = 3.1f + 1.47f * float(i);
        velocity.Update(ParticleModuleSpace(), moved, 0, n, 0.1f);
        // A step of 1 and a starting velocity of 0 make the velocity after the update equal to the
        // force itself, so it can be compared exactly with the curve value.
        force.Update(ParticleModuleSpace(), pushed, 0, n, 1.0f);
        int polynomialDiffers = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const float t = moved.agePercent[i] * 0.01f;
            // EvaluateCurves reads the keyframes, while Evaluate takes the polynomial form where
            // there is one. The second argument is the random blend, which a single curve does not
            // need.
            const float keyed[2] = {velocity.x.EvaluateCurves(t, 0.0f), velocity.y.EvaluateCurves(t, 0.0f)};
            // Counts the times at which the two evaluations differ. A count of 0 would mean the
            // exact checks below could not tell one path from the other, which is why the loop is
            // followed by an assertion on it.
            polynomialDiffers += velocity.x.Evaluate(t, 0.0f) != keyed[0];
            EXPECT_EQ(moved.animatedVelocityX[i], keyed[0]) << i;
            EXPECT_EQ(moved.animatedVelocityY[i], keyed[1]) << i;
            EXPECT_EQ(pushed.velocityX[i], keyed[0]) << i;
            EXPECT_EQ(pushed.velocityY[i], keyed[1]) << i;
        }
        EXPECT_GT(polynomialDiffers, 0) << "the polynomial forms round apart somewhere, or the case shows nothing";

        // The closed form's current velocity is each curve on its own path, polynomial or not.
        ParticleSystemParticles closed = VelocityParticles(n);
        for (size_t i = 0; i < n; ++i)
            closed.agePercent[i] = moved.agePercent[i];
        // Unlike the step, the closed form does not choose one path for the group, so x is
        // expected to match its polynomial here even though z has none.
        velocity.UpdateProcedural(ParticleModuleSpace(), closed, 0, n);
        for (size_t i = 0; i < n; ++i)
        {
            const float t = closed.agePercent[i] * 0.01f;
            EXPECT_EQ(closed.animatedVelocityX[i], velocity.x.Evaluate(t, 0.0f)) << i;
            EXPECT_EQ(closed.animatedVelocityZ[i], velocity.z.Evaluate(t, 0.0f)) << i;
        }
    }

    // The orbital group likewise: orbitalZ (four keys, scalar 0) lacks the polynomial forms, so
    // orbitalY's angular speed comes from its keyframes. A particle at (1, 0, 0) turned about
    // y alone gets the velocity (cos θ − 1, 0, −sin θ) / dt.
    TEST(ParticleVelocityModulesTest, AnOrbitalAxisWithoutPolynomialFormsSendsTheGroupToTheKeyframes)
    {
        Keyframe keys[4] = {Keyframe(0.0f, 0.3f), Keyframe(0.37f, 1.1f), Keyframe(0.71f, 0.2f), Keyframe(1.0f, 1.7f)};
        keys[0].outSlope = 2.1f;
        keys[3].inSlope = -0.4f;
        VelocityModule module;
        // The three orbital curves share the curve mode, so the missing polynomial form of z is
        // the sole reason for leaving the fast path. Scalars of 0 on x and z leave a turn about y
        // alone.
        module.orbitalX.SetMode(MinMaxCurveMode::Curve);
        module.orbitalX.SetScalar(0.0f);
        module.orbitalZ.SetMode(MinMaxCurveMode::Curve);
        module.orbitalZ.SetMaxCurveKeys(keys, 4);
        module.orbitalZ.SetScalar(0.0f);
        // The end keys of the four-key curve make a two-key curve that does have polynomial forms,
        // so orbitalY would take them if the group were not held back by orbitalZ.
        const Keyframe two[2] = {keys[0], keys[3]};
        module.orbitalY.SetMode(MinMaxCurveMode::Curve);
        module.orbitalY.SetMaxCurveKeys(two, 2);
        module.orbitalY.SetScalar(7.3f);
        ASSERT_TRUE(module.orbitalY.IsOptimized());
        ASSERT_FALSE(module.orbitalZ.IsOptimized());
        const size_t n = 64;
        const float dt = 0.1f;
        // At distance 1 from the axis the displacement of the turn is just (cos θ - 1, 0, -sin θ),
        // with no radius to multiply by and so no extra rounding.
        ParticleSystemParticles p = VelocityParticles(n, Vector3f(1, 0, 0));
        for (size_t i = 0; i < n; ++i)
            p.agePercent[i] = 3.1f + 1.47f * float(i);
        module.Update(ParticleModuleSpace(), p, 0, n, dt);
        int polynomialDiffers = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const float t = p.agePercent[i] * 0.01f;
            const float omega = module.orbitalY.EvaluateCurves(t, 0.0f);
            polynomialDiffers += module.orbitalY.Evaluate(t, 0.0f) != omega;
            // The factor is 1 / (2π), converting radians to turns, because the sine and cosine
            // used by the module take turns. The order dt × omega × factor is part of the exact
            // expectation.
            const float turns = dt * omega * 0.15915494f;
            // The displacement is turned into a velocity by multiplying with this reciprocal.
            // Dividing by dt, or writing 1.0f / dt, might give a neighbouring float and break the
            // exact comparison.
            const float invDt = ParticleReciprocal(dt);
            EXPECT_EQ(p.animatedVelocityX[i], (ParticleCosTurns(turns) - 1.0f) * invDt) << i;
            EXPECT_EQ(p.animatedVelocityZ[i], -ParticleSinTurns(turns) * invDt) << i;
        }
        EXPECT_GT(polynomialDiffers, 0) << "the polynomial forms round apart somewhere, or the case shows nothing";
    }

    // The closed form moves a particle by the integral over its normalised age divided by its
    // inverse lifetime (not times the lifetime, which rounds apart); no lifetime, no move.
    TEST(ParticleVelocityModulesTest, ClosedFormDisplacementDividesByTheInverseLifetime)
    {
        VelocityModule module;
        // Constant curves make the integral over the normalised age simply t × value, so the one
        // remaining source of rounding is how the lifetime enters.
        module.x.Reset(MinMaxCurveMode::Constant, 1.7f);
        module.y.Reset(MinMaxCurveMode::Constant, -2.3f);
        module.z.Reset(MinMaxCurveMode::Constant, 0.9f);
        const size_t n = 64;
        ParticleSystemParticles p = VelocityParticles(n);
        for (size_t i = 0; i < n; ++i)
        {
            p.agePercent[i] = 3.1f + 1.47f * float(i);
            // Particle 5 has no lifetime, stored as an inverse of 0, and exercises the branch that
            // must avoid the division. The others range from 0.13 to 2.461, where multiplying by a
            // rounded lifetime and dividing by the inverse can differ.
            p.invStartLifetime[i] = i == 5 ? 0.0f : 0.13f + 0.037f * float(i);
        }
        module.UpdateProcedural(ParticleModuleSpace(), p, 0, n);
        for (size_t i = 0; i < n; ++i)
        {
            const float t = p.agePercent[i] * 0.01f, inverse = p.invStartLifetime[i];
            // The product is formed before the division. For particle 0, t = 0.031, so x is 0.031
            // × 1.7 / 0.13, about 0.405. Computing the lifetime first as 1 / inverse would round
            // twice.
            const float want[3] = {inverse > 0.0f ? t * 1.7f / inverse : 0.0f,
                                   inverse > 0.0f ? t * -2.3f / inverse : 0.0f,
                                   inverse > 0.0f ? t * 0.9f / inverse : 0.0f};
            EXPECT_EQ(p.positionX[i], want[0]) << i;
            EXPECT_EQ(p.positionY[i], want[1]) << i;
            EXPECT_EQ(p.positionZ[i], want[2]) << i;
        }
    }

    // The log callback is a plain function with no argument for user data, so the counter has to
    // live at namespace scope.
    std::atomic<int> g_VelocityModeErrors{0};
    void CountVelocityModeErrors(const LogEntry& entry, LogType, bool)
    {
        // Other log messages are ignored, so they cannot disturb the count. The text has to stay
        // in step with the module's message, or the counter remains 0.
        if (std::strstr(entry.message, "Particle Velocity curves must all be in the same mode"))
            ++g_VelocityModeErrors;
    }

    // Linear curves in different modes apply nothing, speed factors and orbit included, and
    // say so on every call, stepped or closed-form, for as long as the modes differ.
    TEST(ParticleVelocityModulesTest, MixedLinearModesAreReportedOnEveryCall)
    {
        // The counter outlives the test, so it is reset here in case the test is repeated in the
        // same process.
        g_VelocityModeErrors = 0;
        ScopedLogCallback capture(&CountVelocityModeErrors);
        VelocityModule module;
        // The modes of x and y differ, which alone must stop the whole module. The radial speed
        // and the factor of 3 are set so that any part that still ran would leave a trace in the
        // velocity or in the speed factors.
        module.x.Reset(MinMaxCurveMode::Constant, 1.0f);
        module.y.Reset(MinMaxCurveMode::TwoConstants, 1.0f);
        module.radial.Reset(MinMaxCurveMode::Constant, 1.0f);
        module.speedModifier.Reset(MinMaxCurveMode::Constant, 3.0f);
        ParticleSystemParticles p = VelocityParticles(6, Vector3f(1, 0, 0));
        // The speed factor column has to be switched on before the module writes it and before the
        // checks below read it.
        p.SetUsesSpeedModifier();
        // Each step updates the ranges [0, 2) and [4, 6), as a job split would, so five steps make
        // 10 messages. Reporting once per module or once per step would give 1 or 5.
        for (int step = 0; step < 5; ++step)
            for (size_t first : {0u, 4u})
                module.Update(ParticleModuleSpace(), p, first, first + 2, 0.1f);
        EXPECT_EQ(g_VelocityModeErrors.load(), 10) << "once per range and step";
        for (size_t i = 0; i < 6; ++i)
        {
            ExpectNear(Animated(p, i), Vector3f(0, 0, 0), 0.0f, "nothing applied");
            EXPECT_EQ(p.speedModifier[i], 1.0f) << "speed factors keep their values";
        }
        module.UpdateProcedural(ParticleModuleSpace(), p, 0, 6);
        module.UpdateProcedural(ParticleModuleSpace(), p, 0, 6);
        EXPECT_EQ(g_VelocityModeErrors.load(), 12) << "the closed form says it on every call too";
        ExpectNear(Vector3f(p.positionX[0], p.positionY[0], p.positionZ[0]), Vector3f(1, 0, 0), 0.0f,
                   "closed form moves nothing");
        // With y constant again the three modes agree, so the same module object recovers without
        // a message, and the factor of 3 that was held back until now is written.
        module.y.Reset(MinMaxCurveMode::Constant, 1.0f);
        module.Update(ParticleModuleSpace(), p, 0, 6, 0.1f);
        EXPECT_EQ(g_VelocityModeErrors.load(), 12) << "one mode: no message";
        EXPECT_EQ(p.speedModifier[0], 3.0f);
    }

    // The displacement of one step of dt = 0.1 for a particle at `from`, through the
    // animated velocity.
    Vector3f OrbitStep(VelocityModule& module, const Vector3f& from, float speedModifier = 1.0f, bool world = false)
    {
        // Runs one step for a single particle and returns how far the animated velocity would
        // carry it. The caller's module is changed when a speed factor other than 1 is given, so a
        // module should not be reused afterwards as if it still had its own factor.
        ParticleSystemParticles p = VelocityParticles(1, from);
        if (speedModifier != 1.0f)
        {
            p.SetUsesSpeedModifier();
            module.speedModifier.Reset(MinMaxCurveMode::Constant, speedModifier);
        }
        module.Update(world ? TurnedSpace(true) : ParticleModuleSpace(), p, 0, 1, 0.1f);
        // Movement applies the speed factor on top of the animated velocity, so the displacement
        // is velocity × 0.1 × factor. With a factor of 0 the product is 0 for a finite velocity;
        // an infinity or NaN from dividing by the factor would show up as NaN.
        return Animated(p, 0) * (0.1f * speedModifier);
    }

    TEST(ParticleVelocityModulesTest, OrbitalOffsetAndRadialMotion)
    {
        // The turn in one step is 2 × 0.1 = 0.2 radians, which makes cos about 0.98007 and sin
        // about 0.19867. A particle at (1, 0, 0) turned about y thus ends near (0.980, 0, -0.199).
        const float w = 2.0f, d = 0.1f;
        struct
        {
            const char* name;
            Vector3f omega, offset;
            float radial;
            Vector3f from, to;
        } cases[] = {
            // +Y turns +Z towards +X and +X towards -Z.
            {"about y", {0, w, 0}, {0, 0, 0}, 0, {1, 0, 0}, {std::cos(w * d), 0, -std::sin(w * d)}},
            // +X turns +Y towards +Z; +Z turns +X towards +Y.
            {"about x", {w, 0, 0}, {0, 0, 0}, 0, {0, 1, 0}, {0, std::cos(w * d), std::sin(w * d)}},
            {"about z", {0, 0, w}, {0, 0, 0}, 0, {1, 0, 0}, {std::cos(w * d), std::sin(w * d), 0}},
            // About a centre offset to (0, 0, 1).
            {"offset centre", {0, w, 0}, {0, 0, 1}, 0, {0, 0, 2}, {std::sin(w * d), 0, 1 + std::cos(w * d)}},
            // Radial alone pushes along the line from the centre; negative pulls.
            {"radial out", {0, 0, 0}, {0, 0, 0}, 3, {0, 2, 0}, {0, 2.3f, 0}},
            {"radial in", {0, 0, 0}, {0, 0, 0}, -3, {0, 2, 0}, {0, 1.7f, 0}},
            // At the centre nothing moves.
            {"at the centre", {w, w, w}, {0, 0, 0}, 3, {0, 0, 0}, {0, 0, 0}},
        };
        for (const auto& c : cases)
        {
            VelocityModule module;
            module.orbitalX.Reset(MinMaxCurveMode::Constant, c.omega.x);
            module.orbitalY.Reset(MinMaxCurveMode::Constant, c.omega.y);
            module.orbitalZ.Reset(MinMaxCurveMode::Constant, c.omega.z);
            module.orbitalOffsetX.Reset(MinMaxCurveMode::Constant, c.offset.x);
            module.orbitalOffsetY.Reset(MinMaxCurveMode::Constant, c.offset.y);
            module.orbitalOffsetZ.Reset(MinMaxCurveMode::Constant, c.offset.z);
            module.radial.Reset(MinMaxCurveMode::Constant, c.radial);
            // The target is a position on the circle, not a tangential step: following the tangent
            // from (1, 0, 0) would give (1, 0, -0.2) and drift outwards. The radial cases move by
            // 3 × 0.1 = 0.3, from 2 to 2.3 or 1.7.
            ExpectNear(c.from + OrbitStep(module, c.from), c.to, 1e-4f, c.name);
        }
        // A speed factor of 2 doubles the turn and halves the added velocity.
        VelocityModule doubled;
        doubled.orbitalY.Reset(MinMaxCurveMode::Constant, w);
        // The whole 0.4 radians is turned in the step. The module must divide its velocity by the
        // factor, since movement multiplies by it again; without that division the particle would
        // move twice the chord of the turn.
        ExpectNear(Vector3f(1, 0, 0) + OrbitStep(doubled, Vector3f(1, 0, 0), 2.0f),
                   Vector3f(std::cos(2 * w * d), 0, -std::sin(2 * w * d)), 1e-4f, "speed factor 2");
        // A factor of 0 adds nothing.
        VelocityModule stopped;
        stopped.orbitalY.Reset(MinMaxCurveMode::Constant, w);
        // The turn vanishes with the factor, and dividing by the factor must be avoided. A
        // tolerance of 0 rejects a NaN.
        ExpectNear(OrbitStep(stopped, Vector3f(1, 0, 0), 0.0f), Vector3f(0, 0, 0), 0.0f, "speed factor 0");
        // Simulating in the world, the orbit is about the system's own axes and centre.
        VelocityModule world;
        world.orbitalZ.Reset(MinMaxCurveMode::Constant, w);
        const Vector3f start(5, 1, 0); // local (1, 0, 0)
        // The turn about the local z axis takes local (1, 0) to (cos 0.2, sin 0.2). Local y points
        // along world -x and the centre lies at x = 5, which gives about (4.801, 0.980, 0). An
        // orbit about the world origin would give a different point.
        ExpectNear(start + OrbitStep(world, start, 1.0f, true), Vector3f(5 - std::sin(w * d), std::cos(w * d), 0),
                   1e-4f, "world simulation");
    }

    // An orbit of a whole turn in a step brings the particle back exactly, and half a turn puts
    // it exactly opposite: the turn's sine is 0 there, not the rounding of a radian sine.
    TEST(ParticleVelocityModulesTest, WholeAndHalfTurnsLandExactly)
    {
        // This is the float nearest to 2π, so a step of 1 second is one whole turn and a step of
        // 0.5 is half a turn.
        const float turnPerSecond = 6.2831855f;
        struct
        {
            const char* name;
            Vector3f omega;
            float dt;
            Vector3f from, velocity;
        } cases[] = {
            {"a whole turn about x", {turnPerSecond, 0, 0}, 1.0f, {0, 1, 0}, {0, 0, 0}},
            {"a whole turn about y", {0, turnPerSecond, 0}, 1.0f, {1, 0, 0}, {0, 0, 0}},
            {"a whole turn about z", {0, 0, turnPerSecond}, 1.0f, {1, 0, 0}, {0, 0, 0}},
            {"half a turn about y", {0, turnPerSecond, 0}, 0.5f, {1, 0, 0}, {-4, 0, 0}},
            {"half a turn about x", {turnPerSecond, 0, 0}, 0.5f, {0, 0, 2}, {0, 0, -8}},
        };
        // Half a turn takes (1, 0, 0) to (-1, 0, 0), a move of -2 in 0.5 seconds and therefore a
        // velocity of -4. From z = 2 the move is -4 and the velocity -8.
        for (const auto& c : cases)
        {
            VelocityModule module;
            module.orbitalX.Reset(MinMaxCurveMode::Constant, c.omega.x);
            module.orbitalY.Reset(MinMaxCurveMode::Constant, c.omega.y);
            module.orbitalZ.Reset(MinMaxCurveMode::Constant, c.omega.z);
            ParticleSystemParticles p = VelocityParticles(1, c.from);
            module.Update(ParticleModuleSpace(), p, 0, 1, c.dt);
            const Vector3f got = Animated(p, 0);
            for (int axis = 0; axis < 3; ++axis)
            {
                // Components expected to be 0 are compared exactly, because a sine taken in
                // radians would leave a small remainder at 2π or π. The others pass through the
                // division by the step and get a tolerance.
                if (c.velocity[axis] == 0.0f)
                    EXPECT_EQ(got[axis], 0.0f) << c.name << " axis " << axis;
                else
                    EXPECT_NEAR(got[axis], c.velocity[axis], 1e-5f) << c.name << " axis " << axis;
            }
        }
    }

    // Whether the orbital step runs at all is decided by the four scalars and by the mode of
    // orbitalX alone: a two-constants orbitalY, orbitalZ or radial whose scalar is 0 leaves
    // the particle where it is, whatever its minimum.
    TEST(ParticleVelocityModulesTest, TheOrbitalStepRunsOnlyForNonZeroScalarsOrATwoValueOrbitalX)
    {
        struct
        {
            const char* name;
            MinMaxCurve VelocityModule::*curve;
            bool runs;
        } cases[] = {
            {"orbitalX", &VelocityModule::orbitalX, true},
            {"orbitalY", &VelocityModule::orbitalY, false},
            {"orbitalZ", &VelocityModule::orbitalZ, false},
            {"radial", &VelocityModule::radial, false},
        };
        for (const auto& c : cases)
        {
            VelocityModule module;
            MinMaxCurve& curve = module.*c.curve;
            // Reset also sets the minimum, so the minimum of 2 must be written after it. The curve
            // then ranges over 2 and 0 while its scalar, the value the decision looks at, stays 0.
            curve.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
            curve.SetMinScalar(2.0f);
            // The point lies off all three axes and away from the centre, so a turn about x, y or
            // z, or a radial push, would move it. Staying put can then only mean that the orbital
            // step did not run.
            const Vector3f from(0.0f, 1.0f, 1.0f);
            const Vector3f moved = OrbitStep(module, from);
            if (c.runs)
                EXPECT_GT(Magnitude(moved), 1e-3f) << c.name;
            else
                ExpectNear(moved, Vector3f(0, 0, 0), 0.0f, c.name);
        }
    }

    // The orbital and offset groups with members in different modes: each member in its own
    // mode, none reading curves it does not have.
    TEST(ParticleVelocityModulesTest, OrbitalGroupsEvaluateEachMemberInItsOwnMode)
    {
        VelocityModule module;
        module.orbitalX.Reset(MinMaxCurveMode::Constant, 0.0f);
        // Equal bounds make the draw irrelevant, so the result is known: 0.2 radians about y
        // around the centre (0, 0, 1). From (0, 0, 2) that leads to about (0.199, 0, 1.980).
        module.orbitalY.Reset(MinMaxCurveMode::TwoConstants, 2.0f); // min = max = 2
        // A curve with scalar 0 adds no turn but does have keys, unlike the constant members of
        // the group, so this checks that the mixture of stored forms is handled.
        RampCurve(module.orbitalZ, 0.0f);
        module.orbitalOffsetX.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
        module.orbitalOffsetY.Reset(MinMaxCurveMode::Constant, 0.0f);
        module.orbitalOffsetZ.Reset(MinMaxCurveMode::Constant, 1.0f);
        ExpectNear(Vector3f(0, 0, 2) + OrbitStep(module, Vector3f(0, 0, 2)),
                   Vector3f(std::sin(0.2f), 0, 1 + std::cos(0.2f)), 1e-4f, "mixed modes");
    }

    // A group of curves read together takes its first curve's path: each member is read as
    // that path reads it, like the module the case compares with, particle by particle.
    TEST(ParticleVelocityModulesTest, OrbitalGroupsTakeTheirFirstCurvesPath)
    {
        struct Case
        {
            const char* name;
            // One function sets up the module under test and the other a plainer module that
            // should act the same. Comparing the two avoids restating the random draws in the
            // test.
            std::function<void(VelocityModule&)> set, same;
        };
        // Reset writes the value to both bounds, so the lower bound has to be set afterwards or it
        // would be overwritten.
        const auto twoConstants = [](MinMaxCurve& c, float lo, float hi)
        {
            c.Reset(MinMaxCurveMode::TwoConstants, hi);
            c.SetMinScalar(lo);
        };
        const Case cases[] = {
            {"a constant orbitalX reads orbitalY's scalar",
             [&](VelocityModule& m)
             {
                 m.orbitalX.Reset(MinMaxCurveMode::Constant, 0.0f);
                 // The constant path of orbitalX reads the upper scalar, 2, and ignores the range
                 // 1..2, so all particles turn at the same speed as in the reference.
                 twoConstants(m.orbitalY, 1.0f, 2.0f);
             },
             [](VelocityModule& m) { m.orbitalY.Reset(MinMaxCurveMode::Constant, 2.0f); }},
            {"two constants in orbitalX draw a constant orbitalY between its scalars",
             [&](VelocityModule& m)
             {
                 // Bounds of 0 and 0 add no turn about x, but they put the group on the path of
                 // two constants, which is what this case needs.
                 twoConstants(m.orbitalX, 0.0f, 0.0f);
                 m.orbitalY.Reset(MinMaxCurveMode::Constant, 2.0f);
                 // A constant curve still carries a lower bound. On the two-constants path
                 // orbitalY is drawn between 1 and 2 although its own mode says constant, and the
                 // reference declares that range openly.
                 m.orbitalY.SetMinScalar(1.0f); // kept from an earlier two-constant edit
             },
             [&](VelocityModule& m)
             {
                 twoConstants(m.orbitalX, 0.0f, 0.0f);
                 twoConstants(m.orbitalY, 1.0f, 2.0f);
             }},
            {"a curve orbitalX reads a two-curve orbitalY's upper curve",
             [](VelocityModule& m)
             {
                 RampCurve(m.orbitalX, 0.5f);
                 RampCurve(m.orbitalY, 3.0f);
                 const Keyframe flat[2] = {Keyframe(0, 0), Keyframe(1, 0)};
                 m.orbitalY.SetMode(MinMaxCurveMode::TwoCurves);
                 // The lower curve is flat at 0. If it took part, speeds would be drawn between 0
                 // and 3t; the curve path of orbitalX leaves it out, so the reference has only the
                 // ramp 3t.
                 m.orbitalY.SetMinCurveKeys(flat, 2);
                 RampCurve(m.orbitalZ, 0.0f);
             },
             [](VelocityModule& m)
             {
                 RampCurve(m.orbitalX, 0.5f);
                 RampCurve(m.orbitalY, 3.0f);
                 RampCurve(m.orbitalZ, 0.0f);
             }},
            {"a constant orbitOffsetX reads orbitOffsetY's scalar",
             [&](VelocityModule& m)
             {
                 // An offset changes nothing unless something turns, so orbitalZ supplies a turn
                 // of 1 radian per second around the shifted centre.
                 m.orbitalZ.Reset(MinMaxCurveMode::Constant, 1.0f);
                 twoConstants(m.orbitalOffsetY, 0.0f, 2.0f);
             },
             [](VelocityModule& m)
             {
                 m.orbitalZ.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.orbitalOffsetY.Reset(MinMaxCurveMode::Constant, 2.0f);
             }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            VelocityModule module, reference;
            c.set(module);
            c.same(reference);
            // Both modules get freshly built polynomial forms, so a difference between them comes
            // from how the group is read and not from one having its forms built and the other
            // not.
            for (VelocityModule* m : {&module, &reference})
                for (MinMaxCurve* curve : {&m->orbitalX, &m->orbitalY, &m->orbitalZ, &m->orbitalOffsetY})
                    curve->BuildOptimizedCurves();
            if (module.orbitalY.GetMode() == MinMaxCurveMode::TwoCurves)
            {
                ASSERT_TRUE(module.orbitalY.IsOptimized());
            }
            // Starting at (1, 1, 0) puts the particles off the x, y and z axes, so a turn about
            // one of them is visible in each case.
            ParticleSystemParticles p = VelocityParticles(8, Vector3f(1, 1, 0));
            ParticleSystemParticles q = VelocityParticles(8, Vector3f(1, 1, 0));
            module.Update(ParticleModuleSpace(), p, 0, 8, 0.1f);
            reference.Update(ParticleModuleSpace(), q, 0, 8, 0.1f);
            size_t moved = 0;
            for (size_t i = 0; i < 8; ++i)
            {
                moved += Magnitude(Animated(q, i)) > 1e-3f ? 1 : 0;
                ExpectNear(Animated(p, i), Animated(q, i), 1e-5f, "particle");
            }
            // In the ramp case, particles 0 and 5 have age 0 and so no angular speed, which leaves
            // 6 of 8 moving. The bound guards against a comparison of two modules that both do
            // nothing.
            EXPECT_GE(moved, 6u) << "the reference moves the particles";
        }
    }

    TEST(ParticleVelocityModulesTest, SpeedModifierIsWrittenPerParticle)
    {
        VelocityModule module;
        // The factor runs from 0 to 4 over the life; a particle at age 75 must get 3. The column
        // has to be enabled on the buffer, as the module fills it but the caller provides it.
        RampCurve(module.speedModifier, 4.0f);
        EXPECT_TRUE(module.UsesSpeedModifier());
        ParticleSystemParticles p = VelocityParticles(5);
        p.SetUsesSpeedModifier();
        module.Update(ParticleModuleSpace(), p, 0, 5, 0.1f);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(p.speedModifier[i], 4.0f * kVelocityAges[i] * 0.01f, 1e-4f);
        VelocityModule plain;
        // A module left at its defaults reports no use of the factor, so a system need not carry
        // the extra column.
        EXPECT_FALSE(plain.UsesSpeedModifier());
    }

    TEST(ParticleVelocityModulesTest, ForceAddsForceTimesStepInEveryModeAndSpace)
    {
        ForceModule module;
        RampCurve(module.x, 10.0f);
        module.y.SetMode(MinMaxCurveMode::Curve);
        module.z.SetMode(MinMaxCurveMode::Curve);
        module.y.SetScalar(0.0f);
        module.z.SetScalar(0.0f);
        ParticleSystemParticles p = VelocityParticles(5);
        module.Update(TurnedSpace(true), p, 0, 5, 0.5f); // local force in a world simulation
        for (size_t i = 0; i < 5; ++i)
            ExpectNear(Velocity(p, i), Vector3f(0, 5.0f * kVelocityAges[i] * 0.01f, 0), 1e-4f, "curve");

        // Axes in different modes each follow their own: a constant x beside a ramp on y
        // pushes y by the ramp, not by y's scalar as x's constant mode would read it.
        ForceModule mixed;
        // In contrast to the velocity module, differing modes are allowed here. The constant adds
        // 2 × 0.5 = 1 to x, and y follows its ramp to 5t; read as a constant it would gain 5 at
        // any age.
        mixed.x.Reset(MinMaxCurveMode::Constant, 2.0f);
        RampCurve(mixed.y, 10.0f);
        mixed.z.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
        ParticleSystemParticles q = VelocityParticles(5);
        mixed.Update(ParticleModuleSpace(), q, 0, 5, 0.5f);
        for (size_t i = 0; i < 5; ++i)
            ExpectNear(Velocity(q, i), Vector3f(1.0f, 5.0f * kVelocityAges[i] * 0.01f, 0), 1e-4f, "mixed modes");

        // Two constants: each particle's values are fixed for its life, or drawn afresh
        // every step with randomizePerFrame.
        ForceModule random;
        for (MinMaxCurve* c : {&random.x, &random.y, &random.z})
        {
            c->SetMode(MinMaxCurveMode::TwoConstants);
            c->SetMinScalar(0.0f);
            c->SetScalar(1.0f);
        }
        ParticleSystemParticles a = VelocityParticles(8);
        random.Update(ParticleModuleSpace(), a, 0, 8, 1.0f);
        const Vector3f first = Velocity(a, 3);
        random.Update(ParticleModuleSpace(), a, 0, 8, 1.0f);
        // A fixed value per particle adds the same amount in both steps, so the velocity doubles.
        // The age is unchanged between the calls and would not matter to a constant range anyway.
        ExpectNear(Velocity(a, 3), first * 2.0f, 1e-5f, "per particle");
        // With bounds 0 and 1, a step of 1 and a start at rest, the velocity is the random draw
        // itself. The last argument, 2, is the z axis.
        EXPECT_NEAR(first.z, ParticleRandomDraw01(a.randomSeed[3], 0x12460F3Bu, 2), 1e-6f);

        random.randomizePerFrame = true;
        // Per-frame values come from the module's own generator, so it is seeded here to make the
        // sequence repeatable in the check below.
        random.ResetRandom(7);
        ParticleSystemParticles b = VelocityParticles(8), c = VelocityParticles(8);
        random.Update(ParticleModuleSpace(), b, 0, 8, 1.0f);
        const Vector3f once = Velocity(b, 3);
        random.Update(ParticleModuleSpace(), b, 0, 8, 1.0f);
        // A repeated value would give exactly twice the first velocity; fresh values make that
        // equality fail.
        EXPECT_NE(Velocity(b, 3).x, once.x * 2.0f) << "a new value each step";
        // Seeding again restarts the sequence. The third buffer has taken no step yet, so its
        // first step must match the first step of the second buffer, and exactly so.
        random.ResetRandom(7);
        random.Update(ParticleModuleSpace(), c, 0, 8, 1.0f);
        ExpectNear(Velocity(c, 3), once, 0.0f, "the same seed gives the same steps");
    }

    TEST(ParticleVelocityModulesTest, ClosedFormForceOfTwoConstantsBlendsTheConstantsOwnDoubleIntegrals)
    {
        // Ages and constants that are not powers of two, so that blending before or after
        // the t²/2 rounds apart; a lifetime of 2 scales both sides exactly.
        ForceModule module;
        module.enabled = true;
        for (MinMaxCurve* c : {&module.x, &module.y, &module.z})
        {
            c->SetMode(MinMaxCurveMode::TwoConstants);
            c->SetMinScalar(-3.7f);
            c->SetScalar(9.3f);
        }
        const size_t n = 64;
        ParticleSystemParticles p = VelocityParticles(n);
        for (size_t i = 0; i < n; ++i)
            p.agePercent[i] = 3.1f + 1.47f * float(i);
        module.ApplyProcedural(ParticleModuleSpace(), p, 0, n);
        const float lo = -3.7f, hi = 9.3f;
        for (size_t i = 0; i < n; ++i)
        {
            const float t = p.agePercent[i] * 0.01f;
            // The double integral of a constant c over the normalised age is t² × c / 2. Each
            // bound is integrated before the draw blends them, and the halving is applied to the
            // constant, not to t², as in the module.
            const float lo2 = (t * t) * (lo * 0.5f), hi2 = (t * t) * (hi * 0.5f);
            const float got[3] = {p.positionX[i], p.positionY[i], p.positionZ[i]};
            const float gotVelocity[3] = {p.velocityX[i], p.velocityY[i], p.velocityZ[i]};
            for (int a = 0; a < 3; ++a)
            {
                const float r = ParticleRandomDraw01(p.randomSeed[i], 0x12460F3Bu, a);
                // Going from normalised age to seconds multiplies by the lifetime squared, 4. At t
                // = 0.5 the lower bound gives 0.25 × -1.85 × 4 = -1.85, which is half of -3.7
                // times one elapsed second squared.
                EXPECT_EQ(got[a], (lo2 + r * (hi2 - lo2)) * 4.0f) << "particle " << i << " axis " << a;
                // The velocity is a single integral and scales with the lifetime once, hence 2.
                // Here the bounds are blended first and then multiplied by t, the opposite order
                // to the displacement above.
                EXPECT_EQ(gotVelocity[a], t * (lo + r * (hi - lo)) * 2.0f) << "particle " << i << " axis " << a;
            }
        }
    }

    TEST(ParticleVelocityModulesTest, LimitVelocityDampensAndDrags)
    {
        const float dt = 1.0f / 30.0f;
        // Magnitude limit 2 with dampen 0.5 over one thirtieth: half the excess goes; the
        // animated velocity counts in the speed but stays where it is.
        ClampVelocityModule module;
        module.dampen = 0.5f;
        module.magnitude.Reset(MinMaxCurveMode::Constant, 2.0f);
        ParticleSystemParticles p = VelocityParticles(1, Vector3f(0, 0, 0), Vector3f(5, 0, 0));
        p.animatedVelocityX[0] = 1.0f;
        module.Update(ParticleModuleSpace(), p, 0, 1, dt);
        // The total speed is 5 + 1 = 6, so the excess over the limit is 4. Half of it goes,
        // leaving a total of 4, of which the particle's own velocity holds 3.
        EXPECT_NEAR(p.velocityX[0] + p.animatedVelocityX[0], 4.0f, 1e-4f);
        EXPECT_EQ(p.animatedVelocityX[0], 1.0f);
        // Under the limit nothing changes; dampen 1 clamps at once.
        module.dampen = 1.0f;
        p.velocityX[0] = 5.0f;
        module.Update(ParticleModuleSpace(), p, 0, 1, dt);
        // With the animated part still 1, the own velocity must drop from 5 to 1 to bring the
        // total to the limit of 2.
        EXPECT_NEAR(p.velocityX[0] + p.animatedVelocityX[0], 2.0f, 1e-4f);
        // The second step starts at the limit, and the total must stay there. A limiter that
        // always scaled down would lose speed on each further step.
        module.Update(ParticleModuleSpace(), p, 0, 1, dt);
        EXPECT_NEAR(p.velocityX[0] + p.animatedVelocityX[0], 2.0f, 1e-4f);

        // Separate axes in the system's local space while simulating in the world: local x
        // (world y) is limited to 1, local y (world -x) to 10.
        ClampVelocityModule axes;
        axes.dampen = 1.0f;
        axes.separateAxis = true;
        axes.x.Reset(MinMaxCurveMode::Constant, 1.0f);
        axes.y.Reset(MinMaxCurveMode::Constant, 10.0f);
        axes.z.Reset(MinMaxCurveMode::Constant, 10.0f);
        // World (-4, 4, 0) is local (4, 4, 0). Local x is cut from 4 to 1 and local y stays below
        // 10, so the way back to world space gives (-4, 1, 0). Limiting in world axes would have
        // cut the wrong component.
        ParticleSystemParticles q = VelocityParticles(1, Vector3f(0, 0, 0), Vector3f(-4, 4, 0));
        axes.Update(TurnedSpace(true), q, 0, 1, dt);
        ExpectNear(Velocity(q, 0), Vector3f(-4, 1, 0), 1e-4f, "separate axes");

        // Drag 3 × cross-section (pi/4 for size 1) × speed²: from 2, 2 - dt × 3 × pi/4 × 4.
        ClampVelocityModule drag;
        drag.drag.Reset(MinMaxCurveMode::Constant, 3.0f);
        ParticleSystemParticles r = VelocityParticles(1, Vector3f(0, 0, 0), Vector3f(0, 2, 0));
        drag.Update(ParticleModuleSpace(), r, 0, 1, dt);
        // The defaults scale drag by both size and speed. The loss is 1/30 × 3 × 0.7853982 × 4,
        // about 0.314, leaving roughly 1.686. The area is that of a disc with diameter 1, hence pi
        // / 4.
        EXPECT_NEAR(r.velocityY[0], 2.0f - dt * 3.0f * 0.7853982f * 4.0f, 1e-4f);
        // Drag never reverses a particle.
        drag.drag.Reset(MinMaxCurveMode::Constant, 100000.0f);
        // The computed loss is far greater than the speed, so the new speed has to be held at 0.
        // Without that the particle would shoot off backwards.
        drag.Update(ParticleModuleSpace(), r, 0, 1, dt);
        EXPECT_EQ(r.velocityY[0], 0.0f);
        // Drag that depends on size has to see the size of the current step, so the module asks
        // for it; a system that ignored this would use a stale or starting size.
        EXPECT_TRUE(drag.NeedsPerStepSizes());
    }

    // The module's own worked cases, one step each.
    // The limit and the drag give the particle its new speed along T / s: the direction
    // first, then the new speed, where scaling T by s' / s rounds differently; the velocity
    // factor of the drag is the squared length itself, not the length squared again.
    TEST(ParticleVelocityModulesTest, LimitAndDragScaleTheDirectionByTheNewSpeed)
    {
        // The smallest of these vectors is about 0.374 long, above the limit of 0.3, so the limit
        // acts on each of them. The mixed signs and uneven parts give the rounding something to
        // work on.
        const Vector3f totals[] = {{0.3f, 0.7f, 1.1f}, {2.5f, -0.5f, 0.75f}, {-1.25f, 1.0f, 3.3f}, {0.1f, 0.2f, 0.3f}};
        const float dt = 0.05f;
        for (const Vector3f& total : totals)
        {
            // The length comes from the kernel's own function because the comparison is exact; a
            // standard square root might differ in the last bit.
            const float s = ParticleKernelLength(total.x, total.y, total.z);
            // The squared length is summed separately. Squaring s would bring back the rounding of
            // the square root and would no longer match the drag factor.
            const float q = total.x * total.x + total.y * total.y + total.z * total.z;

            ClampVelocityModule limit;
            limit.dampen = 1.0f;
            limit.magnitude.Reset(MinMaxCurveMode::Constant, 0.3f);
            ParticleSystemParticles a = VelocityParticles(1, Vector3f(0, 0, 0), total);
            limit.Update(ParticleModuleSpace(), a, 0, 1, dt);
            // The new speed is written as s + 1 × (0.3 - s) and not simply as 0.3, since with a
            // dampen of 1 the float result of that sum need not be exactly 0.3.
            ExpectNear(Velocity(a, 0), (total / s) * (s + 1.0f * (0.3f - s)), 0.0f, "limited");

            ClampVelocityModule drag;
            drag.drag.Reset(MinMaxCurveMode::Constant, 0.7f);
            // The size factor is switched off so that the coefficient is 0.7 × q alone. For the
            // first vector q is 1.79, the loss is 0.05 × 1.253 = 0.06265, and the speed falls from
            // about 1.3379 to 1.2753.
            drag.multiplyDragByParticleSize = false;
            drag.multiplyDragByParticleVelocity = true;
            ParticleSystemParticles b = VelocityParticles(1, Vector3f(0, 0, 0), total);
            drag.Update(ParticleModuleSpace(), b, 0, 1, dt);
            ExpectNear(Velocity(b, 0), (total / s) * std::max(0.0f, s - dt * (0.7f * q)), 0.0f, "dragged");
        }
    }

    TEST(ParticleVelocityModulesTest, LimitVelocityWorkedCases)
    {
        struct Case
        {
            const char* name;
            std::function<void(ClampVelocityModule&)> set;
            Vector3f velocity, animated;
            float size, step;
            Vector3f expected;
        };
        const auto magnitude = [](float dampen, float limit)
        {
            // The settings are captured by value because the returned function is stored in the
            // table and runs after this lambda has returned; references to its parameters would
            // dangle.
            return [=](ClampVelocityModule& m)
            {
                m.dampen = dampen;
                m.magnitude.Reset(MinMaxCurveMode::Constant, limit);
            };
        };
        const auto drag = [](float value, bool bySize)
        {
            return [=](ClampVelocityModule& m)
            {
                m.drag.Reset(MinMaxCurveMode::Constant, value);
                m.multiplyDragByParticleSize = bySize;
                // Without the speed factor the drag value is a plain deceleration, so the expected
                // speeds in the table are start - value × area × time.
                m.multiplyDragByParticleVelocity = false;
            };
        };
        // Dampening leaves (1 - dampen) to the power of 30 × step of the excess. From 12 with
        // limit 4 the excess is 8: after 1/30 second half remains and the speed is 8, after 1/15
        // second a quarter remains and it is 6. Size 2 gives an area of pi / 4 × 4 = pi.
        const Case cases[] = {
            {"dampen 1: at the limit at once, same direction", magnitude(1.0f, 5.0f), Vector3f(0, 12, 0),
             Vector3f::zero, 1.0f, 0.01f, Vector3f(0, 5, 0)},
            {"dampen 0.5 over 1/30 s: half the excess", magnitude(0.5f, 4.0f), Vector3f(12, 0, 0), Vector3f::zero, 1.0f,
             1.0f / 30.0f, Vector3f(8, 0, 0)},
            {"dampen 0.5 over 1/15 s: three quarters", magnitude(0.5f, 4.0f), Vector3f(12, 0, 0), Vector3f::zero, 1.0f,
             1.0f / 15.0f, Vector3f(6, 0, 0)},
            {"dampen 0: no limit", magnitude(0.0f, 1.0f), Vector3f(12, 0, 0), Vector3f::zero, 1.0f, 1.0f,
             Vector3f(12, 0, 0)},
            {"separate axes (1, 100, 100)",
             [](ClampVelocityModule& m)
             {
                 m.dampen = 1.0f;
                 // With separate axes the limit applies to the absolute value and keeps the sign,
                 // so -3 becomes -1, while y at 2 is under its limit and stays.
                 m.separateAxis = true;
                 m.x.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.y.Reset(MinMaxCurveMode::Constant, 100.0f);
                 m.z.Reset(MinMaxCurveMode::Constant, 100.0f);
             },
             Vector3f(-3, 2, 0), Vector3f::zero, 1.0f, 1.0f / 30.0f, Vector3f(-1, 2, 0)},
            {"drag 2 without the factors over 0.5 s stops a slow particle", drag(2.0f, false), Vector3f(0, 0, 0.5f),
             Vector3f::zero, 1.0f, 0.5f, Vector3f(0, 0, 0)},
            {"drag by size 2: a factor of pi", drag(0.1f, true), Vector3f(0, 0, 3), Vector3f::zero, 2.0f, 1.0f,
             Vector3f(0, 0, 3.0f - 0.1f * 3.1415927f)},
            {"drag by size 0: none", drag(5.0f, true), Vector3f(0, 0, 3), Vector3f::zero, 0.0f, 1.0f,
             Vector3f(0, 0, 3)},
            {"at rest, limited: the total stays 0", magnitude(1.0f, 5.0f), Vector3f(-1, 0, 0), Vector3f(1, 0, 0), 1.0f,
             1.0f / 30.0f, Vector3f(-1, 0, 0)},
            {"at rest, dragged: the total stays 0", drag(2.0f, false), Vector3f(0, -2, 0), Vector3f(0, 2, 0), 1.0f,
             1.0f / 30.0f, Vector3f(0, -2, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ClampVelocityModule module;
            module.enabled = true;
            c.set(module);
            ParticleSystemParticles p = VelocityParticles(1, Vector3f::zero, c.velocity);
            // The animated velocity is part of the speed being limited. In the two cases at rest
            // it cancels the own velocity, giving a total of length 0 that has no direction to
            // scale, and the particle must be left as it was.
            p.animatedVelocityX[0] = c.animated.x;
            p.animatedVelocityY[0] = c.animated.y;
            p.animatedVelocityZ[0] = c.animated.z;
            p.startSizeX[0] = c.size;
            module.Update(ParticleModuleSpace(), p, 0, 1, c.step);
            ExpectNear(Velocity(p, 0), c.expected, 1e-4f, c.name);
            // The limiter reads this velocity to find the total but must change the own velocity
            // alone, hence the exact comparison.
            ExpectNear(Animated(p, 0), c.animated, 0.0f, "the animated velocity is not written");
        }
    }

    // The per-axis limit takes its rule from "x" alone: with "x" constant, or between two
    // constants, "y" is limited by its own constants whatever its own mode (a ramp from 0 to
    // 1, which would give 0.5 at half the life).
    TEST(ParticleVelocityModulesTest, LimitVelocityAxesFollowTheModeOfX)
    {
        for (const MinMaxCurveMode mode : {MinMaxCurveMode::Constant, MinMaxCurveMode::TwoConstants})
        {
            SCOPED_TRACE(int(mode));
            ClampVelocityModule axes;
            axes.dampen = 1.0f;
            axes.separateAxis = true;
            // The high limits on x and z keep those axes out of play, so x matters here through
            // its mode and not its value.
            axes.x.Reset(mode, 100.0f);
            RampCurve(axes.y, 1.0f);
            axes.z.Reset(MinMaxCurveMode::Constant, 100.0f);
            ParticleSystemParticles p = VelocityParticles(3, Vector3f(0, 0, 0), Vector3f(0, 5, 0));
            axes.Update(ParticleModuleSpace(), p, 0, 3, 1.0f / 30.0f);
            // Particle 2 is at age 50, where following the ramp would give a limit of 0.5. Reading
            // y's scalar gives 1, so 5 is cut to 1. The particles at ages 0 and 25 would be
            // limited by other values if the ramp were used.
            EXPECT_NEAR(p.velocityY[2], 1.0f, 1e-4f);
        }
    }

    TEST(ParticleVelocityModulesTest, LimitVelocityStoredValuesAreClampedAndResetKeepsLimits)
    {
        ClampVelocityModule stored;
        // Each value lies outside its range on a known side: 3 comes back as the largest dampen 1,
        // 2000000 as the largest drag 100000, and a limit of -4 as 0.
        stored.dampen = 3.0f;
        stored.drag.Reset(MinMaxCurveMode::Constant, 2e6f);
        stored.magnitude.Reset(MinMaxCurveMode::Constant, -4.0f);
        ClampVelocityModule read;
        ReadParticleValueChecked(stored, read);
        EXPECT_EQ(read.dampen, 1.0f);
        EXPECT_EQ(read.drag.GetScalar(), 100000.0f);
        EXPECT_EQ(read.magnitude.GetScalar(), 0.0f);
        read.magnitude.Reset(MinMaxCurveMode::Constant, 7.0f);
        // Resetting restores the dampen but leaves the limit of 7 in place, so a caller that wants
        // a fresh limit has to set it separately.
        read.ResetToDefaults();
        EXPECT_EQ(read.magnitude.GetScalar(), 7.0f);
        EXPECT_EQ(read.dampen, 0.0f);

        VelocityModule velocity;
        velocity.enabled = true;
        velocity.radial.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
        velocity.inWorldSpace = true;
        std::vector<uint8_t> bytes = WriteParticleValue(velocity);
        VelocityModule velocityRead;
        // Consuming exactly the bytes written shows that reader and writer agree on the layout; a
        // field handled on one side alone, or a missing alignment, would change the count.
        EXPECT_EQ(ReadParticleValue(velocityRead, bytes), bytes.size());
        EXPECT_EQ(velocityRead.radial, velocity.radial);
        EXPECT_TRUE(velocityRead.inWorldSpace);

        ForceModule force;
        force.randomizePerFrame = true;
        force.y.Reset(MinMaxCurveMode::Constant, -3.0f);
        bytes = WriteParticleValue(force);
        ForceModule forceRead;
        EXPECT_EQ(ReadParticleValue(forceRead, bytes), bytes.size());
        EXPECT_TRUE(forceRead.randomizePerFrame);
        EXPECT_EQ(forceRead.y, force.y);
    }

    // Inherit velocity, initial and current: the emitter's velocity times the multiplier,
    // only for a system simulating in the world.
    TEST(ParticleVelocityModulesTest, InheritVelocityAtBirthAndEveryStep)
    {
        const Vector3f emitter(2.0f, 0.0f, -4.0f);
        // Current velocity, constant 0.5: half the emitter's velocity every step; nothing in
        // local space.
        InheritVelocityModule current;
        current.mode = InheritVelocityMode::CurrentVelocity;
        current.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
        ParticleSystemParticles p = VelocityParticles(5);
        // The first argument says whether the system simulates in world space. In local space the
        // particles already move with the emitter, so adding its velocity would count the motion
        // twice.
        current.Update(false, emitter, p, 0, 5);
        ExpectNear(Animated(p, 2), Vector3f(0, 0, 0), 0.0f, "local simulation");
        current.Update(true, emitter, p, 0, 5);
        ExpectNear(Animated(p, 2), Vector3f(1, 0, -2), 1e-6f, "current, constant");

        // Birth velocity, constant 0.5: once into the velocity at birth, nothing later.
        InheritVelocityModule birth;
        birth.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
        // A constant can be applied once at birth, so no per-particle record of the emitter's
        // velocity is needed.
        EXPECT_FALSE(birth.RecordsBirthVelocity());
        ParticleSystemParticles b = VelocityParticles(5);
        birth.ApplyAtBirth(b, 0, 5, emitter);
        // The emitter velocity of 100 is a marker: if the birth mode looked at the current emitter
        // in later steps, the large value would be obvious in either check below.
        birth.Update(true, Vector3f(100, 100, 100), b, 0, 5);
        ExpectNear(Velocity(b, 1), Vector3f(1, 0, -2), 1e-6f, "birth, constant");
        ExpectNear(Animated(b, 1), Vector3f(0, 0, 0), 0.0f, "birth, constant, later steps");

        // Birth velocity with the curve 2t: the recorded velocity times the curve at the age,
        // every step, whatever the emitter does now.
        RampCurve(birth.curve, 2.0f);
        EXPECT_TRUE(birth.RecordsBirthVelocity());
        ParticleSystemParticles c = VelocityParticles(5);
        // The column that holds the emitter's velocity at birth must exist before ApplyAtBirth,
        // which fills it in this mode, and Update reads it back later.
        c.SetUsesEmitterVelocityAtBirth();
        birth.ApplyAtBirth(c, 0, 5, emitter);
        ExpectNear(Velocity(c, 3), Vector3f(0, 0, 0), 0.0f, "a curve leaves the velocity");
        birth.Update(true, Vector3f(100, 100, 100), c, 0, 5);
        for (size_t i = 0; i < 5; ++i)
            ExpectNear(Animated(c, i), emitter * (2.0f * kVelocityAges[i] * 0.01f), 1e-5f, "birth, curve");

        // Two constants: one value per particle, the same at every use.
        current.curve.SetMode(MinMaxCurveMode::TwoConstants);
        current.curve.SetMinScalar(0.0f);
        current.curve.SetScalar(1.0f);
        ParticleSystemParticles d = VelocityParticles(5);
        current.Update(true, emitter, d, 0, 5);
        // One draw without an axis number scales the whole vector, so the inherited velocity keeps
        // the emitter's direction and only its strength varies between particles.
        const float r = ParticleRandom01(d.randomSeed[4], 0x0033E627u);
        ExpectNear(Animated(d, 4), emitter * r, 1e-5f, "two constants");
    }

    TEST(ParticleVelocityModulesTest, InheritVelocityStoredModeAndScalarsAreKeptInRange)
    {
        InheritVelocityModule stored;
        // A mode above the valid range must load as the last one, CurrentVelocity, and the
        // negative one set further down as the first, BirthVelocity.
        stored.mode = InheritVelocityMode(5);
        stored.curve.Reset(MinMaxCurveMode::TwoConstants, -3e6f);
        InheritVelocityModule read;
        ReadParticleValueChecked(stored, read);
        EXPECT_EQ(read.mode, InheritVelocityMode::CurrentVelocity);
        EXPECT_EQ(read.curve.GetScalar(), -100000.0f);
        // Reset gave both bounds the value -3000000, and both must be clamped, not just the scalar
        // in front.
        EXPECT_EQ(read.curve.GetMinScalar(), -100000.0f);
        stored.mode = InheritVelocityMode(-2);
        ReadParticleValueChecked(stored, read);
        EXPECT_EQ(read.mode, InheritVelocityMode::BirthVelocity);
    }

    // The plane y = 0 and a particle of radius 0.5 (size 1) hitting it.
    struct PlaneCase
    {
        const char* name;
        float bounce, dampen, loss, minKill, maxKill;
        Vector3f from, velocity;
        Vector3f position, outVelocity;
        // An expected age of 0 in the table means that the age stays at the starting 10.
        float age;
    };

    TEST(ParticleVelocityModulesTest, CollisionPlanesBounceDampenAgeAndKill)
    {
        const std::vector<ParticleCollisionPlane> floor = {{Vector3f(0, 1, 0), 0.0f, 7}};
        // In the bounce case the centre is 0.2 below the contact height 0.5, which at speed 2 is
        // 0.1 seconds past contact. The reflected velocity for those 0.1 seconds lifts it to 0.7.
        // In the dampened case contact was at x = -0.2, and the new velocity (1, 1, 0) carries it
        // to (-0.1, 0.6, 0).
        const PlaneCase cases[] = {
            // Contact at height 0.5: the part below is mirrored, the velocity reflected.
            {"bounce", 1, 0, 0, 0, 10000, {0, 0.3f, 0}, {1, -2, 0}, {0, 0.7f, 0}, {1, 2, 0}, 0},
            // Bounce 0.5 keeps half the normal speed; dampen 0.5 halves everything.
            {"half bounce", 0.5f, 0, 0, 0, 10000, {0, 0.3f, 0}, {1, -2, 0}, {0, 0.6f, 0}, {1, 1, 0}, 0},
            {"dampen", 1, 0.5f, 0, 0, 10000, {0, 0.3f, 0}, {2, -2, 0}, {-0.1f, 0.6f, 0}, {1, 1, 0}, 0},
            // A quarter of the lifetime goes; too slow or too fast kills.
            {"lifetime loss", 1, 0, 0.25f, 0, 10000, {0, 0.3f, 0}, {0, -2, 0}, {0, 0.7f, 0}, {0, 2, 0}, 35},
            {"too slow", 1, 0, 0, 3, 10000, {0, 0.3f, 0}, {0, -2, 0}, {0, 0.7f, 0}, {0, 2, 0}, 100.00001f},
            {"too fast", 1, 0, 0, 0, 1, {0, 0.3f, 0}, {0, -2, 0}, {0, 0.7f, 0}, {0, 2, 0}, 100.00001f},
            // Above its radius nothing happens.
            {"clear", 1, 0, 0, 0, 10000, {0, 0.6f, 0}, {0, -2, 0}, {0, 0.6f, 0}, {0, -2, 0}, 10},
        };
        for (const PlaneCase& c : cases)
        {
            CollisionModule module;
            module.bounce.Reset(MinMaxCurveMode::Constant, c.bounce);
            module.dampen.Reset(MinMaxCurveMode::Constant, c.dampen);
            module.energyLossOnCollision.Reset(MinMaxCurveMode::Constant, c.loss);
            module.minKillSpeed = c.minKill;
            module.maxKillSpeed = c.maxKill;
            ParticleSystemParticles p = VelocityParticles(1, c.from, c.velocity);
            // A non-zero starting age separates losing a share of the whole lifetime from losing a
            // share of what is left: 10 + 25 gives 35, whereas a quarter of the remaining 90 would
            // give 32.5.
            p.agePercent[0] = 10.0f;
            module.ProcessCollisions(floor, p, 0, 1, 0.1f);
            ExpectNear(Vector3f(p.positionX[0], p.positionY[0], p.positionZ[0]), c.position, 1e-5f, c.name);
            ExpectNear(Velocity(p, 0), c.outVelocity, 1e-5f, c.name);
            EXPECT_NEAR(p.agePercent[0], c.age == 0 ? 10.0f : c.age, 1e-4f) << c.name;
        }
        // A collision that kills a living particle (its lifetime used up, or too slow) still
        // bounces it and still fires its collision sub-emitters in this step.
        struct KillCase
        {
            const char* name;
            float loss, minKill, ageBefore, ageAfter;
        };
        // A loss of 0.3 adds 30 percent: 60 becomes 90 and the particle lives on, while 80 would
        // become 110 and is set just above 100 instead. A kill by speed ends at that same age.
        for (const KillCase& c : {KillCase{"60 % plus 0.3", 0.3f, 0.0f, 60.0f, 90.0f},
                                  KillCase{"80 % plus 0.3", 0.3f, 0.0f, 80.0f, 100.00001f},
                                  KillCase{"too slow", 0.0f, 3.0f, 10.0f, 100.00001f}})
        {
            CollisionModule module;
            module.energyLossOnCollision.Reset(MinMaxCurveMode::Constant, c.loss);
            module.minKillSpeed = c.minKill;
            ParticleSystemParticles p = VelocityParticles(1, Vector3f(0, 0.3f, 0), Vector3f(0, -2, 0));
            p.agePercent[0] = c.ageBefore;
            std::vector<ParticleCollisionEvent> fired;
            // The last argument collects the collision events and can be left out, as the earlier
            // cases do. A kill must not suppress the event, so the three cases expect one each.
            module.ProcessCollisions(floor, p, 0, 1, 0.1f, &fired);
            EXPECT_NEAR(p.agePercent[0], c.ageAfter, 1e-4f) << c.name;
            ExpectNear(Velocity(p, 0), Vector3f(0, 2, 0), 1e-5f, c.name);
            EXPECT_EQ(fired.size(), 1u) << c.name;
        }

        // Only the first plane a particle reaches counts; the animated velocity stays out.
        const std::vector<ParticleCollisionPlane> two = {{Vector3f(1, 0, 0), 0.0f, 1}, {Vector3f(0, 1, 0), 0.0f, 2}};
        CollisionModule module;
        // The particle is 0.2 too deep in both planes and approaches them at the same total speed,
        // so neither is reached earlier and the first in the list takes the hit.
        ParticleSystemParticles p = VelocityParticles(1, Vector3f(0.3f, 0.3f, 0), Vector3f(-1, -1, 0));
        // The downward motion is moved from the own velocity to the animated one. The total is
        // still (-1, -1, 0), so the sum after the collision is (1, -1, 0): x reflected, and y
        // untouched because the second plane was not handled.
        p.animatedVelocityY[0] = -1.0f;
        p.velocityY[0] = 0.0f;
        module.ProcessCollisions(two, p, 0, 1, 0.1f);
        ExpectNear(Velocity(p, 0) + Animated(p, 0), Vector3f(1, -1, 0), 1e-5f, "first plane only");
    }

    // Stored data of version 1 kept its three factors as floats; one that is missing keeps
    // the value the module holds.
    struct OldCollisionModule
    {
        static const char* GetTypeString() { return "CollisionModule"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            bool enabled = true;
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            // The version written here is what makes the reader expect a plain float where the
            // current layout has a curve.
            transfer.SetVersion(1);
            float dampen = 0.3f;
            transfer.Transfer(dampen, "dampen");
        }
    };

    TEST(ParticleVelocityModulesTest, OldCollisionDataKeepsTheFactorsItLacks)
    {
        OldCollisionModule old;
        CollisionModule read;
        // These values differ from the defaults a load might fall back to. Finding them unchanged
        // afterwards shows that absent fields were left alone and not reset.
        read.bounce.Reset(MinMaxCurveMode::Constant, 0.7f);
        read.energyLossOnCollision.Reset(MinMaxCurveMode::Constant, 0.2f);
        ReadParticleValueChecked(old, read);
        EXPECT_TRUE(read.enabled);
        EXPECT_FLOAT_EQ(read.dampen.GetScalar(), 0.3f);
        EXPECT_FLOAT_EQ(read.bounce.GetScalar(), 0.7f);
        EXPECT_FLOAT_EQ(read.energyLossOnCollision.GetScalar(), 0.2f);

        // The current form clamps on reading.
        CollisionModule stored;
        stored.bounce.Reset(MinMaxCurveMode::Constant, 5.0f);
        stored.quality = 9;
        stored.radiusScale = -1.0f;
        // The enum value 4 lies above the known types and must load as World; the value -2 used
        // further down lies below and must load as Planes. Radius scale and voxel size have a
        // small positive floor, so neither can become 0.
        stored.type = ParticleCollisionType(4);
        CollisionModule current;
        ReadParticleValueChecked(stored, current);
        EXPECT_EQ(current.bounce.GetScalar(), 2.0f);
        EXPECT_EQ(current.quality, 2);
        EXPECT_EQ(current.radiusScale, 0.0001f);
        EXPECT_EQ(current.type, ParticleCollisionType::World);

        // Every other clamp of the table, as the read gives it.
        stored.type = ParticleCollisionType(-2);
        stored.voxelSize = 0.0f;
        stored.dampen.Reset(MinMaxCurveMode::Constant, -1.0f);
        stored.quality = 5;
        ReadParticleValueChecked(stored, current);
        EXPECT_EQ(current.type, ParticleCollisionType::Planes);
        EXPECT_EQ(current.voxelSize, 0.0001f);
        EXPECT_EQ(current.dampen.GetScalar(), 0.0f);
        EXPECT_EQ(current.quality, 2);
    }

    // Data of version 2 or older measured 3D world collisions with another radius: it loads
    // with radiusScale 0.01, and only in that mode.
    struct Version2CollisionModule
    {
        static const char* GetTypeString() { return "CollisionModule"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            bool enabled = true;
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            // The version comes from the object, which lets one type write data of versions 1 to 3
            // with the same fields.
            transfer.SetVersion(version);
            transfer.Transfer(type, "type");
            transfer.Transfer(collisionMode, "collisionMode");
            transfer.Transfer(radiusScale, "radiusScale");
        }
        // The cases fill these members by position, so their order matters: version, then type,
        // then collision mode. The radius scale is left out there and keeps its 0.5.
        int version;
        int32_t type, collisionMode;
        float radiusScale = 0.5f;
    };

    TEST(ParticleVelocityModulesTest, Version2WorldDataIn3DLoadsWithTheSmallRadius)
    {
        struct Case
        {
            const char* name;
            int version;
            int32_t type, collisionMode;
            float radiusScale;
        };
        // Type 1 is the world type and mode 0 is 3D. Only the two rows with both of these and a
        // version below 3 are replaced by 0.01; changing any one of the three conditions keeps the
        // stored 0.5.
        const Case cases[] = {
            {"world 3D", 2, 1, 0, 0.01f}, {"world 3D, version 1", 1, 1, 0, 0.01f}, {"world 2D", 2, 1, 1, 0.5f},
            {"planes", 2, 0, 0, 0.5f},    {"world 3D, version 3", 3, 1, 0, 0.5f},
        };
        for (const Case& c : cases)
        {
            Version2CollisionModule old{c.version, c.type, c.collisionMode};
            CollisionModule read;
            ReadParticleValueChecked(old, read);
            EXPECT_EQ(read.radiusScale, c.radiusScale) << c.name;
        }
    }
} // namespace

namespace
{
    Vector3f AnimatedOf(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
    }

    // A step skips clearing the animated velocities while they are known to be 0: every way of
    // writing one, or of adding particles, must make the next step clear them again.
    TEST(ParticleVelocityModulesTest, AStepClearsTheAnimatedVelocityAfterEveryWriter)
    {
        struct Writer
        {
            const char* name;
            // A plain function pointer is enough because none of the writers captures anything;
            // they work on the buffer passed in.
            void (*write)(ParticleSystemParticles&);
        };
        const Writer writers[] = {
            {"velocity over lifetime",
             [](ParticleSystemParticles& p)
             {
                 VelocityModule m;
                 m.x.Reset(MinMaxCurveMode::Constant, 3.0f);
                 m.y.Reset(MinMaxCurveMode::Constant, 0.0f);
                 m.z.Reset(MinMaxCurveMode::Constant, 0.0f);
                 m.Update(ParticleModuleSpace(), p, 0, p.array_size(), 0.1f);
             }},
            {"inherit the current velocity",
             [](ParticleSystemParticles& p)
             {
                 InheritVelocityModule m;
                 m.mode = InheritVelocityMode::CurrentVelocity;
                 m.curve.Reset(MinMaxCurveMode::Constant, 0.5f);
                 m.Update(true, Vector3f(2.0f, 0.0f, -4.0f), p, 0, p.array_size());
             }},
            {"a script's particles",
             [](ParticleSystemParticles& p)
             {
                 std::vector<ScriptingParticle> in(p.array_size());
                 // The particles are copied out first and written back after one change, so the
                 // other fields make the round trip unaltered and particle 1 alone gets a new
                 // animated velocity.
                 ParticleSystem::CopyParticleRangeToScripting(p, in.data(), in.size(), 0);
                 in[1].animatedVelocity = Vector3f(0.0f, -2.0f, 0.0f);
                 ParticleSystem::CopyScriptingRangeToParticles(p, in.data(), in.size(), 0);
             }},
            {"new particles with stale slots",
             [](ParticleSystemParticles& p)
             {
                 const size_t n = p.array_size();
                 p.Resize(n + 2);
                 // The values are written straight into the arrays, which does not touch the flag.
                 // If the flag is false afterwards, it was the Resize that dropped it.
                 for (size_t i = n; i < n + 2; ++i)
                     p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 7.0f;
             }},
        };
        InitialModule initial;
        for (const Writer& w : writers)
        {
            ParticleSystemParticles p = VelocityParticles(5);
            // A step over the whole buffer clears the animated velocity and sets the flag. The
            // writer below thus starts from the state in which the next step would skip the
            // clearing.
            initial.Update(p, 0, p.array_size(), Vector3f(0, 0, 0), false, 0.0f, 0.1f);
            EXPECT_TRUE(p.animatedVelocityCleared) << w.name;
            w.write(p);
            EXPECT_FALSE(p.animatedVelocityCleared) << w.name;
            bool wrote = false;
            for (size_t i = 0; i < p.array_size(); ++i)
                wrote = wrote || AnimatedOf(p, i) != Vector3f(0, 0, 0);
            // The writer must leave something to clear. Otherwise the zeros checked at the end
            // would be there even if the second step had skipped its work.
            EXPECT_TRUE(wrote) << w.name << ": the case writes nothing";
            initial.Update(p, 0, p.array_size(), Vector3f(0, 0, 0), false, 0.0f, 0.1f);
            for (size_t i = 0; i < p.array_size(); ++i)
                ExpectNear(AnimatedOf(p, i), Vector3f(0, 0, 0), 0.0f, w.name);
        }

        // A step over part of the particles clears that part and does not claim the rest.
        ParticleSystemParticles q = VelocityParticles(8);
        for (size_t i = 0; i < 8; ++i)
            q.animatedVelocityX[i] = 1.0f;
        // Only the range [0, 4) is cleared. Setting the flag now would make a later step skip
        // particles 4 to 7 and leave their old velocity of 1 in place.
        initial.Update(q, 0, 4, Vector3f(0, 0, 0), false, 0.0f, 0.1f);
        EXPECT_FALSE(q.animatedVelocityCleared);
        EXPECT_EQ(q.animatedVelocityX[3], 0.0f);
        EXPECT_EQ(q.animatedVelocityX[4], 1.0f);
        // The full range covers the rest, after which the flag may be set again.
        initial.Update(q, 0, 8, Vector3f(0, 0, 0), false, 0.0f, 0.1f);
        EXPECT_TRUE(q.animatedVelocityCleared);
        EXPECT_EQ(q.animatedVelocityX[4], 0.0f);
    }
} // namespace
