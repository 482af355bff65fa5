/*
 * Checks which renderer indices survive culling, on small scenes whose answers are worked out by
 * hand. Most tests build node and box arrays in which entry i of both belongs to one renderer, run
 * a kernel, and compare the count or the kept indices in order. The fixture tests take their
 * planes from a camera; the others write them by hand, a point being in front when normal dot p +
 * distance >= 0. List kernels overwrite their input, so a list is refilled when dropped entries
 * are needed again. The SceneCulling tests go through jobs and read the output only after the
 * fence completes.
 */
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/Culling/CasterTestScene.h"
#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Camera/Culling/SceneCullingExtension.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Plane.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
    // Culling never dereferences the renderer; any non-null pointer stands for one.
    BaseRenderer* CullingTestRenderer(int i)
    {
        // The address is never zero, not even for i = 0 (64, then 128, 192), so the node counts as
        // having a renderer. Nothing lives there, so these nodes must not go to the shadow-caster
        // filters, which read the renderer's data.
        return reinterpret_cast<BaseRenderer*>(uintptr_t(64 + 64 * i));
    }

    // What is not an argument keeps the SceneNode default; tests that need a LOD group, a LOD mask
    // or a split flag set it on the result. Shadow mode 3 is shadows-only, which camera culling
    // drops, while mode 0 casts nothing but stays visible.
    SceneNode MakeCullingTestNode(int i, uint32_t layer, uint32_t shadowMode = 1, bool removalPending = false)
    {
        SceneNode node;
        node.renderer = CullingTestRenderer(i);
        node.layer = layer;
        node.SetShadowCastingMode(shadowMode);
        if (removalPending)
            node.flags |= kSceneNodeRemovalPendingBit;
        return node;
    }

    // Culls the whole array as one range and turns the buffer and count into a vector of just the
    // kept indices. The kernel is given only the node count, so bounds must hold at least as many
    // entries as nodes.
    std::vector<int32_t> CullTestNodes(const std::vector<SceneNode>& nodes, const std::vector<AABB>& bounds,
                                       const CullingParameters& parameters)
    {
        // There is room for every node to pass, and the extra slot keeps data() on real storage
        // when there are no nodes. -7 is no index, so a slot that was counted but not written
        // would stand out.
        std::vector<int32_t> out(nodes.size() + 1, -7);
        int count =
            CullingKernels::CullFrustum(nodes.data(), bounds.data(), 0, int(nodes.size()), parameters, out.data());
        out.resize(size_t(count));
        return out;
    }
} // namespace

