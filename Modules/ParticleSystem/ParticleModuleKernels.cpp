/*
 * Evaluates per-particle settings over runs of particles, writing plain float or packed colour
 * arrays that the calling module supplies. Curve calls first reduce the curve's mode and optimized
 * flag to a kernel or a group path, then work in stack-sized chunks: random values are filled in
 * when the mode blends two ends, and one loop runs over the chunk. Integrals follow the same
 * chunking but evaluate closed forms built once per call. Colour calls take four particles at a
 * time, with the lookup kind fixed as a template argument before the loop starts. Several loops
 * rely on __restrict, so their outputs must not overlap their inputs except where in-place use is
 * handled explicitly.
 */
#include "Modules/ParticleSystem/ParticleModuleKernels.h"

#include "Modules/ParticleSystem/ParticleNumerics.h"
#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/AABB.h"

#include <algorithm>
#include <bit>
#include <cmath>

// The pair is applied as speed * scale + offset. A range of (2, 6) gives scale 0.25 and offset
// -0.5, so 3 maps to 0.25. A reversed range works too: (6, 2) gives -0.25 and 1.5, taking 6 to 0
// and 2 to 1.
void ComputeRangeScaleOffset(const Vector2f& range, float& scale, float& offset)
{
    const float d = range.y - range.x;
    // The width is tested by magnitude so that a reversed range still divides, while a width near
    // zero never reaches the division. A range of (3, 3) gives scale 3 and offset -9, so a speed
    // of 3 maps to 0 and a speed of 4 to 3, which ComputeMappedSpeeds clamps to 1.
    scale = std::fabs(d) <= 1e-9f ? range.x : 1.0f / d;
    offset = -(range.x * scale);
}

namespace
{
    // Takes raw pointers so that the loop sees two arrays declared not to overlap; `out` must
    // therefore lie outside the particles' own age buffer. An age of 25 percent becomes 0.25.
    [[gnu::noinline]] void ScaleAgesToFractions(const float* __restrict age, size_t count, float* __restrict out)
    {
        ForEachParticleInEights(count, [&](size_t k) { out[k] = age[k] * 0.01f; });
    }
} // namespace

void ComputeNormalizedAges(const ParticleSystemParticles& particles, size_t first, size_t count, float* out)
{
    ScaleAgesToFractions(particles.agePercent.data() + first, count, out);
}

namespace
{
    // Out of line, so that the __restrict of the parameters holds where the loop is compiled.
    [[gnu::noinline]] void ScaleInPlaceByNonNegativeFactors(float* __restrict values, const float* __restrict factor,
                                                            size_t count)
    {
        // The argument order of std::max matters for a NaN factor: the comparison 0 < NaN is
        // false, so the first argument, 0, is returned and the value is zeroed instead of turning
        // into NaN.
        ForEachParticleInEights(count, [&](size_t k) { values[k] *= std::max(0.0f, factor[k]); });
    }

    // The variant for separate arrays. Calling it with `from` equal to `out` would break the
    // __restrict promise, which is why the in-place form exists beside it.
    [[gnu::noinline]] void ScaleIntoByNonNegativeFactors(const float* __restrict from, const float* __restrict factor,
                                                         size_t count, float* __restrict out)
    {
        ForEachParticleInEights(count, [&](size_t k) { out[k] = from[k] * std::max(0.0f, factor[k]); });
    }
} // namespace

// Picks the loop whose __restrict promises hold for these pointers. Only exact equality is
// recognised, so `from` and `out` must be the same array start or not overlap at all; a shifted
// overlap would break the promise. `factor` must be separate from `out` in both cases.
void ScaleByNonNegativeFactors(const float* from, const float* factor, size_t count, float* out)
{
    if (from == out)
        ScaleInPlaceByNonNegativeFactors(out, factor, count);
    else
        ScaleIntoByNonNegativeFactors(from, factor, count, out);
}

float ParticleLargestSize(const ParticleSystemParticles& p, size_t i)
{
    // Chosen once for all axes, so a current size on one axis is never compared with a start size
    // on another.
    const bool current = p.usesCurrentSize;
    float s = current ? p.sizeX[i] : p.startSizeX[i];
    // Without 3D sizes only the x arrays are read, and x stands for the whole particle. Sizes are
    // compared as signed values, so (1, 3, 2) gives 3.
    if (p.uses3DSize)
        s = std::max({s, current ? p.sizeY[i] : p.startSizeY[i], current ? p.sizeZ[i] : p.startSizeZ[i]});
    return s;
}

