#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/MeshTestFixture.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "platform/physics3d/Mesh.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

TEST_F(MeshTest, NewMeshIsEmptyReadableAndDirty)
{
    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetMeshMetric(0), 1.0f);
    EXPECT_EQ(mesh->GetMeshMetric(1), 1.0f);
    EXPECT_EQ(mesh->GetDirtyFlags() & 3, 3);
    EXPECT_EQ(mesh->GetMeshMetric(2), 1.0f);
    EXPECT_EQ(log.Count("Invalid uvSetIndex 2 for GetMeshMetric"), 1);
}

TEST_F(MeshTest, ChannelByChannelBoundsSubMeshesAndChecks)
{
    Mesh* mesh = NewQuad();
    EXPECT_EQ(mesh->GetBounds().GetCenter(), Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(mesh->GetBounds().GetExtent(), Vector3f(0.5f, 0.5f, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetExtent(), Vector3f(0.5f, 0.5f, 0));

    // Fewer vertices than the triangles use: refused, the four stay.
    const Vector3f three[3] = {};
    mesh->SetVertices(three, 3);
    EXPECT_EQ(log.Count("Mesh.vertices is too small"), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);

    // Growing with colours: new vertices are white; the bounds follow the new count only.
    const ColorRGBA32 colors[4] = {};
    mesh->SetColors32(colors, 4);
    const Vector3f six[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}, {-1, 0, 0}};
    mesh->SetVertices(six, 6);
    std::vector<ColorRGBA32> read(6);
    mesh->GetColors32(read.data());
    EXPECT_EQ(read[4].AsUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(read[0].AsUInt32(), 0u);
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(2, 2, 2));
    const Vector3f moved[6] = {{9, 9, 9}};
    mesh->SetVertices(moved, 6);
    EXPECT_EQ(mesh->GetBounds().GetMax(), Vector3f(2, 2, 2));

    // Wrong counts and removals.
    const Vector3f normals[2] = {};
    mesh->SetNormals(normals, 2);
    EXPECT_EQ(log.Count("Mesh.normals is out of bounds"), 1);
    mesh->SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    const float uvs[6 * 5] = {};
    log.Clear();
    mesh->SetUVs(8, uvs, 2, 6);
    mesh->SetUVs(0, uvs, 5, 6);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0));
    mesh->SetUVs(1, uvs, 3, 5);
    EXPECT_EQ(log.Count("Mesh.uv2 is out of bounds"), 1);
}

TEST_F(MeshTest, ColoursConvertBetweenBytesAndFloats)
{
    Mesh* mesh = NewQuad();
    const ColorRGBAf floats[4] = {{1, 0, 0.5f, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.8f}};
    mesh->SetColors(floats, 4);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat32);
    ColorRGBA32 bytes[4];
    mesh->GetColors32(bytes);
    EXPECT_EQ(bytes[0].r, 255);
    EXPECT_EQ(bytes[0].b, 128);
    const ColorRGBA32 packed[4] = {ColorRGBA32(255, 0, 0, 255)};
    mesh->SetColors32(packed, 4);
    ColorRGBAf back[4];
    mesh->GetColors(back);
    EXPECT_FLOAT_EQ(back[0].r, 1.0f);
    EXPECT_FLOAT_EQ(back[0].a, 1.0f);
    EXPECT_EQ(mesh->GetColor32Iterator()->r, 255);
}

TEST_F(MeshTest, TypedIteratorsCheckFormatAndData)
{
    Mesh* mesh = NewQuad();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 4);
    StrideIterator<Vector3f> positions = mesh->GetPositionIterator();
    StrideIterator<Vector3f> n = mesh->GetNormalIterator();
    EXPECT_EQ(positions.GetStride(), n.GetStride());
    EXPECT_EQ(static_cast<uint8_t*>(n.GetPointer()) - static_cast<uint8_t*>(positions.GetPointer()), 12);
    EXPECT_TRUE(mesh->GetTangentIterator().IsNull());
    EXPECT_EQ(mesh->GetTangentIterator().GetStride(), 0);

    VertexChannelFormats half = kDefaultChannelFormats;
    half.channels[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    mesh->EnsureChannels(kShaderChannelVertexMask, half);
    EXPECT_TRUE(mesh->GetPositionIterator().IsNull());
    Vector3f read[4];
    mesh->GetVertices(read);
    EXPECT_EQ(read[2], Vector3f(1, 1, 0));
}

namespace
{
    // Each typed view as (pointer offset from the data block or -1 for none, stride).
    struct TypedViews
    {
        std::pair<long, int> position, normal, tangent, colour;
    };

    template <class T> std::pair<long, int> ViewOf(const Mesh& mesh, StrideIterator<T> view)
    {
        const uint8_t* block = mesh.GetVertexData().GetDataPtr();
        if (view.IsNull())
            return {-1, view.GetStride()};
        return {long(static_cast<const uint8_t*>(view.GetPointer()) - block), view.GetStride()};
    }

    TypedViews ViewsOf(const Mesh& mesh)
    {
        return {ViewOf(mesh, mesh.GetPositionIterator()), ViewOf(mesh, mesh.GetNormalIterator()),
                ViewOf(mesh, mesh.GetTangentIterator()), ViewOf(mesh, mesh.GetColor32Iterator())};
    }
} // namespace

