#pragma once
// BufferGLES: the OpenGL ES device's graphics buffer (vertex, index, constant and
// random-write buffers). It never owns a GL buffer object directly: it holds one
// DataBufferGLES from the process-wide pool (plus a 4-byte counter buffer for append and
// counter buffers) and swaps it for a fresh one whenever a write finds the current one
// still in flight or too small, so that no write waits for the GPU. Without buffer
// mapping, writes go through a CPU shadow copy.
//
// Ownership: created and deleted through the device (CreateBuffer / DeleteBuffer); its
// data buffers go back to the pool at destruction. Random-write buffers register in the
// device's compute-buffer registry under their buffer ID for their lifetime.
// Threading: the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class BufferGLES;
class DataBufferGLES;

// The per-buffer state of the device's compute binding (random-write buffers only).
struct ComputeBufferStateGLES
{
    uint64_t writeEpoch = 0; // barrier epoch of the last shader write or CPU upload
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    int32_t counterSlot = -1; // slot of the shared counter buffer holding the counter, -1 none
    uint64_t counterEpoch = 0;
    uint32_t bufferTextureID = 0; // texture ID of the buffer's GL_TEXTURE_BUFFER view, 0 none
};

// The device's random-write buffers by buffer ID, and the callbacks a buffer's destruction
// needs of the device (counter slots, texture views).
class ComputeBufferRegistryGLES
{
  public:
    virtual ~ComputeBufferRegistryGLES() {}
    BufferGLES* Find(uint32_t bufferID) const;
    void Add(uint32_t bufferID, BufferGLES* buffer);
    void Remove(uint32_t bufferID);
    size_t Size() const { return m_Buffers.size(); }
    // A dying buffer: forget counter slots naming it, delete its texture view.
    virtual void OnBufferDestroyed(BufferGLES* buffer) {}

  private:
    std::map<uint32_t, BufferGLES*> m_Buffers;
};
// The registry of the device that is initialised (null before).
ComputeBufferRegistryGLES* GetComputeBufferRegistryGLES();
void SetComputeBufferRegistryGLES(ComputeBufferRegistryGLES* registry);

class BufferGLES : public GfxBuffer
{
  public:
    explicit BufferGLES(const GfxBufferDesc& desc);
    ~BufferGLES() override;

    void Initialize(const void* initialData);
    void Update(const void* data);
    // size 0: the whole buffer.
    void UpdateRange(const void* data, uint64_t size, uint64_t offset);
    // length 0: from offset to the end. Null when the buffer cannot be written this way.
    void* BeginWrite(uint64_t offset, uint64_t length);
    void EndWrite(uint64_t bytesWritten);
    // GL name of the current data buffer, 0 without one.
    uint32_t GetNativeName() const;

    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }
    DataBufferGLES* GetCounterBuffer() const { return m_CounterBuffer; }
    ComputeBufferStateGLES* GetComputeState() const { return m_ComputeState; }
    // The usage chosen at construction; kDataBufferUsageCount when none could be chosen.
    uint32_t GetUsage() const { return m_Usage; }
    // The device uses the buffer for a draw or dispatch in the current frame.
    void RecordFrameUse();
    // The 32-bit index buffers draw with 4-byte indices.
    int GetIndexFormat() const { return m_Desc.stride == 4 ? 4 : 2; }

  private:
    void EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, uint32_t usage);
    bool IsRandomWrite() const { return (m_Desc.target & kGfxBufferTargetRandomWriteMask) != 0; }

    DataBufferGLES* m_DataBuffer = nullptr;
    DataBufferGLES* m_CounterBuffer = nullptr;
    uint32_t m_Usage;
    ComputeBufferStateGLES* m_ComputeState = nullptr;
    std::vector<uint8_t> m_Shadow;
    bool m_MappedThroughGL = false;
    uint64_t m_WriteOffset = 0;
};

// The usage a description gets (kDataBufferUsageCount: none; a random-write buffer on a
// device without compute).
uint32_t ChooseBufferUsageGLES(const GfxBufferDesc& desc);