// Computes |v| as s * (1 / sqrt(s)), which avoids a square root and a division. Results can differ
// in the last bits from std::sqrt, so code that has to agree with the bulk kernels should call
// this function.
float ParticleKernelLength(float x, float y, float z)
{
    const float s = x * x + y * y + z * z;
    // Written as a negated comparison so that NaN also leaves here with 0. At s = 0 the reciprocal
    // root has no finite value, so the product below could not give the length 0.
    if (!(s > 0.0f))
        return 0.0f;
    float e = ParticleRsqrtEstimate(s);
    // One Newton step for 1 / sqrt(s); each step sharply reduces the relative error. With s = 25
    // and a rough e of 0.19, the first step gives about 0.19926 and the second about 0.199996, so
    // s * e comes out near 4.9999.
    e = e * (3.0f - s * e * e) * 0.5f;
    e = e * (3.0f - s * e * e) * 0.5f;
    return s * e;
}

// `scale` and `offset` are meant to come from ComputeRangeScaleOffset. `out` is indexed from 0
// while the particles are indexed from `first`, so a caller can pass a chunk-sized stack array.
void ComputeMappedSpeeds(const ParticleSystemParticles& p, size_t first, size_t count, float scale, float offset,
                         float* out)
{
    for (size_t k = 0; k < count; ++k)
    {
        const size_t i = first + k;
        // The two velocities are added per axis before the length is taken, so opposite
        // contributions cancel; adding their separate lengths would give a different speed.
        const float speed =
            ParticleKernelLength(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                                 p.velocityZ[i] + p.animatedVelocityZ[i]);
        out[k] = std::min(std::max(speed * scale + offset, 0.0f), 1.0f);
    }
}

namespace
{
    // The loops that a curve call can end in. The two fast kernels need the curve's polynomial
    // forms; GeneralCurves goes through the curve's own evaluation and serves both one and two
    // curves.
    enum class ParticleCurveKernel
    {
        Constant,
        TwoConstants,
        FastCurve,
        FastTwoCurves,
        GeneralCurves
    };

    // Gives the kernel a curve would use on its own. The optimized flag matters only in the two
    // curve modes, so a constant never reports GeneralCurves, a fact ParticleCurvesNeedGeneralPath
    // relies on.
    ParticleCurveKernel SelectParticleCurveKernel(const MinMaxCurve& curve)
    {
        switch (curve.GetMode())
        {
        case MinMaxCurveMode::Constant:
            return ParticleCurveKernel::Constant;
        case MinMaxCurveMode::TwoConstants:
            return ParticleCurveKernel::TwoConstants;
        case MinMaxCurveMode::Curve:
            return curve.IsOptimized() ? ParticleCurveKernel::FastCurve : ParticleCurveKernel::GeneralCurves;
        case MinMaxCurveMode::TwoCurves:
            return curve.IsOptimized() ? ParticleCurveKernel::FastTwoCurves : ParticleCurveKernel::GeneralCurves;
        }
        return ParticleCurveKernel::Constant;
    }
} // namespace

// Seeds four state words by a linear recurrence and steps the generator draw + 1 times, so draw 0
// is the first output and the cost grows with `draw`. `draw` must not be negative, or no step runs
// at all. The arithmetic is unsigned and wraps by design; changing any of it changes the value
// each particle is given for its seed.
float ParticleRandomDraw01(uint32_t seed, uint32_t offset, int draw)
{
    uint32_t x = seed + offset;
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    for (int i = 0; i <= draw; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
    }
    // Keeps 23 bits, which a float holds exactly. The factor is slightly above 2^-23, so the
    // largest masked value, 8388607, rounds to 1.0 and both ends of [0, 1] can occur.
    return float(w & 0x7FFFFFu) * 1.19209304e-07f;
}

