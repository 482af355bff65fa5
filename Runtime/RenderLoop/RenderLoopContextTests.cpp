/*
 * Checks the sort distances, the sort mode taken from a camera, the opaque and transparent lists,
 * shadow caster selection and the state kept around image effects and leftover forward draws.
 * Tests on RenderLoopTest add nodes to the fixture's queue, adjust their renderer data and then
 * run the builder or collector, which read the queue as it stands at that call. Records are tied
 * back to nodes by index; a fixture's queue starts empty, so the first node added is 0. Tests that
 * swap process-wide state, such as the graphics device or the render settings, put the former
 * object back before their own goes away.
 */
#include "Runtime/RenderLoop/RenderLoopContext.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Lighting/LightPassHelpers.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/RenderLoop/DeferredShadingRenderLoop.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/RenderLoop/RenderLoopTestFixture.h"

#include <vector>

#include <gtest/gtest.h>

using renderlooptest::RenderLoopTest;

// Perspective squares the distance plus offset and negates it while keeping its sign: the centre
// is 3 from the camera, so offset 1 gives -(4 * 4) = -16, and offset -5 gives -2, hence +4.
// Orthographic subtracts the offset from the camera-space z, -3 - 0.5 = -3.5, and the centre's x
// of 4 plays no part. The custom axis (0, 1, 0) measures 3 along y, so the result is -(3 + 1) =
// -4.
TEST(RenderLoopSortTest, SortDistancesFollowTheSortMode)
{
    struct Row
    {
        int mode;
        Vector3f centre;
        float offset;
        float sortDistance;
        float viewDepth;
    };
    // Camera at (0, 0, 1) looking down -z: world-to-camera moves z by -1.
    const Row rows[] = {
        {kTransparencySortPerspective, Vector3f(0, 0, -2), 0.0f, -9.0f, -3.0f},
        {kTransparencySortPerspective, Vector3f(0, 0, -2), 1.0f, -16.0f, -3.0f},
        // A negative offset larger than the distance keeps its sign through the square.
        {kTransparencySortPerspective, Vector3f(0, 0, -2), -5.0f, 4.0f, -3.0f},
        {kTransparencySortOrthographic, Vector3f(4, 0, -2), 0.5f, -3.5f, -3.0f},
        {kTransparencySortCustomAxis, Vector3f(0, 3, -2), 1.0f, -4.0f, -3.0f},
        // Unknown modes leave the outputs alone.
        {7, Vector3f(0, 3, -2), 1.0f, 123.0f, 456.0f},
    };
    for (const Row& row : rows)
    {
        RenderLoopSortParameters sort;
        sort.worldToCamera.SetTranslate(Vector3f(0, 0, -1));
        sort.position = Vector3f(0, 0, 1);
        sort.customAxis = Vector3f(0, 1, 0);
        sort.transparencySortMode = row.mode;
        // These starting values are the ones the unknown-mode row expects, so that row passes only
        // if neither output is written.
        float distance = 123.0f, depth = 456.0f;
        ComputeSortDistances(sort, row.centre, row.offset, distance, depth);
        EXPECT_FLOAT_EQ(row.sortDistance, distance) << "mode " << row.mode << " offset " << row.offset;
        EXPECT_FLOAT_EQ(row.viewDepth, depth) << "mode " << row.mode;
    }
}

// With the sort taken from the graphics settings, the camera's own mode is ignored: the first two
// rows set a custom axis and still get the mode of the projection. With the camera's own sort, the
// default mode is resolved by projection too, while an explicit custom axis stands even on an
// orthographic camera.
TEST_F(CameraTestFixture, RenderLoopContextResolvesTheTransparencySortOfTheCamera)
{
    struct Row
    {
        bool orthographic;
        bool fromGraphicsSettings;
        int cameraMode;
        int expected;
    };
    // Without graphics settings the default mode stands; it follows the projection.
    const Row rows[] = {
        {false, true, kTransparencySortCustomAxis, kTransparencySortPerspective},
        {true, true, kTransparencySortCustomAxis, kTransparencySortOrthographic},
        {true, false, kTransparencySortDefault, kTransparencySortOrthographic},
        {false, false, kTransparencySortDefault, kTransparencySortPerspective},
        {true, false, kTransparencySortCustomAxis, kTransparencySortCustomAxis},
    };
    // One camera serves all rows, so each row sets all three properties and nothing carries over
    // from the row before.
    for (const Row& row : rows)
    {
        m_Camera->SetOrthographic(row.orthographic);
        m_Camera->SetTransparencySortFromGraphicsSettings(row.fromGraphicsSettings);
        m_Camera->SetTransparencySortMode(row.cameraMode);
        // This context lives on the stack and is left to its destructor. Calling Release on it
        // would drop the initial reference and try to free memory that was not allocated.
        RenderLoopContext context;
        context.camera = m_Camera;
        SetupRenderLoopContext(context, true);
        EXPECT_EQ(row.expected, context.sort.transparencySortMode) << row.orthographic << row.fromGraphicsSettings;
        EXPECT_TRUE(context.sort.replacement);
    }
    ASSERT_NE(nullptr, m_Camera->GetRenderLoop());
    EXPECT_EQ(m_Camera, m_Camera->GetRenderLoop()->camera);
}

