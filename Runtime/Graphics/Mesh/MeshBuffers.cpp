/*
 * Fills, replaces, releases and lists the device buffers of a mesh. Both upload methods go through
 * UploadBufferData, which ends with the slot holding a buffer or null, and a release nulls its
 * slot, so either can follow the other. The draw-list functions copy pointers without taking
 * ownership, so a list goes stale once its set is released or one of its buffers is replaced.
 */
#include "Runtime/Graphics/Mesh/MeshBuffers.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
    {
        return a.size == b.size && a.stride == b.stride && a.target == b.target && a.mode == b.mode &&
               a.simple == b.simple && a.bufferID == b.bufferID;
    }

    bool IsUpdatableMode(uint32_t mode)
    {
        return mode == kGfxBufferModeDynamic || mode == kGfxBufferModeStreamAlways || mode == kGfxBufferModeGPU;
    }
} // namespace

void ReleaseGfxBuffer(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    // Resource IDs come from the device's unique-ID allocator, which never reuses them, so
    // there is nothing to hand back.
    if (HasGfxDevice())
        GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
}

void UploadBufferData(GfxDevice& device, GfxBuffer*& slot, const GfxBufferDesc& desc, const void* data, uint32_t flags,
                      const char* name)
{
    // A changed description, buffer ID included, or a mode outside IsUpdatableMode leads to a new
    // buffer even when the size is the same.
    if (slot != nullptr && SameDesc(slot->GetDesc(), desc) && IsUpdatableMode(desc.mode))
    {
        device.UpdateBuffer(slot, data, flags);
        return;
    }
    if (slot != nullptr)
    {
        device.DeleteBuffer(slot);
        slot = nullptr;
    }
    slot = device.CreateBuffer(desc);
    // A failed creation leaves the slot null, the old buffer being gone already, so the next
    // upload tries to create again.
    if (slot == nullptr)
        return;
    device.InitializeBuffer(slot, data, flags);
    device.SetBufferName(slot, name);
}

void MeshBuffers::UploadIndexBuffer(GfxDevice& device, const GfxBufferDesc& desc, const void* data, uint32_t flags,
                                    const char* name)
{
    UploadBufferData(device, indexBuffer, desc, data, flags, name);
}

void MeshBuffers::UploadVertexBuffer(GfxDevice& device, int stream, const GfxBufferDesc& desc, const void* data,
                                     uint32_t flags, const char* name)
{
    UploadBufferData(device, vertexBuffers[stream], desc, data, flags, name);
}

void MeshBuffers::Release()
{
    ReleaseIndexBuffer();
    for (int s = 0; s < 4; ++s)
        ReleaseVertexBuffer(s);
}

uint64_t MeshBuffers::GetMemorySize() const
{
    uint64_t size = indexBuffer != nullptr ? indexBuffer->GetBufferSize() : 0;
    for (const GfxBuffer* buffer : vertexBuffers)
    {
        if (buffer != nullptr)
            size += buffer->GetBufferSize();
    }
    return size;
}

bool MeshDrawBuffers::FromMeshBuffers(const MeshBuffers& set, MeshDrawBuffers& out)
{
    out.indexBuffer = set.indexBuffer;
    out.vertexBufferCount = 0;
    // The first empty slot ends the list: with streams 0 and 2 filled, only stream 0 is bound.
    for (int s = 0; s < 4 && set.vertexBuffers[s] != nullptr; ++s)
        out.vertexBuffers[out.vertexBufferCount++] = set.vertexBuffers[s];
    return true;
}

bool MeshDrawBuffers::AppendVertexBuffers(const MeshBuffers& other, MeshDrawBuffers& list)
{
    for (int s = 0; s < 4 && other.vertexBuffers[s] != nullptr; ++s)
    {
        // On false the list keeps what fitted: six buffers plus a set of four gives eight and then
        // fails.
        if (list.vertexBufferCount >= kMaxVertexBuffers)
            return false;
        list.vertexBuffers[list.vertexBufferCount++] = other.vertexBuffers[s];
    }
    return true;
}
