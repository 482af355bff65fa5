#pragma once
// Memory for geometry that changes every frame.
//
// - Per-thread transient buffers: every thread that produces geometry owns one vertex and
//   one index buffer of the device; a reservation takes a range of them (appended after the
//   previous one, or from offset 0 on devices that restart), which the caller maps, writes
//   and draws before the next reservation of that thread.
// - TransientDynamicVBO: the device's chunk interface (DynamicVBO, Runtime/GfxDevice/DynamicVBO.h)
//   over them. Quads are drawn as triangles (no device here draws quads).
// - Frame geometry buffers for geometry jobs: temporary buffers of the render-buffer
//   manager (or pooled buffers with scratch memory on the devices that have it), handed back
//   at the end of the frame.
//
// Storage: transient buffers and records under "GfxDevice"; the records form one lock-free
// stack and live until ShutdownDynamicVBO; each record remembers the device its buffers
// belong to and forgets buffers of a device that is gone.
// Threading: reservations and chunks touch only the calling thread's record; the frame
// buffer lists and Install/Shutdown belong to the main thread.
// Ownership: the device owns its DynamicVBO (made and destroyed through the device hooks);
// the transient buffers are deleted through the device before it goes.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GfxBuffer;
class GfxDevice;
class DynamicVBOScratchMemory;
class VertexDeclaration;

enum TransientBufferMode : int32_t
{
    kTransientBufferRestart = 1,
    kTransientBufferAppend = 2,
    kTransientBufferUndecided = 5,
};

struct TransientBufferHandle
{
    GfxBuffer* buffer = nullptr;
    // True for a buffer used as it is (frame buffers); false for the calling thread's
    // transient buffer of the target.
    bool realBuffer = false;
    uint32_t target = 0; // 1 vertices, 2 indices, 0 none
    DynamicVBOScratchMemory* scratch = nullptr;
    void* mapped = nullptr;
};

// Reserves count x stride bytes in the calling thread's transient buffer of `target`;
// false when the device could not make the buffer.
bool ReserveTransientBuffer(GfxDevice& device, uint32_t target, uint32_t count, uint32_t stride);
TransientBufferHandle GetThreadTransientBuffer(GfxDevice& device, uint32_t target, uint32_t count, uint32_t stride);
// The calling thread's reservation start for a transient handle, 0 for real buffers.
uint32_t GetTransientBufferOffset(const TransientBufferHandle& handle);
TransientBufferHandle ResolveTransientBufferHandle(const TransientBufferHandle& handle);
TransientBufferMode GetTransientBufferMode();

// Frame geometry buffers: size rounded up to 65,536 bytes for vertices, 2,048 for indices.
TransientBufferHandle AllocateFrameGeometryBuffer(GfxDevice& device, uint32_t target, uint32_t size);
bool UsesPooledGeometryBuffers(const GfxDevice& device);
// End of frame: pooled buffers back to their pool, the others to the render-buffer manager.
void RecycleFrameGeometryBuffers();
// Recycles, destroys the pools and every thread's transient buffers made by the device.
void ReleaseGeometryBufferPools(GfxDevice& device);
// Every thread's transient buffers made by the device; those of other devices are kept.
void ReleaseAllThreadTransientBuffers(GfxDevice& device);

// The device's DynamicVBO over the calling thread's transient buffers. Quads are drawn as
// triangles (no device here draws quads).
class TransientDynamicVBO : public DynamicVBO
{
  public:
    explicit TransientDynamicVBO(GfxDevice& device);
    ~TransientDynamicVBO() override;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertexCount, uint32_t actualIndexCount) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    void ReleaseTransientBuffers() override;

    int GetRenderMode() const { return m_RenderMode; }
    uint32_t GetIndexCount() const { return m_IndexCount; }

  private:
    void ConvertQuadsToTriangles();
    void FailChunk(void** outVertices, void** outIndices);

    TransientBufferHandle m_VertexHandle;
    TransientBufferHandle m_IndexHandle;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexSize = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    int m_RenderMode = -1;
    bool m_HasIndices = false;
    // Triangles generated from the vertex order (quads without indices).
    bool m_QuadsFromVertexOrder = false;
    bool m_EmulatingQuads = false;
    dynamic_array<uint16_t> m_QuadIndices;
};

// Installs the device's DynamicGeometryService, its end-of-frame step included (start-up,
// main thread). The shutdown (runtime clean-up) frees every thread's record.
void InstallDynamicVBOService();
void ShutdownDynamicVBO();
