#pragma once
// DynamicVBO: a device's chunk interface for geometry that changes every frame: get a chunk
// of vertices and 16- or 32-bit indices, write it, release it with the counts written, draw
// it. The device only holds and forwards one; the meshes' transient-buffer implementation
// (Runtime/Graphics/Mesh/DynamicVBO.h) and the threaded client's (threaded/ThreadedDynamicVBO.h)
// derive from it, so the device layer needs nothing of the buffers behind a chunk.
//
// Ownership: the device owns its DynamicVBO (made and destroyed through DynamicGeometryService).
// Threading: the thread that drives the device.

#include <cstdint>

class GfxDevice;
class VertexDeclaration;

class DynamicVBO
{
  public:
    explicit DynamicVBO(GfxDevice& device) : m_Device(device) {}
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // renderMode: the device's primitive topology. Quads need 16-bit indices. With zero
    // vertices and indices the chunk is empty and succeeds with null pointers.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount,
                          int renderMode, void** outVertices, void** outIndices) = 0;
    bool GetChunkIndex16(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int renderMode,
                         void** outVertices, void** outIndices)
    {
        return GetChunk(vertexStride, vertexCount, 2, indexCount, renderMode, outVertices, outIndices);
    }
    virtual void ReleaseChunk(uint32_t actualVertexCount, uint32_t actualIndexCount) = 0;
    virtual void DrawChunk(VertexDeclaration* declaration) = 0;
    virtual void ReleaseTransientBuffers() = 0;

    GfxDevice& GetDevice() const { return m_Device; }

  private:
    GfxDevice& m_Device;
};
