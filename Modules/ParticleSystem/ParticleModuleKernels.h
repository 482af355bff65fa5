#pragma once
// The shared inner loops of the per-particle modules: a MinMaxCurve evaluated over a run of
// particles (one kernel chosen per call from the curve's mode and fast-path flag, so the
// loop never branches on a setting), the speed-to-[0, 1] mapping of the by-speed modules,
// and the 8-bit colour arithmetic and gradient-table lookups of the colour modules.
//
// Modules walk their particles in chunks of kParticleModuleChunk so that the inputs of a
// kernel (normalised ages, mapped speeds) live on the stack.

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class MinMaxAABB;
class ParticleSystemParticles;

constexpr size_t kParticleModuleChunk = 256;

// body(k) for every k below n: whole groups of eight in an inner loop of a fixed count, then
// the rest one by one. At -O2 the compiler only vectorises loops it need not version or
// finish in scalar code, which a fixed count of eight is; the body must not branch on a
// float comparison (with trapping maths that is control flow the vectoriser refuses), and the
// arrays it touches should be __restrict pointers.
template <class Body> [[gnu::always_inline]] inline void ForEachParticleInEights(size_t n, Body&& body)
{
    size_t k = 0;
    for (; k + 8 <= n; k += 8)
        for (size_t j = 0; j < 8; ++j)
            body(k + j);
    for (; k < n; ++k)
        body(k);
}

// The scale and offset that map range.x to 0 and range.y to 1; a range of no width keeps
// x as its scale.
void ComputeRangeScaleOffset(const Vector2f& range, float& scale, float& offset);

// out[k] = agePercent[first + k] * 0.01 for k < count.
void ComputeNormalizedAges(const ParticleSystemParticles& particles, size_t first, size_t count, float* out);

// out[k] = clamp(|velocity + animated velocity| * scale + offset, 0, 1), the maximum with 0
// taken first. The length comes from a reciprocal square root refined by two Newton steps.
void ComputeMappedSpeeds(const ParticleSystemParticles& particles, size_t first, size_t count, float scale,
                         float offset, float* out);

// out[k] = from[k] × max(0, factor[k]) for k < count (from may be out itself).
void ScaleByNonNegativeFactors(const float* from, const float* factor, size_t count, float* out);

// A particle's size for collisions and drag: its current size when the buffers keep one,
// else its start size; with 3D sizes the largest axis.
float ParticleLargestSize(const ParticleSystemParticles& particles, size_t i);

// The length of (x, y, z) as the bulk kernels take it: s * e with s the squared length and
// e the processor's reciprocal square root estimate of s after two Newton steps; 0 at rest.
float ParticleKernelLength(float x, float y, float z);

// The draw-th value (0 first) of the xorshift128 generator seeded with seed + offset, as a
// float in [0, 1]; a particle keeps it for life.
float ParticleRandomDraw01(uint32_t seed, uint32_t offset, int draw);

// out[k] = curve at input[k] for the particle of seeds[k], whose random value in the two
// random modes is ParticleRandomDraw01(seed, randomOffset, draw). The fast path evaluates
// the polynomial forms, the general path AnimationCurve::Evaluate; both include `scalar`.
// `general` takes the general path for a curve mode even when the curve has the polynomial
// forms: a group of curves evaluated alike (ParticleCurvesNeedGeneralPath).
void EvaluateParticleCurve(const MinMaxCurve& curve, const float* input, const uint32_t* seeds, uint32_t randomOffset,
                           size_t count, float* out, int draw = 0, bool general = false);
// The same with the random values given (read only in the random modes).
void EvaluateParticleCurveWithRandoms(const MinMaxCurve& curve, const float* input, const float* randoms, size_t count,
                                      float* out, bool general = false);
// The path of a group of curves that takes its first curve's path (the orbit speeds, the
// orbit offsets): a first curve of one or two constants reads every member as one or two
// constants of its own scalars, and one curve with the polynomial forms on all three reads
// each member's maximum form. Where the first curve's path would read forms a member lacks
// (the general forms, or two curves of which a one-curve member has no minimum), each member
// takes its own path.
enum class ParticleCurveGroupPath
{
    Constant,
    TwoConstants,
    MaxForm,
    OwnModes
};
ParticleCurveGroupPath ChooseParticleCurveGroupPath(const MinMaxCurve& first, const MinMaxCurve& second,
                                                    const MinMaxCurve& third);
// EvaluateParticleCurve for a member of a group on the group's path; `general` as there, for
// the members on their own paths.
void EvaluateParticleGroupCurve(ParticleCurveGroupPath path, const MinMaxCurve& curve, const float* input,
                                const uint32_t* seeds, uint32_t randomOffset, size_t count, float* out, int draw,
                                bool general);
