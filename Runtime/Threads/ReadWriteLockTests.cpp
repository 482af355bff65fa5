/*
 * Checks that writers exclude everyone, that readers share the lock, and that a writer gets in
 * once the readers leave. The first two tests run one lambda on several threads and collect
 * results in atomics; the third drives a single writer thread by hand.
 */
#include "Runtime/Threads/ReadWriteLock.h"

#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

TEST(ReadWriteLockTests, WritersExcludeEachOtherAndReaders)
{
    ReadWriteLock lock;
    // a and b are not atomic: the lock alone guards them. They are equal whenever no writer is
    // inside, so a reader that sees them differ has overlapped a write.
    volatile int a = 0;
    volatile int b = 0;
    std::atomic<int> torn{0};
    constexpr int kThreads = 6;
    constexpr int kIterations = 5000;
    threadtest::RunOnThreads(kThreads,
                             [&](int index)
                             {
                                 for (int i = 0; i < kIterations; ++i)
                                 {
                                     // Of the indexes 0 to 5, 0 and 3 write and the other four
                                     // read.
                                     if (index % 3 == 0)
                                     {
                                         ReadWriteLock::AutoWriteLock guard(lock);
                                         int v = a;
                                         a = v + 1;
                                         b = v + 1;
                                     }
                                     else
                                     {
                                         ReadWriteLock::AutoReadLock guard(lock);
                                         if (a != b)
                                             torn++;
                                     }
                                 }
                             });
    EXPECT_EQ(0, torn.load());
    // Two writers of 5000 rounds each must give 10000; an update lost between overlapping writers
    // would leave less.
    EXPECT_EQ(2 * kIterations, a);
}

TEST(ReadWriteLockTests, ReadersHoldTheLockTogether)
{
    ReadWriteLock lock;
    constexpr int kReaders = 4;
    std::atomic<int> inside{0};
    std::atomic<int> sawAll{0};
    threadtest::RunOnThreads(kReaders,
                             [&](int)
                             {
                                 ReadWriteLock::AutoReadLock guard(lock);
                                 // Never lowered, so a reader that leaves early does not hide the
                                 // full count from the others.
                                 inside++;
                                 // Every reader waits inside the lock until all are in; an exclusive
                                 // lock would never let them meet. The deadline only keeps a broken lock
                                 // from hanging the test.
                                 auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                 while (inside.load() < kReaders && std::chrono::steady_clock::now() < deadline)
                                     Thread::YieldThread();
                                 if (inside.load() == kReaders)
                                     sawAll++;
                             });
    EXPECT_EQ(kReaders, sawAll.load());
}

TEST(ReadWriteLockTests, WaitingWriterGetsInAfterTheLastReader)
{
    ReadWriteLock lock;
    // Taking it twice on one thread cannot block here, as no writer exists yet.
    lock.AcquireRead();
    lock.AcquireRead();
    std::atomic<bool> writerIn{false};
    // Lives in this stack frame, so the thread must be joined before the test returns.
    std::pair<ReadWriteLock*, std::atomic<bool>*> args(&lock, &writerIn);
    Thread writer;
    writer.Run(
        [](void* data) -> void*
        {
            auto* args = static_cast<std::pair<ReadWriteLock*, std::atomic<bool>*>*>(data);
            args->first->AcquireWrite();
            args->second->store(true);
            args->first->ReleaseWrite();
            return nullptr;
        },
        &args);
    // The writer may arrive before, between or after these releases and must get in each time.
    lock.ReleaseRead();
    lock.ReleaseRead();
    writer.WaitForExit();
    EXPECT_TRUE(writerIn.load());
    // The lock is free again for readers and writers.
    lock.AcquireWrite();
    lock.ReleaseWrite();
    lock.AcquireRead();
    lock.ReleaseRead();
}
