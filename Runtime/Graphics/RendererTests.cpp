/*
 * Checks how a renderer keeps its packed state and how that state reaches the systems around it.
 * The RendererTest cases make renderers through the fixture, change them by setters, stored bytes,
 * animation curves or transform moves, then read back the raw renderer data, the scene bounds or a
 * queued render node. Transform changes show up in the bounds only after an update pass or an
 * on-demand query. Several tables of cases run on one shared renderer, so a row can depend on the
 * state left by the row before it. Manager, services and renderer kinds are process-wide, which is
 * why helpers swap them in for a limited scope.
 */
#include "Runtime/Graphics/Renderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/LightingServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Modules/Animation/Bindings/RendererAnimationBindings.h"
#include "Runtime/Graphics/RendererTestFixture.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    using TransformTest::LoggedErrors;
} // namespace

TEST_F(RendererTest, ANewRendererHasTheStoredDefaults)
{
    TestRenderer* renderer = MakeRenderer("r");
    const RendererData& data = renderer->GetRendererData();
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    // Both halves of the key are biased by 0x8000, so layer value 0 and order 0 give 0x8000 in the
    // high and in the low half.
    EXPECT_EQ(data.sortingKey, 0x80008000u);
    EXPECT_EQ(data.sortingGroupWord, 0xFFFFF000u);
    // All bits set in the 16-bit index stands for no lightmap; a real index such as the 3 used in
    // the stored form test is kept as it is.
    EXPECT_EQ(data.lightmapIndex, 0xFFFF);
    EXPECT_EQ(data.lightmapIndexDynamic, 0xFFFF);
    // The default tiling and offset change nothing: scale 1 in x and y, offset 0 in z and w.
    EXPECT_EQ(data.lightmapST.x, 1.0f);
    EXPECT_EQ(data.lightmapST.y, 1.0f);
    EXPECT_EQ(data.lightmapST.z, 0.0f);
    EXPECT_EQ(data.lightmapSTDynamic.w, 0.0f);
    EXPECT_EQ(data.renderingLayerMask, 1u);
    EXPECT_EQ(data.rendererPriority, 0);
    EXPECT_EQ(data.flags, kDefaultRendererFlags | uint32_t(kRendererUnknown));
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_TRUE(renderer->IsInScene());
}

namespace
{
    // A tag manager with sorting layers Default (0), "Front" (12, value 1) and "Top" (13,
    // value 2) in the manager context for the life of the object.
    struct ScopedSortingLayers
    {
        // The manager in the context is remembered before the new one replaces it, so nested or
        // later users get back what was there.
        ScopedSortingLayers() : previous(GetManagerFromContext(kTagManager))
        {
            tags = Object::Produce<TagManager>();
            tags->Reset();
            tags->AddSortingLayer("Front", 12);
            tags->AddSortingLayer("Top", 13);
            SetManagerInContext(kTagManager, tags);
        }
        ~ScopedSortingLayers()
        {
            // The context gets its former manager back before the tags are freed; the other way
            // round it would point at a freed object for a moment.
            SetManagerInContext(kTagManager, previous);
            Object::DestroyAndFree(tags);
        }
        Object* previous;
        TagManager* tags;
    };
} // namespace

// Draw order is decided by comparing one unsigned number, so the layer has to sit above the order
// in the key and negative orders have to be biased. Otherwise -1 would compare greater than 0.
TEST_F(RendererTest, SortingKeysOrderByLayerThenOrder)
{
    ScopedSortingLayers layers;
    TestRenderer* renderer = MakeRenderer("r");
    struct Case
    {
        int32_t layerID;
        // The rows go up in draw order. {0, 5} has the low half 0x8005 and {12, -32768} has
        // 0x0000, yet the second must be greater, because its layer value 1 outweighs any order in
        // layer value 0.
        int16_t order;
    } const ascending[] = {{0, -32768}, {0, -1}, {0, 0}, {0, 5}, {12, -32768}, {12, 32767}, {13, 0}};
    uint32_t previous = 0;
    for (size_t i = 0; i < sizeof(ascending) / sizeof(ascending[0]); ++i)
    {
        SCOPED_TRACE(i);
        renderer->SetSortingLayerID(ascending[i].layerID);
        renderer->SetSortingOrder(ascending[i].order);
        // Read after the order was set, so this also shows that writing the low half leaves the
        // layer alone.
        EXPECT_EQ(renderer->GetSortingLayerID(), ascending[i].layerID);
        const uint32_t key = renderer->GetRendererData().sortingKey;
        // The bias maps the signed range onto 0 to 0xFFFF: -32768 gives 0, -1 gives 0x7FFF, 0
        // gives 0x8000 and 32767 gives 0xFFFF.
        EXPECT_EQ(key & 0xFFFFu, uint32_t(uint16_t(ascending[i].order + 0x8000)));
        if (i > 0)
        {
            EXPECT_GT(key, previous);
        }
        previous = key;
    }
    renderer->SetSortingLayerID(0);
    renderer->SetSortingOrder(-32768);
    // The lowest order leaves an empty low half, so only the biased layer value 0 remains in the
    // key.
    EXPECT_EQ(renderer->GetRendererData().sortingKey, 0x80000000u);
}

TEST_F(RendererTest, AnUnknownSortingLayerIDIsRefused)
{
    ScopedSortingLayers layers;
    TestRenderer* renderer = MakeRenderer("r");
    // Starting from a layer other than Default tells a refused call, which keeps 12, from one that
    // falls back to layer 0.
    renderer->SetSortingLayerID(12);
    const uint32_t key = renderer->GetRendererData().sortingKey;
    // 2 is the position of "Top" in the list, not its unique ID.
    LoggedErrors().clear();
    renderer->SetSortingLayerID(2);
    ASSERT_EQ(LoggedErrors().size(), 1u);
    EXPECT_NE(LoggedErrors()[0].find("Invalid layer id."), std::string::npos);
    EXPECT_EQ(renderer->GetSortingLayerID(), 12);
    // The whole key is compared, so a refused ID may not disturb the order half either.
    EXPECT_EQ(renderer->GetRendererData().sortingKey, key);
}

