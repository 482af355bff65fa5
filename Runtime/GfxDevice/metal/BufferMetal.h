#pragma once
// BufferMetal: the Metal device's GPU buffer (vertex, index, constant, compute and
// scratch-backed geometry buffers). Its memory is always a region of a scratch buffer:
// a ring it owns, or the general scratch buffer when the caller supplies the region. All
// of it is CPU-visible, so CPU writes go straight where the GPU reads; when the GPU may
// still read the current region, a write renames the buffer (a fresh region of its own
// ring, with the old contents carried over) instead of waiting. A CPU read of a buffer the
// GPU may have written waits for the command buffer that last wrote it.
//
// Target bits read here: 0x1 vertex, 0x2 index, 0x1F0 compute-type (a 4-byte counter
// header precedes the contents; registered by id as "Compute_%d"), 0xC0 counter, 0x200
// constant (registered by id, no header).
//
// Ownership: created and deleted through the device (label GfxDevice). Threading: the
// device's thread, except the waiting write of usage-mode-4 buffers (the threaded client).
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"
#include "Runtime/Threads/Semaphore.h"

#include "platform/metal/CommandBuffer.h"

#include <string>

class GfxDeviceMetal;

class BufferMetal : public GfxBuffer
{
  public:
    enum StorageKind
    {
        kOwnStorage,
        kExternalStorage,
    };
    BufferMetal(GfxDeviceMetal* device, const GfxBufferDesc& desc, StorageKind kind);
    ~BufferMetal() override;

    // (Re)creates the storage; with data, writes it (after a zero counter word).
    void Initialize(const void* data, bool external);
    // Where to write `size` bytes at byte `offset` of the buffer's memory (the header
    // included); null without storage, or with `wait` unless usage mode 4.
    void* BeginWrite(size_t offset, size_t size, bool wait);
    void EndWrite(size_t size);
    // Copies `size` bytes (0: the whole contents) after the header.
    void Update(const void* data, size_t size);
    void SetData(const void* data, size_t size, size_t offset);
    void GetData(void* destination, size_t size, size_t offset);
    void SetCounterValue(uint32_t value);
    void Release();
    void ApplyLabel();
    void WaitForPendingGpuWrite();
    void WaitForPendingCounterWrite();
    void WaitForCommandBuffer(mtl::CommandBuffer* commandBuffer);

    // The region of the general scratch buffer an external-storage buffer now uses.
    void SetExternalStorage(const MetalBufferSlice& slice);
    // Marks the storage as handed to the GPU in the current frame.
    void StampFrame();
    // A GPU use that may write the contents; reads of the contents wait for it.
    void RecordGpuWrite(mtl::CommandBuffer* commandBuffer);
    // A GPU use that may change the counter (even one that only reads the contents).
    void RecordGpuCounterWrite(mtl::CommandBuffer* commandBuffer);

    GfxDeviceMetal* GetDevice() const { return m_Device; }
    const MetalBufferSlice& GetStorage() const { return m_Storage; }
    mtl::Buffer* GetMetalBuffer() const { return m_Storage.buffer.get(); }
    // Offset of the buffer's memory (the header) within its Metal buffer.
    uint64_t GetStorageOffset() const { return m_Storage.offset; }
    uint64_t GetHeaderSize() const { return m_HeaderSize; }
    bool Renames() const { return m_Renames; }
    bool OwnsStorage() const { return m_OwnsStorage; }
    bool HasCounter() const { return m_HasCounter; }
    bool IsComputeType() const { return (m_Desc.target & 0x1F0u) != 0; }
    bool GpuWritePending() const { return m_GpuWritePending; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    void SetDescSize(uint64_t size) { m_Desc.size = size; }
    MetalScratchBuffer* GetOwnScratch() const { return m_OwnScratch; }

  private:
    uint32_t StorageBytes() const;

    GfxDeviceMetal* m_Device;
    MetalBufferSlice m_Storage;
    MetalScratchBuffer* m_OwnScratch = nullptr;
    int64_t m_WriteOffset = -1;
    int64_t m_WriteSize = -1;
    std::string m_Name;
    bool m_Renames = false;
    bool m_OwnsStorage;
    uint64_t m_HeaderSize = 0;
    mtl::Ref<mtl::CommandBuffer> m_GpuWriteCommandBuffer;
    mtl::Ref<mtl::CommandBuffer> m_GpuCounterCommandBuffer;
    bool m_GpuWritePending = false;
    bool m_HasCounter = false;
    bool m_Registered = false;
    Semaphore m_ReadySemaphore;
};
