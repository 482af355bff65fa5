// The program entry's one-time set-up: the engine console reaching the system log.
#include "PlatformDependent/iPhonePlayer/KolviMain.h"

#include "Runtime/Logging/LogAssert.h"

#include "platform/hostkit/Diagnostics.h"
#include "platform/hostkit/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace kolvi_main_tests
{
    std::string s_SystemLog;
    void CaptureSystemLog(const char* text)
    {
        s_SystemLog += text;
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
        SetConsoleLogHook(&KolviLogToSystemLog);
        testing::internal::CaptureStdout();
        // A message holding a conversion is data, not a format of the sink.
        LogPrintf("%s|%d\n", "100%s", 7);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s_SystemLog, "100%s|7\n");
        EXPECT_EQ(out, "100%s|7\n");
    }
} // namespace kolvi_main_tests
