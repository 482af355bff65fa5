/*
 * Packs a mesh's indices, vertex channels and skin weights into bit vectors of reduced precision,
 * and rebuilds the mesh from them. Compress reads each channel as plain floats and encodes it;
 * Decompress lays out the vertex data from whichever vectors are filled and decodes into it. The
 * two must stay mirror images, since the order of coordinate sets, signs and bone indices is
 * implied and not stored. Decompress first runs IsConsistent and then FitsMesh, which bound every
 * count before memory is allocated. The mesh must already have its index format and sub-meshes by
 * then, because FitsMesh measures the vectors against them.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    // One row per compression level, 0 to 3. Higher levels spend fewer bits on every kind of
    // value; level 0 has no bit sizes and holds -1 throughout.
    const MeshCompressionBits kCompressionBits[4] = {
        {-1, -1, -1, -1},
        {20, 10, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };

    // A stored vector may not claim more values than any mesh holds: with a bit size of
    // 0 a huge count needs no data bytes, and decoding would allocate for every value.
    constexpr uint64_t kMaxCompressedItems = uint64_t(1) << 28;

    bool VectorIsSane(const PackedBitVector& v, int maxBits)
    {
        // Both tests are needed: the first ties the count to the stored bytes, the second caps the
        // count where no bytes are required.
        return v.FitsData(maxBits) && v.m_NumItems <= kMaxCompressedItems;
    }

    // A 0-bit vector repeats one value and holds no data, so a few hundred stored bytes
    // can claim millions of vertices that all coincide in everything, or millions of
    // indices that are all 0, and sub-meshes that claim as many: such counts draw nothing
    // and are believed only up to this many items.
    constexpr uint64_t kMaxRepeatedItems = uint64_t(1) << 16;

    // True when `v` has data for at least `items` items (a 0-bit vector has none).
    bool HoldsData(const PackedBitVector& v, uint64_t items)
    {
        // The item count alone proves nothing for a 0-bit vector. For other sizes it does,
        // provided IsConsistent has already matched the count with the stored bytes.
        return v.m_BitSize > 0 && v.m_NumItems >= items;
    }

    // The compressed mesh's errors name its own source and line, whichever load or save
    // ran into them.
    const char kCompressedMeshSource[] = "Runtime/Graphics/Mesh/CompressedMesh";

    // Callers pass a fixed line number, so the logged position does not move when this source is
    // edited.
    void LogUnknownIndexFormat(int format, int line)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unknown mesh index format %i\n", format);
        DebugStringToFile(message, kCompressedMeshSource, line, kLogMessageFlagError);
    }

    uint32_t Signs(float value)
    {
        // Zero and NaN count as not positive, so a tangent w of 0 comes back as -1.
        return value > 0.0f ? 1u : 0u;
    }

    // Float components of one channel, V vertices, read through the channel conversion.
    void ReadChannelFloats(const Mesh& mesh, int channel, int dimension, dynamic_array<float>& out)
    {
        // Replaces the contents of `out` with tightly packed values: component k of vertex v is at
        // v * dimension + k, the indexing Compress uses. The target only describes the layout; the
        // data goes to `out`.
        uint32_t count = mesh.GetVertexCount();
        out.resize_uninitialized(size_t(count) * size_t(dimension));
        const VertexData& source = mesh.GetVertexData();
        VertexData target(kMemTempAlloc);
        target.SetSingleChannelLayout(count, channel, {kChannelFormatFloat32, uint8_t(dimension)});
        // The buffer was sized without initialising it, so components that the copy does not write
        // would otherwise hold garbage.
        std::memset(out.data(), 0, out.size() * sizeof(float));
        CopyChannelsBetween(count, 1u << channel, source, source.GetDataPtr(), target,
                            reinterpret_cast<uint8_t*>(out.data()));
    }

    // Recovers z from x² + y² + z² = 1, so only vectors of unit length survive the round trip. For
    // x = 0.6 and y = 0, zz is 0.64 and z is 0.8, negated when `positive` is false.
    void RebuildZ(float x, float y, bool positive, float* xyz)
    {
        float zz = 1.0f - x * x - y * y;
        float z;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            // Quantising can push x and y just outside the unit circle: 0.8 and 0.61 give zz =
            // -0.0121. The pair is then scaled back to length 1 and z becomes 0, which avoids the
            // root of a negative number. NaN input also ends up here and stays NaN in x and y.
            float length = std::sqrt(x * x + y * y);
            if (length > 0.0f)
            {
                x /= length;
                y /= length;
            }
            z = 0.0f;
        }
        xyz[0] = x;
        xyz[1] = y;
        xyz[2] = positive ? z : -z;
    }
} // namespace

const MeshCompressionBits& GetMeshCompressionBits(int level)
{
    // Any level outside 0 to 3 falls back to row 0, so the index never leaves the table.
    return kCompressionBits[level >= 0 && level <= 3 ? level : 0];
}

// Checks each vector on its own, then the counts against each other. Decompress indexes the
// decoded arrays by vertex without further tests, so a short sign vector would make it read past
// the end. For 4 vertices it expects 12 position values, 8 normal values with 4 signs, 8 tangent
// values with 8 signs, and 16 colour values.
bool CompressedMesh::IsConsistent() const
{
    const PackedBitVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedBitVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    for (const PackedBitVector* v : floats)
    {
        if (!VectorIsSane(*v, PackedBitVector::kMaxFloatBits))
            return false;
    }
    for (const PackedBitVector* v : ints)
    {
        if (!VectorIsSane(*v, PackedBitVector::kMaxIntBits))
            return false;
    }
    uint64_t n = m_Vertices.m_NumItems;
    if (n % 3 != 0)
        return false;
    uint64_t v = n / 3;
    // An empty vector means the channel is absent, which is valid; the sign count matters only
    // when the values are there. Coordinates and weights have no fixed count per vertex and are
    // bounded in FitsMesh.
    if (!m_Normals.IsEmpty() && (m_Normals.m_NumItems != 2 * v || m_NormalSigns.m_NumItems != v))
        return false;
    if (!m_Tangents.IsEmpty() && (m_Tangents.m_NumItems != 2 * v || m_TangentSigns.m_NumItems != 2 * v))
        return false;
    if (!m_FloatColors.IsEmpty() && m_FloatColors.m_NumItems != 4 * v)
        return false;
    return true;
}

// Fills vectors only for channels the mesh has and leaves the others as they are, so the object
// should start out empty. Apart from the positions, an absent channel is recorded solely by its
// empty vector, or for coordinates by its clear bits in m_UVInfo.
void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBits& bits)
{
    const VertexData& vertices = mesh.GetVertexData();
    uint32_t count = vertices.GetVertexCount();
    const SharedMeshData& shared = mesh.GetSharedData();

    dynamic_array<float> floats(kMemTempAlloc);
    ReadChannelFloats(mesh, kShaderChannelVertex, 3, floats);
    m_Vertices.EncodeFloats(floats.data(), 3, 12, count, bits.position, false);

    // The index buffer is raw bytes, so the format decides both the element type and the divisor.
    // An unknown format is logged and leaves the triangles unwritten, while the vertex data is
    // still compressed.
    if (shared.indexFormat == kIndexFormatUInt32)
        m_Triangles.EncodeInts(reinterpret_cast<const uint32_t*>(shared.indexBuffer.data()),
                               uint32_t(shared.indexBuffer.size() / 4));
    else if (shared.indexFormat == kIndexFormatUInt16)
        m_Triangles.EncodeInts(reinterpret_cast<const uint16_t*>(shared.indexBuffer.data()),
                               uint32_t(shared.indexBuffer.size() / 2));
    else
        LogUnknownIndexFormat(int(shared.indexFormat), 349);

    // Four bits per coordinate set: bit 2 marks the set as present and the low two bits hold its
    // dimension minus 1. Two components in set 0 and three in set 1 give 5 and 6, so m_UVInfo is
    // 0x65.
    m_UVInfo = 0;
    dynamic_array<float> uvs(kMemTempAlloc);
    for (int i = 0; i < 8; ++i)
    {
        int channel = kShaderChannelTexCoord0 + i;
        if (!vertices.HasChannel(channel))
            continue;
        int dimension = vertices.GetChannel(channel).dimension & 0xF;
        m_UVInfo |= uint32_t((dimension - 1) | 4) << (4 * i);
        ReadChannelFloats(mesh, channel, dimension, floats);
        // Sets are stored one after another, not interleaved by vertex. With 4 vertices and
        // dimensions 2 and 3, set 0 takes values 0 to 7 and set 1 values 8 to 19.
        uvs.insert(uvs.end(), floats.begin(), floats.end());
    }
    // All sets are encoded in one call as a single run, so they share one start and range, and a
    // set with large coordinates coarsens the others.
    if (!uvs.empty())
        m_UV.EncodeFloats(uvs.data(), int(uvs.size()), 0, 1, bits.uv, true);

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (vertices.HasChannel(kShaderChannelNormal))
    {
        ReadChannelFloats(mesh, kShaderChannelNormal, 3, floats);
        pairs.clear();
        signs.clear();
        for (uint32_t v = 0; v < count; ++v)
        {
            // Only x and y are stored; z is reduced to its sign and rebuilt by RebuildZ.
            pairs.push_back(floats[v * 3]);
            pairs.push_back(floats[v * 3 + 1]);
            signs.push_back(Signs(floats[v * 3 + 2]));
        }
        m_Normals.EncodeFloats(pairs.data(), 2, 8, count, bits.normal, false);
        m_NormalSigns.EncodeInts(signs.data(), count);
    }
    if (vertices.HasChannel(kShaderChannelTangent))
    {
        ReadChannelFloats(mesh, kShaderChannelTangent, 4, floats);
        pairs.clear();
        signs.clear();
        for (uint32_t v = 0; v < count; ++v)
        {
            pairs.push_back(floats[v * 4]);
            pairs.push_back(floats[v * 4 + 1]);
            // Two signs per vertex, z then w, at v * 2 and v * 2 + 1; Decompress reads them in
            // that order.
            signs.push_back(Signs(floats[v * 4 + 2]));
            signs.push_back(Signs(floats[v * 4 + 3]));
        }
        m_Tangents.EncodeFloats(pairs.data(), 2, 8, count, bits.normal, false);
        m_TangentSigns.EncodeInts(signs.data(), count * 2);
    }
    if (vertices.HasChannel(kShaderChannelColor))
    {
        ReadChannelFloats(mesh, kShaderChannelColor, 4, floats);
        m_FloatColors.EncodeFloats(floats.data(), 4, 16, count, bits.color, false);
    }

    // The const_cast is needed because GetBoneWeights may have to build its four-bone copy first,
    // for layouts that do not store that form. Null means there is nothing to encode.
    const auto* four = static_cast<const BoneWeights4*>(const_cast<SharedMeshData&>(shared).GetBoneWeights(4));
    if (four != nullptr)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t v = 0; v < count; ++v)
        {
            const BoneWeights4& w = four[v];
            // Finds the last slot with a non-zero weight, so zeros between used slots are still
            // written and each weight keeps its slot.
            int last = 0;
            for (int j = 1; j < 4; ++j)
            {
                if (w.weight[j] != 0.0f)
                    last = j;
            }
            // Weights are stored in 31sts, at most three per vertex, and a vertex ends as soon as
            // its sum reaches 31. No count is stored, so the sum is the only thing that tells the
            // decoder where the next vertex begins.
            uint32_t sum = 0;
            int written = 0;
            for (int m = 0; m < 3 && m <= last && sum < 31; ++m)
            {
                uint32_t q = uint32_t(w.weight[m] * 31.0f);
                weights.push_back(q);
                indices.push_back(uint32_t(w.boneIndex[m]));
                sum += q;
                ++written;
            }
            // With four influences the fourth weight is implied: 0.4, 0.3, 0.2 and 0.1 store 12, 9
            // and 6, and the decoder gives the remaining 4 to the fourth bone. With fewer, the
            // amount lost to truncation goes to the last written weight: 0.5 and 0.5 give 15 and
            // 15, stored as 15 and 16. A vertex whose weights are all 0 thus becomes fully bound
            // to the bone in its first slot.
            if (last == 3 && sum <= 30)
                indices.push_back(uint32_t(w.boneIndex[3]));
            else if (sum <= 30 && written > 0)
                weights.back() += 31 - sum;
        }
        m_Weights.EncodeInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.EncodeInts(indices.data(), uint32_t(indices.size()));
    }
}

// Compares the claimed counts with what the sub-meshes can draw, so a small file cannot ask for a
// huge allocation. A mesh without sub-meshes reaches nothing, and then only empty vectors pass.
bool CompressedMesh::FitsMesh(const SharedMeshData& data) const
{
    // What the sub-meshes reach: the vertex and index counts that anything can draw.
    const uint64_t indexSize = data.indexFormat == kIndexFormatUInt32 ? 4 : 2;
    uint64_t vertices = 0, indices = 0;
    for (const SubMesh& s : data.subMeshes)
    {
        // Widened to 64 bits before adding, so large stored values cannot wrap around to a small
        // reach.
        vertices = std::max(vertices, uint64_t(s.baseVertex) + s.firstVertex + s.vertexCount);
        // firstByte is a byte offset: with 16-bit indices, a sub-mesh at byte 12 with 6 indices
        // reaches index 12.
        indices = std::max(indices, uint64_t(s.firstByte) / indexSize + s.indexCount);
    }
    // A 0-bit vector needs no data bytes for any count: only the mesh bounds it.
    const uint64_t v = m_Vertices.m_NumItems / 3;
    // 32 values per vertex are eight coordinate sets of four components; four weights and four
    // bone indices are the most a BoneWeights4 record can hold.
    if (!(v <= vertices && m_Triangles.m_NumItems <= indices && m_UV.m_NumItems <= 32 * v &&
          m_Weights.m_NumItems <= 4 * v && m_BoneIndices.m_NumItems <= 4 * v))
        return false;
    // Beyond the repeated-items limit, some vector holds data for every vertex (vertices
    // at one point that differ in coordinates, normals or colours are drawn by shaders),
    // and indices hold data.
    const bool verticesHeld = v <= kMaxRepeatedItems || HoldsData(m_Vertices, 3 * v) || HoldsData(m_UV, v) ||
                              HoldsData(m_Normals, 2 * v) || HoldsData(m_NormalSigns, v) ||
                              HoldsData(m_Tangents, 2 * v) || HoldsData(m_TangentSigns, 2 * v) ||
                              HoldsData(m_FloatColors, 4 * v);
    // A non-zero bit size is enough here, since IsConsistent has already matched the count with
    // the data.
    const bool indicesHeld = m_Triangles.m_NumItems <= kMaxRepeatedItems || m_Triangles.m_BitSize > 0;
    return verticesHeld && indicesHeld;
}

void CompressedMesh::Decompress(Mesh& mesh) const
{
    // The order matters, as FitsMesh relies on sizes that IsConsistent has verified. On refusal
    // the mesh has not been touched yet.
    if (!IsConsistent() || !FitsMesh(mesh.GetSharedData()))
    {
        DebugStringToFile("Corrupt compressed mesh", kCompressedMeshSource, 477, kLogMessageFlagError,
                          mesh.GetInstanceID());
        return;
    }
    mesh.MakeSharedDataUnique();
    SharedMeshData& shared = mesh.GetWritableSharedData();
    // The index format comes from the mesh, not from the compressed data, and must be set before
    // this call.
    if (shared.indexFormat == kIndexFormatUInt32)
    {
        shared.indexBuffer.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 4);
        m_Triangles.DecodeInts(reinterpret_cast<uint32_t*>(shared.indexBuffer.data()));
    }
    else if (shared.indexFormat == kIndexFormatUInt16)
    {
        shared.indexBuffer.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 2);
        m_Triangles.DecodeInts(reinterpret_cast<uint16_t*>(shared.indexBuffer.data()));
    }
    else
        LogUnknownIndexFormat(int(shared.indexFormat), 499);

    uint32_t count = m_Vertices.m_NumItems / 3;
    uint32_t channels = 0;
    VertexChannelFormats formats = kDefaultChannelFormats;
    // From here on, a filled vector is what puts its channel into the new vertex layout.
    if (count > 0)
        channels |= kShaderChannelVertexMask;
    if (!m_Normals.IsEmpty())
        channels |= kShaderChannelNormalMask;
    if (m_UVInfo != 0)
    {
        for (int i = 0; i < 8; ++i)
        {
            // Reads back the nibbles that Compress wrote: 0x65 yields set 0 with two components
            // and set 1 with three.
            uint32_t nibble = (m_UVInfo >> (4 * i)) & 0xF;
            if (nibble & 4)
            {
                channels |= 1u << (kShaderChannelTexCoord0 + i);
                formats.channels[kShaderChannelTexCoord0 + i] = {kChannelFormatFloat32, uint8_t((nibble & 3) + 1)};
            }
        }
    }
    else if (!m_UV.IsEmpty())
    {
        channels |= 1u << kShaderChannelTexCoord0;
        // Without m_UVInfo the number of sets follows from the count: four values per vertex mean
        // two sets, anything else a single one. The 64-bit product keeps a large vertex count from
        // wrapping.
        if (uint64_t(m_UV.m_NumItems) == 4ull * count)
            channels |= 1u << (kShaderChannelTexCoord0 + 1);
    }
    if (!m_Tangents.IsEmpty())
        channels |= kShaderChannelTangentMask;
    if (!m_FloatColors.IsEmpty())
    {
        channels |= kShaderChannelColorMask;
        // The vector's start and range give the extent of its values. Colours that leave 0 to 1,
        // such as start 0 with range 2, need floats, because the byte form would clamp them.
        if (m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f)
            formats.channels[kShaderChannelColor] = {kChannelFormatFloat32, 4};
    }
    if (!m_Weights.IsEmpty())
        channels |= kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask;

    mesh.ResizeVertices(count, channels, channels, formats);
    // Fetched again after the resize, which replaces the layout, so channel pointers must be taken
    // only from this point on.
    VertexData& vertices = mesh.GetWritableSharedData().vertexData;
    // With no vertices there is nothing to decode into, but the index buffer has already been
    // filled.
    if (count == 0 || vertices.GetDataPtr() == nullptr)
        return;

    m_Vertices.DecodeFloats(reinterpret_cast<float*>(vertices.GetChannelDataPtr(kShaderChannelVertex)), 3,
                            int(vertices.GetChannelStride(kShaderChannelVertex)), 0, count);

    // Position in the shared coordinate run. Each present set advances it by vertices times
    // dimension, so the sets must be visited in the order Compress appended them.
    uint64_t consumed = 0;
    for (int i = 0; i < 8; ++i)
    {
        int channel = kShaderChannelTexCoord0 + i;
        if (!vertices.HasChannel(channel))
            continue;
        int dimension = vertices.GetChannel(channel).dimension & 0xF;
        // Values past the vector's end decode as its start (the reader stops at the data).
        if (consumed > m_UV.m_NumItems)
            consumed = m_UV.m_NumItems;
        m_UV.DecodeFloats(reinterpret_cast<float*>(vertices.GetChannelDataPtr(channel)), dimension,
                          int(vertices.GetChannelStride(channel)), uint32_t(consumed), count);
        consumed += uint64_t(count) * uint64_t(dimension);
    }

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (vertices.HasChannel(kShaderChannelNormal))
    {
        pairs.resize_uninitialized(size_t(count) * 2);
        // DecodeInts takes no limit and writes every stored item, so the buffer is sized by the
        // vector itself; IsConsistent made that equal to the vertex count.
        signs.resize_uninitialized(m_NormalSigns.m_NumItems);
        m_Normals.DecodeFloats(pairs.data(), 2, 8, 0, count);
        m_NormalSigns.DecodeInts(signs.data());
        uint8_t* dst = vertices.GetChannelDataPtr(kShaderChannelNormal);
        uint32_t stride = vertices.GetChannelStride(kShaderChannelNormal);
        for (uint32_t v = 0; v < count; ++v, dst += stride)
        {
            float xyz[3];
            // Built in a local array and copied, since the destination is an interleaved stream
            // addressed by bytes.
            RebuildZ(pairs[v * 2], pairs[v * 2 + 1], signs[v] != 0, xyz);
            std::memcpy(dst, xyz, sizeof(xyz));
        }
    }
    if (vertices.HasChannel(kShaderChannelTangent))
    {
        pairs.resize_uninitialized(size_t(count) * 2);
        signs.resize_uninitialized(m_TangentSigns.m_NumItems);
        m_Tangents.DecodeFloats(pairs.data(), 2, 8, 0, count);
        m_TangentSigns.DecodeInts(signs.data());
        uint8_t* dst = vertices.GetChannelDataPtr(kShaderChannelTangent);
        uint32_t stride = vertices.GetChannelStride(kShaderChannelTangent);
        for (uint32_t v = 0; v < count; ++v, dst += stride)
        {
            float xyzw[4];
            RebuildZ(pairs[v * 2], pairs[v * 2 + 1], signs[v * 2] != 0, xyzw);
            // RebuildZ fills the first three components; w comes from its own sign and is
            // therefore exactly 1 or -1.
            xyzw[3] = signs[v * 2 + 1] != 0 ? 1.0f : -1.0f;
            std::memcpy(dst, xyzw, sizeof(xyzw));
        }
    }
    if (vertices.HasChannel(kShaderChannelColor))
    {
        dynamic_array<float> colors(kMemTempAlloc);
        colors.resize_uninitialized(size_t(count) * 4);
        m_FloatColors.DecodeFloats(colors.data(), 4, 16, 0, count);
        uint8_t* dst = vertices.GetChannelDataPtr(kShaderChannelColor);
        uint32_t stride = vertices.GetChannelStride(kShaderChannelColor);
        // The format chosen before the resize decides whether the decoded floats are copied as
        // they are or converted.
        bool bytes = vertices.GetChannel(kShaderChannelColor).format == kChannelFormatUNorm8;
        for (uint32_t v = 0; v < count; ++v, dst += stride)
        {
            const float* c = colors.data() + size_t(v) * 4;
            if (!bytes)
            {
                std::memcpy(dst, c, 16);
                continue;
            }
            // Clamped first because quantised values may stray slightly outside 0 to 1, then
            // rounded by adding one half: 0.5 becomes 128 and 1.0 becomes 255.
            for (int k = 0; k < 4; ++k)
                dst[k] = uint8_t(std::min(std::max(c[k], 0.0f), 1.0f) * 255.0f + 0.5f);
        }
    }
    if (!m_Weights.IsEmpty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        indices.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_Weights.DecodeInts(weights.data());
        m_BoneIndices.DecodeInts(indices.data());
        dynamic_array<BoneWeights4> result(kMemTempAlloc);
        // Zeroed records matter when the weights run out early: the remaining vertices keep weight
        // 0 on bone 0.
        result.resize_initialized(count, BoneWeights4{});
        size_t indexAt = 0;
        // Bone indices have their own cursor because there may be more of them than weights, one
        // extra for each implied fourth weight. Past the end it yields bone 0.
        auto nextIndex = [&]() { return indexAt < indices.size() ? int32_t(indices[indexAt++]) : 0; };
        uint32_t vertex = 0, slot = 0, sum = 0;
        // One pass over the weights, with `slot` and `sum` describing the current vertex. Stored
        // 12, 9, 6 fills three slots, reaches 27 without ending, and so derives the fourth weight
        // as 4/31; a stored 31 ends its vertex at once.
        for (size_t w = 0; w < weights.size() && vertex < count; ++w)
        {
            BoneWeights4& record = result[vertex];
            uint32_t q = weights[w];
            record.weight[slot] = float(double(q) / 31.0);
            record.boneIndex[slot] = nextIndex();
            sum += q;
            // The vertex is complete, so no index may be read for its unused slots, or every later
            // vertex would get the wrong bones.
            if (sum >= 31)
            {
                for (uint32_t s = slot + 1; s < 4; ++s)
                {
                    record.weight[s] = 0.0f;
                    record.boneIndex[s] = 0;
                }
                ++vertex;
                slot = 0;
                sum = 0;
            }
            else if (slot < 2)
                ++slot;
            else
            {
                // Reached only after three weights with a sum of at most 30, so the unsigned
                // subtraction cannot wrap.
                record.weight[3] = float(double(31 - sum) / 31.0);
                record.boneIndex[3] = nextIndex();
                ++vertex;
                slot = 0;
                sum = 0;
            }
        }
        // The blend channels were already laid out by the resize above, so the records only need
        // copying in. This call clears no skin cache; a largest bone index computed earlier stays
        // until ClearSkinCaches.
        mesh.SetBoneWeightsUnchecked(result.data(), count);
    }
}
