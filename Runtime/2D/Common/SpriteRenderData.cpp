/*
 * Builds, loads and uploads the mesh a sprite is drawn with. The mesh is reference counted and
 * copied on write: code that changes it unshares it first, so other holders keep the geometry they
 * acquired. Changes set uvsDirty and buffersDirty; GenerateUVs clears the first and sets the
 * second, and UpdateBuffersIfDirty then uploads, so UVs have to be generated before the upload.
 * Transfer reads and writes the stored forms but does not check indices against vertices.
 * ValidateLoadedGeometry does that and empties a mesh that fails.
 */
#include "Runtime/2D/Common/SpriteRenderData.h"

#include "Runtime/2D/Common/SpriteDataAccess.h"
#include "Runtime/2D/Sprite/SpriteMeshGeneration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <cstring>
#include <vector>

namespace
{
    // The channels that generated sprite geometry needs. GenerateQuadMesh and TransferOldGeometry
    // remove the others, so no skinning or colour data of an earlier mesh stays behind.
    constexpr uint32_t kSpriteMeshChannels = kShaderChannelVertexMask | kShaderChannelTexCoord0Mask;

    ChannelStreamOrder TwoStreamOrder()
    {
        return SpriteDataAccess::TwoStreamOrder();
    }

    struct StoredAABB
    {
        // A reference, so that reading fills the live box directly.
        AABB& box;
        static const char* GetTypeString() { return "AABB"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MathTransfer::Vector3 centre{box.m_Center}, extent{box.m_Extent};
            transfer.Transfer(centre, "m_Center");
            transfer.Transfer(extent, "m_Extent");
        }
    };

    struct StoredSubMesh
    {
        SubMesh s;
        static const char* GetTypeString() { return "SubMesh"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version must match the fields below: version 2 stores a topology where version 1
            // had a strip flag.
            transfer.SetVersion(2);
            transfer.Transfer(s.firstByte, "firstByte");
            transfer.Transfer(s.indexCount, "indexCount");
            if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
            {
                // Before topologies there was only the strip flag.
                uint32_t strip = 0;
                transfer.Transfer(strip, "isTriStrip");
                s.topology = strip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            }
            else
                transfer.Transfer(s.topology, "topology");
            transfer.Transfer(s.baseVertex, "baseVertex");
            transfer.Transfer(s.firstVertex, "firstVertex");
            transfer.Transfer(s.vertexCount, "vertexCount");
            StoredAABB box{s.localAABB};
            transfer.Transfer(box, "localAABB");
        }
    };

    struct StoredMatrix
    {
        float e[16] = {};
        static const char* GetTypeString() { return "Matrix4x4f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
            // The names go row by row while the memory is column by column: "e01", row 0 and
            // column 1, is element 0 + 1 * 4 = 4.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    transfer.Transfer(e[r + c * 4], kNames[r * 4 + c]);
        }
    };

    // The geometry of the first stored form: positions with texture coordinates.
    struct StoredSpriteVertex
    {
        Vector3f pos;
        Vector2f uv;
        static const char* GetTypeString() { return "SpriteVertex"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            MathTransfer::Vector3 position{pos};
            transfer.Transfer(position, "pos");
            // Just the first version stores texture coordinates per vertex. For later ones they
            // come from the positions, as Transfer marks the UVs dirty after a read.
            if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1))
            {
                MathTransfer::Vector2 texcoord{uv};
                transfer.Transfer(texcoord, "uv");
            }
        }
    };

    // Copies between a live array and its stored records around one transfer; a type-tree
    // reader that does not find the field leaves the live array alone.
    template <class Stored, class Live, class TransferFunction, class ToStored, class FromStored>
    void TransferArray(TransferFunction& transfer, Live& live, const char* name, ToStored toStored,
                       FromStored fromStored)
    {
        // Stays empty when reading. Any other transfer starts from a converted copy of the live
        // items, so the live array is not changed by writing.
        std::vector<Stored> stored;
        if (!transfer.IsReading())
            for (const auto& item : live)
                stored.push_back(toStored(item));
        transfer.Transfer(stored, name, kAlignBytesFlag);
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        {
            live.clear();
            for (const Stored& item : stored)
                live.push_back(fromStored(item));
        }
    }

    // Returns a channel's first element and sets its stride. Both belong to the current layout, so
    // they have to be fetched after Resize, not before.
    uint8_t* ChannelStart(VertexData& vertices, int channel, uint32_t& stride)
    {
        stride = vertices.GetChannelStride(channel);
        return vertices.GetChannelDataPtr(channel);
    }
} // namespace

