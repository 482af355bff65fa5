// The managed side of the application's events and of the main thread's
// synchronization context: who is asked to quit and when the asking stops, which log
// handlers a message reaches, and when posted and sent work runs.
#include "KolviEngine/Application.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/KolviSynchronizationContext.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ApplicationTest
{
    using xk::Ref;
    std::vector<std::string> g_Notes;

    // Counts the exceptions the logger hands it.
    class CountingHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(CountingHandler, System::Object)
      public:
        int32_t exceptions = 0;
        void LogFormatted(KolviEngine::LogType, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
        }
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override { ++exceptions; }
    };
} // namespace ApplicationTest

// clang-format off
XK_BEGIN_CLASS(ApplicationTest::CountingHandler, "ApplicationTests.dll", "", "CountingHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_FIELD(exceptions, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace application_tests
{
    using namespace ApplicationTest;
    using namespace xk::literals;
    using KolviEngine::Application;
    using KolviEngine::KolviSynchronizationContext;
    using System::Threading::SendOrPostCallback;

    std::string Notes()
    {
        std::string all;
        for (const std::string& n : g_Notes)
            all += (all.empty() ? "" : " ") + n;
        g_Notes.clear();
        return all;
    }

    class ApplicationEvents : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            g_Notes.clear();
            handler = xk::New<CountingHandler>();
            // A fresh logger: one left by another test may be switched off.
            KolviEngine::Debug::s_Logger = nullptr;
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())->handler =
                Ref<KolviEngine::ILogHandler>(handler);
            Application::wantsToQuit = nullptr;
            Application::logHandlers = nullptr;
            Application::threadedLogHandlers = nullptr;
        }
        void TearDown() override { KolviEngine::Debug::s_Logger = nullptr; }

        Ref<CountingHandler> handler;
    };

    // Answers of the wantsToQuit handlers in order ('t' true, 'f' false, 'x' throws).
    Ref<System::Func1<bool>> Asker(char answer, int index)
    {
        return xk::MakeDelegate<System::Func1<bool>>(
            [answer, index]() -> bool
            {
                g_Notes.push_back("asked" + std::to_string(index));
                if (answer == 'x')
                    xk::ThrowInvalidOperation("handler failed");
                return answer == 't';
            });
    }

    TEST_F(ApplicationEvents, WantsToQuitAsksInOrderUntilOneRefuses)
    {
        struct Case
        {
            const char* answers;
            bool quits;
            const char* asked;
            int32_t logged;
        } cases[] = {
            {"", true, "", 0},
            {"tt", true, "asked0 asked1", 0},
            {"tft", false, "asked0 asked1", 0},
            {"xt", true, "asked0 asked1", 1},
            {"xf", false, "asked0 asked1", 1},
        };
        for (const Case& c : cases)
        {
            Application::wantsToQuit = nullptr;
            handler->exceptions = 0;
            for (int i = 0; c.answers[i] != 0; ++i)
                Application::add_wantsToQuit(Asker(c.answers[i], i));
            EXPECT_EQ(Application::Internal_ApplicationWantsToQuit(), c.quits) << c.answers;
            EXPECT_EQ(Notes(), c.asked) << c.answers;
            EXPECT_EQ(handler->exceptions, c.logged) << c.answers;
        }
    }

    TEST_F(ApplicationEvents, RemovedHandlersAreNotAskedAgain)
    {
        Ref<System::Func1<bool>> refuse = Asker('f', 0);
        Application::add_wantsToQuit(refuse);
        Application::add_wantsToQuit(Asker('t', 1));
        Application::remove_wantsToQuit(refuse);
        EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
        EXPECT_EQ(Notes(), "asked1");
    }

    TEST_F(ApplicationEvents, LogMessagesReachMainThreadHandlersOnlyFromTheMainThread)
    {
        auto recorder = [](const char* who)
        {
            return xk::MakeDelegate<Application::LogCallback>(
                [who](Ref<System::String> message, Ref<System::String>, KolviEngine::LogType type)
                {
                    std::string text(size_t(message->get_Length()), ' ');
                    for (int32_t i = 0; i < message->get_Length(); ++i)
                        text[size_t(i)] = char(message->data()[i]);
                    g_Notes.push_back(std::string(who) + ":" + text + ":" + std::to_string(int32_t(type)));
                });
        };
        Application::logHandlers = recorder("main");
        Application::threadedLogHandlers = recorder("any");
        Application::CallLogCallback(u"a"_s, u""_s, KolviEngine::LogType::Warning, true);
        Application::CallLogCallback(u"b"_s, u""_s, KolviEngine::LogType::Error, false);
        EXPECT_EQ(Notes(), "main:a:2 any:a:2 any:b:0");
        Application::logHandlers = nullptr;
        Application::threadedLogHandlers = nullptr;
        Application::CallLogCallback(u"c"_s, u""_s, KolviEngine::LogType::Log, true);
        EXPECT_EQ(Notes(), "");
    }

    class SynchronizationContext : public ApplicationEvents
    {
      protected:
        void SetUp() override
        {
            ApplicationEvents::SetUp();
            KolviSynchronizationContext::InitializeSynchronizationContext();
            context = System::Threading::SynchronizationContext::get_Current();
            ASSERT_EQ(xk::ClassOfObject(context), xk::ClassOf<KolviSynchronizationContext>());
        }
        void TearDown() override
        {
            System::Threading::SynchronizationContext::SetSynchronizationContext(nullptr);
            ApplicationEvents::TearDown();
        }

        static Ref<SendOrPostCallback> Work(const std::string& name)
        {
            return xk::MakeDelegate<SendOrPostCallback>([name](Ref<System::Object>) { g_Notes.push_back(name); });
        }

        // Runs fn on an attached worker thread.
        template <class F> static std::thread Worker(F fn)
        {
            return std::thread(
                [fn]
                {
                    xk_thread_attach(xk_get_domain());
                    fn();
                    xk_thread_detach();
                });
        }

        Ref<System::Threading::SynchronizationContext> context;
    };

    TEST_F(SynchronizationContext, PostedWorkRunsAtTheNextPassInQueueOrder)
    {
        context->Post(Work("first"), nullptr);
        Ref<System::Threading::SynchronizationContext> copy = context->CreateCopy();
        Worker([copy] { copy->Post(Work("from worker"), nullptr); }).join();
        context->Post(xk::MakeDelegate<SendOrPostCallback>(
                          [this](Ref<System::Object>)
                          {
                              g_Notes.push_back("poster");
                              context->Post(Work("next pass"), nullptr);
                          }),
                      nullptr);
        EXPECT_EQ(Notes(), "");
        KolviSynchronizationContext::ExecuteTasks();
        EXPECT_EQ(Notes(), "first from worker poster");
        KolviSynchronizationContext::ExecuteTasks();
        EXPECT_EQ(Notes(), "next pass");
    }

    TEST_F(SynchronizationContext, AFailingItemIsLoggedAndTheRestOfThePassRuns)
    {
        context->Post(
            xk::MakeDelegate<SendOrPostCallback>([](Ref<System::Object>) { xk::ThrowInvalidOperation("work failed"); }),
            nullptr);
        context->Post(Work("after"), nullptr);
        KolviSynchronizationContext::ExecuteTasks();
        EXPECT_EQ(Notes(), "after");
        EXPECT_EQ(handler->exceptions, 1);
    }

    TEST_F(SynchronizationContext, SendRunsAtOnceOnTheMainThreadAndWaitsElsewhere)
    {
        context->Send(Work("inline"), nullptr);
        EXPECT_EQ(Notes(), "inline");
        EXPECT_THROW(context->Send(xk::MakeDelegate<SendOrPostCallback>([](Ref<System::Object>)
                                                                        { xk::ThrowInvalidOperation("x"); }),
                                   nullptr),
                     xk::Thrown<System::InvalidOperationException>);

        std::atomic<bool> returned{false};
        Ref<System::Threading::SynchronizationContext> shared = context;
        std::thread sender = Worker(
            [shared, &returned]
            {
                shared->Send(xk::MakeDelegate<SendOrPostCallback>([](Ref<System::Object>)
                                                                  { xk::ThrowInvalidOperation("sent work"); }),
                             nullptr);
                returned = true;
            });
        // The sender waits until the main thread's pass ran its (failing) work.
        while (!KolviSynchronizationContext::ExecutePendingTasks(0) || !returned)
        {
            EXPECT_FALSE(returned && handler->exceptions == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sender.join();
        EXPECT_EQ(handler->exceptions, 1);
    }

    TEST_F(SynchronizationContext, PendingTasksCountOperationsInProgress)
    {
        EXPECT_TRUE(KolviSynchronizationContext::ExecutePendingTasks(0));
        context->OperationStarted();
        EXPECT_FALSE(KolviSynchronizationContext::ExecutePendingTasks(0));
        context->OperationCompleted();
        context->Post(Work("pending"), nullptr);
        EXPECT_TRUE(KolviSynchronizationContext::ExecutePendingTasks(100));
        EXPECT_EQ(Notes(), "pending");
    }

    TEST_F(SynchronizationContext, ExecuteTasksIgnoresAnotherContextClass)
    {
        context->Post(Work("queued"), nullptr);
        System::Threading::SynchronizationContext::SetSynchronizationContext(
            xk::New<System::Threading::SynchronizationContext>());
        KolviSynchronizationContext::ExecuteTasks();
        EXPECT_EQ(Notes(), "");
        System::Threading::SynchronizationContext::SetSynchronizationContext(context);
        KolviSynchronizationContext::ExecuteTasks();
        EXPECT_EQ(Notes(), "queued");
    }
} // namespace application_tests
