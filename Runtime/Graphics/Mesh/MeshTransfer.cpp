// The stored form of meshes, vertex data and compressed meshes, for every transfer back end.
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/StoredChannelInfo.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace MeshTransferDetail
{
    // The records in this namespace hold their value, not a reference, because
    // TransferSeparateVertexArrays reads them as elements of a std::vector and copies them into
    // the vertex buffer afterwards.
    struct StoredVector2
    {
        Vector2f v;
        static const char* GetTypeString() { return "Vector2f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };

    struct StoredVector3Value
    {
        Vector3f v;
        static const char* GetTypeString() { return "Vector3f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
        }
    };

    struct StoredVector4
    {
        Vector4f v;
        static const char* GetTypeString() { return "Vector4f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
            transfer.Transfer(v.w, "w");
        }
    };

    // Red, green, blue and alpha bytes in this order.
    struct StoredColorRGBA
    {
        uint32_t rgba = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };
} // namespace MeshTransferDetail

namespace
{
    // TransferVector3 passes this flag for the vector as a whole; the x, y and z inside it are
    // transferred without flags.
    constexpr TransferMetaFlags kVector3MetaFlag = TransferMetaFlags(kTransferUsingFlowMappingStyle);
    // Components leave out their owner under this flag; meshes store uncompressed under it.
    constexpr uint32_t kDontCompressFlag = 0x4000;
    // The stored mesh's own fields, up to the baked physics meshes, are hidden from editors.
    constexpr TransferMetaFlags kMeshFieldHidden = kHideInEditorMask;
    constexpr TransferMetaFlags kMeshFieldHiddenAligned = TransferMetaFlags(kHideInEditorMask | kAlignBytesFlag);

    // Refers to a vector owned elsewhere, so a read lands directly in the live object. The
    // reference member rules out default construction and assignment, which is why array elements
    // use StoredVector3Value instead.
    struct StoredVector3
    {
        Vector3f& v;
        static const char* GetTypeString() { return "Vector3f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
            transfer.Transfer(v.z, "z");
        }
    };

    template <class TransferFunction> void TransferVector3(TransferFunction& transfer, Vector3f& v, const char* name)
    {
        StoredVector3 proxy{v};
        transfer.Transfer(proxy, name, kVector3MetaFlag);
    }

    // Wraps a live box by reference. The box must outlive the proxy, which holds here because each
    // proxy is a local used for a single transfer.
    struct StoredAABB
    {
        AABB& box;
        static const char* GetTypeString() { return "AABB"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferVector3(transfer, box.m_Center, "m_Center");
            TransferVector3(transfer, box.m_Extent, "m_Extent");
        }
    };

    // Holds the box by value, unlike StoredAABB, because TransferArray keeps these records in a
    // std::vector.
    struct StoredMinMaxAABB
    {
        MinMaxAABB box;
        static const char* GetTypeString() { return "MinMaxAABB"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferVector3(transfer, box.m_Min, "m_Min");
            TransferVector3(transfer, box.m_Max, "m_Max");
        }
    };

    struct StoredMatrix
    {
        // Column-major like Matrix4x4f, so Mesh::Transfer can copy the 16 floats across with one
        // memcpy. Reordering this array would transpose or scramble the bind poses.
        float e[16] = {};
        static const char* GetTypeString() { return "Matrix4x4f"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
            // e<r><c> is row r, column c of the column-major matrix.
            for (int r = 0; r < 4; ++r)
            {
                // Elements are stored row by row although memory runs column by column. For r = 1
                // and c = 2 the name is kNames[6], "e12", and the value is e[1 + 2 * 4], that is
                // e[9].
                for (int c = 0; c < 4; ++c)
                    transfer.Transfer(e[r + c * 4], kNames[r * 4 + c]);
            }
        }
    };

    struct StoredSubMesh
    {
        SubMesh s;
        static const char* GetTypeString() { return "SubMesh"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // This version number belongs to the submesh record and is separate from the versions
            // that VertexData and Mesh set for themselves.
            transfer.SetVersion(2);
            transfer.Transfer(s.firstByte, "firstByte");
            transfer.Transfer(s.indexCount, "indexCount");
            transfer.Transfer(s.topology, "topology");
            transfer.Transfer(s.baseVertex, "baseVertex");
            transfer.Transfer(s.firstVertex, "firstVertex");
            transfer.Transfer(s.vertexCount, "vertexCount");
            // The proxy refers to s.localAABB, so on a read the box is filled inside the record
            // and needs no copying back.
            StoredAABB box{s.localAABB};
            transfer.Transfer(box, "localAABB");
        }
    };

    using MeshTransferDetail::StoredVector2;

    using MeshTransferDetail::StoredVector3Value;

    using MeshTransferDetail::StoredVector4;

    using MeshTransferDetail::StoredColorRGBA;

    struct StoredBlendShapeVertex
    {
        BlendShapeVertex v;
        static const char* GetTypeString() { return "BlendShapeVertex"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferVector3(transfer, v.vertex, "vertex");
            TransferVector3(transfer, v.normal, "normal");
            TransferVector3(transfer, v.tangent, "tangent");
            transfer.Transfer(v.index, "index");
        }
    };

    struct StoredBlendShape
    {
        BlendShape s;
        static const char* GetTypeString() { return "MeshBlendShape"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(s.firstVertex, "firstVertex");
            transfer.Transfer(s.vertexCount, "vertexCount");
            transfer.Transfer(s.hasNormals, "hasNormals");
            // The two flags are stored next to each other and alignment is requested with the
            // second. Aligning after the first as well would change the stored layout.
            transfer.Transfer(s.hasTangents, "hasTangents", kAlignBytesFlag);
        }
    };

    struct StoredBlendShapeChannel
    {
        BlendShapeChannel c;
        static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(c.name, "name");
            transfer.Transfer(c.nameHash, "nameHash");
            transfer.Transfer(c.frameIndex, "frameIndex");
            transfer.Transfer(c.frameCount, "frameCount");
        }
    };

    // Copies between a live array and its stored records around one transfer.
    template <class Stored, class Live, class TransferFunction, class ToStored, class FromStored>
    void TransferArray(TransferFunction& transfer, Live& live, const char* name, ToStored toStored,
                       FromStored fromStored, TransferMetaFlags flags = kNoTransferFlags)
    {
        // When reading, this starts empty and takes the stored elements. In other passes it is
        // filled from the live array first, so the live array itself is not handed to the
        // transfer.
        std::vector<Stored> stored;
        if (!transfer.IsReading())
        {
            stored.reserve(live.size());
            for (const auto& item : live)
                stored.push_back(toStored(item));
        }
        // Alignment is added whatever flags the caller passes, so callers that give just
        // kMeshFieldHidden still get an aligned array.
        transfer.Transfer(stored, name, TransferMetaFlags(flags | kAlignBytesFlag));
        // A safe binary read looks properties up and may not find this one; the live array then
        // keeps its contents. Other reads follow the fixed field order, so their result is taken
        // without asking. An array that was found but is empty does clear the live one.
        if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        {
            live.clear();
            for (const Stored& item : stored)
                live.push_back(fromStored(item));
        }
    }

    // Stores the three record arrays through TransferArray, each with its own presence check on a
    // safe binary read, so one missing array leaves the other two unaffected. The weights need no
    // conversion and are transferred directly.
    struct StoredBlendShapeData
    {
        BlendShapeData& data;
        static const char* GetTypeString() { return "BlendShapeData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferArray<StoredBlendShapeVertex>(
                transfer, data.vertices, "vertices",
                [](const BlendShapeVertex& v) { return StoredBlendShapeVertex{v}; },
                [](const StoredBlendShapeVertex& s) { return s.v; });
            TransferArray<StoredBlendShape>(
                transfer, data.shapes, "shapes", [](const BlendShape& v) { return StoredBlendShape{v}; },
                [](const StoredBlendShape& s) { return s.s; });
            TransferArray<StoredBlendShapeChannel>(
                transfer, data.channels, "channels",
                [](const BlendShapeChannel& v) { return StoredBlendShapeChannel{v}; },
                [](const StoredBlendShapeChannel& s) { return s.c; });
            transfer.Transfer(data.fullWeights, "fullWeights", kAlignBytesFlag);
        }
    };

    // Adds one level of nesting: the words are stored as "m_Data" inside the
    // "m_VariableBoneCountWeights" field. Transferring the array directly under the outer name
    // would give a different stored form.
    struct StoredVariableWeights
    {
        dynamic_array<uint32_t>& words;
        static const char* GetTypeString() { return "VariableBoneCountWeights"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(words, "m_Data", kAlignBytesFlag);
        }
    };
} // namespace

