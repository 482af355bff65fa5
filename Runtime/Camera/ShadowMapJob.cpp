/*
 * Builds and draws the shadow map of one light as seen by one camera. StartShadowMapJob captures
 * the camera's culling data, culls the casters and calls PrepareShadowMap, which fills a
 * reference-counted header with the light's settings, the split table, the caster entries and the
 * matrices. RenderShadowMap then reads that header, draws the cascades, cube faces or spot view
 * into a temporary render texture and puts the device's matrices and viewport back. The two halves
 * meet in the split mask of a caster range: the split calculation writes it, and the render jobs
 * skip casters whose bit is clear. Sizes, fades and shader constants are derived from the same
 * data.
 */
#include "Runtime/Camera/ShadowMapJob.h"

#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Lighting/LightPassHelpers.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Camera/ScopedMonoStereoRendering.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/VisibleLight.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Billboard/BillboardCameraParams.h"
#include "Runtime/Graphics/BatchRenderer.h"
#include "Runtime/Lighting/PerDrawConstants.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/qsort_internal.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/ImageBlit.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Null when there are no quality settings, so callers have to test the result and choose their
    // own fallback. The pointer aims at the settings' current level and is not owned by the
    // caller.
    const QualitySetting* CurrentQuality()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr ? &quality->GetCurrent() : nullptr;
    }

    // Without graphics settings the answer is false, which makes FillShadowMapSplitTable fall back
    // to a single split.
    bool TierUsesCascades()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
    }

    // Chooses between depth precision 2 and 1 in PrepareShadowMap; missing graphics settings give
    // the lower one.
    bool TierPrefers32BitShadowMaps()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).prefer32BitShadowMaps;
    }

    // Copies the highest set bit of v - 1 into all lower bits and adds one. 1000 becomes 999, then
    // 1023, then 1024, while 1024 stays 1024 because of the subtraction. Zero wraps to all ones
    // and comes back as 0, so a caller needs its own minimum, as GetShadowMapSize has.
    int NextPowerOfTwo(int v)
    {
        uint32_t x = uint32_t(v) - 1u;
        x |= x >> 1;
        x |= x >> 2;
        x |= x >> 4;
        x |= x >> 8;
        x |= x >> 16;
        return int(x + 1u);
    }

    // Maps clip space to texture space: x, y and z scaled by 0.5 and offset by 0.5.
    Matrix4x4f TextureBiasMatrix()
    {
        // A clip coordinate of -1 lands on 0 and one of 1 on 1; the offsets sit in column 3, so
        // they scale with w and survive the later perspective divide.
        Matrix4x4f bias;
        bias.SetIdentity();
        bias.Get(0, 0) = 0.5f;
        bias.Get(1, 1) = 0.5f;
        bias.Get(2, 2) = 0.5f;
        bias.Get(0, 3) = 0.5f;
        bias.Get(1, 3) = 0.5f;
        bias.Get(2, 3) = 0.5f;
        return bias;
    }

    // Negates the depth row, so after the texture bias the near plane reads 1 and the far plane 0
    // instead of the other way round. It goes into the matrices used for shadow lookups and caster
    // tests; the projections handed to SetCamera stay unflipped.
    Matrix4x4f FlipDepthIfReversed(Matrix4x4f projection, bool reversed)
    {
        if (reversed)
            for (int c = 0; c < 4; ++c)
                projection.Get(2, c) = -projection.Get(2, c);
        return projection;
    }

    // Leaves a split with valid though meaningless matrices. Rendering and the tile matrix step
    // check the enabled flag and pass over it, so its tile keeps the cleared depth.
    void DisableSplit(ShadowCascadeInfo& split)
    {
        split.enabled = false;
        split.lightMatrix.SetIdentity();
        split.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    }

    // Local lights near their casters: a near plane of 1 % of the reach, at most 0.1, and
    // never below the light's own shadow near plane.
    float LocalShadowNear(float reach, float nearPlane)
    {
        // A reach of 5 gives 0.05 and a reach of 50 is held at 0.1; with a shadow near plane of
        // 0.2 both give 0.2. CalculatePointFaces and SetShadowMapLightConstants have to call this
        // with the same arguments, or the depth constants would not match the projection the faces
        // were drawn with.
        return std::max(std::min(0.01f * reach, 0.1f), nearPlane);
    }

    // The camera frustum corner for normalized clip coordinates, through inverse.
    Vector3f ClipCorner(const Matrix4x4f& inverse, float x, float y, float z)
    {
        // The space of the result is whatever the matrix inverts to: camera space for an inverted
        // projection, world space for an inverted view-projection. A z of -1 is the near plane and
        // 1 the far plane.
        Vector3f out;
        inverse.PerspectiveMultiplyPoint3(Vector3f(x, y, z), out);
        return out;
    }

    // Cube faces: (forward, up) per face in the order +X, -X, +Y, -Y, +Z, -Z.
    const Vector3f kFaceForward[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                      Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    // These ups decide the orientation of the texels. For +X, Cross((1, 0, 0), (0, -1, 0)) is (0,
    // 0, -1), which is the direction the s axis runs on that cube face; changing an up vector
    // would turn or mirror the face against its lookups.
    const Vector3f kFaceUp[6] = {Vector3f(0, -1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1),
                                 Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(0, -1, 0)};

    // The four side planes of a split's light-space volume: a caster outside them casts
    // nothing into the split whatever its depth (casters before the near plane are flattened
    // onto it).
    void SplitSidePlanes(const Matrix4x4f& viewProjection, Plane out[4])
    {
        // Relies on the plane order of ExtractProjectionPlanes: the sides come first and near and
        // far after them, so copying four planes drops the depth limits.
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        for (int i = 0; i < 4; ++i)
            out[i] = planes[i];
    }

    // The distance along the light from c to where it leaves the camera's volume, widened so
    // that a caster of radius r stays inside the capsule it sweeps.
    float CasterSweepLength(const Vector3f& c, float r, const Vector3f& forward, const Plane cameraPlanes[6])
    {
        // Negative means that no crossing has been found yet, since accepted crossings have t
        // above 0.
        float b = -1.0f;
        int hit = -1;
        for (int i = 0; i < 6; ++i)
        {
            const float along = Dot(cameraPlanes[i].normal, forward);
            // The light runs parallel to this plane and does not cross it; going on would divide
            // by zero.
            if (along == 0.0f)
                continue;
            // Solves normal · (c + t * forward) + distance = 0 for t. Crossings behind the caster
            // are ignored and the nearest one ahead wins.
            const float t = -(Dot(cameraPlanes[i].normal, c) + cameraPlanes[i].distance) / along;
            if (t > 0.0f && (b < 0.0f || t < b))
            {
                b = t;
                hit = i;
            }
        }
        // Nothing is crossed ahead of the caster, so the sweep shrinks to the caster's own sphere.
        if (hit < 0)
            return 0.0f;
        // q is the cosine between the light and the plane's normal, so the extra length is r times
        // the tangent of that angle. At 45 degrees, with the plane 5 away, b is 7.07, q is 0.707
        // and the sweep grows by about r; head on it grows by almost nothing. The small constants
        // keep a grazing or head-on light from dividing by zero.
        const float q = std::fabs(Dot(cameraPlanes[hit].normal, c) + cameraPlanes[hit].distance) / (b + 1e-4f);
        const float sine = std::sqrt(std::max(0.0f, 1.0f - q * q));
        return b + r / (q / std::max(sine, 1e-6f) + 1e-4f);
    }

    // The planes a caster must not lie outside to shade cascade k's slice of the view: the
    // camera's near and far planes moved to the slice's (the first slice keeps no near plane,
    // the last no far one), never its sides, and the planes through the slice's edges and the
    // light.
    int CascadeCasterPlanes(const ShadowMapJobHeader& h, int k, int count, Plane out[10])
    {
        const ShadowCullData& cull = h.cullData;
        const ShadowCascadeInfo& info = h.splits[k];
        Plane planes[6];
        ExtractProjectionPlanes(cull.viewProjection, planes);
        // Shifting a plane by s along the camera's forward changes its distance by -s times normal
        // · forward. A near plane whose normal is the forward axis, moved from depth 0.3 to 10,
        // therefore loses 9.7.
        const auto moveTo = [&](Plane& plane, float from, float to)
        { plane.distance -= (to - from) * Dot(plane.normal, cull.cameraForward); };
        moveTo(planes[kPlaneFrustumNear], cull.projectionNear, info.splitNear);
        moveTo(planes[kPlaneFrustumFar], cull.projectionFar, info.splitFar);
        ShadowCasterPlaneFrustum frustum;
        frustum.planes = planes;
        frustum.inverseCulling = cull.invViewProjection;
        frustum.nearDepth = cull.projectionNear;
        frustum.farDepth = cull.projectionFar;
        // The corner code multiplies these factors by the camera's own depths again: a slice
        // starting at 10 with a near plane of 0.3 gives 33.3, and 0.3 * 33.3 is 10. A zero depth
        // has no usable ratio and keeps its corners with a factor of 1.
        frustum.nearFactor = cull.projectionNear > 0.0f ? info.splitNear / cull.projectionNear : 1.0f;
        frustum.farFactor = cull.projectionFar > 0.0f ? info.splitFar / cull.projectionFar : 1.0f;
        // Bits 0 to 3 are the sides. A skipped plane is merely left out of the output; which way
        // it faces still decides where the silhouette planes through the slice's edges go.
        uint32_t skip = 0xFu;
        if (k == 0)
            skip |= 1u << kPlaneFrustumNear;
        if (k == count - 1)
            skip |= 1u << kPlaneFrustumFar;
        return CalculateShadowCasterCullingPlanes(frustum, true, NormalizeSafe(h.lightForward, Vector3f(0, 0, 1)), skip,
                                                  out);
    }

    // Bit k of each caster's split mask: the caster reaches cascade k. Stable fit tests the
    // capsule the caster sweeps along the light against each cascade's sphere (a caster
    // wholly inside one sphere reaches no later cascade); close fit starts from every
    // cascade. With more cascades, a caster outside a cascade's caster planes, or outside its
    // map's light-space sides, is dropped from it (both hold for every caster that shades the
    // cascade; the sides are the tighter test under a light along the slices).
    void CullDirectionalCascades(ShadowMapJobHeader& h)
    {
        // The local plane arrays hold four cascades, so a larger count must not get past this
        // line.
        const int count = std::min(4, h.cascadeCount);
        // Three cascades give binary 111, one bit for each cascade in use.
        const uint8_t all = uint8_t((1u << count) - 1u);
        const Vector3f forward = NormalizeSafe(h.lightForward, Vector3f(0, 0, 1));
        const bool stable = h.shadowProjection == kShadowProjectionStableFit;
        Plane cameraPlanes[6];
        ExtractProjectionPlanes(h.cullData.viewProjection, cameraPlanes);
        Plane cascadePlanes[4][10];
        int cascadePlaneCounts[4] = {};
        Plane sides[4][4];
        // A lone cascade is not narrowed by planes here, as there is no neighbour to spare the
        // draw; its plane arrays stay unset and must not be read.
        if (count > 1)
            for (int k = 0; k < count; ++k)
            {
                cascadePlaneCounts[k] = CascadeCasterPlanes(h, k, count, cascadePlanes[k]);
                SplitSidePlanes(h.splits[k].viewProjection, sides[k]);
            }
        for (ShadowCasterRange& range : h.casterRanges)
        {
            const AABB& box = h.casterNodes.GetNode(range.nodeIndex).worldAABB;
            uint8_t mask = all;
            if (stable)
            {
                mask = 0;
                const Vector3f& c = box.GetCenter();
                const float r = Magnitude(box.GetExtent());
                // Centre of the caster's sphere at the far end of its sweep, used below to decide
                // whether later cascades can be left out.
                const Vector3f end = c + forward * CasterSweepLength(c, r, forward, cameraPlanes);
                for (int k = 0; k < count; ++k)
                {
                    const ShadowCascadeInfo& info = h.splits[k];
                    if (!info.enabled)
                        continue;
                    // Splits the offset from the cascade's sphere into z along the light and a
                    // squared distance across it. With a caster radius of 1 and a sphere radius of
                    // 9, reach is 100; a caster 6 across has 36, so it counts until it is 8 past
                    // the centre down the light. Upstream there is no limit, since its shadow
                    // travels towards the sphere.
                    const Vector3f d = c - info.sphereCenter;
                    const float z = Dot(d, forward);
                    const float across = std::max(0.0f, SqrMagnitude(d) - z * z);
                    const float reach = (r + info.sphereRadius) * (r + info.sphereRadius);
                    if (across > reach || z > std::sqrt(reach - across))
                        continue;
                    mask |= uint8_t(1u << k);
                    const float inner = info.sphereRadius * info.sphereRadius - r * r;
                    // Leaving the loop keeps the bits of the later cascades clear, so the splits
                    // have to be visited from the nearest outwards.
                    if (inner > SqrMagnitude(d) && inner > SqrMagnitude(end - info.sphereCenter))
                        break;
                }
            }
            // These tests can only clear bits. They apply to both fits, and a disabled split's
            // leftover bit does no harm because its tile is not drawn.
            if (count > 1)
                for (int k = 0; k < count; ++k)
                    if ((mask & (1u << k)) != 0 &&
                        (!IntersectAABBPlaneBounds(box, cascadePlanes[k], cascadePlaneCounts[k]) ||
                         !IntersectAABBPlaneBounds(box, sides[k], 4)))
                        mask &= uint8_t(~(1u << k));
            // A mask of 0 leaves the range in the list; the render jobs then find no bit for their
            // split and pass over it.
            range.splitMask = mask;
        }
    }

    // Bit j of each caster's split mask: its box meets cube face j's four side planes.
    void CullPointLightFaces(ShadowMapJobHeader& h)
    {
        // Depth reversal plays no part here: the flip touches the depth row alone, and the side
        // planes do not use it.
        Plane sides[6][4];
        for (int face = 0; face < 6; ++face)
            SplitSidePlanes(h.faceProjections[face] * h.faceViews[face], sides[face]);
        for (ShadowCasterRange& range : h.casterRanges)
        {
            const AABB& box = h.casterNodes.GetNode(range.nodeIndex).worldAABB;
            uint8_t mask = 0;
            // A box across the edge between +X and +Y meets faces 0 and 2 and gets mask 5, so it
            // is drawn once into both.
            for (int face = 0; face < 6; ++face)
                if (IntersectAABBPlaneBounds(box, sides[face], 4))
                    mask |= uint8_t(1u << face);
            range.splitMask = mask;
        }
    }

    // Cuts the covered view distance into slices, fits an orthographic light view around each one
    // and gives it a tile of the map. It needs the header's size, split fractions, cull data,
    // caster bounds and caster ranges to be filled in. The order is slices, then caster masks,
    // then tile matrices, as the later steps read what the slices stored.
    void CalculateDirectionalSplits(ShadowMapJobHeader& h)
    {
        static const int kColumns[4] = {1, 2, 1, 2};
        static const int kRows[4] = {1, 1, 1, 2};
        const int count = h.cascadeCount;
        // Four cascades lie two by two, so a 2048 map has tiles of 1024; two lie side by side in a
        // map that PrepareShadowMap has made half as high, which keeps their tiles square.
        h.columns = count >= 1 && count <= 4 ? kColumns[count - 1] : 1;
        h.rows = count >= 1 && count <= 4 ? kRows[count - 1] : 1;
        // At least one texel, because the tile sizes are divisors further down.
        h.tileWidth = std::max(1, h.width / h.columns);
        h.tileHeight = std::max(1, h.height / h.rows);

        const ShadowCullData& cull = h.cullData;
        const bool boundsEmpty = !h.casterBounds.IsValid();
        const Vector3f boundsCenter = boundsEmpty ? Vector3f::zero : h.casterBounds.GetCenter();
        const float boundsRadius = boundsEmpty ? 0.0f : Magnitude(h.casterBounds.GetSize()) * 0.5f;
        const bool stable = h.shadowProjection == kShadowProjectionStableFit;

        // Stable fit widens the covered distance so that the bounding sphere of the slice
        // covers the shadow distance.
        float k = 1.0f;
        // For a perspective camera, k times the shadow distance is the depth at which the view's
        // corner rays leave the receiver sphere, found by solving a quadratic. A square 60 degree
        // view has d = 0.267 and r2 = 1.667, which gives k of about 0.71: with a shadow distance
        // of 100 the cascades reach depth 71. A failed unprojection leaves k at 1.
        if (stable)
        {
            Matrix4x4f inverseProjection;
            Matrix4x4f::Invert_Full(cull.projection, inverseProjection);
            const Vector4f c = inverseProjection.MultiplyVector4(Vector4f(1, 1, 1, 1));
            if (std::fabs(c.w) > 1e-7f)
            {
                const Vector3f corner(c.x / c.w, c.y / c.w, c.z / c.w);
                const float rr = Magnitude(corner) / cull.projectionFar;
                const float r2 = rr * rr;
                const float d = CalculateShadowSphereOffset(cull.orthographic, cull.fieldOfView);
                if (r2 > 0.0f)
                    k = (d + std::sqrt(d * d + r2 * (1 - d) * (1 - d) - r2 * d * d)) / r2;
            }
        }
        // t is the covered distance as a fraction of the camera's depth range: near 0.3, far 1000,
        // distance 50 and k = 1 give 49.7 / 999.7, about 0.05. An empty range gives 0, which
        // disables the splits below.
        const float projectionRange = cull.projectionFar - cull.projectionNear;
        const float t =
            projectionRange > 0.0f ? (k * cull.shadowDistance - cull.projectionNear) / projectionRange : 0.0f;

        // Stable fit works in camera space, where the slices do not change when the camera turns;
        // close fit unprojects straight to world space. The slice corners below are in one or the
        // other, so the two branches must not share them without a transform.
        Matrix4x4f inverseFrustum;
        Matrix4x4f::Invert_Full(stable ? cull.projection : cull.viewProjection, inverseFrustum);
        Vector3f nearCorners[4], farCorners[4];
        const float cx[4] = {-1, 1, 1, -1};
        const float cy[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i)
        {
            nearCorners[i] = ClipCorner(inverseFrustum, cx[i], cy[i], -1.0f);
            farCorners[i] = ClipCorner(inverseFrustum, cx[i], cy[i], 1.0f);
        }

        const Vector3f right = h.lightData->m_LightToWorld.GetAxisX();
        const Vector3f up = h.lightData->m_LightToWorld.GetAxisY();
        const Vector3f forward = h.lightForward;
        const Matrix4x4f bias = TextureBiasMatrix();

        // Splits are numbered along a row first. The tile matrices and RenderDirectionalShadowMap
        // use the same numbering, and the three have to agree or a cascade would be looked up in
        // another one's tile.
        int split = 0;
        for (int row = 0; row < h.rows; ++row)
        {
            for (int column = 0; column < h.columns; ++column, ++split)
            {
                ShadowCascadeInfo& info = h.splits[split];
                info = ShadowCascadeInfo();
                info.worldToShadow.SetIdentity();
                // Without casters, or with a shadow distance that does not get past the near
                // plane, there is no slice to fit.
                if (boundsEmpty || t <= 1e-5f)
                {
                    DisableSplit(info);
                    h.splitSpheres[split] = Vector4f(0, 0, 0, info.sphereRadius * info.sphereRadius);
                    continue;
                }
                // The split fractions divide the covered part rather than the camera's whole
                // range. With the numbers above, a fraction of 0.2 ends at 0.3 + 49.7 * 0.2 =
                // 10.24.
                const float f0 = t * h.splitFractions[split];
                const float f1 = t * h.splitFractions[split + 1];
                info.splitNear = cull.projectionNear + projectionRange * f0;
                info.splitFar = cull.projectionNear + projectionRange * f1;
                Vector3f slice[8];
                for (int i = 0; i < 4; ++i)
                {
                    // Entries 0 to 3 are the slice's near corners and 4 to 7 its far ones. Depth
                    // grows linearly along a frustum edge, so a plain interpolation lands on the
                    // wanted depth.
                    slice[i] = Lerp(nearCorners[i], farCorners[i], f0);
                    slice[i + 4] = Lerp(nearCorners[i], farCorners[i], f1);
                }

                // A provisional light frame whose origin sits 1.2 caster radii before the casters.
                // It serves to measure boxes in light space; its position is replaced once the box
                // is known, while its axes stay.
                Matrix4x4f lightMatrix;
                lightMatrix.SetIdentity();
                for (int r = 0; r < 3; ++r)
                {
                    lightMatrix.Get(r, 0) = right[r];
                    lightMatrix.Get(r, 1) = up[r];
                    lightMatrix.Get(r, 2) = forward[r];
                    lightMatrix.Get(r, 3) = (boundsCenter - forward * (boundsRadius * 1.2f))[r];
                }
                Matrix4x4f worldToLight;
                Matrix4x4f::Invert_Full(lightMatrix, worldToLight);

                MinMaxAABB box;
                if (stable)
                {
                    // The slice's bounding sphere (in camera space), centred on the slice's
                    // near and far centres' midpoint.
                    Vector3f centre = Vector3f::zero;
                    for (const Vector3f& p : slice)
                        centre += p;
                    centre = centre / 8.0f;
                    float radius = 0.0f;
                    // A sphere has the same width from each direction, so turning the camera does
                    // not change the size of the map's box, and with it the texel size stays
                    // constant.
                    for (const Vector3f& p : slice)
                        radius = std::max(radius, Magnitude(p - centre));
                    // The slice need not reach further than the sphere. The centre lies on
                    // negative z in camera space, so its depth is the absolute value.
                    info.splitFar = std::min(info.splitFar, radius + std::fabs(centre.z));
                    const Vector3f worldCentre = cull.cameraToWorld.MultiplyPoint3(centre);
                    info.sphereCenter = worldCentre;
                    info.sphereRadius = radius;
                    const Vector3f lc = worldToLight.MultiplyPoint3(worldCentre);
                    box = MinMaxAABB(lc - Vector3f(radius, radius, radius), lc + Vector3f(radius, radius, radius));
                }
                else
                {
                    // The slice seen from the light, cut down to what the casters cover
                    // sideways; in depth everything from the nearest caster on.
                    MinMaxAABB sliceBox, casterBox;
                    for (const Vector3f& p : slice)
                        sliceBox.Encapsulate(worldToLight.MultiplyPoint3(p));
                    TransformAABB(h.casterBounds, worldToLight, casterBox);
                    // Sideways this is an intersection: a slice from -10 to 10 with casters from 3
                    // to 30 gives 3 to 10. In depth it starts at the nearer of the two minima and
                    // ends at the nearer maximum: a slice from 20 to 60 with casters from 5 to 40
                    // gives 5 to 40, so a caster before the slice still shades it.
                    const Vector3f mn(std::max(sliceBox.GetMin().x, casterBox.GetMin().x),
                                      std::max(sliceBox.GetMin().y, casterBox.GetMin().y),
                                      std::min(sliceBox.GetMin().z, casterBox.GetMin().z));
                    const Vector3f mx(std::min(sliceBox.GetMax().x, casterBox.GetMax().x),
                                      std::min(sliceBox.GetMax().y, casterBox.GetMax().y),
                                      std::min(sliceBox.GetMax().z, casterBox.GetMax().z));
                    box = MinMaxAABB(mn, mx);
                    // No caster lies over this slice sideways, or none before its end, so the tile
                    // has nothing to draw.
                    if (!box.IsValid())
                    {
                        DisableSplit(info);
                        h.splitSpheres[split] = Vector4f(0, 0, 0, info.sphereRadius * info.sphereRadius);
                        continue;
                    }
                }

                float width = box.GetSize().x;
                float height = box.GetSize().y;
                const float depth = box.GetSize().z;
                // Tiles share one texture, so the box grows by ten texels, about five on either
                // side, to keep lookups near its edge inside their own tile. A width of 100 over
                // 1000 texels becomes 101. A single map has no neighbours and gets a scissor
                // border when it is drawn.
                if (count > 1)
                {
                    width += width / float(h.tileWidth) * 10.0f;
                    height += height / float(h.tileHeight) * 10.0f;
                }
                // World units per texel, taken after the padding because snapping and the normal
                // bias must both use the texel size the map really has.
                info.texelSizeX = width / float(h.tileWidth);
                info.texelSizeY = height / float(h.tileHeight);

                // Snap the box centre to whole texels along the light's right and up axes so
                // that the map does not shimmer as the camera moves.
                Vector3f centre = lightMatrix.MultiplyPoint3(box.GetCenter());
                // With texels of 0.1, a centre at 12.34 along an axis moves back by 0.04 to 12.30.
                // The remainder is taken in double precision because world positions can be large
                // against a texel. A size of zero would make fmod return NaN and spoil the whole
                // matrix.
                if (info.texelSizeX > 0.0f && info.texelSizeY > 0.0f)
                {
                    const double alongRight = double(Dot(centre, right));
                    const double alongUp = double(Dot(centre, up));
                    centre -= right * float(std::fmod(alongRight, double(info.texelSizeX)));
                    centre -= up * float(std::fmod(alongUp, double(info.texelSizeY)));
                }
                // The light stands 0.6 of the depth before the box centre. For a depth of 100 the
                // box then spans 10 to 110 in front of it, and the planes below, at 5 and 115,
                // leave a margin of 5 at both ends.
                for (int r = 0; r < 3; ++r)
                    lightMatrix.Get(r, 3) = (centre - forward * (depth * 0.5f * 1.2f))[r];
                info.lightMatrix = lightMatrix;

                const float nearOffset = std::max(h.shadowNearPlaneOffset, 0.0f);
                // The user's offset pulls the near plane back ten times its value: with a depth of
                // 100 and an offset of 2 it goes from 5 to -15. An orthographic projection accepts
                // a plane behind the light, and negative offsets count as 0.
                info.projectionNear = 0.1f * depth * 0.5f - 10.0f * nearOffset;
                info.projectionFar = 2.3f * depth * 0.5f;
                info.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f,
                                         info.projectionNear, info.projectionFar);

                // A view looks down its negative z while the light matrix has the light's forward
                // there, so the axis is negated before the inversion turns it into world-to-view.
                Matrix4x4f flipped = lightMatrix;
                for (int r = 0; r < 3; ++r)
                    flipped.Get(r, 2) = -flipped.Get(r, 2);
                Matrix4x4f::Invert_Full(flipped, info.shadowMatrix);
                // Carries the reversed depth for the caster tests and the lookup matrix.
                // info.projection itself stays as it was, since RenderDirectionalShadowMap gives
                // that one to the device.
                info.viewProjection = FlipDepthIfReversed(info.projection, h.reversedDepth) * info.shadowMatrix;
                info.worldToShadow = bias * info.viewProjection;
                info.enabled = true;
                h.splitSpheres[split] = Vector4f(info.sphereCenter.x, info.sphereCenter.y, info.sphereCenter.z,
                                                 info.sphereRadius * info.sphereRadius);
            }
        }

        // Has to wait until the loop is done: it reads the spheres, the near and far depths and
        // the view-projections of the splits.
        CullDirectionalCascades(h);
        // The tile matrices place each split's texture coordinates in its tile.
        for (int i = 0; i < std::min(4, split); ++i)
        {
            // Disabled splits keep the neutral matrix that CalculateShadowSplits wrote beforehand.
            if (!h.splits[i].enabled)
                continue;
            // In a two by two layout split 3 is column 1, row 1: scale 0.5 and offset 0.5 on both
            // axes, so coordinates from 0 to 1 land in 0.5 to 1.
            const int column = i % h.columns;
            const int row = i / h.columns;
            Matrix4x4f tile;
            tile.SetIdentity();
            tile.Get(0, 0) = 1.0f / float(h.columns);
            tile.Get(1, 1) = 1.0f / float(h.rows);
            tile.Get(0, 3) = float(column) / float(h.columns);
            tile.Get(1, 3) = float(row) / float(h.rows);
            h.worldToShadow[i] = tile * h.splits[i].worldToShadow;
        }
    }

    void CalculatePointFaces(ShadowMapJobHeader& h)
    {
        const float nearPlane = LocalShadowNear(h.reach, h.shadowNearPlane);
        // One percent beyond the reach, so that a caster right at the edge of the light's range is
        // not clipped.
        const float farPlane = 1.01f * h.reach;
        Matrix4x4f translate;
        translate.SetTranslate(-h.lightPosition);
        for (int face = 0; face < 6; ++face)
        {
            const Vector3f forward = kFaceForward[face];
            const Vector3f up = kFaceUp[face];
            // Right-handed, with right and up along the face's s and t texture axes: a
            // lookup by direction then finds the texel the face drew there.
            const Vector3f right = Cross(forward, up);
            Matrix4x4f basis;
            // Rows: right, up, -forward (the view looks down its negative z).
            basis.SetRows3(right, up, -forward);
            h.faceViews[face] = basis * translate;
            h.faceDirections[face] = forward;
            // A 90 degree square view makes the six faces meet without gap or overlap.
            h.faceProjections[face].SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
        }
        // Comes last because it builds its planes from the face matrices set above.
        CullPointLightFaces(h);
    }

    void CalculateSpot(ShadowMapJobHeader& h)
    {
        // The light's own space looks along positive z and a view along negative z, hence the
        // mirrored axis. CullShadowCasters applies the same flip to the volume it culls with.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        h.spotView = flip * h.lightData->m_WorldToLight;
        const float nearPlane = LocalShadowNear(h.lightData->m_Range, h.shadowNearPlane);
        h.spotProjection.SetPerspectiveCotan(h.lightData->m_CotanHalfSpotAngle, nearPlane, h.reach);
        // Only the lookup matrix gets the reversed depth; spotProjection is passed to the device
        // as it stands.
        h.worldToShadow[0] = TextureBiasMatrix() * FlipDepthIfReversed(h.spotProjection, h.reversedDepth) * h.spotView;
        // A spot map has one split, and the render jobs test bit 0 for it, so the casters need
        // that bit set.
        for (ShadowCasterRange& range : h.casterRanges)
            range.splitMask = 1;
    }

    // Bit of a node's transform type: an odd number of negative scale axes.
    const int32_t kOddNegativeScaleBit = 4;

    // Sort key of one caster draw: depth in the low 16 bits, then the sub-mesh, the node's
    // material-state word, the odd-negative-scale bit, the pass and the two-sided bit, so
    // that draws of one pass and state run together, near ones first.
    uint64_t CasterKey(const RenderNode& node, const ShadowCasterEntry& entry, const Matrix4x4f& viewProjection)
    {
        Vector3f clip;
        uint64_t depth = 0;
        // Scales clip depth to 14 bits: 0.5 becomes 8191 and anything beyond 1 becomes 16383.
        // Centres at or below depth 0, or that cannot be projected, share the value 0.
        if (viewProjection.PerspectiveMultiplyPoint3(node.worldAABB.GetCenter(), clip) && clip.z > 0.0f)
            depth = uint64_t(std::min(clip.z, 1.0f) * 16383.0f);
        const bool mirrored = (node.transformType & kOddNegativeScaleBit) != 0;
        const bool twoSided = ((node.rendererData.flags & kCastShadowsMask) >> kCastShadowsShift) == 2;
        // Bits 4 to 25 of the pass's address group its draws together. The order between passes
        // follows from where they lie in memory and can differ from run to run, so nothing may
        // depend on it.
        const uint64_t passID = uint64_t(reinterpret_cast<uintptr_t>(entry.pass) >> 4) & 0x3FFFFFu;
        const uint64_t state = uint64_t(GetNodeSlotPropertiesHash(node, entry.materialIndex) & 0x7FFFu);
        return depth | (uint64_t(entry.subMeshIndex & 0xFF) << 16) | (state << 24) | (uint64_t(mirrored) << 39) |
               (passID << 40) | (uint64_t(twoSided) << 63);
    }

    // What a caster draw sets beyond its key: trails, lines and particles are camera-facing
    // strips whose normals say nothing of the surface, so they cast without normal bias;
    // cross-fading nodes need the dithering variant.
    struct CasterNodeState
    {
        bool noNormalBias = false;
        bool crossFade = false;
        bool operator!=(const CasterNodeState& o) const
        {
            return noNormalBias != o.noNormalBias || crossFade != o.crossFade;
        }
    };

    // Fade modes 2 and 3 are the ones that ask for the dithering keyword; the remaining modes draw
    // as usual.
    CasterNodeState GetCasterNodeState(const RenderNode& node)
    {
        const uint32_t type = node.rendererData.flags & kRendererTypeMask;
        const int fadeMode = GetNodeLODFadeMode(node.lodFade);
        CasterNodeState state;
        state.noNormalBias = type == kRendererTrail || type == kRendererLine || type == kRendererParticleSystem;
        state.crossFade = fadeMode == 2 || fadeMode == 3;
        return state;
    }

    // One render job of a split: its slice [firstRange, endRange) of the caster ranges.
    struct ShadowRenderJob : GfxDeviceAsyncCommand
    {
        // Not owned: the header has to outlive the job. Jobs of one split read it together and do
        // not change it.
        ShadowMapJobHeader* header = nullptr;
        int split = 0;
        size_t firstRange = 0;
        size_t endRange = 0;
        Matrix4x4f viewProjection;
        // A copy for this job alone, because the cross-fade keyword is switched from draw to draw
        // while other jobs do the same in theirs.
        ShaderPassContext context;
        bool dynamicBatching = false;
    };

    ProfilerMarker g_RenderJobMarker(kProfilerCategoryRender, "Shadows.RenderJob");
    ProfilerMarker g_RenderJobDirMarker(kProfilerCategoryRender, "Shadows.RenderJobDir");
    ProfilerMarker g_RenderJobPointMarker(kProfilerCategoryRender, "Shadows.RenderJobPoint");
    ProfilerMarker g_RenderJobSpotMarker(kProfilerCategoryRender, "Shadows.RenderJobSpot");

    // Draws the job's casters that reach its split, sorted by their keys, with their shadow
    // caster passes; the device's view and projection are as before afterwards.
    void RunShadowRenderJob(GfxDeviceAsyncCommand* command, void*)
    {
        ShadowRenderJob& job = *static_cast<ShadowRenderJob*>(command);
        ShadowMapJobHeader& h = *job.header;
        ProfilerMarkerScope jobSample(g_RenderJobMarker);
        ProfilerMarkerScope kindSample(h.lightType == kLightDirectional ? g_RenderJobDirMarker
                                       : h.lightType == kLightPoint     ? g_RenderJobPointMarker
                                                                        : g_RenderJobSpotMarker);
        // A command can bring the device it is to record on; without one the job draws with the
        // global device.
        GfxDevice& device = command->device != nullptr ? *command->device : GetGfxDevice();
        // Taken before anything is drawn and set again at the end, so the next job or the caller
        // finds the matrices it had.
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f projection = device.GetProjectionMatrix();
        dynamic_array<ShadowCasterDraw> draws(kMemTempAlloc);
        for (size_t r = job.firstRange; r < job.endRange; ++r)
        {
            const ShadowCasterRange& range = h.casterRanges[r];
            // Mask 5 lets a caster through for splits 0 and 2 and stops it for split 1.
            if ((range.splitMask & (1u << job.split)) == 0)
                continue;
            const RenderNode& node = h.casterNodes.GetNode(range.nodeIndex);
            for (uint32_t e = range.firstEntry; e < range.endEntry; ++e)
                draws.push_back(
                    ShadowCasterDraw{CasterKey(node, h.casterEntries[e], job.viewProjection), range.nodeIndex, e});
        }
        SortShadowCasterDraws(draws.data(), draws.size());

        BatchRenderer batcher(job.context, h.casterNodes, job.dynamicBatching, false, false);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // The split's bias was written by the map's render function beforehand. Its z is the
        // normal bias, so the second version differs in that component alone, and the original is
        // put back when the job ends.
        const Vector4f splitBias = builtins.GetVectorParam(kShaderVecLightShadowBias);
        Vector4f noNormalBias = splitBias;
        noNormalBias.z = 0.0f;
        // Covers the mirrored bit, the pass and the two-sided bit. Depth, sub-mesh and property
        // hash lie below bit 39; they order the draws but do not by themselves make the pass be
        // applied again.
        const uint64_t kStateBits = ~uint64_t(0) << 39;
        uint64_t previous = 0;
        CasterNodeState previousState;
        int cullMode = -1;
        bool first = true;
        for (const ShadowCasterDraw& draw : draws)
        {
            const ShadowCasterEntry& entry = h.casterEntries[draw.entryIndex];
            const RenderNode& node = h.casterNodes.GetNode(draw.nodeIndex);
            const CasterNodeState state = GetCasterNodeState(node);
            const bool keyChanged = first || (draw.key & kStateBits) != (previous & kStateBits);
            const bool stateChanged = first || state != previousState;
            if (keyChanged || stateChanged)
            {
                // Draws already collected belong to the old state. They have to go out before the
                // bias, keywords, transform sign or cull mode change, or they would be drawn with
                // the next caster's settings.
                batcher.Flush();
                builtins.SetVectorParam(kShaderVecLightShadowBias, state.noNormalBias ? noNormalBias : splitBias);
                SetCrossFadeKeyword(job.context, state.crossFade);
                SetWorldTransformSign(builtins, ((draw.key >> 39) & 1u) != 0);
                // Bit 63 marks a two-sided caster and forces mode 0; -1 is the neutral value that
                // the end of the job sets as well.
                const int wantedCull = (draw.key >> 63) != 0 ? 0 : -1;
                if (first || wantedCull != cullMode)
                {
                    device.SetForceCullMode(wantedCull);
                    cullMode = wantedCull;
                }
                batcher.ApplyShaderPass(job.context, *entry.material, entry.shader, *entry.pass, entry.passIndex,
                                        GetBatchNodeFlags(node), false);
            }
            first = false;
            previous = draw.key;
            previousState = state;
            batcher.Add(draw.nodeIndex, entry.materialIndex);
        }
        // Sends the last batch while its state is still in place; the lines after it undo the
        // bias, sign, cull mode and matrices. The cross-fade keyword needs no reset because it
        // lives in the job's own context.
        batcher.Flush();
        builtins.SetVectorParam(kShaderVecLightShadowBias, splitBias);
        SetWorldTransformSign(builtins, false);
        device.SetForceCullMode(-1);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
    }

    // Hands the casters of one split to the device as render jobs.
    void DrawSplitCasters(ShadowMapJobHeader& h, int split, const Matrix4x4f& viewProjection,
                          ShaderPassContext& passContext)
    {
        GfxDevice& device = GetGfxDevice();
        const int ranges = int(h.casterRanges.size());
        const ShadowRenderJobSlices slices = SliceShadowRenderJobs(ranges, device.GetRenderJobCount());
        const BuildSettings* build = GetBuildSettingsOrNull();
        // Created at full size, as commands keeps pointers to its elements: growing the vector
        // would move the jobs and leave those pointers dangling.
        std::vector<ShadowRenderJob> jobs(size_t(slices.jobCount));
        std::vector<GfxDeviceAsyncCommand*> commands;
        for (int j = 0; j < slices.jobCount; ++j)
        {
            ShadowRenderJob& job = jobs[size_t(j)];
            job.header = &h;
            job.split = split;
            job.firstRange = size_t(j) * size_t(slices.perJob);
            // The last job takes the remainder. 1000 ranges over 3 jobs are 333 each, and the last
            // one runs from 666 to 1000 and draws 334.
            job.endRange = j + 1 == slices.jobCount ? size_t(ranges) : job.firstRange + size_t(slices.perJob);
            job.viewProjection = viewProjection;
            job.context.CopyFrom(passContext);
            // The map has one view, so the stereo variants must not be picked even if the camera's
            // context has them on.
            job.context.keywords.Disable(kKeywordStereoInstancingOn);
            job.context.keywords.Disable(kKeywordStereoMultiviewOn);
            job.dynamicBatching = build != nullptr && build->enableDynamicBatching;
            commands.push_back(&job);
        }
        device.ExecuteAsync(slices.jobCount, &RunShadowRenderJob, commands.data(), nullptr, JobFence());
    }
} // namespace

