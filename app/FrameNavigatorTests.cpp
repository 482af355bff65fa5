#include "app/FrameNavigator.h"

#include <gtest/gtest.h>

using namespace studio;

namespace
{
    FrameNavigator NavigatorAt(int32_t current)
    {
        FrameNavigator navigator;
        navigator.SetCurrent(current);
        return navigator;
    }
} // namespace

// Where the steps lead and whether their buttons are live, at the ends and between them.
TEST(FrameNavigatorTest, StepsStayWithinTheFrames)
{
    struct Case
    {
        const char* name;
        int32_t current, frameCount;
        int32_t previous, next;
        bool previousEnabled, nextEnabled;
    };
    const Case cases[] = {
        {"a single frame", 1, 1, 1, 1, false, false},
        {"the first of three", 1, 3, 1, 2, false, true},
        {"the middle of three", 2, 3, 1, 3, true, true},
        {"the last of three", 3, 3, 2, 3, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FrameNavigator navigator = NavigatorAt(c.current);
        EXPECT_EQ(navigator.PreviousTarget(), c.previous);
        EXPECT_EQ(navigator.NextTarget(c.frameCount), c.next);
        EXPECT_EQ(navigator.PreviousEnabled(), c.previousEnabled);
        EXPECT_EQ(navigator.NextEnabled(c.frameCount), c.nextEnabled);
    }
}

// In background mode the label is empty and the frame being edited stays what it was.
TEST(FrameNavigatorTest, TheLabelIsEmptyInBackgroundMode)
{
    FrameNavigator navigator = NavigatorAt(4);
    navigator.SetLabel(4, false);
    EXPECT_EQ(navigator.labelShown(), 4);
    navigator.SetLabel(7, true);
    EXPECT_EQ(navigator.labelShown(), 0);
    EXPECT_EQ(navigator.currentFrame(), 4);
}

TEST(FrameNavigatorTest, ATypedNumberIsClampedToTheFrames)
{
    struct Case
    {
        const char* text;
        EditStatus status;
        int32_t frame;
    };
    const Case cases[] = {
        {"3", EditStatus::Done, 3},
        {" 9 ", EditStatus::Done, 5},
        {"0", EditStatus::Done, 1},
        {"-4", EditStatus::Done, 1},
        {"99999999999999999999", EditStatus::Done, 5},
        {"", EditStatus::BadArgument, -1},
        {"2.5", EditStatus::BadArgument, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        int32_t frame = -1;
        EXPECT_EQ(FrameNavigator::JumpTarget(c.text, 5, frame), c.status);
        EXPECT_EQ(frame, c.frame);
    }
}

// A step's busy flag lasts exactly as long as the step, however it ends.
TEST(FrameNavigatorTest, AStepIsBusyForItsLengthOnly)
{
    FrameNavigator navigator;
    EXPECT_FALSE(navigator.busy());
    auto step = [&]() -> bool
    {
        FrameNavigator::Step busy(navigator);
        if (navigator.busy())
            return true; // an early way out
        return false;
    };
    EXPECT_TRUE(step());
    EXPECT_FALSE(navigator.busy());
}
