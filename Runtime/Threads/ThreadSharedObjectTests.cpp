/*
 * Checks that concurrent releases destroy a shared object exactly once, and only after the last
 * one. The tested class has the counted base in second place, so the release must free the start
 * of the whole object.
 */
#include "Runtime/Threads/ThreadSharedObject.h"

#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // Counts destructor runs; the test sets it to 0 before it creates the object.
    std::atomic<int> s_Destroyed{0};

    struct OtherBase
    {
        virtual ~OtherBase() = default;
        int padding = 0;
    };

    // ThreadSharedObject as the second base: the block to free is not `this`.
    class SharedThing : public OtherBase, public ThreadSharedObject
    {
      public:
        explicit SharedThing(MemLabelId label) : ThreadSharedObject(label) {}

      protected:
        ~SharedThing() override { s_Destroyed++; }
    };
} // namespace

TEST(ThreadSharedObjectTests, LastReleaseAcrossThreadsDestroysExactlyOnce)
{
    s_Destroyed = 0;
    SharedThing* thing = KOLVI_NEW(SharedThing, kMemThread)(kMemThread);
    EXPECT_EQ(1, thing->GetRefCount());
    constexpr int kThreads = 4;
    constexpr int kReferences = 10000;
    for (int i = 0; i < kThreads * kReferences; ++i)
        thing->Retain();
    threadtest::RunOnThreads(kThreads,
                             [&](int)
                             {
                                 for (int i = 0; i < kReferences; ++i)
                                     thing->Release();
                             });
    // The count went from 1 to 40001 and back, 4 times 10000 releases, so the creator's reference
    // still holds.
    EXPECT_EQ(0, s_Destroyed.load());
    EXPECT_EQ(1, thing->GetRefCount());
    EXPECT_EQ(kMemThread, thing->GetMemoryLabel());
    thing->Release();
    EXPECT_EQ(1, s_Destroyed.load());
}