namespace
{
    // EvaluateOptimizedParticleCurve over a run, inlined so that the loop vectorises.
    // A two-segment form held in locals: both segments evaluated and one chosen, so that
    // the loop has no branch and nothing it writes can change the coefficients. The second
    // segment counts from `split` up to 0.99999: min(t, 0.99999) >= split is t >= split
    // while 0.99999 >= split, and never otherwise, so the choice is the sign of t - split
    // joined with that one test, taken as bits (a float comparison would be control flow).
    struct ParticlePoly
    {
        explicit ParticlePoly(const OptimizedPolyCurve& poly)
            : a0(poly.segments[0].x), a1(poly.segments[0].y), a2(poly.segments[0].z), a3(poly.segments[0].w),
              b0(poly.segments[1].x), b1(poly.segments[1].y), b2(poly.segments[1].z), b3(poly.segments[1].w),
              split(poly.timeValue), firstOnly(0.99999f >= poly.timeValue ? 0u : ~0u)
        {
        }
        float operator()(float t) const
        {
            const float u = t - split;
            const float first = ((a0 * t + a1) * t + a2) * t + a3;
            const float second = ((b0 * u + b1) * u + b2) * u + b3;
            // The arithmetic shift spreads the sign of u over all 32 bits: all ones when t <
            // split, zero otherwise. With split = 0.4, t = 0.7 gives u = 0.3, a zero mask and the
            // second segment at 0.3, while t = 0.2 gives the first segment at 0.2. At t == split,
            // u is +0, so the second segment is taken.
            const uint32_t useFirst = uint32_t(int32_t(std::bit_cast<uint32_t>(u)) >> 31) | firstOnly;
            return std::bit_cast<float>((std::bit_cast<uint32_t>(first) & useFirst) |
                                        (std::bit_cast<uint32_t>(second) & ~useFirst));
        }
        float a0, a1, a2, a3, b0, b1, b2, b3, split;
        // All ones when the split lies above 0.99999, which forces the first segment for every t;
        // zero leaves the choice to the sign of u.
        uint32_t firstOnly;
    };

    // True for the modes that blend two ends. Only then do the callers fill their random arrays,
    // so code that reads those arrays has to be limited to the same modes.
    bool CurveModeIsRandom(MinMaxCurveMode mode)
    {
        return mode == MinMaxCurveMode::TwoCurves || mode == MinMaxCurveMode::TwoConstants;
    }
} // namespace

// The result is meant to be passed as `general` for each of the three curves. One unoptimized
// curve is enough to return true, whereas constants have no influence: a constant, an optimized
// curve and another constant return false.
bool ParticleCurvesNeedGeneralPath(const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c)
{
    for (const MinMaxCurve* curve : {&a, &b, &c})
        if (SelectParticleCurveKernel(*curve) == ParticleCurveKernel::GeneralCurves)
            return true;
    return false;
}

namespace
{
    // The kernel is a separate argument because it need not be the curve's own: a group may read a
    // curve as a constant or by its maximum form alone. A fast kernel must be passed only for a
    // curve that has the polynomial forms it reads.
    void EvaluateParticleCurveKernel(ParticleCurveKernel kernel, const MinMaxCurve& curve,
                                     const float* __restrict input, const float* __restrict randoms, size_t count,
                                     float* __restrict out);
} // namespace

void EvaluateParticleCurveWithRandoms(const MinMaxCurve& curve, const float* __restrict input,
                                      const float* __restrict randoms, size_t count, float* __restrict out,
                                      bool general)
{
    const ParticleCurveKernel kernel = SelectParticleCurveKernel(curve);
    const bool curveMode = kernel == ParticleCurveKernel::FastCurve || kernel == ParticleCurveKernel::FastTwoCurves;
    // `general` replaces only the two fast kernels. Constants keep theirs, since they have no
    // polynomial form whose rounding could differ from the general evaluation.
    EvaluateParticleCurveKernel(general && curveMode ? ParticleCurveKernel::GeneralCurves : kernel, curve, input,
                                randoms, count, out);
}

