/*
 * Pushes particles along a swirling field: the curl of three gradient-noise potentials, taken from
 * analytic derivatives rather than from differences between samples. Update moves the scroll on,
 * picks a kernel by dimensions, octaves and axes, and RunNoiseJobs cuts the particle range into
 * jobs that it waits for. Each job works in groups of four, turns the derivatives into a curl,
 * applies remapping, strength and damping, and adds the result to animated velocity and, when
 * asked, to rotation and the noise buffers. MultiplySize scales sizes by the impulses a job
 * stored, so it has to run after Update. The jobs only read the module, and they write to separate
 * ranges of particles.
 */
#include "Modules/ParticleSystem/NoiseModule.h"

#include "Modules/ParticleSystem/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
    // Strength, position, rotation and size each have an offset of their own, so that their draws
    // from one particle's seed differ. Changing an offset changes how existing effects look.
    constexpr uint32_t kNoiseStrengthSeedOffset = 1054653076u;
    constexpr uint32_t kNoisePositionSeedOffset = 0xB77CE39Au;
    constexpr uint32_t kNoiseRotationSeedOffset = 0xA92BEDCBu;
    constexpr uint32_t kNoiseSizeSeedOffset = 0x38683AAFu;
    // A floor for the job's 1 / frequency. Transfer already keeps stored frequencies at 0.0001 or
    // more; this covers a field set to 0 directly.
    constexpr float kNoiseMinFrequency = 0.000001f;
    // Half a degree in radians: the rotation share is in degrees per second over a step.
    constexpr float kNoiseRotationScale = 0.008726646f;
    // Ages are kept in percent and curves are read over 0..1, so an age of 25 becomes 0.25.
    constexpr float kNoiseAgeScale = 0.01f;
    constexpr int32_t kNoiseParticlesPerJob = 500;
    // Gradient noise in two dimensions with gradients of unit length peaks at about 0.707; this
    // factor brings the peak to 1.
    constexpr float kNoiseSqrt2 = 1.4142135f;
    constexpr float kNoiseDiagonal = 0.70710677f;

    // The permutation of improved gradient noise, twice, so an index up to 511 needs no wrap.
    constexpr uint8_t kNoisePermutationHalf[256] = {
        151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
        8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
        117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
        71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
        55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
        18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
        124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
        28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
        129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
        242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
        181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
        67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

    // The lookup tables of the noise, built once and only read afterwards, so jobs on several
    // threads share them without locking.
    struct NoiseTables
    {
        // The largest index is a table value of 255 plus a cell of 255 plus 1 for the far corner,
        // which is 511.
        int32_t permutation[512];
        float gradient1[2];
        float gradient2[8][2];
        float gradient3[16][3];
        int32_t mask;

        NoiseTables()
        {
            for (int i = 0; i < 512; ++i)
                permutation[i] = kNoisePermutationHalf[i & 255];
            gradient1[0] = 1.0f;
            gradient1[1] = -1.0f;
            const float c = kNoiseDiagonal;
            // Four axis directions and four diagonals, all of unit length, so that no direction is
            // stronger than another.
            const float g2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {c, c}, {-c, c}, {c, -c}, {-c, -c}};
            std::memcpy(gradient2, g2, sizeof(gradient2));
            // The twelve directions towards a cube's edges, with four of them repeated to fill 16
            // entries. That lets a hash choose one with & 15 instead of a remainder by 12.
            const float g3[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                     {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                     {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
            std::memcpy(gradient3, g3, sizeof(gradient3));
            // Cells wrap every 256, so the field repeats at that period. The mask also handles
            // negative cells: -1 & 255 is 255, the neighbour of cell 0.
            mask = 255;
        }
    };

    // Filled by static initialisation, before any particle system runs.
    const NoiseTables gNoiseTables;

    // The quintic 6t^5 - 15t^4 + 10t^3, whose first and second derivatives are zero at t = 0 and t
    // = 1. The kernels return derivatives, so this is what keeps the velocity field free of jumps
    // and creases at cell borders.
    inline float NoiseFade(float t)
    {
        return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
    }
    // The exact derivative of NoiseFade, 30 t^2 (t - 1)^2, which gives 1.875 at t = 0.5. The two
    // must be changed together, or the kernels no longer return the slope of the noise.
    inline float NoiseFadeDerivative(float t)
    {
        return (t * 30.0f) * t * (t * (t - 2.0f) + 1.0f);
    }

    // The floor of x as the lattice takes it: truncation saturating to the 32-bit range (NaN
    // gives 0), minus 1 where that lies above x.
    inline int32_t NoiseFloor(float x, float& floored)
    {
        int32_t i;
        // Only NaN differs from itself. This case and the two limits below are taken out first
        // because converting a float that does not fit an int is undefined.
        if (!(x == x))
            i = 0;
        else if (x >= 2147483520.0f)
            i = 2147483647;
        else if (x <= -2147483648.0f)
            i = int32_t(-2147483647 - 1);
        else
            i = int32_t(x);
        floored = float(i);
        // Truncation rounds towards zero, so negative fractions need a step down: -1.5 truncates
        // to -1, which lies above it, and becomes -2.
        if (floored > x)
        {
            floored -= 1.0f;
            // The smallest int cannot be lowered further without signed overflow, so it stays as
            // it is.
            if (i != int32_t(-2147483647 - 1))
                --i;
        }
        return i;
    }

    // A coordinate split in two: the position within its cell, and the cell number wrapped to
    // 0..255.
    struct NoiseLattice
    {
        float t;
        int32_t i;
    };
    inline NoiseLattice NoiseCell(float x)
    {
        float floored;
        const int32_t i = NoiseFloor(x, floored);
        // The fraction is taken from the unwrapped floor and only the cell number is masked. For x
        // = -0.25 the floor is -1, so t is 0.75 and i is 255.
        return NoiseLattice{x - floored, i & gNoiseTables.mask};
    }

    // The slope along x of one-dimensional gradient noise. The lowest bit of each end's hash picks
    // a gradient of 1 or -1, and the result is the product rule applied to the faded blend of the
    // two ends. The factor f + f combines the chain rule's f with a 2 that lifts the noise's peak
    // of 0.5 to 1. At a cell border (t = 0) this leaves 2 * f * g0.
    void Derivatives1D(float x, float f, float& da)
    {
        const int32_t* P = gNoiseTables.permutation;
        const NoiseLattice c = NoiseCell(x * f);
        const float t = c.t;
        const float g0 = gNoiseTables.gradient1[P[c.i] & 1];
        const float g1 = gNoiseTables.gradient1[P[c.i + 1] & 1];
        const float inner = g1 * (t - 1.0f) - g0 * t;
        da = (f + f) * (NoiseFade(t) * (g1 - g0) + (g0 + NoiseFadeDerivative(t) * inner));
    }

    // The slopes along x and y of two-dimensional gradient noise. The cell numbers are hashed one
    // after the other, so neighbouring cells share the gradient at their common corner and the
    // field joins up.
    void Derivatives2D(float x, float y, float f, float& da, float& db)
    {
        const int32_t* P = gNoiseTables.permutation;
        const NoiseLattice cx = NoiseCell(x * f), cy = NoiseCell(y * f);
        const float tx = cx.t, ty = cy.t;
        const float* g00 = gNoiseTables.gradient2[P[P[cx.i] + cy.i] & 7];
        const float* g10 = gNoiseTables.gradient2[P[P[cx.i + 1] + cy.i] & 7];
        const float* g01 = gNoiseTables.gradient2[P[P[cx.i] + cy.i + 1] & 7];
        const float* g11 = gNoiseTables.gradient2[P[P[cx.i + 1] + cy.i + 1] & 7];
        const float n00 = g00[0] * tx + g00[1] * ty;
        const float n10 = g10[0] * (tx - 1.0f) + g10[1] * ty;
        const float n01 = g01[0] * tx + g01[1] * (ty - 1.0f);
        const float n11 = g11[0] * (tx - 1.0f) + g11[1] * (ty - 1.0f);
        const float u = NoiseFade(tx), v = NoiseFade(ty);
        // The part of the blend that depends on both axes. With u and v the noise is n00 + u(n10 -
        // n00) + v(n01 - n00) + u v k, and the two results below are its derivatives.
        const float k = n11 - n01 - n10 + n00;
        const float scale = f * kNoiseSqrt2;
        da = scale * (g00[0] + v * ((g01[0] - g00[0]) + u * (g11[0] - g01[0] - g10[0] + g00[0])) +
                      u * (g10[0] - g00[0]) + NoiseFadeDerivative(tx) * ((n10 - n00) + v * k));
        db = scale * (g00[1] + v * ((g01[1] - g00[1]) + u * (g11[1] - g01[1] - g10[1] + g00[1])) +
                      u * (g10[1] - g00[1]) + NoiseFadeDerivative(ty) * ((n01 - n00) + u * k));
    }

    // The same for three dimensions, but only the slopes along the first two coordinates are
    // returned, since the curl needs no more. The third coordinate still shapes the field. No
    // extra scale is applied here, unlike in one and two dimensions.
    void Derivatives3D(float x, float y, float z, float f, float& da, float& db)
    {
        const int32_t* P = gNoiseTables.permutation;
        const NoiseLattice cx = NoiseCell(x * f), cy = NoiseCell(y * f), cz = NoiseCell(z * f);
        const float t[3] = {cx.t, cy.t, cz.t};
        const int32_t A = P[cx.i], B = P[cx.i + 1];
        // Corner (a, b): AA, BA, AB, BB.
        const int32_t H[2][2] = {{P[A + cy.i], P[A + cy.i + 1]}, {P[B + cy.i], P[B + cy.i + 1]}};
        float n[2][2][2], gx[2][2][2], gy[2][2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                {
                    // The gradient's z part enters the corner value n only. It is not kept for
                    // blending, because no slope along z is returned.
                    const float* g = gNoiseTables.gradient3[P[H[a][b] + cz.i + c] & 15];
                    n[a][b][c] = g[0] * (t[0] - float(a)) + g[1] * (t[1] - float(b)) + g[2] * (t[2] - float(c));
                    gx[a][b][c] = g[0];
                    gy[a][b][c] = g[1];
                }
        const float u = NoiseFade(t[0]), v = NoiseFade(t[1]), w = NoiseFade(t[2]);
        // Blends eight corner values along x, then y, then z, with the same faded weights the
        // noise itself would use.
        const auto blend = [u, v, w](const float(&q)[2][2][2])
        {
            const float x00 = q[0][0][0] + u * (q[1][0][0] - q[0][0][0]);
            const float x10 = q[0][1][0] + u * (q[1][1][0] - q[0][1][0]);
            const float x01 = q[0][0][1] + u * (q[1][0][1] - q[0][0][1]);
            const float x11 = q[0][1][1] + u * (q[1][1][1] - q[0][1][1]);
            const float y0 = x00 + v * (x10 - x00);
            const float y1 = x01 + v * (x11 - x01);
            return y0 + w * (y1 - y0);
        };
        // Coefficients of the blend written as a polynomial in u, v and w, the digits naming the
        // weights each one belongs to. There is no e001, as that term depends on w alone and drops
        // out of both slopes.
        const float e100 = n[1][0][0] - n[0][0][0];
        const float e010 = n[0][1][0] - n[0][0][0];
        const float e110 = n[1][1][0] - n[0][1][0] - n[1][0][0] + n[0][0][0];
        const float e101 = n[1][0][1] - n[0][0][1] - n[1][0][0] + n[0][0][0];
        const float e011 = n[0][1][1] - n[0][0][1] - n[0][1][0] + n[0][0][0];
        const float e111 =
            n[1][1][1] - n[0][1][1] - n[1][0][1] - n[1][1][0] + n[1][0][0] + n[0][1][0] + n[0][0][1] - n[0][0][0];
        da = f * (blend(gx) + NoiseFadeDerivative(t[0]) * (e100 + v * e110 + w * e101 + v * w * e111));
        db = f * (blend(gy) + NoiseFadeDerivative(t[1]) * (e010 + u * e110 + w * e011 + u * w * e111));
    }

    // Fills four lanes one at a time with the scalar kernel. `coords` must point to at least
    // `Dimensions` groups of four; further groups are not read.
    template <int Dimensions>
    void NoiseDerivatives_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da, NoiseFloat4& db)
    {
        for (int k = 0; k < 4; ++k)
        {
            if constexpr (Dimensions == 1)
            {
                Derivatives1D(coords[0].v[k], f.v[k], da.v[k]);
                // In one dimension there is no second coordinate to differentiate by. The zero
                // lets the curl be formed by the same expression for all three dimension counts.
                db.v[k] = 0.0f;
            }
            else if constexpr (Dimensions == 2)
                Derivatives2D(coords[0].v[k], coords[1].v[k], f.v[k], da.v[k], db.v[k]);
            else
                Derivatives3D(coords[0].v[k], coords[1].v[k], coords[2].v[k], f.v[k], da.v[k], db.v[k]);
        }
    }

    // Only the two modes that lie between a lower and an upper value need a draw per particle;
    // callers pass 0 for the others and save the hashing.
    bool CurveUsesRandom(const MinMaxCurve& c)
    {
        return c.GetMode() == MinMaxCurveMode::TwoConstants || c.GetMode() == MinMaxCurveMode::TwoCurves;
    }

    // Evaluates one potential for four particles. The choice between plain and fractal noise is
    // made when the template is compiled, so a single octave does not pay for the loop and the
    // division.
    template <int Dimensions, bool Fractal>
    void Potential(const NoiseFloat4* coords, const NoiseFloat4& f, const NoiseModule& m, NoiseFloat4& da,
                   NoiseFloat4& db)
    {
        if constexpr (Fractal)
        {
            NoiseFloat4 scale, weight;
            std::fill(scale.v, scale.v + 4, m.octaveScale);
            std::fill(weight.v, weight.v + 4, m.octaveMultiplier);
            NoiseModule::FractalNoiseDerivatives<Dimensions>(coords, f, m.octaves, scale, weight, da, db);
        }
        else
            NoiseDerivatives_x4<Dimensions>(coords, f, da, db);
    }

    template <class TransferFunction> void TransferNoiseCurve(MinMaxCurve& curve, const char* name, TransferFunction& t)
    {
        TransferClampedCurve(curve, name, ClampScalarsSymmetric_100000, t);
    }
} // namespace

// The table has 512 entries, the second half repeating the first, and stays valid for the life of
// the program.
const int32_t* GetNoisePermutationTable()
{
    return gNoiseTables.permutation;
}

// Splits n particles into jobs of at most 500. For n = 1201 there are 3 jobs, 401 particles each
// after rounding up, and a step of 404, so the jobs cover 0..404, 404..808 and 808..1201.
NoiseJobSplit ComputeNoiseJobSplit(int32_t n)
{
    NoiseJobSplit split;
    split.jobCount = (n + kNoiseParticlesPerJob - 1) / kNoiseParticlesPerJob;
    // With n = 0 the count would be 0 and the division below would fail.
    if (split.jobCount < 1)
        split.jobCount = 1;
    const int32_t perJob = (n + split.jobCount - 1) / split.jobCount;
    // Rounded up to a multiple of four, so that only the last job can have an incomplete group. As
    // 500 is itself a multiple of four, the step stays at 500 or less and the last job still gets
    // at least one particle for n > 0.
    split.step = (perJob + 3) & ~3;
    return split;
}

NoiseModule::NoiseModule(MemLabelId label)
    : ParticleSystemModule(label), strength(label), strengthY(label), strengthZ(label), scrollSpeed(label),
      remap(label), remapY(label), remapZ(label), positionAmount(label), rotationAmount(label), sizeAmount(label)
{
    ResetToDefaults();
}

void NoiseModule::ResetToDefaults()
{
    enabled = false;
    // By default the field acts on movement at full strength, while scrolling and the rotation and
    // size shares below are off.
    for (MinMaxCurve* c : {&strength, &strengthY, &strengthZ, &positionAmount})
        c->Reset(MinMaxCurveMode::Constant, 1.0f);
    for (MinMaxCurve* c : {&scrollSpeed, &rotationAmount, &sizeAmount})
        c->Reset(MinMaxCurveMode::Constant, 0.0f);
    // A straight line from -1 to 1: with remapping on and these curves the field passes
    // through unchanged.
    Keyframe keys[2] = {Keyframe(0.0f, -1.0f), Keyframe(1.0f, 1.0f)};
    // The slope of 2 is the rise from -1 to 1 over a width of 1; other tangents would bend the
    // line between its two keys.
    for (Keyframe& k : keys)
        k.inSlope = k.outSlope = 2.0f;
    for (MinMaxCurve* c : {&remap, &remapY, &remapZ})
    {
        c->Reset(MinMaxCurveMode::Curve, 1.0f);
        c->SetMaxCurveKeys(keys, 2);
    }
    separateAxes = false;
    frequency = 0.5f;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    remapEnabled = false;
    // Run-time state that Transfer does not store, so a scrolling field starts again from 0.
    scrollOffset = 0.0f;
}

// The order of the calls is the stored layout and must not change. The limits are applied after
// each value is transferred, whichever way it goes, so the fields themselves are in range
// afterwards.
template <class TransferFunction> void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    TransferNoiseCurve(strength, "strength", transfer);
    TransferNoiseCurve(strengthY, "strengthY", transfer);
    TransferNoiseCurve(strengthZ, "strengthZ", transfer);
    transfer.Transfer(separateAxes, "separateAxes");
    // Pads the single byte of the bool, so that the next value starts on an aligned position.
    transfer.Align();
    TransferStoredFloat(frequency, "frequency", transfer);
    frequency = frequency < 0.0001f ? 0.0001f : std::min(frequency, 100000.0f);
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    // Leaves 1 to 4 octaves; zero and negative values become 1, which selects the plain kernels.
    if (octaves > 4)
        octaves = 4;
    if (octaves < 2)
        octaves = 1;
    TransferStoredFloat(octaveMultiplier, "octaveMultiplier", transfer);
    // Weights of zero or more keep the sum of octave weights at 1 or above, so the division that
    // ends the fractal sum is well defined.
    octaveMultiplier = octaveMultiplier < 0.0f ? 0.0f : std::min(octaveMultiplier, 1.0f);
    TransferStoredFloat(octaveScale, "octaveScale", transfer);
    octaveScale = octaveScale < 1.0f ? 1.0f : std::min(octaveScale, 4.0f);
    transfer.Transfer(quality, "quality");
    // Update knows only the qualities 0, 1 and 2 and reports an error for others.
    quality = std::clamp(quality, 0, 2);
    TransferNoiseCurve(scrollSpeed, "scrollSpeed", transfer);
    TransferNoiseCurve(remap, "remap", transfer);
    TransferNoiseCurve(remapY, "remapY", transfer);
    TransferNoiseCurve(remapZ, "remapZ", transfer);
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    for (auto [curve, name] : {std::pair{&positionAmount, "positionAmount"},
                               std::pair{&rotationAmount, "rotationAmount"}, std::pair{&sizeAmount, "sizeAmount"}})
    {
        // These three amounts are transferred without the clamp the other curves get. Their
        // optimised form is rebuilt from the values just transferred, as it would otherwise still
        // describe the old curve.
        transfer.Transfer(*curve, name);
        curve->BuildOptimizedCurves();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(NoiseModule)

void NoiseModule::NoiseDerivatives1D_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da,
                                        NoiseFloat4& db)
{
    // Gives code outside this source access to the file-local kernel. db comes back as zero in one
    // dimension.
    NoiseDerivatives_x4<1>(coords, f, da, db);
}

void NoiseModule::NoiseDerivatives2D_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da,
                                        NoiseFloat4& db)
{
    NoiseDerivatives_x4<2>(coords, f, da, db);
}

void NoiseModule::NoiseDerivatives3D_x4(const NoiseFloat4* coords, const NoiseFloat4& f, NoiseFloat4& da,
                                        NoiseFloat4& db)
{
    NoiseDerivatives_x4<3>(coords, f, da, db);
}

// Sums octaves of rising frequency and changing weight, then divides by the total weight. With 3
// octaves, multiplier 0.5 and scale 2, the frequencies are f, 2f and 4f, the weights 1, 0.5 and
// 0.25, and the divisor 1.75. `coords` is read again for each octave after da and db were written,
// so the outputs must not overlap it.
template <int Dimensions>
void NoiseModule::FractalNoiseDerivatives(const NoiseFloat4* coords, const NoiseFloat4& f, int32_t octaves,
                                          const NoiseFloat4& octaveScale, const NoiseFloat4& octaveMultiplier,
                                          NoiseFloat4& da, NoiseFloat4& db)
{
    NoiseDerivatives_x4<Dimensions>(coords, f, da, db);
    NoiseFloat4 weightSum, weight, frequency = f;
    std::fill(weightSum.v, weightSum.v + 4, 1.0f);
    std::fill(weight.v, weight.v + 4, 1.0f);
    for (int32_t o = 1; o < octaves; ++o)
    {
        for (int k = 0; k < 4; ++k)
        {
            frequency.v[k] *= octaveScale.v[k];
            weight.v[k] *= octaveMultiplier.v[k];
            weightSum.v[k] += weight.v[k];
        }
        NoiseFloat4 a, b;
        // The kernel multiplies its slopes by the frequency it is given, so a finer octave pushes
        // harder than its weight suggests: at scale 2 and multiplier 0.5 the two cancel out.
        NoiseDerivatives_x4<Dimensions>(coords, frequency, a, b);
        for (int k = 0; k < 4; ++k)
        {
            da.v[k] += weight.v[k] * a.v[k];
            db.v[k] += weight.v[k] * b.v[k];
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        da.v[k] /= weightSum.v[k];
        db.v[k] /= weightSum.v[k];
    }
}

// Computes the noise for one job's particles and applies it. It is static and takes a void pointer
// to fit the job system's entry signature; the pointer must lead to a NoiseJobData that outlives
// the job.
template <int Dimensions, bool Fractal, bool SeparateAxes> void NoiseModule::NoiseJob(void* userData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
    const NoiseModule& m = *job.module;
    ParticleSystemParticles& p = *job.particles;

    const float f = std::max(m.frequency, kNoiseMinFrequency);
    const float invF = 1.0f / f;
    // The slopes grow in proportion to the frequency. Damping divides that growth out, so raising
    // the frequency makes the swirls smaller without making them faster; at frequency 0.5 the
    // factor is 2.
    const float damp = m.damping ? invF : 1.0f;
    // Moves each system to its own part of the field by up to 100 units per axis, so systems with
    // different seeds do not swirl alike.
    const float offsets[3] = {100.0f * job.axisOffsets[0], 100.0f * job.axisOffsets[1], 100.0f * job.axisOffsets[2]};
    const float s = m.scrollOffset;
    NoiseFloat4 frequency;
    std::fill(frequency.v, frequency.v + 4, f);

    ParticleLocalCurve strengthX(m.strength), strengthY(m.strengthY), strengthZ(m.strengthZ);
    ParticleLocalCurve remapX(m.remap), remapY(m.remapY), remapZ(m.remapZ);
    ParticleLocalCurve position(m.positionAmount), rotation(m.rotationAmount);
    // Checked once here, so that systems without a rotation share skip the draw and the curve for
    // every particle.
    const bool rotate = m.rotationAmount.GetScalar() != 0.0f;
    const bool random[3] = {CurveUsesRandom(m.strength), CurveUsesRandom(m.strengthY), CurveUsesRandom(m.strengthZ)};

    const size_t end = std::min<size_t>(size_t(job.end), p.array_size());
    for (size_t i = size_t(job.first); i < end; i += 4)
    {
        const size_t lanes = std::min<size_t>(4, end - i);
        // Zeroed because the last group may hold fewer than four particles. The kernels still
        // compute the empty lanes, but the loops over `lanes` do not write them back.
        float age[4] = {}, n[3][4] = {};
        NoiseFloat4 first[3] = {}, second[3] = {}, third[3] = {};
        for (size_t k = 0; k < lanes; ++k)
        {
            age[k] = p.agePercent[i + k] * kNoiseAgeScale;
            const float x = p.positionX[i + k] + offsets[0];
            const float y = p.positionY[i + k] + offsets[1];
            const float z = p.positionZ[i + k] + offsets[2];
            // Three potentials around the particle, the scroll on coordinate `Dimensions`.
            const float a[3] = {z, y, x}, b[3] = {x + 100.0f, z, y}, c[3] = {y, x + 100.0f, z};
            for (int q = 0; q < 3; ++q)
            {
                first[q].v[k] = a[q] + (q == Dimensions - 1 ? s : 0.0f);
                second[q].v[k] = b[q] + (q == Dimensions - 1 ? s : 0.0f);
                third[q].v[k] = c[q] + (q == Dimensions - 1 ? s : 0.0f);
            }
        }
        NoiseFloat4 d1a, d1b, d2a, d2b, d3a, d3b;
        Potential<Dimensions, Fractal>(first, frequency, m, d1a, d1b);
        Potential<Dimensions, Fractal>(second, frequency, m, d2a, d2b);
        Potential<Dimensions, Fractal>(third, frequency, m, d3a, d3b);

        for (size_t k = 0; k < lanes; ++k)
        {
            const uint32_t seed = p.randomSeed[i + k];
            // The curl of the three potentials: (dC/dy - dB/dz, dA/dz - dC/dx, dB/dx - dA/dy). A
            // curl has no sources or sinks, so particles circle instead of gathering in spots; the
            // order and signs here must match the coordinates chosen above.
            float curl[3] = {d3a.v[k] - d2b.v[k], d1a.v[k] - d3b.v[k], d2a.v[k] - d1b.v[k]};
            float strengths[3];
            if constexpr (SeparateAxes)
            {
                ParticleLocalCurve* curves[3] = {&strengthX, &strengthY, &strengthZ};
                // Each axis gets a separate draw from the same seed and offset, so the three
                // strengths vary independently of each other.
                for (int axis = 0; axis < 3; ++axis)
                    strengths[axis] = (*curves[axis])(
                        age[k], random[axis] ? ParticleRandomDraw01(seed, kNoiseStrengthSeedOffset, axis) : 0.0f);
            }
            else
                strengths[0] = strengths[1] = strengths[2] =
                    strengthX(age[k], random[0] ? ParticleRandom01(seed, kNoiseStrengthSeedOffset) : 0.0f);
            if (m.remapEnabled)
            {
                // Without separate axes the x curve serves all three.
                ParticleLocalCurve* curves[3] = {&remapX, SeparateAxes ? &remapY : &remapX,
                                                 SeparateAxes ? &remapZ : &remapX};
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Brings the curl from about -2f..2f to the curve's 0..1, clamping what lies
                    // outside. With f = 0.5 and a curl of 0.5, u is 0.75; the default line returns
                    // 0.5, and the factor f + f = 1 gives the curl back unchanged.
                    const float u = std::clamp(((invF * 0.5f) * curl[axis]) * 0.5f + 0.5f, 0.0f, 1.0f);
                    curl[axis] = (*curves[axis])(u, 1.0f) * (f + f);
                }
            }
            // Damping comes after remapping, since the remapping works in the undamped range and
            // scales back to it.
            for (int axis = 0; axis < 3; ++axis)
                n[axis][k] = damp * strengths[axis] * curl[axis];
        }

        // Four time steps, one per lane; the same four are used for each group of the job.
        const float* dt = job.deltaTime;
        for (size_t k = 0; k < lanes; ++k)
        {
            const size_t at = i + k;
            const uint32_t seed = p.randomSeed[at];
            const float nx = n[0][k], ny = n[1][k], nz = n[2][k];
            const float share = position(age[k], ParticleRandom01(seed, kNoisePositionSeedOffset));
            // Added to the animated velocity and not assigned, so contributions already there in
            // this step are kept.
            p.animatedVelocityX[at] += share * nx;
            p.animatedVelocityY[at] += share * ny;
            p.animatedVelocityZ[at] += share * nz;
            if (rotate)
            {
                const float g =
                    rotation(age[k], ParticleRandom01(seed, kNoiseRotationSeedOffset)) * (dt[k] * kNoiseRotationScale);
                // Without 3D rotation only the z angle is turned.
                if (p.uses3DRotation)
                {
                    p.rotationX[at] += g * nx;
                    p.rotationY[at] += g * ny;
                }
                p.rotationZ[at] += g * nz;
            }
            // The sum is the noise gathered over time, whereas the impulse below is replaced on
            // each update. Both take the noise before the position share, so they work even with a
            // position amount of 0.
            if (p.usesNoiseSum)
            {
                p.noiseSum[0][at] += nx * dt[k];
                p.noiseSum[1][at] += ny * dt[k];
                p.noiseSum[2][at] += nz * dt[k];
            }
            if (p.usesNoiseImpulse)
            {
                p.noiseImpulse[0][at] = nx;
                p.noiseImpulse[1][at] = ny;
                p.noiseImpulse[2][at] = nz;
            }
        }
    }
}

// Cuts first..end into jobs, runs them and returns when they are done. Requires first < end, which
// Update has checked.
template <int Dimensions, bool Fractal, bool SeparateAxes>
void NoiseModule::RunNoiseJobs(ParticleSystemParticles& particles, const ParticleSystemReadOnlyState& readOnly,
                               size_t first, size_t end, const float* deltaTime) const
{
    const NoiseJobSplit split = ComputeNoiseJobSplit(int32_t(end - first));
    ALLOC_TEMP_ALIGNED(jobs, JobBatchEntry, size_t(split.jobCount), 8);
    ALLOC_TEMP_ALIGNED(records, NoiseJobData, size_t(split.jobCount), 16);
    // Seeded afresh from the system's seed on each call, so the three offsets are the same in
    // every update. Offsets that changed between updates would make the field jump.
    Rand offsets(readOnly.randomSeed);
    const float r1 = offsets.GetFloat(), r2 = offsets.GetFloat(), r3 = offsets.GetFloat();
    for (int32_t k = 0; k < split.jobCount; ++k)
    {
        NoiseJobData& record = records[k];
        record.module = this;
        record.particles = &particles;
        record.first = uint64_t(first) + uint64_t(k) * uint64_t(split.step);
        // The step is rounded up, so the last job's range is cut back to the real end.
        record.end = std::min<uint64_t>(record.first + uint64_t(split.step), uint64_t(end));
        record.axisOffsets[0] = r1;
        record.axisOffsets[1] = r2;
        record.axisOffsets[2] = r3;
        record.axisOffsets[3] = 0.0f;
        std::copy(deltaTime, deltaTime + 4, record.deltaTime);
        jobs[k] = JobBatchEntry{&NoiseJob<Dimensions, Fractal, SeparateAxes>, &record};
    }
    // A single job runs directly on this thread and avoids the cost of scheduling.
    if (split.jobCount == 1)
    {
        NoiseJob<Dimensions, Fractal, SeparateAxes>(&records[0]);
        return;
    }
    JobFence fence;
    ScheduleBatchJobs(fence, jobs, unsigned(split.jobCount), 0);
    // The jobs read records and entries from this function's temporary memory, so it must not
    // return before they have finished.
    fence.Complete();
}

void NoiseModule::Update(const ParticleSystemReadOnlyState& readOnly, ParticleSystemParticles& particles, size_t first,
                         size_t end, const float* deltaTime, bool advanceScroll, float time)
{
    end = std::min(end, particles.array_size());
    // The scroll moves on before the check for an empty range, so the field keeps scrolling while
    // there are no particles. A caller that updates several ranges in one step should set the flag
    // for just one of them, or the scroll advances more than once.
    if (advanceScroll)
    {
        // The scroll speed curve runs over the system's length: 2.5 seconds into a 5 second system
        // reads it at 0.5.
        const float t = time / readOnly.lengthInSec;
        scrollOffset += deltaTime[0] * scrollSpeed.Evaluate(t, 1.0f);
    }
    if (first >= end)
        return;
    // Here and not in the jobs, which run at once.
    particles.animatedVelocityCleared = false;
    const bool fractal = octaves >= 2;
    // The twelve kernels: dimension, octaves and axes chosen here, never in the loop.
    const auto run = [&](auto dimensions)
    {
        constexpr int D = decltype(dimensions)::value;
        if (fractal)
        {
            if (separateAxes)
                RunNoiseJobs<D, true, true>(particles, readOnly, first, end, deltaTime);
            else
                RunNoiseJobs<D, true, false>(particles, readOnly, first, end, deltaTime);
        }
        else if (separateAxes)
            RunNoiseJobs<D, false, true>(particles, readOnly, first, end, deltaTime);
        else
            RunNoiseJobs<D, false, false>(particles, readOnly, first, end, deltaTime);
    };
    // Quality 0, 1 and 2 stand for noise of one, two and three dimensions.
    switch (quality)
    {
    case 0:
        run(std::integral_constant<int, 1>());
        return;
    case 1:
        run(std::integral_constant<int, 2>());
        return;
    case 2:
        run(std::integral_constant<int, 3>());
        return;
    default:
        // Reached only when `quality` was set outside 0..2 without going through Transfer. The
        // particles then get no noise in this update.
        ErrorString("Unexpected number of dimensions passed to particle noise");
        return;
    }
}

// Scales the current sizes by the noise stored in the impulse buffers by the last Update. It does
// nothing when the size amount is zero or when the particles do not keep impulses or current
// sizes.
void NoiseModule::MultiplySize(ParticleSystemParticles& p, bool sizeAlreadyComputed, size_t first, size_t end) const
{
    if (sizeAmount.GetScalar() == 0.0f || !p.usesNoiseImpulse || !p.usesCurrentSize)
        return;
    end = std::min(end, p.array_size());
    const bool threeAxes = p.uses3DSize;
    dynamic_array<float>* sizes[3] = {&p.sizeX, &p.sizeY, &p.sizeZ};
    const dynamic_array<float>* starts[3] = {&p.startSizeX, &p.startSizeY, &p.startSizeZ};
    const dynamic_array<float>* impulses[3] = {&p.noiseImpulse[0], &p.noiseImpulse[1], &p.noiseImpulse[2]};
    const bool random = CurveUsesRandom(sizeAmount);
    for (size_t i = first; i < end; ++i)
    {
        const float r = random ? ParticleRandom01(p.randomSeed[i], kNoiseSizeSeedOffset) : 0.0f;
        const float a = sizeAmount.Evaluate(p.agePercent[i] * kNoiseAgeScale, r);
        // With a single size only x is scaled, by the x part of the noise.
        for (int axis = 0; axis < (threeAxes ? 3 : 1); ++axis)
        {
            const float impulse = (*impulses[axis])[i];
            // Half the amount times the noise, around 1: an amount of 0.5 and an impulse of 1 give
            // 1.25. An amount of 2 and an impulse of -2 would give -1 and are held at 0, so a size
            // cannot turn negative.
            const float factor = std::max(0.0f, (a * 0.5f) * impulse + 1.0f);
            // When another step has already written this update's size, the factor goes on top of
            // it. Otherwise it starts from the birth size; starting from the old current size
            // would compound the factor from update to update.
            const float source = sizeAlreadyComputed ? (*sizes[axis])[i] : (*starts[axis])[i];
            (*sizes[axis])[i] = source * factor;
        }
    }
}