// ---- camera data and fades ----

void SortShadowCasterDraws(ShadowCasterDraw* draws, size_t count)
{
    // Compares the whole unsigned key, so its top bits weigh most: two-sided casters come after
    // the others, and depth decides only between draws that agree in everything else.
    QSort(draws, draws + count, [](const ShadowCasterDraw& a, const ShadowCasterDraw& b) { return a.key < b.key; });
}

// One job per 128 ranges begun, limited by what the device offers: 128 ranges want one job and 129
// want two. There is at least one job even for no ranges or a device count of zero, which keeps
// the division below valid. perJob is rounded down, so the caller has to give the remainder to the
// last job.
ShadowRenderJobSlices SliceShadowRenderJobs(int ranges, int deviceJobs)
{
    ShadowRenderJobSlices slices;
    const int wanted = (std::max(0, ranges) + 127) / 128;
    slices.jobCount = std::max(1, std::min(std::max(1, deviceJobs), wanted));
    slices.perJob = std::max(0, ranges) / slices.jobCount;
    return slices;
}

// How far ahead of the camera the receiver sphere's centre lies, as a fraction of the shadow
// distance. 60 degrees gives 0.4 * 0.667 = 0.267 and 90 degrees gives 0.2; from 180 degrees on the
// sphere is centred on the camera.
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float t = 1.0f - fieldOfView / 180.0f;
    if (t < 0.0f)
        return 0.0f;
    return 0.4f * std::min(t, 1.0f);
}

