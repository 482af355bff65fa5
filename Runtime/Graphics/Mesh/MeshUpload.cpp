// Mesh upload to the graphics device, load-time checks and cleanup.
#include "Runtime/Utilities/VersionedIndexAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Graphics/Mesh/AsyncMeshUpload.h"
#include "Runtime/Graphics/Mesh/CollisionMeshData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstring>

namespace
{
    // The allocator is built on first use and shared by all meshes. AwakeFromLoad takes an ID from
    // it and MainThreadCleanup gives it back; a mesh holding 0 counts as having none.
    VersionedIndexAllocator& MeshIDGenerator()
    {
        static VersionedIndexAllocator s_Generator(kMemGraphics);
        return s_Generator;
    }

    // Appends a triangle-list version of one strip or quad sub-mesh to out and notes its place in
    // record. Index must match the buffer's index size. The caller passes the same sub-mesh as s
    // and record, which works because record is written after the last read and firstByte and
    // indexCount are left alone. Other topologies, and strips or quads too short for one
    // primitive, leave record untouched.
    template <class Index>
    void Triangulate(const uint8_t* indices, const SubMesh& s, dynamic_array<uint8_t>& out, SubMesh& record)
    {
        // Copied with memcpy since firstByte need not be a multiple of the index size. There is no
        // bounds check here: the caller has to make sure the sub-mesh's range lies within the
        // buffer.
        auto at = [&](uint32_t i)
        {
            Index v;
            std::memcpy(&v, indices + s.firstByte + size_t(i) * sizeof(Index), sizeof(Index));
            return v;
        };
        auto append = [&](Index v)
        {
            size_t size = out.size();
            out.resize_uninitialized(size + sizeof(Index));
            std::memcpy(out.data() + size, &v, sizeof(Index));
        };
        uint32_t n = s.indexCount;
        size_t before = out.size();
        if (s.topology == kPrimitiveTriangleStrip && n > 2)
        {
            for (uint32_t j = 0; j + 2 < n; ++j)
            {
                // Each step takes three neighbouring indices; a triple with a repeated index has
                // no area and is skipped. The position j still advances, so the winding of the
                // triangles after it is not disturbed.
                Index a = at(j), b = at(j + 1), c = at(j + 2);
                if (a == b || b == c || a == c)
                    continue;
                // Every second triangle of a strip runs the other way round, so two corners are
                // swapped to keep one facing. The strip 0 1 2 3 gives 0 1 2 and then, from 1 2 3,
                // the triangle 2 1 3.
                if (j & 1)
                    std::swap(a, b);
                append(a);
                append(b);
                append(c);
            }
        }
        else if (s.topology == kPrimitiveQuads && n > 3)
        {
            // Each group of four is split along the diagonal a-c: 0 1 2 3 becomes 0 1 2, 0 2 3.
            // Leftover indices are dropped, so a count of 6 yields one quad.
            for (uint32_t q = 0; q + 4 <= n; q += 4)
            {
                Index a = at(q), b = at(q + 1), c = at(q + 2), d = at(q + 3);
                for (Index v : {a, b, c, a, c, d})
                    append(v);
            }
        }
        else
            return;
        // The offset counts from the start of out, which already holds the original indices. One
        // quad of 16-bit indices alone in its buffer has 8 bytes, so its copy starts at byte 8
        // with 6 indices and out ends at 20 bytes.
        record.triangulatedFirstByte = uint32_t(before);
        record.triangulatedIndexCount = uint32_t((out.size() - before) / sizeof(Index));
    }

    // Kept apart from making the copies so that a mesh without strips or quads can use its own
    // index buffer directly and its shared data need not be made unique.
    bool NeedsTriangleListCopies(const SharedMeshData& data)
    {
        if (data.indexBuffer.empty())
            return false;
        for (const SubMesh& s : data.subMeshes)
            if (s.topology == kPrimitiveQuads || s.topology == kPrimitiveTriangleStrip)
                return true;
        return false;
    }

