// System.Threading: threads, thread IDs, sleeping, monitors, interlocked counters,
// manual-reset events and the synchronization-context base; the application domain's
// unhandled-exception event; System.Diagnostics.Stopwatch.
#include "../src/Gc.h"
#include "../src/Records.h"

#include "xk/collections.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/threading.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

using namespace xk::literals;

namespace
{
    // IDs begin at 1, leaving 0 free to mean "no ID yet" in t_ThreadId and "no owner" in a
    // MonitorRecord.
    std::atomic<int32_t> s_NextThreadId{1};
    thread_local int32_t t_ThreadId = 0;

    // Gives the calling thread an ID on first use. Threads begun through Thread::Start already
    // have theirs, because ManagedThreadMain stores it before running managed code.
    int32_t CurrentThreadId()
    {
        if (t_ThreadId == 0)
            t_ThreadId = s_NextThreadId.fetch_add(1);
        return t_ThreadId;
    }

    // Lock state of one object: the ID of the owning thread and how many times it has entered
    // without leaving. The record exists only while needed; Exit erases it when the count returns
    // to 0.
    struct MonitorRecord
    {
        int32_t owner = 0;
        int32_t count = 0;
    };
    // One mutex and one condition variable serve the monitors of all objects. The map is keyed by
    // object address and may only be touched with the mutex held.
    std::mutex s_MonitorMutex;
    std::condition_variable s_MonitorReleased;
    std::unordered_map<void*, MonitorRecord> s_Monitors;

    // Likewise shared by all ManualResetEvent instances, so each waiter has to check its own event
    // after waking.
    std::mutex s_EventMutex;
    std::condition_variable s_EventSet;

    // Per-thread current contexts, held by a rooted managed table so the collector sees them.
    std::mutex s_ContextMutex;
    // Constant-initialized, so it needs no start-up code, and stays null until
    // SetSynchronizationContext first runs. Access it under s_ContextMutex.
    constinit xk::Ref<xk::Dictionary<int32_t, xk::Ref<System::Threading::SynchronizationContext>>> s_Contexts;

    // Uses the steady clock, which never goes backwards when the system time is changed. Only
    // differences between two readings are meaningful.
    int64_t NowNanoseconds()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
} // namespace

namespace System
{
    void UnhandledExceptionEventArgs::ctor(Ref<Object> exception, bool isTerminating)
    {
        m_Exception = exception;
        m_IsTerminating = isTerminating;
    }

    // Creates the domain on first use without a lock. If two threads both find the slot empty,
    // each builds an instance, but only one exchange succeeds.
    Ref<AppDomain> AppDomain::get_CurrentDomain()
    {
        void** slot = reinterpret_cast<void**>(&s_CurrentDomain);
        if (!__atomic_load_n(slot, __ATOMIC_ACQUIRE))
        {
            Ref<AppDomain> made = xk::New<AppDomain>();
            void* expected = nullptr;
            __atomic_compare_exchange_n(slot, &expected, made.raw(), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        }
        // Reads the slot again instead of returning the local instance, so a thread that lost the
        // exchange gets the winner's object.
        return Ref<AppDomain>::FromRaw(__atomic_load_n(slot, __ATOMIC_ACQUIRE));
    }

    void AppDomain::add_UnhandledException(Ref<UnhandledExceptionEventHandler> handler)
    {
        xk::EventAdd(UnhandledException, handler);
    }

    void AppDomain::remove_UnhandledException(Ref<UnhandledExceptionEventHandler> handler)
    {
        xk::EventRemove(UnhandledException, handler);
    }
} // namespace System

namespace xk
{
    // Hands an exception to the registered handler, or logs its class name when there is none. A
    // null exception is allowed and logged as "null". The function is noexcept, so everything
    // inside runs under a catch: an exception getting out would terminate the process.
    void RaiseUnhandledException(void* exception) noexcept
    {
        try
        {
            Ref<System::AppDomain> domain = System::AppDomain::get_CurrentDomain();
            // The handler is loaded once into a local, so a concurrent removal cannot turn it null
            // between the test and the Invoke.
            Ref<System::UnhandledExceptionEventHandler> handler = Ref<System::UnhandledExceptionEventHandler>::FromRaw(
                __atomic_load_n(reinterpret_cast<void**>(&domain->UnhandledException), __ATOMIC_ACQUIRE));
            if (!handler.raw())
            {
                std::string text = "Unhandled managed exception: ";
                text += exception ? ClassFullName(ToObject(exception)->klass_) : std::string("null");
                LogRuntimeMessage(text.c_str());
                return;
            }
            // The false tells the handler that the runtime is not terminating because of this
            // exception.
            handler->Invoke(domain,
                            New<System::UnhandledExceptionEventArgs>(Ref<System::Object>::FromRaw(exception), false));
        }
        catch (...)
        {
            LogRuntimeMessage("An exception escaped the unhandled-exception handler; it was ignored.");
        }
    }

