/*
 * Runs the batch-building steps directly, without jobs, and checks both the batches they form and
 * the bytes they write. One fixture turns short element descriptions into instructions and takes
 * them through expansion, layering, sorting and generation, keeping the output and geometry items
 * as members for the tests to inspect. The other skips those steps and hands the geometry writer
 * items built by hand over quad meshes, with plain arrays standing in for the canvas's buffers.
 * Both own mesh references through their items, which have to be dropped before the base fixture
 * tears down.
 */
#include "Modules/UI/BatchGenerator.h"
#include "Modules/UI/UITestFixture.h"

#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>
#include <string>

namespace
{
    using namespace UI;

    // Lets the layouts use plain numbers as material IDs without creating materials; zero still
    // counts as no material.
    bool AnyMaterial(int32_t id)
    {
        return id != 0;
    }

    // One element of a layout: a quad (or several) with its material, texture and options.
    struct Element
    {
        // The layouts fill these fields by position and leave trailing ones at their defaults, so
        // a field inserted or moved here silently shifts the values in kLayouts.
        float x, y, w, h;
        int32_t material;
        int32_t texture;
        // Each quad has four vertices, so 5000 quads make an entry of 20000.
        int quads = 1;
        float z = 0;          // a non-zero z lifts the element out of the canvas plane
        float alpha = 1;      // element colour alpha
        float groupAlpha = 1; // inherited canvas-group alpha
        bool clip = false;
        Vector4f clipRect{0, 0, 0, 0};
    };

    // What the build of a layout must give: per batch, the vertex count of each sub-batch.
    struct LayoutCase
    {
        const char* name;
        std::vector<Element> elements;
        // One depth per expanded entry, not per element: an invisible element has no entry and so
        // no depth here.
        std::vector<int32_t> depths;
        std::vector<std::vector<uint32_t>> batches;
    };

    // Build leaves its results in the members below. A test that calls it more than once has to
    // release the items and reset the output between calls.
    class BatchGeneratorTest : public UITest
    {
      protected:
        void Build(const std::vector<Element>& elements, std::vector<int32_t>* depthsOut = nullptr)
        {
            std::vector<CanvasInstruction> list;
            for (const Element& e : elements)
            {
                CanvasInstruction in = InstructionFor(*NewQuads(e.x, e.y, e.w, e.h, e.quads), e.material, e.texture);
                if (e.z != 0)
                {
                    // The transform changes after InstructionFor has filled the instruction, so
                    // the rectangle derived from it has to be refreshed before expansion.
                    in.transform.SetTranslate(Vector3f(0, 0, e.z));
                    in.UpdateWorldRect();
                }
                // The two alphas stay separate because either one at zero must be enough to drop
                // the element.
                in.colour.w = e.alpha;
                in.inheritedAlpha = e.groupAlpha;
                in.clipEnabled = e.clip;
                in.clipRect = e.clipRect;
                list.push_back(in);
            }
            BatchBuildSettings settings;
            dynamic_array<BatchEntry> entries(kMemTempAlloc);
            uint32_t vertexSum = 0, indexSum = 0;
            UIBounds bounds;
            ExpandInstructions(list.data(), list.size(), settings, &AnyMaterial, entries, vertexSum, indexSum, bounds);
            dynamic_array<int32_t> depths(kMemTempAlloc);
            ComputeEntryDepths(entries, bounds, settings, depths);
            if (depthsOut != nullptr)
                depthsOut->assign(depths.begin(), depths.end());
            dynamic_array<BatchEntry> sorted(kMemTempAlloc);
            SortEntries(entries, depths, sorted);
            // Has to run before ReleaseEntries: the items take their own mesh references here,
            // while the meshes are still held by the entries.
            GenerateBatches(sorted, output, items, false, vertexTotal, indexTotal);
            // Only the expanded entries are released. The sorted array repeats the same entries
            // without references of its own, so releasing it too would drop each reference twice.
            ReleaseEntries(entries);
            ReleaseInstructions(list);
        }
        void TearDown() override
        {
            ReleaseItems(items);
            // Build schedules nothing, so a fresh state with no pending work is enough for the
            // release call.
            BatchBuildState state;
            ReleaseBatchOutput(output, state);
            UITest::TearDown();
        }
        // Reduces the output to vertex counts that compare directly with a layout's expectation:
        // {{8, 4}} is one batch whose two sub-batches hold two quads and one quad. Sub-batches are
        // reached through their batch, so leftover ones that no batch refers to are not counted.
        std::vector<std::vector<uint32_t>> BatchShape() const
        {
            std::vector<std::vector<uint32_t>> shape;
            for (const CanvasBatch& batch : output.batches)
            {
                std::vector<uint32_t> subs;
                for (int s = 0; s < batch.subBatchCount; ++s)
                    subs.push_back(output.subBatches[size_t(batch.firstSubBatch + s)].range.vertexCount);
                shape.push_back(subs);
            }
            return shape;
        }