    // The index buffer followed by the triangle-list copies of its strip and quad sub-meshes,
    // recorded in the sub-meshes (the draw range of such a sub-mesh points into the copies).
    void MakeTriangleListCopies(SharedMeshData& data, dynamic_array<uint8_t>& out)
    {
        // The originals stay in front at their old offsets, so sub-meshes that are already
        // drawable as they are keep their firstByte valid in the combined buffer.
        out = data.indexBuffer;
        for (SubMesh& s : data.subMeshes)
        {
            // A sub-mesh whose range runs past the index buffer gets no copy, since Triangulate
            // would read beyond the end. The product is taken in size_t to keep large counts from
            // wrapping at 32 bits.
            if (size_t(s.firstByte) + size_t(s.indexCount) * data.GetIndexSize() > data.indexBuffer.size())
                continue;
            if (data.GetIndexSize() == 4)
                Triangulate<uint32_t>(data.indexBuffer.data(), s, out, s);
            else
                Triangulate<uint16_t>(data.indexBuffer.data(), s, out, s);
        }
    }
    // Whether the channels already sit where a layout in `order` puts them (each stream's
    // channels packed in the order's sequence).
    bool IsLaidOutIn(const VertexData& vertices, const ChannelStreamOrder& order)
    {
        // Bytes used so far in each stream. A channel is in place when its offset equals this
        // number: after a 12-byte channel at offset 0, the next one in the same stream must start
        // at 12.
        uint32_t running[kMaxVertexStreams] = {};
        const uint32_t mask = vertices.GetChannelMask();
        for (int k = 0; k < kShaderChannelCount; ++k)
        {
            // An entry holds the channel in its low four bits and the stream above them: 0x12
            // means channel 2, stream 1. Entries for channels the mesh lacks are passed over and
            // take up no room.
            const int c = order.entries[k] & 15;
            const int s = (order.entries[k] >> 4) & (kMaxVertexStreams - 1);
            if (c >= kShaderChannelCount || !((mask >> c) & 1))
                continue;
            const ChannelInfo& channel = vertices.GetChannel(c);
            if (channel.stream != s || channel.offset != running[s])
                return false;
            running[s] += GetChannelSize(channel);
        }
        return true;
    }
} // namespace

