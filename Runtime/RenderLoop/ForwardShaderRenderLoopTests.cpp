#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include <gtest/gtest.h>

using namespace renderlooptest;

TEST(ForwardPassUsableTest, PassesServeTheObjectsLighting)
{
    struct Row
    {
        int passType;
        bool lightmapped;
        bool vertexLit;
        bool additionalLights;
        uint32_t passFlags;
        bool softVegetation;
        bool usable;
    };
    const Row rows[] = {
        {kPassAlways, false, false, false, 0, false, true},
        {kPassForwardBase, false, false, false, 0, false, true},
        {kPassForwardAdd, false, false, false, 0, false, false},
        {kPassForwardAdd, false, false, true, 0, false, true},
        {kPassVertex, false, false, false, 0, false, false},
        // Vertex-lit selection: never a forward-base pass; VERTEXLM only when lightmapped.
        {kPassForwardBase, false, true, false, 0, false, false},
        {kPassVertex, false, true, false, 0, false, true},
        {kPassVertex, true, true, false, 0, false, false},
        {kPassVertexLM, true, true, false, 0, false, true},
        {kPassVertexLM, false, true, false, 0, false, false},
        {kPassAlways, false, true, false, 0, false, true},
        // A soft-vegetation pass needs the quality level to allow it.
        {kPassForwardBase, false, false, false, 1, false, false},
        {kPassForwardBase, false, false, false, 1, true, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.usable, IsForwardPassUsable(row.softVegetation, row.passFlags, row.passType, row.lightmapped,
                                                  row.vertexLit, row.additionalLights, nullptr))
            << "type " << row.passType << " lightmapped " << row.lightmapped << " vertex lit " << row.vertexLit;
}

namespace
{
    // Lit objects in front of the camera, and the cull results that light them: a main
    // directional light and a point light that reaches every node as an additional light.
    class ForwardLoopTest : public RenderLoopTest
    {
      protected:
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            m_Context->cullResults = &m_Results;
            m_Settings.pixelLightCount = 4;
        }
        void TearDown() override
        {
            m_Results.visibleLights.Clear();
            for (SharedLightData* light : m_Lights)
                light->Release();
            RenderLoopTest::TearDown();
        }
        void AddLight(int type, const Vector3f& position)
        {
            SharedLightData* data = SharedLightData::Create(kMemRenderer);
            data->Reset();
            data->m_Type = type;
            data->SetMatrices(position, Quaternionf());
            data->Precalc();
            m_Lights.push_back(data);
            VisibleLight& light = m_Results.visibleLights.Add(*data);
            light.type = type;
            light.position = position;
            light.range = data->m_Range;
            light.cullingMask = 0xFFFFFFFFu;
            light.renderMode = kLightRenderModeAuto;
            if (type == kLightDirectional)
                m_Results.visibleLights.hasMainLight = true;
        }
        // Every node is reached by every light (ranked in array order).
        void LightEveryNode()
        {
            PerObjectCullingOutput& out = m_Results.perObjectLights;
            out.lightEntries.clear();
            out.lightOffsets.clear();
            for (uint32_t n = 0; n < m_Queue.GetNodeCount(); ++n)
            {
                out.lightOffsets.push_back(int32_t(out.lightEntries.size()));
                for (size_t l = 0; l < m_Results.visibleLights.lights.size(); ++l)
                    out.lightEntries.push_back(LightScore{int32_t(l), 1.0f});
            }
            out.lightOffsets.push_back(int32_t(out.lightEntries.size()));
        }
        void Render(const dynamic_array<RenderObjectData>& objects, bool opaque)
        {
            ForwardShaderRenderLoop loop(*m_Context, objects, m_Settings);
            loop.Prepare(opaque);
            loop.Sort(opaque);
            m_Entries.clear();
            for (const ForwardPassEntry& entry : loop.GetPasses())
                m_Entries.push_back({int(loop.GetObjects()[entry.objectIndex].nodeIndex), entry.GetPassType()});
            loop.PerformRendering(opaque, false);
        }
        static std::vector<DrawRecord> Expect(std::initializer_list<int> nodes)
        {
            std::vector<DrawRecord> out;
            for (int n : nodes)
                out.push_back(DrawRecord{n, 0});
            return out;
        }

        CullResults m_Results;
        ForwardLoopSettings m_Settings;
        std::vector<SharedLightData*> m_Lights;
        // {node, pass type} of the sorted entries.
        std::vector<std::pair<int, int>> m_Entries;
    };
} // namespace

TEST_F(ForwardLoopTest, WithoutLightsOnlyBaseAndUnlitPassesDrawNearestFirst)
{
    Material* lit = NewMaterial(m_Lit);
    AddNode(Vector3f(0, 0, -20), {lit});
    AddNode(Vector3f(0, 0, -3), {lit});
    AddNode(Vector3f(0, 0, -6), {NewMaterial(m_Unlit)});
    BuildRenderObjectLists(*m_Context, nullptr, 0);

    Render(m_Context->opaque, true);

    const std::vector<std::pair<int, int>> expected = {{1, kPassForwardBase}, {2, kPassAlways}, {0, kPassForwardBase}};
    EXPECT_EQ(expected, m_Entries);
    EXPECT_EQ(Expect({1, 2, 0}), Draws());
}

