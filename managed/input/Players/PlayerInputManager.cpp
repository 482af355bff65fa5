/*
 * Keeps the one active manager that lets local players join, tells the game when players come and
 * go, and lays out their split screen. While joining is enabled, a hook on either the join action
 * or unpaired device activity leads to JoinPlayer, which checks the prefab, the player limit and
 * the asked number before cloning the prefab. NotifyPlayerJoined and NotifyPlayerLeft lay out the
 * cameras first and then send the notification in the chosen mode. The layout and the limit both
 * read PlayerInput's list of enabled players, so no second list is kept here. Hooks are put on and
 * taken off according to the current join mode and action, so either may change only while the
 * hooks are off.
 */
#include "input/Players/PlayerInputManager.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Players/CallbackListErrors.h"
#include "input/Players/PlayerInput.h"
#include "input/Users/InputUser.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/ObjectParts.h"
#include "ui/ClassTables.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace kis = KolviEngine::InputSystem;

// clang-format off
XK_BEGIN_ENUM(kis::PlayerJoinMode, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "PlayerJoinMode", xk::TA_Public)
    XK_ENUM_VALUE(JoinOnButtonPress) XK_ENUM_VALUE(JoinOnJoinAction) XK_ENUM_VALUE(JoinManually)
XK_END_CLASS()
XK_BEGIN_CLASS(kis::PlayerJoinedEvent, "Kolvi.InputSystem.dll", "", "PlayerJoinedEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::PlayerInputManager)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(kis::PlayerLeftEvent, "Kolvi.InputSystem.dll", "", "PlayerLeftEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::PlayerInputManager)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(kis::PlayerInputManager, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "PlayerInputManager", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Input/Player Input Manager"_s))
    XK_FIELD(m_NotificationMode, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_MaxPlayers, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_JoiningEnabled, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_JoinMode, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_PlayerJoinedEvent, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_PlayerLeftEvent, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_PlayerPrefab, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_SplitScreen, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_KeepAspectRatio, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_FixedScreenCount, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_SplitScreenArea, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_JoinActionHooked, xk::FA_Private)
    XK_FIELD(m_UnpairedDeviceHooked, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_playerCount, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_instance, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_messageNames, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(get_notificationMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_notificationMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxPlayers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_joiningEnabled, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_joinMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_joinMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_playerPrefab, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_playerPrefab, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_splitScreen, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_splitScreen, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_keepAspectRatio, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fixedScreenCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_splitScreenArea, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_playerJoinedEvent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_playerLeftEvent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(EnableJoining, xk::MA_Public)
    XK_METHOD(DisableJoining, xk::MA_Public)
    XK_METHOD(JoinPlayerFromUI, xk::MA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem
{
    namespace
    {
        // What the joined and left notifications send in the two message modes.
        const char* const kMessageNames[] = {"OnPlayerJoined", "OnPlayerLeft"};

        // The slot holds a plain pointer and owns nothing. OnEnable fills it, and OnDisable and
        // OnDestroy empty it only when it names the manager being shut down.
        PlayerInputManager*& ActiveManager()
        {
            static PlayerInputManager* manager = nullptr;
            return manager;
        }

        // The context is the object the message is about, so complaints about one player pass that
        // player instead of the manager.
        void LogManagerError(const std::string& message, Object* context, bool warning = false)
        {
            const Ref<System::Object> text(xk::NewStringUtf8(message.c_str()));
            if (warning)
                Debug::LogWarning(text, Ref<Object>(context));
            else
                Debug::LogError(text, Ref<Object>(context));
        }
    } // namespace

    // Native state of one manager, kept outside the managed object and found by its address. It is
    // dropped in OnDestroy, or in Finalize for a manager that never woke.
    struct PlayerInputManager::Native
    {
        InputActionProperty m_JoinAction;
        // The action the handler went on, so that it comes off that one even when a
        // reference has moved to another action since.
        InputAction* m_HookedAction = nullptr;
        // These two ids mean something only while m_JoinActionHooked or m_UnpairedDeviceHooked is
        // set; the flags, not the ids, tell whether a handler is on.
        int32_t m_JoinActionHandler = 0;
        int32_t m_UnpairedDeviceHandler = 0;
        // One counter serves both callback lists, so an id is unique across them and
        // RemoveCallback needs no hint which list to search. It starts at 1, so 0 never names a
        // callback.
        int32_t nextCallbackId = 1;
        std::vector<std::pair<int32_t, PlayerCallback>> m_PlayerJoinedCallbacks;
        std::vector<std::pair<int32_t, PlayerCallback>> m_PlayerLeftCallbacks;
    };

    namespace
    {
        using PlayerInputManagerParts = Utilities::ObjectParts<PlayerInputManager, PlayerInputManager::Native>;
        PlayerInputManagerParts& ManagerParts()
        {
            static PlayerInputManagerParts parts;
            return parts;
        }
    } // namespace

    void PlayerInputManager::ctor()
    {
        MonoBehaviour::ctor();
        // A negative limit means no limit, while 0 would refuse every join, because CanPlayerJoin
        // tests for a limit of at least 0.
        m_MaxPlayers = -1;
        m_JoiningEnabled = true;
        // Only a count above 0 fixes the grid; with -1 or 0 the grid grows with the highest player
        // number.
        m_FixedScreenCount = -1;
        // The area is in fractions of the screen, so this default covers all of it.
        m_SplitScreenArea = Rect(0, 0, 1, 1);
    }

    PlayerInputManager::Native& PlayerInputManager::native()
    {
        return ManagerParts().Of(this);
    }

    PlayerInputManager* PlayerInputManager::instance()
    {
        return ActiveManager();
    }

    Ref<xk::Array<Ref<System::String>>> PlayerInputManager::get_messageNames()
    {
        // A new array is built on each call, so a caller that changes its copy does not affect the
        // names Notify sends.
        Ref<xk::Array<Ref<System::String>>> names = xk::Array<Ref<System::String>>::New(2);
        for (int32_t i = 0; i < 2; ++i)
            names->at_unchecked(i) = xk::NewStringUtf8(kMessageNames[i]);
        return names;
    }

    int32_t PlayerInputManager::get_playerCount()
    {
        return PlayerInput::activePlayerCount();
    }

    void PlayerInputManager::set_joinMode(PlayerJoinMode value)
    {
        if (m_JoinMode == value)
            return;
        // Remembered first, because DisableJoining clears m_JoiningEnabled and the test after the
        // change would otherwise always fail.
        const bool enabled = m_JoiningEnabled;
        // The old mode's hook must come off before m_JoinMode changes, as DisableJoining picks
        // what to unhook by the current mode. Changed the other way round, the old handler would
        // stay on.
        if (enabled)
            DisableJoining();
        m_JoinMode = value;
        if (enabled)
            EnableJoining();
    }

    const InputActionProperty& PlayerInputManager::get_joinAction()
    {
        return native().m_JoinAction;
    }

    void PlayerInputManager::set_joinAction(const InputActionProperty& value)
    {
        if (native().m_JoinAction == value)
            return;
        // The other modes do not use the join action, so for them the value is just stored and
        // joining goes on undisturbed.
        const bool moveHook = m_JoiningEnabled && m_JoinMode == PlayerJoinMode::JoinOnJoinAction;
        // DisableJoining looks the action up through the stored property, so it has to run while
        // the old value is still there.
        if (moveHook)
            DisableJoining();
        native().m_JoinAction = value;
        if (moveHook)
            EnableJoining();
    }

    // ---- Joining ----

    void PlayerInputManager::EnableJoining()
    {
        // Puts on the hook of the current mode. The hooked flags make a repeated call harmless: a
        // second handler would otherwise answer the same press and ask for two players.
        Native& own = native();
        switch (m_JoinMode)
        {
        case PlayerJoinMode::JoinOnJoinAction:
        {
            InputAction* action = own.m_JoinAction.action();
            if (action == nullptr)
            {
                // Joining still counts as enabled after this error, since the break leads to the
                // flag being set below. A later set_joinAction therefore finds joining on and
                // hooks the new action.
                LogManagerError("No join action configured on PlayerInputManager but join behavior is set to "
                                "JoinOnJoinAction",
                                this);
                break;
            }
            if (!m_JoinActionHooked)
            {
                own.m_JoinActionHandler =
                    action->AddPerformed([this](const CallbackContext& context) { JoinPlayerFromAction(context); });
                own.m_HookedAction = action;
                m_JoinActionHooked = true;
            }
            // Runs outside the hook test, so calling EnableJoining again also turns on an action
            // that something else has disabled since. A disabled action would never reach the
            // handler.
            action->Enable();
            break;
        }
        case PlayerJoinMode::JoinOnButtonPress:
            if (!m_UnpairedDeviceHooked)
            {
                // The handler captures this as a plain pointer, so it must be removed before the
                // manager goes away.
                own.m_UnpairedDeviceHandler = InputUser::AddUnpairedDeviceUsedListener(
                    [this](InputControl& control, LowLevel::InputEventPtr) { OnUnpairedDeviceActivity(control); });
                m_UnpairedDeviceHooked = true;
                // The listening setting is a count, not a switch, so several listeners can share
                // it. The hooked flag ensures this manager adds at most one to it.
                InputUser::SetListenForUnpairedDeviceActivity(InputUser::listenForUnpairedDeviceActivity() + 1);
            }
            break;
        case PlayerJoinMode::JoinManually:
            break;
        }
        m_JoiningEnabled = true;
    }

    void PlayerInputManager::DisableJoining()
    {
        // Undoes EnableJoining for the mode set now, which is why the setters call it before they
        // store a new mode or action.
        Native& own = native();
        switch (m_JoinMode)
        {
        case PlayerJoinMode::JoinOnJoinAction:
        {
            InputAction* action = own.m_JoinAction.action();
            if (m_JoinActionHooked)
            {
                if (action != nullptr && action == own.m_HookedAction)
                    action->RemovePerformed(own.m_JoinActionHandler);
                own.m_HookedAction = nullptr;
                m_JoinActionHooked = false;
            }
            // The action is switched off as well as unhooked, so anything else that reads the same
            // action stops hearing it too.
            if (action != nullptr)
                action->Disable();
            break;
        }
        case PlayerJoinMode::JoinOnButtonPress:
            if (m_UnpairedDeviceHooked)
            {
                InputUser::RemoveUnpairedDeviceUsedListener(own.m_UnpairedDeviceHandler);
                m_UnpairedDeviceHooked = false;
                // Gives back only this manager's share: with a count of 2 it leaves 1 and the
                // other listener keeps working. The lower bound keeps the count from going
                // negative if it was reset to 0 in between.
                InputUser::SetListenForUnpairedDeviceActivity(
                    std::max(0, InputUser::listenForUnpairedDeviceActivity() - 1));
            }
            break;
        case PlayerJoinMode::JoinManually:
            break;
        }
        m_JoiningEnabled = false;
    }

    bool PlayerInputManager::CanPlayerJoin(int32_t playerIndex)
    {
        // The checks run from general to specific and stop at the first failure, so a refused join
        // logs one error.
        if (!Object::op_Implicit(Ref<Object>(m_PlayerPrefab)))
        {
            LogManagerError("playerPrefab must be set in order to be able to join new players", this);
            return false;
        }
        // Only enabled players count against the limit. With a limit of 4, the fourth join sees 3
        // players and passes, and the fifth sees 4 and is refused.
        if (m_MaxPlayers >= 0 && PlayerInput::activePlayerCount() >= m_MaxPlayers)
        {
            LogManagerError("Have reached maximum player count of " + std::to_string(m_MaxPlayers), this);
            return false;
        }
        // -1 asks for no particular number, so there is nothing that could be taken.
        if (playerIndex != -1)
            if (PlayerInput* taken = PlayerInput::FindPlayerByIndex(playerIndex))
            {
                LogManagerError("Player index #" + std::to_string(playerIndex) + " is already taken by player " +
                                    std::to_string(taken->m_PlayerIndex),
                                taken);
                return false;
            }
        return true;
    }

    PlayerInput* PlayerInputManager::JoinPlayer(int32_t playerIndex, int32_t splitScreenIndex,
                                                Ref<System::String> controlScheme,
                                                const std::vector<InputDevice*>& pairWithDevices)
    {
        // Returns none both when a check refuses the join and when the clone's devices could not
        // be set up, since the last argument has such a clone destroyed. Note that Instantiate
        // takes the control scheme before the split-screen index, the reverse of this method's
        // order.
        if (!CanPlayerJoin(playerIndex))
            return nullptr;
        return PlayerInput::Instantiate(m_PlayerPrefab, playerIndex, controlScheme, splitScreenIndex, pairWithDevices,
                                        true);
    }

    void PlayerInputManager::JoinPlayerFromAction(const CallbackContext& context)
    {
        // Does not ask whether the device already belongs to a player; JoinPlayerFromActionIfNew
        // is the variant that does. The early check returns before JoinPlayer would repeat it, so
        // a refusal is logged once.
        if (!CanPlayerJoin(-1) || context.control() == nullptr)
            return;
        JoinPlayer(-1, -1, nullptr, {context.control()->device()});
    }

    void PlayerInputManager::JoinPlayerFromActionIfNew(const CallbackContext& context)
    {
        if (!CanPlayerJoin(-1) || context.control() == nullptr)
            return;
        InputDevice* device = context.control()->device();
        // Looks only among enabled players, so a device whose player is disabled counts as new
        // here.
        if (PlayerInput::FindPlayerPairedToDevice(device) != nullptr)
            return;
        JoinPlayer(-1, -1, nullptr, {device});
    }

    void PlayerInputManager::JoinPlayerFromUI()
    {
        if (!CanPlayerJoin(-1))
            return;
        throw NotImplementedException("Joining players from UI is not yet implemented");
    }

    void PlayerInputManager::OnUnpairedDeviceActivity(InputControl & control)
    {
        // Only buttons ask to join; activity on any other kind of control, such as a pointer's
        // position, is ignored. The mode and flag are tested again so that a late call after
        // joining was switched off does nothing.
        if (!m_JoiningEnabled || m_JoinMode != PlayerJoinMode::JoinOnButtonPress ||
            dynamic_cast<ButtonControl*>(&control) == nullptr)
            return;
        InputDevice* device = control.device();
        // An unusable device is passed over silently, without the error a failed join would log,
        // because any unrelated device may be pressed at any time.
        if (IsDeviceUsable(*device))
            JoinPlayer(-1, -1, nullptr, {device});
    }

    bool PlayerInputManager::IsDeviceUsable(InputDevice & device)
    {
        // Returns true when there is nothing to judge by. For a missing prefab this lets
        // JoinPlayer go on to CanPlayerJoin, which logs the reason; returning false would hide it.
        if (!Object::op_Implicit(Ref<Object>(m_PlayerPrefab)))
            return true;
        // Inactive objects are searched too, so a prefab saved with its player object switched off
        // is still judged by its actions.
        Ref<PlayerInput> player = m_PlayerPrefab->GetComponentInChildren<PlayerInput>(true);
        if (!player)
            return true;
        InputActionAsset* asset = player->actions();
        if (asset == nullptr)
            return true;
        // Without control schemes the test is whether any binding fits the device; with them, a
        // scheme must be found for the unpaired devices with this one among them.
        if (asset->controlSchemes().empty())
            return player->HasBindingForDevice(device);
        return InputControlScheme::FindSchemeForDevices(InputUser::GetUnpairedInputDevices(), asset->controlSchemes(),
                                                        &device) != nullptr;
    }

    // ---- Life cycle and notifications ----

    void PlayerInputManager::OnEnable()
    {
        // The first enabled manager keeps the slot. A later one warns and returns before any
        // notification or hook, so one press is not answered by two managers.
        if (ActiveManager() != nullptr)
        {
            LogManagerError("Multiple PlayerInputManagers in the game. There should only be one PlayerInputManager",
                            this, true);
            return;
        }
        ActiveManager() = this;
        // Players enabled before the manager are announced now, so the game hears of each of them
        // whichever came first. The slot is already filled, so a handler that asks for the
        // instance finds this manager.
        for (int32_t i = 0; i < PlayerInput::activePlayerCount(); ++i)
            NotifyPlayerJoined(*PlayerInput::activePlayer(i));
        // Read after the announcements, so a handler that called DisableJoining during them is
        // respected.
        if (m_JoiningEnabled)
            EnableJoining();
    }

    void PlayerInputManager::OnDisable()
    {
        // A manager that OnEnable refused is not in the slot, so disabling it leaves the active
        // one in place.
        if (ActiveManager() == this)
            ActiveManager() = nullptr;
        if (m_JoiningEnabled)
            DisableJoining();
    }

    void PlayerInputManager::OnDestroy()
    {
        if (ActiveManager() == this)
            ActiveManager() = nullptr;
        // The record holds the handler ids, so DisableJoining must have run before this;
        // afterwards there is nothing left to unhook with.
        ManagerParts().Erase(this);
    }

    void PlayerInputManager::Finalize()
    {
        // One that never woke heard no OnDestroy; its record must not pass to a new one made
        // at the same address.
        PlayerInputManagerParts::Forget(this);
    }

    void PlayerInputManager::NotifyPlayerJoined(PlayerInput & player)
    {
        // The cameras are laid out before the game is told, so a handler already sees the player's
        // final rectangle.
        UpdateSplitScreen();
        Notify(player, true);
    }

    void PlayerInputManager::NotifyPlayerLeft(PlayerInput & player)
    {
        UpdateSplitScreen();
        Notify(player, false);
    }

    void PlayerInputManager::Notify(PlayerInput & player, bool joined)
    {
        // The index follows the order of kMessageNames, joined first and left second;
        // get_messageNames lists them in the same order.
        const char* message = kMessageNames[joined ? 0 : 1];
        switch (m_NotificationMode)
        {
        case PlayerNotificationMode::SendMessages:
            // A game object without a method of this name is not an error, so a game may listen
            // for only one of the two messages.
            SendMessage(xk::NewStringUtf8(message), Ref<System::Object>(&player),
                        SendMessageOptions::DontRequireReceiver);
            break;
        case PlayerNotificationMode::BroadcastMessages:
            BroadcastMessage(xk::NewStringUtf8(message), Ref<System::Object>(&player),
                             SendMessageOptions::DontRequireReceiver);
            break;
        case PlayerNotificationMode::InvokeCallbacks:
        {
            InvokeCallbacksSafe(joined ? native().m_PlayerJoinedCallbacks : native().m_PlayerLeftCallbacks,
                                joined ? "onPlayerJoined" : "onPlayerLeft", this, player);
            break;
        }
        case PlayerNotificationMode::InvokeEvents:
            // Only an event that was stored or fetched tells.
            if (joined && m_PlayerJoinedEvent)
                m_PlayerJoinedEvent->Invoke(Ref<PlayerInput>(&player));
            else if (!joined && m_PlayerLeftEvent)
                m_PlayerLeftEvent->Invoke(Ref<PlayerInput>(&player));
            break;
        }
    }

    Ref<PlayerJoinedEvent> PlayerInputManager::get_playerJoinedEvent()
    {
        // Creates the event on first access and keeps it, so listeners added through the getter
        // are on the same object Notify invokes.
        if (!m_PlayerJoinedEvent)
            m_PlayerJoinedEvent = xk::New<PlayerJoinedEvent>();
        return m_PlayerJoinedEvent;
    }

    Ref<PlayerLeftEvent> PlayerInputManager::get_playerLeftEvent()
    {
        if (!m_PlayerLeftEvent)
            m_PlayerLeftEvent = xk::New<PlayerLeftEvent>();
        return m_PlayerLeftEvent;
    }

    int32_t PlayerInputManager::AddPlayerJoined(PlayerCallback callback)
    {
        if (!callback)
            throw ArgumentNullException("value");
        native().m_PlayerJoinedCallbacks.emplace_back(native().nextCallbackId, std::move(callback));
        // Returns the id just stored and then advances the counter: the first callback gets 1, and
        // the next one, in either list, gets 2.
        return native().nextCallbackId++;
    }

    int32_t PlayerInputManager::AddPlayerLeft(PlayerCallback callback)
    {
        if (!callback)
            throw ArgumentNullException("value");
        native().m_PlayerLeftCallbacks.emplace_back(native().nextCallbackId, std::move(callback));
        return native().nextCallbackId++;
    }

    void PlayerInputManager::RemoveCallback(int32_t id)
    {
        // An id that is in neither list removes nothing and raises no error.
        for (auto* list : {&native().m_PlayerJoinedCallbacks, &native().m_PlayerLeftCallbacks})
            list->erase(
                std::remove_if(list->begin(), list->end(), [id](const auto& entry) { return entry.first == id; }),
                list->end());
    }

    // ---- Split screen ----

    void PlayerInputManager::set_splitScreen(bool value)
    {
        if (m_SplitScreen == value)
            return;
        m_SplitScreen = value;
        if (value)
        {
            UpdateSplitScreen();
            return;
        }
        // Turning split screen off gives each camera the full screen, not m_SplitScreenArea.
        // Players without a camera are skipped without the error UpdateSplitScreen logs.
        for (int32_t i = 0; i < PlayerInput::activePlayerCount(); ++i)
        {
            PlayerInput* player = PlayerInput::activePlayer(i);
            if (Object::op_Implicit(Ref<Object>(player->m_Camera)))
                player->m_Camera->set_rect(Rect(0, 0, 1, 1));
        }
    }

    void PlayerInputManager::UpdateSplitScreen()
    {
        if (!m_SplitScreen)
            return;
        // Sized by the highest player number, not by how many players there are, so a gap keeps
        // its cell: players 0 and 3 alone give a count of 4, and nobody moves when 1 and 2 join.
        int32_t count = 0;
        for (int32_t i = 0; i < PlayerInput::activePlayerCount(); ++i)
            count = std::max(count, PlayerInput::activePlayer(i)->m_PlayerIndex + 1);
        if (m_FixedScreenCount > 0)
        {
            if (m_FixedScreenCount < count)
                LogManagerError("Highest player index of " + std::to_string(count) +
                                    " exceeds fixed number of split-screen areas " + std::to_string(m_FixedScreenCount),
                                this, true);
            // A fixed count sets the grid even when it is too small for the players, so the areas
            // keep their size as players come and go.
            count = m_FixedScreenCount;
        }
        // The smallest square grid that holds the count: 2 to 4 give 2 columns, 5 to 9 give 3.
        // With no players and no fixed count this is 0, and the loop below, which divides by it,
        // has no player to run for.
        const int32_t columns = int32_t(std::ceil(std::sqrt(float(count))));
        int32_t rows = columns;
        // Drops the last row when the others hold everyone. For 2 players, 2 * 1 >= 2 leaves one
        // row of two side by side; for 3 the test fails and the grid stays 2 by 2; for 5, 3 * 2 >=
        // 5 gives 3 by 2. Keeping the aspect ratio skips this, so each cell keeps the proportions
        // of the area.
        if (!m_KeepAspectRatio && columns * (columns - 1) >= count)
            rows = columns - 1;
        const int32_t cells = rows * columns;
        for (int32_t i = 0; i < PlayerInput::activePlayerCount(); ++i)
        {
            PlayerInput* player = PlayerInput::activePlayer(i);
            int32_t index = player->m_SplitScreenIndex;
            if (index >= cells)
            {
                LogManagerError("Split-screen index " + std::to_string(index) + " on player is out of range (have " +
                                    std::to_string(cells) + " screens); resetting to playerIndex",
                                player);
                // Written back to the player, so the next layout does not complain again as long
                // as the player number itself fits. Without a fixed count it does fit, since the
                // grid has at least one cell more than the highest number.
                player->m_SplitScreenIndex = player->m_PlayerIndex;
                index = player->m_PlayerIndex;
            }
            if (!Object::op_Implicit(Ref<Object>(player->m_Camera)))
            {
                LogManagerError("Player has no camera associated with it. Cannot set up split-screen. Point "
                                "PlayerInput.camera to camera for player.",
                                player);
                // Only this player is skipped; the others still get their areas, and this one's
                // cell stays empty.
                continue;
            }
            // A player index that fits no cell either gives a rectangle outside the area, as
            // the grid continues past it: the warning and the error above name the cause.
            const float cellWidth = m_SplitScreenArea.get_width() / float(columns);
            const float cellHeight = m_SplitScreenArea.get_height() / float(rows);
            // Cells are numbered from left to right and then row by row: in a grid of 3 columns,
            // index 4 is column 1 of row 1, both counted from 0.
            const int32_t column = index % columns;
            const int32_t row = index / columns;
            const float x = m_SplitScreenArea.get_x() + cellWidth * float(column);
            // The rectangle's y grows upwards while rows count downwards from the top, hence the
            // subtraction. In a full-screen 2 by 2 grid, index 0 gets y = 1 - 0.5 = 0.5, the upper
            // left, and index 3 gets x = 0.5 and y = 0, the lower right.
            const float y = m_SplitScreenArea.get_y() + m_SplitScreenArea.get_height() - cellHeight * float(row + 1);
            player->m_Camera->set_rect(Rect(x, y, cellWidth, cellHeight));
        }
    }
} // namespace KolviEngine::InputSystem
