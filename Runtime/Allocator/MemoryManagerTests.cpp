/*
 * Checks the labelled allocation functions and the allocators behind them by comparing pointers,
 * alignments and usage counters before and after each step. Tests of the temporary stack run
 * through OnFreshThread, because that allocator belongs to a thread and must start empty for the
 * byte counts to hold. Counters shared by the whole process are compared with a value read at the
 * start of the test, while allocators built inside a test are compared with absolute numbers.
 */
#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Allocator/ScopedTempAllocation.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

TEST(MemLabels, NamesRoundTrip)
{
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        MemLabelId label(static_cast<MemLabelIdentifier>(i));
        MemLabelId back;
        // An ASSERT, since comparing `back` means nothing after a failed lookup.
        ASSERT_TRUE(GetMemLabelFromName(GetMemLabelName(label), back)) << i;
        EXPECT_EQ(back, label) << GetMemLabelName(label);
    }
    EXPECT_STREQ(GetMemLabelName(kMemTempAlloc), "TempAlloc");
    // kMemLabelCount is the first identifier past the valid range, so it tests the upper bound
    // exactly.
    EXPECT_STREQ(GetMemLabelName(MemLabelId(kMemLabelCount)), "Unknown");
    MemLabelId unused;
    EXPECT_FALSE(GetMemLabelFromName("NoSuchLabel", unused));
    EXPECT_FALSE(GetMemLabelFromName(nullptr, unused));
}

TEST(MemoryManager, HeapAllocationsHonourAlignmentAndCountPerLabel)
{
    const MemLabelId label = kMemVideo;
    // The count covers the whole process, so later checks are relative to this value rather than
    // to zero.
    const int64_t before = MemoryManager::GetAllocationCount(label);
    for (size_t align : {1, 8, 16, 32, 64, 256, 4096})
    {
        void* p = MemAlloc(24, align, label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        // Alignments below 16 are expected to be raised to 16: a request for 1 is checked against
        // 16, a request for 256 against 256.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align < 16 ? 16 : align), 0u) << align;
        EXPECT_EQ(MemoryManager::GetAllocationCount(label), before + 1);
        // Only a lower bound holds here, because the heap may report more than the 24 bytes
        // requested and other blocks may share the label.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(label), 24);
        MemFree(p, label);
    }
    EXPECT_EQ(MemoryManager::GetAllocationCount(label), before);

    void* zero = MemAllocLabel(0, label, 16, __FILE__, __LINE__); // size 0 counts as 1
    EXPECT_NE(zero, nullptr);
    MemFree(zero, label);
    MemFree(nullptr, label);

    char* grown = static_cast<char*>(MemAlloc(8, 64, label, kAllocateOptionNone, __FILE__, __LINE__));
    // Seven letters and the terminator fill the 8-byte block exactly, so a realloc that copied
    // less would break the string comparison.
    std::memcpy(grown, "abcdefg", 8);
    grown = static_cast<char*>(MemRealloc(grown, 100000, 64, label, __FILE__, __LINE__));
    EXPECT_STREQ(grown, "abcdefg");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 64, 0u);
    MemFree(grown, label);
    EXPECT_EQ(MemoryManager::GetAllocationCount(label), before);
}

