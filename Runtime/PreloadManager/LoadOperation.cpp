#include "Runtime/PreloadManager/LoadOperation.h"

#include "Runtime/Serialize/PersistentManager.h"

#include <chrono>

void TimeSliceAwakeFromLoadQueue::PushReady(int32_t instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Ready.push_back(instanceID);
}

bool TimeSliceAwakeFromLoadQueue::IsEmpty()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Ready.empty();
}

void TimeSliceAwakeFromLoadQueue::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Ready.clear();
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int budgetMs)
{
    auto start = std::chrono::steady_clock::now();
    PersistentManager& pm = GetPersistentManager();
    for (;;)
    {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (elapsed.count() >= budgetMs)
            break;
        int32_t id;
        {
            Mutex::AutoLock lock(m_Mutex);
            if (m_Ready.empty())
                return true;
            id = m_Ready.front();
        }
        if (!pm.TryLockIntegration())
            return false;
        pm.IntegrateOne(id);
        Mutex::AutoLock lock(m_Mutex);
        m_Ready.pop_front();
    }
    return IsEmpty();
}

void LoadOperation::CopyFinishedToTimeSliceQueue(const std::vector<int32_t>& ids)
{
    PersistentManager& pm = GetPersistentManager();
    for (int32_t id : ids)
        if (id != 0 && pm.GetIntegratedObject(id) != nullptr)
            m_TimeSlice.PushReady(id);
}

void LoadOperation::Perform()
{
    PersistentManager& pm = GetPersistentManager();
    size_t total = m_InstanceIDs.size();
    for (size_t i = 0; i < total; ++i)
    {
        pm.LoadObject(m_InstanceIDs[i]);
        SetProgress(0.9f * float(i + 1) / float(total));
    }
    CopyFinishedToTimeSliceQueue(m_InstanceIDs);
    m_InstanceIDs.clear();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateInSlices(int budgetMs)
{
    return m_TimeSlice.IntegrateTimeSliced(budgetMs);
}

void LoadOperation::IntegrateOnMainThread()
{
    m_TimeSlice.Clear();
}
