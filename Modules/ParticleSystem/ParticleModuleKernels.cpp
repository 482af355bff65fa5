#include "Modules/ParticleSystem/ParticleModuleKernels.h"

#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <bit>
#include <cmath>

void ComputeRangeScaleOffset(const Vector2f& range, float& scale, float& offset)
{
    const float d = range.y - range.x;
    scale = std::fabs(d) <= 1e-9f ? range.x : 1.0f / d;
    offset = -(range.x * scale);
}

namespace
{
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
        ForEachParticleInEights(count, [&](size_t k) { values[k] *= std::max(0.0f, factor[k]); });
    }

    [[gnu::noinline]] void ScaleIntoByNonNegativeFactors(const float* __restrict from, const float* __restrict factor,
                                                         size_t count, float* __restrict out)
    {
        ForEachParticleInEights(count, [&](size_t k) { out[k] = from[k] * std::max(0.0f, factor[k]); });
    }
} // namespace

void ScaleByNonNegativeFactors(const float* from, const float* factor, size_t count, float* out)
{
    if (from == out)
        ScaleInPlaceByNonNegativeFactors(out, factor, count);
    else
        ScaleIntoByNonNegativeFactors(from, factor, count, out);
}

float ParticleLargestSize(const ParticleSystemParticles& p, size_t i)
{
    const bool current = p.usesCurrentSize;
    float s = current ? p.sizeX[i] : p.startSizeX[i];
    if (p.uses3DSize)
        s = std::max({s, current ? p.sizeY[i] : p.startSizeY[i], current ? p.sizeZ[i] : p.startSizeZ[i]});
    return s;
}

float ParticleKernelLength(float x, float y, float z)
{
    const float s = x * x + y * y + z * z;
    if (!(s > 0.0f))
        return 0.0f;
    float e = 1.0f / std::sqrt(s);
    e = e * (3.0f - s * e * e) * 0.5f;
    e = e * (3.0f - s * e * e) * 0.5f;
    return s * e;
}

void ComputeMappedSpeeds(const ParticleSystemParticles& p, size_t first, size_t count, float scale, float offset,
                         float* out)
{
    for (size_t k = 0; k < count; ++k)
    {
        const size_t i = first + k;
        const float speed =
            ParticleKernelLength(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                                 p.velocityZ[i] + p.animatedVelocityZ[i]);
        out[k] = std::min(std::max(speed * scale + offset, 0.0f), 1.0f);
    }
}

namespace
{
    enum class ParticleCurveKernel
    {
        Constant,
        TwoConstants,
        FastCurve,
        FastTwoCurves,
        GeneralCurves
    };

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
            const uint32_t useFirst = uint32_t(int32_t(std::bit_cast<uint32_t>(u)) >> 31) | firstOnly;
            return std::bit_cast<float>((std::bit_cast<uint32_t>(first) & useFirst) |
                                        (std::bit_cast<uint32_t>(second) & ~useFirst));
        }
        float a0, a1, a2, a3, b0, b1, b2, b3, split;
        uint32_t firstOnly;
    };

    bool CurveModeIsRandom(MinMaxCurveMode mode)
    {
        return mode == MinMaxCurveMode::TwoCurves || mode == MinMaxCurveMode::TwoConstants;
    }
} // namespace

void EvaluateParticleCurveWithRandoms(const MinMaxCurve& curve, const float* __restrict input,
                                      const float* __restrict randoms, size_t count, float* __restrict out)
{
    switch (SelectParticleCurveKernel(curve))
    {
    case ParticleCurveKernel::Constant:
    {
        const float v = curve.GetScalar();
        std::fill(out, out + count, v);
        return;
    }
    case ParticleCurveKernel::TwoConstants:
    {
        const float lo = curve.GetMinScalar(), hi = curve.GetScalar();
        ForEachParticleInEights(count, [&](size_t k) { out[k] = lo + randoms[k] * (hi - lo); });
        return;
    }
    case ParticleCurveKernel::FastCurve:
    {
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
                                    const float lo = loPoly(input[k]);
                                    const float hi = hiPoly(input[k]);
                                    out[k] = lo + randoms[k] * (hi - lo);
                                });
        return;
    }
    case ParticleCurveKernel::GeneralCurves:
    {
        const bool two = curve.GetMode() == MinMaxCurveMode::TwoCurves;
        for (size_t k = 0; k < count; ++k)
            out[k] = curve.EvaluateCurves(input[k], two ? randoms[k] : 0.0f);
        return;
    }
    }
}