namespace
{
    // At its event, moves the device's view (as a buffer drawing elsewhere would) or notes it.
    class ViewAtEvent : public RenderingCommandBuffer
    {
      public:
        // A null list makes the buffer a mover that sets the identity view; otherwise it appends
        // the current view to the list. The list is borrowed and must outlive the buffer's
        // execution.
        ViewAtEvent(std::vector<Matrix4x4f>* seen) : RenderingCommandBuffer(kMemRenderer), m_Seen(seen) {}
        void Execute(ShaderPassContext&, RenderNodeQueue*) override
        {
            if (m_Seen != nullptr)
                m_Seen->push_back(GetGfxDevice().GetViewMatrix());
            else
                GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
        }

      private:
        std::vector<Matrix4x4f>* m_Seen;
    };
} // namespace

// The image-effect step sets the camera up again before its closing event whether or not the
// camera has filters: what the opening event's buffers changed does not reach the closing ones.
TEST_F(CameraTestFixture, TheImageEffectStepSetsTheCameraUpBeforeItsClosingEvent)
{
    GfxDeviceRecorder device;
    GfxDevice* previous = GetGfxDeviceUnchecked();
    SetGfxDevice(&device);
    // Away from the origin, the camera's view differs from the identity the mover sets, so a view
    // left over from the opening event fails the comparison below.
    m_Transform->SetPosition(Vector3f(1, 2, 3));
    std::vector<Matrix4x4f> seen;
    struct Row
    {
        bool opaqueOnly;
        int before, after;
    } const rows[] = {{true, kCameraEventBeforeImageEffectsOpaque, kCameraEventAfterImageEffectsOpaque},
                      {false, kCameraEventBeforeImageEffects, kCameraEventAfterImageEffects}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.opaqueOnly ? "opaque" : "final");
        ViewAtEvent* mover = KOLVI_NEW(ViewAtEvent, kMemRenderer)(nullptr);
        ViewAtEvent* probe = KOLVI_NEW(ViewAtEvent, kMemRenderer)(&seen);
        m_Camera->GetRenderEvents().AddCommandBuffer(row.before, mover, 0xFFFFFFFFu);
        m_Camera->GetRenderEvents().AddCommandBuffer(row.after, probe, 0xFFFFFFFFu);
        // Drops the creating references once both buffers are registered. The step still has to
        // run them, so from here they live by the references of the camera's event list.
        mover->Release();
        probe->Release();
        // Emptied for each row, so that the size check below counts the closing event of this row
        // alone.
        seen.clear();
        RenderImageEffectsStep(*m_Camera, row.opaqueOnly);
        ASSERT_EQ(1u, seen.size());
        ExpectMatrix(m_Camera->GetWorldToCameraMatrix(), seen[0], "view at the closing event");
        // Leaves the next row with just its own mover and probe on the shared camera.
        m_Camera->GetRenderEvents().RemoveAllCommandBuffers();
    }
    SetGfxDevice(previous);
}

