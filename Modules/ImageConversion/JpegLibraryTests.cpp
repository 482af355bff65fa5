#include "Modules/ImageConversion/JpegLibrary.h"

#include <gtest/gtest.h>

#include <string>

using namespace imageconversion;

TEST(JpegLibrary, TheInstalledFileFillsEveryFunctionOfTheTable)
{
    JpegFunctions table;
    std::string error;
    ASSERT_TRUE(OpenJpegLibrary(JpegLibraryFile(), table, error)) << error;
#define KOLVI_JPEG_FUNCTION(name) EXPECT_NE(table.name, nullptr) << #name;
#include "Modules/ImageConversion/JpegFunctions.inc"
#undef KOLVI_JPEG_FUNCTION
    // The table calls the library it was opened from, at the interface version of the headers:
    // a decompressor created and destroyed through it is set up by that library.
    jpeg_decompress_struct info = {};
    jpeg_error_mgr errors = {};
    info.err = table.jpeg_std_error(&errors);
    table.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(info));
    EXPECT_NE(info.mem, nullptr);
    table.jpeg_destroy_decompress(&info);
    EXPECT_EQ(info.mem, nullptr);
}

TEST(JpegLibrary, AMissingOrWrongFileIsNamedAndLeavesTheTableAsItWas)
{
    struct Case
    {
        const char* file;
        std::string expected; // within the error
    };
    const Case cases[] = {
        {"libkolvi-no-such-jpeg-library.so.62", "libkolvi-no-such-jpeg-library.so.62"},
        // A library that loads but is not the one asked for: the first function it lacks.
        {"libpng16.so.16", "libpng16.so.16 has no jpeg_CreateCompress"},
    };
    for (const Case& c : cases)
    {
        JpegFunctions table;
        std::string error;
        EXPECT_FALSE(OpenJpegLibrary(c.file, table, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(table.jpeg_CreateCompress, nullptr) << c.file;
        EXPECT_EQ(table.jpeg_std_error, nullptr) << c.file;
    }
}

TEST(JpegLibrary, TheProcessWideLoadAnswersTheSameTableEachTime)
{
    std::string error;
    ASSERT_TRUE(LoadJpegLibrary(error)) << error;
    const JpegFunctions* first = &Jpeg();
    ASSERT_TRUE(JpegLibraryLoaded());
    EXPECT_EQ(&Jpeg(), first);
    EXPECT_NE(Jpeg().jpeg_read_scanlines, nullptr);
}
