/*
 * Checks the shared vocabulary of control usages in three steps: the fixed text and position of
 * each usage, the usages that built-in layouts put on their controls, and the usages that are set
 * on a whole device at run time. The first two are tables of accessor functions walked in a loop,
 * the second against devices created in an InputManager. The last follows one gamepad through a
 * series of usage changes, counting notifications and looking the device up by usage. Usage names
 * compare without regard to case throughout.
 */
#include "input/Controls/CommonUsages.h"
#include "input/Devices/InputManager.h"
#include "input/Layouts/InputDeviceBuilder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

namespace common_usages_tests
{
    using namespace KolviEngine::InputSystem;
    using KolviEngine::InputSystem::Utilities::InternedString;

    // The order of the rows is part of what is tested: row i must be entry i of
    // CommonUsages::All(). A new usage therefore needs its row at the matching position, and
    // moving one breaks this test even if its text is right.
    TEST(CommonUsages, EachUsageHasItsTextAndItsPlace)
    {
        // Generated HID layouts and XR controllers find theirs by these places.
        struct Row
        {
            // Holds the accessor and not its result, so the usage is fetched when the row is
            // checked.
            const InternedString& (*usage)();
            const char* text;
        };
        const Row rows[] = {
            {&CommonUsages::Primary2DMotion, "Primary2DMotion"},
            {&CommonUsages::Secondary2DMotion, "Secondary2DMotion"},
            {&CommonUsages::PrimaryAction, "PrimaryAction"},
            {&CommonUsages::SecondaryAction, "SecondaryAction"},
            {&CommonUsages::PrimaryTrigger, "PrimaryTrigger"},
            {&CommonUsages::SecondaryTrigger, "SecondaryTrigger"},
            {&CommonUsages::Modifier, "Modifier"},
            {&CommonUsages::Position, "Position"},
            {&CommonUsages::Orientation, "Orientation"},
            {&CommonUsages::Hatswitch, "Hatswitch"},
            {&CommonUsages::Back, "Back"},
            {&CommonUsages::Forward, "Forward"},
            {&CommonUsages::Menu, "Menu"},
            {&CommonUsages::Submit, "Submit"},
            {&CommonUsages::Cancel, "Cancel"},
            {&CommonUsages::Horizontal, "Horizontal"},
            {&CommonUsages::Vertical, "Vertical"},
            {&CommonUsages::Twist, "Twist"},
            {&CommonUsages::Point, "Point"},
            {&CommonUsages::Pressure, "Pressure"},
            {&CommonUsages::Radius, "Radius"},
            {&CommonUsages::Tilt, "Tilt"},
            {&CommonUsages::ScrollHorizontal, "ScrollHorizontal"},
            {&CommonUsages::ScrollVertical, "ScrollVertical"},
            {&CommonUsages::LeftHand, "LeftHand"},
            {&CommonUsages::RightHand, "RightHand"},
            {&CommonUsages::BatteryStrength, "BatteryStrength"},
        };
        // Must stop the test on a mismatch, because the loop runs to kCount and would read past
        // the end of rows if the table were shorter.
        ASSERT_EQ(std::size(rows), CommonUsages::kCount);
        for (size_t i = 0; i < CommonUsages::kCount; ++i)
        {
            const InternedString& usage = rows[i].usage();
            // Compares addresses, not values: the accessor has to return the very entry of the
            // list, and an equal copy elsewhere would fail.
            EXPECT_EQ(&usage, &CommonUsages::All()[i]) << rows[i].text << " is not at " << i;
            EXPECT_EQ(usage.ToString(), rows[i].text) << i;
            // The same name whatever the case it is written in.
            EXPECT_EQ(usage, InternedString(InternedString::ToLowerInvariant(rows[i].text))) << i;
        }
    }