// The fixture's camera at the origin looking along +z: 60 degrees, aspect 2, near 0.3, far
// 1000; at distance 10 the frustum reaches x = +-11.547 and y = +-5.7735.
TEST_F(CameraTestFixture, CullingKeepsBoxesInsideAndStraddlingPerLayerMask)
{
    // What counts is whether any part of the box reaches in, not its centre. "Just outside the
    // top" spans y 6.5 to 8.5 and z 9 to 11; at z = 11 the frustum's half height is 11 * tan 30 =
    // 6.35, so the box is out. "Straddling the right side" has its centre at 12, past 11.547, but
    // starts at x = 11 and stays.
    struct Case
    {
        const char* name;
        Vector3f centre, extent;
        uint32_t layer;
        uint32_t cullingMask;
        uint32_t shadowMode;
        bool removalPending;
        bool visible;
    } cases[] = {
        {"inside", {0, 0, 10}, {1, 1, 1}, 0, ~0u, 1, false, true},
        {"behind the camera", {0, 0, -10}, {1, 1, 1}, 0, ~0u, 1, false, false},
        {"left of the frustum", {-100, 0, 10}, {1, 1, 1}, 0, ~0u, 1, false, false},
        {"beyond the far plane", {0, 0, 1003}, {1, 1, 1}, 0, ~0u, 1, false, false},
        {"straddling the near plane", {0, 0, 0}, {1, 1, 1}, 0, ~0u, 1, false, true},
        {"straddling the right side", {12.0f, 0, 10}, {1, 1, 1}, 0, ~0u, 1, false, true},
        {"straddling the far plane", {0, 0, 1000}, {2, 2, 2}, 0, ~0u, 1, false, true},
        {"just outside the top", {0, 7.5f, 10}, {1, 1, 1}, 0, ~0u, 1, false, false},
        {"layer 5 with its bit", {0, 0, 10}, {1, 1, 1}, 5, 1u << 5, 1, false, true},
        {"layer 5 without its bit", {0, 0, 10}, {1, 1, 1}, 5, ~(1u << 5), 1, false, false},
        {"layer 31 without its bit", {0, 0, 10}, {1, 1, 1}, 31, 0x7FFFFFFFu, 1, false, false},
        {"outside and on a culled layer", {-100, 0, 10}, {1, 1, 1}, 3, 0, 1, false, false},
        {"shadows only", {0, 0, 10}, {1, 1, 1}, 0, ~0u, 3, false, false},
        {"casts no shadows", {0, 0, 10}, {1, 1, 1}, 0, ~0u, 0, false, true},
        {"removal pending", {0, 0, 10}, {1, 1, 1}, 0, ~0u, 1, true, false},
    };
    m_Camera->SetFieldOfView(60);
    CullingParameters parameters;
    // The planes are calculated once, after the field of view is set. The loop replaces only the
    // layer mask, so each row meets the same frustum.
    m_Camera->CalculateCullingParameters(parameters);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        parameters.cullingMask = c.cullingMask;
        std::vector<SceneNode> nodes = {MakeCullingTestNode(0, c.layer, c.shadowMode, c.removalPending)};
        std::vector<AABB> bounds = {AABB(c.centre, c.extent)};
        EXPECT_EQ(c.visible, CullTestNodes(nodes, bounds, parameters).size() == 1);
    }

    // A node without a renderer is never kept.
    std::vector<SceneNode> nodes(1);
    // The box is in view and the mask admits all layers, so neither can be the reason the node is
    // dropped.
    std::vector<AABB> bounds = {AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1))};
    parameters.cullingMask = ~0u;
    EXPECT_TRUE(CullTestNodes(nodes, bounds, parameters).empty());
}

