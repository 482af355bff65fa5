/*
 * Implements a graphics buffer on top of pooled GL data buffers, together with the registry that
 * finds random-write buffers by ID. The usage chosen at construction is handed to the pool
 * whenever a data buffer is acquired. Writes go through EnsureDataBuffer, which may replace the
 * data buffer, and then either upload directly or open a range with BeginWrite that EndWrite must
 * close. BeginWrite records which path it took, a GL mapping or the CPU shadow, and EndWrite
 * follows that record.
 */
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"

#include "Runtime/GfxDevice/opengles/DataBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstring>

namespace
{
    ComputeBufferRegistryGLES* s_Registry = nullptr;
} // namespace

BufferGLES* ComputeBufferRegistryGLES::Find(uint32_t bufferID) const
{
    if (bufferID == 0)
        return nullptr;
    auto it = m_Buffers.find(bufferID);
    return it != m_Buffers.end() ? it->second : nullptr;
}

// ID 0 means no ID and is not stored. Adding an ID again replaces the earlier entry, which is why
// a dying buffer checks that the entry is still its own.
void ComputeBufferRegistryGLES::Add(uint32_t bufferID, BufferGLES* buffer)
{
    if (bufferID != 0)
        m_Buffers[bufferID] = buffer;
}

void ComputeBufferRegistryGLES::Remove(uint32_t bufferID)
{
    m_Buffers.erase(bufferID);
}

ComputeBufferRegistryGLES* GetComputeBufferRegistryGLES()
{
    return s_Registry;
}

void SetComputeBufferRegistryGLES(ComputeBufferRegistryGLES* registry)
{
    s_Registry = registry;
}

// The first matching target wins, in the order random-write, index, vertex, constant: a buffer
// flagged both index and vertex gets an index usage. Modes without a case of their own fall to the
// dynamic usage of their kind.
uint32_t ChooseBufferUsageGLES(const GfxBufferDesc& desc)
{
    const uint32_t mode = desc.mode;
    if (desc.target & kGfxBufferTargetRandomWriteMask)
        return GetGraphicsCapsGLES().hasCompute ? uint32_t(kDataBufferRandomWrite) : uint32_t(kDataBufferUsageCount);
    if (desc.target & kGfxBufferTargetIndex)
    {
        if (mode == 0)
            return kDataBufferIndexStatic;
        return mode == 2 ? kDataBufferIndexStream : kDataBufferIndexDynamic;
    }
    if (desc.target & kGfxBufferTargetVertex)
    {
        switch (mode)
        {
        case 0:
            return kDataBufferVertexStatic;
        case 2:
            return kDataBufferVertexStream;
        case 3:
            return kDataBufferVertexGPU;
        default:
            return kDataBufferVertexDynamic;
        }
    }
    if (desc.target & kGfxBufferTargetConstant)
        return mode == 0 ? kDataBufferConstantStatic : kDataBufferConstantDynamic;
    return kDataBufferVertexStatic;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc) : GfxBuffer(desc), m_Usage(ChooseBufferUsageGLES(desc)) {}

BufferGLES::~BufferGLES()
{
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    pool.Release(m_DataBuffer);
    pool.Release(m_CounterBuffer);
    m_DataBuffer = m_CounterBuffer = nullptr;
    if (ComputeBufferRegistryGLES* registry = GetComputeBufferRegistryGLES())
    {
        if (m_Desc.bufferID != 0 && registry->Find(m_Desc.bufferID) == this)
            registry->Remove(m_Desc.bufferID);
        // Called before the compute state is deleted, so the registry can still read the counter
        // slot and texture view from it.
        if (m_ComputeState)
            registry->OnBufferDestroyed(this);
    }
    delete m_ComputeState;
    m_ComputeState = nullptr;
}

// Replaces the buffer in the slot if it is smaller than size or still in flight. The old contents
// are not copied over, so a caller that needs them must not come through here. The slot is a
// reference, so data and counter buffers share this code.
void BufferGLES::EnsureDataBuffer(DataBufferGLES*& slot, uint64_t size, uint32_t usage)
{
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    if (slot != nullptr && slot->GetSize() < size)
    {
        pool.Release(slot);
        slot = nullptr;
    }
    else if (slot != nullptr && slot->IsInFlight())
    {
        pool.Release(slot);
        slot = nullptr;
    }
    if (slot == nullptr)
        slot = pool.Acquire(size, usage, IsRandomWrite());
    // A buffer the GPU fills may never receive a CPU upload, so its storage is allocated here
    // without data.
    if (usage == kDataBufferVertexGPU && (!slot->HasStorage() || slot->GetSize() < size))
        slot->AllocateStorage(size, nullptr);
}