TEST_F(MeshTest, TypedViewsAreEmptyWithStrideZeroForAnotherFormatAndOneWithoutData)
{
    const std::pair<long, int> wrongFormat{-1, 0}, noData{-1, 1};

    // No channels at all: every component count is 0.
    Mesh* bare = NewMesh();
    TypedViews views = ViewsOf(*bare);
    EXPECT_EQ(views.position, wrongFormat);
    EXPECT_EQ(views.normal, wrongFormat);
    EXPECT_EQ(views.tangent, wrongFormat);
    EXPECT_EQ(views.colour, wrongFormat);

    // Channels declared in the right formats but no vertices, so no data block.
    Mesh* empty = NewMesh();
    empty->ResizeVertices(0, kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTangentMask |
                                 kShaderChannelColorMask);
    ASSERT_EQ(empty->GetVertexData().GetDataPtr(), nullptr);
    ASSERT_EQ(empty->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatUNorm8);
    views = ViewsOf(*empty);
    EXPECT_EQ(views.position, noData);
    EXPECT_EQ(views.normal, noData);
    EXPECT_EQ(views.tangent, noData);
    EXPECT_EQ(views.colour, noData);

    // All four stored as wanted: each view starts at its stream's offset plus its own.
    Mesh* full = NewQuad();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const Vector4f tangents[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    const ColorRGBA32 colours[4] = {ColorRGBA32(1, 2, 3, 4)};
    full->SetNormals(normals, 4);
    full->SetTangents(tangents, 4);
    full->SetColors32(colours, 4);
    const VertexData& data = full->GetVertexData();
    views = ViewsOf(*full);
    const std::pair<long, int>* got[] = {&views.position, &views.normal, &views.tangent, &views.colour};
    for (int channel = kShaderChannelVertex; channel <= kShaderChannelColor; ++channel)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        const VertexStream& stream = data.GetStream(info.stream);
        EXPECT_EQ(*got[channel], std::make_pair(long(stream.offset + info.offset), int(stream.stride))) << channel;
    }
    EXPECT_EQ(full->GetColor32Iterator()->b, 3);

    // Only the low four bits of the dimension byte count; a count below the wanted one or
    // another format gives the empty view.
    ChannelInfo* channels = full->GetWritableSharedData().vertexData.GetChannelsMutable();
    channels[kShaderChannelVertex].dimension = 0x13;
    EXPECT_NE(ViewsOf(*full).position.first, -1);
    channels[kShaderChannelVertex].dimension = 0x32;
    EXPECT_EQ(ViewsOf(*full).position, wrongFormat);
    channels[kShaderChannelVertex].dimension = 3;
    channels[kShaderChannelTangent].dimension = 3;
    EXPECT_EQ(ViewsOf(*full).tangent, wrongFormat);
    channels[kShaderChannelTangent].dimension = 4;
    full->SetColors(std::vector<ColorRGBAf>(4, ColorRGBAf(1, 1, 1, 1)).data(), 4);
    EXPECT_EQ(ViewsOf(*full).colour, wrongFormat) << "float colours have no byte view";
    EXPECT_NE(ViewsOf(*full).normal.first, -1);
}

TEST_F(MeshTest, EditsGoToAPrivateCopyWhileAReaderHoldsTheData)
{
    Mesh* mesh = NewQuad();
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    const Vector3f other[4] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    mesh->SetVertices(other, 4);
    EXPECT_NE(&mesh->GetSharedData(), held);
    float x;
    std::memcpy(&x, held->vertexData.GetChannelDataPtr(kShaderChannelVertex) + held->vertexData.GetChannelStride(0), 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST_F(MeshTest, IndicesPerSubMeshAndTopology)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[5] = {};
    mesh->SetVertices(positions, 5);
    const uint32_t out[6] = {0, 1, 2, 0, 2, 4};
    EXPECT_TRUE(mesh->SetIndices(out, 6, 0, kPrimitiveTriangles, 0));
    const Vector3f four[4] = {};
    Mesh* small = NewMesh();
    small->SetVertices(four, 4);
    EXPECT_FALSE(small->SetIndices(out, 6, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(log.Count("IndexCount: 6, VertexCount: 4"), 1);

    // Two sub-meshes; growing the first moves the second and keeps its indices.
    mesh->SetSubMeshCount(2, false);
    const uint16_t second[3] = {3, 2, 1};
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, kSetIndicesSource16Bit));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    const uint32_t twelve[12] = {0, 1, 2, 1, 2, 3, 2, 3, 4, 0, 0, 0};
    ASSERT_TRUE(mesh->SetIndices(twelve, 12, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 24u);
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 1u);
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 3u);

    struct Case
    {
        int32_t topology;
        std::vector<uint32_t> indices;
        bool accepted;
        std::vector<uint32_t> triangles;
        uint32_t primitives;
    } const cases[] = {
        {kPrimitiveTriangles, {0, 1, 2, 3, 4}, false, {}, 0},
        {kPrimitiveQuads, {0, 1, 2, 3, 4}, true, {0, 1, 2, 0, 2, 3}, 2},
        {kPrimitiveQuads, {0, 1, 2, 3, 1, 2, 3, 4}, true, {0, 1, 2, 0, 2, 3, 1, 2, 3, 1, 3, 4}, 4},
        {kPrimitiveTriangleStrip, {0, 1, 2, 3, 4}, true, {0, 1, 2, 2, 1, 3, 2, 3, 4}, 3},
        {kPrimitiveTriangleStrip, {0, 1, 1, 2}, true, {}, 2},
        {kPrimitiveLineStrip, {0, 1, 2, 3, 4}, true, {}, 4},
        {kPrimitivePoints, {0, 1}, true, {}, 2},
    };
    for (const Case& c : cases)
    {
        Mesh* m = NewMesh();
        m->SetVertices(positions, 5);
        log.Clear();
        EXPECT_EQ(m->SetIndices(c.indices.data(), uint32_t(c.indices.size()), 0, c.topology, 0), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(Triangles(*m, 0), c.triangles) << c.topology;
        EXPECT_EQ(m->GetPrimitiveCount(), c.primitives) << c.topology;
        bool lines = c.topology == kPrimitiveLineStrip || c.topology == kPrimitivePoints;
        EXPECT_EQ(log.Count("Submesh topology is lines or points"), lines ? 1 : 0);
    }
}

// The flags of SetIndices: a resize without source data, the whole-mesh range and bounds,
// a skipped range check, and the base vertex in the check and the reads; shrinking a range
// moves the later sub-meshes down; byte swapping turns every index round.
TEST_F(MeshTest, SetIndicesFlagsShrinkingRangesAndByteOrder)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[6] = {};
    mesh->SetVertices(positions, 6);
    mesh->SetSubMeshCount(2, false);
    const uint32_t six[6] = {0, 1, 2, 3, 4, 5};
    const uint32_t tail[3] = {5, 4, 3};
    ASSERT_TRUE(mesh->SetIndices(six, 6, 0, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh->SetIndices(tail, 3, 1, kPrimitiveTriangles, 0));
    ASSERT_TRUE(mesh->SetIndices(six, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSharedData().indexBuffer.size(), 12u);
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{5, 4, 3})) << "shrinking moves the later indices down";

    // Base vertex 3: index 3 reaches vertex 6, past the six vertices, unless the check is skipped.
    const uint32_t low[3] = {0, 1, 3};
    EXPECT_FALSE(mesh->SetIndices(low, 3, 0, kPrimitiveTriangles, 0, 3));
    EXPECT_EQ(log.Count("IndexCount: 3, VertexCount: 6"), 1);
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2})) << "a refused set changes nothing";
    ASSERT_TRUE(mesh->SetIndices(low, 3, 0, kPrimitiveTriangles, kSetIndicesSkipRangeCheck, 3));
    EXPECT_EQ(Indices(*mesh, 0, true), (std::vector<uint32_t>{3, 4, 6}));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u) << "the vertex range leaves the base vertex out";
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);

    // No source data: only the range grows (zeros), with no range check.
    ASSERT_TRUE(mesh->SetIndices(nullptr, 6, 1, kPrimitiveTriangles, kSetIndicesResizeOnly));
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{5, 4, 3, 0, 0, 0}));
    EXPECT_FALSE(mesh->SetIndices(nullptr, 3, 1, kPrimitiveTriangles, 0));
    EXPECT_EQ(log.Count("failed setting triangles. triangles is NULL"), 1);

    // Whole-mesh mode: the first sub-mesh spans every vertex with the mesh's bounds.
    const AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    mesh->SetBounds(box);
    ASSERT_TRUE(mesh->SetIndices(tail, 3, 0, kPrimitiveTriangles, kSetIndicesWholeMesh, 0));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 6u);
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetCenter(), box.GetCenter());
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB.GetExtent(), box.GetExtent());

    mesh->SwapIndexEndianness();
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0x0500u, 0x0400u, 0x0300u}));
    mesh->SwapIndexEndianness();
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{5, 4, 3}));
}

