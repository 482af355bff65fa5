/*
 * Drives ForwardShaderRenderLoop through its prepare, shadow, sort and draw steps on a recording
 * device, and compares entries, light blocks, draws, shader values and logged operations with
 * results worked out by hand. The fixtures build on one another: ForwardLoopTest supplies lights
 * and cull results, ForwardShadowTest adds a real camera, a texture pool and changed graphics
 * caps, and ShadowMapRenderTest renders single shadow maps with probes at the light's events. A
 * typical test adds lights and nodes, fills the per-node light table, builds the object lists and
 * then makes a loop, which works from its own copy of the list and the settings. Device, managers
 * and caps are shared by the whole process, so whatever a test or fixture swaps in has to be put
 * back before the next test runs.
 */
#include "Runtime/RenderLoop/ForwardShaderRenderLoop.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/ForwardLightList.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

using namespace renderlooptest;

// Every object without a probe gets the same record, byte for byte (draws compare records by
// their bytes to share a probe setup): infinite boxes, no texture, decode (1, 1, 0, 0), whole
// blend. A record changed after it was made does not change the next one.
TEST(ForwardReflectionTest, ObjectsWithoutProbesGetTheSameNoProbeRecord)
{
    // Made and altered before a and b exist. If the constructor handed out a shared default that
    // could be written through, the changes here would show up in the records built next.
    ForwardReflection changed;
    changed.samples.blendFactor = 0.25f;
    changed.samples.samples[1].boxExtents = Vector3f(1, 2, 3);
    // Comparing a with b alone would not notice a spoiled default, since both would carry the same
    // wrong values; the check of the blend factor against 1 and the loop over the samples below
    // pin the values themselves.
    const ForwardReflection a, b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == changed);
    EXPECT_EQ(1.0f, a.samples.blendFactor);
    // Both probe slots are checked, although `changed` altered the box of slot 1 alone. The
    // texture is read out of the sampling values through SampledTexture, and elements 1 to 4 hold
    // the decode values in order: 1, 1, 0, 0.
    for (const ReflectionProbeSample& sample : a.samples.samples)
    {
        EXPECT_TRUE(std::isinf(sample.boxExtents.x) && std::isinf(sample.boxExtents.y) &&
                    std::isinf(sample.boxExtents.z));
        EXPECT_EQ(0, ReflectionProbes::SampledTexture(sample.samplingValues));
        EXPECT_EQ(1.0f, sample.samplingValues[1]);
        EXPECT_EQ(1.0f, sample.samplingValues[2]);
        EXPECT_EQ(0.0f, sample.samplingValues[3]);
        EXPECT_EQ(0.0f, sample.samplingValues[4]);
    }
}

