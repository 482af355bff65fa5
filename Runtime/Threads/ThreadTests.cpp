/*
 * Checks engine threads from the outside: start, quit and join, hooks, priorities, names,
 * main-thread identity and per-thread values. Entry functions run on real threads and report
 * through atomics, or through plain variables that are read only after the join. Hooks are
 * process-wide and hold a pointer to a test's local record, so each hook test removes them before
 * that record goes out of scope. The scheduling test changes the nice value of the process and
 * puts it back after each round.
 */
#include "Runtime/Threads/Thread.h"

#include "Runtime/Threads/MainThreadId.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/ThreadRegistry.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Threads/ThreadTestUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    // Tallies of one hook test. The fields are atomic because several probe threads run the hooks
    // at the same time.
    struct HookRecord
    {
        std::atomic<int> startCalls{0};
        std::atomic<int> exitCalls{0};
        std::atomic<int> wrongThread{0};
        std::atomic<int> registryCalls{0};
    };

    // Other engine threads may start meanwhile; only the probes count.
    bool IsProbe(Thread* thread)
    {
        return std::strcmp(thread->GetName(), "HookProbe") == 0;
    }

    void StartHook(Thread* thread, void* userData)
    {
        if (!IsProbe(thread))
            return;
        auto* record = static_cast<HookRecord*>(userData);
        // A start hook must run on the new thread itself, with the current-thread pointer and the
        // thread id already set.
        if (Thread::GetCurrentThread() != thread || thread->GetThreadId() != Thread::GetCurrentThreadID())
            record->wrongThread++;
        record->startCalls++;
    }

    void ExitHook(Thread* thread, void* userData)
    {
        if (!IsProbe(thread))
            return;
        auto* record = static_cast<HookRecord*>(userData);
        if (Thread::GetCurrentThread() != thread)
            record->wrongThread++;
        record->exitCalls++;
    }

    void RegistryCallback(Thread* thread, void* userData)
    {
        if (IsProbe(thread))
            static_cast<HookRecord*>(userData)->registryCalls++;
    }

    // Reports that it has started, then polls the quit flag. It finds its own Thread through
    // GetCurrentThread, so it works only on a thread started through Thread.
    void* WaitForQuit(void* data)
    {
        auto* started = static_cast<std::atomic<bool>*>(data);
        started->store(true);
        Thread* self = Thread::GetCurrentThread();
        while (!self->IsQuitSignaled())
            Thread::YieldThread();
        return nullptr;
    }
} // namespace

TEST(ThreadTests, RunsEntryUntilQuitThenClearsRunning)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    EXPECT_EQ(64u * 1024u, thread.GetTempAllocatorSize());
    EXPECT_STREQ("", thread.GetName());

    std::atomic<bool> started{false};
    thread.SetName("QuitPoller");
    thread.Run(&WaitForQuit, &started);
    // The running flag is already up when Run returns, whether or not the entry has begun; the
    // loop below waits for the entry itself.
    EXPECT_TRUE(thread.IsRunning());
    while (!started.load())
        Thread::YieldThread();
    EXPECT_TRUE(thread.IsRunning());
    // Passing true signals quit before the join. With false this call would never return, since
    // the entry leaves its loop only on quit.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsQuitSignaled());

    // Waiting again, or on a thread that never ran, returns at once.
    thread.WaitForExit(false);
    Thread idle;
    idle.WaitForExit(true);
}

TEST(ThreadTests, StartAndExitHooksRunOnEveryEngineThread)
{
    HookRecord record;
    ASSERT_TRUE(Thread::AddThreadStartHook(&StartHook, &record));
    ASSERT_TRUE(Thread::AddThreadExitHook(&ExitHook, &record));
    ASSERT_TRUE(GetThreadRegistry()->AddThreadCreatedCallback(&RegistryCallback, &record));

    std::atomic<int> entriesAfterHook{0};
    threadtest::RunOnThreads(
        5,
        [&](int)
        {
            // A thread's own start hook has finished before its entry begins, so even the first
            // entry must see a count of at least 1.
            if (record.startCalls.load() > 0)
                entriesAfterHook++;
        },
        "HookProbe");

    Thread::RemoveThreadStartHook(&StartHook, &record);
    Thread::RemoveThreadExitHook(&ExitHook, &record);
    GetThreadRegistry()->RemoveThreadCreatedCallback(&RegistryCallback, &record);
    EXPECT_EQ(5, record.startCalls.load());
    EXPECT_EQ(5, record.exitCalls.load());
    EXPECT_EQ(5, record.registryCalls.load());
    EXPECT_EQ(5, entriesAfterHook.load());
    EXPECT_EQ(0, record.wrongThread.load());

    // Removed hooks no longer run.
    threadtest::RunOnThreads(
        1, [](int) {}, "HookProbe");
    // The count stays at 5 although a sixth probe has run.
    EXPECT_EQ(5, record.startCalls.load());
}

