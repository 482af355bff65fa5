#include "app/PictureSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace studio;

namespace
{
    std::vector<PngBytes> Pictures(size_t count)
    {
        std::vector<PngBytes> pictures;
        for (size_t i = 0; i < count; ++i)
            pictures.push_back(MakePng(std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8)}));
        return pictures;
    }
} // namespace

TEST(PictureSlots, ANewPictureTakesTheLeastRecentlyUsedSlotOffScreen)
{
    const std::vector<PngBytes> p = Pictures(5);
    struct Case
    {
        const char* name;
        std::vector<size_t> used;     // pictures put in, in order (slots fill 0, 1, 2)
        std::vector<size_t> touched;  // pictures used again after
        std::vector<size_t> onScreen; // slots shown
        size_t slot;
        bool refill;
    };
    const Case cases[] = {
        {"the oldest", {0, 1, 2}, {}, {}, 0, true},
        {"the oldest after a use", {0, 1, 2}, {0}, {}, 1, true},
        {"never one on screen", {0, 1, 2}, {}, {0}, 1, true},
        {"the oldest off screen", {0, 1, 2}, {1}, {0, 2}, 1, true},
        {"every slot on screen: the first, not to refill", {0, 1, 2}, {}, {0, 1, 2}, 0, false},
    };
    for (const Case& c : cases)
    {
        PictureSlots slots(3);
        for (size_t picture : c.used)
            slots.Take(p[picture], [](size_t) { return false; });
        for (size_t picture : c.touched)
            EXPECT_TRUE(slots.Use(p[picture])) << c.name;
        const SlotTaken taken = slots.Take(
            p[4], [&](size_t s) { return std::find(c.onScreen.begin(), c.onScreen.end(), s) != c.onScreen.end(); });
        EXPECT_EQ(taken.slot, c.slot) << c.name;
        EXPECT_EQ(taken.refill, c.refill) << c.name;
        EXPECT_EQ(slots.key(taken.slot), p[4]) << c.name;
        EXPECT_TRUE(slots.Holds(p[4])) << c.name;
    }
}

TEST(PictureSlots, KeysMoveWithTheirPicturesAndClear)
{
    const std::vector<PngBytes> p = Pictures(3);
    PictureSlots slots(2);
    slots.Take(p[0], [](size_t) { return false; });
    slots.Replace(p[0], p[1]);
    EXPECT_FALSE(slots.Holds(p[0]));
    EXPECT_EQ(slots.Use(p[1]), std::optional<size_t>(0));
    slots.Replace(nullptr, p[2]);
    EXPECT_FALSE(slots.Holds(p[2]));
    slots.Rekey(1, p[2]);
    EXPECT_EQ(slots.Use(p[2]), std::optional<size_t>(1));
    EXPECT_FALSE(slots.Use(p[0]));
    slots.Clear();
    EXPECT_FALSE(slots.Holds(p[1]));
    EXPECT_FALSE(slots.Holds(p[2]));
}

// Looping playback as the canvas runs it: each drawing shown is looked up, and a drawing not
// held takes a slot, whose texture is filled again where the slots allow it and otherwise
// destroyed for a new one. The drawing on screen and its neighbours (the onion skins' keys) are
// on screen. Over many passes of more drawings than slots, textures are made only while the
// slots fill: none in later passes, however long the loop.
TEST(PictureSlots, LoopingPlaybackMakesTexturesOnlyWhileTheSlotsFill)
{
    for (const size_t drawings : {8u, 25u, 200u})
    {
        const std::vector<PngBytes> p = Pictures(drawings);
        PictureSlots slots(6);
        std::vector<int> texture(slots.size(), -1); // the texture each slot holds, -1 none
        int made = 0, madeAfterFirstPass = 0;
        size_t shownSlot = slots.size();
        for (int pass = 0; pass < 10; ++pass)
            for (size_t d = 0; d < drawings; ++d)
            {
                std::optional<size_t> slot = slots.Use(p[d]);
                if (!slot)
                {
                    const SlotTaken taken = slots.Take(p[d], [&](size_t s) { return s == shownSlot; });
                    slot = taken.slot;
                    if (texture[taken.slot] < 0 || !taken.refill)
                    {
                        texture[taken.slot] = made++;
                        if (pass > 0)
                            ++madeAfterFirstPass;
                    }
                }
                shownSlot = *slot;
            }
        EXPECT_LE(made, int(slots.size())) << drawings << " drawings";
        EXPECT_EQ(madeAfterFirstPass, 0) << drawings << " drawings";
    }
}
