// The buffers every back end shares (quad index buffers, default-value vertex streams),
// the draw of geometry-job output and the immediate dynamic batching of the device base.
#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Utilities/ProcessClock.h"

#include <cstring>

namespace
{
    // Lazily creates, grows and releases the GPU buffers a device shares between draws, and feeds
    // two draw paths with them or with a dynamic chunk. Shared buffers live in device members, so
    // a request that outgrows one replaces it and the earlier pointer must not be kept.
    // Geometry-job draws wait on their fence, then fold buffer offsets into the ranges. Dynamic
    // batching runs as BeginDynamicBatching, then DynamicBatchMesh per mesh, then
    // EndDynamicBatching, with m_DynamicBatch carrying write pointers and totals between the
    // calls. When no chunk was acquired, the later two calls do nothing.
    const uint32_t kQuadIndexBuffer16Quads = 16384;

    // The bytes of one vertex of each default stream.
    const uint8_t kDefaultVertex0[20] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                         0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    const float kDefaultVertex1[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    // Bytes per vertex, indexed by kind. These must equal the sizes of the two arrays above (20
    // bytes, and 7 floats of 4 bytes = 28), because CreateDefaultVertexBuffer copies exactly this
    // many bytes from them.
    const uint32_t kDefaultStrides[2] = {20, 28};

    // Splits each quad into triangles 0-1-2 and 0-2-3 over four consecutive vertices: quad 1 gives
    // 4, 5, 6, 4, 6, 7. With 16-bit indices the limit is 16384 quads, whose last vertex is 16384 *
    // 4 - 1 = 65535.
    template <class Index> void FillQuadIndexPattern(Index* out, uint32_t quadCount)
    {
        for (uint32_t q = 0; q < quadCount; ++q)
        {
            Index v = static_cast<Index>(q * 4);
            Index* p = out + q * 6;
            p[0] = v;
            p[1] = static_cast<Index>(v + 1);
            p[2] = static_cast<Index>(v + 2);
            p[3] = v;
            p[4] = static_cast<Index>(v + 2);
            p[5] = static_cast<Index>(v + 3);
        }
    }

    // An index buffer holding the quad pattern for `quadCount` quads.
    template <class Index> GfxBuffer* CreateQuadIndexBuffer(GfxDevice& device, uint32_t quadCount)
    {
        GfxBufferDesc desc;
        // Widened before multiplying so that a large quad count does not overflow 32 bits.
        desc.size = static_cast<uint64_t>(quadCount) * 6 * sizeof(Index);
        desc.stride = sizeof(Index);
        desc.target = kGfxBufferTargetIndex;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        Index* indices =
            static_cast<Index*>(MemAlloc(desc.size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        FillQuadIndexPattern(indices, quadCount);
        if (buffer != nullptr)
            device.InitializeBuffer(buffer, indices, 0);
        // Outside the null check, so the scratch indices are freed even when the buffer could not
        // be created.
        MemFree(indices, kMemTempAlloc);
        return buffer;
    }

    // Copies the highest set bit of n - 1 into every lower bit, then adds one: 100 becomes 99,
    // 127, 128. The initial decrement keeps exact powers unchanged, so 64 stays 64. Zero wraps
    // around and comes back as zero, which is why the caller handles it separately.
    uint32_t RoundUpToPowerOfTwo(uint32_t n)
    {
        n -= 1;
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        return n + 1;
    }
} // namespace

// Returns a buffer covering at least quadCount quads, often more, so the caller has to limit its
// draw to quadCount * 6 indices. The index width follows from the count: up to 16384 quads means
// 16-bit indices, above that 32-bit. Null comes back when 32-bit indices are needed but not
// supported.
GfxBuffer* GfxDevice::GetQuadIndexBuffer(uint32_t quadCount)
{
    if (quadCount <= kQuadIndexBuffer16Quads)
    {
        // Built once at full size (16384 * 6 * 2 = 196608 bytes), so this buffer never has to grow
        // or be replaced.
        if (m_QuadIndexBuffer16 == nullptr)
            m_QuadIndexBuffer16 = CreateQuadIndexBuffer<uint16_t>(*this, kQuadIndexBuffer16Quads);
        return m_QuadIndexBuffer16;
    }
    if (!GetGraphicsCaps().hasIndex32)
        return nullptr;
    // The 32-bit buffer only grows, and to the exact count asked for. After a request for 20000
    // quads, one for 18000 reuses it, while one for 30000 deletes and rebuilds it.
    if (static_cast<uint32_t>(m_QuadIndexBuffer32Capacity) < quadCount)
    {
        if (m_QuadIndexBuffer32 != nullptr)
            DeleteBuffer(m_QuadIndexBuffer32);
        m_QuadIndexBuffer32 = CreateQuadIndexBuffer<uint32_t>(*this, quadCount);
        m_QuadIndexBuffer32Capacity = static_cast<int>(quadCount);
    }
    return m_QuadIndexBuffer32;
}

GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int kind, uint32_t vertexCount)
{
    if (kind < 0 || kind > 1)
        return nullptr;
    // Here vertexCount is ignored: the stream is whatever CreateDefaultVertexBuffers stored, and
    // null if it has not run.
    if (GetGraphicsCaps().hasDefaultVertexAttributes)
        return m_DefaultVertexBuffers[kind];
    GfxBuffer* stored = m_DefaultVertexBuffers[kind];
    // Compares bytes, not vertices. A kind 0 buffer made for 100 vertices holds 128 * 20 = 2560
    // bytes, so a later request for 120 (2400 bytes) reuses it.
    if (stored != nullptr && stored->GetBufferSize() >= static_cast<uint64_t>(vertexCount) * kDefaultStrides[kind])
        return stored;
    if (stored != nullptr)
        DeleteBuffer(stored);
    // Rounding up keeps slowly rising vertex counts from recreating the buffer at each step.
    m_DefaultVertexBuffers[kind] =
        CreateDefaultVertexBuffer(kind, vertexCount == 0 ? 0 : RoundUpToPowerOfTwo(vertexCount));
    return m_DefaultVertexBuffers[kind];
}

// Builds a stream by repeating one default vertex, without touching the stored members, so the
// caller must keep or delete the result. kind indexes the tables unchecked and has to be 0 or 1.
GfxBuffer* GfxDevice::CreateDefaultVertexBuffer(int kind, uint32_t vertexCount)
{
    const uint32_t stride = kDefaultStrides[kind];
    const uint32_t vertices = vertexCount > 0 ? vertexCount : 1;
    const size_t size = static_cast<size_t>(vertices) * stride;
    ScopedTempAllocation scratch(size, 16, __FILE__, __LINE__);
    uint8_t* bytes = static_cast<uint8_t*>(scratch.GetData());
    const void* vertex = kind == 0 ? static_cast<const void*>(kDefaultVertex0) : kDefaultVertex1;
    for (uint32_t i = 0; i < vertices; ++i)
        std::memcpy(bytes + i * stride, vertex, stride);
    GfxBufferDesc desc;
    desc.size = size;
    // A count of zero still stores one vertex but reports stride 0, so each vertex fetched reads
    // that same element.
    desc.stride = vertexCount == 0 ? 0 : stride;
    desc.target = kGfxBufferTargetVertex;
    desc.simple = 1;
    GfxBuffer* buffer = CreateBuffer(desc);
    if (buffer != nullptr)
        InitializeBuffer(buffer, bytes, 0);
    return buffer;
}

// Fills only the empty slots, so calling it again keeps existing streams.
void GfxDevice::CreateDefaultVertexBuffers()
{
    for (int kind = 0; kind < 2; ++kind)
        if (m_DefaultVertexBuffers[kind] == nullptr)
            m_DefaultVertexBuffers[kind] = CreateDefaultVertexBuffer(kind, 1);
}

void GfxDevice::ReleaseDeviceBuffers()
{
    if (m_ImmediateMode != nullptr)
        ImmediateModeService::Get().DestroyImmediateMode(m_ImmediateMode);
    m_ImmediateMode = nullptr;
    // The dynamic geometry buffer deletes its transient buffers through this device, so it
    // goes while the back end is still whole.
    if (m_DynamicVBO != nullptr && !DynamicGeometryService::IsNull())
        DynamicGeometryService::Get().DestroyDynamicVBO(m_DynamicVBO, m_MemoryLabel);
    m_DynamicVBO = nullptr;
    ReleaseSharedBuffers();
}

void GfxDevice::ReleaseSharedBuffers()
{
    // Holds the addresses of the members, not their values, so the loop can also null the members
    // themselves.
    GfxBuffer** buffers[4] = {&m_DefaultVertexBuffers[0], &m_DefaultVertexBuffers[1], &m_QuadIndexBuffer16,
                              &m_QuadIndexBuffer32};
    for (GfxBuffer** buffer : buffers)
    {
        if (*buffer != nullptr)
            DeleteBuffer(*buffer);
        *buffer = nullptr;
    }
    // Must be reset together with the pointer. With a stale capacity, GetQuadIndexBuffer would
    // skip creation and return null.
    m_QuadIndexBuffer32Capacity = 0;
}

void GfxDevice::DrawGeometryJobBuffers(const GeometryBufferRef& vertexRef, uint32_t vertexStride,
                                       const GeometryBufferRef& indexRef, uint32_t indexSize,
                                       GeometryJobFenceNumber fence, const DrawBuffersRange* ranges, int rangeCount,
                                       VertexDeclaration* vertexDecl)
{
    // Comes before the early return, so the job is waited for even when nothing is drawn.
    WaitOnGeometryJob(fence);
    // No ranges: only the job is finished (its buffers written out), nothing drawn.
    if (rangeCount <= 0)
        return;
    GfxBuffer* streams[2] = {vertexRef.buffer, nullptr};
    uint32_t strides[2] = {vertexStride, 0};
    int streamCount = 1;
    // Declarations whose layout points at the default stream (flag bit 1 of their mask).
    if (vertexDecl != nullptr && (vertexDecl->GetStreamMask() & 2) != 0)
    {
        uint32_t maxVertex = 0;
        for (int i = 0; i < rangeCount; ++i)
        {
            // End of the range in vertices. The unsigned sum also works for a negative base: -10 +
            // 20 + 30 gives 40.
            uint32_t end = static_cast<uint32_t>(ranges[i].baseVertex) + ranges[i].firstVertex + ranges[i].vertexCount;
            maxVertex = end > maxVertex ? end : maxVertex;
        }
        streams[1] = GetDefaultVertexBuffer(0, maxVertex);
        // Taken from the buffer rather than the stride table, since a default stream can have
        // stride 0.
        strides[1] = streams[1] != nullptr ? streams[1]->GetStride() : 0;
        streamCount = 2;
    }
    const uint32_t u = vertexRef.offset;
    const uint32_t v = indexRef.offset;
    if (u == 0 && v == 0)
    {
        DrawBuffers(indexRef.buffer, indexSize, streams, strides, streamCount, ranges, rangeCount, vertexDecl);
        return;
    }
    ScopedTempAllocation scratch(sizeof(DrawBuffersRange) * (rangeCount > 0 ? rangeCount : 1), 16, __FILE__, __LINE__);
    DrawBuffersRange* adjusted = static_cast<DrawBuffersRange*>(scratch.GetData());
    // Turns the byte offset into whole vertices: 640 bytes at stride 32 is 20. The remainder is
    // dropped, so the offset has to be a multiple of the stride.
    const uint32_t vertexOffset = vertexStride != 0 ? u / vertexStride : 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        adjusted[i] = ranges[i];
        // An indexed draw shifts the value added to its indices; a draw without indices has none,
        // so its first vertex moves instead.
        if (indexRef.buffer != nullptr)
            adjusted[i].baseVertex += static_cast<int32_t>(vertexOffset);
        else
            adjusted[i].firstVertex += vertexOffset;
        // This field is already in bytes, so the index offset needs no conversion.
        adjusted[i].firstIndexByte += v;
    }
    DrawBuffers(indexRef.buffer, indexSize, streams, strides, streamCount, adjusted, rangeCount, vertexDecl);
}

bool GfxDevice::BeginDynamicBatching(uint32_t shaderChannels, uint32_t callerValue, uint32_t vertexStride,
                                     VertexDeclaration* vertexDecl, uint32_t vertexCount, uint32_t indexCount,
                                     int topology)
{
    DynamicBatchState& state = m_DynamicBatch;
    state.startTicks = GetTicks();
    state.shaderChannels = shaderChannels;
    state.callerValue = callerValue;
    state.reservedVertices = vertexCount;
    // Each four quad indices become six triangle indices, so 8 reserve 12. The chunk is therefore
    // requested as triangles below.
    state.reservedIndices = topology == kPrimitiveQuads ? indexCount * 6 / 4 : indexCount;
    state.vertexStride = vertexStride;
    state.topology = topology;
    state.vertexDecl = vertexDecl;
    state.verticesWritten = state.indicesWritten = state.meshesBatched = 0;
    state.vertexWrite = nullptr;
    state.indexWrite = nullptr;
    state.chunkAcquired = false;
    DynamicVBO* vbo = GetDynamicVBO();
    if (vbo == nullptr)
        return false;
    void* vertices = nullptr;
    void* indices = nullptr;
    int chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    state.chunkAcquired = DynamicGeometryService::Get().GetChunk(*vbo, vertexStride, vertexCount, state.reservedIndices,
                                                                 chunkTopology, &vertices, &indices);
    state.vertexWrite = static_cast<uint8_t*>(vertices);
    state.indexWrite = static_cast<uint16_t*>(indices);
    return state.chunkAcquired;
}

// Appends one mesh to the chunk, rebasing its indices onto the vertices already written. With
// firstVertex 100 and 24 vertices written, index 103 becomes 27. Results are cut to 16 bits, so a
// batch has to stay within 65536 vertices, and the totals must fit what BeginDynamicBatching
// reserved.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                 const VertexChannelsInfo& sourceChannels, uint32_t transformFlags)
{
    DynamicBatchState& state = m_DynamicBatch;
    if (!state.chunkAcquired)
        return;
    const uint32_t base = state.verticesWritten;
    uint32_t written = 0;
    if (state.topology == kPrimitiveQuads)
    {
        // Testing q + 3 drops an incomplete last quad and handles a count of zero without unsigned
        // wraparound.
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint16_t quad[6] = {indices[q], indices[q + 1], indices[q + 2],
                                      indices[q], indices[q + 2], indices[q + 3]};
            for (uint16_t index : quad)
                state.indexWrite[written++] = static_cast<uint16_t>(index - firstVertex + base);
        }
    }
    else
    {
        // A strip continues the previous one through two degenerate indices.
        if (state.topology == kPrimitiveTriangleStrip && state.indicesWritten > 0 && indexCount > 0)
        {
            // indexWrite was advanced past the previous mesh, so [-1] is its last index. A strip
            // ending in 7 followed by one starting at 8 yields 7, 7, 8, 8. These two extra indices
            // per join must be part of the reserved index count.
            state.indexWrite[written++] = state.indexWrite[-1];
            state.indexWrite[written++] = static_cast<uint16_t>(indices[0] - firstVertex + base);
        }
        for (uint32_t i = 0; i < indexCount; ++i)
            state.indexWrite[written++] = static_cast<uint16_t>(indices[i] - firstVertex + base);
    }
    uint32_t bytes = DynamicGeometryService::Get().TransformBatchVertices(state.vertexWrite, matrix, vertexData,
                                                                          firstVertex, vertexCount, sourceChannels,
                                                                          state.shaderChannels, transformFlags);
    // Advances by the byte count the transform returned, while base for the next mesh advances in
    // vertices.
    state.vertexWrite += bytes;
    state.indexWrite += written;
    state.indicesWritten += written;
    state.verticesWritten += vertexCount;
    ++state.meshesBatched;
}

void GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatchState& state = m_DynamicBatch;
    if (!state.chunkAcquired)
        return;
    DynamicGeometryService& geometry = DynamicGeometryService::Get();
    DynamicVBO* vbo = GetDynamicVBO();
    // The chunk is released with the counts actually written, which may be below the reservation,
    // before it is drawn.
    if (vbo != nullptr)
        geometry.ReleaseChunk(*vbo, state.verticesWritten, state.indicesWritten);
    // The mesh matrices already went into TransformBatchVertices, so the draw uses identity;
    // another world matrix would transform the vertices twice.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    if (vbo != nullptr)
        geometry.DrawChunk(*vbo, *this, state.vertexDecl);
    DeviceFrameStats::Counters& counters = m_Stats.counters;
    ++counters.dynamicBatches;
    counters.dynamicBatchedMeshes += state.meshesBatched;
    counters.dynamicBatchingTicks += GetTicks() - state.startTicks;
    counters.dynamicBatchedVertices += state.verticesWritten;
    counters.dynamicBatchedPrimitives += GetBatchedPrimitiveCount(state.topology, state.indicesWritten);
    // Closes the batch: a stray DynamicBatchMesh or second EndDynamicBatching now returns early
    // instead of using the released chunk.
    state.chunkAcquired = false;
    state.vertexWrite = nullptr;
    state.indexWrite = nullptr;
}