void BufferGLES::Initialize(const void* initialData)
{
    EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
    if (m_Desc.target & (kGfxBufferTargetAppend | kGfxBufferTargetCounter))
        EnsureDataBuffer(m_CounterBuffer, 4, kDataBufferRandomWrite);
    if (initialData != nullptr)
    {
        EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
        m_DataBuffer->Upload(0, m_Desc.size, initialData);
    }
    // The registry holds a plain pointer, which the destructor removes. The compute state is made
    // only once, even if Initialize runs again.
    if (IsRandomWrite())
    {
        if (m_ComputeState == nullptr)
            m_ComputeState = new ComputeBufferStateGLES();
        if (ComputeBufferRegistryGLES* registry = GetComputeBufferRegistryGLES())
            registry->Add(m_Desc.bufferID, this);
    }
}

void BufferGLES::Update(const void* data)
{
    EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
    m_DataBuffer->Upload(0, m_Desc.size, data);
}

void BufferGLES::UpdateRange(const void* data, uint64_t size, uint64_t offset)
{
    EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
    m_DataBuffer->Upload(offset, size != 0 ? size : m_Desc.size, data);
}

void* BufferGLES::BeginWrite(uint64_t offset, uint64_t length)
{
    // With a size of 256, offset 64 and length 0 open the remaining 192 bytes. Offset 300 leaves
    // length 0, and the check below then returns null because 300 exceeds 256.
    if (length == 0)
        length = m_Desc.size > offset ? m_Desc.size - offset : 0;
    if (offset + length > m_Desc.size)
        return nullptr;
    m_MappedThroughGL = GetGraphicsCapsGLES().hasMapBufferRange;
    if (m_MappedThroughGL)
    {
        uint32_t access = 0;
        // Modes: 0 written once, 1 dynamic, 2 streamed, 3 written by the GPU, 4 written in
        // place without discarding.
        switch (m_Desc.mode)
        {
        // Unsynchronised mapping makes GL skip its own wait. That works here because
        // EnsureDataBuffer has just swapped out a buffer still in flight.
        case 1:
            EnsureDataBuffer(m_DataBuffer, offset + length, m_Usage);
            access =
                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
            break;
        // The current buffer is kept even in flight, since a swap would lose the contents this
        // mode preserves. GL does not synchronise the mapping, so the caller must stay off ranges
        // the GPU is still reading.
        case 4:
            if (m_DataBuffer == nullptr)
                EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
            break;
        // Only a write at offset 0 may swap the buffer. Later offsets add to the same one, so data
        // written earlier in the stream survives; they must not overlap ranges still being drawn.
        case 2:
            if (offset == 0 || m_DataBuffer == nullptr)
                EnsureDataBuffer(m_DataBuffer, m_Desc.size, m_Usage);
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
            break;
        case 0:
            // Written once by the CPU (temporary geometry buffers of a frame among them): the
            // range is replaced whole, so it is mapped invalidated, synchronised with any draw
            // still reading the buffer's earlier contents.
            EnsureDataBuffer(m_DataBuffer, offset + length, m_Usage);
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT;
            break;
        default: // 3: written by the GPU, no CPU write is opened
            // Cleared so that an EndWrite after this null does not flush and unmap a mapping that
            // was never opened.
            m_MappedThroughGL = false;
            return nullptr;
        }
        m_WriteOffset = offset;
        return m_DataBuffer->Map(offset, length, access);
    }
    // The shadow covers the whole buffer, so offsets into it equal offsets into the data buffer.
    if (m_Shadow.size() < m_Desc.size)
        m_Shadow.resize(size_t(m_Desc.size));
    m_WriteOffset = offset;
    return m_Shadow.data() + offset;
}

void BufferGLES::EndWrite(uint64_t bytesWritten)
{
    if (m_MappedThroughGL)
    {
        // The mappings are opened with explicit flushing, so bytes not flushed here are not
        // guaranteed to reach the buffer. The flush starts at 0, not at m_WriteOffset, because GL
        // counts it from the start of the mapping.
        m_DataBuffer->FlushMappedRange(0, bytesWritten);
        m_DataBuffer->Unmap();
        m_MappedThroughGL = false;
        return;
    }
    if (m_Shadow.empty())
        return;
    EnsureDataBuffer(m_DataBuffer, m_WriteOffset + bytesWritten, m_Usage);
    m_DataBuffer->Upload(m_WriteOffset, bytesWritten, m_Shadow.data() + m_WriteOffset);
    // Swapping with an empty vector gives the memory back, which clear() would not. The other
    // modes keep the shadow for their next write.
    if (m_Desc.mode == 0)
        std::vector<uint8_t>().swap(m_Shadow);
}

// The name can change with any write that swaps the data buffer, so it should be fetched again for
// each use and not stored.
uint32_t BufferGLES::GetNativeName() const
{
    return m_DataBuffer ? m_DataBuffer->GetName() : 0;
}

// The mark goes on the data buffer held at this moment, so it belongs after any write that may
// swap it.
void BufferGLES::RecordFrameUse()
{
    if (m_DataBuffer)
        m_DataBuffer->SetLastUse();
}
