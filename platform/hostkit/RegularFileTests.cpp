#include "platform/hostkit/RegularFile.h"
#include "platform/hostkit/TestTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hk
{
    // Anything but a regular file within the limit is refused before it is read: a
    // device or a FIFO would otherwise never end, a folder would read as empty.
    TEST(RegularFile, OnlyRegularFilesWithinTheLimitAreRead)
    {
        test::TempDir dir;
        const std::string small = dir.path() + "/small", empty = dir.path() + "/empty", fifo = dir.path() + "/fifo",
                          link = dir.path() + "/link";
        std::ofstream(small) << "12345";
        std::ofstream(empty).close();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(symlink("small", link.c_str()), 0);
        const struct
        {
            std::string path;
            size_t limit;
            FileReadResult result;
            const char* text;
        } cases[] = {
            {small, 5, FileReadResult::Read, "12345"},
            {link, 5, FileReadResult::Read, "12345"},
            {empty, 0, FileReadResult::Read, ""},
            {small, 4, FileReadResult::TooLarge, ""},
            {dir.path(), 100, FileReadResult::NotRegular, ""},
            {fifo, 100, FileReadResult::NotRegular, ""},
            {"/dev/zero", 100, FileReadResult::NotRegular, ""},
            {"/dev/null", 100, FileReadResult::NotRegular, ""},
            {dir.path() + "/missing", 100, FileReadResult::CannotOpen, ""},
            {small + "/below-a-file", 100, FileReadResult::CannotOpen, ""},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            std::string out = "left over", why;
            EXPECT_EQ(ReadRegularFile(c.path, c.limit, out, &why), c.result);
            EXPECT_EQ(out, c.text);
            if (c.result == FileReadResult::CannotOpen)
                EXPECT_FALSE(why.empty());
        }
    }
} // namespace hk
