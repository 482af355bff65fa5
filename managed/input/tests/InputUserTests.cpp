// Input users on a manager with a keyboard, a mouse and two
// gamepads: pairing, lost and regained devices, schemes with their matches, and the activity
// of devices no user holds, seen through the manager's own event processing.
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputManager.h"
#include "input/Events/InputEventBuffer.h"
#include "input/Users/InputUser.h"
#include "input/Utilities/InputErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace input_user_tests
{
    using namespace KolviEngine::InputSystem;

    // Every user change arrives at one listener and is kept as a line of text, so tests compare
    // whole sequences and not just end states. Input goes the real way: a helper builds an event
    // in m_Pending, the manager's Update processes it, and InputUser reacts. The users live in
    // static state outside the fixture, which is why both SetUp and TearDown reset it.
    class UserTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Without this, users left by an earlier test would shift the ids, and the tests count
            // on the first user being 1.
            InputUser::ResetGlobals();
            // The order of adding matters: lists of unpaired devices come back as keyboard, mouse,
            // pad1, pad2, and several tests compare them exactly.
            keyboard = &dynamic_cast<Keyboard&>(manager.AddDevice("Keyboard"));
            mouse = &manager.AddDevice("Mouse");
            pad1 = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            pad2 = &dynamic_cast<Gamepad&>(manager.AddDevice("Gamepad"));
            m_Listener = InputUser::AddChangeListener(
                [this](InputUser user, InputUserChange change, InputDevice* device)
                {
                    // Builds lines such as "1 DevicePaired Gamepad". A change that concerns no
                    // device ends after its name, as in "1 ControlSchemeChanged".
                    changes.push_back(std::to_string(user.id()) + " " + ToString(change) +
                                      (device != nullptr ? " " + device->name() : std::string()));
                });
        }
        // Runs while the manager, a member, is still alive, so no user is left holding pointers to
        // its devices and no listener is left holding the fixture.
        void TearDown() override { InputUser::ResetGlobals(); }

        // A state event of the device's default state with one float or bit control changed.
        void SendControl(InputDevice& device, InputControl& control, float value)
        {
            const uint32_t stateSize = device.stateBlock().alignedSizeInBytes();
            const uint32_t size = LowLevel::StateEvent::kStateOffset + stateSize;
            // The event is built in place in the pending buffer: the header first, then the format
            // code, then the state behind them.
            LowLevel::InputEvent* event = m_Pending.AllocateEvent(size);
            *event = LowLevel::InputEvent::Make(LowLevel::StateEvent::Type, size, device.deviceId(), 1.0);
            auto* stateEvent = reinterpret_cast<LowLevel::StateEvent*>(event);
            stateEvent->stateFormat = device.stateBlock().format;
            uint8_t* state = static_cast<uint8_t*>(stateEvent->state());
            // Starting from the default state keeps the other controls at rest, so just the chosen
            // one can count as used. The default state pointer is a base to which the device's own
            // offset must be added.
            std::memcpy(
                state, static_cast<const uint8_t*>(device.defaultStatePtr()) + device.stateOffsetRelativeToDeviceRoot(),
                stateSize);
            // The event's state begins at the device, so the device's offset is taken off again.
            // With the device at 40 and the control at 52, the value goes to byte 12 of the state.
            const uint32_t offset =
                control.stateOffsetRelativeToDeviceRoot() - device.stateOffsetRelativeToDeviceRoot();
            // A 32-bit control gets the float as it is. Anything else is treated as one bit, which
            // is set for a non-zero value and otherwise left at its default; the bit has to lie in
            // the control's first byte, so at offset 0 to 7.
            if (control.stateBlock().sizeInBits == 32)
                std::memcpy(state + offset, &value, sizeof(value));
            else if (value != 0.0f)
                state[offset] = uint8_t(state[offset] | (1u << control.stateBlock().bitOffset));
            manager.Update(InputUpdateType::Dynamic, m_Pending);
            // Without the reset the next Update would play this event again.
            m_Pending.Reset();
        }

        // One action bound twice, each binding in a group named like a control scheme. That match
        // of names lets an active scheme mask out the other binding. The caller owns the asset and
        // has to keep it until the user has let go of it.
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

        // What a platform's back end would answer for pad1: its account ("PACC") and whether
        // it starts a selection ("PAIR"). Other devices answer nothing (-1).
        struct Account
        {
            int64_t queryResult = -1;
            uint64_t handle = 0;
            std::u16string name;
            std::u16string id;
            int64_t selectionResult = -1;
        } account;
        // The listener reads account when a command arrives, so a test can change the answers
        // later by assigning the struct. It has to be installed before pad1 is paired, since
        // pairing already asks for the account.
        void AnswerAccountCommandsForPad1()
        {
            manager.AddDeviceCommandListener(
                [this](InputDevice& device, InputDeviceCommand& command) -> std::optional<int64_t>
                {
                    // An empty optional means no answer from this listener, which leaves pad2 and
                    // the others without account support.
                    if (&device != pad1)
                        return std::nullopt;
                    // In the tests below 1 lets a selection begin and -2 makes the pairing throw.
                    if (command.type == InitiateUserAccountPairingCommand::Type)
                        return account.selectionResult;
                    if (command.type != QueryPairedUserAccountCommand::Type)
                        return std::nullopt;
                    // The type was checked just above, so the command is known to be this larger
                    // struct. The answer is written into the caller's own memory and read there
                    // after the call returns.
                    auto& query = reinterpret_cast<QueryPairedUserAccountCommand&>(command);
                    query.handle = account.handle;
                    query.SetName(account.name);
                    query.SetId(account.id);
                    return account.queryResult;
                });
        }
        // The back end telling that pad1's configuration (its account) changed.
        void SendConfigurationChange(InputDevice& device)
        {
            LowLevel::InputEvent* event = m_Pending.AllocateEvent(sizeof(LowLevel::DeviceConfigurationEvent));
            *reinterpret_cast<LowLevel::DeviceConfigurationEvent*>(event) =
                LowLevel::DeviceConfigurationEvent::Create(device.deviceId(), 1.0);
            // The account is asked for again during this Update, so account must hold the new
            // answer before the event is sent.
            manager.Update(InputUpdateType::Dynamic, m_Pending);
            m_Pending.Reset();
        }

      private:
        // Shared by both senders; each one empties it after its Update.
        LowLevel::InputEventBuffer m_Pending;
        int32_t m_Listener = 0;
    };

    TEST_F(UserTest, AManagerThatGoesTakesItsDevicesOutOfTheUsers)
    {
        const InputUser user = InputUser::PerformPairingWithDevice(pad1);
        {
            // The second manager lives for this block alone. When it goes, its pad must leave the
            // user's list, or the user would keep a pointer to a destroyed device.
            InputManager other;
            InputDevice& pad = other.AddDevice("Gamepad");
            InputUser::PerformPairingWithDevice(&pad, user);
            ASSERT_EQ(user.pairedDevices().size(), 2u);
        }
        // The user survives with the device of the manager that is still there.
        EXPECT_EQ(user.pairedDevices(), (std::vector<InputDevice*>{pad1}));
        EXPECT_EQ(InputUser::FindUserPairedToDevice(pad1), user);
        EXPECT_EQ(InputUser::GetUnpairedInputDevices(), (std::vector<InputDevice*>{keyboard, mouse, pad2}));
    }

    TEST_F(UserTest, IdsGrowAndRangesFollowPairings)
    {
        // An InputUser is a small handle around an id. The checks below use the same two handles
        // throughout and see each later pairing through them.
        InputUser first = InputUser::PerformPairingWithDevice(keyboard);
        InputUser second = InputUser::PerformPairingWithDevice(pad1);
        EXPECT_EQ(first.id(), 1);
        EXPECT_EQ(second.id(), 2);
        // Given a user, pairing adds to that user and returns it; without one, as above, it makes
        // a new user.
        EXPECT_EQ(InputUser::PerformPairingWithDevice(mouse, first), first);
        EXPECT_EQ(first.pairedDevices(), (std::vector<InputDevice*>{keyboard, mouse}));
        EXPECT_EQ(second.pairedDevices(), std::vector<InputDevice*>{pad1});
        EXPECT_EQ(InputUser::FindUserPairedToDevice(mouse), first);
        EXPECT_EQ(InputUser::GetUnpairedInputDevices(), std::vector<InputDevice*>{pad2});
        // Pairing a device the user already holds changes nothing.
        const size_t seen = changes.size();
        // A repeated pairing is no error: the same user comes back, and no listener is told.
        EXPECT_EQ(InputUser::PerformPairingWithDevice(mouse, first), first);
        EXPECT_EQ(changes.size(), seen);

        second.UnpairDevicesAndRemoveUser();
        // The handle itself stays usable, but with its user gone it reads id 0.
        EXPECT_EQ(second.id(), 0);
        // Ids 1 and 2 were handed out, and 2 is free again, yet the next user gets 3. An old id
        // kept somewhere can therefore not come to mean a new user.
        EXPECT_EQ(InputUser::CreateUser().id(), 3);
        EXPECT_FALSE(InputUser(2).valid());
        EXPECT_THROW(InputUser(2).pairedDevices(), InvalidOperationException);
        EXPECT_THROW(InputUser().index(), InvalidOperationException);
        // A handle to a removed user is refused, while an empty handle is taken as a request for a
        // new user.
        EXPECT_THROW(InputUser::PerformPairingWithDevice(pad2, InputUser(2)), ArgumentException);
        EXPECT_THROW(InputUser::PerformPairingWithDevice(nullptr), ArgumentNullException);
    }

    TEST_F(UserTest, DevicesAreLostWhenRemovedAndRegainedWhenTheSameObjectComesBack)
    {
        InputUser user = InputUser::PerformPairingWithDevice(pad1);
        InputUser::PerformPairingWithDevice(keyboard, user);
        changes.clear();
        manager.RemoveDevice(*pad1);
        // The loss is told before the unpairing, and both are told for the one removal.
        EXPECT_EQ(changes, (std::vector<std::string>{"1 DeviceLost Gamepad", "1 DeviceUnpaired Gamepad"}));
        // The user keeps the removed device in a list of its own; that is how it is recognised
        // when it returns.
        EXPECT_EQ(user.lostDevices(), std::vector<InputDevice*>{pad1});
        EXPECT_EQ(user.pairedDevices(), std::vector<InputDevice*>{keyboard});

        changes.clear();
        // Calls the change handler directly with the same object, since AddDevice would make a new
        // device.
        InputUser::OnDeviceChange(*pad1, InputDeviceChange::Added);
        EXPECT_EQ(changes, (std::vector<std::string>{"1 DeviceRegained Gamepad", "1 DevicePaired Gamepad"}));
        EXPECT_TRUE(user.lostDevices().empty());
        // The pad was paired first but comes back behind the keyboard: regaining appends just as a
        // new pairing does.
        EXPECT_EQ(user.pairedDevices(), (std::vector<InputDevice*>{keyboard, pad1}));
    }

    // Two users may share a device. It is found with, and lost and regained first by, the user
    // whose devices come first: the one that gained a device least recently.
    TEST_F(UserTest, ASharedDeviceBelongsFirstToTheUserWhoseDevicesComeFirst)
    {
        InputUser first = InputUser::PerformPairingWithDevice(keyboard);
        // No user is given, so a second one is made even though the keyboard is already taken.
        InputUser second = InputUser::PerformPairingWithDevice(keyboard);
        ASSERT_NE(first, second);
        EXPECT_EQ(InputUser::FindUserPairedToDevice(keyboard), first);
        // The first user gains a device: its devices now come after the second user's.
        InputUser::PerformPairingWithDevice(mouse, first);
        // The users' devices lie in runs one after another. Gaining the mouse moved the first
        // user's run to the end, so the order went from first, second to second, first, and a
        // lookup finds the second user's keyboard first.
        EXPECT_EQ(InputUser::FindUserPairedToDevice(keyboard), second);
        EXPECT_EQ(InputUser::FindUserPairedToDevice(mouse), first);

        changes.clear();
        manager.RemoveDevice(*keyboard);
        // The second user is told completely before the first one hears anything.
        EXPECT_EQ(changes, (std::vector<std::string>{"2 DeviceLost Keyboard", "2 DeviceUnpaired Keyboard",
                                                     "1 DeviceLost Keyboard", "1 DeviceUnpaired Keyboard"}));
        changes.clear();
        InputUser::OnDeviceChange(*keyboard, InputDeviceChange::Added);
        EXPECT_EQ(changes, (std::vector<std::string>{"2 DeviceRegained Keyboard", "2 DevicePaired Keyboard",
                                                     "1 DeviceRegained Keyboard", "1 DevicePaired Keyboard"}));
        // The second user regained its keyboard first and the first user after it, so the first
        // user's run is again the last.
        EXPECT_EQ(InputUser::FindUserPairedToDevice(keyboard), second);

        // A listener told of one user's loss that removes the other user leaves the rest whole.
        InputUser::PerformPairingWithDevice(pad1, second);
        // Pairing the first user last puts its devices behind the second user's, so the second
        // user hears of the loss first, while the first is still there to be removed.
        InputUser::PerformPairingWithDevice(pad1, first);
        InputUser doomed = first;
        const int32_t removing = InputUser::AddChangeListener(
            [&](InputUser user, InputUserChange change, InputDevice*)
            {
                // The loss of one user's device removes another user in the middle of the same
                // pass. The check of valid keeps a later call from removing it twice.
                if (change == InputUserChange::DeviceLost && user == second && doomed.valid())
                    doomed.UnpairDevicesAndRemoveUser();
            });
        changes.clear();
        manager.RemoveDevice(*pad1);
        // The listener refers to locals of this test and must not outlive them.
        InputUser::RemoveChangeListener(removing);
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.lostDevices(), std::vector<InputDevice*>{pad1});
        // Removing the other user must not shift or damage the run of the user being worked on;
        // the keyboard is still there.
        EXPECT_EQ(second.pairedDevices(), std::vector<InputDevice*>{keyboard});
    }

    TEST_F(UserTest, UnpairingTellsEachDeviceWithTheListAlreadyEmpty)
    {
        InputUser user = InputUser::PerformPairingWithDevice(keyboard);
        InputUser::PerformPairingWithDevice(mouse, user);
        // The number of paired devices a listener sees at the moment it is told of each unpairing.
        std::vector<size_t> countsSeen;
        const int32_t id = InputUser::AddChangeListener(
            [&](InputUser u, InputUserChange change, InputDevice*)
            {
                if (change == InputUserChange::DeviceUnpaired)
                    countsSeen.push_back(u.pairedDevices().size());
            });
        user.UnpairDevices();
        InputUser::RemoveChangeListener(id);
        // Two devices give two calls, and both see 0. The list is emptied before the first call,
        // so a listener cannot find devices in it that are about to go.
        EXPECT_EQ(countsSeen, (std::vector<size_t>{0, 0}));
        // Nobody holds the keyboard, which the lookup reports as an empty handle and not by
        // throwing.
        EXPECT_EQ(InputUser::FindUserPairedToDevice(keyboard), InputUser());
    }

    TEST_F(UserTest, SchemesActivateByNameMaskTheActionsAndPairWhatTheyNeed)
    {
        std::unique_ptr<InputActionAsset> asset = AssetWithSchemes();
        InputUser user = InputUser::CreateUser();
        // Schemes belong to the actions, so without any there is nothing to look the name up in.
        // That is a different error from an unknown name, which is checked below.
        EXPECT_THROW(user.ActivateControlScheme("gamepad"), InvalidOperationException);
        user.AssociateActionsWithUser(asset.get());
        // Set but empty, which is not the same as unset: the actions are now limited to the user's
        // devices, and there are none yet.
        EXPECT_TRUE(asset->devices() && asset->devices()->empty());
        EXPECT_THROW(user.ActivateControlScheme("Wheel"), ArgumentException);

        changes.clear();
        user.ActivateControlScheme("gamepad");
        // Names match without regard to case, so this is the scheme that is already active and
        // gives no second change.
        user.ActivateControlScheme("Gamepad");
        EXPECT_EQ(changes, std::vector<std::string>{"1 ControlSchemeChanged"});
        ASSERT_TRUE(user.controlScheme());
        // The spelling comes from the scheme, not from the caller.
        EXPECT_EQ(user.controlScheme()->name, "Gamepad");
        ASSERT_TRUE(asset->bindingMask());
        EXPECT_EQ(asset->bindingMask()->groups, "Gamepad");
        // The scheme asks for a gamepad and the user holds no device. Activating alone pairs
        // nothing.
        EXPECT_TRUE(user.hasMissingRequiredDevices());

        // Pairs what the scheme still lacks from the devices no user holds, and the asset's device
        // list follows the user's.
        user.ActivateControlScheme("Keyboard").AndPairRemainingDevices();
        EXPECT_FALSE(user.hasMissingRequiredDevices());
        EXPECT_EQ(user.pairedDevices(), std::vector<InputDevice*>{keyboard});
        EXPECT_EQ(*asset->devices(), std::vector<InputDevice*>{keyboard});

        user.UnpairDevicesAndRemoveUser();
        // Both limits are taken off again, so the asset can be used without a user afterwards.
        EXPECT_FALSE(asset->bindingMask());
        EXPECT_FALSE(asset->devices());
    }

    // A change of the bound controls of a user's actions reaches the user's listeners, also
    // after the last user went (taking the hook with it) and a new one took the actions.
    TEST_F(UserTest, BoundControlsChangesReachTheUserOfTheActionsAgainAfterTheLastUserWent)
    {
        std::unique_ptr<InputActionAsset> asset = AssetWithSchemes();
        const auto count = [this](const std::string& change)
        { return std::count(changes.begin(), changes.end(), change); };
        InputUser first = InputUser::CreateUser();
        first.AssociateActionsWithUser(asset.get());
        // The actions have to be enabled for their bindings to follow the devices the user gains.
        asset->Enable();
        changes.clear();
        InputUser::PerformPairingWithDevice(pad1, first);
        // At least one, because a single pairing may change the bound controls more than once. The
        // pairing itself is told exactly once.
        EXPECT_GE(count("1 ControlsChanged"), 1) << ::testing::PrintToString(changes);
        EXPECT_EQ(count("1 DevicePaired Gamepad"), 1) << ::testing::PrintToString(changes);

        first.UnpairDevicesAndRemoveUser();
        InputUser second = InputUser::CreateUser();
        // The same asset goes to a new user. Changes now have to be told under id 2 and no longer
        // under id 1.
        second.AssociateActionsWithUser(asset.get());
        changes.clear();
        InputUser::PerformPairingWithDevice(pad2, second);
        EXPECT_GE(count("2 ControlsChanged"), 1) << ::testing::PrintToString(changes);
        EXPECT_EQ(count("1 ControlsChanged"), 0);
        second.UnpairDevicesAndRemoveUser();
        // Disabled before the asset goes out of scope.
        asset->Disable();
    }

    TEST_F(UserTest, ASuccessfulMatchDropsTheLostDevices)
    {
        std::unique_ptr<InputActionAsset> asset = AssetWithSchemes();
        InputUser user = InputUser::PerformPairingWithDevice(pad1);
        user.AssociateActionsWithUser(asset.get());
        user.ActivateControlScheme("Gamepad");
        manager.RemoveDevice(*pad1);
        EXPECT_EQ(user.lostDevices(), std::vector<InputDevice*>{pad1});
        // The lost pad does not count for the scheme, although the user still remembers it.
        EXPECT_TRUE(user.hasMissingRequiredDevices());
        // Any gamepad satisfies the scheme, so pairing the other one completes the match, and the
        // list of lost devices is cleared with it.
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
        // The button is already down from the event before, and the same event is still reported.
        // What counts is the state in the event, not a change from the last one.
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_EQ(used, std::vector<std::string>{"/Gamepad/buttonSouth"});

        used.clear();
        // Just the first path is checked, since more than one control of a stick may be reported
        // for one event.
        SendControl(*pad1, *pad1->leftStick->x, 0.8f);
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(used.front(), "/Gamepad/leftStick/x");

        // A listener that pairs the device stops the search; paired devices are not searched.
        used.clear();
        const int32_t pairing =
            InputUser::AddUnpairedDeviceUsedListener([&](InputControl& control, LowLevel::InputEventPtr)
                                                     { InputUser::PerformPairingWithDevice(control.device()); });
        // The listener added first notes the button, then the second one pairs the pad, and
        // nothing further is searched in this event.
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_EQ(used, std::vector<std::string>{"/Gamepad/buttonSouth"});
        used.clear();
        // The pad belongs to a user now, so the same press goes unreported.
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_TRUE(used.empty());

        InputUser::RemoveUnpairedDeviceUsedListener(pairing);
        InputUser::RemoveUnpairedDeviceUsedListener(listener);
        EXPECT_THROW(InputUser::SetListenForUnpairedDeviceActivity(-1), ArgumentOutOfRangeException);
    }

    // Unpairing all of a user's devices leaves the pairing counter as it was: a listener that
    // moves its user over to the used device is seen to have paired it, and the search ends.
    TEST_F(UserTest, AListenerThatUnpairsItsUserAndPairsTheUsedDeviceEndsTheSearch)
    {
        InputUser user = InputUser::PerformPairingWithDevice(keyboard);
        // The counter is how the search notices that a listener paired something, so its exact
        // behaviour on unpairing matters.
        const int32_t version = InputUser::pairingStateVersion();
        user.UnpairDevices();
        EXPECT_EQ(InputUser::pairingStateVersion(), version);
        // Gives the user a device again, so the listener below has one to let go of.
        InputUser::PerformPairingWithDevice(keyboard, user);

        const int32_t moving = InputUser::AddUnpairedDeviceUsedListener(
            [&](InputControl& control, LowLevel::InputEventPtr)
            {
                // If unpairing counted down, giving up one device and gaining another would be -1
                // + 1 = 0, and the pairing would go unnoticed.
                user.UnpairDevices();
                InputUser::PerformPairingWithDevice(control.device(), user);
            });
        std::vector<std::string> later;
        // Added after the moving listener, so it would be called next. It stays silent because the
        // search ends as soon as the first has paired the pad.
        const int32_t after = InputUser::AddUnpairedDeviceUsedListener(
            [&](InputControl& control, LowLevel::InputEventPtr) { later.push_back(control.path()); });
        InputUser::SetListenForUnpairedDeviceActivity(1);
        SendControl(*pad1, *pad1->buttonSouth, 1.0f);
        EXPECT_TRUE(later.empty());
        EXPECT_EQ(user.pairedDevices(), std::vector<InputDevice*>{pad1});
        // Listening is switched off before the listeners go.
        InputUser::SetListenForUnpairedDeviceActivity(0);
        InputUser::RemoveUnpairedDeviceUsedListener(after);
        InputUser::RemoveUnpairedDeviceUsedListener(moving);
    }

    TEST_F(UserTest, UnpairedDevicesAreAppendedToAListAndUsersHashAsTheirIds)
    {
        const InputUser user = InputUser::PerformPairingWithDevice(pad1);
        std::vector<InputDevice*> devices{pad1};
        // Returns how many were added, 3, not the length of the list, which is 4 with the entry it
        // already held.
        EXPECT_EQ(InputUser::GetUnpairedInputDevices(devices), 3);
        EXPECT_EQ(devices, (std::vector<InputDevice*>{pad1, keyboard, mouse, pad2}));
        // Two handles to one user must hash alike to meet in a hashed container, so nothing but
        // the id goes into the hash.
        EXPECT_EQ(std::hash<InputUser>()(user), std::hash<int32_t>()(user.id()));
        EXPECT_EQ(std::hash<InputUser>()(InputUser(user.id())), std::hash<InputUser>()(user));
    }

    TEST_F(UserTest, AccountQueriesFollowTheDevicesAnswers)
    {
        // Comes before the pairing, which already puts the account query to the device.
        AnswerAccountCommandsForPad1();
        constexpr int64_t kPaired = int64_t(AccountQueryResult::DevicePairedToAccount);
        account = {kPaired, 77, u"Ann", u"ann-1"};
        InputUser user = InputUser::PerformPairingWithDevice(pad1);
        ASSERT_TRUE(user.platformUserAccountHandle().has_value());
        EXPECT_EQ(*user.platformUserAccountHandle(), PlatformAccountHandle(PlatformAccountHandle::kDefaultApiName, 77));
        EXPECT_EQ(user.platformUserAccountName(), "Ann");
        EXPECT_EQ(user.platformUserAccountId(), "ann-1");
        // The lookup goes by API name and number together, and the default name is "Kolvi". The
        // same 77 under another name finds nobody.
        EXPECT_EQ(InputUser::FindUserByAccount(PlatformAccountHandle("Kolvi", 77)), user);
        EXPECT_FALSE(InputUser::FindUserByAccount(PlatformAccountHandle("Other", 77)).valid());
        EXPECT_THROW(InputUser::FindUserByAccount(PlatformAccountHandle()), ArgumentException);
        EXPECT_THROW(PlatformAccountHandle("", 1), ArgumentNullException);

        struct Row
        {
            const char* what;
            Account answer;
            std::vector<std::string> changes;
            const char* name;
        };
        // Each row starts from the account the row before left behind, so their order matters. A
        // different name alone is a name change; a different handle or id is an account change,
        // which is told once even when the name changes with it, as from 77 with "Annie" to 78
        // without a name.
        const std::vector<Row> rows = {
            {"a new name alone", {kPaired, 77, u"Annie", u"ann-1"}, {"1 AccountNameChanged Gamepad"}, "Annie"},
            {"nothing new", {kPaired, 77, u"Annie", u"ann-1"}, {}, "Annie"},
            {"a new id", {kPaired, 77, u"Annie", u"ann-2"}, {"1 AccountChanged Gamepad"}, "Annie"},
            {"an empty name area reads as no name",
             {kPaired, 78, u"", u"ann-2"},
             {"1 AccountChanged Gamepad"},
             nullptr},
            {"signed out", {0, 0, u"", u""}, {"1 AccountChanged Gamepad"}, nullptr},
        };
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            account = row.answer;
            changes.clear();
            // The event carries no account data itself; it only makes the user ask the device
            // again.
            SendConfigurationChange(*pad1);
            EXPECT_EQ(changes, row.changes);
            // A null name in the table stands for an unset name, not for an empty one.
            EXPECT_EQ(user.platformUserAccountName(),
                      row.name != nullptr ? std::optional<std::string>(row.name) : std::nullopt);
        }
        EXPECT_FALSE(user.platformUserAccountHandle().has_value());
        EXPECT_EQ(PlatformAccountHandle("Kolvi", 5).ToString(), "Kolvi(5)");
    }

    TEST_F(UserTest, PairingWaitsForAnAccountSelectionToEnd)
    {
        AnswerAccountCommandsForPad1();
        // Result codes a device can give: one says the account is known, the other that the person
        // is still choosing.
        constexpr int64_t kPaired = int64_t(AccountQueryResult::DevicePairedToAccount);
        constexpr int64_t kInProgress = int64_t(AccountQueryResult::SelectionInProgress);

        // Skipping the selection pairs at once; a device without the query pairs at once too.
        account = {0, 0, u"", u"", 1};
        InputUser skipped =
            InputUser::PerformPairingWithDevice(pad1, {}, InputUserPairingOptions::SkipAccountSelection);
        EXPECT_EQ(skipped.pairedDevices(), std::vector<InputDevice*>{pad1});
        // This pad gives no account answers at all, so there is nothing to wait for.
        InputUser plain = InputUser::PerformPairingWithDevice(pad2);
        EXPECT_EQ(plain.pairedDevices(), std::vector<InputDevice*>{pad2});
        // Frees pad1 for the next part. Ids 1 and 2 are used up, which is why the lines below
        // begin with 3.
        skipped.UnpairDevicesAndRemoveUser();

        changes.clear();
        InputUser user = InputUser::PerformPairingWithDevice(pad1, {}, InputUserPairingOptions::ForceAccountSelection);
        EXPECT_TRUE(user.pairedDevices().empty()) << "paired only when the selection ends";
        EXPECT_TRUE(user.isAccountSelectionInProgress());
        // The user exists from the start, so there is something to ask about the selection, but no
        // pairing is reported yet.
        EXPECT_EQ(changes, (std::vector<std::string>{"3 Added", "3 AccountSelectionInProgress Gamepad"}));

        account = {kInProgress, 0, u"", u"", 1};
        // The device still reports a choice under way, so the change ends nothing and the user
        // goes on waiting.
        SendConfigurationChange(*pad1);
        EXPECT_TRUE(user.pairedDevices().empty());

        changes.clear();
        account = {kPaired, 9, u"Bo", u"bo", 1};
        SendConfigurationChange(*pad1);
        EXPECT_EQ(user.pairedDevices(), std::vector<InputDevice*>{pad1});
        EXPECT_FALSE(user.isAccountSelectionInProgress());
        EXPECT_EQ(user.platformUserAccountName(), "Bo");
        // The end of the selection comes before the pairing it was holding back, and by then the
        // account name is known.
        EXPECT_EQ(changes, (std::vector<std::string>{"3 AccountSelectionComplete Gamepad", "3 DevicePaired Gamepad"}));

        // A selection that the device stops supporting ends cancelled, the account cleared.
        InputUser again =
            InputUser::PerformPairingWithDevice(pad1, user, InputUserPairingOptions::ForceAccountSelection);
        // Forcing a selection works on a device the user already holds, which is how an account is
        // switched.
        EXPECT_TRUE(again.isAccountSelectionInProgress());
        changes.clear();
        account = {-1, 0, u"", u"", 1};
        SendConfigurationChange(*pad1);
        // The cancellation names no device, and the device is not reported as unpaired.
        EXPECT_EQ(changes, (std::vector<std::string>{"3 AccountSelectionCanceled"}));
        EXPECT_FALSE(user.platformUserAccountHandle().has_value());
        EXPECT_FALSE(user.isAccountSelectionInProgress());

        account.selectionResult = -2;
        // A device that refuses to begin a selection makes a forced pairing fail; it does not fall
        // back to pairing without an account.
        EXPECT_THROW(InputUser::PerformPairingWithDevice(pad1, user, InputUserPairingOptions::ForceAccountSelection),
                     InvalidOperationException);
    }

    TEST_F(UserTest, ASelectionOnADeviceThatGoesEndsWithIt)
    {
        AnswerAccountCommandsForPad1();
        account = {0, 0, u"", u"", 1};
        InputUser user = InputUser::PerformPairingWithDevice(pad1, {}, InputUserPairingOptions::ForceAccountSelection);
        ASSERT_TRUE(user.isAccountSelectionInProgress());
        // The selection never finished, so no pairing exists to be lost. What must go is the wait
        // itself, which would otherwise refer to a removed device.
        manager.RemoveDevice(*pad1);
        EXPECT_FALSE(user.isAccountSelectionInProgress());
        // A configuration change of another device reaches no selection.
        SendConfigurationChange(*pad2);
        // Had the old selection still been open, a change on any device might have completed it;
        // the user ends with no device.
        EXPECT_TRUE(user.pairedDevices().empty());
    }
} // namespace input_user_tests
