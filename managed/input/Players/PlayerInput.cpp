/*
 * Gives a player component its input actions, a user that holds its paired devices, and a choice
 * of ways to tell scripts about input. Enabling picks a number, hooks handlers to the asset, pairs
 * devices and turns on the default map; disabling undoes this. A static record lists the enabled
 * players and carries the requests that Instantiate leaves for the clone's OnEnable. The asset,
 * handler ids and callback lists live in a native part looked up by player. User changes reach the
 * players through one shared listener that matches them by user id.
 */
#include "input/Players/PlayerInput.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "input/Actions/InputActionRebinding.h"
#include "input/Actions/InputActionState.h"
#include "input/Controls/InputControlPath.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/Layouts/InputControlLayout.h"
#include "input/Players/CallbackListErrors.h"
#include "input/Players/PlayerInputManager.h"
#include "input/System/InputPackage.h"
#include "input/UI/InputSystemUIInputModule.h"
#include "input/Users/InputUser.h"
#include "input/Utilities/CodeIdentifierHelpers.h"
#include "input/Utilities/InputErrors.h"
#include "input/Utilities/ObjectParts.h"
#include "ui/ClassTables.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace kis = KolviEngine::InputSystem;

// clang-format off
XK_BEGIN_ENUM(kis::PlayerNotificationMode, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "PlayerNotificationMode", xk::TA_Public)
    XK_ENUM_VALUE(SendMessages) XK_ENUM_VALUE(BroadcastMessages) XK_ENUM_VALUE(InvokeEvents) XK_ENUM_VALUE(InvokeCallbacks)
