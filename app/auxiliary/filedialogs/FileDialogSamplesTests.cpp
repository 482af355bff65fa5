// The file dialog samples' own steps: chosen paths become file URIs the download reads back
// (the decoding lives in the web request module), and saves replace a file or say why not.
#include "app/auxiliary/filedialogs/FileDialogSamples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace file_dialog_samples_tests
{
    using FileDialogSamples::FileUriOf;
    using FileDialogSamples::WriteWholeFile;

    TEST(FileDialogSamplesTest, PathsBecomeFileUris)
    {
        struct Case
        {
            const char* path;
            const char* uri;
        };
        const Case cases[] = {
            {"/home/a/notes.txt", "file:///home/a/notes.txt"},
            {"/home/a/notes one.txt", "file:///home/a/notes%20one.txt"},
            // A per cent sign of the name must not read as an escape.
            {"/tmp/100%.txt", "file:///tmp/100%25.txt"},
            {"/tmp/#1?.txt", "file:///tmp/%231%3F.txt"},
            // UTF-8 bytes one by one.
            {"/tmp/\xc3\xa9t\xc3\xa9.png", "file:///tmp/%C3%A9t%C3%A9.png"},
            {"/", "file:///"},
            // Only an absolute path names one file.
            {"notes.txt", ""},
            {"./notes.txt", ""},
            {"", ""},
        };
        for (const Case& c : cases)
            EXPECT_EQ(FileUriOf(c.path), c.uri) << c.path;
    }

    std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TEST(FileDialogSamplesTest, SavesReplaceTheFileOrSayWhyNot)
    {
        char folder[] = "/tmp/kolvi-fd-samples-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/out.txt";
        std::string error;
        ASSERT_TRUE(WriteWholeFile(path, "a longer first text", 19, error)) << error;
        ASSERT_TRUE(WriteWholeFile(path, "short", 5, error)) << error;
        EXPECT_EQ(ReadAll(path), "short");
        ASSERT_TRUE(WriteWholeFile(path, nullptr, 0, error)) << error;
        EXPECT_EQ(ReadAll(path), "");

        EXPECT_FALSE(WriteWholeFile(std::string(folder) + "/missing/out.txt", "x", 1, error));
        EXPECT_NE(error.find("No such file"), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(WriteWholeFile(folder, "x", 1, error)) << "a folder is no file";
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(WriteWholeFile("", "x", 1, error));

        std::remove(path.c_str());
        rmdir(folder);
    }
} // namespace file_dialog_samples_tests
