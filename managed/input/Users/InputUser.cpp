/*
 * Keeps one process-wide registry of input users: the devices each has paired or lost, its
 * actions, control scheme and platform account. An InputUser carries an id, and its methods look
 * up the entry's index by that id before they work on it. The helpers in the unnamed namespace
 * update the entry, pass the devices and the binding mask on to the actions and tell the change
 * listeners. Device, event and action notices come back in through hooks made when first needed.
 * Listeners run in the middle of these steps and may change the registry, so an index or reference
 * can go stale across a notification.
 */
#include "input/Users/InputUser.h"

#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlExtensions.h"
#include "input/Devices/InputDevice.h"
#include "input/Devices/InputDeviceCommands.h"
#include "input/Devices/InputManager.h"
#include "input/System/InputPackage.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/StringHelpers.h"

#include <algorithm>
#include <string>
#include <utility>

namespace KolviEngine::InputSystem
{
    // The account commands as the user's account query and selection send them.
    using AccountQueryCommand = QueryPairedUserAccountCommand;
    using AccountSelectionCommand = InitiateUserAccountPairingCommand;

    namespace
    {
        // One user's entry. The device and action pointers are not owned here, so devices have to
        // be taken out before they are freed, which ForgetManager does when their manager goes.
        struct UserData
        {
            // AddUser gives out ids from 1 upward; 0 stands for no user. The id stays the same
            // while the entry's index moves down when an earlier user is removed.
            int32_t id = 0;
            std::vector<InputDevice*> paired;
            std::vector<InputDevice*> lost;
            InputActionAsset* actions = nullptr;
            std::optional<InputControlScheme> controlScheme;
            InputControlScheme::MatchResult controlSchemeMatch;
            std::optional<PlatformAccountHandle> platformUserAccountHandle;
            std::optional<std::string> platformUserAccountName;
            std::optional<std::string> platformUserAccountId;
            // Set when an account selection starts. While it is set, UpdatePlatformUserAccount
            // reads a query's result as news of that selection.
            bool accountSelectionInProgress = false;
            // Where the user's devices stand among all users' (the later, the further back):
            // a user that gains a device goes behind every other user. Two users may share a
            // device, and the one whose devices come first is the one it is found with.
            uint64_t pairedOrder = 0;
            uint64_t lostOrder = 0;
        };

        // An account selection started on a device for a user, until a query of the device
        // reports it complete or cancelled.
        struct OngoingAccountSelection
        {
            InputDevice* device = nullptr;
            // An id rather than an index, because indices shift when another user is removed
            // before the selection ends.
            int32_t userId = 0;
        };

        // The state behind the static and instance methods of InputUser. ResetGlobals replaces it
        // as a whole.
        struct UserRegistry
        {
            int32_t pairingStateVersion = 0;
            int32_t lastUserId = 0;
            // One counter feeds both pairedOrder and lostOrder, so a later addition gets a greater
            // number whichever list it went to.
            uint64_t lastDeviceOrder = 0;
            std::vector<UserData> users;
            std::vector<OngoingAccountSelection> ongoingAccountSelections;
            std::vector<std::pair<int32_t, InputUser::ChangeListener>> changeListeners;
            std::vector<std::pair<int32_t, InputUser::UnpairedDeviceListener>> unpairedListeners;
            // Shared by both listener lists, so an id names one listener across the two. It starts
            // at 1.
            int32_t nextListenerId = 1;
            // The manager each hook went to, and its id there (0: not hooked).
            InputManager* deviceHookManager = nullptr;
            int32_t deviceHook = 0;
            InputManager* eventHookManager = nullptr;
            int32_t eventHook = 0;
            int32_t actionHook = 0;
            // Events are listened to while this is above 0 and there is at least one listener for
            // unpaired devices; see UpdateEventHook.
            int32_t listenForUnpairedDeviceActivity = 0;
        };

        // Declared ahead because Registry passes its address on, while its body calls Registry.
        void ForgetManager(InputManager& manager);

        UserRegistry& Registry()
        {
            // Never destroyed: a manager going at exit still finds it whole.
            static auto* registry = new UserRegistry();
            // The static initializer makes the registration happen once, on the first use of the
            // registry; the comma expression only turns the call into a value to store.
            static const bool hooked = (InputManager::AddTeardownHook(&ForgetManager), true);
            (void)hooked;
            return *registry;
        }

        // A manager that goes takes its devices out of every user (without telling the
        // listeners: their owners may have gone first) and its hooks with it, so that no user
        // holds a freed device and a later manager at the same address is hooked anew.
        void ForgetManager(InputManager& manager)
        {
            UserRegistry& registry = Registry();
            // This asks the device itself for its manager, so the devices must still be alive when
            // the teardown hook runs.
            auto ofManager = [&](const InputDevice* device) { return device->manager() == &manager; };
            for (UserData& user : registry.users)
                for (std::vector<InputDevice*>* list : {&user.paired, &user.lost})
                {
                    const auto kept = std::remove_if(list->begin(), list->end(), ofManager);
                    if (kept != list->end())
                        ++registry.pairingStateVersion;
                    list->erase(kept, list->end());
                }
            // Selections are matched by device too, or an entry would keep the address of a freed
            // device and be compared with later ones.
            std::erase_if(registry.ongoingAccountSelections,
                          [&](const OngoingAccountSelection& selection) { return ofManager(selection.device); });
            if (registry.deviceHookManager == &manager)
            {
                registry.deviceHookManager = nullptr;
                registry.deviceHook = 0;
            }
            if (registry.eventHookManager == &manager)
            {
                registry.eventHookManager = nullptr;
                registry.eventHook = 0;
            }
        }

        // The index is not checked, so a -1 from a search must be caught before this call. The
        // reference points into a vector: adding a user may move the entries, and removing one
        // shifts those behind it.
        UserData& UserAt(int32_t index)
        {
            return Registry().users[size_t(index)];
        }