namespace
{
    void EvaluateParticleCurveKernel(ParticleCurveKernel kernel, const MinMaxCurve& curve,
                                     const float* __restrict input, const float* __restrict randoms, size_t count,
                                     float* __restrict out)
    {
        switch (kernel)
        {
        case ParticleCurveKernel::Constant:
        {
            // Neither `input` nor `randoms` is read here, so the random array may be left
            // unfilled.
            const float v = curve.GetScalar();
            std::fill(out, out + count, v);
            return;
        }
        case ParticleCurveKernel::TwoConstants:
        {
            const float lo = curve.GetMinScalar(), hi = curve.GetScalar();
            // A random value of 0 gives the minimum and 1 the maximum: with lo = 2, hi = 6 and
            // 0.25 the result is 3. `input` plays no part, so the value stays constant over a
            // particle's life.
            ForEachParticleInEights(count, [&](size_t k) { out[k] = lo + randoms[k] * (hi - lo); });
            return;
        }
        case ParticleCurveKernel::FastCurve:
        {
            // The coefficients are copied once, before the loop. Only the maximum form is read,
            // whatever the curve's mode, which is what the group path MaxForm depends on.
            const ParticlePoly poly(curve.GetMaxPoly());
            ForEachParticleInEights(count, [&](size_t k) { out[k] = poly(input[k]); });
            return;
        }
        case ParticleCurveKernel::FastTwoCurves:
        {
            const ParticlePoly hiPoly(curve.GetMaxPoly());
            const ParticlePoly loPoly(curve.GetMinPoly());
            ForEachParticleInEights(count,
                                    [&](size_t k)
                                    {
                                        // Both curves are evaluated at the same input and then
                                        // blended with the particle's one random value, so a
                                        // particle keeps its relative place between the curves as
                                        // it ages.
                                        const float lo = loPoly(input[k]);
                                        const float hi = hiPoly(input[k]);
                                        out[k] = lo + randoms[k] * (hi - lo);
                                    });
            return;
        }
        case ParticleCurveKernel::GeneralCurves:
        {
            // With a single curve, EvaluateParticleCurve leaves its random array unfilled, so 0 is
            // passed in place of an indeterminate value.
            const bool two = curve.GetMode() == MinMaxCurveMode::TwoCurves;
            for (size_t k = 0; k < count; ++k)
                out[k] = curve.EvaluateCurves(input[k], two ? randoms[k] : 0.0f);
            return;
        }
        }
    }
} // namespace

void EvaluateParticleCurve(const MinMaxCurve& curve, const float* input, const uint32_t* seeds, uint32_t randomOffset,
                           size_t count, float* out, int draw, bool general)
{
    // Holds one chunk, so the stack use is fixed for any count. A count of 600 runs as 256, 256
    // and 88; a count of 0 does nothing.
    float randoms[kParticleModuleChunk];
    for (size_t at = 0; at < count; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, count - at);
        if (CurveModeIsRandom(curve.GetMode()))
        {
            // The test on `draw` sits outside the loops, so the usual first draw takes the direct
            // function and only later draws pay for stepping the generator.
            if (draw == 0)
                for (size_t k = 0; k < n; ++k)
                    randoms[k] = ParticleRandom01(seeds[at + k], randomOffset);
            else
                for (size_t k = 0; k < n; ++k)
                    randoms[k] = ParticleRandomDraw01(seeds[at + k], randomOffset, draw);
        }
        EvaluateParticleCurveWithRandoms(curve, input + at, randoms, n, out + at, general);
    }
}

// The first curve decides, so the order of the arguments matters: if it is a constant, the other
// two are read as constants even when they are curves. Only a first curve in Curve mode makes the
// others count, because all three must then have polynomial forms. The result is handed to
// EvaluateParticleGroupCurve for each member.
ParticleCurveGroupPath ChooseParticleCurveGroupPath(const MinMaxCurve& first, const MinMaxCurve& second,
                                                    const MinMaxCurve& third)
{
    switch (first.GetMode())
    {
    case MinMaxCurveMode::TwoConstants:
        return ParticleCurveGroupPath::TwoConstants;
    case MinMaxCurveMode::Constant:
        return ParticleCurveGroupPath::Constant;
    case MinMaxCurveMode::Curve:
        // Optimized members are all in a curve mode, so each has its maximum form.
        return first.IsOptimized() && second.IsOptimized() && third.IsOptimized() ? ParticleCurveGroupPath::MaxForm
                                                                                  : ParticleCurveGroupPath::OwnModes;
    case MinMaxCurveMode::TwoCurves:
        // A two-curve member's own path is the group's; a one-curve member has no minimum.
        return ParticleCurveGroupPath::OwnModes;
    }
    // Reached only by a mode value outside the enumeration; each member then falls back on its own
    // mode.
    return ParticleCurveGroupPath::OwnModes;
}

