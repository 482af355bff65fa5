#pragma once
// Loading of instance-ID lists on the preload thread, with the loaded objects awakened a
// few at a time on the main thread.
// Threads: Perform on the loading thread; the rest on the main thread. The time-slice
// queue has one producer (the loading thread) and one consumer (the main thread).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Threads/Mutex.h"

#include <deque>
#include <vector>

class TimeSliceAwakeFromLoadQueue
{
public:
    void PushReady(int32_t instanceID);
    bool IsEmpty();
    // Integrates ready objects until the budget is used; true when the queue is empty.
    // Stops early (false) when the persistent manager's integration lock is busy.
    bool IntegrateTimeSliced(int budgetMs);
    void Clear();

private:
    Mutex m_Mutex;
    std::deque<int32_t> m_Ready;
};

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label) : PreloadManagerOperation(label) {}

    void Perform() override;
    bool IntegrateInSlices(int budgetMs) override;
    void IntegrateOnMainThread() override;
    core::string GetDebugName() override { return m_DebugName; }

    std::vector<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    void SetKeepOrder(bool keep) { m_KeepOrder = keep; }
    void SetDebugName(const core::string& name) { m_DebugName = name; }

protected:
    // Objects of `ids` still waiting for integration go to the time-slice queue.
    void CopyFinishedToTimeSliceQueue(const std::vector<int32_t>& ids);

    std::vector<int32_t> m_InstanceIDs;
    bool m_KeepOrder = true;
    TimeSliceAwakeFromLoadQueue m_TimeSlice;
    core::string m_DebugName;
};

// Loads persistent objects by instance ID (resource requests).
class LoadResourceOperation : public LoadOperation
{
public:
    explicit LoadResourceOperation(MemLabelId label) : LoadOperation(label) { m_KeepOrder = false; }
};