        BatchOutput output;
        dynamic_array<GeometryItem> items{kMemTempAlloc};
        uint32_t vertexTotal = 0, indexTotal = 0;
    };

    // Entries sort by depth, then material, then texture. In the first layout all depths are 0, so
    // textures 7, 8, 7 become 7, 7, 8 and give sub-batches of 8 and 4 vertices. In the second,
    // depth outranks material, so material 2 still draws before material 1. In the last, three
    // entries reach 60000 vertices and the fourth's 10000 would pass 65535, so it opens a new
    // sub-batch.
    const LayoutCase kLayouts[] = {
        {"apart images of one texture share a sub-batch across another texture",
         {{0, 0, 10, 10, 1, 7}, {20, 0, 10, 10, 1, 8}, {40, 0, 10, 10, 1, 7}},
         {0, 0, 0},
         {{8, 4}}},
        {"an image over one of another texture is drawn after it",
         {{0, 0, 10, 10, 2, 7}, {5, 5, 10, 10, 1, 8}},
         {0, 1},
         {{4}, {4}}},
        {"text over an image of the same material: two sub-batches of one batch",
         {{0, 0, 100, 20, 1, 7}, {10, 5, 30, 10, 1, 9}},
         {0, 1},
         {{4, 4}}},
        {"overlapping images of the same material and texture stay on one layer",
         {{0, 0, 10, 10, 1, 7}, {5, 5, 10, 10, 1, 7}},
         {0, 0},
         {{8}}},
        {"an element out of the canvas plane layers everything after it above it",
         {{0, 0, 10, 10, 1, 7}, {100, 0, 10, 10, 1, 7, 1, 5.0f}, {200, 0, 10, 10, 1, 7}},
         {0, 1, 2},
         {{12}}},
        {"invisible elements add nothing",
         {{0, 0, 10, 10, 1, 7, 1, 0, 0.0f}, {0, 0, 10, 10, 1, 7, 1, 0, 1, 0.0f}, {0, 0, 10, 10, 1, 7}},
         {0},
         {{4}}},
        {"clip rectangles within a millionth batch together",
         {{0, 0, 10, 10, 1, 7, 1, 0, 1, 1, true, {0, 0, 50, 50}},
          {20, 0, 10, 10, 1, 7, 1, 0, 1, 1, true, {0.0000005f, 0, 50, 50}},
          {40, 0, 10, 10, 1, 7, 1, 0, 1, 1, true, {1, 0, 50, 50}}},
         {0, 0, 0},
         {{8, 4}}},
        {"70000 vertices of one material and texture make two sub-batches",
         {{0, 0, 1, 1, 1, 7, 5000}, {0, 2, 1, 1, 1, 7, 5000}, {0, 4, 1, 1, 1, 7, 5000}, {0, 6, 1, 1, 1, 7, 2500}},
         {0, 0, 0, 0},
         {{60000, 10000}}},
    };

    TEST_F(BatchGeneratorTest, LayoutsBatchAsExpected)
    {
        for (const LayoutCase& c : kLayouts)
        {
            SCOPED_TRACE(c.name);
            std::vector<int32_t> depths;
            Build(c.elements, &depths);
            EXPECT_EQ(depths, c.depths);
            EXPECT_EQ(BatchShape(), c.batches);
            // Drops this layout's mesh references before the next Build reuses the array. The
            // sub-batch array itself is kept and only its used count goes back to zero.
            ReleaseItems(items);
            output.batches.clear();
            output.usedSubBatches = 0;
        }
    }

