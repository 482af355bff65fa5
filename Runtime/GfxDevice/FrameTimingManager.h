#pragma once
// Frame timing managers: the per-device record of the last captured per-frame timings.
//
// FrameTimingManager is the base (a device without a timing source of its own uses it
// as is: captures do nothing, queries answer 0). FrameTimingManagerBuffered keeps the
// reports of the last three presented frames in a ring that RecordFrame fills from the
// subclass's FillFrameReport; a capture copies them newest first into the base's latest
// reports.
//
// Ownership: the device owns its manager. Threading: RecordFrame runs on the presenting
// thread, captures on the main thread; both take the buffered manager's lock. The scale
// and time fields are written by the device without the lock.

#include "Runtime/Threads/Mutex.h"

#include <cstdint>

struct FrameTimingReport
{
    uint64_t presentTime = 0;  // 100-nanosecond ticks
    double cpuFrameTime = 0.0; // milliseconds
    uint64_t completeTime = 0;
    double gpuFrameTime = 0.0;
    float heightScale = 1.0f;
    float widthScale = 1.0f;
    uint32_t syncInterval = 0;
};

class FrameTimingManager
{
  public:
    FrameTimingManager() : m_LatestCount(0) {}
    virtual ~FrameTimingManager() {}

    virtual void SnapshotFrameReports() {}
    virtual void CopyLatestFrameReports(uint32_t limit) {}
    virtual float GetDisplayRefreshRate() { return 0.0f; }
    virtual uint64_t GetReservedValueA() { return 0; }
    virtual uint64_t GetReservedValueB() { return 0; }

    uint32_t GetLatestCount() const { return m_LatestCount; }
    // Valid for indices below GetLatestCount (newest first).
    const FrameTimingReport& GetLatestReport(int index) const { return m_LatestReports[index]; }

  protected:
    FrameTimingReport m_LatestReports[3];
    uint32_t m_LatestCount;
};

class FrameTimingManagerBuffered : public FrameTimingManager
{
  public:
    FrameTimingManagerBuffered();

    void SnapshotFrameReports() override { CopyLatestFrameReports(3); }
    void CopyLatestFrameReports(uint32_t limit) override;
    // The report of the frame just presented.
    virtual void FillFrameReport(FrameTimingReport& report) = 0;

    // After each present while frame-timing statistics are on.
    void RecordFrame();
    void SetFrameScales(float widthScale, float heightScale, uint32_t syncInterval);

  private:
    // The ring and its lock come first, the device's per-frame values after them.
    FrameTimingReport m_Ring[3];
    uint32_t m_Head = 0;
    uint32_t m_Captured = 0;
    Mutex m_Lock;

  public:
    // Written by the device (100-nanosecond ticks).
    uint64_t m_FirstFrameTime = 0;
    uint64_t m_PresentTime = 0;
    uint64_t m_CompleteTime = 0;
    float m_HeightScale = 1.0f;
    float m_WidthScale = 1.0f;
    uint32_t m_SyncInterval = 0;
};

// The two intermediate-renderer pools (instanced and indirect mesh draws, 328-byte
// elements): created at engine start (order -1), destroyed at shutdown.
class MemoryPool;
MemoryPool* GetInstancedMeshIntermediateRendererPool();
MemoryPool* GetIndirectMeshIntermediateRendererPool();
void CreateInstancedMeshIntermediateRendererPool();
void DestroyInstancedMeshIntermediateRendererPool();
void CreateIndirectMeshIntermediateRendererPool();
void DestroyIndirectMeshIntermediateRendererPool();
