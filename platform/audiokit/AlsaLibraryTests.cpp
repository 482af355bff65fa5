#include "platform/audiokit/AlsaLibrary.h"

#include <gtest/gtest.h>

#include <string>

using namespace ak;

TEST(AlsaLibrary, TheInstalledFileFillsEveryFunctionOfTheTable)
{
    AlsaFunctions table;
    std::string error;
    ASSERT_TRUE(OpenAlsaLibrary(AlsaLibraryFile(), table, error)) << error;
#define KOLVI_ALSA_FUNCTION(name) EXPECT_NE(table.name, nullptr) << #name;
#include "platform/audiokit/AlsaFunctions.inc"
#undef KOLVI_ALSA_FUNCTION
    // The table calls the library it was opened from: a device it does not know is refused
    // with that library's own error text.
    snd_pcm_t* pcm = nullptr;
    const int r = table.snd_pcm_open(&pcm, "kolvi-no-such-device", SND_PCM_STREAM_PLAYBACK, 0);
    EXPECT_LT(r, 0);
    EXPECT_NE(std::string(table.snd_strerror(r)), "");
}

TEST(AlsaLibrary, AMissingOrWrongFileIsNamedAndLeavesTheTableAsItWas)
{
    struct Case
    {
        const char* file;
        std::string expected; // within the error
    };
    const Case cases[] = {
        {"libkolvi-no-such-alsa-library.so.2", "libkolvi-no-such-alsa-library.so.2"},
        // A library that loads but is not the one asked for: the first function it lacks.
        {"libsndfile.so.1", "libsndfile.so.1 has no snd_lib_error_set_handler"},
    };
    for (const Case& c : cases)
    {
        AlsaFunctions table;
        std::string error;
        EXPECT_FALSE(OpenAlsaLibrary(c.file, table, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(table.snd_pcm_open, nullptr) << c.file;
        EXPECT_EQ(table.snd_lib_error_set_handler, nullptr) << c.file;
    }
}

TEST(AlsaLibrary, TheProcessWideLoadAnswersTheSameTableEachTime)
{
    std::string error;
    ASSERT_TRUE(LoadAlsaLibrary(error)) << error;
    const AlsaFunctions* first = &Alsa();
    ASSERT_TRUE(LoadAlsaLibrary(error)) << error;
    EXPECT_EQ(&Alsa(), first);
    EXPECT_NE(Alsa().snd_pcm_writei, nullptr);
}
