/*
 * Checks the three memory helpers of the physics solver against exact counts, offsets and
 * addresses. The block allocator hands out fixed size classes cut from 16384-byte chunks and
 * passes larger requests on; the stack allocator must get its memory back in reverse order; the
 * growable stack moves beyond its inline storage when that fills. Each test builds its own
 * allocator, so counts start from zero, and the two death tests check that misuse of the stack
 * allocator ends the process with a given message.
 */
#include "Modules/Physics2DSolver/b2BlockAllocator.h"
#include "Modules/Physics2DSolver/b2GrowableStack.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    TEST(Physics2DBlockAllocator, RequestsAreServedFromTheSmallestClassThatFits)
    {
        // The pairs sit on the edges of classes: 16 still fits the 16-byte class while 17 moves up
        // to 32, and 640 is the largest request that a class serves.
        struct
        {
            int32_t request;
            int32_t block;
        } cases[] = {{1, 16}, {16, 16}, {17, 32}, {97, 128}, {321, 384}, {640, 640}};
        for (const auto& c : cases)
            EXPECT_EQ(c.block, b2BlockAllocator::GetBlockSizeFor(c.request)) << c.request;
    }

    TEST(Physics2DBlockAllocator, ChunksHoldWholeBlocksAndFreedBlocksAreReused)
    {
        b2BlockAllocator allocator(kMemPhysics2D);
        EXPECT_EQ(nullptr, allocator.Allocate(0));
        // 16384 / 640 = 25 blocks per chunk: the 26th takes a second chunk.
        std::vector<void*> blocks;
        for (int i = 0; i < 25; ++i)
            blocks.push_back(allocator.Allocate(640));
        EXPECT_EQ(1, allocator.GetChunkCount());
        void* extra = allocator.Allocate(640);
        EXPECT_EQ(2, allocator.GetChunkCount());
        // Free needs the size again, since it tells which class the block goes back to. A request
        // of 600 falls in the 640 class too and gets the block just freed, ahead of the unused
        // blocks left in the second chunk.
        allocator.Free(blocks[3], 640);
        EXPECT_EQ(blocks[3], allocator.Allocate(600));
        allocator.Free(extra, 640);

        // Above 640 bytes: straight to the engine, no chunk.
        void* big = allocator.Allocate(641);
        ASSERT_NE(nullptr, big);
        EXPECT_EQ(2, allocator.GetChunkCount());
        allocator.Free(big, 641);
    }

    TEST(Physics2DBlockAllocator, TheHundredAndTwentyNinthChunkGrowsTheChunkArray)
    {
        b2BlockAllocator allocator(kMemPhysics2D);
        // One 16-byte block per chunk would take 1024 blocks; 16384-byte blocks are not
        // chunked, so fill chunks of 640-byte blocks.
        std::vector<void*> firsts;
        for (int chunk = 0; chunk < 129; ++chunk)
        {
            for (int i = 0; i < 25; ++i)
            {
                void* p = allocator.Allocate(640);
                if (i == 0)
                    firsts.push_back(p);
                // The chunk number is stamped into each block, so the check after the loop shows
                // that the early chunks kept their address and contents when the chunk array grew
                // to 256 entries. Above 127 the cast may wrap, but both sides of the comparison
                // use the same cast.
                static_cast<char*>(p)[0] = static_cast<char>(chunk);
            }
        }
        EXPECT_EQ(129, allocator.GetChunkCount());
        EXPECT_EQ(256, allocator.GetChunkCapacity());
        for (int chunk = 0; chunk < 129; ++chunk)
            EXPECT_EQ(static_cast<char>(chunk), static_cast<char*>(firsts[chunk])[0]);
    }

    TEST(Physics2DStackAllocator, LargeRequestsUseTheHeapAndFreesRestoreTheIndex)
    {
        auto allocator = std::make_unique<b2StackAllocator>(kMemPhysics2D);
        void* a = allocator->Allocate(1000);
        // A request for the whole stack size can't fit behind the 1008 bytes in use, so it comes
        // from the heap and b still follows a directly.
        void* big = allocator->Allocate(b2_stackSize);
        void* b = allocator->Allocate(100);
        // Requests take whole 16-byte units: 1000 takes 1008, 100 takes 112.
        EXPECT_EQ(static_cast<char*>(a) + 1008, static_cast<char*>(b));
        EXPECT_EQ(1120, allocator->GetIndex());
        // The maximum counts heap memory as well: 1008 + 112 on the stack plus the big request.
        EXPECT_EQ(1120 + b2_stackSize, allocator->GetMaxAllocation());
        allocator->Free(b);
        // A heap entry keeps its place in the order of frees, but freeing it leaves the index
        // alone: the drop from 1120 to 1008 comes from b.
        allocator->Free(big);
        EXPECT_EQ(1008, allocator->GetIndex());
        allocator->Free(a);
        EXPECT_EQ(0, allocator->GetIndex());
        EXPECT_EQ(0, allocator->GetEntryCount());
    }

    TEST(Physics2DStackAllocator, EveryAllocationIsAlignedForPointers)
    {
        // Twelve-byte records (positions, velocities) followed by pointer arrays, as an island takes them.
        auto allocator = std::make_unique<b2StackAllocator>(kMemPhysics2D);
        // 36 bytes take 48. Without the rounding the pointer array would begin at offset 36, which
        // is no multiple of 8, and its entries would be misaligned on a 64-bit platform.
        void* records = allocator->Allocate(3 * 12);
        void* pointers = allocator->Allocate(5 * sizeof(void*));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(records) % 16);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pointers) % 16);
        allocator->Free(pointers);
        allocator->Free(records);
    }

    TEST(Physics2DStackAllocatorDeathTest, AThirtyThirdLiveAllocationIsCaught)
    {
        // The threadsafe style starts a fresh process that runs this test again from the top, so
        // the 32 allocations are repeated there before the fatal one.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        auto allocator = std::make_unique<b2StackAllocator>(kMemPhysics2D);
        for (int i = 0; i < b2_maxStackEntries; ++i)
            allocator->Allocate(8);
        EXPECT_DEATH(allocator->Allocate(8), "more than 32 live allocations");
    }

    TEST(Physics2DStackAllocatorDeathTest, AnOutOfOrderFreeIsCaught)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        auto allocator = std::make_unique<b2StackAllocator>(kMemPhysics2D);
        void* first = allocator->Allocate(8);
        allocator->Allocate(8);
        EXPECT_DEATH(allocator->Free(first), "out of allocation order");
        // A death statement runs in a child process, so the failed Free above left this process
        // unchanged. Here the allocator has no entries at all, and the message shows that this is
        // noticed before the foreign pointer matters.
        EXPECT_DEATH(
            {
                b2StackAllocator empty(kMemPhysics2D);
                empty.Free(first);
            },
            "without a live allocation");
    }

    TEST(Physics2DGrowableStack, GrowsBeyondItsInlineEntriesInOrder)
    {
        b2GrowableStack<int32_t, 4> stack(kMemPhysics2D);
        // Four values fit inline, so the fifth push has to move to larger storage; popping 9 down
        // to 0 shows that none was lost or reordered.
        for (int i = 0; i < 10; ++i)
            stack.Push(i);
        EXPECT_EQ(10, stack.GetCount());
        for (int i = 9; i >= 0; --i)
            EXPECT_EQ(i, stack.Pop());
    }
} // namespace