// Copies what shadow culling and the split fit need, so that later steps work from this snapshot
// and not from the camera. The projection mode passed in has to be the one PrepareShadowMap reads
// from the quality settings, since the sphere set here and the fit chosen there belong together.
void PrepareShadowCullData(Camera& camera, int shadowProjection, float shadowDistance, ShadowCullData& out)
{
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.projection = camera.GetProjectionMatrix();
    out.viewProjection = out.projection * out.worldToCamera;
    Matrix4x4f::Invert_Full(out.viewProjection, out.invViewProjection);
    out.cameraPosition = camera.GetPosition();
    // The camera looks down its negative z axis.
    out.cameraForward = -out.cameraToWorld.GetAxisZ();
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.nearClip = camera.GetNear();
    out.farClip = camera.GetFar();
    out.fieldOfView = camera.GetFieldOfView();
    out.aspect = camera.GetAspect();
    out.orthographic = camera.GetOrthographic();
    out.implicitProjection = camera.GetProjectionMatrixMode() != 0;
    const Rectf rect = camera.GetPixelRect();
    out.viewportWidth = rect.width;
    out.viewportHeight = rect.height;
    out.cullingMask = camera.GetCullingMask();
    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    const QualitySetting* quality = CurrentQuality();
    out.excludeLightmappedShadowCasters = quality != nullptr && quality->shadowmaskMode == 0;
    // Shadows do not reach past the far clip plane, whatever the quality settings ask for.
    out.shadowDistance = std::min(camera.GetFar(), shadowDistance);
    if (shadowProjection == kShadowProjectionStableFit)
    {
        // Centre offset and radius add up to the shadow distance, so the sphere ends exactly there
        // on the view axis. At 60 degrees and a distance of 100 the centre is 26.7 ahead and the
        // radius 73.3.
        const float d = CalculateShadowSphereOffset(out.orthographic, out.fieldOfView);
        out.sphereCenter = out.cameraPosition + out.cameraForward * (d * out.shadowDistance);
        out.sphereRadius = (1.0f - d) * out.shadowDistance;
        out.useSphere = true;
    }
    else
    {
        // Close fit limits receivers by a plane instead. The huge radius makes a sphere test that
        // ignores the flag let practically everything through.
        out.sphereCenter = Vector3f::zero;
        out.sphereRadius = 1e15f;
        out.useSphere = false;
    }
}

