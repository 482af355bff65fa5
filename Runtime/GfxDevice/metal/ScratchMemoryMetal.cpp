/*
 * Hands out short-lived regions of Metal buffers by moving an offset through the current chunk,
 * and recycles the chunks by frame. Allocate moves to another chunk through NewChunk when the
 * frame changes or the space runs out; the old one joins the back of m_Free, so the oldest frame
 * stamp is at the front. Update turns the chunks taken per frame into the reuse threshold and
 * calls Trim, which gives idle chunks back. IsMetalFrameFinished decides when the GPU is done with
 * a chunk.
 */
#include "Runtime/GfxDevice/metal/ScratchMemoryMetal.h"

#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/Utilities/ProcessClock.h"

#include "platform/metal/Device.h"

#include <algorithm>
#include <cstdio>

// Leaves offset, size and frameIndex alone, so Allocate fills those in itself around this call.
void MetalBufferSlice::SetBuffer(mtl::Buffer* newBuffer, void* cpuAddress)
{
    buffer = mtl::Ref<mtl::Buffer>(newBuffer);
    storageMode = newBuffer != nullptr ? uint64_t(newBuffer->storageMode()) : 0;
    contents = static_cast<uint8_t*>(cpuAddress);
}

void MetalBufferSlice::Reset()
{
    buffer = nullptr;
    storageMode = 0;
    contents = nullptr;
    offset = size = frameIndex = 0;
}

void MetalScratchChunk::SetBuffer(mtl::Ref<mtl::Buffer> newBuffer, uint64_t resourceOptions)
{
    buffer = std::move(newBuffer);
    options = resourceOptions;
    // A failed buffer creation gives capacity 0, which makes the second space check in Allocate
    // return null for a request of one byte or more.
    capacity = buffer ? uint32_t(buffer->length()) : 0;
    contents = nullptr;
    // Private storage has no CPU address, so contents stays null and callers get only the slice.
    if (buffer && buffer->storageMode() != mtl::StorageModePrivate)
        contents = static_cast<uint8_t*>(buffer->contents());
}

namespace
{
    void DeleteChunk(MetalScratchChunk* chunk)
    {
        chunk->buffer = nullptr;
        chunk->contents = nullptr;
        KOLVI_DELETE(chunk, kMemGfxDevice);
    }

    uint32_t AlignUp(uint32_t value, uint32_t alignment)
    {
        // Division instead of a bit mask, so the alignment need not be a power of two: 100 at 64
        // gives 163 / 64 * 64 = 128.
        return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
    }
} // namespace

void ReleaseRetiredScratchChunks(MetalRetiredChunks& chunks, bool force)
{
    if (!force && GetMetalCurrentFrameIndex() % 10 != 0)
        return;
    for (auto it = chunks.begin(); it != chunks.end();)
    {
        if (force || IsMetalFrameFinished((*it)->frameIndex))
        {
            DeleteChunk(*it);
            it = chunks.erase(it);
        }
        else
            ++it;
    }
}

MetalScratchBuffer::MetalScratchBuffer(int32_t id, uint32_t minChunkSize, uint32_t maxChunkCount,
                                       uint32_t minKeptChunks, uint64_t resourceOptions, MetalRetiredChunks* retired)
    : m_Id(id), m_Options(resourceOptions), m_MinChunkSize(minChunkSize), m_MaxChunkCount(maxChunkCount),
      m_MinKeptChunks(minKeptChunks), m_Retired(retired)
{
    m_WindowStart = GetTimeSinceStartup();
    // No chunks exist yet; this call only sets the trim counters to their starting values.
    Reset();
    std::snprintf(m_Label, sizeof(m_Label), "ScratchBuffer%d", int(id));
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    Reset();
}

void MetalScratchBuffer::FreeChunk(MetalScratchChunk* chunk)
{
    DeleteChunk(chunk);
}