// ---- Packed bit vectors and the compressed mesh ----

template <class TransferFunction> void PackedBitVector::TransferFloats(TransferFunction& transfer)
{
    // The float form carries m_Range and m_Start in addition to the fields of the integer form.
    // The order of these calls is the stored order for back ends that do not look fields up by
    // name.
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data", kAlignBytesFlag);
    transfer.Transfer(m_BitSize, "m_BitSize", kAlignBytesFlag);
}

// Leaves out m_Range and m_Start, so data stored by TransferFloats cannot be read back through
// this method in a fixed-order stream.
template <class TransferFunction> void PackedBitVector::TransferInts(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data", kAlignBytesFlag);
    transfer.Transfer(m_BitSize, "m_BitSize", kAlignBytesFlag);
}

namespace
{
    // Picks the float or integer form at compile time. Both forms report the same type string, so
    // the template argument alone decides which fields are stored.
    template <bool Floats> struct StoredPackedBitVector
    {
        PackedBitVector& v;
        static const char* GetTypeString() { return "PackedBitVector"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            if constexpr (Floats)
                v.TransferFloats(transfer);
            else
                v.TransferInts(transfer);
        }
    };

    template <bool Floats, class TransferFunction>
    void TransferPacked(TransferFunction& transfer, PackedBitVector& v, const char* name)
    {
        StoredPackedBitVector<Floats> proxy{v};
        transfer.Transfer(proxy, name);
    }
} // namespace

