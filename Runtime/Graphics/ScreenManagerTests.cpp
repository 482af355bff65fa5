#include "Runtime/Graphics/ScreenManager.h"

#include <gtest/gtest.h>

namespace
{
    class RecordingScreenManager : public ScreenManager
    {
      public:
        int GetWidth() const override { return 1334; }
        int GetHeight() const override { return 750; }
        bool SetResolutionImmediate(int width, int height, int mode, int rate) override
        {
            ++applied;
            last = {width, height, mode, rate};
            return true;
        }
        int applied = 0;
        struct
        {
            int width, height, mode, rate;
        } last{};
    };
} // namespace

TEST(ScreenManager, PendingResolutionIsAppliedOnceWithCurrentValuesForTheUnrequested)
{
    RecordingScreenManager screen;
    EXPECT_FALSE(screen.UpdateResolution()) << "nothing requested";
    screen.RequestResolution(-1, 540, -1, -1);
    EXPECT_TRUE(screen.UpdateResolution());
    EXPECT_EQ(1, screen.applied);
    EXPECT_EQ(1334, screen.last.width);
    EXPECT_EQ(540, screen.last.height);
    EXPECT_EQ(-1, screen.last.mode);
    EXPECT_EQ(0, screen.last.rate);
    EXPECT_FALSE(screen.UpdateResolution()) << "the request was consumed";
    EXPECT_EQ(1, screen.applied);
}

TEST(ScreenManager, AllowedSetAndDefaultOrientation)
{
    RecordingScreenManager screen;
    screen.SetAllowedAutorotation(0x1, true);
    screen.SetAllowedAutorotation(0x8, true);
    EXPECT_TRUE(screen.IsOrientationAllowed(1));
    EXPECT_TRUE(screen.IsOrientationAllowed(4));
    EXPECT_FALSE(screen.IsOrientationAllowed(3));
    EXPECT_FALSE(screen.IsOrientationAllowed(5));
    screen.SetAllowedAutorotation(0x1, false);
    EXPECT_FALSE(screen.IsOrientationAllowed(1));

    const int kExpected[] = {1, 2, 4, 3};
    for (int setting = 0; setting < 4; ++setting)
    {
        screen.SetDefaultOrientation(setting);
        EXPECT_EQ(kExpected[setting], screen.GetRequestedOrientation());
    }
    screen.SetDefaultOrientation(4);
    EXPECT_EQ(3, screen.GetRequestedOrientation()) << "other values change nothing";
    Rectf safe = screen.GetSafeArea();
    EXPECT_EQ(1334, safe.width);
    EXPECT_EQ(750, safe.height);
}