SpriteRenderData::SpriteRenderData() : secondaryTextures(kMemSprites), m_Mesh(SharedMeshData::Create(kMemSprites))
{
    m_Buffers.Init();
}

SpriteRenderData::~SpriteRenderData()
{
    ReleaseMesh();
}

// Drops the GPU buffers and this object's one reference; other holders keep the mesh alive. It can
// be called twice, and UnshareMesh creates a new empty mesh afterwards when one is needed.
void SpriteRenderData::ReleaseMesh()
{
    m_Buffers.Release();
    if (m_Mesh != nullptr)
    {
        m_Mesh->Release();
        m_Mesh = nullptr;
    }
}

// Frees the GPU buffers at once. Setting both flags makes the next preparation regenerate the UVs
// and upload again.
void SpriteRenderData::InvalidateBuffers()
{
    m_Buffers.Release();
    uvsDirty = true;
    buffersDirty = true;
}

// Makes m_Mesh non-null and held by this object alone, which has to be so before any write. With a
// count of 1 the mesh is kept as it is. With a count of 2 it is cloned and this object's reference
// dropped, so the other holder is left with the original at 1.
void SpriteRenderData::UnshareMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = SharedMeshData::Create(kMemSprites);
        return;
    }
    if (m_Mesh->GetRefCount() == 1)
        return;
    SharedMeshData* copy = SharedMeshData::Clone(kMemSprites, *m_Mesh);
    m_Mesh->Release();
    m_Mesh = copy;
}

// Adds a reference that the caller must release; null when there is no mesh.
SharedMeshData* SpriteRenderData::AcquireMesh() const
{
    if (m_Mesh != nullptr)
        m_Mesh->Retain();
    return m_Mesh;
}

// The caller's reference raises the count to 2. It must be released before the next UnshareMesh,
// which would otherwise clone the mesh and leave the caller writing to the old one.
SharedMeshData* SpriteRenderData::AcquireUnsharedMesh()
{
    UnshareMesh();
    return AcquireMesh();
}

Texture2D* SpriteRenderData::GetTexture() const
{
    return texture.Dereference();
}

// Traces an outline of the texture into this object's mesh and returns the bounds, which start as
// the whole rectangle at origin 0. If no indices come out, the mesh becomes a plain quad.
Rectf SpriteRenderData::GenerateTightMesh(Texture2D* texture, const Rectf& rect, const Vector2f& pivotOffset,
                                          uint32_t extrude, float pixelsPerUnit)
{
    UnshareMesh();
    SpriteOutlineRequest request;
    request.rect = rect;
    request.pivotOffset = pivotOffset;
    request.alphaThreshold = 0;
    request.includeHoles = false;
    request.extrude = extrude;
    request.pixelsPerUnit = pixelsPerUnit;
    request.tolerance = -1.0f;
    Rectf bounds(0.0f, 0.0f, rect.width, rect.height);
    Vector4f mapping = uvTransform;
    GenerateSpriteOutline(texture, request, nullptr, this, &bounds, &mapping);
    // Stored before the fallback below, because GenerateQuadMesh sets a uvTransform of its own,
    // which has to win.
    uvTransform = mapping;
    // Pixels that give no triangles would leave nothing to draw.
    if (m_Mesh == nullptr || m_Mesh->subMeshes.empty() || m_Mesh->subMeshes[0].indexCount == 0)
        GenerateQuadMesh(rect, pivotOffset, pixelsPerUnit);
    uvsDirty = true;
    buffersDirty = true;
    return bounds;
}