TEST_F(MeshTest, IndexFormatSubMeshCountAndLowBits)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(70001);
    mesh->SetVertices(positions.data(), positions.size());
    const uint32_t big[3] = {70000, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(big, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(Indices(*mesh, 0)[0], 4464u);

    mesh->SetIndexFormat(kIndexFormatUInt32);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    ASSERT_TRUE(mesh->SetIndices(big, 3, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(Indices(*mesh, 0)[0], 70000u);

    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_TRUE(Indices(*mesh, 0).empty());
    EXPECT_EQ(log.Count("Failed getting indices. Submesh index is out of bounds."), 1);
}

TEST_F(MeshTest, NormalsFromQuadsAndZeroForLines)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 4);
    const uint32_t quad[4] = {0, 1, 2, 3};
    mesh->SetIndices(quad, 4, 0, kPrimitiveQuads, 0);
    mesh->RecalculateNormals();
    Vector3f normals[4];
    mesh->GetNormals(normals);
    for (const Vector3f& n : normals)
        EXPECT_EQ(n, Vector3f(0, 0, 1));

    mesh->SetIndices(quad, 4, 0, kPrimitiveLines, 0);
    mesh->RecalculateNormals();
    mesh->GetNormals(normals);
    EXPECT_EQ(normals[0], Vector3f(0, 0, 0));
    EXPECT_EQ(log.Count("Submesh topology is lines or points"), 1);
}

TEST_F(MeshTest, ClearKeepsOrDropsTheLayoutAndKeepsTheBounds)
{
    for (bool keep : {true, false})
    {
        Mesh* mesh = NewQuad();
        const ColorRGBA32 colors[4] = {};
        mesh->SetColors32(colors, 4);
        AABB bounds = mesh->GetBounds();
        mesh->Clear(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetAvailableChannels() != 0, keep);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetBounds(), bounds);
    }
}

TEST_F(MeshTest, UploadsOnlyWhenDirtyAndDynamicMeshesUpdateInPlace)
{
    Mesh* mesh = NewQuad();
    mesh->CreateMesh();
    ASSERT_NE(mesh->GetMeshBuffers().vertexBuffers[0], nullptr);
    ASSERT_NE(mesh->GetMeshBuffers().indexBuffer, nullptr);
    EXPECT_EQ(mesh->GetMeshBuffers().vertexBuffers[0]->GetBufferSize(), 48u);
    EXPECT_EQ(mesh->GetMeshBuffers().indexBuffer->GetBufferSize(), 12u);
    EXPECT_EQ(mesh->GetDirtyFlags() & 3, 0);
    device->ClearLog();
    mesh->UploadMeshData(false);
    EXPECT_TRUE(Recorded("CreateBuffer").empty());

    mesh->MarkDynamic();
    mesh->UploadMeshData(false);
    GfxBuffer* dynamicBuffer = mesh->GetMeshBuffers().vertexBuffers[0];
    EXPECT_EQ(dynamicBuffer->GetMode(), uint32_t(kGfxBufferModeDynamic));
    const Vector3f positions[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    mesh->SetVertices(positions, 4);
    device->ClearLog();
    mesh->CreateMesh();
    EXPECT_EQ(mesh->GetMeshBuffers().vertexBuffers[0], dynamicBuffer);
    EXPECT_FALSE(Recorded("UpdateBuffer").empty());
}

TEST_F(MeshTest, MemorySizeCountsTheDeviceBuffersAndTheUnusedAssetScanKeepsMeshes)
{
    Mesh* mesh = NewQuad();
    const size_t bare = mesh->GetRuntimeMemorySize();
    EXPECT_GE(bare, sizeof(Mesh));
    mesh->CreateMesh();
    EXPECT_EQ(bare + 48u + 12u, mesh->GetRuntimeMemorySize());
    EXPECT_TRUE(mesh->ShouldIgnoreInUnusedAssetScan());
}

TEST_F(MeshTest, QuadsAndStripsUploadTriangleCopies)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[6] = {};
    mesh->SetVertices(positions, 6);
    const uint16_t quads[8] = {0, 1, 2, 3, 2, 3, 4, 5};
    mesh->SetIndices(quads, 8, 0, kPrimitiveQuads, kSetIndicesSource16Bit);
    mesh->CreateMesh();
    EXPECT_EQ(mesh->GetSubMesh(0).triangulatedFirstByte, 16u);
    EXPECT_EQ(mesh->GetSubMesh(0).triangulatedIndexCount, 12u);
    EXPECT_EQ(mesh->GetMeshBuffers().indexBuffer->GetBufferSize(), 40u);
    SubMeshDrawRange range = mesh->GetSubMeshDrawRange(0, false);
    EXPECT_EQ(range.topology, kPrimitiveTriangles);
    EXPECT_EQ(range.firstByte, 16u);
    EXPECT_EQ(range.indexCount, 12u);
}