int GetShadowProjectionSetting()
{
    const QualitySetting* quality = CurrentQuality();
    return quality != nullptr ? quality->shadowProjection : kShadowProjectionStableFit;
}

// The region whose receivers can show a shadow. For close fit the plane faces back at the camera
// and yields shadow distance minus view depth: with a distance of 100, a point at depth 30 gives
// 70 and one at 120 gives -20, which is outside.
CullingRange GetShadowReceiverRange(const ShadowCullData& cullData)
{
    CullingRange range;
    range.spherical = cullData.useSphere;
    if (cullData.useSphere)
    {
        range.centre = cullData.sphereCenter;
        range.radiusSquared = cullData.sphereRadius * cullData.sphereRadius;
    }
    else
        range.plane = Plane(-cullData.cameraForward,
                            Dot(cullData.cameraForward, cullData.cameraPosition) + cullData.shadowDistance);
    return range;
}

// z and w form a ramp, distance * z + w, over the last fifth of the shadow distance. With both
// distances at 100, s is 80, z is 0.05 and w is -4, so the ramp is 0 at 80 and 1 at 100. x is the
// light that remains in full shadow: a strength of 0.8 leaves 0.2.
Vector4f CalculateLightShadowFade(float farClip, float strength, float shadowDistance, float fadeEnd)
{
    Vector4f out;
    out.x = 1.0f - strength;
    if (fadeEnd > 0.0f && shadowDistance > 0.0f)
    {
        out.y = farClip / shadowDistance;
        const float s = fadeEnd - 0.2f * shadowDistance;
        out.z = 1.0f / (fadeEnd - s);
        out.w = -s * out.z;
    }
    else
    {
        // Without a shadow distance the ramp is 1 everywhere, that is fully faded.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
    return out;
}

// Stable fit hands out its sphere's centre and radius, so the fade there ends at the sphere and
// not at the shadow distance: 73.3 instead of 100 in a 60 degree view. The fourth component tells
// the two kinds apart.
void GetShadowFadeParameters(const ShadowCullData& cullData, Vector4f& centerAndType, float& shadowDistance,
                             float& fadeEnd)
{
    shadowDistance = cullData.shadowDistance;
    fadeEnd = cullData.useSphere ? cullData.sphereRadius : cullData.shadowDistance;
    centerAndType = Vector4f(cullData.sphereCenter.x, cullData.sphereCenter.y, cullData.sphereCenter.z,
                             cullData.useSphere ? 1.0f : 0.0f);
}

// ---- sizes ----

int GetMaxShadowMapSize(int kind, int customResolution, int resolutionShift)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool bigMemory = caps.videoMemoryMB >= 480.0f;
    // The kinds are those GetShadowMapSize assigns: 0 for spot, 1 for directional and 2 for the
    // rest. A custom resolution is held back by the hardware limit alone; otherwise the limit also
    // depends on whether there are at least 480 MB of video memory.
    switch (kind)
    {
    case 0:
    {
        const int cap = std::min(caps.maxRenderTextureSize, 16384);
        return customResolution > 0 ? cap : std::min(bigMemory ? 2048 : 1024, cap);
    }
    case 2:
    {
        const int cap = std::min(caps.maxCubemapSize, 16384);
        return customResolution > 0 ? cap : std::min(bigMemory ? 1024 : 512, cap);
    }
    case 1:
    {
        const int cap = std::min(caps.maxRenderTextureSize, 16384);
        if (customResolution > 0)
            return cap;
        // Only the highest resolution setting, which has a shift of 0, opens the larger
        // directional size.
        if (resolutionShift == 0)
            return std::min(bigMemory ? 4096 : 2048, cap);
        return std::min(bigMemory ? 2048 : 1024, cap);
    }
    default:
        return 16384;
    }
}

