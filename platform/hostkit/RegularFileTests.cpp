/*
 * Runs ReadRegularFile over a table of paths that cover regular files, a link, a folder, a FIFO,
 * devices and paths that can't be opened. Each row gives the limit, the expected result and the
 * expected text. The entries are created in a temporary folder first, since the table refers to
 * them.
 */
#include "platform/hostkit/RegularFile.h"
#include "tests/support/TemporaryFolder.h"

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
        testsupport::TemporaryFolder dir;
        const std::string small = dir.Path() + "/small", empty = dir.Path() + "/empty", fifo = dir.Path() + "/fifo",
                          link = dir.Path() + "/link";
        std::ofstream(small) << "12345";
        std::ofstream(empty).close();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The target is relative, so it resolves within the link's own folder. Opening follows the
        // link, and the file behind it is what counts.
        ASSERT_EQ(symlink("small", link.c_str()), 0);
        // The limit is inclusive: five bytes pass with 5 and fail with 4, and an empty file passes
        // even with 0.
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
            {dir.Path(), 100, FileReadResult::NotRegular, ""},
            {fifo, 100, FileReadResult::NotRegular, ""},
            {"/dev/zero", 100, FileReadResult::NotRegular, ""},
            {"/dev/null", 100, FileReadResult::NotRegular, ""},
            {dir.Path() + "/missing", 100, FileReadResult::CannotOpen, ""},
            {small + "/below-a-file", 100, FileReadResult::CannotOpen, ""},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.path);
            // Old content shows that refusals clear the output.
            std::string out = "left over", why;
            EXPECT_EQ(ReadRegularFile(c.path, c.limit, out, &why), c.result);
            EXPECT_EQ(out, c.text);
            if (c.result == FileReadResult::CannotOpen)
            {
                EXPECT_FALSE(why.empty());
            }
        }
    }
} // namespace hk
