/*
 * Creates one device buffer per object, keeps a process-wide map from its ID to the object, and
 * passes range-checked reads, writes and counter calls to the device. The constructor makes the
 * device buffer and enters the object in the map; the destructor undoes both. Creation can fail
 * and leave m_Buffer null, which the data and counter calls test for. Geometry jobs reach SetData
 * through the upload service that InstallComputeBufferSetData sets.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/Core/Services/ShaderServices.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

#include <unordered_map>

namespace
{
    std::unordered_map<uint32_t, ComputeBuffer*>& LiveComputeBuffers()
    {
        static std::unordered_map<uint32_t, ComputeBuffer*> s_LiveComputeBuffers;
        return s_LiveComputeBuffers;
    }

    bool ComputeSupported()
    {
        return (GetGraphicsCaps().shaderCaps & (1u << 14)) != 0;
    }

    class ComputeBufferOwnerUpload : public ComputeBufferUploadService
    {
      public:
        void SetData(ComputeBuffer* buffer, GfxDevice& device, const void* data, uint32_t size,
                     uint32_t offset) override
        {
            if (buffer != nullptr)
                buffer->SetData(device, data, size, offset);
        }
    };
} // namespace

ComputeBuffer::ComputeBuffer(uint64_t count, uint64_t stride, uint32_t type, uint32_t usage)
    : m_Count(count), m_Stride(stride), m_Type(type), m_Usage(usage)
{
    CreateGpuBuffer();
    // An ID can exist without a device buffer when CreateBuffer returns null; the object is still
    // entered, so a lookup by ID may yield one whose GetBuffer is null.
    if (m_ID != 0)
        LiveComputeBuffers()[m_ID] = this;
}

ComputeBuffer* ComputeBuffer::FindByID(uint32_t id)
{
    if (id == 0)
        return nullptr;
    auto it = LiveComputeBuffers().find(id);
    return it != LiveComputeBuffers().end() ? it->second : nullptr;
}

ComputeBuffer* ComputeBuffer::FindLive(uintptr_t address)
{
    if (address == 0)
        return nullptr;
    // The map is keyed by ID, so finding an address takes a walk over the entries.
    for (const auto& entry : LiveComputeBuffers())
        if (reinterpret_cast<uintptr_t>(entry.second) == address)
            return entry.second;
    return nullptr;
}

bool ComputeBuffer::GetData(void* destination, uint32_t byteCount, uint32_t byteOffset) const
{
    if (destination == nullptr || m_Buffer == nullptr || m_ID == 0 || !HasGfxDevice())
        return false;
    // The sum is taken in 64 bits: offset 0xFFFFFFFC plus 8 bytes would wrap to 4 in 32 bits and
    // pass the test.
    if (uint64_t(byteOffset) + byteCount > m_Count * m_Stride)
    {
        ErrorString("ComputeBuffer read lies past the end of the buffer; nothing was read");
        return false;
    }
    GetGfxDevice().GetComputeBufferData(m_Buffer, destination, byteCount, byteOffset);
    return true;
}

ComputeBuffer::~ComputeBuffer()
{
    // The object leaves the map first, so a lookup cannot return one that is being destroyed. The
    // ID goes back last, after the device buffer that carried it has been deleted.
    if (m_ID != 0)
        LiveComputeBuffers().erase(m_ID);
    if (m_Buffer != nullptr && HasGfxDevice())
        GetGfxDevice().DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
    if (m_ID != 0 && GetRealGfxDeviceAlt() != nullptr)
        GetRealGfxDevice().ReleaseUniqueId(m_ID);
}

// Translates type bits into device target bits. Append (2) gives 64 + 16 = 80, because the
// structured bit is added when raw, constant and indirect arguments are all absent; raw (1) gives
// 32, and raw with structured (17) gives 48.
uint32_t ComputeBuffer::TargetFlagsForType(uint32_t type)
{
    uint32_t target = type & (1u << 8);
    if (type & kComputeBufferRaw)
        target |= 1u << 5;
    if (type & kComputeBufferAppend)
        target |= 1u << 6;
    if (type & kComputeBufferCounter)
        target |= 1u << 7;
    if (type & kComputeBufferConstant)
        target |= 1u << 9;
    if ((target & ((1u << 5) | (1u << 8) | (1u << 9))) == 0)
        target |= 1u << 4;
    else
        target |= type & (1u << 4);
    return target;
}

void ComputeBuffer::CreateGpuBuffer()
{
    if (!ComputeSupported() || !HasGfxDevice() || GetRealGfxDeviceAlt() == nullptr)
        return;
    // count x stride must fit the descriptor; a product that wraps makes no buffer.
    if (m_Stride != 0 && m_Count > UINT64_MAX / m_Stride)
        return;
    // The descriptor carries the ID, so it must be allocated before CreateBuffer runs.
    if (m_ID == 0)
        m_ID = GetRealGfxDevice().AllocateUniqueId();
    GfxBufferDesc desc;
    desc.size = m_Count * m_Stride;
    desc.stride = uint32_t(m_Stride);
    desc.target = TargetFlagsForType(m_Type);
    desc.mode = m_Usage;
    desc.bufferID = m_ID;
    GfxDevice& device = GetGfxDevice();
    m_Buffer = device.CreateBuffer(desc);
    if (m_Buffer != nullptr)
        device.InitializeBuffer(m_Buffer, nullptr, 0);
}

void ComputeBuffer::SetData(GfxDevice& device, const void* data, uint32_t byteCount, uint32_t byteOffset)
{
    if (data == nullptr || byteCount == 0 || m_Buffer == nullptr || m_ID == 0)
        return;
    // The device writes exactly these bytes: nothing past the buffer's end.
    const uint64_t size = m_Count * m_Stride;
    // With 16 elements of 4 bytes, 8 bytes at offset 60 would end at 68, past 64, and the whole
    // write is refused rather than cut short.
    if (uint64_t(byteOffset) + byteCount > size)
    {
        ErrorString("ComputeBuffer data lies past the end of the buffer; nothing was written");
        return;
    }
    device.SetComputeBufferData(m_Buffer, data, byteCount, byteOffset);
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_Buffer != nullptr && m_ID != 0 && HasCounter())
        GetGfxDevice().SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_Buffer == nullptr || source->m_ID == 0 ||
        destination->m_Buffer == nullptr || destination->m_ID == 0)
        return;
    if (destinationOffset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    // A source without a counter leaves the destination unchanged and logs nothing.
    if (source->HasCounter())
        GetGfxDevice().CopyComputeBufferCount(source->m_Buffer, destination->m_Buffer, destinationOffset);
}

void InstallComputeBufferSetData()
{
    // Static, so the pointer handed to the service stays valid after this function returns.
    static ComputeBufferOwnerUpload s_Upload;
    ComputeBufferUploadService::Set(&s_Upload);
}
