#include "platform/hostkit/AtomicFile.h"
#include "platform/hostkit/Log.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hk
{
    namespace
    {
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
            std::sort(names.begin(), names.end());
            return names;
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
                s_SetLogLines = 0;
                m_Previous = SetLogHook(&CountSetLogLine);
            }
            void TearDown() override { SetLogHook(m_Previous); }

            testsupport::TemporaryFolder m_Dir;
            LogHook m_Previous = nullptr;
        };
    } // namespace

    TEST_F(AtomicFileSetTest, ReplacesEveryFileAndLeavesNoTemporaries)
    {
        const std::string a = m_Dir.Path() + "/a", b = m_Dir.Path() + "/sub/b";
        ASSERT_TRUE(CreateDirectories(m_Dir.Path() + "/sub"));
        {
            std::ofstream(a, std::ios::binary) << "old contents that are longer";
        }
        AtomicFileSet set;
        set.Add(a, "new", 3);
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
        EXPECT_EQ((std::vector<bool>{true, false, false, true}), replaced);
        EXPECT_EQ("1", ReadWholeFileOfSet(first));
        EXPECT_EQ("4", ReadWholeFileOfSet(last));
        EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
        EXPECT_EQ(2, s_SetLogLines);
        // The failed files' temporaries are gone too.
        EXPECT_EQ((std::vector<std::string>{"blocked", "first", "last"}), FolderEntriesOfSet(m_Dir.Path()));
    }
} // namespace hk
