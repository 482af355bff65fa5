#include "Runtime/Threads/SpinThenWaitMutex.h"

#include "Runtime/Threads/Thread.h"

namespace
{
    // About a microsecond or two of polling: several times the longest section the job
    // queue holds the lock for, far less than a sleep and the wake-up that ends it.
    constexpr int kPollsBeforeSleep = 64;
} // namespace

void SpinThenWaitMutex::LockContended()
{
    for (int i = 0; i < kPollsBeforeSleep; ++i)
    {
        Thread::YieldProcessor();
        if (try_lock())
            return;
    }
    // From here the lock word says a sleeper may be waiting, so whoever unlocks wakes one.
    // A thread that takes the lock this way keeps that mark: at worst one wake too many.
    while (m_State.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
        m_State.wait(kHeldWithSleepers, std::memory_order_relaxed);
}
