// Threads started from managed code and the application domain's unhandled-exception
// event: raised on the thread whose code let an exception escape (a started thread or the
// finalizer thread), which then ends while the process goes on.
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/threading.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace XkThreadTest
{
    using xk::Ref;

    // One raised event, reduced to plain values inside the handler, so a test can inspect it later
    // from its own thread without holding the exception object.
    struct Seen
    {
        std::string exceptionClass;
        bool terminating;
        bool onFinalizerThread;
        std::thread::id thread;
    };
    // Guards g_Seen, because the handler runs on whichever thread let the exception escape.
    std::mutex g_SeenMutex;
    std::vector<Seen> g_Seen;
    std::atomic<bool> g_HandlerThrows{false};

    // Gives the class name with its namespace, such as "System.ArgumentException", or "null" when
    // there is no exception object.
    std::string ClassName(Ref<System::Object> e)
    {
        if (!e.raw())
            return "null";
        return xk::Utf8Of(xk::ClassNameString(xk::ToObject(e.raw())->klass_));
    }

    // Records the event before it may throw, so a failing handler still leaves its entry. The
    // inner block releases the mutex before the throw.
    void RecordUnhandled(Ref<System::Object>, Ref<System::UnhandledExceptionEventArgs> args)
    {
        Ref<System::Object> e = args->get_ExceptionObject();
        {
            std::lock_guard<std::mutex> lock(g_SeenMutex);
            g_Seen.push_back(
                Seen{ClassName(e), args->get_IsTerminating(), xk_is_finalizer_thread(), std::this_thread::get_id()});
        }
        if (g_HandlerThrows)
            xk::ThrowInvalidOperation("handler failed");
    }

    // A plain variable: the started thread writes it, and the tests read it only after Join has
    // returned.
    std::thread::id g_RanOn;
    void ThrowArgument()
    {
        g_RanOn = std::this_thread::get_id();
        xk::ThrowArgument("from the thread");
    }
    void RunQuietly()
    {
        g_RanOn = std::this_thread::get_id();
    }

    class ThrowingFinalizable : public System::Object
    {
        XK_CLASS(ThrowingFinalizable, System::Object)
      public:
        void Finalize() override { xk::ThrowInvalidOperation("finalizer failed"); }
    };
} // namespace XkThreadTest

// clang-format off
XK_BEGIN_CLASS(XkThreadTest::ThrowingFinalizable, "XenkapTests.dll", "XkTest", "ThrowingFinalizable", xk::TA_Public)
    XK_FINALIZER()
    XK_CTOR()
XK_END_CLASS()
// clang-format on

namespace xenkap_thread_tests
{
    using namespace XkThreadTest;

    // Subscribes RecordUnhandled around each test and starts it with no recorded events and a
    // handler that doesn't throw.
    class XenkapThreads : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            g_Seen.clear();
            g_HandlerThrows = false;
            // Kept in a member so that TearDown removes the same delegate that was added here.
            m_Handler = xk::MakeDelegate<System::UnhandledExceptionEventHandler>(&RecordUnhandled);
            System::AppDomain::get_CurrentDomain()->add_UnhandledException(m_Handler);
        }
        void TearDown() override { System::AppDomain::get_CurrentDomain()->remove_UnhandledException(m_Handler); }
        // Starts a thread on a plain function and returns it already running; the caller joins it.
        static Ref<System::Threading::Thread> Started(void (*body)())
        {
            Ref<System::Threading::Thread> thread =
                xk::New<System::Threading::Thread>(xk::MakeDelegate<System::Threading::ThreadStart>(body));
            thread->Start();
            return thread;
        }
        Ref<System::UnhandledExceptionEventHandler> m_Handler;
    };

    TEST_F(XenkapThreads, AnExceptionEscapingAThreadRaisesTheEventThereAndOnlyThatThreadEnds)
    {
        Ref<System::Threading::Thread> thread = Started(&ThrowArgument);
        thread->Join();
        ASSERT_EQ(g_Seen.size(), 1u);
        EXPECT_EQ(g_Seen[0].exceptionClass, "System.ArgumentException");
        EXPECT_FALSE(g_Seen[0].terminating);
        EXPECT_EQ(g_Seen[0].thread, g_RanOn);
        // The event ran on the started thread, not on the thread waiting in Join.
        EXPECT_NE(g_Seen[0].thread, std::this_thread::get_id());

        // A handler's own exception is dropped; the next thread still reports.
        g_HandlerThrows = true;
        // Join comes before the flag is reset, so the handler on that thread still sees true.
        Started(&ThrowArgument)->Join();
        g_HandlerThrows = false;
        Started(&RunQuietly)->Join();
        // One entry from each throwing thread makes two; the quiet thread adds none.
        EXPECT_EQ(g_Seen.size(), 2u);
    }

    // A thread needs a delegate, can be started only once, and can be joined only after Start.
    // Joining again after it has ended simply returns.
    TEST_F(XenkapThreads, ThreadStateIsChecked)
    {
        EXPECT_THROW(xk::New<System::Threading::Thread>(Ref<System::Threading::ThreadStart>()),
                     xk::Thrown<System::ArgumentNullException>);
        Ref<System::Threading::Thread> thread =
            xk::New<System::Threading::Thread>(xk::MakeDelegate<System::Threading::ThreadStart>(&RunQuietly));
        EXPECT_THROW(thread->Join(), xk::Thrown<System::Threading::ThreadStateException>);
        thread->Start();
        EXPECT_THROW(thread->Start(), xk::Thrown<System::Threading::ThreadStateException>);
        thread->Join();
        thread->Join();
        EXPECT_TRUE(g_Seen.empty());
    }

    // Kept out of line so that the loop's references live in a frame that is gone before the
    // collection. Inlined, they could stay in the test's own frame, where a conservative scan
    // might find them and keep objects alive.
    [[gnu::noinline]] void MakeThrowingGarbage(int n)
    {
        for (int i = 0; i < n; ++i)
            xk::New<ThrowingFinalizable>();
    }

    TEST_F(XenkapThreads, AnExceptionEscapingAFinalizerRaisesTheEventOnTheFinalizerThread)
    {
        MakeThrowingGarbage(20);
        xk::test::CollectFully();
        // These entries were added on the finalizer thread, so the list is read under the lock.
        std::lock_guard<std::mutex> lock(g_SeenMutex);
        // Needing ten events from twenty objects also shows that finalization carries on after the
        // first finalizer throws.
        ASSERT_GE(g_Seen.size(), 10u); // conservative scanning may keep a stray one
        for (const Seen& seen : g_Seen)
        {
            EXPECT_EQ(seen.exceptionClass, "System.InvalidOperationException");
            EXPECT_TRUE(seen.onFinalizerThread);
        }
    }
} // namespace xenkap_thread_tests