void EvaluateParticleGroupCurve(ParticleCurveGroupPath path, const MinMaxCurve& curve, const float* input,
                                const uint32_t* seeds, uint32_t randomOffset, size_t count, float* out, int draw,
                                bool general)
{
    // Only this path passes `general` on; the shared paths below ignore it.
    if (path == ParticleCurveGroupPath::OwnModes)
    {
        EvaluateParticleCurve(curve, input, seeds, randomOffset, count, out, draw, general);
        return;
    }
    // The kernel follows from the group's path and not from this curve's mode. MaxForm maps to
    // FastCurve, so even a member with two curves is read by its maximum alone and needs no random
    // values.
    const ParticleCurveKernel kernel = path == ParticleCurveGroupPath::Constant ? ParticleCurveKernel::Constant
                                       : path == ParticleCurveGroupPath::TwoConstants
                                           ? ParticleCurveKernel::TwoConstants
                                           : ParticleCurveKernel::FastCurve;
    float randoms[kParticleModuleChunk];
    for (size_t at = 0; at < count; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, count - at);
        // Random values are filled by the kernel's need, not the curve's mode. A member that is
        // not random in itself still needs them when the group reads it as two constants.
        if (kernel == ParticleCurveKernel::TwoConstants)
            for (size_t k = 0; k < n; ++k)
                randoms[k] = draw == 0 ? ParticleRandom01(seeds[at + k], randomOffset)
                                       : ParticleRandomDraw01(seeds[at + k], randomOffset, draw);
        EvaluateParticleCurveKernel(kernel, curve, input + at, randoms, n, out + at);
    }
}

namespace
{
    // The random values EvaluateParticleCurve gives a run of particles.
    void ParticleCurveRandoms(const uint32_t* seeds, uint32_t randomOffset, int draw, size_t count, float* out)
    {
        for (size_t k = 0; k < count; ++k)
            out[k] = draw == 0 ? ParticleRandom01(seeds[k], randomOffset)
                               : ParticleRandomDraw01(seeds[k], randomOffset, draw);
    }

    // out[k] = lo(t) + r[k] × (hi(t) - lo(t)) over a run, hi alone with one curve.
    template <class Low, class High>
    void BlendIntegratedForms(Low&& lo, High&& hi, bool two, const float* input, const float* randoms, size_t count,
                              float* out)
    {
        for (size_t k = 0; k < count; ++k)
        {
            const float h = hi(input[k]);
            if (two)
            {
                const float l = lo(input[k]);
                out[k] = l + randoms[k] * (h - l);
            }
            else
                out[k] = h;
        }
    }
} // namespace

// Constants are integrated directly, while curve modes build integrated polynomial forms once and
// evaluate them for each particle. The result is in normalised age: the caller still has to
// multiply by the lifetime, or by its square for Twice, to get a displacement in seconds-based
// units. `general` has no effect on constants.
void IntegrateParticleCurve(const MinMaxCurve& curve, ParticleCurveIntegral integral, const float* input,
                            const uint32_t* seeds, uint32_t randomOffset, size_t count, float* out, int draw,
                            bool general)
{
    const bool twice = integral == ParticleCurveIntegral::Twice;
    const MinMaxCurveMode mode = curve.GetMode();
    const bool random = CurveModeIsRandom(mode);
    float randoms[kParticleModuleChunk];
    if (mode == MinMaxCurveMode::Constant || mode == MinMaxCurveMode::TwoConstants)
    {
        const float lo = curve.GetMinScalar(), hi = curve.GetScalar();
        for (size_t at = 0; at < count; at += kParticleModuleChunk)
        {
            const size_t n = std::min(kParticleModuleChunk, count - at);
            if (random)
                ParticleCurveRandoms(seeds + at, randomOffset, draw, n, randoms);
            for (size_t k = 0; k < n; ++k)
            {
                const float t = input[at + k];
                if (twice)
                {
                    // Each constant's own double integral t² × c/2, blended afterwards: the
                    // blend before the integral rounds differently.
                    const float lo2 = (t * t) * (lo * 0.5f), hi2 = (t * t) * (hi * 0.5f);
                    // With constants 2 and 4, t = 0.5 and a random value of 0.5, the two double
                    // integrals are 0.25 and 0.5 and the result is 0.375. The single integral
                    // below blends first: 3 * 0.5 = 1.5.
                    out[at + k] = random ? lo2 + randoms[k] * (hi2 - lo2) : hi2;
                }
                else
                    out[at + k] = (random ? lo + randoms[k] * (hi - lo) : hi) * t;
            }
        }
        return;
    }
    const bool two = mode == MinMaxCurveMode::TwoCurves;
    // Shared by the once and twice cases, which differ only in the two evaluators passed in. It
    // captures the random array, so each chunk overwrites the previous chunk's values.
    const auto run = [&](auto&& lo, auto&& hi)
    {
        for (size_t at = 0; at < count; at += kParticleModuleChunk)
        {
            const size_t n = std::min(kParticleModuleChunk, count - at);
            if (two)
                ParticleCurveRandoms(seeds + at, randomOffset, draw, n, randoms);
            BlendIntegratedForms(lo, hi, two, input + at, randoms, n, out + at);
        }
    };
    // The small and the large polynomial forms integrate alike; only how they are built differs.
    auto integrate = [&](auto& forms)
    {
        if (twice)
        {
            // The forms must be integrated before `run` evaluates them, and exactly once. They are
            // locals of this call, so the step is not repeated on a later call.
            forms.DoubleIntegrate();
            run([&](float t) { return forms.min.EvaluateDoubleIntegrated(t); },
                [&](float t) { return forms.max.EvaluateDoubleIntegrated(t); });
        }
        else
        {
            forms.Integrate();
            run([&](float t) { return forms.min.EvaluateIntegrated(t); },
                [&](float t) { return forms.max.EvaluateIntegrated(t); });
        }
    };
    // A curve without the optimized flag has to take the large forms below. So does an optimized
    // curve under `general`, so that it rounds like the other members of its group.
    if (curve.IsOptimized() && !general)
    {
        MinMaxPolyCurves forms;
        forms.InitScalars(curve);
        integrate(forms);
        return;
    }
    MinMaxPolyCurvesLarge forms;
    forms.InitFrom(curve);
    integrate(forms);
}