// One node can feed both lists: slots 0 (queue 2500) and 2 go to the opaque list and slot 1 (queue
// 2501) to the transparent one. Slot 2 asks for -1, the shader's own queue, which comes out as
// 2000. A record therefore needs its material index, as its position in a list does not give the
// slot.
TEST_F(RenderLoopTest, ListsSplitAtQueue2500AndSkipShadowsOnlyNodes)
{
    Material* material = NewMaterial(m_Unlit);
    const uint32_t a = AddNode(Vector3f(0, 0, -5), {material, material, material}, {2500, 2501, -1});
    const uint32_t hidden = AddNode(Vector3f(0, 0, -6), {material});
    // Sets both bits of the cast-shadows field, the shadows-only value, which keeps the node out
    // of both lists although its material is valid.
    Node(hidden).rendererData.flags |= 3u << kCastShadowsShift;
    const uint32_t empty = AddNode(Vector3f(0, 0, -7), {nullptr});

    BuildRenderObjectLists(*m_Context, nullptr, 0);

    ASSERT_EQ(2u, m_Context->opaque.size());
    ASSERT_EQ(1u, m_Context->transparent.size());
    EXPECT_EQ(a, m_Context->opaque[0].nodeIndex);
    EXPECT_EQ(2500, m_Context->opaque[0].renderQueue);
    EXPECT_EQ(2, m_Context->opaque[1].GetMaterialIndex());
    EXPECT_EQ(2000, m_Context->opaque[1].renderQueue);
    EXPECT_EQ(2501, m_Context->transparent[0].renderQueue);
    EXPECT_EQ(1, m_Context->transparent[0].GetMaterialIndex());
    for (const RenderObjectData& record : m_Context->opaque)
    {
        EXPECT_NE(hidden, record.nodeIndex);
        EXPECT_NE(empty, record.nodeIndex);
        EXPECT_EQ(m_Unlit, record.shader);
        EXPECT_EQ(-1, record.subShaderIndex);
        // The node is 5 in front of a camera at the origin and has no offset: -(5 * 5).
        EXPECT_FLOAT_EQ(-25.0f, record.sortDistance);
        // The nodes have no custom property sheet, so the low 20 bits stay zero and the key is the
        // shifted instance ID alone.
        EXPECT_EQ(uint32_t(material->GetInstanceID()) << 20, record.materialKey);
    }
}

// The sub-mesh is the slot index, capped at the last one of the slice, plus the slice's start.
// With start 4 and count 2, slots 0, 1 and 2 give 4 + 0, 4 + 1 and again 4 + 1, so surplus
// materials draw the last sub-mesh once more instead of running into a neighbour's slice.
TEST_F(RenderLoopTest, AStaticallyBatchedNodeDrawsItsSliceWithTheLastSubMeshRepeated)
{
    Material* material = NewMaterial(m_Unlit);
    const uint32_t node = AddNode(Vector3f(0, 0, -5), {material, material, material});
    Node(node).rendererData.firstSubMesh = 4;
    Node(node).rendererData.subMeshCount = 2;

    BuildRenderObjectLists(*m_Context, nullptr, 0);

    ASSERT_EQ(3u, m_Context->opaque.size());
    EXPECT_EQ(4, m_Context->opaque[0].subMeshIndex);
    EXPECT_EQ(5, m_Context->opaque[1].subMeshIndex);
    EXPECT_EQ(5, m_Context->opaque[2].subMeshIndex);
}

TEST_F(RenderLoopTest, AReplacementShaderDropsSlotsWithoutTheTagAndTagZeroTakesItsFirstSubShader)
{
    Material* material = NewMaterial(m_Unlit);
    AddNode(Vector3f(0, 0, -5), {material});

    BuildRenderObjectLists(*m_Context, m_Lit, GetShaderTagID("NoSuchReplacementTag"));
    EXPECT_TRUE(m_Context->opaque.empty());
    EXPECT_TRUE(m_Context->transparent.empty());

    BuildRenderObjectLists(*m_Context, m_Lit, 0);
    // The lists are rebuilt, not appended to, and the record now carries the replacement with a
    // fixed sub-shader index in place of the -1 that lets the loop choose.
    ASSERT_EQ(1u, m_Context->opaque.size());
    EXPECT_EQ(m_Lit, m_Context->opaque[0].shader);
    EXPECT_EQ(0, m_Context->opaque[0].subShaderIndex);

    // The shader's own "RenderType" value picks the replacement's sub-shader with the same value.
    EXPECT_EQ(0, GetReplacementSubShaderIndexOfData(m_Unlit, m_Lit, GetShaderTagID("RenderType"),
                                                    material->GetSharedMaterialData()));
}