Vector2f GetShadowMapScreenFraction(const VisibleLight& light)
{
    Vector2f fraction(light.screenRects[0].width, light.screenRects[0].height);
    if (light.stereo)
    {
        fraction.x = std::max(fraction.x, light.screenRects[1].width);
        fraction.y = std::max(fraction.y, light.screenRects[1].height);
    }
    return fraction;
}

int GetShadowMapSize(const ShadowCullData& cullData, int lightType, const Vector2f& screenFraction, int resolutionShift,
                     int customResolution)
{
    const int kind = lightType == kLightSpot ? 0 : lightType == kLightDirectional ? 1 : 2;
    int s;
    // A custom size is rounded up to a power of two, 1500 to 2048, and ignores both the screen
    // coverage and the resolution shift.
    if (customResolution > 0)
        s = NextPowerOfTwo(customResolution);
    else
    {
        const float w = cullData.viewportWidth;
        const float h = cullData.viewportHeight;
        switch (lightType)
        {
        case kLightSpot:
            // A spot light covering a 1920 by 1080 view asks for 3840, which rounds to 4096 and
            // with a shift of 1 becomes 2048. The light's coverage drives the size, so a light
            // that is small on screen gets a small map.
            s = NextPowerOfTwo(int(2.0f * std::max(screenFraction.x * w, screenFraction.y * h))) >> resolutionShift;
            break;
        case kLightPoint:
            s = NextPowerOfTwo(int(std::max(screenFraction.x * w, screenFraction.y * h))) >> resolutionShift;
            break;
        case kLightDirectional:
            // Depends on the viewport alone: 3.8 * 1920 is 7296, rounded to 8192, and a shift of 3
            // leaves 1024.
            s = NextPowerOfTwo(int(3.8f * float(int(std::max(w, h))))) >> resolutionShift;
            break;
        default:
            return 128;
        }
    }
    const int minimum = lightType == kLightDirectional ? 32 : 16;
    // Also catches a light with no screen coverage, for which the rounding gives 0. This test
    // comes before the upper limit, so the minimum is returned without consulting it.
    if (s < minimum)
        return minimum;
    return std::min(s, GetMaxShadowMapSize(kind, customResolution, resolutionShift));
}

// ---- header ----

ShadowMapJobHeader* CreateShadowMapJobHeader(SharedLightData& light)
{
    // The new header carries one reference, which belongs to the caller; a single Release destroys
    // it.
    ShadowMapJobHeader* header = KOLVI_NEW(ShadowMapJobHeader, kMemTempJobAlloc)();
    // Keeps the light's data alive for as long as the header; the destructor gives this reference
    // back.
    light.AddRef();
    header->lightData = &light;
    // A squared radius of minus infinity cannot contain a point, so a sphere that no split fills
    // in is not selected by a distance test.
    for (Vector4f& sphere : header->splitSpheres)
        sphere = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
    for (Matrix4x4f& matrix : header->worldToShadow)
        matrix.SetZero();
    return header;
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    casterNodes.Clear(false);
    if (lightData != nullptr)
        lightData->Release();
}

void ShadowMapJobHeader::Release()
{
    // Acquire-release ordering lets the thread that drops the last reference see the others'
    // writes before it destroys the header.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShadowMapJobHeader* self = this;
        KOLVI_DELETE(self, kMemTempJobAlloc);
    }
}

// ---- caster culling planes ----

namespace
{
    // Clip-space corner of the frustum: bit 0 x, bit 1 y, bit 2 z (set: +1).
    Vector3f ClipCorner(int corner)
    {
        // Corner 5 is binary 101: x at 1, y at -1 and z at 1. Corners 0 to 3 lie on the near
        // plane, and adding 4 gives the far corner on the same edge.
        return Vector3f((corner & 1) != 0 ? 1.0f : -1.0f, (corner & 2) != 0 ? 1.0f : -1.0f,
                        (corner & 4) != 0 ? 1.0f : -1.0f);
    }

    // The frustum's corners, the near ones moved along their edges to nearFactor times the
    // near depth and the far ones to farFactor times the far depth (depth changes linearly
    // along an edge for both projections).
    void ScaledFrustumCorners(const ShadowCasterPlaneFrustum& frustum, Vector3f corners[8])
    {
        Vector3f clip[8];
        for (int c = 0; c < 8; ++c)
            frustum.inverseCulling.PerspectiveMultiplyPoint3(ClipCorner(c), clip[c]);
        // Turns the wanted depths into fractions of the edge. Near 1, far 101 and factors of 11
        // and 51 / 101 ask for depths 11 and 51, so the fractions are 0.1 and 0.5. A frustum
        // without depth keeps its corners as they are.
        const float span = frustum.farDepth - frustum.nearDepth;
        const float nearT = span != 0.0f ? (frustum.nearDepth * frustum.nearFactor - frustum.nearDepth) / span : 0.0f;
        const float farT = span != 0.0f ? (frustum.farDepth * frustum.farFactor - frustum.nearDepth) / span : 1.0f;
        for (int c = 0; c < 4; ++c)
        {
            const Vector3f edge = clip[c + 4] - clip[c];
            corners[c] = clip[c] + edge * nearT;
            corners[c + 4] = clip[c] + edge * farT;
        }
    }

    // The two corners (clip-corner bits) shared by adjacent planes a and b: plane i fixes
    // axis i / 2 at the sign of i % 2.
    void SharedEdge(int a, int b, int& first, int& second)
    {
        // Planes 0 and 4 fix x and z at -1, which leaves corners 0 and 2. The planes must lie on
        // different axes: two opposite ones have no common edge, and the result would be
        // meaningless.
        int fixedBits = 0, fixedMask = 0;
        for (int plane : {a, b})
        {
            const int axis = plane / 2;
            fixedMask |= 1 << axis;
            if ((plane & 1) != 0)
                fixedBits |= 1 << axis;
        }
        int found = 0;
        for (int c = 0; c < 8; ++c)
            if ((c & fixedMask) == fixedBits)
                (found++ == 0 ? first : second) = c;
    }
} // namespace

// Bounds the space from which a caster can shade the frustum. It keeps the frustum planes whose
// far side cannot shade inwards and adds a plane through the light and each silhouette edge, where
// a kept plane meets a dropped one. A box lit along its diagonal gives three kept planes and six
// edge planes. A plane left out just lets more casters through. The output array must have room
// for ten.
int CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneFrustum& frustum, bool directional,
                                       const Vector3f& lightPositionOrDirection, uint32_t skipMask, Plane out[10])
{
    const int kMaxPlanes = 10;
    int count = 0;
    bool facing[6] = {};
    bool usable[6] = {};
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = frustum.planes[i];
        if (directional)
        {
            // A negative value means the light travels out through this plane, so what lies beyond
            // it throws its shadow away from the frustum. A plane almost parallel to the light is
            // marked unusable for edges, because its facing could tip either way.
            const float along = Dot(lightPositionOrDirection, plane.normal);
            facing[i] = along < 0.0f;
            usable[i] = std::fabs(along) > 0.01f;
        }
        else
        {
            const float side = Dot(lightPositionOrDirection, plane.normal) + plane.distance;
            // A light outside a plane can shade through it from beyond: that plane limits
            // nothing.
            facing[i] = side > -0.01f;
            // Within 0.01 of the plane the facing is unreliable and no edge is built from it. A
            // light just outside by that little still counts as inside, and the plane is moved to
            // pass through it: a side of -0.005 raises the distance by 0.005.
            usable[i] = std::fabs(side) >= 0.01f;
            if (facing[i] && side < 0.0f)
                plane.distance -= side;
        }
        if (facing[i] && (skipMask & (1u << i)) == 0 && count < kMaxPlanes)
            out[count++] = plane;
    }

    // The edges use the scaled corners, so a shortened shadow distance tightens the silhouette
    // planes even though the frustum planes were passed in unchanged. Their centre serves as the
    // inside point for the signs below.
    Vector3f corners[8];
    ScaledFrustumCorners(frustum, corners);
    Vector3f centre = Vector3f::zero;
    for (const Vector3f& corner : corners)
        centre += corner;
    centre = centre * 0.125f;
    // Around the sides, then the near plane with each side, then the far plane with each.
    static const int kEdges[12][2] = {{0, 2}, {2, 1}, {1, 3}, {3, 0}, {4, 0}, {4, 2},
                                      {4, 1}, {4, 3}, {5, 0}, {5, 2}, {5, 1}, {5, 3}};
    const float degenerate = directional ? 1e-3f : 1e-5f;
    for (const auto& edge : kEdges)
    {
        if (count >= kMaxPlanes)
            break;
        const int a = edge[0], b = edge[1];
        // An edge between two kept or two dropped planes is not on the silhouette as the light
        // sees it.
        if (facing[a] == facing[b] || !usable[a] || !usable[b])
            continue;
        int first = 0, second = 0;
        SharedEdge(a, b, first, second);
        const Vector3f& p0 = corners[first];
        const Vector3f along = corners[second] - p0;
        const Vector3f towardLight = directional ? lightPositionOrDirection : lightPositionOrDirection - p0;
        Vector3f normal = Cross(along, towardLight);
        const float length = Magnitude(normal);
        // The edge points at the light or has no length, so it spans no plane with it, and
        // normalizing would divide by almost zero.
        if (length < degenerate)
            continue;
        normal = normal / length;
        Plane plane(normal, -Dot(normal, p0));
        // The cross product's sign depends on the order of the corners; the normal is turned so
        // that the frustum's centre lies on its positive side.
        if (plane.GetDistanceToPoint(centre) < 0.0f)
            plane = Plane(-normal, -plane.distance);
        out[count++] = plane;
    }
    return count;
}

// ---- casters ----

bool LightExcludesLightmappedCasters(const SharedLightData& light, bool byDefault)
{
    // Checked first, so a light of bake class 1 or 2 leaves out lightmapped casters whatever its
    // caster mode says. A light without an occlusion mask channel then keeps them, and only what
    // is left gets to choose: mode 0 follows the quality setting passed in as the default.
    const int bakeClass = GetLightBakeClass(light);
    if (bakeClass == 1 || bakeClass == 2)
        return true;
    if (light.m_BakingOutput.occlusionMaskChannel == -1)
        return false;
    switch (light.m_LightShadowCasterMode)
    {
    case 0:
        return byDefault;
    case 1:
        return true;
    default:
        return false;
    }
}