// Slots that go away must give up their property sheets, and the static batch slice must not reach
// past the slots that are left.
TEST_F(RendererTest, ShrinkingTheSlotsReleasesTheirSheetsAndClampsTheBatchSlice)
{
    TestRenderer* renderer = MakeRenderer("r");
    renderer->SetMaterialCount(3);
    renderer->SetStaticBatchInfo(0, 3);
    std::vector<ShaderPropertySheet*> sheets;
    for (int i = 0; i < 3; ++i)
    {
        ShaderPropertySheet* sheet = renderer->GetPerMaterialCustomPropertiesForWrite(i);
        // The extra reference keeps each sheet alive after the renderer lets go, so that its count
        // can still be read: 2 while the renderer holds it, 1 once it does not.
        sheet->Retain();
        sheets.push_back(sheet);
    }
    renderer->SetMaterialCount(1);
    EXPECT_EQ(renderer->GetPerMaterialCustomPropertiesCount(), 1u);
    EXPECT_EQ(sheets[0]->GetRefCount(), 2);
    EXPECT_EQ(sheets[1]->GetRefCount(), 1);
    EXPECT_EQ(sheets[2]->GetRefCount(), 1);
    // The slice covered sub-meshes 0 to 2; with one slot left its count is cut from 3 to 1.
    EXPECT_EQ(renderer->GetRendererData().subMeshCount, 1);
    for (ShaderPropertySheet* sheet : sheets)
        sheet->Release();
}

TEST_F(RendererTest, NodesTakeThePerSlotSheetOrFallBackToTheRendererWideOne)
{
    TestRenderer* renderer = MakeRenderer("r");
    renderer->SetMaterialCount(3);
    // Only the middle slot gets a sheet of its own, so slots 0 and 2 show the fallback on both
    // sides of it.
    ShaderPropertySheet* slot1 = renderer->GetPerMaterialCustomPropertiesForWrite(1);
    struct Case
    {
        const char* name;
        // The row without the renderer-wide sheet has to run first: asking for that sheet for
        // writing creates it on the renderer, where it stays for later rows.
        bool rendererWide;
    } const cases[] = {{"no renderer-wide sheet", false}, {"with a renderer-wide sheet", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShaderPropertySheet* wide = c.rendererWide ? renderer->GetCustomPropertiesForWrite() : nullptr;
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareOne(*renderer, queue));
        const RenderNode& node = queue.GetNode(0);
        ASSERT_TRUE(node.HasSheetArray());
        // Without a renderer-wide sheet the fallback is null, so a node's sheet array may hold
        // null entries and its readers have to expect them.
        EXPECT_EQ(node.GetCustomProperties(0), wide);
        EXPECT_EQ(node.GetCustomProperties(1), slot1);
        EXPECT_EQ(node.GetCustomProperties(2), wide);
        EXPECT_EQ(node.materialCount, 3);
        EXPECT_EQ(node.lodMask, 0);
        EXPECT_EQ(node.instanceID, renderer->GetInstanceID());
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, 0xFFFF);
        EXPECT_EQ(node.renderer, static_cast<BaseRenderer*>(renderer));
        // One reference belongs to the renderer and one to the node. The node's own reference
        // keeps the sheet alive for as long as the node is queued.
        EXPECT_EQ(slot1->GetRefCount(), 2);
        // Clearing the queue gives the node's reference back; without that, each prepared frame
        // would leave one more reference on the sheet.
        queue.Clear(false);
        EXPECT_EQ(slot1->GetRefCount(), 1);
    }
}

// No slots is a valid state: the renderer still yields a node, with null pointers in place of
// empty arrays, so users of a node must go by materialCount before they touch materials.
TEST_F(RendererTest, ARendererWithoutSlotsGivesANodeWithoutMaterials)
{
    TestRenderer* renderer = MakeRenderer("r");
    renderer->SetMaterialCount(0);
    RenderNodeQueue queue(kMemRenderer);
    ASSERT_TRUE(PrepareOne(*renderer, queue));
    EXPECT_EQ(queue.GetNode(0).materialCount, 0);
    EXPECT_EQ(queue.GetNode(0).materials, nullptr);
    EXPECT_FALSE(queue.GetNode(0).HasSheetArray());
    EXPECT_EQ(queue.GetNode(0).customProperties, nullptr);
}

