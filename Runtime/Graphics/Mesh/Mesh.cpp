/*
 * Edits, measures and reads back mesh geometry kept in a reference-counted SharedMeshData block.
 * Setters such as SetVertices first give the mesh a block of its own through MakeSharedDataUnique,
 * then shape the vertex layout with ResizeVertices, EnsureChannels or RemoveChannels, and then
 * copy the data in. Changes are marked in dirty flags and announced to the objects using the mesh;
 * bounds changes also reach the registered listeners. The largest bone index and the per-bone
 * boxes are worked out on demand and kept until ClearSkinCaches drops them; a change of positions
 * or indices drops the boxes too.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

IMPLEMENT_REGISTER_CLASS(Mesh, "Mesh", 43)

MessageIdentifier kDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds");
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete");

namespace
{
    // A new box is inverted, with its minimum above its maximum, so the first point encapsulated
    // sets both ends. RecalculateBounds tests for that inversion to see whether any point was
    // added.
    MinMaxAABB EmptyBox()
    {
        return MinMaxAABB();
    }

    template <class Index>
    void AppendIndices(const void* data, uint32_t count, uint32_t add, dynamic_array<uint32_t>& out)
    {
        const auto* indices = static_cast<const Index*>(data);
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(uint32_t(indices[i]) + add);
    }

    // Here i counts indices, not bytes. Any size other than 4 is read as 16 bits, and memcpy keeps
    // the read valid whatever the alignment of the buffer.
    uint32_t ReadIndex(const uint8_t* buffer, uint32_t indexSize, size_t i)
    {
        if (indexSize == 4)
        {
            uint32_t value;
            std::memcpy(&value, buffer + i * 4, 4);
            return value;
        }
        uint16_t value;
        std::memcpy(&value, buffer + i * 2, 2);
        return value;
    }
} // namespace

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Shapes(kMemDynamicArray), m_BonesAABB(label), m_BoneNameHashes(label), m_ObjectUsers(this)
{
    m_SharedData = SharedMeshData::Create(label);
    // A mesh starts with one empty sub-mesh, and Clear returns to the same state, so sub-mesh 0
    // exists on a new or cleared mesh.
    m_SharedData->subMeshes.push_back(SubMesh());
}

Mesh::~Mesh()
{
    // The shared data and device buffers normally went in MainThreadCleanup; a mesh
    // destroyed without it still gives its reference back.
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

// The caller owns the added reference and must release it. While it is held the count is above
// one, so the next edit through MakeSharedDataUnique works on a clone and the holder's block stays
// as it was.
SharedMeshData* Mesh::AcquireSharedMeshData() const
{
    m_SharedData->Retain();
    return m_SharedData;
}

// Copy on write. The block is cloned before the reference is released, because the release may
// free it. References and pointers into the old block must be fetched again after this call,
// unless the block was already unshared.
void Mesh::MakeSharedDataUnique()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = SharedMeshData::Clone(GetMemoryLabel(), *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

// ---- Layout ----

ChannelStreamOrder Mesh::GetChannelStreamOrder(uint32_t channelMask) const
{
    const SharedMeshData& data = *m_SharedData;
    // Bone indices, variable-count weights or blend shapes each select the split layout below;
    // without them the vertex data's default stream order is used.
    bool skinning = (channelMask & kShaderChannelBlendIndicesMask) != 0 || !data.variableBoneCountWeights.empty() ||
                    !m_Shapes.channels.empty();
    if (!skinning)
        return data.vertexData.GetChannelStreamOrder();
    ChannelStreamOrder order{};
    uint32_t middle = (1u << kShaderChannelColor) | 0xFF0u; // channels 3..11
    // The middle stream exists only if there are colours or texture coordinates. Positions, one
    // texture set and bones give streams 0, 1 and 2; with positions and bones alone the bones move
    // up to stream 1, so no stream is left empty between them.
    uint8_t middleStream = (channelMask & middle) != 0 ? 1 : 0;
    uint8_t boneStream = uint8_t(middleStream + 1);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        uint8_t stream = c <= kShaderChannelTangent ? 0 : c <= kShaderChannelTexCoord7 ? middleStream : boneStream;
        // The stream sits in the high four bits and the channel in the low four: channel 4 in
        // stream 1 becomes 0x14.
        order.entries[c] = uint8_t((stream << 4) | c);
    }
    return order;
}

void Mesh::ResizeVertices(uint32_t count, uint32_t wantedChannels, uint32_t addChannels,
                          const VertexChannelFormats& formats)
{
    // This reference is into the block as it is now. The mask and count are copied out of it
    // before MakeSharedDataUnique, after which it may name a released block.
    const VertexData& vertices = m_SharedData->vertexData;
    uint32_t current = vertices.GetChannelMask();
    uint32_t oldCount = vertices.GetVertexCount();
    if (count == oldCount && wantedChannels == current && addChannels == 0)
        return;
    MakeSharedDataUnique();
    // With current channels 0b011 and wanted 0b101, 0b100 is added and 0b010 removed. Through
    // addChannels a caller can also name a channel that is already present, which skips the early
    // return above.
    uint32_t add = addChannels | (wantedChannels & ~current);
    uint32_t remove = current & ~wantedChannels;
    m_SharedData->vertexData.Resize(count, add, remove, GetChannelStreamOrder(wantedChannels), formats);
    // The variable-count table is laid out by vertex, so it has to follow the new count or its
    // offsets would no longer match.
    if (count != oldCount && !m_SharedData->variableBoneCountWeights.empty())
        VariableBoneCountWeights::ResizeVertexCount(m_SharedData->variableBoneCountWeights, oldCount, count);
    m_DirtyFlags |= kVertexDataDirty;
}

// Makes the given channels exist in exactly the given formats. If they already do, nothing is
// cloned, resized or marked dirty. Entries of formats outside the channel mask are not looked at.
void Mesh::EnsureChannels(uint32_t channels, const VertexChannelFormats& formats)
{
    VertexData& vertices = m_SharedData->vertexData;
    bool formatsMatch = true;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!((channels >> c) & 1))
            continue;
        // The component count is in the low four bits of dimension, hence the mask before
        // comparing.
        const ChannelInfo& info = vertices.GetChannel(c);
        if (!info.IsValid() || info.format != formats.channels[c].format ||
            (info.dimension & 0xF) != formats.channels[c].dimension)
            formatsMatch = false;
    }
    if (formatsMatch)
        return;
    MakeSharedDataUnique();
    // Fetched again because the line above may have replaced the block.
    VertexData& unique = m_SharedData->vertexData;
    unique.Resize(unique.GetVertexCount(), channels, 0, GetChannelStreamOrder(channels | unique.GetChannelMask()),
                  formats);
    m_DirtyFlags |= kVertexDataDirty;
}

void Mesh::RemoveChannels(uint32_t channels)
{
    // Tested before MakeSharedDataUnique, so removing channels that are not there does not cost a
    // clone.
    if ((m_SharedData->vertexData.GetChannelMask() & channels) == 0)
        return;
    MakeSharedDataUnique();
    VertexData& vertices = m_SharedData->vertexData;
    uint32_t remaining = vertices.GetChannelMask() & ~channels;
    vertices.Resize(vertices.GetVertexCount(), 0, channels, GetChannelStreamOrder(remaining), kDefaultChannelFormats);
    m_DirtyFlags |= kVertexDataDirty;
}

// ---- Channels ----

void Mesh::SetVertices(const Vector3f* vertices, size_t count)
{
    uint32_t n = uint32_t(count);
    uint32_t a = GetVertexCount();
    // Shrinking is refused while an index still names a vertex that would go: a quad using index 3
    // cannot drop to three vertices. The test comes before any change, so a refused call leaves
    // the mesh as it was.
    if (n < a && !AreIndicesInRange(n))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.",
                          GetInstanceID());
        return;
    }
    MakeSharedDataUnique();
    if (n != a)
    {
        uint32_t before = GetAvailableChannels();
        ResizeVertices(n, before | kShaderChannelVertexMask);
        uint32_t others = before & ~kShaderChannelVertexMask;
        // Growing from 4 to 6 vertices fills two entries, starting at vertex 4, in the channels
        // other than position. A mesh that had no vertices is left out.
        if (a != 0 && n > a && others != 0)
            FillChannelDefaults(a, n - a, others, m_SharedData->vertexData);
    }
    // Needed even when the count is unchanged: positions may be stored in another format, and the
    // loop below writes three floats per vertex.
    EnsureChannels(kShaderChannelVertexMask);
    VertexData& data = m_SharedData->vertexData;
    if (uint8_t* dst = data.GetChannelDataPtr(kShaderChannelVertex))
    {
        uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
        for (uint32_t i = 0; i < n; ++i, dst += stride)
            std::memcpy(dst, &vertices[i], sizeof(Vector3f));
    }
    SetChannelsDirty(kShaderChannelVertexMask, false);
    // With the same count the old bounds stay, so a caller that only moves vertices has to
    // recalculate them itself.
    if (n != a)
        RecalculateBounds();
}

// Replaces one channel from a tightly packed array. True means the mesh was changed, and the
// public setters notify users only then. A null or empty source removes the channel and counts as
// a change; a wrong length is logged and gives false.
template <class T>
bool Mesh::SetChannelArray(int channel, const T* source, size_t count, VertexChannelFormatDimension format)
{
    MakeSharedDataUnique();
    uint32_t bit = 1u << channel;
    if (source == nullptr || count == 0)
    {
        RemoveChannels(bit);
        m_DirtyFlags |= kVertexDataDirty;
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorStringObject(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                 "Mesh.vertices array.",
                                 GetShaderChannelScriptName(channel))
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[channel] = format;
    EnsureChannels(bit, formats);
    VertexData& data = m_SharedData->vertexData;
    // The element size comes from the stored format and not from T, so texture coordinates can be
    // passed as plain bytes. Three 32-bit floats give 12 bytes per vertex.
    uint32_t size = GetChannelSize(data.GetChannel(channel));
    if (uint8_t* dst = data.GetChannelDataPtr(channel))
    {
        uint32_t stride = data.GetChannelStride(channel);
        const auto* src = reinterpret_cast<const uint8_t*>(source);
        for (size_t i = 0; i < count; ++i, dst += stride, src += size)
            std::memcpy(dst, src, size);
    }
    m_DirtyFlags |= kVertexDataDirty;
    return true;
}

void Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    if (SetChannelArray(kShaderChannelNormal, normals, count, {kChannelFormatFloat32, 3}))
        NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    if (SetChannelArray(kShaderChannelTangent, tangents, count, {kChannelFormatFloat32, 4}))
        NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::SetColors32(const ColorRGBA32* colors, size_t count)
{
    if (SetChannelArray(kShaderChannelColor, colors, count, {kChannelFormatUNorm8, 4}))
        NotifyObjectUsers(kDidModifyMesh);
}

// Shares the colour channel with SetColors32, so the setter called last decides the stored format.
// After this one the channel holds floats and GetColor32Iterator is null.
void Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    if (SetChannelArray(kShaderChannelColor, colors, count, {kChannelFormatFloat32, 4}))
        NotifyObjectUsers(kDidModifyMesh);
}

// The array holds count times dimension floats: four vertices with two components take eight. A
// set or dimension out of range is ignored without a message.
void Mesh::SetUVs(int uvIndex, const float* uvs, int dimension, size_t count)
{
    if (uvIndex < 0 || uvIndex > 7 || dimension < 1 || dimension > 4)
        return;
    int channel = kShaderChannelTexCoord0 + uvIndex;
    if (SetChannelArray(channel, reinterpret_cast<const uint8_t*>(uvs), count,
                        {kChannelFormatFloat32, uint8_t(dimension)}))
        SetChannelsDirty(1u << channel, false);
}

// Reads one channel into a packed array, converting the format where it differs, so colours stored
// as bytes can be asked for as floats. The buffer must have room for the current vertex count in
// the requested format.
void Mesh::CopyChannelOut(int channel, VertexChannelFormatDimension format, void* out) const
{
    const VertexData& source = m_SharedData->vertexData;
    uint32_t n = source.GetVertexCount();
    // Used for its layout alone: it describes one packed channel, while the data itself goes
    // straight to the caller's buffer.
    VertexData target(kMemTempAlloc);
    target.SetSingleChannelLayout(n, channel, format);
    // Cleared before the channel test, so a missing channel reads as zeros rather than as whatever
    // the buffer held.
    std::memset(out, 0, target.GetDataSize());
    if (!source.HasChannel(channel))
        return;
    CopyChannelsBetween(n, 1u << channel, source, source.GetDataPtr(), target, static_cast<uint8_t*>(out));
}

void Mesh::GetVertices(Vector3f* out) const
{
    CopyChannelOut(kShaderChannelVertex, {kChannelFormatFloat32, 3}, out);
}

void Mesh::GetNormals(Vector3f* out) const
{
    CopyChannelOut(kShaderChannelNormal, {kChannelFormatFloat32, 3}, out);
}

void Mesh::GetTangents(Vector4f* out) const
{
    CopyChannelOut(kShaderChannelTangent, {kChannelFormatFloat32, 4}, out);
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    CopyChannelOut(kShaderChannelColor, {kChannelFormatUNorm8, 4}, out);
}

void Mesh::GetColors(ColorRGBAf* out) const
{
    CopyChannelOut(kShaderChannelColor, {kChannelFormatFloat32, 4}, out);
}

void Mesh::GetUVs(int uvIndex, float* out, int dimension) const
{
    if (uvIndex < 0 || uvIndex > 7 || dimension < 1 || dimension > 4)
        return;
    CopyChannelOut(kShaderChannelTexCoord0 + uvIndex, {kChannelFormatFloat32, uint8_t(dimension)}, out);
}

namespace
{
    template <class T>
    StrideIterator<T> ChannelIterator(const VertexData& data, int channel, uint8_t format, uint32_t minDimension)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        // The iterator reads the stored bytes in place without converting, so the format must
        // match exactly. Extra components do no harm, as the stride steps over them: a
        // four-component float position still serves as Vector3f.
        if (info.format != format || (info.dimension & 0xFu) < minDimension)
            return StrideIterator<T>(nullptr, 0);
        if (data.GetDataPtr() == nullptr)
            return StrideIterator<T>(nullptr, 1);
        const VertexStream& stream = data.GetStream(info.stream & 3);
        // The first element is at the block's start plus the stream's offset plus the channel's
        // offset in a vertex. The const is cast away because RecalculateNormals writes through
        // these iterators; anyone doing so must make the shared data unique first.
        return StrideIterator<T>(const_cast<uint8_t*>(data.GetDataPtr()) + stream.offset + info.offset,
                                 int(stream.stride));
    }
} // namespace

StrideIterator<Vector3f> Mesh::GetPositionIterator() const
{
    return ChannelIterator<Vector3f>(m_SharedData->vertexData, kShaderChannelVertex, kChannelFormatFloat32, 3);
}

StrideIterator<Vector3f> Mesh::GetPositionIteratorEnd() const
{
    StrideIterator<Vector3f> begin = GetPositionIterator();
    // A null iterator is returned as it is, so begin and end compare equal and a loop over a
    // missing channel does not run.
    return begin.IsNull() ? begin : begin + GetVertexCount();
}

StrideIterator<Vector3f> Mesh::GetNormalIterator() const
{
    return ChannelIterator<Vector3f>(m_SharedData->vertexData, kShaderChannelNormal, kChannelFormatFloat32, 3);
}

StrideIterator<Vector4f> Mesh::GetTangentIterator() const
{
    return ChannelIterator<Vector4f>(m_SharedData->vertexData, kShaderChannelTangent, kChannelFormatFloat32, 4);
}

StrideIterator<ColorRGBA32> Mesh::GetColor32Iterator() const
{
    return ChannelIterator<ColorRGBA32>(m_SharedData->vertexData, kShaderChannelColor, kChannelFormatUNorm8, 4);
}

StrideIterator<ColorRGBA32> Mesh::GetColor32IteratorEnd() const
{
    StrideIterator<ColorRGBA32> begin = GetColor32Iterator();
    return begin.IsNull() ? begin : begin + GetVertexCount();
}

// ---- Bounds and normals ----

void Mesh::CalculateSubMeshBounds(SubMesh& subMesh) const
{
    if (subMesh.indexCount == 0)
    {
        subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    StrideIterator<Vector3f> positions = GetPositionIterator();
    uint32_t vertexCount = GetVertexCount();
    const dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
    uint32_t indexSize = m_SharedData->GetIndexSize();
    MinMaxAABB box = EmptyBox();
    if (!positions.IsNull())
    {
        for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        {
            // firstByte is in bytes, while ReadIndex takes an index number. With 16-bit indices,
            // firstByte 12 and i 2 give byte 16, which is index 8 of the buffer. A range running
            // past the buffer ends the loop.
            size_t byte = size_t(subMesh.firstByte) + size_t(i) * indexSize;
            if (byte + indexSize > buffer.size())
                break;
            // Added in 64 bits, so a huge index plus the base vertex stays huge and fails the test
            // below instead of wrapping round to a small vertex number.
            uint64_t vertex = uint64_t(ReadIndex(buffer.data(), indexSize, byte / indexSize)) + subMesh.baseVertex;
            // Loaded data is checked before use, but a bad index never reads past the block.
            if (vertex < vertexCount)
                box.Encapsulate(positions[size_t(vertex)]);
        }
    }
    subMesh.localAABB = AABB(box);
}

void Mesh::SendBoundsChanged()
{
    NotifyObjectUsers(kDidModifyMeshBounds);
    // The size is read again at each step, so a listener added during a callback is reached as
    // well.
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnMeshBoundsChanged(*this);
}

void Mesh::RecalculateBounds()
{
    MakeSharedDataUnique();
    MinMaxAABB box = EmptyBox();
    uint32_t count = GetVertexCount();
    if (count != 0)
    {
        StrideIterator<Vector3f> positions = GetPositionIterator();
        if (!positions.IsNull())
        {
            for (uint32_t v = 0; v < count; ++v)
                box.Encapsulate(positions[v]);
            // Each blend-shape offset is applied alone at full strength. A vertex at x = 1 with
            // offsets 0.5 and 0.25 widens the box to 1.5, not 1.75.
            for (const BlendShapeVertex& shape : m_Shapes.vertices)
            {
                if (shape.index < count)
                    box.Encapsulate(positions[shape.index] + shape.vertex);
            }
        }
    }
    // Positions not stored as floats give no box: the bounds become empty rather than infinite.
    if (count != 0 && box.m_Min.x <= box.m_Max.x)
        m_LocalAABB = AABB(box);
    else
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Sub-mesh boxes are built from the plain positions, without the blend-shape offsets counted
    // above.
    for (SubMesh& subMesh : m_SharedData->subMeshes)
        CalculateSubMeshBounds(subMesh);
    SendBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    MakeSharedDataUnique();
    // An unknown sub-mesh is ignored, and no bounds message goes out.
    if (subMesh >= GetSubMeshCount())
        return;
    CalculateSubMeshBounds(m_SharedData->subMeshes[subMesh]);
    SendBoundsChanged();
}

// Sets the whole-mesh box alone; the sub-mesh boxes keep their values. That box belongs to this
// mesh and not to the shared block, so no clone is needed.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    SendBoundsChanged();
}

void Mesh::RecalculateNormals()
{
    MakeSharedDataUnique();
    uint32_t count = GetVertexCount();
    if (count != 0)
    {
        // Must come before the iterators are taken: adding or reformatting a channel rebuilds the
        // vertex data, and earlier pointers would no longer fit it.
        EnsureChannels(kShaderChannelVertexMask | kShaderChannelNormalMask);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetTriangles(triangles);
        StrideIterator<Vector3f> positions = GetPositionIterator();
        StrideIterator<Vector3f> normals = GetNormalIterator();
        if (!positions.IsNull() && !normals.IsNull())
        {
            for (uint32_t v = 0; v < count; ++v)
                normals[v] = Vector3f(0, 0, 0);
            // Stops before a trailing group of fewer than three indices, and runs no step for an
            // empty list.
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
                if (i0 >= count || i1 >= count || i2 >= count)
                    continue;
                // Left unnormalised on purpose: the length is twice the triangle's area, so larger
                // faces count for more. Edges (1,0,0) and (0,1,0) give (0,0,1); doubling both
                // gives (0,0,4).
                Vector3f face = Cross(positions[i1] - positions[i0], positions[i2] - positions[i0]);
                normals[i0] += face;
                normals[i1] += face;
                normals[i2] += face;
            }
            for (uint32_t v = 0; v < count; ++v)
            {
                float length = Magnitude(normals[v]);
                // A vertex without triangles, or whose faces cancel out, keeps a zero normal
                // instead of being divided by zero.
                if (length > 0.0f)
                    normals[v] = normals[v] / length;
            }
        }
    }
    m_DirtyFlags |= kVertexDataDirty;
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::Clear(bool keepVertexLayout)
{
    MakeSharedDataUnique();
    // Taken before anything is removed, so the call at the end can still name the channels that
    // were there.
    uint32_t channelsBefore = GetAvailableChannels();
    SharedMeshData& data = *m_SharedData;
    data.subMeshes.clear();
    data.subMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    data.indexBuffer.clear_dealloc();
    if (GetVertexCount() != 0)
    {
        // Keeping the layout drops the vertices but not the channels, so a later SetVertices
        // brings the same channels back. Otherwise the data is swapped with an empty object, which
        // frees it on leaving the scope.
        if (keepVertexLayout)
            ResizeVertices(0, channelsBefore);
        else
        {
            VertexData empty(GetMemoryLabel());
            data.vertexData.Swap(empty);
        }
        m_DirtyFlags |= kVertexDataDirty;
    }
    ClearSkinCaches();
    SetChannelsDirty(channelsBefore, true);
}

// ---- Bones ----

void Mesh::SetBindPoses(const Matrix4x4f* poses, size_t count)
{
    MakeSharedDataUnique();
    m_SharedData->bindPoses.assign(poses, poses + count);
    // UpdateBonesAABB compares only the number of boxes with the number of poses. Without this,
    // new poses in the same number would keep the old boxes.
    ClearSkinCaches();
}

namespace
{
    const uint32_t kBlendChannels = kShaderChannelBlendWeightsMask | kShaderChannelBlendIndicesMask;

    // The four weights then the four indices of each vertex, into the blend channels.
    void CopyBoneWeightsIntoChannels(VertexData& vertices, const BoneWeights4* weights, size_t count)
    {
        uint8_t* w = vertices.GetChannelDataPtr(kShaderChannelBlendWeights);
        uint8_t* i = vertices.GetChannelDataPtr(kShaderChannelBlendIndices);
        if (w == nullptr || i == nullptr)
            return;
        const uint32_t ws = vertices.GetChannelStride(kShaderChannelBlendWeights);
        const uint32_t is = vertices.GetChannelStride(kShaderChannelBlendIndices);
        // Stops at the shorter of the array and the vertex data, so a longer array does not write
        // past the channels.
        count = std::min<size_t>(count, vertices.GetVertexCount());
        for (size_t v = 0; v < count; ++v, w += ws, i += is)
        {
            // Four 32-bit values on each side, so both channels must be stored with four 32-bit
            // components before this runs.
            std::memcpy(w, weights[v].weight, 16);
            std::memcpy(i, weights[v].boneIndex, 16);
        }
    }

    // The slot is ignored for the one-bone record; the parameter lets ScanMaxBoneIndex treat the
    // three record types alike.
    int32_t BoneIndexOf(const BoneWeights1& record, int)
    {
        return record.boneIndex;
    }
    int32_t BoneIndexOf(const BoneWeights2& record, int slot)
    {
        return record.boneIndex[slot];
    }
    int32_t BoneIndexOf(const BoneWeights4& record, int slot)
    {
        return record.boneIndex[slot];
    }

    // The largest index among `slots` indices per record; -2 at the first negative one.
    template <class T> int32_t ScanMaxBoneIndex(const T* records, uint32_t count, int slots)
    {
        int32_t result = 0;
        for (uint32_t v = 0; v < count; ++v)
            for (int j = 0; j < slots; ++j)
            {
                const int32_t bone = BoneIndexOf(records[v], j);
                // -2 and not -1, because -1 in m_MaxBoneIndex means not yet computed. The bad
                // result is therefore kept, and not scanned for again at the next query.
                if (bone < 0)
                    return -2;
                result = std::max(result, bone);
            }
        return result;
    }

    // Blend-shape extremes of this many vertices stay on the stack.
    const uint32_t kStackExtremesVertexCount = 166;
} // namespace

bool Mesh::SetBoneWeights(const BoneWeights4* weights, size_t count)
{
    MakeSharedDataUnique();
    SharedMeshData& data = *m_SharedData;
    if (weights == nullptr || count == 0)
    {
        RemoveChannels(kBlendChannels);
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                          "Mesh.vertices array.",
                          GetInstanceID());
        return false;
    }
    ClearSkinCaches();
    // While this table holds words, GetBonesPerVertex reports the variable-count form, and the
    // four-bone weights written below would be passed over.
    data.variableBoneCountWeights.clear_dealloc();
    EnsureChannels(kBlendChannels);
    CopyBoneWeightsIntoChannels(m_SharedData->vertexData, weights, count);
    SetChannelsDirty(kBlendChannels, false);
    return true;
}

void Mesh::SetBoneWeightsUnchecked(const BoneWeights4* weights, size_t count)
{
    EnsureChannels(kBlendChannels);
    CopyBoneWeightsIntoChannels(m_SharedData->vertexData, weights, count);
}

void Mesh::SetVariableBoneCountWeights(const uint32_t* words, size_t count)
{
    MakeSharedDataUnique();
    SharedMeshData& data = *m_SharedData;
    // Checked against the current vertex count before anything is stored, so rejected words leave
    // the previous weights in place. Null skips the check and empties the table.
    if (words != nullptr && !VariableBoneCountWeights::IsValid(words, count, GetVertexCount()))
    {
        ErrorStringObject("Mesh bone weights are invalid: the offsets do not fit the weights", GetInstanceID());
        return;
    }
    data.variableBoneCountWeights.assign(words, words + (words != nullptr ? count : 0));
    ClearSkinCaches();
    // No vertex channel or index changed, so no dirty flag is set; the call is made for the
    // message to the mesh's users.
    SetChannelsDirty(0, false);
}

// Gives 0, 1, 2 or 4 for the fixed forms and 255 for the variable-count form, which takes
// precedence over any blend-index channel.
int Mesh::GetBonesPerVertex() const
{
    if (!m_SharedData->variableBoneCountWeights.empty())
        return 255;
    const ChannelInfo& indices = m_SharedData->vertexData.GetChannel(kShaderChannelBlendIndices);
    const int dimension = indices.IsValid() ? (indices.dimension & 0xF) : 0;
    switch (dimension)
    {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    // Three components are handled as the four-bone form; there is no separate three-bone record.
    case 3:
    case 4:
        return 4;
    default:
        return 255;
    }
}

// Returns the largest bone index in use, -1 for a mesh without bone weights, or -2 if a fixed-form
// index is negative. The scan runs once and its result is kept until ClearSkinCaches.
int32_t Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex;
    SharedMeshData& data = *m_SharedData;
    const uint32_t n = GetVertexCount();
    int32_t result = 0;
    switch (GetBonesPerVertex())
    {
    case 0:
        return -1;
    case 1:
        if (const auto* one = static_cast<const BoneWeights1*>(data.GetBoneWeights(1)))
            result = ScanMaxBoneIndex(one, n, 1);
        break;
    case 2:
        if (const auto* two = static_cast<const BoneWeights2*>(data.GetBoneWeights(2)))
            result = ScanMaxBoneIndex(two, n, 2);
        break;
    case 4:
        if (const auto* four = static_cast<const BoneWeights4*>(data.GetBoneWeights(4)))
            result = ScanMaxBoneIndex(four, n, 4);
        break;
    default:
        // Influence words hold 16-bit indices: never negative.
        result = int32_t(VariableBoneCountWeights::GetMaxBoneIndex(data.variableBoneCountWeights.data(),
                                                                   data.variableBoneCountWeights.size(), n));
        break;
    }
    m_MaxBoneIndex = result;
    return result;
}

// Drops what was derived from weights and bind poses. Part of it lies in the shared block, so the
// callers here make that block unique first.
void Mesh::ClearSkinCaches()
{
    m_BonesAABB.clear_dealloc();
    m_MaxBoneIndex = -1;
    m_SharedData->boneWeights4.clear_dealloc();
    m_SharedData->ClearBoneWeightCaches();
}

void Mesh::UpdateBonesAABB()
{
    SharedMeshData& data = *m_SharedData;
    const size_t boneCount = data.bindPoses.size();
    // The box count doubles as the up-to-date mark: changes empty the array, and a matching size
    // means there is nothing to do. A mesh without bind poses returns here too.
    if (m_BonesAABB.size() == boneCount)
        return;
    const int32_t maxBone = GetMaxBoneIndex();
    // Covers both negative results as well as an index past the poses: with three poses the valid
    // bones are 0 to 2, so a largest index of 3 is refused.
    if (maxBone < 0 || size_t(maxBone) >= boneCount)
    {
        ErrorStringObject("Bone index is not within the number of bones.", GetInstanceID());
        m_BonesAABB.clear_dealloc();
        return;
    }

    // The vertices each bone moves, sized by a counting pass.
    const uint32_t n = GetVertexCount();
    dynamic_array<dynamic_array<uint32_t>> lists(kMemTempAlloc);
    if (GetBonesPerVertex() == 255)
    {
        // A streamed mesh's stored weights are checked only with its vertex data: until then
        // the offsets may name words the table does not hold. (The table is looked up again:
        // the bone index query above may have given the mesh data of its own.)
        const dynamic_array<uint32_t>& words = m_SharedData->variableBoneCountWeights;
        if (words.empty() || !VariableBoneCountWeights::IsValid(words.data(), words.size(), n))
        {
            m_BonesAABB.clear_dealloc();
            return;
        }
        VariableBoneCountWeights::BuildBoneToVertexLists(words.data(), lists, n);
    }
    else
    {
        const int slots = GetBonesPerVertex();
        const auto* one = slots == 1 ? static_cast<const BoneWeights1*>(data.GetBoneWeights(1)) : nullptr;
        const auto* two = slots == 2 ? static_cast<const BoneWeights2*>(data.GetBoneWeights(2)) : nullptr;
        const auto* four = slots == 4 ? static_cast<const BoneWeights4*>(data.GetBoneWeights(4)) : nullptr;
        // The one-bone form has no weights: every vertex counts.
        const auto influence = [&](uint32_t v, int j, int32_t& bone)
        {
            if (one != nullptr)
            {
                bone = one[v].boneIndex;
                return bone >= 0;
            }
            const float weight = two != nullptr ? two[v].weight[j] : four[v].weight[j];
            bone = two != nullptr ? two[v].boneIndex[j] : four[v].boneIndex[j];
            // An influence of zero weight does not move the vertex, and counting it would only
            // make that bone's box larger.
            return weight > 0.0f && bone >= 0;
        };
        if (one == nullptr && two == nullptr && four == nullptr)
            return;
        // The first pass counts with the same test that the filling pass uses, so each list is
        // reserved at its final size and does not grow while it is filled.
        dynamic_array<uint32_t> counts(boneCount, 0u, kMemTempAlloc);
        int32_t bone = 0;
        for (uint32_t v = 0; v < n; ++v)
            for (int j = 0; j < slots; ++j)
                if (influence(v, j, bone) && size_t(bone) < boneCount)
                    ++counts[bone];
        lists.resize_initialized(boneCount, dynamic_array<uint32_t>(kMemTempAlloc));
        for (size_t b = 0; b < boneCount; ++b)
            lists[b].reserve(counts[b]);
        for (uint32_t v = 0; v < n; ++v)
            for (int j = 0; j < slots; ++j)
                if (influence(v, j, bone) && size_t(bone) < boneCount)
                    lists[bone].push_back(v);
    }

    // Each vertex's extremes over its blend shapes (its position alone without them).
    StrideIterator<Vector3f> positions = GetPositionIterator();
    if (positions.IsNull())
        return;
    const dynamic_array<BlendShapeVertex>& shapeVertices = m_Shapes.vertices;
    const bool widened = !shapeVertices.empty();
    // Two arrays of 166 vectors at 12 bytes each take 3984 bytes of stack. Larger meshes with
    // blend shapes use the temporary heap arrays instead.
    Vector3f stackMin[kStackExtremesVertexCount], stackMax[kStackExtremesVertexCount];
    dynamic_array<Vector3f> heapMin(kMemTempAlloc), heapMax(kMemTempAlloc);
    Vector3f* minimum = stackMin;
    Vector3f* maximum = stackMax;
    if (widened)
    {
        if (n > kStackExtremesVertexCount)
        {
            heapMin.resize_uninitialized(n);
            heapMax.resize_uninitialized(n);
            minimum = heapMin.data();
            maximum = heapMax.data();
        }
        // Both extremes start at the undeformed position, so the range includes the mesh at rest
        // even if all offsets point the same way.
        for (uint32_t v = 0; v < n; ++v)
            minimum[v] = maximum[v] = positions[v];
        for (const BlendShapeVertex& shape : shapeVertices)
        {
            if (shape.index >= n)
                continue;
            const Vector3f moved = positions[shape.index] + shape.vertex;
            // Taken per component, each shape on its own: x = 1 with offsets -0.25 and 0.5 gives a
            // range of 0.75 to 1.5.
            minimum[shape.index] = min(minimum[shape.index], moved);
            maximum[shape.index] = max(maximum[shape.index], moved);
        }
    }

    // Sizing the array also marks the boxes as current, so it waits until the positions are known
    // to be readable. A bone that moves no vertex keeps its inverted, empty box.
    m_BonesAABB.resize_initialized(boneCount, MinMaxAABB());
    for (size_t b = 0; b < boneCount && b < lists.size(); ++b)
    {
        // The bind pose takes mesh space to the bone's own space, so the box is relative to the
        // bone and can follow it as it moves.
        const Matrix4x4f& pose = data.bindPoses[b];
        MinMaxAABB& box = m_BonesAABB[b];
        for (uint32_t v : lists[b])
        {
            if (v >= n)
                continue;
            if (widened)
            {
                box.Encapsulate(pose.MultiplyPoint3(minimum[v]));
                box.Encapsulate(pose.MultiplyPoint3(maximum[v]));
            }
            else
                box.Encapsulate(pose.MultiplyPoint3(positions[v]));
        }
    }
}

// ---- Dirty state and users ----

void Mesh::SetChannelsDirty(uint32_t channels, bool indicesChanged)
{
    if (channels != 0)
        m_DirtyFlags |= kVertexDataDirty;
    if (indicesChanged)
        m_DirtyFlags |= kIndexDataDirty;
    // Only positions and indices reach the cooked collision shapes and the bone bounds.
    if (indicesChanged || (channels & kShaderChannelVertexMask) != 0)
    {
        m_CollisionMeshData.FlagDirtyIfCooked();
        m_BonesAABB.clear_dealloc();
    }
    // Sent last, so a user that reacts at once finds the flags set and the outdated bone boxes
    // gone.
    NotifyObjectUsers(kDidModifyMesh);
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data(this, TypeOf<Mesh>());
    m_ObjectUsers.SendMessageAny(message, data);
}

void Mesh::AddListener(MeshUserListener* listener)
{
    // A listener added twice is stored once and so hears of each change once. The list holds plain
    // pointers it does not own, so a listener must be removed before it is destroyed.
    if (listener != nullptr && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void Mesh::RemoveListener(MeshUserListener* listener)
{
    // Removing a listener that is not in the list changes nothing.
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void RegisterMeshClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the work, so the class, its internal calls and the dynamic vertex buffer service
    // are registered once however often this is called; the test fixture, for one, calls it for
    // each test.
    s_Registered = true;
    RegisterClass_Mesh();
    AddInternalCallRegistrar(&RegisterMeshInternalCalls);
    InstallDynamicVBOService();
}
