/*
 * Exercises the pool, batch, fixed-size, queue and page allocators through their public calls, all
 * under one memory label. Where a test checks that memory is returned, it reads the label's
 * allocation count first and compares against that start value, so allocations already made under
 * the label do not matter. The other checks cover alignment, reuse of freed memory, distinct
 * addresses and the handling of calls that must be refused or ignored.
 */
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/QueueAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr MemLabelId kAllocatorTestLabel = kMemPoolAlloc;
}

TEST(MemoryPool, SizesAreNormalisedAndBlocksFreedWithThePool)
{
    struct Case
    {
        size_t elementSize, blockSize, alignment;
        size_t expectedElement, expectedBlock;
    };
    // Elements are rounded up to a multiple of the alignment and blocks to a multiple of 4096: 100
    // bytes at alignment 16 become 7 * 16 = 112, and a block of 5000 becomes 8192. Values that
    // already fit, as in the last row, stay unchanged.
    const Case cases[] = {
        {1, 100, 8, 8, 4096},
        {24, 4096, 16, 32, 4096},
        {100, 5000, 16, 112, 8192},
        {64, 65536, 64, 64, 65536},
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(kAllocatorTestLabel, "test", c.elementSize, c.blockSize, c.alignment);
        EXPECT_EQ(pool.GetElementSize(), c.expectedElement) << c.elementSize;
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock) << c.elementSize;
        EXPECT_GT(pool.GetElementsPerBlock(), 0u);
    }

    const int64_t before = MemoryManager::GetAllocationCount(kAllocatorTestLabel);
    {
        MemoryPool pool(kAllocatorTestLabel, "test", 100, 4096, 16);
        std::set<void*> seen;
        // One element more than two blocks can hold, which forces a third block.
        for (size_t i = 0; i < pool.GetElementsPerBlock() * 2 + 1; ++i)
        {
            void* p = pool.Allocate();
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            // The insertion fails if the pool hands out an address that is still in use.
            EXPECT_TRUE(seen.insert(p).second);
            std::memset(p, 0xCD, 100);
        }
        EXPECT_EQ(pool.GetBlockCount(), 3u);
        EXPECT_EQ(MemoryManager::GetAllocationCount(kAllocatorTestLabel), before + 3);
        void* p = *seen.begin();
        pool.Deallocate(p);
        EXPECT_EQ(pool.Allocate(), p); // the freed element comes back first
        pool.Deallocate(nullptr);
        EXPECT_EQ(pool.Allocate(200), nullptr); // larger than an element
    }
    // Only one element was given back and then taken again, so the pool's destructor has to
    // release blocks whose elements are still in use.
    EXPECT_EQ(MemoryManager::GetAllocationCount(kAllocatorTestLabel), before);
}

TEST(BatchAllocator, SubAllocationsShareOneAlignedBlock)
{
    struct Header
    {
        int count;
    };
    Header* header = nullptr;
    double* values = nullptr;
    char* names = nullptr;
    float* aligned = nullptr;
    BatchAllocator batch;
    // These calls only record requests, taking each pointer by reference; Commit makes the single
    // allocation and fills the pointers in.
    batch.Allocate(header);
    batch.Allocate(names, 3);
    batch.Allocate(values, 5);
    batch.Allocate(aligned, 4, 64);
    const int64_t before = MemoryManager::GetAllocationCount(kAllocatorTestLabel);
    void* block = batch.Commit(kAllocatorTestLabel);
    EXPECT_EQ(MemoryManager::GetAllocationCount(kAllocatorTestLabel), before + 1);
    EXPECT_EQ(static_cast<void*>(header), block);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % alignof(double), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    // Requests are laid out in call order. The three chars ahead of the doubles make alignment
    // padding necessary.
    EXPECT_GE(reinterpret_cast<char*>(values), names + 3);
    EXPECT_GE(reinterpret_cast<char*>(aligned), reinterpret_cast<char*>(values + 5));
    for (int i = 0; i < 5; ++i)
        values[i] = i;
    for (int i = 0; i < 4; ++i)
        aligned[i] = 1.0f;
    // The first request sits at the start of the block, so freeing it frees the other arrays as
    // well.
    MemFree(header, kAllocatorTestLabel);
    EXPECT_EQ(MemoryManager::GetAllocationCount(kAllocatorTestLabel), before);
}

TEST(FixedSizeAllocator, RecordsAreReusedAcrossBlocks)
{
    FixedSizeAllocator alloc(24, kAllocatorTestLabel);
    const int kFull = FixedSizeAllocator::kRecordsPerBlock * 3;
    std::vector<void*> records;
    for (int i = 0; i < kFull; ++i)
    {
        void* p = alloc.Allocate();
        // Fills the whole record, so its full 24 bytes must be writable.
        std::memset(p, i & 0xFF, 24);
        records.push_back(p);
    }
    EXPECT_EQ(alloc.GetBlockCount(), 3u);
    EXPECT_EQ(std::set<void*>(records.begin(), records.end()).size(), size_t(kFull));
    // Every block is full; freed records are found in the first block that has one, before a new block.
    alloc.Free(records[300]);
    alloc.Free(records[10]);
    EXPECT_EQ(alloc.GetLiveCount(), size_t(kFull - 2));
    EXPECT_EQ(alloc.Allocate(), records[10]);
    EXPECT_EQ(alloc.Allocate(), records[300]);
    EXPECT_EQ(alloc.GetBlockCount(), 3u);
    // Both freed records are in use again, so this one needs a fourth block.
    void* fresh = alloc.Allocate();
    EXPECT_EQ(alloc.GetBlockCount(), 4u);
    alloc.Free(fresh);
    int local = 0;
    alloc.Free(&local); // not ours: reported, ignored
    // Neither the freed extra record nor the rejected stack address changes the count of the
    // original records.
    EXPECT_EQ(alloc.GetLiveCount(), size_t(kFull));
}