        // Calls the change listeners in the order they were added. The user's id is read once
        // before the first call, so later listeners are told of the same user even when an earlier
        // one removed it.
        void NotifyUserChange(int32_t index, InputUserChange change, InputDevice* device)
        {
            UserRegistry& registry = Registry();
            const InputUser user(UserAt(index).id);
            // By index with the count read again: a listener may add or remove listeners.
            for (size_t i = 0; i < registry.changeListeners.size(); ++i)
            {
                // A copy, because a listener that removes itself or adds another would otherwise
                // destroy or move the function while it runs.
                const InputUser::ChangeListener listener = registry.changeListeners[i].second;
                listener(user, change, device);
            }
        }

        // The manager whose notifications the hooks go to: the latest one alive, else the
        // package's (made now: a scene's components may hook before the package starts).
        InputManager* HookedManager()
        {
            InputManager* manager = InputManager::current();
            return manager != nullptr ? manager : &InputPackage::manager();
        }

        // Does nothing when the hook is already on the manager in use, so callers need not check.
        // When another manager has become the current one, the hook is made on that one.
        void HookIntoDeviceChanges()
        {
            UserRegistry& registry = Registry();
            InputManager* manager = HookedManager();
            if ((registry.deviceHook != 0 && registry.deviceHookManager == manager))
                return;
            registry.deviceHookManager = manager;
            registry.deviceHook = manager->AddDeviceChangeListener(&InputUser::OnDeviceChange);
        }

        // The remembered pointer is used only when it equals the current manager, so it is
        // compared but not followed otherwise. The id and the pointer are forgotten in either
        // case.
        void UnhookFromDeviceChanges()
        {
            UserRegistry& registry = Registry();
            if (registry.deviceHook != 0 && registry.deviceHookManager == InputManager::current() &&
                registry.deviceHookManager != nullptr)
                registry.deviceHookManager->RemoveDeviceChangeListener(registry.deviceHook);
            registry.deviceHook = 0;
            registry.deviceHookManager = nullptr;
        }

        // Works like HookIntoDeviceChanges, for the input events that OnUnpairedDeviceEvent looks
        // through.
        void HookIntoEvents()
        {
            UserRegistry& registry = Registry();
            InputManager* manager = HookedManager();
            if ((registry.eventHook != 0 && registry.eventHookManager == manager))
                return;
            registry.eventHookManager = manager;
            registry.eventHook = manager->AddEventListener(&InputUser::OnUnpairedDeviceEvent);
        }

        // Follows the same rule as UnhookFromDeviceChanges: the listener is removed from the
        // current manager only, then the hook is forgotten.
        void UnhookFromEvents()
        {
            UserRegistry& registry = Registry();
            if (registry.eventHook != 0 && registry.eventHookManager == InputManager::current() &&
                registry.eventHookManager != nullptr)
                registry.eventHookManager->RemoveEventListener(registry.eventHook);
            registry.eventHook = 0;
            registry.eventHookManager = nullptr;
        }

        // One hook serves the users together: when the controls bound by an asset change, each
        // user whose actions are that asset gets a ControlsChanged notice. It is tied to no
        // manager, so a non-zero id is enough to know that it is in place.
        void HookIntoActionChanges()
        {
            UserRegistry& registry = Registry();
            if (registry.actionHook != 0)
                return;
            registry.actionHook = InputActionChanges::Add(
                [](void* object, InputActionChange change)
                {
                    if (change != InputActionChange::BoundControlsChanged)
                        return;
                    // The count is read anew on each pass because a listener told of the change
                    // may add or remove users.
                    for (size_t i = 0; i < Registry().users.size(); ++i)
                        if (UserAt(int32_t(i)).actions == object)
                            NotifyUserChange(int32_t(i), InputUserChange::ControlsChanged, nullptr);
                });
        }

        void UnhookFromActionChanges()
        {
            UserRegistry& registry = Registry();
            if (registry.actionHook == 0)
                return;
            InputActionChanges::Remove(registry.actionHook);
            registry.actionHook = 0;
        }

        bool Contains(const std::vector<InputDevice*>& devices, const InputDevice* device)
        {
            return std::find(devices.begin(), devices.end(), device) != devices.end();
        }

        // The indices of the users holding the device (paired, or lost), in the order their
        // devices stand.
        std::vector<int32_t> UsersHolding(const InputDevice* device, bool lost)
        {
            const std::vector<UserData>& users = Registry().users;
            std::vector<int32_t> holding;
            for (size_t i = 0; i < users.size(); ++i)
                if (Contains(lost ? users[i].lost : users[i].paired, device))
                    holding.push_back(int32_t(i));
            // The user whose latest addition is oldest comes first. If A pairs at 1, B pairs at 2
            // and A pairs another device at 3, a device they share lists B (2) before A (3).
            std::stable_sort(holding.begin(), holding.end(),
                             [&users, lost](int32_t a, int32_t b)
                             {
                                 return lost ? users[size_t(a)].lostOrder < users[size_t(b)].lostOrder
                                             : users[size_t(a)].pairedOrder < users[size_t(b)].pairedOrder;
                             });
            return holding;
        }

        // The ids of those users: a listener told of one user's change may remove another.
        std::vector<int32_t> IdsOfUsersHolding(const InputDevice* device, bool lost)
        {
            std::vector<int32_t> ids;
            for (const int32_t index : UsersHolding(device, lost))
                ids.push_back(UserAt(index).id);
            return ids;
        }

        // Gives -1 when no user has the device paired; holding it as lost does not count. With
        // several users it is the one that stands first in UsersHolding's order.
        int32_t FindUserIndexPairedTo(const InputDevice* device)
        {
            const std::vector<int32_t> holding = UsersHolding(device, false);
            return holding.empty() ? -1 : holding.front();
        }

        // Declared ahead because pairing a device updates the scheme match, and matching with
        // auto-pairing pairs devices in turn.
        void UpdateControlSchemeMatch(int32_t index, bool autoPairMissing);