// Whether a group of curves that one module setting reads together (x, y, z) takes the
// general path: a member in a curve mode lacks the polynomial forms, so none of them uses
// theirs and the axes round alike.
bool ParticleCurvesNeedGeneralPath(const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c);

// How often a curve is integrated over a particle's normalised age.
enum class ParticleCurveIntegral
{
    Once,
    Twice
};

// out[k] = the integral (Once) or double integral (Twice) of the curve over normalised age
// from 0 to input[k], with the random value EvaluateParticleCurve gives the particle of
// seeds[k]: what a module's steps add up over a life, in closed form. Curve modes use the
// integrated polynomial forms, the two-segment ones when the optimized flag is set, else
// the piecewise ones, built once per call; `general` takes the piecewise ones in any case
// (a group of curves that ParticleCurvesNeedGeneralPath sends down the general path).
void IntegrateParticleCurve(const MinMaxCurve& curve, ParticleCurveIntegral integral, const float* input,
                            const uint32_t* seeds, uint32_t randomOffset, size_t count, float* out, int draw = 0,
                            bool general = false);

// The box a module's curves (x, y, z) move a particle by within a life of up to `lifetime`
// seconds: per axis the range of the curve's integral times the lifetime (Once), or of its
// double integral times its square (Twice). A module acting in the world ("inWorldSpace")
// has its box turned into the system's local space by worldToLocal without its translation.
void ComputeParticleDisplacementBox(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z,
                                    ParticleCurveIntegral integral, float lifetime, bool inWorldSpace,
                                    const Matrix4x4f& worldToLocal, MinMaxAABB& box);

// out[k] = the start lifetime in seconds of particle first + k (0 for one that never ages).
void ComputeStartLifetimes(const ParticleSystemParticles& particles, size_t first, size_t count, float* out);
// The same, each taken as the refined reciprocal of the stored inverse rather than by division
// (the rotation module's closed form turns by it).
void ComputeRefinedStartLifetimes(const ParticleSystemParticles& particles, size_t first, size_t count, float* out);

// Where a module's settings live against the simulation space: the emitter's local-to-world
// and world-to-local matrices and scale, and whether the system simulates in the world.
struct ParticleModuleSpace
{
    bool worldSimulation = false;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Vector3f scale{1.0f, 1.0f, 1.0f};

    // The columns that take a module vector (local, or world with inWorldSpace) into
    // simulation space.
    void ComputeModuleSpaceMatrix(bool inWorldSpace, Vector3f columns[3]) const;
    // Whether per-axis limits need a change of space; `to` takes simulation space into the
    // module's, `from` back.
    bool ComputeSpaceConversionMatrices(bool inWorldSpace, Vector3f to[3], Vector3f from[3]) const;
    // A simulation-space point in the system's local space, and a local vector back.
    Vector3f ToLocalPoint(const Vector3f& p) const;
    Vector3f FromLocalVector(const Vector3f& v) const;
};

// --- 8-bit colours (r in the lowest byte) ---

// a + (((b - a) * w + 128) >> 8) per channel; always between a and b. Computed as
// (a × (256 - w) + b × w + 128) >> 8, the same value, two channels at a time.
inline uint32_t LerpColor32(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t keep = 256u - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u)) & 0xFF00FF00u;
    return rb | ga;
}
// (a * b + 128 + ((a * b + 128) >> 8)) >> 8 per channel: a * b / 255 rounded.
inline uint32_t MultiplyColorChannel_Rounded(uint32_t a, uint32_t b)
{
    const uint32_t v = a * b + 128u;
    return (v + (v >> 8)) >> 8;
}
inline uint32_t MultiplyColor32_Rounded(uint32_t a, uint32_t b)
{
    return MultiplyColorChannel_Rounded(a & 0xFFu, b & 0xFFu) |
           MultiplyColorChannel_Rounded((a >> 8) & 0xFFu, (b >> 8) & 0xFFu) << 8 |
           MultiplyColorChannel_Rounded((a >> 16) & 0xFFu, (b >> 16) & 0xFFu) << 16 |
           MultiplyColorChannel_Rounded(a >> 24, b >> 24) << 24;
}
// (a * (b + 1)) >> 8 per channel: the rule of single-particle colour queries.
inline uint32_t MultiplyColor32_Single(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFFu) * (((b >> shift) & 0xFFu) + 1u)) >> 8) << shift;
    return out;
}

