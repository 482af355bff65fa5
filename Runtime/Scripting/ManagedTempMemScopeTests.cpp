#include "Runtime/Scripting/ManagedTempMemScope.h"

#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ManagedTempMemScope, WorkerThreadWithoutScopeGetsNull)
{
    void* result = reinterpret_cast<void*>(1);
    Thread worker;
    worker.Run(
        [](void* userData) -> void* {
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
        // A different block: b is not right behind a.
        EXPECT_NE(static_cast<char*>(b), static_cast<char*>(a) + 64);
        // Larger than the block: goes to the heap, freed with the scope.
        void* big = ManagedTempMemScope::Allocate(40000, 16);
        ASSERT_NE(big, nullptr);
        static_cast<char*>(big)[39999] = 1;
    }
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &outer);
    void* c = ManagedTempMemScope::Allocate(8, 8);
    EXPECT_EQ(c, static_cast<char*>(a) + 64);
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