TEST_F(CameraTestFixture, LayerCullDistancesLimitByLayer)
{
    // Planar limits look only at z: 59 to 61 is past 50, while 49.5 to 51.5 crosses it. Spherical
    // limits use the distance from the eye: (20, 0, 45) is 49.2 away and stays, while (30, 0, 45)
    // is 54.1 away and its nearest corner still 52.7, so it goes.
    struct Case
    {
        const char* name;
        bool spherical;
        float distance;
        Vector3f centre;
        bool visible;
    } cases[] = {
        {"planar, no limit", false, 0, {0, 0, 900}, true},
        {"planar, beyond the layer's plane", false, 50, {0, 0, 60}, false},
        {"planar, straddling the layer's plane", false, 50, {0, 0, 50.5f}, true},
        {"planar, off-axis but in front of the plane", false, 50, {20, 0, 45}, true},
        {"spherical, no limit", true, 0, {0, 0, 900}, true},
        {"spherical, centre inside the radius", true, 50, {20, 0, 45}, true},
        {"spherical, centre outside the radius", true, 50, {30, 0, 45}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float distances[32] = {};
        // Layer 4 is the layer of the node built below; the other entries stay 0, which means no
        // limit.
        distances[4] = c.distance;
        m_Camera->SetLayerCullDistances(distances);
        m_Camera->SetLayerCullSpherical(c.spherical);
        CullingParameters parameters;
        // Distances and mode are camera settings, so the parameters are calculated again for each
        // row; a set from the previous row would still describe the old limit.
        m_Camera->CalculateCullingParameters(parameters);
        std::vector<SceneNode> nodes = {MakeCullingTestNode(0, 4)};
        std::vector<AABB> bounds = {AABB(c.centre, Vector3f(1, 1, 1))};
        EXPECT_EQ(c.visible, CullTestNodes(nodes, bounds, parameters).size() == 1);
    }
}

TEST(CullingKernels, PlaneGroupsAndListKernels)
{
    // Seven planes (two groups): the slab 0 <= x <= 10 and five planes that reject nothing
    // here, then a last plane y <= 5 that fills the second group's spare slots.
    CullingParameters parameters;
    // Planes are tested four at a time, so seven need a second group with a slot to spare. Plane 6
    // sits in that group and is the only one to reject the box at (5, 8, 0), which starts at y =
    // 7: 5 - 7 = -2.
    parameters.cullingPlaneCount = 7;
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
    parameters.cullingPlanes[1] = Plane(Vector3f(-1, 0, 0), 10);
    for (int i = 2; i < 6; ++i)
        parameters.cullingPlanes[i] = Plane(Vector3f(0, 0, 1), 1000);
    parameters.cullingPlanes[6] = Plane(Vector3f(0, -1, 0), 5);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    // Box 1 ends at x = -1 and box 2 starts at x = 11, both outside the slab. Box 4 spans y 4.5 to
    // 6.5, across the plane y = 5, and is kept, which leaves 0 and 4.
    const Vector3f centres[] = {{5, 0, 0}, {-2, 0, 0}, {12, 0, 0}, {5, 8, 0}, {5, 5.5f, 0}};
    for (int i = 0; i < 5; ++i)
    {
        nodes.push_back(MakeCullingTestNode(i, 0));
        bounds.push_back(AABB(centres[i], Vector3f(1, 1, 1)));
    }
    std::vector<int32_t> out(8, -7);
    EXPECT_EQ(2, CullingKernels::CullFrustum(nodes.data(), bounds.data(), 0, 5, parameters, out.data()));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(4, out[1]);
    // A range with first == end keeps nothing, whatever the planes.
    EXPECT_EQ(0, CullingKernels::CullFrustum(nodes.data(), bounds.data(), 3, 3, parameters, out.data()));

    // Only the count is reset. The seven planes stay in the array, and the FilterFrustum and
    // sphere calls below still use them by passing a count of their own.
    parameters.cullingPlaneCount = 0;
    out.assign(8, -7);
    EXPECT_EQ(0, CullingKernels::CullFrustum(nodes.data(), bounds.data(), 0, 5, parameters, out.data()));
    EXPECT_EQ(-7, out[0]) << "without planes the output is left alone";

    std::vector<int32_t> list = {0, 1, 2, 3, 4};
    EXPECT_EQ(2, CullingKernels::FilterFrustum(bounds.data(), parameters.cullingPlanes, 7, list.data(), 5));
    EXPECT_EQ((std::vector<int32_t>{0, 4}), std::vector<int32_t>(list.begin(), list.begin() + 2));

    Vector3f lo, hi;
    CullingKernels::CalculateBounds(bounds.data(), list.data(), 0, lo, hi);
    EXPECT_GT(lo.x, hi.x) << "an empty list gives the inverted box";
    // The list now starts with 0 and 4, as FilterFrustum left it. Both boxes span x 4 to 6 and z
    // -1 to 1; in y they span -1 to 1 and 4.5 to 6.5, so the union runs from -1 to 6.5.
    CullingKernels::CalculateBounds(bounds.data(), list.data(), 2, lo, hi);
    EXPECT_EQ(Vector3f(4, -1, -1), lo);
    EXPECT_EQ(Vector3f(6, 6.5f, 1), hi);

    // CullAllVisible tests no planes, so nodes 2 and 3 count although their boxes lie outside.
    // Node 1 is missing only because it is now shadows-only.
    nodes[1].SetShadowCastingMode(3);
    EXPECT_EQ(4, CullingKernels::CullAllVisible(nodes.data(), 0, 5, parameters, out.data()));

    // w is the radius. Against the slab 0 <= x <= 10 the second sphere spans -5 to -1 and misses,
    // while the third reaches x = 1 and counts as visible though its centre is outside.
    const Vector4f spheres[] = {{5, 0, 0, 1}, {-3, 0, 0, 2}, {-3, 0, 0, 4}};
    uint8_t states[3] = {0, 0x10, 0};
    CullingKernels::SetSphereVisibility(spheres, 0, 3, parameters.cullingPlanes, 2, states, 0x4);
    EXPECT_EQ(0x4, states[0]);
    EXPECT_EQ(0x10, states[1]) << "outside: the bit is cleared, others stay";
    EXPECT_EQ(0x4, states[2]) << "touching the slab";
}

TEST(SceneCulling, RangesArePackedInOrderAcrossJobs)
{
    // Workers of our own, so the ranges run on several threads; a job system that was
    // already there is left as it was.
    const bool ownJobSystem = !IsJobSystemCreated();
    if (ownJobSystem)
        CreateJobSystem(4);
    // 1000 nodes on a line; every third one is outside the slab 0 <= x.
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> expected;
    for (int i = 0; i < 1000; ++i)
    {
        nodes.push_back(MakeCullingTestNode(i, 0));
        const bool outside = i % 3 == 0;
        // Multiples of 3 go to x = -5, where the box ends at -4, behind the plane. The rest sit at
        // x = i, the first spanning 0 to 2. That drops 334 nodes and keeps 666.
        bounds.push_back(AABB(Vector3f(outside ? -5.0f : float(i), 0, 0), Vector3f(1, 1, 1)));
        if (!outside)
            expected.push_back(i);
    }
    CullingParameters parameters;
    parameters.cullingPlaneCount = 1;
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
    // Sources 0 and 2 stay empty on either side of the filled one, so a result stored under the
    // wrong source would show.
    RendererCullingSource sources[3];
    sources[1].nodes = nodes.data();
    sources[1].bounds = bounds.data();
    sources[1].count = nodes.size();
    SceneCullingOutput output;
    output.Allocate(sources, 3);
    // The second run reuses the output without another Allocate. Each run must therefore replace
    // the list size, not add to it, or 666 would become 1332.
    for (int run = 0; run < 2; ++run)
    {
        JobFence fence;
        SceneCulling::CullScene(fence, JobFence(), parameters, sources, 3, output);
        fence.Complete();
        EXPECT_EQ(0, output.lists[0].size) << "an empty source schedules nothing";
        // ASSERT, because the comparison after it reads expected.size() indices and a shorter list
        // would not hold them. The order is compared too, since ranges on different threads may
        // finish in any order.
        ASSERT_EQ(int(expected.size()), output.lists[1].size);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.lists[1].indices));
    }
    EXPECT_EQ(1, SceneCulling::CountNonEmptySources(sources, 3));
    output.Release();
    if (ownJobSystem)
        ShutdownJobSystem();
}

