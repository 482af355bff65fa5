#include "Runtime/Core/ManagedTempMemScope.h"

#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ManagedTempMemScope, WorkerThreadWithoutScopeGetsNull)
{
    void* result = reinterpret_cast<void*>(1);
    Thread worker;
    worker.Run(
        [](void* userData) -> void*
        {
            *static_cast<void**>(userData) = ManagedTempMemScope::Allocate(16, 8);
            return nullptr;
        },
        &result);
    worker.WaitForExit();
    EXPECT_EQ(result, nullptr);
}

TEST(ManagedTempMemScope, NestedScopesUseTheirOwnBlocksAndRestoreTheOuterOne)
{
    ManagedTempMemScope outer(true);
    void* a = ManagedTempMemScope::Allocate(64, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    {
        ManagedTempMemScope inner(false);
        EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &inner);
        void* b = ManagedTempMemScope::Allocate(64, 16);
        ASSERT_NE(b, nullptr);
        // A different block: b is not in the stretch right behind a.
        EXPECT_FALSE(static_cast<char*>(b) > static_cast<char*>(a) &&
                     static_cast<char*>(b) < static_cast<char*>(a) + 16384);
        // Larger than the block: goes to the heap, freed with the scope.
        void* big = ManagedTempMemScope::Allocate(40000, 16);
        ASSERT_NE(big, nullptr);
        static_cast<char*>(big)[39999] = 1;
    }
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &outer);
    // The outer block carries on right after a.
    char* c = static_cast<char*>(ManagedTempMemScope::Allocate(8, 8));
    EXPECT_GE(c, static_cast<char*>(a) + 64);
    EXPECT_LT(c, static_cast<char*>(a) + 128);
}

TEST(ManagedTempMemScope, MainThreadOutsideAnyScopeUsesTheFallback)
{
    ASSERT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
    void* fallback = ManagedTempMemScope::Allocate(32, 8);
    EXPECT_NE(fallback, nullptr);
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
    {
        // An outermost scope with the release flag frees the fallback.
        ManagedTempMemScope scope(true);
        EXPECT_NE(ManagedTempMemScope::Allocate(32, 8), nullptr);
    }
}

TEST(ManagedTempMemScope, ThreadsShareThePoolWithoutHandingOneBlockToTwoScopes)
{
    // Each worker fills its block with its own byte and checks it is still
    // there before closing; a node handed out twice would mix the bytes.
    struct Worker
    {
        unsigned char tag = 0;
        int corrupted = 0;
        Thread thread;
    };
    Worker workers[4];
    for (int w = 0; w < 4; ++w)
    {
        workers[w].tag = static_cast<unsigned char>(w + 1);
        workers[w].thread.Run(
            [](void* userData) -> void*
            {
                Worker& self = *static_cast<Worker*>(userData);
                for (int round = 0; round < 500; ++round)
                {
                    ManagedTempMemScope scope(false);
                    unsigned char* p = static_cast<unsigned char*>(ManagedTempMemScope::Allocate(512, 16));
                    if (p == nullptr)
                    {
                        ++self.corrupted;
                        continue;
                    }
                    for (int i = 0; i < 512; ++i)
                        p[i] = self.tag;
                    Thread::YieldThread();
                    for (int i = 0; i < 512; ++i)
                        if (p[i] != self.tag)
                        {
                            ++self.corrupted;
                            break;
                        }
                }
                return nullptr;
            },
            &workers[w]);
    }
    for (Worker& worker : workers)
    {
        worker.thread.WaitForExit();
        EXPECT_EQ(worker.corrupted, 0) << int(worker.tag);
    }
}
