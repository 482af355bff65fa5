/*
 * Checks EventContainer against real folders: what Save writes, what Load accepts or refuses, and
 * how container names are parsed, listed, marked finished and removed. The fixture gives a test
 * its own folder, made anew before the test and deleted after it. The File and Write helpers
 * handle raw bytes, so a test can compare the stored form or plant a damaged one without going
 * through Save. Loading goes through a very small buffer, so lines and flag prefixes are split
 * between reads.
 */
#include "Modules/KolviAnalytics/ArchivedEvents.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace KolviEngine::Analytics
{
    namespace
    {
        namespace fs = std::filesystem;

        class ArchivedEvents : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                const char* base = std::getenv("KOLVI_TEST_TMP");
                // The process id keeps parallel runs apart, and the test name keeps the tests of
                // one process apart.
                m_Folder =
                    (fs::path(base ? base : "/tmp") / ("analytics-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                        .string();
                // A run that died before TearDown may have left a folder of the same name; its
                // containers would show up in the listing test.
                fs::remove_all(m_Folder);
                fs::create_directories(m_Folder);
            }
            void TearDown() override { fs::remove_all(m_Folder); }

            // A missing file reads as an empty string, the same as an empty file, so absence is
            // checked with fs::exists instead.
            std::string File(const std::string& container, const char* file) const
            {
                std::ifstream in(m_Folder + "/" + container + "/" + file, std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            void Write(const std::string& container, const char* file, const std::string& bytes) const
            {
                fs::create_directories(m_Folder + "/" + container);
                // The stream is a temporary: it is closed at the end of this statement, so the
                // bytes are in the file before a following Load opens it.
                std::ofstream(m_Folder + "/" + container + "/" + file, std::ios::binary) << bytes;
            }
            bool Load(const std::string& container, EventContainer& c) const
            {
                c.folder = m_Folder;
                char buffer[7]; // small pieces: lines cross them
                return c.Load(container, buffer, sizeof buffer);
            }

            std::string m_Folder;
        };

        constexpr uint64_t kNow = 1700000000123ull; // milliseconds

        TEST_F(ArchivedEvents, ASavedContainerHasItsNameAndFiles)
        {
            EventContainer c;
            c.folder = m_Folder;
            c.SetSession("{\"h\":1}");
            c.AddLine("{\"type\":\"a\"}", 0, kNow);
            ASSERT_TRUE(c.Save(kNow));
            // Eight hex digits and the terminating zero.
            char hash[9];
            // 7 is the byte length of the session text; the hash covers the session alone, not the
            // events.
            std::snprintf(hash, sizeof hash, "%08x", unsigned(XXH32("{\"h\":1}", 7, kSessionHashSeed)));
            EXPECT_EQ(std::to_string(c.id) + "." + hash, c.name);
            // The container keeps whole seconds: 1700000000123 / 1000 gives 1700000000.
            EXPECT_EQ(1700000000u, c.time);
            // The session comes first as a header line. An event with flags 0 is written without a
            // flag prefix.
            EXPECT_EQ("(s)|{\"h\":1}\n{\"type\":\"a\"}\n", File(c.name, "e"));
            EXPECT_EQ("1", File(c.name, "c"));
            EXPECT_EQ("{\"h\":1}", File(c.name, "s"));
            // Neither a read position nor a group has been set yet, so neither gets a file.
            EXPECT_FALSE(fs::exists(m_Folder + "/" + c.name + "/p"));
            EXPECT_FALSE(fs::exists(m_Folder + "/" + c.name + "/g"));
            EXPECT_FALSE(c.eventsDirty || c.headerDirty);

            // More events, a group, flags and a read position: saved again and read back.
            c.SetGroup("3|https://example.invalid/x");
            c.AddLine("{\"type\":\"b\"}", 3, kNow);
            c.readPosition = 1;
            ASSERT_TRUE(c.Save(kNow));
            // The group line lands in front of the event saved earlier, so the second save has to
            // rewrite the file and cannot just append to it. Flags 3 become the prefix (3).
            EXPECT_EQ("(s)|{\"h\":1}\n(g)|3|https://example.invalid/x\n{\"type\":\"a\"}\n(3){\"type\":\"b\"}\n",
                      File(c.name, "e"));
            EXPECT_EQ("1", File(c.name, "p"));
            EventContainer back;
            ASSERT_TRUE(Load(c.name, back));
            EXPECT_EQ(c.id, back.id);
            EXPECT_EQ(c.session, back.session);
            EXPECT_EQ(c.group, back.group);
            EXPECT_EQ(c.lines.texts, back.lines.texts);
            EXPECT_EQ(c.lines.flags, back.lines.flags);
            // One of the two events counts as read, and both are still loaded.
            EXPECT_EQ(1u, back.readPosition);
        }

        TEST_F(ArchivedEvents, EventFilesAreReadAsTheyStand)
        {
            // The expected texts and flags run in parallel: flags[i] belongs to texts[i].
            struct Case
            {
                const char* name;
                std::string e;
                std::vector<std::string> texts;
                std::vector<int32_t> flags;
                bool loads;
            };
            // A prefix counts as flags only when it is a number that fits 32 bits. 4294967296 is
            // 2^32, so that prefix stays in the text and the flags are 0. An empty text is kept
            // when its flags are not zero, as with (7), and dropped when they are, as with (0).
            const Case cases[] = {
                {"flags", "(3){\"a\":1}\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}, {3, 0}, true},
                {"last line without a line feed is lost", "{\"a\":1}\n{\"b\":2}", {"{\"a\":1}"}, {0}, true},
                {"not a flag", "(x){\"a\":1}\n", {"(x){\"a\":1}"}, {0}, true},
                {"flags ending the line", "(7)\n", {""}, {7}, true},
                {"empty lines are skipped", "\n\n{\"a\":1}\n\n", {"{\"a\":1}"}, {0}, true},
                {"header lines", "(s)|S\n(g)|G\n{}\n", {"{}"}, {0}, true},
                {"an event of nothing is nothing", "(0)\n{}\n", {"{}"}, {0}, true},
                {"a flag too large", "(4294967296){}\n", {"(4294967296){}"}, {0}, true},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                Write("1700000000001.00000001", "e", c.e);
                // A new container for each case, so lines of an earlier case cannot mix with this
                // one.
                EventContainer got;
                EXPECT_EQ(c.loads, Load("1700000000001.00000001", got));
                EXPECT_EQ(c.texts, got.lines.texts);
                EXPECT_EQ(c.flags, got.lines.flags);
                fs::remove_all(m_Folder + "/1700000000001.00000001");
            }
        }

        TEST_F(ArchivedEvents, DamagedContainersFailToLoad)
        {
            // An empty e, s or p means that the file is not written at all.
            struct Case
            {
                const char* name;
                std::string container;
                std::string e, s, p;
            };
            // One byte past the longest line allowed.
            const std::string tooLong(kMaxEventLineBytes + 1, 'x');
            std::string tooMany;
            // The loop includes the bound, so it makes one line more than a container may hold.
            for (size_t i = 0; i <= kMaxEventsPerContainer; ++i)
                tooMany += "{}\n";
            const Case cases[] = {
                {"no event file and no session", "1700000000002.1", "", "", ""},
                {"a name without an id", "x.1", "{}\n", "S", ""},
                {"a read position past the events", "1700000000003.1", "{}\n", "S", "2"},
                {"a read position that is no number", "1700000000004.1", "{}\n", "S", "1x"},
                {"a line beyond the bound", "1700000000005.1", tooLong + "\n", "", ""},
                {"a line beyond the bound without its end", "1700000000006.1", tooLong, "", ""},
                {"too many events", "1700000000007.1", tooMany, "", ""},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // Made even when no file follows, so the first case fails for its missing contents
                // and not for a missing folder.
                fs::create_directories(m_Folder + "/" + c.container);
                if (!c.e.empty())
                    Write(c.container, "e", c.e);
                if (!c.s.empty())
                    Write(c.container, "s", c.s);
                if (!c.p.empty())
                    Write(c.container, "p", c.p);
                EventContainer got;
                EXPECT_FALSE(Load(c.container, got));
                // A failed load leaves no partial result, even where many good lines came before
                // the bad one.
                EXPECT_TRUE(got.lines.texts.empty());
                // Removal does not depend on the container being loadable, nor on its name having
                // an id.
                EXPECT_TRUE(EventContainer::Remove(m_Folder, c.container));
                EXPECT_FALSE(fs::exists(m_Folder + "/" + c.container));
            }
            // A session alone still loads (its events were lost).
            Write("1700000000008.1", "s", "S");
            EventContainer got;
            // The first damaged case differs from this one only in having no s file.
            EXPECT_TRUE(Load("1700000000008.1", got));
            EXPECT_EQ("S", got.session);
        }

        TEST_F(ArchivedEvents, NamesIdsSequencesAndTheArchiveListing)
        {
            // An id is the seconds times 100000 plus the sequence: 1700000000 * 100000 + 123. A
            // 16-bit sequence stays below 100000, so dividing and taking the remainder give both
            // parts back.
            EXPECT_EQ(170000000000123ull, ParseId("170000000000123.0000ab12"));
            // The part after the dot is read as hexadecimal; without a dot the key is 0.
            EXPECT_EQ(0xab12u, ParseSessionKey("170000000000123.0000ab12"));
            EXPECT_EQ(1700000000u, uint32_t(ParseId("170000000000123.0000ab12") / 100000));
            EXPECT_EQ(123u, ParseId("170000000000123.0000ab12") % 100000);
            EXPECT_EQ(0u, ParseSessionKey("170000000000123"));
            EXPECT_EQ(12u, ParseId("  12abc"));
            // Too large for 64 bits: the result is 0, not the largest value.
            EXPECT_EQ(0u, ParseId("99999999999999999999999"));

            // Two containers of one second take consecutive sequences.
            EventContainer a, b;
            a.AddLine("{}", 0, kNow);
            b.AddLine("{}", 0, kNow);
            // The sum is computed as int, so the cast is needed for the case where a has 65535 and
            // b wraps to 0.
            EXPECT_EQ(uint16_t(a.sequence + 1), b.sequence);
            EXPECT_EQ(a.time, b.time);
            uint16_t last = b.sequence;
            // 65536 steps go once round a 16-bit counter and end on the value they began from.
            // Nothing else may take a sequence meanwhile.
            for (int i = 0; i < 65536; ++i)
                last = NextSequence();
            EXPECT_EQ(b.sequence, last) << "the counter wraps at 65536";

            for (const char* n : {"300.1", "20.2", "100.3", "20.4", "junk"})
                fs::create_directories(m_Folder + "/" + n);
            std::ofstream(m_Folder + "/5.file") << "not a folder";
            // The order is by id as a number, so 20 comes before 100, and junk, with id 0, comes
            // first. 20.2 and 20.4 share id 20 and only 20.2 is listed; the plain file is left
            // out.
            EXPECT_EQ((std::vector<std::string>{"junk", "20.2", "100.3", "300.1"}),
                      EventContainer::ListArchive(m_Folder));

            EXPECT_FALSE(EventContainer::IsFinished(m_Folder, "20.2"));
            EXPECT_TRUE(EventContainer::SetFinished(m_Folder, "20.2"));
            EXPECT_TRUE(EventContainer::IsFinished(m_Folder, "20.2"));
            // A name that leads out of the archive folder is refused.
            EXPECT_FALSE(EventContainer::Remove(m_Folder, "../x"));
        }
    } // namespace
} // namespace KolviEngine::Analytics