TEST_F(RendererTest, TheStoredFormPacksTheByteSettingsIntoTheFlags)
{
    TestRenderer* source = MakeRenderer("source");
    source->SetShadowCastingMode(3);
    source->SetReceiveShadows(false);
    source->SetMaterialCount(2);
    // The slot count is raised first because the slice is clamped to it; first sub-mesh 1 with
    // count 1 just fits two slots.
    source->SetStaticBatchInfo(1, 1);
    RendererData& data = source->GetWritableRendererData();
    // The old usage bits are cleared before the new value is put in, since a plain OR would mix
    // the two values.
    data.flags = (data.flags & ~kLightProbeUsageMask) | (4u << kLightProbeUsageShift);
    data.lightmapIndex = 3;
    data.lightmapST = Vector4f(2, 3, 4, 5);
    data.renderingLayerMask = 0x81;
    data.rendererPriority = -7;
    source->SetSortingOrder(-4);
    std::vector<uint8_t> bytes;
    WriteObjectToVector(*source, bytes);

    TestRenderer* copy = MakeRenderer("copy");
    ReadObjectFromVector(*copy, bytes);
    const RendererData& read = copy->GetRendererData();
    // The visible bit is state of the running scene and is not part of the stored form, so it is
    // taken out of the expected flags. The rest of the word must survive being split into separate
    // byte fields and packed again.
    EXPECT_EQ(read.flags, data.flags & ~kRendererVisibleBit);
    EXPECT_EQ(copy->GetCastShadows(), 3u);
    EXPECT_FALSE(copy->GetReceiveShadows());
    EXPECT_EQ(copy->GetMaterialCount(), 2);
    EXPECT_EQ(read.firstSubMesh, 1);
    EXPECT_EQ(read.subMeshCount, 1);
    EXPECT_EQ(read.lightmapIndex, 3);
    EXPECT_EQ(read.lightmapST.w, 5.0f);
    EXPECT_EQ(read.renderingLayerMask, 0x81u);
    EXPECT_EQ(read.rendererPriority, -7);
    EXPECT_EQ(copy->GetSortingOrder(), -4);

    TypeTree tree;
    // The tree describes the stored layout field by field. Names, types, sizes and order matter to
    // data already saved, so a change in the transfer code has to show up here.
    ASSERT_TRUE(BuildObjectTypeTree(copy, 0, tree));
    struct Field
    {
        const char* name;
        const char* type;
        // Byte size of the field, or -1 where the size depends on the content and is not compared.
        // A reference takes 12 bytes: a 4-byte ID and 8 more.
        int32_t size;
        uint32_t metaFlags;
    } const expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 12, 0},
        {"m_Enabled", "bool", 1, 0x1},
        {"m_CastShadows", "UInt8", 1, 0},
        {"m_ReceiveShadows", "UInt8", 1, 0x100},
        {"m_DynamicOccludee", "UInt8", 1, 0x100},
        {"m_MotionVectors", "UInt8", 1, 0},
        {"m_LightProbeUsage", "UInt8", 1, 0},
        {"m_ReflectionProbeUsage", "UInt8", 1, 0x4000},
        {"m_RenderingLayerMask", "unsigned int", 4, 0},
        {"m_RendererPriority", "int", 4, 0},
        {"m_LightmapIndex", "UInt16", 2, 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 2, 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 16, 0x800001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 16, 0x800001},
        {"m_Materials", "vector", -1, 0x4000},
        {"m_StaticBatchInfo", "StaticBatchInfo", 4, 0x1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 12, 0x1},
        {"m_ProbeAnchor", "PPtr<Transform>", 12, 0},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 12, 0x4000},
        {"m_SortingLayerID", "int", 4, 0x800001},
        {"m_SortingLayer", "SInt16", 2, 0x1},
        {"m_SortingOrder", "SInt16", 2, 0x4001},
    };
    size_t i = 0;
    // The iterator and the index advance together, so a field that is moved, added or left out
    // makes the rows disagree from that point on.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next(), ++i)
    {
        // Stops before a surplus field would index past the end of the table, and names that field
        // in the message.
        ASSERT_LT(i, sizeof(expected) / sizeof(expected[0])) << it.Name();
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(it.Name(), expected[i].name);
        EXPECT_STREQ(it.Type(), expected[i].type);
        if (expected[i].size >= 0)
        {
            EXPECT_EQ(it.GetNode().m_ByteSize, expected[i].size);
        }
        EXPECT_EQ(it.GetNode().m_MetaFlag, expected[i].metaFlags);
    }
    // The loop alone would pass if the tree ended early; the final count catches fields absent at
    // the end.
    EXPECT_EQ(i, sizeof(expected) / sizeof(expected[0]));
}

namespace
{
    // A renderer stored before it had a probe anchor: only its switch.
    struct RendererStoredWithoutAnchor
    {
        bool enabled = true;
        // The tree carries the type name of the renderer it will be read into, although it
        // describes a single field.
        static const char* GetTypeString() { return "TestRenderer"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
        }
    };

    // The stored form of a renderer without material slots with `anchor` as its probe anchor and
    // `enabled` as its switch (the plain binary form: an instance ID and 8 zero bytes per reference).
    std::vector<uint8_t> StoredWithProbeAnchor(TestRenderer& renderer, int32_t anchor, bool enabled)
    {
        // This changes the renderer passed in, not just the bytes. Each slot would add a 12-byte
        // reference ahead of the anchor, so only an empty list keeps the offsets below fixed.
        renderer.SetMaterialCount(0);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(renderer, bytes);
        // The two offsets hold for exactly this layout, so a change in the stored size is reported
        // here rather than by a patch that lands in the wrong field.
        EXPECT_EQ(116u, bytes.size());
        // The switch follows the 12-byte game object reference. The anchor follows at 84: 7 byte
        // settings padded from 19 to 20, two 4-byte values to 28, two lightmap indices to 32, two
        // 16-byte vectors to 64, the empty list's 4-byte count to 68, the batch info to 72 and the
        // batch root to 84.
        const size_t kEnabledOffset = 12, kProbeAnchorOffset = 84;
        bytes[kEnabledOffset] = enabled ? 1 : 0;
        // Only the 4 bytes of the instance ID are replaced; the other 8 bytes of the reference
        // keep what was written.
        std::memcpy(&bytes[kProbeAnchorOffset], &anchor, 4);
        return bytes;
    }
} // namespace

