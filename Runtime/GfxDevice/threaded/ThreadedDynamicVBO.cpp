/*
 * Hands out dynamic geometry chunks either from scratch memory, to be sent through the command
 * stream, or straight from the real device's buffer. GetChunk picks the path from the client's
 * mode, and ReleaseChunk and DrawChunk follow that choice, so the three are called in that order.
 * On the streamed path ReleaseChunk writes the chunk's record and bytes, DrawChunk writes only the
 * declaration, and the Replay functions repeat the calls on the worker's real device. Each Replay
 * function must read just what its writer wrote, in the same order, or the commands after it are
 * misread.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(client), m_Client(client), m_VertexScratch(kMemTempJobAlloc), m_IndexScratch(kMemTempJobAlloc)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() = default;

DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    GfxDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? real->GetDynamicVBO() : nullptr;
}

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
                                  int renderMode, void** outVertices, void** outIndices)
{
    *outVertices = nullptr;
    *outIndices = nullptr;
    m_Chunk = ChunkRecord();
    // Fixed for the life of the chunk: release and draw test this flag and not the client's mode,
    // so a mode change in between cannot split a chunk over two paths.
    m_ChunkIsReal = !m_Client.IsSerializing();
    if (m_ChunkIsReal)
    {
        DynamicVBO* real = RealVBO();
        return real != nullptr &&
               real->GetChunk(vertexStride, vertexCount, indexSize, indexCount, renderMode, outVertices, outIndices);
    }
    m_Chunk.vertexStride = vertexStride;
    m_Chunk.indexSize = indexSize;
    m_Chunk.renderMode = renderMode;
    m_IndicesRequested = indexCount != 0;
    // Multiplied in 64 bits so that the limit test sees the true size: 100000 vertices of 50000
    // bytes are 5000000000, which would wrap in 32 bits.
    const uint64_t vertexBytes = uint64_t(vertexCount) * vertexStride;
    const uint64_t indexBytes = uint64_t(indexCount) * indexSize;
    if (vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX)
    {
        // A negative renderMode makes a later ReleaseChunk send nothing.
        m_Chunk.renderMode = -1;
        return false;
    }
    if (vertexBytes != 0)
    {
        m_VertexScratch.resize_uninitialized(size_t(vertexBytes));
        *outVertices = m_VertexScratch.data();
    }
    if (indexBytes != 0)
    {
        m_IndexScratch.resize_uninitialized(size_t(indexBytes));
        *outIndices = m_IndexScratch.data();
    }
    return true;
}

void ThreadedDynamicVBO::ReleaseChunk(uint32_t actualVertexCount, uint32_t actualIndexCount)
{
    if (m_ChunkIsReal)
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(actualVertexCount, actualIndexCount);
        return;
    }
    // The actual counts must not exceed those asked for, since this many elements are read from
    // the scratch. Four vertices of stride 24 and six 2-byte indices travel as 96 and 12 bytes.
    m_Chunk.vertexCount = actualVertexCount;
    m_Chunk.indexCount = actualIndexCount;
    // A chunk without vertices, or without the indices it asked for, draws nothing.
    const bool sent =
        m_Chunk.renderMode >= 0 && actualVertexCount != 0 && (actualIndexCount != 0 || !m_IndicesRequested);
    if (sent)
    {
        ThreadedStreamBuffer& stream = m_Client.GetCurrentStream();
        stream.WriteValueType<uint32_t>(kGfxCmd_DynamicVBOReleaseChunk);
        gfxstream::WriteValue(stream, m_Chunk);
        gfxstream::WriteBlock(stream, m_VertexScratch.data(), uint64_t(actualVertexCount) * m_Chunk.vertexStride);
        // Written even when there are no indices, because the replay reads two blocks for every
        // chunk.
        gfxstream::WriteBlock(stream, actualIndexCount != 0 ? m_IndexScratch.data() : nullptr,
                              uint64_t(actualIndexCount) * m_Chunk.indexSize);
        stream.WriteSubmitData();
        stream.WakeReader();
    }
    else
        m_Chunk.vertexCount = 0;
    m_VertexScratch.clear_dealloc();
    m_IndexScratch.clear_dealloc();
}

void ThreadedDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (m_ChunkIsReal)
    {
        if (DynamicVBO* real = RealVBO())
            real->DrawChunk(declaration);
        return;
    }
    m_Client.BeforeDrawCall();
    // ReleaseChunk zeroes vertexCount when it sent nothing, so no draw command goes out for a
    // chunk the worker never got. BeforeDrawCall has run by then all the same.
    if (m_Chunk.vertexCount == 0)
        return;
    ThreadedStreamBuffer& stream = m_Client.GetCurrentStream();
    stream.WriteValueType<uint32_t>(kGfxCmd_DynamicVBODrawChunk);
    // Only the pointer travels, so the declaration must live until the replay has drawn with it.
    gfxstream::WriteValue(stream, declaration);
    stream.WriteSubmitData();
    stream.WakeReader();
}

void ThreadedDynamicVBO::ReleaseTransientBuffers()
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseTransientBuffers();
        return;
    }
    ThreadedStreamBuffer& stream = m_Client.GetCurrentStream();
    stream.WriteValueType<uint32_t>(kGfxCmd_DynamicVBOResetBuffers);
    stream.WriteSubmitData();
    stream.WakeReader();
}

void ThreadedDynamicVBO::ReplayReleaseChunk(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const ChunkRecord chunk = gfxstream::ReadValue<ChunkRecord>(stream);
    GfxDevice& real = worker.GetRealDevice();
    DynamicVBO* vbo = real.IsValidState() ? real.GetDynamicVBO() : nullptr;
    void* vertices = nullptr;
    void* indices = nullptr;
    // The counts written, not the ones first asked for.
    const bool got = vbo != nullptr && vbo->GetChunk(chunk.vertexStride, chunk.vertexCount, chunk.indexSize,
                                                     chunk.indexCount, chunk.renderMode, &vertices, &indices);
    for (void* target : {vertices, indices})
    {
        uint64_t size = 0;
        // Read even when no chunk was got, to move the stream past both blocks.
        const void* data = gfxstream::ReadBlock(stream, worker.Scratch(), &size);
        if (got && target != nullptr && data != nullptr && size != 0)
            std::memcpy(target, data, size_t(size));
        worker.Scratch().clear_dealloc();
    }
    if (got)
        vbo->ReleaseChunk(chunk.vertexCount, chunk.indexCount);
    stream.ReadSubmitData();
}

void ThreadedDynamicVBO::ReplayDrawChunk(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    VertexDeclaration* declaration = gfxstream::ReadValue<VertexDeclaration*>(stream);
    GfxDevice& real = worker.GetRealDevice();
    // The declaration has already been read, so skipping the draw leaves the stream in step.
    if (real.IsValidState())
        if (DynamicVBO* vbo = real.GetDynamicVBO())
            vbo->DrawChunk(declaration);
    stream.ReadSubmitData();
}

void ThreadedDynamicVBO::ReplayResetBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    if (DynamicVBO* vbo = worker.GetRealDevice().GetDynamicVBO())
        vbo->ReleaseTransientBuffers();
    stream.ReadSubmitData();
}