        // Puts a device in the user's paired or lost list and tells the listeners. The list is not
        // searched for the device first; PerformPairingWithDevice and the scheme matching test
        // with Contains before they call. The scheme matching also passes skipSchemeUpdate, so
        // that pairing a device it picked does not start the matching again.
        void AddDeviceToUser(int32_t index, InputDevice& device, bool asLost = false, bool skipSchemeUpdate = false)
        {
            UserData& user = UserAt(index);
            UserRegistry& registry = Registry();
            ++registry.pairingStateVersion;
            (asLost ? user.lost : user.paired).push_back(&device);
            (asLost ? user.lostOrder : user.pairedOrder) = ++registry.lastDeviceOrder;
            if (!asLost && user.actions != nullptr)
            {
                // The actions are limited to the user's paired devices, so they are given the list
                // again after each change. A lost device leaves them alone.
                user.actions->SetDevices(user.paired);
                if (!skipSchemeUpdate && user.controlScheme)
                    UpdateControlSchemeMatch(index, false);
            }
            // From here on the user's device can be removed, reconnected or reconfigured, and
            // those notices arrive through this hook. It is made before the listeners run.
            HookIntoDeviceChanges();
            NotifyUserChange(index, asLost ? InputUserChange::DeviceLost : InputUserChange::DevicePaired, &device);
        }

        // A device that is not in the list is passed over without a notice. Taking one out of the
        // lost list is silent as well: OnDeviceChange tells of the regained device itself.
        void RemoveDeviceFromUser(int32_t index, InputDevice& device, bool fromLost = false)
        {
            UserData& user = UserAt(index);
            std::vector<InputDevice*>& list = fromLost ? user.lost : user.paired;
            const auto found = std::find(list.begin(), list.end(), &device);
            if (found == list.end())
                return;
            if (!fromLost)
                --Registry().pairingStateVersion;
            list.erase(found);
            if (fromLost)
                return;
            // A selection still running on the device for this user is dropped with it. Otherwise
            // its end would pair the device to the user again.
            std::erase_if(Registry().ongoingAccountSelections, [&](const OngoingAccountSelection& selection)
                          { return selection.userId == user.id && selection.device == &device; });
            if (user.actions != nullptr)
            {
                user.actions->SetDevices(user.paired);
                if (user.controlScheme)
                    UpdateControlSchemeMatch(index, false);
            }
            // Told last, when the actions and the scheme match no longer count the device.
            NotifyUserChange(index, InputUserChange::DeviceUnpaired, &device);
        }

        // Matches the user's scheme against its paired devices and keeps the result in the entry.
        // With autoPairMissing the unpaired devices are offered as well, and those the match picks
        // are paired to the user.
        void UpdateControlSchemeMatch(int32_t index, bool autoPairMissing)
        {
            UserData& user = UserAt(index);
            if (!user.controlScheme)
                return;
            // Cleared first, so that a scheme without device requirements leaves an empty match
            // and not that of an earlier scheme.
            user.controlSchemeMatch = InputControlScheme::MatchResult{};
            if (user.controlScheme->deviceRequirements.empty())
                return;
            // A copy, since the unpaired devices are appended for the matching alone. The user's
            // own devices stand in front of them.
            std::vector<InputDevice*> devices = user.paired;
            if (autoPairMissing)
                for (InputDevice* device : InputUser::GetUnpairedInputDevices())
                    devices.push_back(device);
            InputControlScheme::MatchResult match = user.controlScheme->PickDevicesFrom(devices);
            if (match.isSuccessfulMatch())
            {
                // A match that succeeds makes the lost devices unneeded. With the list empty, a
                // device that reconnects later is no longer given back to this user by
                // OnDeviceChange.
                user.lost.clear();
                if (autoPairMissing)
                {
                    // The devices are taken out before the match is moved into the entry. The
                    // entry is then looked up afresh on each step, because pairing a device runs
                    // listeners that may move the entries.
                    const std::vector<InputDevice*> matched = match.devices();
                    // Stored before the pairing starts, so that listeners told of a paired device
                    // already see the new match.
                    UserAt(index).controlSchemeMatch = std::move(match);
                    for (InputDevice* device : matched)
                        if (!Contains(UserAt(index).paired, device))
                            AddDeviceToUser(index, *device, false, true);
                    return;
                }
            }
            // A failed match is kept too: hasMissingRequiredDevices answers from it.
            UserAt(index).controlSchemeMatch = std::move(match);
        }

        // Without actions the scheme is only remembered, and AssociateActionsWithUser applies it
        // once there are some. The argument may be the entry's own scheme, in which case the
        // assignment changes nothing.
        void UpdateControlScheme(int32_t index, const std::optional<InputControlScheme>& scheme)
        {
            UserData& user = UserAt(index);
            user.controlScheme = scheme;
            if (user.actions == nullptr)
                return;
            if (scheme)
            {
                // The mask limits the actions to bindings of the scheme's group, and the match is
                // then made anew for the new scheme.
                user.actions->SetBindingMask(InputBinding::MaskByGroup(scheme->bindingGroup));
                UpdateControlSchemeMatch(index, false);
            }
            else
            {
                // Without a scheme the mask is lifted, and the match of the former scheme goes
                // with it.
                user.actions->SetBindingMask(std::nullopt);
                user.controlSchemeMatch = InputControlScheme::MatchResult{};
            }
        }

        // Gives the new user's index. The entry is in the registry before the listeners hear of
        // it, so they can already work with the user.
        int32_t AddUser()
        {
            UserRegistry& registry = Registry();
            UserData data;
            data.id = ++registry.lastUserId;
            registry.users.push_back(std::move(data));
            const int32_t index = int32_t(registry.users.size()) - 1;
            NotifyUserChange(index, InputUserChange::Added, nullptr);
            return index;
        }

