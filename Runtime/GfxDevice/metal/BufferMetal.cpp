/*
 * Keeps one GPU buffer's memory as a region of a scratch buffer and mediates between CPU writes,
 * GPU use and CPU reads. Initialize picks the storage and decides whether writes rename it.
 * BeginWrite hands out a pointer into the current region, moving to a fresh one while the GPU may
 * still read the old, and EndWrite stamps the region with the current frame so that the next
 * BeginWrite can make that test. Update, SetData and SetCounterValue are such pairs. The Record
 * methods remember the command buffers that the reading and writing methods wait for.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/Logging/LogAssert.h"

#include "platform/metal/Resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

BufferMetal::BufferMetal(GfxDeviceMetal* device, const GfxBufferDesc& desc, StorageKind kind)
    : GfxBuffer(desc), m_Device(device), m_OwnsStorage(kind == kOwnStorage)
{
    // An external buffer gets its flags and registration here but no memory, which
    // SetExternalStorage supplies. A buffer with its own storage has none until Initialize is
    // called on it.
    if (kind == kExternalStorage)
        Initialize(nullptr, true);
}

BufferMetal::~BufferMetal()
{
    Release();
}

uint32_t BufferMetal::StorageBytes() const
{
    return m_OwnScratch != nullptr ? m_OwnScratch->GetMinChunkSize() : m_Storage.size;
}

void BufferMetal::Initialize(const void* data, bool external)
{
    // Lets Initialize run again on a live buffer. It also puts m_HeaderSize back to 0, which the
    // code below changes for compute types alone.
    Release();
    m_OwnsStorage = !external;
    uint64_t n = m_Desc.size;
    if (n == 0 && m_OwnsStorage)
    {
        LogPrintf("Metal: buffer with 0 size was requested\n");
        n = 1;
    }
    // 0xC0 lies within the compute-type mask 0x1F0, so a buffer with a counter also has the header
    // that holds it.
    m_HasCounter = (m_Desc.target & 0xC0u) != 0;
    const bool computeType = IsComputeType();
    // Renaming needs a ring of its own. Compute types rename in any usage mode, other buffers in
    // neither the immutable nor the GPU mode.
    m_Renames =
        m_OwnsStorage && (computeType || (m_Desc.mode != kGfxBufferModeImmutable && m_Desc.mode != kGfxBufferModeGPU));
    if (computeType)
    {
        // A compute buffer of 256 bytes takes 260: the counter in bytes 0 to 3, the contents from
        // byte 4.
        n += 4;
        m_HeaderSize = 4;
    }
    if (m_OwnsStorage)
    {
        MetalRetiredChunks* retired = m_Device != nullptr ? &m_Device->GetRetiredChunks() : nullptr;
        m_OwnScratch = KOLVI_NEW(MetalScratchBuffer, kMemGfxDevice)(
            1, uint32_t(n), m_Renames ? 16u : 1u, m_Renames ? 4u : 1u,
            m_Desc.mode == kGfxBufferModeGPU ? uint64_t(mtl::ResourceCPUCacheModeWriteCombined) : 0u, retired);
        if (data != nullptr)
        {
            // BeginWrite allocates for renaming buffers alone, so a buffer that does not rename
            // must have its region before the write starts.
            if (!m_Renames || m_Desc.mode == kGfxBufferModeGPU)
                m_OwnScratch->Allocate(uint32_t(n), &m_Storage, 1);
            if (uint8_t* p = static_cast<uint8_t*>(BeginWrite(0, size_t(n), false)))
            {
                if (computeType)
                    std::memset(p, 0, 4);
                // Copies m_Desc.size rather than n, because n also counts the header and the one
                // byte that stands in for an empty buffer.
                std::memcpy(p + m_HeaderSize, data, size_t(m_Desc.size));
            }
            EndWrite(size_t(n));
        }
        else
            m_OwnScratch->Allocate(uint32_t(n), &m_Storage, 1);
    }
    if (computeType || (m_Desc.target & kGfxBufferTargetConstant) != 0)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Compute_%d", int(m_Desc.bufferID));
        m_Name = name;
        ApplyLabel();
        if (m_Device != nullptr)
            m_Device->RegisterComputeBuffer(m_Desc.bufferID, this);
        m_Registered = true;
    }
    // Lets writers go that blocked in BeginWrite before the storage was ready.
    if (m_Desc.mode == kGfxBufferModeGPU)
        m_ReadySemaphore.Signal(1024);
}

void* BufferMetal::BeginWrite(size_t offset, size_t size, bool wait)
{
    if (wait)
    {
        if (m_Desc.mode != kGfxBufferModeGPU)
            return nullptr;
        if (m_OwnScratch == nullptr || m_Storage.Data() == nullptr)
            m_ReadySemaphore.WaitForSignal(-1);
    }
    if (size == 0)
        size = StorageBytes() - offset;
    if (m_Renames)
    {
        const uint32_t n = StorageBytes();
        // The frame index was set by StampFrame at the last write or GPU use.
        if (m_Storage.buffer && !IsMetalFrameFinished(int32_t(m_Storage.frameIndex)))
        {
            // The GPU may still read the current region: take a fresh one and carry the
            // old contents over, so a partial write keeps the rest.
            const MetalBufferSlice old = m_Storage;
            m_OwnScratch->Update();
            m_OwnScratch->Allocate(n, &m_Storage, 1);
            // memcpy must not get overlapping regions, so nothing is copied when the ring hands
            // back the same address.
            if (old.Data() != nullptr && m_Storage.Data() != nullptr && old.Data() != m_Storage.Data())
                std::memcpy(m_Storage.Data(), old.Data(), std::min(old.size, m_Storage.size));
            ApplyLabel();
        }
        else if (!m_Storage.buffer)
        {
            m_OwnScratch->Allocate(n, &m_Storage, 1);
            // A first partial write to a compute buffer thus leaves the counter and the rest of
            // the contents zero.
            if (IsComputeType() && m_Storage.Data() != nullptr)
                std::memset(m_Storage.Data(), 0, m_Storage.size);
            ApplyLabel();
        }
    }
    m_WriteOffset = int64_t(offset);
    m_WriteSize = int64_t(size);
    uint8_t* base = m_Storage.Data();
    // Callers test the result for null, so the offset must not be added to a missing base.
    return base != nullptr ? base + offset : nullptr;
}

void BufferMetal::EndWrite(size_t size)
{
    StampFrame();
    m_WriteOffset = m_WriteSize = -1;
}

void BufferMetal::StampFrame()
{
    m_Storage.frameIndex = uint32_t(GetMetalCurrentFrameIndex());
}

void BufferMetal::Update(const void* data, size_t size)
{
    if (data == nullptr || m_OwnScratch == nullptr)
        return;
    // Size 0 means everything after the header: 260 bytes of storage give 256.
    if (size == 0)
        size = StorageBytes() - size_t(m_HeaderSize);
    if (void* p = BeginWrite(size_t(m_HeaderSize), size, false))
        std::memcpy(p, data, size);
    EndWrite(size);
}

void BufferMetal::SetData(const void* data, size_t size, size_t offset)
{
    // A rename carries the old region over with a CPU copy, so contents and counter the GPU is
    // still writing must be finished first, or the copy would miss them.
    WaitForPendingGpuWrite();
    WaitForPendingCounterWrite();
    if (void* p = BeginWrite(size_t(m_HeaderSize) + offset, size, false))
        std::memcpy(p, data, size);
    EndWrite(size);
}

void BufferMetal::GetData(void* destination, size_t size, size_t offset)
{
    WaitForPendingGpuWrite();
    const uint8_t* base = m_Storage.Data();
    if (base == nullptr || destination == nullptr)
        return;
    // With 260 bytes of storage, a 4-byte header and offset 16, 240 bytes remain, so a request for
    // 512 copies 240.
    const size_t available = size_t(m_Storage.size) - size_t(m_HeaderSize) - offset;
    std::memcpy(destination, base + m_HeaderSize + offset, std::min(size, available));
}

void BufferMetal::SetCounterValue(uint32_t value)
{
    if (!m_HasCounter)
        return;
    WaitForPendingCounterWrite();
    if (void* p = BeginWrite(0, 4, false))
        std::memcpy(p, &value, 4);
    EndWrite(4);
}

void BufferMetal::Release()
{
    m_Storage.Reset();
    m_WriteOffset = m_WriteSize = -1;
    m_GpuWriteCommandBuffer = nullptr;
    m_GpuCounterCommandBuffer = nullptr;
    m_HeaderSize = 0;
    if (m_OwnScratch != nullptr)
        KOLVI_DELETE(m_OwnScratch, kMemGfxDevice);
    // 0x3F0 joins the compute-type bits and the constant bit, the same buffers that Initialize
    // registers.
    if (m_Registered && (m_Desc.target & 0x3F0u) != 0 && m_Device != nullptr)
        m_Device->UnregisterComputeBuffer(m_Desc.bufferID, this);
    m_Registered = false;
}

void BufferMetal::ApplyLabel()
{
    if (!m_Name.empty() && m_Storage.buffer)
        m_Storage.buffer->setLabel(m_Name);
}

void BufferMetal::WaitForCommandBuffer(mtl::CommandBuffer* commandBuffer)
{
    if (commandBuffer == nullptr || m_Device == nullptr)
        return;
    // A command buffer that was never committed would never complete, so the open pass is ended
    // and the work committed before the wait.
    if (commandBuffer->status() < mtl::CommandBufferStatusCommitted)
    {
        m_Device->FinishRenderPass(true);
        m_GpuWritePending = false;
        m_Device->GetContext().Commit(kMetalCommit);
    }
    // Metal orders the statuses, and completed and failed come after scheduled, so neither of them
    // waits.
    if (commandBuffer->status() <= mtl::CommandBufferStatusScheduled)
        commandBuffer->waitUntilCompleted();
    // Still set if the recorded buffer had already been committed elsewhere; the current work is
    // then committed and waited for as well.
    if (m_GpuWritePending)
    {
        m_Device->FinishRenderPass(true);
        m_Device->GetContext().Commit(kMetalCommitAndWaitCompleted);
        m_GpuWritePending = false;
    }
}

void BufferMetal::WaitForPendingGpuWrite()
{
    if (!m_GpuWriteCommandBuffer)
        return;
    // The local reference keeps the command buffer alive during the wait, which takes a plain
    // pointer.
    mtl::Ref<mtl::CommandBuffer> buffer = m_GpuWriteCommandBuffer;
    WaitForCommandBuffer(buffer.get());
    m_GpuWriteCommandBuffer = nullptr;
}

void BufferMetal::WaitForPendingCounterWrite()
{
    if (!m_GpuCounterCommandBuffer)
        return;
    mtl::Ref<mtl::CommandBuffer> buffer = m_GpuCounterCommandBuffer;
    WaitForCommandBuffer(buffer.get());
    m_GpuCounterCommandBuffer = nullptr;
}

void BufferMetal::SetExternalStorage(const MetalBufferSlice& slice)
{
    m_Storage = slice;
    m_Desc.size = slice.size;
}

void BufferMetal::RecordGpuWrite(mtl::CommandBuffer* commandBuffer)
{
    // Only the latest writer is remembered, and that is the one a later wait is for.
    m_GpuWriteCommandBuffer = mtl::Ref<mtl::CommandBuffer>(commandBuffer);
    m_GpuWritePending = true;
}

void BufferMetal::RecordGpuCounterWrite(mtl::CommandBuffer* commandBuffer)
{
    m_GpuCounterCommandBuffer = mtl::Ref<mtl::CommandBuffer>(commandBuffer);
    m_GpuWritePending = true;
}
