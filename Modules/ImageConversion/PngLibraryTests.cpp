#include "Modules/ImageConversion/PngLibrary.h"

#include "Modules/ImageConversion/JpegLibrary.h"

#include <gtest/gtest.h>

#include <string>

using namespace imageconversion;

TEST(PngLibrary, TheInstalledFileFillsEveryFunctionOfTheTable)
{
    PngFunctions table;
    std::string error;
    ASSERT_TRUE(OpenPngLibrary(PngLibraryFile(), table, error)) << error;
#define KOLVI_PNG_FUNCTION(name) EXPECT_NE(table.name, nullptr) << #name;
#include "Modules/ImageConversion/PngFunctions.inc"
#undef KOLVI_PNG_FUNCTION
    // The table calls the library it was opened from, at the version of the headers: a read
    // structure made through it is accepted by that library.
    png_structp png = table.png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    ASSERT_NE(png, nullptr);
    table.png_destroy_read_struct(&png, nullptr, nullptr);
    EXPECT_EQ(png, nullptr);
}

TEST(PngLibrary, AMissingOrWrongFileIsNamedAndLeavesTheTableAsItWas)
{
    struct Case
    {
        const char* file;
        std::string expected; // within the error
    };
    const Case cases[] = {
        {"libkolvi-no-such-png-library.so.16", "libkolvi-no-such-png-library.so.16"},
        // A library that loads but is not the one asked for: the first function it lacks.
        {JpegLibraryFile(), std::string(JpegLibraryFile()) + " has no png_create_info_struct"},
    };
    for (const Case& c : cases)
    {
        PngFunctions table;
        std::string error;
        EXPECT_FALSE(OpenPngLibrary(c.file, table, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(table.png_create_info_struct, nullptr) << c.file;
        EXPECT_EQ(table.png_write_row, nullptr) << c.file;
    }
}

TEST(PngLibrary, TheProcessWideLoadAnswersTheSameTableEachTime)
{
    std::string error;
    ASSERT_TRUE(LoadPngLibrary(error)) << error;
    const PngFunctions* first = &Png();
    ASSERT_TRUE(PngLibraryLoaded());
    EXPECT_EQ(&Png(), first);
    EXPECT_NE(Png().png_read_rows, nullptr);
}