void ComputeParticleDisplacementBox(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z,
                                    ParticleCurveIntegral integral, float lifetime, bool inWorldSpace,
                                    const Matrix4x4f& worldToLocal, MinMaxAABB& box)
{
    const bool twice = integral == ParticleCurveIntegral::Twice;
    // An integral over normalised age becomes one over seconds by a factor of the lifetime per
    // integration. For a lifetime of 3, a double-integral range of (-0.5, 2) becomes -4.5 to 18,
    // and a single one -1.5 to 6. The lifetime must not be negative, or the Once case would swap
    // minimum and maximum.
    const float k = twice ? lifetime * lifetime : lifetime;
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    MinMaxAABB own;
    for (int axis = 0; axis < 3; ++axis)
    {
        const Vector2f range = twice ? axes[axis]->GetDoubleIntegralRange() : axes[axis]->GetIntegralRange();
        own.m_Min[axis] = k * range.x;
        own.m_Max[axis] = k * range.y;
    }
    if (!inWorldSpace)
    {
        box = own;
        return;
    }
    Matrix4x4f rotation = worldToLocal;
    // The box holds displacements and not positions, so the system's place in the world must not
    // shift it. Any rotation and scale in the matrix still apply.
    rotation.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    TransformAABB(own, rotation, box);
}

// Inverts the stored reciprocal: 0.2 gives 5 seconds. A stored 0 stands for a particle that never
// ages and would otherwise give infinity, so callers must read a result of 0 as "no lifetime".
void ComputeStartLifetimes(const ParticleSystemParticles& p, size_t first, size_t count, float* out)
{
    const float* inverse = p.invStartLifetime.data() + first;
    for (size_t k = 0; k < count; ++k)
        out[k] = inverse[k] > 0.0f ? 1.0f / inverse[k] : 0.0f;
}

// The two lifetime functions can differ in the last bits, so swapping one for the other may change
// results that have to match another computation exactly.
void ComputeRefinedStartLifetimes(const ParticleSystemParticles& p, size_t first, size_t count, float* out)
{
    const float* inverse = p.invStartLifetime.data() + first;
    for (size_t k = 0; k < count; ++k)
        out[k] = inverse[k] > 0.0f ? ParticleReciprocal(inverse[k]) : 0.0f;
}

namespace
{
    // Copies the upper 3×3 part only, leaving out the translation column, so the columns suit
    // directions, velocities and other vectors but not points.
    void MatrixColumns(const Matrix4x4f& m, Vector3f columns[3])
    {
        for (int c = 0; c < 3; ++c)
            columns[c] = Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    }
} // namespace

