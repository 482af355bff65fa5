#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "xk/embed/xenkap.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    enum class ReleasingThread
    {
        kMain,
        kFinalizer, // any thread but the main one, as the collector's
    };

    // Earlier tests' managed wrappers of coroutines go to the collector's finalizer thread when
    // it gets to them, and each hands its record to the queued callbacks as this test's does: all
    // of them finalized and let go of first, nothing but the test's own record moves the counts.
    void LetGoOfEarlierTestsCoroutines()
    {
        if (xk_is_initialized())
        {
            xk_gc_collect();
            xk_gc_wait_for_pending_finalizers();
        }
        GetBackgroundJobQueue().RunQueuedCallbacks();
    }
} // namespace

// The managed wrapper's finalizer leaves a record the main thread counts and steps alone
// until the main thread drains its callbacks; there it frees an ended record and leaves a
// running one to its last reference.
TEST(CoroutineRecord, AWrapperFinalizedOffTheMainThreadLetsGoOfTheRecordOnlyOnTheMainThread)
{
    struct Case
    {
        const char* name;
        ReleasingThread thread;
        int32_t refCount; // 0: ended, its record left to the wrapper's finalizer
    };
    const Case cases[] = {
        {"main thread, ended", ReleasingThread::kMain, 0},
        {"main thread, running", ReleasingThread::kMain, 2},
        {"finalizer, ended", ReleasingThread::kFinalizer, 0},
        {"finalizer, running", ReleasingThread::kFinalizer, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LetGoOfEarlierTestsCoroutines();
        // Made here rather than started by a behaviour, so the live count does not include it.
        Coroutine* record = new Coroutine();
        record->refCount = c.refCount;
        const int live = Coroutine::GetLiveCount();

        if (c.thread == ReleasingThread::kMain)
            Coroutine::CleanupCoroutineGC(record);
        else
        {
            std::thread finalizer([record] { Coroutine::CleanupCoroutineGC(record); });
            finalizer.join();
            EXPECT_EQ(Coroutine::GetLiveCount(), live);
            EXPECT_EQ(record->refCount, c.refCount);
            EXPECT_EQ(GetBackgroundJobQueue().RunQueuedCallbacks(), 1);
        }

        if (c.refCount == 0)
        {
            EXPECT_EQ(Coroutine::GetLiveCount(), live - 1);
            continue;
        }
        EXPECT_EQ(Coroutine::GetLiveCount(), live);
        EXPECT_TRUE(Coroutine::Release(record));
        EXPECT_FALSE(Coroutine::Release(record)); // the last reference frees it
        EXPECT_EQ(Coroutine::GetLiveCount(), live - 1);
    }
}

// A coroutine stopped by itself cancels its own queued step and the step of the enumerator it
// yielded, which would resume it; never the step of a coroutine it waits for that was started
// on its own, nor another's.
TEST(CoroutineRecord, ADirectStopMatchesItsOwnStepAndThatOfTheEnumeratorItYielded)
{
    Coroutine parent, yielded, startedAlone, other;
    yielded.nestedEnumerator = true;
    yielded.continueWhenFinished = &parent;
    startedAlone.continueWhenFinished = &parent;
    struct Case
    {
        const char* name;
        Coroutine* queued;
        bool matches;
    };
    const Case cases[] = {
        {"its own", &parent, true},
        {"the enumerator it yielded", &yielded, true},
        {"a coroutine started alone that it waits for", &startedAlone, false},
        {"another", &other, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Coroutine::CompareCoroutineDirect(c.queued, &parent), c.matches) << c.name;
}