// The level-of-detail selection reaches culling as scene masks: a node in LOD group g of
// data set k is kept only when the byte for g in set k shares a bit with the node's mask.
TEST(CullingKernels, SceneMaskTestFollowsTheLevelSelection)
{
    // The byte at index g holds one bit per shown level of group g. In set 0, group 1 shows level
    // 0 (0x1) and group 2 shows levels 1 and 2 (0x6); in set 1, group 1 shows nothing. Index 0
    // means "no group", so its zero byte rejects nobody.
    const uint8_t setZero[] = {0, 0x1, 0x6};
    const uint8_t setOne[] = {0, 0x0};
    const SceneMaskArray arrays[] = {{setZero, 3}, {setOne, 2}};
    // 0x4 & 0x6 = 0x4 keeps the cross-fading node, and 0x2 & 0x1 = 0 drops the hidden level. The
    // last four rows use mask 0xFF, which meets any non-zero byte, so they can fail only through a
    // zero byte or an index out of range. The set index is signed and so needs a lower bound as
    // well as an upper one.
    struct Case
    {
        const char* name;
        uint32_t group;
        int16_t set;
        uint8_t nodeMask;
        bool kept;
    } cases[] = {
        {"no LOD group", 0, 0, 0, true},
        {"level 0 shown", 1, 0, 0x1, true},
        {"level 1 of a group showing level 0", 1, 0, 0x2, false},
        {"cross-fading levels 1 and 2", 2, 0, 0x4, true},
        {"group culled in the second set", 1, 1, 0xFF, false},
        {"group beyond the set's bytes", 3, 0, 0xFF, false},
        {"set beyond the arrays", 1, 2, 0xFF, false},
        {"negative set", 1, -1, 0xFF, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SceneNode node = MakeCullingTestNode(0, 0);
        // The group index shares this word with other bits, so it is ORed in. That sets the right
        // group only because a new node's group is still 0.
        node.flags |= c.group;
        node.lodDataIndex = c.set;
        node.lodMask = c.nodeMask;
        EXPECT_EQ(c.kept, CullingKernels::PassesLayerAndSceneMask(node, ~0u, arrays, 2));
        CullingParameters parameters;
        parameters.sceneMasks = arrays;
        parameters.sceneMaskArrayCount = 2;
        // CullFrustum returns 0 without planes, so one is needed to let the mask decide. x >= -100
        // passes the box at the origin.
        parameters.cullingPlaneCount = 1;
        parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 100);
        const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        int32_t out[2] = {-7, -7};
        EXPECT_EQ(c.kept ? 1 : 0, CullingKernels::CullFrustum(&node, &box, 0, 1, parameters, out));
        EXPECT_EQ(c.kept ? 1 : 0, CullingKernels::CullAllVisible(&node, 0, 1, parameters, out));
    }
    // Without any selection only nodes outside LOD groups are kept.
    SceneNode grouped = MakeCullingTestNode(0, 0);
    // The node's mask would meet a shown level 0, but without arrays there is no byte for group 1
    // to look up, and that counts as not shown.
    grouped.flags |= 1;
    grouped.lodMask = 1;
    EXPECT_FALSE(CullingKernels::PassesLayerAndSceneMask(grouped, ~0u, nullptr, 0));
}

