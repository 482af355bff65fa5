// Mesh indices and sub-meshes: one index buffer cut into sub-mesh ranges.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Reads one index of 2 or 4 bytes and widens it to 32 bits. The copy through memcpy lets p
    // have any alignment, since a sub-mesh's first byte is not checked for it.
    uint32_t LoadIndex(const uint8_t* p, uint32_t size)
    {
        if (size == 4)
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }

    // The counterpart of LoadIndex. With a size of 2 just the low 16 bits are kept, so 65537 would
    // be stored as 1; callers pass values that fit the buffer's format.
    void StoreIndex(uint8_t* p, uint32_t size, uint32_t value)
    {
        if (size == 4)
            std::memcpy(p, &value, 4);
        else
        {
            uint16_t v = uint16_t(value);
            std::memcpy(p, &v, 2);
        }
    }

    // The indices a sub-mesh's range actually holds inside the buffer.
    uint32_t IndicesInBuffer(const SubMesh& subMesh, size_t bufferSize, uint32_t indexSize)
    {
        // A range that starts at or past the end holds nothing, and returning here also keeps the
        // subtraction below from wrapping. Otherwise the count is cut to whole indices: with a
        // 20-byte buffer, first byte 8, 4-byte indices and an indexCount of 6, (20 - 8) / 4 gives
        // 3.
        if (subMesh.firstByte >= bufferSize)
            return 0;
        size_t available = (bufferSize - subMesh.firstByte) / indexSize;
        return uint32_t(std::min<size_t>(available, subMesh.indexCount));
    }

    // Appends a triangle list to out without clearing it. The caller passes a count already
    // limited by IndicesInBuffer, because nothing here checks the buffer's end. The add value is
    // applied to each index as it is read, which leaves the comparisons between indices
    // unaffected.
    void AppendTriangles(const uint8_t* indices, uint32_t count, uint32_t indexSize, int32_t topology, uint32_t add,
                         dynamic_array<uint32_t>& out)
    {
        auto at = [&](uint32_t i) { return LoadIndex(indices + size_t(i) * indexSize, indexSize) + add; };
        switch (topology)
        {
        case kPrimitiveTriangles:
            for (uint32_t i = 0; i < count; ++i)
                out.push_back(at(i));
            break;
        case kPrimitiveQuads:
            // Each group of four becomes two triangles that share the a-c diagonal: 0, 1, 2, 3
            // gives 0, 1, 2 and 0, 2, 3. One to three leftover indices are ignored.
            for (uint32_t q = 0; q + 4 <= count; q += 4)
            {
                uint32_t a = at(q), b = at(q + 1), c = at(q + 2), d = at(q + 3);
                uint32_t tri[6] = {a, b, c, a, c, d};
                for (uint32_t v : tri)
                    out.push_back(v);
            }
            break;
        case kPrimitiveTriangleStrip:
        {
            // Without this check the loops would still produce nothing, since j + 2 < count fails
            // for fewer than three indices.
            if (count < 3)
                break;
            size_t triangles = 0;
            // A first pass counts the triangles that will be kept, so that the output grows once
            // by the exact amount.
            for (uint32_t j = 0; j + 2 < count; ++j)
            {
                uint32_t a = at(j), b = at(j + 1), c = at(j + 2);
                if (a != b && b != c && a != c)
                    ++triangles;
            }
            out.reserve(out.size() + triangles * 3);
            for (uint32_t j = 0; j + 2 < count; ++j)
            {
                uint32_t a = at(j), b = at(j + 1), c = at(j + 2);
                // Triangles with a repeated index have no area; strips use them to join separate
                // pieces, and they are dropped from the list.
                if (a == b || b == c || a == c)
                    continue;
                // Each odd triangle of a strip runs the other way round, so two corners are
                // swapped to keep the winding: 0, 1, 2, 3 gives 0, 1, 2 and then 2, 1, 3. The
                // parity is that of the position in the strip, so dropped triangles still count
                // towards it.
                if (j & 1)
                    std::swap(a, b);
                out.push_back(a);
                out.push_back(b);
                out.push_back(c);
            }
            break;
        }
        default:
            break;
        }
    }
} // namespace

// Gives a pointer straight into the shared index buffer, or null when the sub-mesh does not exist
// or starts at or past the buffer's end. The pointer holds until the buffer is resized or
// replaced, so fetch it again after changing indices.
const void* Mesh::GetSubMeshIndexData(uint32_t subMesh) const
{
    if (subMesh >= GetSubMeshCount())
        return nullptr;
    const SubMesh& s = m_SharedData->subMeshes[subMesh];
    if (s.firstByte >= m_SharedData->indexBuffer.size())
        return nullptr;
    return m_SharedData->indexBuffer.data() + s.firstByte;
}

