/*
 * Checks boot configuration parsing from text, from arguments and from a file followed by
 * arguments, then the command-line options and the engine version texts. The parsing tests build
 * their own BootConfigData and look only at what its methods return. The command-line test changes
 * process-wide state through CommandLine::Initialize, so its steps depend on their order.
 */
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/CommandLine.h"

#include "Runtime/Logging/LogAssert.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    void Parse(BootConfigData& config, const char* text)
    {
        config.Clear();
        config.AddText(text, std::strlen(text));
    }
} // namespace

TEST(BootConfigData, ParsesKeyValueLines)
{
    BootConfigData config;
    Parse(config, "gfx-enable-gfx-jobs=1\r\n"
                  "  spaced key  =  spaced value \n"
                  "no-value-key\n"
                  "empty-value=\n"
                  "\n"
                  "=orphan value\n"
                  "multi=a\n"
                  "multi=b\n"
                  "equals=x=y\n"
                  "last-line-without-newline=7");
    EXPECT_STREQ(config.GetValue("gfx-enable-gfx-jobs"), "1");
    EXPECT_STREQ(config.GetValue("spaced key"), "spaced value");
    EXPECT_TRUE(config.HasKey("no-value-key"));
    // The key exists but holds no value, which gives null; "empty-value=" holds one empty value,
    // which gives "" below.
    EXPECT_EQ(config.GetValue("no-value-key"), nullptr);
    EXPECT_STREQ(config.GetValue("empty-value"), "");
    // The line "=orphan value" has an empty key and is dropped, so nothing is filed under "".
    EXPECT_FALSE(config.HasKey(""));
    EXPECT_EQ(config.GetValueCount("multi"), 2u);
    EXPECT_STREQ(config.GetValue("multi", 1), "b");
    EXPECT_EQ(config.GetValue("multi", 2), nullptr);
    EXPECT_STREQ(config.GetValue("equals"), "x=y");
    EXPECT_STREQ(config.GetValue("last-line-without-newline"), "7");
    EXPECT_FALSE(config.HasKey("missing"));
}