// A curve setting evaluated with caches of its own: the fast forms when present, else the
// keys times the scalar (0 without keys). A curve's own caches belong to one thread, so
// kernels that share a curve across jobs evaluate it through one of these per job.
class ParticleLocalCurve
{
  public:
    explicit ParticleLocalCurve(const MinMaxCurve& curve) : m_Curve(curve) {}
    // The value at t with the blend (random) value b of the two random modes.
    float operator()(float t, float b)
    {
        const MinMaxCurve& c = m_Curve;
        switch (c.GetMode())
        {
        case MinMaxCurveMode::Constant:
            return c.GetScalar();
        case MinMaxCurveMode::TwoConstants:
            return c.GetMinScalar() + b * (c.GetScalar() - c.GetMinScalar());
        case MinMaxCurveMode::Curve:
            return c.IsOptimized() ? EvaluateOptimizedParticleCurve(c.GetMaxPoly(), t)
                                   : Keys(c.GetMaxCurve(), t, m_MaxCache);
        case MinMaxCurveMode::TwoCurves:
        {
            if (c.IsOptimized())
            {
                const float lo = EvaluateOptimizedParticleCurve(c.GetMinPoly(), t);
                return lo + b * (EvaluateOptimizedParticleCurve(c.GetMaxPoly(), t) - lo);
            }
            const float lo = Keys(c.GetMinCurve(), t, m_MinCache);
            return lo + b * (Keys(c.GetMaxCurve(), t, m_MaxCache) - lo);
        }
        }
        return 0.0f;
    }

  private:
    float Keys(const AnimationCurve* curve, float t, AnimationCurveCache& cache) const
    {
        return curve != nullptr ? curve->Evaluate(t, &cache) * m_Curve.GetScalar() : 0.0f;
    }
    const MinMaxCurve& m_Curve;
    AnimationCurveCache m_MaxCache, m_MinCache;
};

class MinMaxGradient;

// --- gradient kernels: four particles a step, one per lane ---

// How a gradient's table is read: blend for a gradient in blend mode, fixed otherwise.
enum class GradientLookup
{
    Blend,
    Fixed
};

inline GradientLookup GradientLookupFor(const Gradient& gradient)
{
    return gradient.m_Mode != kGradientModeBlend ? GradientLookup::Fixed : GradientLookup::Blend;
}

template <GradientLookup Lookup> inline Lanes4u LookUpOptimizedGradient(const OptimizedGradient& table, Lanes4f t)
{
    return Lookup == GradientLookup::Fixed ? table.EvaluateFixed_x4(t) : table.EvaluateBlend_x4(t);
}

// The random value ParticleRandom01(seed, offset) of four particles.
Lanes4f ParticleRandom01_x4(Lanes4u seeds, uint32_t offset);

// The mix of two gradients: LerpColor32 of the min table's and the max table's colours at t
// by the weight trunc(r * 255).
template <GradientLookup MinLookup, GradientLookup MaxLookup>
inline Lanes4u EvaluateTwoOptimizedGradients(const OptimizedGradient& minTable, const OptimizedGradient& maxTable,
                                             Lanes4f t, Lanes4f r)
{
    return LerpColor32_x4(LookUpOptimizedGradient<MinLookup>(minTable, t),
                          LookUpOptimizedGradient<MaxLookup>(maxTable, t), TruncateToLanes4u(r * 255.0f));
}

// colors[k] = MultiplyColor32_Rounded(colors[k], the gradient's colour at t[k]) for k below
// count, four at a time (a last partial group through padded copies, so nothing is read or
// written past count). seeds[k] is particle k's seed, whose ParticleRandom01(seed,
// randomOffset) picks between two gradients or two colours, or is the time of a random colour.
// One table, read by `lookup`:
void MultiplyColorsByOptimizedGradient(GradientLookup lookup, const OptimizedGradient& table, const float* t,
                                       size_t count, uint32_t* colors);
// The min table and the max table mixed by each particle's random value:
void MultiplyColorsByTwoOptimizedGradients(GradientLookup minLookup, GradientLookup maxLookup,
                                           const OptimizedGradient& minTable, const OptimizedGradient& maxTable,
                                           const float* t, const uint32_t* seeds, uint32_t randomOffset, size_t count,
                                           uint32_t* colors);
// The modes without tables: one colour, a random mix of two colours (in float, then packed),
// or the max gradient itself at each particle's random time.
void MultiplyColorsByGradientGeneric(const MinMaxGradient& gradient, const float* t, const uint32_t* seeds,
                                     uint32_t randomOffset, size_t count, uint32_t* colors);
