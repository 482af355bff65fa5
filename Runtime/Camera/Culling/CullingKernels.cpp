/*
 * Tests scene nodes and their world boxes against masks, planes, layer distances and shadow caster
 * rules, and reports which indices pass. CullAllVisible and CullFrustum scan a range of nodes and
 * fill an output list; the Filter functions take such a list, compact it in place and return the
 * new count, so they can be chained by passing each count on to the next. Nodes and bounds are
 * parallel arrays: index i means the same object in both. CullFrustum packs its planes into groups
 * of four and picks a loop built for that group count and distance mode, while the list filters
 * choose the mode at run time. Nothing is kept between calls.
 */
#include "Runtime/Camera/Culling/CullingKernels.h"

#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/SceneCullingExtension.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Four planes as component rows, so one box is tested against four planes at once.
    struct CullingPlaneGroup
    {
        // Slot k of the four arrays together makes one plane.
        float nx[4], ny[4], nz[4], d[4];
    };

    // Three groups hold 12 planes. CullingParameters::kMaxPlanes must not exceed that, as it
    // bounds the writes to the group array and the row picked in the kernel table.
    const int kMaxCullingPlaneGroups = 3;

    // Groups of four; the slots left in the last group repeat the last plane, so they
    // reject nothing more.
    int BuildCullingPlaneGroups(const Plane* planes, int planeCount, CullingPlaneGroup* groups)
    {
        // Rounds up: 6 planes give (6 + 3) / 4 = 2 groups, and 4 planes give 1.
        const int groupCount = (planeCount + 3) / 4;
        for (int g = 0; g < groupCount; ++g)
            for (int k = 0; k < 4; ++k)
            {
                // With 6 planes, slots 6 and 7 of the second group are clamped to index 5, so the
                // source array is not read past its end.
                const Plane& p = planes[std::min(g * 4 + k, planeCount - 1)];
                groups[g].nx[k] = p.normal.x;
                groups[g].ny[k] = p.normal.y;
                groups[g].nz[k] = p.normal.z;
                groups[g].d[k] = p.distance;
            }
        return groupCount;
    }

    // A box is outside a plane when -(n.c + d) > |n.x| e.x + |n.y| e.y + |n.z| e.z.
    template <int Groups> inline bool BoxOutsideAnyPlaneGroup(const CullingPlaneGroup* groups, const AABB& box)
    {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        // Results are gathered with |= and no early exit, so the work is the same for each box and
        // the inner loop of four stays free of branches, which suits vector instructions.
        bool outside = false;
        for (int g = 0; g < Groups; ++g)
        {
            const CullingPlaneGroup& p = groups[g];
            for (int k = 0; k < 4; ++k)
            {
                const float distance = p.nx[k] * c.x + p.ny[k] * c.y + p.nz[k] * c.z + p.d[k];
                const float radius = std::fabs(p.nx[k]) * e.x + std::fabs(p.ny[k]) * e.y + std::fabs(p.nz[k]) * e.z;
                // The comparison is strict, so a box that just touches a plane from behind still
                // counts as inside.
                outside |= -distance > radius;
            }
        }
        return outside;
    }

    // The same test for one plane. With normal (0, 0, 1) and distance -10, a box at z = 8 with
    // extent 1 has signed distance -2, and 2 > 1 puts it outside; at z = 9.5 it is 0.5 behind,
    // less than its radius, so it stays.
    inline bool BoxOutsideCullingPlane(const Plane& p, const AABB& box)
    {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        const float distance = Dot(p.normal, c) + p.distance;
        const float radius = std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
        return -distance > radius;
    }

    // Group 0 marks a node without LOD masking, which passes even when there are no arrays. Other
    // nodes need a shared bit between their lodMask and the mask their array holds for the group.
    inline bool NodePassesSceneMask(const SceneNode& node, const SceneMaskArray* arrays, int arrayCount)
    {
        const uint32_t group = node.GetLODGroupIndex();
        if (group == 0)
            return true;
        // The set is checked before arrays[set] is read, and the group before masks[group]. A node
        // whose set or group is out of range is rejected, not drawn by default.
        const int set = node.lodDataIndex;
        if (set < 0 || set >= arrayCount || group >= arrays[set].count)
            return false;
        return (arrays[set].masks[group] & node.lodMask) != 0;
    }

    inline bool NodePassesCullingMask(const SceneNode& node, uint32_t mask, const SceneMaskArray* arrays,
                                      int arrayCount)
    {
        // The layer is cut to 0..31 because shifting a 32-bit value by 32 or more is undefined;
        // layer 33 would test bit 1. The cheap checks on the node come before the LOD lookup.
        return node.renderer != nullptr && ((mask >> (node.layer & 31)) & 1u) != 0 &&
               (node.flags & kSceneNodeRemovalPendingBit) == 0 && NodePassesSceneMask(node, arrays, arrayCount);
    }

    inline bool NodePassesCullingMask(const SceneNode& node, const CullingParameters& parameters)
    {
        return NodePassesCullingMask(node, parameters.cullingMask, parameters.sceneMasks,
                                     parameters.sceneMaskArrayCount);
    }

    // The renderer's local box placed by its world matrix, as an oriented box, against a
    // plane: outside when its centre lies farther behind the plane than its projected radius.
    bool OrientedBoxOutsidePlane(const Plane& p, const Matrix4x4f& world, const AABB& local)
    {
        const Vector3f centre = world.MultiplyPoint3(local.m_Center);
        const Vector3f& e = local.m_Extent;
        // Projects the three world axes on the normal. The axes must carry the world scale for
        // this to be in world units: an x axis of (3, 0, 0) with local extent 2 adds 6 along a
        // normal of (1, 0, 0).
        const float radius = std::fabs(Dot(p.normal, world.GetAxisX())) * e.x +
                             std::fabs(Dot(p.normal, world.GetAxisY())) * e.y +
                             std::fabs(Dot(p.normal, world.GetAxisZ())) * e.z;
        return -(Dot(p.normal, centre) + p.distance) > radius;
    }

    // Mode 3 casts shadows without being drawn itself, so camera lists drop it while the shadow
    // caster test lets it through.
    inline bool NodeIsShadowsOnly(const SceneNode& node)
    {
        return node.GetShadowCastingMode() == 3;
    }

    // Distance mode 0 none, 1 planar (the far plane moved to the layer's distance), 2 spherical.
    template <int Mode>
    inline bool NodePassesLayerDistance(const SceneNode& node, const AABB& box, const CullingParameters& parameters)
    {
        const int layer = int(node.layer & 31);
        // Planar mode does not look at layerCullDistances, so the plane of a layer without a limit
        // must itself reject nothing unwanted.
        if (Mode == 1)
            return !BoxOutsideCullingPlane(parameters.layerFarCullPlanes[layer], box);
        if (Mode == 2)
        {
            const float d = parameters.layerCullDistances[layer];
            // A distance of 0 means no limit. The test uses the box centre alone, so a large box
            // is dropped once its centre is beyond the distance, even if a near side is within it.
            return d == 0 || SqrMagnitude(box.m_Center - parameters.position) <= d * d;
        }
        return true;
    }

    // Run-time choice of mode for the list filters; values other than 1 and 2 apply no distance
    // limit.
    inline bool NodePassesLayerDistance(const SceneNode& node, const AABB& box, const CullingParameters& parameters)
    {
        if (parameters.layerCull == 1)
            return NodePassesLayerDistance<1>(node, box, parameters);
        if (parameters.layerCull == 2)
            return NodePassesLayerDistance<2>(node, box, parameters);
        return true;
    }

    // Groups and Mode are template arguments, so the plane loop has a fixed length and the mode
    // tests are settled at compile time. Output needs room for end - first indices, which come out
    // in ascending order.
    template <int Groups, int Mode>
    int CullFrustumKernelVariant(const SceneNode* nodes, const AABB* bounds, int first, int end,
                                 const CullingParameters& parameters, const CullingPlaneGroup* groups, int32_t* output)
    {
        int count = 0;
        for (int i = first; i < end; ++i)
        {
            const SceneNode& node = nodes[i];
            if (!NodePassesCullingMask(node, parameters) || NodeIsShadowsOnly(node))
                continue;
            if (BoxOutsideAnyPlaneGroup<Groups>(groups, bounds[i]) ||
                !NodePassesLayerDistance<Mode>(node, bounds[i], parameters))
                continue;
            output[count++] = i;
        }
        return count;
    }

    typedef int (*CullFrustumKernelFunction)(const SceneNode*, const AABB*, int, int, const CullingParameters&,
                                             const CullingPlaneGroup*, int32_t*);
    // The row is the group count minus one and the column is the distance mode, so 6 planes with
    // spherical distances use [1][2]. A new mode or a larger group limit needs matching entries
    // here.
    const CullFrustumKernelFunction kCullFrustumKernelVariants[kMaxCullingPlaneGroups][3] = {
        {&CullFrustumKernelVariant<1, 0>, &CullFrustumKernelVariant<1, 1>, &CullFrustumKernelVariant<1, 2>},
        {&CullFrustumKernelVariant<2, 0>, &CullFrustumKernelVariant<2, 1>, &CullFrustumKernelVariant<2, 2>},
        {&CullFrustumKernelVariant<3, 0>, &CullFrustumKernelVariant<3, 1>, &CullFrustumKernelVariant<3, 2>},
    };
} // namespace

