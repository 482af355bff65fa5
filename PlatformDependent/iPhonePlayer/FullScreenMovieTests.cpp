#include "PlatformDependent/iPhonePlayer/FullScreenMovie.h"

#include <gtest/gtest.h>

TEST(FullScreenMovieControls, TapsReachTheButtonsOfTheBarOnly)
{
    using iphone::FullScreenMovieControl;
    struct Case
    {
        float u, v;
        FullScreenMovieControl control;
    };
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
