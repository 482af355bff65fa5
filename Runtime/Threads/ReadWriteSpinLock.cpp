/*
 * Both locks are taken by a compare-exchange on the one counter. A waiting writer leaves no mark
 * in it, so new readers can still enter ahead of it.
 */
#include "Runtime/Threads/ReadWriteSpinLock.h"

#include "Runtime/Threads/Thread.h"

static inline void ReadWriteSpinWait(int& spins)
{
    Thread::YieldProcessor();
    if (++spins % 100 == 0)
        Thread::YieldThread();
}

void ReadWriteSpinLock::ReadLock()
{
    int spins = 0;
    int64_t value = m_Counter.load(std::memory_order_relaxed);
    for (;;)
    {
        if (value != kWriterValue)
        {
            if (m_Counter.compare_exchange_weak(value, value + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            // The failed exchange has already reloaded value, so it is tested again without a
            // pause.
            continue;
        }
        ReadWriteSpinWait(spins);
        value = m_Counter.load(std::memory_order_relaxed);
    }
}

void ReadWriteSpinLock::WriteLock()
{
    int spins = 0;
    for (;;)
    {
        // Set anew each round, since a failed exchange overwrites it.
        int64_t expected = 0;
        if (m_Counter.load(std::memory_order_relaxed) == 0 &&
            m_Counter.compare_exchange_weak(expected, kWriterValue, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            return;
        ReadWriteSpinWait(spins);
    }
}