// Gives callers the node test used by the culling loops. It does not look at the shadow casting
// mode, so a shadows-only node can pass.
bool CullingKernels::PassesLayerAndSceneMask(const SceneNode& node, uint32_t cullingMask,
                                             const SceneMaskArray* sceneMasks, int sceneMaskArrayCount)
{
    return NodePassesCullingMask(node, cullingMask, sceneMasks, sceneMaskArrayCount);
}

// Applies the masks and drops shadows-only nodes, with no plane or layer distance test;
// FilterLayerDistance can apply the distances to the result afterwards.
int CullingKernels::CullAllVisible(const SceneNode* nodes, int first, int end, const CullingParameters& parameters,
                                   int32_t* output)
{
    int count = 0;
    for (int i = first; i < end; ++i)
        if (NodePassesCullingMask(nodes[i], parameters) && !NodeIsShadowsOnly(nodes[i]))
            output[count++] = i;
    return count;
}

int CullingKernels::CullFrustum(const SceneNode* nodes, const AABB* bounds, int first, int end,
                                const CullingParameters& parameters, int32_t* output)
{
    const int planeCount = std::min(parameters.cullingPlaneCount, int(CullingParameters::kMaxPlanes));
    // Without planes nothing is reported as visible. The return also protects the table lookup
    // below, where a group count of 0 would index row -1.
    if (planeCount <= 0)
        return 0;
    CullingPlaneGroup groups[kMaxCullingPlaneGroups];
    const int groupCount = BuildCullingPlaneGroups(parameters.cullingPlanes, planeCount, groups);
    // Clamping keeps the table column valid: negative values act as mode 0 and values above 2 as
    // mode 2.
    const int mode = std::clamp(parameters.layerCull, 0, 2);
    return kCullFrustumKernelVariants[groupCount - 1][mode](nodes, bounds, first, end, parameters, groups, output);
}

