// The package's entry point over its one manager: what it checks before the manager sees a
// call (updates the settings do not run, events of devices never added, empty names), and
// how it stamps the events it makes.
#include "input/Events/InputRuntimeClock.h"
#include "input/System/InputPackageApi.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_package_api_tests
{
    using namespace KolviEngine::InputSystem;

    class InputPackageApi : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            InputRuntimeClock::Install([] { return 7.0; }, [] { return 3.0; });
            InputPackage::manager().SetCommandHandler(
                [this](int32_t, InputDeviceCommand& command) -> int64_t
                {
                    commands.push_back(command.type.ToString());
                    return 0;
                });
        }
        void TearDown() override
        {
            InputPackage::Shutdown();
            InputRuntimeClock::Install(nullptr, nullptr);
        }
        std::vector<std::string> commands;
    };

    TEST_F(InputPackageApi, UpdatesRunOnlyForTypesTheSettingsRun)
    {
        int updates = 0;
        InputPackage::AddAfterUpdateListener([&] { ++updates; });
        EXPECT_THROW(InputPackage::Update(InputUpdateType::Fixed), InvalidOperationException);
        EXPECT_EQ(updates, 0);
        InputPackage::Update(InputUpdateType::None);
        InputPackage::Update();
        InputPackage::Update(InputUpdateType::Dynamic);
        EXPECT_EQ(updates, 3);
        EXPECT_EQ(InputPackage::metrics().totalUpdateCount, 3);
    }

    TEST_F(InputPackageApi, QueuedEventsNeedAnAddedDeviceAndTakeTheirTimeRule)
    {
        Keyboard& keyboard = dynamic_cast<Keyboard&>(InputPackage::AddDevice("Keyboard"));
        std::u16string typed;
        keyboard.AddTextInputListener([&](char16_t c) { typed += c; });
        std::vector<double> times;
        InputPackage::AddEventListener([&](LowLevel::InputEventPtr event, InputDevice*)
                                       { times.push_back(event.internalTime()); });

        EXPECT_THROW(InputPackage::QueueTextEvent(nullptr, U'a'), ArgumentNullException);
        InputManager& manager = InputPackage::manager();
        InputDevice& removed = manager.AddDevice("Gamepad");
        manager.RemoveDevice(removed);
        EXPECT_THROW(InputPackage::QueueTextEvent(&removed, U'a'), InvalidOperationException);
        EXPECT_THROW(InputPackage::QueueEvent(LowLevel::InputEventPtr()), ArgumentException);

        InputPackage::QueueTextEvent(&keyboard, U'h');
        InputPackage::QueueConfigurationChangeEvent(&keyboard, 2.5);
        InputPackage::Update();
        EXPECT_EQ(typed, u"h");
        // Now is the input clock's 7; 2.5 s since start-up is 2.5 + the clock's offset of 3.
        EXPECT_EQ(times, (std::vector<double>{7.0, 5.5}));
    }

    TEST_F(InputPackageApi, DevicesLayoutsAndControlsAreFoundAcrossTheManager)
    {
        InputPackage::RegisterLayout(R"({"name": "TestPad", "extend": "Gamepad"})");
        InputDevice& first = InputPackage::AddDevice("Gamepad");
        InputDevice& second = InputPackage::AddDevice("TestPad", "Second");
        EXPECT_EQ(second.name(), "Second");
        EXPECT_EQ(InputPackage::GetDevice("second"), &second) << "names ignore case";
        EXPECT_EQ(InputPackage::GetDevice("testpad"), &second) << "then layouts";
        EXPECT_EQ(InputPackage::GetDevice("Mouse"), nullptr);
        EXPECT_THROW(InputPackage::GetDevice(""), ArgumentException);
        EXPECT_EQ(InputPackage::FindControl("<Gamepad>/buttonSouth"), dynamic_cast<Gamepad&>(first).buttonSouth)
            << "the first device in order";
        EXPECT_EQ(InputPackage::FindControls("<Gamepad>/buttonSouth").size(), 2u);
        EXPECT_THROW(InputPackage::FindControl(""), ArgumentNullException);

        EXPECT_TRUE(InputPackage::IsLayoutBasedOn("gamepad", "GAMEPAD"));
        EXPECT_TRUE(InputPackage::IsLayoutBasedOn("TestPad", "Gamepad"));
        EXPECT_FALSE(InputPackage::IsLayoutBasedOn("Gamepad", "TestPad"));
        EXPECT_EQ(InputPackage::GetBaseLayoutName("TestPad"), "Gamepad");
        EXPECT_EQ(InputPackage::GetBaseLayoutName("Gamepad"), std::nullopt);

        InputDeviceDescription description;
        description.deviceClass = "Gamepad";
        EXPECT_EQ(InputPackage::FindLayoutForDescription(description), "Gamepad");
        EXPECT_THROW(InputPackage::AddDevice(InputDeviceDescription()), ArgumentException);
        EXPECT_TRUE(InputPackage::RequestDeviceSync(&first));
        EXPECT_EQ(commands.back(), "SYNC");
        EXPECT_THROW(InputPackage::RequestDeviceSync(nullptr), ArgumentNullException);

        std::vector<std::string> changes;
        InputPackage::AddDeviceChangeListener([&](InputDevice& device, InputDeviceChange change)
                                              { changes.push_back(device.name() + std::to_string(int32_t(change))); });
        InputPackage::SetDeviceUsage(first, "Player1");
        InputPackage::SetDeviceUsage(first, "Player1");
        ASSERT_EQ(first.usages().Count(), 1);
        EXPECT_EQ(first.usages()[0], InternedString("Player1"));
        EXPECT_EQ(InputPackage::FindControl("<Gamepad>{Player1}/buttonSouth"),
                  dynamic_cast<Gamepad&>(first).buttonSouth);
        InputPackage::RemoveDeviceUsage(first, "Player1");
        EXPECT_EQ(first.usages().Count(), 0);
        EXPECT_EQ(changes, (std::vector<std::string>{"Gamepad6", "Gamepad6"})) << "the same usage again says nothing";
    }
} // namespace input_package_api_tests
