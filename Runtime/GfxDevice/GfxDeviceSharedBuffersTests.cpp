/*
 * Checks the buffers a graphics device shares between draws, and dynamic batching on top of them.
 * The quad index and default vertex tests ask the device for a buffer, map it with
 * BeginBufferWrite and compare sizes, strides and contents. The batching tests swap in a fake
 * geometry service that writes into one static block of memory, so the produced indices and
 * release counts can be read directly. The fixture releases the device's buffers and ends the
 * service scope while the device still exists.
 */
#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"

#include <cstring>
#include <optional>

namespace
{
    // A dynamic geometry buffer for the batching tests: one chunk of CPU memory.
    struct TestVBO
    {
        uint8_t vertices[1024];
        uint16_t indices[256];
        // Counts passed to the latest ReleaseChunk. They are overwritten, not summed, while draws
        // adds up.
        uint32_t releasedVertices = 0, releasedIndices = 0;
        int draws = 0;
    };
    TestVBO s_TestVBO;

    class TestVBOGeometry : public NullDynamicGeometryService
    {
      public:
        DynamicVBO* CreateDynamicVBO(GfxDevice&, MemLabelId) override
        {
            // The pointer serves as a non-null handle. The other methods ignore the DynamicVBO
            // they are given and go straight to s_TestVBO, so it must not be used as a real
            // DynamicVBO.
            return reinterpret_cast<DynamicVBO*>(&s_TestVBO);
        }
        void DestroyDynamicVBO(DynamicVBO*, MemLabelId) override {}
        // Hands out the start of the same arrays on each call and ignores the requested sizes. A
        // batch must therefore fit 1024 vertex bytes (85 vertices of 12 bytes) and 256 indices,
        // and a second chunk overwrites the first.
        bool GetChunk(DynamicVBO&, uint32_t, uint32_t, uint32_t, int, void** vertices, void** indices) override
        {
            *vertices = s_TestVBO.vertices;
            *indices = s_TestVBO.indices;
            return true;
        }
        void ReleaseChunk(DynamicVBO&, uint32_t vertices, uint32_t indices) override
        {
            s_TestVBO.releasedVertices = vertices;
            s_TestVBO.releasedIndices = indices;
        }
        void DrawChunk(DynamicVBO&, GfxDevice&, VertexDeclaration*) override { ++s_TestVBO.draws; }
        uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f&, const uint8_t* source, uint32_t first,
                                        uint32_t count, const VertexChannelsInfo&, uint32_t, uint32_t) override
        {
            // Vertices are taken as 12 bytes each and the matrix is not applied. With first 4 and
            // count 4, bytes 48 to 95 of the source are copied and 48 is returned.
            std::memcpy(destination, source + first * 12, count * 12);
            return count * 12;
        }
    };
    TestVBOGeometry s_TestVBOGeometry;
} // namespace

class SharedBufferTest : public GfxDeviceTest
{
  protected:
    void TearDown() override
    {
        // The order matters: buffers go while the device is alive, then the service scope ends,
        // and the base TearDown deletes the device last.
        device->ReleaseDeviceBuffers();
        m_PreviousServices.reset();
        GfxDeviceTest::TearDown();
    }
    void InstallTestVBO()
    {
        DynamicGeometryService::Set(&s_TestVBOGeometry);
        // The block is static and outlives a test, so counts from an earlier test would otherwise
        // leak into this one.
        s_TestVBO = TestVBO();
    }

  private:
    // Built together with the fixture, before SetUp runs. The optional lets TearDown end the scope
    // early; a plain member would last until after the device is deleted.
    std::optional<ScopedGfxDeviceServices> m_PreviousServices{std::in_place};
};

TEST_F(SharedBufferTest, QuadIndexBuffers)
{
    // 16384 quads use 65536 vertices, so the highest index is 65535, the last that fits 16 bits.
    // The size is 16384 * 6 * 2 = 0x30000 bytes.
    GfxBuffer* small = device->GetQuadIndexBuffer(16384);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetBufferSize(), 0x30000u);
    EXPECT_EQ(small->GetStride(), 2u);
    const uint16_t* pattern = static_cast<uint16_t*>(device->BeginBufferWrite(small, 0, 0));
    // Quad n covers vertices 4n to 4n + 3 as two triangles. Quad 1 starts at index 6 and uses
    // vertices 4 to 7.
    const uint16_t quad1[6] = {4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(pattern + 6, quad1, sizeof(quad1)), 0);
    EXPECT_EQ(device->GetQuadIndexBuffer(10), small);

    // One quad more reaches vertex 65539, which needs 32-bit indices. Without that capability the
    // device returns null instead of a buffer with wrapped indices.
    GetGraphicsCaps().hasIndex32 = false;
    EXPECT_EQ(device->GetQuadIndexBuffer(16385), nullptr);
    GetGraphicsCaps().hasIndex32 = true;
    GfxBuffer* large = device->GetQuadIndexBuffer(16385);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetBufferSize(), 16385u * 6 * 4);
    EXPECT_EQ(large->GetStride(), 4u);
    GfxBuffer* larger = device->GetQuadIndexBuffer(20000);
    EXPECT_EQ(larger->GetBufferSize(), 20000u * 24);
    // 17000 quads fit in the buffer made for 20000, so it is reused and not shrunk.
    EXPECT_EQ(device->GetQuadIndexBuffer(17000), larger);
}

