#pragma once
// The class library's threading pieces that managed code here needs: threads started
// from managed code, the current thread's managed ID and sleeping
// (System.Threading.Thread), the application domain's unhandled-exception event, object locks
// (System.Threading.Monitor), atomic reference exchange (System.Threading.Interlocked),
// manual-reset events, the synchronization-context base class with its per-thread
// current context, the send-or-post callback, and System.Diagnostics.Stopwatch.
//
// Monitor locks are recursive and keyed by the object's identity (objects never move);
// a lock entered must be exited on the same thread. The current synchronization context
// is kept per thread in collected memory, so it lives while its thread has it set.
//
// Thread-safe unless a member says otherwise.

#include "xk/delegate.h"

#include <cstdint>

namespace System
{
    class UnhandledExceptionEventArgs : public Object
    {
        XK_CLASS(UnhandledExceptionEventArgs, Object)
      public:
        Ref<Object> m_Exception;
        bool m_IsTerminating = false;

        void ctor(Ref<Object> exception, bool isTerminating);
        Ref<Object> get_ExceptionObject() { return m_Exception; }
        bool get_IsTerminating() { return m_IsTerminating; }
    };

    class UnhandledExceptionEventHandler : public xk::DelegateOf<void(Ref<Object>, Ref<UnhandledExceptionEventArgs>)>
    {
        XK_CLASS(UnhandledExceptionEventHandler, xk::DelegateOf<void(Ref<Object>, Ref<UnhandledExceptionEventArgs>)>)
    };

    // The one application domain. Its UnhandledException event is raised on the thread
    // whose managed code let an exception escape: a thread started from managed code or the
    // finalizer thread. That thread's work then ends; the process goes on (IsTerminating is
    // false). Exceptions thrown by the handlers are reported to the runtime log and dropped.
    class AppDomain : public Object
    {
        XK_CLASS(AppDomain, Object)
      public:
        Ref<UnhandledExceptionEventHandler> UnhandledException;

        static Ref<AppDomain> get_CurrentDomain();
        void add_UnhandledException(Ref<UnhandledExceptionEventHandler> handler);
        void remove_UnhandledException(Ref<UnhandledExceptionEventHandler> handler);

        static inline constinit Ref<AppDomain> s_CurrentDomain;
    };
} // namespace System

namespace xk
{
    // Raises the domain's UnhandledException event for `exception` (a header pointer; null
    // is reported as such). Never throws.
    void RaiseUnhandledException(void* exception) noexcept;
    // The same for the exception being handled; call from inside a catch block.
    void RaiseCurrentExceptionAsUnhandled() noexcept;
} // namespace xk

namespace System::Threading
{
    class ThreadStart : public xk::DelegateOf<void()>
    {
        XK_CLASS(ThreadStart, xk::DelegateOf<void()>)
    };

    class Thread : public Object
    {
        XK_CLASS(Thread, Object)
      public:
        int32_t m_ManagedThreadId = 0;
        int32_t m_State = 0; // 0 unstarted, 1 started, 2 joined
        Ref<ThreadStart> m_Start;
        void* m_Native = nullptr;

        // The object of a thread not started here (get_CurrentThread).
        void ctor() {}
        // A null start raises ArgumentNullException "start".
        void ctor(Ref<ThreadStart> start);
        // Runs the start delegate on a new thread registered with the collector; an
        // exception escaping it raises the domain's UnhandledException event there. A
        // second Start raises ThreadStateException.
        void Start();
        // Waits for the thread's end; unstarted raises ThreadStateException, a second Join
        // returns at once.
        void Join();

        // An object carrying the calling thread's ID, which stays the same for the
        // thread's life; IDs count up from 1 in the order threads first ask.
        static Ref<Thread> get_CurrentThread();
        int32_t get_ManagedThreadId() { return m_ManagedThreadId; }
        static void Sleep(int32_t milliseconds);
    };

    class Monitor : public Object
    {
        XK_CLASS(Monitor, Object)
      public:
        // A null object raises ArgumentNullException "obj".
        static void Enter(Ref<Object> obj);
        // Exiting a lock the thread does not hold raises SynchronizationLockException.
        static void Exit(Ref<Object> obj);
    };

    // Enters on construction, exits however the scope is left.
    class MonitorScope
    {
      public:
        explicit MonitorScope(Ref<Object> obj) : m_Object(obj) { Monitor::Enter(obj); }
        ~MonitorScope() { Monitor::Exit(m_Object); }
        MonitorScope(const MonitorScope&) = delete;
        MonitorScope& operator=(const MonitorScope&) = delete;

      private:
        Ref<Object> m_Object;
    };

    class Interlocked : public Object
    {
        XK_CLASS(Interlocked, Object)
      public:
        static int32_t Increment(int32_t& location);
        static int32_t Decrement(int32_t& location);
        // Stores value when the slot holds comparand; returns what the slot held.
        template <class T> static Ref<T> CompareExchange(Ref<T>& location, Ref<T> value, Ref<T> comparand)
        {
            void* expected = comparand.raw();
            __atomic_compare_exchange_n(reinterpret_cast<void**>(&location), &expected, value.raw(), false,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
            return Ref<T>::FromRaw(expected);
        }
    };

    class ManualResetEvent : public Object
    {
        XK_CLASS(ManualResetEvent, Object)
      public:
        int32_t m_State = 0;
        int32_t m_Disposed = 0;

        void ctor(bool initialState);
        bool Set();
        bool Reset();
        // Waits until the event is set (returns true at once when it is).
        bool WaitOne();
        void Dispose();
    };

    class SendOrPostCallback : public xk::DelegateOf<void(Ref<Object>)>
    {
        XK_CLASS(SendOrPostCallback, xk::DelegateOf<void(Ref<Object>)>)
    };

    class SynchronizationContext : public Object
    {
        XK_CLASS(SynchronizationContext, Object)
      public:
        void ctor() {}
        // The base class runs sent work at once and posted work at once as well (there is
        // no thread pool here); subclasses decide where work runs.
        virtual void Send(Ref<SendOrPostCallback> d, Ref<Object> state);
        virtual void Post(Ref<SendOrPostCallback> d, Ref<Object> state);
        virtual void OperationStarted() {}
        virtual void OperationCompleted() {}
        virtual Ref<SynchronizationContext> CreateCopy();

        // The calling thread's context; null when none was set.
        static Ref<SynchronizationContext> get_Current();
        static void SetSynchronizationContext(Ref<SynchronizationContext> context);
    };
} // namespace System::Threading

namespace System::Diagnostics
{
    class Stopwatch : public Object
    {
        XK_CLASS(Stopwatch, Object)
      public:
        int64_t m_StartNanoseconds = 0;
        int64_t m_ElapsedNanoseconds = 0;
        bool m_Running = false;

        void ctor() {}
        static Ref<Stopwatch> StartNew();
        void Start();
        void Stop();
        int64_t get_ElapsedMilliseconds();
    };
} // namespace System::Diagnostics