    TEST_F(BatchGeneratorTest, ElementOfMoreThan65535VerticesIsSkippedWithOneWarning)
    {
        GfxLogCapture capture;
        // 16400 quads are 65600 vertices, just over the limit. Two such elements show that the
        // warning comes once per call, and the small third one that generation carries on after a
        // skip.
        Build({{0, 0, 1, 1, 1, 7, 16400}, {0, 2, 1, 1, 1, 7, 16400}, {0, 4, 1, 1, 1, 7}});
        EXPECT_EQ(BatchShape(), (std::vector<std::vector<uint32_t>>{{4}}));
        EXPECT_EQ(capture.Count("more than 65535 vertices"), 1);
        EXPECT_EQ(vertexTotal, 4u);
    }

    TEST_F(BatchGeneratorTest, SubBatchSheetsCarryTextureAndClip)
    {
        Build({{0, 0, 10, 10, 1, 7, 1, 0, 1, 1, true, {1, 2, 3, 4}}});
        ASSERT_EQ(output.usedSubBatches, 1);
        const CanvasSubBatch& sub = output.subBatches[0];
        EXPECT_EQ(sub.texture, 7);
        EXPECT_TRUE(sub.clipEnabled);
        ASSERT_NE(sub.properties, nullptr);
        EXPECT_TRUE(sub.properties->HasProperty(FastPropertyName("_ClipRect")));
        // One quad is two triangles, hence six indices.
        EXPECT_EQ(sub.range.indexCount, 6u);
    }

    // The geometry writer over items built by hand.
    class GeometryWriteTest : public UITest
    {
      protected:
        // The fixture keeps a copy of the item that owns the mesh reference. The returned copy
        // shares the pointer, so a test may change its ranges or colour freely but must not
        // release it.
        GeometryItem ItemFor(Mesh& mesh, float alpha = 1)
        {
            GeometryItem item;
            item.meshData = mesh.AcquireSharedMeshData();
            const SubMesh& s = mesh.GetSubMesh(0);
            item.firstVertex = s.firstVertex;
            item.vertexCount = s.vertexCount;
            // An offset in bytes, not in indices, because the source indices may be 16 or 32 bits
            // wide.
            item.firstIndexByte = s.firstByte;
            item.indexCount = s.indexCount;
            item.alpha = alpha;
            item.valid = true;
            m_Items.push_back(item);
            return item;
        }
        void TearDown() override
        {
            for (GeometryItem& item : m_Items)
                item.meshData->Release();
            UITest::TearDown();
        }
        std::vector<GeometryItem> m_Items;
    };

    TEST_F(GeometryWriteTest, StrideAndChannelMaskFollowTheFlags)
    {
        const struct
        {
            // Flag 4 alone adds 8 bytes to the base stride of 24; 31 sets two flags more than 25
            // and adds 16 bytes.
            uint32_t flags, stride, mask;
        } cases[] = {{0, 24, 0x19}, {25, 60, 0x19 | 0x2 | 0x4 | 0x20}, {31, 76, 0xFF}, {4, 32, 0x99}};
        for (const auto& c : cases)
        {
            EXPECT_EQ(CanvasVertexStride(c.flags), c.stride) << c.flags;
            EXPECT_EQ(CanvasVertexChannelMask(c.flags), c.mask) << c.flags;
        }
    }

    TEST_F(GeometryWriteTest, ColourAlphaAndGammaReachTheVertices)
    {
        const ColorRGBA32 white(255, 255, 255, 255);
        const struct
        {
            const char* name;
            float r, alpha;
            bool linear, meshColours;
            // Expected bytes are rounded: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 = 63.75 gives
            // 64. In the linear case the item's red is already converted, 0.5 becoming about
            // 0.214, and 0.214 * 255 gives 55; converting it again in the writer would give about
            // 10.
            uint8_t expectR, expectA;
        } cases[] = {
            {"group alpha multiplies the vertex alpha", 1, 0.5f, false, true, 255, 128},
            {"a mesh without colours draws with the element colour", 0.25f, 1, false, false, 64, 255},
            {"linear space: 0.5 grey on white is about 55", GammaToLinearChannel(0.5f), 1, true, true, 55, 255},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Mesh* mesh = NewQuads(0, 0, 1, 1, 1, c.meshColours ? &white : nullptr);
            GeometryItem item = ItemFor(*mesh, c.alpha);
            item.r = c.r;
            uint8_t vertices[4 * 24] = {};
            uint16_t indices[6] = {};
            WriteCanvasGeometry(&item, 1, 0, c.linear, vertices, 4, indices, 6);
            // With no channel flags a vertex is 24 bytes: the position takes the first 12, then
            // come the colour bytes, red at 12 and alpha at 15.
            EXPECT_EQ(vertices[12], c.expectR);
            EXPECT_EQ(vertices[15], c.expectA);
        }
    }

