#include "platform/media/AvLibraries.h"

#include <gtest/gtest.h>

#include <string>

using namespace media;

namespace
{

    void RealFiles(const char* (&files)[size_t(AvLibrary::Count)])
    {
        for (size_t i = 0; i < size_t(AvLibrary::Count); ++i)
            files[i] = AvLibraryFile(AvLibrary(i));
    }
} // namespace

TEST(AvLibraries, TheInstalledFilesFillEveryFunctionOfTheTable)
{
    const char* files[size_t(AvLibrary::Count)];
    RealFiles(files);
    AvFunctions table;
    std::string error;
    ASSERT_TRUE(OpenAvLibraries(files, table, error)) << error;
#define KOLVI_AV_FUNCTION(library, name) EXPECT_NE(table.name, nullptr) << #name;
#include "platform/media/AvFunctions.inc"
#undef KOLVI_AV_FUNCTION
    // The table calls the library it was opened from: the version it reports is the headers'.
    EXPECT_EQ(AV_VERSION_MAJOR(table.avformat_version()), LIBAVFORMAT_VERSION_MAJOR);
}

TEST(AvLibraries, AMissingOrWrongFileIsNamedAndLeavesTheTableEmpty)
{
    struct Case
    {
        AvLibrary replaced;
        const char* file;
        std::string expected; // within the error
    };
    const Case cases[] = {
        {AvLibrary::Codec, "libkolvi-no-such-codec.so.1", "libkolvi-no-such-codec.so.1"},
        // A library that loads but is not the one asked for: the first function it lacks.
        {AvLibrary::Format, AvLibraryFile(AvLibrary::Util),
         std::string(AvLibraryFile(AvLibrary::Util)) + " has no av_find_best_stream"},
    };
    for (const Case& c : cases)
    {
        const char* files[size_t(AvLibrary::Count)];
        RealFiles(files);
        files[size_t(c.replaced)] = c.file;
        AvFunctions table;
        std::string error;
        EXPECT_FALSE(OpenAvLibraries(files, table, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(table.av_frame_alloc, nullptr) << c.file;
    }
}
