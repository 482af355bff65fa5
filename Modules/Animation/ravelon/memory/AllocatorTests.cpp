/*
 * Checks the bump allocators by the addresses they return and the heap allocator by what it
 * refuses. The in-place tests use aligned local buffers, so each expected offset can be worked out
 * by hand. The chain tests watch block counts and data sizes to see when a new block opens, and
 * one of them moves blocks through many start addresses on a worker thread to find writes past a
 * block's end. The last tests cover requests that no heap can serve and array counts whose byte
 * size would overflow.
 */
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ravelon_allocator_tests
{
    using ravelon::memory::ChainedAllocator;
    using ravelon::memory::HeapAllocator;
    using ravelon::memory::InPlaceAllocator;

    uintptr_t Address(const void* p)
    {
        return reinterpret_cast<uintptr_t>(p);
    }

    TEST(RavelonAllocator, InPlaceRequestThatDoesNotFitFailsAndKeepsTheCursor)
    {
        // The buffer itself is aligned to 16, so offsets inside it round in the same way as
        // addresses do.
        alignas(16) uint8_t buffer[64];
        InPlaceAllocator allocator(buffer, sizeof(buffer));
        void* a = allocator.Allocate(20, 4);
        ASSERT_EQ(a, buffer);
        EXPECT_EQ(allocator.Allocate(48, 16), nullptr) << "32 + 48 is beyond the 64 bytes";
        EXPECT_EQ(allocator.GetUsed(), 20u) << "a refused request leaves the cursor";
        // The cursor is still at 20, so this request starts at 32 and takes the remaining 32 bytes
        // exactly.
        void* b = allocator.Allocate(32, 16);
        EXPECT_EQ(Address(b), Address(buffer) + 32);
        EXPECT_EQ(allocator.Allocate(1, 1), nullptr) << "the buffer is exactly full";
        EXPECT_EQ(allocator.GetUsed(), 64u);
    }

    TEST(RavelonAllocator, InPlaceAlignmentTable)
    {
        // Each row takes `first` bytes at alignment 1, then 8 bytes at `align`; the expected
        // offset is `first` rounded up, as 9 to 16 at alignment 16 or 17 to 64 at alignment 64.
        struct Case
        {
            size_t first;
            size_t align;
            uintptr_t expectedOffset;
        };
        const Case cases[] = {{1, 1, 1}, {1, 2, 2}, {1, 4, 4}, {3, 8, 8}, {9, 16, 16}, {16, 16, 16}, {17, 64, 64}};
        for (const Case& c : cases)
        {
            // Aligned to the largest alignment in the table; with less, the offset for the 64 row
            // would depend on where the stack puts the buffer.
            alignas(64) uint8_t buffer[256];
            InPlaceAllocator allocator(buffer, sizeof(buffer));
            ASSERT_NE(allocator.Allocate(c.first, 1), nullptr);
            void* p = allocator.Allocate(8, c.align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Address(p) - Address(buffer), c.expectedOffset) << "first " << c.first << " align " << c.align;
        }
    }

    TEST(RavelonAllocator, ChainedLargeRequestGetsABlockOfItsOwnSize)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        // 10000 exceeds the block size of 4096, so the first block is made to measure and is full
        // after this one request.
        void* big = allocator.Allocate(10000, 16);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(allocator.GetBlockCount(), 1u);
        EXPECT_EQ(allocator.GetCurrentBlockDataSize(), 10000u);
        // Nothing is left behind the 10000 bytes: the next request opens a 4096-byte block.
        void* small = allocator.Allocate(8, 4);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(allocator.GetBlockCount(), 2u);
        EXPECT_EQ(allocator.GetCurrentBlockDataSize(), 4096u);
        void* next = allocator.Allocate(8, 4);
        EXPECT_EQ(Address(next), Address(small) + 8) << "small requests bump inside the block";
        EXPECT_EQ(allocator.GetBlockCount(), 2u);
        allocator.Reset();
        EXPECT_TRUE(allocator.IsEmpty());
    }

    TEST(RavelonAllocator, ChainedBlockHonoursLargeAlignment)
    {
        for (size_t align : {16u, 32u, 64u, 128u})
        {
            // A new allocator for each alignment makes the request open its own block, so the
            // block's own alignment is what gets tested.
            ChainedAllocator allocator(4096, kMemAnimation);
            void* p = allocator.Allocate(100, align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Address(p) % align, 0u) << align;
            // The whole request lies in the block: writing it must not corrupt the heap.
            std::memset(p, 0xAB, 100);
        }
    }

    // A block for an alignment above 16 must hold a request that fills it wherever the heap
    // puts the block. The blocks come from a thread's stack allocator here, so each one
    // lands at a chosen address and the next allocation shows where the block ends.
    TEST(RavelonAllocator, AFullBlockOfLargeAlignmentEndsInsideItsAllocation)
    {
        struct Case
        {
            size_t align;
            size_t request;
        };
        // The rows cover requests that fill a standard block, one that leaves 96 of its 4096 bytes
        // unused, and one of 5000 that forces a block of its own size.
        const Case cases[] = {{16, 4096}, {32, 4096}, {64, 4096}, {128, 4096}, {64, 4000}, {128, 5000}};
        // Written by the worker alone and read after the join, so it needs no lock.
        std::vector<std::string> failures;
        std::thread worker(
            [&]
            {
                MemoryManager::ThreadInitialize(1 << 20);
                for (const Case& c : cases)
                    for (size_t pad = 0; pad < 128; pad += 8)
                    {
                        void* padding = pad != 0
                                            ? MemAlloc(pad, 8, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__)
                                            : nullptr;
                        {
                            // The inner scope fixes the order of release: `next` first, then the
                            // chain's block through the destructor, then the padding, the reverse
                            // of the order in which they were allocated.
                            ChainedAllocator allocator(4096, kMemTempAlloc);
                            void* data = allocator.Allocate(c.request, c.align);
                            void* next = MemAlloc(16, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
                            // The request must end at least 8 bytes before `next`, so those bytes
                            // count as belonging to the next allocation and not to the block.
                            if (data == nullptr || Address(data) % c.align != 0 ||
                                Address(data) + c.request > Address(next) - 8)
                                failures.push_back("align " + std::to_string(c.align) + " request " +
                                                   std::to_string(c.request) + " pad " + std::to_string(pad) +
                                                   ": data " + std::to_string(Address(data) % 128) + " mod 128 ends " +
                                                   std::to_string(Address(data) + c.request - (Address(next) - 8)) +
                                                   " bytes into the next allocation");
                            MemFree(next, kMemTempAlloc);
                        }
                        MemFree(padding, kMemTempAlloc);
                    }
                MemoryManager::ThreadCleanup();
            });
        worker.join();
        // The message is built only when the expectation fails, so front() is reached with at
        // least one entry in the list.
        EXPECT_TRUE(failures.empty()) << failures.size() << " overruns, first: " << failures.front();
    }

    TEST(RavelonAllocator, ReserveMakesTheNextAllocationsContiguous)
    {
        ChainedAllocator allocator(4096, kMemAnimation);
        allocator.Reserve(0);
        EXPECT_TRUE(allocator.IsEmpty()) << "reserving nothing makes no block";
        // Stands for two records measured together. 2400 is a multiple of 8, so the second record
        // follows with no padding and the two use up the 2472 bytes exactly.
        allocator.Reserve(2400 + 72);
        EXPECT_EQ(allocator.GetCurrentBlockDataSize(), 2472u);
        void* constant = allocator.Allocate(2400, 16);
        void* clip = allocator.Allocate(72, 8);
        ASSERT_NE(constant, nullptr);
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(allocator.IsInFirstBlock(constant));
        EXPECT_TRUE(allocator.IsInFirstBlock(clip));
        EXPECT_EQ(Address(clip), Address(constant) + 2400);
        EXPECT_EQ(allocator.GetBlockCount(), 1u);
    }

    TEST(RavelonAllocator, HeapAllocatorRefusesWhatTheHeapCannotServe)
    {
        HeapAllocator allocator(kMemAnimation);
        // 2^62 bytes is more than a heap can provide, so this exercises the null result instead of
        // a failure inside the heap.
        EXPECT_EQ(allocator.Allocate(size_t(1) << 62, 16), nullptr);
        void* p = allocator.Allocate(64, 64);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % 64, 0u);
        allocator.Deallocate(p);
        allocator.Deallocate(nullptr);
    }

    TEST(RavelonAllocator, NewArrayRefusesOverflowingCounts)
    {
        HeapAllocator allocator(kMemAnimation);
        // SIZE_MAX / 4 elements of 8 bytes would wrap the byte count; the limit is SIZE_MAX / 8,
        // so the count is refused before the allocator is asked.
        EXPECT_EQ(ravelon::NewArray<uint64_t>(allocator, SIZE_MAX / 4), nullptr);
        EXPECT_EQ(ravelon::NewArray<uint32_t>(allocator, 0), nullptr);
    }
} // namespace ravelon_allocator_tests