// Builds a rectangle of four vertices centred on the sprite's middle, shifted by the pivot offset.
// pixelsPerUnit divides the positions, so it must not be 0.
void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& pivotOffset, float pixelsPerUnit)
{
    // Maps a position back to texture pixels. With rect x 10, width 64, no pivot offset and 100
    // pixels per unit, the origin is 10 + 32 = 42; the left corner at -0.32 gives -0.32 * 100 + 42
    // = 10, the left edge. A pivot offset is subtracted in the positions and added here, so it
    // cancels out.
    uvTransform = Vector4f(pixelsPerUnit, rect.x + rect.width * 0.5f + pivotOffset.x, pixelsPerUnit,
                           rect.y + rect.height * 0.5f + pivotOffset.y);
    SharedMeshData* mesh = AcquireUnsharedMesh();
    VertexData& vertices = mesh->vertexData;
    vertices.Resize(4, kSpriteMeshChannels, kShaderChannelsAll & ~kSpriteMeshChannels, TwoStreamOrder(),
                    kDefaultChannelFormats);
    mesh->indexFormat = kIndexFormatUInt16;
    mesh->indexBuffer.resize_initialized(6 * sizeof(uint16_t), 0);

    const float hw = rect.width * 0.5f, hh = rect.height * 0.5f;
    // Corners in the order top left, top right, bottom left, bottom right, with y pointing up. The
    // indices below build on this order: both triangles run clockwise and share the edge from 1 to
    // 2.
    const float x[4] = {-hw, hw, -hw, hw};
    const float y[4] = {hh, hh, -hh, -hh};
    uint32_t positionStride = 0, uvStride = 0;
    uint8_t* positions = ChannelStart(vertices, kShaderChannelVertex, positionStride);
    uint8_t* uvs = ChannelStart(vertices, kShaderChannelTexCoord0, uvStride);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f p((x[i] - pivotOffset.x) / pixelsPerUnit, (y[i] - pivotOffset.y) / pixelsPerUnit, 0.0f);
        std::memcpy(positions + i * positionStride, &p, sizeof(p));
        // The UVs are placeholders: uvsDirty, set below, makes GenerateUVs compute them once there
        // is a texture.
        const Vector2f zero(0.0f, 0.0f);
        std::memcpy(uvs + i * uvStride, &zero, sizeof(zero));
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(mesh->indexBuffer.data(), indices, sizeof(indices));

    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.vertexCount = 4;
    mesh->subMeshes.clear();
    mesh->subMeshes.push_back(subMesh);
    // Gives back the reference from AcquireUnsharedMesh; m_Mesh still holds its own.
    mesh->Release();
    uvsDirty = true;
    buffersDirty = true;
}

// Replaces the geometry with one triangle list. `positions` must hold vertexCount elements and
// `indices` indexCount. Indices are 16 bits wide, so they reach no further than vertex 65535, and
// they are not checked against vertexCount here. Channels beyond position and UV are kept.
void SpriteRenderData::SetTriangleMesh(const Vector3f* positions, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount)
{
    SharedMeshData* mesh = AcquireUnsharedMesh();
    SubMesh subMesh;
    subMesh.topology = kPrimitiveTriangles;
    // Without indices the buffers stay as they are, but the one submesh has a count of 0. That is
    // the state in which GenerateTightMesh falls back to a quad.
    if (indexCount > 0)
    {
        VertexData& vertices = mesh->vertexData;
        vertices.Resize(vertexCount, kSpriteMeshChannels, 0, TwoStreamOrder(), kDefaultChannelFormats);
        uint32_t positionStride = 0, uvStride = 0;
        uint8_t* out = ChannelStart(vertices, kShaderChannelVertex, positionStride);
        uint8_t* uvs = ChannelStart(vertices, kShaderChannelTexCoord0, uvStride);
        const Vector2f zero(0.0f, 0.0f);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            std::memcpy(out + size_t(i) * positionStride, &positions[i], sizeof(Vector3f));
            std::memcpy(uvs + size_t(i) * uvStride, &zero, sizeof(zero));
        }
        mesh->indexFormat = kIndexFormatUInt16;
        mesh->indexBuffer.resize_initialized(size_t(indexCount) * sizeof(uint16_t), 0);
        std::memcpy(mesh->indexBuffer.data(), indices, size_t(indexCount) * sizeof(uint16_t));
        subMesh.indexCount = indexCount;
        subMesh.vertexCount = vertexCount;
    }
    mesh->subMeshes.clear();
    mesh->subMeshes.push_back(subMesh);
    mesh->Release();
    uvsDirty = true;
    buffersDirty = true;
}

