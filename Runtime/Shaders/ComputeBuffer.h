#pragma once
// ComputeBuffer: the owner of one device buffer that compute kernels read or write: a fixed
// count of elements of a fixed stride, the ComputeBufferID by which kernels and command
// buffers name it, and the device buffer itself (made only where compute is supported).
// Geometry jobs fill it through the device (SetData); its hidden counter, when its type has
// one, can be set and copied.
//
// Ownership: the buffer owns its device buffer and deletes it when destroyed; IDs are never
// reused. Threading: made and destroyed on the main thread; SetData runs on the thread that
// drives the device it is given.

#include <cstdint>

class GfxBuffer;
class GfxDevice;

enum ComputeBufferTypeBits : uint32_t
{
    kComputeBufferRaw = 1u << 0,
    kComputeBufferAppend = 1u << 1,
    kComputeBufferCounter = 1u << 2,
    kComputeBufferConstant = 1u << 3,
    kComputeBufferStructured = 1u << 4,
    kComputeBufferIndirectArguments = 1u << 8,
};

class ComputeBuffer
{
  public:
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type, uint32_t usage);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // The device's target flags for a type (constant 4 = structured unless raw, constant or
    // indirect arguments say otherwise).
    static uint32_t TargetFlagsForType(uint32_t type);

    void SetData(GfxDevice& device, const void* data, uint32_t byteCount, uint32_t byteOffset);
    void SetCounterValue(uint32_t value);
    // Copies source's counter into destination at the offset (a multiple of 4).
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    // Reads bytes back from the device buffer; false (nothing read) past the end or without one.
    bool GetData(void* destination, uint32_t byteCount, uint32_t byteOffset) const;

    // The live buffer of an ID (command buffers and kernels name buffers by ID); null when
    // none has it. Main thread.
    static ComputeBuffer* FindByID(uint32_t id);
    // The live buffer at `address` (records that carry a buffer by address); null when no live
    // buffer is there. The address is compared, never read. Main thread.
    static ComputeBuffer* FindLive(uintptr_t address);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    uint32_t GetID() const { return m_ID; }
    uint32_t GetType() const { return m_Type; }
    GfxBuffer* GetBuffer() const { return m_Buffer; }

  private:
    void CreateGpuBuffer();
    bool HasCounter() const { return (m_Type & (kComputeBufferAppend | kComputeBufferCounter)) != 0; }

    uint64_t m_Count;
    uint64_t m_Stride;
    uint32_t m_ID = 0;
    uint32_t m_Type;
    uint32_t m_Usage;
    GfxBuffer* m_Buffer = nullptr;
};

// Points the geometry jobs' compute-buffer uploads at ComputeBuffer::SetData.
void InstallComputeBufferSetData();