// Writes one index list per culling source and returns the bounds of the casters that remain. The
// lists point into the shared index array, so it must outlive them and must not be resized while
// they are in use. The lists array needs an entry for each source.
MinMaxAABB CullShadowCasters(const VisibleLight& light, const CullResults& cullResults, const ShadowCullData& cullData,
                             IndexList* lists, dynamic_array<int32_t>& indices)
{
    MinMaxAABB bounds;
    const SharedLightData& data = *light.light;
    ShadowCasterCullingParameters caster;
    // A caster's layer has to be in the light's mask and in the camera's.
    caster.cullingMask = data.m_CullingMask & cullData.cullingMask;
    caster.excludeLightmapped = LightExcludesLightmappedCasters(data, cullData.excludeLightmappedShadowCasters);
    // A directional light's own layer distances tighten the camera's; 0 on either side is no limit.
    float layerDistances[32];
    const float* lightDistances = data.m_Type == kLightDirectional ? data.GetLayerShadowCullDistances() : nullptr;
    for (int layer = 0; layer < 32; ++layer)
    {
        const float own = cullData.layerCullDistances[layer];
        const float other = lightDistances != nullptr ? lightDistances[layer] : 0.0f;
        // 50 and 30 give 30, 0 and 30 give 30, and 0 on both sides stays without limit; a plain
        // minimum would turn the zeros into the tightest limit.
        layerDistances[layer] = own == 0.0f ? other : other == 0.0f ? own : std::min(own, other);
    }
    caster.layerCullDistances = layerDistances;
    caster.spherical = cullData.layerCullSpherical;
    caster.position = cullData.cameraPosition;
    // With this normal and offset the plane gives minus the view depth of a point, so adding a
    // layer's distance turns it into that layer's own far test.
    caster.planeNormal = -cullData.cameraForward;
    caster.planeOffset = Dot(cullData.cameraForward, cullData.cameraPosition);

    // The volume a spot light (or a local light's overridden culling matrix) reaches: a
    // directional light's casters are those that can shade the view, whatever its override.
    const bool directional = data.m_Type == kLightDirectional;
    Plane volume[6];
    bool useVolume = false;
    if (data.m_Shadows.m_UseCullingMatrixOverride && !directional)
    {
        ExtractProjectionPlanesRobust(data.m_Shadows.m_CullingMatrixOverride * data.m_WorldToLight, volume);
        useVolume = true;
    }
    else if (data.m_Type == kLightSpot)
    {
        Matrix4x4f projection, flip;
        // The near plane is almost at the light itself, so casters close to it are not lost here.
        projection.SetPerspectiveCotan(data.m_CotanHalfSpotAngle, 1e-4f, data.GetBoundingRange());
        flip.SetScale(Vector3f(1, 1, -1));
        ExtractProjectionPlanesRobust(projection * flip * data.m_WorldToLight, volume);
        useVolume = true;
    }
    // An overridden culling matrix replaces the sphere of a point light; a light with neither
    // volume nor sphere gets the plain caster filter.
    const bool useSphere = !useVolume && data.m_Type == kLightPoint;
    const Vector4f sphere(light.position.x, light.position.y, light.position.z, data.GetBoundingRange());

    // Only casters that can shade what the camera sees up to its shadow distance.
    Plane cameraPlanes[6];
    ExtractProjectionPlanes(cullData.viewProjection, cameraPlanes);
    ShadowCasterPlaneFrustum frustum;
    frustum.planes = cameraPlanes;
    frustum.inverseCulling = cullData.invViewProjection;
    frustum.nearDepth = cullData.projectionNear;
    frustum.farDepth = cullData.projectionFar;
    // With a shadow distance of 50 and a far plane at 1000 the factor is 0.05, which puts the far
    // corners of the silhouette at depth 50.
    frustum.farFactor = cullData.projectionFar > 0.0f ? cullData.shadowDistance / cullData.projectionFar : 1.0f;
    Plane casterPlanes[10];
    const int casterPlaneCount = CalculateShadowCasterCullingPlanes(
        frustum, directional, directional ? data.GetWorldForward() : light.position, 0, casterPlanes);

    size_t total = 0;
    for (int list = 0; list < cullResults.sourceCount; ++list)
        total += cullResults.sources[list].count;
    // Sized for the case that every node survives, because the lists take pointers into this
    // storage and it must not move afterwards.
    indices.resize_uninitialized(total);
    size_t used = 0;
    const CullingParameters& parameters = cullResults.parameters;
    for (int list = 0; list < cullResults.sourceCount; ++list)
    {
        const RendererCullingSource& source = cullResults.sources[list];
        IndexList& out = lists[list];
        out = IndexList();
        out.indices = indices.data() + used;
        int count = 0;
        // The mask test fills the list, and the filters after it shrink the list in place, each
        // working on what the one before has left.
        for (size_t i = 0; i < source.count; ++i)
            if (CullingKernels::PassesLayerAndSceneMask(source.nodes[i], caster.cullingMask, parameters.sceneMasks,
                                                        parameters.sceneMaskArrayCount))
                out.indices[count++] = int32_t(i);
        count = CullingKernels::FilterFrustum(source.bounds, casterPlanes, casterPlaneCount, out.indices, count);
        if (useVolume)
            count = CullingKernels::FilterShadowCastersInVolume(source.nodes, source.bounds, caster, volume,
                                                                out.indices, count);
        else if (useSphere)
            count = CullingKernels::FilterShadowCastersInSphere(source.nodes, source.bounds, caster, sphere,
                                                                out.indices, count);
        else
            count = CullingKernels::FilterShadowCasters(source.nodes, source.bounds, caster, out.indices, count);
        // A directional light's casters go through the camera's own culling callback as its view
        // does: a capture that keeps only the sky keeps no caster either.
        if (directional && parameters.cullingCallback != nullptr && count > 0)
            count = std::clamp(parameters.cullingCallback(source.nodes, source.bounds, out.indices, count,
                                                          parameters.cullingCallbackUserData),
                               0, count);
        // Holds exactly the survivors; the next source's list starts right behind them, which is
        // why the loop advances by the final count. Survivors cannot outnumber their source's
        // nodes, so the shared array is large enough.
        out.size = count;
        out.reserved = count;
        if (count > 0)
        {
            Vector3f lo, hi;
            CullingKernels::CalculateBounds(source.bounds, out.indices, count, lo, hi);
            bounds.Encapsulate(MinMaxAABB(lo, hi));
        }
        used += size_t(count);
    }
    // Stays invalid when no list has a caster, and PrepareShadowMap takes that as the sign that
    // there is no map to make.
    return bounds;
}

// Fills in the resolution and the split distances without needing a device or a camera. Missing
// quality settings lead to one split and the lowest resolution, unless the light names its own.
void FillShadowMapSplitTable(ShadowMapJobHeader& header, const SharedLightData& data, const ShadowCullData& cullData,
                             const QualitySetting* quality, bool tierUsesCascades)
{
    ShadowMapJobHeader* h = &header;
    h->customResolution = data.m_Shadows.m_CustomResolution;
    int resolution = data.m_Shadows.m_Resolution;
    if (resolution == -1)
        resolution = quality != nullptr ? quality->shadowResolution : 0;
    // Resolution 3 gives a shift of 0, the full size, and resolution 0 gives 3, an eighth of it.
    // Values outside that range are clamped.
    h->resolutionShift = 3 - std::clamp(resolution, 0, 3);

    // Split table: one split for local lights and orthographic cameras.
    const float first = cullData.nearClip;
    const float last = cullData.shadowDistance;
    h->useCascades = tierUsesCascades;
    int count = 1;
    if (data.m_Type == kLightDirectional && !cullData.orthographic && h->useCascades && quality != nullptr)
        count = quality->shadowCascades;
    // Counts other than 2, 3 and 4 become 1, so the index writes below stay within the table of
    // five.
    if (count != 2 && count != 4)
        count = count == 3 ? 3 : 1;
    h->cascadeCount = count;
    h->splitFractions[0] = 0.0f;
    h->splitFractions[count] = 1.0f;
    if (count == 2 && quality != nullptr)
        h->splitFractions[1] = quality->shadowCascade2Split;
    if (count == 4 && quality != nullptr)
    {
        h->splitFractions[1] = quality->shadowCascade4Split.x;
        h->splitFractions[2] = quality->shadowCascade4Split.y;
        h->splitFractions[3] = quality->shadowCascade4Split.z;
    }
    if (count == 3)
    {
        h->splitFractions[1] = 1.0f / 3.0f;
        h->splitFractions[2] = 2.0f / 3.0f;
    }
    // Near 0.3, a shadow distance of 100 and a fraction of 0.25 put the first boundary at 0.3 +
    // 99.7 * 0.25 = 25.2.
    for (int i = 0; i <= count; ++i)
        h->splitDistances[i] = first + (last - first) * h->splitFractions[i];
    // Fills the unused entries, each 1 % beyond the one before, so the table keeps rising and has
    // no undefined values. With one split ending at 100 the rest are 101, 102.01 and about 103.03.
    for (int i = count; i <= 3; ++i)
    {
        h->splitDistances[i + 1] = h->splitDistances[i] * 1.01f;
        h->splitFractions[i + 1] = h->splitFractions[i] * 1.01f;
    }
}

namespace
{
    ProfilerMarker g_PrepareShadowMapMarker(kProfilerCategoryRender, "Shadows.PrepareShadowmap");
}

// Turns culled casters into a header that is ready to draw. Null means there is no shadow map: no
// caster bounds, no light, no shadow caster pass among the casters, or a point light on a device
// that cannot draw depth cubes. Otherwise the caller owns the returned reference. The lists must
// come from the same culling results, since their indices refer to those sources.
ShadowMapJobHeader* PrepareShadowMap(const ShadowCullData& cullData, const VisibleLight& light,
                                     const MinMaxAABB& casterBounds, CullResults& cullResults,
                                     const IndexList* casterLists)
{
    if (!casterBounds.IsValid() || light.light == nullptr)
        return nullptr;
    ProfilerMarkerScope sample(g_PrepareShadowMapMarker);
    const SharedLightData& data = *light.light;
    const QualitySetting* quality = CurrentQuality();
    const GraphicsCaps& caps = GetGraphicsCaps();

    // The renderer kinds prepare what their nodes draw for this pass first.
    CullingCallbackCameraInfo info = cullResults.cameraInfo;
    // Set on a local copy, so the culling results keep their camera info for the other passes.
    info.shadowCasterPass = true;
    InvokeRendererCullingCallbacks(casterLists, cullResults.sources.data(), cullResults.sourceCount, info);

    ShadowMapJobHeader* h = CreateShadowMapJobHeader(*light.light);
    // A plain pointer without a reference: the visible light has to stay where it is for as long
    // as the header uses it.
    h->visibleLight = &light;
    h->cullData = cullData;
    h->casterBounds = casterBounds;
    h->lightType = data.m_Type;
    h->reach = data.GetBoundingRange();
    h->shadowType = data.m_Shadows.m_Type;
    h->bias = data.m_Shadows.m_Bias;
    h->normalBias = data.m_Shadows.m_NormalBias;
    h->shadowNearPlane = data.m_Shadows.m_NearPlane;
    h->lightPosition = data.GetWorldPosition();
    h->lightForward = data.GetWorldForward();

    FillShadowMapSplitTable(*h, data, cullData, quality, TierUsesCascades());
    h->shadowProjection = quality != nullptr ? quality->shadowProjection : kShadowProjectionStableFit;
    h->qualityShadows = quality != nullptr ? quality->shadows : 0;
    h->qualityShadowDistance = quality != nullptr ? quality->shadowDistance : 0.0f;
    h->shadowNearPlaneOffset = quality != nullptr ? quality->shadowNearPlaneOffset : 0.0f;
    h->reversedDepth = caps.usesReverseZ;

    // The casters' render nodes and their shadow-casting slots.
    RenderNodeQueueInput input;
    input.visibleLists = casterLists;
    input.sources = cullResults.sources.data();
    input.listCount = cullResults.sourceCount;
    PrepareRenderNodes(input, 0, h->casterNodes);
    const Shader* replacement = nullptr;
    // An identifier that no longer resolves, or resolves to something other than a shader, counts
    // as no replacement, and the casters use their own shaders.
    if (cullResults.replacementShader != 0)
    {
        Object* object = Object::IDToPointer(cullResults.replacementShader);
        if (object != nullptr && object->IsDerivedFrom<Shader>())
            replacement = static_cast<Shader*>(object);
    }
    CollectShadowCasterEntries(h->casterNodes, replacement, cullResults.replacementTagID, h->casterEntries,
                               h->casterRanges);
    // The casters exist, but none has a slot that can cast. Release destroys the header and gives
    // the light's reference back.
    if (h->casterRanges.empty())
    {
        h->Release();
        return nullptr;
    }

    h->depthPrecision = TierPrefers32BitShadowMaps() ? 2 : 1;
    const int size = GetShadowMapSize(cullData, data.m_Type, GetShadowMapScreenFraction(light), h->resolutionShift,
                                      h->customResolution);
    h->width = h->height = size;
    if (data.m_Type == kLightPoint)
    {
        if (caps.hasDepthCubemaps && caps.IsFormatSupported(kFormatShadowAuto, kUsageRender))
        {
            h->format = kFormatShadowAuto;
            h->cube = true;
        }
        else
        {
            // Without depth cube maps the faces would need a distance-writing caster pass.
            h->Release();
            return nullptr;
        }
    }
    else
    {
        // Two cascades sit side by side: a 2048 by 1024 map holds two square tiles of 1024 without
        // wasting the lower half.
        if (h->cascadeCount == 2)
            h->height = h->width / 2;
        h->format = caps.hasNativeShadowMaps ? kFormatShadowAuto : kFormatDepthAuto;
    }
    // Last step, because it divides the final width and height into tiles and writes the split
    // masks of the caster ranges collected above.
    CalculateShadowSplits(*h);
    return h;
}

