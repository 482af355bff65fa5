/*
 * Builds the list of lights that one camera may see. CullLights refreshes moved lights, gathers
 * the active ones and adds the directional lights at once, the main one first. Local lights are
 * then tested against the view planes in parallel ranges, whose results are packed together, and a
 * last step appends them by type, visible before off-screen. Each entry of the set holds its own
 * reference to a data block until Clear, while the job holds separate references until that last
 * step. The output set must outlive the returned fence and stay untouched until it completes.
 */
#include "Runtime/Lighting/LightCulling.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/BlockRange.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr int kMinLightsPerJob = 16;
    constexpr float kCullingInfinity = std::numeric_limits<float>::infinity();

    // Casting shadows multiplies the score by 16, so a shadowed light of luminance 0.1 scores 1.6
    // and beats an unshadowed one of 1.5. The score serves the choice of the main light; entries
    // of the set carry the plain luminance.
    float LightBrightness(const SharedLightData& light)
    {
        float brightness = light.GetLuminance();
        if (light.m_Shadows.m_Type != kShadowNone)
            brightness *= 16.0f;
        return brightness;
    }

    // The mode alone is not enough, because realtime lights can carry mode 2 as well:
    // Light::Transfer gives it to older unbaked ones.
    bool IsMixedMode2(const SharedLightData& light)
    {
        return light.m_BakingOutput.lightmapBakeMode.lightmapBakeType == kLightBakeMixed &&
               light.m_BakingOutput.lightmapBakeMode.mixedLightingMode == 2;
    }

    // Fills what does not depend on the camera. The caller must still set position, range, bounds,
    // fade and the visibility fields.
    void FillCommon(VisibleLight& v, const SharedLightData& light)
    {
        v.shadowIndex = -1;
        v.bakeType = GetLightBakeClass(light);
        v.bakingOutput = light.m_BakingOutput;
        v.cullingMask = light.m_CullingMask;
        v.hasCookie = light.m_HasCookie;
        v.cookieData = light.m_CookieInfo;
        v.renderMode = light.m_RenderMode;
        v.type = light.m_Type;
        v.luminance = light.GetLuminance();
    }

    // The light's five cone points: apex, then the far quad.
    void SpotConePoints(const SharedLightData& light, Vector3f out[5])
    {
        const Matrix4x4f& m = light.m_LightToWorld;
        const Vector3f position = m.GetPosition();
        const Vector3f right(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
        const Vector3f up(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
        // A light shines along its +z axis, unlike a camera, which looks along -z.
        const Vector3f forward(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        const float range = light.m_Range;
        // Dividing by the cotangent multiplies by the tangent of the half angle. A 90 degree spot
        // of range 10 has a cotangent of 1, so the side is 10 and the far quad is 20 wide. The
        // square encloses the round end of the cone.
        const float side = range / light.m_CotanHalfSpotAngle;
        const Vector3f centre = position + forward * range;
        out[0] = position;
        out[1] = centre - right * side - up * side;
        out[2] = centre + right * side - up * side;
        out[3] = centre + right * side + up * side;
        out[4] = centre - right * side + up * side;
    }

    // The camera's local lights, each with a reference taken, its culling sphere and whether
    // it casts full-strength shadows.
    struct GatheredLocalLights
    {
        // These use the same allocation label as the job's arrays, so CullLights can swap them
        // into the job without copying.
        dynamic_array<SharedLightData*> local{kMemTempJobAlloc};
        dynamic_array<Vector4f> spheres{kMemTempJobAlloc};
        dynamic_array<uint8_t> fullStrengthShadows{kMemTempJobAlloc};
    };

    // State shared by the culling steps. Entry i of local, spheres, fade and rectMasks belongs to
    // local light i, and rects holds two entries for it, one per eye. Parallel ranges write only
    // to their own indices, so they need no lock. visible and nearView hold indices of lights and
    // not lights. The job owns one reference for each block in local.
    struct LightCullingJob
    {
        // A copy, so the caller's camera data may go away before the jobs run; out, in contrast,
        // points to the caller's set.
        LightCullingCameraData camera;
        Vector4f depthPlane;
        bool shadowsBeyondNear = false;
        VisibleLightSet* out = nullptr;
        dynamic_array<SharedLightData*> local{kMemTempJobAlloc};
        dynamic_array<Vector4f> spheres{kMemTempJobAlloc};
        dynamic_array<uint8_t> fullStrengthShadows{kMemTempJobAlloc};
        dynamic_array<float> fade{kMemTempJobAlloc};
        dynamic_array<int32_t> visible{kMemTempJobAlloc};
        dynamic_array<int32_t> nearView{kMemTempJobAlloc};
        dynamic_array<Rectf> rects{kMemTempJobAlloc};
        dynamic_array<int32_t> rectMasks{kMemTempJobAlloc};
        BlockRange ranges[kMaxBlockRangeJobs];
        int rangeCount = 0;
        unsigned visibleCounts[kMaxBlockRangeJobs] = {};
        unsigned nearCounts[kMaxBlockRangeJobs] = {};
        size_t visibleCount = 0;
        size_t nearCount = 0;
        LightCullingCallbackRecord callbackLights;
    };

    // Tests one range and writes its hits to the start of its own slice of the lists. A range that
    // starts at 16 and finds lights 18 and 20 visible stores them at visible[16] and visible[17]
    // and reports a count of 2.
    void CullLightRange(void* data, unsigned rangeIndex)
    {
        LightCullingJob& job = *static_cast<LightCullingJob*>(data);
        const BlockRange& range = job.ranges[rangeIndex];
        unsigned visibleCount = 0;
        unsigned nearCount = 0;
        for (unsigned j = range.startIndex; j < range.startIndex + range.rangeSize; ++j)
        {
            // Cleared first because CalculateLightScreenRects only adds bits.
            job.rectMasks[j] = 0;
            const Vector4f& sphere = job.spheres[j];
            const Vector3f centre(sphere.x, sphere.y, sphere.z);
            // The distance to the view is the least amount by which the centre lies outside a
            // plane (0 inside them all): a light past a corner of the view counts as near it.
            float outside = kCullingInfinity;
            for (int p = 0; p < job.camera.planeCount; ++p)
            {
                const float d = job.camera.planes[p].GetDistanceToPoint(centre);
                if (d < 0.0f)
                    outside = std::min(outside, -d);
            }
            // Infinity still standing here means that no plane had the centre on its outer side.
            if (outside == kCullingInfinity)
                outside = 0.0f;
            const float radius = sphere.w;
            // With radius 4, a light 3 outside is visible, one 6 outside is near the view, and one
            // 8 or more outside is dropped. A light of radius 0 passes neither test, so the fade
            // below never divides by zero.
            if (outside < radius)
            {
                job.visible[range.startIndex + visibleCount++] = int32_t(j);
                const SharedLightData& light = *job.local[j];
                if (light.m_Type == kLightSpot || light.m_Type == kLightPoint || light.m_Type == kLightRectangle)
                {
                    // Skips the projection and gives every eye the whole view, so such a light
                    // always has a mask bit set and stays in the visible list.
                    if (job.camera.fullScreenLights)
                    {
                        const int eyes = job.camera.stereo ? 2 : 1;
                        for (int e = 0; e < eyes; ++e)
                        {
                            job.rects[j * 2 + e] = Rectf(0, 0, 1, 1);
                            job.rectMasks[j] |= 1 << e;
                        }
                    }
                    else
                        CalculateLightScreenRects(job.camera, sphere, light, &job.rects[j * 2], job.rectMasks[j]);
                }
            }
            else if (outside < 2.0f * radius)
            {
                job.nearView[range.startIndex + nearCount++] = int32_t(j);
                // Falls from 1 at the edge of the radius towards 0 at twice the radius: radius 4
                // and 6 outside give 1 - 2 / 4 = 0.5.
                job.fade[j] = 1.0f - (outside - radius) / radius;
            }
        }
        job.visibleCounts[rangeIndex] = visibleCount;
        job.nearCounts[rangeIndex] = nearCount;
    }

    // Packs the slices in place. Going through the ranges in ascending order keeps the light
    // order, and the write position never passes the read position, so no unread entry is lost.
    // With ranges starting at 0 and 20 and 3 and 2 hits, entries 20 and 21 move to 3 and 4.
    void CombineLightRanges(void* data)
    {
        LightCullingJob& job = *static_cast<LightCullingJob*>(data);
        size_t visible = 0, nearView = 0;
        for (int r = 0; r < job.rangeCount; ++r)
        {
            const unsigned start = job.ranges[r].startIndex;
            for (unsigned i = 0; i < job.visibleCounts[r]; ++i)
                job.visible[visible++] = job.visible[start + i];
            for (unsigned i = 0; i < job.nearCounts[r]; ++i)
                job.nearView[nearView++] = job.nearView[start + i];
        }
        job.visibleCount = visible;
        job.nearCount = nearView;
    }

    // Appends one local light and works out its depth range, bounds and whether it may cast
    // shadows. The weight becomes the entry's fade.
    void AddLocalLight(LightCullingJob& job, int index, bool onScreen, float weight)
    {
        const SharedLightData& light = *job.local[size_t(index)];
        VisibleLightSet& set = *job.out;
        // Takes the set's own reference, apart from the one the job holds. The entry must not be
        // used after the next Add, which may move the array.
        VisibleLight& v = set.Add(*job.local[size_t(index)]);
        FillCommon(v, light);
        const Vector4f& sphere = job.spheres[size_t(index)];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        const float radius = sphere.w;
        v.onScreen = onScreen;
        v.stereo = job.camera.stereo;
        if (onScreen)
        {
            v.screenRects[0] = job.rects[size_t(index) * 2];
            v.screenRects[1] = job.rects[size_t(index) * 2 + 1];
        }
        v.fade = weight;
        v.sphere = sphere;
        // The light's own position, which can differ from the centre of the sphere when the sphere
        // is overridden.
        v.position = light.GetWorldPosition();
        v.range = light.GetBoundingRange();
        v.offScreen = onScreen ? 0 : 1;
        const Vector4f& plane = job.depthPlane;
        // Distance in front of the camera along its view direction; points behind it come out
        // negative.
        auto depthOf = [&](const Vector3f& p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w; };
        const float depth = depthOf(centre);
        const float nearDistance = job.camera.nearDistance;
        const float farDistance = job.camera.farDistance;
        float nearestDepth;
        if (light.m_Type != kLightSpot)
        {
            v.boundsCentre = centre;
            v.boundsExtents = Vector3f(radius, radius, radius);
            // The 1.27 and the 0.1 percent widen the test, so a light close to the plane already
            // counts as crossing it. At depth 6 with radius 5 and a near distance of 0.3, 6 - 6.35
            // = -0.35 lies below 0.3003, although the sphere itself starts at depth 1.
            v.intersectsNear = nearDistance * 1.001f >= depth - 1.27f * radius;
            v.intersectsFar = farDistance * 0.999f <= depth + 1.27f * radius;
            nearestDepth = depth - radius;
        }
        else
        {
            // A spot is measured by its cone points, which fit it more closely than the sphere
            // around its apex.
            Vector3f points[5];
            SpotConePoints(light, points);
            float minDepth = kCullingInfinity, maxDepth = -kCullingInfinity;
            // The box starts at the apex and grows over the points, so it needs no infinite
            // starting values.
            Vector3f lo = points[0], hi = points[0];
            for (const Vector3f& p : points)
            {
                const float d = depthOf(p);
                minDepth = std::min(minDepth, d);
                maxDepth = std::max(maxDepth, d);
                lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            v.intersectsNear = nearDistance * 1.001f >= minDepth;
            v.intersectsFar = farDistance * 0.999f <= maxDepth;
            // The larger of the two lower limits is used: with cone points from depth 4 and a
            // sphere from depth 2, the light starts at 4.
            nearestDepth = std::max(minDepth, depth - radius);
            // A spot that begins past the far plane keeps its place and count in the list, but
            // loses its on-screen flag and rectangles and therefore cannot become a shadow
            // candidate below.
            if (farDistance < nearestDepth)
            {
                v.onScreen = false;
                v.screenRects[0] = v.screenRects[1] = Rectf(0, 0, 0, 0);
            }
            v.boundsCentre = (lo + hi) * 0.5f;
            v.boundsExtents = (hi - lo) * 0.5f;
        }
        v.shadowCandidate = false;
        // The light must begin nearer than the shadow distance, and that distance must itself
        // reach beyond the near plane.
        if (nearestDepth < job.camera.shadowDistance && job.shadowsBeyondNear)
        {
            v.shadowCandidate = v.onScreen;
            if (v.onScreen && job.camera.hasShadowCullingSphere)
            {
                const Vector4f& s = job.camera.shadowCullingSphere;
                const Vector3f d = centre - Vector3f(s.x, s.y, s.z);
                // Two spheres touch when their centres are no farther apart than both radii
                // together; comparing squares avoids the root. Radii 3 and 50 with centres 52
                // apart give 2704 against 2809, so the light is kept.
                const float reach = radius + s.w;
                bool keep = Dot(d, d) <= reach * reach;
                for (int p = 0; keep && p < job.camera.shadowCullingPlaneCount; ++p)
                {
                    const Plane& plane = job.camera.shadowCullingPlanes[p];
                    const Vector3f& e = v.boundsExtents;
                    // Adds the box's reach along the plane normal to the distance of its centre,
                    // so the light is dropped only when the whole box is behind the plane. With
                    // extents of 2 and a normal along x, a centre at -1.5 is kept (0.5) and one at
                    // -3 is dropped (-1).
                    keep = plane.GetDistanceToPoint(v.boundsCentre) + std::fabs(plane.normal.x) * e.x +
                               std::fabs(plane.normal.y) * e.y + std::fabs(plane.normal.z) * e.z >=
                           0.0f;
                }
                v.shadowCandidate = keep;
            }
        }
    }

    // The callback lights [first, first + count) of the record, in their order.
    void AddCallbackLights(LightCullingJob& job, int64_t first, int64_t count)
    {
        const dynamic_array<VisibleLight>& lights = job.callbackLights.lights.lights;
        // The second condition stops at the end of the record if the counts should reach past it.
        for (int64_t i = first; i < first + count && size_t(i) < lights.size(); ++i)
        {
            const VisibleLight& source = lights[size_t(i)];
            // Entries without a data block are skipped and do not show in the set's counts, which
            // are measured from its size.
            if (source.light == nullptr)
                continue;
            VisibleLight& v = job.out->Add(*source.light);
            // The whole-entry copy overwrites the pointer too, so it is put back to the block on
            // which Add took its reference.
            SharedLightData* reference = v.light;
            v = source;
            v.light = reference;
        }
    }

    // The last step: fills the set from the packed lists, drops the job's references and deletes
    // the job. The order is visible spot, point and area lights, then the off-screen ones in the
    // same type order, so a reader can find each group from the counts alone.
    void BuildVisibleLightSet(void* data)
    {
        LightCullingJob* job = static_cast<LightCullingJob*>(data);
        VisibleLightSet& set = *job->out;
        const int64_t callbackCounts[3] = {job->callbackLights.spotCount, job->callbackLights.pointCount, 0};
        // The record holds its spots first, so its points start at the spot count. There are no
        // callback area lights.
        const int64_t callbackFirst[3] = {0, job->callbackLights.spotCount, 0};
        const int order[3] = {kLightSpot, kLightPoint, kLightRectangle};
        int64_t* visibleCounts[3] = {&set.visibleSpotCount, &set.visiblePointCount, &set.visibleAreaCount};
        int64_t* nearCounts[3] = {&set.offScreenSpotCount, &set.offScreenPointCount, &set.offScreenAreaCount};
        // Visible lights whose hull projected to nothing join the near-view lights.
        for (int t = 0; t < 3; ++t)
        {
            // Each count is the growth of the list, so it covers exactly the entries added for
            // this type.
            const size_t before = set.lights.size();
            for (size_t i = 0; i < job->visibleCount; ++i)
            {
                const int index = job->visible[i];
                const SharedLightData& light = *job->local[size_t(index)];
                if (light.m_Type != order[t])
                    continue;
                // No mask bit means that neither eye got a rectangle. The light moves to the
                // near-view list with a full weight of 1, although its sphere touched the view.
                // That list is read only after this loop has ended for all types, so no moved
                // light is missed.
                if (job->rectMasks[size_t(index)] == 0)
                {
                    // Each light sits in one of the two lists, so the near-view list has room.
                    job->nearView[job->nearCount++] = index;
                    job->fade[size_t(index)] = 1.0f;
                    continue;
                }
                AddLocalLight(*job, index, true, 1.0f);
                if (IsMixedMode2(light))
                    set.localMixedMode2 = true;
            }
            // Added before the count is taken: 3 visible local spots and 2 callback spots give a
            // visibleSpotCount of 5.
            AddCallbackLights(*job, callbackFirst[t], callbackCounts[t]);
            *visibleCounts[t] = int64_t(set.lights.size() - before);
        }
        // A separate pass, so that off-screen lights follow the visible lights of all types.
        for (int t = 0; t < 3; ++t)
        {
            const size_t before = set.lights.size();
            for (size_t i = 0; i < job->nearCount; ++i)
            {
                const int index = job->nearView[i];
                if (job->local[size_t(index)]->m_Type == order[t])
                    AddLocalLight(*job, index, false, job->fade[size_t(index)]);
            }
            *nearCounts[t] = int64_t(set.lights.size() - before);
        }
        // The job's references go only now, after the last read of local; the entries in the set
        // keep their blocks alive from here.
        for (SharedLightData* light : job->local)
            light->Release();
        // The job deletes itself here, so nothing may use it after this step has run.
        KOLVI_DELETE(job, kMemTempJobAlloc);
    }

    // Projects the hull into normalised device coordinates. A hull entirely behind the eye
    // projects to nothing; one that reaches behind it may cover the whole view.
    bool ProjectHull(const Matrix4x4f& viewProjection, const Vector3f* points, int count, Rectf& out)
    {
        // Inverted limits, so the first projected point sets all four.
        float minX = kCullingInfinity, minY = kCullingInfinity, maxX = -kCullingInfinity, maxY = -kCullingInfinity;
        int behind = 0;
        for (int i = 0; i < count; ++i)
        {
            const Vector4f clip = viewProjection.MultiplyVector4(Vector4f(points[i].x, points[i].y, points[i].z, 1.0f));
            // Written as a negated comparison so that a w that is not a number also counts as
            // behind.
            if (!(clip.w > 0.0f))
            {
                ++behind;
                continue;
            }
            const float x = clip.x / clip.w, y = clip.y / clip.w;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        if (behind == count)
            return false;
        // Points behind the eye have no usable projection, and the rest alone would give too small
        // a rectangle, so the whole view is taken.
        if (behind > 0)
        {
            out = Rectf(0, 0, 1, 1);
            return true;
        }
        // Maps -1..1 to 0..1: x from -0.5 to 0.5 gives a start of 0.25 and a width of 0.5. The
        // result is not clipped and can reach outside the view.
        out = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
        return true;
    }
} // namespace

// Gives back the reference that Add took for each entry before the entries are dropped, and
// returns counts and flags to their empty state.
void VisibleLightSet::Clear()
{
    for (VisibleLight& light : lights)
        if (light.light != nullptr)
            light.light->Release();
    lights.clear();
    hasMainLight = false;
    directionalCount = visibleSpotCount = visiblePointCount = visibleAreaCount = 0;
    offScreenSpotCount = offScreenPointCount = offScreenAreaCount = 0;
    directionalShadows = directionalMixedMode2 = localMixedMode2 = false;
}

// The returned entry is valid only until the next Add, since growing the array can move it. The
// reference taken here is released by Clear.
VisibleLight& VisibleLightSet::Add(SharedLightData& data)
{
    data.AddRef();
    lights.push_back(VisibleLight());
    lights.back().light = &data;
    return lights.back();
}

void SetupLightCullingCameraData(LightCullingCameraData& data, const Matrix4x4f& viewProjection,
                                 const Matrix4x4f& cameraToWorld, float nearDistance, float farDistance)
{
    // Gribb-Hartmann extraction; normals point into the frustum.
    const Matrix4x4f& m = viewProjection;
    auto row = [&](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
    const Vector4f r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A point is inside while x, y and z lie between -w and w. Each sum or difference is one of
    // these limits as a plane; r3 + r0, for example, states x >= -w.
    const Vector4f combos[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f n(combos[i].x, combos[i].y, combos[i].z);
        const float length = std::sqrt(Dot(n, n));
        // Unit normals make plane distances world distances, which the culling compares directly
        // with light radii. A normal of length 2 with offset 6 becomes length 1 with offset 3. A
        // zero normal is left alone to avoid the division.
        data.planes[i] = length > 0.0f ? Plane(n / length, combos[i].w / length) : Plane(n, combos[i].w);
    }
    data.planeCount = 6;
    data.cameraToWorld = cameraToWorld;
    data.position = cameraToWorld.GetPosition();
    // Cameras look down their -z axis.
    data.forward = -Vector3f(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    data.nearDistance = nearDistance;
    data.farDistance = farDistance;
    // Both eyes start with the same matrix; a stereo camera needs its own matrices stored after
    // this call.
    data.viewProjection[0] = viewProjection;
    data.viewProjection[1] = viewProjection;
}

// A light must pass every test. The two masks need at least one layer in common, and an intensity
// of 0.0005 is dropped while 0.001 still counts.
bool IsLightActiveForCulling(const SharedLightData& light, uint32_t cullingMask)
{
    if (GetLightBakeClass(light) == 2)
        return false;
    if ((light.m_CullingMask & cullingMask) == 0)
        return false;
    if (light.m_Intensity < 0.001f)
        return false;
    return IsLightEffective(light);
}

// Returns an index into the given array, or -1 when no directional light qualifies. Lights marked
// not important never do.
int FindMainLightIndex(const SharedLightData* const* lights, int count)
{
    int best = -1;
    float bestBrightness = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& light = *lights[i];
        if (light.m_Type != kLightDirectional || light.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        const float brightness = LightBrightness(light);
        // The first candidate is accepted even with a brightness of 0. After that only a strictly
        // brighter light wins, so among equals the earliest in the list stays.
        if (best < 0 || brightness > bestBrightness)
        {
            best = i;
            bestBrightness = brightness;
        }
    }
    return best;
}

// Only adds bits to maskOut, so the caller must clear it first. Bit 0 stands for the first eye and
// bit 1 for the second; a mask of 2 means that only the second eye has a rectangle.
void CalculateLightScreenRects(const LightCullingCameraData& camera, const Vector4f& sphere,
                               const SharedLightData& light, Rectf rectsOut[2], int& maskOut)
{
    Vector3f hull[8];
    int count = 0;
    auto cube = [&](const Vector3f& c, float r)
    {
        // The three low bits of i choose the signs: i = 5 gives +x, -y, +z.
        for (int i = 0; i < 8; ++i)
            hull[i] = Vector3f(c.x + ((i & 1) ? r : -r), c.y + ((i & 2) ? r : -r), c.z + ((i & 4) ? r : -r));
        count = 8;
    };
    // The override comes first and applies to every type, so a spot with one is projected as a
    // cube and not as its cone.
    if (light.m_UseBoundingSphereOverride)
        cube(Vector3f(sphere.x, sphere.y, sphere.z), sphere.w);
    else if (light.m_Type == kLightPoint)
        cube(light.GetWorldPosition(), light.m_Range);
    else if (light.m_Type == kLightRectangle)
        cube(light.GetWorldPosition(), light.m_AreaBoundingRange);
    else if (light.m_Type == kLightSpot)
    {
        SpotConePoints(light, hull);
        count = 5;
    }
    else
        return;
    const int eyes = camera.stereo ? 2 : 1;
    for (int e = 0; e < eyes; ++e)
    {
        Rectf rect(0, 0, 0, 0);
        if (ProjectHull(camera.viewProjection[e], hull, count, rect))
        {
            rectsOut[e] = rect;
            maskOut |= 1 << e;
        }
        else
            rectsOut[e] = Rectf(0, 0, 0, 0);
    }
}

namespace
{
    // The lights the camera may see, in light-list order: directional lights apart, local
    // lights with their bounding spheres into the job (each with a reference).
    void GatherCameraLights(LightManager& manager, const LightCullingCameraData& camera, GatheredLocalLights* gathered,
                            dynamic_array<SharedLightData*>& directional)
    {
        // The list is circular with the head as its end mark, so an empty list ends the loop at
        // once.
        for (const LightListNode* node = manager.GetListHead().next; node != &manager.GetListHead(); node = node->next)
        {
            Light& owner = *node->owner;
            const SharedLightData& data = owner.GetLightData();
            if (!IsLightActiveForCulling(data, camera.cullingMask))
                continue;
            const GameObject* object = owner.GetGameObjectPtr();
            // A light without a game object skips the scene test and is kept.
            if (object != nullptr && (GetSceneCullingMask(*object) & camera.sceneCullingMask) == 0)
                continue;
            switch (data.m_Type)
            {
            case kLightDirectional:
                // No reference is taken: the array is used only within CullLights, and the set
                // takes its own when the light is added.
                directional.push_back(owner.GetSharedLightData());
                break;
            case kLightSpot:
            case kLightPoint:
            {
                Light::EnsureTransformUpToDate(owner);
                // Fetched after the transform refresh, which may have given the light a new block;
                // data can refer to the old one by now.
                SharedLightData* light = owner.GetSharedLightData();
                Vector4f sphere;
                if (light->m_UseBoundingSphereOverride)
                {
                    const Vector4f& o = light->m_BoundingSphereOverride;
                    // The override is stored relative to the light, so its centre is moved into
                    // world space. Its radius is used as stored, without the transform's scale.
                    const Vector3f c = light->m_LightToWorld.MultiplyPoint3(Vector3f(o.x, o.y, o.z));
                    sphere = Vector4f(c.x, c.y, c.z, o.w);
                }
                else
                {
                    const Vector3f c = light->GetWorldPosition();
                    float radius = light->m_Range;
                    // The sphere is centred on the apex and must reach the rim of the cone's far
                    // end: range 10 with a 60 degree cone gives 10 / cos 30, about 11.5.
                    if (light->m_Type == kLightSpot)
                        radius *= light->m_InvCosHalfSpotAngle;
                    sphere = Vector4f(c.x, c.y, c.z, radius);
                }
                light->AddRef();
                gathered->local.push_back(light);
                gathered->spheres.push_back(sphere);
                // One flag per local light, pushed together with the block and sphere so that the
                // three arrays keep the same indices.
                gathered->fullStrengthShadows.push_back(
                    uint8_t(light->m_Shadows.m_Type != kShadowNone && light->m_Shadows.m_Strength >= 1.0f));
                break;
            }
            case kLightRectangle:
            {
                SharedLightData* light = owner.GetSharedLightData();
                const Vector3f c = light->GetWorldPosition();
                light->AddRef();
                gathered->local.push_back(light);
                gathered->spheres.push_back(Vector4f(c.x, c.y, c.z, light->m_AreaBoundingRange));
                gathered->fullStrengthShadows.push_back(0);
                break;
            }
            // Any other type, such as kLightDisc, is reported and left out of the set.
            default:
                ErrorStringObject("Unsupported light type", owner.GetInstanceID());
                break;
            }
        }
    }

    // The main light first, then the other directional lights, all visible everywhere.
    void AddDirectionalLights(const LightCullingCameraData& camera, const dynamic_array<SharedLightData*>& directional,
                              const GatheredLocalLights* gathered, VisibleLightSet& out,
                              dynamic_array<uint8_t>* fullStrengthShadowFlags)
    {
        // Makes room for the directional and local lights together; callback lights can still make
        // the list grow.
        out.lights.reserve(directional.size() + gathered->local.size());
        const int main = FindMainLightIndex(directional.data(), int(directional.size()));
        auto addDirectional = [&](SharedLightData& light)
        {
            VisibleLight& v = out.Add(light);
            FillCommon(v, light);
            v.shadowCandidate = v.onScreen = true;
            v.boundsCentre = Vector3f(0, 0, 0);
            // An infinite box stands for a light that reaches everywhere.
            v.boundsExtents = Vector3f(kCullingInfinity, kCullingInfinity, kCullingInfinity);
            v.screenRects[0] = v.screenRects[1] = Rectf(0, 0, 1, 1);
            v.stereo = camera.stereo;
            v.position = light.GetWorldPosition();
            v.range = light.m_Range;
            v.offScreen = 0;
            v.fade = 1.0f;
        };
        if (main >= 0)
        {
            addDirectional(*directional[size_t(main)]);
            out.hasMainLight = true;
            out.directionalMixedMode2 = IsMixedMode2(*directional[size_t(main)]);
        }
        for (size_t i = 0; i < directional.size(); ++i)
        {
            // Tested before the main light is skipped, so its shadows count too; its mixed mode
            // was already taken above.
            if (directional[i]->m_Shadows.m_Type != kShadowNone)
                out.directionalShadows = true;
            if (int(i) == main)
                continue;
            addDirectional(*directional[i]);
            if (IsMixedMode2(*directional[i]))
                out.directionalMixedMode2 = true;
        }
        out.directionalCount = int64_t(out.lights.size());
        // The flags follow the gathering order of the local lights, not their order in the set.
        // They are copied here because the array is swapped into the job later.
        if (fullStrengthShadowFlags != nullptr)
            fullStrengthShadowFlags->assign(gathered->fullStrengthShadows.begin(), gathered->fullStrengthShadows.end());
    }

    // The distance tests of the local lights as range jobs, then the visible set.
    JobFence ScheduleLocalLightCulling(LightCullingJob* job)
    {
        const size_t localCount = job->local.size();
        // The arrays get their full size before any job starts, since the ranges write by index in
        // parallel and cannot grow them.
        job->fade.resize_initialized(localCount, 0.0f);
        job->visible.resize_initialized(localCount, -1);
        job->nearView.resize_initialized(localCount, -1);
        job->rects.resize_initialized(localCount * 2, Rectf(0, 0, 0, 0));
        job->rectMasks.resize_initialized(localCount, 0);
        JobFence fence;
        // The set builder deletes the job, so this branch must not touch it afterwards.
        if (localCount == 0)
        {
            // Nothing to test: the set is built here, which costs less than the job's
            // scheduling and wake-up (a null fence is complete).
            BuildVisibleLightSet(job);
            return fence;
        }
        job->rangeCount = ConfigureBlockRangesWithMinIndicesPerJob(job->ranges, int(localCount), kMinLightsPerJob);
        JobFence ranges;
        ScheduleJobForEach(ranges, &CullLightRange, job, unsigned(job->rangeCount), &CombineLightRanges);
        // The set is built only after the range work, and from here the job belongs to that step,
        // which frees it.
        ScheduleJobDepends(fence, &BuildVisibleLightSet, job, ranges);
        return fence;
    }
} // namespace

// On return the directional lights and the optional shadow flags are complete. The local lights
// and their counts can be read only once the fence has completed.
JobFence CullLights(const LightCullingCameraData& camera, VisibleLightSet& out,
                    dynamic_array<uint8_t>* fullStrengthShadowFlags, const void* pass)
{
    out.Clear();
    LightManager& manager = GetLightManager();
    // Refreshes moved lights before the list is read; the gathering checks spot and point lights
    // again, but takes directional and rectangle lights as they are.
    manager.HandleTransformChanges();

    GatheredLocalLights gathered;
    dynamic_array<SharedLightData*> directional(kMemTempAlloc);
    GatherCameraLights(manager, camera, &gathered, directional);
    AddDirectionalLights(camera, directional, &gathered, out, fullStrengthShadowFlags);

    // Lights that other systems add (particle lights), spot lights first, then point lights.
    CallbackArrayT<const void*, const void*, void*, int32_t>& callbacks = GlobalCallbacks::Get().lightCulling;
    // With nothing local to test and nobody to add lights, the set is complete: its local
    // counts are the zeros Clear left, as the visible-set step would make them. A null
    // fence is complete.
    if (gathered.local.empty() && callbacks.IsEmpty())
        return JobFence();

    LightCullingJob* job = KOLVI_NEW(LightCullingJob, kMemTempJobAlloc)();
    job->camera = camera;
    job->out = &out;
    // A plane through the camera, facing its view direction. For a camera at z = 5 looking along
    // -z it is (0, 0, -1, 5), so a point at z = -5 has depth 10.
    job->depthPlane =
        Vector4f(camera.forward.x, camera.forward.y, camera.forward.z, -Dot(camera.forward, camera.position));
    // A shadow distance that does not pass the near distance rules out shadow candidates among all
    // local lights of this camera.
    job->shadowsBeyondNear = camera.shadowDistance > camera.nearDistance;
    // The job releases the references the gathering took.
    job->local.swap(gathered.local);
    job->spheres.swap(gathered.spheres);
    job->fullStrengthShadows.swap(gathered.fullStrengthShadows);

    if (!callbacks.IsEmpty())
    {
        LightCullingCallbackRecord& record = job->callbackLights;
        // Both calls fill the same list, so the point count is the growth after the spots: 2
        // entries after the first call and 5 after the second mean 2 spots and 3 points.
        callbacks.Invoke(pass, &job->camera, &record, int32_t(kLightSpot));
        record.spotCount = int64_t(record.lights.lights.size());
        callbacks.Invoke(pass, &job->camera, &record, int32_t(kLightPoint));
        record.pointCount = int64_t(record.lights.lights.size()) - record.spotCount;
    }

    return ScheduleLocalLightCulling(job);
}

Light* FindBrightestDirectionalLight(bool onlyActive, uint64_t sceneMask)
{
    LightManager* manager = GetLightManagerIfExists();
    // Asks only for an existing manager, and a scene mask of 0 can match no scene.
    if (manager == nullptr || sceneMask == 0)
        return nullptr;
    // The two arrays are filled in pairs, so an index into the data also finds its component.
    dynamic_array<Light*> lights(kMemTempAlloc);
    dynamic_array<const SharedLightData*> data(kMemTempAlloc);
    for (const LightListNode* node = manager->GetListHead().next; node != &manager->GetListHead(); node = node->next)
    {
        const SharedLightData& light = node->owner->GetLightData();
        if (light.m_Type != kLightDirectional)
            continue;
        const GameObject* object = node->owner->GetGameObjectPtr();
        if (object != nullptr && (GetSceneCullingMask(*object) & sceneMask) == 0)
            continue;
        // A mask of all ones leaves out only lights whose own culling mask is empty; the other
        // activity tests still apply.
        if (onlyActive && !IsLightActiveForCulling(light, 0xFFFFFFFFu))
            continue;
        lights.push_back(node->owner);
        data.push_back(&light);
    }
    // The choice is the one CullLights makes for its main light: shadows weigh 16 times, and
    // lights marked not important are passed over even when they are the only ones.
    const int index = FindMainLightIndex(data.data(), int(data.size()));
    return index >= 0 ? lights[size_t(index)] : nullptr;
}
