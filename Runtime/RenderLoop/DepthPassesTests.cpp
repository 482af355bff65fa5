#include "Runtime/RenderLoop/DepthPasses.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

TEST(DepthPasses, SortKeyFieldsFromTheTopBitDown)
{
    struct Case
    {
        int subShader;
        bool staticBatched;
        uint32_t batch;
        float depth;
        int32_t material;
        uint32_t firstSubMesh;
        uint64_t key;
    };
    const Case cases[] = {
        // Not statically batched: all ones in the 14 batching bits; -2.0f is 0xC0000000, whose
        // top 10 bits 0x300 fill bits 32-41.
        {0, false, 0, -2.0f, 0, 0, 0x00FFFF0000000000ull},
        // Sub-shader and material (halved) keep their low 8 bits, the batching identifier
        // its low 14 and 16.
        {0x1FF, true, 0x12345, -2.0f, 0x3FE, 0x1AB, 0xFF8D1700FFAB2345ull},
        {1, true, 0, 1.0f, 2, 3, 0x010000FE01030000ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key,
                  MakeDepthPassSortKey(c.subShader, c.staticBatched, c.batch, c.depth, c.material, c.firstSubMesh))
            << std::hex << c.key;

    // In front of the camera (negative z) the farther item has the larger key.
    EXPECT_LT(MakeDepthPassSortKey(0, false, 0, -2.0f, 0, 0), MakeDepthPassSortKey(0, false, 0, -8.0f, 0, 0));
    // The sub-shader outranks everything below it.
    EXPECT_LT(MakeDepthPassSortKey(0, true, 0x3FFF, -1e30f, 0xFF, 0xFF), MakeDepthPassSortKey(1, true, 0, -1.0f, 0, 0));
}

TEST(DepthPasses, ItemsGoToAtMostOneJobPer256AndNoMoreThanTheDeviceRuns)
{
    struct Case
    {
        int items, deviceJobs, jobs, perJob;
    };
    const Case cases[] = {
        {0, 8, 0, 0}, {300, 8, 2, 150}, {100, 8, 1, 100}, {1000, 1, 1, 1000}, {1000, 8, 4, 250}, {1000, 0, 1, 1000},
    };
    for (const Case& c : cases)
    {
        const DepthPassJobSlices slices = SliceDepthPassJobs(c.items, c.deviceJobs);
        EXPECT_EQ(c.jobs, slices.jobCount) << c.items << " items, " << c.deviceJobs << " jobs";
        EXPECT_EQ(c.perJob, slices.perJob) << c.items << " items, " << c.deviceJobs << " jobs";
    }
}

TEST(DepthPasses, TransparentQueuesAndMissingShadersStayOutOfTheDepthPass)
{
    // A custom queue of 2501 leaves the slot out whatever its shader is.
    EXPECT_FALSE(ChooseDepthPassItem(2501, nullptr, 0).drawn);
    EXPECT_FALSE(ChooseDepthPassItem(2000, nullptr, 0).drawn);
    EXPECT_EQ(-1, ChooseDepthPassItem(2000, nullptr, -1).subShaderIndex);
}

namespace
{
    using DepthPassNodesTest = renderlooptest::RenderLoopTest;

    std::set<int> DrawnDepthPassNodes()
    {
        std::set<int> nodes;
        for (const renderlooptest::DrawRecord& draw : renderlooptest::Draws())
            nodes.insert(draw.node);
        return nodes;
    }
} // namespace

TEST_F(DepthPassNodesTest, TheReplacementPassDrawsShadowsOnlyNodesTheDepthPassLeavesOut)
{
    Material* material = NewMaterial(m_Lit);
    const uint32_t seen = AddNode(Vector3f(0, 0, -5), {material});
    const uint32_t shadowsOnly = AddNode(Vector3f(1, 0, -6), {material});
    Node(shadowsOnly).rendererData.flags |= 3u << kCastShadowsShift;

    // The all-nodes depth pass goes through the lists, which leave shadows-only nodes out.
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    RenderDepthPassItems(*m_Context, m_Context->opaque, nullptr);
    EXPECT_EQ(std::set<int>{int(seen)}, DrawnDepthPassNodes());

    renderlooptest::Draws().clear();
    RenderReplacementPassForNodes(*m_Context, m_Lit, 0);
    EXPECT_EQ((std::set<int>{int(seen), int(shadowsOnly)}), DrawnDepthPassNodes());

    // A tag no slot has: nothing is drawn.
    renderlooptest::Draws().clear();
    RenderReplacementPassForNodes(*m_Context, m_Lit, GetShaderTagID("NoSuchReplacementTag"));
    EXPECT_TRUE(renderlooptest::Draws().empty());
}

namespace
{
    std::vector<Matrix4x4f>& ViewsAtDraws()
    {
        static std::vector<Matrix4x4f> views;
        return views;
    }
    void RecordViewAtDraw(const RenderNode&, int, uint32_t)
    {
        ViewsAtDraws().push_back(GetGfxDevice().GetViewMatrix());
    }
} // namespace

// Both passes draw with the camera's view matrix as the pass was made, not whatever view the
// device was left with.
TEST_F(DepthPassNodesTest, BothPassesDrawWithTheCamerasView)
{
    const uint32_t node = AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Lit)});
    Node(node).drawCallback = &RecordViewAtDraw;
    m_Context->sort.worldToCamera.SetTranslate(Vector3f(1, 2, 3));
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    for (bool replacement : {false, true})
    {
        SCOPED_TRACE(replacement ? "replacement" : "depth");
        ViewsAtDraws().clear();
        m_Device.SetViewMatrix(Matrix4x4f::identity);
        if (replacement)
            RenderReplacementPassForNodes(*m_Context, m_Lit, 0);
        else
            RenderDepthPassItems(*m_Context, m_Context->opaque, nullptr);
        ASSERT_FALSE(ViewsAtDraws().empty());
        for (const Matrix4x4f& view : ViewsAtDraws())
            EXPECT_EQ(0, std::memcmp(view.m_Data, m_Context->sort.worldToCamera.m_Data, sizeof(view.m_Data)));
    }
}

// A list's items sort by their records' sort distances (nearer first among the camera's
// negative values), the pass over the render's nodes by the camera-space depth of their bounds.
TEST_F(DepthPassNodesTest, AListSortsByItsSortDistancesTheNodesByTheirDepth)
{
    Material* material = NewMaterial(m_Lit);
    const uint32_t a = AddNode(Vector3f(0, 0, -2), {material});
    const uint32_t b = AddNode(Vector3f(0, 0, -10), {material});
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    ASSERT_EQ(2u, m_Context->opaque.size());
    for (RenderObjectData& object : m_Context->opaque)
    {
        // Opposite to the depths: a, the nearer, has the farther sort distance.
        object.viewDepth = object.nodeIndex == a ? 2.0f : 10.0f;
        object.sortDistance = object.nodeIndex == a ? -100.0f : -1.0f;
    }
    struct Row
    {
        DepthPassSortDepth sortDepth;
        std::vector<int> order;
    } const rows[] = {{kDepthPassSortByViewDepth, {int(a), int(b)}}, {kDepthPassSortBySortDistance, {int(b), int(a)}}};
    for (const Row& row : rows)
    {
        renderlooptest::Draws().clear();
        RenderDepthPassItems(*m_Context, m_Context->opaque, nullptr, row.sortDepth);
        std::vector<int> drawn;
        for (const renderlooptest::DrawRecord& draw : renderlooptest::Draws())
            drawn.push_back(draw.node);
        EXPECT_EQ(row.order, drawn) << int(row.sortDepth);
    }
}
