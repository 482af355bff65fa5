// Collector set-up, the finalizer thread, thread registration and the runtime log.
#include "Gc.h"
#include "MarkerCount.h"
#include "Records.h"

#include "xk/embed/xenkap.h"
#include "xk/string.h"

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#if XK_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#include <unordered_set>
#endif

namespace xk
{
    namespace
    {
        // Never destroyed: the finalizer thread still waits on them while the process
        // runs its exit handlers, and destroying a waited-on condition blocks forever.
        std::mutex& gFinMutex = *new std::mutex;
        std::condition_variable& gFinCv = *new std::condition_variable;
        bool gFinPending = false;
        bool gFinBusy = false;
        bool gFinStop = false;
        bool gFinStarted = false;
        pthread_t gFinThread;
        thread_local bool tIsFinalizerThread = false;
        thread_local bool tAttached = false;
        std::once_flag gInitOnce;
        XkLogCallback gLogCallback = nullptr;
        // The priority (nice value) of the thread that started the collector.
        int gFinNice = 0;
        // The heap the collector starts with.
        constexpr size_t kInitialHeapBytes = size_t(8) << 20;

        void* FinalizerMain(void*);

        // With gFinMutex held. The finalizer thread starts with the first finalizers to
        // run, so a program whose objects need none never makes it. Created through the
        // collector's pthread_create: registered from its start.
        void StartFinalizerThreadLocked()
        {
            if (gFinStarted || gFinStop)
                return;
            if (pthread_create(&gFinThread, nullptr, &FinalizerMain, nullptr) == 0)
                gFinStarted = true;
        }

        // The collector calls this without its lock, on the thread that allocated.
        void NotifyFinalizers()
        {
            std::lock_guard<std::mutex> lock(gFinMutex);
            StartFinalizerThreadLocked();
            gFinPending = true;
            gFinCv.notify_all();
        }

        void* FinalizerMain(void*)
        {
            tIsFinalizerThread = true;
            tAttached = true;
            pthread_setname_np(pthread_self(), "xk-finalizer");
            // A thread inherits its maker's priority, and the first finalizers can come to any
            // allocating thread: the finalizer thread runs at the priority of the thread that
            // started the collector, as when it was made there.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), gFinNice);
            std::unique_lock<std::mutex> lock(gFinMutex);
            for (;;)
            {
                gFinCv.wait(lock, [] { return gFinPending || gFinStop; });
                if (gFinStop)
                    break;
                gFinPending = false;
                gFinBusy = true;
                lock.unlock();
                while (GC_should_invoke_finalizers())
                    GC_invoke_finalizers();
                lock.lock();
                gFinBusy = false;
                gFinCv.notify_all();
            }
            return nullptr;
        }

        void WarnProc(char* msg, GC_word arg)
        {
            char buf[512];
            std::snprintf(buf, sizeof buf, msg, static_cast<unsigned long>(arg));
            LogRuntimeMessage(buf);
        }

