#include "input/Controls/CommonUsages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

namespace common_usages_tests
{
    using KolviEngine::InputSystem::CommonUsages;
    using KolviEngine::InputSystem::Utilities::InternedString;

    TEST(CommonUsages, EachUsageHasItsTextAndItsPlace)
    {
        // Generated HID layouts and XR controllers find theirs by these places.
        struct Row
        {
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
        ASSERT_EQ(std::size(rows), CommonUsages::kCount);
        for (size_t i = 0; i < CommonUsages::kCount; ++i)
        {
            const InternedString& usage = rows[i].usage();
            EXPECT_EQ(&usage, &CommonUsages::All()[i]) << rows[i].text << " is not at " << i;
            EXPECT_EQ(usage.ToString(), rows[i].text) << i;
            // The same name whatever the case it is written in.
            EXPECT_EQ(usage, InternedString(InternedString::ToLowerInvariant(rows[i].text))) << i;
        }
    }
} // namespace common_usages_tests
