// Buffer and compute operations of the Metal device. The base class refuses to make,
// initialise or delete buffers (it exists alone only while the full device is built or
// torn down); GfxDeviceMetal does the real work.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "platform/metal/Encoders.h"
#include "platform/metal/Library.h"
#include "platform/metal/PipelineState.h"
#include "platform/metal/Resource.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
    // The cast is unchecked, so a buffer passed in must have been made as a BufferMetal, as
    // CreateBuffer and CreateBufferSimple here do. Null stays null.
    BufferMetal* AsBufferMetal(GfxBuffer* buffer)
    {
        return static_cast<BufferMetal*>(buffer);
    }
} // namespace

// The two target bits are tested independently: a buffer with target 3 and 256 bytes adds one
// upload and 256 bytes to the vertex counters and the same again to the index counters.
void GfxDeviceMetalBase::AddUploadStats(const GfxBuffer* buffer, uint64_t bytes)
{
    DeviceFrameStats::Counters& c = m_Stats.counters;
    if ((buffer->GetTarget() & 0x1u) != 0)
    {
        ++c.vertexBufferUploads;
        c.vertexBufferBytes += bytes;
    }
    if ((buffer->GetTarget() & 0x2u) != 0)
    {
        ++c.indexBufferUploads;
        c.indexBufferBytes += bytes;
    }
}

// ---------------------------------------------------------------------------------
// The base class

GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc& desc)
{
    ErrorString("Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    ErrorString("Can't initialize buffers from graphics jobs");
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer* buffer)
{
    ErrorString("Can't delete buffers from graphics jobs");
}

// Builds a buffer over memory that belongs to a scratch object instead of storage of its own. The
// caller receives both and has to keep them as a pair, because the buffer's storage is the
// scratch's slice.
GfxBuffer* GfxDeviceMetalBase::CreateBufferSimple(DynamicVBOScratchMemory*& outScratch, uint64_t size, uint32_t target,
                                                  uint32_t mode)
{
    GfxDeviceMetal* device = GetGfxDeviceMetal();
    // GetGfxDeviceMetal can give null; the scratch is then built without a general scratch buffer
    // and the BufferMetal gets a null device.
    MetalScratchBuffer* general = device != nullptr ? device->GetGeneralScratch() : nullptr;
    MetalDynamicVBOScratchMemory* scratch = KOLVI_NEW(MetalDynamicVBOScratchMemory, kMemGfxDevice)(general);
    outScratch = scratch;
    GfxBufferDesc desc;
    desc.target = target;
    desc.mode = kGfxBufferModeDynamic;
    desc.simple = 1;
    desc.bufferID = 0;
    BufferMetal* buffer = KOLVI_NEW(BufferMetal, kMemGfxDevice)(device, desc, BufferMetal::kExternalStorage);
    buffer->SetExternalStorage(scratch->GetSlice());
    buffer->SetDescSize(scratch->GetSlice().size);
    return buffer;
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    AsBufferMetal(buffer)->Update(data, 0);
    AddUploadStats(buffer, buffer->GetBufferSize());
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return AsBufferMetal(buffer)->BeginWrite(offset, size, false);
}

// Closes the range opened by BeginBufferWrite. The statistics grow by what was written, not by
// what was reserved: 1024 bytes opened and 300 written count as 300.
void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    AsBufferMetal(buffer)->EndWrite(bytesWritten);
    AddUploadStats(buffer, bytesWritten);
}

void* GfxDeviceMetalBase::BeginBufferWriteThreadable(GfxBuffer* buffer, size_t offset, size_t size)
{
    return AsBufferMetal(buffer)->BeginWrite(offset, size, true);
}

void GfxDeviceMetalBase::EndBufferWriteThreadable(GfxBuffer* buffer, size_t bytesWritten)
{
    EndBufferWrite(buffer, bytesWritten);
}

void* GfxDeviceMetalBase::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    BufferMetal* b = AsBufferMetal(buffer);
    b->StampFrame();
    return b->GetMetalBuffer();
}

// ---------------------------------------------------------------------------------
// GfxDeviceMetal

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    // The buffer gets storage of its own but is not linked into the device yet; InitializeBuffer
    // does that and so has to follow.
    return KOLVI_NEW(BufferMetal, kMemGfxDevice)(this, desc, BufferMetal::kOwnStorage);
}

void GfxDeviceMetal::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    BufferMetal* b = AsBufferMetal(buffer);
    // A buffer with its own storage is initialised even without data, while one on external
    // storage is left as it is unless data is given. Both are linked at the end, but only real
    // data counts as an upload.
    if (data != nullptr || b->OwnsStorage())
        b->Initialize(data, false);
    if (data != nullptr)
        AddUploadStats(buffer, buffer->GetBufferSize());
    LinkBuffer(buffer);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinking comes first, while the object still exists; a link left behind would point at
    // freed memory after the delete.
    UnlinkBuffer(buffer);
    BufferMetal* b = AsBufferMetal(buffer);
    KOLVI_DELETE(b, kMemGfxDevice);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer == nullptr)
        return;
    BufferMetal* b = AsBufferMetal(buffer);
    if (name != nullptr)
        b->SetName(name);
    b->ApplyLabel();
}

