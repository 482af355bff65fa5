#pragma once
// GfxBuffer: the base of every back end's buffer (vertex, index, constant and compute
// buffers), and the description a buffer is created from.
//
// Ownership: created by GfxDevice::CreateBuffer and destroyed only by
// GfxDevice::DeleteBuffer of the same device. A back end links each live buffer into its
// device's buffer list (GfxDevice::LinkBuffer / UnlinkBuffer) so that the device can
// reach all of them (context loss, shutdown).
// Threading: a buffer belongs to the thread that drives its device.

#include <cstdint>

enum GfxBufferTarget : uint32_t
{
    kGfxBufferTargetVertex = 0x1,
    kGfxBufferTargetIndex = 0x2,
    kGfxBufferTargetCopySource = 0x4,
    kGfxBufferTargetCopyDestination = 0x8,
    kGfxBufferTargetStructured = 0x10,
    kGfxBufferTargetRaw = 0x20,
    kGfxBufferTargetAppend = 0x40,
    kGfxBufferTargetCounter = 0x80,
    kGfxBufferTargetIndirectArgs = 0x100,
    kGfxBufferTargetConstant = 0x200,
    kGfxBufferTargetRandomWriteMask = 0x1F0,
};

// How the CPU updates a buffer: 0 immutable, 1 dynamic, 2 streaming, 3 circular, 4 gpu-only.
enum GfxBufferMode : uint32_t
{
    kGfxBufferModeImmutable = 0,
    kGfxBufferModeDynamic = 1,
    kGfxBufferModeStreamAlways = 2,
    kGfxBufferModeCircular = 3,
    kGfxBufferModeGPU = 4,
};

struct GfxBufferDesc
{
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t target = 0; // GfxBufferTarget bits
    uint32_t mode = 0;   // GfxBufferMode
    uint32_t simple = 0; // 1 when made through CreateBufferSimple
    uint32_t bufferID = 0;
    uint32_t reserved = 0;
};

class GfxBuffer
{
  public:
    virtual ~GfxBuffer() {}

    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint64_t GetBufferSize() const { return m_Desc.size; }
    uint32_t GetStride() const { return m_Desc.stride; }
    uint32_t GetTarget() const { return m_Desc.target; }
    uint32_t GetMode() const { return m_Desc.mode; }

    // The device's buffer list (GfxDevice::LinkBuffer); self-linked when not in a list.
    GfxBuffer* m_ListNext = this;
    GfxBuffer* m_ListPrev = this;

  protected:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    GfxBufferDesc m_Desc;
};