TEST(ThreadTests, ExitHookAddedWhileAThreadRunsIsNotRunByIt)
{
    HookRecord record;
    Semaphore started;
    Semaphore proceed;
    // Carries both semaphores through the single user data pointer: one tells the test that the
    // entry is running, the other holds the entry until the hook is added.
    struct Gates
    {
        Semaphore* started;
        Semaphore* proceed;
    } gates{&started, &proceed};
    // Declared after the semaphores and therefore destroyed before them, so the join in the
    // destructor comes while they still exist.
    Thread thread;
    thread.SetName("HookProbe");
    thread.Run(
        [](void* data) -> void*
        {
            Gates* g = static_cast<Gates*>(data);
            g->started->Signal();
            g->proceed->WaitForSignal();
            return nullptr;
        },
        &gates);
    // The hook must be added only once the entry runs. Added earlier, it could count as registered
    // when the thread started, and the thread would then run it.
    started.WaitForSignal();
    ASSERT_TRUE(Thread::AddThreadExitHook(&ExitHook, &record));
    proceed.Signal();
    thread.WaitForExit();
    EXPECT_EQ(0, record.exitCalls.load()) << "the thread never saw a matching start";

    // The counterpart: a thread started after the registration does run the hook, which brings the
    // count from 0 to 1.
    threadtest::RunOnThreads(
        1, [](int) {}, "HookProbe");
    Thread::RemoveThreadExitHook(&ExitHook, &record);
    EXPECT_EQ(1, record.exitCalls.load());
}

namespace
{
    // The initial values are neither a valid policy nor a valid nice value, so a thread that
    // reported nothing fails the checks.
    struct ObservedScheduling
    {
        int policy = -1;
        int nice = 100;
    };

    // The policy and nice value a thread of the class runs with.
    ObservedScheduling StartedThreadScheduling(ThreadPriority priority)
    {
        ObservedScheduling observed;
        Thread thread;
        thread.SetPriority(priority);
        thread.Run(
            [](void* data) -> void*
            {
                auto* out = static_cast<ObservedScheduling*>(data);
                sched_param param{};
                pthread_getschedparam(pthread_self(), &out->policy, &param);
                // Linux keeps a nice value for each thread, so the query passes the thread id
                // instead of the process id.
                out->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
                return nullptr;
            },
            &observed);
        thread.WaitForExit();
        return observed;
    }

    // Whether this process may lower its main thread's nice value back to `nice`.
    bool MayLowerNiceTo(int nice)
    {
        rlimit limit{};
        // Linux lets an unprivileged process go down to nice 20 minus this limit. A limit of 30
        // allows -10, while a limit of 0 gives 20 and so allows no lowering at all.
        return geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && 20 - int(limit.rlim_cur) <= nice);
    }
} // namespace

TEST(ThreadTests, PriorityClassesMapToTheirPlatformPriorities)
{
    // Classes 2 and 3 share platform priority 25, and with it the offset 3.
    const int expected[] = {15, 20, 25, 25, 35, 45};
    const int expectedOffset[] = {8, 5, 3, 3, -2, -7};
    for (int c = 0; c < 6; ++c)
    {
        EXPECT_EQ(expected[c], Thread::GetPlatformPriorityOfClass(static_cast<ThreadPriority>(c))) << "class " << c;
        EXPECT_EQ(expectedOffset[c], Thread::GetNiceValueOfPlatformPriority(expected[c])) << "class " << c;
        Thread thread;
        thread.SetPriority(static_cast<ThreadPriority>(c));
        EXPECT_EQ(expected[c], thread.GetPlatformPriority());
    }
}

