#pragma once
// StripJobBatch: one pass's batch of strip-building jobs for the renderers of one kind
// (lines or trails), written into one shared range of the frame's dynamic geometry buffer.
//
// Storage: one block under the temporary job label holds the header the device's scheduler
// reads (DynamicVBOGeometryJobData, first), the slots and the kind's job records (aligned to
// 16). The builder owns the block until Schedule hands it to the device, whose batch cleanup
// (FreeStripJobBlock) frees it after the last job ran; a builder that schedules nothing frees
// it itself.
//
// Use (main thread, once per pass): Add a slot per drawable renderer (the renderer's prepared
// geometry gets its count, offset and lighting flag), fill the returned record (it holds the
// job's references to the renderer's shared records), then Schedule: one range reservation,
// one fence and one job batch for all slots. When the range cannot be made or written, no
// renderer of the batch draws this pass and each record's references go back through the
// kind's release function.
//
// Job bodies run on job workers; each reads its slot's descriptor (the vertex write pointer
// the device filled in) and its own record only.

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LineRenderer.h"

#include <cstdint>
#include <new>
#include <vector>

template <class Record> struct StripJobBlock
{
    DynamicVBOGeometryJobData header;
    Record* records;
    uint32_t count;
};

// The cleanup of every strip batch.
inline void FreeStripJobBlock(void* data)
{
    MemFree(data, kMemTempJobAlloc);
}

template <class Record> class StripJobBatch
{
  public:
    // Room for `capacity` slots (the number of renderers listed for the pass).
    explicit StripJobBatch(int32_t capacity)
    {
        const size_t slots = capacity > 0 ? size_t(capacity) : 0;
        const size_t itemsOffset = (sizeof(Block) + 15) & ~size_t(15);
        const size_t recordsOffset = (itemsOffset + sizeof(DynamicVBOGeometryJobItem) * slots + 15) & ~size_t(15);
        const size_t bytes = recordsOffset + sizeof(Record) * slots;
        m_Memory =
            static_cast<uint8_t*>(MemAlloc(bytes, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        m_Block = new (m_Memory) Block();
        m_Block->header.items = reinterpret_cast<DynamicVBOGeometryJobItem*>(m_Memory + itemsOffset);
        m_Block->records = reinterpret_cast<Record*>(m_Memory + recordsOffset);
        m_Block->count = 0;
        if (slots > kFixedSlots)
        {
            m_ManyPrepared.resize(slots);
            m_Prepared = m_ManyPrepared.data();
        }
    }
    ~StripJobBatch()
    {
        if (m_Memory != nullptr)
            FreeStripJobBlock(m_Memory);
    }
    StripJobBatch(const StripJobBatch&) = delete;
    StripJobBatch& operator=(const StripJobBatch&) = delete;

    // A new slot for a strip of `vertexCount` vertices of `stride` bytes at the running total
    // rounded up to the stride, its record value-initialised; null (nothing recorded) when the
    // strip would end past the 32-bit offsets of the shared range.
    Record* Add(LinePreparedGeometry& prepared, uint32_t vertexCount, uint32_t stride, bool lightingData)
    {
        const uint64_t offset = (m_Total + stride - 1) / stride * stride;
        if (offset + uint64_t(vertexCount) * stride > UINT32_MAX)
            return nullptr;
        const uint32_t slot = m_Block->count++;
        DynamicVBOGeometryJobItem& item = m_Block->header.items[slot];
        item.vertexWrite = nullptr;
        item.indexWrite = nullptr;
        item.vertexCount = vertexCount;
        item.indexCount = 0;
        item.vertexStride = stride;
        item.indexStride = 2;
        prepared.vertexCount = vertexCount;
        prepared.vertexByteOffset = uint32_t(offset);
        prepared.lightingData = lightingData;
        m_Prepared[slot] = &prepared;
        m_Total = offset + uint64_t(vertexCount) * stride;
        return new (&m_Block->records[slot]) Record();
    }

    uint32_t GetCount() const { return m_Block->count; }

    // Hands the slots to the device (see the header comment). `release` (Record&) gives a
    // record's references back when nothing can be written.
    template <class Release> void Schedule(JobForEachFunc job, Release release)
    {
        const uint32_t jobCount = m_Block->count;
        if (jobCount == 0)
            return;
        GfxDevice& device = GetGfxDevice();
        GeometryBufferRef vertexRef = device.AllocateDynamicGeometrySpace(1, uint32_t(m_Total), 1);
        // The range is opened here rather than by the scheduler, so that a buffer the device
        // cannot write is known before any renderer claims a strip in it.
        if (vertexRef.buffer != nullptr && vertexRef.mapped == nullptr)
            vertexRef.mapped = device.BeginBufferWrite(vertexRef.buffer, vertexRef.offset, uint32_t(m_Total));
        if (vertexRef.mapped == nullptr)
        {
            for (uint32_t slot = 0; slot < jobCount; ++slot)
            {
                *m_Prepared[slot] = LinePreparedGeometry();
                release(m_Block->records[slot]);
            }
            return;
        }
        const GeometryJobFenceNumber fence = GeometryJobFence::Next();
        for (uint32_t slot = 0; slot < jobCount; ++slot)
        {
            m_Prepared[slot]->fence = fence;
            m_Prepared[slot]->buffer = vertexRef;
        }
        uint8_t* memory = m_Memory;
        m_Memory = nullptr;
        device.ScheduleDynamicVBOGeometryJobs(fence, job, &FreeStripJobBlock, &reinterpret_cast<Block*>(memory)->header,
                                              jobCount, &vertexRef, nullptr);
    }

  private:
    using Block = StripJobBlock<Record>;
    uint8_t* m_Memory = nullptr;
    Block* m_Block = nullptr;
    uint64_t m_Total = 0;
    // The slots' renderers, on the stack up to a few hundred.
    static constexpr size_t kFixedSlots = 256;
    LinePreparedGeometry* m_FixedPrepared[kFixedSlots];
    std::vector<LinePreparedGeometry*> m_ManyPrepared;
    LinePreparedGeometry** m_Prepared = m_FixedPrepared;
};

// The node preparation of the strip renderers (lines, trails) over a run of the context (main
// thread or worker): the run holds nodes of `rendererType`; a node without a strip is skipped,
// one whose materials a worker may not touch is left to the main thread.
template <class StripRenderer>
void PrepareStripRendererNodes(RenderNodePrepareContext& context, bool threaded, RendererType rendererType)
{
    while (context.position < context.end)
    {
        const SceneNode& sceneNode = context.GetCurrentSceneNode();
        if (sceneNode.renderer == nullptr || sceneNode.renderer->GetRendererType() != rendererType)
            break;
        StripRenderer& strip =
            *static_cast<StripRenderer*>(static_cast<Renderer*>(const_cast<BaseRenderer*>(sceneNode.renderer)));
        if ((sceneNode.flags & kSceneNodeRemovalPendingBit) != 0 || strip.m_Prepared.vertexCount == 0)
        {
            ++context.position;
            continue;
        }
        if (threaded && !strip.MaterialsReadyForThreadedPrepare())
        {
            context.DeferToMainThread();
            ++context.position;
            continue;
        }
        strip.FillNode(*context.queue, context.MakeRequest(), threaded);
        context.nodes[context.nextNodeIndex].lodMask = sceneNode.lodMask;
        ++context.nextNodeIndex;
        ++context.position;
    }
}