template <class TransferFunction> void CompressedMesh::Transfer(TransferFunction& transfer)
{
    // The boolean must match how each vector is stored: true adds the range and start, false
    // leaves them out. Weights and bone indices use the integer form, while float colours use the
    // float form. Changing one argument shifts the fields that follow it in a fixed-order stream.
    TransferPacked<true>(transfer, m_Vertices, "m_Vertices");
    TransferPacked<true>(transfer, m_UV, "m_UV");
    TransferPacked<true>(transfer, m_Normals, "m_Normals");
    TransferPacked<true>(transfer, m_Tangents, "m_Tangents");
    TransferPacked<false>(transfer, m_Weights, "m_Weights");
    TransferPacked<false>(transfer, m_NormalSigns, "m_NormalSigns");
    TransferPacked<false>(transfer, m_TangentSigns, "m_TangentSigns");
    TransferPacked<true>(transfer, m_FloatColors, "m_FloatColors");
    TransferPacked<false>(transfer, m_BoneIndices, "m_BoneIndices");
    TransferPacked<false>(transfer, m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

// The template body is defined in this source file, so its instantiations have to be made here for
// code elsewhere to link against them.
INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh)

// ---- Vertex data ----

void VertexData::ChannelsFromOldChannelMask(uint32_t oldMask, ChannelInfo* channels, uint32_t& count) const
{
    // The old order: position, normal, colour, first UV, second UV, tangent.
    static const int kOldToCurrent[6] = {0, 1, 3, 4, 5, 2};
    // Running byte offset of the next present channel, all in stream 0. With mask 11 (bits 0, 1
    // and 3) and 12 bytes each for position and normal, the position is at 0, the normal at 12 and
    // the first UV at 24.
    uint8_t offset = 0;
    // Six entries are reported even if some bits are clear, because an entry's place identifies
    // its channel. That count also sends the result through the reordering in Transfer, which
    // expects the tangent last.
    count = 6;
    for (int i = 0; i < 6; ++i)
    {
        // An absent channel is reset and takes no space, so the offset stays where it is for the
        // next one.
        channels[i] = ChannelInfo{};
        if (!((oldMask >> i) & 1))
            continue;
        // The default format is looked up by the current channel number, while the result is
        // written at the old position i. For i = 5, the tangent, the lookup uses entry 2.
        const VertexChannelFormatDimension& f = kDefaultChannelFormats.channels[kOldToCurrent[i]];
        channels[i] = ChannelInfo{0, offset, f.format, f.dimension};
        offset = uint8_t(offset + GetChannelSize(channels[i]));
    }
}

template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    // The version checks below depend on this history: version 1 and older have the old channel
    // order and may have a mask instead of channels, and version 2 and older number the formats
    // differently.
    transfer.SetVersion(3);
    transfer.Transfer(m_VertexCount, "m_VertexCount");

    std::vector<StoredChannelInfo> stored;
    if (!transfer.IsReading())
    {
        // Every channel slot is written, including unused ones, so a slot's index in the stored
        // array is its channel number.
        stored.resize(kShaderChannelCount);
        for (int c = 0; c < kShaderChannelCount; ++c)
            stored[c].info = m_Channels[c];
    }
    transfer.Transfer(stored, "m_Channels", kAlignBytesFlag);
    // Must be taken directly after "m_Channels", since DidReadLastProperty answers for the latest
    // transfer and later ones would replace the answer.
    bool channelsFound = !transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty();

    if (transfer.IsReading())
    {
        // Starts zeroed, so channels that the stored array does not reach stay absent. Stored
        // entries beyond kShaderChannelCount are dropped by the clamp below.
        ChannelInfo channels[kShaderChannelCount] = {};
        uint32_t count = uint32_t(std::min<size_t>(stored.size(), kShaderChannelCount));
        for (uint32_t c = 0; c < count; ++c)
            channels[c] = stored[c].info;
        if (transfer.IsSafeBinaryRead())
        {
            // Fallback for old data without a channel array: the layout is derived from the
            // channel mask, which replaces both the channels and the count.
            if (transfer.StoredVersionAtMost(1) && !channelsFound)
            {
                uint32_t oldMask = 0;
                transfer.Transfer(oldMask, "m_CurrentChannels");
                ChannelsFromOldChannelMask(oldMask, channels, count);
            }
            if (transfer.StoredVersionAtMost(1) && count > 5)
            {
                // Old order: tangent stored last, the rest shifted down by one.
                ChannelInfo old[kShaderChannelCount];
                // The reordering needs an untouched copy, because moving entries up by one within
                // the same array would overwrite some before they were read.
                std::memcpy(old, channels, sizeof(old));
                std::memset(channels, 0, sizeof(channels));
                channels[0] = old[0];
                channels[1] = old[1];
                channels[kShaderChannelTangent] = old[count - 1];
                // With count = 6, old[5] becomes the tangent and old[2], old[3] and old[4] move to
                // slots 3, 4 and 5: colour, first UV and second UV. The second condition keeps k +
                // 1 inside the array.
                for (uint32_t k = 2; k + 1 < count && k + 1 < kShaderChannelCount; ++k)
                    channels[k + 1] = old[k];
                // This runs before the renumbering below, so the format is still compared in its
                // stored numbering.
                if (channels[kShaderChannelColor].format == 2)
                    channels[kShaderChannelColor].dimension = 4;
            }
            if (transfer.StoredVersionAtMost(2))
            {
                for (ChannelInfo& c : channels)
                {
                    // Maps the older format numbers to the current ones: 0, 1 and 2 stay, 3
                    // becomes 2, 4 becomes 3, and so on. It must run once per load, as a second
                    // pass would shift the numbers again.
                    if (c.format > 2)
                        --c.format;
                }
            }
        }
        // The channels are replaced as a whole and the streams are updated from them before the
        // code below asks for the channel mask, stream order or formats.
        std::memcpy(m_Channels, channels, sizeof(m_Channels));
        UpdateStreams();
    }

    // A mesh that is no longer readable keeps its layout without the bytes (they went to the
    // device): it stores no bytes rather than a size with nothing behind it.
    int32_t size = m_Data != nullptr ? int32_t(m_DataSize) : 0;
    // Size and payload are two separate steps so that a read can allocate the buffer between them.
    transfer.TransferTypelessDataSize(size, "m_DataSize");
    if (transfer.IsReading())
    {
        bool found = !transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty();
        if (found)
        {
            // A negative stored size counts as zero, both for the allocation and for the payload.
            // The allocation has to come first because the payload is read straight into m_Data.
            AllocateStoredData(size > 0 ? size_t(size) : 0);
            transfer.TransferTypelessDataPayload(size > 0 ? size : 0, m_Data);
        }
        else
            transfer.TransferTypelessDataPayload(0, nullptr);
        // The rebuild reads through the stored offsets and vertex count: only a stored layout
        // its own bytes hold is read (the load's check rejects the rest afterwards).
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(1) && found &&
            HasChannel(kShaderChannelTangent) && HasConsistentStoredLayout())
        {
            // Old data with a tangent has its vertices rewritten in the current layout. The copy
            // reads from this object, so it is built in a separate one and swapped in when
            // complete. Using the same memory label keeps the data under the label it had.
            VertexData rebuilt(m_MemoryLabel);
            // The old layout stored the tangent last in the vertex: the stored offsets say so.
            rebuilt.CopyWithLayout(*this, m_ChannelMask, GetChannelStreamOrder(), GetChannelFormats());
            Swap(rebuilt);
        }
    }
    else
        transfer.TransferTypelessDataPayload(size, m_Data);
}

