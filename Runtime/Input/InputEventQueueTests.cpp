/*
 * Checks the event queue's type filter, order, copying, search and removal, and the joystick
 * table's stable indices. The queue tests share a fixture that empties the process-wide queue
 * around each of them. The joystick table cannot be emptied, so its test uses fresh names and
 * counts from the size it finds.
 */
#include "Runtime/Input/InputEventQueue.h"

#include "Runtime/Input/InputEvent.h"

#include <gtest/gtest.h>

#include <string>

#include <cstring>

namespace
{
    InputEvent MakeEvent(int64_t type, int32_t display, float x = 0)
    {
        InputEvent e(display);
        e.type = type;
        e.mousePosition[0] = x;
        return e;
    }

    class InputEventQueueFixture : public ::testing::Test
    {
      protected:
        // The queue outlives each test, so it is cleared on both sides; leftovers would upset the
        // counts.
        void SetUp() override { GetInputEventQueue().Clear(); }
        void TearDown() override { GetInputEventQueue().Clear(); }
    };

    TEST_F(InputEventQueueFixture, TypeFilterOnEntry)
    {
        InputEventQueue& q = GetInputEventQueue();
        const int64_t dropped[] = {9, 10, 11, 15, 16, 20, 21};
        for (int64_t type : dropped)
            q.Push(MakeEvent(type, 0));
        EXPECT_EQ(q.Count(), 0);
        EXPECT_EQ(InputEvent(3).type, InputEvent::kIgnore); // a fresh event is not queued
        // 22 lies just past the last refused value. The bit at 40 would be lost in a 32-bit type,
        // leaving 0, so it shows that all 64 bits are kept.
        const int64_t kept[] = {0, 1, 2, 3, 4, 5, 12, 22, int64_t(1) << 40};
        for (int64_t type : kept)
            q.Push(MakeEvent(type, 0));
        ASSERT_EQ(q.Count(), 9);
        // Entries keep the order of the array: index 6 is the 12, index 8 the large value.
        EXPECT_EQ(q.At(6).type, InputEvent::kUsed);
        EXPECT_EQ(q.At(8).type, int64_t(1) << 40);
    }

    TEST_F(InputEventQueueFixture, PopIsFifoAndLeavesDestinationAloneWhenEmpty)
    {
        InputEventQueue& q = GetInputEventQueue();
        // Recognisable values, to show that a failed Pop writes nothing.
        InputEvent dest = MakeEvent(4, 7, 42);
        EXPECT_FALSE(q.Pop(dest));
        EXPECT_EQ(dest.type, 4);
        EXPECT_EQ(dest.displayIndex, 7);

        InputEvent first = MakeEvent(0, 0, 1);
        first.SetCommandName("Copy");
        q.Push(first);
        // Renaming the original after the push must not reach the queued copy, which still says
        // Copy when popped.
        first.SetCommandName("Changed after push");
        q.Push(MakeEvent(1, 0, 2));
        ASSERT_TRUE(q.Pop(dest));
        EXPECT_EQ(dest.type, 0);
        ASSERT_NE(dest.commandName, nullptr);
        EXPECT_STREQ(dest.commandName, "Copy");
        ASSERT_TRUE(q.Pop(dest));
        EXPECT_EQ(dest.type, 1);
        // The second event has no name, so Pop must also clear the one left from the first.
        EXPECT_EQ(dest.commandName, nullptr);
        EXPECT_FALSE(q.Pop(dest));
    }

    TEST_F(InputEventQueueFixture, FindLastForDisplayAndRemoveAt)
    {
        InputEventQueue& q = GetInputEventQueue();
        EXPECT_EQ(q.FindLastForDisplay(1), nullptr);
        q.Push(MakeEvent(0, 1, 10));
        q.Push(MakeEvent(0, 0, 20));
        q.Push(MakeEvent(1, 1, 30));
        q.Push(MakeEvent(3, 2, 40));
        InputEvent* last = q.FindLastForDisplay(1);
        ASSERT_NE(last, nullptr);
        // Display 1 has events at x 10 and x 30; the search runs from the newest, so 30 is found.
        EXPECT_EQ(last->mousePosition[0], 30);
        EXPECT_EQ(q.FindLastForDisplay(5), nullptr);

        // The GUI's pattern: remove used entries from the highest index down.
        q.RemoveAt(2);
        // Index 2 held 30 and index 0 held 10, so 20 and 40 remain, in that order.
        q.RemoveAt(0);
        q.RemoveAt(9); // out of range: ignored
        ASSERT_EQ(q.Count(), 2);
        EXPECT_EQ(q.At(0).mousePosition[0], 20);
        EXPECT_EQ(q.At(1).mousePosition[0], 40);
        q.Clear();
        EXPECT_EQ(q.Count(), 0);
    }

    TEST(JoystickNameTable, IndicesAreStableAndConnectedFlagsByName)
    {
        // The table only grows for the life of the process: names of this run are new to it.
        static int s_Run = 0;
        const std::string prefix = "test pad " + std::to_string(++s_Run) + " ";
        const std::string a = prefix + "A", b = prefix + "B", c = prefix + "C";
        // Expected indices are relative to this, since earlier code may have added names.
        const int32_t base = GetJoystickNameCount();
        EXPECT_EQ(GetJoystickIndexByName(nullptr), -1);
        EXPECT_EQ(GetJoystickIndexByName(a.c_str()), base + 0);
        EXPECT_EQ(GetJoystickIndexByName(b.c_str()), base + 1);
        EXPECT_EQ(GetJoystickIndexByName(c.c_str()), base + 2);
        // Asking for a known name again returns its index and adds no entry.
        EXPECT_EQ(GetJoystickIndexByName(b.c_str()), base + 1);
        EXPECT_EQ(GetJoystickNameCount(), base + 3);
        EXPECT_TRUE(IsJoystickConnectedAt(base + 1));

        SetJoystickConnectedByName(b.c_str(), false);
        EXPECT_FALSE(IsJoystickConnectedAt(base + 1));
        EXPECT_TRUE(IsJoystickConnectedAt(base + 0));
        SetJoystickConnectedByName("not in the table", false);
        EXPECT_EQ(GetJoystickNameCount(), base + 3);
        EXPECT_STREQ(GetJoystickNameAt(base + 2), c.c_str());
        EXPECT_STREQ(GetJoystickNameAt(-1), "");
    }

} // namespace
