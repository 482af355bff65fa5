#pragma once
// Reference-counted asynchronous operations run by the preload manager. The creator holds
// one reference; the manager's queue and in-progress list each hold their own.
//
// Threads: Perform runs on "Loading.PreloadManager"; every other slot runs on the main
// thread, except that IntegrateInSlices may run while Perform of the same operation is still
// filling its time-slice queue. Status changes are published with release ordering.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/AsyncOperation.h"

#include <atomic>
#include <cstdint>

class PreloadManagerOperation : public AsyncOperation
{
  public:
    enum Status
    {
        kQueuedOrLoading = 0,
        kLoaded = 1,
        kDone = 2
    };
    explicit PreloadManagerOperation(MemLabelId label) : AsyncOperation(label) {}

    bool IsDone() override { return GetStatus() == kDone; }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() override { return m_Priority.load(); }
    void SetPriority(int priority) override { m_Priority.store(priority); }

    virtual void ReportTimings(float loadingMs, float integrationMs, float timeSlicedMs, float totalMs) {}
    virtual void Perform() = 0;
    virtual bool IntegrateInSlices(int budgetMs) { return true; }
    virtual void IntegrateOnMainThread() = 0;
    virtual bool CompletesWithinNextFrame() { return false; }
    virtual bool CanPerformWhileIntegrating() { return true; }
    virtual core::string GetDebugName() { return core::string(); }

    int GetStatus() const { return m_Status.load(std::memory_order_acquire); }
    void SetStatus(int status) { m_Status.store(status, std::memory_order_release); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    std::atomic<float>& GetProgressTarget() { return m_Progress; }

    int64_t loadingStartTicks = 0;
    int64_t timeSlicedTicks = 0;
    int64_t loadingDurationTicks = 0;

  private:
    std::atomic<int> m_Status{kQueuedOrLoading};
    std::atomic<int> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
