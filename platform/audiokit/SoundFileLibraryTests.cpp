#include "platform/audiokit/SoundFileLibrary.h"

#include <gtest/gtest.h>

#include <string>

using namespace ak;

TEST(SoundFileLibrary, TheInstalledFileFillsEveryFunctionOfTheTable)
{
    SoundFileFunctions table;
    std::string error;
    ASSERT_TRUE(OpenSoundFileLibrary(SoundFileLibraryFile(), table, error)) << error;
#define KOLVI_SF_FUNCTION(name) EXPECT_NE(table.name, nullptr) << #name;
#include "platform/audiokit/SoundFileFunctions.inc"
#undef KOLVI_SF_FUNCTION
    // The table calls the library it was opened from: a file it cannot open is that
    // library's own error text.
    SF_INFO info = {};
    EXPECT_EQ(table.sf_open("/nonexistent/kolvi-no-such-sound.wav", SFM_READ, &info), nullptr);
    EXPECT_NE(std::string(table.sf_strerror(nullptr)), "");
}

TEST(SoundFileLibrary, AMissingOrWrongFileIsNamedAndLeavesTheTableAsItWas)
{
    struct Case
    {
        const char* file;
        std::string expected; // within the error
    };
    const Case cases[] = {
        {"libkolvi-no-such-sound-library.so.1", "libkolvi-no-such-sound-library.so.1"},
        // A library that loads but is not the one asked for: the first function it lacks.
        {"libasound.so.2", "libasound.so.2 has no sf_close"},
    };
    for (const Case& c : cases)
    {
        SoundFileFunctions table;
        std::string error;
        EXPECT_FALSE(OpenSoundFileLibrary(c.file, table, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(table.sf_close, nullptr) << c.file;
        EXPECT_EQ(table.sf_open, nullptr) << c.file;
    }
}

TEST(SoundFileLibrary, TheProcessWideLoadAnswersTheSameTableEachTime)
{
    std::string error;
    ASSERT_TRUE(LoadSoundFileLibrary(error)) << error;
    const SoundFileFunctions* first = &SoundFile();
    ASSERT_TRUE(LoadSoundFileLibrary(error)) << error;
    EXPECT_EQ(&SoundFile(), first);
    EXPECT_NE(SoundFile().sf_open_virtual, nullptr);
}
