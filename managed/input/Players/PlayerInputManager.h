#pragma once
// KolviEngine.InputSystem.PlayerInputManager (image "Kolvi.InputSystem.dll", component "Input/
// Player Input Manager"): lets local players join. A button press on a device no player uses
// (or the join action, or a call) instantiates the player prefab with that device; the manager
// limits the number of players, refuses a player number already taken, tells the game of
// joined and left players and, with split screen on, gives each player's camera one cell of a
// grid over the split-screen area. At most one manager is active (`instance`).
//
// Join refusals and layout problems are logged with the component as context; a player
// whose cell lies outside the grid keeps its camera rectangle. Main thread; joining runs
// inside the input update that saw the press.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Rect.h"
#include "input/Players/PlayerInput.h"
#include "input/UI/InputActionReference.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace KolviEngine::InputSystem
{
    class InputAction;
    class InputControl;
    class InputDevice;

    enum class PlayerJoinMode : int32_t
    {
        JoinOnButtonPress = 0,
        JoinOnJoinAction = 1,
        JoinManually = 2,
    };

    KOLVI_PLAYER_EVENT(PlayerJoinedEvent)
    KOLVI_PLAYER_EVENT(PlayerLeftEvent)

    class PlayerInputManager : public MonoBehaviour
    {
        XK_CLASS(PlayerInputManager, MonoBehaviour)
      public:
        using PlayerCallback = std::function<void(PlayerInput&)>;

        PlayerNotificationMode m_NotificationMode;
        int32_t m_MaxPlayers;
        bool m_JoiningEnabled;
        PlayerJoinMode m_JoinMode;
        Ref<PlayerJoinedEvent> m_PlayerJoinedEvent;
        Ref<PlayerLeftEvent> m_PlayerLeftEvent;
        Ref<GameObject> m_PlayerPrefab;
        bool m_SplitScreen;
        bool m_KeepAspectRatio;
        int32_t m_FixedScreenCount;
        Rect m_SplitScreenArea;
        bool m_JoinActionHooked;
        bool m_UnpairedDeviceHooked;

        void ctor();

        static PlayerInputManager* instance();
        static Ref<PlayerInputManager> get_instance() { return Ref<PlayerInputManager>(instance()); }
        // The joined message's name, then the left one's, in a new array.
        static Ref<xk::Array<Ref<System::String>>> get_messageNames();
        PlayerNotificationMode get_notificationMode() { return m_NotificationMode; }
        void set_notificationMode(PlayerNotificationMode value) { m_NotificationMode = value; }
        static int32_t get_playerCount();
        int32_t get_maxPlayers() { return m_MaxPlayers; }
        bool get_joiningEnabled() { return m_JoiningEnabled; }
        PlayerJoinMode get_joinMode() { return m_JoinMode; }
        void set_joinMode(PlayerJoinMode value);
        Ref<GameObject> get_playerPrefab() { return m_PlayerPrefab; }
        void set_playerPrefab(Ref<GameObject> value) { m_PlayerPrefab = value; }
        bool get_splitScreen() { return m_SplitScreen; }
        void set_splitScreen(bool value);
        bool get_keepAspectRatio() { return m_KeepAspectRatio; }
        int32_t get_fixedScreenCount() { return m_FixedScreenCount; }
        Rect get_splitScreenArea() { return m_SplitScreenArea; }
        // The InvokeEvents mode's events, made on first access when none was stored.
        Ref<PlayerJoinedEvent> get_playerJoinedEvent();
        Ref<PlayerLeftEvent> get_playerLeftEvent();

        // The action whose performance joins a player (JoinOnJoinAction); its owner keeps it.
        // The join action, held directly or through a reference; the action it yields may be none.
        const InputActionProperty& get_joinAction();
        void set_joinAction(const InputActionProperty& value);
        void EnableJoining();
        void DisableJoining();
        // -1 asks for no number or cell; none when the join is refused or the devices fail.
        PlayerInput* JoinPlayer(int32_t playerIndex = -1, int32_t splitScreenIndex = -1,
                                Ref<System::String> controlScheme = nullptr,
                                const std::vector<InputDevice*>& pairWithDevices = {});
        void JoinPlayerFromAction(const CallbackContext& context);
        void JoinPlayerFromActionIfNew(const CallbackContext& context);
        // NotImplementedException when a player could join: joining from a UI is not provided.
        void JoinPlayerFromUI();

        int32_t AddPlayerJoined(PlayerCallback callback);
        int32_t AddPlayerLeft(PlayerCallback callback);
        void RemoveCallback(int32_t id);

        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void Finalize() override;
        void NotifyPlayerJoined(PlayerInput& player);
        void NotifyPlayerLeft(PlayerInput& player);
        void UpdateSplitScreen();

        // What the component keeps outside the managed heap (its .cpp's), until destroy.
        struct Native;
        Native& native();

      private:
        bool CanPlayerJoin(int32_t playerIndex);
        bool IsDeviceUsable(InputDevice& device);
        void OnUnpairedDeviceActivity(InputControl& control);
        void Notify(PlayerInput& player, bool joined);
    };
} // namespace KolviEngine::InputSystem

XK_ENUM_DECL(KolviEngine::InputSystem::PlayerJoinMode)
