#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/Culling/CullingKernels.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

#include <algorithm>
#include <vector>

namespace
{
    // Culling never dereferences the renderer; any non-null pointer stands for one.
    BaseRenderer* CullingTestRenderer(int i)
    {
        return reinterpret_cast<BaseRenderer*>(uintptr_t(64 + 64 * i));
    }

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

    std::vector<int32_t> CullTestNodes(const std::vector<SceneNode>& nodes, const std::vector<AABB>& bounds,
                                       const CullingParameters& parameters)
    {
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
    std::vector<AABB> bounds = {AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1))};
    parameters.cullingMask = ~0u;
    EXPECT_TRUE(CullTestNodes(nodes, bounds, parameters).empty());
}

TEST_F(CameraTestFixture, LayerCullDistancesLimitByLayer)
{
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
        distances[4] = c.distance;
        m_Camera->SetLayerCullDistances(distances);
        m_Camera->SetLayerCullSpherical(c.spherical);
        CullingParameters parameters;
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
    parameters.cullingPlaneCount = 7;
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
    parameters.cullingPlanes[1] = Plane(Vector3f(-1, 0, 0), 10);
    for (int i = 2; i < 6; ++i)
        parameters.cullingPlanes[i] = Plane(Vector3f(0, 0, 1), 1000);
    parameters.cullingPlanes[6] = Plane(Vector3f(0, -1, 0), 5);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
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
    EXPECT_EQ(0, CullingKernels::CullFrustum(nodes.data(), bounds.data(), 3, 3, parameters, out.data()));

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
    CullingKernels::CalculateBounds(bounds.data(), list.data(), 2, lo, hi);
    EXPECT_EQ(Vector3f(4, -1, -1), lo);
    EXPECT_EQ(Vector3f(6, 6.5f, 1), hi);

    nodes[1].SetShadowCastingMode(3);
    EXPECT_EQ(4, CullingKernels::CullAllVisible(nodes.data(), 0, 5, ~0u, out.data()));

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
        bounds.push_back(AABB(Vector3f(outside ? -5.0f : float(i), 0, 0), Vector3f(1, 1, 1)));
        if (!outside)
            expected.push_back(i);
    }
    CullingParameters parameters;
    parameters.cullingPlaneCount = 1;
    parameters.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0);
    RendererCullingSource sources[3];
    sources[1].nodes = nodes.data();
    sources[1].bounds = bounds.data();
    sources[1].count = nodes.size();
    SceneCullingOutput output;
    output.Allocate(sources, 3);
    for (int run = 0; run < 2; ++run)
    {
        JobFence fence;
        SceneCulling::CullScene(fence, JobFence(), parameters, sources, 3, output);
        fence.Complete();
        EXPECT_EQ(0, output.lists[0].size) << "an empty source schedules nothing";
        ASSERT_EQ(int(expected.size()), output.lists[1].size);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.lists[1].indices));
    }
    EXPECT_EQ(1, SceneCulling::CountNonEmptySources(sources, 3));
    output.Release();
    if (ownJobSystem)
        ShutdownJobSystem();
}