// Runs the pass selection rule as a table, without a loop or a device. The material is null in
// these rows, and the rows that expect true show that a null material disables no light mode.
TEST(ForwardPassUsableTest, PassesServeTheObjectsLighting)
{
    // The rows fill these fields by position. Several neighbours are bools, so swapping two of
    // them here would still compile and quietly give the rows another meaning.
    struct Row
    {
        int passType;
        bool lightmapped;
        bool vertexLit;
        bool additionalLights;
        // The value 1 marks a pass that needs soft vegetation: the last two rows differ in
        // softVegetation alone, and the same forward-base pass goes from refused to usable.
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
        // The context keeps the address of this fixture's m_Results, so lights and per-node
        // entries that a test adds later reach the loop without further wiring. The pixel light
        // count is written out although it equals the default, so the expectations do not hang on
        // that default.
        void SetUp() override
        {
            RenderLoopTest::SetUp();
            m_Context->cullResults = &m_Results;
            m_Settings.pixelLightCount = 4;
        }
        // The visible lights were built from the shared light data, so they are cleared before the
        // fixture drops the reference it holds on each of those objects. The base fixture is torn
        // down last.
        void TearDown() override
        {
            m_Results.visibleLights.Clear();
            for (SharedLightData* light : m_Lights)
                light->Release();
            RenderLoopTest::TearDown();
        }
        // Adds one light to both lists: its shared data to m_Lights and a visible light made from
        // it to the cull results. Index i therefore means the same light in either list, which the
        // tests use when they change m_Lights[0] and expect visibleLights.lights[0]. Type and
        // matrices are set before Precalc, so that it works on the final values.
        void AddLight(int type, const Vector3f& position)
        {
            SharedLightData* data = SharedLightData::Create(kMemRenderer);
            data->Reset();
            data->m_Type = type;
            data->SetMatrices(position, Quaternionf());
            data->Precalc();
            m_Lights.push_back(data);
            // No culling runs here, so the fields it would fill are written by hand. A mask with
            // all bits set excludes no layer, and the auto render mode leaves it to the pixel
            // light count whether an additional light is a pixel or a vertex light.
            VisibleLight& light = m_Results.visibleLights.Add(*data);
            light.type = type;
            light.position = position;
            light.range = data->m_Range;
            light.cullingMask = 0xFFFFFFFFu;
            light.renderMode = kLightRenderModeAuto;
            // This flag says just that a main light exists. The tests that have one add the
            // directional light first and expect entry 0 to be it.
            if (type == kLightDirectional)
                m_Results.visibleLights.hasMainLight = true;
        }
        // Every node is reached by every light (ranked in array order).
        void LightEveryNode()
        {
            // Builds the table as ranges: the lights of node n are the entries from offset n up to
            // offset n + 1. Two nodes and two lights give the entries 0, 1, 0, 1 and the offsets
            // 0, 2, 4. It covers the nodes and lights present at the call, so a test that adds
            // nodes later has to call it again; clearing first makes that possible.
            PerObjectCullingOutput& out = m_Results.GetOrCreateSnapshot().perObjectLights;
            out.lightEntries.clear();
            out.lightOffsets.clear();
            for (uint32_t n = 0; n < m_Queue.GetNodeCount(); ++n)
            {
                out.lightOffsets.push_back(int32_t(out.lightEntries.size()));
                for (size_t l = 0; l < m_Results.visibleLights.lights.size(); ++l)
                    out.lightEntries.push_back(LightScore{int32_t(l), 1.0f});
            }
            // The closing offset ends the range of the last node. Without it that node would have
            // a start and no end.
            out.lightOffsets.push_back(int32_t(out.lightEntries.size()));
        }
        // Runs one pass the short way: prepare, sort, draw without a clear. The shadow steps are
        // left out, so the tests that need maps drive the loop themselves. The loop dies on
        // return, while the order it sorted is kept for the camera, which is how a second call can
        // report that the entries were unchanged.
        ForwardSortResult Render(const dynamic_array<RenderObjectData>& objects, bool opaque)
        {
            ForwardShaderRenderLoop loop(*m_Context, objects, m_Settings);
            loop.Prepare(opaque);
            const ForwardSortResult sorted = loop.Sort(opaque);
            m_Entries.clear();
            // An entry names its object by position in the loop's list, and that position depends
            // on how the list was built. Translating it to the node index lets the tests write
            // their expectations in the order in which they added nodes.
            for (const ForwardPassEntry& entry : loop.GetPasses())
                m_Entries.push_back({int(loop.GetObjects()[entry.objectIndex].nodeIndex), entry.GetPassType()});
            loop.PerformRendering(opaque, false);
            return sorted;
        }
        // Builds the expected draws of nodes that draw from material slot 0. A node with two
        // passes is listed twice, as in {3, 3, 2, 2}.
        static std::vector<DrawRecord> Expect(std::initializer_list<int> nodes)
        {
            std::vector<DrawRecord> out;
            for (int n : nodes)
                out.push_back(DrawRecord{n, 0});
            return out;
        }

        // The context points at this object from SetUp on, so it has to stay a member that lives
        // as long as the test.
        CullResults m_Results;
        ForwardLoopSettings m_Settings;
        // Holds one reference per light, given back in TearDown.
        std::vector<SharedLightData*> m_Lights;
        // {node, pass type} of the sorted entries.
        std::vector<std::pair<int, int>> m_Entries;
    };

    // The distances are 20, 3 and 6, so front to back gives nodes 1, 2, 0. The two lit nodes bring
    // in their forward-base pass alone, because an additive pass needs an additional light; the
    // unlit node between them shows that ALWAYS passes are ordered together with base passes.
    TEST_F(ForwardLoopTest, WithoutLightsOnlyBaseAndUnlitPassesDrawNearestFirst)
    {
        Material* lit = NewMaterial(m_Lit);
        AddNode(Vector3f(0, 0, -20), {lit});
        AddNode(Vector3f(0, 0, -3), {lit});
        AddNode(Vector3f(0, 0, -6), {NewMaterial(m_Unlit)});
        BuildRenderObjectLists(*m_Context, nullptr, 0);

        Render(m_Context->opaque, true);

        const std::vector<std::pair<int, int>> expected = {
            {1, kPassForwardBase}, {2, kPassAlways}, {0, kPassForwardBase}};
        EXPECT_EQ(expected, m_Entries);
        EXPECT_EQ(Expect({1, 2, 0}), Draws());
    }

    // Both lists hold a node at distance 3 and one at 5, each with a base and an additive pass.
    // Opaque order puts the pass kind before the object: 0 and 1 with their base passes, then 0
    // and 1 again with the additive ones. Transparent order goes from far to near and finishes
    // node 3 before node 2, because blending an object's light later would put it on top of nearer
    // objects.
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

        // The record of draws keeps growing over calls, so the opaque draws have to go before the
        // transparent ones can be compared.
        Draws().clear();
        Render(m_Context->transparent, false);
        const std::vector<std::pair<int, int>> transparent = {
            {3, kPassForwardBase}, {3, kPassForwardAdd}, {2, kPassForwardBase}, {2, kPassForwardAdd}};
        EXPECT_EQ(transparent, m_Entries);
        EXPECT_EQ(Expect({3, 3, 2, 2}), Draws());
    }

    // The main light has a field of its own and does not count as a pixel light: with one
    // directional and one point light the count is 1, and the first listed light is the point
    // light.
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
        // A loop takes its settings when it is built, so the changed limit needs a new loop. The
        // first one and the block read from it stay as they were.
        ForwardShaderRenderLoop limited(*m_Context, m_Context->opaque, m_Settings);
        limited.Prepare(true);
        EXPECT_EQ(0u, limited.GetLightBlock(0).pixelLightCount);
        // A single entry is left for the node: with the point light out of the pixel lights,
        // nothing makes the additive pass usable any more.
        ASSERT_EQ(1u, limited.GetPasses().size());
        EXPECT_EQ(kPassForwardBase, limited.GetPasses()[0].GetPassType());
    }

    // With vertex-lit selection node 0 gets no entry at all, rather than falling back to its
    // forward-base pass, so node 1 is drawn alone even though it lies farther away.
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

    // Three nodes, of which one may receive: the bounds gathered for the main light have to leave
    // out a node that refuses shadows and a node past the shadow distance, or the map would be
    // fitted to space that needs no shadow.
    TEST_F(ForwardLoopTest, AShadowCastingMainLightGathersTheReceiversInsideTheShadowDistance)
    {
        Material* lit = NewMaterial(m_Lit);
        AddLight(kLightDirectional, Vector3f(0, 10, 0));
        // Set on the shared data after the visible light was made from it. The loop still sees the
        // change, since it reads the shadow type from the shared data.
        m_Lights[0]->m_Shadows.m_Type = kShadowHard;
        AddNode(Vector3f(0, 0, -3), {lit});
        AddNode(Vector3f(0, 0, -4), {lit});
        AddNode(Vector3f(0, 0, -100), {lit});
        // The flag is taken away before the object lists are built, as a renderer that receives no
        // shadows would come in.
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
        // A test node's box reaches 0.5 from its centre on each axis, so the node at z = -3 spans
        // -3.5 to -2.5. Had node 1 been counted, the minimum would be -4.5.
        EXPECT_FLOAT_EQ(-3.5f, receivers.GetMin().z);
        EXPECT_FLOAT_EQ(-2.5f, receivers.GetMax().z);
        // The main light's record is kept apart from this list, which holds the other shadowed
        // lights; with one light in the scene it stays empty.
        EXPECT_TRUE(loop.GetShadowRecords().empty());
        // Transparent passes gather no shadows.
        loop.Prepare(false);
        // The same loop is prepared a second time, so this also shows that Prepare drops the main
        // shadow light found by the run before.
        EXPECT_EQ(nullptr, loop.GetMainShadowLight());
    }

    TEST(DistanceShadowmaskTest, RealtimeShadowsReplaceTheBakedOcclusionUpToTheFade)
    {
        // A shadow distance of 20 fading over its last fifth: scale 1 / 4, offset -4.
        const float scale = 0.25f, offset = -4.0f;
        // The expected values follow from one minus the distance times the scale plus the offset,
        // held between 0 and 1. At 18 that is 18 x 0.25 - 4 = 0.5, which leaves 0.5; at 16 the sum
        // is 0 and the fade still 1; at 50 it is 8.5 and the fade 0. The last row has the same
        // distance of 50 but a proxy volume, which skips the fade and gives 1.
        const struct
        {
            float distance;
            bool proxyVolume;
            float fade;
        } rows[] = {
            {0.0f, false, 1.0f},  {10.0f, false, 1.0f}, {16.0f, false, 1.0f}, {18.0f, false, 0.5f},
            {20.0f, false, 0.0f}, {50.0f, false, 0.0f}, {50.0f, true, 1.0f},
        };
        for (const auto& row : rows)
            EXPECT_FLOAT_EQ(row.fade, ComputeDistanceShadowmaskFade(row.distance, scale, offset, row.proxyVolume))
                << row.distance << (row.proxyVolume ? " through a proxy volume" : "");
        // No shadow distance (vertex-lit, shadows off): scale 0, offset 1, the baked occlusion stays.
        EXPECT_FLOAT_EQ(0.0f, ComputeDistanceShadowmaskFade(3.0f, 0.0f, 1.0f, false));
    }

    // In distance shadowmask mode a near object's lights lose their baked occlusion to the
    // realtime shadows; one past the shadow distance keeps it, as both do in the other mode.
    TEST_F(ForwardLoopTest, DistanceShadowmaskFadesTheBakedOcclusionByTheObjectsDistance)
    {
        AddLight(kLightDirectional, Vector3f(0, 10, 0));
        // Channel 0 picks the first component of the probe occlusion set below, 0.25. The other
        // three are 1, so reading a wrong channel would show as an unoccluded light.
        m_Results.visibleLights.lights[0].bakingOutput.occlusionMaskChannel = 0;
        ShaderPropertySheet sheet(kMemRenderer);
        sheet.SetVector(FastPropertyName("kolvi_ProbesOcclusion"), Vector4f(0.25f, 1.0f, 1.0f, 1.0f));
        Material* lit = NewMaterial(m_Lit);
        for (float z : {-3.0f, -40.0f})
        {
            RenderNode& node = Node(AddNode(Vector3f(0, 0, z), {lit}));
            // Lit by the probe values its own sheet gives, occlusion included.
            node.rendererData.flags = (node.rendererData.flags & ~kLightProbeUsageMask) | (4u << kLightProbeUsageShift);
            // The node stores a plain pointer to the local sheet and does not own it. That is why
            // the pointers are taken out again at the end of the test, before the sheet goes out
            // of scope.
            node.customProperties = &sheet;
            node.customPropertiesWord = 0;
        }
        LightEveryNode();
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        m_Settings.shadowDistance = 20.0f;
        for (const bool distanceMode : {false, true})
        {
            SCOPED_TRACE(distanceMode ? "distance shadowmask" : "shadowmask");
            m_Settings.distanceShadowmask = distanceMode;
            ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
            loop.Prepare(true);
            for (uint32_t i = 0; i < loop.GetObjects().size(); ++i)
            {
                // Objects are looked up by their node index, because the position in the loop's
                // list need not match the order in which the nodes were added.
                const bool nearObject = loop.GetObjects()[i].nodeIndex == 0;
                const ForwardLightList& block = loop.GetLightBlock(i);
                ASSERT_EQ(&m_Results.visibleLights.lights[0], block.mainLight);
                // With a shadow distance of 20, the node at 3 has a fade of 1, so realtime shadows
                // replace its baked 0.25 entirely and the value becomes 1. The node at 40 has a
                // fade of 0 and keeps 0.25. With the mode off neither node is faded.
                EXPECT_FLOAT_EQ(distanceMode && nearObject ? 1.0f : 0.25f, block.mainLightOcclusion)
                    << (nearObject ? "near" : "far");
            }
        }
        // Detaches the sheet while it still exists, so that tearing the nodes down cannot follow a
        // pointer to a dead local.
        for (uint32_t n = 0; n < 2; ++n)
            Node(n).customProperties = nullptr;
    }

    // Equal distance and material leave the batch order to decide. The nodes are added in the
    // reverse of that order, so falling back to the node index would draw 0 before 1 and fail,
    // while the expected draws are 1, then 0.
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

    // Two static batches of one material: each batch's sub-meshes draw together, in order.
    TEST_F(ForwardLoopTest, StaticBatchesOfOneMaterialDrawBatchByBatch)
    {
        // Distance and material are equal for the four nodes, so the mesh decides first and the
        // first sub-mesh second. Mesh 1 is held by node 3 (sub-mesh 0) and node 1 (sub-mesh 1),
        // mesh 2 by node 0 and node 2, which gives 3, 1, 0, 2. The parts are added mixed, so that
        // keeping the order of arrival would fail.
        Material* unlit = NewMaterial(m_Unlit);
        const struct
        {
            uintptr_t mesh;
            uint16_t firstSubMesh;
        } parts[] = {{2, 0}, {1, 1}, {2, 1}, {1, 0}};
        for (const auto& part : parts)
        {
            const uint32_t n = AddNode(Vector3f(0, 0, -5), {unlit});
            Node(n).meshID = part.mesh;
            Node(n).rendererData.firstSubMesh = part.firstSubMesh;
            Node(n).rendererData.subMeshCount = 1;
        }
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        Render(m_Context->opaque, true);
        EXPECT_EQ(Expect({3, 1, 0, 2}), Draws());
    }

    // Follows one transparent list through several frames. The distances 3, 7, 5, 9, 4 give 3, 1,
    // 2, 4, 0 from far to near. Every frame builds new lists and a new loop, so an order that
    // survives is kept outside the loop.
    TEST_F(ForwardLoopTest, AnUnchangedQueueKeepsItsLastOrderAndAMovedNodeIsSortedAgain)
    {
        Material* ui = NewMaterial(m_Unlit);
        const float depths[] = {-3, -7, -5, -9, -4};
        for (float z : depths)
            AddNode(Vector3f(0, 0, z), {ui}, {3000});
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        Render(m_Context->transparent, false);
        EXPECT_EQ(Expect({3, 1, 2, 4, 0}), Draws());

        // The next frame of the same scene: the entries come in unchanged and take the last order.
        Draws().clear();
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        EXPECT_EQ(ForwardSortResult::kSameEntries, Render(m_Context->transparent, false));
        EXPECT_EQ(Expect({3, 1, 2, 4, 0}), Draws());

        // The nearest node moves behind the others: sorted again, and kept from then on.
        Node(0).worldMatrix.SetTranslate(Vector3f(0, 0, -12));
        // Matrix and box are moved together, so the node's place is the same whichever of the two
        // a distance is taken from.
        Node(0).worldAABB = AABB(Vector3f(0, 0, -12), Vector3f(0.5f, 0.5f, 0.5f));
        // Two rounds over an unchanged scene: the first meets the moved node and has to sort, the
        // second shows that the new order has replaced the old one as the order that is kept.
        for (ForwardSortResult expected : {ForwardSortResult::kSorted, ForwardSortResult::kSameEntries})
        {
            Draws().clear();
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            EXPECT_EQ(expected, Render(m_Context->transparent, false));
            EXPECT_EQ(Expect({0, 3, 1, 2, 4}), Draws());
        }

        // A node moved in front of another: sorted again; at one distance the object order decides.
        Node(1).worldMatrix.SetTranslate(Vector3f(0, 0, -4));
        Node(1).worldAABB = AABB(Vector3f(0, 0, -4), Vector3f(0.5f, 0.5f, 0.5f));
        Draws().clear();
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        EXPECT_EQ(ForwardSortResult::kSorted, Render(m_Context->transparent, false));
        // Node 1 now shares the distance 4 with node 4 and comes first because its object does.
        // Node 2 at 5 moves ahead of both, which gives 0, 3, 2, 1, 4.
        EXPECT_EQ(Expect({0, 3, 2, 1, 4}), Draws());
    }

    // Stand-ins for two cameras: the kept orders are looked up by the camera's address only,
    // and a loop without shadows or grab passes never reads the camera itself.
    char g_FirstCamera, g_SecondCamera;

    // The three results of a sort, and kAny for frames whose result is left open, such as a
    // camera's first one. Even then the order itself is compared with a fresh sort.
    enum class Expected
    {
        kAny,
        kSorted,
        kKeptLastOrder,
        kSameEntries,
    };

    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when one is added. The return after it covers values outside the enumeration.
    bool Matches(Expected expected, ForwardSortResult result)
    {
        switch (expected)
        {
        case Expected::kAny:
            return true;
        case Expected::kSorted:
            return result == ForwardSortResult::kSorted;
        case Expected::kKeptLastOrder:
            return result == ForwardSortResult::kKeptLastOrder;
        case Expected::kSameEntries:
            return result == ForwardSortResult::kSameEntries;
        }
        return false;
    }

    // Compares the shortcut with the real thing: in each frame the entries that Sort leaves must
    // equal those of a plain std::sort, and the result code must name the shortcut expected. The
    // frames build on one another, so a change made in one stays in force for the rest, and
    // inserting or moving a frame alters what the later ones mean.
    TEST_F(ForwardLoopTest, KeptOrdersMatchAFreshSortFrameByFrame)
    {
        Material* ui = NewMaterial(m_Unlit);
        Material* other = NewMaterial(m_Unlit);
        for (float z : {-3.0f, -7.0f, -5.0f, -9.0f, -4.0f})
            AddNode(Vector3f(0, 0, z), {ui}, {3000});
        AddNode(Vector3f(0, 0, -6), {ui});
        AddNode(Vector3f(0, 0, -8), {ui});
        // One node with two material slots brings in two entries at the same distance. Changing
        // its material count later changes the number of entries without adding or removing a
        // node.
        const uint32_t twoSlots = AddNode(Vector3f(0, 0, -6), {ui, ui}, {3000, 3000});
        // Two nodes at one distance: their materials decide between them.
        const uint32_t first = AddNode(Vector3f(0, 0, -10), {ui}, {3000});
        const uint32_t second = AddNode(Vector3f(0, 0, -10), {other}, {3000});
        // Moves the matrix and the box alike. The captured indices stay good when a later frame
        // adds a node, because nodes are looked up anew through Node on each call.
        auto moveTo = [&](uint32_t node, float z)
        {
            Node(node).worldMatrix.SetTranslate(Vector3f(0, 0, z));
            Node(node).worldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        };

        // One step of the sequence: what is changed before the lists are built, the camera address
        // under which the order is kept, and the expected result of each of the two passes.
        struct Frame
        {
            const char* what;
            std::function<void()> change;
            const void* camera;
            Expected transparent;
            Expected opaque;
        };
        // The two passes keep separate orders: moving node 5 behind node 6 sorts the opaque list
        // while the transparent one is unchanged. Moving node 2 from 5 to 5.5 changes its keys but
        // not its place between 6 and 4, so the last order is checked and kept. Taking the slot
        // away drops the transparent entries from 9 to 8, and an order of another length cannot be
        // reused. Going back to the first camera after the second still finds the first one's
        // order.
        const Frame frames[] = {
            {"the first frame", [] {}, &g_FirstCamera, Expected::kAny, Expected::kAny},
            {"nothing changed", [] {}, &g_FirstCamera, Expected::kSameEntries, Expected::kSameEntries},
            {"a node moves but keeps its place", [&] { moveTo(2, -5.5f); }, &g_FirstCamera, Expected::kKeptLastOrder,
             Expected::kSameEntries},
            {"a node moves behind the others", [&] { moveTo(0, -12); }, &g_FirstCamera, Expected::kSorted,
             Expected::kSameEntries},
            {"a slot is taken away", [&] { Node(twoSlots).materialCount = 1; }, &g_FirstCamera, Expected::kSorted,
             Expected::kSameEntries},
            {"the slot is back", [&] { Node(twoSlots).materialCount = 2; }, &g_FirstCamera, Expected::kSorted,
             Expected::kSameEntries},
            {"a node is added", [&] { AddNode(Vector3f(0, 0, -2), {ui}, {3000}); }, &g_FirstCamera, Expected::kSorted,
             Expected::kSameEntries},
            {"a node joins the two at one distance", [&] { moveTo(3, -10); }, &g_FirstCamera, Expected::kSorted,
             Expected::kSameEntries},
            {"nothing changed, with equal distances", [] {}, &g_FirstCamera, Expected::kSameEntries,
             Expected::kSameEntries},
            {"two nodes swap materials",
             [&] { std::swap(Node(first).materials[0].sharedData, Node(second).materials[0].sharedData); },
             &g_FirstCamera, Expected::kSorted, Expected::kSameEntries},
            {"an opaque node moves behind the other", [&] { moveTo(5, -30); }, &g_FirstCamera, Expected::kSameEntries,
             Expected::kSorted},
            {"a second camera", [] {}, &g_SecondCamera, Expected::kAny, Expected::kAny},
            {"the first camera again", [] {}, &g_FirstCamera, Expected::kSameEntries, Expected::kSameEntries},
            {"the second camera again", [] {}, &g_SecondCamera, Expected::kSameEntries, Expected::kSameEntries},
            {"the first camera without front-to-back order", [&] { m_Settings.frontToBack = false; }, &g_FirstCamera,
             Expected::kSameEntries, Expected::kAny},
        };
        for (const Frame& frame : frames)
        {
            frame.change();
            // The pointer serves as a key for the kept orders. It does not point at a Camera, so
            // nothing on this path may read through it.
            m_Context->camera = static_cast<Camera*>(const_cast<void*>(frame.camera));
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            for (bool opaque : {false, true})
            {
                ForwardShaderRenderLoop loop(*m_Context, opaque ? m_Context->opaque : m_Context->transparent,
                                             m_Settings);
                loop.Prepare(opaque);
                // What a sort of this frame's entries gives, with no order kept.
                std::vector<ForwardPassEntry> fresh(loop.GetPasses().begin(), loop.GetPasses().end());
                const bool frontToBack = m_Settings.frontToBack;
                // The copy was taken before Sort reorders the loop's own entries. std::sort is not
                // stable, so comparing the two results one by one needs comparators under which
                // two different entries do not tie.
                std::sort(fresh.begin(), fresh.end(),
                          [&](const ForwardPassEntry& a, const ForwardPassEntry& b)
                          {
                              return opaque ? ForwardOpaqueEntryLess(loop, m_Queue, frontToBack, a, b)
                                            : ForwardTransparentEntryLess(loop, m_Queue, a, b);
                          });
                const ForwardSortResult result = loop.Sort(opaque);
                EXPECT_TRUE(Matches(opaque ? frame.opaque : frame.transparent, result))
                    << frame.what << (opaque ? ", opaque" : ", transparent") << ": result " << int(result);
                // Object index and flag word identify an entry well enough, since the flags hold
                // the pass index and type. Both lists come from the same loop, so the object
                // indices mean the same objects.
                std::vector<std::pair<uint32_t, uint32_t>> kept, expected;
                for (const ForwardPassEntry& entry : loop.GetPasses())
                    kept.emplace_back(entry.objectIndex, entry.flags);
                for (const ForwardPassEntry& entry : fresh)
                    expected.emplace_back(entry.objectIndex, entry.flags);
                EXPECT_EQ(expected, kept) << frame.what << (opaque ? ", opaque" : ", transparent");
            }
        }
        // Takes the false camera address out of the context before the fixtures tear down.
        m_Context->camera = nullptr;
    }

    // Callback nodes record themselves with slot -1.
    void RecordCallbackNode(RenderNodeQueue& queue, uint32_t index, ShaderPassContext&)
    {
        // The instance ID identifies the callback. The test sets it to 100 plus the render queue,
        // so queue 1000 records as 1100 and cannot be mistaken for a node index, which here runs
        // from 0 to 3.
        Draws().push_back(DrawRecord{queue.GetNode(index).instanceID, -1});
    }

    // A device that splits the loop into as many render jobs as it can.
    class ManyJobsDevice : public GfxDeviceRecorder
    {
      public:
        // With three jobs and a minimum batch of one entry, even the three opaque entries of the
        // test below can be spread over separate jobs.
        int GetRenderJobCount() const override { return 3; }
        int GetRenderJobMinBatch() const override { return 1; }
    };

    // A callback node draws before the objects of its own queue: the one at 2450 comes ahead of
    // node c, which has the same queue. One above the last entry's queue is still drawn if the
    // pass covers it, as with 4999 after node t at 3000. The one at 5000 appears in neither pass.
    TEST_F(ForwardLoopTest, CallbackNodesDrawWhenTheLoopReachesTheirQueue)
    {
        Material* unlit = NewMaterial(m_Unlit);
        const int a = int(AddNode(Vector3f(0, 0, -3), {unlit}, {2000}));
        const int b = int(AddNode(Vector3f(0, 0, -6), {unlit}, {2000}));
        const int c = int(AddNode(Vector3f(0, 0, -4), {unlit}, {2450}));
        const int t = int(AddNode(Vector3f(0, 0, -4), {unlit}, {3000}));
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        // Appended out of order: the queue keeps them by render queue.
        for (int renderQueue : {2450, 1000, 5000, 2100, 2600, 4999})
            m_Queue.AppendCallbackNode(renderQueue, &RecordCallbackNode, nullptr).instanceID = 100 + renderQueue;
        const DrawRecord cb1000{1100, -1}, cb2100{2200, -1}, cb2450{2550, -1}, cb2600{2700, -1}, cb4999{5099, -1};
        const std::vector<DrawRecord> opaque = {cb1000, {a, 0}, {b, 0}, cb2100, cb2450, {c, 0}};
        // The transparent pass starts above the opaque queues and ends below 5000.
        const std::vector<DrawRecord> transparent = {cb2600, {t, 0}, cb4999};

        Render(m_Context->opaque, true);
        EXPECT_EQ(opaque, Draws());
        Draws().clear();
        Render(m_Context->transparent, false);
        EXPECT_EQ(transparent, Draws());

        // Split into jobs, each callback node still draws once and in its place.
        ManyJobsDevice jobs;
        // With a job for each opaque entry, the job of b starts after an entry of queue 2000, so
        // it leaves the callback at 1000 to the job before it. The job of c starts from the same
        // queue and draws the ones at 2100 and 2450. Getting the start wrong would draw a callback
        // twice or lose it.
        SetGfxDevice(&jobs);
        Draws().clear();
        Render(m_Context->opaque, true);
        EXPECT_EQ(opaque, Draws());
        Draws().clear();
        Render(m_Context->transparent, false);
        EXPECT_EQ(transparent, Draws());
        // The device is a local of this test, so the fixture's device has to be current again
        // before it goes out of scope.
        SetGfxDevice(&m_Device);
    }

    // The forward loop with a camera that keeps shadow maps, a render-texture pool and a
    // device that renders depth textures: one main directional light that casts shadows onto
    // one receiver.
    class ForwardShadowTest : public ForwardLoopTest
    {
      protected:
        // The caps and the real device are saved before anything touches them. Once the classes
        // are registered and the texture managers are up, the camera can be created; the light,
        // the node and the object list follow, so a test finds a scene ready to prepare. A test
        // that adds nodes has to rebuild the light table and the list.
        void SetUp() override
        {
            ForwardLoopTest::SetUp();
            m_SavedCaps = GetGraphicsCaps();
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetRealGfxDevice(&m_Device);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RegisterCameraClass();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().hasShadows = true;
            GetGraphicsCaps().hasNativeShadowMaps = true;
            GetGraphicsCaps().hasDepthTextures = true;
            // The bits are added to whatever the format already allows. Rendering and sampling are
            // both needed, since a map is first drawn into and then read by the receivers.
            for (GraphicsFormat format : {kFormatShadowAuto, kFormatDepthAuto, kFormatRGBA8_UNorm})
                GetGraphicsCaps().formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample);
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_Eye = GameObjectUtility::CreateGameObject("Eye", "Transform", "Camera", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            m_Camera->SetTargetSizeOverride(64, 32);
            m_Context->camera = m_Camera;

            m_LitMaterial = NewMaterial(m_Lit);
            AddLight(kLightDirectional, Vector3f(0, 10, 0));
            m_Lights[0]->m_Shadows.m_Type = kShadowHard;
            // The camera's cache files a light's map under this ID, so the tests can insert and
            // find an entry with kLightID.
            m_Lights[0]->m_OwnerInstanceID = kLightID;
            AddNode(Vector3f(0, 0, -3), {m_LitMaterial});
            LightEveryNode();
            BuildRenderObjectLists(*m_Context, nullptr, 0);
            m_Settings.shadows = true;
            m_Settings.shadowDistance = 20.0f;
        }
        // Runs against the order of SetUp. The cache goes first, while the camera that owns it and
        // the pool that takes its textures back both still exist. ReleaseAll then collects what a
        // test left taken, before the managers themselves go away.
        void TearDown() override
        {
            m_Camera->GetShadowCache().Clear();
            GameObjectUtility::DestroyObjectHighLevel(m_Eye);
            m_Context->camera = nullptr;
            Pool().ReleaseAll();
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            GetGraphicsCaps() = m_SavedCaps;
            SetRealGfxDevice(m_PreviousReal);
            ForwardLoopTest::TearDown();
        }

        // The taken count of this pool is what the tests use to tell whether a map was given back
        // exactly once.
        static RenderBufferManager::Textures& Pool() { return GetRenderBufferManager()->GetTextures(); }
        // Graphics settings of the test's own with cascaded maps on (and the screen-space mask's
        // shader when asked), in the context until RestoreGraphicsSettings puts the previous back.
        GraphicsSettings* UseCascadedGraphicsSettings(bool withMaskShader)
        {
            // The caller gets the new settings and has to hand them to RestoreGraphicsSettings.
            // There is one slot for the previous settings, so a second call before the restore
            // would overwrite it.
            RegisterLightingClasses();
            m_PreviousGraphicsSettings = GetManagerFromContext(kGraphicsSettings);
            GraphicsSettings* settings = Object::Produce<GraphicsSettings>();
            settings->Reset();
            // Only the tier the device currently uses is changed, as that is the one the loop asks
            // for.
            settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = true;
            if (withMaskShader)
            {
                BuiltinShaderSettings& mask = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
                mask.m_Mode = 1;
                mask.m_Shader = PPtr<Shader>(LoadContentShader("ScreenSpaceShadows"));
            }
            SetManagerInContext(kGraphicsSettings, settings);
            return settings;
        }
        // The previous settings go back into the context first, so the context does not point at
        // the object while it is being destroyed.
        void RestoreGraphicsSettings(GraphicsSettings* settings)
        {
            SetManagerInContext(kGraphicsSettings, m_PreviousGraphicsSettings);
            Object::DestroyAndFree(settings);
        }
        Object* m_PreviousGraphicsSettings = nullptr;
        // Takes a 16 x 16 shadow texture from the pool, which counts it as taken until the caller
        // or a cache gives it back. The size matters to the test of the shadow constants, where
        // half a texel is 0.5 / 16.
        RenderTexture* TakeMap()
        {
            RenderTextureDesc desc;
            desc.width = desc.height = 16;
            desc.colorFormat = kFormatShadowAuto;
            desc.depthFormat = kDepthFormatMin16bits_NoStencil;
            desc.mipCount = 1;
            desc.flags = 0;
            return Pool().GetTempBuffer(desc);
        }
        // A prepared map of one disabled split: rendering it draws nothing.
        ShadowMapJobHeader* NewEmptyJob()
        {
            // The job comes with a reference for the caller. The matrix is scaled by 2 so that a
            // test can tell it from an identity matrix, and from the cached entry that uses 3.
            ShadowMapJobHeader* job = CreateShadowMapJobHeader(*m_Lights[0]);
            job->lightType = kLightDirectional;
            job->width = job->height = 32;
            job->format = kFormatShadowAuto;
            job->worldToShadow[0].SetScale(Vector3f(2, 2, 2));
            return job;
        }

        // Prepares the loop, gives its main light an empty prepared map and collects its shadows.
        ForwardShadowRecord& CollectMainShadows(ForwardShaderRenderLoop& loop, ShaderPassContext& passContext)
        {
            // The job is put into the record by hand in the place of FindShadowMaps, which would
            // start none because this scene has no casters. From then on the loop owns the job:
            // ReleaseShadowTextures releases it and clears the pointer. The returned record lives
            // inside the loop and is good for as long as the loop is.
            loop.Prepare(true);
            ForwardShadowRecord& record = loop.GetMainShadowRecord();
            record.job = NewEmptyJob();
            loop.CollectShadows(loop.GetMainShadowLight(), passContext);
            return record;
        }

        static constexpr int32_t kLightID = 4711;
        GraphicsCaps m_SavedCaps;
        GfxDevice* m_PreviousReal = nullptr;
        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
        Material* m_LitMaterial = nullptr;
    };

    // The screen-space shadow pass inverts the projection in the pixel shader only for the
    // camera's own perspective projection: a custom or physical one takes the plain soft pass,
    // and an orthographic one never needs it.
    TEST(ScreenSpaceShadows, TheMaskFiltersSoftlyOnlyWhereTheLightQualityAndDeviceAllow)
    {
        // The first row meets every condition. Each of the others changes one value of it and
        // turns the soft filter off, so a condition that was dropped would fail in the row that
        // names it.
        const struct
        {
            int shadowType;
            float distance;
            int qualityShadows;
            bool deviceSoft, deviceDisables;
            bool soft;
            const char* name;
        } rows[] = {
            {kShadowSoft, 50.0f, 2, true, false, true, "soft light, soft quality"},
            {kShadowHard, 50.0f, 2, true, false, false, "hard light"},
            {kShadowSoft, 0.0f, 2, true, false, false, "no shadow distance"},
            {kShadowSoft, 50.0f, 1, true, false, false, "hard-only quality"},
            {kShadowSoft, 50.0f, 2, false, false, false, "a device without soft filtering"},
            {kShadowSoft, 50.0f, 2, true, true, false, "a device that turns soft shadows off"},
        };
        for (const auto& row : rows)
            EXPECT_EQ(row.soft, ScreenSpaceShadowsSoft(row.shadowType, row.distance, row.qualityShadows, row.deviceSoft,
                                                       row.deviceDisables))
                << row.name;
    }

    TEST(ScreenSpaceShadows, OnlyTheCamerasOwnPerspectiveForcesTheInverseProjection)
    {
        // The table crosses the projection kind with the matrix mode. In mode 1 the perspective
        // matrix forces the variant and the orthographic one does not; in modes 0 and 2 the very
        // same perspective matrix does not either, so both inputs have to be checked.
        Matrix4x4f perspective, orthographic;
        perspective.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        orthographic.SetOrtho(-5, 5, -5, 5, 0.3f, 100.0f);
        struct Case
        {
            const char* name;
            int mode;
            const Matrix4x4f* projection;
            bool forced;
        } cases[] = {
            {"implicit perspective", 1, &perspective, true},
            {"implicit orthographic", 1, &orthographic, false},
            {"custom perspective", 0, &perspective, false},
            {"physical perspective", 2, &perspective, false},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.forced, ScreenSpaceShadowsForceInverseProjection(c.mode, *c.projection)) << c.name;
    }

    // The entry is inserted before the loop looks, so FindShadowMaps fills cachedMap and leaves
    // job null. CollectShadows then binds the cached texture as it is, with no rendering.
    TEST_F(ForwardShadowTest, ALightWhoseMapIsCachedStartsNoJobAndIsNotStoredAgain)
    {
        RenderTexture* cachedMap = TakeMap();
        ASSERT_NE(nullptr, cachedMap);
        PersistentShadowMapEntry entry;
        entry.shadowMap = cachedMap->GetInstanceID();
        entry.worldToShadow[0].SetScale(Vector3f(3, 3, 3));
        ASSERT_TRUE(m_Camera->GetShadowCache().Insert(kLightID, entry));

        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        loop.Prepare(true);
        const VisibleLight* main = loop.FindShadowMaps(loop.GetMainShadowLight(), m_Results);
        ASSERT_EQ(&m_Results.visibleLights.lights[0], main);
        EXPECT_EQ(nullptr, loop.GetMainShadowRecord().job);
        EXPECT_NE(nullptr, loop.GetMainShadowRecord().cachedMap);

        ShaderPassContext passContext;
        loop.CollectShadows(main, passContext);
        EXPECT_TRUE(loop.ShadowsCollected());
        EXPECT_EQ(cachedMap->GetInstanceID(), loop.GetMainShadowRecord().shadowTexture);
        // The one texture taken is the cached one from TakeMap. A map rendered for the loop would
        // make it 2.
        EXPECT_EQ(1, Pool().GetTakenCount()) << "no second map was rendered";
        EXPECT_EQ(1u, m_Camera->GetShadowCache().GetCount());
        // The loop must leave a cached map alone here, as the cache owns it. The count falls to 0
        // with the Clear that follows, and a second release would show there.
        loop.ReleaseShadowTextures();
        m_Camera->GetShadowCache().Clear();
        EXPECT_EQ(0, Pool().GetTakenCount()) << "the cache gave its map back once";
    }

    // Under stable fit the receivers must lie in the shadow cull sphere, which sits in front of
    // the camera: (0, 0, 5.33) with radius 14.67 for a 60 degree camera and a distance of 20.
    TEST_F(ForwardShadowTest, ReceiversBehindTheShadowSphereTakeNoShadows)
    {
        // The sphere spans about -9.34 to 20 along z. The node at -12 is 17.33 from its centre,
        // more than the radius of 14.67 even with its half-unit box, though it is just 12 from the
        // camera. The node at 19 is 13.67 away and counts, as does the first node at -3, which is
        // 8.33 away.
        AddNode(Vector3f(0, 0, -12), {m_LitMaterial});
        AddNode(Vector3f(0, 0, 19), {m_LitMaterial});
        // SetUp filled the light table for its one node. The two new nodes need ranges of their
        // own before the loop reads them.
        LightEveryNode();
        BuildRenderObjectLists(*m_Context, nullptr, 0);
        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        loop.Prepare(true);
        const MinMaxAABB& receivers = loop.GetMainShadowRecord().receiverBounds;
        EXPECT_FLOAT_EQ(-3.5f, receivers.GetMin().z) << "within 20 of the camera but behind the sphere";
        EXPECT_FLOAT_EQ(19.5f, receivers.GetMax().z);
    }

    // Prepare names a main shadow light as soon as a shadowed light has a receiver. Whether there
    // is a map for it is settled later, so the loop has to take the light back when neither a
    // cached map nor a job turns up, or the receivers would be drawn for a shadow that has no
    // texture.
    TEST_F(ForwardShadowTest, WithoutAMapOrJobTheLoopDrawsWithoutAMainShadowLight)
    {
        // No renderer sources: the light has no casters, so no job starts.
        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        loop.Prepare(true);
        ASSERT_NE(nullptr, loop.GetMainShadowLight());
        EXPECT_EQ(nullptr, loop.FindShadowMaps(loop.GetMainShadowLight(), m_Results));
        EXPECT_EQ(nullptr, loop.GetMainShadowLight());
    }

    // Without cascades the receivers sample the map itself, so its texture and matrix go straight
    // into the record and into the camera's cache under the light's ID. That makes the cache the
    // owner.
    TEST_F(ForwardShadowTest, WithoutCascadesADirectionalMapIsBoundDirectlyAndCached)
    {
        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        ShaderPassContext passContext;
        ForwardShadowRecord& record = CollectMainShadows(loop, passContext);
        RenderTexture* map = RenderTextureFromInstanceID(record.shadowTexture);
        ASSERT_NE(nullptr, map);
        EXPECT_STREQ("Shadowmap", map->GetName());
        EXPECT_EQ(0, record.collectedTexture) << "no screen-space mask without cascades";
        EXPECT_TRUE(CompareApproximately4x4(record.job->worldToShadow[0], record.worldToShadow));
        const PersistentShadowMapEntry* cached = m_Camera->GetShadowCache().Find(kLightID);
        ASSERT_NE(nullptr, cached);
        EXPECT_EQ(record.shadowTexture, cached->shadowMap);
        // The pass's shadow keywords are cleared again for the draws that follow.
        EXPECT_FALSE(passContext.keywords.IsEnabled(kKeywordShadowsDepth));
        EXPECT_FALSE(passContext.keywords.IsEnabled(kKeywordShadowsScreen));

        // The job is released and the map is not: one texture stays taken until TearDown clears
        // the cache.
        loop.ReleaseShadowTextures();
        EXPECT_EQ(nullptr, record.job);
        EXPECT_EQ(1, Pool().GetTakenCount()) << "the map stays with the camera's cache";
    }

    // Checks the values computed for a light's receivers against the formulas written out below.
    // Without a texture the method returns false and sets up nothing to sample.
    TEST_F(ForwardShadowTest, ShadowConstantsOfTheReceivers)
    {
        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        RenderTexture* map = TakeMap();
        ASSERT_NE(nullptr, map);
        ShaderPassContext passContext;
        Matrix4x4f worldToShadow;
        worldToShadow.SetTranslate(Vector3f(1, 2, 3));
        EXPECT_FALSE(loop.SetupShadowConstants(m_Results.visibleLights.lights[0], nullptr, worldToShadow, passContext));

        struct Case
        {
            const char* name;
            float range;
            float nearPlane;
            // The three rows let a different term win. Range 10 gives min(0.1, 0.1), and the near
            // plane of 0.2 is larger; range 5 gives 0.05, above the near plane of 0.01; range 50
            // would give 0.5 and is held at 0.1.
            float f; // max(near plane, min(range x 0.01, 0.1))
        } const cases[] = {
            {"near plane above the floor", 10.0f, 0.2f, 0.2f},
            {"1 % of the range", 5.0f, 0.01f, 0.05f},
            {"at most 0.1", 50.0f, 0.0f, 0.1f},
        };
        AddLight(kLightPoint, Vector3f(1, 1, 1));
        SharedLightData& point = *m_Lights.back();
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The range is changed on the shared data after the visible light was made, and the
            // visible light's own copy is left as it was. The expected 1 / range therefore shows
            // that the constants come from the shared data.
            point.m_Range = c.range;
            point.m_Shadows.m_NearPlane = c.nearPlane;
            point.m_Shadows.m_Bias = 0.125f;
            ASSERT_TRUE(
                loop.SetupShadowConstants(m_Results.visibleLights.lights.back(), map, worldToShadow, passContext));
            // This is 1 % past the range, the larger of the two distances, so the first two
            // parameters are negative. For range 10 it is 10.1 and the other distance 0.2, which
            // gives 10.1 / (0.2 - 10.1), about -1.02, and 2.02 / -9.9, about -0.204.
            const float n = c.range * 1.01f;
            const Vector4f params = builtins.GetVectorParam(kShaderVecLightProjectionParams);
            EXPECT_FLOAT_EQ(n / (c.f - n), params.x);
            EXPECT_FLOAT_EQ(n * c.f / (c.f - n), params.y);
            EXPECT_FLOAT_EQ(0.125f, params.z);
            EXPECT_FLOAT_EQ(0.97f, params.w);
            EXPECT_FLOAT_EQ(1.0f / c.range, builtins.GetVectorParam(kShaderVecLightPositionRange).w);
        }
        EXPECT_TRUE(CompareApproximately4x4(worldToShadow, builtins.GetMatrixParam(kShaderMatWorldToShadow)));
        // Soft-shadow taps half a texel apart in every direction of the 16 x 16 map.
        const Vector4f tap = builtins.GetVectorParam(BuiltinShaderVectorParam(kShaderVecShadowOffsets0 + 3));
        EXPECT_FLOAT_EQ(0.5f / 16.0f, tap.x);
        EXPECT_FLOAT_EQ(0.5f / 16.0f, tap.y);
        EXPECT_FLOAT_EQ(-0.5f / 16.0f, builtins.GetVectorParam(BuiltinShaderVectorParam(kShaderVecShadowOffsets0)).x);
    }

    // The cache owns the texture of an entry it accepted and gives it back in Clear. A refused
    // entry stays with the caller, which is why b can be inserted again under another ID.
    TEST_F(ForwardShadowTest, PersistentMapsKeepTheFirstEntryAndReleaseEachTextureOnce)
    {
        PersistentShadowMaps& cache = m_Camera->GetShadowCache();
        cache.Clear(); // an empty map clears to nothing
        RenderTexture* first = TakeMap();
        RenderTexture* second = TakeMap();
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        PersistentShadowMapEntry a;
        a.shadowMap = first->GetInstanceID();
        PersistentShadowMapEntry b;
        b.shadowMap = second->GetInstanceID();
        EXPECT_TRUE(cache.Insert(-5, a));
        EXPECT_FALSE(cache.Insert(-5, b)) << "the first entry stays";
        EXPECT_EQ(first->GetInstanceID(), cache.Find(-5)->shadowMap);
        EXPECT_EQ(nullptr, cache.Find(5)) << "IDs compare signed";
        EXPECT_TRUE(cache.Insert(5, b));
        // Both textures are now owned by the cache. The first Clear brings the count to 0, and the
        // second must not release them again, as the entries are gone.
        EXPECT_EQ(2, Pool().GetTakenCount());
        cache.Clear();
        EXPECT_EQ(0u, cache.GetCount());
        EXPECT_EQ(0, Pool().GetTakenCount());
        cache.Clear();
        EXPECT_EQ(0, Pool().GetTakenCount());
    }

    // With cascades the receivers sample a mask, not the map, and here the mask cannot be made.
    // The map has by then been handed to the collection, which returns it to the pool on this path
    // too. The cache entry is still stored but with texture 0, so clearing the cache later
    // releases nothing.
    TEST_F(ForwardShadowTest, WithCascadesButNoScreenSpaceShaderTheMapGoesBackOnceAndNothingIsBound)
    {
        GraphicsSettings* settings = UseCascadedGraphicsSettings(false);

        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        ShaderPassContext passContext;
        ForwardShadowRecord& record = CollectMainShadows(loop, passContext);
        EXPECT_EQ(0, record.shadowTexture) << "without a mask the receivers get no shadow";
        EXPECT_EQ(0, record.collectedTexture);
        EXPECT_EQ(0, Pool().GetTakenCount()) << "the collection gave the map back";
        const PersistentShadowMapEntry* cached = m_Camera->GetShadowCache().Find(kLightID);
        ASSERT_NE(nullptr, cached);
        EXPECT_EQ(0, cached->shadowMap) << "the cache must not give the map back a second time";
        loop.ReleaseShadowTextures();

        RestoreGraphicsSettings(settings);
    }

    // A buffer at a light event that keeps the projection the device holds when it runs.
    class ProjectionKeepingBuffer : public RenderingCommandBuffer
    {
      public:
        ProjectionKeepingBuffer() : RenderingCommandBuffer(kMemRenderer) {}
        void Execute(ShaderPassContext&, RenderNodeQueue*) override
        {
            projections.push_back(GetGfxDevice().GetProjectionMatrix());
        }
        // Gets one matrix per run, so its size also tells how often the buffer was executed.
        std::vector<Matrix4x4f> projections;
    };

    // The collection of the main light's screen-space mask is one "Shadows.CollectShadows"
    // sample, and the light's buffers before and after the mask draw with the mask's own
    // full-screen projection loaded, as the collection's quad does.
    TEST_F(ForwardShadowTest, TheMasksLightBuffersDrawWithItsFullScreenProjectionInItsProfilerScope)
    {
        GraphicsSettings* settings = UseCascadedGraphicsSettings(true);
        BuiltinShaderSettings& mask = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
        ASSERT_NE(nullptr, mask.m_Shader.Dereference());
        // These two references stay with the test until its end, because the kept projections are
        // read after the loop has run.
        ProjectionKeepingBuffer* before = KOLVI_NEW(ProjectionKeepingBuffer, kMemRenderer)();
        ProjectionKeepingBuffer* after = KOLVI_NEW(ProjectionKeepingBuffer, kMemRenderer)();
        m_Lights[0]->GetRenderEvents().AddCommandBuffer(kLightEventBeforeScreenspaceMask, before, ~0u);
        m_Lights[0]->GetRenderEvents().AddCommandBuffer(kLightEventAfterScreenspaceMask, after, ~0u);
        ProfilerMarker* marker = const_cast<ProfilerMarker*>(GetProfilerManager()->GetMarker("Shadows.CollectShadows"));
        ASSERT_NE(nullptr, marker);
        // A recorder counts samples while it is enabled, so it is switched on before the loop is
        // made and the expected count of 1 covers the whole collection.
        ProfilerRecorder* recorder = GetProfilerManager()->CreateRecorder(marker);
        ASSERT_NE(nullptr, recorder);
        recorder->SetEnabled(true);

        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        ShaderPassContext passContext;
        ForwardShadowRecord& record = CollectMainShadows(loop, passContext);
        EXPECT_NE(0, record.collectedTexture) << "the mask was collected";
        EXPECT_EQ(1u, recorder->GetSampleCount());
        Matrix4x4f fullScreen;
        // Maps the unit square onto the target, the space in which the mask's quad is drawn. Both
        // buffers must find this matrix, so it has to be loaded before the first buffer runs and
        // still be there after the quad.
        fullScreen.SetOrtho(0, 1, 0, 1, -1, 100);
        for (const ProjectionKeepingBuffer* buffer : {before, after})
        {
            ASSERT_EQ(1u, buffer->projections.size());
            for (int i = 0; i < 16; ++i)
                EXPECT_FLOAT_EQ(fullScreen.m_Data[i], buffer->projections[0].m_Data[i]) << i;
        }
        loop.ReleaseShadowTextures();

        recorder->Release();
        // The buffers leave the light's table first, then the test drops its own references.
        m_Lights[0]->GetRenderEvents().RemoveCommandBuffers(kLightEventBeforeScreenspaceMask);
        m_Lights[0]->GetRenderEvents().RemoveCommandBuffers(kLightEventAfterScreenspaceMask);
        before->Release();
        after->Release();
        RestoreGraphicsSettings(settings);
    }

    // The mask scales with a camera that uses dynamic resolution, as the camera's own buffers do.
    TEST_F(ForwardShadowTest, TheMaskScalesWithADynamicResolutionCamera)
    {
        GraphicsSettings* settings = UseCascadedGraphicsSettings(true);
        // Without device support the camera's setting might have no effect. The change to the caps
        // is undone by the fixture's TearDown.
        GetGraphicsCaps().supportsDynamicResolution = true;
        for (const bool dynamic : {false, true})
        {
            SCOPED_TRACE(dynamic ? "dynamic resolution" : "fixed resolution");
            m_Camera->SetAllowDynamicResolution(dynamic);
            ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
            ShaderPassContext passContext;
            ForwardShadowRecord& record = CollectMainShadows(loop, passContext);
            const RenderTexture* mask = RenderTextureFromInstanceID(record.collectedTexture);
            ASSERT_NE(nullptr, mask);
            EXPECT_EQ(dynamic, mask->GetRenderTextureDesc().HasFlag(kRTFlagDynamicallyScalable));
            // Done inside the loop so that each round takes a mask made for its own setting and
            // gives it back before the next one.
            loop.ReleaseShadowTextures();
        }
        m_Camera->SetAllowDynamicResolution(false);
        RestoreGraphicsSettings(settings);
    }

    // The mask's material outlives the settings that named its shader: once they name none (or
    // a shader with too few passes), the material kept from before draws no mask.
    TEST_F(ForwardShadowTest, AMaskMaterialKeptFromAnEarlierShaderDrawsNoMaskOnceTheSettingsNameNone)
    {
        GraphicsSettings* settings = UseCascadedGraphicsSettings(true);
        BuiltinShaderSettings& mask = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
        ASSERT_NE(nullptr, mask.m_Shader.Dereference());
        // The order matters: the first round makes the material while the shader is named, and the
        // second removes the shader and must then collect no mask, even though a material exists
        // by that time.
        for (const bool named : {true, false})
        {
            if (!named)
                mask.m_Shader = PPtr<Shader>();
            ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
            ShaderPassContext passContext;
            ForwardShadowRecord& record = CollectMainShadows(loop, passContext);
            EXPECT_EQ(named, record.collectedTexture != 0) << (named ? "named" : "none named");
            loop.ReleaseShadowTextures();
        }
        RestoreGraphicsSettings(settings);
    }

    // A camera, a recording device and quality settings of the test's own.
    class ShadowFadeTest : public CameraTestFixture
    {
      protected:
        // Device and quality settings are both replaced, so the fade values depend on this test's
        // numbers and not on the levels of the project.
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Recorder);
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = Object::Produce<QualitySettings>();
            m_Quality->Reset();
            SetManagerInContext(kQualitySettings, m_Quality);
        }
        // Undoes SetUp from the end. The context gets its previous settings back before the test's
        // own are destroyed, and the device is restored before the recorder member goes away.
        void TearDown() override
        {
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            Object::DestroyAndFree(m_Quality);
            SetGfxDevice(m_PreviousDevice);
            CameraTestFixture::TearDown();
        }

        GfxDeviceRecorder m_Recorder;
        GfxDevice* m_PreviousDevice = nullptr;
        Object* m_PreviousQuality = nullptr;
        QualitySettings* m_Quality = nullptr;
    };

    // The shadow fade values an opaque pass sets (also without objects) are the fade parameters
    // of the camera's whole shadow cull data, bit for bit, whatever the camera and projection.
    TEST_F(ShadowFadeTest, TheFadeValuesAreThoseOfTheShadowCullData)
    {
        // The cases vary what the shadow volume depends on: projection kind, field of view, a far
        // plane of 25 below a shadow distance of 150, a distance of 0, the fit mode and the
        // camera's placement.
        struct Case
        {
            const char* what;
            bool orthographic;
            float fieldOfView, farClip, shadowDistance;
            int projection;
            Vector3f position, euler;
        } const cases[] = {
            {"perspective, stable fit", false, 60, 1000, 40, kShadowProjectionStableFit, {0, 1, -10}, {0, 0, 0}},
            {"wide and turned", false, 100, 1000, 150, kShadowProjectionStableFit, {3, -2, 7}, {0.3f, -1.2f, 0.1f}},
            {"far plane nearer than the distance",
             false,
             60,
             25,
             150,
             kShadowProjectionStableFit,
             {0, 0, 0},
             {0, 2, 0}},
            {"orthographic", true, 60, 1000, 40, kShadowProjectionStableFit, {1, 1, 1}, {-0.5f, 0, 0}},
            {"no shadow distance", false, 60, 1000, 0, kShadowProjectionStableFit, {0, 1, -10}, {0, 0, 0}},
            {"close fit", false, 60, 1000, 40, kShadowProjectionCloseFit, {3, -2, 7}, {0.3f, -1.2f, 0.1f}},
        };
        for (const Case& c : cases)
        {
            // All levels get the same values, so it makes no difference which one is current.
            for (QualitySetting& level : m_Quality->GetLevels())
            {
                level.shadowDistance = c.shadowDistance;
                level.shadowProjection = c.projection;
            }
            m_Camera->SetOrthographic(c.orthographic);
            m_Camera->SetFieldOfView(c.fieldOfView);
            m_Camera->SetFar(c.farClip);
            m_Transform->SetPositionAndRotation(c.position, EulerToQuaternion(c.euler));

            // This call works the values out from the camera alone. The lines after it build the
            // full cull data for the same camera and take the fade from there, so the two ways
            // have to agree.
            SetForwardShadowFadeValues(*m_Camera);
            const Vector4f set = m_Recorder.GetBuiltinParamValues().GetVectorParam(kShaderVecShadowFadeCenterAndType);
            ShadowCullData cullData;
            PrepareShadowCullData(*m_Camera, GetShadowProjectionSetting(), m_Quality->GetShadowDistance(), cullData);
            Vector4f expected;
            float distance = 0.0f, fadeEnd = 0.0f;
            GetShadowFadeParameters(cullData, expected, distance, fadeEnd);
            // Comparing the bytes is stricter than comparing floats: it tells 0 from -0, and it
            // also accepts a NaN if both sides hold the same one.
            EXPECT_EQ(0, std::memcmp(&expected, &set, sizeof(set)))
                << c.what << ": (" << set.x << ", " << set.y << ", " << set.z << ", " << set.w << ") against ("
                << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ")";
        }
    }

    // What a light's command buffer finds when it runs while the light's map is drawn.
    struct ShadowMapEventSeen
    {
        int event;
        // Device operations logged before it ran.
        size_t operationsBefore;
        Matrix4x4f projection;
        int singlePassMode;
        bool instancingKeyword;
        Vector4f shadowBias;
        Vector4f billboardCamera;
    };

    class ShadowMapEventProbe : public RenderingCommandBuffer
    {
      public:
        // The probe keeps references to the device and to the caller's vector, so both have to
        // outlive its last run.
        ShadowMapEventProbe(int event, GfxDeviceRecorder& device, std::vector<ShadowMapEventSeen>& seen)
            : RenderingCommandBuffer(kMemRenderer), m_Event(event), m_Device(device), m_Seen(seen)
        {
        }
        void Execute(ShaderPassContext& passContext, RenderNodeQueue*) override
        {
            // Copies the state at the moment of the call, since the device goes on changing
            // afterwards. The vector at index 110 is the one the billboard test writes and reads
            // back, so the two places have to use the same index.
            m_Seen.push_back(ShadowMapEventSeen{
                m_Event, m_Device.GetOperations().size(), m_Device.GetProjectionMatrix(),
                m_Device.GetSinglePassStereo(), passContext.keywords.IsEnabled(kKeywordStereoInstancingOn),
                m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightShadowBias),
                m_Device.GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(110))});
        }

      private:
        int m_Event;
        GfxDeviceRecorder& m_Device;
        std::vector<ShadowMapEventSeen>& m_Seen;
    };

    class ShadowMapRenderTest : public ForwardShadowTest
    {
      protected:
        // A prepared map of the given kind with no casters: its one split (or six faces) enabled.
        ShadowMapJobHeader* NewJob(int lightType)
        {
            // Fills in what each kind of light needs, whatever kind is asked for, so lightType
            // alone decides which projections are used. The bias of 0.25 and its double are exact
            // in binary, which keeps the comparisons simple. The caller releases the job.
            ShadowMapJobHeader* job = NewEmptyJob();
            job->lightType = lightType;
            job->bias = 0.25f;
            job->reach = 10.0f;
            job->tileWidth = job->tileHeight = 32;
            job->splits[0].enabled = true;
            job->splits[0].projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
            job->spotProjection.SetPerspective(50.0f, 1.0f, 0.1f, 10.0f);
            for (Matrix4x4f& projection : job->faceProjections)
                projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.1f);
            return job;
        }
        // Renders the map with a probe at each of the map's four events, every one under `mask`.
        std::vector<ShadowMapEventSeen> Render(ShadowMapJobHeader& job, ShaderPassContext& passContext, uint32_t mask)
        {
            std::vector<ShadowMapEventSeen> seen;
            // This is the list of events to watch, not the order in which they run; that order is
            // what the recorded results show.
            const int events[] = {kLightEventBeforeShadowMap, kLightEventAfterShadowMap, kLightEventBeforeShadowMapPass,
                                  kLightEventAfterShadowMapPass};
            RenderingEvents& table = m_Lights[0]->GetRenderEvents();
            for (int event : events)
            {
                ShadowMapEventProbe* probe = KOLVI_NEW(ShadowMapEventProbe, kMemRenderer)(event, m_Device, seen);
                table.AddCommandBuffer(event, probe, mask);
                // The table holds its own reference, so the probe lives on until it is removed
                // below.
                probe->Release();
            }
            // Starts the log at this map, so the positions recorded by the probes and those found
            // by FirstOperation count from the same point.
            m_Device.ClearLog();
            RenderTexture* map = RenderShadowMap(job, passContext, 0);
            EXPECT_NE(nullptr, map);
            if (map != nullptr)
                Pool().ReleaseTempBuffer(map);
            // The probes write into the local vector, so they have to be gone from the light's
            // table before it is returned.
            for (int event : events)
                table.RemoveCommandBuffers(event);
            return seen;
        }
        std::vector<int> Events(const std::vector<ShadowMapEventSeen>& seen)
        {
            std::vector<int> out;
            for (const ShadowMapEventSeen& s : seen)
                out.push_back(s.event);
            return out;
        }
        // The index of the first logged operation whose line starts with `name`.
        size_t FirstOperation(const char* name)
        {
            // Looks for the name at the start of a line only. When nothing matches it returns the
            // number of operations, which no probe can exceed, so a test that expects the
            // operation before a probe fails as it should.
            const std::vector<std::string> operations = m_Device.GetOperations();
            for (size_t i = 0; i < operations.size(); ++i)
                if (operations[i].rfind(name, 0) == 0)
                    return i;
            return operations.size();
        }
    };

    // The whole map's events carry every pass bit of the light's kind (a directional map's all
    // four cascades', whichever it draws), each pass's event its own bit.
    TEST_F(ShadowMapRenderTest, TheMapsEventsCarryEveryPassBitOfItsKind)
    {
        // The masks show which bits belong to which passes: 0x20 is the sixth face, 0x40 the first
        // cascade, 0x200 the fourth and 0x400 the spot pass. The fourth cascade's bit lies within
        // the whole map's bits for a directional light, so both outer events run, but the one
        // cascade drawn carries 0x40 and its pass events stay silent. For a point light 0x40
        // matches nothing.
        const int B = kLightEventBeforeShadowMap, A = kLightEventAfterShadowMap;
        const int BP = kLightEventBeforeShadowMapPass, AP = kLightEventAfterShadowMapPass;
        struct Case
        {
            const char* name;
            int lightType;
            uint32_t mask;
            std::vector<int> events;
        } cases[] = {
            {"one cascade, a buffer for the fourth", kLightDirectional, 0x200u, {B, A}},
            {"one cascade, a buffer for the first", kLightDirectional, 0x40u, {B, BP, AP, A}},
            {"point, a buffer for the last face", kLightPoint, 0x20u, {B, BP, AP, A}},
            {"point, a buffer for a cascade", kLightPoint, 0x40u, {}},
            {"spot", kLightSpot, 0x400u, {B, BP, AP, A}},
        };
        for (const Case& c : cases)
        {
            ShadowMapJobHeader* job = NewJob(c.lightType);
            ShaderPassContext passContext;
            EXPECT_EQ(c.events, Events(Render(*job, passContext, c.mask))) << c.name;
            job->Release();
        }
    }

    // Four cascades of a 2048 map draw into their 1024 tiles in row-major order; one cascade
    // draws inside a scissor one texel in from the map's edge, removed after its pass.
    TEST_F(ShadowMapRenderTest, CascadesDrawIntoTheirTilesAndOneCascadeInsideItsBorder)
    {
        // After the map's activation, which sets the whole target's viewport.
        const auto viewportsAndScissors = [this]()
        {
            // Starting at the first clear skips the viewport that covers the whole target, which
            // would otherwise lead the list and shift the comparisons.
            std::vector<std::string> out;
            const std::vector<std::string> operations = m_Device.GetOperations();
            for (size_t i = FirstOperation("Clear"); i < operations.size(); ++i)
            {
                const std::string& operation = operations[i];
                if (operation.rfind("SetViewport(", 0) == 0 || operation.rfind("SetScissorRect(", 0) == 0 ||
                    operation.rfind("DisableScissor(", 0) == 0)
                    out.push_back(operation);
            }
            return out;
        };
        ShadowMapJobHeader* four = NewJob(kLightDirectional);
        four->width = four->height = 2048;
        four->cascadeCount = 4;
        // Two columns of 1024 put cascade k at x = (k mod 2) x 1024 and y = (k / 2) x 1024, so the
        // third, k = 2, lands at (0, 1024).
        four->rows = four->columns = 2;
        four->tileWidth = four->tileHeight = 1024;
        for (int k = 1; k < 4; ++k)
            four->splits[k] = four->splits[0];
        ShaderPassContext passContext;
        Render(*four, passContext, 0);
        four->Release();
        std::vector<std::string> seen = viewportsAndScissors();
        // Guards the begin() + 4 below, which would run past the end of a shorter list. Operations
        // after the first four are not compared.
        ASSERT_LE(4u, seen.size());
        EXPECT_EQ((std::vector<std::string>{"SetViewport(rect=(0,0,1024,1024))", "SetViewport(rect=(1024,0,1024,1024))",
                                            "SetViewport(rect=(0,1024,1024,1024))",
                                            "SetViewport(rect=(1024,1024,1024,1024))"}),
                  std::vector<std::string>(seen.begin(), seen.begin() + 4));

        ShadowMapJobHeader* one = NewJob(kLightDirectional);
        // One tile covers the whole map. The scissor leaves one texel free on each side, so it
        // starts at 1 and is 2048 - 2 = 2046 wide.
        one->width = one->height = one->tileWidth = one->tileHeight = 2048;
        Render(*one, passContext, 0);
        one->Release();
        seen = viewportsAndScissors();
        ASSERT_LE(3u, seen.size());
        EXPECT_EQ((std::vector<std::string>{"SetViewport(rect=(0,0,2048,2048))", "SetScissorRect(rect=(1,1,2046,2046))",
                                            "DisableScissor()"}),
                  std::vector<std::string>(seen.begin(), seen.begin() + 3));
    }

    // A point map's first buffers run once its first face is the target and cleared; a spot
    // map's before the light's own projection is set, the pass's with it.
    TEST_F(ShadowMapRenderTest, TheMapsFirstBuffersRunOnItsClearedTargetBeforeTheLightsCamera)
    {
        ShaderPassContext passContext;
        ShadowMapJobHeader* point = NewJob(kLightPoint);
        // A mask with all bits set lets the probes run for the map and for each of its passes, so
        // a point map reports the pass event six times, once per face.
        std::vector<ShadowMapEventSeen> seen = Render(*point, passContext, ~0u);
        point->Release();
        ASSERT_EQ(kLightEventBeforeShadowMap, seen.at(0).event);
        // The probe stored how many operations had been logged before it ran. The clear's position
        // has to be below that number for the clear to have come first.
        EXPECT_LT(FirstOperation("Clear"), seen[0].operationsBefore);
        const std::vector<int> events = Events(seen);
        EXPECT_EQ(6, std::count(events.begin(), events.end(), int(kLightEventBeforeShadowMapPass)));

        ShadowMapJobHeader* spot = NewJob(kLightSpot);
        // Whatever projection the device holds now must still be there at the map's first event.
        // The pass event that follows must find the spot projection instead.
        const Matrix4x4f before = m_Device.GetProjectionMatrix();
        seen = Render(*spot, passContext, ~0u);
        ASSERT_EQ((std::vector<int>{kLightEventBeforeShadowMap, kLightEventBeforeShadowMapPass,
                                    kLightEventAfterShadowMapPass, kLightEventAfterShadowMap}),
                  Events(seen));
        EXPECT_TRUE(CompareApproximately4x4(before, seen[0].projection));
        EXPECT_TRUE(CompareApproximately4x4(spot->spotProjection, seen[1].projection));
        // Released late because the comparison above still reads the projection out of the job.
        spot->Release();
    }

    // A device that asks for it doubles the bias of point and spot maps.
    TEST_F(ShadowMapRenderTest, PointAndSpotBiasDoubleOnADeviceThatAsks)
    {
        // The job's bias stays 0.25 in all four rows, and the cap alone turns it into 0.5. It is
        // read from the second record, the first pass event, since the first record is taken
        // before the light's own setup. TearDown puts the caps back.
        struct Case
        {
            int lightType;
            bool doubled;
            float expected;
        } cases[] = {
            {kLightPoint, false, 0.25f},
            {kLightPoint, true, 0.5f},
            {kLightSpot, false, 0.25f},
            {kLightSpot, true, 0.5f},
        };
        for (const Case& c : cases)
        {
            GetGraphicsCaps().doublePointLightBias = c.doubled;
            ShadowMapJobHeader* job = NewJob(c.lightType);
            ShaderPassContext passContext;
            const std::vector<ShadowMapEventSeen> seen = Render(*job, passContext, ~0u);
            job->Release();
            ASSERT_LE(2u, seen.size());
            EXPECT_FLOAT_EQ(c.expected, seen[1].shadowBias.x) << c.lightType << " doubled " << c.doubled;
        }
    }

    // Billboards drawn into the map face the light's camera: its position and yaw while the map
    // draws; the view's values are back once it is drawn.
    TEST_F(ShadowMapRenderTest, BillboardsFaceTheLightsCameraOnlyWhileTheMapDraws)
    {
        ShadowMapJobHeader* job = NewJob(kLightSpot);
        // The view matrix takes the world to the light's camera, so with no rotation the camera
        // stands at the opposite of its translation, which is (2, 3, 4).
        job->spotView.SetTranslate(Vector3f(-2, -3, -4));
        BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        const Vector4f viewValues(7, 8, 9, 1);
        // Values that the light's camera would not produce, so the comparison at the end can tell
        // a true restore from a vector that was left as the map set it.
        builtins.SetVectorParam(BuiltinShaderVectorParam(110), viewValues);
        ShaderPassContext passContext;
        const std::vector<ShadowMapEventSeen> seen = Render(*job, passContext, ~0u);
        job->Release();
        ASSERT_LE(2u, seen.size());
        EXPECT_EQ(kLightEventBeforeShadowMapPass, seen[1].event);
        const Vector4f during = seen[1].billboardCamera;
        EXPECT_FLOAT_EQ(2.0f, during.x);
        EXPECT_FLOAT_EQ(3.0f, during.y);
        EXPECT_FLOAT_EQ(4.0f, during.z);
        EXPECT_NEAR(1.5707964f, during.w, 1e-6f) << "an unturned camera's yaw";
        const Vector4f after = builtins.GetVectorParam(BuiltinShaderVectorParam(110));
        EXPECT_EQ(0, std::memcmp(&viewValues, &after, sizeof(after)));
    }

    // Instanced stereo is off while the map draws, its keyword with it, and both are back
    // before the map's last buffers run.
    TEST_F(ShadowMapRenderTest, InstancedStereoIsOffWhileTheMapDraws)
    {
        ShadowMapJobHeader* job = NewJob(kLightSpot);
        ShaderPassContext passContext;
        // Keyword and device mode are switched on together, because the map has to turn both off
        // and bring both back.
        passContext.keywords.Enable(kKeywordStereoInstancingOn);
        m_Device.SetSinglePassStereo(kStereoRenderingInstancing);
        const std::vector<ShadowMapEventSeen> seen = Render(*job, passContext, ~0u);
        job->Release();
        ASSERT_EQ(4u, seen.size());
        // The first three records are the map's start and the two pass events, where stereo must
        // be off. The fourth is the event after the map, by which time it must be on again.
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(kStereoRenderingMultiPass, seen[i].singlePassMode) << i;
            EXPECT_FALSE(seen[i].instancingKeyword) << i;
        }
        EXPECT_EQ(kStereoRenderingInstancing, seen[3].singlePassMode);
        EXPECT_TRUE(seen[3].instancingKeyword);
        EXPECT_EQ(kStereoRenderingInstancing, m_Device.GetSinglePassStereo());
        m_Device.SetSinglePassStereo(kStereoRenderingMultiPass);
    }

    // The screen-space mask is collected mono: a single-pass stereo mode is off, and its
    // keyword cleared, from the light's first mask buffers through its last, and both are back
    // once the mask is made.
    TEST_F(ForwardShadowTest, TheMaskIsCollectedWithSinglePassStereoOff)
    {
        GraphicsSettings* settings = UseCascadedGraphicsSettings(true);
        std::vector<ShadowMapEventSeen> seen;
        RenderingEvents& table = m_Lights[0]->GetRenderEvents();
        for (int event : {kLightEventBeforeScreenspaceMask, kLightEventAfterScreenspaceMask})
        {
            ShadowMapEventProbe* probe = KOLVI_NEW(ShadowMapEventProbe, kMemRenderer)(event, m_Device, seen);
            table.AddCommandBuffer(event, probe, ~0u);
            // The table keeps the probes alive from here on. They write into the local vector
            // above, so they are removed again before the test ends.
            probe->Release();
        }
        ForwardShaderRenderLoop loop(*m_Context, m_Context->opaque, m_Settings);
        ShaderPassContext passContext;
        passContext.keywords.Enable(kKeywordStereoInstancingOn);
        m_Device.SetSinglePassStereo(kStereoRenderingInstancing);
        ForwardShadowRecord& record = CollectMainShadows(loop, passContext);
        EXPECT_NE(0, record.collectedTexture) << "the mask was collected";
        ASSERT_EQ(2u, seen.size());
        for (const ShadowMapEventSeen& s : seen)
        {
            EXPECT_EQ(kStereoRenderingMultiPass, s.singlePassMode) << s.event;
            EXPECT_FALSE(s.instancingKeyword) << s.event;
        }
        // Checked on the device and on the pass context separately, since the mode and the keyword
        // are stored in different places and either could be left off.
        EXPECT_EQ(kStereoRenderingInstancing, m_Device.GetSinglePassStereo());
        EXPECT_TRUE(passContext.keywords.IsEnabled(kKeywordStereoInstancingOn));
        m_Device.SetSinglePassStereo(kStereoRenderingMultiPass);
        loop.ReleaseShadowTextures();
        table.RemoveCommandBuffers(kLightEventBeforeScreenspaceMask);
        table.RemoveCommandBuffers(kLightEventAfterScreenspaceMask);
        RestoreGraphicsSettings(settings);
    }

    // The map is one "Shadows.RenderShadowMap" sample; each face's render job one
    // "Shadows.RenderJob" sample holding one of its light's kind.
    TEST_F(ShadowMapRenderTest, TheMapAndItsRenderJobsAreProfilerSamples)
    {
        const char* names[] = {"Shadows.RenderShadowMap", "Shadows.RenderJob", "Shadows.RenderJobPoint",
                               "Shadows.RenderJobDir", "Shadows.RenderJobSpot"};
        // Runs parallel to the names: one sample for the map, six render jobs for the six faces,
        // six of the point kind, and none for the two other kinds of light.
        const uint64_t expected[] = {1, 6, 6, 0, 0};
        std::vector<ProfilerRecorder*> recorders;
        for (const char* name : names)
        {
            ProfilerMarker* marker = const_cast<ProfilerMarker*>(GetProfilerManager()->GetMarker(name));
            ASSERT_NE(nullptr, marker) << name;
            recorders.push_back(GetProfilerManager()->CreateRecorder(marker));
            // The recorders are all enabled before the map is rendered; a sample taken earlier
            // would not be counted.
            recorders.back()->SetEnabled(true);
        }
        ShadowMapJobHeader* job = NewJob(kLightPoint);
        ShaderPassContext passContext;
        Render(*job, passContext, ~0u);
        job->Release();
        for (size_t i = 0; i < recorders.size(); ++i)
        {
            EXPECT_EQ(expected[i], recorders[i]->GetSampleCount()) << names[i];
            recorders[i]->Release();
        }
    }

    // Answers one question, the stereo rendering mode, with the number it was given.
    class StereoModeVRDevice : public IVRDevice
    {
      public:
        explicit StereoModeVRDevice(int mode) : m_Mode(mode) {}
        int GetStereoRenderingMode() const override { return m_Mode; }

      private:
        int m_Mode;
    };

    // Where the depth precision matters, a stereo device of rendering mode 1 asks for the least.
    TEST_F(ShadowMapRenderTest, AStereoDeviceOfModeOneTakesTheLeastDepthPrecision)
    {
        const GfxDeviceRenderer renderer = m_Device.GetRenderer();
        m_Device.SetRendererForTests(kGfxRendererMetal);
        StereoModeVRDevice modeOne(1), modeTwo(2);
        // Declared after the two devices and therefore destroyed before them, so it does not
        // outlive a device that was set on it.
        ScopedXRDevice xr;
        struct Case
        {
            IVRDevice* device;
            int depthFormat;
        } cases[] = {{nullptr, 2}, {&modeTwo, 2}, {&modeOne, 1}};
        // The job asks for precision 2 each time. Without a device, or with one of mode 2, the map
        // gets depth format 2; the device of mode 1 brings it down to 1. The null row comes first
        // as the plain case.
        for (const Case& c : cases)
        {
            xr.Set(c.device);
            ShadowMapJobHeader* job = NewJob(kLightSpot);
            job->depthPrecision = 2;
            ShaderPassContext passContext;
            RenderTexture* map = RenderShadowMap(*job, passContext, 0);
            job->Release();
            ASSERT_NE(nullptr, map);
            EXPECT_EQ(c.depthFormat, map->GetRenderTextureDesc().depthFormat);
            Pool().ReleaseTempBuffer(map);
        }
        // The renderer type was changed on the fixture's device, so the saved one is put back
        // before the fixtures tear down.
        m_Device.SetRendererForTests(renderer);
    }
} // namespace