int CullingKernels::FilterLayerDistance(const SceneNode* nodes, const AABB* bounds, const CullingParameters& parameters,
                                        int32_t* list, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        // Writing into the list being read is fine because kept never passes i, so an entry is
        // read before its slot can be reused. The survivors keep their order.
        if (NodePassesLayerDistance(nodes[index], bounds[index], parameters))
            list[kept++] = index;
    }
    return kept;
}

int CullingKernels::FilterMaskAndLayerDistance(const SceneNode* nodes, const AABB* bounds,
                                               const CullingParameters& parameters, int32_t* list, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        const SceneNode& node = nodes[index];
        if (NodePassesCullingMask(node, parameters) && !NodeIsShadowsOnly(node) &&
            NodePassesLayerDistance(node, bounds[index], parameters))
            list[kept++] = index;
    }
    return kept;
}

// Takes the scene masks from the arguments in place of those in parameters, and unlike the
// overload above keeps shadows-only nodes.
int CullingKernels::FilterMaskAndLayerDistance(const SceneNode* nodes, const AABB* bounds,
                                               const CullingParameters& parameters, const SceneMaskArray* sceneMasks,
                                               int sceneMaskArrayCount, int32_t* list, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        const SceneNode& node = nodes[index];
        if (NodePassesCullingMask(node, parameters.cullingMask, sceneMasks, sceneMaskArrayCount) &&
            NodePassesLayerDistance(node, bounds[index], parameters))
            list[kept++] = index;
    }
    return kept;
}