void GfxDeviceMetal::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (buffer != nullptr)
        AsBufferMetal(buffer)->SetData(data, size, offset);
}

void GfxDeviceMetal::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (buffer != nullptr)
        AsBufferMetal(buffer)->GetData(destination, size, offset);
}

void GfxDeviceMetal::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (buffer != nullptr)
        AsBufferMetal(buffer)->SetCounterValue(value);
}

void GfxDeviceMetal::RecordBlitWrite(BufferMetal* destination)
{
    destination->RecordGpuWrite(m_Context.GetCommandBuffer(false));
}

void GfxDeviceMetal::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    BufferMetal* s = AsBufferMetal(source);
    BufferMetal* d = AsBufferMetal(destination);
    // Metal allows one open encoder per command buffer, so an open render pass must end before the
    // blit encoder can start.
    FinishRenderPass(true);
    mtl::BlitCommandEncoder* blit = m_Context.GetBlitEncoder();
    // Contents start behind the header, which itself starts at the storage offset: with storage
    // offset 256 and a 16-byte header the copy begins at byte 272. The length is the source's
    // size, so the destination needs at least that much room.
    blit->copyFromBuffer(s->GetMetalBuffer(), s->GetStorageOffset() + s->GetHeaderSize(), d->GetMetalBuffer(),
                         d->GetStorageOffset() + d->GetHeaderSize(), s->GetBufferSize());
    m_Context.EndBlitEncoder();
    RecordBlitWrite(d);
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    if (source == nullptr || destination == nullptr)
        return;
    BufferMetal* s = AsBufferMetal(source);
    BufferMetal* d = AsBufferMetal(destination);
    FinishRenderPass(true);
    // The counter is the word in front of the source's contents.
    mtl::BlitCommandEncoder* blit = m_Context.GetBlitEncoder();
    // The destination offset counts from the contents: storage offset 512, header 16 and offset 4
    // write at byte 532. On macOS Metal wants copy offsets in multiples of 4, so offset must keep
    // to that.
    blit->copyFromBuffer(s->GetMetalBuffer(), s->GetStorageOffset(), d->GetMetalBuffer(),
                         d->GetStorageOffset() + offset + d->GetHeaderSize(), 4);
    m_Context.EndBlitEncoder();
    RecordBlitWrite(d);
}

// ---------------------------------------------------------------------------------
// Compute

GfxComputeProgram* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    // The code is Metal source text followed by a 12-byte trailer. Anything shorter cannot hold
    // the trailer, and the subtraction below would wrap around.
    if ((GetGraphicsCaps().shaderCaps & 0x4000u) == 0 || code == nullptr || size < 12)
        return nullptr;
    // With a size of 1012 the source takes bytes 0 to 999 and the trailer bytes 1000 to 1011.
    const size_t sourceLength = size - 12;
    mtl::Ref<mtl::Library> library =
        CompileMetalLibrary(reinterpret_cast<const char*>(code), sourceLength, GpuProgramMetal::kNoRemap);
    if (!library)
    {
        LogPrintf("Metal: Failed to create compute library\n");
        return nullptr;
    }
    mtl::Ref<mtl::Function> function = library->newFunctionWithName("computeMain");
    if (!function)
    {
        LogPrintf("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    if (name != nullptr && GetGraphicsCapsMetal().functionLabels)
        function->setLabel(name);
    // The state is also held in the device's pipeline map, and DestroyComputeProgram relies on
    // this when it searches that map by pipeline pointer.
    MetalComputePipelineKey key;
    key.function = function.get();
    mtl::ComputePipelineState* state = GetComputePipeline(key);
    if (state == nullptr)
        return nullptr;
    ComputeProgramMetal* program = KOLVI_NEW(ComputeProgramMetal, kMemGfxDevice)();
    program->pipeline = mtl::Ref<mtl::ComputePipelineState>(state);
    uint32_t trailer[3];
    // The trailer follows text of arbitrary length and may be unaligned, so it is copied instead
    // of being read through a uint32_t pointer.
    std::memcpy(trailer, code + sourceLength, sizeof(trailer));
    program->threadsX = trailer[0];
    program->threadsY = trailer[1];
    program->threadsZ = trailer[2];
    // A trailer of 8, 8, 1 gives 64 threads. Exceeding the limit is only logged; the program is
    // still returned.
    const uint32_t threads = trailer[0] * trailer[1] * trailer[2];
    if (threads > state->maxTotalThreadsPerThreadgroup())
    {
        char text[512];
        // snprintf cuts a long name to fit the array, and logging through "%s" keeps a percent
        // sign in the name from being read as a format.
        std::snprintf(text, sizeof(text),
                      "Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max "
                      "of %d in this device\n",
                      name != nullptr ? name : "", int(threads), int(state->maxTotalThreadsPerThreadgroup()));
        LogPrintf("%s", text);
    }
    return reinterpret_cast<GfxComputeProgram*>(program);
}

// The handle is taken by reference and nulled, so a second call with the same variable does
// nothing. Map entries go before the program does, because the search needs its pipeline pointer.
void GfxDeviceMetal::DestroyComputeProgram(GfxComputeProgram*& handle)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    if (program == nullptr)
        return;
    for (auto it = m_ComputePipelines.begin(); it != m_ComputePipelines.end();)
    {
        if (it->second.get() != program->pipeline.get())
        {
            ++it;
            continue;
        }
        // This must precede the erase, which destroys the key and with it the pointer needed for
        // the release.
        if (it->first.stageInputProgram == nullptr && it->first.function != nullptr)
            it->first.function->release(); // the key's own reference
        it = m_ComputePipelines.erase(it);
    }
    // UpdateComputeResources reads this pointer and returns on null, so clearing it keeps the
    // deleted program from being used.
    if (m_Context.computeProgram == program)
        m_Context.computeProgram = nullptr;
    KOLVI_DELETE(program, kMemGfxDevice);
    handle = nullptr;
}

