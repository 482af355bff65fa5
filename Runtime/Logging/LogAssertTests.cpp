#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::pair<std::string, LogType>> g_Seen;
    std::string g_Console;

    void Capture(const LogEntry& entry, LogType type, bool)
    {
        g_Seen.emplace_back(entry.message, type);
    }

    void LogFromInside(const LogEntry& entry, LogType, bool)
    {
        if (std::string(entry.message) == "outer")
            DebugStringToFile("inner", "F", 1, kLogMessageFlagLog);
    }

    int Hook(int, const char* format, va_list args)
    {
        char buffer[512];
        vsnprintf(buffer, sizeof(buffer), format, args);
        g_Console += buffer;
        return 0;
    }

    struct LogFixture : ::testing::Test
    {
        void SetUp() override
        {
            g_Seen.clear();
            g_Console.clear();
            SetConsoleLogHook(Hook);
            RegisterLogCallback(Capture);
        }
        void TearDown() override
        {
            UnregisterLogCallback(Capture);
            UnregisterLogCallback(LogFromInside);
            SetConsoleLogHook(nullptr);
        }
    };
}

TEST_F(LogFixture, PrintsTheFixedLineFormat)
{
    DebugStringToFile("Something broke", "Runtime/Foo/Bar", 42, kLogMessageFlagError);
    EXPECT_EQ(g_Console, "Something broke (Filename: Runtime/Foo/Bar Line: 42)\n");
}

TEST_F(LogFixture, ModeBitsMapToLogTypes)
{
    struct Case { int mode; LogType type; } cases[] = {
        {1, kLogTypeError}, {0x100, kLogTypeError}, {0x800, kLogTypeError}, {2052, kLogTypeError},
        {2, kLogTypeAssert}, {0x200000, kLogTypeAssert}, {0x200, kLogTypeWarning}, {0x1000, kLogTypeWarning},
        {4, kLogTypeLog}, {0x40004, kLogTypeLog}, {0x420100, kLogTypeException}, {0, kLogTypeLog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogModeToLogType(c.mode), c.type) << "mode " << c.mode;
}

TEST_F(LogFixture, CallbacksSeeEntriesOnlyAtDepthOne)
{
    RegisterLogCallback(LogFromInside);
    DebugStringToFile("outer", "F", 1, kLogMessageFlagLog);
    ASSERT_EQ(g_Seen.size(), 1u);
    EXPECT_EQ(g_Seen[0].first, "outer");
    // The nested entry was still printed.
    EXPECT_NE(g_Console.find("inner"), std::string::npos);
}

TEST_F(LogFixture, EntriesNotForwardedWhenFlagCleared)
{
    LogEntry entry;
    entry.message = "quiet";
    entry.mode = kLogMessageFlagLog;
    entry.forwardToLogCallbacks = false;
    PostLogEntry(entry);
    EXPECT_TRUE(g_Seen.empty());
}

TEST_F(LogFixture, LogStringOnceDeduplicatesTheTriple)
{
    LogStringOnce("once-a", 0x200, 7);
    LogStringOnce("once-a", 0x200, 7);
    LogStringOnce("once-a", 0x200, 8);
    LogStringOnce("once-a", 0x100, 7);
    EXPECT_EQ(g_Seen.size(), 3u);
}

TEST_F(LogFixture, FormattedEntriesLongerThanTheStackBuffer)
{
    std::string longText(3000, 'x');
    ErrorStringFormat("%s-%d", longText.c_str(), 5);
    ASSERT_EQ(g_Seen.size(), 1u);
    EXPECT_EQ(g_Seen[0].first, longText + "-5");
    EXPECT_EQ(g_Seen[0].second, kLogTypeError);
}