    // Must be called from inside a catch block, since it converts the exception currently being
    // handled. If the conversion itself throws, the pointer stays null and the failure is still
    // reported.
    void RaiseCurrentExceptionAsUnhandled() noexcept
    {
        void* exception = nullptr;
        try
        {
            exception = CurrentExceptionToManaged();
        }
        catch (...)
        {
        }
        RaiseUnhandledException(exception);
    }
} // namespace xk

namespace
{
    // Entry point of threads made by Thread::Start, which passes a one-slot block holding the
    // thread object. This function owns the block and frees it.
    void* ManagedThreadMain(void* arg)
    {
        // The block is uncollectable (scanned) so the thread object stays alive until here.
        void** block = static_cast<void**>(arg);
        // The reference has to be on this stack before the block is freed, because the block may
        // be the last thing keeping the object alive.
        xk::Ref<System::Threading::Thread> thread = xk::Ref<System::Threading::Thread>::FromRaw(block[0]);
        GC_FREE(block);
        // Adopts the ID chosen in the constructor, so Monitor and the context table see the same
        // number as the Thread object. Setting it after Invoke would let CurrentThreadId hand out
        // a different one.
        t_ThreadId = thread->m_ManagedThreadId;
        try
        {
            thread->m_Start->Invoke();
        }
        catch (...)
        {
            // Nothing may leave a thread's start function as a C++ exception, as that would end
            // the whole process.
            xk::RaiseCurrentExceptionAsUnhandled();
        }
        return nullptr;
    }
} // namespace

namespace System::Threading
{
    // The ID is reserved here rather than at start, so it can be read before the thread runs.
    void Thread::ctor(Ref<ThreadStart> start)
    {
        if (!start.raw())
            xk::ThrowArgumentNull("start");
        m_Start = start;
        m_ManagedThreadId = s_NextThreadId.fetch_add(1);
    }

    // Moves m_State from 0 (not started) to 1 (started); Join later sets 2 (joined). An object
    // without a start delegate, such as one from get_CurrentThread, is refused with the same
    // exception.
    void Thread::Start()
    {
        if (m_State != 0 || !m_Start.raw())
            xk::Throw(xk::New<ThreadStateException>(u"Thread has already been started."_s));
        // Carries the object to the new thread. Uncollectable memory is scanned but never
        // reclaimed by the collector, so the object survives even if the caller drops its
        // reference at once.
        void** block = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(sizeof(void*)));
        if (!block)
            throw std::bad_alloc();
        block[0] = xk::Ref<Thread>(this).raw();
        pthread_t native;
        // The collector's pthread_create (Gc.h): the thread is registered from its start.
        if (pthread_create(&native, nullptr, &ManagedThreadMain, block) != 0)
        {
            // The new thread never ran, so the block is still owned here.
            GC_FREE(block);
            xk::Throw(xk::New<System::OutOfMemoryException>(u"Thread creation failed."_s));
        }
        static_assert(sizeof(pthread_t) <= sizeof(void*));
        // Copied as bytes because pthread_t is an integer on some platforms and a pointer on
        // others. The assertion above guards the size, and Join copies it back the same way.
        std::memcpy(&m_Native, &native, sizeof native);
        m_State = 1;
    }

    void Thread::Join()
    {
        if (m_State == 0)
            xk::Throw(xk::New<ThreadStateException>(u"Thread has not been started."_s));
        // A native thread may be joined only once, so a repeated Join returns immediately.
        if (m_State == 2)
            return;
        pthread_t native;
        std::memcpy(&native, &m_Native, sizeof native);
        pthread_join(native, nullptr);
        m_State = 2;
    }

    // Builds a new object on each call. Two calls on one thread give different objects with the
    // same managed ID, so compare IDs rather than references.
    Ref<Thread> Thread::get_CurrentThread()
    {
        Ref<Thread> thread = xk::New<Thread>();
        thread->m_ManagedThreadId = CurrentThreadId();
        return thread;
    }

    // Zero and negative values only yield the processor.
    void Thread::Sleep(int32_t milliseconds)
    {
        if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        else
            std::this_thread::yield();
    }