TEST(BootConfigData, IntegerOptionWithDefaults)
{
    BootConfigData config;
    Parse(config, "a=42\nb=junk\nc\nd=-7x\ne= 12\n");
    // The default of 99 matches no number in the text, so each row shows whether the default was
    // used: "junk" scans to 0, while "c", a key without a value, falls back to 99.
    struct Case
    {
        const char* key;
        int32_t value;
    } cases[] = {
        {"a", 42}, {"b", 0}, {"c", 99}, {"d", -7}, {"e", 12}, {"missing", 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBootConfigInt(config, c.key, 99), c.value) << c.key;
    EXPECT_EQ(GetBootConfigInt(config, "preload-manager-thread-stack-size", 0), 0);
}

TEST(BootConfigData, BooleanOption)
{
    BootConfigData config;
    Parse(config, "p\nq=\nr=YES\ns=off\nt=maybe\nu=0\n");
    // Where the text decides, the default is the opposite of the expected result, so falling
    // through to it would fail. "t" holds "maybe" and runs with both defaults to show that it
    // returns whichever one is given.
    struct Case
    {
        const char* key;
        bool defaultValue;
        bool value;
    } cases[] = {
        {"p", false, true}, {"q", false, true},  {"r", false, true},      {"s", true, false},
        {"t", true, true},  {"t", false, false}, {"missing", true, true}, {"u", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBootConfigBool(config, c.key, c.defaultValue), c.value) << c.key;
}

TEST(BootConfigData, ArgumentsStartKeysAndCollectValues)
{
    // Expected split: "loose" goes to the empty key, "force-gfx-mt" has no values, "screen-width"
    // has "640" and "-5", and "x" has "a" and "b".
    const char* argv[] = {"loose", "-force-gfx-mt", "-screen-width", "640", "-5", "-x", "a", "b"};
    BootConfigData config;
    config.InitFromArguments(argv, 8);
    EXPECT_STREQ(config.GetValue(""), "loose");
    EXPECT_TRUE(config.HasKey("force-gfx-mt"));
    EXPECT_EQ(config.GetValueCount("force-gfx-mt"), 0u);
    EXPECT_EQ(config.GetValueCount("screen-width"), 2u) << "-5 is a value, not a key";
    EXPECT_STREQ(config.GetValue("screen-width", 1), "-5");
    EXPECT_STREQ(config.GetValue("x", 1), "b");
}

TEST(BootConfigData, FileThenArguments)
{
    testsupport::TemporaryFolder folder("bootconfig");
    std::ofstream(folder.PathOf("boot.config")) << "from-file=1\nshared=file\n";

    const char* argv[] = {"-shared", "arg"};
    BootConfigData config;
    // With a count of 0 no argument is read, so this leaves the configuration empty.
    config.InitFromArguments(argv, 0);
    ASSERT_TRUE(config.InitFromFileAndArguments(argv, 2, "%s/%s", folder.Path().c_str(), "boot.config"));
    EXPECT_STREQ(config.GetValue("from-file"), "1");
    EXPECT_EQ(config.GetValueCount("shared"), 2u);
    EXPECT_STREQ(config.GetValue("shared", 1), "arg");

    // A missing file leaves the configuration as it was.
    EXPECT_FALSE(config.InitFromFileAndArguments(nullptr, 0, "%s", "/nonexistent/boot.config"));
    EXPECT_STREQ(config.GetValue("from-file"), "1");
}

// Keys are found through an index: a file of many keys reads in linear time (a scan per
// line made 200,000 keys take minutes), in first-seen order, values collected per key.
TEST(BootConfigData, ManyKeysKeepTheirValues)
{
    constexpr int kKeys = 200000;
    std::string text;
    for (int i = 0; i < kKeys; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // These repeat an early key and the last one after all 200,000 lines, so their values must
    // join the existing entries instead of making new ones.
    text += "key7=again\nkey199999=last\n";
    BootConfigData config;
    config.AddText(text.data(), text.size());
    for (int i : {0, 7, 123456, kKeys - 1})
        EXPECT_STREQ(config.GetValue(("key" + std::to_string(i)).c_str()), std::to_string(i).c_str()) << i;
    EXPECT_EQ(config.GetValueCount("key7"), 2u);
    EXPECT_STREQ(config.GetValue("key7", 1), "again");
    EXPECT_STREQ(config.GetValue("key199999", 1), "last");
    EXPECT_FALSE(config.HasKey("key200000"));
    // Clearing forgets the index too.
    config.Clear();
    EXPECT_FALSE(config.HasKey("key7"));
    config.AddText("key7=fresh", 10);
    // One value: neither "7" nor "again" from before the clear has come back.
    EXPECT_EQ(config.GetValueCount("key7"), 1u);
}

// Only a regular file is read as the boot file: a folder, a device or a FIFO in its
// place is refused (as a missing file is) instead of reading forever or blocking.
TEST(BootConfigData, OnlyARegularFileIsRead)
{
    testsupport::TemporaryFolder folder("bootconfigdir");
    ASSERT_TRUE(folder.IsValid());
    const std::string dir = folder.Path(), fifo = dir + "/fifo", sub = dir + "/sub";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // Each path is refused at its own point: the FIFO, the folder and the device open but are not
    // regular files, and the missing path fails to open.
    for (const std::string& path : {fifo, sub, std::string("/dev/zero"), dir + "/missing"})
    {
        BootConfigData config;
        config.AddText("kept=1", 6);
        EXPECT_FALSE(config.InitFromFileAndArguments(nullptr, 0, "%s", path.c_str())) << path;
        EXPECT_STREQ(config.GetValue("kept"), "1") << path;
    }
}

TEST(CommandLine, OptionsAndBatchMode)
{
    const char* argv[] = {"kolvi-player", "-BatchMode", "-logFile", "out.txt", "-automated", "-last"};
    CommandLine::Initialize(6, argv);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_TRUE(IsAutomated());
    EXPECT_FALSE(IsInteractiveSession());
    EXPECT_TRUE(CommandLineHasOption("batchmode"));
    // A longer name must not match the given "-logFile".
    EXPECT_FALSE(CommandLineHasOption("logFile2"));
    EXPECT_EQ(CommandLineGetOptionValue("logfile"), "out.txt");
    EXPECT_EQ(CommandLineGetOptionValue("automated"), "") << "followed by another option";
    EXPECT_EQ(CommandLineGetOptionValue("last"), "");
    CommandLine::SetBatchMode(false);
    EXPECT_FALSE(IsBatchmode());

    const char* traceArgs[] = {"p", "-stackTraceLogType", "Full"};
    CommandLine::Initialize(3, traceArgs);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogFull);
    const char* plain[] = {"p"};
    // Initialize starts over: of the arguments given earlier none is left, and index 1 is past the
    // end.
    CommandLine::Initialize(1, plain);
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsInteractiveSession());
    EXPECT_EQ(CommandLine::GetArgumentCount(), 1);
    EXPECT_EQ(CommandLine::GetArgument(1), nullptr);
    // Puts each log type on one setting, so that the "Full" from above does not reach later tests
    // in this process.
    for (int t = 0; t < kLogTypeNumLevels; ++t)
        SetStackTraceLogType((LogType)t, kStackTraceLogScriptOnly);
}

#include "Runtime/Misc/EngineVersion.h"

TEST(EngineVersion, VersionTextsAndSeed)
{
    EXPECT_STREQ(GetEngineVersion(), "2019.2.17r1");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(GetEngineVersionWithRevision()).rfind("2019.2.17r1 (", 0), 0u);
    // Both buffers start as zeros, so calls that wrote nothing would leave them equal and fail the
    // comparison.
    uint8_t a[16] = {}, b[16] = {};
    EngineVersionSeed(a);
    EngineVersionSeed(b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
}
