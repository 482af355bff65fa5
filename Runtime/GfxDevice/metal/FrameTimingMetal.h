#pragma once
// Two services of the Metal device that report back from the GPU: the frame-timing
// manager whose reports carry GPU times measured by command-buffer timestamps, and the
// asynchronous read-back record, filled by a command buffer's completion handler (on the
// GPU timeline) from a shared staging buffer the device blits into.
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxAsyncReadbackData.h"

#include <atomic>

class FixedSizeAllocator;
class MetalCommandContext;
class GfxDeviceMetal;

class FrameTimingManagerMetal : public FrameTimingManagerBuffered
{
  public:
    void FillFrameReport(FrameTimingReport& report) override;
    // The main display's maximum frame rate (60 without one).
    float GetDisplayRefreshRate() override;

    // Seconds, written by completion handlers.
    double m_MainGpuTime = 0.0;
    double m_ComputeGpuTime = 0.0;
};

class AsyncReadbackDataMetal : public GfxAsyncReadbackData
{
  public:
    ~AsyncReadbackDataMetal() override {}
};
static_assert(sizeof(AsyncReadbackDataMetal) <= 16, "one 16-byte element of the read-back pool");

// A record from the device's read-back pool, idle; and its return to the pool.
AsyncReadbackDataMetal* NewAsyncReadbackData(FixedSizeAllocator& pool);
void FreeAsyncReadbackData(FixedSizeAllocator& pool, AsyncReadbackDataMetal* data);
// Queues a read-back: blit into a staging buffer, commit; the completion handler
// converts and copies into the request's destination and sets the status to done.
void RequestAsyncReadback(GfxDeviceMetal& device, AsyncReadbackDataMetal* data, const AsyncReadbackRequest& request);
// Polls (yielding) until the record is no longer pending, when `wait` is set.
void WaitAsyncReadback(AsyncReadbackDataMetal* data, bool wait);