// A started thread runs in the time-sharing band with the process's nice value moved by its
// class's offset (clamped to the band), so a niced program's workers stay below its main
// thread instead of being raised over it; raising above the process's own may be refused
// without privilege, and the thread then keeps the process's.
TEST(ThreadTests, StartedThreadsTakeTheirClassOffsetFromTheProcessNiceValue)
{
    const id_t process = static_cast<id_t>(getpid());
    // -1 is a valid nice value as well as the error result, so only errno, cleared beforehand,
    // tells them apart.
    errno = 0;
    const int original = getpriority(PRIO_PROCESS, process);
    ASSERT_EQ(0, errno);
    const int offsets[] = {8, 5, 3, 3, -2, -7};
    // The process as started, a niced one, and one at the band's end.
    const int processNices[] = {original, 10, 19};
    for (int processNice : processNices)
    {
        // A round runs only if it can be undone. Started at nice 0 without the right to lower it,
        // the process could go to 10 but never back, so just the round with the original value
        // runs.
        if (processNice < original || (processNice != original && !MayLowerNiceTo(original)))
        {
            std::printf("  (process nice %d skipped: it could not be put back to %d)\n", processNice, original);
            continue;
        }
        ASSERT_EQ(0, setpriority(PRIO_PROCESS, process, processNice));
        for (int c = 0; c < 6; ++c)
        {
            const ObservedScheduling observed = StartedThreadScheduling(static_cast<ThreadPriority>(c));
            // At process nice 19, offset 8 gives 27, which is clamped to 19; at 10, offset -7
            // gives 3.
            const int wanted = std::clamp(processNice + offsets[c], -20, 19);
            EXPECT_EQ(SCHED_OTHER, observed.policy) << "class " << c << ", process nice " << processNice;
            // Moving to a higher nice value needs no privilege, so the result must match exactly.
            // A lower one may be refused, which leaves the process's value.
            if (wanted >= processNice)
                EXPECT_EQ(wanted, observed.nice) << "class " << c << ", process nice " << processNice;
            else
                EXPECT_TRUE(observed.nice == wanted || observed.nice == processNice)
                    << "class " << c << ", process nice " << processNice << ": " << observed.nice;
        }
        // Restores the value before the next round and before later tests, which would otherwise
        // run niced.
        ASSERT_EQ(0, setpriority(PRIO_PROCESS, process, original));
    }
}

TEST(ThreadTests, ThreadIsNamedBeforeItsEntryRuns)
{
    char name[32] = {};
    Thread thread;
    thread.SetName("Loading.PreloadManager");
    thread.Run(
        [](void* data) -> void*
        {
            // The buffer is larger than the platform's limit, so a shortened result comes from the
            // platform and not from this read.
            pthread_getname_np(pthread_self(), static_cast<char*>(data), 32);
            return nullptr;
        },
        name);
    thread.WaitForExit();
    EXPECT_STREQ("Loading.Preload", name) << "the platform keeps 15 characters";
    EXPECT_STREQ("Loading.PreloadManager", thread.GetName());
}

TEST(ThreadTests, MainThreadIsRecognisedOnlyOnTheMainThread)
{
    // Holds only when the test runner executes tests on the main thread, as this one expects.
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_EQ(Thread::GetMainThreadID(), Thread::GetCurrentThreadID());
    EXPECT_EQ(nullptr, Thread::GetCurrentThread());
    // The call-free check the input queue makes agrees, and no thread is named by id 0.
    EXPECT_TRUE(IsRecordedMainThreadId(Thread::GetCurrentThreadID()));
    EXPECT_FALSE(IsRecordedMainThreadId(0));
    // -1 means the body never ran, which keeps that case apart from the expected 0.
    std::atomic<int> onMain{-1};
    std::atomic<int> recordedOnMain{-1};
    threadtest::RunOnThreads(1,
                             [&](int)
                             {
                                 onMain = Thread::CurrentThreadIsMainThread() ? 1 : 0;
                                 recordedOnMain = IsRecordedMainThreadId(Thread::GetCurrentThreadID()) ? 1 : 0;
                             });
    EXPECT_EQ(0, onMain.load());
    EXPECT_EQ(0, recordedOnMain.load());
}

TEST(ThreadTests, ThreadSpecificValueStartsAtZeroOnEachThread)
{
    ThreadSpecificValue<int> value;
    value = 42;
    std::atomic<int> seen{-1};
    threadtest::RunOnThreads(1,
                             [&](int)
                             {
                                 // The slot is read before it is set: the new thread must see 0,
                                 // not the 42 of the main thread. Its own 7 must then leave the 42
                                 // unchanged.
                                 seen = value.Get();
                                 value = 7;
                             });
    EXPECT_EQ(0, seen.load());
    EXPECT_EQ(42, value.Get());
}