// Replaces one sub-mesh's indices in three stages: check the input, resize that sub-mesh's slice
// inside the common buffer, then convert and copy the values. A rejected call logs an error and
// returns false before the buffer or a sub-mesh is touched. The source must not point into this
// mesh's own index buffer, which may be moved before the source is read.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags,
                      uint32_t baseVertex)
{
    // The reference below must be taken after this call, because the call may replace the data
    // that m_SharedData points to.
    MakeSharedDataUnique();
    SharedMeshData& data = *m_SharedData;
    // A null source is accepted for an empty list, or when only the space is wanted.
    if (indices == nullptr && count != 0 && !(flags & kSetIndicesResizeOnly))
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }
    // The source's index width is independent of the buffer's; the copy further down converts
    // between them.
    uint32_t sourceSize = (flags & kSetIndicesSource16Bit) ? 2 : 4;
    if (!(flags & (kSetIndicesResizeOnly | kSetIndicesSkipRangeCheck)))
    {
        uint64_t vertexCount = GetVertexCount();
        const auto* src = static_cast<const uint8_t*>(indices);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The sum is made in 64 bits so that a large index plus baseVertex cannot wrap back
            // into range. With 5 vertices and a baseVertex of 2, index 2 passes and index 3 is
            // refused.
            if (uint64_t(LoadIndex(src + size_t(i) * sourceSize, sourceSize)) + baseVertex >= vertexCount)
            {
                ErrorStringObject(Format("Failed setting triangles. Some indices are referencing out of bounds "
                                         "vertices. IndexCount: %d, VertexCount: %d",
                                         int(count), int(vertexCount))
                                      .c_str(),
                                  GetInstanceID());
                return false;
            }
        }
    }

    uint32_t indexSize = data.GetIndexSize();
    SubMesh& target = data.subMeshes[subMesh];
    // Both limits keep the old slice inside the buffer even when the sub-mesh describes more bytes
    // than exist, so the moves below never start beyond the end.
    size_t first = std::min<size_t>(target.firstByte, data.indexBuffer.size());
    size_t oldBytes = std::min<size_t>(size_t(target.indexCount) * indexSize, data.indexBuffer.size() - first);
    size_t newBytes = size_t(count) * indexSize;
    // Shrinking moves the tail down before the buffer is cut. Two sub-meshes of six 16-bit indices
    // take 24 bytes; giving the first one three indices moves bytes 12 to 23 down to 6 and leaves
    // 18 bytes.
    if (newBytes < oldBytes)
    {
        size_t d = oldBytes - newBytes;
        uint8_t* base = data.indexBuffer.data();
        std::memmove(base + first + newBytes, base + first + oldBytes, data.indexBuffer.size() - first - oldBytes);
        data.indexBuffer.resize_uninitialized(data.indexBuffer.size() - d);
    }
    else if (newBytes > oldBytes)
    {
        // Growing resizes first and then moves the tail up, and the data pointer is fetched after
        // the resize because that may reallocate. In the same 24-byte buffer, nine indices for the
        // first sub-mesh move bytes 12 to 23 up to 18. The gap is zeroed, so a resize-only call
        // leaves defined values in the added part.
        size_t d = newBytes - oldBytes;
        size_t oldSize = data.indexBuffer.size();
        data.indexBuffer.resize_uninitialized(oldSize + d);
        uint8_t* base = data.indexBuffer.data();
        size_t insertAt = first + oldBytes;
        std::memmove(base + insertAt + d, base + insertAt, oldSize - insertAt);
        std::memset(base + insertAt, 0, d);
    }
    target.firstByte = uint32_t(first);
    target.indexCount = count;
    target.topology = topology;
    // Later sub-meshes are laid end to end after this one, which relies on the ranges being stored
    // in sub-mesh order without gaps. The loop has to go forward, as each start is derived from
    // the one just updated.
    for (size_t k = size_t(subMesh) + 1; k < data.subMeshes.size(); ++k)
    {
        const SubMesh& previous = data.subMeshes[k - 1];
        data.subMeshes[k].firstByte = previous.firstByte + previous.indexCount * indexSize;
    }

    if (!(flags & kSetIndicesResizeOnly) && count != 0)
    {
        const auto* src = static_cast<const uint8_t*>(indices);
        uint8_t* dst = data.indexBuffer.data() + first;
        for (uint32_t i = 0; i < count; ++i)
            StoreIndex(dst + size_t(i) * indexSize, indexSize, LoadIndex(src + size_t(i) * sourceSize, sourceSize));
    }

    if (flags & kSetIndicesWholeMesh)
    {
        // For the whole mesh the vertex range and bounds are already known, so the scan over the
        // indices is skipped.
        SubMesh& whole = data.subMeshes[0];
        whole.baseVertex = baseVertex;
        whole.firstVertex = 0;
        whole.vertexCount = GetVertexCount();
        whole.localAABB = m_LocalAABB;
    }
    else
    {
        // The base vertex is set before the range is recalculated, because that step resets it to
        // zero for an empty sub-mesh.
        data.subMeshes[subMesh].baseVertex = baseVertex;
        RecalculateSubMeshVertexRange(subMesh);
        if (!(flags & kSetIndicesKeepBounds))
            RecalculateSubMeshBounds(subMesh);
    }
    SetChannelsDirty(0, true);
    return true;
}

