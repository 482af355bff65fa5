/*
 * Drives Malloc and Free with raw allocator numbers from tables of cases, checking which requests
 * get memory and what is logged for those that do not. Temp requests draw on the scope opened at
 * the top of a test, while the worker test has none on its thread. Log lines reach a shared static
 * list through a callback.
 */
#include "Runtime/Scripting/UnsafeUtilityBindings.h"

#include "Runtime/Core/ManagedTempMemScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    std::vector<std::string>& UnsafeMallocLogMessages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }

    void RecordUnsafeMallocLog(const LogEntry& entry, LogType, bool)
    {
        // A std::string must not be built from a null pointer, so a missing message is kept as "".
        UnsafeMallocLogMessages().emplace_back(entry.message != nullptr ? entry.message : "");
    }
} // namespace

TEST(UnsafeUtilityBindings, MallocServesTheEngineAllocatorsWithSaneArguments)
{
    ManagedTempMemScope scope(true);
    struct Case
    {
        int64_t size;
        int32_t alignment;
        int32_t allocator;
        bool served;
    };
    // The rows with allocators 0, 1, 5 and 99 have good arguments and fail by allocator alone; the
    // last five name allocators that do allocate and fail by size or alignment alone.
    const Case cases[] = {
        {64, 16, 2, true},  {1, 1, 2, true},    {40000, 64, 2, true}, // larger than the scope's block
        {64, 16, 3, true},  {64, 16, 4, true},  {4096, 256, 4, true}, {64, 16, 0, false},
        {64, 16, 1, false}, {64, 16, 5, false}, {64, 16, 99, false},  {-1, 16, 2, false},
        {-1, 16, 4, false}, {64, 0, 2, false},  {64, 24, 3, false},   {64, -8, 2, false},
    };
    for (const Case& c : cases)
    {
        void* p = UnsafeUtility_Malloc(c.size, c.alignment, c.allocator);
        EXPECT_EQ(p != nullptr, c.served) << c.size << " " << c.alignment << " " << c.allocator;
        if (p != nullptr)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(c.alignment), 0u);
            // Writes the last byte to show that the whole block is usable. Every served row has a
            // size of at least 1, so the index is never negative.
            static_cast<char*>(p)[c.size - 1] = 1;
            // Temp blocks go with the scope; the others must be given back with their allocator.
            UnsafeUtility_Free(p, c.allocator);
        }
    }
    UnsafeUtility_Free(nullptr, 4);
}

TEST(UnsafeUtilityBindings, TemporaryMallocOnAWorkerWithoutAScopeIsNull)
{
    // Starts non-null, so a null at the end proves that the worker ran and stored its answer.
    void* result = reinterpret_cast<void*>(1);
    Thread worker;
    worker.Run(
        [](void* userData) -> void*
        {
            *static_cast<void**>(userData) = UnsafeUtility_Malloc(16, 8, 2);
            return nullptr;
        },
        &result);
    // The worker writes into this function's local variable, so it has to finish before the value
    // is read.
    worker.WaitForExit();
    EXPECT_EQ(result, nullptr);
}

TEST(UnsafeUtilityBindings, MallocJudgesSizeAndAlignmentOnlyForAllocatorsThatAllocate)
{
    ManagedTempMemScope scope(true);
    struct Case
    {
        int64_t size;
        int32_t alignment;
        int32_t allocator;
        const char* message; // the one line logged, or null for none
    };
    // The first four rows have bad arguments too, yet none of them may log a complaint about size
    // or alignment.
    const Case cases[] = {
        {64, 0, 0, nullptr},
        {-1, 24, 1, nullptr},
        {64, 0, 99, nullptr},
        {-1, 0, 5, "DSPGraph module is not loaded"},
        {64, 0, 2, "UnsafeUtility.Malloc: invalid size 64 or alignment 0"},
        {-1, 16, 3, "UnsafeUtility.Malloc: invalid size -1 or alignment 16"},
        {64, 24, 4, "UnsafeUtility.Malloc: invalid size 64 or alignment 24"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.allocator);
        // The list is static, so lines from earlier rows would otherwise count here.
        UnsafeMallocLogMessages().clear();
        {
            // The inner block limits the capture to what Malloc itself logs.
            ScopedLogCallback capture(&RecordUnsafeMallocLog);
            EXPECT_EQ(UnsafeUtility_Malloc(c.size, c.alignment, c.allocator), nullptr);
        }
        if (c.message == nullptr)
            EXPECT_TRUE(UnsafeMallocLogMessages().empty());
        else
            EXPECT_EQ(UnsafeMallocLogMessages(), std::vector<std::string>{c.message});
    }
}