void EvaluateParticleCurve(const MinMaxCurve& curve, const float* input, const uint32_t* seeds, uint32_t randomOffset,
                           size_t count, float* out, int draw)
{
    float randoms[kParticleModuleChunk];
    for (size_t at = 0; at < count; at += kParticleModuleChunk)
    {
        const size_t n = std::min(kParticleModuleChunk, count - at);
        if (CurveModeIsRandom(curve.GetMode()))
        {
            if (draw == 0)
                for (size_t k = 0; k < n; ++k)
                    randoms[k] = ParticleRandom01(seeds[at + k], randomOffset);
            else
                for (size_t k = 0; k < n; ++k)
                    randoms[k] = ParticleRandomDraw01(seeds[at + k], randomOffset, draw);
        }
        EvaluateParticleCurveWithRandoms(curve, input + at, randoms, n, out + at);
    }
}

namespace
{
    void MatrixColumns(const Matrix4x4f& m, Vector3f columns[3])
    {
        for (int c = 0; c < 3; ++c)
            columns[c] = Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
    }
} // namespace

void ParticleModuleSpace::ModuleMatrix(bool inWorldSpace, Vector3f columns[3]) const
{
    if (worldSimulation && !inWorldSpace)
        MatrixColumns(localToWorld, columns);
    else if (!worldSimulation && inWorldSpace)
    {
        MatrixColumns(worldToLocal, columns);
        columns[0] = columns[0] * scale.x;
        columns[1] = columns[1] * scale.y;
        columns[2] = columns[2] * scale.z;
    }
    else if (worldSimulation)
    {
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

bool ParticleModuleSpace::LimitSpaceMatrices(bool inWorldSpace, Vector3f to[3], Vector3f from[3]) const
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

Vector3f ParticleModuleSpace::FromLocalVector(const Vector3f& v) const
{
    return worldSimulation ? localToWorld.MultiplyVector3(v) : v;
}

namespace
{
    // The first entry whose time exceeds t, from `from`; count when none does.
    uint32_t FirstGradientEntryAfter(const OptimizedGradient& table, uint32_t from, uint32_t count, float t)
    {
        uint32_t k = from;
        while (k < count && !(table.times[k] > t))
            ++k;
        return k;
    }
} // namespace

uint32_t EvaluateOptimizedGradientBlend(const OptimizedGradient& table, float t)
{
    const uint32_t n = std::min<uint32_t>(table.count, OptimizedGradient::kMaxKeys);
    if (n < 2)
        return 0xFFFFFFFFu;
    const uint32_t k = FirstGradientEntryAfter(table, 1, n, t);
    if (k >= n)
        return table.colors[n - 1];
    const float d = std::min(std::max(t - table.times[k - 1], 0.0f), 1.0f);
    const float w = d * table.invLengths[k] * 255.0f;
    return LerpColor32(table.colors[k - 1], table.colors[k], w >= 255.0f ? 255u : w > 0.0f ? uint32_t(w) : 0u);
}

uint32_t EvaluateOptimizedGradientFixed(const OptimizedGradient& table, float t)
{
    const uint32_t n = std::min<uint32_t>(table.count, OptimizedGradient::kMaxKeys);
    if (n == 0)
        return 0xFFFFFFFFu;
    const uint32_t k = FirstGradientEntryAfter(table, 0, n, t);
    return table.colors[k >= n ? n - 1 : k];
}

ParticleGradientTables::ParticleGradientTables(const MinMaxGradient& g) : gradient(g)
{
    gradient.BakeGradients(tables);
}

namespace
{
    typedef uint32_t (*GradientTableLookup)(const OptimizedGradient&, float);

    GradientTableLookup ParticleGradientLookupFor(const Gradient& gradient)
    {
        return gradient.m_Mode != kGradientModeBlend ? &EvaluateOptimizedGradientFixed
                                                     : &EvaluateOptimizedGradientBlend;
    }

    template <GradientTableLookup Lookup>
    void MultiplyOneTable(const OptimizedGradient& table, const float* t, size_t count, uint32_t* colors)
    {
        for (size_t k = 0; k < count; ++k)
            colors[k] = MultiplyColor32_Rounded(colors[k], Lookup(table, t[k]));
    }

    // A gradient table as segments: segment s blends entry s into entry s + 1 from times[s];
    // the last one holds the last entry (no blend).
    struct GradientSegments
    {
        explicit GradientSegments(const OptimizedGradient& table, uint32_t n) : count(n)
        {
            for (uint32_t s = 0; s < n; ++s)
            {
                const bool last = s + 1 >= n;
                from[s] = table.colors[s];
                to[s] = table.colors[last ? s : s + 1];
                start[s] = table.times[s];
                inverse[s] = last ? 0.0f : table.invLengths[s + 1];
            }
        }
        uint32_t count;
        uint32_t from[OptimizedGradient::kMaxKeys], to[OptimizedGradient::kMaxKeys];
        float start[OptimizedGradient::kMaxKeys], inverse[OptimizedGradient::kMaxKeys];
    };

    // All ones where t - time is not negative (t at or past the time), without a float
    // comparison: the sign bit spread over the word.
    inline uint32_t AtOrPastMask(float t, float time)
    {
        return ~uint32_t(int32_t(std::bit_cast<uint32_t>(t - time)) >> 31);
    }

    inline uint32_t SelectBits(uint32_t mask, uint32_t yes, uint32_t no)
    {
        return (yes & mask) | (no & ~mask);
    }

    // The blend lookup of eight particles: each moves on to the segment of every entry (after
    // the first) it has reached, then blends that segment's colours by how far into it it is,
    // in steps of 1/255, and multiplies its colour by the result.
    [[gnu::noinline]] void MultiplyEightByBlendedSegments(const GradientSegments& segments, const float* __restrict t,
                                                          uint32_t* __restrict colors)
    {
        uint32_t from[8], to[8], start[8], inverse[8];
        for (size_t q = 0; q < 8; ++q)
        {
            from[q] = segments.from[0];
            to[q] = segments.to[0];
            start[q] = std::bit_cast<uint32_t>(segments.start[0]);
            inverse[q] = std::bit_cast<uint32_t>(segments.inverse[0]);
        }
        for (uint32_t s = 1; s < segments.count; ++s)
        {
            const float time = segments.start[s];
            const uint32_t sFrom = segments.from[s], sTo = segments.to[s];
            const uint32_t sStart = std::bit_cast<uint32_t>(time),
                           sInverse = std::bit_cast<uint32_t>(segments.inverse[s]);
            for (size_t q = 0; q < 8; ++q)
            {
                const uint32_t m = AtOrPastMask(t[q], time);
                from[q] = SelectBits(m, sFrom, from[q]);
                to[q] = SelectBits(m, sTo, to[q]);
                start[q] = SelectBits(m, sStart, start[q]);
                inverse[q] = SelectBits(m, sInverse, inverse[q]);
            }
        }
        for (size_t q = 0; q < 8; ++q)
        {
            const float d = std::min(std::max(t[q] - std::bit_cast<float>(start[q]), 0.0f), 1.0f);
            const float w = d * std::bit_cast<float>(inverse[q]) * 255.0f;
            const uint32_t weight = uint32_t(int32_t(std::min(255.0f, std::max(0.0f, w))));
            colors[q] = MultiplyColor32_Rounded(colors[q], LerpColor32(from[q], to[q], weight));
        }
    }

    // The blend lookup of a run, eight at a time and the rest one by one.
    template <>
    void MultiplyOneTable<&EvaluateOptimizedGradientBlend>(const OptimizedGradient& table, const float* t, size_t count,
                                                           uint32_t* colors)
    {
        const uint32_t n = std::min<uint32_t>(table.count, OptimizedGradient::kMaxKeys);
        if (n < 2)
        {
            for (size_t k = 0; k < count; ++k)
                colors[k] = MultiplyColor32_Rounded(colors[k], 0xFFFFFFFFu);
            return;
        }
        const GradientSegments segments(table, n);
        size_t k = 0;
        for (; k + 8 <= count; k += 8)
            MultiplyEightByBlendedSegments(segments, t + k, colors + k);
        for (; k < count; ++k)
            colors[k] = MultiplyColor32_Rounded(colors[k], EvaluateOptimizedGradientBlend(table, t[k]));
    }

    template <GradientTableLookup LookupMin, GradientTableLookup LookupMax>
    void MultiplyTwoTables(const OptimizedGradient& max, const OptimizedGradient& min, const float* t,
                           const uint32_t* seeds, uint32_t offset, size_t count, uint32_t* colors)
    {
        for (size_t k = 0; k < count; ++k)
        {
            const uint32_t w = uint32_t(ParticleRandom01(seeds[k], offset) * 255.0f);
            const uint32_t c = LerpColor32(LookupMin(min, t[k]), LookupMax(max, t[k]), w);
            colors[k] = MultiplyColor32_Rounded(colors[k], c);
        }
    }
} // namespace

void MultiplyColorsByGradient(const ParticleGradientTables& tables, const float* t, const uint32_t* seeds,
                              uint32_t randomOffset, size_t count, uint32_t* colors)
{
    const MinMaxGradient& g = tables.gradient;
    const OptimizedGradient& max = tables.tables[0];
    const OptimizedGradient& min = tables.tables[1];
    switch (g.GetMode())
    {
    case MinMaxGradientMode::OneGradient:
        if (ParticleGradientLookupFor(*g.GetMaxGradient()) == &EvaluateOptimizedGradientFixed)
            MultiplyOneTable<&EvaluateOptimizedGradientFixed>(max, t, count, colors);
        else
            MultiplyOneTable<&EvaluateOptimizedGradientBlend>(max, t, count, colors);
        return;
    case MinMaxGradientMode::TwoGradients:
    {
        const bool minFixed = ParticleGradientLookupFor(*g.GetMinGradient()) == &EvaluateOptimizedGradientFixed;
        const bool maxFixed = ParticleGradientLookupFor(*g.GetMaxGradient()) == &EvaluateOptimizedGradientFixed;
        if (minFixed && maxFixed)
            MultiplyTwoTables<&EvaluateOptimizedGradientFixed, &EvaluateOptimizedGradientFixed>(
                max, min, t, seeds, randomOffset, count, colors);
        else if (minFixed)
            MultiplyTwoTables<&EvaluateOptimizedGradientFixed, &EvaluateOptimizedGradientBlend>(
                max, min, t, seeds, randomOffset, count, colors);
        else if (maxFixed)
            MultiplyTwoTables<&EvaluateOptimizedGradientBlend, &EvaluateOptimizedGradientFixed>(
                max, min, t, seeds, randomOffset, count, colors);
        else
            MultiplyTwoTables<&EvaluateOptimizedGradientBlend, &EvaluateOptimizedGradientBlend>(
                max, min, t, seeds, randomOffset, count, colors);
        return;
    }
    case MinMaxGradientMode::Color:
    {
        const uint32_t c = PackColor32(g.maxColor);
        for (size_t k = 0; k < count; ++k)
            colors[k] = MultiplyColor32_Rounded(colors[k], c);
        return;
    }
    case MinMaxGradientMode::TwoColors:
        for (size_t k = 0; k < count; ++k)
        {
            const float r = ParticleRandom01(seeds[k], randomOffset);
            colors[k] = MultiplyColor32_Rounded(colors[k], PackColor32(g.minColor + (g.maxColor - g.minColor) * r));
        }
        return;
    case MinMaxGradientMode::RandomColor:
        for (size_t k = 0; k < count; ++k)
        {
            const float r = ParticleRandom01(seeds[k], randomOffset);
            colors[k] = MultiplyColor32_Rounded(colors[k], PackColor32(g.GetMaxGradient()->Evaluate(r)));
        }
        return;
    }
}
