#pragma once
// The engine's thread object. Every engine thread is started through Thread:
// on the new thread it names itself, sets up its temporary allocator
// (MemoryManager::ThreadInitialize with the thread's temp allocator size),
// runs the thread start hooks and the thread registry's thread-created
// callbacks, then the entry function; after the entry returns it runs the exit
// hooks and MemoryManager::ThreadCleanup, and clears the running flag.
//
// Start and exit hooks (AddThreadStartHook/AddThreadExitHook) are the place for
// layers that must know every engine thread, such as the managed runtime's
// collector registering and unregistering the thread. They run ON the started
// thread, in registration order (exit hooks in reverse order). A hook added
// while threads run takes effect for threads started afterwards: a thread runs
// only the exit hooks that were registered when it started and still are when
// it ends, so start/exit pairs stay balanced. Register both before starting
// threads; a hook must stay callable until it is removed.
//
// Thread safety: Run, SetName, SetTempAllocatorSize and WaitForExit are for the
// owner; SignalQuit, IsQuitSignaled, IsRunning and SetPriority may be called
// from any thread. The static functions may be called from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef uint64_t ThreadId;

// Priority classes. A class maps to the platform priority 15, 20, 25, 25, 35 or
// 45 (GetPlatformPriorityOfClass), read around the default thread priority 31
// of the time-sharing band. Linux has no such band numbers: a thread runs with
// the normal policy and the nice value GetNiceValueOfPlatformPriority gives
// (+8, +5, +3, +3, -2, -7). Linux real-time round-robin priorities would put
// engine threads above every other process and let a spinning thread starve
// the rest of the machine, so they are not used.
enum ThreadPriority : int
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kAboveNormalPriority = 3,
    kHighPriority = 4,
    kRealtimePriority = 5,
};

class Thread
{
  public:
    typedef void* (*EntryFunction)(void* userData);
    typedef void (*HookFunction)(Thread* thread, void* userData);

    static constexpr size_t kDefaultTempAllocatorSize = 64 * 1024;
    static constexpr int kMaxHooks = 32;
    static constexpr int kMaxNameLength = 63;

    Thread();
    // Signals quit and joins a thread that still runs (never destroy a Thread
    // from its own thread).
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the platform thread, named and at its class priority before the
    // entry runs. `stackSize` 0 takes the platform default; `processor` -1
    // leaves the thread free to run anywhere. Running a thread that still runs
    // is refused with an error.
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);

    // Sets the quit flag (with a full barrier) so the entry function can stop.
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitRequested.load(std::memory_order_acquire); }
    // Optionally signals quit, then joins; returns at once when nothing runs.
    void WaitForExit(bool signalQuit = false);
    // True from Run until the entry function has returned.
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }

    void SetName(const char* name);
    const char* GetName() const { return m_Name; }
    // Takes effect at once on a running thread, else when it starts. Raising
    // above the default needs a privilege; without it the thread keeps the
    // default priority.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return static_cast<ThreadPriority>(m_Priority.load()); }
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    // Identifier of the started platform thread (0 before Run).
    ThreadId GetThreadId() const { return m_ThreadId.load(std::memory_order_acquire); }

    static int GetPlatformPriorityOfClass(ThreadPriority priority);
    static int GetNiceValueOfPlatformPriority(int platformPriority);
    int GetPlatformPriority() const { return GetPlatformPriorityOfClass(GetPriority()); }

    static void Sleep(double seconds);
    // Processor hint inside spin loops.
    static void YieldProcessor();
    // Gives the rest of the time slice to another thread.
    static void YieldThread();

    static ThreadId GetCurrentThreadID();
    // The engine Thread running the calling code, null on threads not started
    // through Thread (such as the main thread).
    static Thread* GetCurrentThread();

    // The main thread defaults to the thread that initialised the process;
    // start-up code records it again with SetCurrentThreadAsMainThread, which also tells
    // the log (SetLogMainThread) and the memory manager (MemoryManager::SetMainThread).
    static void SetCurrentThreadAsMainThread();
    static ThreadId GetMainThreadID();
    static bool CurrentThreadIsMainThread();

    // Hooks: false when the list is full. Adding the same (function, user data)
    // twice registers it twice; Remove removes one registration.
    static bool AddThreadStartHook(HookFunction hook, void* userData);
    static void RemoveThreadStartHook(HookFunction hook, void* userData);
    static bool AddThreadExitHook(HookFunction hook, void* userData);
    static void RemoveThreadExitHook(HookFunction hook, void* userData);

  private:
    static void* ThreadMain(void* self);

    EntryFunction m_Entry = nullptr;
    void* m_UserData = nullptr;
    uint64_t m_Handle = 0;
    bool m_Joinable = false;
    std::atomic<ThreadId> m_ThreadId{0};
    std::atomic<int> m_NativeId{0};
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitRequested{false};
    std::atomic<int> m_Priority{kNormalPriority};
    size_t m_TempAllocatorSize = kDefaultTempAllocatorSize;
    char m_Name[kMaxNameLength + 1] = {};
};