TEST(CullingKernels, MaskAndDistanceFiltersAndTheSplitter)
{
    // Spherical distances: layer 1 reaches 10 from the origin, layer 2 has no limit.
    CullingParameters parameters;
    parameters.layerCull = CullingParameters::kLayerCullSpherical;
    parameters.layerCullDistances[1] = 10;
    parameters.cullingMask = ~(1u << 3);
    const uint8_t selection[] = {0, 0x2};
    const SceneMaskArray arrays[] = {{selection, 2}};
    std::vector<SceneNode> nodes = {
        MakeCullingTestNode(0, 1),    // near, kept
        MakeCullingTestNode(1, 1),    // beyond layer 1's distance
        MakeCullingTestNode(2, 2),    // far, but layer 2 has no limit
        MakeCullingTestNode(3, 3),    // layer not in the mask
        MakeCullingTestNode(4, 2, 3), // shadows only
        MakeCullingTestNode(5, 2),    // LOD group 1, level 1 (shown by the given masks only)
    };
    nodes[5].flags |= 1;
    nodes[5].lodMask = 0x2;
    const std::vector<AABB> bounds = {AABB({5, 0, 0}, {1, 1, 1}),   AABB({20, 0, 0}, {1, 1, 1}),
                                      AABB({900, 0, 0}, {1, 1, 1}), AABB({0, 0, 0}, {1, 1, 1}),
                                      AABB({0, 0, 0}, {1, 1, 1}),   AABB({0, 0, 0}, {1, 1, 1})};
    std::vector<int32_t> list = {0, 1, 2, 3, 4, 5};
    // The parameters carry no scene masks, so node 5's group has no shown level and the node goes,
    // as does shadows-only node 4. Node 1's box starts at x = 19, past its limit of 10.
    int kept = CullingKernels::FilterMaskAndLayerDistance(nodes.data(), bounds.data(), parameters, list.data(), 6);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), std::vector<int32_t>(list.begin(), list.begin() + kept));

    list = {0, 1, 2, 3, 4, 5};
    // The masks passed in replace those of the parameters: selection[1] = 0x2 meets node 5's mask
    // 0x2. Nodes 1 and 3 still fail on distance and layer.
    kept =
        CullingKernels::FilterMaskAndLayerDistance(nodes.data(), bounds.data(), parameters, arrays, 1, list.data(), 6);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 5}), std::vector<int32_t>(list.begin(), list.begin() + kept))
        << "the given masks, and shadows-only nodes stay";

    list = {0, 1, 2};
    kept = CullingKernels::FilterLayerDistance(nodes.data(), bounds.data(), parameters, list.data(), 3);
    EXPECT_EQ(2, kept);

    // Dynamic occludees stay in place; the others follow whatever the second list holds.
    nodes[1].rendererFlag = 0;
    nodes[4].rendererFlag = 0;
    list = {0, 1, 2, 4, 5};
    std::vector<int32_t> second = {42, -7, -7, -7};
    // Appending starts at this count, so 42 survives and the count goes from 1 to 3. The second
    // list must have room for whatever the first may hand over.
    int secondCount = 1;
    kept = CullingKernels::SplitByFlag(nodes.data(), list.data(), 5, second.data(), secondCount);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 5}), std::vector<int32_t>(list.begin(), list.begin() + kept));
    EXPECT_EQ((std::vector<int32_t>{42, 1, 4}), std::vector<int32_t>(second.begin(), second.begin() + secondCount));
}