// Registrations are counted per anchor. A load can set the anchor and move the renderer in or out
// of the scene at once, so each combination must end with exactly one registration while in the
// scene and none outside it.
TEST_F(RendererTest, AProbeAnchorIsCountedOnceWhateverTheLoadDoesToTheScenePlace)
{
    // Taken before Initialize, so that the test later tears down the manager only if there was
    // none when it began.
    const bool ownsAnchors = ReflectionProbeAnchorManager::Get() == nullptr;
    ReflectionProbeAnchorManager::Initialize();
    ReflectionProbeAnchorManager& anchors = *ReflectionProbeAnchorManager::Get();
    const int32_t a = Make("AnchorA")->GetInstanceID();
    const int32_t b = Make("AnchorB")->GetInstanceID();
    // A load is a read followed by an awake. The read alone changes the fields; the sections below
    // judge the registration only once both steps have run.
    const auto load = [](TestRenderer& renderer, const std::vector<uint8_t>& bytes)
    {
        ReadObjectFromVector(renderer, bytes);
        renderer.AwakeFromLoad(kDefaultAwakeFromLoad);
    };

    // Joining the scene with the anchor read: one registration, gone when it leaves.
    TestRenderer* joining = MakeRenderer("joining");
    // Out of the scene first, so that the stored switch is what makes the renderer join during the
    // load.
    joining->SetEnabled(false);
    load(*joining, StoredWithProbeAnchor(*joining, a, true));
    ASSERT_TRUE(joining->IsInScene());
    EXPECT_TRUE(anchors.HasAnchor(a));
    // Leaving takes away one registration. Had the load added two, one would be left and the
    // anchor would still be known.
    joining->SetEnabled(false);
    EXPECT_FALSE(anchors.HasAnchor(a)) << "the anchor was counted twice";

    // In the scene, a read with another anchor moves the registration; an awake without a read
    // moves nothing.
    TestRenderer* moving = MakeRenderer("moving");
    load(*moving, StoredWithProbeAnchor(*moving, a, true));
    // The renderer stays in the scene throughout, so neither joining nor leaving can do the work:
    // the load itself must release a and register b.
    load(*moving, StoredWithProbeAnchor(*moving, b, true));
    EXPECT_FALSE(anchors.HasAnchor(a));
    EXPECT_TRUE(anchors.HasAnchor(b));
    moving->AwakeFromLoad(kDefaultAwakeFromLoad);
    // A single leave must bring b down to nothing, which it can only do if the extra awake added
    // no second registration.
    moving->SetEnabled(false);
    EXPECT_FALSE(anchors.HasAnchor(b)) << "an awake without a read registered the anchor again";

    // Leaving the scene with a new anchor read lets the registered one go.
    TestRenderer* leaving = MakeRenderer("leaving");
    load(*leaving, StoredWithProbeAnchor(*leaving, a, true));
    // By the time the renderer leaves, its field already names b while the registration is still
    // for a. Releasing whatever the field names would leave a behind.
    load(*leaving, StoredWithProbeAnchor(*leaving, b, false));
    EXPECT_FALSE(leaving->IsInScene());
    EXPECT_FALSE(anchors.HasAnchor(a)) << "the anchor registered before the load stayed";
    EXPECT_FALSE(anchors.HasAnchor(b));
    // The new anchor is kept as a value although it is not registered, ready for the renderer to
    // join again.
    EXPECT_EQ(b, leaving->GetProbeAnchorID());

    // A stored form without the field leaves the anchor and its registration as they were.
    TestRenderer* kept = MakeRenderer("kept");
    load(*kept, StoredWithProbeAnchor(*kept, a, true));
    RendererStoredWithoutAnchor old;
    TypeTree tree;
    LightingTest::BuildTree(old, tree);
    // This read matches fields by name through the tree, unlike the plain binary form, which needs
    // every field at its place. A field the tree lacks keeps its present value.
    LightingTest::SafeReadObject(*kept, tree, LightingTest::WriteValue(old));
    kept->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(a, kept->GetProbeAnchorID());
    EXPECT_TRUE(anchors.HasAnchor(a));
    kept->SetEnabled(false);
    EXPECT_FALSE(anchors.HasAnchor(a));

    if (ownsAnchors)
        ReflectionProbeAnchorManager::Cleanup();
}

namespace
{
    // What a renderer joining the scene has done when texture streaming hears of it.
    class JoinOrderStreaming : public NullTextureStreamingService
    {
      public:
        void AddRenderer(Renderer& renderer) override
        {
            // Both values are copied at the moment of the call, because the renderer goes on
            // changing while it joins.
            frameSeen = renderer.GetTransformFrame();
            inScene = renderer.IsInScene();
        }
        int32_t frameSeen = 0;
        bool inScene = false;
    };
} // namespace

TEST_F(RendererTest, TextureStreamingHearsOfAJoiningRendererBeforeItsTransformIsWatched)
{
    TestRenderer* renderer = MakeRenderer("streamed");
    renderer->SetEnabled(false);
    // The 7 is only a marker: joining resets the frame to -1, so whoever still sees 7 was called
    // before the reset.
    renderer->SetTransformFrame(7);
    // Declared before the scope that installs it, so it is destroyed after that scope and is never
    // the installed service once it is gone.
    JoinOrderStreaming streaming;
    ScopedService<TextureStreamingService> installed(&streaming);
    renderer->SetEnabled(true);
    EXPECT_TRUE(streaming.inScene);
    EXPECT_EQ(7, streaming.frameSeen) << "the transform frame was reset before streaming registered the renderer";
    EXPECT_EQ(-1, renderer->GetTransformFrame());
}

// The previous matrix has to describe the end of the last frame. Taking it again on a second
// update within a frame would lose the motion made earlier in that frame.
TEST_F(RendererTest, OnlyMovedRenderersAreUpdatedAndThePreviousMatrixIsTakenOncePerFrame)
{
    RendererScene& scene = GetRendererScene();
    RendererUpdateManager& manager = *GetRendererUpdateManager();
    TestRenderer* renderer = MakeRenderer("r");
    Transform& transform = renderer->GetGameObject().GetComponent<Transform>();
    transform.SetLocalPosition(Vector3f(1, 0, 0));
    manager.UpdateAll(scene);
    EXPECT_EQ(renderer->GetTransformInfoRaw().worldMatrix.GetPosition(), Vector3f(1, 0, 0));
    // First update: previous equals current.
    EXPECT_EQ(renderer->GetTransformInfoRaw().prevWorldMatrix.GetPosition(), Vector3f(1, 0, 0));
    EXPECT_TRUE(manager.IsUpToDate(*renderer));

    // The transform did not move: a single-renderer update leaves the stored bounds alone even
    // though the kind would now answer differently.
    const AABB before = renderer->GetTransformInfoRaw().worldAABB;
    // A planted value that no real update would give: if it is still there afterwards, the update
    // was skipped and not merely repeated with the same result.
    renderer->GetWritableTransformInfo().worldAABB = AABB(Vector3f(9, 9, 9), Vector3f::zero);
    renderer->UpdateTransformInfo();
    EXPECT_EQ(renderer->GetTransformInfoRaw().worldAABB.GetCenter(), Vector3f(9, 9, 9));
    renderer->GetWritableTransformInfo().worldAABB = before;

    // Two moves in one frame: the previous matrix is taken once.
    transform.SetLocalPosition(Vector3f(2, 0, 0));
    // The move alone makes the renderer out of date, before any pass has run.
    EXPECT_FALSE(manager.IsUpToDate(*renderer));
    manager.UpdateAll(scene);
    transform.SetLocalPosition(Vector3f(3, 0, 0));
    manager.UpdateAll(scene);
    // The renderer went from 1 to 2 to 3 within the frame. The first of these updates took 1 as
    // the previous position and the second must not replace it with 2.
    EXPECT_EQ(renderer->GetTransformInfoRaw().prevWorldMatrix.GetPosition(), Vector3f(1, 0, 0));
    // A new frame allows one more take, which picks up the last position of the old frame, 3, when
    // the renderer moves on to 4.
    manager.IncrementFrame();
    transform.SetLocalPosition(Vector3f(4, 0, 0));
    manager.UpdateAll(scene);
    EXPECT_EQ(renderer->GetTransformInfoRaw().prevWorldMatrix.GetPosition(), Vector3f(3, 0, 0));
    EXPECT_EQ(renderer->GetWorldAABB().GetCenter(), Vector3f(4, 0, 0));
    // The bounds are kept twice, in the renderer's transform info and in the scene's own array,
    // and a pass has to bring both up to date.
    EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f(4, 0, 0));
}

