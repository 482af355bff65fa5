#include "Runtime/Threads/Thread.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/MainThreadId.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "pthread_t must fit a ThreadId");

// Zero until MainThreadID() first runs; constant-initialised, so readable before that.
std::atomic<ThreadId> g_MainThreadId{0};

namespace
{
    struct HookEntry
    {
        Thread::HookFunction function;
        void* userData;
    };

    struct HookList
    {
        HookEntry entries[Thread::kMaxHooks];
        int count = 0;
    };

    // The hook lists may be touched during static initialisation of other
    // translation units, hence the function-local statics. The mutex is never
    // destroyed: threads still starting or ending while the process exits take it.
    Mutex& HookMutex()
    {
        static Mutex& mutex = *new Mutex();
        return mutex;
    }
    HookList& StartHooks()
    {
        static HookList list;
        return list;
    }
    HookList& ExitHooks()
    {
        static HookList list;
        return list;
    }

    bool AddHook(HookList& list, Thread::HookFunction hook, void* userData)
    {
        if (hook == nullptr)
            return false;
        Mutex::AutoLock lock(HookMutex());
        if (list.count >= Thread::kMaxHooks)
            return false;
        list.entries[list.count++] = HookEntry{hook, userData};
        return true;
    }

    void RemoveHook(HookList& list, Thread::HookFunction hook, void* userData)
    {
        Mutex::AutoLock lock(HookMutex());
        for (int i = 0; i < list.count; ++i)
        {
            if (list.entries[i].function == hook && list.entries[i].userData == userData)
            {
                for (int j = i + 1; j < list.count; ++j)
                    list.entries[j - 1] = list.entries[j];
                --list.count;
                return;
            }
        }
    }

    // Hooks are called outside the lock so a hook may itself add or remove hooks.
    int CopyHooks(HookList& list, HookEntry* out)
    {
        Mutex::AutoLock lock(HookMutex());
        for (int i = 0; i < list.count; ++i)
            out[i] = list.entries[i];
        return list.count;
    }

    thread_local Thread* t_CurrentThread = nullptr;

    // Recorded by the first use, which happens during static initialisation
    // at the latest (below), so on the thread that starts the process.
    std::atomic<ThreadId>& MainThreadID()
    {
        static const bool recorded = (g_MainThreadId.store(Thread::GetCurrentThreadID()), true);
        (void)recorded;
        return g_MainThreadId;
    }
    const bool s_MainThreadRecorded = (MainThreadID(), true);

    // A class's nice value is taken from the process's own (its main thread's, which a
    // `nice` or a launcher set): a niced program keeps every engine thread niced, and its
    // main thread is not pushed off its core by its own workers each time it wakes one.
    // Raising a priority above the process's needs a privilege; without it the thread keeps
    // the process's, as an unprivileged process would anyway.
    void ApplyPlatformPriority(int nativeId, int platformPriority)
    {
        errno = 0;
        int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        if (processNice == -1 && errno != 0)
            processNice = 0;
        const int nice = std::clamp(processNice + Thread::GetNiceValueOfPlatformPriority(platformPriority), -20, 19);
        setpriority(PRIO_PROCESS, static_cast<id_t>(nativeId), nice);
    }

    void ApplyPlatformName(const char* name)
    {
        // The platform keeps at most 15 characters of a thread name.
        char shortName[16];
        std::strncpy(shortName, name, sizeof(shortName) - 1);
        shortName[sizeof(shortName) - 1] = '\0';
        if (shortName[0] != '\0')
            pthread_setname_np(pthread_self(), shortName);
    }
} // namespace

Thread::Thread() = default;

Thread::~Thread()
{
    if (m_Joinable)
        WaitForExit(true);
}

int Thread::GetPlatformPriorityOfClass(ThreadPriority priority)
{
    static const int kPriorities[] = {15, 20, 25, 25, 35, 45};
    int index = static_cast<int>(priority);
    if (index < 0)
        index = 0;
    if (index > 5)
        index = 5;
    return kPriorities[index];
}

void Thread::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    std::strncpy(m_Name, name, kMaxNameLength);
    m_Name[kMaxNameLength] = '\0';
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority < kLowPriority)
        priority = kLowPriority;
    if (priority > kRealtimePriority)
        priority = kRealtimePriority;
    m_Priority.store(priority);
    int nativeId = m_NativeId.load(std::memory_order_acquire);
    if (IsRunning() && nativeId != 0)
        ApplyPlatformPriority(nativeId, GetPlatformPriorityOfClass(priority));
}