// A camera drawing with a replacement shader casts its shadows with the replacement's caster
// pass: the slot's tag value picks the sub-shader, and slots the replacement does not take
// cast nothing. The unlit shader has no caster pass; the lit one has, and both are "Opaque".
TEST_F(RenderLoopTest, ShadowCasterSlotsFollowTheReplacementShader)
{
    // Node 0 is the unlit one and node 1 the lit one; the node lists in the cases below use these
    // indices.
    AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Unlit)});
    AddNode(Vector3f(1, 0, -5), {NewMaterial(m_Lit)});
    struct Case
    {
        const char* name;
        const Shader* replacement;
        const char* tag;
        std::vector<uint32_t> nodes;
        const Shader* shader;
    } const cases[] = {
        {"no replacement: the own caster passes", nullptr, nullptr, {1}, m_Lit},
        {"lit by RenderType: both slots", m_Lit, "RenderType", {0, 1}, m_Lit},
        {"a tag no shader has: nothing", m_Lit, "NoSuchReplacementTag", {}, nullptr},
        {"unlit, without a caster pass: nothing", m_Unlit, nullptr, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<ShadowCasterEntry> entries(kMemTempAlloc);
        dynamic_array<ShadowCasterRange> ranges(kMemTempAlloc);
        CollectShadowCasterEntries(m_Queue, c.replacement, c.tag != nullptr ? GetShaderTagID(c.tag) : 0, entries,
                                   ranges);
        std::vector<uint32_t> nodes;
        for (const ShadowCasterRange& range : ranges)
        {
            nodes.push_back(range.nodeIndex);
            EXPECT_EQ(1, range.splitMask);
            // The entries of a range run from firstEntry up to but not including endEntry. Each
            // node here has one slot, so each range holds exactly one entry.
            ASSERT_EQ(range.firstEntry + 1, range.endEntry);
            const ShadowCasterEntry& entry = entries[range.firstEntry];
            EXPECT_EQ(c.shader, entry.shader);
            EXPECT_NE(nullptr, entry.pass);
            // The replacement supplies the shader and pass, but the entry keeps the material data
            // of the node's own slot.
            EXPECT_EQ(Node(range.nodeIndex).materials[0].sharedData, entry.material);
        }
        // Compares order as well as content: ranges are expected in queue order, and a node that
        // casts nothing has no range at all.
        EXPECT_EQ(c.nodes, nodes);
    }
}

// A node's sort offset is added to its distance from the camera (at the origin) before the
// transparent records are ordered: at one distance, the lower offset sorts nearer; one below
// minus the distance puts the node in front of everything at any distance.
TEST_F(RenderLoopTest, ANodesSortOffsetMovesItAmongTheTransparentNodes)
{
    Material* material = NewMaterial(m_Unlit);
    const uint32_t plain = AddNode(Vector3f(0, 0, -5), {material}, {3000});
    const uint32_t further = AddNode(Vector3f(0, 0, -5), {material}, {3000});
    const uint32_t nearer = AddNode(Vector3f(0, 0, -5), {material}, {3000});
    Node(further).sortOffset = 10.0f;
    Node(nearer).sortOffset = -10.0f;

    BuildRenderObjectLists(*m_Context, nullptr, 0);

    ASSERT_EQ(3u, m_Context->transparent.size());
    float distances[3] = {};
    for (const RenderObjectData& record : m_Context->transparent)
    {
        // The index addresses the three-element array on the next line, so a wrong one has to end
        // the test first.
        ASSERT_LT(record.nodeIndex, 3u);
        distances[record.nodeIndex] = record.sortDistance;
    }
    EXPECT_FLOAT_EQ(-25.0f, distances[plain]);
    // (5 + 10) squared and negated is -225. The node below sums to 5 - 10 = -5, whose kept sign
    // turns the square into +25, ahead of any node with a positive sum.
    EXPECT_FLOAT_EQ(-225.0f, distances[further]);
    EXPECT_FLOAT_EQ(25.0f, distances[nearer]);
}

