#pragma once
// Input users: one person using the application, with the devices paired to them, the
// devices they lost (pulled out) and may get back, the actions asset they drive and its active
// control scheme with the last match of their devices against it. An InputUser value is a
// handle (an id, 0 for none, never reused in a run) into one registry of all users.
//
// The registry follows the latest input manager: a paired device that the manager removes
// moves to its user's lost devices (listeners see DeviceLost, then DeviceUnpaired); the same
// device object added back is paired again (DeviceRegained, then DevicePaired). The user's
// actions asset is restricted to the user's paired devices and masked to the active scheme's
// binding group. While someone listens for unpaired-device activity, every state event of a
// device paired to no user is searched for actuated controls, which listeners are told of
// (joining by a button press, switching schemes).
//
// Platform accounts are not kept: no device here answers account queries.
//
// Errors: InvalidOperationException for an operation on an invalid user, before anything
// changes; ArgumentNullException for no device, ArgumentException for an unknown scheme name.
// Listeners that throw stop the remaining listeners and the error passes to the caller.
// Thread of the input updates.

#include "input/Actions/InputBinding.h"
#include "input/Events/InputEvent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputActionAsset;
    class InputControl;
    class InputDevice;
    enum class InputDeviceChange : int32_t;

    enum class InputUserChange : int32_t
    {
        Added = 0,
        Removed = 1,
        DevicePaired = 2,
        DeviceUnpaired = 3,
        DeviceLost = 4,
        DeviceRegained = 5,
        AccountChanged = 6,
        AccountNameChanged = 7,
        AccountSelectionInProgress = 8,
        AccountSelectionCanceled = 9,
        AccountSelectionComplete = 10,
        ControlSchemeChanged = 11,
        ControlsChanged = 12,
    };
    const char* ToString(InputUserChange change);

    enum class InputUserPairingOptions : int32_t
    {
        None = 0,
        ForceAccountSelection = 1,
        SkipAccountSelection = 2,
        UnpairExistingDevices = 8,
    };

    class InputUser
    {
      public:
        using ChangeListener = std::function<void(InputUser, InputUserChange, InputDevice*)>;
        using UnpairedDeviceListener = std::function<void(InputControl&, LowLevel::InputEventPtr)>;

        // The result of activating a scheme: AndPairRemainingDevices pairs what the scheme
        // still needs from the devices no user holds.
        struct ControlSchemeChange
        {
            int32_t m_UserIndex = -1;
            InputUser AndPairRemainingDevices() const;
        };

        InputUser() : m_Id(0) {}
        explicit InputUser(int32_t id) : m_Id(id) {}

        int32_t id() const { return m_Id; }
        bool valid() const;
        // InvalidOperationException for an invalid user.
        int32_t index() const;
        const std::vector<InputDevice*>& pairedDevices() const;
        const std::vector<InputDevice*>& lostDevices() const;
        InputActionAsset* actions() const;
        const std::optional<InputControlScheme>& controlScheme() const;
        const InputControlScheme::MatchResult& controlSchemeMatch() const;
        bool hasMissingRequiredDevices() const;

        void AssociateActionsWithUser(InputActionAsset* actions);
        // An empty name activates no scheme. InvalidOperationException without actions.
        ControlSchemeChange ActivateControlScheme(std::string_view schemeName);
        ControlSchemeChange ActivateControlScheme(const InputControlScheme& scheme);
        void UnpairDevice(InputDevice* device);
        void UnpairDevices();
        // The value's id becomes 0.
        void UnpairDevicesAndRemoveUser();

        friend bool operator==(InputUser a, InputUser b) { return a.m_Id == b.m_Id; }
        friend bool operator!=(InputUser a, InputUser b) { return a.m_Id != b.m_Id; }

        static std::vector<InputUser> all();
        static InputUser CreateUser();
        // Without a user a new one is made. ArgumentException for an invalid user given.
        static InputUser PerformPairingWithDevice(InputDevice* device, InputUser user = {},
                                                  InputUserPairingOptions options = InputUserPairingOptions::None);
        // None when no user holds the device.
        static InputUser FindUserPairedToDevice(InputDevice* device);
        // The manager's devices that no user holds, in the manager's order.
        static std::vector<InputDevice*> GetUnpairedInputDevices();

        static int32_t AddChangeListener(ChangeListener listener);
        static void RemoveChangeListener(int32_t id);
        static int32_t AddUnpairedDeviceUsedListener(UnpairedDeviceListener listener);
        static void RemoveUnpairedDeviceUsedListener(int32_t id);
        static int32_t listenForUnpairedDeviceActivity();
        // ArgumentOutOfRangeException below 0.
        static void SetListenForUnpairedDeviceActivity(int32_t count);

        // What the manager's notifications do; public so a test can play a device coming back
        // as the same object.
        static void OnDeviceChange(InputDevice& device, InputDeviceChange change);
        static void OnEvent(LowLevel::InputEventPtr eventPtr, InputDevice* device);
        // Every user and listener gone, every hook removed.
        static void ResetGlobals();
        // Incremented by every pairing, decremented by every unpairing.
        static int32_t pairingStateVersion();

      private:
        int32_t m_Id;
    };
} // namespace KolviEngine::InputSystem