// Recomputes the first texture coordinates from the positions. It runs when the UVs are dirty or
// `force` is set, and writes to an unshared mesh, so arrays being copied from the old one are not
// disturbed.
void SpriteRenderData::GenerateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect)
{
    if (!uvsDirty && !force)
        return;
    Texture2D* source = GetTexture();
    // uvsDirty stays set, so a later call tries again once the texture can be resolved.
    if (source == nullptr)
        return;
    // The flag keeps the present UVs even when they are dirty. A forced call overrides it, and the
    // line below then clears it, so later changes regenerate the UVs as usual.
    if ((settingsRaw & kSpriteHoldUVs) != 0 && !force)
        return;
    settingsRaw &= ~uint32_t(kSpriteHoldUVs);
    SharedMeshData* mesh = AcquireUnsharedMesh();
    VertexData& vertices = mesh->vertexData;
    // A mesh without these channels or without data has nothing to fill. The flags below change
    // all the same, so it is not tried again on each call.
    if (vertices.HasChannel(kShaderChannelVertex) && vertices.HasChannel(kShaderChannelTexCoord0) &&
        vertices.GetDataPtr() != nullptr)
    {
        uint32_t positionStride = 0, uvStride = 0;
        const uint8_t* positions = ChannelStart(vertices, kShaderChannelVertex, positionStride);
        uint8_t* uvs = ChannelStart(vertices, kShaderChannelTexCoord0, uvStride);
        GenerateSpriteUVs(uvs, uvStride, positions, positionStride, vertices.GetVertexCount(), source->GetTexelSize(),
                          pivot, spriteRect, uvTransform, textureRect, downscaleMultiplier, textureRectOffset,
                          GetPackingRotation());
    }
    mesh->Release();
    uvsDirty = false;
    // The new UVs exist just in main memory until UpdateBuffersIfDirty uploads them.
    buffersDirty = true;
}

// Checks the layout, the submesh ranges and each index before the geometry is used. A mesh that
// fails is replaced by an empty one and false is returned; having no mesh at all counts as valid.
bool SpriteRenderData::ValidateLoadedGeometry()
{
    if (m_Mesh == nullptr)
        return true;
    SharedMeshData& mesh = *m_Mesh;
    const VertexData& vertices = mesh.vertexData;
    // An index takes two bytes, so an odd buffer size cannot be right. The layout is checked
    // first, as the vertex count that the index check relies on comes from it.
    bool valid = vertices.HasConsistentStoredLayout() && mesh.indexBuffer.size() % sizeof(uint16_t) == 0;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
    for (const SubMesh& s : mesh.subMeshes)
    {
        if (!valid)
            break;
        // The end of the range is computed in 64 bits: 2147483648 indices of two bytes would wrap
        // to 0 in 32 bits and pass.
        if (uint32_t(s.topology) >= uint32_t(kPrimitiveTypeCount) || s.firstByte % sizeof(uint16_t) != 0 ||
            uint64_t(s.firstByte) + uint64_t(s.indexCount) * sizeof(uint16_t) > mesh.indexBuffer.size())
        {
            valid = false;
            break;
        }
        // The base vertex counts as well: with 4 vertices and a base vertex of 2, index 1 gives 3
        // and passes, index 2 gives 4 and fails.
        for (uint32_t i = 0; i < s.indexCount && valid; ++i)
            valid = uint64_t(indices[s.firstByte / sizeof(uint16_t) + i]) + s.baseVertex < vertices.GetVertexCount();
    }
    if (valid)
        return true;
    // Unshared first, so that emptying the mesh does not reach other holders.
    UnshareMesh();
    // Takes over the rejected vertex data in the swap and frees it at the end of the function; the
    // mesh is left with an empty one under the same memory label.
    VertexData empty(m_Mesh->vertexData.GetMemoryLabel());
    m_Mesh->vertexData.Swap(empty);
    m_Mesh->indexBuffer.clear_dealloc();
    m_Mesh->subMeshes.clear();
    m_Mesh->bindPoses.clear();
    InvalidateBuffers();
    return false;
}

void SpriteRenderData::UpdateBuffersIfDirty()
{
    // Without a graphics device the flag stays set, so the upload happens on a later call when
    // there is one.
    if (!buffersDirty || !HasGfxDevice())
        return;
    m_Buffers.Release();
    UploadBuffers();
    buffersDirty = false;
}

