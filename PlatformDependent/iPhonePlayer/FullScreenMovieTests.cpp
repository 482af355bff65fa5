/*
 * Checks two parts of the full-screen movie player: which control a tap lands on, and which file
 * or URL a script's path becomes. Both tests walk a table of cases and put the input into the
 * failure message, so that a broken row names itself. The path test makes a real folder to serve
 * as the bundle and removes it at the end.
 */
#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(FullScreenMovieControls, TapsReachTheButtonsOfTheBarOnly)
{
    using iphone::FullScreenMovieControl;
    struct Case
    {
        float u, v;
        FullScreenMovieControl control;
    };
    // With v at 0.915, u = 0.10 hits play, 0.50 hits nothing and 0.90 hits done; with u at 0.10,
    // both v = 0.80 and v = 0.97 miss.
    const Case cases[] = {
        {0.10f, 0.915f, FullScreenMovieControl::kPlayPause},
        {0.04f, 0.88f, FullScreenMovieControl::kPlayPause}, // the bar's corner
        {0.90f, 0.915f, FullScreenMovieControl::kDone},
        {0.96f, 0.95f, FullScreenMovieControl::kDone},
        {0.50f, 0.915f, FullScreenMovieControl::kNone}, // the elapsed track
        {0.10f, 0.80f, FullScreenMovieControl::kNone},  // above the bar
        {0.10f, 0.97f, FullScreenMovieControl::kNone},  // below it
        {0.02f, 0.915f, FullScreenMovieControl::kNone}, // left of it
        {0.50f, 0.50f, FullScreenMovieControl::kNone},  // the picture
    };
    for (const Case& c : cases)
        EXPECT_EQ(iphone::FullScreenMovieControlAt(c.u, c.v), c.control) << c.u << "," << c.v;
    EXPECT_TRUE(iphone::FullScreenMovieShowsControls(0));
    EXPECT_TRUE(iphone::FullScreenMovieShowsControls(1));
    EXPECT_FALSE(iphone::FullScreenMovieShowsControls(2));
    EXPECT_FALSE(iphone::FullScreenMovieShowsControls(3));
}

TEST(FullScreenMoviePaths, URLsAreTakenAsTheyAreAndFilesStayBelowTheBundle)
{
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char folderTemplate[] = "/tmp/kolvi-movie-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string bundle = folderTemplate;
    struct Case
    {
        const char* path;
        std::string movie; // empty: refused
    };
    const Case cases[] = {
        {"clip.mp4", bundle + "/Data/Raw/clip.mp4"},
        {"sub/clip.mp4", bundle + "/Data/Raw/sub/clip.mp4"},
        {"/Data/Raw/clip.mp4", bundle + "/Data/Raw/clip.mp4"},
        {"https://example.com/clip.mp4", "https://example.com/clip.mp4"},
        // Any text with "://" is a URL, whatever comes before it.
        {"x-custom://clip", "x-custom://clip"},
        {"movies/intro://clip", "movies/intro://clip"},
        {"../outside.mp4", ""},
        {"/../outside.mp4", ""},
    };
    for (const Case& c : cases)
    {
        std::string movie;
        // The resolver answers null for success and a text for a refusal. A refused row checks
        // only that some text came back, not its wording or what is left in `movie`.
        const char* problem = iphone::ResolveFullScreenMoviePath(c.path, bundle.c_str(), movie);
        if (c.movie.empty())
            EXPECT_NE(problem, nullptr) << c.path;
        else
        {
            EXPECT_EQ(problem, nullptr) << c.path << ": " << problem;
            EXPECT_EQ(movie, c.movie) << c.path;
        }
    }
    rmdir(folderTemplate);
}