// Works in two passes: the first registers a block for each constant buffer, the second fills
// those blocks and binds the entries that live in real buffers. A bind point of -1 is unused.
// Otherwise a set top bit means a buffer found by id, and a clear one means constants copied from
// data. As -1 has the top bit set too, it must be tested first.
void GfxDeviceMetal::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, uint64_t,
                                                  const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int32_t* bindPoints)
{
    MetalBufferBindings& tables = m_Context.bufferBindings;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        if (bindPoints[i] == -1)
            continue;
        if (!any)
        {
            // The first used bind point triggers the reset, once. A call in which all are -1
            // leaves the tables untouched.
            tables.RecordHighWater();
            tables.ResetProgramConstants();
            any = true;
        }
        // The key joins size and index so that the second pass can find the block again: index 2
        // with size 64 gives 0x4000000002.
        if ((uint32_t(bindPoints[i]) & 0x80000000u) == 0)
            tables.AddConstantBuffer((uint64_t(sizes[i]) << 32) | uint32_t(i), sizes[i], false, kMetalStageCompute,
                                     bindPoints[i]);
    }
    if (!any)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (bindPoints[i] == -1)
            continue;
        const uint32_t bind = uint32_t(bindPoints[i]);
        if ((bind & 0x80000000u) != 0)
        {
            BufferMetal* buffer = FindComputeBuffer(ids[i]);
            if (buffer == nullptr)
                continue;
            buffer->StampFrame();
            tables.SetBuffer(kMetalStageCompute, int(bind & 0x7FFFFFFFu), buffer->GetMetalBuffer(), offsets[i], true);
            continue;
        }
        const int item = tables.FindConstantBuffer((uint64_t(sizes[i]) << 32) | uint32_t(i));
        if (item >= 0)
            tables.WriteConstants(item, 0, data + offsets[i], sizes[i]);
    }
    tables.BindGroups();
    tables.RecordHighWater();
}

void GfxDeviceMetal::BindComputeBuffer(uint32_t id, int index, bool writable)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr)
        return;
    buffer->StampFrame();
    mtl::Buffer* native = buffer->GetMetalBuffer();
    // The header size is not added here, unlike in CopyBuffer, so the shader sees the header ahead
    // of the contents.
    m_Context.bufferBindings.SetBuffer(kMetalStageCompute, index, native,
                                       native != nullptr ? buffer->GetStorageOffset() : 0, false);
    mtl::CommandBuffer* current = m_Context.GetCommandBuffer(false);
    if (writable)
        buffer->RecordGpuWrite(current);
    // Recorded for read-only bindings as well, since it depends on the counter and not on
    // writable.
    if (buffer->HasCounter())
        buffer->RecordGpuCounterWrite(current);
}