// A strip's triangle copy turns every odd triangle round so all keep one winding, and skips
// the degenerate ones.
TEST_F(MeshTest, StripsUploadATriangleCopyWithOneWinding)
{
    const struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> copy;
    } cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 2, 3, 4}},
        {{0, 1}, {}},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = NewMesh();
        const Vector3f positions[5] = {};
        mesh->SetVertices(positions, 5);
        mesh->SetIndices(c.strip.data(), c.strip.size(), 0, kPrimitiveTriangleStrip, kSetIndicesSource16Bit);
        mesh->CreateMesh();
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        EXPECT_EQ(subMesh.triangulatedIndexCount, c.copy.size()) << c.strip.size();
        if (c.copy.empty())
            continue;
        EXPECT_EQ(subMesh.triangulatedFirstByte, c.strip.size() * 2);
        ASSERT_NE(mesh->GetMeshBuffers().indexBuffer, nullptr);
        EXPECT_EQ(mesh->GetMeshBuffers().indexBuffer->GetBufferSize(), (c.strip.size() + c.copy.size()) * 2);
    }
}

TEST_F(MeshTest, AbnormalBoundsClearTheMeshInsteadOfUploading)
{
    Mesh* mesh = NewQuad();
    mesh->SetBounds(AABB(Vector3f(2e19f, 0, 0), Vector3f(1, 1, 1)));
    mesh->CreateMesh();
    EXPECT_EQ(log.Count("abnormal mesh bounds"), 1);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetMeshBuffers().vertexBuffers[0], nullptr);
    EXPECT_EQ(mesh->GetBounds().GetCenter(), Vector3f(0, 0, 0));

    // A centre that is not a number is as abnormal as one whose square overflows; the
    // indices go with the vertices.
    Mesh* nan = NewQuad();
    nan->SetBounds(AABB(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0), Vector3f(1, 1, 1)));
    nan->CreateMesh();
    EXPECT_EQ(log.Count("abnormal mesh bounds"), 2);
    EXPECT_EQ(nan->GetVertexCount(), 0u);
    EXPECT_EQ(nan->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(nan->GetMeshBuffers().indexBuffer, nullptr);
    EXPECT_EQ(nan->GetBounds().GetCenter(), Vector3f(0, 0, 0));
}

// Skinning reads the vertices on the CPU: a mesh with bone weights keeps them when it stops
// being readable, one without loses the bytes and keeps the count.
TEST_F(MeshTest, AnUnreadableMeshKeepsItsVerticesOnlyWhenSkinned)
{
    Mesh* plain = NewQuad();
    plain->UploadMeshData(true);
    EXPECT_EQ(plain->GetVertexCount(), 4u);
    EXPECT_EQ(plain->GetVertexData().GetDataPtr(), nullptr);

    Mesh* skinned = NewQuad();
    BoneWeights4 weights[4] = {};
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    ASSERT_TRUE(skinned->SetBoneWeights(weights, 4));
    skinned->UploadMeshData(true);
    EXPECT_FALSE(skinned->IsReadable());
    EXPECT_NE(skinned->GetVertexData().GetDataPtr(), nullptr);
}

// A skinned mesh whose vertices come in another layout (a stored file may keep every channel
// in one stream) is laid out into the skinning streams at its upload, its values kept.
TEST_F(MeshTest, AnUploadLaysASkinnedMeshOutInTheSkinningStreams)
{
    Mesh* mesh = NewQuad();
    BoneWeights4 weights[4] = {};
    for (int v = 0; v < 4; ++v)
        weights[v].weight[0] = 1.0f, weights[v].boneIndex[0] = v;
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
    VertexData& vertices = mesh->GetWritableSharedData().vertexData;
    ChannelStreamOrder oneStream{};
    for (int c = 0; c < kShaderChannelCount; ++c)
        oneStream.entries[c] = uint8_t(c);
    vertices.Resize(4, 0, 0, oneStream, vertices.GetChannelFormats());
    ASSERT_EQ(vertices.GetChannel(kShaderChannelBlendWeights).stream, 0);

    mesh->UploadMeshData(false);
    const VertexData& laid = mesh->GetVertexData();
    EXPECT_EQ(laid.GetChannel(kShaderChannelVertex).stream, 0);
    EXPECT_EQ(laid.GetChannel(kShaderChannelBlendWeights).stream, 1);
    EXPECT_EQ(laid.GetChannel(kShaderChannelBlendIndices).stream, 1);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 3);
    Vector3f positions[4];
    mesh->GetVertices(positions);
    EXPECT_EQ(positions[2], Vector3f(1, 1, 0));
}

// Drawing with an additional-streams mesh lists both meshes' vertex buffers, the mesh's own first.
TEST_F(MeshTest, AnAdditionalMeshAppendsItsVertexStreams)
{
    Mesh* meshes[2] = {NewQuad(), NewQuad()};
    BoneWeights4 weights[4] = {};
    for (BoneWeights4& w : weights)
        w.weight[0] = 1.0f;
    for (Mesh* mesh : meshes)
    {
        ASSERT_TRUE(mesh->SetBoneWeights(weights, 4));
        mesh->CreateMesh();
        ASSERT_NE(mesh->GetMeshBuffers().vertexBuffers[1], nullptr) << "positions and bones in two streams";
        ASSERT_EQ(mesh->GetMeshBuffers().vertexBuffers[2], nullptr);
    }
    MeshDrawBuffers out;
    ASSERT_TRUE(meshes[0]->GetVertexStreamLayout(out, meshes[1]));
    ASSERT_EQ(out.vertexBufferCount, 4);
    EXPECT_EQ(out.vertexBuffers[0], meshes[0]->GetMeshBuffers().vertexBuffers[0]);
    EXPECT_EQ(out.vertexBuffers[1], meshes[0]->GetMeshBuffers().vertexBuffers[1]);
    EXPECT_EQ(out.vertexBuffers[2], meshes[1]->GetMeshBuffers().vertexBuffers[0]);
    EXPECT_EQ(out.vertexBuffers[3], meshes[1]->GetMeshBuffers().vertexBuffers[1]);
    EXPECT_EQ(out.indexBuffer, meshes[0]->GetMeshBuffers().indexBuffer);
}

namespace
{
    // A mesh with every kind of data the stored form carries.
    void FillRichMesh(Mesh& mesh)
    {
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}};
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
        const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128),
                                       ColorRGBA32(0, 0, 255, 0), ColorRGBA32(10, 20, 30, 40)};
        const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetName("rich");
        mesh.SetVertices(positions, 4);
        mesh.SetNormals(normals, 4);
        mesh.SetColors32(colors, 4);
        mesh.SetUVs(0, uvs, 2, 4);
        mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
        BoneWeights4 weights[4] = {};
        for (int v = 0; v < 4; ++v)
        {
            weights[v].weight[0] = 1.0f;
            weights[v].boneIndex[0] = v % 2;
        }
        mesh.SetBoneWeights(weights, 4);
        Matrix4x4f poses[2];
        poses[0].SetIdentity();
        poses[1].SetIdentity();
        mesh.SetBindPoses(poses, 2);
    }
} // namespace