        // Paired devices are not told of here; UnpairDevicesAndRemoveUser unpairs them before it
        // calls this.
        void RemoveUser(int32_t index)
        {
            UserData& user = UserAt(index);
            // The mask came from the user's scheme, so the asset must not keep it once the user is
            // gone.
            if (user.controlScheme && user.actions != nullptr)
                user.actions->SetBindingMask(std::nullopt);
            user.controlSchemeMatch = InputControlScheme::MatchResult{};
            user.lost.clear();
            // OnDeviceConfigurationChanged throws for a selection whose user cannot be found, so a
            // user's selections have to go before the user does.
            std::erase_if(Registry().ongoingAccountSelections,
                          [id = user.id](const OngoingAccountSelection& selection) { return selection.userId == id; });
            // The entry is still in place during this notice, so a listener can read the user it
            // is given. After the erase, valid() is false for that id.
            NotifyUserChange(index, InputUserChange::Removed, nullptr);
            UserRegistry& registry = Registry();
            registry.users.erase(registry.users.begin() + index);
            // With no users left, device and action notices concern nobody. The event hook is left
            // alone because it depends on the listening count and the listeners, not on users.
            if (registry.users.empty())
            {
                UnhookFromDeviceChanges();
                UnhookFromActionChanges();
            }
        }

        // The failure code is ruled out first, so that its bits are not mistaken for flags.
        bool Has(int64_t result, AccountQueryResult bit)
        {
            return result != InputDeviceCommand::kGenericFailure && (result & int64_t(bit)) != 0;
        }

        // Asks the device again and brings the user's account up to date, ending the user's
        // selection when the device reports it complete or cancelled (the in-progress flag
        // then stays until the selection's entry goes). The query's result.
        int64_t UpdatePlatformUserAccount(int32_t userIndex, InputDevice& device)
        {
            std::optional<PlatformAccountHandle> handle;
            std::optional<std::string> name;
            std::optional<std::string> id;
            // Without an account on the device the three values come back empty. They are compared
            // with the stored account below, so that listeners are told of a real difference and
            // not of each query.
            const int64_t result = InputUser::QueryPairedPlatformUserAccount(device, handle, name, id);
            UserData& user = UserAt(userIndex);
            // Writes the three account values together, so that a handle is not left beside
            // another account's name or id.
            const auto store = [&]
            {
                UserData& stored = UserAt(userIndex);
                stored.platformUserAccountHandle = handle;
                stored.platformUserAccountName = name;
                stored.platformUserAccountId = id;
            };
            if (result == InputDeviceCommand::kGenericFailure)
            {
                // A device that cannot answer also ends a running selection for the listeners, and
                // this notice carries no device.
                if (user.accountSelectionInProgress)
                    NotifyUserChange(userIndex, InputUserChange::AccountSelectionCanceled, nullptr);
                // The reference is taken again because the listeners above may have added users
                // and moved the entries.
                UserData& cleared = UserAt(userIndex);
                cleared.platformUserAccountHandle.reset();
                cleared.platformUserAccountName.reset();
                cleared.platformUserAccountId.reset();
                return result;
            }
            if (user.accountSelectionInProgress)
            {
                // A selection still running leaves the stored account as it was.
                if (Has(result, AccountQueryResult::SelectionInProgress))
                    return result;
                // A cancelled selection keeps the user's former account too; the listeners are
                // told, and nothing is stored.
                if (Has(result, AccountQueryResult::SelectionCanceled))
                {
                    NotifyUserChange(userIndex, InputUserChange::AccountSelectionCanceled, &device);
                    return result;
                }
                // The flag and the new account are in place before the listeners hear that the
                // selection is complete.
                user.accountSelectionInProgress = false;
                store();
                NotifyUserChange(userIndex, InputUserChange::AccountSelectionComplete, &device);
                return result;
            }
            // The handle and the id decide whether it is the same account. If both match and just
            // the name went from "p1" to "p2", the notice is AccountNameChanged. A user without an
            // account and a device without one compare equal, so nothing is told.
            if (user.platformUserAccountHandle == handle && user.platformUserAccountId == id)
            {
                if (user.platformUserAccountName != name)
                {
                    user.platformUserAccountName = name;
                    NotifyUserChange(userIndex, InputUserChange::AccountNameChanged, &device);
                }
                return result;
            }
            // This also covers a user whose account is gone: the empty values are stored and count
            // as a change.
            store();
            NotifyUserChange(userIndex, InputUserChange::AccountChanged, &device);
            return result;
        }

        bool HasOption(InputUserPairingOptions options, InputUserPairingOptions option)
        {
            return (int32_t(options) & int32_t(option)) != 0;
        }

        // True when a selection started: the device is paired when it ends.
        bool InitiateUserAccountSelection(int32_t userIndex, InputDevice& device, InputUserPairingOptions options)
        {
            // Unless a selection is forced, the device is asked first. If the caller skips
            // selections or the device already has an account, the result is false and the caller
            // pairs the device right away.
            if (!HasOption(options, InputUserPairingOptions::ForceAccountSelection))
            {
                const int64_t result = UpdatePlatformUserAccount(userIndex, device);
                if (HasOption(options, InputUserPairingOptions::SkipAccountSelection) ||
                    Has(result, AccountQueryResult::DevicePairedToAccount))
                    return false;
            }
            if (!InputUser::InitiatePlatformAccountSelection(device))
                return false;
            // Looked up only now, because the account query above may have run listeners.
            UserData& user = UserAt(userIndex);
            user.accountSelectionInProgress = true;
            Registry().ongoingAccountSelections.push_back({&device, user.id});
            // The end of a selection is noticed through a configuration change of the device. The
            // hook is therefore needed here even when the user has no paired device yet.
            HookIntoDeviceChanges();
            NotifyUserChange(userIndex, InputUserChange::AccountSelectionInProgress, &device);
            return true;
        }

