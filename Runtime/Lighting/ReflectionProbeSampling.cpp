/*
 * Chooses up to two probes for one renderer and fills the two samples and blend factor its shading
 * reads. Candidates are weighted by how much of their box overlaps the renderer's bounds, and the
 * best two are kept in order. The blend factor is the first sample's share, so it depends on that
 * order. An override probe bypasses the ranking, and the default samples stand in wherever no
 * probe was kept.
 */
#include "Runtime/Lighting/ReflectionProbeSampling.h"

#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <algorithm>

namespace
{
    ProfilerMarker g_SamplePerObjectProbesMarker(kProfilerCategoryRender, "SamplePerObjectReflectionProbes");

    struct ProbeBlendCandidate
    {
        int64_t index;
        float weight;
        int32_t importance;
    };
    static_assert(sizeof(ProbeBlendCandidate) == 16, "16-byte candidates");

    // Faces that coincide count as inside, so two identical boxes each lie inside the other.
    bool BoxInside(const AABB& inner, const AABB& outer)
    {
        const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
        const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
        for (int i = 0; i < 3; ++i)
            if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
                return false;
        return true;
    }

    float SquaredDistance(const Vector3f& a, const Vector3f& b)
    {
        const Vector3f d = a - b;
        return Dot(d, d);
    }

    void FillSample(ReflectionProbeSample& sample, const ReflectionProbeRecord& probe, const AABB& rendererBounds)
    {
        AABB box = probe.box;
        if (probe.boxProjection)
        {
            // With box projection the box grows to enclose the renderer. On one axis, a probe
            // spanning -1..1 and a renderer spanning 0..3 give -1..3, stored as centre 1 and
            // extent 2.
            const Vector3f lo = box.GetMin(), hi = box.GetMax();
            const Vector3f rlo = rendererBounds.GetMin(), rhi = rendererBounds.GetMax();
            const Vector3f unionMin(std::min(lo.x, rlo.x), std::min(lo.y, rlo.y), std::min(lo.z, rlo.z));
            const Vector3f unionMax(std::max(hi.x, rhi.x), std::max(hi.y, rhi.y), std::max(hi.z, rhi.z));
            box = AABB((unionMin + unionMax) * 0.5f, (unionMax - unionMin) * 0.5f);
        }
        sample.boxCentre = box.GetCenter();
        sample.boxExtents = box.GetExtent();
        std::copy(probe.samplingValues, probe.samplingValues + 8, sample.samplingValues);
        sample.boxProjection = probe.boxProjection ? 1.0f : 0.0f;
    }
} // namespace

float CalculateProbeOverlapWeight(const AABB& rendererBounds, const AABB& probeBox)
{
    const Vector3f aMin = rendererBounds.GetMin(), aMax = rendererBounds.GetMax();
    const Vector3f bMin = probeBox.GetMin(), bMax = probeBox.GetMax();
    float volume = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float lo = std::max(aMin[i], bMin[i]);
        const float hi = std::min(aMax[i], bMax[i]);
        // Boxes that only touch have hi == lo and pass, so their zero volume becomes 1e-5 and the
        // probe still counts as overlapping.
        if (hi < lo)
            return -1.0f;
        volume *= hi - lo;
    }
    return std::max(volume, 1e-5f);
}

float CalculateProbeBlendFactor(int importance0, const AABB& box0, int importance1, const AABB& box1,
                                const AABB& rendererBounds, int usage, float weight0, float weight1)
{
    const Vector3f e = rendererBounds.GetExtent();
    // Uses the same floor as the overlap weight: a flat renderer lying within a probe box gets
    // 1e-5 / 1e-5 = 1 instead of a division by zero.
    const float volume = std::max(8.0f * e.x * e.y * e.z, 1e-5f);
    if (weight1 > 0.0f)
    {
        // The more important probe takes all the renderer volume it covers, and the second gets
        // the rest: overlap 6 of volume 8 gives 0.75.
        if (importance1 < importance0)
            return weight0 / volume;
        if (importance1 == importance0)
        {
            // At equal importance the inner box wins where it overlaps. Identical boxes are
            // settled here, in favour of the first.
            if (BoxInside(box0, box1))
                return weight0 / volume;
            // Here the second probe is the inner one, so the first gets what it leaves: weight1 of
            // 2 in volume 8 gives 0.75.
            if (BoxInside(box1, box0))
                return 1.0f - weight1 / volume;
        }
        // Partly overlapping boxes share in proportion to their weights: 3 and 1 give 0.75.
        return weight0 / (weight0 + weight1);
    }
    // A lone probe fades into the default sample by the part of the renderer outside its box;
    // other usages show the probe at full strength.
    if (usage == kReflectionProbesBlendAndSkybox)
        return std::clamp(weight0 / volume, 0.0f, 1.0f);
    return 1.0f;
}

