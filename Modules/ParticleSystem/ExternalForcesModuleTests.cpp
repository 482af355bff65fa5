/*
 * Checks the external force kernels, the module's stored form and the force field block by running
 * them on tiny hand-built inputs and comparing with values worked out by hand. A kernel test
 * builds particles with ForceParticles, fills a Block, runs a single step through Apply or a wind
 * kernel, and reads the change back with VelocityOf. The kernels are called directly, so neither
 * GatherForces nor Update takes part here. The storage tests write a module, or a stand-alone
 * version 1 layout, and read it back. The last tests cover the block's flow cache and its
 * reference count. Tests share only constants and helpers, so they can run in any order.
 */
#include "Modules/ParticleSystem/ExternalForcesModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // One step length per particle of a group of four. Only push and drag are expected to scale
    // with it: a push of 4 adds 0.4, while a pull of 1 adds a whole 1 in the same step.
    const float kForceStep[4] = {0.1f, 0.1f, 0.1f, 0.1f};

    // Particles start with one common velocity but different seeds: 77, 208, 339 and so on. Random
    // draws therefore differ between particles, yet repeat exactly from run to run.
    ParticleSystemParticles ForceParticles(const std::vector<Vector3f>& positions, const Vector3f& velocity)
    {
        ParticleSystemParticles p;
        p.Resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            p.positionX[i] = positions[i].x;
            p.positionY[i] = positions[i].y;
            p.positionZ[i] = positions[i].z;
            p.velocityX[i] = velocity.x;
            p.velocityY[i] = velocity.y;
            p.velocityZ[i] = velocity.z;
            // Drag works on the sum of both velocities, so a zero animated part makes the plain
            // velocity the whole speed. The drag test that needs an animated part sets it
            // afterwards.
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.agePercent[i] = 50.0f;
            p.randomSeed[i] = 77u + uint32_t(i) * 131u;
            // With a size of 1 the cross-section used by drag has a radius of 0.5.
            p.startSizeX[i] = 1.0f;
        }
        return p;
    }

    Vector3f VelocityOf(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]);
    }

    // A tolerance of 0 asks for equal components, and a NaN component fails at any tolerance. The
    // "untouched" and "never NaN" checks below rely on both.
    void ExpectNearVector(const Vector3f& a, const Vector3f& b, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }

    // A block that lives for the test (Release frees it).
    struct Block
    {
        // Create hands over the block with one reference already held, so the single Release in
        // the destructor balances it.
        Block() : p(ForceFieldParameters::Create(kMemParticles)) {}
        ~Block() { p->Release(); }
        ForceFieldParameters* p;
        ForceFieldParameters& operator*() { return *p; }
        ForceFieldParameters* operator->() { return p; }
    };

    // Runs one step over every particle. The inverse is computed here so that the two matrices the
    // kernel takes cannot disagree; fieldToSim must therefore be affine and invertible.
    void Apply(ParticleSystemParticles& p, const ForceFieldParameters& f, const Matrix4x4f& fieldToSim,
               const MinMaxCurve& multiplier)
    {
        Matrix4x4f simToField;
        Matrix4x4f::InvertAffine(fieldToSim, simToField);
        ApplyForceField(p, 0, p.array_size(), simToField, fieldToSim, f, kForceStep, multiplier);
    }

    MinMaxCurve Constant(float v)
    {
        MinMaxCurve c;
        c.Reset(MinMaxCurveMode::Constant, v);
        return c;
    }

    TEST(ExternalForcesTest, WindPulseFollowsItsThreeWaves)
    {
        // With a magnitude of 0 the bracket is exactly 1, so the strength must come back unchanged
        // to the bit, whatever the time.
        EXPECT_EQ(PulsedWindStrength(3.0f, 0.0f, 0.5f, 17.0f), 3.0f);
        // At time 0 all three cosines are 1 and 0.333 × 3 gives 0.999, not 1. The peak here is
        // therefore 2 × 1.4995 = 2.999.
        EXPECT_FLOAT_EQ(PulsedWindStrength(2.0f, 0.5f, 1.0f, 0.0f), 2.0f * (1.0f + 0.999f * 0.5f));
        // Here a is about 1.178, the three cosines about 0.383, 0.904 and 0.998, and the result
        // about 1.761. An odd moment like this gives each wave a different value, so swapped or
        // missing factors show.
        const float a = 1.5f * 3.1415927f * 0.25f;
        EXPECT_FLOAT_EQ(PulsedWindStrength(1.0f, 1.0f, 0.25f, 1.5f),
                        1.0f + 0.333f * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)));
    }

    TEST(ExternalForcesTest, WindKernelsPushAlongAndAwayByTheMultiplier)
    {
        MinMaxCurve multiplier;
        // A random pick between 1 and 2 makes the multiplier differ per particle, which shows that
        // the kernel uses each particle's own seed.
        multiplier.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
        multiplier.SetMinScalar(1.0f);
        const float strengths[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        ParticleSystemParticles p = ForceParticles({{0, 0, 0}, {1, 0, 0}, {0, 3, 0}, {0, 0, 9}}, Vector3f(0, 0, 0));
        // The direction has length 2 and is not normalised by the kernel: the expected speed is 2
        // × 0.5 × m.
        ApplyDirectionalWind(p, 0, 4, Vector3f(0, 0, 2), strengths, multiplier);
        for (size_t i = 0; i < 4; ++i)
        {
            // Repeats the kernel's draw by hand: the minimum 1 plus the random number times the
            // span 2 - 1. The constant must be the one the wind kernel mixes into the seed, or the
            // expected speeds no longer match.
            const float m = 1.0f + ParticleRandom01(p.randomSeed[i], 0xE37A82FBu);
            ExpectNearVector(VelocityOf(p, i), Vector3f(0, 0, 2.0f * 0.5f * m), 1e-6f, "directional");
        }

        // Away from the centre, 1 - (d / r)^2 of the strength; nothing at the centre or beyond r.
        ParticleSystemParticles q = ForceParticles({{0, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 0, 9}}, Vector3f(0, 0, 0));
        const MinMaxCurve one = Constant(1.0f);
        ApplySphericalWind(q, 0, 4, Vector3f(0, 0, 0), strengths, one, 4.0f);
        ExpectNearVector(VelocityOf(q, 0), Vector3f(0, 0, 0), 0.0f, "at the centre");
        // At distance 2 of 4 the share left is 1 - 0.25 = 0.75, so a strength of 0.5 adds 0.375.
        // At distance 1 below it is 1 - 1/16, which adds 0.46875.
        ExpectNearVector(VelocityOf(q, 1), Vector3f(0.5f * 0.75f, 0, 0), 1e-6f, "half way");
        ExpectNearVector(VelocityOf(q, 2), Vector3f(0, -0.5f * (1.0f - 1.0f / 16.0f), 0), 1e-6f, "a quarter");
        ExpectNearVector(VelocityOf(q, 3), Vector3f(0, 0, 0), 0.0f, "beyond the radius");

        // A zone of radius 0 reaches nothing, not even a particle at its centre (d / r would
        // be 0 / 0 there and the velocity NaN).
        ParticleSystemParticles still = ForceParticles({{0, 0, 0}, {1, 0, 0}}, Vector3f(0, 1, 0));
        // The particles already move at 1 along y, so the exact checks show that the old velocity
        // survives. The range also stops at two particles, short of a full group of four.
        ApplySphericalWind(still, 0, 2, Vector3f(0, 0, 0), strengths, one, 0.0f);
        ExpectNearVector(VelocityOf(still, 0), Vector3f(0, 1, 0), 0.0f, "radius 0, at the centre");
        ExpectNearVector(VelocityOf(still, 1), Vector3f(0, 1, 0), 0.0f, "radius 0, off the centre");
    }

    // Which particles a field of each shape acts on (a pull towards the centre shows it).
    TEST(ExternalForcesTest, EachShapeActsInsideItsBandOnly)
    {
        struct Case
        {
            ForceFieldShape shape;
            Vector3f position;
            bool inside;
        };
        // The band runs from 0.5 to 2 and includes both ends for the sphere. The hemisphere keeps
        // y = 0. The cylinder measures its radius from the y axis and also limits the height: with
        // length 3, y = 1 passes and y = 1.5 fails. The box goes by the largest coordinate: (1.9,
        // 1.9, -1.9) is inside although about 3.29 from the centre, and (0.4, 0.4, 0.4) is outside
        // although its distance of 0.69 exceeds 0.5.
        const Case cases[] = {
            {ForceFieldShape::Sphere, {2, 0, 0}, true},       {ForceFieldShape::Sphere, {2.001f, 0, 0}, false},
            {ForceFieldShape::Sphere, {0.4f, 0, 0}, false},   {ForceFieldShape::Sphere, {0.5f, 0, 0}, true},
            {ForceFieldShape::Hemisphere, {0, 1, 0}, true},   {ForceFieldShape::Hemisphere, {1, 0, 0}, true},
            {ForceFieldShape::Hemisphere, {0, -1, 0}, false}, {ForceFieldShape::Cylinder, {1, 0.9f, 0}, true},
            {ForceFieldShape::Cylinder, {1, 1.5f, 0}, false}, {ForceFieldShape::Cylinder, {0, 1, 1}, true},
            {ForceFieldShape::Cylinder, {0.3f, 0, 0}, false}, {ForceFieldShape::Box, {1.9f, 1.9f, -1.9f}, true},
            {ForceFieldShape::Box, {2.1f, 0, 0}, false},      {ForceFieldShape::Box, {0.4f, 0.4f, 0.4f}, false},
        };
        for (const Case& c : cases)
        {
            Block f;
            f->shape = c.shape;
            f->innerDistance = 0.5f;
            f->outerDistance = 2.0f;
            f->cylinderLength = 3.0f;
            f->pullStrength.Reset(MinMaxCurveMode::Constant, 1.0f);
            // Starting at rest makes any non-zero velocity proof that the field acted.
            ParticleSystemParticles p = ForceParticles({c.position}, Vector3f(0, 0, 0));
            Apply(p, *f, Matrix4x4f::identity, Constant(1.0f));
            const Vector3f v = VelocityOf(p, 0);
            const bool moved = v != Vector3f(0, 0, 0);
            EXPECT_EQ(moved, c.inside) << int(c.shape) << " at " << c.position.x << " " << c.position.y << " "
                                       << c.position.z;
            if (moved)
            {
                // A pull of 1 towards the centre (or axis), for the step, not per second.
                EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
                // The sign test suits an axis pull too: a cylinder's pull of (-1, 0, 0) at (1,
                // 0.9, 0) gives a product of -1.
                EXPECT_LT(Dot(v, c.position), 0.0f);
            }
        }
    }

    TEST(ExternalForcesTest, PullPivotTurnsThePullIntoAPush)
    {
        Block f;
        f->outerDistance = 4.0f;
        // The pivot is compared with the position in the band, from 0 at the inner to 1 at the
        // outer distance. The particles sit at 0.25, 0.975 and 1. Below the pivot the pull is
        // reversed, and at the pivot itself it already pulls.
        f->pullPivot = 1.0f;
        f->pullStrength.Reset(MinMaxCurveMode::Constant, 2.0f);
        ParticleSystemParticles p = ForceParticles({{1, 0, 0}, {0, 3.9f, 0}, {0, 0, 4}}, Vector3f(0, 0, 0));
        // The multiplier halves the strength of 2, hence the expected speed of 1. The step of 0.1
        // plays no part in it.
        Apply(p, *f, Matrix4x4f::identity, Constant(0.5f));
        ExpectNearVector(VelocityOf(p, 0), Vector3f(1, 0, 0), 1e-5f, "pushed out inside the pivot");
        ExpectNearVector(VelocityOf(p, 1), Vector3f(0, 1, 0), 1e-5f, "pushed out");
        ExpectNearVector(VelocityOf(p, 2), Vector3f(0, 0, -1), 1e-5f, "pulled at the outer edge");
    }

    TEST(ExternalForcesTest, SwirlAndFlowSteerByTheirBlend)
    {
        // The blend is the share of the way from the old velocity to the swirl's velocity. At 1
        // the old one is replaced; at 0.5 the first particle goes from (1, 1, 0) to (0.5, 0.5,
        // -1.5).
        for (float blend : {1.0f, 0.5f})
        {
            Block f;
            f->outerDistance = 5.0f;
            f->swirlSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
            f->swirlBlend.Reset(MinMaxCurveMode::Constant, blend);
            ParticleSystemParticles p = ForceParticles({{2, 0, 0}, {0, 2, 0}}, Vector3f(1, 1, 0));
            Apply(p, *f, Matrix4x4f::identity, Constant(1.0f));
            // At +x the tangent of the y axis is -z; on the axis itself it is zero.
            const Vector3f swirl(0, 0, -3);
            ExpectNearVector(VelocityOf(p, 0), Vector3f(1, 1, 0) + (swirl - Vector3f(1, 1, 0)) * blend, 1e-5f, "swirl");
            // On the axis the swirl's target velocity is zero, not "no effect", so the particle is
            // braked: to a stop at blend 1 and to half its speed at 0.5.
            ExpectNearVector(VelocityOf(p, 1), Vector3f(1, 1, 0) * (1.0f - blend), 1e-5f, "on the axis");
        }

        // A 2 x 1 x 1 flow: the field's -x half flows up, its +x half along z.
        Block f;
        f->outerDistance = 1.0f;
        f->flowWidth = 2;
        f->flowHeight = f->flowDepth = 1;
        // The pixels run along x first, and red, green and blue are taken directly as the x, y and
        // z of the flow, with no remapping.
        f->flowPixels.push_back(ColorRGBAf(0, 1, 0, 1));
        f->flowPixels.push_back(ColorRGBAf(0, 0, 1, 1));
        f->flowSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
        f->flowBlend.Reset(MinMaxCurveMode::Constant, 1.0f);
        // With an outer distance of 1 the two cells span -1 to 0 and 0 to 1, so each particle sits
        // in the middle of its cell. The starting speed of 5 along x must vanish, because a blend
        // of 1 replaces the velocity.
        ParticleSystemParticles p = ForceParticles({{-0.5f, 0, 0}, {0.5f, 0, 0}}, Vector3f(5, 0, 0));
        Apply(p, *f, Matrix4x4f::identity, Constant(1.0f));
        ExpectNearVector(VelocityOf(p, 0), Vector3f(0, 2, 0), 1e-5f, "flow of the -x cell");
        ExpectNearVector(VelocityOf(p, 1), Vector3f(0, 0, 2), 1e-5f, "flow of the +x cell");
    }

    // The band position divides by the outer distance through its refined reciprocal: a
    // particle on the rim of a field of radius 5 sits at 5 × 0.199999988, just inside 1.
    TEST(ExternalForcesTest, TheBandPositionTakesTheRefinedReciprocalOfTheOuterDistance)
    {
        Block f;
        f->shape = ForceFieldShape::Box;
        f->outerDistance = 5.0f;
        // With slopes of 1 the curve is a straight line, so its value just below 1 differs from
        // its value at 1. A flat end could round both to the same number and hide the difference.
        Keyframe keys[] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        for (Keyframe& k : keys)
            k.inSlope = k.outSlope = 1.0f;
        f->pushX.Reset(MinMaxCurveMode::Curve, 1.0f);
        f->pushX.SetMaxCurveKeys(keys, 2);
        ParticleSystemParticles p = ForceParticles({{5, 0, 0}}, Vector3f(0, 0, 0));
        Apply(p, *f, Matrix4x4f::identity, Constant(1.0f));
        const float u = 5.0f * ParticleReciprocal(5.0f);
        // If the reciprocal ever gave exactly 1 here, the two checks below would contradict each
        // other, so the test stops at this point.
        ASSERT_LT(u, 1.0f);
        // Compared exactly, because the gap between the two candidates is about one float step and
        // a tolerance would accept either.
        EXPECT_EQ(p.velocityX[0], f->pushX.Evaluate(u, 0.0f) * 0.1f);
        EXPECT_NE(p.velocityX[0], f->pushX.Evaluate(1.0f, 0.0f) * 0.1f) << "the rim itself, by a division";
    }

    TEST(ExternalForcesTest, PushFollowsTheFieldsAxesAndDragNeverReverses)
    {
        Block f;
        f->outerDistance = 10.0f;
        f->pushX.Reset(MinMaxCurveMode::Constant, 4.0f);
        // The field turned 90 degrees about z: its x axis is the system's y.
        Matrix4x4f turned;
        turned.SetTRS(Vector3f(1, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f), Vector3f(1, 1, 1));
        // Taking off the field's position and undoing the turn puts (1, 2, 0) at (2, 0, 0) in
        // field space, well inside the band. The push along the field's x comes back along the
        // system's y.
        ParticleSystemParticles p = ForceParticles({{1, 2, 0}}, Vector3f(0, 0, 0));
        Apply(p, *f, turned, Constant(1.0f));
        ExpectNearVector(VelocityOf(p, 0), Vector3f(0, 0.4f, 0), 1e-5f, "push of 4 for 0.1 s along the turned x");

        Block drag;
        drag->outerDistance = 10.0f;
        drag->dragStrength.Reset(MinMaxCurveMode::Constant, 5.0f);
        // With both scalings off the drag takes a plain 5 × 0.1 = 0.5 off the speed. The first
        // particle drops from 3 to 2.5; the second has only 0.2 to lose and must end at exactly 0.
        drag->dragScalesWithSize = drag->dragScalesWithSpeed = false;
        ParticleSystemParticles q = ForceParticles({{1, 0, 0}, {2, 0, 0}}, Vector3f(0, 0, 0));
        q.velocityX[0] = 3.0f;
        q.velocityX[1] = 0.2f;
        Apply(q, *drag, Matrix4x4f::identity, Constant(1.0f));
        EXPECT_NEAR(q.velocityX[0], 3.0f - 0.5f, 1e-5f);
        EXPECT_EQ(q.velocityX[1], 0.0f) << "stops, never reverses";
    }

    // Drag takes the cross-section of the size the particle is drawn with and the square of
    // its whole speed, animated velocity included, and leaves the animated part alone.
    TEST(ExternalForcesTest, DragScalesWithTheDrawnSizeAndTheWholeSpeed)
    {
        struct Case
        {
            const char* what;
            bool threeD, current;
            float size; // the size the drag must take
        };
        const Case cases[] = {
            {"start size x", false, false, 1.0f},
            {"largest of the 3D start size", true, false, 2.0f},
            {"current size over the start size", false, true, 3.0f},
        };
        for (const Case& c : cases)
        {
            Block f;
            f->outerDistance = 10.0f;
            f->dragStrength.Reset(MinMaxCurveMode::Constant, 0.5f);
            ParticleSystemParticles p = ForceParticles({{1, 0, 0}}, Vector3f(1, 0, 0));
            // Velocity 1 plus animated velocity 1 gives the whole speed of 2 that the drag must
            // square.
            p.animatedVelocityX[0] = 1.0f;
            if (c.threeD)
            {
                // The start sizes become 1, 2 and 0.5, so taking 2 shows that the largest axis
                // counts, not the first or the last.
                p.SetUses3DSize();
                p.startSizeY[0] = 2.0f;
                p.startSizeZ[0] = 0.5f;
            }
            if (c.current)
            {
                p.SetUsesCurrentSize();
                // The start size stays 1, so a drag that ignored the current size would be nine
                // times too weak.
                p.sizeX[0] = 3.0f;
            }
            Apply(p, *f, Matrix4x4f::identity, Constant(1.0f));
            const float area = 3.1415927f * (c.size * 0.5f) * (c.size * 0.5f);
            const float speed = 2.0f;
            // The whole speed is slowed first and the animated 1 is taken off after, so the stored
            // velocity may turn negative although the whole speed does not. For sizes 1, 2 and 3
            // the areas are about 0.785, 3.142 and 7.069, and the velocities left about 0.843,
            // 0.372 and -0.414.
            const float expected = std::max(0.0f, speed - 0.1f * 0.5f * area * speed * speed) - 1.0f;
            ExpectNearVector(VelocityOf(p, 0), Vector3f(expected, 0, 0), 1e-5f, c.what);
        }
    }

    // A band of no width is a hard edge: on it the whole force, off it none, and never NaN.
    TEST(ExternalForcesTest, ABandOfNoWidthIsAHardEdge)
    {
        Block f;
        // With equal distances the position in the band would be 0 / 0. The expected full pull
        // means that the edge counts as position 1 of the ramp.
        f->innerDistance = f->outerDistance = 2.0f;
        f->pullStrength.Reset(MinMaxCurveMode::Curve, 1.0f); // the ramp 0 -> 1 over the band
        ParticleSystemParticles p = ForceParticles({{2, 0, 0}, {1.5f, 0, 0}, {2.5f, 0, 0}}, Vector3f(0, 0, 0));
        Apply(p, *f, Matrix4x4f::identity, Constant(1.0f));
        ExpectNearVector(VelocityOf(p, 0), Vector3f(-1, 0, 0), 1e-5f, "the whole pull on the edge");
        ExpectNearVector(VelocityOf(p, 1), Vector3f(0, 0, 0), 0.0f, "inside");
        ExpectNearVector(VelocityOf(p, 2), Vector3f(0, 0, 0), 0.0f, "outside");

        Block off;
        // The particle sits at distance 0, exactly on the outer distance, yet must not move: an
        // outer distance of 0 switches the field off and takes precedence over the hard edge rule.
        off->outerDistance = 0.0f;
        off->pushY.Reset(MinMaxCurveMode::Constant, 1.0f);
        ParticleSystemParticles q = ForceParticles({{0, 0, 0}}, Vector3f(0, 0, 0));
        Apply(q, *off, Matrix4x4f::identity, Constant(1.0f));
        ExpectNearVector(VelocityOf(q, 0), Vector3f(0, 0, 0), 0.0f, "an outer distance of 0 is off");
    }

    // Jitter turns the axes per particle: a sphere's pull stays radial, a cylinder's axis turns.
    TEST(ExternalForcesTest, JitterTurnsTheAxesButNotTheSpheresPull)
    {
        Block sphere;
        sphere->outerDistance = 5.0f;
        sphere->axisJitterX = sphere->axisJitterZ = 0.5f;
        sphere->pullStrength.Reset(MinMaxCurveMode::Constant, 1.0f);
        ParticleSystemParticles p = ForceParticles({{3, 0, 0}, {0, 2, 0}, {0, 0, -4}}, Vector3f(0, 0, 0));
        Apply(p, *sphere, Matrix4x4f::identity, Constant(1.0f));
        ExpectNearVector(VelocityOf(p, 0), Vector3f(-1, 0, 0), 1e-4f, "radial");
        ExpectNearVector(VelocityOf(p, 1), Vector3f(0, -1, 0), 1e-4f, "radial");
        ExpectNearVector(VelocityOf(p, 2), Vector3f(0, 0, 1), 1e-4f, "radial");

        Block cylinder;
        cylinder->shape = ForceFieldShape::Cylinder;
        cylinder->outerDistance = 5.0f;
        cylinder->cylinderLength = 10.0f;
        cylinder->axisJitterZ = 0.25f;
        cylinder->pullStrength.Reset(MinMaxCurveMode::Constant, 1.0f);
        // All 16 particles share one position, so only their seeds can make the results differ.
        std::vector<Vector3f> at(16, Vector3f(2, 1, 0));
        ParticleSystemParticles q = ForceParticles(at, Vector3f(0, 0, 0));
        Apply(q, *cylinder, Matrix4x4f::identity, Constant(1.0f));
        int turned = 0;
        for (size_t i = 0; i < at.size(); ++i)
        {
            EXPECT_NEAR(Magnitude(VelocityOf(q, i)), 1.0f, 1e-4f);
            // An upright axis would pull (2, 1, 0) along -x with no y part at all, so a y velocity
            // reveals a turned axis. The length of the pull stays 1 either way.
            turned += std::fabs(q.velocityY[i]) > 1e-3f;
        }
        // Asks for more than half, not all, because a random turn can be too small to pass the
        // threshold.
        EXPECT_GT(turned, 8) << "the axis turns per particle, so the pull leaves the xz plane";
    }

    // Writes the old layout under the module's own type name, so that the current module reads it
    // as its earlier version. Clearing "withMultiplier" leaves the field out of the data
    // altogether.
    struct StoredExternalForcesV1
    {
        static const char* GetTypeString() { return "ExternalForcesModule"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(enabled, "enabled");
            // The bool takes one byte, so the float after it needs the padding.
            transfer.Align();
            if (withMultiplier)
                transfer.Transfer(multiplier, "multiplier");
        }
        bool enabled = true;
        bool withMultiplier = true;
        float multiplier = 2.5f;
    };

    TEST(ExternalForcesTest, StoredSettingsAreClampedAndUpgraded)
    {
        ExternalForcesModule stored;
        // One past either end of the valid range 0 to 2: 7 must become 2, and -3 further down must
        // become 0.
        stored.influenceFilter = 7;
        stored.influenceMask = 0x5u;
        stored.multiplierCurve.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
        stored.multiplierCurve.SetMinScalar(-1.0f);
        ExternalForcesModule read;
        // Mind the argument order: this helper takes the target first and then the bytes, while
        // ReadParticleValueChecked takes the source first and the target second.
        ReadParticleValue(read, WriteParticleValue(stored));
        EXPECT_EQ(read.influenceFilter, 2);
        EXPECT_EQ(read.influenceMask, 0x5u);
        EXPECT_EQ(read.multiplierCurve.GetMinScalar(), 0.0f);
        EXPECT_EQ(stored.influenceFilter, 2) << "the write clamps what it leaves behind";

        ExternalForcesModule negative;
        negative.influenceFilter = -3;
        ExternalForcesModule checked;
        ReadParticleValueChecked(negative, checked);
        EXPECT_EQ(checked.influenceFilter, 0);

        for (bool withMultiplier : {true, false})
        {
            StoredExternalForcesV1 old;
            old.withMultiplier = withMultiplier;
            ExternalForcesModule upgraded;
            // Starts from a curve of 4, so that neither its mode nor its scalar can pass for the
            // upgraded value. The old float becomes a constant of 2.5, and without it the
            // multiplier is a constant 1.
            upgraded.multiplierCurve.Reset(MinMaxCurveMode::Curve, 4.0f);
            ReadParticleValueChecked(old, upgraded);
            EXPECT_TRUE(upgraded.enabled);
            EXPECT_EQ(upgraded.multiplierCurve.GetMode(), MinMaxCurveMode::Constant);
            EXPECT_EQ(upgraded.multiplierCurve.GetScalar(), withMultiplier ? 2.5f : 1.0f);
        }
    }

    // The hand-picked list is a "vector" aligned inside its own node, after its "Array": the
    // type tree flags the array, and the references read back through both readers.
    TEST(ExternalForcesTest, TheInfluenceListIsAlignedInsideItsNode)
    {
        ExternalForcesModule module;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            // Opens the root node by hand, which puts the module's fields at level 1 and their
            // arrays at level 2.
            builder.BeginTransfer("Base", ExternalForcesModule::GetTypeString(), nullptr, kNoTransferFlags);
            module.Transfer(builder);
            builder.EndTransfer();
        }
        const TypeTreeEntry* list = nullptr;
        const TypeTreeEntry* array = nullptr;
        for (const TypeTreeEntry& node : tree.GetData().nodes)
        {
            const char* name = tree.GetString(node.m_NameStrOffset);
            if (node.m_Level == 1)
                list = std::strcmp(name, "influenceList") == 0 ? &node : nullptr;
            else if (list != nullptr && node.m_Level == 2 && std::strcmp(name, "Array") == 0)
                array = &node;
        }
        ASSERT_NE(array, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(tree.GetString(list->m_TypeStrOffset), "vector");
        EXPECT_NE(array->m_MetaFlag & kAlignBytesFlag, 0u) << "aligned inside the list";
        EXPECT_EQ(list->m_MetaFlag & kAlignBytesFlag, 0u) << "not the list itself";

        ExternalForcesModule stored;
        // Two empty references are enough, since the test is about the count and the padding, not
        // about what they refer to.
        stored.influenceList.resize_initialized(2, PPtr<ParticleSystemForceField>());
        const std::vector<uint8_t> bytes = WriteParticleValue(stored);
        ExternalForcesModule plain, checked;
        // The reader returns how many bytes it used. Equality with the whole size shows that it
        // expects the padding where the writer put it.
        EXPECT_EQ(ReadParticleValue(plain, bytes), bytes.size());
        EXPECT_EQ(plain.influenceList.size(), 2u);
        ReadParticleValueChecked(stored, checked);
        EXPECT_EQ(checked.influenceList.size(), 2u);
    }

    TEST(ExternalForcesTest, FlowCacheSizeIsCountedInSixtyFourBitsAndBounded)
    {
        struct Case
        {
            int32_t w, h, d;
            bool accepted;
            size_t cells;
        };
        for (const Case& c :
             {Case{2, 3, 4, true, 24}, Case{256, 256, 256, true, 16777216}, Case{257, 256, 256, false, 0},
              Case{2048, 2048, 2048, false, 0}, Case{0, 4, 4, false, 0}, Case{-2, -2, 4, false, 0}})
        {
            // Preset to 99 so that a refusal has to write the 0 itself.
            size_t cells = 99;
            EXPECT_EQ(ComputeFlowCacheCells(c.w, c.h, c.d, cells), c.accepted) << c.w << "x" << c.h << "x" << c.d;
            EXPECT_EQ(cells, c.cells);
        }
        // Without a texture the cache is empty: the flow is off.
        ForceFieldParameters* block = ForceFieldParameters::Create(kMemParticles);
        // Fills the cache with one cell first, so that finding it empty proves the rebuild cleared
        // it. The texture ID of 5 is still recorded.
        block->flowPixels.push_back(ColorRGBAf(1, 1, 1, 1));
        block->flowWidth = block->flowHeight = block->flowDepth = 1;
        block->RebuildFlowCache(nullptr, 5);
        EXPECT_TRUE(block->flowPixels.empty());
        EXPECT_EQ(block->flowWidth, 0);
        EXPECT_EQ(block->flowTextureID, 5);
        block->Release();
    }

    // A block an update still holds is copied before it changes; the last holder frees it.
    TEST(ExternalForcesTest, ASharedBlockIsCopiedOnWrite)
    {
        ForceFieldParameters* block = ForceFieldParameters::Create(kMemParticles);
        block->outerDistance = 3.0f;
        // Plays the part of an update that holds the block, raising the count to 2.
        block->Retain();
        // MakeUnique gives up the caller's reference on the shared block and returns a copy with
        // its own, which leaves the original at 1. The caller must go on with the returned
        // pointer.
        ForceFieldParameters* unique = block->MakeUnique();
        ASSERT_NE(unique, block);
        unique->outerDistance = 7.0f;
        EXPECT_EQ(block->outerDistance, 3.0f);
        EXPECT_EQ(block->referenceCount.load(), 1);
        // A sole owner gets the same block back, without a copy.
        EXPECT_EQ(unique->MakeUnique(), unique);
        // Two blocks now exist with one reference each, so each needs its own Release.
        block->Release();
        unique->Release();
    }
} // namespace