// A renderer under an odd number of negative scale axes is marked mirrored, so its draws flip
// their front faces; an even number mirrors nothing.
TEST_F(RendererTest, AnOddNumberOfNegativeScalesMarksTheRendererMirrored)
{
    struct Case
    {
        Vector3f scale;
        // Expected from the sign of the product of the axes: (-1, -1, 1) gives a positive product
        // and no mirroring, (-1, -3, -1) a negative one. The size of the scale plays no part.
        bool mirrored;
    };
    const Case cases[] = {{Vector3f(1, 1, 1), false},
                          {Vector3f(-1, 1, 1), true},
                          {Vector3f(-1, -1, 1), false},
                          {Vector3f(2, 2, -2), true},
                          {Vector3f(-1, -3, -1), true}};
    RendererScene& scene = GetRendererScene();
    TestRenderer* renderer = MakeRenderer("mirror");
    Transform& transform = renderer->GetGameObject().GetComponent<Transform>();
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        // The bit is worked out by the update pass. As one renderer serves all rows, the third row
        // also shows that the bit is taken away again after the second row set it.
        GetRendererUpdateManager()->UpdateAll(scene);
        EXPECT_EQ((renderer->GetTransformInfoRaw().transformType & kOddNegativeScaleTransform) != 0, c.mirrored)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST_F(RendererTest, ARendererOutsideTheSceneIsUpdatedWithoutWritingSceneBounds)
{
    RendererScene& scene = GetRendererScene();
    TestRenderer* inScene = MakeRenderer("in");
    TestRenderer* outside = MakeRenderer("out");
    outside->SetEnabled(false);
    GetRendererUpdateManager()->UpdateAll(scene);
    const AABB sceneBounds = scene.GetBounds(inScene->GetSceneHandle());
    outside->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(0, 7, 0));
    // No pass runs after the move, so the query itself has to refresh the transform info of a
    // renderer that is not in the scene.
    EXPECT_EQ(outside->GetWorldAABB().GetCenter(), Vector3f(0, 7, 0));
    EXPECT_EQ(scene.GetNodeCount(), 1u);
    // A renderer outside the scene has no bounds entry of its own, so a stray write could only
    // land on another renderer's entry. The one in the scene must therefore be unchanged.
    EXPECT_EQ(scene.GetBounds(inScene->GetSceneHandle()), sceneBounds);
}

TEST_F(RendererTest, UnregisteredKindsAreSkippedByEveryPass)
{
    RendererScene& scene = GetRendererScene();
    TestRenderer* renderer = MakeRenderer("r");
    // Unregistered before the move, so no earlier pass can have stored the new position.
    GetRendererUpdateManager()->UnregisterRendererType(kRendererUnknown);
    renderer->GetGameObject().GetComponent<Transform>().SetLocalPosition(Vector3f(5, 0, 0));
    GetRendererUpdateManager()->UpdateAll(scene);
    // The query is bound by the registration as well: the centre stays at zero, where a registered
    // kind would give (5, 0, 0).
    EXPECT_EQ(renderer->GetWorldAABB().GetCenter(), Vector3f::zero);
    EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f::zero);
}

namespace
{
    // Counts the passes that made job data for the test kind; the update is the fixture's.
    int s_PreparedPasses = 0;
    int s_FinishedPasses = 0;

    // Counts the call and hands on to the standard preparation, so the pass behaves as usual while
    // it is being watched.
    RendererUpdateJobData* CountingPrepareAll(RendererScene& scene, MemLabelId label, uint32_t type)
    {
        ++s_PreparedPasses;
        return RendererUpdateUtility::PrepareAll(scene, label, type);
    }

    void CountingFinish(RendererUpdateJobData* jobData, MemLabelId label)
    {
        ++s_FinishedPasses;
        RendererUpdateUtility::Finish(jobData, label);
    }

    // The signature is that of the update callback; the index and mask arguments are not needed
    // here and stay unnamed. The job data comes back as the untyped pointer form of what the
    // preparation returned.
    void UpdateUnknownKind(void* jobData, unsigned, const TransformAccess* accesses, const uint64_t*, unsigned count)
    {
        RendererUpdateUtility::UpdateChangedRenderersOfType(*static_cast<RendererUpdateJobData*>(jobData),
                                                            kRendererUnknown, accesses, count);
    }
} // namespace

