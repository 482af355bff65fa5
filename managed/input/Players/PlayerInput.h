#pragma once
// KolviEngine.InputSystem.PlayerInput (image "Kolvi.InputSystem.dll", component "Input/Player
// Input"): one local player. On enable it takes a player number, sets up its actions (a
// private copy when another enabled player already uses the same asset), gets a user with
// its devices and a control scheme, enables its default action map and tells the game about
// triggered actions and lost, regained or changed devices by messages to its game object,
// broadcasts down its hierarchy or callbacks. All enabled players are kept in one list sorted
// by player number, which the joining manager and its split screen read.
//
// The actions come from the baked text asset `m_Actions` (".inputactions" JSON): players that
// name the same text share one asset read once per run; SetActionsAsset hands a player an
// asset its caller keeps. A private copy belongs to its player and goes with it at destroy.
// Serialized engine events (the InvokeEvents mode) are not delivered: a player in that mode
// tells nothing.
//
// Main thread; the notifications run inside the input update.

#include "KolviEngine/MonoBehaviour.h"
#include "xk/object.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace KolviEngine
{
    class Camera;
    class TextAsset;
} // namespace KolviEngine

namespace KolviEngine::InputSystem
{
    class InputActionAsset;
    class InputActionMap;
    class InputControl;
    class InputDevice;
    struct CallbackContext;
    struct InputControlScheme;
    namespace UI
    {
        class InputSystemUIInputModule;
    }

    enum class PlayerNotificationMode : int32_t
    {
        SendMessages = 0,
        BroadcastMessages = 1,
        InvokeEvents = 2,
        InvokeCallbacks = 3,
    };

    // What an action message carries; readable only during the message.
    class InputValue : public System::Object
    {
        XK_CLASS(InputValue, System::Object)
      public:
        // The context of the message (native), none outside it.
        void* m_Context;
        void ctor() { m_Context = nullptr; }
        const CallbackContext* context() const { return static_cast<const CallbackContext*>(m_Context); }
        float Get();
        bool get_isPressed();
    };

    class PlayerInput : public MonoBehaviour
    {
        XK_CLASS(PlayerInput, MonoBehaviour)
      public:
        using PlayerCallback = std::function<void(PlayerInput&)>;
        using ActionCallback = std::function<void(const CallbackContext&)>;

        Ref<TextAsset> m_Actions;
        PlayerNotificationMode m_NotificationMode;
        Ref<UI::InputSystemUIInputModule> m_UIInputModule;
        bool m_NoAutoSwitchControlSchemes;
        Ref<System::String> m_DefaultControlScheme;
        Ref<System::String> m_DefaultActionMap;
        int32_t m_SplitScreenIndex;
        Ref<Camera> m_Camera;
        Ref<InputValue> m_InputValueObject;
        int32_t m_PlayerIndex;
        bool m_InputActive;
        bool m_Enabled;
        bool m_ActionsSetUp;
        int32_t m_User;
        bool m_WatchingUnpairedDevices;
        bool m_WatchingDeviceChanges;

        void ctor();

        // The player's asset (shared, private copy or given); none without actions.
        InputActionAsset* actions();
        void SetActionsAsset(InputActionAsset* asset);
        PlayerNotificationMode get_notificationMode() { return m_NotificationMode; }
        void set_notificationMode(PlayerNotificationMode value);
        Ref<UI::InputSystemUIInputModule> get_uiInputModule() { return m_UIInputModule; }
        void set_uiInputModule(Ref<UI::InputSystemUIInputModule> value);
        bool get_noAutoSwitchControlSchemes() { return m_NoAutoSwitchControlSchemes; }
        void set_noAutoSwitchControlSchemes(bool value);
        Ref<System::String> get_defaultControlScheme() { return m_DefaultControlScheme; }
        void set_defaultControlScheme(Ref<System::String> value) { m_DefaultControlScheme = value; }
        Ref<System::String> get_defaultActionMap() { return m_DefaultActionMap; }
        void set_defaultActionMap(Ref<System::String> value) { m_DefaultActionMap = value; }
        Ref<Camera> get_camera() { return m_Camera; }
        void set_camera(Ref<Camera> value) { m_Camera = value; }
        int32_t get_splitScreenIndex() { return m_SplitScreenIndex; }
        void SetSplitScreenIndex(int32_t index) { m_SplitScreenIndex = index; }
        int32_t get_playerIndex() { return m_PlayerIndex; }
        int32_t userId() const { return m_User; }
        bool get_inputIsActive() { return m_InputActive; }
        InputActionMap* currentActionMap();
        void SetCurrentActionMap(InputActionMap* map);
        // None without a valid user or scheme.
        Ref<System::String> get_currentControlScheme();
        std::vector<InputDevice*> devices();
        // InvalidOperationException without a valid user.
        bool get_hasMissingRequiredDevices();

        void ActivateInput();
        void DeactivateInput();
        void SwitchActionMap(Ref<System::String> mapNameOrId);
        // ArgumentNullException for no devices or name; InvalidOperationException without actions.
        bool SwitchControlScheme(const std::vector<InputDevice*>& devices);
        void SwitchControlScheme(Ref<System::String> controlScheme, const std::vector<InputDevice*>& devices);

        // Callback lists (the InvokeCallbacks mode); the id removes. ArgumentNullException for
        // an empty handler.
        int32_t AddDeviceLost(PlayerCallback callback);
        int32_t AddDeviceRegained(PlayerCallback callback);
        int32_t AddControlsChanged(PlayerCallback callback);
        int32_t AddActionTriggered(ActionCallback callback);
        void RemoveCallback(int32_t id);

        // Private copies of shared assets alive now.
        static int32_t liveActionCopies();
        static int32_t activePlayerCount();
        // Enabled players by ascending number.
        static PlayerInput* activePlayer(int32_t i);
        static bool get_isSinglePlayer();
        static PlayerInput* FindPlayerByIndex(int32_t playerIndex);
        // ArgumentNullException for no device.
        static PlayerInput* FindPlayerPairedToDevice(InputDevice* device);
        // A clone of the prefab with these wishes for its first enable; none when its devices
        // could not be set up (with destroyIfSetupFails) or the prefab has no PlayerInput.
        static PlayerInput* Instantiate(Ref<GameObject> prefab, int32_t playerIndex = -1,
                                        Ref<System::String> controlScheme = nullptr, int32_t splitScreenIndex = -1,
                                        const std::vector<InputDevice*>& pairWithDevices = {},
                                        bool destroyIfSetupFails = false);

        void OnEnable();
        void OnDisable();
        void OnDestroy();

        // What the component keeps outside the managed heap (its .cpp's), until destroy.
        struct Native;
        Native& native();

      private:
        friend class PlayerInputManager;
        void AssignPlayerIndex();
        void SetUpActions();
        void TearDownActions();
        void AssignUserAndDevices();
        void UnassignUserAndDevices();
        bool TryActivateControlScheme(const InputControlScheme& scheme);
        bool HasBindingForDevice(InputDevice& device);
        void StartWatchingUnpairedDevices();
        void StopWatchingUnpairedDevices();
        void StartWatchingDeviceChanges();
        void StopWatchingDeviceChanges();
        void OnUnpairedDeviceActivity(InputControl& control);
        void OnActionTriggered(const CallbackContext& context);
        void Notify(int32_t which);
        static void OnUserChanged(int32_t userId, int32_t change);
    };
} // namespace KolviEngine::InputSystem

XK_ENUM_DECL(KolviEngine::InputSystem::PlayerNotificationMode)