// A node in a sorting group sorts by the group's centre and key, without its own offset; a
// group identifier past the cull results' groups, or none, leaves the node's own.
TEST_F(RenderLoopTest, ANodeInASortingGroupSortsByTheGroupsCentreAndKey)
{
    CullResults results;
    results.sortingGroups.push_back(SortingGroupData{Vector3f(0, 0, -20), Vector3f(1, 1, 1), 11});
    results.sortingGroups.push_back(SortingGroupData{Vector3f(0, 0, -3), Vector3f(1, 1, 1), 22});
    m_Context->cullResults = &results;
    Material* material = NewMaterial(m_Unlit);
    const uint32_t grouped = AddNode(Vector3f(0, 0, -5), {material}, {3000});
    const uint32_t unknownGroup = AddNode(Vector3f(0, 0, -5), {material}, {3000});
    const uint32_t ungrouped = AddNode(Vector3f(0, 0, -5), {material}, {3000});
    for (uint32_t n : {grouped, unknownGroup, ungrouped})
    {
        Node(n).sortOffset = 1.0f;
        Node(n).rendererData.sortingKey = 7;
    }
    // The group identifier sits above the low 12 bits. Here it is 1, the second group, whose
    // centre is 3 away: -(3 * 3) = -9 with key 22, the node's offset of 1 being left out.
    Node(grouped).rendererData.sortingGroupWord = (1u << 12) | 4u;
    // Identifier 2 equals the number of groups and is thus the first one out of range. The node
    // falls back to its own values: -(5 + 1) squared = -36 with key 7, while the word itself is
    // copied unchanged.
    Node(unknownGroup).rendererData.sortingGroupWord = (2u << 12) | 4u;

    BuildRenderObjectLists(*m_Context, nullptr, 0);
    // The results are a local of this test, but the context lives until TearDown, so the pointer
    // is cleared before it can dangle.
    m_Context->cullResults = nullptr;

    ASSERT_EQ(3u, m_Context->transparent.size());
    const struct
    {
        uint32_t node;
        float sortDistance;
        uint32_t sortingKey;
        uint32_t sortingGroupWord;
    } expected[] = {{grouped, -9.0f, 22, (1u << 12) | 4u},
                    {unknownGroup, -36.0f, 7, (2u << 12) | 4u},
                    {ungrouped, -36.0f, 7, 0xFFFFF000u}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.node);
        const RenderObjectData* record = nullptr;
        // Finds the record by node, so the test does not depend on the order within the list.
        for (const RenderObjectData& r : m_Context->transparent)
            if (r.nodeIndex == e.node)
                record = &r;
        ASSERT_NE(nullptr, record);
        EXPECT_FLOAT_EQ(e.sortDistance, record->sortDistance);
        EXPECT_EQ(e.sortingKey, record->sortingKey);
        EXPECT_EQ(e.sortingGroupWord, record->sortingGroupWord);
    }
}

namespace
{
    // The draw callback is a plain function without user data, so what it sees has to go into
    // static storage. That outlives a test, hence the clearing around each use.
    std::vector<bool>& FogSeenByDraws()
    {
        static std::vector<bool> seen;
        return seen;
    }
    void RecordFogOfDraw(const RenderNode&, int, uint32_t)
    {
        FogSeenByDraws().push_back(GetRenderSettings().GetUseFog());
    }
} // namespace

// What deferred shading leaves to the forward loop is drawn without fog, as the deferred
// objects are; the legacy deferred path keeps fog on. Either way fog is as before afterwards.
TEST_F(RenderLoopTest, ObjectsLeftOverByDeferredShadingDrawWithoutFogWhichIsRestoredAfterwards)
{
    RegisterRenderSettingsClass();
    Object* previous = GetManagerFromContext(kRenderSettings);
    RenderSettings* settings = Object::Produce<RenderSettings>();
    settings->Reset();
    SetManagerInContext(kRenderSettings, settings);
    const uint32_t node = AddNode(Vector3f(0, 0, -5), {NewMaterial(m_Unlit)});
    // Replaces the fixture's recorder, so that fog is sampled at the moment of the draw, between
    // the loop's change and its restoring.
    Node(node).drawCallback = &RecordFogOfDraw;
    BuildRenderObjectLists(*m_Context, nullptr, 0);
    ASSERT_EQ(1u, m_Context->opaque.size());

    // Path 3 is deferred shading and path 2 the legacy one. The rows that begin with fog off show
    // that the call restores the earlier value and does not simply switch fog on at the end.
    const struct
    {
        int renderingPath;
        bool fogBefore;
        bool fogWhileDrawing;
    } cases[] = {{3, true, false}, {3, false, false}, {2, true, true}, {2, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.renderingPath << " fog " << c.fogBefore);
        settings->SetUseFog(c.fogBefore);
        FogSeenByDraws().clear();
        RenderForwardObjectsAfterDeferred(c.renderingPath, *m_Context, DeferredShadingOutputs(), m_Context->opaque);
        EXPECT_EQ(std::vector<bool>{c.fogWhileDrawing}, FogSeenByDraws());
        EXPECT_EQ(c.fogBefore, settings->GetUseFog());
    }
    FogSeenByDraws().clear();
    // An empty list must not reach the draw callback.
    RenderForwardObjectsAfterDeferred(3, *m_Context, DeferredShadingOutputs(), dynamic_array<RenderObjectData>());
    EXPECT_TRUE(FogSeenByDraws().empty());

    // The former manager goes back first, so that the context does not point at the settings
    // object once it is freed.
    SetManagerInContext(kRenderSettings, previous);
    Object::DestroyAndFree(settings);
}