// Flagged nodes stay in list and the rest are appended to second. Counting starts from the
// secondCount passed in, so the caller must set it first, and second needs room for up to count
// more entries.
int CullingKernels::SplitByFlag(const SceneNode* nodes, int32_t* list, int count, int32_t* second, int& secondCount)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        if (nodes[index].rendererFlag != 0)
            list[kept++] = index;
        else
            second[secondCount++] = index;
    }
    return kept;
}

int CullingKernels::CullWithExtension(ISceneCullingExtension& extension, const void* visibility, const SceneNode* nodes,
                                      const AABB* bounds, int32_t* list, int count)
{
    const int kept = extension.CullList(visibility, nodes, bounds, list, count);
    // The extension's count is not taken as given: for a list of 10, a result of 12 becomes 10 and
    // -1 becomes 0, so callers do not run past the list.
    return std::clamp(kept, 0, count);
}

// Tests boxes alone, with no masks. Unlike CullFrustum, a plane count of 0 keeps the whole list.
int CullingKernels::FilterFrustum(const AABB* bounds, const Plane* planes, int planeCount, int32_t* list, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (IsBoxVisible(bounds[list[i]], planes, planeCount))
            list[kept++] = list[i];
    return kept;
}

void CullingKernels::CalculateBounds(const AABB* bounds, const int32_t* list, int count, Vector3f& outMin,
                                     Vector3f& outMax)
{
    // Starting from inverted infinities lets the first box replace both corners. An empty list
    // leaves min at +infinity and max at -infinity, so callers must handle that before using the
    // result as a box.
    const float inf = std::numeric_limits<float>::infinity();
    outMin = Vector3f(inf, inf, inf);
    outMax = Vector3f(-inf, -inf, -inf);
    for (int i = 0; i < count; ++i)
    {
        const AABB& box = bounds[list[i]];
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        outMin = Vector3f(std::min(outMin.x, lo.x), std::min(outMin.y, lo.y), std::min(outMin.z, lo.z));
        outMax = Vector3f(std::max(outMax.x, hi.x), std::max(outMax.y, hi.y), std::max(outMax.z, hi.z));
    }
}

// Sets or clears one flag per sphere, with xyz as centre and w as radius. The bit argument is a
// mask, not a bit number, and the other bits of each state are preserved. With no planes the flag
// is set for the whole range.
void CullingKernels::SetSphereVisibility(const Vector4f* spheres, int first, int end, const Plane* planes,
                                         int planeCount, uint8_t* states, uint8_t bit)
{
    for (int i = first; i < end; ++i)
    {
        const Vector3f centre(spheres[i].x, spheres[i].y, spheres[i].z);
        bool outside = false;
        for (int p = 0; p < planeCount && !outside; ++p)
            outside = Dot(planes[p].normal, centre) + planes[p].distance < -spheres[i].w;
        states[i] = outside ? uint8_t(states[i] & ~bit) : uint8_t(states[i] | bit);
    }
}

bool CullingKernels::IsBoxVisible(const AABB& box, const Plane* planes, int planeCount)
{
    for (int p = 0; p < planeCount; ++p)
        if (BoxOutsideCullingPlane(planes[p], box))
            return false;
    return true;
}