// Replaces the contents of out with the sub-mesh's indices widened to 32 bits, in their stored
// topology. On a bad sub-mesh index out is left empty, and a range that runs past the buffer
// yields just the indices that are there.
void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SharedMeshData& data = *m_SharedData;
    const SubMesh& s = data.subMeshes[subMesh];
    uint32_t indexSize = data.GetIndexSize();
    uint32_t count = IndicesInBuffer(s, data.indexBuffer.size(), indexSize);
    uint32_t add = addBaseVertex ? s.baseVertex : 0;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(LoadIndex(data.indexBuffer.data() + s.firstByte + size_t(i) * indexSize, indexSize) + add);
}

// Like GetIndices, but quads and strips are turned into a triangle list. Lines and points have no
// triangles, so they log an error and leave out empty.
void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool addBaseVertex) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SharedMeshData& data = *m_SharedData;
    const SubMesh& s = data.subMeshes[subMesh];
    if (s.topology == kPrimitiveLines || s.topology == kPrimitiveLineStrip || s.topology == kPrimitivePoints)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return;
    }
    uint32_t indexSize = data.GetIndexSize();
    uint32_t count = IndicesInBuffer(s, data.indexBuffer.size(), indexSize);
    if (count == 0)
        return;
    AppendTriangles(data.indexBuffer.data() + s.firstByte, count, indexSize, s.topology,
                    addBaseVertex ? s.baseVertex : 0, out);
}

// Joins the triangles of all sub-meshes. The base vertex is added each time, since the joined list
// no longer tells which sub-mesh an index came from. A sub-mesh of lines or points logs its error
// and adds nothing.
void Mesh::GetTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    dynamic_array<uint32_t> one(kMemTempAlloc);
    for (uint32_t k = 0; k < GetSubMeshCount(); ++k)
    {
        GetTriangles(one, k, true);
        out.insert(out.end(), one.begin(), one.end());
    }
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    MakeSharedDataUnique();
    SharedMeshData& data = *m_SharedData;
    uint32_t current = GetSubMeshCount();
    if (count == 0)
    {
        data.indexBuffer.clear_dealloc();
        data.subMeshes.clear_dealloc();
    }
    else if (count < current)
    {
        // The buffer is cut where the first dropped sub-mesh begins, which removes the indices of
        // all later ones too because ranges are stored in order. This must happen before the
        // sub-mesh array shrinks and that entry is gone.
        data.indexBuffer.resize_uninitialized(
            std::min<size_t>(data.subMeshes[count].firstByte, data.indexBuffer.size()));
        data.subMeshes.resize_uninitialized(count);
    }
    else if (count > current)
    {
        // New sub-meshes start empty at the end of the buffer, so a later SetIndices inserts their
        // indices after the existing ones.
        SubMesh fresh;
        fresh.firstByte = uint32_t(data.indexBuffer.size());
        data.subMeshes.resize_initialized(count, fresh);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

// Changing the format discards all indices and leaves a single default sub-mesh; nothing is
// converted, so indices have to be set again. A value other than the 32-bit format selects 16
// bits.
void Mesh::SetIndexFormat(int32_t format)
{
    if (format == GetIndexFormat())
        return;
    MakeSharedDataUnique();
    SharedMeshData& data = *m_SharedData;
    data.subMeshes.clear();
    data.subMeshes.push_back(SubMesh());
    data.indexBuffer.clear_dealloc();
    data.indexFormat = format == kIndexFormatUInt32 ? kIndexFormatUInt32 : kIndexFormatUInt16;
}

// Sets the raw size of the buffer in indices. The sub-mesh ranges are not adjusted and added bytes
// are uninitialised, so the caller has to fill both in. An unchanged size returns before the
// shared data is made unique, which avoids a needless copy.
void Mesh::ResizeIndexBuffer(uint32_t indexCount)
{
    size_t bytes = size_t(indexCount) * m_SharedData->GetIndexSize();
    if (bytes == m_SharedData->indexBuffer.size())
        return;
    MakeSharedDataUnique();
    m_SharedData->indexBuffer.resize_uninitialized(bytes);
}

// Finds the lowest and highest stored index of a sub-mesh, without the base vertex. Indices 2, 5,
// 3 give a firstVertex of 2 and a vertexCount of 4.
void Mesh::RecalculateSubMeshVertexRange(uint32_t subMesh)
{
    MakeSharedDataUnique();
    if (subMesh >= GetSubMeshCount())
        return;
    SharedMeshData& data = *m_SharedData;
    SubMesh& s = data.subMeshes[subMesh];
    uint32_t indexSize = data.GetIndexSize();
    uint32_t count = IndicesInBuffer(s, data.indexBuffer.size(), indexSize);
    if (s.indexCount == 0)
    {
        s.baseVertex = 0;
        s.firstVertex = 0;
        s.vertexCount = 0;
        return;
    }
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t v = LoadIndex(data.indexBuffer.data() + s.firstByte + size_t(i) * indexSize, indexSize);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The sub-mesh claims indices but none lie in the buffer, so lo still holds its starting
    // maximum and must not be stored.
    if (count == 0)
        lo = hi = 0;
    s.firstVertex = lo;
    s.vertexCount = hi - lo + 1;
}

// Checks every index that lies in the buffer, plus its sub-mesh's base vertex, against
// vertexCount. The 64-bit sum cannot wrap, and a mesh without indices passes even when vertexCount
// is zero.
bool Mesh::AreIndicesInRange(uint32_t vertexCount) const
{
    const SharedMeshData& data = *m_SharedData;
    if (data.indexBuffer.empty())
        return true;
    uint32_t indexSize = data.GetIndexSize();
    for (const SubMesh& s : data.subMeshes)
    {
        uint32_t count = IndicesInBuffer(s, data.indexBuffer.size(), indexSize);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint64_t v = LoadIndex(data.indexBuffer.data() + s.firstByte + size_t(i) * indexSize, indexSize);
            if (v + s.baseVertex >= vertexCount)
                return false;
        }
    }
    return true;
}