void CalculateShadowSplits(ShadowMapJobHeader& header)
{
    // A split that draws nothing (a disabled cascade, the cascades beyond the count) maps
    // every point to w = 1 at the map's near depth (1 under reversed depth): a shader that
    // still reads it divides by 1, not by 0, and finds no shadow there.
    for (Matrix4x4f& matrix : header.worldToShadow)
    {
        matrix.SetZero();
        matrix.Get(3, 3) = 1.0f;
        if (header.reversedDepth)
            matrix.Get(2, 3) = 1.0f;
    }
    // Each branch also sets the casters' split masks. Point lights leave the neutral matrices in
    // place, as their maps are looked up by direction; the default branch treats what remains as a
    // spot light.
    switch (header.lightType)
    {
    case kLightDirectional:
        CalculateDirectionalSplits(header);
        break;
    case kLightPoint:
        CalculatePointFaces(header);
        break;
    default:
        CalculateSpot(header);
        break;
    }
}

void CollectShadowCasterEntries(const RenderNodeQueue& queue, const Shader* replacement, int replacementTagID,
                                dynamic_array<ShadowCasterEntry>& entries, dynamic_array<ShadowCasterRange>& ranges)
{
    // Entries are appended node by node, so the slots of one node form a single run and a range
    // can describe them by its first and end index.
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        const uint32_t first = uint32_t(entries.size());
        const int subMeshCount = int(node.rendererData.subMeshCount);
        for (int slot = 0; slot < int(node.materialCount); ++slot)
        {
            SharedMaterialData* material = node.materials != nullptr ? node.materials[slot].sharedData : nullptr;
            Shader* own = material != nullptr ? material->shader : nullptr;
            if (own == nullptr)
                continue;
            // A camera drawing with a replacement shader casts its shadows with it too: the
            // slot's tag value picks the replacement's sub-shader, or drops the slot.
            Shader* shader = replacement != nullptr ? const_cast<Shader*>(replacement) : own;
            const int subShader = replacement != nullptr
                                      ? GetReplacementSubShaderIndexOfData(own, replacement, replacementTagID, material)
                                      : own->GetActiveSubShaderIndex();
            // No sub-shader of the replacement fits this slot, so it casts no shadow in this pass.
            if (subShader < 0)
                continue;
            int passIndex = 0;
            ShaderPass* pass = shader->GetShadowCasterPass(subShader, &passIndex);
            if (pass == nullptr)
                continue;
            ShadowCasterEntry entry;
            const int lastSubMesh = std::max(0, subMeshCount - 1);
            // Materials beyond the sub-mesh count draw the last sub-mesh again: with two
            // sub-meshes, slots 0 to 3 use 0, 1, 1 and 1. A node without sub-meshes stays at its
            // first index.
            entry.subMeshIndex = int(node.rendererData.firstSubMesh) + std::min(slot, lastSubMesh);
            entry.materialIndex = slot;
            entry.subShaderIndex = subShader;
            entry.passIndex = passIndex;
            entry.shader = shader;
            entry.pass = pass;
            entry.material = material;
            entries.push_back(entry);
        }
        const uint32_t end = uint32_t(entries.size());
        // Nodes that cannot cast get no range, so an empty range list means there is nothing to
        // draw. The mask of 1 is a starting value that the split calculation overwrites.
        if (end != first)
            ranges.push_back(ShadowCasterRange{n, first, end, 1});
    }
}

// Runs the whole preparation for one light and hands on what PrepareShadowMap returns: a header
// whose reference the caller has to release, or null. Despite the word job, the calls here are
// made one after the other.
ShadowMapJobHeader* StartShadowMapJob(const VisibleLight& light, CullResults& cullResults, Camera& camera,
                                      const MinMaxAABB& receiverBounds)
{
    (void)receiverBounds;
    if (light.light == nullptr || cullResults.sourceCount <= 0)
        return nullptr;
    const QualitySetting* quality = CurrentQuality();
    const QualitySettings* settings = GetQualitySettingsPtr();
    ShadowCullData cullData;
    PrepareShadowCullData(camera, quality != nullptr ? quality->shadowProjection : kShadowProjectionStableFit,
                          settings != nullptr ? settings->GetShadowDistance() : 0.0f, cullData);
    // One list per source of the pass (batch renderer groups' included).
    dynamic_array<IndexList> lists(size_t(cullResults.sourceCount), kMemTempJobAlloc);
    // The lists point into this array, so both have to stay alive across the PrepareShadowMap call
    // below.
    dynamic_array<int32_t> indices(kMemTempJobAlloc);
    const MinMaxAABB casterBounds = CullShadowCasters(light, cullResults, cullData, lists.data(), indices);
    return PrepareShadowMap(cullData, light, casterBounds, cullResults, lists.data());
}

// ---- rendering ----

namespace
{
    ProfilerMarker g_RenderShadowMapMarker(kProfilerCategoryRender, "Shadows.RenderShadowMap");

    // The device's profile event of a marker, with the marker's own sample, for a scope.
    class ScopedShadowProfileEvent
    {
      public:
        // The sample starts before the device event, and the destructor's body ends the event
        // before the sample member is destroyed, so the two are properly nested.
        ScopedShadowProfileEvent(GfxDevice& device, const ProfilerMarker& marker) : m_Device(device), m_Sample(marker)
        {
            m_Device.BeginProfileEvent(&marker);
        }
        ~ScopedShadowProfileEvent() { m_Device.EndProfileEvent(); }
        ScopedShadowProfileEvent(const ScopedShadowProfileEvent&) = delete;
        ScopedShadowProfileEvent& operator=(const ScopedShadowProfileEvent&) = delete;

      private:
        GfxDevice& m_Device;
        ProfilerMarkerScope m_Sample;
    };

    // A stereo device whose rendering mode is 1 asks for the least depth precision.
    int ShadowMapDepthPrecision(const ShadowMapJobHeader& h)
    {
        const IVRDevice* vr = XRService::Get().Device();
        if (vr != nullptr && vr->GetStereoRenderingMode() == 1)
            return 1;
        return h.depthPrecision;
    }

    // Borrows a temporary target from the buffer manager. The caller gets the texture and with it
    // the task of returning it; null means that no target could be had.
    RenderTexture* GetShadowMapTexture(const ShadowMapJobHeader& h, RenderBufferManager& manager, GfxDevice& device)
    {
        const GfxDeviceRenderer renderer = device.GetRenderer();
        // Only these devices receive the chosen depth precision; the others get the smallest
        // format without stencil.
        const bool precisionMatters = renderer == kGfxRendererD3D11 || renderer == kGfxRendererPS4 ||
                                      renderer == kGfxRendererMetal || renderer == kGfxRendererD3D12 ||
                                      renderer == kGfxRendererSwitch || renderer == kGfxRendererXboxOneD3D12;
        RenderTextureDesc desc;
        desc.width = h.width;
        desc.height = h.height;
        desc.colorFormat = h.format;
        desc.depthFormat = precisionMatters ? ShadowMapDepthPrecision(h) : kDepthFormatMin16bits_NoStencil;
        desc.dimension = h.cube ? kTexDimCUBE : kTexDim2D;
        desc.mipCount = 1;
        desc.flags = 0;
        RenderTexture* texture = manager.GetTextures().GetTempBuffer(desc);
        if (texture == nullptr)
            return nullptr;
        texture->SetName("Shadowmap");
        // Bilinear filtering is reserved for the shadow format; blending raw depths of the other
        // format would invent depths between caster and background.
        const bool filtered = h.format == kFormatShadowAuto && (h.useCascades || h.shadowType == kShadowSoft);
        texture->SetFilterMode(filtered ? kTexFilterBilinear : kTexFilterNearest);
        // A reused buffer may exist on the device already. If creation fails, the buffer goes back
        // to the pool, so it is not leaked.
        if (!texture->IsCreated() && !texture->Create())
        {
            manager.GetTextures().ReleaseTempBuffer(texture);
            return nullptr;
        }
        return texture;
    }

    // Point and spot maps take the light's bias, twice over on a device that asks for it.
    float LocalLightShadowBias(const ShadowMapJobHeader& h)
    {
        return GetGraphicsCaps().doublePointLightBias ? 2.0f * h.bias : h.bias;
    }