    // Re-entrant: the owner can enter again and must call Exit equally often. After two Enter
    // calls the count is 2, and the first Exit leaves the object locked.
    void Monitor::Enter(Ref<Object> obj)
    {
        if (!obj.raw())
            xk::ThrowArgumentNull("obj");
        const int32_t me = CurrentThreadId();
        std::unique_lock<std::mutex> lock(s_MonitorMutex);
        for (;;)
        {
            // Looked up anew on each pass, since Exit may have erased the record during the wait
            // and an old reference would dangle. A missing entry is created with owner 0, which
            // means free.
            MonitorRecord& record = s_Monitors[obj.raw()];
            if (record.owner == 0 || record.owner == me)
            {
                record.owner = me;
                ++record.count;
                return;
            }
            s_MonitorReleased.wait(lock);
        }
    }

    // Only the owning thread may leave. A caller that does not hold the lock, or an object nobody
    // has entered, gets SynchronizationLockException.
    void Monitor::Exit(Ref<Object> obj)
    {
        if (!obj.raw())
            xk::ThrowArgumentNull("obj");
        const int32_t me = CurrentThreadId();
        {
            std::lock_guard<std::mutex> lock(s_MonitorMutex);
            auto it = s_Monitors.find(obj.raw());
            if (it != s_Monitors.end() && it->second.owner == me)
            {
                if (--it->second.count == 0)
                {
                    s_Monitors.erase(it);
                    // Wakes all waiters because they share one condition variable; waking a single
                    // one might pick a thread waiting for another object.
                    s_MonitorReleased.notify_all();
                }
                return;
            }
        }
        // Thrown after the block above has released the mutex, so the exception is not allocated
        // while other monitors are held up.
        xk::Throw(xk::New<SynchronizationLockException>());
    }

    // Returns the value after the change, so a location holding 4 yields 5. Decrement follows the
    // same rule.
    int32_t Interlocked::Increment(int32_t& location)
    {
        return __atomic_add_fetch(&location, 1, __ATOMIC_SEQ_CST);
    }

    int32_t Interlocked::Decrement(int32_t& location)
    {
        return __atomic_sub_fetch(&location, 1, __ATOMIC_SEQ_CST);
    }

    void ManualResetEvent::ctor(bool initialState)
    {
        m_State = initialState ? 1 : 0;
    }

    // The event stays set until Reset, so current waiters and later callers all pass. The state
    // changes under the mutex, otherwise a waiter could miss the notification between its check
    // and its sleep.
    bool ManualResetEvent::Set()
    {
        std::lock_guard<std::mutex> lock(s_EventMutex);
        m_State = 1;
        s_EventSet.notify_all();
        return true;
    }

    bool ManualResetEvent::Reset()
    {
        std::lock_guard<std::mutex> lock(s_EventMutex);
        m_State = 0;
        return true;
    }

    bool ManualResetEvent::WaitOne()
    {
        if (m_Disposed)
            xk::Throw(xk::New<System::ObjectDisposedException>());
        std::unique_lock<std::mutex> lock(s_EventMutex);
        // The predicate handles an event that is already set, spurious wakeups and notifications
        // meant for other events.
        s_EventSet.wait(lock, [this] { return m_State != 0; });
        return true;
    }

    void ManualResetEvent::Dispose()
    {
        m_Disposed = 1;
    }

    // The base class runs the callback directly on the calling thread. Post below does the same,
    // so it returns only after the callback has finished.
    void SynchronizationContext::Send(Ref<SendOrPostCallback> d, Ref<Object> state)
    {
        d->Invoke(state);
    }

    void SynchronizationContext::Post(Ref<SendOrPostCallback> d, Ref<Object> state)
    {
        d->Invoke(state);
    }

    Ref<SynchronizationContext> SynchronizationContext::CreateCopy()
    {
        return xk::New<SynchronizationContext>();
    }

    // Looks up the calling thread's entry. Before the first SetSynchronizationContext call there
    // is no table and the result is null.
    Ref<SynchronizationContext> SynchronizationContext::get_Current()
    {
        std::lock_guard<std::mutex> lock(s_ContextMutex);
        Ref<SynchronizationContext> context;
        if (s_Contexts.raw())
            s_Contexts->TryGetValue(CurrentThreadId(), context);
        return context;
    }