        // Gives -1 for a user that is gone, where InputUser::index throws. Code that runs
        // listeners uses it to find a user again afterwards.
        int32_t IndexOfUserWithId(int32_t id)
        {
            const std::vector<UserData>& users = Registry().users;
            for (size_t i = 0; i < users.size(); ++i)
                if (users[i].id == id)
                    return int32_t(i);
            return -1;
        }

        // A device reported a configuration change: its account may have changed, or a
        // selection on it may have ended.
        void OnDeviceConfigurationChanged(InputDevice& device)
        {
            UserRegistry& registry = Registry();
            bool endedSelection = false;
            for (size_t i = 0; i < registry.ongoingAccountSelections.size();)
            {
                // A copy, because the query below runs listeners that may change the list under a
                // reference.
                const OngoingAccountSelection selection = registry.ongoingAccountSelections[i];
                if (selection.device != &device)
                {
                    // The position moves on only past entries that stay. After an erase the next
                    // entry has moved into this place.
                    ++i;
                    continue;
                }
                // RemoveUser drops a user's selections, so an id without a user here means that
                // this rule was broken.
                const int32_t userIndex = IndexOfUserWithId(selection.userId);
                if (userIndex < 0)
                    throw InvalidOperationException("the user " + std::to_string(selection.userId) +
                                                    " of an account selection is gone");
                const int64_t result = UpdatePlatformUserAccount(userIndex, device);
                if (Has(result, AccountQueryResult::SelectionInProgress))
                {
                    ++i;
                    continue;
                }
                // Listeners may have changed the list: the entry is found again.
                auto& list = registry.ongoingAccountSelections;
                const auto entry = std::find_if(list.begin(), list.end(),
                                                [&](const OngoingAccountSelection& e) {
                                                    return e.device == selection.device && e.userId == selection.userId;
                                                });
                if (entry != list.end())
                    list.erase(entry);
                // The flag goes together with the entry, however the selection ended.
                UserAt(userIndex).accountSelectionInProgress = false;
                endedSelection = true;
                // The device is paired once its selection is over, also after a cancelled or
                // failed one, unless the user already has it.
                if (!Contains(UserAt(userIndex).paired, &device))
                    AddDeviceToUser(userIndex, device);
            }
            // The query that found the end has already brought the account up to date, so the pass
            // over the users is not needed.
            if (endedSelection)
                return;
            // No selection ended, so the account itself may have changed: each user with the
            // device paired has it queried again.
            for (size_t i = 0; i < registry.users.size(); ++i)
                if (Contains(UserAt(int32_t(i)).paired, &device))
                    UpdatePlatformUserAccount(int32_t(i), device);
        }

        // The event hook is wanted only while the count is above 0 and somebody listens. Both the
        // count and the listener list can change, so this is called after either does; hooking or
        // unhooking twice does no harm.
        void UpdateEventHook()
        {
            UserRegistry& registry = Registry();
            if (registry.listenForUnpairedDeviceActivity > 0 && !registry.unpairedListeners.empty())
                HookIntoEvents();
            else
                UnhookFromEvents();
        }
    } // namespace

    const char* ToString(InputUserChange change)
    {
        // Indexed by the enumerator's value, so the order here has to follow the enumeration. The
        // 13 names cover 0 to 12, and other values give "?".
        static const char* const names[] = {"Added",
                                            "Removed",
                                            "DevicePaired",
                                            "DeviceUnpaired",
                                            "DeviceLost",
                                            "DeviceRegained",
                                            "AccountChanged",
                                            "AccountNameChanged",
                                            "AccountSelectionInProgress",
                                            "AccountSelectionCanceled",
                                            "AccountSelectionComplete",
                                            "ControlSchemeChanged",
                                            "ControlsChanged"};
        const int32_t value = int32_t(change);
        return value >= 0 && value < int32_t(std::size(names)) ? names[value] : "?";
    }

    // False for the id 0 and for a user that was removed. It does not throw, unlike index().
    bool InputUser::valid() const
    {
        if (m_Id == 0)
            return false;
        for (const UserData& user : Registry().users)
            if (user.id == m_Id)
                return true;
        return false;
    }

    // The methods that read or change the user go through this, so calling them on an empty or
    // removed user throws here instead of reaching a wrong entry.
    int32_t InputUser::index() const
    {
        if (m_Id == 0)
            throw InvalidOperationException("Invalid user");
        const std::vector<UserData>& users = Registry().users;
        for (size_t i = 0; i < users.size(); ++i)
            if (users[i].id == m_Id)
                return int32_t(i);
        throw InvalidOperationException("User with ID " + std::to_string(m_Id) + " not found");
    }

    // The reference points into the user's entry. It must not be kept across adding or removing
    // users, nor across changes to the pairing.
    const std::vector<InputDevice*>& InputUser::pairedDevices() const
    {
        return UserAt(index()).paired;
    }

    const std::vector<InputDevice*>& InputUser::lostDevices() const
    {
        return UserAt(index()).lost;
    }

    InputActionAsset* InputUser::actions() const
    {
        return UserAt(index()).actions;
    }

    const std::optional<InputControlScheme>& InputUser::controlScheme() const
    {
        return UserAt(index()).controlScheme;
    }

    const InputControlScheme::MatchResult& InputUser::controlSchemeMatch() const
    {
        return UserAt(index()).controlSchemeMatch;
    }

    // Answers from the last match stored and does not match again.
    bool InputUser::hasMissingRequiredDevices() const
    {
        return UserAt(index()).controlSchemeMatch.hasMissingRequiredDevices();
    }

