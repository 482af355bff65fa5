/*
 * Checks option parsing from the outside: one long command line that must succeed, a table of bad
 * ones that must each fail with a fitting message, and a table of screenshot frames set against
 * the end of the run. Every case goes through Parse, which supplies the program name, and starts
 * with fresh options, since the parser adds to the lists it finds.
 */
#include "PlatformDependent/LinuxPlayer/HostOptions.h"

#include <gtest/gtest.h>

namespace hostoptionstests
{
    bool Parse(std::vector<const char*> args, HostOptions& o, std::vector<std::string>& engine, std::string& error)
    {
        // The parser starts reading at index 1, so without a program name in front the first
        // argument under test would be skipped. The vector is a copy, which leaves the caller's
        // table as it was.
        args.insert(args.begin(), "kolvi-player");
        return ParseHostOptions(int(args.size()), args.data(), o, engine, error);
    }

    TEST(HostOptions, HostOptionsAreRemovedAndEngineArgumentsKeptInOrder)
    {
        HostOptions o;
        std::vector<std::string> engine;
        std::string error;
        // Mixes both ways of giving a value, repeats the options that may be repeated, and puts
        // engine arguments before, between and after host options. The closing "--bundle" follows
        // "--", so it must reach the engine and not ask for a value.
        ASSERT_TRUE(Parse({"-force-gfx-direct",
                           "--bundle",
                           "B.app",
                           "--frames=3",
                           "-key",
                           "v",
                           "--window",
                           "--screenshot",
                           "2:/tmp/a.png",
                           "--screenshot=5:b.png",
                           "--list-unwired",
                           "--frame-stats",
                           "--render-times",
                           "--rss-at",
                           "100",
                           "--rss-at=600",
                           "--audio",
                           "wav:/tmp/o.wav",
                           "--keyboard=commands",
                           "--",
                           "--bundle"},
                          o, engine, error))
            << error;
        EXPECT_EQ(o.bundle, "B.app");
        EXPECT_EQ(o.frames, 3u);
        EXPECT_TRUE(o.framesGiven);
        EXPECT_TRUE(o.window);
        EXPECT_TRUE(o.listUnwired);
        EXPECT_TRUE(o.frameStats);
        EXPECT_TRUE(o.renderTimes);
        EXPECT_EQ(o.rssFrames, (std::vector<uint64_t>{100, 600}));
        EXPECT_EQ(o.audio, "wav:/tmp/o.wav");
        EXPECT_TRUE(o.keyCommands);
        ASSERT_EQ(o.screenshots.size(), 2u);
        EXPECT_EQ(o.screenshots[0].first, 2u);
        EXPECT_EQ(o.screenshots[0].second, "/tmp/a.png");
        EXPECT_EQ(o.screenshots[1].second, "b.png");
        // The "--" itself is dropped, while "v" stays behind "-key" although the parser does not
        // know that the two belong together.
        EXPECT_EQ(engine, (std::vector<std::string>{"kolvi-player", "-force-gfx-direct", "-key", "v", "--bundle"}));
    }

    TEST(HostOptions, BadOptionsGiveOneClearError)
    {
        struct Case
        {
            std::vector<const char*> args;
            const char* fragment;
        };
        // Each fragment is the part of the message that tells one failure from another. The
        // 23-digit number is refused for its length, "3:" for its empty path, and "--frame" shows
        // that a shortened name is not matched to "--frames".
        const Case cases[] = {
            {{"--frames"}, "needs a value"},
            {{"--frames", "-1"}, "whole number"},
            {{"--frames", "3x"}, "whole number"},
            {{"--frames", "99999999999999999999999"}, "whole number"},
            {{"--bundle="}, "needs a value"},
            {{"--window=1"}, "takes no value"},
            {{"--list-unwired=yes"}, "takes no value"},
            {{"--screenshot", "5"}, "FRAME:PATH"},
            {{"--screenshot", "0:a.png"}, "FRAME:PATH"},
            {{"--screenshot", "3:"}, "FRAME:PATH"},
            {{"--frame", "3"}, "unknown option '--frame'"},
            {{"--rss-at", "0"}, "needs a frame from 1"},
            {{"--rss-at", "x"}, "needs a frame from 1"},
            {{"--audio"}, "needs a value"},
            {{"--audio="}, "needs a value"},
            {{"--keyboard", "keys"}, "needs presses or commands"},
        };
        for (const Case& c : cases)
        {
            HostOptions o;
            std::vector<std::string> engine;
            std::string error;
            EXPECT_FALSE(Parse(c.args, o, engine, error)) << c.args[0];
            EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
            // The message has to stay on one line.
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }

    // A screenshot frame the run never reaches is refused at start, where the end is
    // known: --frames N and the end of a script, whichever comes first.
    TEST(HostOptions, ScreenshotFramesBeyondTheRunAreRefused)
    {
        // The rows cover no known end, an end from --frames, an end from the script, and both with
        // either one the smaller. A shot on the last frame itself passes (3 of 3), one frame later
        // fails (6 of 5). A script end of 0 refuses even frame 1, whereas --frames 0 sets no
        // limit.
        const struct
        {
            std::vector<const char*> args;
            std::optional<uint64_t> scriptEnd;
            bool ok;
        } cases[] = {
            {{"--screenshot", "3:a.png"}, std::nullopt, true},
            {{"--frames", "3", "--screenshot", "3:a.png"}, std::nullopt, true},
            {{"--frames", "3", "--screenshot", "1:a.png", "--screenshot", "4:b.png"}, std::nullopt, false},
            {{"--frames", "0", "--screenshot", "900:a.png"}, std::nullopt, true},
            {{"--screenshot", "5:a.png"}, 5, true},
            {{"--screenshot", "6:a.png"}, 5, false},
            {{"--screenshot", "1:a.png"}, 0, false},
            {{"--frames", "9", "--screenshot", "6:a.png"}, 5, false},
            {{"--frames", "4", "--screenshot", "5:a.png"}, 8, false},
            {{"--frames", "4", "--screenshot", "4:a.png"}, 8, true},
        };
        for (const auto& c : cases)
        {
            HostOptions o;
            std::vector<std::string> engine;
            std::string error;
            // Stops the test on a parse failure, because the next line reads the last screenshot
            // and needs the list to hold one. Every row therefore has a --screenshot.
            ASSERT_TRUE(Parse(c.args, o, engine, error)) << error;
            SCOPED_TRACE(o.screenshots.back().first);
            EXPECT_EQ(CheckScreenshotFrames(o, c.scriptEnd, error), c.ok) << error;
            if (!c.ok)
            {
                EXPECT_NE(error.find("never reaches"), std::string::npos) << error;
            }
        }
    }
} // namespace hostoptionstests