    void SynchronizationContext::SetSynchronizationContext(Ref<SynchronizationContext> context)
    {
        const int32_t me = CurrentThreadId();
        std::lock_guard<std::mutex> lock(s_ContextMutex);
        if (!s_Contexts.raw())
            s_Contexts = xk::New<xk::Dictionary<int32_t, Ref<SynchronizationContext>>>();
        // Null removes the entry, so the table does not keep one for a thread that has reset its
        // context.
        if (context.raw())
            s_Contexts->set_Item(me, context);
        else
            s_Contexts->Remove(me);
    }
} // namespace System::Threading

namespace System::Diagnostics
{
    Ref<Stopwatch> Stopwatch::StartNew()
    {
        Ref<Stopwatch> watch = xk::New<Stopwatch>();
        watch->Start();
        return watch;
    }

    // Has no effect while running, so a second call does not lose the time measured so far.
    void Stopwatch::Start()
    {
        if (m_Running)
            return;
        m_StartNanoseconds = NowNanoseconds();
        m_Running = true;
    }

    void Stopwatch::Stop()
    {
        if (!m_Running)
            return;
        // Adds to earlier intervals: 3 ms, a pause and then 4 ms give 7 ms in total.
        m_ElapsedNanoseconds += NowNanoseconds() - m_StartNanoseconds;
        m_Running = false;
    }

    int64_t Stopwatch::get_ElapsedMilliseconds()
    {
        // Includes the open interval, so the watch can be read without stopping it. The division
        // truncates: 1,999,999 ns reports 1 ms.
        int64_t total = m_ElapsedNanoseconds + (m_Running ? NowNanoseconds() - m_StartNanoseconds : 0);
        return total / 1000000;
    }
} // namespace System::Diagnostics

// clang-format off
XK_BEGIN_CLASS(System::UnhandledExceptionEventArgs, "mscorlib.dll", "System", "UnhandledExceptionEventArgs", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Exception, xk::FA_Private)
    XK_FIELD(m_IsTerminating, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::Object>, bool))
    XK_METHOD(get_ExceptionObject, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_IsTerminating, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::UnhandledExceptionEventHandler, "mscorlib.dll", "System", "UnhandledExceptionEventHandler", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::AppDomain, "mscorlib.dll", "System", "AppDomain", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(UnhandledException, xk::FA_Private)
    XK_STATIC_FIELD(s_CurrentDomain, xk::FA_Private)
    XK_METHOD(get_CurrentDomain, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_UnhandledException, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_UnhandledException, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::ThreadStart, "mscorlib.dll", "System.Threading", "ThreadStart", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::Thread, "mscorlib.dll", "System.Threading", "Thread", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_ManagedThreadId, xk::FA_Private)
    XK_FIELD(m_State, xk::FA_Private)
    XK_FIELD(m_Start, xk::FA_Private)
    XK_FIELD(m_Native, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<System::Threading::ThreadStart>))
    XK_METHOD(Start, xk::MA_Public)
    XK_METHOD(Join, xk::MA_Public)
    XK_METHOD(get_CurrentThread, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ManagedThreadId, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Sleep, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::Monitor, "mscorlib.dll", "System.Threading", "Monitor", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(Enter, xk::MA_Public)
    XK_METHOD(Exit, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::Interlocked, "mscorlib.dll", "System.Threading", "Interlocked", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::ManualResetEvent, "mscorlib.dll", "System.Threading", "ManualResetEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_State, xk::FA_Private)
    XK_FIELD(m_Disposed, xk::FA_Private)
    XK_CTOR_SIG(void(bool))
    XK_METHOD(Set, xk::MA_Public)
    XK_METHOD(Reset, xk::MA_Public)
    XK_METHOD(WaitOne, xk::MA_Public)
    XK_METHOD(Dispose, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::SendOrPostCallback, "mscorlib.dll", "System.Threading", "SendOrPostCallback", xk::TA_Public | xk::TA_Sealed)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Threading::SynchronizationContext, "mscorlib.dll", "System.Threading", "SynchronizationContext", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Send, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Post, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OperationStarted, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OperationCompleted, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(CreateCopy, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_Current, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetSynchronizationContext, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(System::Diagnostics::Stopwatch, "mscorlib.dll", "System.Diagnostics", "Stopwatch", xk::TA_Public)
    XK_FIELD(m_StartNanoseconds, xk::FA_Private)
    XK_FIELD(m_ElapsedNanoseconds, xk::FA_Private)
    XK_FIELD(m_Running, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(StartNew, xk::MA_Public)
    XK_METHOD(Start, xk::MA_Public)
    XK_METHOD(Stop, xk::MA_Public)
    XK_METHOD(get_ElapsedMilliseconds, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on
