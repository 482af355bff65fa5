/*
 * Checks the noise module against a second, independent evaluation of the same field: scalar noise
 * in double precision, differentiated numerically and combined into a curl. Helpers build particle
 * sets whose velocities and z rotation start at zero, so one update leaves just the noise's own
 * contribution to compare. The field tests go from the permutation table through the derivatives
 * to whole updates, and the later ones cover curves, job ranges, scrolling, sizes and stored
 * values. The reference reads the module's own permutation table, so its results mean something
 * only while the table test passes. One test replaces the global job system and shuts it down when
 * it ends.
 */
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace
{
    // --- A reference of the field in double precision: the noise values themselves, their
    // derivatives taken by central differences. ---

    double RefFade(double t)
    {
        // The quintic has zero first and second derivatives at 0 and 1, so neighbouring cells join
        // smoothly and a central difference may straddle a cell border. Halfway, t = 0.5 gives
        // 0.125 * (0.5 * -12 + 10) = 0.5.
        return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
    }

    // A coordinate split for the lattice: t in [0, 1) is the place inside the cell, i in 0..255
    // the cell's wrapped index.
    struct RefCell
    {
        double t;
        int i;
    };
    // Uses floor, not truncation, so negative coordinates keep t in [0, 1): -0.25 has floor -1 and
    // gives t = 0.75, and -1 & 255 gives i = 255.
    RefCell RefLattice(double x)
    {
        const double f = std::floor(x);
        return RefCell{x - f, int(int64_t(f) & 255)};
    }

    // Needs an index in 0..511. The nested lookups reach at most 255 (an entry) + 255 (a cell) + 1
    // (the far corner) = 511, which is why the second copy of the table spares them another wrap.
    int RefP(int i)
    {
        return GetNoisePermutationTable()[i];
    }

    // Each corner contributes a ramp of slope +1 or -1, picked by the low bit of its table entry,
    // and the fade blends the two ramps. The value is 0 on every lattice point; with g0 = 1, g1 =
    // -1 and t = 0.5 it is 0.5 + 0.5 * (0.5 - 0.5) = 0.5.
    double RefNoise1(double x)
    {
        const RefCell c = RefLattice(x);
        const double g0 = (RefP(c.i) & 1) ? -1.0 : 1.0, g1 = (RefP(c.i + 1) & 1) ? -1.0 : 1.0;
        return g0 * c.t + RefFade(c.t) * (g1 * (c.t - 1.0) - g0 * c.t);
    }

    double RefNoise2(double x, double y)
    {
        // Gives the diagonal gradients length 1, to float precision, like those along the axes.
        static const double d = 0.70710677;
        static const double g2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
        const RefCell cx = RefLattice(x), cy = RefLattice(y);
        double n[2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
            {
                // The x corner is hashed first and its entry offsets the y lookup. Swapping the
                // two would pick other gradients and describe a different field than the kernels
                // do.
                const double* g = g2[RefP(RefP(cx.i + a) + cy.i + b) & 7];
                n[a][b] = g[0] * (cx.t - a) + g[1] * (cy.t - b);
            }
        // The blend runs along x on both y edges, then along y between the two results.
        const double u = RefFade(cx.t), v = RefFade(cy.t);
        const double n0 = n[0][0] + u * (n[1][0] - n[0][0]), n1 = n[0][1] + u * (n[1][1] - n[0][1]);
        return n0 + v * (n1 - n0);
    }

    double RefNoise3(double x, double y, double z)
    {
        // Twelve cube edge directions, with entries 0, 1, 9 and 11 repeated at the end to fill
        // sixteen places, so that the low four bits of a hash select one directly.
        static const double g3[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                         {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                         {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
        const RefCell cx = RefLattice(x), cy = RefLattice(y), cz = RefLattice(z);
        double n[2][2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                {
                    // h is itself a table entry, at most 255, so h + cz.i + c below stays within
                    // the 512 entries too.
                    const int h = RefP(RefP(cx.i + a) + cy.i + b);
                    const double* g = g3[RefP(h + cz.i + c) & 15];
                    n[a][b][c] = g[0] * (cx.t - a) + g[1] * (cy.t - b) + g[2] * (cz.t - c);
                }
        const double u = RefFade(cx.t), v = RefFade(cy.t), w = RefFade(cz.t);
        // One value per z layer, each already blended along x and then y; the last step blends the
        // two layers along z.
        double y0[2];
        for (int c = 0; c < 2; ++c)
        {
            const double x0 = n[0][0][c] + u * (n[1][0][c] - n[0][0][c]);
            const double x1 = n[0][1][c] + u * (n[1][1][c] - n[0][1][c]);
            y0[c] = x0 + v * (x1 - x0);
        }
        return y0[0] + w * (y0[1] - y0[0]);
    }

    // Reads just the first `dimensions` coordinates of p, so the remaining ones may hold anything.
    double RefNoise(int dimensions, const double* p)
    {
        return dimensions == 1   ? RefNoise1(p[0])
               : dimensions == 2 ? RefNoise2(p[0], p[1])
                                 : RefNoise3(p[0], p[1], p[2]);
    }

    // The derivatives along the first two coordinates of the noise at coords * f, times the
    // dimension's factor.
    void RefDerivatives(int dimensions, const double* coords, double f, double& da, double& db)
    {
        // The step is taken in unscaled coordinates, so the samples lie h * f away from the scaled
        // point while the difference is divided by 2h. That makes the chain rule's factor f part
        // of the result. Doubles are needed here: in floats so small a difference would lose most
        // of its digits.
        const double h = 1e-4;
        const double factor = dimensions == 1 ? 2.0 : dimensions == 2 ? std::sqrt(2.0) : 1.0;
        double result[2] = {0.0, 0.0};
        // With one dimension the loop stops after the first axis and db stays 0, as the
        // one-dimensional kernel promises.
        for (int axis = 0; axis < std::min(dimensions, 2); ++axis)
        {
            double plus[3], minus[3];
            for (int q = 0; q < 3; ++q)
                plus[q] = minus[q] = coords[q] * f;
            plus[axis] += h * f;
            minus[axis] -= h * f;
            result[axis] = factor * (RefNoise(dimensions, plus) - RefNoise(dimensions, minus)) / (2.0 * h);
        }
        da = result[0];
        db = result[1];
    }

    // The defaults equal those of the module's fields, with `dimensions` being the quality plus
    // one.
    struct RefSettings
    {
        int dimensions = 3;
        int octaves = 1;
        double octaveScale = 2.0, octaveMultiplier = 0.5;
        double frequency = 0.5;
        bool damping = true;
        double scroll = 0.0;
    };

    // Averages the octaves' derivatives by weight. Four octaves with multiplier 0.5 weigh 1, 0.5,
    // 0.25 and 0.125 and are divided by 1.875. The sum starts at the first octave's weight of 1,
    // so it cannot be 0 for a multiplier of 0 or more.
    void RefPotential(const RefSettings& s, const double* coords, double& da, double& db)
    {
        double f = s.frequency, weight = 1.0, sum = 1.0;
        RefDerivatives(s.dimensions, coords, f, da, db);
        for (int o = 1; o < s.octaves; ++o)
        {
            // Frequency and weight grow from the previous octave, so they must be updated before
            // this octave is sampled: 0.3 with scale 1.5 runs 0.3, 0.45, 0.675, 1.0125.
            f *= s.octaveScale;
            weight *= s.octaveMultiplier;
            sum += weight;
            double a, b;
            RefDerivatives(s.dimensions, coords, f, a, b);
            da += weight * a;
            db += weight * b;
        }
        da /= sum;
        db /= sum;
    }

    // The noise vector of a particle at `position` of a system seeded with `systemSeed`, with
    // strength 1 and no remapping.
    Vector3f RefNoiseVector(const RefSettings& s, uint32_t systemSeed, const Vector3f& position)
    {
        // The three draws must come in this order from a generator freshly seeded with the
        // system's seed. Declarators in one declaration are evaluated left to right, so r1 is the
        // first draw.
        Rand offsets(systemSeed);
        const double r1 = offsets.GetFloat(), r2 = offsets.GetFloat(), r3 = offsets.GetFloat();
        const double x = position.x + 100.0 * r1, y = position.y + 100.0 * r2, z = position.z + 100.0 * r3;
        // Each potential takes the coordinates in its own order, so that its first two are the
        // ones the curl differentiates by: z and y for the first, x and z for the second, y and x
        // for the third. The extra 100 on x moves the second and third samples to another stretch
        // of the noise.
        double first[3] = {z, y, x}, second[3] = {x + 100.0, z, y}, third[3] = {y, x + 100.0, z};
        // Scrolling shifts the last coordinate that the chosen dimension reads. In one dimension
        // that is the only one, in three it is the one no derivative is taken along. It is added
        // before the frequency multiplies the coordinates.
        first[s.dimensions - 1] += s.scroll;
        second[s.dimensions - 1] += s.scroll;
        third[s.dimensions - 1] += s.scroll;
        double d1a, d1b, d2a, d2b, d3a, d3b;
        RefPotential(s, first, d1a, d1b);
        RefPotential(s, second, d2a, d2b);
        RefPotential(s, third, d3a, d3b);
        // The derivatives carry a factor of the frequency; damping divides by the base frequency,
        // even when further octaves use higher ones.
        const double damp = s.damping ? 1.0 / s.frequency : 1.0;
        // The curl: x is dP3/dy - dP2/dz, y is dP1/dz - dP3/dx, z is dP2/dx - dP1/dy. In one
        // dimension the b terms are 0 and one derivative remains per component.
        return Vector3f(float(damp * (d3a - d2b)), float(damp * (d1a - d3b)), float(damp * (d2a - d1b)));
    }

    // --- Fixtures ---

    const Vector3f kNoisePositions[] = {
        {0.3f, 1.7f, -2.2f}, {-0.25f, 4.1f, 0.9f}, {7.6f, -3.3f, 12.4f}, {-11.05f, 0.45f, -6.8f}, {2.2f, 2.2f, 2.2f}};

    // Given positions are reused in turn, so positionCount must not be 0 with them. Otherwise the
    // periods 97, 53 and 31 share no factor and a position recurs only after 159371 particles,
    // more than the largest test uses.
    ParticleSystemParticles NoiseParticles(size_t n, const Vector3f* positions = nullptr, size_t positionCount = 0)
    {
        ParticleSystemParticles p;
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f at = positions != nullptr ? positions[i % positionCount]
                                                     : Vector3f(0.37f * float(i % 97), -0.21f * float(i % 53),
                                                                0.11f * float(i % 31) - 2.0f);
            p.positionX[i] = at.x;
            p.positionY[i] = at.y;
            p.positionZ[i] = at.z;
            p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
            // Starting from zero, these arrays hold nothing but the noise's contribution after one
            // update.
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.rotationZ[i] = 0.0f;
            // Ages cycle through 0, 25, 50, 75 and 100, so curves over the lifetime are read at
            // both ends and in between.
            p.agePercent[i] = float(i % 5) * 25.0f;
            p.invStartLifetime[i] = 1.0f;
            // Distinct for every particle in these tests: even 64100 steps of 7919 stay below the
            // 32-bit wrap. Random draws between two constants therefore vary from particle to
            // particle.
            p.randomSeed[i] = 1234567u + uint32_t(i) * 7919u;
            p.startSizeX[i] = 1.0f;
        }
        return p;
    }

    Vector3f Animated(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.animatedVelocityX[i], p.animatedVelocityY[i], p.animatedVelocityZ[i]);
    }

    // A tolerance of 0 demands equal values, which several tests use for results that must not
    // differ at all; 0 and -0 still count as equal.
    void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float tolerance, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    }

    // One element per particle of a group of four, as Update expects, so a single float would not
    // do.
    const float kStep[4] = {0.02f, 0.02f, 0.02f, 0.02f};

    // One update without scrolling over every particle.
    void ApplyNoise(NoiseModule& module, ParticleSystemParticles& p, uint32_t systemSeed = 77u)
    {
        ParticleSystemReadOnlyState ro;
        // The system seed picks the offsets of the three potentials; the particles' own seeds do
        // not move the field.
        ro.randomSeed = systemSeed;
        // With advanceScroll false the module keeps its scrollOffset, so a test can set the offset
        // by hand and get the field at exactly that place.
        module.Update(ro, p, 0, p.array_size(), kStep, false, 0.0f);
    }

    // --- Tests ---

    TEST(NoiseModuleTest, LatticeIsTheImprovedNoisePermutationTwice)
    {
        const int32_t* p = GetNoisePermutationTable();
        // The first entries pin down which permutation this is; any other shuffle of 0..255 would
        // still pass the checks below.
        const int32_t start[8] = {151, 160, 137, 91, 90, 15, 131, 13};
        EXPECT_TRUE(std::equal(start, start + 8, p));
        // 256 distinct values with smallest 0 and largest 255 can only be each of 0..255 once.
        std::set<int32_t> values(p, p + 256);
        EXPECT_EQ(values.size(), 256u);
        EXPECT_EQ(*values.begin(), 0);
        EXPECT_EQ(*values.rbegin(), 255);
        EXPECT_TRUE(std::equal(p, p + 256, p + 256));
    }

    // The analytic derivatives against central differences of the noise itself, inside
    // cells, at negative coordinates and across the 255 wrap.
    TEST(NoiseModuleTest, DerivativesMatchTheNoiseItself)
    {
        // In the third point at f = 1, 255.5 lies in cell 255, whose far corner is index 256 and
        // must read like index 0, while 256.2 has already wrapped to cell 0.
        const float points[][3] = {{0.3f, 0.6f, 0.1f},
                                   {-0.25f, -1.6f, 2.7f},
                                   {254.7f, 255.5f, 256.2f},
                                   {-300.4f, 12.9f, -0.8f},
                                   {5.55f, 91.2f, -17.35f}};
        for (float f : {1.0f, 0.5f, 3.0f})
            for (const auto& point : points)
            {
                NoiseFloat4 coords[3], freq;
                for (int q = 0; q < 3; ++q)
                    std::fill(coords[q].v, coords[q].v + 4, point[q]);
                std::fill(freq.v, freq.v + 4, f);
                const double ref[3] = {point[0], point[1], point[2]};
                // The same three coordinate vectors serve every dimension; the lower ones must
                // ignore the rest.
                for (int d = 1; d <= 3; ++d)
                {
                    NoiseFloat4 da, db;
                    if (d == 1)
                        NoiseModule::NoiseDerivatives1D_x4(coords, freq, da, db);
                    else if (d == 2)
                        NoiseModule::NoiseDerivatives2D_x4(coords, freq, da, db);
                    else
                        NoiseModule::NoiseDerivatives3D_x4(coords, freq, da, db);
                    double ea, eb;
                    RefDerivatives(d, ref, f, ea, eb);
                    // The error grows with the square of f: one factor comes from the chain rule,
                    // the other from rounding the scaled coordinate in floats. So f = 0.5 allows
                    // 0.0005 and f = 3 allows 0.018.
                    const double tolerance = 2e-3 * f * f;
                    EXPECT_NEAR(da.v[0], ea, tolerance) << d << "D at " << point[0] << " f " << f;
                    EXPECT_NEAR(db.v[0], eb, tolerance) << d << "D at " << point[0] << " f " << f;
                    EXPECT_EQ(da.v[0], da.v[3]) << "every lane alike";
                }
            }
    }

    // On a lattice point the one-dimensional result is the corner gradient times 2f.
    TEST(NoiseModuleTest, LatticePointGivesTheCornerGradient)
    {
        // At f 1.5 these lie on the lattice points 3, -3 and 0.
        for (float x : {2.0f, -2.0f, 0.0f})
        {
            NoiseFloat4 coords[3] = {}, f, da, db;
            std::fill(coords[0].v, coords[0].v + 4, x);
            std::fill(f.v, f.v + 4, 1.5f);
            NoiseModule::NoiseDerivatives1D_x4(coords, f, da, db);
            // x = -2 gives floor(-3) & 255 = 253, so the negative case also checks the wrap. The
            // products are exact in floats, which keeps each point on the lattice rather than just
            // beside it.
            const int cell = int(std::floor(x * 1.5f)) & 255;
            const float gradient = (GetNoisePermutationTable()[cell] & 1) ? -1.0f : 1.0f;
            // At t = 0 the fade and its slope are both 0, so only the near corner's gradient is
            // left; the 3 is the one-dimensional factor 2 times f = 1.5.
            EXPECT_FLOAT_EQ(da.v[0], 3.0f * gradient) << x;
            EXPECT_EQ(db.v[0], 0.0f);
        }
    }

    // The whole kernel for each dimension, single and fractal, scrolled, against the
    // reference curl.
    TEST(NoiseModuleTest, KernelsGiveTheCurlOfTheReferenceField)
    {
        struct Case
        {
            int quality, octaves;
            float octaveScale, octaveMultiplier, frequency;
            bool damping, separateAxes;
            float scroll;
        };
        // Every dimension occurs with one octave, with several, and with a scroll other than 0.
        // Cases with separateAxes must match the same reference, because the strengths stay at
        // their defaults.
        const Case cases[] = {{0, 1, 2.0f, 0.5f, 0.5f, true, false, 0.0f},  {1, 1, 2.0f, 0.5f, 0.5f, true, true, 0.0f},
                              {2, 1, 2.0f, 0.5f, 0.5f, true, false, 0.0f},  {0, 3, 2.0f, 0.5f, 1.0f, false, true, 0.0f},
                              {1, 2, 3.0f, 0.7f, 0.8f, true, false, 0.0f},  {2, 4, 1.5f, 0.5f, 0.3f, true, true, 0.0f},
                              {2, 1, 2.0f, 0.5f, 0.5f, true, false, 3.25f}, {0, 1, 2.0f, 0.5f, 0.5f, true, true, -1.5f},
                              {1, 2, 2.0f, 0.5f, 2.0f, false, false, 0.75f}};
        for (const Case& c : cases)
        {
            NoiseModule module;
            module.quality = c.quality;
            module.octaves = c.octaves;
            module.octaveScale = c.octaveScale;
            module.octaveMultiplier = c.octaveMultiplier;
            module.frequency = c.frequency;
            module.damping = c.damping;
            module.separateAxes = c.separateAxes;
            module.scrollOffset = c.scroll;
            // Five particles make one full group of four and one that is only partly filled.
            ParticleSystemParticles p = NoiseParticles(5, kNoisePositions, 5);
            ApplyNoise(module, p, 4242u);
            RefSettings s;
            s.dimensions = c.quality + 1;
            s.octaves = c.octaves;
            s.octaveScale = c.octaveScale;
            s.octaveMultiplier = c.octaveMultiplier;
            s.frequency = c.frequency;
            s.damping = c.damping;
            s.scroll = c.scroll;
            for (size_t i = 0; i < 5; ++i)
            {
                const Vector3f expected = RefNoiseVector(s, 4242u, kNoisePositions[i]);
                // Widens with the square of the frequency: 0.5 gives 0.003 * 4 = 0.012, and 2
                // gives 0.003 * 64 = 0.192.
                const float tolerance = 3e-3f * std::max(1.0f, c.frequency * c.frequency * 16.0f);
                ExpectVectorNear(Animated(p, i), expected, tolerance, "kernel against the reference");
            }
        }
    }

    // The strength and share curves per particle, remapping, damping and the other arrays.
    TEST(NoiseModuleTest, CurvesScaleAndRemapTheField)
    {
        NoiseModule plain;
        ParticleSystemParticles base = NoiseParticles(10);
        ApplyNoise(plain, base);

        // Strength in two constants per axis, positionAmount halving.
        NoiseModule scaled;
        // Without this the y and z strengths below would not be used for their own axes.
        scaled.separateAxes = true;
        scaled.strength.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
        scaled.strength.SetMinScalar(1.0f);
        scaled.strengthY.Reset(MinMaxCurveMode::Constant, -2.0f);
        scaled.strengthZ.Reset(MinMaxCurveMode::Constant, 0.0f);
        scaled.positionAmount.Reset(MinMaxCurveMode::Constant, 0.5f);
        ParticleSystemParticles p = NoiseParticles(10);
        ApplyNoise(scaled, p);
        for (size_t i = 0; i < 10; ++i)
        {
            // Must repeat the draw the kernel makes from the particle's seed. The strength then
            // lies between 1 and 3 as 1 + 2r: r = 0.25 gives 1.5, and the position share of 0.5
            // makes it 0.75.
            const float r = ParticleRandomDraw01(p.randomSeed[i], 1054653076u, 0);
            EXPECT_NEAR(p.animatedVelocityX[i], base.animatedVelocityX[i] * (1.0f + 2.0f * r) * 0.5f, 1e-5f);
            EXPECT_NEAR(p.animatedVelocityY[i], base.animatedVelocityY[i] * -2.0f * 0.5f, 1e-5f);
            EXPECT_EQ(p.animatedVelocityZ[i], 0.0f);
        }

        // Damping on at frequency 2 halves the vector against damping off.
        NoiseModule damped, undamped;
        damped.frequency = undamped.frequency = 2.0f;
        undamped.damping = false;
        ParticleSystemParticles a = NoiseParticles(10), b = NoiseParticles(10);
        ApplyNoise(damped, a);
        ApplyNoise(undamped, b);
        for (size_t i = 0; i < 10; ++i)
            ExpectVectorNear(Animated(a, i), Animated(b, i) * 0.5f, 1e-5f, "damping divides by the frequency");

        // Remapping: the defaults pass the field (within +-2f) unchanged; zero curves remove it.
        NoiseModule remapped;
        remapped.remapEnabled = true;
        ParticleSystemParticles same = NoiseParticles(10);
        ApplyNoise(remapped, same);
        for (size_t i = 0; i < 10; ++i)
        {
            // Remapping acts on the curl before damping. At frequency 0.5 damping doubles, so
            // halving the base recovers the remapping's input, and the factor 2 below puts the
            // damping back. A base value of 2.4 would be 1.2 here, clamp to 1 and come out as 2.
            const Vector3f v = Animated(base, i) * 0.5f; // undamped curl at frequency 0.5
            Vector3f clamped(std::clamp(v.x, -1.0f, 1.0f), std::clamp(v.y, -1.0f, 1.0f), std::clamp(v.z, -1.0f, 1.0f));
            ExpectVectorNear(Animated(same, i), clamped * 2.0f, 1e-4f, "default remapping");
        }
        // All three curves are zeroed, since each component is remapped by itself and one left
        // alone could still move particles.
        for (MinMaxCurve* c : {&remapped.remap, &remapped.remapY, &remapped.remapZ})
            c->Reset(MinMaxCurveMode::Constant, 0.0f);
        ParticleSystemParticles none = NoiseParticles(10);
        ApplyNoise(remapped, none);
        for (size_t i = 0; i < 10; ++i)
            ExpectVectorNear(Animated(none, i), Vector3f(0, 0, 0), 0.0f, "zero remapping");
    }

    TEST(NoiseModuleTest, SharesReachRotationSumAndImpulse)
    {
        NoiseModule plain;
        ParticleSystemParticles base = NoiseParticles(8);
        ApplyNoise(plain, base);

        // No position share, a rotation share: velocity untouched, z rotation and the
        // arrays get the vector.
        NoiseModule module;
        module.positionAmount.Reset(MinMaxCurveMode::Constant, 0.0f);
        module.rotationAmount.Reset(MinMaxCurveMode::Constant, 90.0f);
        ParticleSystemParticles p = NoiseParticles(8);
        // These arrays are optional and must be switched on before the update for the kernels to
        // fill them.
        p.SetUsesNoiseSum();
        p.SetUsesNoiseImpulse();
        // Two updates tell adding from overwriting: rotation and noiseSum must hold twice one
        // step's amount, while the impulse holds just the latest vector.
        ApplyNoise(module, p);
        ApplyNoise(module, p);
        for (size_t i = 0; i < 8; ++i)
        {
            const Vector3f n = Animated(base, i);
            ExpectVectorNear(Animated(p, i), Vector3f(0, 0, 0), 0.0f, "no position share");
            EXPECT_NEAR(p.rotationZ[i], 2.0f * 90.0f * 0.02f * 0.008726646f * n.z, 1e-6f);
            EXPECT_NEAR(p.noiseSum[0][i], 2.0f * 0.02f * n.x, 1e-6f);
            EXPECT_NEAR(p.noiseImpulse[1][i], n.y, 1e-6f);
        }

        // A rotation share whose scalar is 0 changes nothing, whatever its minimum.
        NoiseModule zero;
        // The curve would give values between 5 and 0, yet the scalar alone decides whether the
        // rotation share is applied.
        zero.rotationAmount.Reset(MinMaxCurveMode::TwoConstants, 0.0f);
        zero.rotationAmount.SetMinScalar(5.0f);
        ParticleSystemParticles q = NoiseParticles(8);
        ApplyNoise(zero, q);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(q.rotationZ[i], 0.0f);

        // With 3D rotation every axis turns.
        ParticleSystemParticles r = NoiseParticles(8);
        // Three-axis rotation is a mode of the particle arrays, not of the module, so the same
        // module now turns x as well; a single update is run, hence no factor 2.
        r.SetUses3DRotation();
        ApplyNoise(module, r);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(r.rotationX[i], 90.0f * 0.02f * 0.008726646f * Animated(base, i).x, 1e-6f);
    }

    // With one dimension, nX follows y only, nY z only and nZ x only.
    TEST(NoiseModuleTest, OneDimensionalComponentsFollowOneCoordinate)
    {
        NoiseModule module;
        module.quality = 0;
        const Vector3f start(1.3f, -0.7f, 2.9f);
        ParticleSystemParticles base = NoiseParticles(1, &start, 1);
        ApplyNoise(module, base);
        // Each move changes one coordinate. The two components that do not read it get identical
        // input, so they can be compared for exact equality.
        const Vector3f moves[3] = {{0.6f, 0, 0}, {0, 0.6f, 0}, {0, 0, 0.6f}};
        for (int axis = 0; axis < 3; ++axis)
        {
            const Vector3f at = start + moves[axis];
            ParticleSystemParticles p = NoiseParticles(1, &at, 1);
            ApplyNoise(module, p);
            const Vector3f a = Animated(p, 0), b = Animated(base, 0);
            // Moving along x changes only nZ, along y only nX, along z only nY.
            EXPECT_EQ(a.x == b.x, axis != 1) << axis;
            EXPECT_EQ(a.y == b.y, axis != 2) << axis;
            EXPECT_EQ(a.z == b.z, axis != 0) << axis;
        }
    }

    TEST(NoiseModuleTest, ExtraOctavesOfNoWeightOrScaleChangeNothing)
    {
        NoiseModule single;
        ParticleSystemParticles base = NoiseParticles(12);
        ApplyNoise(single, base);
        NoiseModule weightless;
        weightless.octaves = 3;
        // The extra octaves weigh 0 and the weight sum stays 1, so the result must be identical,
        // not merely close.
        weightless.octaveMultiplier = 0.0f;
        ParticleSystemParticles a = NoiseParticles(12);
        ApplyNoise(weightless, a);
        NoiseModule unscaled;
        unscaled.octaves = 4;
        // Every octave samples the same frequency, so the weighted average gives back the single
        // octave's value up to rounding; hence the small tolerance.
        unscaled.octaveScale = 1.0f;
        ParticleSystemParticles b = NoiseParticles(12);
        ApplyNoise(unscaled, b);
        for (size_t i = 0; i < 12; ++i)
        {
            ExpectVectorNear(Animated(a, i), Animated(base, i), 0.0f, "octave multiplier 0");
            ExpectVectorNear(Animated(b, i), Animated(base, i), 1e-5f, "octave scale 1");
        }
    }

    TEST(NoiseModuleTest, JobSplitCutsAtFiveHundred)
    {
        struct Case
        {
            int32_t n, jobs, step;
        };
        // For 1001 particles there are three started blocks; 1001 / 3 rounds up to 334 and then to
        // the multiple of four 336, leaving 329 for the last job. For 501 the step is 251 rounded
        // up to 252.
        for (const Case& c : {Case{1, 1, 4}, Case{500, 1, 500}, Case{501, 2, 252}, Case{1000, 2, 500},
                              Case{1001, 3, 336}, Case{64100, 129, 500}})
        {
            const NoiseJobSplit split = ComputeNoiseJobSplit(c.n);
            EXPECT_EQ(split.jobCount, c.jobs) << c.n;
            EXPECT_EQ(split.step, c.step) << c.n;
            // Together these two say that the jobs cover the whole range and that the last one is
            // never empty: 129 jobs of 500 reach past 64100, while 128 of them end at 64000.
            EXPECT_GE(split.step * split.jobCount, c.n);
            EXPECT_LT(split.step * (split.jobCount - 1), c.n);
        }
    }

    // A range that needs many jobs (their records and list beyond the stack's share) gives,
    // on four workers, exactly what the particles get in small inline ranges; ranges that do
    // not start or end on a group of four touch nothing outside them.
    TEST(NoiseModuleTest, JobsOnWorkersAgreeWithInlineRanges)
    {
        // The job system is global, so any running one is shut down before four workers are
        // created.
        ShutdownJobSystem();
        CreateJobSystem(4);
        // Its destructor stops the workers however the test is left. Being declared before the
        // particle arrays, it is destroyed after them.
        struct StopWorkers
        {
            ~StopWorkers() { ShutdownJobSystem(); }
        } stopWorkers;
        NoiseModule module;
        module.octaves = 2;
        module.separateAxes = true;
        module.strength.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
        module.strengthY.Reset(MinMaxCurveMode::Curve, 1.5f);
        module.rotationAmount.Reset(MinMaxCurveMode::Constant, 10.0f);
        const size_t n = 64100;
        ParticleSystemParticles jobs = NoiseParticles(n), inline_ = NoiseParticles(n);
        ParticleSystemReadOnlyState ro;
        ro.randomSeed = 99u;
        module.Update(ro, jobs, 0, n, kStep, false, 0.0f);
        // Each piece is below 500 and so makes one job, and 300 is a multiple of four, so every
        // particle keeps the same place in its group as in the long run. The last piece has 200
        // particles.
        for (size_t first = 0; first < n; first += 300)
            module.Update(ro, inline_, first, std::min(first + 300, n), kStep, false, 0.0f);
        size_t differ = 0;
        // Bit-for-bit agreement is required. Counting the differences gives one failure message
        // instead of up to 64100.
        for (size_t i = 0; i < n; ++i)
            differ += Animated(jobs, i) != Animated(inline_, i) || jobs.rotationZ[i] != inline_.rotationZ[i];
        EXPECT_EQ(differ, 0u);

        ParticleSystemParticles part = NoiseParticles(16);
        // Neither 5 nor 11 is a multiple of four, so the first and last groups are cut.
        module.Update(ro, part, 5, 11, kStep, false, 0.0f);
        // Checks both directions: particles outside stay exactly zero, and those inside must have
        // moved.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(Animated(part, i) == Vector3f(0, 0, 0), i < 5 || i >= 11) << i;
    }

    TEST(NoiseModuleTest, SameSeedPositionAndAgeGiveTheSameVector)
    {
        const Vector3f at(3.1f, -4.2f, 0.5f);
        ParticleSystemParticles p = NoiseParticles(6, &at, 1);
        for (size_t i = 0; i < 6; ++i)
        {
            // The fixture varies seed and age by index; both are made equal because the strength
            // is drawn from the seed and curves are read at the age.
            p.randomSeed[i] = 5u;
            p.agePercent[i] = 40.0f;
        }
        NoiseModule module;
        module.strength.Reset(MinMaxCurveMode::TwoConstants, 4.0f);
        ApplyNoise(module, p);
        // Six particles span two groups, so neither the place in a group nor the group itself may
        // influence the result.
        for (size_t i = 1; i < 6; ++i)
            ExpectVectorNear(Animated(p, i), Animated(p, 0), 0.0f, "same particle");
        // Another system seed moves the field.
        ParticleSystemParticles q = NoiseParticles(1, &at, 1);
        q.randomSeed[0] = 5u;
        q.agePercent[0] = 40.0f;
        // Differs from the default seed 77 by one, which is enough to move the potentials'
        // offsets.
        ApplyNoise(module, q, 78u);
        EXPECT_TRUE(Animated(q, 0) != Animated(p, 0));
    }

    TEST(NoiseModuleTest, ScrollAdvancesOnlyOnRegularSteps)
    {
        NoiseModule module;
        module.scrollSpeed.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
        module.scrollSpeed.SetMinScalar(-1.0f);
        ParticleSystemParticles p = NoiseParticles(4);
        ParticleSystemReadOnlyState ro;
        module.Update(ro, p, 0, 4, kStep, true, 1.0f);
        // The speed is the curve's upper constant, 3, and not a draw between -1 and 3; one step of
        // 0.02 adds 0.06.
        EXPECT_FLOAT_EQ(module.scrollOffset, 3.0f * 0.02f);
        // The same call without advanceScroll applies noise but must leave the offset alone.
        module.Update(ro, p, 0, 4, kStep, false, 1.0f);
        EXPECT_FLOAT_EQ(module.scrollOffset, 3.0f * 0.02f);
        module.Update(ro, p, 0, 4, kStep, true, 1.0f);
        EXPECT_FLOAT_EQ(module.scrollOffset, 6.0f * 0.02f);
        module.ResetScrollOffset();
        EXPECT_EQ(module.scrollOffset, 0.0f);
    }

    // The log callback is a plain function without state of its own, so it counts in a global;
    // being atomic, the count holds even if messages arrive from several threads.
    std::atomic<int> g_NoiseDimensionErrors{0};
    void CountNoiseDimensionErrors(const LogEntry& entry, LogType, bool)
    {
        // Other log messages pass uncounted, so unrelated output cannot disturb the test.
        if (std::strstr(entry.message, "Unexpected number of dimensions passed to particle noise"))
            ++g_NoiseDimensionErrors;
    }

    TEST(NoiseModuleTest, QualityOutsideTheRangeIsAnErrorEveryCall)
    {
        // The counter outlives the test, so it is cleared in case the test runs again in the same
        // process.
        g_NoiseDimensionErrors = 0;
        ScopedLogCallback capture(&CountNoiseDimensionErrors);
        NoiseModule module;
        // Assigning the field directly bypasses the clamping done by a transfer, which is how a
        // value outside 0..2 can reach Update.
        module.quality = 5;
        module.scrollSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
        ParticleSystemParticles p = NoiseParticles(4);
        ParticleSystemReadOnlyState ro;
        module.Update(ro, p, 0, 4, kStep, true, 0.0f);
        module.Update(ro, p, 0, 4, kStep, true, 0.0f);
        EXPECT_EQ(g_NoiseDimensionErrors.load(), 2);
        // Both failing calls still add 1 * 0.02 to the offset, so an unusable quality stops the
        // noise but not the scrolling.
        EXPECT_FLOAT_EQ(module.scrollOffset, 0.04f) << "the scroll moved before the check";
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Animated(p, i), Vector3f(0, 0, 0));
    }

    TEST(NoiseModuleTest, SizeFollowsTheImpulse)
    {
        struct Case
        {
            MinMaxCurveMode mode;
            float scalar, minScalar, impulse, factor;
        };
        // With a share of 2 these factors follow 1 + impulse: 1 doubles, -0.5 halves, and -2 would
        // give -1 but is held at 0, so sizes never turn negative. In the last row the share's
        // scalar is 0 and its minimum must not matter.
        const Case cases[] = {{MinMaxCurveMode::Constant, 2.0f, 2.0f, -2.0f, 0.0f},
                              {MinMaxCurveMode::Constant, 2.0f, 2.0f, 1.0f, 2.0f},
                              {MinMaxCurveMode::Constant, 2.0f, 2.0f, -0.5f, 0.5f},
                              {MinMaxCurveMode::TwoConstants, 0.0f, 2.0f, 1.0f, 1.0f}};
        for (const Case& c : cases)
        {
            NoiseModule module;
            module.sizeAmount.Reset(c.mode, c.scalar);
            module.sizeAmount.SetMinScalar(c.minScalar);
            for (bool computed : {false, true})
            {
                ParticleSystemParticles p = NoiseParticles(4);
                p.SetUsesCurrentSize();
                p.SetUsesNoiseImpulse();
                for (size_t i = 0; i < 4; ++i)
                {
                    // Start and current size differ, so the result shows which of them was scaled:
                    // a factor of 0.5 gives 1 from the start size and 1.5 from the current one.
                    p.startSizeX[i] = 2.0f;
                    p.sizeX[i] = 3.0f;
                    p.noiseImpulse[0][i] = c.impulse;
                }
                module.MultiplySize(p, computed, 0, 4);
                // With a scalar of 0 the pass writes nothing: the current size stays 3 even when
                // the start size would have been the source.
                const float source = computed ? 3.0f : 2.0f;
                for (size_t i = 0; i < 4; ++i)
                    EXPECT_FLOAT_EQ(p.sizeX[i], c.scalar == 0.0f ? 3.0f : source * c.factor)
                        << c.scalar << " impulse " << c.impulse;
            }
        }
    }

    TEST(NoiseModuleTest, StoredValuesAreClamped)
    {
        // Each value lies just outside its range or far beyond it, mostly on the low side; the
        // upper ends of octaves and quality follow below.
        NoiseModule stored;
        stored.frequency = 0.0f;
        stored.octaves = 0;
        stored.octaveMultiplier = 1.5f;
        stored.octaveScale = 0.5f;
        stored.quality = -1;
        stored.strength.SetScalar(200000.0f);
        stored.remapY.SetMinScalar(-300000.0f);
        stored.enabled = true;
        stored.remapEnabled = true;
        NoiseModule read;
        // The write stores the values as they are, so it is the read that has to bring them into
        // range.
        ReadParticleValue(read, WriteParticleValue(stored));
        EXPECT_TRUE(read.enabled);
        EXPECT_TRUE(read.remapEnabled);
        EXPECT_EQ(read.frequency, 0.0001f);
        EXPECT_EQ(read.octaves, 1);
        EXPECT_EQ(read.octaveMultiplier, 1.0f);
        EXPECT_EQ(read.octaveScale, 1.0f);
        EXPECT_EQ(read.quality, 0);
        EXPECT_EQ(read.strength.GetScalar(), 100000.0f);
        // A curve's minimum is clamped as well as its scalar, whatever its mode; the mode itself
        // remains the default.
        EXPECT_EQ(read.remapY.GetMinScalar(), -100000.0f);
        EXPECT_EQ(read.remapY.GetMode(), MinMaxCurveMode::Curve);

        NoiseModule high;
        high.octaves = 7;
        high.quality = 5;
        NoiseModule checked;
        ReadParticleValueChecked(high, checked);
        EXPECT_EQ(checked.octaves, 4);
        EXPECT_EQ(checked.quality, 2);

        // A write stores what it held and leaves the clamped value behind.
        NoiseModule nine;
        nine.octaves = 9;
        const std::vector<uint8_t> bytes = WriteParticleValue(nine);
        EXPECT_EQ(nine.octaves, 4);
        int32_t storedOctaves = 0;
        // "octaves" follows enabled, three curves, separateAxes, frequency and damping.
        NoiseModule probe;
        // Finds where the octaves are stored by comparing two streams that differ in nothing else,
        // so the test need not know the sizes of the fields before them.
        probe.octaves = 9;
        const std::vector<uint8_t> probeBytes = WriteParticleValue(probe);
        // The write has just clamped probe's octaves to 4, so a new value is set; 3 is within
        // range and differs from 9 in its lowest byte.
        probe.octaves = 3;
        const std::vector<uint8_t> threeBytes = WriteParticleValue(probe);
        size_t at = 0;
        // The first differing byte is the start of the integer only because its lowest byte is
        // stored first.
        while (at < probeBytes.size() && probeBytes[at] == threeBytes[at])
            ++at;
        // Must stop the test on failure, since the copy below would otherwise read beyond the
        // stream's end.
        ASSERT_LT(at + 4, probeBytes.size());
        std::memcpy(&storedOctaves, &probeBytes[at], 4);
        EXPECT_EQ(storedOctaves, 9);
        EXPECT_EQ(bytes, probeBytes);
    }

    // A stored NaN passes the range clamps of the field's float settings (every comparison is
    // false): it keeps the value held before the read, as the other clamped fields do.
    TEST(NoiseModuleTest, AStoredNaNKeepsTheHeldSetting)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            const char* name;
            float NoiseModule::*field;
            float held;
        };
        // The held values are within range and differ from the defaults, so falling back to a
        // default would fail just like keeping the NaN.
        const Case cases[] = {{"frequency", &NoiseModule::frequency, 2.0f},
                              {"octaveMultiplier", &NoiseModule::octaveMultiplier, 0.25f},
                              {"octaveScale", &NoiseModule::octaveScale, 3.0f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            NoiseModule stored;
            // The member access c.field binds tighter than the .* operator, so this writes the
            // member of `stored` that the case points to.
            stored.*c.field = nan;
            const std::vector<uint8_t> bytes = WriteParticleValue(stored);
            NoiseModule read;
            read.*c.field = c.held;
            ReadParticleValue(read, bytes);
            EXPECT_EQ(read.*c.field, c.held);
        }
    }

    TEST(NoiseModuleTest, DefaultsAreTheDocumentedOnes)
    {
        NoiseModule m;
        m.enabled = true;
        m.frequency = 3.0f;
        m.scrollOffset = 2.0f;
        m.ResetToDefaults();
        EXPECT_FALSE(m.enabled);
        EXPECT_EQ(m.frequency, 0.5f);
        // The scroll offset is never stored, but returning to the defaults must clear it too.
        EXPECT_EQ(m.scrollOffset, 0.0f);
        EXPECT_TRUE(m.damping);
        EXPECT_EQ(m.quality, 2);
        EXPECT_EQ(m.octaves, 1);
        EXPECT_EQ(m.remap.GetMode(), MinMaxCurveMode::Curve);
        // The default curve runs straight from -1 to 1, so a component in [-1, 1] read at (value +
        // 1) / 2 returns itself: -0.5 is read at 0.25 and gives -0.5.
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
            EXPECT_NEAR(m.remap.Evaluate(t, 1.0f), 2.0f * t - 1.0f, 1e-5f);
        EXPECT_EQ(m.positionAmount.GetScalar(), 1.0f);
        EXPECT_EQ(m.rotationAmount.GetScalar(), 0.0f);
        EXPECT_FALSE(m.NeedsNoiseImpulse());
    }

    // The size share switches the impulse arrays on only when it is above 0.
    TEST(NoiseModuleTest, OnlyAPositiveSizeShareAsksForTheImpulse)
    {
        // The comparison is strict, so 0 does not ask for the arrays, and neither does a negative
        // share.
        const std::pair<float, bool> cases[] = {{0.0f, false}, {0.5f, true}, {-0.5f, false}};
        for (const auto& [scalar, needs] : cases)
        {
            NoiseModule m;
            m.sizeAmount.SetScalar(scalar);
            EXPECT_EQ(needs, m.NeedsNoiseImpulse()) << scalar;
        }
    }
} // namespace