void SpriteRenderData::UploadBuffers()
{
    if (m_Mesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const VertexData& vertices = m_Mesh->vertexData;
    // Streams are taken to be filled from 0 upwards: the first one with neither data nor an old
    // buffer ends the loop. One that lost its data but still has a buffer gives the buffer up.
    for (int s = 0; s < 4; ++s)
    {
        const VertexStream& stream = vertices.GetStream(s);
        if (vertices.GetVertexCount() != 0 && stream.channelMask != 0 && vertices.GetDataPtr() != nullptr)
        {
            GfxBufferDesc desc;
            desc.size = uint64_t(vertices.GetVertexCount()) * stream.stride;
            desc.stride = stream.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.mode = kGfxBufferModeImmutable;
            // The streams lie one after another in a single block, each starting at its own
            // offset.
            m_Buffers.UploadVertexBuffer(device, s, desc, vertices.GetDataPtr() + stream.offset, 1, "Sprite-Mesh-VB");
        }
        else if (m_Buffers.vertexBuffers[s] != nullptr)
            m_Buffers.ReleaseVertexBuffer(s);
        else
            break;
    }
    m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannelsInfo());
    const uint64_t indexCount = m_Mesh->indexBuffer.size() / sizeof(uint16_t);
    // An old index buffer must not outlive its indices, so it is released when there are none.
    if (indexCount == 0)
    {
        m_Buffers.ReleaseIndexBuffer();
        return;
    }
    GfxBufferDesc desc;
    desc.size = indexCount * sizeof(uint16_t);
    desc.stride = sizeof(uint16_t);
    desc.target = kGfxBufferTargetIndex;
    desc.mode = kGfxBufferModeImmutable;
    m_Buffers.UploadIndexBuffer(device, desc, m_Mesh->indexBuffer.data(), 1, "Sprite-Mesh-IB");
}

