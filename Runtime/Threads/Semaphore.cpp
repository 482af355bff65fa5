#include "Runtime/Threads/Semaphore.h"

CappedSemaphore::CappedSemaphore(int maxCount) : m_MaxCount(maxCount < 1 ? 1 : maxCount)
{
    m_Semaphore.Create();
}

CappedSemaphore::~CappedSemaphore()
{
    m_Semaphore.Destroy();
}

int CappedSemaphore::Signal(int count)
{
    if (count < 1)
        return 0;
    int oldCount = m_Count.load(std::memory_order_relaxed);
    int newCount;
    do
    {
        newCount = oldCount + count;
        if (newCount > m_MaxCount)
            newCount = m_MaxCount;
        if (newCount == oldCount)
            return 0;
    } while (!m_Count.compare_exchange_weak(oldCount, newCount, std::memory_order_release, std::memory_order_relaxed));

    // Only the part of the rise that covers blocked waiters needs a platform
    // signal; the rest stays in m_Count for later waiters.
    int waiters = oldCount < 0 ? -oldCount : 0;
    int rise = newCount - oldCount;
    int toWake = waiters < rise ? waiters : rise;
    if (toWake > 0)
        m_Semaphore.Signal(toWake);
    return rise;
}

void CappedSemaphore::WaitForSignal()
{
    if (m_Count.fetch_sub(1, std::memory_order_acquire) < 1)
        m_Semaphore.WaitForSignal(-1);
}