// Uploads whichever of vertex and index data is marked dirty and clears those marks at the end.
// The two early returns leave before that, and without a device the data simply stays dirty for a
// later call.
void Mesh::CreateMesh()
{
    const Vector3f& c = m_LocalAABB.GetCenter();
    // Infinity or NaN in any component of the centre spoils the sum, so one number tests all
    // three. A finite but huge centre is caught as well: 1e20 squared is beyond the range of a
    // float.
    float square = c.x * c.x + c.y * c.y + c.z * c.z;
    if (std::isinf(square) || std::isnan(square))
    {
        Vector3f mn = m_LocalAABB.GetMin(), mx = m_LocalAABB.GetMax();
        ErrorStringFormat("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity "
                          "or NANs) due to errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, "
                          "%.2f). Please make sure the mesh is exported without any errors.",
                          GetName(), mn.x, mn.y, mn.z, mx.x, mx.y, mx.z);
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        Clear(true);
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();

    dynamic_array<uint8_t> triangulated(kMemTempAlloc);
    bool madeCopies = false;
    // The copies are recorded in the sub-meshes, which belong to the shared data, so this mesh
    // needs its own instance before they are written. This has to precede AcquireSharedMeshData,
    // so that the instance acquired is the one carrying the new draw ranges.
    if ((m_DirtyFlags & kIndexDataDirty) && NeedsTriangleListCopies(*m_SharedData))
    {
        MakeSharedDataUnique();
        MakeTriangleListCopies(*m_SharedData, triangulated);
        madeCopies = true;
    }

    SharedMeshData* shared = AcquireSharedMeshData();
    uint32_t usage = (m_DirtyFlags & kDynamic) ? kGfxBufferModeDynamic : kGfxBufferModeImmutable;
    const char* name = GetName();
    if (m_DirtyFlags & kVertexDataDirty)
    {
        const VertexData& vertices = shared->vertexData;
        // For each stream the buffer is uploaded, or an existing one is released when the stream
        // has nothing to offer. The loop ends at the first stream with neither data nor a buffer
        // and does not look at later ones.
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const VertexStream& stream = vertices.GetStream(s);
            // The stream's end is computed in 64 bits and compared with the stored size, so a
            // stream that claims more bytes than there are is not uploaded. Offset 64 with stride
            // 32 and 100 vertices needs 3264 bytes.
            if (stream.channelMask != 0 && vertices.GetVertexCount() != 0 && vertices.GetDataPtr() != nullptr &&
                uint64_t(stream.offset) + uint64_t(stream.stride) * vertices.GetVertexCount() <= vertices.GetDataSize())
            {
                GfxBufferDesc desc;
                desc.size = uint64_t(vertices.GetVertexCount()) * stream.stride;
                desc.stride = stream.stride;
                desc.target = kGfxBufferTargetVertex;
                desc.mode = usage;
                m_MeshBuffers.UploadVertexBuffer(device, s, desc, vertices.GetDataPtr() + stream.offset, 1, name);
            }
            else if (m_MeshBuffers.vertexBuffers[s] != nullptr)
                m_MeshBuffers.ReleaseVertexBuffer(s);
            else
                break;
        }
        m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannelsInfo());
    }
    if (m_DirtyFlags & kIndexDataDirty)
    {
        uint32_t indexSize = shared->GetIndexSize();
        const dynamic_array<uint8_t>& source = madeCopies ? triangulated : shared->indexBuffer;
        // A trailing partial index is left out: 7 bytes of 16-bit indices give a count of 3 and an
        // upload of 6 bytes.
        uint64_t count = source.size() / indexSize;
        if (count > 0)
        {
            GfxBufferDesc desc;
            desc.size = count * indexSize;
            desc.stride = indexSize;
            desc.target = kGfxBufferTargetIndex;
            desc.mode = usage;
            // The last argument follows where the bytes live: 0 for the local array, which is gone
            // when this method returns, and 1 for the index buffer inside the acquired shared
            // data.
            m_MeshBuffers.UploadIndexBuffer(device, desc, source.data(), madeCopies ? 0 : 1, name);
        }
        else
            m_MeshBuffers.ReleaseIndexBuffer();
    }
    device.ReleaseSharedMeshData(shared);
    // Clears the two data marks and nothing else; kDynamic has to survive, because the next upload
    // picks its buffer mode from it.
    m_DirtyFlags &= uint8_t(~(kVertexDataDirty | kIndexDataDirty));
}

// Bits other than the two known requests are masked off first. The readable flag is raised just
// for the cook and then restored, because UploadMeshData goes on to decide by it whether the
// vertices may be dropped.
void Mesh::CookRequestedCollisionMeshes(int32_t requests)
{
    requests &= CollisionMeshData::kRequestConvexMesh | CollisionMeshData::kRequestTriangleMesh;
    if (requests == 0 || PhysicsService::IsNull())
        return;
    // The cook reads the vertices only of a readable mesh; these are here for it.
    const bool readable = m_IsReadable;
    m_IsReadable = true;
    m_CollisionMeshData.CookMeshes(*this, requests);
    m_IsReadable = readable;
}

void Mesh::MarkDynamic()
{
    if (m_DirtyFlags & kDynamic)
        return;
    // The buffer mode is chosen at upload time, so setting the flag does nothing for buffers that
    // already exist. Marking the channels dirty makes the next upload create them in dynamic mode.
    m_DirtyFlags |= kDynamic;
    SetChannelsDirty(GetAvailableChannels(), true);
}