void SampleReflectionProbes(const ReflectionProbeSamples& defaults, const ReflectionProbeRecord* probes,
                            const ProbeSampleRenderer& renderer, const int32_t* candidates, int count,
                            ReflectionProbeSamples& out)
{
    const ProfilerMarkerScope marker(g_SamplePerObjectProbesMarker);
    if (candidates == nullptr || count <= 0)
    {
        out = defaults;
        return;
    }
    ProbeBlendCandidate entries[2];
    int kept = 0;
    int usage = renderer.usage;
    if (renderer.overrideProbe != -1)
    {
        // The weight is a placeholder: simple usage sets the factor to 1 below without reading it.
        entries[0] = {renderer.overrideProbe, 1.0f, renderer.overrideImportance};
        kept = 1;
        usage = kReflectionProbesSimple;
    }
    else
    {
        // Keep the best two in the sort order: greater importance, then greater weight (when
        // the weights differ by more than 1e-5 in square), then the nearer box centre.
        const Vector3f centre = renderer.bounds.GetCenter();
        auto better = [&](const ProbeBlendCandidate& a, const ProbeBlendCandidate& b)
        {
            if (a.importance != b.importance)
                return a.importance > b.importance;
            const float dw = a.weight - b.weight;
            // Weights 0.003 apart square to 9e-6 and count as equal, leaving distance to decide;
            // 0.004 apart squares to 1.6e-5 and the weight decides.
            if (dw * dw > 1e-5f)
                return a.weight > b.weight;
            return SquaredDistance(probes[a.index].box.GetCenter(), centre) <
                   SquaredDistance(probes[b.index].box.GetCenter(), centre);
        };
        for (int i = 0; i < count; ++i)
        {
            const int32_t index = candidates[i];
            const float weight = CalculateProbeOverlapWeight(renderer.bounds, probes[index].box);
            // Drops the -1 of boxes that do not meet; written as a negation, it drops NaN as well.
            if (!(weight > 0.0f))
                continue;
            ProbeBlendCandidate c{index, weight, probes[index].importance};
            if (kept < 2)
                entries[kept++] = c;
            else if (better(c, entries[1]))
                entries[1] = c;
            // Restores best-first order after each insertion, so entries[1] is always the one a
            // later candidate has to beat.
            if (kept == 2 && better(entries[1], entries[0]))
                std::swap(entries[0], entries[1]);
        }
        if (kept == 0)
        {
            out = defaults;
            return;
        }
    }
    const ReflectionProbeRecord& first = probes[entries[0].index];
    FillSample(out.samples[0], first, renderer.bounds);
    if (kept > 1)
        FillSample(out.samples[1], probes[entries[1].index], renderer.bounds);
    else
        out.samples[1] = defaults.samples[1];
    if (usage == kReflectionProbesSimple)
        out.blendFactor = 1.0f;
    else
    {
        const AABB defaultBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        // For a lone probe, the zero second weight skips the two-probe branch, so the importance
        // of -1 and the empty box are never compared.
        out.blendFactor = kept > 1 ? CalculateProbeBlendFactor(entries[0].importance, first.box, entries[1].importance,
                                                               probes[entries[1].index].box, renderer.bounds, usage,
                                                               entries[0].weight, entries[1].weight)
                                   : CalculateProbeBlendFactor(entries[0].importance, first.box, -1, defaultBox,
                                                               renderer.bounds, usage, entries[0].weight, 0.0f);
    }
}