TEST_F(ForwardLoopTest, OpaqueDrawsEveryBasePassBeforeAdditivePassesTransparentKeepsObjectsTogether)
{
    Material* lit = NewMaterial(m_Lit);
    AddLight(kLightDirectional, Vector3f(0, 10, 0));
    AddLight(kLightPoint, Vector3f(0, 0, -4));
    AddNode(Vector3f(0, 0, -3), {lit}, {2000});
    AddNode(Vector3f(0, 0, -5), {lit}, {2000});
    AddNode(Vector3f(0, 0, -3), {lit}, {3000});
    AddNode(Vector3f(0, 0, -5), {lit}, {3000});
    LightEveryNode();
    BuildRenderObjectLists(*m_Context, nullptr, 0);

    Render(m_Context->opaque, true);
    const std::vector<std::pair<int, int>> opaque = {
        {0, kPassForwardBase}, {1, kPassForwardBase}, {0, kPassForwardAdd}, {1, kPassForwardAdd}};
    EXPECT_EQ(opaque, m_Entries);
    EXPECT_EQ(Expect({0, 1, 0, 1}), Draws());

    Draws().clear();
    Render(m_Context->transparent, false);
    const std::vector<std::pair<int, int>> transparent = {
        {3, kPassForwardBase}, {3, kPassForwardAdd}, {2, kPassForwardBase}, {2, kPassForwardAdd}};
    EXPECT_EQ(transparent, m_Entries);
    EXPECT_EQ(Expect({3, 3, 2, 2}), Draws());
}

TEST_F(ForwardLoopTest, TheLightBlockHoldsTheMainLightAndTheAdditionalPixelLights)
{
    Material* lit = NewMaterial(m_Lit);
    AddLight(kLightDirectional, Vector3f(0, 10, 0));
    AddLight(kLightPoint, Vector3f(0, 0, -4));
    AddNode(Vector3f(0, 0, -3), {lit});
    LightEveryNode();
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
    loop.Prepare(true);
    const ForwardLightList& block = loop.GetLightBlock(0);
    EXPECT_EQ(&m_Results.visibleLights.lights[0], block.mainLight);
    ASSERT_EQ(1u, block.pixelLightCount);
    EXPECT_EQ(&m_Results.visibleLights.lights[1], block.GetLights()[0]);
    // No pixel lights allowed: the point light moves to the vertex lights, no additive pass.
    m_Settings.pixelLightCount = 0;
    ForwardShaderRenderLoop limited(*m_Context, m_Context->opaque, m_Settings);
    limited.Prepare(true);
    EXPECT_EQ(0u, limited.GetLightBlock(0).pixelLightCount);
    ASSERT_EQ(1u, limited.GetPasses().size());
    EXPECT_EQ(kPassForwardBase, limited.GetPasses()[0].GetPassType());
}

TEST_F(ForwardLoopTest, VertexLitModeNeverDrawsForwardBasePasses)
{
    AddNode(Vector3f(0, 0, -3), {NewMaterial(m_Lit)});
    AddNode(Vector3f(0, 0, -4), {NewMaterial(m_Unlit)});
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    m_Settings.vertexLit = true;
    Render(m_Context->opaque, true);
    // The lit shader has no vertex-lit sub-shader; the unlit one draws its ALWAYS pass.
    const std::vector<std::pair<int, int>> expected = {{1, kPassAlways}};
    EXPECT_EQ(expected, m_Entries);
    EXPECT_EQ(Expect({1}), Draws());
}

TEST_F(ForwardLoopTest, AShadowCastingMainLightGathersTheReceiversInsideTheShadowDistance)
{
    Material* lit = NewMaterial(m_Lit);
    AddLight(kLightDirectional, Vector3f(0, 10, 0));
    m_Lights[0]->m_Shadows.m_Type = kShadowHard;
    AddNode(Vector3f(0, 0, -3), {lit});
    AddNode(Vector3f(0, 0, -4), {lit});
    AddNode(Vector3f(0, 0, -100), {lit});
    Node(1).rendererData.flags &= ~kReceiveShadowsBit;
    LightEveryNode();
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    m_Settings.shadows = true;
    m_Settings.shadowDistance = 20.0f;
    ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
    loop.Prepare(true);
    EXPECT_EQ(&m_Results.visibleLights.lights[0], loop.GetMainShadowLight());
    // Only node 0 receives: node 1 does not take shadows, node 2 lies beyond the distance.
    const MinMaxAABB& receivers = loop.GetMainShadowRecord().receiverBounds;
    EXPECT_FLOAT_EQ(-3.5f, receivers.GetMin().z);
    EXPECT_FLOAT_EQ(-2.5f, receivers.GetMax().z);
    EXPECT_TRUE(loop.GetShadowRecords().empty());
    // Transparent passes gather no shadows.
    loop.Prepare(false);
    EXPECT_EQ(nullptr, loop.GetMainShadowLight());
}

TEST_F(ForwardLoopTest, CanvasBatchesAtOneDistanceKeepTheirEmissionOrder)
{
    Material* ui = NewMaterial(m_Unlit);
    const uint32_t second = AddNode(Vector3f(0, 0, -5), {ui}, {3000});
    const uint32_t first = AddNode(Vector3f(0, 0, -5), {ui}, {3000});
    Node(second).canvasBatchOrder = 2;
    Node(first).canvasBatchOrder = 1;
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    Render(m_Context->transparent, false);
    EXPECT_EQ(Expect({int(first), int(second)}), Draws());
}
