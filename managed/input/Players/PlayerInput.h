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
// In the InvokeEvents mode the serialized engine events tell: each action event is attached
// to its action's started, performed and canceled callbacks while the actions are set up, and
// the device events are invoked with the player (an event never stored nor fetched, none).
//
// Main thread; the notifications run inside the input update.

#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/MonoBehaviour.h"
#include "input/Actions/InputActions.h"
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
    enum class InputDeviceChange : int32_t;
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

    // What an action message carries; readable only during the message (InvalidOperationException
    // outside it).
    class InputValue : public System::Object
    {
        XK_CLASS(InputValue, System::Object)
      public:
        // The context of the message (native), none outside it.
        void* m_Context;
        void ctor() { m_Context = nullptr; }
        const CallbackContext* context() const { return static_cast<const CallbackContext*>(m_Context); }
        // The action's value as the script object of its type (a boxed number, vector or
        // rotation), none while no control drives the action. NotSupportedException for a value
        // type scripts have no object for (a touch or bone record): read it typed.
        Ref<System::Object> Get();
        // The action's value in the type asked for, which must be the one its control or
        // composite gives (InvalidOperationException naming both otherwise).
        template <class TValue> TValue Get() const { return RequireContext().template ReadValue<TValue>(); }
        // The float value against the default press point.
        bool get_isPressed();

      private:
        // InvalidOperationException outside a message.
        const CallbackContext& RequireContext() const;
    };

    class PlayerInput;
} // namespace KolviEngine::InputSystem

// The scripts' value type of an action callback's context (registered beside the player).
template <> xk::ClassDesc& xk::DescOf<KolviEngine::InputSystem::CallbackContext>();

namespace KolviEngine::InputSystem
{
    // An engine event attached to one action (by its id, or its name), told of the action's
    // started, performed and canceled phases with their context.
    class ActionEvent : public Events::KolviEvent1<CallbackContext>
    {
        XK_CLASS(ActionEvent, Events::KolviEvent1<CallbackContext>)
      public:
        Ref<System::String> m_ActionId;
        Ref<System::String> m_ActionName;

        void ctor() { KolviEvent1::ctor(); }
        // ArgumentNullException for no action, ArgumentException for one outside an asset's map;
        // the action gets an id when it has none.
        void ctor(InputAction* action);
        void ctor(const std::string& actionId, const std::string& actionName);
        Ref<System::String> get_actionId() { return m_ActionId; }
        Ref<System::String> get_actionName() { return m_ActionName; }
    };

    // The engine events of a player's devices (and of the joining manager's players), told
    // with the player.
#define KOLVI_PLAYER_EVENT(Name)                                                                                       \
    class Name : public Events::KolviEvent1<Ref<PlayerInput>>                                                          \
    {                                                                                                                  \
        XK_CLASS(Name, Events::KolviEvent1<Ref<PlayerInput>>)                                                          \
      public:                                                                                                          \
        void ctor() { KolviEvent1::ctor(); }                                                                           \
    };
    KOLVI_PLAYER_EVENT(DeviceLostEvent)
    KOLVI_PLAYER_EVENT(DeviceRegainedEvent)
    KOLVI_PLAYER_EVENT(ControlsChangedEvent)

    class PlayerInput : public MonoBehaviour
    {
        XK_CLASS(PlayerInput, MonoBehaviour)
      public:
        using PlayerCallback = std::function<void(PlayerInput&)>;
        using ActionCallback = std::function<void(const CallbackContext&)>;

        Ref<TextAsset> m_Actions;
        PlayerNotificationMode m_NotificationMode;
        Ref<UI::InputSystemUIInputModule> m_UIInputModule;
        Ref<DeviceLostEvent> m_DeviceLostEvent;
        Ref<DeviceRegainedEvent> m_DeviceRegainedEvent;
        Ref<ControlsChangedEvent> m_ControlsChangedEvent;
        Ref<xk::Array<Ref<ActionEvent>>> m_ActionEvents;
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

        // The player's asset (shared, private copy or given); none without actions. Read while
        // its object is active but before the actions are set up (a disabled component, another
        // component's Awake), it sets them up first: the caller sees the copy the player uses.
        InputActionAsset* actions();
        void SetActionsAsset(InputActionAsset* asset);
        PlayerNotificationMode get_notificationMode() { return m_NotificationMode; }
        void set_notificationMode(PlayerNotificationMode value);
        Ref<UI::InputSystemUIInputModule> get_uiInputModule() { return m_UIInputModule; }
        void set_uiInputModule(Ref<UI::InputSystemUIInputModule> value);
        // Made on first access when none was stored.
        Ref<DeviceLostEvent> get_deviceLostEvent();
        Ref<DeviceRegainedEvent> get_deviceRegainedEvent();
        Ref<ControlsChangedEvent> get_controlsChangedEvent();
        // The stored action events (none in an empty view); setting stores a copy and attaches
        // them again when the player is enabled.
        std::vector<Ref<ActionEvent>> get_actionEvents();
        void set_actionEvents(const std::vector<Ref<ActionEvent>>& value);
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
        // Old callers' names of inputIsActive and DeactivateInput.
        bool get_active() { return m_InputActive; }
        void SuspendInput() { DeactivateInput(); }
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
        // A context's text as an information line (a handler a game may add to a callback list).
        static void LogTriggeredAction(const CallbackContext& context);
        // A clone of the prefab with these wishes for its first enable; none when its devices
        // could not be set up (with destroyIfSetupFails) or the prefab has no PlayerInput.
        static PlayerInput* Instantiate(Ref<GameObject> prefab, int32_t playerIndex = -1,
                                        Ref<System::String> controlScheme = nullptr, int32_t splitScreenIndex = -1,
                                        const std::vector<InputDevice*>& pairWithDevices = {},
                                        bool destroyIfSetupFails = false);

        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void Finalize() override;

        // What the component keeps outside the managed heap (its .cpp's), until destroy or,
        // for a player that never woke, until the collector takes it.
        struct Native;
        Native& native();

      private:
        friend class PlayerInputManager;
        void AssignPlayerIndex();
        // The asset as loaded or given, nothing set up.
        InputActionAsset* LoadedActions();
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
        // A device added while a lone player whose actions have no control schemes can use it
        // is paired with that player's user.
        void OnDeviceChanged(InputDevice& device, InputDeviceChange change);
        // Clones and enables the prefab with the pending fields `Instantiate` set, then clears
        // them. The destroy-if-setup-fails flag is the one set before the clone woke, whatever
        // an instantiation started by its enable did to it.
        static PlayerInput* InstantiatePrefab(Ref<GameObject> prefab);
        void HookActionTriggered();
        void UnhookActionTriggered();
        void BuildMessageNames();
        void ConnectActionEvents(bool connect);
        void OnActionTriggered(const CallbackContext& context);
        void NotifyDeviceLost();
        void NotifyDeviceRegained();
        void NotifyControlsChanged();
        void Notify(int32_t which);
        static void OnUserChanged(int32_t userId, int32_t change);
    };
} // namespace KolviEngine::InputSystem

XK_ENUM_DECL(KolviEngine::InputSystem::PlayerNotificationMode)
