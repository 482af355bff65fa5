#include "platform/media/WebmModule.h"

#include "tests/support/WebmBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace media;

namespace
{
    using namespace testsupport::webm;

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
    for (const bool alpha : {false, true})
    {
        std::string error;
        std::unique_ptr<MovieSource> movie = OpenWebmMovie(MemoryBytes(MovieOfThree(alpha)), error);
        ASSERT_TRUE(movie) << error;
        EXPECT_EQ(movie->Info().width, 16);
        EXPECT_EQ(movie->Info().frameCount, 3u);
        EXPECT_EQ(WebmMovieHasAlpha(*movie), alpha);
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
