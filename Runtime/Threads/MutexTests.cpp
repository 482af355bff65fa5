#include "Runtime/Threads/Mutex.h"

#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SpinThenWaitMutex.h"
#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;

    // A read-modify-write split in two steps so that a missing exclusion shows
    // up as lost increments.
    struct SplitIncrementCounter
    {
        volatile int value = 0;
        void Increment()
        {
            int v = value;
            value = v + 1;
        }
    };

    template <class Lock, class Acquire, class Release> int HammerCounter(Lock& lock, Acquire acquire, Release release)
    {
        SplitIncrementCounter counter;
        threadtest::RunOnThreads(kThreads,
                                 [&](int)
                                 {
                                     for (int i = 0; i < kIterations; ++i)
                                     {
                                         acquire(lock);
                                         counter.Increment();
                                         release(lock);
                                     }
                                 });
        return counter.value;
    }
} // namespace

TEST(MutexTests, ExcludesUnderContention)
{
    Mutex mutex;
    int total = HammerCounter(
        mutex, [](Mutex& m) { m.Lock(); }, [](Mutex& m) { m.Unlock(); });
    EXPECT_EQ(kThreads * kIterations, total);
}

TEST(MutexTests, AutoLockExcludesUnderContention)
{
    Mutex mutex;
    SplitIncrementCounter counter;
    threadtest::RunOnThreads(kThreads,
                             [&](int)
                             {
                                 for (int i = 0; i < kIterations; ++i)
                                 {
                                     Mutex::AutoLock lock(mutex);
                                     counter.Increment();
                                 }
                             });
    EXPECT_EQ(kThreads * kIterations, counter.value);
}

TEST(MutexTests, IsRecursiveAndTryLockFailsWhileHeldElsewhere)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();

    std::atomic<int> tryResult{-1};
    threadtest::RunOnThreads(1, [&](int) { tryResult = mutex.TryLock() ? 1 : 0; });
    EXPECT_EQ(0, tryResult.load());

    mutex.Unlock();
    threadtest::RunOnThreads(1,
                             [&](int)
                             {
                                 tryResult = mutex.TryLock() ? 1 : 0;
                                 if (tryResult)
                                     mutex.Unlock();
                             });
    EXPECT_EQ(1, tryResult.load());
    mutex.BlockUntilUnlocked();
}

TEST(MutexTests, BlockUntilUnlockedWaitsForTheHolder)
{
    Mutex mutex;
    Semaphore held;
    std::atomic<bool> released{false};
    std::atomic<bool> sawRelease{false};
    threadtest::RunOnThreads(2,
                             [&](int index)
                             {
                                 if (index == 0)
                                 {
                                     mutex.Lock();
                                     held.Signal();
                                     // Give the other thread a chance to block; correctness does not
                                     // depend on it.
                                     Thread::Sleep(0.01);
                                     released = true;
                                     mutex.Unlock();
                                 }
                                 else
                                 {
                                     held.WaitForSignal();
                                     mutex.BlockUntilUnlocked();
                                     sawRelease = released.load();
                                 }
                             });
    EXPECT_TRUE(sawRelease.load());
}

TEST(MutexTests, SimpleLockExcludesUnderContention)
{
    SimpleLock lock;
    int total = HammerCounter(
        lock, [](SimpleLock& l) { l.Lock(); }, [](SimpleLock& l) { l.Unlock(); });
    EXPECT_EQ(kThreads * kIterations, total);
}

TEST(ReadWriteSpinLockTests, WriteLockExcludesUnderContention)
{
    ReadWriteSpinLock lock;
    int total = HammerCounter(
        lock, [](ReadWriteSpinLock& l) { l.WriteLock(); }, [](ReadWriteSpinLock& l) { l.WriteUnlock(); });
    EXPECT_EQ(kThreads * kIterations, total);
}

TEST(ReadWriteSpinLockTests, ReadersShareAndBlockTheWriter)
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_FALSE(lock.TryWriteLock());
    lock.ReadUnlock();
    EXPECT_FALSE(lock.TryWriteLock());
    lock.ReadUnlock();
    EXPECT_TRUE(lock.TryWriteLock());
    EXPECT_FALSE(lock.TryWriteLock());
    lock.WriteUnlock();
}

