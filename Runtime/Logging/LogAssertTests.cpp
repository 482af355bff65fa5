/*
 * Checks the logging calls by their effects: a test logs something, then looks at what reached the
 * console hook and the registered log callbacks. Hooks and callbacks are plain functions with no
 * context argument, so they leave their results in globals of the unnamed namespace. LogFixture
 * clears the shared ones and installs Hook and Capture before its tests, then removes them. Tests
 * declared with plain TEST get none of that and must undo the hooks, callbacks and settings they
 * change. Table tests cover the conversions between mode bits and log types.
 */
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::vector<std::pair<std::string, LogType>> g_Seen;
    std::string g_Console;

    // Copies the text into a std::string, so a test can compare it after the logging call has
    // returned, whatever the lifetime of the entry's own text.
    void Capture(const LogEntry& entry, LogType type, bool)
    {
        g_Seen.emplace_back(entry.message, type);
    }

    // Logs only in answer to "outer". Without that condition the nested "inner" entry could set
    // off another one if callbacks ever ran for nested entries.
    void LogFromInside(const LogEntry& entry, LogType, bool)
    {
        if (std::string(entry.message) == "outer")
            DebugStringToFile("inner", "F", 1, kLogMessageFlagLog);
    }

    int Hook(int, const char* format, va_list args)
    {
        char buffer[512];
        // Text over 511 characters is cut here, so tests of longer messages must check g_Seen or
        // use LevelHook.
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
            // Runs after every fixture test although only one registers LogFromInside, so
            // unregistering a callback that is not registered has to be harmless.
            UnregisterLogCallback(LogFromInside);
            SetConsoleLogHook(nullptr);
        }
    };

    TEST_F(LogFixture, PrintsTheFixedLineFormat)
    {
        DebugStringToFile("Something broke", "Runtime/Foo/Bar", 42, kLogMessageFlagError);
        EXPECT_EQ(g_Console, "Something broke (Filename: Runtime/Foo/Bar Line: 42)\n");
    }

    TEST_F(LogFixture, MacrosNameTheSourceRelativeToTheTree)
    {
        ErrorString("relative");
        // The search text stops before the line number, so edits above the ErrorString call don't
        // break the test. Moving or renaming the source does.
        EXPECT_NE(g_Console.find("(Filename: Runtime/Logging/LogAssertTests.cpp Line: "), std::string::npos)
            << g_Console;
        EXPECT_STREQ(kolvi_log_detail::SourcePathInTree("elsewhere/x.cpp"), "elsewhere/x.cpp");
        EXPECT_STREQ(kolvi_log_detail::SourcePathInTree(""), "");
    }

    TEST_F(LogFixture, ModeBitsMapToLogTypes)
    {
        // Several rows combine bits to fix which one wins. 2052 is 0x800 + 4 and must give an
        // error, not a log; 0x420100 contains the error bit 0x100 and must still give an
        // exception. A mode of 0 falls back to a plain log.
        struct Case
        {
            int mode;
            LogType type;
        } cases[] = {
            {1, kLogTypeError},  {0x100, kLogTypeError},     {0x800, kLogTypeError},        {2052, kLogTypeError},
            {2, kLogTypeAssert}, {0x200000, kLogTypeAssert}, {0x200, kLogTypeWarning},      {0x1000, kLogTypeWarning},
            {4, kLogTypeLog},    {0x40004, kLogTypeLog},     {0x420100, kLogTypeException}, {0, kLogTypeLog},
        };
        for (const Case& c : cases)
            EXPECT_EQ(LogModeToLogType(c.mode), c.type) << "mode " << c.mode;
    }

    TEST_F(LogFixture, CallbacksSeeEntriesOnlyAtDepthOne)
    {
        // Capture is already registered by SetUp, so both callbacks see "outer". The entry logged
        // from inside the second one must not reach Capture, which leaves g_Seen at one.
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
        // Posts a hand-built entry directly, because the flag under test is a field of LogEntry
        // and not an argument of DebugStringToFile.
        PostLogEntry(entry);
        EXPECT_TRUE(g_Seen.empty());
    }

    TEST_F(LogFixture, LogStringOnceDeduplicatesTheTriple)
    {
        // A fresh message per run: the seen set lives for the whole process.
        static int s_Run = 0;
        const std::string message = "once-" + std::to_string(s_Run++);
        // The triple is message, mode and the last number. Four calls make three different
        // triples, as only the second repeats an earlier one: (0x200, 7), (0x200, 8) and (0x100,
        // 7).
        LogStringOnce(message.c_str(), 0x200, 7);
        LogStringOnce(message.c_str(), 0x200, 7);
        LogStringOnce(message.c_str(), 0x200, 8);
        LogStringOnce(message.c_str(), 0x100, 7);
        EXPECT_EQ(g_Seen.size(), 3u);
    }

    // Each object's once-messages are its own (its instance ID): a program that kept making objects
    // that warn once grew the seen set for ever. It is bounded: after ten thousand others the first
    // triple shows again, while a triple seen just before stays quiet.
    TEST_F(LogFixture, LogStringOnceForgetsOnlyAfterThousandsOfOthers)
    {
        static int s_Run = 0;
        const std::string message = "bounded-once-" + std::to_string(s_Run++);
        // Capture is off and the console hook discards its input while the set is filled, so
        // g_Seen is still empty when the two checks below begin.
        UnregisterLogCallback(Capture);
        SetConsoleLogHook([](int, const char*, va_list) { return 0; });
        LogStringOnce(message.c_str(), 0x200, 1);
        // Adds 9999 triples that differ only in the number, after the one with number 1.
        for (int id = 2; id <= 10000; ++id)
            LogStringOnce(message.c_str(), 0x200, id);
        RegisterLogCallback(Capture);
        // The recent triple is checked first, while g_Seen must still be empty; the forgotten one
        // then accounts for the single entry.
        LogStringOnce(message.c_str(), 0x200, 10000);
        EXPECT_TRUE(g_Seen.empty()) << "a triple seen just before showed again";
        LogStringOnce(message.c_str(), 0x200, 1);
        EXPECT_EQ(g_Seen.size(), 1u) << "the first of ten thousand triples is remembered for ever";
    }

    TEST_F(LogFixture, FormattedEntriesLongerThanTheStackBuffer)
    {
        std::string longText(3000, 'x');
        ErrorStringFormat("%s-%d", longText.c_str(), 5);
        ASSERT_EQ(g_Seen.size(), 1u);
        // The message has 3002 characters. It is compared through Capture, since Hook would cut
        // the console copy.
        EXPECT_EQ(g_Seen[0].first, longText + "-5");
        EXPECT_EQ(g_Seen[0].second, kLogTypeError);
    }

    TEST(LogAssert, LogTypeToModeTable)
    {
        struct Case
        {
            int32_t type;
            int32_t options;
            int32_t mode;
        } cases[] = {
            {kLogTypeError, 0, 0x100},
            {kLogTypeAssert, 0, 0x200000},
            {kLogTypeWarning, 0, 0x200},
            {kLogTypeLog, 0, 0x400},
            {kLogTypeException, 0, 0x20000},
            {7, 0, 0x200000},
            {-1, 0, 0x200000},
            {kLogTypeLog, kLogOptionNoStacktrace, 0x40400},
        };
        for (const Case& c : cases)
        {
            // Types outside the enum, here 7 and -1, get the assert mode. They are left out of the
            // round trip below, because they would come back as kLogTypeAssert.
            EXPECT_EQ(LogTypeToMode(c.type, c.options), c.mode) << c.type;
            if (c.type >= 0 && c.type < kLogTypeNumLevels)
            {
                EXPECT_EQ(LogModeToLogType(LogTypeToMode(c.type, c.options)), c.type);
            }
        }
    }

    std::vector<int> g_Levels;
    int LevelHook(int level, const char* format, va_list args)
    {
        // Larger than the buffer in Hook, because the longest piece expected from PrintLongText is
        // 1023 characters plus a line break.
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, args);
        g_Console += buffer;
        g_Levels.push_back(level);
        return 0;
    }

    TEST(LogAssert, PrintLongTextSplitsAndCutsLines)
    {
        g_Console.clear();
        g_Levels.clear();
        SetConsoleLogHook(LevelHook);
        std::string longLine(1500, 'y');
        std::string text = "\r\n\nfirst\r\nsecond\n" + longLine;
        PrintLongText(text.c_str());
        PrintLongText("abcdef", 3);
        // Removed before the checks, so a failed ASSERT that leaves the test early can't leave the
        // hook installed.
        SetConsoleLogHook(nullptr);
        // Leading line breaks vanish, "\r\n" counts as one break, and the 1500 characters are
        // split into 1023 + 477. The explicit length 3 turns "abcdef" into "abc".
        EXPECT_EQ(g_Console, "first\nsecond\n" + std::string(1023, 'y') + "\n" + std::string(477, 'y') + "\nabc\n");
        ASSERT_FALSE(g_Levels.empty());
        EXPECT_EQ(g_Levels[0], 5) << "LogPrintf prints at console level 5";
    }

    int g_TraceCalls = 0;
    // Fills the two buffers with different text, so the test can tell which goes where: the
    // processed form is printed on the console and the raw form arrives in the entry's stacktrace.
    bool FakeTrace(const char* message, char* processed, char* raw, int capacity, const char*, int line, int, int)
    {
        ++g_TraceCalls;
        snprintf(processed, capacity, "at Managed.Method () [line %d]\n", line);
        snprintf(raw, capacity, "raw:%s\n", message);
        return true;
    }
    std::string g_SeenTrace;
    void CaptureTrace(const LogEntry& entry, LogType, bool)
    {
        g_SeenTrace = entry.stacktrace;
    }

    TEST(LogAssert, ScriptingStackTraceFollowsTheLogTypeSetting)
    {
        g_Console.clear();
        SetConsoleLogHook(Hook);
        SetScriptingStackTraceCallback(FakeTrace);
        RegisterLogCallback(CaptureTrace);
        g_TraceCalls = 0;

        DebugStringToFile("with trace", "File", 3, kLogMessageFlagError);
        EXPECT_EQ(g_TraceCalls, 1);
        EXPECT_EQ(g_SeenTrace, "raw:with trace\n");
        EXPECT_EQ(g_Console, "with trace at Managed.Method () [line 3]\n(Filename: File Line: 3)\n");

        SetStackTraceLogType(kLogTypeWarning, kStackTraceLogNone);
        DebugStringToFile("warning", "File", 4, kLogMessageFlagScriptingWarning);
        DebugStringToFile("no trace bit", "File", 5, kLogMessageFlagError | kLogMessageFlagDontExtractStacktrace);
        // The count stays at 1 for two separate reasons: warnings are set to no trace, and the
        // second entry carries the flag that forbids one. CaptureTrace overwrites its string each
        // time, so the empty value comes from the last entry.
        EXPECT_EQ(g_TraceCalls, 1);
        EXPECT_EQ(g_SeenTrace, "");

        // The setting would outlast this test, so warnings are put back to script-only traces.
        SetStackTraceLogType(kLogTypeWarning, kStackTraceLogScriptOnly);
        UnregisterLogCallback(CaptureTrace);
        SetScriptingStackTraceCallback(nullptr);
        SetConsoleLogHook(nullptr);
    }

    void Nop(const LogEntry&, LogType, bool) {}

    TEST(LogAssert, LogCallbackPresenceQuery)
    {
        EXPECT_FALSE(IsLogCallbackRegistered(Nop));
        RegisterLogCallback(Nop);
        EXPECT_TRUE(IsLogCallbackRegistered(Nop));
        UnregisterLogCallback(Nop);
        EXPECT_FALSE(IsLogCallbackRegistered(Nop));
    }

} // namespace
