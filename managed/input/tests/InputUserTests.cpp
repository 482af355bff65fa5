// Input users on a manager with a keyboard, a mouse and two
// gamepads: pairing, lost and regained devices, schemes with their matches, and the activity
// of devices no user holds, seen through the manager's own event processing.
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Users/InputUser.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace input_user_tests
{
    using namespace KolviEngine::InputSystem;

    class UserTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            InputUser::ResetGlobals();
            keyboard = &dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
            mouse = &manager.AddDevice("Mouse");
            pad1 = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            pad2 = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            m_Listener = InputUser::AddChangeListener(
                [this](InputUser user, InputUserChange change, InputDevice* device)
                {
                    changes.push_back(std::to_string(user.id()) + " " + ToString(change) +
                                      (device != nullptr ? " " + device->name() : std::string()));
                });
        }
        void TearDown() override { InputUser::ResetGlobals(); }

        // A state event of the device's default state with one float or bit control changed.
        void SendControl(InputDevice& device, InputControl& control, float value)
        {
            const uint32_t stateSize = device.stateBlock().alignedSizeInBytes();
            const uint32_t size = LowLevel::StateEvent::kStateOffset + stateSize;
            LowLevel::InputEvent* event = m_Pending.AllocateEvent(size);
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), 1.0);
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = device.stateBlock().format;
            uint8_t* state = static_cast<uint8_t*>(stateEvent->state());
            std::memcpy(
                state, static_cast<const uint8_t*>(device.defaultStatePtr()) + device.stateOffsetRelativeToDeviceRoot(),
                stateSize);
            const uint32_t offset =
                control.stateOffsetRelativeToDeviceRoot() - device.stateOffsetRelativeToDeviceRoot();
            if (control.stateBlock().sizeInBits == 32)
                std::memcpy(state + offset, &value, sizeof(value));
            else if (value != 0.0f)
                state[offset] = uint8_t(state[offset] | (1u << control.stateBlock().bitOffset));
            manager.Update(InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
        }

        std::unique_ptr<InputActionAsset> AssetWithSchemes()
        {
            auto asset = std::make_unique<InputActionAsset>();
            asset->SetName("Controls");
            InputActionMap& map = asset->AddActionMap("Player");
            map.AddAction("Fire", InputActionType::Button);
            map.AddBinding(InputBinding("<Keyboard>/space", "Fire", "Keyboard"));
            map.AddBinding(InputBinding("<Gamepad>/buttonSouth", "Fire", "Gamepad"));
            asset->AddControlScheme(InputControlScheme("Keyboard", {{"<Keyboard>", 0}}));
            asset->AddControlScheme(InputControlScheme("Gamepad", {{"<Gamepad>", 0}}));
            return asset;
        }

        InputManager manager;
        Keyboard* keyboard = nullptr;
        InputDevice* mouse = nullptr;
        Gamepad* pad1 = nullptr;
        Gamepad* pad2 = nullptr;
        std::vector<std::string> changes;

      private:
        LowLevel::InputEventBuffer m_Pending;
        int32_t m_Listener = 0;
    };

    TEST_F(UserTest, AManagerThatGoesTakesItsDevicesOutOfTheUsers)
    {
        const InputUser user = InputUser::PerformPairingWithDevice(pad1);
        {
            InputManager other;
            InputDevice& pad = other.AddDevice("Gamepad");
            InputUser::PerformPairingWithDevice(&pad, user);
            ASSERT_EQ(user.pairedDevices().size(), 2u);
        }
        EXPECT_EQ(user.pairedDevices(), (std::vector<InputDevice*>{pad1}));
        EXPECT_EQ(InputUser::FindUserPairedToDevice(pad1), user);
        EXPECT_EQ(InputUser::GetUnpairedInputDevices(), (std::vector<InputDevice*>{keyboard, mouse, pad2}));
    }

    TEST_F(UserTest, IdsGrowAndRangesFollowPairings)
    {
        InputUser first = InputUser::PerformPairingWithDevice(keyboard);
        InputUser second = InputUser::PerformPairingWithDevice(pad1);
        EXPECT_EQ(first.id(), 1);
        EXPECT_EQ(second.id(), 2);
        EXPECT_EQ(InputUser::PerformPairingWithDevice(mouse, first), first);
        EXPECT_EQ(first.pairedDevices(), (std::vector<InputDevice*>{keyboard, mouse}));
        EXPECT_EQ(second.pairedDevices(), std::vector<InputDevice*>{pad1});
        EXPECT_EQ(InputUser::FindUserPairedToDevice(mouse), first);
        EXPECT_EQ(InputUser::GetUnpairedInputDevices(), std::vector<InputDevice*>{pad2});
        // Pairing a device the user already holds changes nothing.
        const size_t seen = changes.size();
        EXPECT_EQ(InputUser::PerformPairingWithDevice(mouse, first), first);
        EXPECT_EQ(changes.size(), seen);

        second.UnpairDevicesAndRemoveUser();
        EXPECT_EQ(second.id(), 0);
        EXPECT_EQ(InputUser::CreateUser().id(), 3);
        EXPECT_FALSE(InputUser(2).valid());
        EXPECT_THROW(InputUser(2).pairedDevices(), InvalidOperationException);
        EXPECT_THROW(InputUser().index(), InvalidOperationException);
        EXPECT_THROW(InputUser::PerformPairingWithDevice(pad2, InputUser(2)), ArgumentException);
        EXPECT_THROW(InputUser::PerformPairingWithDevice(nullptr), ArgumentNullException);
    }

    TEST_F(UserTest, DevicesAreLostWhenRemovedAndRegainedWhenTheSameObjectComesBack)
    {
        InputUser user = InputUser::PerformPairingWithDevice(pad1);
        InputUser::PerformPairingWithDevice(keyboard, user);
        changes.clear();
        manager.RemoveDevice(*pad1);
        EXPECT_EQ(changes, (std::vector<std::string>{"1 DeviceLost Gamepad", "1 DeviceUnpaired Gamepad"}));
        EXPECT_EQ(user.lostDevices(), std::vector<InputDevice*>{pad1});
        EXPECT_EQ(user.pairedDevices(), std::vector<InputDevice*>{keyboard});

        changes.clear();
        InputUser::OnDeviceChange(*pad1, InputDeviceChange::Added);
        EXPECT_EQ(changes, (std::vector<std::string>{"1 DeviceRegained Gamepad", "1 DevicePaired Gamepad"}));
        EXPECT_TRUE(user.lostDevices().empty());
        EXPECT_EQ(user.pairedDevices(), (std::vector<InputDevice*>{keyboard, pad1}));
    }

    TEST_F(UserTest, UnpairingTellsEachDeviceWithTheListAlreadyEmpty)
    {
        InputUser user = InputUser::PerformPairingWithDevice(keyboard);
        InputUser::PerformPairingWithDevice(mouse, user);
        std::vector<size_t> countsSeen;
        const int32_t id = InputUser::AddChangeListener(
            [&](InputUser u, InputUserChange change, InputDevice*)
            {
                if (change == InputUserChange::DeviceUnpaired)
                    countsSeen.push_back(u.pairedDevices().size());
            });
        user.UnpairDevices();
        InputUser::RemoveChangeListener(id);
        EXPECT_EQ(countsSeen, (std::vector<size_t>{0, 0}));
        EXPECT_EQ(InputUser::FindUserPairedToDevice(keyboard), InputUser());
    }

    TEST_F(UserTest, SchemesActivateByNameMaskTheActionsAndPairWhatTheyNeed)
    {
        std::unique_ptr<InputActionAsset> asset = AssetWithSchemes();
        InputUser user = InputUser::CreateUser();
        EXPECT_THROW(user.ActivateControlScheme("gamepad"), InvalidOperationException);
        user.AssociateActionsWithUser(asset.get());
        EXPECT_TRUE(asset->devices() && asset->devices()->empty());
        EXPECT_THROW(user.ActivateControlScheme("Wheel"), ArgumentException);

        changes.clear();
        user.ActivateControlScheme("gamepad");
        user.ActivateControlScheme("Gamepad");
        EXPECT_EQ(changes, std::vector<std::string>{"1 ControlSchemeChanged"});
        ASSERT_TRUE(user.controlScheme());
        EXPECT_EQ(user.controlScheme()->name, "Gamepad");
        ASSERT_TRUE(asset->bindingMask());
        EXPECT_EQ(asset->bindingMask()->groups, "Gamepad");
        EXPECT_TRUE(user.hasMissingRequiredDevices());

        user.ActivateControlScheme("Keyboard").AndPairRemainingDevices();
        EXPECT_FALSE(user.hasMissingRequiredDevices());
        EXPECT_EQ(user.pairedDevices(), std::vector<InputDevice*>{keyboard});
        EXPECT_EQ(*asset->devices(), std::vector<InputDevice*>{keyboard});

        user.UnpairDevicesAndRemoveUser();
        EXPECT_FALSE(asset->bindingMask());
        EXPECT_FALSE(asset->devices());
    }

    TEST_F(UserTest, ASuccessfulMatchDropsTheLostDevices)
    {
        std::unique_ptr<InputActionAsset> asset = AssetWithSchemes();
        InputUser user = InputUser::PerformPairingWithDevice(pad1);
        user.AssociateActionsWithUser(asset.get());
        user.ActivateControlScheme("Gamepad");
        manager.RemoveDevice(*pad1);
        EXPECT_EQ(user.lostDevices(), std::vector<InputDevice*>{pad1});
        EXPECT_TRUE(user.hasMissingRequiredDevices());
        InputUser::PerformPairingWithDevice(pad2, user);
        EXPECT_FALSE(user.hasMissingRequiredDevices());
        EXPECT_TRUE(user.lostDevices().empty());
    }

    TEST_F(UserTest, UnpairedActivityReachesListenersUntilOnePairsTheDevice)
    {
        std::vector<std::string> used;
        const int32_t listener = InputUser::AddUnpairedDeviceUsedListener(
            [&](InputControl& control, LowLevel::InputEventPtr) { used.push_back(control.path()); });
        // The counter is 0: nobody listens yet.
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_TRUE(used.empty());

        InputUser::SetListenForUnpairedDeviceActivity(1);
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_EQ(used, std::vector<std::string>{"/Gamepad/buttonSouth"});

        used.clear();
        SendControl(*pad1, *pad1->leftStick->x, 0.8f);
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(used.front(), "/Gamepad/leftStick/x");

        // A listener that pairs the device stops the search; paired devices are not searched.
        used.clear();
        const int32_t pairing =
            InputUser::AddUnpairedDeviceUsedListener([&](InputControl& control, LowLevel::InputEventPtr)
                                                     { InputUser::PerformPairingWithDevice(control.device()); });
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_EQ(used, std::vector<std::string>{"/Gamepad/buttonSouth"});
        used.clear();
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_TRUE(used.empty());

        InputUser::RemoveUnpairedDeviceUsedListener(pairing);
        InputUser::RemoveUnpairedDeviceUsedListener(listener);
        EXPECT_THROW(InputUser::SetListenForUnpairedDeviceActivity(-1), ArgumentOutOfRangeException);
    }
} // namespace input_user_tests
