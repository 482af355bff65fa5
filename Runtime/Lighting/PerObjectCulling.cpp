/*
 * Builds, for each visible renderer, a ranked run of lights and a run of reflection probes. Both
 * halves take the same path: Schedule allocates a job block and splits the renderers into ranges,
 * a worker per range appends to its own list and records offsets relative to that list, then a
 * combine step joins the lists, rebases the offsets and deletes the block. Workers need no locks
 * because each writes its own list and its own renderers' offset slots. The getters read a
 * renderer's run as the span between two neighbouring offsets.
 */
#include "Runtime/Lighting/PerObjectCulling.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/ReflectionProbeSampling.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int kLightWorkPerJob = 500;
    constexpr int kProbeWorkPerJob = 2000;

    // A plane n.x + d >= 0 (inside) as four floats.
    struct HalfSpace
    {
        Vector3f n;
        float d;
    };

    // Tests the corner furthest along the normal: if even that one is negative, the whole box is
    // outside. With n = (1, 0, 0), d = 0 and extent 1, a centre at x = -2 gives -1 (outside) and x
    // = -1 gives 0 (kept). Only the sign matters, so n need not have unit length.
    bool BoxOutside(const HalfSpace& p, const AABB& box)
    {
        const Vector3f& c = box.GetCenter();
        const Vector3f& e = box.GetExtent();
        return Dot(p.n, c) + p.d + std::fabs(p.n.x) * e.x + std::fabs(p.n.y) * e.y + std::fabs(p.n.z) * e.z < 0.0f;
    }

    // Boxes that merely share a face do not overlap, and the negated comparison also turns a NaN
    // bound into no overlap.
    bool BoxesOverlapStrictly(const AABB& a, const AABB& b)
    {
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(a.GetCenter()[i] - b.GetCenter()[i]) < a.GetExtent()[i] + b.GetExtent()[i]))
                return false;
        return true;
    }

    // An axis on which p lies between the two faces adds 0, so a point inside the box gives 0.
    // Callers compare the result with a squared radius.
    float SquaredDistanceToBox(const Vector3f& p, const AABB& box)
    {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float lo = box.GetCenter()[i] - box.GetExtent()[i];
            const float hi = box.GetCenter()[i] + box.GetExtent()[i];
            const float d = p[i] < lo ? lo - p[i] : (p[i] > hi ? p[i] - hi : 0.0f);
            sum += d * d;
        }
        return sum;
    }

    // The spot cone as a frustum in the light's space (looking down +z), carried into the
    // renderer's local space; the light is kept unless the local box lies outside one plane.
    bool SpotTouchesRenderer(const VisibleLight& light, const PerObjectRenderer& renderer)
    {
        const SharedLightData& data = *light.light;
        const float range = light.range;
        const float nearPlane = std::max(range * 0.00001f, 0.0001f);
        const float farPlane = std::max(range, nearPlane + 0.0001f);
        // Slope of the side planes. With k = 1 (a 45 degree half angle) the planes k*x + z >= 0
        // and -k*x + z >= 0 limit x to -2..2 at z = 2. The four sides form a square pyramid around
        // the round cone, so a box that the cone itself misses can still be kept.
        const float k = data.m_CotanHalfSpotAngle;
        const Vector4f planes[6] = {
            Vector4f(0, 0, 1, -nearPlane), Vector4f(0, 0, -1, farPlane), Vector4f(k, 0, 1, 0),
            Vector4f(-k, 0, 1, 0),         Vector4f(0, k, 1, 0),         Vector4f(0, -k, 1, 0),
        };
        const Matrix4x4f toLight = data.m_WorldToLight * renderer.localToWorld;
        for (const Vector4f& p : planes)
        {
            // Row vector p times the matrix: the plane in the renderer's local space.
            HalfSpace local;
            // Since p . (M * x) equals (p * M) . x, the forward matrix is enough and a renderer
            // with a zero scale needs no special case.
            local.n = Vector3f(
                p.x * toLight.Get(0, 0) + p.y * toLight.Get(1, 0) + p.z * toLight.Get(2, 0) + p.w * toLight.Get(3, 0),
                p.x * toLight.Get(0, 1) + p.y * toLight.Get(1, 1) + p.z * toLight.Get(2, 1) + p.w * toLight.Get(3, 1),
                p.x * toLight.Get(0, 2) + p.y * toLight.Get(1, 2) + p.z * toLight.Get(2, 2) + p.w * toLight.Get(3, 2));
            local.d =
                p.x * toLight.Get(0, 3) + p.y * toLight.Get(1, 3) + p.z * toLight.Get(2, 3) + p.w * toLight.Get(3, 3);
            if (BoxOutside(local, renderer.localBounds))
                return false;
        }
        return true;
    }

    // The light's sphere against the renderer's local box; the radius is taken at the
    // smallest axis scale so that the test never loses a light.
    bool SphereTouchesRenderer(const VisibleLight& light, const PerObjectRenderer& renderer)
    {
        const Vector3f centre(light.sphere.x, light.sphere.y, light.sphere.z);
        const float radius = light.sphere.w;
        if (SquaredDistanceToBox(centre, renderer.worldBounds) > radius * radius)
            return false;
        Matrix4x4f worldToLocal;
        // Without an inverse there is no local space to test in, so the world box result stands
        // and the light is kept.
        if (!Matrix4x4f::Invert_Full(renderer.localToWorld, worldToLocal))
            return true;
        const Vector3f scale = renderer.localToWorld.GetLossyScale();
        const float minScale = std::min({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        // The negation also catches a NaN scale; past this point the division is by a positive
        // number.
        if (!(minScale > 0.0f))
            return true;
        const float localRadius = radius / minScale;
        return SquaredDistanceToBox(worldToLocal.MultiplyPoint3(centre), renderer.localBounds) <=
               localRadius * localRadius;
    }

    // Working data of one Schedule call, shared by its range jobs and deleted by CombineLights. It
    // points at the caller's renderers, lights and output, and owns the lists, offsets and flags.
    struct LightCullingRanges
    {
        int path = 0;
        const PerObjectRenderer* renderers = nullptr;
        size_t rendererCount = 0;
        const VisibleLight* lights = nullptr;
        // Group g holds the lights from groupStart[g] up to groupStart[g + 1]. The seven groups
        // are directional, then visible spot, point and area, then off-screen spot, point and
        // area.
        size_t groupStart[8] = {};
        PerObjectCullingOutput* output = nullptr;
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount = 0;
        dynamic_array<LightScore> lists[kMaxBlockRangeJobs];
        dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
        dynamic_array<uint8_t> needsLights{kMemTempJobAlloc};
    };

    void AddLight(const VisibleLight& light, int32_t index, const Vector3f& centre, dynamic_array<LightScore>& list)
    {
        list.push_back(LightScore{index, PerObjectLightScore(light, centre)});
    }

    // Appends the lights of each renderer in one range to that range's list. A renderer that takes
    // no lights still gets an offset, because the run before it ends there.
    void CullLightsForRange(void* data, unsigned rangeIndex)
    {
        LightCullingRanges& job = *static_cast<LightCullingRanges*>(data);
        const BlockRange& range = job.ranges[rangeIndex];
        dynamic_array<LightScore>& list = job.lists[rangeIndex];
        for (unsigned r = range.startIndex; r < range.startIndex + range.rangeSize; ++r)
        {
            uint32_t offset = uint32_t(list.size());
            // An index and not an iterator, since push_back may move the list's storage.
            const size_t first = list.size();
            if (job.needsLights[r])
            {
                const PerObjectRenderer& renderer = job.renderers[r];
                const uint32_t layerBit = 1u << (renderer.layer & 31);
                const bool notLightmapped = renderer.lightmapIndex >= 0xFFFE;
                const Vector3f centre = renderer.worldBounds.GetCenter();
                bool offScreen = false;
                for (int group = 0; group < 7; ++group)
                    for (size_t i = job.groupStart[group]; i < job.groupStart[group + 1]; ++i)
                    {
                        const VisibleLight& light = job.lights[i];
                        // A renderer with a baked lightmap (index below 0xFFFE) takes only lights
                        // of bakeType 0, the others take any. The light's culling mask must also
                        // include the renderer's layer.
                        if (!(notLightmapped || light.bakeType == 0) || (light.cullingMask & layerBit) == 0)
                            continue;
                        bool touches = true;
                        // Spots pass the cheaper box test before the frustum test. Group 0 enters
                        // neither branch, as a directional light has no reach to check.
                        if (group == 1 || group == 4)
                            touches = BoxesOverlapStrictly(AABB(light.boundsCentre, light.boundsExtents),
                                                           renderer.worldBounds) &&
                                      SpotTouchesRenderer(light, renderer);
                        else if (group != 0)
                            touches = SphereTouchesRenderer(light, renderer);
                        if (!touches)
                            continue;
                        AddLight(light, int32_t(i), centre, list);
                        if (group >= 4)
                            offScreen = true;
                    }
                // Sorts this renderer's own entries and leaves those of earlier renderers in
                // place. Equal scores come out in no fixed order.
                std::sort(list.begin() + first, list.end(),
                          [](const LightScore& a, const LightScore& b) { return a.score > b.score; });
                if (offScreen)
                    offset |= PerObjectCullingOutput::kOffScreenBit;
            }
            job.offsets[r] = offset;
        }
    }

    // Joins the lists in range order and moves each offset by the number of entries already
    // written: if range 0 produced 5 entries, an offset of 2 in range 1 becomes 7. This relies on
    // the ranges being consecutive and covering all renderers, since a run ends at the next
    // renderer's offset and the offsets array starts uninitialised.
    void CombineLights(void* data)
    {
        LightCullingRanges* job = static_cast<LightCullingRanges*>(data);
        PerObjectCullingOutput& out = *job->output;
        size_t total = 0;
        for (int r = 0; r < job->rangeCount; ++r)
            total += job->lists[r].size();
        out.lightEntries.clear();
        out.lightEntries.reserve(total);
        out.lightOffsets.resize_uninitialized(job->rendererCount + 1);
        for (int r = 0; r < job->rangeCount; ++r)
        {
            const BlockRange& range = job->ranges[r];
            const uint32_t base = uint32_t(out.lightEntries.size());
            for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            {
                const uint32_t o = job->offsets[i];
                // The flag is taken off before the base is added and put back afterwards, so the
                // sum works on the plain offset.
                out.lightOffsets[i] = int32_t(((o & ~PerObjectCullingOutput::kOffScreenBit) + base) |
                                              (o & PerObjectCullingOutput::kOffScreenBit));
            }
            out.lightEntries.insert(out.lightEntries.end(), job->lists[r].begin(), job->lists[r].end());
        }
        out.lightOffsets[job->rendererCount] = int32_t(total);
        KOLVI_DELETE(job, kMemTempJobAlloc);
    }

    struct ProbeCullingRanges
    {
        const PerObjectRenderer* renderers = nullptr;
        size_t rendererCount = 0;
        const ActiveReflectionProbe* probes = nullptr;
        size_t probeCount = 0;
        PerObjectCullingOutput* output = nullptr;
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount = 0;
        dynamic_array<int32_t> lists[kMaxBlockRangeJobs];
        dynamic_array<int32_t> offsets{kMemTempJobAlloc};
    };

    void CullProbesForRange(void* data, unsigned rangeIndex)
    {
        ProbeCullingRanges& job = *static_cast<ProbeCullingRanges*>(data);
        const BlockRange& range = job.ranges[rangeIndex];
        dynamic_array<int32_t>& list = job.lists[rangeIndex];
        for (unsigned r = range.startIndex; r < range.startIndex + range.rangeSize; ++r)
        {
            // Written before any continue, so a renderer that uses no probes still has a valid,
            // empty run.
            job.offsets[r] = int32_t(list.size());
            const PerObjectRenderer& renderer = job.renderers[r];
            if (renderer.reflectionProbeUsage == 0)
                continue;
            // A key of -1 means no override. A matching key gives that one probe, the first if
            // there are duplicates, without an overlap test; a key that matches nothing falls
            // through to the test below.
            if (renderer.probeOverrideKey != -1)
            {
                bool found = false;
                for (size_t p = 0; p < job.probeCount && !found; ++p)
                    if (job.probes[p].key == renderer.probeOverrideKey)
                    {
                        list.push_back(int32_t(p));
                        found = true;
                    }
                if (found)
                    continue;
            }
            for (size_t p = 0; p < job.probeCount; ++p)
                if (CalculateProbeOverlapWeight(renderer.probeBounds, job.probes[p].bounds) > 0.0f)
                    list.push_back(int32_t(p));
        }
    }

    void CombineProbes(void* data)
    {
        ProbeCullingRanges* job = static_cast<ProbeCullingRanges*>(data);
        PerObjectCullingOutput& out = *job->output;
        size_t total = 0;
        for (int r = 0; r < job->rangeCount; ++r)
            total += job->lists[r].size();
        out.probeIndices.clear();
        out.probeIndices.reserve(total);
        out.probeOffsets.resize_uninitialized(job->rendererCount + 1);
        for (int r = 0; r < job->rangeCount; ++r)
        {
            const BlockRange& range = job->ranges[r];
            const int32_t base = int32_t(out.probeIndices.size());
            for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
                out.probeOffsets[i] = job->offsets[i] + base;
            out.probeIndices.insert(out.probeIndices.end(), job->lists[r].begin(), job->lists[r].end());
        }
        out.probeOffsets[job->rendererCount] = int32_t(total);
        KOLVI_DELETE(job, kMemTempJobAlloc);
    }

    // Turns a work target into a minimum range size. 1000 renderers with 10 lights make 10000
    // pairs; at 500 per job that asks for 20 jobs, hence at least 50 renderers per range. 30
    // renderers with 2 lights need one job, so the minimum is all 30.
    int SplitRanges(BlockRange* ranges, size_t renderers, size_t others, int workPerJob)
    {
        const size_t work = renderers * others;
        const size_t jobsWanted = std::max<size_t>(1, (work + size_t(workPerJob) - 1) / size_t(workPerJob));
        const int minPerJob = int(std::max<size_t>(1, renderers / jobsWanted));
        return ConfigureBlockRangesWithMinIndicesPerJob(ranges, int(renderers), minPerJob);
    }
} // namespace

const LightScore* PerObjectCullingOutput::GetLights(size_t renderer, size_t& count) const
{
    count = 0;
    // Also covers an output that was not filled: with no offsets, any renderer gives null and 0.
    if (renderer + 1 >= lightOffsets.size())
        return nullptr;
    // Both ends are masked, as the next renderer's offset may carry the flag too. A renderer
    // without lights gets a count of 0 and a pointer that must not be read.
    const uint32_t begin = uint32_t(lightOffsets[renderer]) & ~kOffScreenBit;
    const uint32_t end = uint32_t(lightOffsets[renderer + 1]) & ~kOffScreenBit;
    count = end > begin ? end - begin : 0;
    return lightEntries.data() + begin;
}

const int32_t* PerObjectCullingOutput::GetProbes(size_t renderer, size_t& count) const
{
    count = 0;
    if (renderer + 1 >= probeOffsets.size())
        return nullptr;
    const int32_t begin = probeOffsets[renderer];
    const int32_t end = probeOffsets[renderer + 1];
    count = end > begin ? size_t(end - begin) : 0;
    return probeIndices.data() + begin;
}

// The render mode bias is added after attenuation, so distance does not weaken it and an important
// but remote light can still rank first.
float PerObjectLightScore(const VisibleLight& light, const Vector3f& centre)
{
    const float bias = LightRenderModeBias(light.renderMode);
    if (light.type == kLightDirectional)
    {
        float weight = light.luminance;
        if (light.light != nullptr && light.light->m_Shadows.m_Type != kShadowNone)
            weight *= 16.0f;
        return weight + bias;
    }
    const Vector3f d = light.position - centre;
    // The helper takes four lights at a time, with squared distances and squared ranges. Lane 0 is
    // the real light; the other results are ignored.
    const float distances[4] = {Dot(d, d), 0, 0, 0};
    const float ranges[4] = {light.range * light.range, 1, 1, 1};
    float attenuation[4];
    LightAttenuationVector4(distances, ranges, attenuation);
    return light.luminance * attenuation[0] + bias;
}

void PerObjectLightCulling::Schedule(int renderingPath, const PerObjectRenderer* renderers, size_t rendererCount,
                                     const VisibleLightSet& lights, int maxRenderTargets,
                                     PerObjectCullingOutput& output)
{
    // Leaves the output and its fence untouched, so earlier contents stay in place.
    if (rendererCount == 0 || lights.lights.empty())
        return;
    LightCullingRanges* job = KOLVI_NEW(LightCullingRanges, kMemTempJobAlloc)();
    job->path = renderingPath;
    job->renderers = renderers;
    job->rendererCount = rendererCount;
    job->lights = lights.lights.data();
    job->output = &output;
    const int64_t counts[7] = {lights.directionalCount,  lights.visibleSpotCount,   lights.visiblePointCount,
                               lights.visibleAreaCount,  lights.offScreenSpotCount, lights.offScreenPointCount,
                               lights.offScreenAreaCount};
    // Running sums, with negative counts taken as 0 and the sum capped at the light count. Counts
    // 1, 0, 4, 0, 0, 1, 0 with 6 lights give starts 0, 1, 1, 5, 5, 5, 6, 6.
    for (int g = 0; g < 7; ++g)
        job->groupStart[g + 1] =
            std::min(job->groupStart[g] + size_t(std::max<int64_t>(counts[g], 0)), lights.lights.size());
    for (dynamic_array<LightScore>& list : job->lists)
        list.set_memory_label(kMemTempJobAlloc);
    job->offsets.resize_uninitialized(rendererCount);
    job->needsLights.resize_uninitialized(rendererCount);
    for (size_t i = 0; i < rendererCount; ++i)
    {
        const PerObjectRenderer& r = renderers[i];
        bool needs = true;
        if (renderingPath == kPerObjectPathDeferredLighting || renderingPath == kPerObjectPathDeferredShading)
        {
            const uint8_t forwardBit = renderingPath == kPerObjectPathDeferredLighting ? 1 : 2;
            // With at most 4 render targets, any index but 0xFFFF is enough, 0xFFFE included. With
            // more, a lightmap counts only if it is baked (below 0xFFFE) and the set has a main
            // light.
            needs = (maxRenderTargets <= 4 && r.lightmapIndex != 0xFFFF) ||
                    (lights.hasMainLight && r.lightmapIndex < 0xFFFE) || (r.flags & (7u << 15)) != 0 ||
                    (r.forwardInDeferred & forwardBit) != 0;
        }
        job->needsLights[i] = needs ? 1 : 0;
    }
    job->rangeCount = SplitRanges(job->ranges, rendererCount, lights.lights.size(), kLightWorkPerJob);
    for (int r = 0; r < job->rangeCount; ++r)
        job->lists[r].reserve(job->ranges[r].rangeSize * 5);
    // Hands the block over: CombineLights deletes it, so nothing here may touch job after this
    // call.
    ScheduleJobForEach(output.fence, &CullLightsForRange, job, unsigned(job->rangeCount), &CombineLights);
}

void PerObjectReflectionProbeCulling::Schedule(const PerObjectRenderer* renderers, size_t rendererCount,
                                               const ActiveReflectionProbe* probes, size_t probeCount,
                                               PerObjectCullingOutput& output)
{
    if (rendererCount == 0 || probeCount == 0)
        return;
    ProbeCullingRanges* job = KOLVI_NEW(ProbeCullingRanges, kMemTempJobAlloc)();
    job->renderers = renderers;
    job->rendererCount = rendererCount;
    job->probes = probes;
    job->probeCount = probeCount;
    job->output = &output;
    for (dynamic_array<int32_t>& list : job->lists)
        list.set_memory_label(kMemTempJobAlloc);
    job->offsets.resize_uninitialized(rendererCount);
    job->rangeCount = SplitRanges(job->ranges, rendererCount, probeCount, kProbeWorkPerJob);
    for (int r = 0; r < job->rangeCount; ++r)
        job->lists[r].reserve(job->ranges[r].rangeSize * 2);
    ScheduleJobForEach(output.fence, &CullProbesForRange, job, unsigned(job->rangeCount), &CombineProbes);
}
