#pragma once
// A mutex for critical sections of a few dozen instructions that several threads take at a
// high rate (the job queue's ready list and group pool). A thread that finds it held polls it
// for a short while before it sleeps, since the holder is about to let go: with a plain mutex
// it went to sleep in the kernel at once, and the unlock then paid a wake-up system call, both
// far longer than the section itself. Pollers only look at the lock word until it reads free,
// so they do not keep taking its cache line from the holder. A thread that does sleep is woken
// by the unlock.
//
// Meets Lockable (std::lock_guard, std::unique_lock). Not recursive. Any thread may use it.

#include <atomic>

class SpinThenWaitMutex
{
  public:
    SpinThenWaitMutex() = default;
    SpinThenWaitMutex(const SpinThenWaitMutex&) = delete;
    SpinThenWaitMutex& operator=(const SpinThenWaitMutex&) = delete;

    void lock()
    {
        if (!try_lock())
            LockContended();
    }
    bool try_lock()
    {
        int expected = kFree;
        return m_State.load(std::memory_order_relaxed) == kFree &&
               m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (m_State.exchange(kFree, std::memory_order_release) == kHeldWithSleepers)
            m_State.notify_one();
    }

  private:
    enum State : int
    {
        kFree = 0,
        kHeld = 1,
        // Held, and a thread may be asleep waiting for it: the unlock wakes one.
        kHeldWithSleepers = 2,
    };
    void LockContended();

    std::atomic<int> m_State{kFree};
};