// Preparing a kind costs time even if nothing of it moved, so a pass must skip it unless a
// transform with a renderer of that kind changed or a renderer was marked dirty.
TEST_F(RendererTest, APassPreparesAKindOnlyWhenItsTransformsChanged)
{
    RendererScene& scene = GetRendererScene();
    RendererUpdateManager& manager = *GetRendererUpdateManager();
    // The kind is already registered by the fixture, so it is taken out before it is registered
    // again with the counting callbacks.
    manager.UnregisterRendererType(kRendererUnknown);
    manager.RegisterRendererType(kRendererUnknown, 0, &UpdateUnknownKind, &CountingPrepareAll,
                                 &RendererUpdateUtility::PrepareOne, &CountingFinish);
    TestRenderer* renderer = MakeRenderer("r");
    Transform& watched = renderer->GetGameObject().GetComponent<Transform>();
    Transform* bare = Make("no renderer");
    // Creating the objects counts as a change, so one pass runs up front; otherwise the first row,
    // which expects no preparation, would see it.
    manager.UpdateAll(scene);

    enum class Move
    {
        kNothing,
        kTransformWithoutRenderer,
        kRendererTransform,
        kRendererDirtied,
        // Both change before the same pass: the transform without a renderer must not hide the one
        // that has one.
        kTransformWithoutRendererThenRendererTransform,
    };
    struct Case
    {
        Move move;
        int prepared;
        // Serves as the position to set in rows that move the renderer, and as the position to
        // find in every row. Rows that do not move it repeat the value left before them, such as 3
        // after the move to 3.
        float expectedX;
    };
    const Case cases[] = {
        {Move::kNothing, 0, 0.0f},           {Move::kTransformWithoutRenderer, 0, 0.0f},
        {Move::kRendererTransform, 1, 3.0f}, {Move::kNothing, 0, 3.0f},
        {Move::kRendererDirtied, 1, 3.0f},   {Move::kTransformWithoutRendererThenRendererTransform, 1, -2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.move));
        // The counters are global, so they start from zero for each row and compare with a single
        // pass.
        s_PreparedPasses = s_FinishedPasses = 0;
        if (c.move == Move::kTransformWithoutRenderer || c.move == Move::kTransformWithoutRendererThenRendererTransform)
            bare->SetLocalPosition(bare->GetLocalPosition() + Vector3f(1, 0, 0));
        if (c.move == Move::kRendererTransform || c.move == Move::kTransformWithoutRendererThenRendererTransform)
            watched.SetLocalPosition(Vector3f(c.expectedX, 0, 0));
        if (c.move == Move::kRendererDirtied)
        {
            // A stale stored matrix that only the refresh pass puts right.
            renderer->GetWritableTransformInfo().worldMatrix.SetIdentity();
            // The transform itself has not moved, so only this mark tells the pass to look at the
            // renderer. The position must come back from the identity matrix's 0 to 3.
            manager.DirtyRenderer(*renderer);
        }
        manager.UpdateAll(scene);
        EXPECT_EQ(s_PreparedPasses, c.prepared);
        // Each prepared set of job data must be finished exactly once, within the same UpdateAll.
        EXPECT_EQ(s_FinishedPasses, c.prepared);
        EXPECT_EQ(renderer->GetTransformInfoRaw().worldMatrix.GetPosition(), Vector3f(c.expectedX, 0, 0));
        EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f(c.expectedX, 0, 0));
        EXPECT_TRUE(manager.IsUpToDate(*renderer));
    }
}

namespace
{
    // A render table that is in use (the scene's light probes, the device and the tier agree).
    ProxyVolumeTable MakeEnabledTable()
    {
        ProxyVolumeTable table;
        ProxyVolumeTable::Init(table, kMemRenderer);
        // Init leaves the table disabled, so it is switched on by hand to stand in for a scene,
        // device and tier that support volumes.
        table.enabled = true;
        return table;
    }

    LightProbeProxyVolume* AddVolume(GameObject& gameObject, uint16_t index)
    {
        // The class has to be registered before the types are initialised, and both before the
        // component is added, since adding looks the component up by its type.
        RegisterLightProbeProxyVolumeClass();
        TypeManager::InitializeAllTypes();
        LightProbeProxyVolume* volume = static_cast<LightProbeProxyVolume*>(
            GameObjectUtility::AddComponent(gameObject, TypeOf<LightProbeProxyVolume>()));
        // Adding can fail and give null, which is passed on; the callers assert on it before they
        // rely on the volume.
        if (volume != nullptr)
            volume->SetVolumeIndex(index);
        return volume;
    }

    void SetLightProbeUsage(Renderer& renderer, uint32_t usage)
    {
        uint32_t& flags = renderer.GetWritableRendererData().flags;
        // Only the usage bits are replaced; the other settings packed into the same word stay as
        // they are.
        flags = (flags & ~kLightProbeUsageMask) | (usage << kLightProbeUsageShift);
    }
} // namespace