        void InitCollector()
        {
#if defined(__SANITIZE_THREAD__)
            // The thread sanitizer holds asynchronous signals back from a thread waiting
            // for a lock, and the collector stops the world with a signal while it holds
            // its own lock: a thread waiting for that lock (the finalizer thread, any
            // allocating thread) would never stop. Signals the sanitizer counts as
            // synchronous reach their handler at once, so the collector suspends threads
            // with one of those in such builds.
            GC_set_suspend_signal(SIGSYS);
#endif
            GC_set_finalize_on_demand(1);
            GC_set_finalizer_notifier(&NotifyFinalizers);
            GC_set_warn_proc(&WarnProc);
            // The collector would start one helper per processor of the machine, whatever
            // this process may run on; the helpers all start with the first thread, and
            // under load each waits for a turn before the start goes on.
            if (const unsigned markers = MarkerCountForThisProcess())
                GC_set_markers_count(markers);
            gFinNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            GC_INIT();
            // The collector's own start is a few hundred kilobytes, which a loading burst
            // (a project file's frames, a scene's objects) outgrows at once, collecting
            // after every few hundred kilobytes allocated. An explicit initial size in the
            // environment is the collector's own and stays.
            if (std::getenv("GC_INITIAL_HEAP_SIZE") == nullptr)
                GC_expand_hp(kInitialHeapBytes);
            GC_allow_register_threads();
            tAttached = true;
            CorlibImage();
            System::String::Empty = InternString(u"", 0);
        }
    } // namespace

#if XK_LEAK_CHECKED
    // The leak checker scans stacks, globals and malloc blocks, not the collector's heap,
    // so a native record that only managed objects point to (freed by their finalizer,
    // such as a coroutine's) would read as leaked at exit. Every stretch of the heap that
    // scanned objects lie in becomes a root region of the leak checker: a leak report then
    // means memory that nothing points to, managed or native. Regions are whole aligned
    // megabytes (the checker scans only what is mapped of them).
    void ExposeToLeakCheck(const void* memory, size_t size)
    {
        constexpr uintptr_t kRegion = uintptr_t(1) << 20;
        static thread_local uintptr_t tLastRegion = 0;
        const uintptr_t first = reinterpret_cast<uintptr_t>(memory) & ~(kRegion - 1);
        const uintptr_t last = (reinterpret_cast<uintptr_t>(memory) + (size ? size - 1 : 0)) & ~(kRegion - 1);
        if (first == last && first == tLastRegion)
            return;
        static std::mutex& mutex = *new std::mutex;
        static auto& registered = *new std::unordered_set<uintptr_t>;
        std::lock_guard<std::mutex> lock(mutex);
        for (uintptr_t region = first; region <= last; region += kRegion)
            if (registered.insert(region).second)
                __lsan_register_root_region(reinterpret_cast<void*>(region), kRegion);
        tLastRegion = last;
    }
#endif

    void LogRuntimeMessage(const char* text)
    {
        if (gLogCallback)
            gLogCallback(text);
        else
            std::fprintf(stderr, "xenkap: %s\n", text);
    }

    void EnsureCollector()
    {
        std::call_once(gInitOnce, &InitCollector);
    }

    bool IsFinalizerThread()
    {
        return tIsFinalizerThread;
    }

    void WaitForPendingFinalizers()
    {
        std::unique_lock<std::mutex> lock(gFinMutex);
        if (!gFinStarted)
        {
            if (!GC_should_invoke_finalizers())
                return;
            StartFinalizerThreadLocked();
            if (!gFinStarted)
                return;
        }
        gFinPending = true;
        gFinCv.notify_all();
        gFinCv.wait(lock, [] { return !gFinPending && !gFinBusy; });
    }

    void StopFinalizerThread()
    {
        {
            std::lock_guard<std::mutex> lock(gFinMutex);
            gFinStop = true;
            if (!gFinStarted)
                return;
            gFinCv.notify_all();
        }
        pthread_join(gFinThread, nullptr);
        std::lock_guard<std::mutex> lock(gFinMutex);
        gFinStarted = false;
    }

    void SetLogCallback(XkLogCallback cb)
    {
        gLogCallback = cb;
    }

    bool ThreadIsAttached()
    {
        return tAttached || GC_thread_is_registered();
    }

    void ThreadDetach();

    bool ThreadAttach()
    {
        if (ThreadIsAttached())
        {
            tAttached = true;
            return false;
        }
        GC_stack_base sb;
        if (GC_get_stack_base(&sb) != GC_SUCCESS)
            return false;
        GC_register_my_thread(&sb);
        tAttached = true;
        // A thread that ends attached would stay in the collector's thread list, and the
        // next collection would wait for it to stop forever: ending detaches it.
        static thread_local struct DetachAtThreadEnd
        {
            ~DetachAtThreadEnd() { ThreadDetach(); }
        } tDetachAtEnd;
        (void)tDetachAtEnd;
        return true;
    }

    void ThreadDetach()
    {
        if (!tAttached)
            return;
        GC_unregister_my_thread();
        tAttached = false;
    }
} // namespace xk
