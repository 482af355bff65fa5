/*
 * Keeps the last three frame reports in a ring, copies them out newest first, and separately holds
 * two process-wide memory pools. RecordFrame steps the head back and has the subclass fill that
 * slot; CopyLatestFrameReports reads forward from the head into the base's array. Both hold the
 * same lock, so a capture cannot see a half-filled slot.
 */
#include "Runtime/GfxDevice/FrameTimingManager.h"

#include "Runtime/Allocator/MemoryPool.h"

FrameTimingManagerBuffered::FrameTimingManagerBuffered()
{
    // The ring starts zeroed, scales included: a capture copies all three slots, so a slot
    // no frame has filled yet reads as an empty report, not as an unscaled frame.
    for (FrameTimingReport& report : m_Ring)
        report.heightScale = report.widthScale = 0.0f;
}

void FrameTimingManagerBuffered::RecordFrame()
{
    Mutex::AutoLock lock(m_Lock);
    // Moving backwards makes a forward read newest first: the first frame goes to slot 2, the
    // second to slot 1, and a capture then reads slots 1, 2, 0.
    m_Head = m_Head == 0 ? 2 : m_Head - 1;
    FillFrameReport(m_Ring[m_Head]);
    if (m_Captured < 3)
        ++m_Captured;
}

void FrameTimingManagerBuffered::CopyLatestFrameReports(uint32_t limit)
{
    Mutex::AutoLock lock(m_Lock);
    for (uint32_t i = 0; i < 3; ++i)
        m_LatestReports[i] = m_Ring[(m_Head + i) % 3];
    // The limit lowers only the count: two recorded frames with a limit of 3 give 2, with a limit
    // of 1 they give 1.
    m_LatestCount = m_Captured < limit ? m_Captured : limit;
}

void FrameTimingManagerBuffered::SetFrameScales(float widthScale, float heightScale, uint32_t syncInterval)
{
    m_WidthScale = widthScale;
    m_HeightScale = heightScale;
    m_SyncInterval = syncInterval;
}

namespace
{
    MemoryPool* s_InstancedPool = nullptr;
    MemoryPool* s_IndirectPool = nullptr;

    void CreateRendererPool(MemoryPool*& pool, const char* name)
    {
        if (pool != nullptr)
            return;
        // 20992 is 64 times the 328-byte element size.
        pool = KOLVI_NEW(MemoryPool, kMemPoolAlloc)(kMemPoolAlloc, name, 328, 20992, 16);
    }

    void DestroyRendererPool(MemoryPool*& pool)
    {
        KOLVI_DELETE(pool, kMemPoolAlloc);
        // Null again, so that a later create call builds a new pool instead of returning early.
        pool = nullptr;
    }
} // namespace

MemoryPool* GetInstancedMeshIntermediateRendererPool()
{
    return s_InstancedPool;
}

MemoryPool* GetIndirectMeshIntermediateRendererPool()
{
    return s_IndirectPool;
}

void CreateInstancedMeshIntermediateRendererPool()
{
    CreateRendererPool(s_InstancedPool, "InstancedMeshIntermediateRenderer");
}

void DestroyInstancedMeshIntermediateRendererPool()
{
    DestroyRendererPool(s_InstancedPool);
}

void CreateIndirectMeshIntermediateRendererPool()
{
    CreateRendererPool(s_IndirectPool, "IndirectMeshIntermediateRenderer");
}

void DestroyIndirectMeshIntermediateRendererPool()
{
    DestroyRendererPool(s_IndirectPool);
}
