/*
 * Checks lazy creation, names, alignment and the start-up and cleanup passes of the static holder,
 * then the delayed deletor with and without a queue service. Constructor, destructor and free
 * calls are counted in globals, and the tests read those counts before and after each step.
 */
#include "Runtime/Core/RuntimeStatic.h"

#include "Runtime/Core/Callbacks/DelayedDeletor.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <gtest/gtest.h>

namespace
{
    int g_Constructed = 0;
    int g_Destroyed = 0;

    // Accepts a label, so the holder constructs it with its own label, which the first test reads
    // back.
    struct Counter
    {
        explicit Counter(MemLabelId label) : label(label) { ++g_Constructed; }
        ~Counter() { ++g_Destroyed; }
        MemLabelId label;
        int value = 41;
    };

    // Has no constructor taking a label, so the holder falls back to default construction.
    struct alignas(64) Aligned
    {
        char bytes[64];
    };

    RuntimeStatic<Counter> s_Counter(kMemManager);
    RuntimeStatic<Aligned> s_Aligned(kMemDefault, 64);
} // namespace

TEST(RuntimeStatic, CreatesOnceOnFirstUseWithItsLabel)
{
    EXPECT_EQ(s_Counter.GetIfExists(), nullptr);
    // The counters run on across tests, so each test measures from its own starting values.
    const int before = g_Constructed;
    const int destroyedBefore = g_Destroyed;
    Counter* a = s_Counter.Get();
    Counter* b = s_Counter.Get();
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_Constructed, before + 1);
    EXPECT_EQ(a->label, kMemManager);
    EXPECT_EQ(s_Counter->value, 41);

    s_Counter.Destroy();
    EXPECT_EQ(g_Destroyed, destroyedBefore + 1);
    EXPECT_EQ(s_Counter.GetIfExists(), nullptr);
    s_Counter.Destroy();
    EXPECT_EQ(g_Destroyed, destroyedBefore + 1) << "destroying twice does nothing";
}

TEST(RuntimeStatic, HonoursAlignmentAndNames)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s_Aligned.Get()) % 64, 0u);
    s_Aligned.SetNames("Managers", "AVeryLongObjectNameThatIsCutAtThirtyOneCharacters");
    EXPECT_STREQ(s_Aligned.GetAreaName(), "Managers");
    // Exactly 31 characters remain: 30 up to the end of "CutAt", then the T of "Thirty".
    EXPECT_STREQ(s_Aligned.GetObjectName(), "AVeryLongObjectNameThatIsCutAtT");
    s_Aligned.Destroy();
}

TEST(RuntimeStatic, RegisteredStaticsFollowTheStartupAndShutdownPasses)
{
    // A private list keeps these passes from running the hooks of the process-wide one.
    RuntimeInitializeAndCleanupList list;
    RuntimeStatic<Counter> s_Eager(kMemDefault);
    const int constructed = g_Constructed;
    const int destroyed = g_Destroyed;
    s_Eager.RegisterInitializeAndCleanup(-100, &list);
    // Registration only links the node; the object appears when the initializers run.
    EXPECT_EQ(s_Eager.GetIfExists(), nullptr);
    list.RunInitializers();
    ASSERT_NE(s_Eager.GetIfExists(), nullptr);
    EXPECT_EQ(g_Constructed, constructed + 1);
    list.RunCleanups();
    EXPECT_EQ(s_Eager.GetIfExists(), nullptr);
    EXPECT_EQ(g_Destroyed, destroyed + 1);

    // A first use before the start-up pass creates it early; the pass then skips it.
    s_Eager.Get();
    list.RunInitializers();
    EXPECT_EQ(g_Constructed, constructed + 2);
    // The early Get() marked the node done, so this pass destroys the object even though the
    // initializer was skipped.
    list.RunCleanups();
    EXPECT_EQ(g_Destroyed, destroyed + 2);
}

namespace
{
    int g_Freed = 0;
    // The callback receives the block and its label and has to free the block itself.
    void CountFree(void* table, MemLabelId label)
    {
        ++g_Freed;
        MemFree(table, label);
    }
    DelayedDeletor* g_Queued[4];
    int g_QueuedCount = 0;
    struct RecordingDeletorQueue : DelayedDeletorQueueService
    {
        // Stores the deletor without running it, so the test decides when the free happens.
        void Enqueue(DelayedDeletor* deletor, bool) override { g_Queued[g_QueuedCount++] = deletor; }
    };
} // namespace

TEST(DelayedDeletor, WaitsUntilFlushedOrInvokedByTheFrameQueue)
{
    // Without the frame queue (another suite may have made it).
    ScopedService<DelayedDeletorQueueService> noFrameQueue(nullptr);
    g_Freed = 0;
    DelayedDeletor::Schedule(KOLVI_MALLOC(kMemDefault, 32), kMemDefault, CountFree);
    DelayedDeletor::Schedule(KOLVI_MALLOC(kMemDefault, 32), kMemDefault, CountFree);
    // Scheduling alone frees nothing; both blocks wait for the flush, which takes the count from 0
    // to 2.
    EXPECT_EQ(g_Freed, 0);
    DelayedDeletor::FlushPending();
    EXPECT_EQ(g_Freed, 2);

    g_QueuedCount = 0;
    {
        // Declared before the scoped service, so the service is uninstalled before the queue is
        // destroyed.
        RecordingDeletorQueue queue;
        ScopedService<DelayedDeletorQueueService> installed(&queue);
        DelayedDeletor::Schedule(KOLVI_MALLOC(kMemDefault, 32), kMemDefault, CountFree);
    }
    ASSERT_EQ(g_QueuedCount, 1);
    // The count is still 2: leaving the scope did not run the queued deletor, and only Invoke
    // raises it to 3.
    EXPECT_EQ(g_Freed, 2);
    g_Queued[0]->Invoke();
    EXPECT_EQ(g_Freed, 3);
}