// Reads or writes the stored form. Version 1 can hold plain vertices and indices, versions up to 2
// keep bone weights in a list of their own, and version 3 has them as vertex channels. The order
// of the calls is the order of the stored fields, so it must not change without a new version.
template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Older layouts are looked for just by the reader that matches fields by name; the plain
    // binary forms are taken to have the current layout.
    const bool oldLayout = transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2);
    const bool firstLayout = transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(secondaryTextures, "secondaryTextures", kAlignBytesFlag);

    // Remapping deals with object references, and the geometry has none. The textures are
    // therefore transferred above and the mesh is left out.
    if (!transfer.IsRemapPPtrTransfer())
    {
        // Holders of the old mesh keep it; the stored geometry goes into a private one.
        if (transfer.IsReading())
            UnshareMesh();
        SharedMeshData& mesh = *m_Mesh;
        TransferArray<StoredSubMesh>(
            transfer, mesh.subMeshes, "m_SubMeshes", [](const SubMesh& s) { return StoredSubMesh{s}; },
            [](const StoredSubMesh& s) { return s.s; });
        // Must directly follow the submesh transfer, since it asks about the last field read. Data
        // of version 1 that does have submeshes takes the newer path.
        const bool subMeshesFound = !transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty();
        if (!firstLayout || subMeshesFound)
        {
            transfer.Transfer(mesh.indexBuffer, "m_IndexBuffer", kAlignBytesFlag);
            transfer.Transfer(mesh.vertexData, "m_VertexData");
            TransferArray<StoredMatrix>(
                transfer, mesh.bindPoses, "m_Bindpose",
                [](const Matrix4x4f& m)
                {
                    StoredMatrix s;
                    std::memcpy(s.e, m.GetPtr(), sizeof(s.e));
                    return s;
                },
                [](const StoredMatrix& s)
                {
                    Matrix4x4f m;
                    std::memcpy(m.GetPtr(), s.e, sizeof(s.e));
                    return m;
                });
            transfer.Align();
            if (oldLayout)
            {
                std::vector<BoneWeights4> skin;
                transfer.Transfer(skin, "m_SourceSkin", kAlignBytesFlag);
                // Weights of another length than the vertices cannot be matched to them.
                if (!skin.empty() && skin.size() == mesh.vertexData.GetVertexCount())
                {
                    // Possible just after m_VertexData is read: the weights are matched to its
                    // vertex count and added to its layout as channels.
                    SpriteDataAccess::SetVertexChannel(mesh, kShaderChannelBlendWeights, skin.data());
                }
            }
        }
        else
            TransferOldGeometry(transfer);
        // The format is not stored. The index buffer is treated as 16 bits wide throughout, so it
        // is set here after each read.
        if (transfer.IsReading())
            mesh.indexFormat = kIndexFormatUInt16;
    }

    MathTransfer::Rect rect{textureRect};
    MathTransfer::Vector2 rectOffset{textureRectOffset}, atlasOffset{atlasRectOffset};
    MathTransfer::Vector4 transform{uvTransform};
    transfer.Transfer(rect, "textureRect");
    transfer.Transfer(rectOffset, "textureRectOffset");
    transfer.Transfer(atlasOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(transform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    // Set after any read, so UVs are recomputed even where some were stored, unless the settings
    // just read hold them.
    if (transfer.IsReading())
        uvsDirty = buffersDirty = true;
}

// Turns the first stored form into a mesh. That form has no submeshes, so a single triangle list
// over all vertices and indices is made up for it.
template <class TransferFunction> void SpriteRenderData::TransferOldGeometry(TransferFunction& transfer)
{
    std::vector<StoredSpriteVertex> vertices;
    std::vector<uint16_t> indices;
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices", kAlignBytesFlag);
    // With either list empty there is nothing to build, and the mesh stays as it was before.
    if (vertices.empty() || indices.empty())
        return;
    SharedMeshData& mesh = *m_Mesh;
    mesh.vertexData.Resize(uint32_t(vertices.size()), kSpriteMeshChannels, kShaderChannelsAll & ~kSpriteMeshChannels,
                           TwoStreamOrder(), kDefaultChannelFormats);
    uint32_t positionStride = 0, uvStride = 0;
    uint8_t* positions = ChannelStart(mesh.vertexData, kShaderChannelVertex, positionStride);
    uint8_t* uvs = ChannelStart(mesh.vertexData, kShaderChannelTexCoord0, uvStride);
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        std::memcpy(positions + i * positionStride, &vertices[i].pos, sizeof(Vector3f));
        std::memcpy(uvs + i * uvStride, &vertices[i].uv, sizeof(Vector2f));
    }
    mesh.indexBuffer.resize_initialized(indices.size() * sizeof(uint16_t), 0);
    std::memcpy(mesh.indexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.topology = kPrimitiveTriangles;
    subMesh.vertexCount = uint32_t(vertices.size());
    mesh.subMeshes.clear();
    mesh.subMeshes.push_back(subMesh);
}

// The template bodies are in this source file, so each transfer type used elsewhere needs its
// instance here to link.
template void SpriteRenderData::Transfer(BinaryStreamWrite&);
template void SpriteRenderData::Transfer(BinaryStreamRead&);
template void SpriteRenderData::Transfer(RemapPPtrTransfer&);
template void SpriteRenderData::Transfer(TypeTreeBuilder&);
template void SpriteRenderData::Transfer(SafeBinaryRead&);

// Scales each position to texture pixels, mirrors it if the sprite was packed that way and scales
// the result to 0..1 texture space. With transform 100 and 42, x = -0.32 becomes pixel 10; at a
// texel size of 1/256 and multiplier 1, u is 10 / 256 = 0.0390625. The z of a position is not
// used.
void GenerateSpriteUVs(uint8_t* uvs, uint32_t uvStride, const uint8_t* positions, uint32_t positionStride,
                       uint32_t count, const Vector2f& texel, const Vector2f& pivot, const Rectf& spriteRect,
                       const Vector4f& uvTransform, const Rectf& textureRect, float downscaleMultiplier,
                       const Vector2f& textureRectOffset, uint32_t packingRotation)
{
    // Just the flips and the half turn are handled; for a value above them the UVs are left as
    // they were.
    if (packingRotation > kSpritePackingRotationRotate180)
        return;
    const float kx = texel.x * downscaleMultiplier, ky = texel.y * downscaleMultiplier;
    // A half turn is both mirrors at once, so it needs no case of its own.
    const bool mirrorX =
        packingRotation == kSpritePackingRotationFlipHorizontal || packingRotation == kSpritePackingRotationRotate180;
    const bool mirrorY =
        packingRotation == kSpritePackingRotationFlipVertical || packingRotation == kSpritePackingRotationRotate180;
    // The packed rectangle is mirrored about its middle where the transform puts it: its left
    // edge lies textureRectOffset from the sprite rectangle's edge, which is the pivot's share
    // of the sprite's width left of the transform's origin.
    const float sumX = 2.0f * (textureRectOffset.x + uvTransform.y - spriteRect.width * pivot.x) + textureRect.width;
    const float sumY = 2.0f * (textureRectOffset.y + uvTransform.w - spriteRect.height * pivot.y) + textureRect.height;
    for (uint32_t i = 0; i < count; ++i)
    {
        Vector3f p;
        std::memcpy(&p, positions + size_t(i) * positionStride, sizeof(p));
        float px = p.x * uvTransform.x + uvTransform.y;
        float py = p.y * uvTransform.z + uvTransform.w;
        // sumX is the left plus the right edge, so subtracting from it swaps the two: with a left
        // edge at 10 and a width of 64 it is 84, so 10 becomes 74 and 74 becomes 10.
        if (mirrorX)
            px = sumX - px;
        if (mirrorY)
            py = sumY - py;
        const Vector2f uv(px * kx, py * ky);
        std::memcpy(uvs + size_t(i) * uvStride, &uv, sizeof(uv));
    }
}