INSTANTIATE_TEMPLATE_TRANSFER(VertexData)

// ---- Mesh ----

IMPLEMENT_OBJECT_SERIALIZE(Mesh)

template <class TransferFunction> void Mesh::TransferSeparateVertexArrays(TransferFunction& transfer)
{
    // Reads the per-channel arrays of old meshes into temporaries, then builds the vertex buffer
    // from them. All six are read first because the vertex count and the channel set must be known
    // before the buffer can be sized.
    std::vector<StoredVector3Value> positions, normals;
    std::vector<StoredVector2> uv0, uv1;
    std::vector<StoredVector4> tangents;
    std::vector<StoredColorRGBA> colors;
    transfer.Transfer(positions, "m_Vertices", kAlignBytesFlag);
    transfer.Transfer(uv0, "m_UV", kAlignBytesFlag);
    transfer.Transfer(uv1, "m_UV1", kAlignBytesFlag);
    transfer.Transfer(tangents, "m_Tangents", kAlignBytesFlag);
    transfer.Transfer(normals, "m_Normals", kAlignBytesFlag);
    transfer.Transfer(colors, "m_Colors", kAlignBytesFlag);
    // The positions alone set the vertex count. If they are empty, the other arrays may still add
    // their channels to the mask, but no values are copied.
    const uint32_t count = uint32_t(positions.size());
    uint32_t channels = 0;
    if (count != 0)
        channels |= kShaderChannelVertexMask;
    if (!normals.empty())
        channels |= kShaderChannelNormalMask;
    if (!tangents.empty())
        channels |= kShaderChannelTangentMask;
    if (!colors.empty())
        channels |= kShaderChannelColorMask;
    if (!uv0.empty())
        channels |= kShaderChannelTexCoord0Mask;
    if (!uv1.empty())
        channels |= 1u << (kShaderChannelTexCoord0 + 1);
    // Must come before the fills, which write through pointers into the resized buffer.
    ResizeVertices(count, channels);
    VertexData& vertices = m_SharedData->vertexData;
    // Each array fills its channel up to the smaller of its length and the vertex count.
    auto fill = [&](int channel, size_t length, auto&& value)
    {
        // A channel without storage gives a null target and its loop ends at once, so the calls
        // below need not test which arrays were present.
        uint8_t* target = vertices.GetChannelDataPtr(channel);
        const uint32_t stride = vertices.GetChannelStride(channel);
        // With 100 positions and 80 normals, 80 normals are copied; with 120 normals, the last 20
        // are ignored.
        const size_t n = std::min<size_t>(length, count);
        for (size_t i = 0; i < n && target != nullptr; ++i)
            value(target + i * stride, i);
    };
    // The copy sizes are those of the plain float vectors: 12 bytes for three components, 16 for
    // four and 8 for two. They have to agree with the channel formats that ResizeVertices sets up.
    fill(kShaderChannelVertex, positions.size(), [&](uint8_t* p, size_t i) { std::memcpy(p, &positions[i].v, 12); });
    fill(kShaderChannelNormal, normals.size(), [&](uint8_t* p, size_t i) { std::memcpy(p, &normals[i].v, 12); });
    fill(kShaderChannelTangent, tangents.size(), [&](uint8_t* p, size_t i) { std::memcpy(p, &tangents[i].v, 16); });
    fill(kShaderChannelColor, colors.size(),
         [&](uint8_t* p, size_t i)
         {
             // The stored word's bytes in memory order are red, green, blue, alpha.
             std::memcpy(p, &colors[i].rgba, 4);
         });
    fill(kShaderChannelTexCoord0, uv0.size(), [&](uint8_t* p, size_t i) { std::memcpy(p, &uv0[i].v, 8); });
    fill((kShaderChannelTexCoord0 + 1), uv1.size(), [&](uint8_t* p, size_t i) { std::memcpy(p, &uv1[i].v, 8); });
}

