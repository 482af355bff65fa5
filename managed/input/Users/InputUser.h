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
// Platform accounts: a user's account is what the devices answer to the account query
// ("PACC"), asked again whenever a paired device reports a configuration change. Pairing can
// start an account selection on a device ("PAIR"); the device is paired once a later query
// reports the selection complete. A device that answers neither (as no device of this player's
// back ends does) has no account, and pairing goes ahead at once.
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
#include <string>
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
    using UserPairingOptions = InputUserPairingOptions;

    // The bits of an account query's result; -1 is "not supported".
    enum class AccountQueryResult : int64_t
    {
        DevicePairedToAccount = 2,
        SelectionInProgress = 4,
        SelectionCanceled = 16,
    };

    // An account as the platform interface that issued it knows it. The default value (no
    // interface name, handle 0) stands for no account.
    struct PlatformAccountHandle
    {
        std::string apiName;
        uint64_t handle = 0;

        PlatformAccountHandle() = default;
        // ArgumentNullException for an empty interface name.
        PlatformAccountHandle(std::string_view apiName, uint64_t handle);
        bool isNone() const { return apiName.empty() && handle == 0; }
        friend bool operator==(const PlatformAccountHandle&, const PlatformAccountHandle&) = default;
        size_t GetHashCode() const;
        // "Name(handle)", or the handle alone without a name.
        std::string ToString() const;
        // The interface name given to accounts of a device whose description names none.
        static constexpr const char* kDefaultApiName = "Kolvi";
    };

    // A plain record of a user's preferences; nothing in the package reads it.
    class UserPreferenceRecord
    {
      public:
        void* object() const { return m_Object; }
        void setObject(void* value) { m_Object = value; }
        bool flagA() const { return m_FlagA; }
        void setFlagA(bool value) { m_FlagA = value; }
        bool flagB() const { return m_FlagB; }
        void setFlagB(bool value) { m_FlagB = value; }
        uint64_t wordA() const { return m_WordA; }
        void setWordA(uint64_t value) { m_WordA = value; }
        uint64_t wordB() const { return m_WordB; }
        void setWordB(uint64_t value) { m_WordB = value; }
        bool option(int32_t index) const { return m_Options[size_t(index)]; }
        void setOption(int32_t index, bool value) { m_Options[size_t(index)] = value; }
        float value() const { return m_Value; }
        void setValue(float value) { m_Value = value; }
        void Apply() {}

      private:
        void* m_Object = nullptr;
        bool m_FlagA = false;
        bool m_FlagB = false;
        uint64_t m_WordA = 0;
        uint64_t m_WordB = 0;
        bool m_Options[6] = {};
        float m_Value = 0;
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
        // The account the user's devices reported; none before a device answered.
        const std::optional<PlatformAccountHandle>& platformUserAccountHandle() const;
        const std::optional<std::string>& platformUserAccountName() const;
        const std::optional<std::string>& platformUserAccountId() const;
        bool isAccountSelectionInProgress() const;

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
        // The first user whose account is this one. ArgumentException for the no-account value.
        static InputUser FindUserByAccount(const PlatformAccountHandle& platformUserAccount);
        // Asks the device for its account ("PACC"); the handle, name and id are left empty
        // unless the result has DevicePairedToAccount. The command's result.
        static int64_t QueryPairedPlatformUserAccount(InputDevice& device, std::optional<PlatformAccountHandle>& handle,
                                                      std::optional<std::string>& name, std::optional<std::string>& id);
        // Asks the device to start an account selection ("PAIR"): true when one started.
        // InvalidOperationException when the device answers -2.
        static bool InitiatePlatformAccountSelection(InputDevice& device);
        // The manager's devices that no user holds, in the manager's order.
        static std::vector<InputDevice*> GetUnpairedInputDevices();
        // The same devices appended to `devices`; how many were appended.
        static int32_t GetUnpairedInputDevices(std::vector<InputDevice*>& devices);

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
        static void OnUnpairedDeviceEvent(LowLevel::InputEventPtr eventPtr, InputDevice* device);
        // Every user and listener gone, every hook removed.
        static void ResetGlobals();
        // Incremented by every pairing, decremented by every single device's unpairing (not by
        // UnpairDevices, so a listener that unpairs a user and pairs again is seen to have paired).
        static int32_t pairingStateVersion();

      private:
        int32_t m_Id;
    };
} // namespace KolviEngine::InputSystem

// A user hashes as its id, so users key hash tables as they compare.
template <> struct std::hash<KolviEngine::InputSystem::InputUser>
{
    size_t operator()(KolviEngine::InputSystem::InputUser user) const noexcept
    {
        return std::hash<int32_t>()(user.id());
    }
};