TEST_F(MeshTest, AMeshNoLongerReadableStoresItsLayoutWithoutBytes)
{
    // Its vertex bytes went to the device; the stored form (a skinned copy, an instance) says so.
    Mesh* source = NewQuad();
    source->UploadMeshData(true);
    ASSERT_EQ(source->GetVertexData().GetDataPtr(), nullptr);
    ASSERT_GT(source->GetVertexData().GetDataSize(), 0u);
    std::vector<uint8_t> bytes;
    WriteObjectToVector(*source, bytes);
    Mesh* copy = NewMesh();
    ReadObjectFromVector(*copy, bytes);
    EXPECT_EQ(copy->GetVertexData().GetDataSize(), 0u);
    EXPECT_EQ(copy->GetVertexData().GetDataPtr(), nullptr);
}

TEST_F(MeshTest, VariableWeightsThatDoNotFitTheVerticesGiveNoBoneBoundsWhenWritten)
{
    // As a streamed mesh holds them before its vertex data (and their check) arrives.
    Mesh* source = NewMesh();
    FillRichMesh(*source);
    std::vector<uint32_t> words = {5, 6, 7, 8, 9, 1u << 16, 1u << 16, 1u << 16, 1u << 16};
    source->SetVariableBoneCountWeights(words.data(), words.size());
    ASSERT_EQ(source->GetBonesPerVertex(), 255);
    // Two words: offsets of the first vertex into words the table does not hold.
    dynamic_array<uint32_t>& stored = source->GetWritableSharedData().variableBoneCountWeights;
    stored.clear_dealloc();
    stored.push_back(5);
    stored.push_back(6);
    std::vector<uint8_t> bytes;
    WriteObjectToVector(*source, bytes);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(source->GetBonesAABB().empty());
}

TEST_F(MeshTest, StoredFormRoundTripsUncompressedAndCompressed)
{
    for (uint8_t compression : {uint8_t(0), uint8_t(1), uint8_t(3)})
    {
        Mesh* source = NewMesh();
        FillRichMesh(*source);
        source->SetMeshCompression(compression);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        Mesh* copy = NewMesh();
        ReadObjectFromVector(*copy, bytes);
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_EQ(copy->GetVertexCount(), 4u) << int(compression);
        EXPECT_EQ(Indices(*copy, 0), Indices(*source, 0));
        EXPECT_EQ(copy->GetBindPoses().size(), 2u);
        Vector3f a[4], b[4];
        source->GetVertices(a);
        copy->GetVertices(b);
        ColorRGBA32 ca[4], cb[4];
        source->GetColors32(ca);
        copy->GetColors32(cb);
        Vector3f na[4], nb[4];
        source->GetNormals(na);
        copy->GetNormals(nb);
        float tolerance = compression == 0 ? 0.0f : 0.02f;
        for (int v = 0; v < 4; ++v)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(a[v][k], b[v][k], tolerance) << int(compression);
                EXPECT_NEAR(na[v][k], nb[v][k], compression == 0 ? 0.0f : 0.1f) << int(compression);
            }
            EXPECT_NEAR(ca[v].r, cb[v].r, compression == 0 ? 0 : 20);
            EXPECT_NEAR(ca[v].a, cb[v].a, compression == 0 ? 0 : 20);
        }
        const auto* weights = static_cast<const BoneWeights4*>(copy->GetWritableSharedData().GetBoneWeights(4));
        ASSERT_NE(weights, nullptr);
        EXPECT_EQ(weights[1].boneIndex[0], 1);
        EXPECT_FLOAT_EQ(weights[1].weight[0], 1.0f);
        EXPECT_EQ(copy->GetMeshCompression(), compression);
    }
}