TEST(MemoryManager, OutOfMemoryCanReturnNull)
{
    // 2^62 bytes is more than a 64-bit process can map, so the request fails whatever memory the
    // machine has. The size_t cast is needed because shifting a plain int by 62 is undefined.
    void* p = MemAlloc(size_t(1) << 62, 16, kMemVideo, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    EXPECT_EQ(p, nullptr);
}

// Each case runs on its own thread so the thread's temporary allocator starts empty.
template <class F> static void OnFreshThread(size_t tempSize, F f)
{
    // Capturing tempSize and f by reference relies on the join below, which ends the thread before
    // they go out of scope.
    std::thread t(
        [&]
        {
            // Must come before f, because GetThreadTempAllocator returns null until then and its
            // result is dereferenced.
            MemoryManager::ThreadInitialize(tempSize);
            f(*MemoryManager::GetThreadTempAllocator());
            MemoryManager::ThreadCleanup();
        });
    t.join();
}

TEST(TempAllocator, ExhaustionFallsBackToTheHeap)
{
    OnFreshThread(1024,
                  [](StackAllocator& stack)
                  {
                      EXPECT_STREQ(stack.GetName(), "ALLOC_TEMP_THREAD");
                      void* a = MALLOC_TEMP(300);
                      void* b = MALLOC_TEMP(300);
                      void* c = MALLOC_TEMP(300);
                      // Three blocks take at least 900 of the 1024 bytes, so at most 124 remain
                      // and a fourth 300 cannot fit, whatever each block's overhead.
                      void* d = MALLOC_TEMP(300); // no room left: heap
                      EXPECT_TRUE(stack.Contains(a));
                      EXPECT_TRUE(stack.Contains(b));
                      EXPECT_TRUE(stack.Contains(c));
                      EXPECT_FALSE(stack.Contains(d));
                      std::memset(d, 0xAB, 300);
                      // Goes through the same macro as the stack blocks, so the free itself has to
                      // tell a heap block from a stack block.
                      FREE_TEMP(d);
                      FREE_TEMP(c);
                      FREE_TEMP(b);
                      FREE_TEMP(a);
                      EXPECT_EQ(stack.GetUsedBytes(), 0u);
                      EXPECT_EQ(stack.GetLiveAllocationCount(), 0u);
                  });
}

TEST(TempAllocator, OutOfOrderFreesAreReclaimedWhenTheTopIsFreed)
{
    OnFreshThread(4096,
                  [](StackAllocator& stack)
                  {
                      void* a = MALLOC_TEMP(100);
                      // Usage is measured rather than computed, which keeps the test independent
                      // of the allocator's per-block overhead.
                      size_t afterA = stack.GetUsedBytes();
                      void* b = MALLOC_TEMP(100);
                      void* c = MALLOC_TEMP(100);
                      size_t afterC = stack.GetUsedBytes();
                      FREE_TEMP(b); // not the top: only marked
                      EXPECT_EQ(stack.GetUsedBytes(), afterC);
                      FREE_TEMP(c); // pops c and the already freed b
                      // Popping c alone would leave b's bytes counted, so equality with afterA
                      // proves that both were reclaimed.
                      EXPECT_EQ(stack.GetUsedBytes(), afterA);
                      FREE_TEMP(a);
                      EXPECT_EQ(stack.GetUsedBytes(), 0u);
                  });
}

TEST(TempAllocator, ReallocGrowsTheNewestBlockInPlace)
{
    OnFreshThread(4096,
                  [](StackAllocator& stack)
                  {
                      char* p = static_cast<char*>(MALLOC_TEMP(16));
                      std::memcpy(p, "temporary", 10);
                      // p is the newest block and 1000 bytes fit in the 4096-byte stack, so the
                      // block can grow without moving.
                      char* q = static_cast<char*>(MemRealloc(p, 1000, 16, kMemTempAlloc, __FILE__, __LINE__));
                      EXPECT_EQ(p, q);
                      char* r = static_cast<char*>(
                          MemRealloc(q, 8000, 16, kMemTempAlloc, __FILE__, __LINE__)); // too big: heap
                      EXPECT_FALSE(stack.Contains(r));
                      EXPECT_STREQ(r, "temporary");
                      // Moving to the heap must also give back the stack block that q occupied,
                      // otherwise usage would stay above zero.
                      EXPECT_EQ(stack.GetUsedBytes(), 0u);
                      FREE_TEMP(r);
                  });
}

TEST(TempAllocator, ThreadWithoutAllocatorUsesTheHeap)
{
    std::thread t(
        []
        {
            // This thread skips ThreadInitialize on purpose, so both the allocation and the free
            // have to work without a stack allocator.
            EXPECT_EQ(MemoryManager::GetThreadTempAllocator(), nullptr);
            void* p = MALLOC_TEMP(64);
            EXPECT_NE(p, nullptr);
            FREE_TEMP(p);
        });
    t.join();
}

TEST(ScopedTempAllocation, SmallBuffersStayInTheObject)
{
    struct Case
    {
        size_t size;
        size_t align;
        bool allocated;
    };
    // The pairs sit on either side of the in-object limit. The last size kept in the object plus
    // its alignment is 2000 in both: 1984 + 16 and 1992 + 8; one byte more has to be allocated.
    const Case cases[] = {
        {1, 16, false}, {1984, 16, false}, {1985, 16, true}, {1992, 8, false}, {1993, 8, true}, {4000, 16, true},
    };
    for (const Case& c : cases)
    {
        ScopedTempAllocation temp(c.size, c.align, __FILE__, __LINE__);
        ASSERT_NE(temp.GetData(), nullptr);
        EXPECT_EQ(temp.IsAllocated(), c.allocated) << c.size << "@" << c.align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(temp.GetData()) % c.align, 0u);
        std::memset(temp.GetData(), 1, c.size);
    }
    ScopedTempAllocation none(0, 16, __FILE__, __LINE__);
    EXPECT_EQ(none.GetData(), nullptr);

    // 1000 doubles are 8000 bytes, beyond the limits above, so the macro is exercised with an
    // allocated buffer up to its last element.
    ALLOC_TEMP(values, double, 1000);
    values[999] = 1.0;
    EXPECT_EQ(values[999], 1.0);
}

