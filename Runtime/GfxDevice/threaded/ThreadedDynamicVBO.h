#pragma once
// ThreadedDynamicVBO: the device client's dynamic geometry buffer. While the client writes
// commands, a chunk is main-thread scratch memory; its release sends the bytes actually
// written through the command stream, and the render thread copies them into a chunk of
// the real device's own dynamic buffer and draws it there (so the real device's buffers
// are mapped only on the thread that owns it). While the client calls the real device
// directly, every operation goes to the real device's dynamic buffer unchanged.
//
// Ownership: made by the client (through the device's dynamic-buffer hooks' allocator,
// its memory label) and destroyed with it. Threading: the client's thread.

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceClient;
class GfxDeviceWorker;
class ThreadedStreamBuffer;

class ThreadedDynamicVBO : public DynamicVBO
{
  public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertexCount, uint32_t actualIndexCount) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    void ReleaseTransientBuffers() override;

    // The released chunk as it travels: strides, counts written, render mode.
    struct ChunkRecord
    {
        uint32_t vertexStride = 0;
        uint32_t indexSize = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        int32_t renderMode = -1;
    };
    // The render thread's side of the three commands.
    static void ReplayReleaseChunk(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    static void ReplayDrawChunk(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);
    static void ReplayResetBuffers(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream);

  private:
    DynamicVBO* RealVBO() const;

    GfxDeviceClient& m_Client;
    ChunkRecord m_Chunk;
    // Whether the open chunk came from the real buffer (the client was direct then).
    bool m_ChunkIsReal = false;
    bool m_IndicesRequested = false;
    dynamic_array<uint8_t> m_VertexScratch;
    dynamic_array<uint8_t> m_IndexScratch;
};