// Brings the mesh into the form the device takes, uploads it and then drops the CPU data nobody
// needs. The order matters: cooking and conversion read the vertex bytes, so both must come before
// these are discarded. Passing false does not make an unreadable mesh readable again.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    // The collision meshes it asks for are cooked while its vertices are here: a mesh that is
    // not readable keeps none after its upload, so its colliders could not cook it later.
    if (m_SharedData->vertexData.GetDataPtr() != nullptr)
        CookRequestedCollisionMeshes(m_MeshUsageFlags);
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    VertexChannelFormats formats;
    uint32_t changed = 0;
    AdaptChannelFormatsToDevice(GetGraphicsCaps(), m_SharedData->vertexData, formats, changed);
    // Changed channels are converted, and a skinned mesh stored in another layout is laid out
    // into the skinning streams.
    const ChannelStreamOrder order = GetChannelStreamOrder(m_SharedData->vertexData.GetChannelMask());
    // Converting rewrites the vertex bytes, so it runs on an instance this mesh alone holds. When
    // no format changed and the channels already sit in order, both the copy and the conversion
    // are skipped.
    if (changed != 0 || !IsLaidOutIn(m_SharedData->vertexData, order))
    {
        MakeSharedDataUnique();
        VertexData& vertices = m_SharedData->vertexData;
        vertices.Resize(vertices.GetVertexCount(), changed, 0, order, formats);
    }
    if (m_DirtyFlags & (kVertexDataDirty | kIndexDataDirty))
        CreateMesh();
    // Skinned meshes keep their vertices and indices whatever the readable and keep flags say.
    if (m_IsReadable || m_SharedData->HasBoneWeights())
        return;
    MakeSharedDataUnique();
    if (!m_KeepVertices)
    {
        VertexData& vertices = m_SharedData->vertexData;
        // The channel layout is kept while the bytes go: after the swap the local object owns the
        // old data and frees it at the end of this block. Vertices and indices are dropped
        // independently, each by its own keep flag.
        VertexData layoutOnly(vertices.GetMemoryLabel());
        layoutOnly.CopyLayout(vertices);
        vertices.Swap(layoutOnly);
    }
    if (!m_KeepIndices)
        m_SharedData->indexBuffer.clear_dealloc();
}

bool Mesh::GetVertexStreamLayout(MeshDrawBuffers& out, Mesh* additional)
{
    // Pending changes are uploaded here only while the vertices are known to be still on the CPU.
    // With the bytes gone, CreateMesh would release the existing vertex buffers, having nothing to
    // replace them with.
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kVertexDataDirty | kIndexDataDirty)))
        CreateMesh();
    MeshDrawBuffers::FromMeshBuffers(m_MeshBuffers, out);
    // The additional mesh contributes the buffers it has at this moment; its own pending changes
    // are not uploaded here.
    if (additional != nullptr && !MeshDrawBuffers::AppendVertexBuffers(additional->m_MeshBuffers, out))
    {
        ErrorStringFormat("Meshes '%s' and '%s' combined use too many vertex streams (maximum is %d).", GetName(),
                          additional->GetName(), int(MeshDrawBuffers::kMaxVertexBuffers));
        return false;
    }
    return true;
}

size_t Mesh::GetRuntimeMemorySize() const
{
    return Super::GetRuntimeMemorySize() + size_t(m_MeshBuffers.GetMemorySize());
}

float Mesh::GetMeshMetric(int index) const
{
    // The cast covers both ends of the range in one comparison, as -1 turns into 4294967295. A bad
    // index is logged and answered with 1.
    if (uint32_t(index) < 2)
        return m_MeshMetrics[index];
    ErrorStringFormat("Invalid uvSetIndex %d for GetMeshMetric on %s", index, GetName());
    return 1.0f;
}

