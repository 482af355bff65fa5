/*
 * Each acquire or release changes the packed counter in one atomic step, and the value from before
 * that step decides whether the thread sleeps or wakes others. Ownership is handed over: the
 * releasing thread leaves the counter as the woken ones need it, so they return from the semaphore
 * already holding the lock.
 */
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
    constexpr uint64_t kOneReader = 1;
    constexpr uint64_t kOneWaitingReader = uint64_t(1) << ReadWriteLock::kWaitingReaderShift;
    constexpr uint64_t kOneWriter = uint64_t(1) << ReadWriteLock::kWriterShift;

    inline uint64_t ActiveReaders(uint64_t c)
    {
        return c & ReadWriteLock::kFieldMask;
    }
    inline uint64_t WaitingReaders(uint64_t c)
    {
        return (c >> ReadWriteLock::kWaitingReaderShift) & ReadWriteLock::kFieldMask;
    }
    inline uint64_t Writers(uint64_t c)
    {
        return c >> ReadWriteLock::kWriterShift;
    }
} // namespace

ReadWriteLock::ReadWriteLock()
{
    m_ReadSemaphore.Create();
    m_WriteSemaphore.Create();
}

ReadWriteLock::~ReadWriteLock()
{
    m_ReadSemaphore.Destroy();
    m_WriteSemaphore.Destroy();
}

void ReadWriteLock::AcquireRead()
{
    uint64_t oldCounter = m_Counter.load(std::memory_order_relaxed);
    uint64_t newCounter;
    do
    {
        newCounter = oldCounter;
        if (Writers(oldCounter) > 0)
            newCounter += kOneWaitingReader;
        else
            newCounter += kOneReader;
    } while (
        !m_Counter.compare_exchange_weak(oldCounter, newCounter, std::memory_order_acquire, std::memory_order_relaxed));

    // A successful exchange leaves oldCounter at the value it replaced, so this test matches the
    // branch taken in the loop.
    if (Writers(oldCounter) > 0)
        m_ReadSemaphore.WaitForSignal(-1);
}

void ReadWriteLock::ReleaseRead()
{
    // acq_rel: the last reader hands the lock to the writer through the
    // semaphore, so it must carry the other readers' releases along.
    uint64_t oldCounter = m_Counter.fetch_sub(kOneReader, std::memory_order_acq_rel);
    // oldCounter still includes this reader, so 1 means it was the last.
    if (ActiveReaders(oldCounter) == 1 && Writers(oldCounter) > 0)
        m_WriteSemaphore.Signal();
}

void ReadWriteLock::AcquireWrite()
{
    uint64_t oldCounter = m_Counter.fetch_add(kOneWriter, std::memory_order_acquire);
    if (ActiveReaders(oldCounter) > 0 || Writers(oldCounter) > 0)
        m_WriteSemaphore.WaitForSignal(-1);
}

void ReadWriteLock::ReleaseWrite()
{
    uint64_t oldCounter = m_Counter.load(std::memory_order_relaxed);
    uint64_t newCounter;
    uint64_t waitingReaders;
    do
    {
        newCounter = oldCounter - kOneWriter;
        waitingReaders = WaitingReaders(oldCounter);
        // Example: one active writer, one queued writer and 3 waiting readers become 1 writer, 0
        // waiting and 3 active readers in one step; the last of the three then wakes the writer.
        if (waitingReaders > 0)
        {
            // The waiting readers become the active ones.
            newCounter &= ~(ReadWriteLock::kFieldMask << kWaitingReaderShift);
            newCounter += waitingReaders * kOneReader;
        }
    } while (
        !m_Counter.compare_exchange_weak(oldCounter, newCounter, std::memory_order_release, std::memory_order_relaxed));

    // Readers go first, so a stream of writers cannot starve them. A writer count above 1 means
    // another besides the one leaving.
    if (waitingReaders > 0)
        m_ReadSemaphore.Signal(static_cast<int>(waitingReaders));
    else if (Writers(oldCounter) > 1)
        m_WriteSemaphore.Signal();
}