void* MetalScratchBuffer::Allocate(uint32_t size, MetalBufferSlice* outSlice, uint32_t alignment)
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t offset = m_Current != nullptr ? AlignUp(m_Current->used, alignment) : 0;
    // A chunk stamped with an earlier frame is left even when it has room, because one stamp has
    // to cover all its regions. The sum is taken in 64 bits so that a large size cannot wrap round
    // and seem to fit.
    if (m_Current == nullptr || m_Current->frameIndex != GetMetalCurrentFrameIndex() ||
        uint64_t(offset) + size > m_Current->capacity)
    {
        NewChunk(size);
        offset = AlignUp(m_Current->used, alignment);
    }
    // Still too small after NewChunk means that no buffer could be made; outSlice and the chunk's
    // used count stay untouched.
    if (uint64_t(offset) + size > m_Current->capacity)
        return nullptr;
    if (outSlice != nullptr)
    {
        outSlice->offset = offset;
        outSlice->size = size;
        outSlice->SetBuffer(m_Current->buffer.get(), m_Current->contents);
        outSlice->frameIndex = uint32_t(GetMetalCurrentFrameIndex());
    }
    m_Current->used = offset + size;
    return m_Current->contents != nullptr ? m_Current->contents + offset : nullptr;
}

void MetalScratchBuffer::NewChunk(uint32_t size)
{
    if (m_Current != nullptr)
    {
        m_Free.push_back(m_Current);
        m_Current = nullptr;
    }
    const uint32_t n = uint32_t(m_Free.size());
    MetalScratchChunk* taken = nullptr;
    // Below the threshold a fresh chunk is preferred to recycling. With an average of 2 chunks a
    // frame the threshold is 6, so 5 waiting chunks lead to a new one even if the oldest is
    // finished.
    const bool mayReuse = !(m_ReuseThreshold != 0 && int32_t(m_ReuseThreshold) > int32_t(n));
    if (mayReuse && !m_Free.empty() && IsMetalFrameFinished(m_Free.front()->frameIndex))
    {
        taken = m_Free.front();
        m_Free.pop_front();
        taken->used = 0;
        if (taken->capacity >= size)
            m_Current = taken;
    }
    if (m_Current == nullptr)
    {
        if (n < m_MaxChunkCount)
        {
            // The finished chunk was too small for this request; it returns to the front so that
            // the queue stays in frame order.
            if (taken != nullptr)
                m_Free.push_front(taken);
            MetalScratchChunk* chunk = KOLVI_NEW(MetalScratchChunk, kMemGfxDevice)();
            chunk->ownerId = m_Id;
            chunk->SetBuffer(CreateChunkBuffer(size), m_Options);
            m_Current = chunk;
        }
        else
        {
            if (taken == nullptr)
            {
                taken = m_Free.front();
                m_Free.pop_front();
            }
            // The pool is full: the oldest chunk gets a new buffer; work already encoded
            // keeps its own reference to the old one.
            taken->SetBuffer(CreateChunkBuffer(size), m_Options);
            m_Current = taken;
        }
    }
    m_Current->used = 0;
    m_Current->frameIndex = GetMetalCurrentFrameIndex();
    ++m_ChunksThisFrame;
}

mtl::Ref<mtl::Buffer> MetalScratchBuffer::CreateChunkBuffer(uint32_t size)
{
    uint32_t length = m_MinChunkSize;
    if (size > m_MinChunkSize)
    {
        // Rounds up to a power of two by filling every bit below the highest one: 70000 becomes
        // 69999, then 131071, then 131072. Subtracting 1 first keeps exact powers as they are.
        uint32_t v = size - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        length = v + 1;
    }
    mtl::Device* device = GetMetalDevice();
    mtl::Ref<mtl::Buffer> buffer = device != nullptr ? device->newBufferWithLength(length, m_Options) : nullptr;
    if (!buffer)
        return buffer;
    if (m_MaxChunkCount < 2 || m_Id == 3)
        buffer->setLabel(m_Label);
    else
    {
        char label[48];
        std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", int(m_Id), int(++m_LabelCounter));
        buffer->setLabel(label);
    }
    return buffer;
}

