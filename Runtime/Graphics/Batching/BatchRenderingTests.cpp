/*
 * Checks the batching helpers against tables of hand-computed cases, and the drawing paths by
 * comparing what a recording device received. The helpers that need no device run as plain tests
 * on indices, masks, layouts and ranges. The tests that draw share a fixture, which makes the
 * recording device the current one, builds small meshes and keeps them alive until the geometry
 * jobs have finished. Geometry travels from a mesh through the jobs into memory blocks owned by
 * the device; the draw call then waits for the jobs and copies the result, so the checks read
 * settled data.
 */
#include "Runtime/Graphics/Batching/BatchRendering.h"

#include "Runtime/2D/Renderer/SpriteRendererJobs.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // A device whose dynamic geometry lives in CPU blocks; every geometry-job draw waits for
    // its jobs and keeps a copy of what they wrote.
    class GeometryDevice : public GfxDeviceNull
    {
      public:
        // One recorded range. The copies start at the beginning of the mapped memory and ignore
        // the range's own first index and vertex, so they describe the range correctly when it
        // starts at zero.
        struct Draw
        {
            DrawBuffersRange range;
            std::vector<uint16_t> indices;
            std::vector<float> positions; // x, y, z per vertex (the first 12 bytes)
            uint32_t stride;
        };
        std::vector<Draw> draws;
        // Keeps the memory behind the mapped pointers for the device's whole life. Growing the
        // outer vector moves the inner ones without moving their heap storage, so a pointer handed
        // out for the vertices stays valid when the indices get their block.
        std::vector<std::vector<uint8_t>> blocks;

        GeometryBufferRef AllocateDynamicGeometrySpace(int kind, uint32_t count, uint32_t size) override
        {
            GeometryBufferRef ref;
            // The 16 extra bytes leave the block non-empty for a count of 0, so data() still gives
            // a real pointer.
            blocks.emplace_back(size_t(count) * size + 16);
            ref.kind = uint32_t(kind);
            ref.mapped = blocks.back().data();
            return ref;
        }
        void DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                    const GeometryBufferRef& indexRef, uint32_t, GeometryJobFenceNumber fence,
                                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            // The jobs write the mapped memory on worker threads. Copying before the fence is
            // reached would race with them and record half-written geometry.
            GeometryJobTable::WaitOnJob(*this, fence);
            // Each range becomes its own entry, so the number of entries equals the number of
            // passes only while a pass draws a single range.
            for (int r = 0; r < rangeCount; ++r)
            {
                Draw d;
                d.range = ranges[r];
                d.stride = vertexStride;
                const uint16_t* i = static_cast<const uint16_t*>(indexRef.mapped);
                // Without mapped indices the entry keeps an empty list; the vertex loop below
                // treats missing vertex memory the same way.
                if (i != nullptr)
                    d.indices.assign(i, i + ranges[r].indexCount);
                const uint8_t* v = static_cast<const uint8_t*>(vertexRef.mapped);
                for (uint32_t k = 0; v != nullptr && k < ranges[r].vertexCount; ++k)
                {
                    float p[3];
                    // Reads the three position floats at the vertex's byte offset, so vertexStride
                    // must be at least 12. Copying bytes avoids any alignment demand on the block.
                    std::memcpy(p, v + size_t(k) * vertexStride, 12);
                    d.positions.insert(d.positions.end(), p, p + 3);
                }
                draws.push_back(std::move(d));
            }
        }
    };

    // Swaps the current device and the threading mode for the length of a test. Installing the
    // device globally matters for DrawSpriteNodeBatch, which takes no device argument. GoogleTest
    // builds a new fixture for each test, so the recorded draws start empty.
    class DynamicBatchTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Both old values are read before either is replaced, so TearDown can put them back.
            m_Previous = GetGfxDeviceUnchecked();
            m_PreviousMode = GetGfxThreadingMode();
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            SetGfxDevice(&device);
        }
        void TearDown() override
        {
            // Must come before the meshes are released: batch items hold raw pointers into mesh
            // data that a running job may still read. It also needs this device, so it precedes
            // restoring the previous one.
            GeometryJobTable::WaitOnAllJobs(device, 64);
            GeometryJobTable::Cleanup();
            for (SharedMeshData* mesh : m_Meshes)
                mesh->Release();
            SetGfxDevice(m_Previous);
            SetGfxThreadingMode(m_PreviousMode);
        }
        // A mesh of positions only (vertex k at (k, 0, 0)) and `indices` indices k mod vertices.
        SharedMeshData* Mesh(uint32_t vertices, uint32_t indices, int32_t indexFormat = kIndexFormatUInt16,
                             uint32_t baseVertex = 0, int topology = kPrimitiveTriangles)
        {
            SharedMeshData* mesh = SharedMeshData::Create(kMemTempAlloc);
            mesh->vertexData.SetSingleChannelLayout(vertices, kShaderChannelVertex, {kChannelFormatFloat32, 3});
            // 12 bytes per vertex are three 32-bit floats, the stride that Item and the draw calls
            // below also use.
            mesh->vertexData.AllocateStoredData(size_t(vertices) * 12);
            for (uint32_t k = 0; k < vertices; ++k)
            {
                const float p[3] = {float(k), 0, 0};
                std::memcpy(mesh->vertexData.GetDataPtr() + size_t(k) * 12, p, 12);
            }
            mesh->indexFormat = indexFormat;
            const uint32_t size = GetIndexFormatSize(indexFormat);
            mesh->indexBuffer.resize_initialized(size_t(indices) * size, 0);
            for (uint32_t k = 0; k < indices; ++k)
            {
                // The modulo makes indices wrap through the vertices: 6 indices over 4 vertices
                // give 0, 1, 2, 3, 0, 1. A mesh without vertices gets zeros instead of a division
                // by zero.
                const uint32_t value = vertices != 0 ? k % vertices : 0;
                // Copies the low 2 or 4 bytes of the value, which relies on little-endian byte
                // order for 16-bit indices, and on values below 65536.
                std::memcpy(mesh->indexBuffer.data() + size_t(k) * size, &value, size);
            }
            SubMesh s;
            s.indexCount = indices;
            s.vertexCount = vertices;
            s.baseVertex = baseVertex;
            s.topology = topology;
            mesh->subMeshes.push_back(s);
            // The fixture keeps the reference and releases it in TearDown, so tests use the
            // returned pointer without releasing it themselves.
            m_Meshes.push_back(mesh);
            return mesh;
        }
        // Describes the whole mesh as one batch item moved by x. The item borrows the mesh's index
        // and vertex memory, so the mesh must outlive the draw.
        static DynamicBatchItem Item(const SharedMeshData& mesh, float x)
        {
            DynamicBatchItem item;
            item.matrix.SetTranslate(Vector3f(x, 0, 0));
            item.indexSource = mesh.indexBuffer.data();
            item.vertexSource = mesh.vertexData.GetDataPtr();
            item.indexCount = mesh.subMeshes[0].indexCount;
            item.firstVertex = 0;
            item.vertexCount = mesh.vertexData.GetVertexCount();
            // Sets only the stride of stream 0, to 12. The zero bits below it mean that no bytes
            // beyond the position are copied per vertex.
            item.extraDescriptor = uint64_t(12) << 48;
            item.transformFlags = 0;
            return item;
        }

        GeometryDevice device;

      private:
        std::vector<SharedMeshData*> m_Meshes;
        GfxDevice* m_Previous = nullptr;
        GfxThreadingMode m_PreviousMode = kGfxThreadingModeDirectDevice;
    };

    TEST(DynamicBatchBudgetTest, WorkersShareTheIndexBudget)
    {
        // Pairs of worker count and expected budget: 32000 / 4 gives 8000, while 32000 / 16 would
        // give 2000 and is raised to the minimum of 4000.
        const uint32_t cases[][2] = {{0, 32000}, {1, 32000}, {2, 16000}, {4, 8000}, {8, 4000}, {16, 4000}};
        for (const auto& c : cases)
            EXPECT_EQ(c[1], GetDynamicBatchJobIndexBudget(c[0])) << c[0] << " workers";
        // A strip of 5 is padded to 6, and joining it to earlier vertices costs 2 more, giving 8.
        // Seven quad indices hold one complete quad, so they count as 6 and the last three are
        // dropped.
        EXPECT_EQ(6u, GetDynamicBatchItemIndexCount(kPrimitiveTriangleStrip, 5, false));
        EXPECT_EQ(8u, GetDynamicBatchItemIndexCount(kPrimitiveTriangleStrip, 5, true));
        EXPECT_EQ(6u, GetDynamicBatchItemIndexCount(kPrimitiveQuads, 7, true));
        EXPECT_EQ(9u, GetDynamicBatchItemIndexCount(kPrimitiveTriangles, 9, true));
    }

    TEST(CopyBatchIndicesTest, IndicesMoveToTheirBaseAndStripsStitch)
    {
        struct Case
        {
            const char* name;
            std::vector<uint16_t> source;
            uint32_t firstVertex, base;
            bool stitch;
            std::vector<uint16_t> expected; // after the guard index 7
        };
        // In the later odd strip, 7 repeats the previous strip's last index and 3 announces the
        // new strip's first; then come 3, 4, 5 and a padding 5. Those 6 indices are the 4 + 2 that
        // GetDynamicBatchItemIndexCount reserves. The even length keeps the next strip starting at
        // an even position, which preserves its winding. A base of 0 marks the first strip, which
        // has nothing to join, and an empty source writes nothing, not even the joining indices.
        const Case cases[] = {
            {"triangles", {0, 1, 2}, 0, 4, false, {4, 5, 6}},
            {"first vertex", {10, 11, 12}, 10, 0, false, {0, 1, 2}},
            {"first strip, odd", {0, 1, 2}, 0, 0, true, {0, 1, 2, 2}},
            {"later strip, odd", {0, 1, 2}, 0, 3, true, {7, 3, 3, 4, 5, 5}},
            {"later strip, even", {0, 1, 2, 3}, 0, 3, true, {7, 3, 3, 4, 5, 6}},
            {"empty", {}, 0, 3, true, {}},
        };
        for (const Case& c : cases)
        {
            // The filler value marks untouched slots, so a write just past the returned count
            // shows up below.
            std::vector<uint16_t> out(16, 0xEEEE);
            out[0] = 7; // the previous item's last index
            // Writing starts at the second slot because a joined strip takes its first index from
            // the slot before the destination. A caller that stitches onto earlier vertices must
            // have a valid index there.
            const uint32_t written = CopyBatchIndices(out.data() + 1, c.source.data(), uint32_t(c.source.size()),
                                                      c.firstVertex, c.base, c.stitch);
            EXPECT_EQ(c.expected, std::vector<uint16_t>(out.begin() + 1, out.begin() + 1 + written)) << c.name;
            EXPECT_EQ(0xEEEE, out[1 + written]) << c.name;
        }
    }

    TEST(FastBatchableLayoutTest, FixedChannelsPackedAndTheRestOneRunOfWholeWords)
    {
        struct Channel
        {
            int channel;
            uint8_t stream, offset, format, dimension;
        };
        struct Case
        {
            const char* name;
            std::vector<Channel> channels;
            bool batchable;
        };
        // The channels after position and normal are copied as one block, since an item's
        // descriptor has room for one offset, one byte count and one stride. In the first case
        // colour fills bytes 24 to 27 and uv0 28 to 35: 12 bytes, three whole words. A 3-byte
        // colour makes it 11 bytes. A gap before the block only changes its offset, but a gap
        // inside it, as between bytes 16 and 20, breaks the single run.
        const Case cases[] = {
            {"position, normal, colour, uv0",
             {{kShaderChannelVertex, 0, 0, kChannelFormatFloat32, 3},
              {kShaderChannelNormal, 0, 12, kChannelFormatFloat32, 3},
              {kShaderChannelColor, 0, 24, kChannelFormatUNorm8, 4},
              {kShaderChannelTexCoord0, 0, 28, kChannelFormatFloat32, 2}},
             true},
            {"uv0 in stream 1",
             {{kShaderChannelVertex, 0, 0, kChannelFormatFloat32, 3},
              {kShaderChannelNormal, 0, 12, kChannelFormatFloat32, 3},
              {kShaderChannelColor, 0, 24, kChannelFormatUNorm8, 4},
              {kShaderChannelTexCoord0, 1, 0, kChannelFormatFloat32, 2}},
             false},
            {"3-byte colour then uv0: 11 bytes",
             {{kShaderChannelVertex, 0, 0, kChannelFormatFloat32, 3},
              {kShaderChannelNormal, 0, 12, kChannelFormatFloat32, 3},
              {kShaderChannelColor, 0, 24, kChannelFormatUNorm8, 3},
              {kShaderChannelTexCoord0, 0, 27, kChannelFormatFloat32, 2}},
             false},
            {"the run may start after a gap",
             {{kShaderChannelVertex, 0, 0, kChannelFormatFloat32, 3},
              {kShaderChannelTexCoord0, 0, 16, kChannelFormatFloat32, 2}},
             true},
            {"a gap inside the run",
             {{kShaderChannelVertex, 0, 0, kChannelFormatFloat32, 3},
              {kShaderChannelColor, 0, 12, kChannelFormatUNorm8, 4},
              {kShaderChannelTexCoord0, 0, 20, kChannelFormatFloat32, 2}},
             false},
            {"a normal of four",
             {{kShaderChannelVertex, 0, 0, kChannelFormatFloat32, 3},
              {kShaderChannelNormal, 0, 12, kChannelFormatFloat32, 4}},
             false},
        };
        for (const Case& c : cases)
        {
            VertexData data;
            // Only the channel table is filled in and no vertices are stored, so the expected
            // answers depend on the layout alone.
            for (const Channel& channel : c.channels)
                data.GetChannelsMutable()[channel.channel] =
                    ChannelInfo{channel.stream, channel.offset, channel.format, channel.dimension};
            EXPECT_EQ(c.batchable, IsFastBatchableVertexLayout(data)) << c.name;
        }
    }

    TEST(BatchChannelMaskTest, GapsBetweenColourAndTextureCoordinatesAreFilled)
    {
        const uint32_t uv0 = 1u << kShaderChannelTexCoord0, uv1 = 1u << (kShaderChannelTexCoord0 + 1),
                       uv2 = 1u << (kShaderChannelTexCoord0 + 2), color = 1u << kShaderChannelColor;
        // uv1 lies between two requested channels and is added. Bit 0 takes no part in the
        // filling, so the space between the position and uv0 stays empty.
        EXPECT_EQ(1u | uv0 | uv1 | uv2, FillBatchChannelMask(1u | uv0 | uv2));
        EXPECT_EQ(3u, FillBatchChannelMask(3u));
        // uv0 is added because colour and uv1 are the ends of the span, which shows that colour
        // counts as an end just like a texture coordinate.
        EXPECT_EQ(color | uv0 | uv1, FillBatchChannelMask(color | uv1));
    }

    TEST(StaticBatchRangesTest, AdjacentRangesMergeAndReplacedOnesStandAlone)
    {
        // Places the triangulated indices 1000 bytes away from the original ones, so the two
        // sources cannot be taken for neighbours. The count uses integer division: 8 quad indices
        // become 12, and a strip of 5 becomes 6.
        auto subMesh = [](uint32_t firstByte, uint32_t count, int topology, uint32_t firstVertex, uint32_t vertices)
        {
            SubMesh s;
            s.firstByte = firstByte;
            s.indexCount = count;
            s.topology = topology;
            s.firstVertex = firstVertex;
            s.vertexCount = vertices;
            s.triangulatedFirstByte = 1000 + firstByte;
            s.triangulatedIndexCount = count / 4 * 6;
            return s;
        };
        struct Case
        {
            const char* name;
            std::vector<SubMesh> subMeshes;
            bool tessellation;
            std::vector<uint32_t> counts; // index count per range
            std::vector<int> topologies;
        };
        // Adjacency is measured in bytes of 16-bit indices. Six indices end at byte 12, so a
        // sub-mesh starting there merges into a range of 12, while one starting at byte 16 leaves
        // a gap. Eight quad indices end at byte 16, which is why the two quad sub-meshes merge
        // under tessellation.
        const Case cases[] = {
            {"adjacent triangles",
             {subMesh(0, 6, kPrimitiveTriangles, 0, 4), subMesh(12, 6, kPrimitiveTriangles, 4, 4)},
             false,
             {12},
             {kPrimitiveTriangles}},
            {"gap",
             {subMesh(0, 6, kPrimitiveTriangles, 0, 4), subMesh(16, 6, kPrimitiveTriangles, 4, 4)},
             false,
             {6, 6},
             {kPrimitiveTriangles, kPrimitiveTriangles}},
            // The first was drawn from its triangle-list indices: the second starts its own range.
            {"quads without tessellation",
             {subMesh(0, 8, kPrimitiveQuads, 0, 8), subMesh(16, 8, kPrimitiveQuads, 8, 8)},
             false,
             {12, 12},
             {kPrimitiveTriangles, kPrimitiveTriangles}},
            {"quads under tessellation",
             {subMesh(0, 8, kPrimitiveQuads, 0, 8), subMesh(16, 8, kPrimitiveQuads, 8, 8)},
             true,
             {16},
             {kPrimitiveQuads}},
            {"strip under tessellation",
             {subMesh(0, 5, kPrimitiveTriangleStrip, 0, 5)},
             true,
             {6},
             {kPrimitiveTriangles}},
        };
        for (const Case& c : cases)
        {
            std::vector<int32_t> indices;
            for (size_t i = 0; i < c.subMeshes.size(); ++i)
                indices.push_back(int32_t(i));
            // One slot per item is enough, since merging can only lower the number of ranges.
            std::vector<DrawBuffersRange> out(c.subMeshes.size());
            const size_t n = BuildStaticBatchRanges(c.subMeshes.data(), uint32_t(c.subMeshes.size()), indices.data(),
                                                    indices.size(), c.tessellation, out.data());
            // Stops the test on a wrong count, because the loop below indexes the expected lists
            // by range number.
            ASSERT_EQ(c.counts.size(), n) << c.name;
            for (size_t r = 0; r < n; ++r)
            {
                EXPECT_EQ(c.counts[r], out[r].indexCount) << c.name << " " << r;
                EXPECT_EQ(c.topologies[r], out[r].topology) << c.name << " " << r;
            }
        }
        // An index past the last sub-mesh draws the last one.
        const SubMesh one[2] = {subMesh(0, 3, kPrimitiveTriangles, 0, 3), subMesh(6, 9, kPrimitiveTriangles, 3, 9)};
        const int32_t past = 7;
        DrawBuffersRange range;
        // Index 7 falls back to sub-mesh 1. The two sub-meshes differ in index count, 3 against 9,
        // so the result tells which one was drawn.
        ASSERT_EQ(1u, BuildStaticBatchRanges(one, 2, &past, 1, false, &range));
        EXPECT_EQ(9u, range.indexCount);
    }

    TEST_F(DynamicBatchTest, ThresholdsKeepLargeOrUnusualMeshesOutOfBatches)
    {
        struct Case
        {
            const char* name;
            uint32_t vertices;
            int32_t indexFormat;
            uint32_t baseVertex;
            uint32_t channels;
            bool batched;
        };
        const uint32_t positions = 1u << kShaderChannelVertex;
        // Four channel bits, so each vertex counts as four attributes.
        const uint32_t four = positions | 2u | 4u | 8u;
        // Both limits are inclusive: 300 vertices pass, and so do 225 * 4 = 900 attributes, while
        // 226 * 4 = 904 do not. The meshes store positions only, so the attribute count has to
        // follow the requested mask and not the stored channels.
        const Case cases[] = {
            {"300 vertices", 300, kIndexFormatUInt16, 0, positions, true},
            {"301 vertices", 301, kIndexFormatUInt16, 0, positions, false},
            {"32-bit indices", 30, kIndexFormatUInt32, 0, positions, false},
            {"base vertex", 30, kIndexFormatUInt16, 1, positions, false},
            {"900 attributes", 225, kIndexFormatUInt16, 0, four, true},
            {"904 attributes", 226, kIndexFormatUInt16, 0, four, false},
        };
        for (const Case& c : cases)
        {
            const SharedMeshData* mesh = Mesh(c.vertices, 6, c.indexFormat, c.baseVertex);
            EXPECT_EQ(c.batched, CanDynamicBatchSubMesh(*mesh, c.channels, c.vertices, c.baseVertex)) << c.name;
        }
        // Small enough in every other respect; the lack of indices alone rules it out.
        const SharedMeshData* noIndices = Mesh(3, 0);
        EXPECT_FALSE(CanDynamicBatchSubMesh(*noIndices, positions, 3, 0));
    }

    TEST_F(DynamicBatchTest, ItemsAreTransformedAndOffsetIntoOneDraw)
    {
        const SharedMeshData* quad = Mesh(4, 6);
        const SharedMeshData* triangle = Mesh(3, 3);
        std::vector<DynamicBatchItem> items = {Item(*quad, 10), Item(*triangle, 20), Item(*quad, 30)};
        // Indices outside the mesh's data: skipped, never read.
        items[1].indexSource = nullptr;
        EXPECT_EQ(1, DrawDynamicBatch(device, items.data(), items.size(), kPrimitiveTriangles, 12, nullptr));
        ASSERT_EQ(1u, device.draws.size());
        const GeometryDevice::Draw& d = device.draws[0];
        // The skipped triangle takes up neither vertices nor indices: the two quads give 4 + 4
        // vertices and 6 + 6 indices, and the second quad's indices start at 4 rather than 7.
        EXPECT_EQ(8u, d.range.vertexCount);
        EXPECT_EQ(12u, d.range.indexCount);
        const std::vector<uint16_t> indices = {0, 1, 2, 3, 0, 1, 4, 5, 6, 7, 4, 5};
        EXPECT_EQ(indices, d.indices);
        EXPECT_EQ(10.0f, d.positions[0]);
        // Element 9 is the x of vertex 3: its own 3 plus the first quad's shift of 10. Element 12
        // is the x of vertex 4, the first vertex of the second drawn quad.
        EXPECT_EQ(13.0f, d.positions[9]);
        EXPECT_EQ(30.0f, d.positions[12]);
    }

    TEST_F(DynamicBatchTest, QuadsBeyondTheIndexLimitTakeSeveralPasses)
    {
        // 80 meshes of 300 quad indices: 450 triangle indices each, 36000 in all.
        const SharedMeshData* mesh = Mesh(300, 300, kIndexFormatUInt16, 0, kPrimitiveQuads);
        std::vector<DynamicBatchItem> items(80, Item(*mesh, 0));
        const int passes = DrawDynamicBatch(device, items.data(), items.size(), kPrimitiveQuads, 12, nullptr);
        // The index limit forces the split: 71 meshes make 31950 indices and a 72nd would make
        // 32400. Vertices are no obstacle, as all 80 meshes together have 24000.
        EXPECT_EQ(2, passes);
        uint32_t indices = 0;
        for (const GeometryDevice::Draw& d : device.draws)
        {
            // Quads leave the batch as triangle lists, so the recorded topology differs from the
            // one passed in.
            EXPECT_EQ(kPrimitiveTriangles, d.range.topology);
            EXPECT_LT(d.range.indexCount, 32000u);
            indices += d.range.indexCount;
        }
        // The sum over the passes shows that the split neither lost nor repeated a mesh's indices.
        EXPECT_EQ(36000u, indices);
    }

    // A pass ends before its vertices pass what 16-bit indices can reach: four meshes of
    // 20000 vertices take two passes, and every vertex is drawn once.
    TEST_F(DynamicBatchTest, APassEndsBeforeItsVerticesPassSixteenBits)
    {
        const SharedMeshData* mesh = Mesh(20000, 3);
        // Three meshes make 60000 vertices and a fourth would make 80000, beyond 65535. With only
        // 3 indices each, the index limits play no part here.
        std::vector<DynamicBatchItem> items(4, Item(*mesh, 0));
        const int passes = DrawDynamicBatch(device, items.data(), items.size(), kPrimitiveTriangles, 12, nullptr);
        EXPECT_EQ(2, passes);
        size_t vertices = 0;
        for (const GeometryDevice::Draw& d : device.draws)
        {
            EXPECT_LE(d.positions.size() / 3, 65535u);
            vertices += d.positions.size() / 3;
        }
        EXPECT_EQ(80000u, vertices);
    }

    TEST_F(DynamicBatchTest, StripsStitchIntoOneStripPerPass)
    {
        const SharedMeshData* strip = Mesh(5, 5, kIndexFormatUInt16, 0, kPrimitiveTriangleStrip);
        std::vector<DynamicBatchItem> items(2, Item(*strip, 0));
        DrawDynamicBatch(device, items.data(), items.size(), kPrimitiveTriangleStrip, 12, nullptr);
        ASSERT_EQ(1u, device.draws.size());
        // The first strip writes 0 to 4 and a padding 4, which is 6 indices. The second adds the
        // joining 4 and 5, then 5 to 9 and a padding 9, which is 8 more.
        const std::vector<uint16_t> expected = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8, 9, 9};
        EXPECT_EQ(expected, device.draws[0].indices);
    }

    TEST_F(DynamicBatchTest, SpritesStartBatchesOnlyBelow301Vertices)
    {
        struct Case
        {
            const char* name;
            std::vector<uint32_t> vertices;
            std::vector<uint32_t> drawnVertices; // per geometry-job draw
        };
        // The expected lists hold geometry-job draws only, because the device records nothing
        // else. That is why the sprite of 301 vertices is missing from the last case and only the
        // 4 of the following batch appear.
        const Case cases[] = {
            {"two small", {4, 4}, {8}},
            // The per-sprite limits hold for the sprite that starts a batch only.
            {"300 then 2000", {300, 2000}, {2300}},
            // Drawn alone through the dynamic vertex buffer, then a batch of its own.
            {"301 first", {301, 4}, {4}},
        };
        for (const Case& c : cases)
        {
            device.draws.clear();
            RenderNodeQueue queue(kMemTempJobAlloc);
            // Sized once before the loop because the nodes store pointers to its elements; growing
            // it later would leave them dangling.
            std::vector<SpriteRenderNodeData> data(c.vertices.size());
            std::vector<uint32_t> items;
            for (size_t i = 0; i < c.vertices.size(); ++i)
            {
                data[i] =
                    SpriteRenderNodeData{Mesh(c.vertices[i], 6), ColorRGBAf(1, 1, 1, 1), 0, 0, 0, nullptr, nullptr, {}};
                RenderNode& node = queue.AppendNode();
                node.worldMatrix.SetTranslate(Vector3f(100.0f * float(i), 0, 0));
                node.rendererTypeData = &data[i];
                node.drawCallback = &DrawSpriteNode;
                // An item spans four 32-bit words with the node's index first, so itemCount below
                // is the number of sprites and not the length of this vector.
                items.insert(items.end(), {uint32_t(i), 0, 0, 0});
            }
            RenderNodeBatch batch;
            batch.items = items.data();
            batch.itemCount = uint32_t(c.vertices.size());
            batch.dynamicBatching = true;
            // The batch borrows the item array and the nodes borrow their sprite data, so both
            // must live through this call. The recording device waits for the jobs during each
            // draw, so the results can be read as soon as it returns.
            DrawSpriteNodeBatch(queue, batch, 1u << kShaderChannelVertex);
            std::vector<uint32_t> drawn;
            for (const GeometryDevice::Draw& d : device.draws)
                drawn.push_back(d.range.vertexCount);
            EXPECT_EQ(c.drawnVertices, drawn) << c.name;
        }
    }

} // namespace