    // Each row pairs one control with one usage, so a control with several usages has several
    // rows, such as buttonSouth with PrimaryAction and Submit. Only the presence of the usage is
    // checked; extra usages on a control do not fail the test.
    TEST(CommonUsages, TheBuiltInLayoutsTagTheirControlsWithTheVocabulary)
    {
        // Bindings such as "*/{PrimaryAction}" reach these controls only by their usages.
        struct Row
        {
            const char* layout;
            // A path relative to the device, which may lead to a nested control, as in "scroll/x"
            // or "primaryTouch/tap".
            const char* control;
            const InternedString& (*usage)();
        };
        const Row rows[] = {
            {"Gamepad", "buttonSouth", &CommonUsages::PrimaryAction},
            {"Gamepad", "buttonSouth", &CommonUsages::Submit},
            {"Gamepad", "buttonWest", &CommonUsages::SecondaryAction},
            {"Gamepad", "buttonEast", &CommonUsages::Back},
            {"Gamepad", "buttonEast", &CommonUsages::Cancel},
            {"Gamepad", "start", &CommonUsages::Menu},
            {"Gamepad", "dpad", &CommonUsages::Hatswitch},
            {"Gamepad", "leftTrigger", &CommonUsages::SecondaryTrigger},
            {"Gamepad", "rightTrigger", &CommonUsages::SecondaryTrigger},
            {"Gamepad", "leftStick", &CommonUsages::Primary2DMotion},
            {"Gamepad", "rightStick", &CommonUsages::Secondary2DMotion},
            {"Joystick", "trigger", &CommonUsages::PrimaryAction},
            {"Joystick", "trigger", &CommonUsages::Submit},
            {"Joystick", "trigger", &CommonUsages::PrimaryTrigger},
            {"Joystick", "stick", &CommonUsages::Primary2DMotion},
            {"Keyboard", "enter", &CommonUsages::Submit},
            {"Keyboard", "escape", &CommonUsages::Back},
            {"Keyboard", "escape", &CommonUsages::Cancel},
            {"Keyboard", "shift", &CommonUsages::Modifier},
            {"Keyboard", "ctrl", &CommonUsages::Modifier},
            {"Keyboard", "alt", &CommonUsages::Modifier},
            {"Mouse", "leftButton", &CommonUsages::PrimaryAction},
            {"Mouse", "rightButton", &CommonUsages::SecondaryAction},
            {"Mouse", "backButton", &CommonUsages::Back},
            {"Mouse", "forwardButton", &CommonUsages::Forward},
            {"Mouse", "scroll/x", &CommonUsages::ScrollHorizontal},
            {"Mouse", "scroll/y", &CommonUsages::ScrollVertical},
            {"Pointer", "position", &CommonUsages::Point},
            {"Pointer", "delta", &CommonUsages::Secondary2DMotion},
            {"Pointer", "pressure", &CommonUsages::Pressure},
            {"Pointer", "radius", &CommonUsages::Radius},
            {"Pen", "tip", &CommonUsages::PrimaryAction},
            {"Pen", "barrel1", &CommonUsages::SecondaryAction},
            {"Pen", "pressure", &CommonUsages::Pressure},
            {"Pen", "tilt", &CommonUsages::Tilt},
            {"Pen", "twist", &CommonUsages::Twist},
            {"Touchscreen", "primaryTouch/tap", &CommonUsages::PrimaryAction},
            {"Touchscreen", "pressure", &CommonUsages::Pressure},
            {"Touchscreen", "radius", &CommonUsages::Radius},
        };
        // One manager serves all rows, so a device added for one row is found again by the later
        // rows of the same layout.
        InputManager manager;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(row.layout) + "/" + row.control + " " + row.usage().ToString());
            InputDevice* device = manager.TryGetDevice(row.layout);
            if (device == nullptr)
                device = &manager.AddDevice(row.layout);
            // Makes sure the lookup by name gave a device of exactly this layout, not a related
            // one that an earlier row added.
            ASSERT_EQ(device->layout(), InternedString(row.layout));
            InputControl* control = device->TryGetChildControl(row.control);
            // Stops here when the path finds nothing, since the next line dereferences the
            // control.
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->usages().Contains(row.usage()));
        }
    }

    TEST(CommonUsages, ADeviceUsageReplacesTheOthersAndAnEmptyOneClearsThem)
    {
        InputManager manager;
        InputDevice& pad = manager.AddDevice("Gamepad");
        int32_t changes = 0;
        // The comparison adds 1 for a usage change and 0 for any other kind of change, so adding
        // or altering the device in other ways would not disturb the count.
        manager.AddDeviceChangeListener([&](InputDevice&, InputDeviceChange change)
                                        { changes += change == InputDeviceChange::UsageChanged; });
        manager.SetDeviceUsage(pad, InternedString());
        EXPECT_EQ(changes, 0) << "no usages and none given";
        // Adding keeps the usages already there, so after these two calls the pad has LeftHand and
        // Player2 and the listener has counted 2.
        manager.AddDeviceUsage(pad, CommonUsages::LeftHand());
        manager.AddDeviceUsage(pad, InternedString("Player2"));
        // Drops both earlier usages and puts RightHand in their place, yet this is reported as a
        // single change: 2 + 1 = 3.
        manager.SetDeviceUsage(pad, CommonUsages::RightHand());
        ASSERT_EQ(pad.usages().Count(), 1);
        EXPECT_EQ(pad.usages()[0], InternedString("righthand"));
        EXPECT_EQ(changes, 3);
        // The name differs only in case, so it is the same usage and no listener is called.
        manager.SetDeviceUsage(pad, InternedString("RIGHTHAND"));
        EXPECT_EQ(changes, 3) << "already its only usage";
        // Lookup follows the current usages: the replaced one no longer finds the pad, while the
        // new one does.
        EXPECT_EQ(manager.GetDevice<Gamepad>("lefthand"), nullptr);
        EXPECT_EQ(manager.GetDevice<Gamepad>("righthand"), &pad);
        // With a usage present, an empty name removes it and counts as the fourth change. The same
        // call at the start of the test had nothing to remove and was silent.
        manager.SetDeviceUsage(pad, InternedString());
        EXPECT_EQ(pad.usages().Count(), 0);
        EXPECT_EQ(changes, 4);
        EXPECT_EQ(manager.GetDevice<Gamepad>("righthand"), nullptr) << "a device with no usages is never found by one";
        // An empty usage is not a wildcard and does not match a device for having no usages.
        EXPECT_EQ(manager.GetDevice<Gamepad>(InternedString()), nullptr);
    }
} // namespace common_usages_tests