    void InputUser::AssociateActionsWithUser(InputActionAsset* actions)
    {
        const int32_t userIndex = index();
        UserData& user = UserAt(userIndex);
        // Setting the same asset again must not lift and rebuild its limits.
        if (user.actions == actions)
            return;
        if (user.actions != nullptr)
        {
            // The former asset gets its device limit and binding mask lifted, so it is no longer
            // tied to this user's devices.
            user.actions->SetDevices(std::nullopt);
            user.actions->SetBindingMask(std::nullopt);
        }
        user.actions = actions;
        // With no new asset the user keeps its control scheme, ready for the next one.
        if (actions == nullptr)
            return;
        HookIntoActionChanges();
        actions->SetDevices(user.paired);
        // A scheme activated before there were actions, or with the former ones, is applied to the
        // new asset here.
        if (user.controlScheme)
            UpdateControlScheme(userIndex, user.controlScheme);
    }

    InputUser::ControlSchemeChange InputUser::ActivateControlScheme(std::string_view schemeName)
    {
        const int32_t userIndex = index();
        // An empty name takes the scheme away and needs no actions; a real name has to be looked
        // up in them. The listeners are told even if there was no scheme.
        if (schemeName.empty())
        {
            UpdateControlScheme(userIndex, std::nullopt);
            NotifyUserChange(userIndex, InputUserChange::ControlSchemeChanged, nullptr);
            return {userIndex};
        }
        InputActionAsset* actions = UserAt(userIndex).actions;
        if (actions == nullptr)
            throw InvalidOperationException("Cannot set control scheme '" + std::string(schemeName) +
                                            "' by name on user #" + std::to_string(userIndex) +
                                            " as not actions have been associated with the user yet");
        const std::optional<InputControlScheme> scheme = actions->FindControlScheme(schemeName);
        if (!scheme)
            throw ArgumentException("Cannot find control scheme '" + std::string(schemeName) + "' in actions '" +
                                    actions->name() + "'");
        return ActivateControlScheme(*scheme);
    }

    InputUser::ControlSchemeChange InputUser::ActivateControlScheme(const InputControlScheme& scheme)
    {
        const int32_t userIndex = index();
        const std::optional<InputControlScheme>& current = UserAt(userIndex).controlScheme;
        // Activating the scheme that is already active is silent: no new match and no notice.
        if (current && *current == scheme && !scheme.name.empty())
            return {userIndex};
        // A scheme without a name counts as none, the same as the empty name in the other
        // overload.
        UpdateControlScheme(userIndex, scheme.name.empty() ? std::nullopt : std::optional(scheme));
        NotifyUserChange(userIndex, InputUserChange::ControlSchemeChanged, nullptr);
        return {userIndex};
    }

    // Goes on from ActivateControlScheme and works by the index stored there, so it has to be
    // called before users are removed. It matches again with the unpaired devices included and
    // pairs those picked.
    InputUser InputUser::ControlSchemeChange::AndPairRemainingDevices() const
    {
        UpdateControlSchemeMatch(m_UserIndex, true);
        return InputUser(UserAt(m_UserIndex).id);
    }

    // A null device throws, while a device that is not paired to this user is passed over.
    void InputUser::UnpairDevice(InputDevice* device)
    {
        const int32_t userIndex = index();
        if (device == nullptr)
            throw ArgumentNullException("device");
        RemoveDeviceFromUser(userIndex, *device);
    }

    void InputUser::UnpairDevices()
    {
        const int32_t userIndex = index();
        // Listeners are told with the user's list already empty.
        std::vector<InputDevice*> devices = std::move(UserAt(userIndex).paired);
        UserAt(userIndex).paired.clear();
        if (UserAt(userIndex).actions != nullptr)
            UserAt(userIndex).actions->SetDevices(std::nullopt);
        // Matched with the empty list, so that the stored match does not go on naming devices that
        // are gone.
        if (UserAt(userIndex).controlScheme)
            UpdateControlSchemeMatch(userIndex, false);
        // One notice for each former device, after the actions and the match have been brought up
        // to date.
        for (InputDevice* device : devices)
            NotifyUserChange(userIndex, InputUserChange::DeviceUnpaired, device);
        // The lost devices go without a notice, and none of them comes back to this user on
        // reconnecting.
        UserAt(userIndex).lost.clear();
    }

    void InputUser::UnpairDevicesAndRemoveUser()
    {
        UnpairDevices();
        // The index is looked up after the unpairing, since listeners told of it may have removed
        // users in front of this one.
        RemoveUser(index());
        // Empties this object only. Copies keep the old id, but valid() is false for them because
        // the registry no longer has it.
        m_Id = 0;
    }

    // A snapshot of ids: users added or removed later do not change it, so it can be walked while
    // users are removed.
    std::vector<InputUser> InputUser::all()
    {
        std::vector<InputUser> users;
        for (const UserData& user : Registry().users)
            users.emplace_back(user.id);
        return users;
    }

    InputUser InputUser::CreateUser()
    {
        return InputUser(UserAt(AddUser()).id);
    }

