#pragma once
// MeshBuffers: the device buffers of one mesh or sprite: an index buffer and one vertex
// buffer per stream. The owner decides what goes in; UploadBufferData decides whether a
// buffer is refilled in place (same description, a CPU-updatable usage) or replaced.
//
// Ownership: the buffers are device objects, owned by the set and destroyed through the
// device they were made on (the current one). Threading: main thread.

#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;

void ReleaseGfxBuffer(GfxBuffer*& buffer);

struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* vertexBuffers[4] = {};

    void Init() { *this = MeshBuffers(); }
    void UploadIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, uint32_t flags,
                           const char* name);
    void UploadVertexBuffer(GfxDevice& device, int stream, const GfxBufferDesc& desc, const void* data, uint32_t flags,
                            const char* name);
    void ReleaseIndexBuffer() { ReleaseGfxBuffer(indexBuffer); }
    void ReleaseVertexBuffer(int stream) { ReleaseGfxBuffer(vertexBuffers[stream]); }
    void Release();
    uint64_t GetMemorySize() const;
};

struct MeshDrawBuffers
{
    enum
    {
        kMaxVertexBuffers = 8
    };
    GfxBuffer* indexBuffer = nullptr;
    int vertexBufferCount = 0;
    GfxBuffer* vertexBuffers[kMaxVertexBuffers] = {};

    static bool FromMeshBuffers(const MeshBuffers& set, MeshDrawBuffers& out);
    static bool AppendVertexBuffers(const MeshBuffers& other, MeshDrawBuffers& list);
};

// Refills the slot's buffer in place or replaces it (see the file comment).
void UploadBufferData(GfxDevice& device, GfxBuffer*& slot, const GfxBufferDesc& desc, const void* data, uint32_t flags,
                      const char* name);
