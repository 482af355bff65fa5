#include "app/FrameManager.h"
#include "app/StudioTestPictures.h"

#include <gtest/gtest.h>

#include <string>

using namespace studio;
using namespace studio::test;

namespace
{
    // Frames "f1".."fN".
    StudioDocument NumberedFrames(int32_t count)
    {
        StudioDocument doc(1500);
        doc.SetBlankImage(Pic("blank"));
        doc.CreateBlankFrames(count);
        for (int32_t n = 1; n <= count; ++n)
            doc.SetImage(n, Pic("f" + std::to_string(n)));
        return doc;
    }

    std::string OnionText(const std::optional<OnionPictures>& onions)
    {
        if (!onions)
            return "unchanged";
        auto text = [](const PngBytes& p) { return p ? Text(p) : std::string("-"); };
        return text(onions->previous) + " " + text(onions->next);
    }
} // namespace

// The onion skins show a frame's neighbours; the ends have one, a single frame none, and
// playback leaves the skins between the ends alone.
TEST(FrameManagerTest, OnionSkinsShowTheNeighbours)
{
    struct Case
    {
        const char* name;
        int32_t count, frame;
        bool playing;
        const char* onions;
    };
    const Case cases[] = {
        {"a single frame", 1, 1, false, "- -"},
        {"the first of three", 3, 1, false, "- f2"},
        {"the middle of three", 3, 2, false, "f1 f3"},
        {"the last of three", 3, 3, false, "f2 -"},
        {"the middle while playing", 3, 2, true, "unchanged"},
        {"the first while playing", 3, 1, true, "- f2"},
        {"the last while playing", 3, 3, true, "f2 -"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StudioDocument doc = NumberedFrames(c.count);
        FrameManager frames(doc);
        frames.SetPlaying(c.playing);
        EXPECT_EQ(OnionText(frames.OnionsFor(c.frame)), c.onions);
    }
}

// The canvas shows the frame's picture, the background picture in background mode, and is left
// alone for a frame that is not there.
TEST(FrameManagerTest, TheCanvasShowsTheFrameOrTheBackground)
{
    StudioDocument doc = NumberedFrames(2);
    doc.SetBackgroundImage(Pic("paper"));
    FrameManager frames(doc);
    ASSERT_TRUE(frames.PictureFor(2).has_value());
    EXPECT_EQ(Text(*frames.PictureFor(2)), "f2");
    EXPECT_FALSE(frames.PictureFor(3).has_value());
    frames.SetBackgroundMode(true);
    ASSERT_TRUE(frames.PictureFor(2).has_value());
    EXPECT_EQ(Text(*frames.PictureFor(2)), "paper");
}