    void SetShadowMapLightConstants(const ShadowMapJobHeader& h, BuiltinShaderParamValues& builtins)
    {
        switch (h.lightType)
        {
        case kLightDirectional:
            // A fourth component of 0 marks a direction, pointing back towards the light; the
            // local lights write a position with 1 there.
            builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0,
                                    Vector4f(-h.lightForward.x, -h.lightForward.y, -h.lightForward.z, 0.0f));
            break;
        case kLightPoint:
        {
            // The same planes as in CalculatePointFaces; changing one place without the other
            // would shift the compared depths.
            const float nearPlane = LocalShadowNear(h.reach, h.shadowNearPlane);
            const float farPlane = 1.01f * h.reach;
            builtins.SetVectorParam(kShaderVecLightPositionRange,
                                    Vector4f(h.lightPosition.x, h.lightPosition.y, h.lightPosition.z, 1.0f / h.reach));
            // The first two terms rebuild depth from distance d as -x + y / d. With near 0.1 and
            // far 10.1 they are -1.01 and -0.101, which gives 0 at the near plane and 1 at the far
            // plane.
            builtins.SetVectorParam(kShaderVecLightProjectionParams,
                                    Vector4f(farPlane / (nearPlane - farPlane),
                                             farPlane * nearPlane / (nearPlane - farPlane), h.bias, 0.97f));
            builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0,
                                    Vector4f(h.lightPosition.x, h.lightPosition.y, h.lightPosition.z, 1.0f));
            // Point maps set the bias once here for the six faces, while the directional and spot
            // paths write it themselves after setting their projection.
            builtins.SetVectorParam(kShaderVecLightShadowBias, Vector4f(LocalLightShadowBias(h), 0, 0, 0));
            break;
        }
        default:
            builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0,
                                    Vector4f(h.lightPosition.x, h.lightPosition.y, h.lightPosition.z, 1.0f));
            break;
        }
    }

    // The light events' pass masks: point faces in bits 0-5, directional cascades 6-9, the
    // spot light's pass bit 10; the whole map is every bit of its kind.
    const uint32_t kPointShadowPasses = 0x3Fu;
    const uint32_t kDirectionalShadowPasses = 0x3C0u;
    const uint32_t kSpotShadowPasses = 0x400u;

    uint32_t ShadowMapPassMask(int lightType)
    {
        if (lightType == kLightPoint)
            return kPointShadowPasses;
        return lightType == kLightDirectional ? kDirectionalShadowPasses : kSpotShadowPasses;
    }

    // One map being drawn: its texture, the light's events and the device.
    struct ShadowMapDraw
    {
        // References to what RenderShadowMap holds on its stack or was given, so a draw must not
        // outlive that call.
        ShadowMapJobHeader& h;
        ShaderPassContext& passContext;
        GfxDevice& device;
        RenderTexture* texture;
        uint32_t targetFlags;
        // Billboards in the casters face the light's camera; the scope puts the view's values back.
        BillboardCameraParamsScope& billboards;

        void LightEvent(int event, uint32_t mask) const
        {
            if (h.lightData != nullptr)
                ExecuteLightEvent(*h.lightData, event, mask, passContext);
        }
        void ActivateAndClear(int face) const
        {
            RenderTexture::SetActive(texture, 0, face, 0, targetFlags);
            // White and depth 1 stand for no caster, so texels that nothing is drawn to leave
            // their receivers lit.
            GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        }
        void SetCamera(const Matrix4x4f& projection, const Matrix4x4f& view) const
        {
            // The combined matrix and the clip planes are derived from the two matrices, so they
            // must be updated after both are set.
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.UpdateViewProjectionMatrix();
            SetDeviceCameraClipPlanes(device);
            Matrix4x4f cameraToWorld;
            Matrix4x4f::Invert_General3D(view, cameraToWorld);
            const QualitySetting* quality = CurrentQuality();
            billboards.Set(quality != nullptr && quality->billboardsFaceCameraPosition, view,
                           cameraToWorld.GetPosition());
        }
    };

    // Soft cascaded maps widen the normal bias: their filter reaches further than a texel.
    bool DirectionalNormalBiasScaled(const ShadowMapJobHeader& h)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const QualitySetting* quality = CurrentQuality();
        return h.shadowType == kShadowSoft && caps.hasSoftShadows && h.useCascades && !caps.disableSoftShadows &&
               quality != nullptr && quality->shadows > 1 && quality->shadowDistance > 0.0f;
    }

    void RenderDirectionalShadowMap(const ShadowMapDraw& draw)
    {
        ShadowMapJobHeader& h = draw.h;
        GfxDevice& device = draw.device;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        // The whole map is cleared once, before the tiles: activating or clearing again inside the
        // loop would wipe the tiles already drawn.
        draw.ActivateAndClear(-1);
        draw.LightEvent(kLightEventBeforeShadowMap, kDirectionalShadowPasses);
        const float normalBias = h.normalBias * (DirectionalNormalBiasScaled(h) ? 3.65f : 1.0f);
        int split = 0;
        for (int row = 0; row < h.rows; ++row)
        {
            for (int column = 0; column < h.columns; ++column, ++split)
            {
                const ShadowCascadeInfo& info = h.splits[split];
                if (!info.enabled)
                    continue;
                draw.SetCamera(info.projection, info.shadowMatrix);
                // Turns the bias from world units into clip depth. In a clip range of -1 to 1 that
                // matrix entry has the size 2 / depth range, so a bias of 0.05 over a range of 100
                // becomes 0.001.
                const float depthBias = -h.bias * device.GetProjectionMatrix().Get(2, 2);
                // The normal bias is scaled by the larger side of a texel: 0.4 with texels of 0.05
                // gives 0.02 world units. Far cascades with coarser texels thereby get a larger
                // offset.
                builtins.SetVectorParam(
                    kShaderVecLightShadowBias,
                    Vector4f(depthBias, 1.0f, normalBias * std::max(info.texelSizeX, info.texelSizeY), 0.0f));
                // Has to match the scale and offset of the tile matrix built in
                // CalculateDirectionalSplits for this split.
                const RectInt viewport(column * h.tileWidth, row * h.tileHeight, h.tileWidth, h.tileHeight);
                device.SetViewport(viewport);
                if (h.cascadeCount == 1)
                {
                    // One texel of border stays at the cleared depth, so lookups clamped to
                    // the edge find no caster.
                    device.SetScissorRect(
                        RectInt(viewport.x + 1, viewport.y + 1, viewport.width - 2, viewport.height - 2));
                }
                // Cascade 0 is bit 6, so split 2 reports 0x100.
                draw.LightEvent(kLightEventBeforeShadowMapPass, 0x40u << split);
                DrawSplitCasters(h, split, info.viewProjection, draw.passContext);
                draw.LightEvent(kLightEventAfterShadowMapPass, 0x40u << split);
                // RenderShadowMap sets a saved scissor again but does not turn one off, so the
                // border has to be lifted here.
                if (h.cascadeCount == 1)
                    device.DisableScissor();
            }
        }
    }

    void RenderPointShadowMap(const ShadowMapDraw& draw)
    {
        ShadowMapJobHeader& h = draw.h;
        for (int face = 0; face < 6; ++face)
        {
            // Faces are separate targets, so each one is activated and cleared on its own. This
            // comes before the light's first event, so that its commands find a bound target.
            draw.ActivateAndClear(face);
            if (face == 0)
                draw.LightEvent(kLightEventBeforeShadowMap, kPointShadowPasses);
            draw.SetCamera(h.faceProjections[face], h.faceViews[face]);
            draw.device.SetViewport(RectInt(0, 0, h.width, h.height));
            draw.LightEvent(kLightEventBeforeShadowMapPass, 1u << face);
            // Multiplies the matrices without depth reversal; here the product serves for the sort
            // keys of the draws, not for lookups.
            DrawSplitCasters(h, face, h.faceProjections[face] * h.faceViews[face], draw.passContext);
            draw.LightEvent(kLightEventAfterShadowMapPass, 1u << face);
        }
    }

    void RenderSpotShadowMap(const ShadowMapDraw& draw)
    {
        ShadowMapJobHeader& h = draw.h;
        draw.ActivateAndClear(-1);
        draw.LightEvent(kLightEventBeforeShadowMap, kSpotShadowPasses);
        draw.SetCamera(h.spotProjection, h.spotView);
        draw.device.SetViewport(RectInt(0, 0, h.width, h.height));
        // Under reversed depth larger values are nearer, so the bias changes sign to keep pushing
        // casters away from the light.
        draw.device.GetBuiltinParamValues().SetVectorParam(
            kShaderVecLightShadowBias, Vector4f(LocalLightShadowBias(h) * (h.reversedDepth ? -1.0f : 1.0f), 0, 0, 0));
        draw.LightEvent(kLightEventBeforeShadowMapPass, kSpotShadowPasses);
        DrawSplitCasters(h, 0, h.spotProjection * h.spotView, draw.passContext);
        draw.LightEvent(kLightEventAfterShadowMapPass, kSpotShadowPasses);
    }
} // namespace

// Draws the prepared header and returns the map as a temporary texture that the caller has to give
// back, or null when there is no buffer manager, device, size or target. View, projection,
// viewport and scissor are put back, but this function does not activate the earlier render target
// again, so a caller has to bind its own before drawing on.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& h, ShaderPassContext& passContext, uint32_t renderTargetFlags)
{
    RenderBufferManager* manager = GetRenderBufferManager();
    if (manager == nullptr || !HasGfxDevice() || h.width <= 0)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    ScopedShadowProfileEvent profile(device, g_RenderShadowMapMarker);
    // Fetched before any device state is changed, so the failure path can return without undoing
    // anything.
    RenderTexture* texture = GetShadowMapTexture(h, *manager, device);
    if (texture == nullptr)
        return nullptr;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const RectInt savedViewport = device.GetViewport();
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();
    SetShadowMapLightConstants(h, device.GetBuiltinParamValues());

    // A map is drawn from the light alone: a camera drawing both eyes in one pass would otherwise
    // send each caster to both eyes' places in the map.
    ScopedMonoStereoRendering mono(device, passContext);
    BillboardCameraParamsScope billboards(passContext.keywords, device.GetBuiltinParamValues());
    // Every face and tile is cleared before it is drawn: what the target held is not needed.
    const ShadowMapDraw draw{
        h, passContext, device, texture, renderTargetFlags | kActivateDiscardColor | kActivateDiscardDepth, billboards};
    if (h.lightType == kLightDirectional)
        RenderDirectionalShadowMap(draw);
    else if (h.lightType == kLightPoint)
        RenderPointShadowMap(draw);
    else
        RenderSpotShadowMap(draw);
    // Ends the single-view scope before the last light event, so that event's commands run in the
    // stereo state the caller came with.
    mono.Restore();
    draw.LightEvent(kLightEventAfterShadowMap, ShadowMapPassMask(h.lightType));

    if (scissorWasEnabled)
        device.SetScissorRect(savedScissor);
    // The combined matrix is refreshed after both parts are back; otherwise the next draw could
    // still use the light's.
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    device.UpdateViewProjectionMatrix();
    device.SetViewport(savedViewport);
    return texture;
}

// ---- shader state ----

void SetShadowCascadeConstants(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                               const Vector4f splitSpheres[4], ShaderPassContext& passContext)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // Starts at 1: the first cascade's matrix is not written by this function.
    for (int i = 1; i < 4; ++i)
        builtins.SetMatrixParam(BuiltinShaderMatrixParam(kShaderMatWorldToShadow + i), worldToShadow[i]);
    // Neighbouring entries form each cascade's depth interval. Distances of 0.3, 25, 50, 75 and
    // 100 give near values 0.3, 25, 50, 75 and far values 25, 50, 75, 100.
    builtins.SetVectorParam(kShaderVecLightSplitsNear,
                            Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    builtins.SetVectorParam(kShaderVecLightSplitsFar,
                            Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int i = 0; i < 4; ++i)
        builtins.SetVectorParam(BuiltinShaderVectorParam(kShaderVecShadowSplitSpheres0 + i), splitSpheres[i]);
    builtins.SetVectorParam(kShaderVecShadowSplitSqRadii,
                            Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    float lengths[4];
    // The length measures how strongly a cascade scales the world down to its map; if the second
    // cascade scales a quarter as much as the first, its ratio is 4. The small addend keeps an
    // unused cascade, whose matrix has zero axes, from causing a division by zero.
    for (int i = 0; i < 4; ++i)
        lengths[i] = Magnitude(worldToShadow[i].GetAxisX()) + 1e-6f;
    builtins.SetVectorParam(kShaderVecShadowCascadeScales,
                            Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    // Both branches are needed, since the context can still carry the keyword from a light drawn
    // earlier.
    if (cascadeCount <= 1)
        passContext.keywords.Enable(kKeywordShadowsSingleCascade);
    else
        passContext.keywords.Disable(kKeywordShadowsSingleCascade);
}

bool DeviceSupportsShadows()
{
    return GetGraphicsCaps().hasShadows;
}

// With requireDistance false, a shadow distance of 0 still counts as enabled; callers that are
// about to draw a map can ask for a positive distance as well.
bool ShadowsEnabled(bool requireDistance)
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    if (!DeviceSupportsShadows() || settings == nullptr || settings->GetCurrent().shadows == 0)
        return false;
    return !requireDistance || settings->GetShadowDistance() > 0.0f;
}

// Takes the quality values as arguments, so a header's stored copies can be tested as well as the
// current settings. Level 1 allows hard shadows only.
bool SoftShadowsEnabled(int qualityShadows, float shadowDistance)
{
    return !GetGraphicsCaps().disableSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}
