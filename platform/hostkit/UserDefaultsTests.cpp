/*
 * Exercises the store against real files in a temporary folder, mostly by saving with one
 * UserDefaults and loading with a second one on the same path. Log lines are captured through a
 * hook, so tests can count what was reported. Damage and crashes are produced by raw writes, by
 * stopping an atomic write at a chosen step, and by forking children that are killed while saving.
 * One more hook holds a write open, which lets a test look at the store while the disk is still
 * busy. The last test covers the Base64 coding used for data values.
 */
#include "platform/hostkit/UserDefaults.h"
#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"
#include "platform/hostkit/PropertyFile.h"
#include "tests/support/SoakLength.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hk
{
    namespace
    {
        // Background writers log from their own threads, so the hook appends under this mutex.
        // Tests that read g_Lines without it do so when no writer is running.
        std::mutex g_LinesMutex;
        std::vector<std::string> g_Lines;
        void CaptureLog(const char* line)
        {
            std::lock_guard<std::mutex> lock(g_LinesMutex);
            g_Lines.push_back(line);
        }

        // Names in a folder other than `keep`: temporaries left behind.
        std::vector<std::string> OtherEntries(const std::string& keep)
        {
            // The folder of `keep` must exist, since directory_iterator throws otherwise; tests
            // call this after a first save or after creating the folder.
            const std::filesystem::path file(keep);
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
                if (e.path().filename() != file.filename())
                    names.push_back(e.path().filename().string());
            return names;
        }

        std::string ReadAll(const std::string& path)
        {
            // Binary mode keeps the bytes as they are, so two results can be compared for an
            // untouched file. A file that cannot be opened reads as an empty string.
            std::ifstream in(path, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }

        // Writes in place, without a temporary or a rename, which is how tests plant torn or
        // foreign content. The folder must exist already.
        void WriteRaw(const std::string& path, const std::string& bytes)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }

        // Gives each test a folder of its own and an empty list of captured log lines. The
        // previous hook is put back afterwards, so CaptureLog does not stay installed for other
        // tests.
        class UserDefaultsTest : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                g_Lines.clear();
                m_Previous = SetLogHook(&CaptureLog);
                // The folders under m_Dir are not created here, so a test that starts with
                // synchronize also checks that saving creates them.
                m_File = m_Dir.Path() + "/Library/Preferences/com.example.test.json";
            }
            void TearDown() override { SetLogHook(m_Previous); }

            testsupport::TemporaryFolder m_Dir;
            std::string m_File;
            LogHook m_Previous = nullptr;
        };

        // Saves values that are easy to lose in a text format and reads them back through a second
        // store, so that nothing can be answered from the first one's memory.
        TEST_F(UserDefaultsTest, TypedValuesSurviveARestart)
        {
            {
                UserDefaults d(m_File);
                d.setInteger("count", -7);
                // 2 to the power of 40 does not fit in 32 bits, so a narrowed integer would show
                // up.
                d.setInteger("big", int64_t(1) << 40);
                d.setBool("flag", true);
                // The float is widened to double for storage; converting back must give exactly
                // the same float, which is why the check below casts before comparing.
                d.setFloat("volume", 0.1f);
                // JSON has no number literal for NaN or infinity, so these two need a form of
                // their own in the file.
                d.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
                d.setDouble("inf", -std::numeric_limits<double>::infinity());
                // The length is given because the text holds a zero byte: 5 bytes for the accented
                // word, 1 space, 8 for the quoted word, the newline, the zero and 4 more make 20.
                // Without it the string would end at the zero.
                d.setString("name", std::string("caf\xC3\xA9 \"quoted\"\n\0zero", 20));
                d.setData("blob", {0, 1, 2, 255, 254});
                d.setValue("$dollar", Value::String("a key that looks like a tag"));
                // A dictionary whose own key is "$data" must not come back as a data value, the
                // form in which "$data" marks Base64 text in the file.
                Value::DictionaryType nested{{"$data", Value::Integer(1)}, {"list", Value::Array({Value::Real(2.0)})}};
                d.setValue("nested", Value::Dictionary(nested));
                ASSERT_TRUE(d.synchronize());
            }
            UserDefaults d(m_File);
            ASSERT_TRUE(d.load());
            EXPECT_EQ(d.valueForKey("count"), Value::Integer(-7));
            EXPECT_EQ(d.valueForKey("big").asInteger(), int64_t(1) << 40);
            EXPECT_EQ(d.valueForKey("flag").kind(), Value::Kind::Bool);
            EXPECT_TRUE(d.valueForKey("flag").isInteger()); // a stored boolean reads as an integer
            EXPECT_EQ(float(d.valueForKey("volume").asReal()), 0.1f);
            EXPECT_TRUE(std::isnan(d.valueForKey("nan").asReal()));
            EXPECT_EQ(d.valueForKey("inf").asReal(), -std::numeric_limits<double>::infinity());
            EXPECT_EQ(d.valueForKey("name").asString(), std::string("caf\xC3\xA9 \"quoted\"\n\0zero", 20));
            EXPECT_EQ(d.valueForKey("blob").asData(), (std::vector<uint8_t>{0, 1, 2, 255, 254}));
            EXPECT_EQ(d.valueForKey("$dollar").asString(), "a key that looks like a tag");
            const Value nested = d.valueForKey("nested");
            ASSERT_TRUE(nested.isDictionary());
            EXPECT_EQ(*nested.find("$data"), Value::Integer(1));
            EXPECT_EQ(nested.find("list")->array().at(0), Value::Real(2.0));
            // A whole number stored as a real stays a real.
            EXPECT_TRUE(nested.find("list")->array().at(0).isReal());
        }

        // Walks one key through both layers: registered, overridden, then removed. The removal
        // must uncover the registered value instead of leaving the key without one.
        TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsSetAndAgainAfterRemoval)
        {
            UserDefaults d(m_File);
            d.registerDefaults({{"toggle", Value::Bool(true)}, {"title", Value::String("default")}});
            EXPECT_TRUE(d.hasValue("toggle"));
            EXPECT_EQ(d.valueForKey("toggle").asInteger(), 1);
            d.setString("title", "mine");
            EXPECT_EQ(d.valueForKey("title").asString(), "mine");
            d.removeObjectForKey("title");
            EXPECT_EQ(d.valueForKey("title").asString(), "default");
            EXPECT_FALSE(d.hasValue("missing"));
            // "toggle" and "title" are both registered, and "title" no longer has a value of its
            // own, so the merged view has two entries.
            EXPECT_EQ(d.dictionaryRepresentation().size(), 2u);
            // Registered values are never written.
            ASSERT_TRUE(d.synchronize());
            // This second store registers nothing, so it could know "toggle" only from the file.
            UserDefaults again(m_File);
            again.load();
            EXPECT_FALSE(again.hasValue("toggle"));
        }

        TEST_F(UserDefaultsTest, ACrashBeforeTheRenameLeavesTheOldFileIntact)
        {
            UserDefaults d(m_File);
            d.setInteger("projects", 1);
            ASSERT_TRUE(d.synchronize());
            const std::string before = ReadAll(m_File);

            std::string newer = WritePropertyFile(Value::Dictionary({{"projects", Value::Integer(2)}}));
            // The write stops with the new content complete but not yet renamed. It reports false,
            // and readers of the real path must still get the old bytes.
            EXPECT_FALSE(WriteFileAtomically(m_File, newer.data(), newer.size(), AtomicWriteStop::BeforeRename));
            EXPECT_EQ(ReadAll(m_File), before);

            UserDefaults reread(m_File);
            EXPECT_TRUE(reread.load());
            EXPECT_EQ(reread.valueForKey("projects").asInteger(), 1);

            // The next real write replaces the file and leaves no temporary behind.
            reread.setInteger("projects", 3);
            ASSERT_TRUE(reread.synchronize());
            UserDefaults last(m_File);
            last.load();
            EXPECT_EQ(last.valueForKey("projects").asInteger(), 3);
            EXPECT_EQ(OtherEntries(m_File), std::vector<std::string>());
        }

        // A writer killed between naming its temporary and the rename leaves "<file>.tmp.<pid>.<n>";
        // the next start removes those of processes that are gone, and nothing else.
        TEST_F(UserDefaultsTest, LoadRemovesTemporariesOfWritersThatAreGone)
        {
            UserDefaults first(m_File);
            first.setInteger("projects", 1);
            ASSERT_TRUE(first.synchronize());
            std::string newer = WritePropertyFile(Value::Dictionary({{"projects", Value::Integer(2)}}));
            // Stopping after the link leaves a temporary with a name, which is the leftover that a
            // sweep has to find.
            EXPECT_FALSE(WriteFileAtomically(m_File, newer.data(), newer.size(), AtomicWriteStop::AfterLink));
            ASSERT_EQ(OtherEntries(m_File).size(), 1u); // this process's own, from a write that died

            // The child exits at once and is reaped, so its pid belongs to no process any more.
            // _exit leaves without running the exit handlers copied from the test process.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                ::_exit(0);
            ::waitpid(child, nullptr, 0); // a pid of a process that is gone
            const std::string gone = std::to_string(child);
            const std::string folder = std::filesystem::path(m_File).parent_path().string();
            // Target of the symbolic link planted below; its content is compared at the end to
            // show that the sweep did not write through the link.
            const std::string outside = m_Dir.Path() + "/outside.json";
            WriteRaw(outside, "{}");
            struct Entry
            {
                std::string name;
                enum Kind
                {
                    File,
                    Link,
                    Folder
                } kind;
                bool removed;
            };
            const std::string base = std::filesystem::path(m_File).filename().string();
            // Only the first entry is a regular file with this file's name, a dead pid and a plain
            // counter. The others each miss one condition: a live process, a counter that is no
            // number, an extra part, no counter, a pid too large for an integer, another file's
            // name, a link and a folder.
            const Entry entries[] = {
                {base + ".tmp." + gone + ".3", Entry::File, true},
                {base + ".tmp.1.0", Entry::File, false}, // pid 1 always runs
                {base + ".tmp." + gone + ".x", Entry::File, false},
                {base + ".tmp." + gone + ".6.7", Entry::File, false},
                {base + ".tmp." + gone, Entry::File, false},
                {base + ".tmp.99999999999999999999.1", Entry::File, false},
                {"other.json.tmp." + gone + ".1", Entry::File, false},
                {base + ".tmp." + gone + ".4", Entry::Link, false},
                {base + ".tmp." + gone + ".5", Entry::Folder, false},
            };
            for (const Entry& e : entries)
            {
                const std::string at = folder + "/" + e.name;
                if (e.kind == Entry::File)
                    WriteRaw(at, "{\"torn\":");
                else if (e.kind == Entry::Link)
                    ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0);
                else
                    ASSERT_TRUE(std::filesystem::create_directory(at));
            }

            UserDefaults next(m_File);
            EXPECT_TRUE(next.load());
            EXPECT_EQ(next.valueForKey("projects").asInteger(), 1);
            std::vector<std::string> left = OtherEntries(m_File);
            for (const Entry& e : entries)
                EXPECT_EQ(std::find(left.begin(), left.end(), e.name) == left.end(), e.removed) << e.name;
            // Nine planted entries and this process's own temporary make ten; the sweep takes that
            // one and the first entry, which leaves eight. The log line therefore counts 2.
            EXPECT_EQ(left.size(), 8u); // the killed write of this process is gone too
            EXPECT_EQ(ReadAll(outside), "{}");
            ASSERT_EQ(g_Lines.size(), 1u);
            EXPECT_NE(g_Lines[0].find("removed 2 stale temporary files"), std::string::npos);
        }

        // Two players on one home write the same preferences file: every write succeeds (each
        // has a temporary file of its own), and a reader meanwhile only ever sees a whole file
        // of one writer or the other.
        TEST_F(UserDefaultsTest, WritersRacingOnOneFileAllSucceedAndReadersSeeWholeFiles)
        {
            constexpr int kWriters = 2, kWrites = 150;
            {
                // A whole file has to exist before the reader loop starts, or its first reads
                // would fail and be counted as torn.
                UserDefaults first(m_File);
                first.setInteger("writer", -1);
                ASSERT_TRUE(first.synchronize());
            }
            std::atomic<int> failures{0}, running{kWriters}, torn{0};
            std::vector<std::thread> threads;
            for (int w = 0; w < kWriters; ++w)
                threads.emplace_back(
                    [&, w]
                    {
                        UserDefaults d(m_File);
                        d.setInteger("writer", w);
                        // Each writer fills its payload with its own letter, 'a' or 'b', and makes
                        // the file several kilobytes long.
                        d.setString("payload", std::string(4096, char('a' + w)));
                        for (int i = 0; i < kWrites; ++i)
                        {
                            // A new number each round marks the store changed; with an equal value
                            // synchronize would return true without writing.
                            d.setInteger("n", i);
                            if (!d.synchronize())
                                ++failures;
                        }
                        --running;
                    });
            // Reads without pause while a writer is active. Failures are only counted here and
            // checked after the joins, since leaving the test early with running threads would end
            // the program.
            while (running > 0)
            {
                Value v;
                if (!ReadPropertyFileAtPath(m_File, v) || !v.isDictionary())
                    ++torn;
            }
            for (std::thread& t : threads)
                t.join();
            EXPECT_EQ(failures, 0);
            EXPECT_EQ(torn, 0);
            EXPECT_EQ(g_Lines, std::vector<std::string>());
            UserDefaults after(m_File);
            ASSERT_TRUE(after.load());
            // Both writers finish with n at 149, so the answer is the same whichever of them
            // replaced the file last.
            EXPECT_EQ(after.valueForKey("n").asInteger(), kWrites - 1);
            EXPECT_EQ(OtherEntries(m_File), std::vector<std::string>());
        }

        // A writer killed at any point of a save never leaves the file damaged or gone: the
        // reader finds the last whole version, never an older one than it saw before.
        TEST_F(UserDefaultsTest, WritersKilledDuringSavesNeverDamageOrLoseTheFile)
        {
            std::filesystem::create_directories(std::filesystem::path(m_File).parent_path());
            // Number and payload belong together: version 27 carries 32768 times 'b', because 27 %
            // 26 is 1. A file mixed from two versions would fail the comparison below.
            auto version = [](int64_t n)
            {
                return WritePropertyFile(Value::Dictionary(
                    {{"n", Value::Integer(n)}, {"payload", Value::String(std::string(32768, char('a' + n % 26)))}}));
            };
            const std::string first = version(0);
            ASSERT_TRUE(WriteFileAtomically(m_File, first.data(), first.size()));
            // A fixed seed repeats the same sequence of random numbers in each run, though the
            // moment of each kill still depends on scheduling.
            std::mt19937 random(20240611);
            int64_t seen = 0;
            // Under the sanitizer 30 kills: still kills before, during and after whole saves.
            const int kKills = testsupport::SoakLength(200, 30);
            // The counter hides the function of the same name inside the loop, so the signal call
            // has to be written with a leading "::".
            for (int kill = 0; kill < kKills; ++kill)
            {
                // The child reports each finished save on a pipe; the parent lets 0 to 2 of
                // them finish, then kills somewhere inside the next one.
                int pipeFds[2];
                ASSERT_EQ(pipe(pipeFds), 0);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                {
                    ::close(pipeFds[0]);
                    // The child works on its copy of `seen`, so its versions go on from what the
                    // parent last read. It saves until it is killed.
                    for (int64_t n = seen + 1;; ++n)
                    {
                        const std::string text = version(n);
                        WriteFileAtomically(m_File, text.data(), text.size());
                        // Sent after the save has returned, so a byte read by the parent stands
                        // for a finished save.
                        char done = 1;
                        if (::write(pipeFds[1], &done, 1) != 1)
                            _exit(1);
                    }
                }
                ::close(pipeFds[1]);
                for (unsigned saves = random() % 3; saves > 0; --saves)
                {
                    char done;
                    ASSERT_EQ(::read(pipeFds[0], &done, 1), 1);
                }
                // Up to about two milliseconds more, so the signal can land before, inside or
                // after the following save.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                ::kill(child, SIGKILL);
                ::close(pipeFds[0]);
                int status = 0;
                // Waiting for the child makes sure it is gone before the file is read; a writer
                // still running could replace the file between the checks.
                ASSERT_EQ(waitpid(child, &status, 0), child);
                SCOPED_TRACE(kill);
                Value v;
                std::string error;
                ASSERT_TRUE(ReadPropertyFileAtPath(m_File, v, &error)) << error;
                ASSERT_TRUE(v.isDictionary());
                const int64_t n = v.find("n")->asInteger();
                // Equal is allowed: a child killed before its first rename leaves the version seen
                // last time. With seen at 5, a child that finished two saves must have left at
                // least 7 behind.
                ASSERT_GE(n, seen);
                EXPECT_EQ(v.find("payload")->asString(), std::string(32768, char('a' + n % 26)));
                seen = n;
            }
            // Guards against a run that proves nothing because each child died before it saved.
            EXPECT_GT(seen, 0) << "no save finished between the kills";
            // An unnamed temporary goes with its writer; only a kill between naming it and the
            // rename (a few microseconds of each save) can leave one behind.
            EXPECT_LE(OtherEntries(m_File).size(), size_t(kKills / 10));
        }

        TEST_F(UserDefaultsTest, UnusableFilesReadAsEmptyWithOneLogLine)
        {
            // The cases fail at different points: some do not parse, some parse but hold no
            // dictionary at the top, and 1e999 is beyond the largest double of about 1.8e308.
            const std::string cases[] = {
                "{\"projects\": 2, \"na",                   // torn in the middle
                std::string(),                              // empty
                std::string("\xff\xfe\x00\x01", 4),         // not text
                "[1, 2, 3]",                                // not a dictionary
                "{\"blob\": {\"$data\": \"not base64!\"}}", // bad data
                std::string(200, '[') + std::string(200, ']'),
                "{\"a\": 1e999}",
            };
            for (const std::string& bytes : cases)
            {
                SCOPED_TRACE(testing::PrintToString(bytes));
                std::filesystem::create_directories(std::filesystem::path(m_File).parent_path());
                WriteRaw(m_File, bytes);
                // Cleared for each case, so the count of one below belongs to this load alone.
                g_Lines.clear();
                UserDefaults d(m_File);
                EXPECT_FALSE(d.load());
                EXPECT_TRUE(d.persistentValues().empty());
                ASSERT_EQ(g_Lines.size(), 1u);
                // The line must name the file, so that someone reading the log can find it.
                EXPECT_NE(g_Lines[0].find(m_File), std::string::npos);
                // The store keeps working and the next write replaces the bad file.
                d.setInteger("fresh", 1);
                ASSERT_TRUE(d.synchronize());
                UserDefaults after(m_File);
                EXPECT_TRUE(after.load());
                EXPECT_EQ(after.valueForKey("fresh").asInteger(), 1);
            }
        }

        TEST_F(UserDefaultsTest, IllFormedTextIsStoredAsReplacementCharactersAndStaysReadable)
        {
            {
                UserDefaults d(m_File);
                // The literal is split before the "b" because a hexadecimal escape takes in each
                // hex digit that follows, and "b" is one.
                d.setString("name", "a\xff\xed\xa0\x80"
                                    "b"); // a stray byte and an encoded surrogate
                d.setInteger("k\xc0", 1); // a key cut short
                ASSERT_TRUE(d.synchronize());
            }
            UserDefaults d(m_File);
            ASSERT_TRUE(d.load());
            // Four replacement characters: one for the stray byte and one for each of the three
            // bytes of the surrogate.
            EXPECT_EQ(d.valueForKey("name").asString(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                                        "b");
            EXPECT_EQ(d.valueForKey("k\xEF\xBF\xBD").asInteger(), 1);
            // A lone surrogate written as an escape reads as replacement characters too (one
            // per byte of its three-byte form, as for any ill-formed sequence).
            const std::string text = R"({"s":"x\udfffy"})";
            Value v;
            ASSERT_TRUE(ReadPropertyFile(text.data(), text.size(), v));
            EXPECT_EQ(v.find("s")->asString(), "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                               "y");
        }

        TEST_F(UserDefaultsTest, AMissingFileIsAnEmptyStoreWithoutNoise)
        {
            // The folder does not exist either, so this covers a first start. Load reports success
            // and leaves the store unchanged, and the following synchronize has nothing to write.
            UserDefaults d(m_File);
            EXPECT_TRUE(d.load());
            EXPECT_TRUE(g_Lines.empty());
            EXPECT_TRUE(d.synchronize()); // nothing changed: nothing written
            EXPECT_FALSE(std::filesystem::exists(m_File));
        }

        // Holds every replacement at its first step until released.
        std::mutex g_HoldMutex;
        std::condition_variable g_HoldChanged;
        // Released from the start, so the hook holds nothing until a test sets g_Released to
        // false.
        bool g_Held = false, g_Released = true;
        void HoldAtOpen(AtomicWriteStep step)
        {
            if (step != AtomicWriteStep::TemporaryOpened)
                return;
            // Runs on the writing thread. It announces that the write has begun and then sleeps;
            // the wait gives up the mutex, so the test can take it to look at the flags and
            // release the write.
            std::unique_lock<std::mutex> lock(g_HoldMutex);
            g_Held = true;
            g_HoldChanged.notify_all();
            g_HoldChanged.wait(lock, [] { return g_Released; });
        }

        // A background write leaves the caller free while the disk works, and whatever comes next
        // (the store's end, a write, another background write, a load) finds it done, in order.
        TEST_F(UserDefaultsTest, BackgroundWritesReturnAtOnceAndLandBeforeWhatFollows)
        {
            {
                UserDefaults d(m_File);
                d.setInteger("n", 1);
                {
                    // Both flags are reset before the hook is installed, so a value left from
                    // earlier cannot let the write through or end the wait below too soon.
                    std::lock_guard<std::mutex> lock(g_HoldMutex);
                    g_Held = false;
                    g_Released = false;
                }
                SetAtomicWriteHookForTesting(&HoldAtOpen);
                d.synchronizeInBackground(); // would never return if it waited for the held write
                {
                    std::unique_lock<std::mutex> lock(g_HoldMutex);
                    // Waits until the writer has opened its temporary. Without this the check for
                    // a missing file could pass merely because the thread had not started.
                    g_HoldChanged.wait(lock, [] { return g_Held; });
                    EXPECT_FALSE(std::filesystem::exists(m_File)) << "the write is still held";
                    g_Released = true;
                    g_HoldChanged.notify_all();
                }
            }
            // Removed only after the block has ended: the store's destructor has joined the writer
            // by then, so no write is still inside the hook.
            SetAtomicWriteHookForTesting(nullptr);
            {
                UserDefaults reread(m_File);
                ASSERT_TRUE(reread.load());
                EXPECT_EQ(1, reread.valueForKey("n").asInteger()) << "the store's end waited for the write";
            }

            struct Case
            {
                const char* name;
                // A plain function pointer is enough, since the lambdas in the table capture
                // nothing.
                void (*next)(UserDefaults& d);
            };
            const Case cases[] = {
                {"a write", [](UserDefaults& d) { EXPECT_TRUE(d.synchronize()); }},
                {"a background write", [](UserDefaults& d) { d.synchronizeInBackground(); }},
                {"a load", [](UserDefaults& d) { EXPECT_TRUE(d.load()); }},
            };
            int64_t value = 10;
            for (const Case& c : cases)
            {
                {
                    UserDefaults d(m_File);
                    ASSERT_TRUE(d.load());
                    d.setInteger("n", value);
                    d.synchronizeInBackground();
                    // Changed after the background write took its snapshot, so that write must
                    // carry the old number while the store counts as changed again.
                    d.setInteger("n", value + 1);
                    c.next(d);
                    // A load throws the unsaved change away and takes the number the background
                    // write put in the file: 30 in its case, not 31. The two kinds of write save
                    // the later number, 11 and 21.
                    const int64_t expected = std::string(c.name) == "a load" ? value : value + 1;
                    EXPECT_EQ(expected, d.valueForKey("n").asInteger()) << c.name;
                }
                // Opened after the first store has gone, so a second background write has finished
                // as well.
                UserDefaults reread(m_File);
                ASSERT_TRUE(reread.load());
                const int64_t expected = std::string(c.name) == "a load" ? value : value + 1;
                EXPECT_EQ(expected, reread.valueForKey("n").asInteger()) << c.name;
                EXPECT_EQ(OtherEntries(m_File), std::vector<std::string>()) << c.name;
                // Steps of ten keep the cases apart: a file left over from the case before cannot
                // match the number expected next.
                value += 10;
            }
            EXPECT_EQ(g_Lines, std::vector<std::string>());
        }

        // A background write that fails says so once and leaves the store changed: the next write
        // tries again.
        TEST_F(UserDefaultsTest, AFailedBackgroundWriteIsTriedAgainByTheNextWrite)
        {
            // A plain file stands where the path needs a folder, so neither the folder nor the
            // preferences file can be created and each write fails.
            WriteRaw(m_Dir.Path() + "/plain", "a file, not a folder");
            UserDefaults d(m_Dir.Path() + "/plain/prefs.json");
            d.setInteger("n", 1);
            d.synchronizeInBackground();
            // Synchronize first joins the failed writer, which has set the store back to changed,
            // and then fails in a write of its own. If the mark had stayed cleared, it would
            // return true without trying.
            EXPECT_FALSE(d.synchronize()) << "the failed write left the store changed";
            std::lock_guard<std::mutex> lock(g_LinesMutex);
            EXPECT_EQ(2u, g_Lines.size()) << "one line for each failed write";
        }

        TEST(PropertyFile, Base64RejectsMalformedText)
        {
            std::string out;
            EXPECT_TRUE(DecodeBase64("", out));
            // "AAEC" decodes to the bytes 0, 1 and 2; "/w==" holds one more byte, 255, and two
            // padding signs.
            EXPECT_TRUE(DecodeBase64("AAEC/w==", out));
            EXPECT_EQ(out, std::string("\x00\x01\x02\xff", 4));
            // The refused texts cover a length that is not a multiple of four, too much padding,
            // characters after the padding and a space inside.
            for (const char* bad : {"A", "AA=A", "A===", "AB=C", "AAEC/w==AAAA", "AA AA"})
            {
                SCOPED_TRACE(bad);
                EXPECT_FALSE(DecodeBase64(bad, out));
            }
            const std::string bytes = "any carnal pleas";
            // Lengths 0 to 16 go through each remainder of a division by three, so groups with no,
            // one and two padding signs are all encoded and decoded.
            for (size_t n = 0; n <= bytes.size(); ++n)
            {
                ASSERT_TRUE(DecodeBase64(EncodeBase64(bytes.data(), n), out));
                EXPECT_EQ(out, bytes.substr(0, n));
            }
        }
    } // namespace
} // namespace hk