int Thread::GetNiceValueOfPlatformPriority(int platformPriority)
{
    // The class priorities sit around the default thread priority 31 of the
    // time-sharing band; on Linux that band is steered with nice values.
    int nice = (31 - platformPriority) / 2;
    if (nice < -20)
        nice = -20;
    if (nice > 19)
        nice = 19;
    return nice;
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    if (entry == nullptr)
    {
        ErrorString("Thread::Run: no entry function");
        return;
    }
    if (m_Joinable)
    {
        if (IsRunning())
        {
            ErrorStringFormat("Thread::Run: thread '%s' is already running", m_Name);
            return;
        }
        WaitForExit(false);
    }

    m_Entry = entry;
    m_UserData = userData;
    m_QuitRequested.store(false, std::memory_order_release);
    m_Running.store(true, std::memory_order_release);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize > 0)
    {
        if (stackSize < static_cast<size_t>(PTHREAD_STACK_MIN))
            stackSize = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attr, stackSize);
    }
    if (processor >= 0 && processor < CPU_SETSIZE)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processor, &set);
        pthread_attr_setaffinity_np(&attr, sizeof(set), &set);
    }

    pthread_t handle;
    int result = pthread_create(&handle, &attr, &Thread::ThreadMain, this);
    if (result == EINVAL && processor >= 0)
    {
        // Affinity refused (no such processor): start without it.
        pthread_attr_t plain;
        pthread_attr_init(&plain);
        if (stackSize > 0)
            pthread_attr_setstacksize(&plain, stackSize);
        result = pthread_create(&handle, &plain, &Thread::ThreadMain, this);
        pthread_attr_destroy(&plain);
    }
    pthread_attr_destroy(&attr);

    if (result != 0)
    {
        m_Running.store(false, std::memory_order_release);
        ErrorStringFormat("Thread::Run: could not start thread '%s' (error %d)", m_Name, result);
        return;
    }
    m_Handle = static_cast<uint64_t>(handle);
    m_ThreadId.store(static_cast<ThreadId>(handle), std::memory_order_release);
    m_Joinable = true;
}

void* Thread::ThreadMain(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    t_CurrentThread = thread;
    thread->m_ThreadId.store(GetCurrentThreadID(), std::memory_order_release);
    int nativeId = static_cast<int>(gettid());
    thread->m_NativeId.store(nativeId, std::memory_order_release);
    ApplyPlatformPriority(nativeId, thread->GetPlatformPriority());
    ApplyPlatformName(thread->m_Name);
    MemoryManager::ThreadInitialize(thread->m_TempAllocatorSize);

    // The exit hooks known at start are kept so that a thread only runs the
    // exit hooks that were there when it started (and are still there when it
    // ends): a hook pair such as register/unregister stays balanced.
    HookEntry exitAtStart[kMaxHooks];
    int exitAtStartCount;
    HookEntry hooks[kMaxHooks];
    int count;
    {
        Mutex::AutoLock lock(HookMutex());
        count = CopyHooks(StartHooks(), hooks);
        exitAtStartCount = CopyHooks(ExitHooks(), exitAtStart);
    }
    for (int i = 0; i < count; ++i)
        hooks[i].function(thread, hooks[i].userData);

    void* result = thread->m_Entry(thread->m_UserData);

    count = CopyHooks(ExitHooks(), hooks);
    for (int i = count - 1; i >= 0; --i)
    {
        bool knownAtStart = false;
        for (int j = 0; j < exitAtStartCount && !knownAtStart; ++j)
            knownAtStart = exitAtStart[j].function == hooks[i].function && exitAtStart[j].userData == hooks[i].userData;
        if (knownAtStart)
            hooks[i].function(thread, hooks[i].userData);
    }

    MemoryManager::ThreadCleanup();
    t_CurrentThread = nullptr;
    thread->m_NativeId.store(0, std::memory_order_release);
    thread->m_Running.store(false, std::memory_order_release);
    return result;
}

void Thread::SignalQuit()
{
    m_QuitRequested.store(true, std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (signalQuit)
        SignalQuit();
    if (!m_Joinable)
        return;
    if (pthread_equal(static_cast<pthread_t>(m_Handle), pthread_self()))
    {
        ErrorStringFormat("Thread::WaitForExit: thread '%s' cannot wait for itself", m_Name);
        return;
    }
    pthread_join(static_cast<pthread_t>(m_Handle), nullptr);
    m_Joinable = false;
    m_Handle = 0;
    m_Running.store(false, std::memory_order_release);
}

void Thread::Sleep(double seconds)
{
    if (!(seconds > 0.0))
        return;
    timespec request;
    request.tv_sec = static_cast<time_t>(seconds);
    request.tv_nsec = static_cast<long>((seconds - static_cast<double>(request.tv_sec)) * 1e9);
    if (request.tv_nsec >= 1000000000L)
        request.tv_nsec = 999999999L;
    while (nanosleep(&request, &request) != 0 && errno == EINTR)
    {
    }
}

void Thread::YieldProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

void Thread::YieldThread()
{
    sched_yield();
}

ThreadId Thread::GetCurrentThreadID()
{
    return static_cast<ThreadId>(pthread_self());
}

Thread* Thread::GetCurrentThread()
{
    return t_CurrentThread;
}

void Thread::SetCurrentThreadAsMainThread()
{
    MainThreadID().store(GetCurrentThreadID(), std::memory_order_release);
    // The log and the memory manager sit below the threads and keep records of their own.
    SetLogMainThread();
    MemoryManager::SetMainThread();
}

ThreadId Thread::GetMainThreadID()
{
    return MainThreadID().load(std::memory_order_acquire);
}

bool Thread::CurrentThreadIsMainThread()
{
    return GetCurrentThreadID() == MainThreadID().load(std::memory_order_acquire);
}

bool Thread::AddThreadStartHook(HookFunction hook, void* userData)
{
    return AddHook(StartHooks(), hook, userData);
}

void Thread::RemoveThreadStartHook(HookFunction hook, void* userData)
{
    RemoveHook(StartHooks(), hook, userData);
}

bool Thread::AddThreadExitHook(HookFunction hook, void* userData)
{
    return AddHook(ExitHooks(), hook, userData);
}

void Thread::RemoveThreadExitHook(HookFunction hook, void* userData)
{
    RemoveHook(ExitHooks(), hook, userData);
}
