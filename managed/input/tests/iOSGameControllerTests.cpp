// The iOS bridge's game controllers: the "IGC " record read by the generic gamepad layout and
// the Xbox One and DualShock 4 layouts, chosen by the products the framework reports.
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputDeviceMatcher.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/iOS/iOSSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace KolviEngine::InputSystem;
using namespace KolviEngine::InputSystem::iOS;

namespace
{
    class iOSGameControllerTest : public ::testing::Test
    {
      protected:
        void SetUp() override { iOSSupport::Initialize(manager); }

        InputDevice* Connect(const char* product, const char* interface = "iOS",
                             const char* deviceClass = "iOSGameController")
        {
            InputDeviceDescription description;
            description.interfaceName = interface;
            description.deviceClass = deviceClass;
            description.product = product;
            return manager.OnNativeDeviceDiscovered(m_NextId++, description.ToJson());
        }

        void Send(InputDevice& device, const iOSGameControllerState& state)
        {
            LowLevel::InputEventBuffer events;
            const uint32_t size = LowLevel::StateEvent::kStateOffset + uint32_t(sizeof(state));
            LowLevel::InputEvent* event = events.AllocateEvent(size);
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), 1.0);
            reinterpret_cast<LowLevel::StateEvent*>(event)->stateFormat = iOSGameControllerState::Format();
            std::memcpy(reinterpret_cast<LowLevel::StateEvent*>(event)->state(), &state, sizeof(state));
            manager.Update(InputUpdateType::Dynamic, events);
        }

        InputManager manager;
        int32_t m_NextId = 40;
    };

    TEST_F(iOSGameControllerTest, TheProductChoosesTheLayoutAndEveryControllerMatchesTheGenericOne)
    {
        struct Row
        {
            const char* product;
            const char* layout;
            const char* displayName;
        };
        const Row rows[] = {
            {"Unknown", "iOSGameController", "iOS Gamepad"},
            {"Nimbus", "iOSGameController", "iOS Gamepad"},
            {"Xbox Wireless Controller", "XboxOneGamepadiOS", "iOS Xbox One Gamepad"},
            {"DUALSHOCK 4 Wireless Controller", "DualShock4GamepadiOS", "iOS DualShock 4 Gamepad"},
        };
        for (const Row& row : rows)
        {
            InputDevice* device = Connect(row.product);
            ASSERT_NE(device, nullptr) << row.product;
            EXPECT_EQ(device->layout(), row.layout) << row.product;
            EXPECT_EQ(manager.layouts().FindOrLoadLayout(device->internedLayout())->displayName(), row.displayName);
            EXPECT_NE(dynamic_cast<Gamepad*>(device), nullptr) << row.product;
        }
        EXPECT_NE(dynamic_cast<XboxOneGamepadiOS*>(manager.devices()[2]), nullptr);
        EXPECT_NE(dynamic_cast<DualShock4GamepadiOS*>(manager.devices()[3]), nullptr);

        InputDeviceDescription other;
        other.interfaceName = "Linux";
        other.deviceClass = "iOSGameController";
        other.product = "Xbox Wireless Controller";
        EXPECT_NE(manager.FindLayoutForDevice(other).ToString(), "XboxOneGamepadiOS") << "another interface";
    }

    TEST_F(iOSGameControllerTest, TheRecordsBitsValuesAndAxesMoveTheGamepadsControls)
    {
        auto* pad = dynamic_cast<Gamepad*>(Connect("Unknown"));
        ASSERT_NE(pad, nullptr);
        Send(*pad, iOSGameControllerState().WithButton(iOSButton::A));
        EXPECT_TRUE(pad->buttonSouth->isPressed());
        for (ButtonControl* other : {pad->buttonNorth, pad->buttonEast, pad->buttonWest, pad->leftShoulder,
                                     pad->rightShoulder, pad->startButton, pad->selectButton, pad->leftTrigger,
                                     pad->rightTrigger, pad->leftStickButton, pad->rightStickButton})
            EXPECT_FALSE(other->isPressed()) << other->name();
        EXPECT_EQ(pad->dpad->ReadValue().x, 0.0f);
        EXPECT_EQ(pad->dpad->ReadValue().y, 0.0f);

        // The trigger is its value, whatever its bit says.
        iOSGameControllerState state;
        state.buttonValues[int32_t(iOSButton::LeftTrigger)] = 0.75f;
        state.WithButton(iOSButton::RightTrigger, false)
            .WithButton(iOSButton::Y)
            .WithButton(iOSButton::DpadLeft)
            .WithButton(iOSButton::Select)
            .WithAxis(iOSAxis::LeftStickX, 0.5f)
            .WithAxis(iOSAxis::RightStickY, -0.8f);
        state.buttons |= uint32_t(1) << uint32_t(iOSButton::RightTrigger);
        Send(*pad, state);
        EXPECT_FLOAT_EQ(pad->leftTrigger->ReadValue(), 0.75f);
        EXPECT_FLOAT_EQ(pad->rightTrigger->ReadValue(), 0.0f) << "a bit without a value";
        EXPECT_TRUE(pad->buttonNorth->isPressed());
        EXPECT_TRUE(pad->selectButton->isPressed());
        EXPECT_FALSE(pad->buttonSouth->isPressed());
        EXPECT_EQ(pad->dpad->ReadValue().x, -1.0f);
        EXPECT_GT(pad->leftStick->ReadUnprocessedValue().x, 0.49f);
        EXPECT_LT(pad->rightStick->ReadUnprocessedValue().y, -0.79f);
    }

    TEST_F(iOSGameControllerTest, TheXboxAndDualShockLayoutsKeepTheirControllersNames)
    {
        auto* xbox = dynamic_cast<XboxOneGamepadiOS*>(Connect("Xbox Wireless Controller"));
        ASSERT_NE(xbox, nullptr);
        InputControl* menu = InputControlPath::TryFindChild(*xbox, "menu");
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu, xbox->startButton) << "start binds as menu";
        EXPECT_EQ(xbox->menu, xbox->startButton);
        EXPECT_EQ(xbox->view, xbox->selectButton);
        EXPECT_EQ(menu->displayName(), "Menu");
        EXPECT_EQ(xbox->leftShoulder->displayName(), "Left Bumper");
        EXPECT_EQ(xbox->leftShoulder->shortDisplayName(), "LB");
        EXPECT_EQ(xbox->buttonSouth->displayName(), "A");
        Send(*xbox, iOSGameControllerState().WithButton(iOSButton::Start));
        EXPECT_TRUE(xbox->menu->isPressed());

        auto* dualShock = dynamic_cast<DualShock4GamepadiOS*>(Connect("DUALSHOCK 4 Wireless Controller"));
        ASSERT_NE(dualShock, nullptr);
        EXPECT_EQ(dualShock->buttonSouth->displayName(), "Cross");
        EXPECT_EQ(dualShock->startButton->displayName(), "Options");
        // The shoulder's value fills the byte the pad's own record keeps its touchpad press in; the
        // iOS record has none, so the press never follows that value.
        Send(*dualShock, iOSGameControllerState().WithButton(iOSButton::LeftShoulder, true, 0.7f));
        EXPECT_TRUE(dualShock->leftShoulder->isPressed());
        auto* touchpad = dynamic_cast<ButtonControl*>(InputControlPath::TryFindChild(*dualShock, "touchpadButton"));
        ASSERT_NE(touchpad, nullptr);
        EXPECT_FALSE(touchpad->isPressed());
    }

} // namespace