TEST(CullingKernels, ExtensionKeepsWhatItSeesAndNoMore)
{
    struct EveryOtherEntry : ISceneCullingExtension
    {
        // Keeps positions 0, 2, 4 and so on, packed in place; kept never passes i, so no entry is
        // overwritten before it is read. With overrideAnswer set it returns a count that does not
        // match the list.
        int CullList(const void* visibility, const SceneNode*, const AABB*, int32_t* list, int count) override
        {
            seen = visibility;
            int kept = 0;
            for (int i = 0; i < count; i += 2)
                list[kept++] = list[i];
            return overrideAnswer ? answer : kept;
        }
        const void* seen = nullptr;
        bool overrideAnswer = false;
        int answer = 0;
    } extension;
    int32_t list[] = {3, 5, 8, 9, 11};
    int handle = 0;
    // 3, 5, 8, 9, 11 becomes 3, 8, 11. Nodes and boxes can be null because this extension does not
    // look at them, and the handle's address must reach it unchanged.
    EXPECT_EQ(3, CullingKernels::CullWithExtension(extension, &handle, nullptr, nullptr, list, 5));
    EXPECT_EQ(&handle, extension.seen);
    EXPECT_EQ(8, list[1]);
    // An answer outside the list is held to it.
    extension.overrideAnswer = true;
    // The returned count is held to 0..count: for a list of 3, 99 becomes 3 and -5 becomes 0.
    // Otherwise a caller would read past the list or use a negative size.
    extension.answer = 99;
    EXPECT_EQ(3, CullingKernels::CullWithExtension(extension, &handle, nullptr, nullptr, list, 3));
    extension.answer = -5;
    EXPECT_EQ(0, CullingKernels::CullWithExtension(extension, &handle, nullptr, nullptr, list, 3));
}