void MetalScratchBuffer::Update()
{
    const int32_t frame = GetMetalCurrentFrameIndex();
    if (m_LastUpdateFrame == frame)
        return;
    m_LastUpdateFrame = frame;
    const double now = GetTimeSinceStartup();
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_WindowFrames = 0;
        m_WindowChunks = 0;
    }
    if (m_ChunksThisFrame != 0)
    {
        ++m_WindowFrames;
        m_WindowChunks += m_ChunksThisFrame;
        m_ChunksThisFrame = 0;
        // Rounds to the nearest whole number: 7 chunks over 3 frames give 2.33, so 2, and a
        // threshold of 6. Frames that took no chunk are not counted, so idle time does not lower
        // the average.
        m_AverageChunks = uint32_t(float(m_WindowChunks) / float(m_WindowFrames) + 0.5f);
        m_ReuseThreshold = 3 * m_AverageChunks;
    }
    Trim();
}

void MetalScratchBuffer::Trim()
{
    if (++m_FramesSinceTrim < 60)
        return;
    int32_t reusable = 0;
    for (MetalScratchChunk* chunk : m_Free)
        reusable += IsMetalFrameFinished(chunk->frameIndex) ? 1 : 0;
    m_TrimReusableCount = std::min(m_TrimReusableCount, reusable);
    if (m_TrimReusableCount > 1)
    {
        // Frees about a third of the idle chunks per pass, at least one: 10 reusable chunks give
        // (10 - 1) / 3 = 3. The loop stops early at the kept minimum or at the reuse threshold.
        int32_t k = std::max(1, (m_TrimReusableCount - 1) / 3);
        Mutex::AutoLock lock(m_Mutex);
        uint32_t remaining = uint32_t(m_Free.size());
        for (auto it = m_Free.begin(); it != m_Free.end();)
        {
            if (remaining <= m_MinKeptChunks || (m_ReuseThreshold != 0 && remaining <= m_ReuseThreshold))
                break;
            if (k > 0 && IsMetalFrameFinished((*it)->frameIndex))
            {
                FreeChunk(*it);
                it = m_Free.erase(it);
                --remaining;
                --k;
            }
            else
                ++it;
        }
    }
    m_TrimReusableCount = int32_t(m_MaxChunkCount);
    m_FramesSinceTrim = 0;
}

void MetalScratchBuffer::Reset()
{
    for (MetalScratchChunk* chunk : m_Free)
        FreeChunk(chunk);
    m_Free.clear();
    if (m_Current != nullptr)
    {
        // A current chunk whose frame is still running goes to the retired list, where
        // ReleaseRetiredScratchChunks frees it later; without a list it is freed here.
        if (IsMetalFrameFinished(m_Current->frameIndex) || m_Retired == nullptr)
            FreeChunk(m_Current);
        else
            m_Retired->push_back(m_Current);
        m_Current = nullptr;
    }
    m_TrimReusableCount = int32_t(m_MaxChunkCount);
    m_FramesSinceTrim = 0;
}

MetalDynamicVBOScratchMemory::~MetalDynamicVBOScratchMemory()
{
    m_Held.Reset();
    m_Slice.Reset();
}

void* MetalDynamicVBOScratchMemory::RebindBuffer(GfxBuffer* buffer, uint64_t size)
{
    m_RequestedSize = uint32_t(size);
    // The previous region's buffer reference is dropped before the new region is taken; afterwards
    // m_Held and m_Slice both refer to the new one.
    m_Held.buffer = nullptr;
    m_Held.contents = nullptr;
    m_Scratch->Allocate(uint32_t(size), &m_Slice, 64);
    m_Held = m_Slice;
    if (buffer != nullptr)
    {
        BufferMetal* metal = static_cast<BufferMetal*>(buffer);
        metal->SetExternalStorage(m_Slice);
    }
    return m_Slice.Data();
}