TEST_F(SharedBufferTest, DefaultVertexStreamsGrowToPowersOfTwo)
{
    GfxBuffer* first = device->GetDefaultVertexBuffer(0, 64);
    EXPECT_EQ(first->GetBufferSize(), 64u * 20);
    // 100 vertices exceed the 64 held, and the new size is rounded up to 128 vertices of 20 bytes.
    GfxBuffer* grown = device->GetDefaultVertexBuffer(0, 100);
    EXPECT_EQ(grown->GetBufferSize(), 128u * 20);
    EXPECT_EQ(device->GetDefaultVertexBuffer(0, 10), grown);
    const uint8_t* bytes = static_cast<uint8_t*>(device->BeginBufferWrite(grown, 0, 0));
    const uint8_t expected[20] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0};
    // Vertex 127 is the last one, at byte 2540. Checking it shows that the fill covers the
    // rounded-up size, not just the 100 vertices asked for.
    EXPECT_EQ(std::memcmp(bytes + 20 * 127, expected, 20), 0);
    GfxBuffer* normals = device->GetDefaultVertexBuffer(1, 1);
    const float* floats = static_cast<float*>(device->BeginBufferWrite(normals, 0, 0));
    EXPECT_EQ(floats[2], -1.0f);
    EXPECT_EQ(floats[3], 1.0f);
    EXPECT_EQ(floats[6], -1.0f);

    // With default attribute values the stored stream comes back as it is.
    GetGraphicsCaps().hasDefaultVertexAttributes = true;
    // 5000 is far beyond the 128 vertices held, yet no growth happens with this capability on.
    EXPECT_EQ(device->GetDefaultVertexBuffer(0, 5000), grown);
    GetGraphicsCaps().hasDefaultVertexAttributes = false;
    // Drops the stored streams so the next request builds a new one. The earlier buffer pointers
    // must not be used after this.
    device->ReleaseDeviceBuffers();
    GfxBuffer* empty = device->GetDefaultVertexBuffer(0, 0);
    // A request for zero vertices still yields one 20-byte vertex, never an empty buffer.
    EXPECT_EQ(empty->GetBufferSize(), 20u);
    EXPECT_EQ(empty->GetStride(), 0u);
}

TEST_F(SharedBufferTest, GeometryJobDrawAtOffsetZeroIssuesTheRangesUnchanged)
{
    VertexChannelsInfo channels;
    channels.channels[0] = ChannelInfo{0, 0, 0, 3};
    DrawBuffersRange ranges[2];
    ranges[0].indexCount = 3;
    // Six bytes are three 16-bit indices, so the second range begins right after the first.
    ranges[1].firstIndexByte = 6;
    ranges[1].indexCount = 3;
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = device->CreateBuffer(desc);
    GeometryBufferRef vertexRef{buffer, 1, 0, nullptr};
    GeometryBufferRef indexRef{buffer, 2, 0, nullptr};
    device->DrawGeometryJobBuffers(vertexRef, 12, indexRef, 2, kInvalidGeometryJobFence, ranges, 2,
                                   device->GetVertexDeclaration(channels));
    std::vector<std::string> draws = Recorded("DrawBuffers");
    // Both ranges travel in a single DrawBuffers call, and the second keeps its byte offset of 6
    // and base vertex 0.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("first=6 indices=3 base=0"), std::string::npos);
    device->DeleteBuffer(buffer);
}

TEST_F(SharedBufferTest, DynamicBatchOfTwoQuadsCountsFourPrimitives)
{
    InstallTestVBO();
    const float quadVertices[8 * 3] = {};
    const uint16_t quadIndices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(device->BeginDynamicBatching(1, 0, 12, nullptr, 8, 8, kPrimitiveQuads));
    device->DynamicBatchMesh(Matrix4x4f::identity, reinterpret_cast<const uint8_t*>(quadVertices), 0, 4, quadIndices, 4,
                             VertexChannelsInfo(), 0);
    // The second mesh starts at vertex 4 of the same source arrays, and its indices 4 to 7 count
    // from the start of the array.
    device->DynamicBatchMesh(Matrix4x4f::identity, reinterpret_cast<const uint8_t*>(quadVertices), 4, 4,
                             quadIndices + 4, 4, VertexChannelsInfo(), 0);
    device->EndDynamicBatching(0);
    const DeviceFrameStats::Counters& stats = device->GetFrameStats().counters;
    EXPECT_EQ(stats.dynamicBatches, 1u);
    EXPECT_EQ(stats.dynamicBatchedMeshes, 2u);
    // Each quad becomes six indices, so 12 are released and 12 / 3 gives 4 triangles. The count
    // for plain quads would give 12 / 4 * 2 = 6.
    EXPECT_EQ(stats.dynamicBatchedPrimitives, 4u);
    EXPECT_EQ(stats.dynamicBatchedVertices, 8u);
    EXPECT_EQ(s_TestVBO.releasedIndices, 12u);
    EXPECT_EQ(s_TestVBO.draws, 1);
    // The second quad's triangles point at its own vertices.
    const uint16_t second[6] = {4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(s_TestVBO.indices + 6, second, sizeof(second)), 0);
}

TEST_F(SharedBufferTest, DynamicBatchingWithoutABufferDoesNothing)
{
    // No dynamic geometry buffer service at all (the meshes install one at start-up).
    DynamicGeometryService::Set(nullptr);
    EXPECT_FALSE(device->BeginDynamicBatching(1, 0, 12, nullptr, 3, 3, kPrimitiveTriangles));
    // Ending after a failed begin must be harmless and must not count a batch.
    device->EndDynamicBatching(0);
    EXPECT_EQ(device->GetFrameStats().counters.dynamicBatches, 0u);
}