// Counts from each sub-mesh's indexCount without looking at the buffer. Strips count their
// zero-area triangles as well, which GetTriangles leaves out.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& s : m_SharedData->subMeshes)
    {
        uint32_t n = s.indexCount;
        switch (s.topology)
        {
        case kPrimitiveTriangles:
            total += n / 3;
            break;
        case kPrimitiveTriangleStrip:
            total += n < 2 ? 0 : n - 2;
            break;
        case kPrimitiveQuads:
            // Quads are counted as triangles, two for each complete quad: 10 indices give 5, and
            // clearing the low bit leaves 4.
            total += (n / 2) & ~1u;
            break;
        case kPrimitiveLines:
            total += n / 2;
            break;
        case kPrimitiveLineStrip:
            total += n == 0 ? 0 : n - 1;
            break;
        case kPrimitivePoints:
            total += n;
            break;
        default:
            break;
        }
    }
    return total;
}

// Describes what to draw for a sub-mesh. An index past the end falls back to the last sub-mesh, so
// 3 on a mesh with two sub-meshes gives sub-mesh 1, and a mesh without sub-meshes gives an empty
// triangle range.
SubMeshDrawRange Mesh::GetSubMeshDrawRange(uint32_t subMesh, bool stripsFromCopy) const
{
    if (GetSubMeshCount() == 0)
        return SubMeshDrawRange{kPrimitiveTriangles, 0, 0, 0, 0, 0, 0};
    const SubMesh& s = m_SharedData->subMeshes[std::min<uint32_t>(subMesh, GetSubMeshCount() - 1)];
    SubMeshDrawRange range{s.topology, s.firstByte, s.indexCount, s.baseVertex, s.firstVertex, s.vertexCount, 0};
    if ((s.topology == kPrimitiveTriangleStrip && stripsFromCopy) || (s.topology == kPrimitiveQuads && !stripsFromCopy))
    {
        // Topology, first byte and count switch to the triangulated range; the base vertex and
        // vertex range stay those of the sub-mesh.
        range.topology = kPrimitiveTriangles;
        range.firstByte = s.triangulatedFirstByte;
        range.indexCount = s.triangulatedIndexCount;
    }
    return range;
}

void Mesh::SwapIndexEndianness()
{
    MakeSharedDataUnique();
    dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
    uint32_t indexSize = m_SharedData->GetIndexSize();
    // Each index has its bytes reversed in place, so a second call restores the buffer. Trailing
    // bytes too few for a whole index are left alone.
    for (size_t i = 0; i + indexSize <= buffer.size(); i += indexSize)
        std::reverse(buffer.data() + i, buffer.data() + i + indexSize);
}