TEST(ReadWriteSpinLockTests, ReadersSeeConsistentPairsWhileWritersUpdate)
{
    ReadWriteSpinLock lock;
    volatile int a = 0;
    volatile int b = 0;
    std::atomic<int> torn{0};
    threadtest::RunOnThreads(kThreads,
                             [&](int index)
                             {
                                 for (int i = 0; i < kIterations / 4; ++i)
                                 {
                                     if (index % 2 == 0)
                                     {
                                         ReadWriteSpinLock::AutoWriteLock guard(lock);
                                         a = a + 1;
                                         b = b + 1;
                                     }
                                     else
                                     {
                                         ReadWriteSpinLock::AutoReadLock guard(lock);
                                         if (a != b)
                                             torn++;
                                     }
                                 }
                             });
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(kThreads / 2 * (kIterations / 4), a);
}

TEST(SpinThenWaitMutexTests, ExcludesUnderContention)
{
    SpinThenWaitMutex mutex;
    int total = HammerCounter(
        mutex, [](SpinThenWaitMutex& m) { m.lock(); }, [](SpinThenWaitMutex& m) { m.unlock(); });
    EXPECT_EQ(kThreads * kIterations, total);
}

TEST(SpinThenWaitMutexTests, TryLockFailsWhileHeldElsewhere)
{
    SpinThenWaitMutex mutex;
    mutex.lock();
    std::atomic<int> tryResult{-1};
    threadtest::RunOnThreads(1, [&](int) { tryResult = mutex.try_lock() ? 1 : 0; });
    EXPECT_EQ(0, tryResult.load());
    mutex.unlock();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// Threads that find the mutex held past their polls sleep; each unlock must wake the next of
// them, also when the woken one took the mutex from a sleeper's mark, or the rest sleep forever.
TEST(SpinThenWaitMutexTests, EveryThreadAsleepOnTheHolderGetsTheMutexInTurn)
{
    constexpr int kWaiters = 3;
    SpinThenWaitMutex mutex;
    std::atomic<int> trying{0};
    std::atomic<bool> release{false};
    SplitIncrementCounter counter;
    threadtest::RunOnThreads(kWaiters + 1,
                             [&](int index)
                             {
                                 if (index == 0)
                                 {
                                     mutex.lock();
                                     release = true;
                                     while (trying.load() < kWaiters)
                                         Thread::YieldThread();
                                     // Long past any waiter's polls, so they sleep on it (unless the machine held them
                                     // back).
                                     const auto until =
                                         std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
                                     while (std::chrono::steady_clock::now() < until)
                                         Thread::YieldThread();
                                     counter.Increment();
                                     mutex.unlock();
                                     return;
                                 }
                                 while (!release.load())
                                     Thread::YieldThread();
                                 trying++;
                                 std::lock_guard<SpinThenWaitMutex> lock(mutex);
                                 counter.Increment();
                             });
    EXPECT_EQ(kWaiters + 1, counter.value);
}

TEST(SemaphoreTests, WaitTimesOutWithoutSignalAndCountsSignals)
{
    PlatformSemaphore semaphore;
    semaphore.Create();
    EXPECT_FALSE(semaphore.WaitForSignal(0));
    EXPECT_FALSE(semaphore.WaitForSignal(1));
    semaphore.Signal(2);
    EXPECT_TRUE(semaphore.WaitForSignal(0));
    EXPECT_TRUE(semaphore.WaitForSignal(-1));
    EXPECT_FALSE(semaphore.WaitForSignal(0));
    semaphore.Signal();
    semaphore.Reset();
    EXPECT_FALSE(semaphore.WaitForSignal(0));
    semaphore.Destroy();
    EXPECT_FALSE(semaphore.WaitForSignal(0));
}

// Signals beyond the cap are dropped, and Signal says how many it kept.
TEST(SemaphoreTests, CappedSemaphoreKeepsSignalsUpToItsCap)
{
    CappedSemaphore semaphore(1);
    EXPECT_EQ(1, semaphore.Signal(1));
    EXPECT_EQ(0, semaphore.Signal(1));
    semaphore.WaitForSignal();
    EXPECT_EQ(1, semaphore.Signal(3));
    EXPECT_EQ(0, semaphore.Signal(0));
    semaphore.WaitForSignal();
}

TEST(SemaphoreTests, CappedSemaphoreWakesBlockedWaiters)
{
    CappedSemaphore semaphore(8);
    std::atomic<int> passed{0};
    threadtest::RunOnThreads(4,
                             [&](int index)
                             {
                                 if (index == 0)
                                 {
                                     // Signals arrive in pieces while the others may already block.
                                     semaphore.Signal(1);
                                     semaphore.Signal(2);
                                     return;
                                 }
                                 semaphore.WaitForSignal();
                                 passed++;
                             });
    EXPECT_EQ(3, passed.load());
}