    // Pairs the device to the given user, or to a new one when the user's id is 0. Null devices
    // and users that are no longer valid throw before anything changes. The returned user may not
    // have the device yet, if an account selection was started for it.
    InputUser InputUser::PerformPairingWithDevice(InputDevice* device, InputUser user, InputUserPairingOptions options)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        int32_t userIndex = -1;
        if (user.id() != 0)
        {
            if (!user.valid())
                throw ArgumentException("User " + std::to_string(user.id()) + " is not valid");
            // Unpairing runs listeners that may shift the indices, so the index is read after it.
            if ((int32_t(options) & int32_t(InputUserPairingOptions::UnpairExistingDevices)) != 0)
                user.UnpairDevices();
            userIndex = user.index();
            // A device the user already has is not added twice. Only a forced account selection
            // still does something then.
            if (Contains(UserAt(userIndex).paired, device))
            {
                if (HasOption(options, InputUserPairingOptions::ForceAccountSelection))
                    InitiateUserAccountSelection(userIndex, *device, options);
                return user;
            }
        }
        else
            userIndex = AddUser();
        // A selection that starts pairs the device when it ends.
        if (!InitiateUserAccountSelection(userIndex, *device, options))
            AddDeviceToUser(userIndex, *device);
        return InputUser(UserAt(userIndex).id);
    }

    PlatformAccountHandle::PlatformAccountHandle(std::string_view apiName, uint64_t handle)
        : apiName(apiName), handle(handle)
    {
        // An empty name is refused because ToString and the hash treat it as a handle without one.
        if (apiName.empty())
            throw ArgumentNullException("apiName");
    }

    // The name's hash is multiplied before the handle's is mixed in, so the two parts do not
    // simply cancel out when their hashes are equal.
    size_t PlatformAccountHandle::GetHashCode() const
    {
        const size_t name = apiName.empty() ? 0 : std::hash<std::string>()(apiName);
        return (name * 397) ^ std::hash<uint64_t>()(handle);
    }

    std::string PlatformAccountHandle::ToString() const
    {
        // Handle 5 of an interface named "Abc" gives "Abc(5)", and without a name it gives "5".
        return apiName.empty() ? std::to_string(handle) : apiName + "(" + std::to_string(handle) + ")";
    }

    const std::optional<PlatformAccountHandle>& InputUser::platformUserAccountHandle() const
    {
        return UserAt(index()).platformUserAccountHandle;
    }

    const std::optional<std::string>& InputUser::platformUserAccountName() const
    {
        return UserAt(index()).platformUserAccountName;
    }

    const std::optional<std::string>& InputUser::platformUserAccountId() const
    {
        return UserAt(index()).platformUserAccountId;
    }

    bool InputUser::isAccountSelectionInProgress() const
    {
        return UserAt(index()).accountSelectionInProgress;
    }

    // Gives the first user in the registry's order with this account, or an empty user. Users
    // without an account cannot match, since an empty optional is unequal to any value; asking for
    // the no-account value therefore throws.
    InputUser InputUser::FindUserByAccount(const PlatformAccountHandle& platformUserAccount)
    {
        if (platformUserAccount.isNone())
            throw ArgumentException("an account to find must not be the no-account value (platformUserAccount)");
        for (const UserData& user : Registry().users)
            if (user.platformUserAccountHandle == platformUserAccount)
                return InputUser(user.id);
        return {};
    }

    int64_t InputUser::QueryPairedPlatformUserAccount(InputDevice& device, std::optional<PlatformAccountHandle>& handle,
                                                      std::optional<std::string>& name, std::optional<std::string>& id)
    {
        AccountQueryCommand command;
        const int64_t result = device.ExecuteCommand(command.baseCommand);
        // The outputs are emptied before the result is looked at, so a caller's old values do not
        // survive a failure or a device without an account.
        handle.reset();
        name.reset();
        id.reset();
        if (!Has(result, AccountQueryResult::DevicePairedToAccount))
            return result;
        const std::string& interfaceName = device.description().interfaceName;
        // The handle's constructor throws on an empty name, so a device without an interface name
        // gets the default one.
        handle = PlatformAccountHandle(interfaceName.empty() ? PlatformAccountHandle::kDefaultApiName : interfaceName,
                                       command.handle);
        // The device gives the name and the id as UTF-16 and they are kept as UTF-8. Either may be
        // absent, and then stays empty.
        if (const std::optional<std::u16string> text = command.name())
            name = Utilities::StringHelpers::Utf8FromUtf16(*text);
        if (const std::optional<std::u16string> text = command.id())
            id = Utilities::StringHelpers::Utf8FromUtf16(*text);
        return result;
    }

    bool InputUser::InitiatePlatformAccountSelection(InputDevice& device)
    {
        AccountSelectionCommand command;
        const int64_t result = device.ExecuteCommand(command.baseCommand);
        // There are three outcomes: -2 throws, 1 means that the selection has started, and any
        // other value gives false, upon which PerformPairingWithDevice pairs the device at once.
        if (result == -2)
            throw InvalidOperationException("the device '" + device.name() + "' refused to start an account selection");
        return result == 1;
    }

    // Gives an empty user when nobody has the device paired. A device shared by several users is
    // found with the one that stands first by pairing order.
    InputUser InputUser::FindUserPairedToDevice(InputDevice* device)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        const int32_t index = FindUserIndexPairedTo(device);
        return index < 0 ? InputUser() : InputUser(UserAt(index).id);
    }

    std::vector<InputDevice*> InputUser::GetUnpairedInputDevices()
    {
        std::vector<InputDevice*> devices;
        GetUnpairedInputDevices(devices);
        return devices;
    }

    // Appends without clearing and returns the number added: a list of 3 that gains 2 devices has
    // 5, and the result is 2. A device that users hold only as lost counts as unpaired. Without a
    // manager nothing is added.
    int32_t InputUser::GetUnpairedInputDevices(std::vector<InputDevice*>& devices)
    {
        const size_t before = devices.size();
        if (InputManager* manager = InputManager::current())
            for (InputDevice* device : manager->devices())
                if (FindUserIndexPairedTo(device) < 0)
                    devices.push_back(device);
        return int32_t(devices.size() - before);
    }

    int32_t InputUser::AddChangeListener(ChangeListener listener)
    {
        if (!listener)
            throw ArgumentNullException("value");
        UserRegistry& registry = Registry();
        registry.changeListeners.emplace_back(registry.nextListenerId, std::move(listener));
        // The id returned is the one just stored with the listener; the counter moves on for the
        // next.
        return registry.nextListenerId++;
    }

    // An id that is not in the list is passed over.
    void InputUser::RemoveChangeListener(int32_t id)
    {
        auto& listeners = Registry().changeListeners;
        listeners.erase(
            std::remove_if(listeners.begin(), listeners.end(), [id](const auto& entry) { return entry.first == id; }),
            listeners.end());
    }

    int32_t InputUser::AddUnpairedDeviceUsedListener(UnpairedDeviceListener listener)
    {
        if (!listener)
            throw ArgumentNullException("value");
        UserRegistry& registry = Registry();
        registry.unpairedListeners.emplace_back(registry.nextListenerId, std::move(listener));
        // The first listener may be what the event hook was waiting for, if the count is already
        // above 0.
        UpdateEventHook();
        return registry.nextListenerId++;
    }

    void InputUser::RemoveUnpairedDeviceUsedListener(int32_t id)
    {
        auto& listeners = Registry().unpairedListeners;
        listeners.erase(
            std::remove_if(listeners.begin(), listeners.end(), [id](const auto& entry) { return entry.first == id; }),
            listeners.end());
        // When the last listener goes, the event hook goes with it, whatever the count is.
        UpdateEventHook();
    }

    int32_t InputUser::listenForUnpairedDeviceActivity()
    {
        return Registry().listenForUnpairedDeviceActivity;
    }

    // Sets the count outright instead of adding to it. A negative value throws before anything has
    // changed.
    void InputUser::SetListenForUnpairedDeviceActivity(int32_t count)
    {
        if (count < 0)
            throw ArgumentOutOfRangeException("value: cannot be negative");
        Registry().listenForUnpairedDeviceActivity = count;
        UpdateEventHook();
    }

    int32_t InputUser::pairingStateVersion()
    {
        return Registry().pairingStateVersion;
    }

    void InputUser::OnDeviceChange(InputDevice& device, InputDeviceChange change)
    {
        if (change == InputDeviceChange::Added || change == InputDeviceChange::Reconnected)
        {
            // Every user that lost this very device gets it back (the back end's reconnection
            // brings back the same object).
            // Each step finds its user again: a listener told of one may remove users.
            for (const int32_t id : IdsOfUsersHolding(&device, true))
            {
                if (IndexOfUserWithId(id) < 0)
                    continue;
                // Leaving the lost list is silent, so listeners hear DeviceRegained first and
                // DevicePaired after it, when the device is in the paired list again.
                RemoveDeviceFromUser(IndexOfUserWithId(id), device, true);
                NotifyUserChange(IndexOfUserWithId(id), InputUserChange::DeviceRegained, &device);
                if (IndexOfUserWithId(id) >= 0)
                    AddDeviceToUser(IndexOfUserWithId(id), device);
            }
        }
        else if (change == InputDeviceChange::ConfigurationChanged)
            OnDeviceConfigurationChanged(device);
        else if (change == InputDeviceChange::Removed)
        {
            // A selection cannot end on a device that is gone (nor keep its address).
            for (OngoingAccountSelection& selection : Registry().ongoingAccountSelections)
                if (selection.device == &device)
                    if (const int32_t userIndex = IndexOfUserWithId(selection.userId); userIndex >= 0)
                        UserAt(userIndex).accountSelectionInProgress = false;
            // The flags are cleared above, before the entries go, because the entries are what
            // leads to their users.
            std::erase_if(Registry().ongoingAccountSelections,
                          [&](const OngoingAccountSelection& selection) { return selection.device == &device; });
            for (const int32_t id : IdsOfUsersHolding(&device, false))
            {
                if (IndexOfUserWithId(id) < 0)
                    continue;
                // The device enters the lost list before it leaves the paired one. Listeners hear
                // DeviceLost and then DeviceUnpaired, and during the first notice both lists hold
                // the device.
                AddDeviceToUser(IndexOfUserWithId(id), device, true);
                if (IndexOfUserWithId(id) >= 0)
                    RemoveDeviceFromUser(IndexOfUserWithId(id), device);
            }
        }
    }

    // Looks through the state events of devices that no user has paired and tells the listeners of
    // each control being used. The cheap tests run first, because this is called for input events
    // at large.
    void InputUser::OnUnpairedDeviceEvent(LowLevel::InputEventPtr eventPtr, InputDevice* device)
    {
        UserRegistry& registry = Registry();
        if (registry.listenForUnpairedDeviceActivity == 0 || device == nullptr ||
            !(eventPtr.IsA(LowLevel::EventType::kState) || eventPtr.IsA(LowLevel::EventType::kDelta)) ||
            FindUserIndexPairedTo(device) >= 0)
            return;
        for (InputControl* control : device->allControls())
        {
            // Noisy controls change without being touched, and synthetic ones and parents repeat
            // what other controls report, so the leaf controls with input of their own remain.
            if (control->noisy() || control->synthetic() || control->children().Count() > 0)
                continue;
            // Null when the event carries no state for this control, as with a delta event that
            // covers another part of the device.
            const uint8_t* statePtr = InputControlExtensions::GetStatePtrFromStateEvent(*control, eventPtr);
            if (statePtr == nullptr || InputControlExtensions::CheckStateIsAtDefault(*control, statePtr))
                continue;
            // A magnitude of -1 passes as well as those above 0. Zero, other negative values and
            // NaN do not count as use.
            const float magnitude = control->EvaluateMagnitude(statePtr);
            if (!(magnitude > 0.0f || magnitude == -1.0f))
                continue;
            for (size_t i = 0; i < registry.unpairedListeners.size(); ++i)
            {
                // Remembered before the call, so that the search for the device's user runs only
                // when the listener changed some pairing.
                const int32_t version = registry.pairingStateVersion;
                // Copied for the same reason as in NotifyUserChange: the listener may change the
                // list while it runs.
                const UnpairedDeviceListener listener = registry.unpairedListeners[i].second;
                listener(*control, eventPtr);
                // A listener that paired the device ends the search.
                if (version != registry.pairingStateVersion && FindUserIndexPairedTo(device) >= 0)
                    return;
            }
        }
    }

    // The hooks are taken off first, because the assignment forgets their ids. Users and listeners
    // are dropped without notice and the ids start again from 1, so ids held from before must not
    // be used. The teardown hook stays, since the registry object itself remains.
    void InputUser::ResetGlobals()
    {
        UnhookFromDeviceChanges();
        UnhookFromEvents();
        UnhookFromActionChanges();
        Registry() = UserRegistry{};
    }
} // namespace KolviEngine::InputSystem