XK_END_CLASS()
XK_BEGIN_EXTERNAL_(kis::CallbackContext, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "CallbackContext", xk::TA_Public, 0)
    XK_FIELD_AS(m_State, void*, xk::FA_Private)
    XK_FIELD(m_ActionIndex, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(kis::ActionEvent, "Kolvi.InputSystem.dll", "", "ActionEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::PlayerInput)
    XK_FIELD(m_ActionId, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ActionName, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_CTOR()
    XK_METHOD(get_actionId, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_actionName, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(kis::DeviceLostEvent, "Kolvi.InputSystem.dll", "", "DeviceLostEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::PlayerInput)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(kis::DeviceRegainedEvent, "Kolvi.InputSystem.dll", "", "DeviceRegainedEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::PlayerInput)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(kis::ControlsChangedEvent, "Kolvi.InputSystem.dll", "", "ControlsChangedEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(kis::PlayerInput)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(kis::InputValue, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "InputValue", xk::TA_Public)
    XK_FIELD(m_Context, xk::FA_Private)
    XK_CTOR()
    XK_METHOD_OWN(Get, Ref<System::Object>(), xk::MA_Public)
    XK_METHOD(get_isPressed, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(kis::PlayerInput, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem", "PlayerInput", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Input/Player Input"_s))
    XK_FIELD(m_Actions, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Input actions associated with the player."_s)))
    XK_FIELD(m_NotificationMode, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Determine how notifications should be sent when an input-related event associated with the player happens."_s)))
    XK_FIELD(m_UIInputModule, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"UI InputModule that should have it's input actions synchronized to this PlayerInput's actions."_s)))
    XK_FIELD(m_DeviceLostEvent, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Event that is triggered when the PlayerInput loses a paired device (e.g. its battery runs out)."_s)))
    XK_FIELD(m_DeviceRegainedEvent, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ControlsChangedEvent, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ActionEvents, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_NoAutoSwitchControlSchemes, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultControlScheme, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_DefaultActionMap, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_SplitScreenIndex, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_Camera, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Reference to the player's view camera. Note that this is only required when using split-screen and/or per-player UIs. Otherwise it is safe to leave this property uninitialized."_s)))
    XK_FIELD(m_InputValueObject, xk::FA_Private)
    XK_FIELD(m_PlayerIndex, xk::FA_Private)
    XK_FIELD(m_InputActive, xk::FA_Private)
    XK_FIELD(m_Enabled, xk::FA_Private)
    XK_FIELD(m_ActionsSetUp, xk::FA_Private)
    XK_FIELD(m_User, xk::FA_Private)
    XK_FIELD(m_WatchingUnpairedDevices, xk::FA_Private)
    XK_FIELD(m_WatchingDeviceChanges, xk::FA_Private)
    XK_CTOR()
    XK_FINALIZER()
    XK_METHOD(Finalize, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(get_notificationMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_notificationMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deviceLostEvent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deviceRegainedEvent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_controlsChangedEvent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uiInputModule, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_uiInputModule, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_noAutoSwitchControlSchemes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_noAutoSwitchControlSchemes, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultControlScheme, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultControlScheme, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_defaultActionMap, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_defaultActionMap, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_camera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_camera, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_splitScreenIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_playerIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_inputIsActive, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_active, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"Use inputIsActive instead."_s))
    XK_METHOD(get_currentControlScheme, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hasMissingRequiredDevices, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_isSinglePlayer, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(ActivateInput, xk::MA_Public)
    XK_METHOD(DeactivateInput, xk::MA_Public)
    XK_METHOD(SuspendInput, xk::MA_Public, KOLVI_UI_OBSOLETE(u"Use DeactivateInput instead."_s))
    XK_METHOD(SwitchActionMap, xk::MA_Public)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem
{
    namespace
    {
        // Which player notification: also the index of its message name.
        enum PlayerNotification : int32_t
        {
            kDeviceLost = 0,
            kDeviceRegained = 1,
            kControlsChanged = 2,
        };
        // Must stay in the order of PlayerNotification, since Notify indexes with it. The same
        // names serve as the messages sent to scripts and as the list names in error logs.
        const char* const kNotificationMessages[] = {"OnDeviceLost", "OnDeviceRegained", "OnControlsChanged"};

        void LogError(const std::string& message, Object* context)
        {
            Debug::LogError(Ref<System::Object>(xk::NewStringUtf8(message.c_str())), Ref<Object>(context));
        }

        // The enabled players by ascending number, and what the next instantiation asks for.
        struct Players
        {
            // Plain pointers that own nothing: OnEnable adds a player and OnDisable takes it out,
            // so a listed player must not go away without being disabled first.
            std::vector<PlayerInput*> s_ActivePlayers;
            // The id of the one listener that serves all players; 0 means none is registered. It
            // comes with the first enabled player and goes with the last.
            int32_t s_UserChangeHandler = 0;
            std::vector<InputDevice*> s_PendingDevices;
            // -1 means no number was asked for; any other value is taken as it is, without a check
            // that it is free.
            int32_t s_PendingPlayerIndex = -1;
            // Any negative value means no request, and the player number is used instead.
            int32_t s_PendingSplitScreenIndex = -1;
            // Empty means no scheme was asked for, and the player's own default scheme is tried.
            std::string s_PendingControlScheme;
            bool s_DestroyIfSetupFails = false;
        };
        Players& AllPlayers()
        {
            // A local static is built at first use, so it does not depend on the order in which
            // other files set up their statics.
            static Players players;
            return players;
        }

        // The asset each baked text reads into, shared by the players naming it while one of them
        // lives (the last one destroyed frees it).
        std::shared_ptr<InputActionAsset> SharedAssetFor(TextAsset* text)
        {
            // Weak references, so the cache itself keeps no asset alive. After the last owner has
            // gone, lock gives null and the text is read anew.
            static std::unordered_map<TextAsset*, std::weak_ptr<InputActionAsset>> assets;
            std::weak_ptr<InputActionAsset>& cached = assets[text];
            std::shared_ptr<InputActionAsset> asset = cached.lock();
            if (asset == nullptr)
            {
                // The actions watch the devices of the package's manager: it exists from here on
                // (unless one was made before, as tests make theirs).
                if (InputManager::current() == nullptr)
                    (void)InputPackage::manager();
                Ref<xk::Array<uint8_t>> bytes = text->get_bytes();
                // The length is passed along, so the bytes need no closing zero. If the text is
                // refused, the exception leaves the cache entry empty and is caught in
                // LoadedActions.
                asset = InputActionAsset::FromJson(
                    std::string(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->get_Length())));
                cached = asset;
            }
            return asset;
        }

        // The message of an action: "On" and its name as a type name.
        std::string MessageNameFor(const std::string& actionName)
        {
            return "On" + Utilities::CodeIdentifierHelpers::MakeTypeName(actionName);
        }
    } // namespace

    namespace
    {
        // The number of private copies alive. SetUpActions raises it where it makes a copy and
        // CopyDeleter lowers it, so any new place that makes a copy has to raise it too.
        int32_t& LiveCopies()
        {
            static int32_t count = 0;
            return count;
        }
    } // namespace

    // A private copy of a shared asset, counted while it lives. Held by the player's native part,
    // which other files see, so it is not in the anonymous namespace.
    struct CopyDeleter
    {
        // A unique_ptr calls its deleter only for a non-null pointer, so an empty privateCopy does
        // not touch the count.
        void operator()(InputActionAsset* asset) const
        {
            --LiveCopies();
            delete asset;
        }
    };

    // What a player keeps outside the managed heap: its asset, handlers and callback lists.
    struct PlayerInput::Native
    {
        // The asset in use, not owned through this pointer. It points into shared, at privateCopy,
        // or at an asset passed to SetActionsAsset, which then has to outlive its use here.
        InputActionAsset* asset = nullptr;
        // Held on to when a private copy takes over, so the player still counts as an owner of the
        // cached asset.
        std::shared_ptr<InputActionAsset> shared;
        std::unique_ptr<InputActionAsset, CopyDeleter> privateCopy;
        // A map of the asset in use, not owned. It is null until a map is switched to and again
        // after TearDownActions.
        InputActionMap* m_CurrentActionMap = nullptr;
        // Each map with the id of the handler added to it; both are needed to take the handler off
        // again.
        std::vector<std::pair<InputActionMap*, int32_t>> m_ActionTriggeredHandler;
        // The action events' handlers on their actions: performed, canceled, started.
        struct ActionEventHandlers
        {
            InputAction* action;
            int32_t performed, canceled, started;
        };

        std::vector<ActionEventHandlers> actionEventHandlers;
        // Keyed by action id and not by name, so actions of the same name in two maps do not
        // overwrite each other.
        std::map<std::string, std::string> m_MessageNames;
        int32_t m_UnpairedDeviceHandler = 0;
        int32_t m_DeviceChangeHandler = 0;
        // The manager that m_DeviceChangeHandler was added to, kept so that the removal can tell
        // whether it is still the current one.
        InputManager* deviceChangeManager = nullptr;
        // The callback lists share this counter, so an id alone tells which callback
        // RemoveCallback should drop. It starts at 1 because InvokeCallbacksSafe looks for ids
        // above 0 and would pass over an entry numbered 0.
        int32_t nextCallbackId = 1;
        std::vector<std::pair<int32_t, PlayerCallback>> m_DeviceLostCallbacks;
        std::vector<std::pair<int32_t, PlayerCallback>> m_DeviceRegainedCallbacks;
        std::vector<std::pair<int32_t, PlayerCallback>> m_ControlsChangedCallbacks;
        std::vector<std::pair<int32_t, ActionCallback>> actionCallbacks;
    };

    namespace
    {
        // The callback list of one notification (kDeviceLost, kDeviceRegained, kControlsChanged).
        std::vector<std::pair<int32_t, PlayerInput::PlayerCallback>>& Callbacks(PlayerInput::Native& own, int32_t which)
        {
            if (which == kDeviceLost)
                return own.m_DeviceLostCallbacks;
            if (which == kDeviceRegained)
                return own.m_DeviceRegainedCallbacks;
            return own.m_ControlsChangedCallbacks;
        }
    } // namespace

    namespace
    {
        using PlayerParts = Utilities::ObjectParts<PlayerInput, PlayerInput::Native>;
        // Entries are found by the player's address, so they have to go when the player does:
        // OnDestroy erases them and Finalize covers players that got no OnDestroy.
        PlayerParts& NativeParts()
        {
            static PlayerParts parts;
            return parts;
        }

    } // namespace

    const CallbackContext& InputValue::RequireContext() const
    {
        // OnActionTriggered sets the context for the length of one message and clears it
        // afterwards. A script that keeps the InputValue and reads it later therefore gets this
        // exception instead of a finished event.
        const CallbackContext* current = context();
        if (current == nullptr)
            throw InvalidOperationException("Values can only be retrieved while in message callbacks");
        return *current;
    }

    namespace
    {
        // Scripts know the engine's own vector and rotation types; the package's have the same
        // fields in the same order.
        KolviEngine::Vector2 ToScript(const Vector2& v)
        {
            return {v.x, v.y};
        }
        KolviEngine::Vector3 ToScript(const Vector3& v)
        {
            return {v.x, v.y, v.z};
        }
        KolviEngine::Quaternion ToScript(const Quaternion& q)
        {
            return {q.x, q.y, q.z, q.w};
        }
        // Passes float, double and int32_t through unchanged. For the vector and rotation types
        // the plain overloads above win over this template.
        template <class T> const T& ToScript(const T& value)
        {
            return value;
        }

        // The value boxed as the script object of the first of the types it holds; none for
        // any other type.
        template <class... T> Ref<System::Object> BoxAs(const std::any& value)
        {
            Ref<System::Object> boxed;
            const auto tryBox = [&](const auto* typed)
            {
                // any_cast on a pointer gives null for another type instead of throwing. Once a
                // type has matched, the remaining ones do nothing.
                if (typed == nullptr || boxed)
                    return;
                const auto script = ToScript(*typed);
                boxed = Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<decltype(script)>(), &script));
            };
            (tryBox(std::any_cast<T>(&value)), ...);
            return boxed;
        }
    } // namespace

    Ref<System::Object> InputValue::Get()
    {
        const std::any value = RequireContext().ReadValueAsObject();
        // An action without a value gives null; the exception below is kept for a value that
        // exists but has a type not listed.
        if (!value.has_value())
            return nullptr;
        // any_cast needs the exact type, so an int32_t is boxed as an int32_t and is not widened
        // to the float that comes first in the list.
        if (Ref<System::Object> boxed = BoxAs<float, Vector2, Vector3, Quaternion, double, int32_t>(value))
            return boxed;
        const std::string type = Layouts::TypeHelpers::SimpleClassName(value.type());
        throw NotSupportedException("a value of type " + type + " has no script object; read it with Get<" + type +
                                    ">()");
    }

    bool InputValue::get_isPressed()
    {
        // The value against the default press point, also for a button with a press point of
        // its own: what a message reads does not depend on which control sent it.
        return Get<float>() >= ButtonControl::globalDefaultPressPoint();
    }

    void PlayerInput::ctor()
    {
        MonoBehaviour::ctor();
        // -1 stands for no number yet. OnEnable fills in both fields, and OnDisable puts only the
        // player index back to -1.
        m_SplitScreenIndex = -1;
        m_PlayerIndex = -1;
    }

    PlayerInput::Native& PlayerInput::native()
    {
        return NativeParts().Of(this);
    }

    // Sets the actions up at first access on an active object, so that a script asking before
    // OnEnable gets the asset this player will really use, which may be a private copy. On an
    // inactive object the asset is only loaded and no handlers are hooked.
    InputActionAsset* PlayerInput::actions()
    {
        if (!m_ActionsSetUp && get_gameObject() && get_gameObject()->get_activeSelf())
            SetUpActions();
        return LoadedActions();
    }

    InputActionAsset* PlayerInput::LoadedActions()
    {
        Native& own = native();
        // Loads at most once: later calls return the stored pointer, and without a text the result
        // stays null, which callers have to test for.
        if (own.asset == nullptr && m_Actions)
        {
            try
            {
                own.shared = SharedAssetFor(m_Actions.get());
                own.asset = own.shared.get();
            }
            catch (const std::exception& error)
            {
                LogError(std::string("The player's actions were refused: ") + error.what(), this);
                // Forgetting the refused text means the error is logged once and not again at the
                // next access.
                m_Actions = nullptr;
            }
        }
        return own.asset;
    }

    // Swaps the asset in a fixed order: the old one is disabled and unhooked, the pointer changes,
    // devices and handlers are set up for the new one, and owned old assets are freed at the end.
    // On a disabled player the pairing and hooking wait for the next OnEnable. Setting the asset
    // already in use does nothing.
    void PlayerInput::SetActionsAsset(InputActionAsset * asset)
    {
        InputActionAsset* old = native().asset;
        if (old == asset)
            return;
        if (old != nullptr)
        {
            old->Disable();
            // Has to come before the pointer changes: TearDownActions gives up when there is no
            // asset, and the handlers it removes sit on the old asset's maps and actions.
            if (m_Enabled)
                TearDownActions();
        }
        native().asset = asset;
        // The names are keyed by the actions' ids: the new asset's are built at its set-up.
        native().m_MessageNames.clear();
        // The old asset goes only once the user has let go of it: re-pairing still tells the
        // actions the user holds that its devices went.
        std::unique_ptr<InputActionAsset, CopyDeleter> oldCopy;
        std::shared_ptr<InputActionAsset> oldShared;
        // What is not the new asset moves into the locals and is freed when the method ends. Going
        // back from a private copy to the shared asset, for example, drops the copy and keeps the
        // shared one.
        if (native().privateCopy != nullptr && native().privateCopy.get() != asset)
            oldCopy = std::move(native().privateCopy);
        if (native().shared.get() != asset)
            oldShared = std::move(native().shared);
        if (m_Enabled)
        {
            AssignUserAndDevices();
            SetUpActions();
            // TearDownActions forgot the current map, so this starts the new asset on the default
            // map; the map that was on before is not looked up again by name.
            if (m_InputActive)
                ActivateInput();
        }
        InputUser user(m_User);
        // The user may still point at an asset that is about to be freed with the locals, so that
        // link is cut. An asset owned by the caller is not freed here and is left alone.
        if (user.valid() && user.actions() != nullptr && user.actions() != asset &&
            (user.actions() == oldCopy.get() || user.actions() == oldShared.get()))
            user.AssociateActionsWithUser(nullptr);
    }

    void PlayerInput::set_notificationMode(PlayerNotificationMode value)
    {
        if (m_NotificationMode == value)
            return;
        // The handlers have to go while the field still holds the old mode, because
        // TearDownActions reads it to decide what to disconnect. SetUpActions then hooks what the
        // new mode needs.
        if (m_Enabled)
            TearDownActions();
        m_NotificationMode = value;
        if (m_Enabled)
            SetUpActions();
    }

    void PlayerInput::set_uiInputModule(Ref<UI::InputSystemUIInputModule> value)
    {
        if (m_UIInputModule.raw() == value.raw())
            return;
        // Reads the field without loading anything: if the asset is not loaded yet, SetUpActions
        // hands it to the module later.
        InputActionAsset* asset = native().asset;
        // The module being replaced is cleared only if it still uses this player's asset; if it
        // was given another one since, it keeps that.
        if (m_UIInputModule && asset != nullptr && m_UIInputModule->actionsAsset() == asset)
            m_UIInputModule->SetActionsAsset(nullptr);
        m_UIInputModule = value;
        if (m_UIInputModule && asset != nullptr)
            m_UIInputModule->SetActionsAsset(asset);
    }

    void PlayerInput::set_noAutoSwitchControlSchemes(bool value)
    {
        if (m_NoAutoSwitchControlSchemes == value)
            return;
        m_NoAutoSwitchControlSchemes = value;
        // Switching it off takes effect at once. Clearing the flag does not start the watch here;
        // that is left to the next OnEnable.
        if (value && get_enabled() && m_WatchingUnpairedDevices)
            StopWatchingUnpairedDevices();
    }

    InputActionMap* PlayerInput::currentActionMap()
    {
        return native().m_CurrentActionMap;
    }

    void PlayerInput::SetCurrentActionMap(InputActionMap * map)
    {
        Native& own = native();
        // The old map goes off before the new one comes on. Passing the map that is already
        // current turns it off and on again, and null leaves no current map.
        if (own.m_CurrentActionMap != nullptr)
            own.m_CurrentActionMap->Disable();
        own.m_CurrentActionMap = map;
        if (map != nullptr)
            map->Enable();
    }

    Ref<System::String> PlayerInput::get_currentControlScheme()
    {
        const InputUser user(m_User);
        // Null covers both a player without a user and a user that is on no scheme.
        if (!user.valid() || !user.controlScheme())
            return nullptr;
        return xk::NewStringUtf8(user.controlScheme()->name.c_str());
    }

    std::vector<InputDevice*> PlayerInput::devices()
    {
        const InputUser user(m_User);
        return user.valid() ? user.pairedDevices() : std::vector<InputDevice*>{};
    }

    bool PlayerInput::get_hasMissingRequiredDevices()
    {
        return InputUser(m_User).hasMissingRequiredDevices();
    }

    // ---- Life cycle ----

    void PlayerInput::OnEnable()
    {
        // Set first because ActivateInput may call SwitchActionMap, which refuses to work while
        // this is false.
        m_Enabled = true;
        // Looks at the players already listed, so this one joins the list only further down;
        // otherwise its own -1 would count as the lowest number.
        AssignPlayerIndex();
        // Comes before the pairing, so the user is tied to the asset the player ends up with, even
        // when that is a private copy made here.
        SetUpActions();
        AssignUserAndDevices();
        ActivateInput();
        Players& players = AllPlayers();
        // A request of 0 or more wins; otherwise the screen slot follows the player number. The
        // pending value has to be read during this call, since InstantiatePrefab resets it once
        // the clone is awake.
        m_SplitScreenIndex = players.s_PendingSplitScreenIndex >= 0 ? players.s_PendingSplitScreenIndex : m_PlayerIndex;
        players.s_ActivePlayers.push_back(this);
        // Insertion sort by number: equal numbers keep their enabling order.
        for (size_t i = players.s_ActivePlayers.size() - 1;
             i > 0 && players.s_ActivePlayers[i]->m_PlayerIndex < players.s_ActivePlayers[i - 1]->m_PlayerIndex; --i)
            std::swap(players.s_ActivePlayers[i], players.s_ActivePlayers[i - 1]);
        // Only the step from no player to one adds the listener. A second one would tell each
        // player about the same change twice.
        if (players.s_ActivePlayers.size() == 1)
            players.s_UserChangeHandler =
                InputUser::AddChangeListener([](InputUser user, InputUserChange change, InputDevice*)
                                             { OnUserChanged(user.id(), int32_t(change)); });
        // Only a lone player picks up devices by itself. If its asset has no control schemes, it
        // pairs usable devices as they are added; otherwise it waits for activity on an unpaired
        // device and looks for a scheme that fits, unless that was turned off.
        if (get_isSinglePlayer())
        {
            InputActionAsset* asset = LoadedActions();
            if (asset != nullptr && asset->controlSchemes().empty())
                StartWatchingDeviceChanges();
            else if (!m_NoAutoSwitchControlSchemes)
                StartWatchingUnpairedDevices();
        }
        // Comes last, so the manager hears of a player that is numbered, paired and already in the
        // list.
        if (PlayerInputManager* manager = PlayerInputManager::instance())
            manager->NotifyPlayerJoined(*this);
    }

    void PlayerInput::OnDisable()
    {
        m_Enabled = false;
        Players& players = AllPlayers();
        const auto found = std::find(players.s_ActivePlayers.begin(), players.s_ActivePlayers.end(), this);
        if (found != players.s_ActivePlayers.end())
            players.s_ActivePlayers.erase(found);
        // The last player out removes the shared listener. The id goes back to 0, so a second
        // disable cannot remove it twice.
        if (players.s_ActivePlayers.empty() && players.s_UserChangeHandler != 0)
        {
            InputUser::RemoveChangeListener(players.s_UserChangeHandler);
            players.s_UserChangeHandler = 0;
        }
        // Both calls return at once if their watch is not running, so it does not matter which one
        // OnEnable started.
        StopWatchingUnpairedDevices();
        StopWatchingDeviceChanges();
        // By now the player is out of the list, so a manager that counts the active players no
        // longer finds it.
        if (PlayerInputManager* manager = PlayerInputManager::instance())
            manager->NotifyPlayerLeft(*this);
        // The current map has to be turned off before TearDownActions, which drops the pointer to
        // it.
        DeactivateInput();
        UnassignUserAndDevices();
        TearDownActions();
        // The number is free again, and the next OnEnable chooses one anew.
        m_PlayerIndex = -1;
    }

    void PlayerInput::OnDestroy()
    {
        // No record means that there is no asset or callback to let go of.
        Native* own = NativeParts().Find(this);
        if (own == nullptr)
            return;
        // The private copy goes with its player (and a shared asset with its last player); a
        // module still pointing at it lets go first.
        if (own->asset != nullptr && m_UIInputModule && m_UIInputModule->actionsAsset() == own->asset)
            m_UIInputModule->SetActionsAsset(nullptr);
        NativeParts().Erase(this);
    }

    void PlayerInput::Finalize()
    {
        // A player that never woke heard no OnDestroy; its record must not pass to a new player
        // made at the same address.
        PlayerParts::Forget(this);
    }

    // Takes the requested number if there is one, then 0 for the first player, then one below the
    // lowest if that is above 0, then the first gap, then one above the highest. Players 2 and 3
    // give 1, players 0 and 2 give 1, and players 0 and 1 give 2.
    void PlayerInput::AssignPlayerIndex()
    {
        Players& players = AllPlayers();
        if (players.s_PendingPlayerIndex != -1)
        {
            m_PlayerIndex = players.s_PendingPlayerIndex;
            return;
        }
        if (players.s_ActivePlayers.empty())
        {
            m_PlayerIndex = 0;
            return;
        }
        int32_t lowest = INT32_MAX, highest = INT32_MIN;
        for (PlayerInput* player : players.s_ActivePlayers)
        {
            lowest = std::min(lowest, player->m_PlayerIndex);
            highest = std::max(highest, player->m_PlayerIndex);
        }
        // Steps down by one and does not jump to 0: next to players 5 and 6 the new one becomes 4.
        if (lowest != INT32_MAX && lowest > 0)
        {
            m_PlayerIndex = lowest - 1;
            return;
        }
        for (int32_t n = lowest; n < highest; ++n)
            if (FindPlayerByIndex(n) == nullptr)
            {
                m_PlayerIndex = n;
                return;
            }
        m_PlayerIndex = highest + 1;
    }

    // ---- Actions ----

    void PlayerInput::SetUpActions()
    {
        // Does its work once, until TearDownActions clears the flag. Without an asset the flag
        // stays false, so a later call can still do the set-up.
        if (m_ActionsSetUp)
            return;
        InputActionAsset* asset = LoadedActions();
        if (asset == nullptr)
            return;
        Native& own = native();
        // Only enabled players are compared, so the first one keeps the shared asset and a later
        // one copies it. On a common asset, enabling a map or changing its devices for one player
        // would act on the other too.
        for (PlayerInput* other : AllPlayers().s_ActivePlayers)
        {
            if (other == this || other->native().asset != asset)
                continue;
            // Another player drives this asset: this one gets a copy of its own.
            own.privateCopy.reset(InputActionAsset::FromJson(asset->ToJson()).release());
            // Counted after the copy has been made, so a failure while reading the text leaves the
            // count as it was.
            ++LiveCopies();
            // The text form holds no overrides: a rebinding made on the shared asset carries
            // over binding by binding.
            const std::vector<InputActionMap*> sharedMaps = asset->actionMaps();
            const std::vector<InputActionMap*> copyMaps = own.privateCopy->actionMaps();
            // Maps and bindings are matched by position, because the copy was read from this very
            // asset's text. The size checks stop at the shorter side.
            for (size_t m = 0; m < sharedMaps.size() && m < copyMaps.size(); ++m)
            {
                const std::vector<InputBinding>& bindings = std::as_const(*sharedMaps[m]).bindings();
                for (size_t b = 0; b < bindings.size() && b < copyMaps[m]->bindings().size(); ++b)
                    InputActionRebinding::ApplyBindingOverride(*copyMaps[m], int32_t(b), bindings[b]);
            }
            own.asset = own.privateCopy.get();
            // From here on the copy is hooked and handed out; the other player's asset gets none
            // of this player's handlers.
            asset = own.asset;
            break;
        }
        // Comes after the copying step, so that the module and the player work on the same asset.
        if (m_UIInputModule)
            m_UIInputModule->SetActionsAsset(asset);
        switch (m_NotificationMode)
        {
        case PlayerNotificationMode::SendMessages:
        case PlayerNotificationMode::BroadcastMessages:
            HookActionTriggered();
            // The names outlive a tear-down, so disabling and enabling a player does not build
            // them again; SetActionsAsset empties them when the asset changes.
            if (own.m_MessageNames.empty())
                BuildMessageNames();
            break;
        case PlayerNotificationMode::InvokeEvents:
            ConnectActionEvents(true);
            break;
        case PlayerNotificationMode::InvokeCallbacks:
            HookActionTriggered();
            break;
        }
        m_ActionsSetUp = true;
    }

    void PlayerInput::TearDownActions()
    {
        // Undoes the hooking and nothing more: the asset, a private copy and the message names
        // stay for the next set-up. The UI module also keeps its asset.
        if (!m_ActionsSetUp || native().asset == nullptr)
            return;
        UnhookActionTriggered();
        // The other modes keep their handlers in m_ActionTriggeredHandler, which is empty in this
        // mode, so the unhooking above had nothing to do.
        if (m_NotificationMode == PlayerNotificationMode::InvokeEvents)
            ConnectActionEvents(false);
        native().m_CurrentActionMap = nullptr;
        m_ActionsSetUp = false;
    }

    void PlayerInput::HookActionTriggered()
    {
        Native& own = native();
        // The handlers capture this as a plain pointer, so they have to be taken off before the
        // player goes. OnDisable does that through TearDownActions.
        for (InputActionMap* map : own.asset->actionMaps())
            own.m_ActionTriggeredHandler.emplace_back(
                map, map->AddActionTriggered([this](const CallbackContext& context) { OnActionTriggered(context); }));
    }

    void PlayerInput::UnhookActionTriggered()
    {
        Native& own = native();
        for (const auto& [map, id] : own.m_ActionTriggeredHandler)
            map->RemoveActionTriggered(id);
        own.m_ActionTriggeredHandler.clear();
    }

    void PlayerInput::BuildMessageNames()
    {
        Native& own = native();
        if (own.asset == nullptr)
            return;
        // Starts from an empty table, so names of actions that are gone do not linger. An action
        // added after this has no entry, and OnActionTriggered throws for it until the names are
        // built again.
        own.m_MessageNames.clear();
        for (InputActionMap* map : own.asset->actionMaps())
            for (InputAction* action : map->actions())
                own.m_MessageNames[action->id()] = MessageNameFor(action->name());
    }

    void PlayerInput::ConnectActionEvents(bool connect)
    {
        Native& own = native();
        // Goes by the recorded actions and ids and not by the stored events, so it removes exactly
        // what was added. The actions themselves must still exist at this point.
        if (!connect)
        {
            for (const Native::ActionEventHandlers& handlers : own.actionEventHandlers)
            {
                handlers.action->RemovePerformed(handlers.performed);
                handlers.action->RemoveCanceled(handlers.canceled);
                handlers.action->RemoveStarted(handlers.started);
            }
            own.actionEventHandlers.clear();
            return;
        }
        if (!m_ActionEvents || own.asset == nullptr)
            return;
        for (int32_t i = 0; i < m_ActionEvents->get_Length(); ++i)
        {
            Ref<ActionEvent> event = m_ActionEvents->at_unchecked(i);
            // A null entry or one without an action id is passed over silently. An id that the
            // asset does not know is logged, and the remaining events are still connected.
            if (!event)
                continue;
            const std::string id = xk::Utf8Of(event->m_ActionId);
            if (id.empty())
                continue;
            InputAction* action = own.asset->FindAction(id);
            if (action == nullptr)
            {
                const std::string name = xk::Utf8Of(event->m_ActionName);
                LogError(name.empty()
                             ? "Cannot find action with ID '" + id + "' in '" + own.asset->name() + "'"
                             : "Cannot find action '" + name + "' with ID '" + id + "' in '" + own.asset->name() + "'",
                         this);
                continue;
            }
            // By index into the stored events, read at the call: the array is managed and may
            // move or be replaced (the handlers go before it is).
            const auto invoke = [this, i](const CallbackContext& context)
            {
                if (m_ActionEvents && i < m_ActionEvents->get_Length() && m_ActionEvents->at_unchecked(i))
                    m_ActionEvents->at_unchecked(i)->Invoke(context);
            };
            // The same call serves all three phases, so a listener has to look at the context's
            // phase to tell them apart.
            const int32_t performed = action->AddPerformed(invoke);
            const int32_t canceled = action->AddCanceled(invoke);
            const int32_t started = action->AddStarted(invoke);
            own.actionEventHandlers.push_back({action, performed, canceled, started});
        }
    }

    Ref<DeviceLostEvent> PlayerInput::get_deviceLostEvent()
    {
        // Made at first request, so a caller can add listeners without a null test. From then on
        // Notify finds an event to invoke.
        if (!m_DeviceLostEvent)
            m_DeviceLostEvent = xk::New<DeviceLostEvent>();
        return m_DeviceLostEvent;
    }

    Ref<DeviceRegainedEvent> PlayerInput::get_deviceRegainedEvent()
    {
        if (!m_DeviceRegainedEvent)
            m_DeviceRegainedEvent = xk::New<DeviceRegainedEvent>();
        return m_DeviceRegainedEvent;
    }

    Ref<ControlsChangedEvent> PlayerInput::get_controlsChangedEvent()
    {
        if (!m_ControlsChangedEvent)
            m_ControlsChangedEvent = xk::New<ControlsChangedEvent>();
        return m_ControlsChangedEvent;
    }

    std::vector<Ref<ActionEvent>> PlayerInput::get_actionEvents()
    {
        // The result is a new vector of the same event objects: editing an event reaches the
        // player, while adding or removing entries needs set_actionEvents.
        std::vector<Ref<ActionEvent>> events;
        if (m_ActionEvents)
            for (int32_t i = 0; i < m_ActionEvents->get_Length(); ++i)
                events.push_back(m_ActionEvents->at_unchecked(i));
        return events;
    }

    void PlayerInput::set_actionEvents(const std::vector<Ref<ActionEvent>>& value)
    {
        // The connected handlers look events up by their index, so they are removed for the old
        // array and made again for the new one. A disabled player only stores the array.
        if (m_Enabled)
            TearDownActions();
        Ref<xk::Array<Ref<ActionEvent>>> events = xk::Array<Ref<ActionEvent>>::New(int32_t(value.size()));
        for (size_t i = 0; i < value.size(); ++i)
            events->at_unchecked(int32_t(i)) = value[i];
        m_ActionEvents = events;
        if (m_Enabled)
            SetUpActions();
    }

    void ActionEvent::ctor(InputAction * action)
    {
        // The action must belong to a map inside an asset, because ConnectActionEvents later finds
        // it by id in the player's asset. These checks make a loose action fail here and not at
        // that lookup.
        if (action == nullptr)
            throw ArgumentNullException("action");
        InputActionMap* map = action->actionMap();
        if (map == nullptr)
            throw ArgumentException("action '" + action->name() + "' must be part of an action map");
        if (map->asset() == nullptr)
            throw ArgumentException("action '" + action->name() + "' must be part of an action map in an asset");
        // The id does the finding; the name only makes a failed lookup readable. An action fire in
        // the map gameplay is stored as gameplay/fire.
        ctor(action->id(), map->name() + "/" + action->name());
    }

    void ActionEvent::ctor(const std::string& actionId, const std::string& actionName)
    {
        KolviEvent1::ctor();
        m_ActionId = xk::NewStringUtf8(actionId.c_str());
        m_ActionName = xk::NewStringUtf8(actionName.c_str());
    }

    void PlayerInput::ActivateInput()
    {
        // While this is false, OnActionTriggered drops what the maps report.
        m_InputActive = true;
        Native& own = native();
        // A map that was current before comes back on. The default map is used only if there is
        // none, and without either the input counts as active with no map enabled.
        if (own.m_CurrentActionMap != nullptr)
            own.m_CurrentActionMap->Enable();
        else if (own.asset != nullptr && m_DefaultActionMap.raw() != nullptr && !xk::Utf8Of(m_DefaultActionMap).empty())
            SwitchActionMap(m_DefaultActionMap);
    }

    void PlayerInput::DeactivateInput()
    {
        // The map is turned off but stays current, so ActivateInput goes on with it and not with
        // the default map.
        if (native().m_CurrentActionMap != nullptr)
            native().m_CurrentActionMap->Disable();
        m_InputActive = false;
    }

    void PlayerInput::SwitchActionMap(Ref<System::String> mapNameOrId)
    {
        // Each refusal below logs an error and leaves the current map as it was; nothing is
        // thrown.
        const std::string name = xk::Utf8Of(mapNameOrId);
        if (!m_Enabled)
        {
            LogError("Cannot switch to actions '" + name + "'; input is not enabled", this);
            return;
        }
        InputActionAsset* asset = native().asset;
        if (asset == nullptr)
        {
            LogError("Cannot switch to actions '" + name + "'; no actions set on PlayerInput", this);
            return;
        }
        InputActionMap* map = asset->FindActionMap(name);
        if (map == nullptr)
        {
            LogError("Cannot find action map '" + name + "' in actions '" + asset->name() + "'", this);
            return;
        }
        SetCurrentActionMap(map);
    }

    void PlayerInput::OnActionTriggered(const CallbackContext& context)
    {
        // The handlers stay hooked while input is deactivated, so their reports are stopped here.
        if (!m_InputActive)
            return;
        Native& own = native();
        if (m_NotificationMode == PlayerNotificationMode::InvokeCallbacks)
        {
            // Callbacks hear of each phase, unlike the message modes below, and one that throws
            // does not keep the rest from running.
            InvokeCallbacksSafe(own.actionCallbacks, "PlayerInput.onActionTriggered", nullptr, context);
            return;
        }
        if (m_NotificationMode != PlayerNotificationMode::SendMessages &&
            m_NotificationMode != PlayerNotificationMode::BroadcastMessages)
            return;
        InputAction* action = context.action();
        const InputActionPhase phase = context.phase();
        // A message goes out when the action is performed. A cancel is sent only for a Value
        // action, so a script sees it return to rest, while a button's release sends nothing. The
        // started phase sends no message.
        if (!(phase == InputActionPhase::Performed ||
              (phase == InputActionPhase::Canceled && action->type() == InputActionType::Value)))
            return;
        const auto name = own.m_MessageNames.find(action->id());
        // The table is filled at set-up, so a missing name points to an action added to the asset
        // since then.
        if (name == own.m_MessageNames.end())
            throw KeyNotFoundException("no message for action '" + action->name() + "'");
        // One object is made at the first message and used for all later ones, so a script has to
        // read the value during the call and not keep the object for later.
        if (!m_InputValueObject)
            m_InputValueObject = xk::New<InputValue>();
        // Points at the caller's context, which is valid only during this call. Both ways out, the
        // normal one and the throwing one, therefore clear it.
        m_InputValueObject->m_Context = const_cast<CallbackContext*>(&context);
        const Ref<System::String> message = xk::NewStringUtf8(name->second.c_str());
        try
        {
            if (m_NotificationMode == PlayerNotificationMode::BroadcastMessages)
                BroadcastMessage(message, Ref<System::Object>(m_InputValueObject),
                                 SendMessageOptions::DontRequireReceiver);
            else
                SendMessage(message, Ref<System::Object>(m_InputValueObject), SendMessageOptions::DontRequireReceiver);
        }
        catch (...)
        {
            m_InputValueObject->m_Context = nullptr;
            throw;
        }
        m_InputValueObject->m_Context = nullptr;
    }

    void PlayerInput::Notify(int32_t which)
    {
        switch (m_NotificationMode)
        {
        case PlayerNotificationMode::SendMessages:
            // The receiver is optional, so a player whose scripts do not handle this message
            // causes no error.
            SendMessage(xk::NewStringUtf8(kNotificationMessages[which]), Ref<System::Object>(this),
                        SendMessageOptions::DontRequireReceiver);
            break;
        case PlayerNotificationMode::BroadcastMessages:
            BroadcastMessage(xk::NewStringUtf8(kNotificationMessages[which]), Ref<System::Object>(this),
                             SendMessageOptions::DontRequireReceiver);
            break;
        case PlayerNotificationMode::InvokeCallbacks:
        {
            PlayerInput& self = *this;
            InvokeCallbacksSafe(Callbacks(native(), which), kNotificationMessages[which], nullptr, self);
            break;
        }
        case PlayerNotificationMode::InvokeEvents:
        {
            // Only an event that was stored or fetched tells.
            const Ref<PlayerInput> self(this);
            if (which == kDeviceLost && m_DeviceLostEvent)
                m_DeviceLostEvent->Invoke(self);
            else if (which == kDeviceRegained && m_DeviceRegainedEvent)
                m_DeviceRegainedEvent->Invoke(self);
            else if (which == kControlsChanged && m_ControlsChangedEvent)
                m_ControlsChangedEvent->Invoke(self);
            break;
        }
        }
    }

    void PlayerInput::NotifyDeviceLost()
    {
        Notify(kDeviceLost);
    }

    void PlayerInput::NotifyDeviceRegained()
    {
        Notify(kDeviceRegained);
    }

    void PlayerInput::NotifyControlsChanged()
    {
        Notify(kControlsChanged);
    }

    void PlayerInput::LogTriggeredAction(const CallbackContext& context)
    {
        Debug::Log(Ref<System::Object>(xk::NewStringUtf8(context.ToString().c_str())));
    }

    void PlayerInput::OnUserChanged(int32_t userId, int32_t change)
    {
        void (PlayerInput::*notify)() = nullptr;
        if (change == int32_t(InputUserChange::DeviceLost))
            notify = &PlayerInput::NotifyDeviceLost;
        else if (change == int32_t(InputUserChange::DeviceRegained))
            notify = &PlayerInput::NotifyDeviceRegained;
        else if (change == int32_t(InputUserChange::ControlsChanged))
            notify = &PlayerInput::NotifyControlsChanged;
        // Any other kind of user change has no notification for players and ends here.
        if (notify == nullptr)
            return;
        // Walks a copy, because a notified script may enable or disable players and so change the
        // real list in the middle of the loop.
        const std::vector<PlayerInput*> players = AllPlayers().s_ActivePlayers;
        for (PlayerInput* player : players)
            if (player->m_User == userId)
                (player->*notify)();
    }

    namespace
    {
        template <class List, class Callback> int32_t AddTo(List& list, int32_t& nextId, Callback callback)
        {
            // An empty callback is refused when it is added, not at the first notification, where
            // its origin would be hard to find.
            if (!callback)
                throw ArgumentNullException("value");
            // Appending with a growing id keeps the ids rising in list order. InvokeCallbacksSafe
            // depends on that, since it takes the first entry whose id is above the last one
            // called.
            list.emplace_back(nextId, std::move(callback));
            return nextId++;
        }
        template <class List> void RemoveFrom(List& list, int32_t id)
        {
            // An id that is not in the list removes nothing and raises no error.
            list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& entry) { return entry.first == id; }),
                       list.end());
        }
    } // namespace

    int32_t PlayerInput::AddDeviceLost(PlayerCallback callback)
    {
        return AddTo(native().m_DeviceLostCallbacks, native().nextCallbackId, std::move(callback));
    }
    int32_t PlayerInput::AddDeviceRegained(PlayerCallback callback)
    {
        return AddTo(native().m_DeviceRegainedCallbacks, native().nextCallbackId, std::move(callback));
    }
    int32_t PlayerInput::AddControlsChanged(PlayerCallback callback)
    {
        return AddTo(native().m_ControlsChangedCallbacks, native().nextCallbackId, std::move(callback));
    }
    int32_t PlayerInput::AddActionTriggered(ActionCallback callback)
    {
        return AddTo(native().actionCallbacks, native().nextCallbackId, std::move(callback));
    }
    void PlayerInput::RemoveCallback(int32_t id)
    {
        // The caller does not say which list an id belongs to, so each is searched. Ids are shared
        // out from one counter, so at most one list holds it.
        for (auto* list : {&native().m_DeviceLostCallbacks, &native().m_DeviceRegainedCallbacks,
                           &native().m_ControlsChangedCallbacks})
            RemoveFrom(*list, id);
        RemoveFrom(native().actionCallbacks, id);
    }

    // ---- Players ----

    int32_t PlayerInput::liveActionCopies()
    {
        return LiveCopies();
    }

    int32_t PlayerInput::activePlayerCount()
    {
        return int32_t(AllPlayers().s_ActivePlayers.size());
    }

    PlayerInput* PlayerInput::activePlayer(int32_t i)
    {
        // The argument is a position in the sorted list, not a player number: with players 2 and
        // 5, position 1 is player 5. A position out of range throws, and so does a negative one,
        // which turns into a huge unsigned value.
        return AllPlayers().s_ActivePlayers.at(size_t(i));
    }

    bool PlayerInput::get_isSinglePlayer()
    {
        // No player at all also counts as single. A manager with joining enabled makes the answer
        // false even for one player, which then stops taking up devices by itself.
        if (AllPlayers().s_ActivePlayers.size() > 1)
            return false;
        PlayerInputManager* manager = PlayerInputManager::instance();
        return manager == nullptr || !manager->m_JoiningEnabled;
    }

    PlayerInput* PlayerInput::FindPlayerByIndex(int32_t playerIndex)
    {
        // Requested numbers may repeat. The list keeps equal numbers in enabling order, so the
        // player enabled first is returned.
        for (PlayerInput* player : AllPlayers().s_ActivePlayers)
            if (player->m_PlayerIndex == playerIndex)
                return player;
        return nullptr;
    }

    PlayerInput* PlayerInput::FindPlayerPairedToDevice(InputDevice * device)
    {
        if (device == nullptr)
            throw ArgumentNullException("device");
        // Only enabled players are searched; a device that none of them holds gives null.
        for (PlayerInput* player : AllPlayers().s_ActivePlayers)
        {
            const std::vector<InputDevice*> paired = player->devices();
            if (std::find(paired.begin(), paired.end(), device) != paired.end())
                return player;
        }
        return nullptr;
    }

    PlayerInput* PlayerInput::Instantiate(Ref<GameObject> prefab, int32_t playerIndex,
                                          Ref<System::String> controlScheme, int32_t splitScreenIndex,
                                          const std::vector<InputDevice*>& pairWithDevices, bool destroyIfSetupFails)
    {
        if (!Object::op_Implicit(Ref<Object>(prefab)))
            throw ArgumentNullException("prefab");
        Players& players = AllPlayers();
        // OnEnable takes no arguments and runs while the clone is being made, so the request
        // travels through these static fields. InstantiatePrefab clears them afterwards.
        players.s_PendingPlayerIndex = playerIndex;
        players.s_PendingSplitScreenIndex = splitScreenIndex;
        players.s_PendingControlScheme = xk::Utf8Of(controlScheme);
        players.s_PendingDevices = pairWithDevices;
        players.s_DestroyIfSetupFails = destroyIfSetupFails;
        return InstantiatePrefab(prefab);
    }

    PlayerInput* PlayerInput::InstantiatePrefab(Ref<GameObject> prefab)
    {
        Players& players = AllPlayers();
        // Read before the clone wakes: an instantiation its enable starts resets the flag.
        const bool destroyIfSetupFails = players.s_DestroyIfSetupFails;
        Ref<GameObject> clone;
        {
            // The pending fields speak to the OnEnable of this clone only, whatever happens.
            struct ResetPending
            {
                Players& players;
                ~ResetPending()
                {
                    players.s_PendingDevices.clear();
                    players.s_PendingControlScheme.clear();
                    players.s_PendingPlayerIndex = -1;
                    players.s_PendingSplitScreenIndex = -1;
                    players.s_DestroyIfSetupFails = false;
                }
            };
            const ResetPending reset{players};
            clone = Object::Instantiate<GameObject>(prefab);
            // A prefab stored inactive gives a clone whose OnEnable has not run yet. Waking it
            // inside this scope lets it still see the pending request.
            clone->SetActive(true);
        }
        // The component may sit on a child of the clone and not on its root. Without one, the
        // whole clone is removed and the result is null.
        Ref<PlayerInput> player = clone->GetComponentInChildren<PlayerInput>();
        if (!player)
        {
            Object::DestroyImmediate(Ref<Object>(clone));
            LogError("The player prefab must have a PlayerInput component", prefab.get());
            return nullptr;
        }
        // Without the flag the player is returned even if it has no user or lacks required
        // devices; the caller can ask get_hasMissingRequiredDevices.
        if (!destroyIfSetupFails)
            return player.get();
        const InputUser user(player->m_User);
        // The set-up counts as failed if there is no user or a required device is missing. The
        // clone is then destroyed and the caller gets null.
        if (user.valid() && !user.hasMissingRequiredDevices())
            return player.get();
        Object::DestroyImmediate(Ref<Object>(clone));
        return nullptr;
    }

    // ---- Devices and control schemes ----

    void PlayerInput::AssignUserAndDevices()
    {
        // A valid user is kept and only its devices are released, so running this again for a new
        // asset pairs from a clean start.
        InputUser user(m_User);
        if (user.valid())
            user.UnpairDevices();
        const Players& players = AllPlayers();
        InputActionAsset* asset = native().asset;
        // Without an asset there are no schemes or bindings to choose by, so just the requested
        // devices are paired. With none requested the player has no user.
        if (asset == nullptr)
        {
            if (players.s_PendingDevices.empty())
                m_User = 0;
            // m_User takes the id that each pairing returns, so the first pairing settles the user
            // and the following devices go to the same one.
            for (InputDevice* device : players.s_PendingDevices)
                m_User = InputUser::PerformPairingWithDevice(device, InputUser(m_User)).id();
            return;
        }
        if (!asset->controlSchemes().empty())
        {
            // Becomes true when a pending scheme was tried, whether or not it worked, and then
            // rules out the search among unpaired devices below. A default scheme that fails does
            // not rule it out.
            bool requestedFailed = false;
            // The second name is empty whenever a scheme is pending, so the player's default is
            // tried only if no scheme was asked for.
            for (const std::string& requested :
                 {players.s_PendingControlScheme,
                  players.s_PendingControlScheme.empty() ? xk::Utf8Of(m_DefaultControlScheme) : std::string()})
            {
                if (requested.empty())
                    continue;
                if (const std::optional<InputControlScheme> scheme = asset->FindControlScheme(requested))
                    TryActivateControlScheme(*scheme);
                else
                    LogError("Cannot find control scheme '" + requested + "' in '" + asset->name() + "'", this);
                requestedFailed = !players.s_PendingControlScheme.empty();
                break;
            }
            // TryActivateControlScheme may have stored another user id, so the handle is made
            // again before it is asked for its scheme.
            user = InputUser(m_User);
            if (!(user.valid() && user.controlScheme()))
            {
                // Requested devices alone decide the scheme here. If none fits them, the player is
                // left without one and is not moved to other devices.
                if (!players.s_PendingDevices.empty())
                {
                    if (const InputControlScheme* found = InputControlScheme::FindSchemeForDevices(
                            players.s_PendingDevices, asset->controlSchemes(), nullptr, true))
                        TryActivateControlScheme(*found);
                }
                else if (!requestedFailed)
                {
                    if (const InputControlScheme* found = InputControlScheme::FindSchemeForDevices(
                            InputUser::GetUnpairedInputDevices(), asset->controlSchemes()))
                        TryActivateControlScheme(*found);
                }
            }
        }
        else if (!players.s_PendingDevices.empty())
        {
            for (InputDevice* device : players.s_PendingDevices)
                m_User = InputUser::PerformPairingWithDevice(device, InputUser(m_User)).id();
        }
        else
        {
            // With neither schemes nor a request, a free device is paired only if some binding
            // finds a control on it: an asset with nothing but gamepad bindings leaves the
            // keyboard alone.
            for (InputDevice* device : InputUser::GetUnpairedInputDevices())
                if (HasBindingForDevice(*device))
                    m_User = InputUser::PerformPairingWithDevice(device, InputUser(m_User)).id();
        }
        // Comes last, because each branch above may have changed m_User.
        if (InputUser(m_User).valid())
            InputUser(m_User).AssociateActionsWithUser(asset);
    }

    bool PlayerInput::TryActivateControlScheme(const InputControlScheme& scheme)
    {
        const std::vector<InputDevice*>& pending = AllPlayers().s_PendingDevices;
        // The requested devices are checked before the first one is paired, so a scheme that does
        // not suit them leaves the user untouched.
        for (InputDevice* device : pending)
            if (!scheme.SupportsDevice(*device))
                return false;
        for (InputDevice* device : pending)
            m_User = InputUser::PerformPairingWithDevice(device, InputUser(m_User)).id();
        // With no pending devices nothing above has made a user yet, and a scheme can only be
        // activated on one.
        if (!InputUser(m_User).valid())
            m_User = InputUser::CreateUser().id();
        InputUser user(m_User);
        // The requested devices are already paired at this point, so only what the scheme still
        // needs remains to be found.
        user.ActivateControlScheme(scheme).AndPairRemainingDevices();
        if (user.hasMissingRequiredDevices())
        {
            // A scheme that lacks required devices is undone: the empty scheme replaces it and the
            // devices are released. The user itself stays in m_User, so the caller can try another
            // scheme on it.
            user.ActivateControlScheme(InputControlScheme());
            user.UnpairDevices();
            return false;
        }
        return true;
    }

    bool PlayerInput::HasBindingForDevice(InputDevice & device)
    {
        InputActionAsset* asset = native().asset;
        if (asset == nullptr)
            return false;
        // One binding that finds a control on the device is enough. Composites and bindings with
        // an empty effective path are passed over.
        for (InputActionMap* map : asset->actionMaps())
            for (const InputBinding& binding : map->bindings())
                if (!binding.isComposite() && !binding.effectivePath().empty() &&
                    InputControlPath::TryFindControl(device, binding.effectivePath()) != nullptr)
                    return true;
        return false;
    }

    void PlayerInput::UnassignUserAndDevices()
    {
        InputUser user(m_User);
        if (user.valid())
            user.UnpairDevicesAndRemoveUser();
        // The asset can be used again after the user is gone, so its device list is taken off here
        // whether or not there was a valid user.
        if (InputActionAsset* asset = native().asset)
            asset->SetDevices(std::nullopt);
    }

    bool PlayerInput::SwitchControlScheme(const std::vector<InputDevice*>& devices)
    {
        InputActionAsset* asset = native().asset;
        if (asset == nullptr)
            throw InvalidOperationException("Must set actions on PlayerInput in order to be able to switch schemes");
        const InputControlScheme* found = InputControlScheme::FindSchemeForDevices(devices, asset->controlSchemes());
        // No fitting scheme means false, and the present pairing is left as it was.
        if (found == nullptr)
            return false;
        // The name goes into a new string before any re-pairing starts, so the pointer into the
        // asset's schemes is not needed afterwards.
        SwitchControlScheme(xk::NewStringUtf8(found->name.c_str()), devices);
        return true;
    }

    void PlayerInput::SwitchControlScheme(Ref<System::String> controlScheme, const std::vector<InputDevice*>& devices)
    {
        const std::string name = xk::Utf8Of(controlScheme);
        if (name.empty())
            throw ArgumentNullException("controlScheme");
        // Lives to the end of the method, so that unpairing, pairing and the change of scheme do
        // not each resolve the bindings again.
        const InputActionMap::BindingResolutionDeferral deferral = InputActionMap::BeginDeferredBindingResolution();
        InputUser user(m_User);
        user.UnpairDevices();
        for (InputDevice* device : devices)
            InputUser::PerformPairingWithDevice(device, user);
        user.ActivateControlScheme(name);
    }

    void PlayerInput::StartWatchingUnpairedDevices()
    {
        if (m_WatchingUnpairedDevices)
            return;
        native().m_UnpairedDeviceHandler = InputUser::AddUnpairedDeviceUsedListener(
            [this](InputControl& control, LowLevel::InputEventPtr) { OnUnpairedDeviceActivity(control); });
        // The setting is a count shared by all who listen: each start adds one and each stop takes
        // one away. The flag keeps a second start of the same player from being counted twice.
        InputUser::SetListenForUnpairedDeviceActivity(InputUser::listenForUnpairedDeviceActivity() + 1);
        m_WatchingUnpairedDevices = true;
    }

    void PlayerInput::StopWatchingUnpairedDevices()
    {
        if (!m_WatchingUnpairedDevices)
            return;
        InputUser::RemoveUnpairedDeviceUsedListener(native().m_UnpairedDeviceHandler);
        // Held at 0 or above, in case the count was lowered elsewhere in the meantime.
        InputUser::SetListenForUnpairedDeviceActivity(std::max(0, InputUser::listenForUnpairedDeviceActivity() - 1));
        m_WatchingUnpairedDevices = false;
    }

    void PlayerInput::StartWatchingDeviceChanges()
    {
        if (m_WatchingDeviceChanges)
            return;
        Native& own = native();
        // The manager is remembered here, because the current one may be another by the time the
        // watch stops.
        own.deviceChangeManager =
            InputManager::current() != nullptr ? InputManager::current() : &InputPackage::manager();
        own.m_DeviceChangeHandler = own.deviceChangeManager->AddDeviceChangeListener(
            [this](InputDevice& device, InputDeviceChange change) { OnDeviceChanged(device, change); });
        m_WatchingDeviceChanges = true;
    }

    void PlayerInput::OnDeviceChanged(InputDevice & device, InputDeviceChange change)
    {
        InputActionAsset* asset = native().asset;
        // OnEnable started the watch under these conditions, but players, joining and the asset
        // may have changed since, so they are tested again for each added device. A player without
        // a valid user takes no device here.
        if (change != InputDeviceChange::Added || !get_isSinglePlayer() || asset == nullptr ||
            !asset->controlSchemes().empty() || !HasBindingForDevice(device) || !InputUser(m_User).valid())
            return;
        InputUser::PerformPairingWithDevice(&device, InputUser(m_User));
    }

    void PlayerInput::StopWatchingDeviceChanges()
    {
        if (!m_WatchingDeviceChanges)
            return;
        Native& own = native();
        // The handler is removed only while the manager it was added to is still the current one.
        // A replaced manager may no longer exist, so the stored pointer is compared and not
        // followed.
        if (own.deviceChangeManager == InputManager::current() && own.deviceChangeManager != nullptr)
            own.deviceChangeManager->RemoveDeviceChangeListener(own.m_DeviceChangeHandler);
        own.deviceChangeManager = nullptr;
        m_WatchingDeviceChanges = false;
    }

    void PlayerInput::OnUnpairedDeviceActivity(InputControl & control)
    {
        // Tested at each activity, because a second player or a joining manager may have appeared
        // since the watch began.
        if (!get_isSinglePlayer() || m_NoAutoSwitchControlSchemes || AllPlayers().s_ActivePlayers.empty())
            return;
        // Works on the first listed player, so everything below goes through player and not
        // through this.
        PlayerInput* player = AllPlayers().s_ActivePlayers.front();
        InputActionAsset* asset = player->native().asset;
        if (asset == nullptr)
            return;
        // Holds back binding resolution until the method returns, since the steps below unpair,
        // pair and switch the scheme one after another.
        const InputActionMap::BindingResolutionDeferral deferral = InputActionMap::BeginDeferredBindingResolution();
        std::vector<InputDevice*> devices = InputUser::GetUnpairedInputDevices();
        InputDevice* device = control.device();
        if (devices.size() > 1)
        {
            // Moves the used device to the front, ahead of other free devices of its kind: from
            // mouse, pad A and pad B with pad B in use, the order becomes pad B, pad A, mouse.
            const auto at = std::find(devices.begin(), devices.end(), device);
            if (at != devices.end())
                std::iter_swap(devices.begin(), at);
        }
        // The player's present devices follow the free ones, so a scheme can combine both: using a
        // free mouse while the keyboard is paired can match a scheme that needs the two.
        for (InputDevice* paired : player->devices())
            devices.push_back(paired);
        const InputControlScheme* found = nullptr;
        InputControlScheme::MatchResult match;
        // If no scheme fits, the method ends before anything was unpaired, and the player keeps
        // its devices and scheme.
        if (!InputControlScheme::FindControlSchemeForDevices(devices, asset->controlSchemes(), found, match, device))
            return;
        // The scheme lives in the asset, which the pairing below may re-resolve: keep a copy.
        const InputControlScheme scheme = *found;
        InputUser user(player->m_User);
        // Read before the pairing gives the handle a user: a user made below still has to be tied
        // to the asset, while an existing one is not tied again.
        const bool wasValid = user.valid();
        if (wasValid)
            user.UnpairDevices();
        for (InputDevice* matched : match.devices())
        {
            // The handle takes the user that each pairing returns, so a user made for the first
            // device also receives the others.
            user = InputUser::PerformPairingWithDevice(matched, user);
            if (!wasValid)
                user.AssociateActionsWithUser(asset);
        }
        // Stored before the scheme is activated, so a controls-changed report raised by the
        // activation already finds this player by its user id.
        player->m_User = user.id();
        user.ActivateControlScheme(scheme);
    }
} // namespace KolviEngine::InputSystem