// Prepares the compute encoder for the dispatch that follows; m_Context.computeProgram must be set
// beforehand. Textures are applied after both texture loops and buffers flushed after both buffer
// loops, so that each step covers everything set before it.
void GfxDeviceMetal::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    ComputeProgramMetal* program = m_Context.computeProgram;
    if (program == nullptr)
        return;
    mtl::ComputeCommandEncoder* encoder = m_Context.GetAsyncComputeEncoder();
    if (program->pipeline.get() != m_Context.currentComputePipeline)
    {
        m_Context.currentComputePipeline = program->pipeline.get();
        encoder->setComputePipelineState(program->pipeline.get());
    }
    m_Textures->ResetBindings(kMetalStageCompute, kMetalStageCompute);
    for (uint32_t i = 0; i < bindings.textureCount && i < ComputeResourceBindings::kMaxTextures; ++i)
        if (bindings.textureIDs[i] != 0)
            m_Textures->SetTexture(kMetalStageCompute, int(bindings.textureUnits[i]), int(bindings.samplerUnits[i]), -1,
                                   TextureID(bindings.textureIDs[i]));
    // Here a set top bit means a texture, not a buffer as in UpdateComputeConstantBuffers:
    // 0x80000002 is texture unit 2, while plain 2 is buffer index 2 and waits for the last loop.
    for (uint32_t i = 0; i < bindings.randomWriteCount && i < ComputeResourceBindings::kMaxRandomWrites; ++i)
        if ((bindings.randomWriteBinds[i] & 0x80000000u) != 0)
            m_Textures->SetTexture(kMetalStageCompute, int(bindings.randomWriteBinds[i] & 0x7FFFFFFFu), -1,
                                   bindings.randomWriteMipLevels[i], TextureID(bindings.randomWriteTextureIDs[i]));
    m_Textures->ApplyStageBindings(kMetalStageCompute, 0, encoder, false);
    for (uint32_t i = 0; i < bindings.bufferCount && i < ComputeResourceBindings::kMaxBuffers; ++i)
        BindComputeBuffer(bindings.bufferIDs[i], int(bindings.bufferIndices[i]), false);
    for (uint32_t i = 0; i < bindings.randomWriteCount && i < ComputeResourceBindings::kMaxRandomWrites; ++i)
        if ((bindings.randomWriteBinds[i] & 0x80000000u) == 0)
            BindComputeBuffer(bindings.randomWriteBufferIDs[i], int(bindings.randomWriteBinds[i]), true);
    m_Context.bufferBindings.FlushBindings(kMetalStageCompute, kMetalStageCompute);
}

// The arguments count threadgroups, not threads: 4, 4, 1 with a program of 8, 8, 1 runs 32 by 32
// threads. The encoder ends here, and a new Metal encoder starts without the old one's state, so
// UpdateComputeResources has to run before the next dispatch.
void GfxDeviceMetal::DispatchComputeProgram(GfxComputeProgram* handle, uint32_t x, uint32_t y, uint32_t z)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    if (program == nullptr)
        return;
    m_Context.GetAsyncComputeEncoder()->dispatchThreadgroups(
        mtl::Size{x, y, z}, mtl::Size{program->threadsX, program->threadsY, program->threadsZ});
    m_Context.EndComputeEncoder();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(GfxComputeProgram* handle, GfxBuffer* argsBuffer, uint32_t offset)
{
    ComputeProgramMetal* program = reinterpret_cast<ComputeProgramMetal*>(handle);
    if (program == nullptr)
        return;
    BufferMetal* args = argsBuffer != nullptr ? FindComputeBuffer(argsBuffer->GetDesc().bufferID) : nullptr;
    if (args == nullptr)
    {
        // Ended here too, so that an encoder opened by UpdateComputeResources does not stay open
        // when there is nothing to dispatch.
        m_Context.EndComputeEncoder();
        return;
    }
    args->StampFrame();
    const mtl::Size threads{program->threadsX, program->threadsY, program->threadsZ};
    // With the capability the GPU reads the group counts when the dispatch runs; without it the
    // CPU reads them now, so they must already be in CPU-visible memory. The bounds sum is 64-bit
    // and cannot wrap: with a 16-byte header and 36 bytes of storage, offset 8 just fits (16 + 8 +
    // 12) and offset 12 does not.
    if (GetGraphicsCapsMetal().indirectDraws)
        m_Context.GetAsyncComputeEncoder()->dispatchThreadgroupsWithIndirectBuffer(
            args->GetMetalBuffer(), args->GetStorageOffset() + args->GetHeaderSize() + offset, threads);
    else if (const uint8_t* base = args->GetStorage().Data();
             base != nullptr && args->GetHeaderSize() + uint64_t(offset) + 12 <= args->GetStorage().size)
    {
        // An offset past the arguments reads nothing: the CPU must not read beyond the buffer.
        uint32_t groups[3];
        std::memcpy(groups, base + args->GetHeaderSize() + offset, sizeof(groups));
        if (groups[0] != 0 || groups[1] != 0 || groups[2] != 0)
            m_Context.GetAsyncComputeEncoder()->dispatchThreadgroups(mtl::Size{groups[0], groups[1], groups[2]},
                                                                     threads);
    }
    m_Context.EndComputeEncoder();
}