bool CullingKernels::IsBoxInRange(const AABB& box, const CullingRange& range)
{
    if (!range.spherical)
        return !BoxOutsideCullingPlane(range.plane, box);
    // A centre inside the sphere accepts at once and spares the nearest-point test. Otherwise the
    // box's nearest point decides: with radius 5, a box of half size 2 centred 6 away along x
    // fails 36 < 25 but passes 16 < 25.
    if (SqrMagnitude(box.m_Center - range.centre) < range.radiusSquared)
        return true;
    return SqrDistancePointAABB(range.centre, box) < range.radiusSquared;
}

bool CullingKernels::PassesShadowCasterTest(const SceneNode& node, const AABB& box,
                                            const ShadowCasterCullingParameters& caster)
{
    // The renderer is checked here before it is read below, and FilterShadowCastersInVolume relies
    // on this when it fetches the placement.
    if (node.GetShadowCastingMode() == 0 || node.renderer == nullptr)
        return false;
    // An index below kLightmapIndexNone counts as having a lightmap; that value and those above it
    // count as none.
    if (caster.excludeLightmapped && node.renderer->GetRendererData().lightmapIndex < kLightmapIndexNone)
        return false;
    const uint32_t layer = node.layer & 31u;
    if (((caster.cullingMask >> layer) & 1u) == 0)
        return false;
    // A null distance table and a 0 entry both mean no limit for the layer. A table that is given
    // must cover all 32 layers.
    const float distance = caster.layerCullDistances != nullptr ? caster.layerCullDistances[layer] : 0.0f;
    if (distance == 0.0f)
        return true;
    if (caster.spherical)
        return SqrMagnitude(box.m_Center - caster.position) <= distance * distance;
    // The normal points back towards the viewer. With normal (0, 0, -1), offset 0 and distance 50,
    // a box of extent 2 at z = 53 is 3 behind the plane and is dropped, while at z = 51 it is 1
    // behind and stays.
    return !BoxOutsideCullingPlane(Plane(caster.planeNormal, distance + caster.planeOffset), box);
}

int CullingKernels::FilterShadowCasters(const SceneNode* nodes, const AABB* bounds,
                                        const ShadowCasterCullingParameters& caster, int32_t* list, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        if (PassesShadowCasterTest(nodes[index], bounds[index], caster))
            list[kept++] = index;
    }
    return kept;
}

int CullingKernels::FilterShadowCastersInSphere(const SceneNode* nodes, const AABB* bounds,
                                                const ShadowCasterCullingParameters& caster, const Vector4f& sphere,
                                                int32_t* list, int count)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    // Compared with squared distances, which avoids a square root. The test is strict, so a sphere
    // of radius 0 keeps nothing.
    const float radiusSquared = sphere.w * sphere.w;
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        if (PassesShadowCasterTest(nodes[index], bounds[index], caster) &&
            SqrDistancePointAABB(centre, bounds[index]) < radiusSquared)
            list[kept++] = index;
    }
    return kept;
}

int CullingKernels::FilterShadowCastersInVolume(const SceneNode* nodes, const AABB* bounds,
                                                const ShadowCasterCullingParameters& caster, const Plane planes[6],
                                                int32_t* list, int count)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = list[i];
        const SceneNode& node = nodes[index];
        // The world box test is cheap and weeds out most distant casters before the renderer's
        // placement is read.
        if (!PassesShadowCasterTest(node, bounds[index], caster) || !IsBoxVisible(bounds[index], planes, 6))
            continue;
        const TransformInfo& placement = node.renderer->GetTransformInfoRaw();
        bool outside = false;
        // The oriented box fits more tightly. A cube of half size 1 turned 45 degrees has a world
        // box of half size 1.414 in x and y; along the normal (0.707, 0.707, 0) that box has
        // radius 2 but the cube only 1, so a centre 1.5 behind the plane passes the first test and
        // is dropped here.
        for (int p = 0; p < 6 && !outside; ++p)
            outside = OrientedBoxOutsidePlane(planes[p], placement.worldMatrix, placement.localAABB);
        if (!outside)
            list[kept++] = index;
    }
    return kept;
}