// Leaves a mesh without vertices or indices but with one default sub-mesh, so the sub-mesh list is
// not empty. It writes straight into the shared data, which must therefore be this mesh's own;
// both awake methods see to that with MakeSharedDataUnique.
void Mesh::LoadEmpty()
{
    SharedMeshData& data = *m_SharedData;
    VertexData empty(data.vertexData.GetMemoryLabel());
    data.vertexData.Swap(empty);
    data.indexBuffer.clear_dealloc();
    data.subMeshes.clear();
    data.subMeshes.push_back(SubMesh());
    data.variableBoneCountWeights.clear_dealloc();
    m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

AsyncUploadHandle Mesh::GetAsyncUploadHandle() const
{
    return m_AsyncUpload != nullptr ? m_AsyncUpload->handle : AsyncUploadHandle();
}

// Describes the whole upload in the command, so the work can go on without asking the mesh again.
// Returns false after logging the reason when the stream record does not fit; the mesh's vertices
// and indices are then unchanged. The caller must have made the shared data unique, as sub-meshes
// and vertex layout are modified here.
bool Mesh::FillAsyncUploadCommand(AsyncMeshUploadCommand& command)
{
    SharedMeshData& data = *m_SharedData;
    VertexData& vertices = data.vertexData;
    if (const char* problem = CheckAsyncMeshStream(m_StreamData, vertices, command.path))
    {
        ErrorStringObject(Format("Mesh '%s' has stream data (offset %u, size %u in %s) with %s", GetName(),
                                 m_StreamData.offset, m_StreamData.size, command.path.c_str(), problem)
                              .c_str(),
                          GetInstanceID());
        return false;
    }
    command.offset = m_StreamData.offset;
    command.size = m_StreamData.size;
    // The source layout says how the bytes lie in the file, the destination layout how the device
    // wants them. The upload needs both to convert formats and reorder channels in between.
    command.sourceLayout.CopyLayout(vertices);
    command.sourceLayout.UpdateStreams();
    VertexChannelFormats formats;
    uint32_t changed = 0;
    AdaptChannelFormatsToDevice(GetGraphicsCaps(), command.sourceLayout, formats, changed);
    command.destinationLayout.CopyLayout(command.sourceLayout);
    command.destinationLayout.SetLayout(vertices.GetVertexCount(), changed, 0,
                                        GetChannelStreamOrder(vertices.GetChannelMask()), formats);
    command.destinationSize = uint32_t(command.destinationLayout.GetExpectedDataSize());
    command.vertexCount = vertices.GetVertexCount();
    command.indexStride = data.GetIndexSize();
    // Points into the mesh's own index buffer without copying it, so that buffer has to stay as it
    // is until the upload has finished. MainThreadCleanup waits for the command for this kind of
    // reason.
    command.indexData = data.indexBuffer.data();
    command.indexCount = uint32_t(data.indexBuffer.size() / command.indexStride);
    // Strip and quad sub-meshes draw from triangle-list copies behind the indices, as an upload
    // from the mesh's own bytes makes them; the command keeps that buffer.
    if (NeedsTriangleListCopies(data))
    {
        MakeTriangleListCopies(data, command.movedIndices);
        command.indexData = command.movedIndices.data();
        command.indexCount = uint32_t(command.movedIndices.size() / command.indexStride);
    }
    command.dynamic = (m_DirtyFlags & kDynamic) != 0;
    // Readable and skinned meshes read their vertices and indices on the CPU: they keep a copy,
    // as a mesh uploaded from its own bytes does.
    command.keepVertices = m_IsReadable || data.HasBoneWeights();
    command.discardIndices = !m_KeepIndices && !command.keepVertices;
    command.name = GetName();
    command.mesh = this;
    command.cookRequests = m_MeshUsageFlags;
    // From here on the mesh describes its vertices in the destination layout, matching the buffers
    // that will arrive. FinishAsyncUpload takes the vertex format from these channels.
    VertexData layoutOnly(vertices.GetMemoryLabel());
    layoutOnly.CopyLayout(command.destinationLayout);
    vertices.Swap(layoutOnly);
    return true;
}

void Mesh::IssueStreamUpload()
{
    // Set before the attempt, so a refused record is not tried again: FinishAsyncUpload then sees
    // an issued upload without a command and loads the mesh empty, without logging a second error.
    m_AsyncUploadIssued = true;
    MakeSharedDataUnique();
    AsyncMeshUploadCommand* command = AcquireAsyncMeshUploadCommand();
    if (!FillAsyncUploadCommand(*command))
    {
        ReleaseAsyncMeshUploadCommand(command);
        return;
    }
    m_AsyncUpload = command;
    IssueAsyncMeshUpload(*command);
}

// Waits for the upload and takes over its buffers, returning true; otherwise it empties the mesh
// and returns false, upon which AwakeFromLoad goes on with the ordinary upload of the emptied
// mesh.
bool Mesh::FinishAsyncUpload()
{
    // Covers a load in which AwakeFromLoadThreaded has not started the upload. The data is
    // validated first, since the command is filled from the same indices and sub-meshes.
    if (!m_AsyncUploadIssued)
    {
        ValidateLoadedData();
        IssueStreamUpload();
    }
    const bool issued = m_AsyncUpload != nullptr;
    const bool ready = issued && WaitForAsyncMeshUpload(*m_AsyncUpload) == kAsyncMeshUploadReady;
    if (ready)
    {
        m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(m_SharedData->vertexData.GetChannelsInfo());
        // The mesh's previous buffers are released before the pointers are overwritten, or they
        // would be lost. From here the mesh owns the new ones, and clearing the dirty marks keeps
        // them from being uploaded again.
        m_MeshBuffers.Release();
        m_MeshBuffers.indexBuffer = m_AsyncUpload->indexBuffer;
        for (int s = 0; s < 4; ++s)
            m_MeshBuffers.vertexBuffers[s] = m_AsyncUpload->vertexBuffers[s];
        m_DirtyFlags &= uint8_t(~(kVertexDataDirty | kIndexDataDirty));
    }
    ReleaseAsyncMeshUploadCommand(m_AsyncUpload);
    // Said once: the record goes with the data (a record that did not fit said why).
    m_StreamData = StreamingInfo();
    if (ready)
        return true;
    // Posted from the position log readers know this failure by.
    if (issued)
        DebugStringToFile("Failed loading async data for mesh", "Runtime/Graphics/Mesh/Mesh", 2810,
                          kLogMessageFlagError, GetInstanceID());
    LoadEmpty();
    return false;
}

// Checks run from the vertices outwards, because indices and bone weights are both judged against
// the vertex count. Bad vertices empty the whole mesh, bad indices cost just the index data, and
// bad weights just the weights. Each repair leaves data that passes, so calling this again, as a
// normal load does, logs nothing new.
void Mesh::ValidateLoadedData()
{
    SharedMeshData& data = *m_SharedData;
    VertexData& vertices = data.vertexData;
    auto loadEmpty = [&]() { LoadEmpty(); };
    // Stored channel records are checked against what a layout can be before anything
    // reads through them; stored sizes that disagree reject the vertices. Vertex data kept in
    // another file is checked with its stream record (FillAsyncUploadCommand).
    if (m_StreamData.path.empty() && !vertices.HasConsistentStoredLayout())
    {
        ErrorStringObject(Format("Mesh '%s' has vertex data that does not match its channel layout; it is loaded "
                                 "empty.",
                                 GetName())
                              .c_str(),
                          GetInstanceID());
        loadEmpty();
        return;
    }

    uint32_t indexSize = data.GetIndexSize();
    bool indicesValid = data.indexFormat == kIndexFormatUInt16 || data.indexFormat == kIndexFormatUInt32;
    for (const SubMesh& s : data.subMeshes)
    {
        if (!indicesValid)
            break;
        // The end of the range is computed in 64 bits: 0x40000000 indices of 4 bytes are exactly
        // 2^32, which would wrap to 0 in 32 bits and appear to fit.
        if (uint32_t(s.topology) >= kPrimitiveTypeCount ||
            uint64_t(s.firstByte) + uint64_t(s.indexCount) * indexSize > data.indexBuffer.size())
            indicesValid = false;
    }
    // The index values are looked at only after every sub-mesh range is known to lie within the
    // buffer, since this check has to read through those ranges.
    if (indicesValid && !AreIndicesInRange(vertices.GetVertexCount()))
        indicesValid = false;
    if (!indicesValid)
    {
        ErrorStringObject(Format("Mesh '%s' has indices outside its vertices or index buffer; its index data is "
                                 "dropped.",
                                 GetName())
                              .c_str(),
                          GetInstanceID());
        // The format goes back to 16 bits along with the buffer, as an unknown format may be what
        // failed. The vertices stay, and a single empty sub-mesh takes the place of the rejected
        // ones.
        data.indexFormat = kIndexFormatUInt16;
        data.indexBuffer.clear_dealloc();
        data.subMeshes.clear();
        data.subMeshes.push_back(SubMesh());
    }

    if (!VariableBoneCountWeights::IsValid(data.variableBoneCountWeights.data(), data.variableBoneCountWeights.size(),
                                           vertices.GetVertexCount()))
    {
        ErrorStringObject(
            Format("Mesh '%s' has bone weights whose offsets do not fit; they are dropped.", GetName()).c_str(),
            GetInstanceID());
        data.variableBoneCountWeights.clear_dealloc();
    }
}

// Does the checks early and starts the stream upload, so that AwakeFromLoad has less left to wait
// for. The data is validated before the command takes pointers and counts from it.
void Mesh::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    MakeSharedDataUnique();
    ValidateLoadedData();
    if (!m_StreamData.path.empty() && !m_AsyncUploadIssued)
        IssueStreamUpload();
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    MakeSharedDataUnique();
    // Stream data goes straight into the device buffers the mesh adopts.
    const bool streamed = !m_StreamData.path.empty();
    // Without a stream record, or after a failed stream, the mesh is validated and uploaded from
    // its own bytes; a successful stream skips all of this, its buffers being in place already.
    if (!streamed || !FinishAsyncUpload())
    {
        ValidateLoadedData();
        m_DirtyFlags |= kVertexDataDirty | kIndexDataDirty;
        // Passing the negated flag leaves m_IsReadable as it was loaded, while an unreadable mesh
        // still has its CPU data dropped after the upload.
        UploadMeshData(!m_IsReadable);
    }
    // Awaking the same mesh again keeps its ID; a second allocation would leak the first.
    if (m_MeshID == 0)
        m_MeshID = MeshIDGenerator().Allocate();
}