TEST_F(RendererTest, ProxyVolumeIndexComesFromTheOwnThenTheOverrideGameObject)
{
    TestRenderer* withOwn = MakeRenderer("own");
    ASSERT_NE(AddVolume(withOwn->GetGameObject(), 3), nullptr);
    Transform* overrideTransform = Make("override");
    ASSERT_NE(AddVolume(overrideTransform->GetGameObject(), 5), nullptr);
    TestRenderer* plain = MakeRenderer("plain");
    Transform* gone = Make("gone");
    // The ID is taken while the object still exists, so that after the destruction it is a
    // non-zero reference that leads nowhere.
    const int32_t goneID = gone->GetGameObject().GetInstanceID();
    GameObjectUtility::DestroyObjectHighLevel(&gone->GetGameObject());
    ASSERT_EQ(FindObjectByInstanceID(goneID), nullptr);

    const int32_t overrideID = overrideTransform->GetGameObject().GetInstanceID();
    struct Case
    {
        const char* name;
        TestRenderer* renderer;
        bool enabled;
        uint32_t usage;
        // The renderer with its own volume 3 is also given the override with volume 5. Its result
        // of 3 thus shows which one wins, and its -1 rows show that a refusal does not fall
        // through to the override.
        int32_t overrideObject;
        int expect;
    } const cases[] = {
        {"own volume", withOwn, true, kLightProbeUsageProxyVolume, overrideID, 3},
        {"tier off: none whatever the usage", withOwn, false, kLightProbeUsageProxyVolume, overrideID, -1},
        {"blend probes never use a volume", withOwn, true, kLightProbeUsageBlendProbes, overrideID, -1},
        {"no own volume: the override's", plain, true, kLightProbeUsageProxyVolume, overrideID, 5},
        {"override not loaded", plain, true, kLightProbeUsageProxyVolume, goneID, -1},
        {"no override", plain, true, kLightProbeUsageProxyVolume, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProxyVolumeTable table = MakeEnabledTable();
        // Table, usage and override are all set anew for each row, because the renderers are
        // shared and would otherwise keep the settings of the row before.
        table.enabled = c.enabled;
        SetLightProbeUsage(*c.renderer, c.usage);
        c.renderer->SetLightProbeVolumeOverride(PPtr<GameObject>(c.overrideObject));
        EXPECT_EQ(GetLightProbeProxyVolumeIndex(table, *c.renderer), c.expect);
    }
}

TEST_F(RendererTest, ProxyVolumeIndexByInstanceID)
{
    Transform* holder = Make("volume");
    LightProbeProxyVolume* volume = AddVolume(holder->GetGameObject(), 7);
    ASSERT_NE(volume, nullptr);
    ProxyVolumeTable table = MakeEnabledTable();
    EXPECT_EQ(GetLightProbeProxyVolumeIndexById(table, volume->GetInstanceID()), 7);
    // The ID belongs to a live object of another type, the volume's transform, so finding an
    // object is not enough: its type has to be checked before it is used as a volume.
    EXPECT_EQ(GetLightProbeProxyVolumeIndexById(table, holder->GetInstanceID()), -1) << "not a volume";
    EXPECT_EQ(GetLightProbeProxyVolumeIndexById(table, 0), -1);
    table.enabled = false;
    EXPECT_EQ(GetLightProbeProxyVolumeIndexById(table, volume->GetInstanceID()), -1);
}

TEST_F(RendererTest, PreparedNodesCarryTheirProxyVolumeIndex)
{
    // The renderers ask the volumes through the lighting classes' service, as the player wires it.
    ScopedService<LightingService> lighting(&GetLightingClassesService());
    TestRenderer* renderer = MakeRenderer("r");
    ASSERT_NE(AddVolume(renderer->GetGameObject(), 2), nullptr);
    SetLightProbeUsage(*renderer, kLightProbeUsageProxyVolume);
    ProxyVolumeTable table = MakeEnabledTable();

    SceneNode sceneNode;
    sceneNode.renderer = renderer;
    int32_t index = 0;
    // The renderer sits in the second of two lists, while the first is left as constructed. Entry
    // 0 of visible[1] picks node 0 of sources[1], so lists and sources must be paired by the same
    // index.
    IndexList visible[2];
    visible[1].indices = &index;
    visible[1].size = 1;
    RendererCullingSource sources[2];
    sources[1].nodes = &sceneNode;
    sources[1].count = 1;
    struct Case
    {
        const char* name;
        const ProxyVolumeTable* table;
        uint16_t expectIndex;
        // A node prepared for a pass without volumes must not still ask for one, so its usage
        // drops to blended probes along with the index.
        uint32_t expectUsage;
    } const cases[] = {
        {"the pass uses volumes", &table, 2, kLightProbeUsageProxyVolume},
        {"the pass does not: plain probes", nullptr, 0xFFFF, kLightProbeUsageBlendProbes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderNodeQueueInput input;
        input.visibleLists = visible;
        input.sources = sources;
        input.listCount = 2;
        input.proxyVolumes = c.table;
        RenderNodeQueue queue(kMemRenderer);
        ASSERT_TRUE(PrepareRenderNodes(input, 0, queue));
        ASSERT_EQ(queue.GetNodeCount(), 1u);
        const RenderNode& node = queue.GetNode(0);
        // The node keeps 16 bits, where the lookup's -1 for no volume becomes 0xFFFF.
        EXPECT_EQ(node.lightProbeProxyVolumeIndex, c.expectIndex);
        EXPECT_EQ((node.rendererData.flags & kLightProbeUsageMask) >> kLightProbeUsageShift, c.expectUsage);
    }
}

TEST(ProxyVolumeTable, ResetAndCopy)
{
    ProxyVolumeTable table;
    ProxyVolumeTable::Init(table, kMemRenderer);
    EXPECT_FALSE(table.enabled);
    table.records.resize_initialized(2);
    table.records[1].texelSize = 0.25f;
    table.enabled = true;

    dynamic_array<LightProbeProxyVolumeRenderData> copy(kMemRenderer);
    // The target starts longer than the source, so the copy has to shrink it from 5 to 2 and not
    // just overwrite the front.
    copy.resize_initialized(5);
    ProxyVolumeTable::CopyTo(copy, table);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[1].texelSize, 0.25f);

    // Without light probes in the scene volumes are never in use.
    ProxyVolumeTable::Reset(table);
    EXPECT_TRUE(table.records.empty());
    EXPECT_FALSE(table.enabled);
}

// Material curves name a shader property and at most one component letter; the attribute
// packs the name's hash, the component and whether it is a colour, a vector or a float.
TEST(RendererMaterialCurves, AttributesEncodeNameComponentAndKind)
{
    struct Case
    {
        const char* attribute;
        bool accepted;
        // As the rows show, the lower two of these bits are the component, the next marks a colour
        // and the highest a float. For example .a is component 3 of a colour, giving 7, .z is
        // component 2 of a vector, giving 2, and a plain float gives 8.
        uint32_t kindAndComponent; // the top four bits
        const char* name;
    } const cases[] = {
        {"material._Color.a", true, 0x70000000u, "_Color"},
        {"material._Color.r", true, 0x40000000u, "_Color"},
        {"material._Offset.z", true, 0x20000000u, "_Offset"},
        {"material._Offset.x", true, 0x00000000u, "_Offset"},
        {"material._Glossiness", true, 0x80000000u, "_Glossiness"},
        {"material._Color.q", false, 0, nullptr},
        {"material._Color.rg", false, 0, nullptr},
        {"material._Color.", false, 0, nullptr},
        {"m_Materials.Array.data[0]", false, 0, nullptr},
        {"materials._Color.r", false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        uint32_t encoded = 0;
        // The refused rows cover an unknown letter, two letters, a dot with nothing after it, and
        // names without the exact "material." prefix.
        ASSERT_EQ(EncodeMaterialCurveAttribute(core::string(c.attribute), encoded), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(encoded & 0xF0000000u, c.kindAndComponent);
        // The hash is compared without a mask of its own, so it must fit the lower 28 bits and
        // leave the top four to the kind and component.
        EXPECT_EQ(encoded & 0x0FFFFFFFu, ComputePropertyNameHash(c.name));
    }
}

TEST_F(RendererTest, MaterialCurvesWriteTheRendererWideSheetAndSlotCurvesTheSlots)
{
    // Curves name their properties through the shader property registry, as in the player.
    InitializeShaderRegistries();
    TestRenderer* renderer = MakeRenderer("r");
    renderer->SetMaterialCount(2);
    IAnimationBinding& properties = GetRendererMaterialPropertyAnimationBinding();
    // Binding has two steps: the attribute text becomes a generic binding, which is then resolved
    // against this renderer. The target object is filled in here afterwards, since the later get
    // and set calls receive only the bound curve.
    auto bind = [&](IAnimationBinding& binding, const char* attribute, bool pptr)
    {
        GenericBinding generic;
        BoundCurve bound;
        EXPECT_TRUE(binding.GenerateBinding(core::string(attribute), pptr, generic)) << attribute;
        EXPECT_NE(binding.BindValue(*renderer, generic, bound), nullptr) << attribute;
        bound.targetObject = renderer;
        return bound;
    };
    const BoundCurve alpha = bind(properties, "material._Color.a", false);
    const BoundCurve offset = bind(properties, "material._Offset.y", false);
    const BoundCurve gloss = bind(properties, "material._Glossiness", false);
    EXPECT_EQ(properties.GetFloatValue(alpha), 0.0f) << "no sheet and no material has it";
    properties.SetFloatValue(alpha, 0.5f);
    properties.SetFloatValue(offset, 3.0f);
    properties.SetFloatValue(gloss, 0.25f);
    const ShaderPropertySheet* sheet = renderer->GetCustomPropertiesRaw();
    // The renderer had no such sheet before; the first write through a curve has to create it.
    ASSERT_NE(sheet, nullptr);
    // The component letters map onto the vector in order, so a colour's .a is w and a vector's .y
    // is y. Colours and vectors are both found as vector properties.
    EXPECT_EQ(sheet->GetVector(sheet->FindPropertyIndex(FastPropertyName("_Color"), kShaderPropVector)).w, 0.5f);
    EXPECT_EQ(sheet->GetVector(sheet->FindPropertyIndex(FastPropertyName("_Offset"), kShaderPropVector)).y, 3.0f);
    EXPECT_EQ(properties.GetFloatValue(alpha), 0.5f);
    EXPECT_EQ(properties.GetFloatValue(offset), 3.0f);
    EXPECT_EQ(properties.GetFloatValue(gloss), 0.25f);
    // A float curve holds no reference, so asking it for one gives 0.
    EXPECT_EQ(properties.GetPPtrValue(alpha), 0);

    IAnimationBinding& slots = GetRendererMaterialSlotAnimationBinding();
    const BoundCurve slot1 = bind(slots, "m_Materials.Array.data[1]", true);
    GenericBinding refused;
    // A slot holds a reference, so the name is accepted only for a reference curve; a negative
    // index or an unclosed bracket is refused even then.
    EXPECT_FALSE(slots.GenerateBinding(core::string("m_Materials.Array.data[1]"), false, refused));
    EXPECT_FALSE(slots.GenerateBinding(core::string("m_Materials.Array.data[-1]"), true, refused));
    EXPECT_FALSE(slots.GenerateBinding(core::string("m_Materials.Array.data[2"), true, refused));
    const int32_t materialID = 4242; // a reference: the slot only keeps the ID
    slots.SetPPtrValue(slot1, materialID);
    EXPECT_EQ(renderer->GetMaterialID(1), materialID);
    EXPECT_EQ(slots.GetPPtrValue(slot1), materialID);
    // Binding does not compare the index with the slot count, so slot 5 of a renderer with two
    // slots binds. The range is checked on each get and set, which also covers slots removed after
    // binding.
    const BoundCurve slot5 = bind(slots, "m_Materials.Array.data[5]", true);
    slots.SetPPtrValue(slot5, materialID); // past the slots: nothing
    EXPECT_EQ(slots.GetPPtrValue(slot5), 0);
}

// The renderer's own animated flags: a sorting order rounds half up to a whole order, and the
// receive-shadows flag is on only for values clearly away from zero.
TEST_F(RendererTest, AnimatedSortingOrderRoundsAndReceiveShadowsNeedsAClearValue)
{
    TestRenderer* renderer = MakeRenderer("r");
    IAnimationBinding& properties = GetRendererPropertyAnimationBinding();
    auto bind = [&](const char* attribute, int32_t valueType)
    {
        GenericBinding generic;
        BoundCurve bound;
        EXPECT_TRUE(properties.GenerateBinding(core::string(attribute), false, generic)) << attribute;
        const Kolvi::Type* type = properties.BindValue(*renderer, generic, bound);
        EXPECT_NE(type, nullptr) << attribute;
        EXPECT_EQ(type, Kolvi::Type::FindTypeByPersistentTypeID(valueType)) << attribute;
        bound.targetObject = renderer;
        return bound;
    };
    // The order binds as an integer, the flag as a bool.
    const BoundCurve order = bind("m_SortingOrder", kPersistentTypeID_Int);
    const struct
    {
        float value;
        int stored;
    } kOrders[] = {{-1.5f, -1}, {2.5f, 3}, {2.49f, 2}, {-2.51f, -3}, {0.0f, 0}, {40000.0f, -25536}, {-32769.0f, 32767}};
    // The results follow floor(value + 0.5), so -1.5 gives -1 and -2.51 gives -3. The whole number
    // is then cut to 16 bits: 40000 - 65536 is -25536, and -32769 + 65536 is 32767.
    for (const auto& c : kOrders)
    {
        properties.SetFloatValue(order, c.value);
        EXPECT_EQ(c.stored, renderer->GetSortingOrder()) << c.value;
        // Reading returns the stored order and not the value written, so rounding and wrapping are
        // visible to the curve.
        EXPECT_EQ(float(c.stored), properties.GetFloatValue(order));
    }

    const BoundCurve shadows = bind("m_ReceiveShadows", kPersistentTypeID_Bool);
    const struct
    {
        float value;
        // The distance from zero decides, not the sign: -0.5 switches the flag on, while 0.0005
        // and -0.0009 leave it off. The rows place the limit between 0.0009 and 0.0011.
        bool receives;
    } kShadows[] = {{1.0f, true}, {0.0005f, false}, {-0.5f, true}, {-0.0009f, false}, {0.0011f, true}};
    for (const auto& c : kShadows)
    {
        properties.SetFloatValue(shadows, c.value);
        EXPECT_EQ(c.receives, renderer->GetReceiveShadows()) << c.value;
        EXPECT_EQ(c.receives ? 1.0f : 0.0f, properties.GetFloatValue(shadows));
    }
    GenericBinding refused;
    // The sorting order is a number, so a reference curve on it is refused, and the stored sorting
    // layer field cannot be animated through this binding at all.
    EXPECT_FALSE(properties.GenerateBinding(core::string("m_SortingOrder"), true, refused));
    EXPECT_FALSE(properties.GenerateBinding(core::string("m_SortingLayer"), false, refused));
}