// Bone weights pack in steps of 1/31 and always add up to 31: a single weight is 31, the
// last written weight takes what rounding lost, and a fourth bone's weight is implied.
TEST_F(MeshTest, CompressedBoneWeightsAddUpToOneAndImplyTheFourth)
{
    Mesh* source = NewMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    source->SetVertices(positions, 3);
    BoneWeights4 weights[3] = {};
    weights[0].weight[0] = 1.0f;
    weights[0].boneIndex[0] = 2;
    weights[1].weight[0] = weights[1].weight[1] = 0.5f;
    weights[1].boneIndex[0] = 1;
    weights[1].boneIndex[1] = 3;
    for (int k = 0; k < 4; ++k)
    {
        weights[2].weight[k] = 0.25f;
        weights[2].boneIndex[k] = 4 + k;
    }
    source->SetBoneWeights(weights, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    source->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
    CompressedMesh packed;
    packed.Compress(*source, GetMeshCompressionBits(1));
    std::vector<uint32_t> stored(packed.m_Weights.m_NumItems), bones(packed.m_BoneIndices.m_NumItems);
    packed.m_Weights.DecodeInts(stored.data());
    packed.m_BoneIndices.DecodeInts(bones.data());
    EXPECT_EQ(stored, (std::vector<uint32_t>{31, 15, 16, 7, 7, 7}));
    EXPECT_EQ(bones, (std::vector<uint32_t>{2, 1, 3, 4, 5, 6, 7}));

    // The stored form of a compressed mesh decompresses what Compress packed.
    source->SetMeshCompression(1);
    std::vector<uint8_t> bytes;
    WriteObjectToVector(*source, bytes);
    Mesh* copy = NewMesh();
    ReadObjectFromVector(*copy, bytes);
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(copy->GetVertexCount(), 3u);
    const auto* read = static_cast<const BoneWeights4*>(copy->GetWritableSharedData().GetBoneWeights(4));
    ASSERT_NE(read, nullptr);
    EXPECT_FLOAT_EQ(read[0].weight[0], 1.0f);
    EXPECT_EQ(read[0].weight[1], 0.0f);
    EXPECT_EQ(read[0].boneIndex[0], 2);
    EXPECT_FLOAT_EQ(read[1].weight[0], 15.0f / 31.0f);
    EXPECT_FLOAT_EQ(read[1].weight[1], 16.0f / 31.0f);
    EXPECT_EQ(read[1].boneIndex[1], 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(read[2].weight[k], 7.0f / 31.0f) << k;
    EXPECT_FLOAT_EQ(read[2].weight[3], 10.0f / 31.0f);
    EXPECT_EQ(read[2].boneIndex[3], 7);
}

// A vector of 0-bit items needs no data bytes, so only the mesh bounds its count: a 456-byte
// stored mesh once asked for 268,435,455 indices (2 GB, 13 s). Counts beyond what the
// sub-meshes reach are refused before anything is allocated.
TEST_F(MeshTest, CompressedCountsBeyondWhatTheSubMeshesReachAreRefused)
{
    struct Case
    {
        const char* what;
        void (*damage)(CompressedMesh&);
        bool refused;
    } const cases[] = {
        {"as compressed", [](CompressedMesh&) {}, false},
        {"0-bit indices, 268435455 of them",
         [](CompressedMesh& m)
         {
             m.m_Triangles.m_BitSize = 0;
             m.m_Triangles.m_NumItems = 268435455;
             m.m_Triangles.m_Data.clear();
         },
         true},
        {"one index more than the sub-meshes use", [](CompressedMesh& m) { m.m_Triangles.m_NumItems = 7; }, true},
        {"0-bit positions for 1000 vertices",
         [](CompressedMesh& m)
         {
             for (PackedBitVector* v : {&m.m_Normals, &m.m_NormalSigns, &m.m_Tangents, &m.m_TangentSigns,
                                        &m.m_FloatColors, &m.m_UV, &m.m_Weights, &m.m_BoneIndices})
                 v->Clear();
             m.m_UVInfo = 0;
             m.m_Vertices.m_BitSize = 0;
             m.m_Vertices.m_NumItems = 3000;
             m.m_Vertices.m_Data.clear();
         },
         true},
        {"0-bit coordinates, 33 per vertex",
         [](CompressedMesh& m)
         {
             m.m_UV.m_BitSize = 0;
             m.m_UV.m_NumItems = 33 * 4;
         },
         true},
        {"0-bit weights, 5 per vertex",
         [](CompressedMesh& m)
         {
             m.m_Weights.m_BitSize = 0;
             m.m_Weights.m_NumItems = 5 * 4;
         },
         true},
        {"0-bit bone indices, 5 per vertex",
         [](CompressedMesh& m)
         {
             m.m_BoneIndices.m_BitSize = 0;
             m.m_BoneIndices.m_NumItems = 5 * 4;
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* source = NewMesh();
        FillRichMesh(*source);
        CompressedMesh packed;
        packed.Compress(*source, GetMeshCompressionBits(1));
        c.damage(packed);
        // The sub-meshes are read before the compressed data, as in the stored form.
        Mesh* target = NewMesh();
        FillRichMesh(*target);
        const Vector3f far[4] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
        target->SetVertices(far, 4);
        log.Clear();
        packed.Decompress(*target);
        EXPECT_EQ(log.Count("Corrupt compressed mesh"), c.refused ? 1 : 0);
        ASSERT_EQ(target->GetVertexCount(), 4u);
        Vector3f read[4];
        target->GetVertices(read);
        EXPECT_EQ(read[0].x == 9.0f, c.refused);
    }
}

TEST_F(MeshTest, CompressedCountsNoDataHoldsAreBelievedUpToTheRepeatedLimit)
{
    // Vertices at one point (0-bit positions) and indices that are all 0 (0-bit indices)
    // take no stored bytes however many there are, nor do sub-meshes that claim them: past
    // 65,536 a mesh holds them only when some vector has data for every vertex.
    struct Case
    {
        const char* what;
        uint32_t vertices;
        bool ownCoordinates;  // every vertex has texture coordinates of its own
        uint32_t zeroIndices; // 0: the mesh's own indices, one point per vertex
        bool refused;
    } const cases[] = {
        {"100,000 vertices at one point with coordinates of their own", 100000, true, 0, false},
        {"65,536 vertices alike in everything", 65536, false, 0, false},
        {"65,537 vertices alike in everything", 65537, false, 0, true},
        {"65,536 indices that are all 0", 3, true, 65536, false},
        {"65,537 indices that are all 0", 3, true, 65537, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto fill = [&c](Mesh& mesh)
        {
            mesh.SetIndexFormat(kIndexFormatUInt32);
            const std::vector<Vector3f> positions(c.vertices, Vector3f(0, 0, 0));
            mesh.SetVertices(positions.data(), c.vertices);
            if (c.ownCoordinates)
            {
                std::vector<float> uvs(size_t(c.vertices) * 2, 0.5f);
                for (uint32_t v = 0; v < c.vertices; ++v)
                    uvs[size_t(v) * 2] = float(v) / float(c.vertices);
                mesh.SetUVs(0, uvs.data(), 2, c.vertices);
            }
            std::vector<uint32_t> indices(c.vertices);
            for (uint32_t v = 0; v < c.vertices; ++v)
                indices[v] = v;
            mesh.SetIndices(indices.data(), c.vertices, 0, kPrimitivePoints, 0);
        };
        Mesh* source = NewMesh();
        fill(*source);
        CompressedMesh packed;
        packed.Compress(*source, GetMeshCompressionBits(1));
        ASSERT_EQ(packed.m_Vertices.m_BitSize, 0) << "positions that all coincide pack in no bits";
        Mesh* target = NewMesh();
        fill(*target);
        if (c.zeroIndices != 0)
        {
            packed.m_Triangles.m_BitSize = 0;
            packed.m_Triangles.m_NumItems = c.zeroIndices;
            packed.m_Triangles.m_Data.clear();
            target->GetWritableSharedData().subMeshes[0].indexCount = c.zeroIndices;
        }
        log.Clear();
        packed.Decompress(*target);
        EXPECT_EQ(log.Count("Corrupt compressed mesh"), c.refused ? 1 : 0);
        EXPECT_EQ(target->GetVertexCount(), c.vertices);
        const uint64_t indexBytes = uint64_t(c.zeroIndices != 0 ? c.zeroIndices : c.vertices) * 4;
        EXPECT_EQ(target->GetSharedData().indexBuffer.size(), c.refused ? uint64_t(c.vertices) * 4 : indexBytes);
    }
}

TEST_F(MeshTest, DamagedStoredMeshesLoadEmptyWithOneError)
{
    struct Case
    {
        const char* what;
        void (*damage)(SharedMeshData&);
        const char* message;
        bool verticesKept;
        const char* streamPath = nullptr; // the file the stored record names for the vertex data
    } const cases[] = {
        {"data shorter than the layout", [](SharedMeshData& d) { d.vertexData.AllocateStoredData(10); },
         "does not match its channel layout", false},
        {"vertices in a file beside it whose record fits neither the layout nor a file",
         [](SharedMeshData& d) { d.vertexData.AllocateStoredData(0); }, "has stream data (offset 0, size 0 in ", false,
         "mesh.res"},
        {"vertices in a file out of the data folder", [](SharedMeshData& d) { d.vertexData.AllocateStoredData(0); },
         "in ../../../../etc/passwd) with a path outside the data folder", false, "../../../../etc/passwd"},
        {"channel past its stream's stride",
         [](SharedMeshData& d) { d.vertexData.GetChannelsMutable()[kShaderChannelNormal].offset = 250; },
         "does not match its channel layout", false},
        {"bad format", [](SharedMeshData& d) { d.vertexData.GetChannelsMutable()[kShaderChannelColor].format = 40; },
         "does not match its channel layout", false},
        {"index past the vertices",
         [](SharedMeshData& d)
         {
             uint16_t nine = 9;
             std::memcpy(d.indexBuffer.data(), &nine, 2);
         },
         "indices outside its vertices", true},
        {"sub-mesh past the buffer", [](SharedMeshData& d) { d.subMeshes[0].indexCount = 100; },
         "indices outside its vertices", true},
        {"index format", [](SharedMeshData& d) { d.indexFormat = 7; }, "indices outside its vertices", true},
        {"variable weights", [](SharedMeshData& d) { d.variableBoneCountWeights.assign(3, 1u); },
         "bone weights whose offsets do not fit", true},
    };
    for (const Case& c : cases)
    {
        Mesh* source = NewMesh();
        FillRichMesh(*source);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        if (c.streamPath != nullptr)
        {
            // The record of the data's file is stored last: its path, empty, is a length of 0.
            ASSERT_GE(bytes.size(), 4u);
            ASSERT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), std::vector<uint8_t>(4, 0));
            const uint32_t length = uint32_t(std::strlen(c.streamPath));
            std::memcpy(bytes.data() + bytes.size() - 4, &length, 4);
            bytes.insert(bytes.end(), c.streamPath, c.streamPath + length);
        }
        Mesh* copy = NewMesh();
        ReadObjectFromVector(*copy, bytes);
        // As a damaged file would have read: nothing has looked at the data yet.
        c.damage(copy->GetWritableSharedData());
        log.Clear();
        copy->AwakeFromLoadThreaded();
        copy->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(log.Count(c.message), 1) << c.what;
        EXPECT_EQ(log.Messages().size(), 1u) << c.what;
        EXPECT_EQ(copy->GetVertexCount() != 0, c.verticesKept) << c.what;
        EXPECT_TRUE(copy->AreIndicesInRange(copy->GetVertexCount())) << c.what;
    }
}

TEST(VariableBoneCountWeights, OffsetsBoneListsAndResizing)
{
    // Two vertices: {(3, 40000), (1, 25535)} and {(2, 65535)}.
    dynamic_array<uint32_t> words(kMemTempAlloc);
    for (uint32_t w : {3u, 5u, 6u, (40000u << 16) | 3u, (25535u << 16) | 1u, (65535u << 16) | 2u})
        words.push_back(w);
    EXPECT_TRUE(VariableBoneCountWeights::IsValid(words.data(), words.size(), 2));
    EXPECT_FALSE(VariableBoneCountWeights::IsValid(words.data(), words.size(), 3));
    EXPECT_EQ(VariableBoneCountWeights::GetMaxBoneIndex(words.data(), words.size(), 2), 3u);
    dynamic_array<dynamic_array<uint32_t>> lists(kMemTempAlloc);
    VariableBoneCountWeights::BuildBoneToVertexLists(words.data(), lists, 2);
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_EQ(lists[3][0], 0u);
    EXPECT_EQ(lists[2][0], 1u);

    BoneWeights2 two[2];
    VariableBoneCountWeights::ToBoneWeights2(words.data(), two, 2);
    EXPECT_NEAR(two[0].weight[0], 40000.0f / 65535.0f, 1e-6f);
    EXPECT_EQ(two[1].boneIndex[0], 2);

    dynamic_array<uint32_t> grown = words;
    VariableBoneCountWeights::ResizeVertexCount(grown, 2, 3);
    std::vector<uint32_t> expectGrown = {4, 6, 7, 8, words[3], words[4], words[5], 0xFFFF0000u};
    EXPECT_EQ(std::vector<uint32_t>(grown.begin(), grown.end()), expectGrown);
    dynamic_array<uint32_t> shrunk = words;
    VariableBoneCountWeights::ResizeVertexCount(shrunk, 2, 1);
    std::vector<uint32_t> expectShrunk = {2, 4, words[3], words[4]};
    EXPECT_EQ(std::vector<uint32_t>(shrunk.begin(), shrunk.end()), expectShrunk);

    // All-zero weights give zero weights, not a division by zero.
    const uint32_t zero[3] = {2, 3, 5u};
    BoneWeights4 four[1];
    VariableBoneCountWeights::ToBoneWeights4(zero, four, 1);
    EXPECT_EQ(four[0].weight[0], 0.0f);
}

TEST(VariableBoneCountWeights, BoneListsCountEveryInfluenceAndDropListsPastTheLargestBone)
{
    // Vertex 0 names bone 2 twice, once with a zero weight; vertex 1 names only bone 0.
    const uint32_t words[6] = {3, 5, 6, (100u << 16) | 2u, 2u, (65535u << 16) | 0u};
    dynamic_array<dynamic_array<uint32_t>> lists(kMemTempAlloc);
    lists.resize(7);
    lists[1].push_back(42);
    lists[6].push_back(9);
    VariableBoneCountWeights::BuildBoneToVertexLists(words, lists, 2);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(lists[0].begin(), lists[0].end()), std::vector<uint32_t>{1});
    EXPECT_TRUE(lists[1].empty()) << "a list from before is cleared";
    EXPECT_EQ(std::vector<uint32_t>(lists[2].begin(), lists[2].end()), (std::vector<uint32_t>{0, 0}));

    // Only bone 0, or no influences at all, both give 0.
    const uint32_t boneZero[3] = {2, 3, 65535u << 16};
    EXPECT_EQ(VariableBoneCountWeights::GetMaxBoneIndex(boneZero, 3, 1), 0u);
    const uint32_t none[3] = {3, 3, 3};
    EXPECT_EQ(VariableBoneCountWeights::GetMaxBoneIndex(none, 3, 2), 0u);
}

TEST_F(MeshTest, ResizingTheVerticesKeepsTheVariableWeightsInStep)
{
    Mesh* mesh = NewQuad();
    mesh->ResizeVertices(2, kShaderChannelVertexMask);
    const uint32_t words[6] = {3, 5, 6, (40000u << 16) | 3u, (25535u << 16) | 1u, (65535u << 16) | 2u};
    mesh->SetVariableBoneCountWeights(words, 6);
    ASSERT_EQ(mesh->GetSharedData().variableBoneCountWeights.size(), 6u);
    auto stored = [&]
    {
        const dynamic_array<uint32_t>& w = mesh->GetSharedData().variableBoneCountWeights;
        return std::vector<uint32_t>(w.begin(), w.end());
    };
    mesh->ResizeVertices(2, kShaderChannelVertexMask | kShaderChannelNormalMask);
    EXPECT_EQ(stored(), std::vector<uint32_t>(words, words + 6)) << "the same count changes nothing";
    mesh->ResizeVertices(3, kShaderChannelVertexMask);
    EXPECT_EQ(stored(), (std::vector<uint32_t>{4, 6, 7, 8, words[3], words[4], words[5], 0xFFFF0000u}));
    mesh->ResizeVertices(1, kShaderChannelVertexMask);
    EXPECT_EQ(stored(), (std::vector<uint32_t>{2, 4, words[3], words[4]}));
}

namespace
{
    int g_FilterChanges = 0;
    void CountFilterChange(void*, int32_t, MessageData&)
    {
        ++g_FilterChanges;
    }
} // namespace

TEST_F(MeshTest, MeshFilterInstantiatesOnceAndAnnouncesChanges)
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<MeshFilter>(), kMeshFilterChanged, &CountFilterChange);
    bool wasPlaying = IsPlaying();
    SetIsPlaying(true);
    GameObject* go = GameObjectUtility::CreateGameObject("Holder", "Transform", "MeshFilter", nullptr);
    ASSERT_NE(go, nullptr);
    auto* filter = go->QueryComponent<MeshFilter>();
    ASSERT_NE(filter, nullptr);

    Mesh* shared = NewQuad();
    shared->SetName("quad");
    g_FilterChanges = 0;
    filter->SetSharedMesh(shared->GetInstanceID());
    EXPECT_EQ(g_FilterChanges, 1);
    Mesh* own = filter->GetInstantiatedMesh();
    ASSERT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), "quad Instance");
    EXPECT_EQ(own->GetVertexCount(), 4u);
    EXPECT_EQ(filter->GetSharedMeshID(), own->GetInstanceID());
    EXPECT_EQ(filter->GetInstantiatedMesh(), own);

    filter->SetSharedMesh(0);
    Mesh* fresh = filter->GetInstantiatedMesh();
    EXPECT_STREQ(fresh->GetName(), "Holder");
    EXPECT_EQ(fresh->GetVertexCount(), 0u);
    EXPECT_EQ(log.Count("edit mode"), 0);

    GameObjectUtility::DestroyObjectHighLevel(go);
    Object::DestroyAndFree(own);
    Object::DestroyAndFree(fresh);
    SetIsPlaying(wasPlaying);
}

