#pragma once
// Engine semaphores built on PlatformSemaphore.
//
// Semaphore: a PlatformSemaphore that is created with its owner and destroyed
// with it. CappedSemaphore: a counting semaphore whose count never passes a
// maximum; waiters block while the count is 0. SimpleLock: a mutual-exclusion
// lock that only enters the kernel under contention (not recursive).
// All of them may be used from any thread.

#include "Runtime/Threads/PlatformSemaphore.h"

#include <atomic>

class Semaphore
{
  public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }

    void Signal(int count = 1) { m_Semaphore.Signal(count); }
    bool WaitForSignal(int timeoutMs = -1) { return m_Semaphore.WaitForSignal(timeoutMs); }
    void Reset() { m_Semaphore.Reset(); }

  private:
    PlatformSemaphore m_Semaphore;
};

class CappedSemaphore
{
  public:
    explicit CappedSemaphore(int maxCount);
    ~CappedSemaphore();

    // Raises the count by `count`, never above the maximum, and wakes as many
    // waiters as the count rose; how much it rose.
    int Signal(int count = 1);
    // Lowers the count by one, blocking while it is 0.
    void WaitForSignal();

  private:
    PlatformSemaphore m_Semaphore;
    // Positive: available signals; negative: number of blocked waiters.
    std::atomic<int> m_Count{0};
    int m_MaxCount;
};

class SimpleLock
{
  public:
    SimpleLock() { m_Semaphore.Create(); }
    ~SimpleLock() { m_Semaphore.Destroy(); }

    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
            m_Semaphore.WaitForSignal(-1);
    }
    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
      public:
        explicit AutoLock(SimpleLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

      private:
        SimpleLock& m_Lock;
    };

  private:
    std::atomic<int> m_Count{0};
    PlatformSemaphore m_Semaphore;
};