TEST(ThreadsafeLinearAllocator, BlocksAreFreedOnAnyThreadAndRecycled)
{
    ThreadsafeLinearAllocator alloc("test", 64 * 1024, kMemTempJobAlloc);
    void* blocks[200];
    for (void*& p : blocks)
    {
        p = alloc.Allocate(1000, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    const size_t blockCount = alloc.GetBlockCount();
    // A 64 KB block holds at most 65 allocations of 1000 bytes, so 200 of them are certain to need
    // more than one.
    EXPECT_GE(blockCount, 2u);
    std::thread t(
        [&]
        {
            for (void* p : blocks)
                alloc.Free(p);
        });
    // The join makes the other thread's frees visible before the live count is read.
    t.join();
    EXPECT_EQ(alloc.GetLiveAllocationCount(), 0u);
    for (void*& p : blocks)
        p = alloc.Allocate(1000, 16);
    EXPECT_EQ(alloc.GetBlockCount(), blockCount); // recycled, no new memory
    for (void* p : blocks)
        alloc.Free(p);

    // 1 << 20 is 1 MB, sixteen times the block size given to the constructor.
    void* big = alloc.Allocate(1 << 20, 64); // too large for a block: heap
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 64, 0u);
    std::memset(big, 0, 1 << 20);
    alloc.Free(big);
    EXPECT_EQ(alloc.GetLiveAllocationCount(), 0u);
}

TEST(ThreadsafeLinearAllocator, AllocationsOlderThanTheFrameLimitAreReported)
{
    ThreadsafeLinearAllocator alloc("test", 64 * 1024, kMemTempJobAlloc);
    void* p = alloc.Allocate(100, 16);
    // An allocation may live through kMaxFrameAge maintenance calls; the one after this loop is
    // the first to count it as overdue.
    for (uint32_t i = 0; i < ThreadsafeLinearAllocator::kMaxFrameAge; ++i)
        alloc.FrameMaintenance(false);
    EXPECT_EQ(alloc.GetOverdueAllocationCount(), 0u);
    alloc.FrameMaintenance(false);
    EXPECT_EQ(alloc.GetOverdueAllocationCount(), 1u);
    alloc.Free(p);
    // The overdue count is expected to drop at the maintenance after the free, so one more call is
    // needed before checking it.
    alloc.FrameMaintenance(true);
    EXPECT_EQ(alloc.GetOverdueAllocationCount(), 0u);
}

TEST(MemoryManager, TempJobAllocIsServedByTheFrameAgedAllocator)
{
    ThreadsafeLinearAllocator& jobs = MemoryManager::GetTempJobAllocator();
    const size_t before = jobs.GetLiveAllocationCount();
    void* p = MemAlloc(128, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    EXPECT_EQ(jobs.GetLiveAllocationCount(), before + 1);
    std::thread t([p] { MemFree(p, kMemTempJobAlloc); });
    t.join();
    EXPECT_EQ(jobs.GetLiveAllocationCount(), before);
}

// Raised on the thread that logs but reset on the test's thread, hence atomic.
static std::atomic<int> s_TempLeftoverReports{0};

static void CountTempLeftoverReports(const LogEntry& entry, LogType, bool)
{
    // Matches on the wording of the report, so changing that message means changing this string
    // too.
    if (std::strstr(entry.message, "still holds") != nullptr)
        ++s_TempLeftoverReports;
}

// A thread that loops on its own ends each step with an empty temporary stack; a
// block left behind is reported once per thread, not once per step.
TEST(TempAllocator, StepBoundaryReportsLeftoverBlocksOncePerThread)
{
    s_TempLeftoverReports = 0;
    {
        ScopedLogCallback counting(&CountTempLeftoverReports);
        OnFreshThread(1024,
                      [](StackAllocator&)
                      {
                          void* a = MALLOC_TEMP(16);
                          FREE_TEMP(a);
                          EXPECT_EQ(MemoryManager::ThreadTempFrameMaintenance(), 0u);
                          EXPECT_EQ(s_TempLeftoverReports.load(), 0);

                          void* left = MALLOC_TEMP(16);
                          // Both calls return the one live block, yet the report count below stays
                          // at 1: the return value is repeated, the message is not.
                          EXPECT_EQ(MemoryManager::ThreadTempFrameMaintenance(), 1u);
                          EXPECT_EQ(MemoryManager::ThreadTempFrameMaintenance(), 1u);
                          EXPECT_EQ(s_TempLeftoverReports.load(), 1);
                          // Freed before the thread ends, since ThreadCleanup reports blocks that
                          // are still live as leaks.
                          FREE_TEMP(left);
                          EXPECT_EQ(MemoryManager::ThreadTempFrameMaintenance(), 0u);
                      });
    }
    // A thread without a temporary allocator has nothing to hold, so the boundary call must return
    // 0.
    std::thread bare([] { EXPECT_EQ(MemoryManager::ThreadTempFrameMaintenance(), 0u); });
    bare.join();
}
