// The program entry's one-time set-up: the engine console and an escaping exception reaching the
// system log.
#include "PlatformDependent/iPhonePlayer/KolviMain.h"

#include "Runtime/Logging/LogAssert.h"

#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace kolvi_main_tests
{
    // The sink is a plain function pointer with no context argument, so the captured text has to
    // live at namespace scope. Text is appended, which lets a test compare everything logged since
    // SetUp.
    std::string s_SystemLog;
    void CaptureSystemLog(const char* text)
    {
        s_SystemLog += text;
    }

    std::string s_PreviousHandlerSaw;
    void RecordPreviousHandler(const char* name, const char* reason, const char* callStack)
    {
        s_PreviousHandlerSaw = std::string(name) + "|" + reason + "|" + callStack;
    }

    // Sink for the death test: the child process's memory is lost to the parent, which matches
    // only what the child wrote to standard error.
    void SystemLogToStderr(const char* text)
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }

    void ThrowTornFile()
    {
        throw std::runtime_error("torn preferences file");
    }

    // Called through a pointer, so the compiler cannot see the throw end the program.
    void CallWithoutUnwinding(void (*call)()) noexcept
    {
        // The exception can't leave a noexcept function, so std::terminate runs here. Without
        // that, it would travel up into the test framework, which would catch it.
        call();
    }

    class SystemLogTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            s_SystemLog.clear();
            m_PreviousSink = hk::SetSystemLogSink(&CaptureSystemLog);
            m_PreviousHandler = hk::GetUncaughtExceptionHandler();
        }
        // Undoes all that KolviInitTrampoline installs. If its handler stayed in place, the next
        // call would remember that handler as its own predecessor and the two would call each
        // other without end.
        void TearDown() override
        {
            SetConsoleLogHook(nullptr);
            hk::SetSystemLogSink(m_PreviousSink);
            hk::SetUncaughtExceptionHandler(m_PreviousHandler);
        }
        hk::SystemLogSink m_PreviousSink = nullptr;
        hk::UncaughtExceptionHandler m_PreviousHandler = nullptr;
    };

    TEST_F(SystemLogTest, ConsoleLinesReachTheSystemLogAndStandardOutput)
    {
        KolviInitTrampoline();
        // The trampoline sets no hook under a debugger, so the system log would stay empty.
        if (hk::IsDebuggerAttached())
            GTEST_SKIP() << "the hook stays unset under a debugger";
        testing::internal::CaptureStdout();
        LogPrintf("   %s\n", "engine initialization failed");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s_SystemLog, "   engine initialization failed\n");
        EXPECT_EQ(out, "   engine initialization failed\n");
    }

    TEST_F(SystemLogTest, HookFormatsWithItsArgumentsAndAsksForStandardOutputToo)
    {
        // Installed directly rather than through the trampoline, so this test also runs under a
        // debugger.
        SetConsoleLogHook(&KolviLogToSystemLog);
        testing::internal::CaptureStdout();
        // A message holding a conversion is data, not a format of the sink.
        LogPrintf("%s|%d\n", "100%s", 7);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s_SystemLog, "100%s|7\n");
        EXPECT_EQ(out, "100%s|7\n");
    }

    TEST_F(SystemLogTest, AnEscapingExceptionIsLoggedWithItsTypeTextAndStackThenThePreviousHandlerRuns)
    {
        s_PreviousHandlerSaw.clear();
        // Must be in place before the trampoline runs, which remembers the handler it finds at
        // that moment.
        hk::SetUncaughtExceptionHandler(&RecordPreviousHandler);
        KolviInitTrampoline();
        hk::GetUncaughtExceptionHandler()("std::runtime_error", "torn preferences file", "frame 0\nframe 1");
        EXPECT_EQ(s_SystemLog, "Uncaught exception: std::runtime_error: torn preferences file\nframe 0\nframe 1");
        EXPECT_EQ(s_PreviousHandlerSaw, "std::runtime_error|torn preferences file|frame 0\nframe 1");
    }

    TEST_F(SystemLogTest, AnExceptionLeavingTheProgramReachesTheSystemLogBeforeItEnds)
    {
        // The threadsafe style starts the test binary afresh for the child instead of continuing
        // from a bare fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The sink is swapped inside the statement, so only the child writes to standard error.
        // Clearing the handler leaves the trampoline no predecessor to call. The pattern's last
        // part requires at least one stack line with a bracketed hexadecimal address.
        EXPECT_DEATH(
            {
                hk::SetSystemLogSink(&SystemLogToStderr);
                hk::SetUncaughtExceptionHandler(nullptr);
                KolviInitTrampoline();
                CallWithoutUnwinding(&ThrowTornFile);
            },
            "Uncaught exception: std::runtime_error: torn preferences file\n.*\\[0x[0-9a-f]+\\]");
    }
} // namespace kolvi_main_tests