// A module vector v becomes columns[0] * v.x + columns[1] * v.y + columns[2] * v.z. The four cases
// come from pairing the simulation space with the module's space, and the explicit scale enters
// only when the module works in world space.
void ParticleModuleSpace::ComputeModuleSpaceMatrix(bool inWorldSpace, Vector3f columns[3]) const
{
    if (worldSimulation && !inWorldSpace)
        MatrixColumns(localToWorld, columns);
    else if (!worldSimulation && inWorldSpace)
    {
        MatrixColumns(worldToLocal, columns);
        // Scaling column x multiplies v.x before the change of space, so the scale acts along the
        // world axes. Scaling the result instead would act along the local ones.
        columns[0] = columns[0] * scale.x;
        columns[1] = columns[1] * scale.y;
        columns[2] = columns[2] * scale.z;
    }
    else if (worldSimulation)
    {
        // Both sides are in world space, so no rotation is needed and only the scale remains: with
        // scale.x = 2, (1, 0, 0) becomes (2, 0, 0).
        columns[0] = Vector3f(scale.x, 0.0f, 0.0f);
        columns[1] = Vector3f(0.0f, scale.y, 0.0f);
        columns[2] = Vector3f(0.0f, 0.0f, scale.z);
    }
    else
    {
        columns[0] = Vector3f(1.0f, 0.0f, 0.0f);
        columns[1] = Vector3f(0.0f, 1.0f, 0.0f);
        columns[2] = Vector3f(0.0f, 0.0f, 1.0f);
    }
}

// Returns false when both spaces agree and leaves `to` and `from` unwritten, so callers must check
// the result before reading them. Unlike ComputeModuleSpaceMatrix, no separate scale is applied.
bool ParticleModuleSpace::ComputeSpaceConversionMatrices(bool inWorldSpace, Vector3f to[3], Vector3f from[3]) const
{
    if (worldSimulation == inWorldSpace)
        return false;
    MatrixColumns(worldSimulation ? worldToLocal : localToWorld, to);
    MatrixColumns(worldSimulation ? localToWorld : worldToLocal, from);
    return true;
}

Vector3f ParticleModuleSpace::ToLocalPoint(const Vector3f& p) const
{
    return worldSimulation ? worldToLocal.MultiplyPoint3(p) : p;
}

// Not the inverse of ToLocalPoint: that one converts a position, translation included, while this
// converts a direction or offset, which must not pick up the emitter's position.
Vector3f ParticleModuleSpace::FromLocalVector(const Vector3f& v) const
{
    return worldSimulation ? localToWorld.MultiplyVector3(v) : v;
}

Lanes4f ParticleRandom01_x4(Lanes4u seeds, uint32_t offset)
{
    const Lanes4u x = seeds + offset;
    // The three seeding steps of ParticleRandomDraw01 folded into one multiply and add, modulo
    // 2^32. The middle state words are skipped because the first output depends only on x and w.
    const Lanes4u w = x * 0x6AB51B9Du + 0x714ACB3Fu;
    const Lanes4u t = x ^ (x << 11);
    const Lanes4u r = w ^ (w >> 19) ^ t ^ (t >> 8);
    // The bit pattern of the float factor that ParticleRandomDraw01 uses, so each lane matches the
    // scalar draw 0. The masked value stays below 2^23, which makes the signed conversion exact.
    const uint32_t multiplierBits = 0x34000001u;
    return __builtin_convertvector((Lanes4i)(r & 0x7FFFFFu), Lanes4f) * std::bit_cast<float>(multiplierBits);
}

namespace
{
    // colour(t, seeds) is the four gradient colours of a group; each group's drawn colours
    // are multiplied by them. A last partial group runs on zero-padded copies.
    template <class GroupColour>
    [[gnu::always_inline]] inline void MultiplyColorGroups(const float* t, const uint32_t* seeds, size_t count,
                                                           uint32_t* colors, GroupColour&& colour)
    {
        size_t k = 0;
        // Each group is loaded in full before it is stored, so `seeds` may be the same array as
        // `colors`, as MultiplyByTable passes it.
        for (; k + 4 <= count; k += 4)
            StoreLanes(colors + k, MultiplyColor32_Rounded_x4(LoadLanes(colors + k),
                                                              colour(LoadLanes(t + k), LoadLanes(seeds + k))));
        if (k == count)
            return;
        // For a count of 6, one full group runs and two particles remain. The padding lanes are
        // computed at time 0 with seed 0, and their results are dropped because only `rest`
        // colours are copied back.
        float restT[4] = {};
        uint32_t restSeeds[4] = {}, restColors[4] = {};
        const size_t rest = count - k;
        std::copy(t + k, t + count, restT);
        std::copy(seeds + k, seeds + count, restSeeds);
        std::copy(colors + k, colors + count, restColors);
        StoreLanes(restColors,
                   MultiplyColor32_Rounded_x4(LoadLanes(restColors), colour(LoadLanes(restT), LoadLanes(restSeeds))));
        std::copy(restColors, restColors + rest, colors + k);
    }