TEST(QueueAllocator, WrapsAroundAndReclaimsInOrder)
{
    QueueAllocator queue(1000, kAllocatorTestLabel);
    EXPECT_EQ(queue.GetCapacity(), 1000u);
    void* a = queue.Allocate(392); // 400 bytes with the header
    void* b = queue.Allocate(392);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The first two requests occupy bytes 0 to 800 of 1000.
    EXPECT_EQ(queue.Allocate(392), nullptr); // only 200 bytes left at the end, none at the start
    queue.Free(b);
    EXPECT_EQ(queue.Allocate(392), nullptr); // b is not the oldest: nothing reclaimed yet
    queue.Free(a);
    void* c = queue.Allocate(392); // both reclaimed; the ring is empty again
    EXPECT_EQ(c, a);
    void* d = queue.Allocate(392);
    void* e = queue.Allocate(100); // fits in the tail
    ASSERT_NE(e, nullptr);
    // By now c holds bytes 0 to 400, d ends at 800 and e takes at least 108 more, leaving 92 at
    // most. The next request needs 308 with its header, so it fits only in the space freed here,
    // and c can be reclaimed because it is the oldest.
    queue.Free(c);
    void* f = queue.Allocate(300); // end has too little room: wraps to the start, where c was
    EXPECT_EQ(f, a);
    // Freed oldest first, so nothing is left waiting behind an older allocation.
    queue.Free(d);
    queue.Free(e);
    queue.Free(f);
    EXPECT_TRUE(queue.IsEmpty());
    queue.Free(f); // double free is reported and ignored
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(PageAllocator, BuffersTakePagesAndReleaseTogether)
{
    const int64_t before = MemoryManager::GetAllocationCount(kAllocatorTestLabel);
    PageAllocator pages("test", kAllocatorTestLabel);
    PerThreadPageAllocator perThread(pages);
    void* first = perThread.Allocate(100);
    void* second = perThread.Allocate(100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 64, 0u);
    EXPECT_EQ(pages.GetPageCount(), 1u);
    // Both requests come from one page, with the second placed after the first.
    EXPECT_GT(second, first);
    void* big = perThread.Allocate(100000); // does not fit: a page of its own size
    std::memset(big, 0, 100000);
    EXPECT_EQ(pages.GetPageCount(), 2u);
    // The page for an oversized request is 16 bytes larger than the request itself.
    EXPECT_EQ(perThread.GetBuffer().size, 100000u + 16);

    PageAllocatorBuffer buffer;
    buffer.Init(pages);
    EXPECT_EQ(buffer.size, 32768u);
    buffer.Reset(1000);
    EXPECT_EQ(buffer.used, 0u);
    // Init and Reset together took two more pages on top of the earlier two.
    EXPECT_EQ(pages.GetPageCount(), 4u);
    // Frees the pages under both buffers, so no pointer taken from them may be used after this.
    pages.ReleaseAll();
    EXPECT_EQ(MemoryManager::GetAllocationCount(kAllocatorTestLabel), before);
}

// Job workers take pages of one allocator at once: every page is kept, each is its own, and
// one release frees them all.
TEST(PageAllocator, PagesTakenOnSeveralThreadsAtOnceAreAllKeptAndFreed)
{
    constexpr int kThreads = 4;
    constexpr int kPagesEach = 300;
    const int64_t before = MemoryManager::GetAllocationCount(kAllocatorTestLabel);
    PageAllocator pages("test", kAllocatorTestLabel);
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // test needs no lock.
    std::vector<std::vector<unsigned char*>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&pages, &taken, t]
            {
                for (int i = 0; i < kPagesEach; ++i)
                {
                    auto* page = static_cast<unsigned char*>(pages.AllocatePage(64));
                    // Each thread writes its own non-zero mark. Had two threads been given the
                    // same memory, the checks after the join could find the wrong mark.
                    std::memset(page, t + 1, 64);
                    taken[size_t(t)].push_back(page);
                }
            });
    // The page count and the marks are read only after every thread has finished.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(pages.GetPageCount(), size_t(kThreads * kPagesEach));
    std::set<unsigned char*> distinct;
    for (int t = 0; t < kThreads; ++t)
        for (unsigned char* page : taken[size_t(t)])
        {
            distinct.insert(page);
            EXPECT_EQ(page[0], t + 1);
            EXPECT_EQ(page[63], t + 1);
        }
    EXPECT_EQ(distinct.size(), size_t(kThreads * kPagesEach));
    pages.ReleaseAll();
    EXPECT_EQ(pages.GetPageCount(), 0u);
    EXPECT_EQ(MemoryManager::GetAllocationCount(kAllocatorTestLabel), before);
    // Releasing an allocator that holds no pages must be harmless.
    pages.ReleaseAll();
}