    TEST_F(GeometryWriteTest, SecondItemIndicesFollowTheFirstItemsVertices)
    {
        GeometryItem items[2] = {ItemFor(*NewQuads(0, 0, 1, 1)), ItemFor(*NewQuads(2, 0, 1, 1))};
        uint8_t vertices[8 * 24] = {};
        uint16_t indices[12] = {};
        WriteCanvasGeometry(items, 2, 0, false, vertices, 8, indices, 12);
        const uint16_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
        EXPECT_EQ(0, std::memcmp(indices, expected, sizeof(expected)));
        float x;
        // Vertex 4 is the first of the second item, whose quad starts at x = 2, so this shows that
        // the vertices moved along with the indices.
        std::memcpy(&x, vertices + 4 * 24, 4);
        EXPECT_EQ(x, 2.0f);
    }

    TEST_F(GeometryWriteTest, ThirtyTwoBitIndicesAreReadInTheirFormat)
    {
        // The last argument asks for 32-bit source indices. Read as 16-bit values they would come
        // out as 0, 0, 1, 0, 2, 0 on a little-endian machine instead of 0, 1, 2.
        GeometryItem item = ItemFor(*NewQuads(0, 0, 1, 1, 2, nullptr, true));
        uint8_t vertices[8 * 24] = {};
        uint16_t indices[12] = {};
        WriteCanvasGeometry(&item, 1, 0, false, vertices, 8, indices, 12);
        const uint16_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
        EXPECT_EQ(0, std::memcmp(indices, expected, sizeof(expected)));
    }

    TEST_F(GeometryWriteTest, TrianglesIndexingPastTheVerticesBecomeDegenerate)
    {
        Mesh* mesh = NewQuads(0, 0, 1, 1, 2);
        GeometryItem item = ItemFor(*mesh);
        // The item claims only the first quad: the second triangle pair names vertices 4-7.
        item.vertexCount = 4;
        uint8_t vertices[4 * 24] = {};
        uint16_t indices[12];
        // Filled with 0xFF so that zeros in the result prove the writer stored them. Dropped
        // triangles still take up their six slots, as 0, 0, 0, which keeps the index count
        // unchanged.
        std::memset(indices, 0xFF, sizeof(indices));
        WriteCanvasGeometry(&item, 1, 0, false, vertices, 4, indices, 12);
        const uint16_t expected[12] = {0, 1, 2, 2, 3, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(indices, expected, sizeof(expected)));
    }

    TEST_F(GeometryWriteTest, IndexRangePastTheIndexDataWritesOnlyDegenerateTriangles)
    {
        GeometryItem item = ItemFor(*NewQuads(0, 0, 1, 1));
        // Far past the quad's six indices, which take 24 bytes at most, so no source index can be
        // read.
        item.firstIndexByte = 1000;
        uint8_t vertices[4 * 24] = {};
        uint16_t indices[6];
        std::memset(indices, 0xFF, sizeof(indices));
        WriteCanvasGeometry(&item, 1, 0, false, vertices, 4, indices, 6);
        for (uint16_t index : indices)
            EXPECT_EQ(index, 0);
    }

    TEST_F(GeometryWriteTest, ItemsThatDoNotFitTheOutputAreNotWritten)
    {
        GeometryItem item = ItemFor(*NewQuads(0, 0, 1, 1));
        uint8_t vertices[4 * 24];
        std::memset(vertices, 0xAB, sizeof(vertices));
        uint16_t indices[6] = {};
        // The array has room for four vertices but the stated capacity is three. The item has to
        // be skipped whole rather than cut short, so even its first byte keeps the 0xAB fill.
        WriteCanvasGeometry(&item, 1, 0, false, vertices, 3, indices, 6);
        EXPECT_EQ(vertices[0], 0xAB);
    }
} // namespace
