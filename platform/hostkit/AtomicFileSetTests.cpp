/*
 * Exercises whole-file replacement on a real temporary folder, first through a set of files
 * committed together, then through a copy read from an open descriptor. A fixture swaps the log
 * hook for a counter, so a test can check how many failures were logged as well as what is on
 * disk. After each commit or copy the tests read the targets back and list the folder, which
 * exposes a leftover temporary by name. The counters are plain globals because both hooks are bare
 * function pointers that cannot carry state.
 */
#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace hk
{
    namespace
    {
        // A file that cannot be opened reads as an empty string, so an empty result alone does not
        // prove that the file exists.
        std::string ReadWholeFileOfSet(const std::string& path)
        {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }

        std::vector<std::string> FolderEntriesOfSet(const std::string& folder)
        {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(folder))
                names.push_back(e.path().filename().string());
            // Directory iteration has no specified order; sorting lets callers compare against a
            // fixed list.
            std::sort(names.begin(), names.end());
            return names;
        }

        int s_ChunksWritten = 0;
        void CountChunk(AtomicWriteStep step)
        {
            if (step == AtomicWriteStep::ChunkWritten)
                ++s_ChunksWritten;
        }

        int s_SetLogLines = 0;
        void CountSetLogLine(const char*)
        {
            ++s_SetLogLines;
        }

        class AtomicFileSetTest : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                // The counter outlives each test, so it starts again from zero here.
                s_SetLogLines = 0;
                m_Previous = SetLogHook(&CountSetLogLine);
            }
            // Runs after a failed ASSERT in the test body too, so the counting hook does not leak
            // into later tests.
            void TearDown() override { SetLogHook(m_Previous); }

            testsupport::TemporaryFolder m_Dir;
            LogHook m_Previous = nullptr;
        };

        TEST_F(AtomicFileSetTest, ReplacesEveryFileAndLeavesNoTemporaries)
        {
            const std::string a = m_Dir.Path() + "/a", b = m_Dir.Path() + "/sub/b";
            ASSERT_TRUE(CreateDirectories(m_Dir.Path() + "/sub"));
            {
                // The stream is a temporary object, closed at the end of this statement, so the
                // old contents are in the file before the commit begins.
                std::ofstream(a, std::ios::binary) << "old contents that are longer";
            }
            AtomicFileSet set;
            set.Add(a, "new", 3);
            // Zero bytes is a valid request and must still create the file, which is why the
            // checks below ask for a regular file of size 0.
            set.Add(b, "", 0);
            set.FlushFolder(m_Dir.Path());
            EXPECT_EQ(2u, set.Size());
            std::vector<bool> replaced;
            EXPECT_TRUE(set.Commit(&replaced));
            EXPECT_EQ((std::vector<bool>{true, true}), replaced);
            EXPECT_EQ(0u, set.Size());
            // Whole new contents (a shorter file is not the old one's head), an empty file exists.
            EXPECT_EQ("new", ReadWholeFileOfSet(a));
            EXPECT_TRUE(std::filesystem::is_regular_file(b));
            EXPECT_EQ(0u, std::filesystem::file_size(b));
            EXPECT_EQ((std::vector<std::string>{"a", "sub"}), FolderEntriesOfSet(m_Dir.Path()));
            EXPECT_EQ((std::vector<std::string>{"b"}), FolderEntriesOfSet(m_Dir.Path() + "/sub"));
            EXPECT_EQ(0, s_SetLogLines);
            // An empty set commits to nothing.
            EXPECT_TRUE(set.Commit());
        }

        TEST_F(AtomicFileSetTest, AFileThatCannotBeReplacedKeepsItsOldContentAndTheOthersGoOn)
        {
            // The two bad targets fail at different stages: `blocked` can take a temporary beside
            // it but not the rename, while `missing` has no folder to hold a temporary. They sit
            // between two good files to show that neither failure stops the ones after it.
            const std::string first = m_Dir.Path() + "/first", blocked = m_Dir.Path() + "/blocked";
            const std::string missing = m_Dir.Path() + "/no-such-folder/x", last = m_Dir.Path() + "/last";
            // A folder in the file's place cannot be replaced by a file.
            ASSERT_TRUE(CreateDirectories(blocked + "/inside"));
            {
                std::ofstream(last, std::ios::binary) << "before";
            }
            AtomicFileSet set;
            set.Add(first, "1", 1);
            set.Add(blocked, "2", 1);
            set.Add(missing, "3", 1);
            set.Add(last, "4", 1);
            std::vector<bool> replaced;
            EXPECT_FALSE(set.Commit(&replaced));
            // Results follow the order of the Add calls, with failures marked in place rather than
            // left out.
            EXPECT_EQ((std::vector<bool>{true, false, false, true}), replaced);
            EXPECT_EQ("1", ReadWholeFileOfSet(first));
            EXPECT_EQ("4", ReadWholeFileOfSet(last));
            EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
            // One line for each of the two failed files, none for the two that were replaced.
            EXPECT_EQ(2, s_SetLogLines);
            // The failed files' temporaries are gone too.
            EXPECT_EQ((std::vector<std::string>{"blocked", "first", "last"}), FolderEntriesOfSet(m_Dir.Path()));
        }

        // A copy too large to hold goes through the same steps, a chunk at a time; a source that
        // cannot be read, or a target folder that is missing, leaves the old file and no temporary.
        TEST_F(AtomicFileSetTest, ACopyFromADescriptorReplacesTheFileChunkByChunkOrLeavesItAsItWas)
        {
            // Three full chunks and a short one: 3 * 65536 + 5 = 196613 bytes, so the hook should
            // count 4 chunks, the last of 5 bytes.
            const std::string big(3 * kAtomicWriteChunk + 5, 'x');
            const std::string source = m_Dir.Path() + "/source", target = m_Dir.Path() + "/target";
            {
                std::ofstream(source, std::ios::binary) << big;
            }
            struct Case
            {
                const char* name;
                std::string from; // opened for reading
                std::string to;
                bool ok;
                int errorNumber;
                const char* error; // the start of the failure's text
                // Separates a failure before any data was written (0) from a full copy (4).
                int chunks;
            } const cases[] = {
                {"a file", source, target, true, 0, "", 4},
                {"a folder as the source", m_Dir.Path(), target, false, EISDIR, "cannot read ", 0},
                {"a missing folder", source, m_Dir.Path() + "/missing/target", false, ENOENT, "cannot create ", 0},
            };
            for (const Case& c : cases)
            {
                {
                    // Resets the target for every case; otherwise the first case's copy would
                    // still be there when the later ones expect "old".
                    std::ofstream(target, std::ios::binary) << "old";
                }
                // The copy starts where the descriptor stands, so each case opens its own. Opening
                // a folder read-only succeeds, and the EISDIR comes only from the later read.
                const int fd = ::open(c.from.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0) << c.name;
                s_ChunksWritten = 0;
                // The hook is process-wide, so it is set just around the one call and cleared
                // before any check runs.
                SetAtomicWriteHookForTesting(&CountChunk);
                const AtomicWriteResult result =
                    ReplaceFileFromDescriptor(c.to, fd, c.from, big.size(), AtomicWriteOptions());
                SetAtomicWriteHookForTesting(nullptr);
                ::close(fd);
                EXPECT_EQ(result.ok, c.ok) << c.name << ": " << result.error;
                EXPECT_EQ(result.replaced, c.ok) << c.name;
                EXPECT_EQ(result.errorNumber, c.errorNumber) << c.name;
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test. The rest of the text holds paths that change from run to run, and
                // the empty prefix of the successful case matches whatever is there.
                EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.name << ": " << result.error;
                EXPECT_EQ(s_ChunksWritten, c.chunks) << c.name;
                EXPECT_EQ(ReadWholeFileOfSet(target), c.ok ? big : "old") << c.name;
                EXPECT_EQ((std::vector<std::string>{"source", "target"}), FolderEntriesOfSet(m_Dir.Path())) << c.name;
            }
        }
    } // namespace
} // namespace hk