template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    // The base class fields come first in the stored form. A pass that remaps object references
    // stops after them and does not touch the mesh data.
    Super::Transfer(transfer);
    transfer.SetVersion(10);
    if (transfer.IsRemapPPtrTransfer())
        return;
    // Files of version 8 and older keep bone weights in "m_Skin"; those of version 5 and
    // older keep the vertices as one array per channel.
    const bool storedSkin = transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(8);
    // Implies storedSkin, since version 5 and older is also version 8 and older. Such a mesh
    // therefore takes both old paths in the uncompressed branch.
    const bool separateVertexArrays = transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(5);
    // The mesh data can be shared with other meshes, and a read overwrites it in place. The
    // reference below is taken after this call so that it points at this mesh's own copy.
    MakeSharedDataUnique();
    SharedMeshData& data = *m_SharedData;
    if (transfer.IsReading())
        ClearSkinCaches();

    TransferArray<StoredSubMesh>(
        transfer, data.subMeshes, "m_SubMeshes", [](const SubMesh& s) { return StoredSubMesh{s}; },
        [](const StoredSubMesh& s) { return s.s; }, kMeshFieldHidden);
    StoredBlendShapeData shapes{m_Shapes};
    transfer.Transfer(shapes, "m_Shapes", kMeshFieldHidden);
    TransferArray<StoredMatrix>(
        transfer, data.bindPoses, "m_BindPose",
        [](const Matrix4x4f& m)
        {
            // Both sides are column-major, so the 64 bytes are copied unchanged; the row-wise
            // order of the stored form is handled inside StoredMatrix.
            StoredMatrix s;
            std::memcpy(s.e, m.GetPtr(), sizeof(s.e));
            return s;
        },
        [](const StoredMatrix& s)
        {
            Matrix4x4f m;
            std::memcpy(m.GetPtr(), s.e, sizeof(s.e));
            return m;
        },
        kMeshFieldHidden);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshFieldHiddenAligned);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshFieldHidden);
    // The bone bounds are recalculated just before they are written. Other passes, including
    // reads, use them as they are.
    if (transfer.IsWriting())
        UpdateBonesAABB();
    TransferArray<StoredMinMaxAABB>(
        transfer, m_BonesAABB, "m_BonesAABB", [](const MinMaxAABB& b) { return StoredMinMaxAABB{b}; },
        [](const StoredMinMaxAABB& s) { return s.box; }, kMeshFieldHidden);
    StoredVariableWeights weights{data.variableBoneCountWeights};
    transfer.Transfer(weights, "m_VariableBoneCountWeights", kMeshFieldHidden);
    // Has to be transferred before the choice between compressed and plain storage below, which on
    // a read depends on the value just loaded.
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeshFieldHidden);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldHidden);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldHidden);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshFieldHiddenAligned);

    // Both branches transfer "m_IndexBuffer", "m_VertexData" and "m_CompressedMesh" in the same
    // order, with the unused form left empty. Keep the two in step, or the stored layout would
    // depend on the compression setting. Type tree building takes the plain branch.
    bool compressed =
        m_MeshCompression != 0 && (transfer.GetFlags() & kDontCompressFlag) == 0 && !transfer.IsTypeTreeBuilder();
    transfer.Transfer(data.indexFormat, "m_IndexFormat", kMeshFieldHidden);
    if (compressed)
    {
        // The plain index buffer is written empty here. On a read, whatever it holds goes into
        // this temporary and is dropped.
        dynamic_array<uint8_t> noIndices(kMemTempAlloc);
        transfer.Transfer(noIndices, "m_IndexBuffer", kMeshFieldHiddenAligned);
        if (storedSkin)
        {
            // Read and discarded: in this branch the skin comes from the compressed mesh, which
            // has its own weights and bone indices.
            std::vector<BoneWeights4> noSkin;
            transfer.Transfer(noSkin, "m_Skin", kAlignBytesFlag);
        }
        VertexData noVertices(kMemTempAlloc);
        transfer.Transfer(noVertices, "m_VertexData", kMeshFieldHiddenAligned);
        CompressedMesh packed;
        // Compression is done for writing alone; other passes transfer the packed mesh as
        // default-constructed.
        if (transfer.IsWriting())
            packed.Compress(*this, GetMeshCompressionBits(m_MeshCompression));
        transfer.Transfer(packed, "m_CompressedMesh", kMeshFieldHidden);
        bool found = !transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty();
        if (transfer.IsReading() && found)
        {
            // Any stored index format above 1 falls back to 16-bit indices, and this has to happen
            // before Decompress builds the mesh.
            if (data.indexFormat > 1)
                data.indexFormat = kIndexFormatUInt16;
            packed.Decompress(*this);
        }
    }
    else
    {
        // The indices are transferred as raw bytes, so the transfer cannot swap them itself. They
        // are swapped as a separate step, after the index format has been read.
        transfer.Transfer(data.indexBuffer, "m_IndexBuffer", kMeshFieldHiddenAligned);
        if (transfer.IsReading() && transfer.ConvertEndianess())
            SwapIndexEndianness();
        // Kept aside until the vertices are loaded, because the weights can only be checked
        // against the vertex count after that.
        std::vector<BoneWeights4> skin;
        if (storedSkin)
            transfer.Transfer(skin, "m_Skin", kAlignBytesFlag);
        if (separateVertexArrays)
            TransferSeparateVertexArrays(transfer);
        else
        {
            // Vertex bytes are raw too and are swapped after the whole layout has been read, since
            // the channel formats are needed to tell how wide each component is.
            transfer.Transfer(m_SharedData->vertexData, "m_VertexData", kMeshFieldHiddenAligned);
            if (transfer.IsReading() && transfer.ConvertEndianess())
                m_SharedData->vertexData.SwapEndianness();
        }
        if (storedSkin && !skin.empty())
        {
            // The weights are applied as a complete set or not at all. On a mismatch an error is
            // logged and the rest of the mesh still loads.
            if (skin.size() == GetVertexCount())
            {
                SetBoneWeights(skin.data(), skin.size());
            }
            else
                ErrorStringObject("Serialized bone weights have unexpected size", GetInstanceID());
        }
        CompressedMesh empty;
        transfer.Transfer(empty, "m_CompressedMesh", kMeshFieldHidden);
    }

    // Refers to m_LocalAABB, so a read updates the mesh's bounds directly.
    StoredAABB bounds{m_LocalAABB};
    transfer.Transfer(bounds, "m_LocalAABB", kMeshFieldHidden);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldHidden);
    // Baked physics meshes stand for the cooks they were made by (read and dropped without
    // the physics module); this writer stores none.
    dynamic_array<uint8_t> baked(kMemTempAlloc);
    transfer.Transfer(baked, "m_BakedConvexCollisionMesh", kMeshFieldHiddenAligned);
    // The first argument selects the kind, true for convex and false for triangle, and must be the
    // same in both calls. An empty array leaves the collision data untouched.
    if (transfer.IsReading() && !baked.empty())
        m_CollisionMeshData.SetStoredMesh(
            true, PhysicsService::Get().CreateMeshFromCookedData(true, baked.data(), baked.size()));
    // The buffer is reused, so it is emptied first. Otherwise, when a read finds no triangle
    // property, the convex bytes would be taken for a triangle mesh.
    baked.clear();
    transfer.Transfer(baked, "m_BakedTriangleCollisionMesh", kMeshFieldHiddenAligned);
    if (transfer.IsReading() && !baked.empty())
        m_CollisionMeshData.SetStoredMesh(
            false, PhysicsService::Get().CreateMeshFromCookedData(false, baked.data(), baked.size()));
    // The brackets are part of the property names: these are two separate fields, not an array,
    // and alignment follows the second.
    transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
    transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]", kAlignBytesFlag);
    transfer.Transfer(m_StreamData, "m_StreamData");
    // After a read both kinds of data are marked as changed, whichever branch filled them. The
    // flags are added to those already set.
    if (transfer.IsReading())
        m_DirtyFlags |= kVertexDataDirty | kIndexDataDirty;
}