TEST(CullingKernels, BoxInRange)
{
    CullingRange sphere;
    sphere.spherical = true;
    sphere.centre = Vector3f(0, 0, 0);
    // A radius of 10, stored squared. A box at 12 with extent 3 comes as near as 9 (81 < 100) and
    // is in; with extent 1 it comes to 11 (121) and is out. At exactly 100 the box is out as well,
    // because the comparison is strict.
    sphere.radiusSquared = 100;
    CullingRange planar;
    planar.spherical = false;
    planar.plane = Plane(Vector3f(0, 0, -1), 50); // z <= 50
    struct Case
    {
        const char* name;
        const CullingRange* range;
        AABB box;
        bool inRange;
    } cases[] = {
        {"centre inside the sphere", &sphere, AABB({0, 0, 9}, {0.1f, 0.1f, 0.1f}), true},
        {"centre outside, box touching", &sphere, AABB({0, 0, 12}, {3, 3, 3}), true},
        {"box wholly outside", &sphere, AABB({0, 0, 12}, {1, 1, 1}), false},
        {"box at exactly the radius", &sphere, AABB({0, 0, 11}, {1, 1, 1}), false},
        {"in front of the plane", &planar, AABB({0, 0, 10}, {1, 1, 1}), true},
        {"across the plane", &planar, AABB({0, 0, 50.5f}, {1, 1, 1}), true},
        {"behind the plane", &planar, AABB({0, 0, 52}, {1, 1, 1}), false},
        {"far to the side, planar has no sides", &planar, AABB({1e6f, 0, 0}, {1, 1, 1}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.inRange, CullingKernels::IsBoxInRange(c.box, *c.range));
    }
}

namespace
{
    // Gives the filter a fresh index list and cuts it to the returned count, so one call cannot
    // affect the next. The filter must work in place, keep the order the expected lists rely on,
    // and return no more than it was given.
    template <typename Filter> std::vector<int32_t> KeptBy(const CasterScene& scene, Filter filter)
    {
        std::vector<int32_t> list = scene.All();
        list.resize(size_t(filter(list.data(), int(list.size()))));
        return list;
    }
} // namespace

TEST(CullingKernels, ShadowCasterTest)
{
    // Only layer 2 gets a limit. The caster parameters hold just a pointer to this array, so it
    // has to outlive the filter calls.
    float distances[32] = {};
    distances[2] = 30;
    CasterScene scene;
    scene.Add({0, 0, 10}, {1, 1, 1});               // 0 casts
    scene.Add({0, 0, 10}, {1, 1, 1}, 0, 0);         // 1 casts no shadows
    scene.Add({0, 0, 10}, {1, 1, 1}, 0, 3);         // 2 shadows only: casts
    scene.Add({0, 0, 10}, {1, 1, 1}, 0, 1, 4);      // 3 lightmapped
    scene.Add({0, 0, 10}, {1, 1, 1}, 0, 1, 0xFFFE); // 4 "no lightmap" too
    scene.Add({0, 0, 10}, {1, 1, 1}, 5);            // 5 layer outside the mask
    scene.Add({0, 0, 20}, {1, 1, 1}, 2);            // 6 layer 2 within 30
    scene.Add({0, 0, 40}, {1, 1, 1}, 2);            // 7 layer 2 beyond 30
    scene.Add({0, 0, 400}, {1, 1, 1}, 1);           // 8 layer 1 has no limit

    ShadowCasterCullingParameters caster;
    caster.cullingMask = ~(1u << 5);
    caster.layerCullDistances = distances;
    caster.position = Vector3f(0, 0, 0);
    // Nodes 1, 5 and 7 fail in each row: no shadow, masked layer, too far. Node 7's box starts at
    // z = 39, beyond 30 from the eye and also behind the plane (30 - 39 = -9). Excluding
    // lightmapped renderers removes only node 3. No view frustum takes part, so node 8 stays at z
    // = 400.
    struct Case
    {
        const char* name;
        bool spherical;
        bool excludeLightmapped;
        std::vector<int32_t> kept;
    } cases[] = {
        {"spherical distances", true, false, {0, 2, 3, 4, 6, 8}},
        {"lightmapped excluded", true, true, {0, 2, 4, 6, 8}},
        // Planar: the camera looks along +z from the origin; the plane is z <= 30.
        {"planar distances", false, false, {0, 2, 3, 4, 6, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caster.spherical = c.spherical;
        caster.excludeLightmapped = c.excludeLightmapped;
        caster.planeNormal = Vector3f(0, 0, -1);
        caster.planeOffset = 0;
        EXPECT_EQ(c.kept, KeptBy(scene,
                                 [&](int32_t* list, int count) {
                                     return CullingKernels::FilterShadowCasters(scene.nodes.data(), scene.bounds.data(),
                                                                                caster, list, count);
                                 }));
    }
    // Planar layer distances are measured along the view, not from the eye.
    CasterScene side;
    // The box spans z 19 to 21, in front of the plane z = 30, but its nearest point is about 100.8
    // from the eye. Planar mode keeps it and spherical mode drops it.
    side.Add({100, 0, 20}, {1, 1, 1}, 2);
    caster.spherical = false;
    EXPECT_EQ(1u, KeptBy(side,
                         [&](int32_t* list, int count) {
                             return CullingKernels::FilterShadowCasters(side.nodes.data(), side.bounds.data(), caster,
                                                                        list, count);
                         })
                      .size());
    caster.spherical = true;
    EXPECT_EQ(0u, KeptBy(side,
                         [&](int32_t* list, int count) {
                             return CullingKernels::FilterShadowCasters(side.nodes.data(), side.bounds.data(), caster,
                                                                        list, count);
                         })
                      .size());
}

TEST(CullingKernels, ShadowCastersInASphereAndInAVolume)
{
    // Left at its defaults, with all layers and no distance table, so among nodes that cast
    // shadows only the sphere or the volume decides.
    ShadowCasterCullingParameters caster;
    // A point light of range 10 at the origin keeps a box within 10 units and drops one 10.5 away.
    CasterScene scene;
    scene.Add({0, 0, 9.5f}, {0.5f, 0.5f, 0.5f});  // nearest point 9 away
    scene.Add({0, 0, 11.0f}, {0.5f, 0.5f, 0.5f}); // nearest point 10.5 away
    scene.Add({0, 0, 11.0f}, {0.5f, 0.5f, 0.5f}, 0, 0);
    // The sphere's w is the plain radius, unlike CullingRange, which stores it squared. The third
    // box casts no shadow and would be dropped at any distance.
    EXPECT_EQ((std::vector<int32_t>{0}),
              KeptBy(scene,
                     [&](int32_t* list, int count)
                     {
                         return CullingKernels::FilterShadowCastersInSphere(scene.nodes.data(), scene.bounds.data(),
                                                                            caster, Vector4f(0, 0, 0, 10), list, count);
                     }));

    // The half-space x + y >= 0 (the other planes reject nothing here).
    Plane volumePlanes[6];
    volumePlanes[0] = Plane(Vector3f(0.70710678f, 0.70710678f, 0), 0);
    for (int i = 1; i < 6; ++i)
        volumePlanes[i] = Plane(Vector3f(0, 0, 1), 1000);
    CasterScene volume;
    volume.Add({5, 0, 0}, {1, 1, 1});   // 0 inside
    volume.Add({-3, -3, 0}, {1, 1, 1}); // 1 outside
    // A thin rod along (1, -1): wherever it lies x + y is constant, while its world box
    // reaches towards the diagonal corner.
    const Quaternionf alongAntiDiagonal = AxisAngleToQuaternion(Vector3f(0, 0, 1), -kPI / 4);
    // Half lengths along the rod's own axes. Turned by 45 degrees, its world box has a half size
    // of (3 + 0.1) * 0.707 = 2.19 in both x and y, far wider than the rod is thick.
    const AABB rod(Vector3f::zero, Vector3f(3, 0.1f, 0.1f));
    const auto addRod = [&](const Vector3f& centre)
    {
        Matrix4x4f world;
        world.SetTRS(centre, alongAntiDiagonal, Vector3f(1, 1, 1));
        // The scene gets the local box with its matrix as well as the looser world box, because
        // the volume filter tests both. For rod 2 the world box reaches -1.5 + 2.19 = 0.69 in x
        // and y and passes, while the rod itself stays within 0.15 of x + y = -3 and fails.
        volume.Add(world, rod, TransformAABBByExtents(rod, world), 0, 1, 0xFFFF);
    };
    addRod(Vector3f(-1.5f, -1.5f, 0)); // 2: x + y = -3 along the rod; its box's corner reaches x + y = 1.4
    addRod(Vector3f(5, 5, 0));         // 3: inside
    // Confirms the premise first: if the world box failed on its own, rod 2 would be dropped
    // without the local box having any say.
    ASSERT_TRUE(CullingKernels::IsBoxVisible(volume.bounds[2], volumePlanes, 6)) << "the box alone would keep it";
    EXPECT_EQ((std::vector<int32_t>{0, 3}),
              KeptBy(volume,
                     [&](int32_t* list, int count)
                     {
                         return CullingKernels::FilterShadowCastersInVolume(volume.nodes.data(), volume.bounds.data(),
                                                                            caster, volumePlanes, list, count);
                     }));
}

TEST(SceneCulling, CullingCallbackShrinksEachRange)
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    for (int i = 0; i < 10; ++i)
    {
        nodes.push_back(MakeCullingTestNode(i, 0));
        // Box 0 spans -0.1 to 0.1, across the plane x = 0, so all ten boxes pass the plane test
        // and the callback alone decides what is kept.
        bounds.push_back(AABB(Vector3f(float(i), 0, 0), Vector3f(0.1f, 0.1f, 0.1f)));
    }
    CullingParameters parameters;
    parameters.cullingPlaneCount = 1;
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
    // The callback is a lambda without captures, so it reaches this counter through the user-data
    // pointer. It is a plain int and may be written on a worker, so it is read only after the
    // fence completes.
    int calls = 0;
    parameters.cullingCallbackUserData = &calls;
    // Keeps the odd indices; answers past the window are held to it.
    parameters.cullingCallback = [](const SceneNode*, const AABB*, int32_t* indices, int count, void* user)
    {
        ++*static_cast<int*>(user);
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (indices[i] % 2 == 1)
                indices[kept++] = indices[i];
        return kept == 0 ? count + 100 : kept;
    };
    RendererCullingSource sources[2];
    sources[1].nodes = nodes.data();
    sources[1].bounds = bounds.data();
    sources[1].count = nodes.size();
    SceneCullingOutput output;
    output.Allocate(sources, 2);
    JobFence fence;
    SceneCulling::CullScene(fence, JobFence(), parameters, sources, 2, output);
    fence.Complete();
    // The callback runs once per range, not once per node: ten nodes make a single range, and the
    // empty source 0 causes no call.
    EXPECT_EQ(1, calls);
    ASSERT_EQ(5, output.lists[1].size);
    EXPECT_EQ((std::vector<int32_t>{1, 3, 5, 7, 9}),
              std::vector<int32_t>(output.lists[1].indices, output.lists[1].indices + 5));
}