    template <GradientLookup Lookup>
    void MultiplyByTable(const OptimizedGradient& table, const float* t, size_t count, uint32_t* colors)
    {
        // The seeds are not read: the colours stand in for them.
        MultiplyColorGroups(t, colors, count, colors,
                            [&](Lanes4f times, Lanes4u) { return LookUpOptimizedGradient<Lookup>(table, times); });
    }

    template <GradientLookup MinLookup, GradientLookup MaxLookup>
    void MultiplyByTwoTables(const OptimizedGradient& minTable, const OptimizedGradient& maxTable, const float* t,
                             const uint32_t* seeds, uint32_t offset, size_t count, uint32_t* colors)
    {
        // One random value per particle weighs the two tables, and it depends only on seed and
        // offset, so the mix does not flicker as the particle ages.
        MultiplyColorGroups(t, seeds, count, colors,
                            [&](Lanes4f times, Lanes4u s)
                            {
                                return EvaluateTwoOptimizedGradients<MinLookup, MaxLookup>(
                                    minTable, maxTable, times, ParticleRandom01_x4(s, offset));
                            });
    }
} // namespace

void MultiplyColorsByOptimizedGradient(GradientLookup lookup, const OptimizedGradient& table, const float* t,
                                       size_t count, uint32_t* colors)
{
    if (lookup == GradientLookup::Fixed)
        MultiplyByTable<GradientLookup::Fixed>(table, t, count, colors);
    else
        MultiplyByTable<GradientLookup::Blend>(table, t, count, colors);
}

void MultiplyColorsByTwoOptimizedGradients(GradientLookup minLookup, GradientLookup maxLookup,
                                           const OptimizedGradient& minTable, const OptimizedGradient& maxTable,
                                           const float* t, const uint32_t* seeds, uint32_t offset, size_t count,
                                           uint32_t* colors)
{
    using L = GradientLookup;
    // Turns two run-time choices into one of four instantiations, so the loop itself holds no
    // lookup test. The second branch can assume that the maximum is blended, since the first has
    // already taken the case where both are fixed.
    if (minLookup == L::Fixed && maxLookup == L::Fixed)
        MultiplyByTwoTables<L::Fixed, L::Fixed>(minTable, maxTable, t, seeds, offset, count, colors);
    else if (minLookup == L::Fixed)
        MultiplyByTwoTables<L::Fixed, L::Blend>(minTable, maxTable, t, seeds, offset, count, colors);
    else if (maxLookup == L::Fixed)
        MultiplyByTwoTables<L::Blend, L::Fixed>(minTable, maxTable, t, seeds, offset, count, colors);
    else
        MultiplyByTwoTables<L::Blend, L::Blend>(minTable, maxTable, t, seeds, offset, count, colors);
}

// None of these modes reads `t`: the colour comes from the seed or is the same for the whole run.
// The ends of the colour range and the packed single colour are prepared once, before the loop.
void MultiplyColorsByGradientGeneric(const MinMaxGradient& g, const float* t, const uint32_t* seeds, uint32_t offset,
                                     size_t count, uint32_t* colors)
{
    const ColorRGBAf lo = g.minColor, span = g.maxColor - g.minColor;
    const Lanes4u single = SplatLanes(PackColor32(g.maxColor));
    const Gradient* random = g.GetMaxGradient();
    const MinMaxGradientMode mode = g.GetMode();
    MultiplyColorGroups(t, seeds, count, colors,
                        [&](Lanes4f, Lanes4u s)
                        {
                            switch (mode)
                            {
                            case MinMaxGradientMode::TwoColors:
                            {
                                const Lanes4f r = ParticleRandom01_x4(s, offset);
                                // Mixes in float and packs afterwards, unlike the two-table path,
                                // which mixes 8-bit colours. Red from 0.2 to 0.6 at a random value
                                // of 0.5 gives 0.4 before packing.
                                return PackColor32_x4(lo.r + span.r * r, lo.g + span.g * r, lo.b + span.b * r,
                                                      lo.a + span.a * r);
                            }
                            case MinMaxGradientMode::RandomColor:
                                // The random value serves as the time in the gradient, so a
                                // particle keeps one colour for life. The max gradient is
                                // dereferenced here and must exist in this mode.
                                return MinMaxGradient::EvaluateGradient(*random, ParticleRandom01_x4(s, offset));
                            default:
                                // Any other mode multiplies by the max colour, so gradients that
                                // should follow age have to go through the table functions above.
                                return single;
                            }
                        });
}
