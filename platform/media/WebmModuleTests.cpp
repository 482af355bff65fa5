/*
 * Checks the module both as a file that is loaded and as a reader that is used through it. Two
 * tests call the loader directly, with the built module and with files that must be refused. Two
 * go through the wrappers that load it on demand, opening movies built in memory. The last runs
 * without a movie, on fixed texts: it pins how the reader's reasons become log lines.
 */
#include "platform/media/WebmModule.h"

#include "tests/support/WebmBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace media;

namespace
{
    using namespace testsupport::webm;

    // The pictures and their times, 0, 50 and 100, stay the same whatever `alpha` is, so a
    // difference in the answers can come only from the flag.
    Bytes MovieOfThree(bool alpha)
    {
        const std::vector<Bytes> vp8 = EncodeVp8(3);
        Movie m;
        m.alphaMode = alpha;
        m.clusterBody = Cat({Simple(0, vp8[0]), Simple(50, vp8[1]), Simple(100, vp8[2])});
        return Build(m);
    }
} // namespace

TEST(WebmModule, TheBuiltModuleFillsBothEntryPoints)
{
    WebmModuleFunctions table;
    std::string error;
    ASSERT_TRUE(OpenWebmModule(WebmModuleFile().c_str(), table, error)) << error;
    EXPECT_NE(table.openMovie, nullptr);
    EXPECT_NE(table.movieHasAlpha, nullptr);
}

TEST(WebmModule, AMissingOrWrongFileIsNamedAndLeavesTheTableAsItWas)
{
    struct Case
    {
        const char* file;
        std::string expected; // within the error
    };
    const Case cases[] = {
        {"/nonexistent/kolvi-webm.so", "/nonexistent/kolvi-webm.so"},
        // A library that loads but is not the module: the first entry point it lacks.
        {"libpng16.so.16", "libpng16.so.16 has no kolvi_webm_open_movie"},
    };
    for (const Case& c : cases)
    {
        // A fresh table for each case, so the null checks below cannot be met or spoiled by the
        // case before.
        WebmModuleFunctions table;
        std::string error;
        EXPECT_FALSE(OpenWebmModule(c.file, table, error)) << c.file;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(table.openMovie, nullptr) << c.file;
        EXPECT_EQ(table.movieHasAlpha, nullptr) << c.file;
    }
}

TEST(WebmModule, MoviesOpenedThroughTheModulePlayAndAnswerTheirAlpha)
{
    // Both values are tried, as an entry point that gave one fixed answer would pass with either
    // alone.
    for (const bool alpha : {false, true})
    {
        std::string error;
        std::unique_ptr<MovieSource> movie = OpenWebmMovie(MemoryBytes(MovieOfThree(alpha)), error);
        ASSERT_TRUE(movie) << error;
        EXPECT_EQ(movie->Info().width, 16);
        EXPECT_EQ(movie->Info().frameCount, 3u);
        EXPECT_EQ(WebmMovieHasAlpha(*movie), alpha);
        // Opening only indexes the frames; reading one picture shows that the decoder works across
        // the module's border too.
        Picture p;
        EXPECT_EQ(movie->ReadPicture(p), ReadResult::kPicture);
        EXPECT_EQ(p.width, 16);
    }
}

TEST(WebmModule, BytesThatAreNoMovieGiveTheReadersReason)
{
    std::string error;
    EXPECT_EQ(OpenWebmMovie(MemoryBytes(Bytes{1, 2, 3, 4}), error), nullptr);
    EXPECT_FALSE(error.empty());
    // The module itself stays loaded for the next movie.
    std::string again;
    EXPECT_TRUE(LoadWebmModule(again)) << again;
}

TEST(WebmModule, LogsTheReasonItsReaderRefusedAMovieFor)
{
    // The reasons repeat the reader's error texts word for word. Rewording one in WebmReader.cpp
    // means changing it here and in the function that maps it.
    const struct
    {
        const char* reason;
        const char* line;
    } cases[] = {
        {"not a WebM file (no EBML header)",
         "Error: Unable to read movie header for a.webm\n\nmkvparser::EBMLHeader::Parse() failed"},
        {"not a WebM file (no segment)",
         "Error: Unable to read movie header for a.webm\n\nmkvparser::Segment::CreateInstance() failed"},
        {"not a WebM file (an element declares 90 bytes, 12 are left)",
         "Error: Unable to read movie header for a.webm\n\nmkvparser::Segment::Load() failed"},
        {"a frame lies past the end of the file",
         "Error: Unable to read movie header for a.webm\n\nmkvparser::Segment::Load() failed"},
        {"no video track", "Error: No video tracks were found in a.webm"},
        {"unsupported video codec 'VP9'", "Error: Unsupported video codec 'VP9' found in a.webm"},
        // The player's own report tells of these.
        {"picture size 9000x9000 is outside 1..8192", ""},
        {"cannot start the VP8 decoder", ""},
        {"the WebM reader could not be loaded: no such file", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media::WebmOpenFailureLog(c.reason, "a.webm"), c.line) << c.reason;
    // The track index is printed as given, counted from 0: index 1 is the second audio track.
    EXPECT_EQ(media::WebmSkippedAudioLog("OPUS", 1, "a.webm"),
              "Error: Unsupported codec 'OPUS' found in audio track 1 of a.webm");
}