// Both kinds of data are marked dirty along with the release, so the next CreateMesh builds the
// buffers anew from whatever bytes the mesh still holds.
void Mesh::ReleaseDeviceBuffers()
{
    m_MeshBuffers.Release();
    m_DirtyFlags |= kVertexDataDirty | kIndexDataDirty;
}

void Mesh::UnloadFromGfxDevice()
{
    ReleaseDeviceBuffers();
}

// Takes the mesh apart in order of dependence: the running upload first, then users and listeners
// while the mesh still has its data, then cooked meshes, device buffers, shared data and the ID.
// The base class comes last.
void Mesh::MainThreadCleanup()
{
    // An upload still on its way writes into the mesh; the buffers it made are nobody's else.
    if (m_AsyncUpload != nullptr)
    {
        // In the ready state the finished buffers still belong to the command, as no
        // FinishAsyncUpload has handed them to the mesh, so they are released here before the
        // command goes back.
        if (WaitForAsyncMeshUpload(*m_AsyncUpload) == kAsyncMeshUploadReady)
        {
            ReleaseGfxBuffer(m_AsyncUpload->indexBuffer);
            for (GfxBuffer*& buffer : m_AsyncUpload->vertexBuffers)
                ReleaseGfxBuffer(buffer);
        }
        ReleaseAsyncMeshUploadCommand(m_AsyncUpload);
    }
    NotifyObjectUsers(kDidDeleteMesh);
    m_ObjectUsers.Clear();
    // The list is moved into a local before the calls, so a listener that removes itself from
    // m_Listeners in its callback does not disturb the loop.
    std::vector<MeshUserListener*> listeners;
    listeners.swap(m_Listeners);
    for (MeshUserListener* listener : listeners)
        listener->OnMeshDestroyed(*this);
    // After the listeners: what they hold of the cooked meshes goes with them first.
    m_CollisionMeshData.Cleanup();
    ReleaseDeviceBuffers();
    if (m_SharedData != nullptr)
    {
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    // The ID is returned once and then zeroed, so a repeated cleanup cannot free it twice.
    if (m_MeshID != 0)
    {
        MeshIDGenerator().Free(m_MeshID);
        m_MeshID = 0;
    }
    Super::MainThreadCleanup();
}