namespace
{
    struct CompressedMeshLogEntry
    {
        std::string message, file;
        int line, mode;
    };
    std::vector<CompressedMeshLogEntry> g_CompressedMeshLog;
} // namespace

// The compressed mesh's three errors come from its own source name and line: an index format
// it does not know when packing (349) or unpacking (499), and counts that do not fit (477).
TEST_F(MeshTest, CompressedMeshErrorsNameTheirOwnSourceAndLine)
{
    struct Case
    {
        const char* what;
        bool compress;
        bool damage;
        const char* message;
        int line;
    } cases[] = {
        {"packing an unknown index format", true, false, "Unknown mesh index format 7\n", 349},
        {"unpacking inconsistent counts", false, true, "Corrupt compressed mesh", 477},
        {"unpacking into an unknown index format", false, false, "Unknown mesh index format 7\n", 499},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* source = NewMesh();
        FillRichMesh(*source);
        CompressedMesh packed;
        if (!c.compress)
            packed.Compress(*source, GetMeshCompressionBits(1));
        if (c.damage)
            packed.m_Vertices.m_NumItems = 4;
        Mesh* target = NewMesh();
        FillRichMesh(*target);
        Mesh* odd = c.compress ? source : target;
        odd->MakeSharedDataUnique();
        odd->GetWritableSharedData().indexFormat = 7;
        g_CompressedMeshLog.clear();
        {
            ScopedLogCallback collect(
                [](const LogEntry& entry, LogType, bool) {
                    g_CompressedMeshLog.push_back({entry.message, entry.file, entry.line, entry.mode});
                });
            if (c.compress)
                packed.Compress(*source, GetMeshCompressionBits(1));
            else
                packed.Decompress(*target);
        }
        ASSERT_EQ(g_CompressedMeshLog.size(), 1u);
        EXPECT_EQ(g_CompressedMeshLog[0].message, c.message);
        EXPECT_EQ(g_CompressedMeshLog[0].file, "Runtime/Graphics/Mesh/CompressedMesh");
        EXPECT_EQ(g_CompressedMeshLog[0].line, c.line);
        EXPECT_NE(g_CompressedMeshLog[0].mode & kLogMessageFlagError, 0);
        odd->GetWritableSharedData().indexFormat = kIndexFormatUInt16;
    }
}

// A destroyed mesh tells its listeners while its collision meshes are still there (a collider
// lets its shape go first), and lets the collision meshes go after them.
TEST_F(MeshTest, ListenersHearOfTheDestructionBeforeTheCollisionMeshesGo)
{
    struct Listener : MeshUserListener
    {
        int destroyed = 0;
        bool collisionMeshHeld = false;
        void OnMeshDestroyed(Mesh& mesh) override
        {
            ++destroyed;
            collisionMeshHeld = mesh.GetCollisionMeshData().HasTriangleMesh();
        }
        void OnMeshBoundsChanged(Mesh&) override {}
    } listener;
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->GetCollisionMeshData().SetStoredMesh(
        false,
        std::make_shared<const p3::Mesh>(p3::MeshKind::Triangles, std::vector<p3::Vec3>(), std::vector<uint32_t>()));
    ASSERT_TRUE(mesh->GetCollisionMeshData().HasTriangleMesh());
    mesh->AddListener(&listener);
    Object::DestroyAndFree(mesh);
    EXPECT_EQ(listener.destroyed, 1);
    EXPECT_TRUE(listener.collisionMeshHeld);
}
