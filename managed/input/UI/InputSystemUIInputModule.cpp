/*
 * Turns input-action callbacks into UI events. While the actions are hooked, OnAction routes their
 * callbacks to handlers that store values: move, submit and cancel in m_NavigationState, the rest
 * in the PointerModel that GetPointerStateIndexFor finds or allocates for the control's device or
 * finger. Process later reads this state, raycasts and executes the event handlers. Live pointers
 * fill the first m_PointerCount slots of m_PointerStates, with m_PointerIds parallel to it. Awake
 * fills the action references, OnEnable hooks and enables them, and OnDisable and OnDestroy undo
 * that.
 */
#include "input/UI/InputSystemUIInputModule.h"

#include "KolviEngine/Cursor.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/TextAsset.h"
#include "KolviEngine/Time.h"
#include "input/Actions/InputActions.h"
#include "input/Controls/InputControlTypes.h"
#include "input/Devices/InputDevice.h"
#include "input/System/InputPackage.h"
#include "input/System/InputRuntime.h"
#include "input/UI/PlayerEventSystem.h"
#include "input/UI/TrackedDeviceRaycaster.h"
#include "ui/ClassTables.h"
#include "ui/EventSystems/ExecuteEvents.h"
#include "xk/exception.h"

#include <exception>
#include <memory>
#include <string>

namespace kui = KolviEngine::InputSystem::UI;
using KolviEngine::EventSystems::ExecuteEvents;

// clang-format off
XK_BEGIN_ENUM(kui::UIAction, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "UIAction", xk::TA_Public)
    XK_ENUM_VALUE(Point) XK_ENUM_VALUE(Move) XK_ENUM_VALUE(LeftClick) XK_ENUM_VALUE(RightClick)
    XK_ENUM_VALUE(MiddleClick) XK_ENUM_VALUE(Submit) XK_ENUM_VALUE(Cancel) XK_ENUM_VALUE(Scroll)
    XK_ENUM_VALUE(TrackedOrientation) XK_ENUM_VALUE(TrackedPosition) XK_ENUM_VALUE(Count)
XK_END_CLASS()
XK_BEGIN_CLASS(kui::InputSystemUIInputModule, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "InputSystemUIInputModule", xk::TA_Public)
    XK_FIELD(m_MoveRepeatDelay, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"m_RepeatDelay"_s), XK_ATTR(KolviEngine::TooltipAttribute, u"The Initial delay (in seconds) between an initial move action and a repeated move action."_s)))
    XK_FIELD(m_MoveRepeatRate, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"m_RepeatRate"_s), XK_ATTR(KolviEngine::TooltipAttribute, u"The speed (in seconds) that the move action repeats itself once repeating (max 1 per frame)."_s)))
    XK_FIELD(m_TrackedDragThresholdScale, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Scales the Eventsystem.DragThreshold, for tracked devices, to make selection easier."_s)))
    XK_FIELD(m_ActionsAsset, xk::FA_Private)
    XK_FIELD(m_DefaultActions, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OwnedAsset, xk::FA_Private)
    XK_FIELD(m_Actions, xk::FA_Private)
    XK_FIELD(m_DeselectOnEmptyPress, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PointerSharing, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OwnsEnabledState, xk::FA_Private)
    XK_FIELD(m_ActionsHooked, xk::FA_Private)
    XK_FIELD(m_CallbackIds, xk::FA_Private)
    XK_FIELD(m_ControlsChangedCallback, xk::FA_Private)
    XK_FIELD(m_CurrentPointerId, xk::FA_Private)
    XK_FIELD(m_CurrentPointerIndex, xk::FA_Private)
    XK_FIELD(m_PointerIds, xk::FA_Private)
    XK_FIELD(m_PointerStates, xk::FA_Private)
    XK_FIELD(m_PointerCount, xk::FA_Private)
    XK_FIELD(m_NavigationState, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_moveRepeatDelay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_moveRepeatDelay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_moveRepeatRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_moveRepeatRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_repeatDelay, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"'repeatDelay' has been obsoleted; use 'moveRepeatDelay' instead. (KolviUpgradable) -> moveRepeatDelay"_s))
    XK_METHOD(set_repeatDelay, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_repeatRate, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"'repeatRate' has been obsoleted; use 'moveRepeatRate' instead. (KolviUpgradable) -> moveRepeatRate"_s))
    XK_METHOD(set_repeatRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_trackedDeviceSelect, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"'trackedDeviceSelect' has been obsoleted; use 'leftClick' instead."_s))
    XK_METHOD(set_trackedDeviceSelect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_trackedDragThresholdScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_trackedDragThresholdScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deselectOnEmptyPress, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_deselectOnEmptyPress, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pointerSharing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pointerSharing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_point, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_point, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_move, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_move, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_leftClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_leftClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_submit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_submit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cancel, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cancel, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_middleClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_middleClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rightClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rightClick, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scroll, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scroll, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_trackedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_trackedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_trackedOrientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_trackedOrientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(Awake, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDestroy, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ActivateModule, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Process, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(IsPointerOverGameObject, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetPointerStateIndexForId, xk::MA_Private)
    XK_METHOD(RemovePointerAt, xk::MA_Private)
    XK_METHOD(RemovePointerWithExit, xk::MA_Private)
    XK_METHOD(PurgeStalePointers, xk::MA_Private)
    XK_METHOD(ShouldIgnoreTransform, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem::UI
{
    namespace
    {
        // Sizes the reference array, the name table and the enable order, and doubled, the
        // callback ids; a new UIAction needs an entry in the name table and the enable order too.
        constexpr int32_t kActionCount = int32_t(UIAction::Count);
        // The registry's arrays grow by this many states at a time.
        constexpr int32_t kPointerGrowth = 10;
        // A second press on the same press handler within this many seconds counts on.
        constexpr float kMultiClickSeconds = 0.3f;
        // Scroll deltas from the actions are scaled to the UI's units.
        constexpr float kScrollScale = 0.05f;
        // The order in which the module enables, disables and checks its actions.
        constexpr UIAction kEnableOrder[kActionCount] = {
            UIAction::Point,          UIAction::LeftClick, UIAction::RightClick,
            UIAction::MiddleClick,    UIAction::Move,      UIAction::Submit,
            UIAction::Cancel,         UIAction::Scroll,    UIAction::TrackedOrientation,
            UIAction::TrackedPosition};
        // The references a new asset re-points, in order.
        constexpr UIAction kAssetOrder[] = {UIAction::Point,      UIAction::Move,        UIAction::LeftClick,
                                            UIAction::RightClick, UIAction::MiddleClick, UIAction::Scroll,
                                            UIAction::Submit,     UIAction::Cancel};

        // The input package and the engine have separate Vector2 types; values cross over here.
        KolviEngine::Vector2 ToEngine(InputSystem::Vector2 v)
        {
            return KolviEngine::Vector2(v.x, v.y);
        }

        // Compares with the engine's own object equality rather than by raw handle.
        bool SameObject(const Ref<GameObject>& a, const Ref<GameObject>& b)
        {
            return KolviEngine::Object::op_Equality(a, b);
        }
    } // namespace

    // Indexed by the UIAction value, so the order must follow the enum: Awake pairs entry i with
    // reference slot i. Each name is "map/action" in the default asset.
    const char* const InputSystemUIInputModule::kDefaultActionNames[kActionCount] = {
        "UI/Point",  "UI/Move",   "UI/LeftClick", "UI/RightClick",         "UI/MiddleClick",
        "UI/Submit", "UI/Cancel", "UI/Scroll",    "UI/TrackedOrientation", "UI/TrackedPosition"};

    // Sets the defaults and empty registries. An id and index of -1 mean that there is no current
    // pointer; the pointer arrays start at length 0 and grow in AllocatePointer, while the
    // callback array has two places per action from the start.
    void InputSystemUIInputModule::ctor()
    {
        m_MoveRepeatDelay = 0.5f;
        m_MoveRepeatRate = 0.1f;
        m_TrackedDragThresholdScale = 2.0f;
        m_DeselectOnEmptyPress = true;
        m_PointerSharing = PointerSharing::SharedMouseOrPen;
        m_CurrentPointerId = -1;
        m_CurrentPointerIndex = -1;
        m_Actions = xk::Array<Ref<InputActionReference>>::New(kActionCount);
        m_CallbackIds = xk::Array<int32_t>::New(2 * kActionCount);
        m_PointerIds = xk::Array<int32_t>::New(0);
        m_PointerStates = xk::Array<PointerModel>::New(0);
        BaseInputModule::ctor();
    }

    // Getter and setter both raise InvalidOperation: the property has no storage left behind it.
    Ref<InputActionReference> InputSystemUIInputModule::get_trackedDeviceSelect()
    {
        xk::ThrowInvalidOperation("'trackedDeviceSelect' has been obsoleted; use 'leftClick' instead.");
    }

    void InputSystemUIInputModule::set_trackedDeviceSelect(Ref<InputActionReference>)
    {
        xk::ThrowInvalidOperation("'trackedDeviceSelect' has been obsoleted; use 'leftClick' instead.");
    }

    // The slot may be empty, so callers go through InputActionReference::ActionOf, which gives
    // null for a null reference.
    Ref<InputActionReference> InputSystemUIInputModule::GetAction(UIAction which) const
    {
        return (*m_Actions)[int32_t(which)];
    }

    // ---- Actions: references, callbacks, enabling ----

    void InputSystemUIInputModule::SetActionCallback(UIAction which, bool install)
    {
        // The action is found through the slot's present reference. A callback must therefore be
        // removed before the slot is changed or cleared, else it stays on the old action with
        // nothing left to find it by.
        InputAction* action = InputActionReference::ActionOf(GetAction(which));
        if (action == nullptr)
            return;
        // Each action owns two neighbouring ids, performed at 2n and canceled at 2n + 1. LeftClick
        // has the value 2, so it uses places 4 and 5.
        int32_t& performed = (*m_CallbackIds)[2 * int32_t(which)];
        int32_t& canceled = (*m_CallbackIds)[2 * int32_t(which) + 1];
        if (install)
        {
            // The component outlives its subscriptions: they go at disable and destroy.
            InputSystemUIInputModule* self = this;
            // One callback serves both phases. OnAction is not told which one it was, so the
            // handlers go by the value they read.
            auto callback = [self, which](const CallbackContext& context) { self->OnAction(which, context); };
            performed = action->AddPerformed(callback);
            canceled = action->AddCanceled(callback);
        }
        else
        {
            action->RemovePerformed(performed);
            action->RemoveCanceled(canceled);
            performed = canceled = 0;
        }
    }

    void InputSystemUIInputModule::SetActionCallbacks(bool install)
    {
        // The flag speaks for the whole set, empty slots included. A slot filled while it is on
        // gets its callbacks from SwapActionReference.
        m_ActionsHooked = install;
        for (int32_t i = 0; i < kActionCount; ++i)
            SetActionCallback(UIAction(i), install);
    }

    void InputSystemUIInputModule::HookActions()
    {
        // The flag keeps a second call from subscribing twice, which would overwrite the first ids
        // and leave those callbacks impossible to remove.
        if (!m_ActionsHooked)
            SetActionCallbacks(true);
    }

    void InputSystemUIInputModule::UnhookActions()
    {
        // Makes a repeated call harmless: OnDestroy calls this again after OnDisable has already
        // done the work.
        if (m_ActionsHooked)
            SetActionCallbacks(false);
    }

    void InputSystemUIInputModule::SwapActionReference(UIAction which, Ref<InputActionReference> value)
    {
        Ref<InputActionReference> current = GetAction(which);
        if (xk::ReferenceEquals(current, value))
            return;
        // Both sides are resolved to their actions, because two distinct reference objects can
        // name the same one.
        InputAction* oldAction = InputActionReference::ActionOf(current);
        // The same action under another reference object changes nothing: the callbacks stay, and
        // so does the old reference object in the slot.
        if (current.raw() != nullptr && value.raw() != nullptr && oldAction == value->action())
            return;
        // Unhooking comes before the store and hooking after it, since SetActionCallback reads the
        // slot each time. While the module is unhooked only the slot changes, and HookActions
        // picks it up later.
        if (m_ActionsHooked)
            SetActionCallback(which, false);
        (*m_Actions)[int32_t(which)] = value;
        if (m_ActionsHooked)
            SetActionCallback(which, true);
    }

    // Empty slots are passed over, so a module without a single action counts as all enabled.
    bool InputSystemUIInputModule::AreAllActionsEnabled() const
    {
        for (UIAction which : kEnableOrder)
            if (InputAction* action = InputActionReference::ActionOf(GetAction(which)); action && !action->enabled())
                return false;
        return true;
    }

    void InputSystemUIInputModule::EnableAllActions()
    {
        // When everything already runs, the module takes no ownership, and DisableAllActions will
        // later leave the actions running for whoever enabled them.
        if (AreAllActionsEnabled())
            return;
        for (UIAction which : kEnableOrder)
            if (InputAction* action = InputActionReference::ActionOf(GetAction(which)))
                action->Enable();
        // Ownership covers the whole set. If one of ten actions was off, all ten are disabled
        // again later, including the nine that were already on.
        m_OwnsEnabledState = true;
    }

    void InputSystemUIInputModule::DisableAllActions()
    {
        if (!m_OwnsEnabledState)
            return;
        // Cleared along with the disabling, so that a second call does nothing until
        // EnableAllActions takes ownership again.
        m_OwnsEnabledState = false;
        for (UIAction which : kEnableOrder)
            if (InputAction* action = InputActionReference::ActionOf(GetAction(which)))
                action->Disable();
    }

    // Finds the counterpart of a reference's action in the current asset by map name and action
    // name, since ids are not compared across assets. The result is null when the reference, the
    // asset, the map or the action is missing.
    Ref<InputActionReference> InputSystemUIInputModule::ResolveInAsset(const Ref<InputActionReference>& reference) const
    {
        InputAction* action = InputActionReference::ActionOf(reference);
        InputActionAsset* asset = actionsAsset();
        if (action == nullptr || asset == nullptr || action->actionMap() == nullptr)
            return nullptr;
        InputActionMap* map = asset->FindActionMap(action->actionMap()->name());
        if (map == nullptr)
            return nullptr;
        return InputActionReference::Create(map->FindAction(action->name()));
    }

    void InputSystemUIInputModule::SetActionsAsset(InputActionAsset * asset)
    {
        if (asset == actionsAsset())
            return;
        // Read before anything is changed: after the next call the answer would be lost, and the
        // new actions would stay off.
        const bool wasEnabled = AreAllActionsEnabled();
        // Must come while the slots still name the old asset's actions, because disabling goes
        // through the slots.
        DisableAllActions();
        // ResolveInAsset searches actionsAsset(), so the new asset has to be in place before the
        // loop. A null asset makes each lookup fail and so empties the slots in kAssetOrder; the
        // two tracked slots are not in that list and keep their references.
        m_ActionsAsset = asset;
        for (UIAction which : kAssetOrder)
            SetAction(which, ResolveInAsset(GetAction(which)));
        if (wasEnabled)
            EnableAllActions();
    }

    void InputSystemUIInputModule::DropOwnedAsset()
    {
        // The field is a bare pointer that this class owns: Awake fills it from a unique_ptr and
        // this method deletes it. An asset given through SetActionsAsset is not owned and is left
        // alone.
        auto* owned = static_cast<InputActionAsset*>(m_OwnedAsset);
        if (owned == nullptr)
            return;
        // The references into it go first, then the asset.
        for (int32_t i = 0; i < kActionCount; ++i)
            if (Ref<InputActionReference> reference = (*m_Actions)[i]; reference.raw() && reference->asset() == owned)
                (*m_Actions)[i] = nullptr;
        // Cleared only if it still names the owned asset; SetActionsAsset may have put another one
        // there.
        if (m_ActionsAsset == owned)
            m_ActionsAsset = nullptr;
        // With the field null a repeated call returns at the top, so the asset is not deleted
        // twice.
        m_OwnedAsset = nullptr;
        delete owned;
    }

    // ---- Life cycle ----

    void InputSystemUIInputModule::Awake()
    {
        // The base class goes first. What follows loads the default actions once; without a
        // default text, or with an owned asset already there, the slots stay as they are.
        BaseInputModule::Awake();
        m_NavigationState.Reset();
        if (!m_DefaultActions || m_OwnedAsset != nullptr)
            return;
        // The actions watch the package's devices through its manager: it exists from here on.
        (void)InputPackage::manager();
        Ref<xk::Array<uint8_t>> bytes = m_DefaultActions->get_bytes();
        // The length is passed explicitly, so the text need not end in a zero byte.
        const std::string json(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->get_Length()));
        std::unique_ptr<InputActionAsset> asset;
        // A default text that cannot be read is logged and the module lives on with the slots it
        // had; the exception does not leave Awake.
        try
        {
            asset = InputActionAsset::FromJson(json);
        }
        catch (const std::exception& error)
        {
            Debug::LogError(
                Ref<System::Object>(xk::NewStringUtf8(
                    (std::string("The UI input module's default actions were refused: ") + error.what()).c_str())),
                Ref<KolviEngine::Object>(this));
            return;
        }
        // Ownership passes to the raw field here, and from now on DropOwnedAsset is what frees the
        // asset.
        m_OwnedAsset = asset.release();
        auto* owned = static_cast<InputActionAsset*>(m_OwnedAsset);
        // Only empty slots are filled, so references set beforehand win over the defaults. A name
        // the asset does not have leaves its slot empty, as Create gives null for a null action.
        for (int32_t i = 0; i < kActionCount; ++i)
            if (!(*m_Actions)[i])
                (*m_Actions)[i] = InputActionReference::Create(owned->FindAction(kDefaultActionNames[i]));
        m_ActionsAsset = owned;
    }

    void InputSystemUIInputModule::OnEnable()
    {
        BaseInputModule::OnEnable();
        // An id of 0 means not subscribed. The check keeps a repeated enable from adding a second
        // listener whose predecessor's id would be lost.
        if (m_ControlsChangedCallback == 0)
        {
            InputSystemUIInputModule* self = this;
            // The listener holds a bare pointer to this component, which is why OnDisable has to
            // remove it.
            m_ControlsChangedCallback = InputActionChanges::Add(
                [self](void*, InputActionChange change)
                {
                    if (change == InputActionChange::BoundControlsChanged)
                        self->OnControlsChanged();
                });
        }
        // Hooked before enabled, so that no callback raised from the first moment of an enabled
        // action is missed.
        HookActions();
        EnableAllActions();
    }

    void InputSystemUIInputModule::OnDisable()
    {
        BaseInputModule::OnDisable();
        if (m_ControlsChangedCallback != 0)
        {
            InputActionChanges::Remove(m_ControlsChangedCallback);
            m_ControlsChangedCallback = 0;
        }
        // Disabling comes before unhooking, the reverse of OnEnable: whatever callbacks the
        // disabling raises still reach the handlers and update the stored state.
        DisableAllActions();
        UnhookActions();
    }

    void InputSystemUIInputModule::OnDestroy()
    {
        BaseInputModule::OnDestroy();
        // Unhooking needs the references and their actions alive, so it has to come before
        // DropOwnedAsset at the end.
        UnhookActions();
        // The event data objects are managed and may be held elsewhere after the component is
        // gone; their bare device pointers are cleared so that they do not outlast the devices.
        for (int32_t i = 0; i < m_PointerCount; ++i)
            (*m_PointerStates)[i].eventData->device = nullptr;
        DropOwnedAsset();
    }

    void InputSystemUIInputModule::ActivateModule()
    {
        BaseInputModule::ActivateModule();
        // Keeps an existing selection and falls back to the event system's first object only when
        // there is none.
        Ref<GameObject> toSelect = get_eventSystem()->get_currentSelectedGameObject();
        if (!toSelect)
            toSelect = get_eventSystem()->get_firstSelectedGameObject();
        get_eventSystem()->SetSelectedGameObject(toSelect, GetBaseEventData());
    }

    void InputSystemUIInputModule::Process()
    {
        // Without focus nothing is dispatched, but each model is still closed for the frame, as it
        // would be after normal processing.
        if (!get_eventSystem()->get_isFocused())
        {
            m_NavigationState.OnFrameFinished();
            for (int32_t i = 0; i < m_PointerCount; ++i)
                (*m_PointerStates)[i].OnFrameFinished();
            return;
        }
        // Navigation runs before the pointers, so its handlers act on the selection as it was
        // before this frame's clicks change it.
        ProcessNavigation(m_NavigationState);
        // The bound is read anew on each pass because the body can remove states.
        for (int32_t i = 0; i < m_PointerCount; ++i)
        {
            PointerModel& state = (*m_PointerStates)[i];
            ProcessPointer(state);
            // A lifted finger's state goes in the frame of its release.
            if (state.eventData->pointerKind == PointerKind::Touch && !state.leftButton.get_isPressed())
            {
                // Removal moves the last state into place i, so the index steps back to process
                // that one too. With fingers A and B and A lifted, B moves to place 0, i goes to
                // -1 and then 0, and B is still handled this frame.
                RemovePointerAt(i);
                --i;
            }
        }
    }

    // ---- The pointer registry ----

    PointerModel& InputSystemUIInputModule::GetPointerStateAt(int32_t index)
    {
        // The arrays are longer than the live part, so the bound is m_PointerCount and not the
        // array length. The result names a slot rather than a pointer: after a removal the same
        // slot may hold another pointer's state.
        if (index < 0 || index >= m_PointerCount)
            xk::ThrowIndexOutOfRange();
        return (*m_PointerStates)[index];
    }

    // A pure lookup: unlike GetPointerStateIndexFor it neither allocates nor changes which pointer
    // is current. The result is -1 for an unknown id.
    int32_t InputSystemUIInputModule::GetPointerStateIndexForId(int32_t pointerId)
    {
        if (pointerId == m_CurrentPointerId)
            return m_CurrentPointerIndex;
        for (int32_t i = 0; i < m_PointerCount; ++i)
            if ((*m_PointerIds)[i] == pointerId)
                return i;
        return -1;
    }

    // Whether the device has at least one control bound to the action. This is how the module
    // tells pointer kinds apart: by the bindings in use, not by the device's class.
    bool InputSystemUIInputModule::Feeds(UIAction which, InputDevice * device) const
    {
        InputAction* action = InputActionReference::ActionOf(GetAction(which));
        if (action == nullptr || device == nullptr)
            return false;
        for (InputControl* control : action->controls())
            if (control->device() == device)
                return true;
        return false;
    }

    // Finds the state that a control's input belongs to, and makes it the current pointer. The
    // steps run from cheap to costly: the current pointer, a known id, then classification,
    // removal of pointers that may not coexist, and sharing or allocating a state. The caller must
    // have checked that the control has a device.
    int32_t InputSystemUIInputModule::GetPointerStateIndexFor(InputControl * control)
    {
        InputDevice* device = control->device();
        // A finger's controls have the TouchControl as parent. Controls directly under the
        // Touchscreen belong to no particular finger, so they are counted to its primary touch.
        TouchControl* touch = dynamic_cast<TouchControl*>(control->parent());
        if (auto* screen = dynamic_cast<Touchscreen*>(control->parent()); touch == nullptr && screen != nullptr)
            touch = screen->primaryTouch;
        // 0 stands for no touch; such input is then treated like that of any other device.
        const int32_t touchId = touch != nullptr ? touch->touchId->ReadValue() : 0;

        PointerKind kind = PointerKind::None;
        int32_t pointerId = device->deviceId();
        // Several fingers share one device id, so a touch needs an id made from both numbers to
        // get a state of its own.
        if (touchId != 0)
        {
            kind = PointerKind::Touch;
            pointerId = DevicePointerEventData::MakeTouchPointerId(device->deviceId(), touchId);
        }
        if (pointerId == m_CurrentPointerId)
            return m_CurrentPointerIndex;
        for (int32_t i = 0; i < m_PointerCount; ++i)
            if ((*m_PointerIds)[i] == pointerId)
            {
                m_CurrentPointerId = pointerId;
                m_CurrentPointerIndex = i;
                return i;
            }

        // Touches are already classified. The point action is asked first, so a device that feeds
        // both point and tracked position counts as a mouse or pen. One that feeds neither stays
        // None and never displaces other pointers.
        if (kind == PointerKind::None)
        {
            if (Feeds(UIAction::Point, device))
                kind = PointerKind::MouseOrPen;
            else if (Feeds(UIAction::TrackedPosition, device))
                kind = PointerKind::Tracked;
        }

        if (m_PointerSharing == PointerSharing::SharedMouseOrPen && kind != PointerKind::None)
        {
            // Mice and pens never share the screen with touches and tracked devices.
            const bool newIsMouse = kind == PointerKind::MouseOrPen;
            for (int32_t i = 0; i < m_PointerCount; ++i)
            {
                const bool isMouse = (*m_PointerStates)[i].eventData->pointerKind == PointerKind::MouseOrPen;
                if (isMouse != newIsMouse)
                {
                    // Removal moves the last state into place i, hence the step back. The exit
                    // events go out first, so nothing stays highlighted under a pointer that has
                    // gone. If the current pointer is among the removed, RemovePointerAt resets it
                    // to -1, and the code below allocates instead of taking over.
                    RemovePointerWithExit(i);
                    --i;
                }
            }
        }

        // One state serves several devices here: those of every pointer kind under SingleShared,
        // mice and pens alone under SharedMouseOrPen. Other combinations get a state per pointer
        // id further down.
        if (kind != PointerKind::None &&
            ((m_PointerSharing == PointerSharing::SingleShared) ||
             (m_PointerSharing == PointerSharing::SharedMouseOrPen && kind == PointerKind::MouseOrPen)))
        {
            if (m_CurrentPointerIndex == -1)
            {
                // The first pointer of a shared state; later devices take the other branch.
                m_CurrentPointerIndex = AllocatePointer(pointerId, touchId, kind, device);
                if (kind == PointerKind::Touch)
                    (*m_PointerStates)[m_CurrentPointerIndex].set_screenPosition(
                        ToEngine(touch->position->ReadValue()));
            }
            else
            {
                // Another device takes over the existing state. Only its identity is rewritten,
                // while position, hover and press carry on. With a mouse of id 2 and then a pen of
                // id 5, m_PointerIds[0] goes from 2 to 5, and the next mouse input misses the
                // lookup, comes here and turns it back to 2.
                Ref<DevicePointerEventData> eventData = (*m_PointerStates)[m_CurrentPointerIndex].eventData;
                eventData->device = device;
                eventData->pointerKind = kind;
                eventData->pointerId = pointerId;
                eventData->touchId = touchId;
                // The pose belongs to the device before, so it is zeroed.
                eventData->trackedPosition = Vector3(0, 0, 0);
                eventData->trackedOrientation = Quaternion(0, 0, 0, 0);
                (*m_PointerIds)[m_CurrentPointerIndex] = pointerId;
            }
            // Id and index are set as a pair; the shortcut at the top returns the index on the
            // strength of the id alone.
            m_CurrentPointerId = pointerId;
            return m_CurrentPointerIndex;
        }

        if (kind != PointerKind::None)
        {
            m_CurrentPointerIndex = AllocatePointer(pointerId, touchId, kind, device);
            // A new finger starts where it touches: at a lifted finger's place the position
            // does not change, so no point callback would move the new state there.
            if (kind == PointerKind::Touch)
                (*m_PointerStates)[m_CurrentPointerIndex].set_screenPosition(ToEngine(touch->position->ReadValue()));
            m_CurrentPointerId = pointerId;
            return m_CurrentPointerIndex;
        }

        // Input of no pointer kind (a keyboard's click binding, say) goes to the current pointer.
        if (m_CurrentPointerId != -1)
            return m_CurrentPointerIndex;
        // With no current pointer, one is made for the device most likely to point: the first
        // point control's, unless that is a touchscreen, since a finger that is not down has no
        // position to click at; then the first tracked device's; failing both, the asking device
        // itself gets a state of kind None.
        InputAction* point = InputActionReference::ActionOf(GetAction(UIAction::Point));
        InputAction* tracked = InputActionReference::ActionOf(GetAction(UIAction::TrackedPosition));
        std::vector<InputControl*> pointControls = point != nullptr ? point->controls() : std::vector<InputControl*>();
        std::vector<InputControl*> trackedControls =
            tracked != nullptr ? tracked->controls() : std::vector<InputControl*>();
        if (!pointControls.empty() && dynamic_cast<Touchscreen*>(pointControls[0]->device()) == nullptr)
        {
            InputDevice* mouse = pointControls[0]->device();
            m_CurrentPointerIndex = AllocatePointer(mouse->deviceId(), 0, PointerKind::MouseOrPen, mouse);
        }
        else if (!trackedControls.empty() && trackedControls[0]->device() != nullptr)
        {
            InputDevice* trackedDevice = trackedControls[0]->device();
            m_CurrentPointerIndex = AllocatePointer(trackedDevice->deviceId(), 0, PointerKind::Tracked, trackedDevice);
        }
        else
            m_CurrentPointerIndex = AllocatePointer(pointerId, touchId, PointerKind::None, device);
        // The current id is that of the asking device, even where the slot carries the mouse's.
        // Say a keyboard of id 1 clicks and the mouse has id 2: the slot is listed as 2, the
        // keyboard's next input stops at the first check, and the mouse's input finds the slot
        // through m_PointerIds.
        m_CurrentPointerId = pointerId;
        return m_CurrentPointerIndex;
    }

    // Appends a state behind the live ones and returns its index. It does not make the new pointer
    // current; that is left to the caller.
    int32_t InputSystemUIInputModule::AllocatePointer(int32_t pointerId, int32_t touchId, PointerKind kind,
                                                      InputDevice * device)
    {
        Ref<DevicePointerEventData> eventData;
        // A slot used before still holds the event data that RemovePointerAt emptied and left
        // there, so it is reused instead of allocating for each new finger.
        if (m_PointerCount < m_PointerStates->get_Length())
            eventData = (*m_PointerStates)[m_PointerCount].eventData;
        else
        {
            // Both arrays grow together, as one index serves both. The first pointer takes the
            // length from 0 to 10 and the eleventh takes it to 20.
            xk::Resize(m_PointerStates, m_PointerCount + kPointerGrowth);
            xk::Resize(m_PointerIds, m_PointerCount + kPointerGrowth);
        }
        // Slots that have just been added have no event data yet.
        if (!eventData.raw())
            eventData = xk::New<DevicePointerEventData>(get_eventSystem());
        const int32_t index = m_PointerCount++;
        (*m_PointerIds)[index] = pointerId;
        (*m_PointerStates)[index] = PointerModel::Make(pointerId, touchId, kind, device, eventData);
        return index;
    }

    void InputSystemUIInputModule::RemovePointerAt(int32_t index)
    {
        // Held in a local before the slot is overwritten, because it goes back into the freed slot
        // at the end.
        Ref<DevicePointerEventData> eventData = GetPointerStateAt(index).eventData;
        // The last state takes the freed place.
        const int32_t last = m_PointerCount - 1;
        // Moving the last state keeps the live part free of gaps at the cost of its order, so
        // loops that remove while counting up must look at the same index again. With ids 2, 7, 9,
        // removing place 0 leaves 9, 7.
        if (index != last)
        {
            (*m_PointerIds)[index] = (*m_PointerIds)[last];
            (*m_PointerStates)[index] = (*m_PointerStates)[last];
        }
        m_PointerCount = last;
        // The current pointer itself is going, so there is none until the next input picks one.
        if (index == m_CurrentPointerIndex)
        {
            m_CurrentPointerId = -1;
            m_CurrentPointerIndex = -1;
        }
        else if (m_CurrentPointerId != -1)
        {
            // The current pointer's state may just have moved: find it again by its id, so
            // that its input never lands in another pointer's state.
            m_CurrentPointerIndex = -1;
            // In the example above with 9 current, its index changes from 2 to 0 here.
            for (int32_t i = 0; i < m_PointerCount; ++i)
                if ((*m_PointerIds)[i] == m_CurrentPointerId)
                    m_CurrentPointerIndex = i;
            // An id without a slot would let the shortcut in GetPointerStateIndexFor return an
            // index of -1, so the pair is reset together.
            if (m_CurrentPointerIndex == -1)
                m_CurrentPointerId = -1;
        }

        // Emptied so that the next pointer to reuse it starts without the old one's hover, press
        // or drag. It then goes into the slot just past the live part. Without that, after a move,
        // this slot would still share the moved pointer's event data, and a later allocation would
        // put two pointers on one object.
        eventData->hovered->Clear();
        eventData->device = nullptr;
        eventData->pointerCurrentRaycast.Clear();
        eventData->pointerPressRaycast.Clear();
        eventData->set_pointerPress(nullptr);
        eventData->set_pointerPress(nullptr);
        eventData->pointerEnter = nullptr;
        eventData->rawPointerPress = nullptr;
        eventData->pointerDrag = nullptr;
        (*m_PointerStates)[m_PointerCount] = PointerModel{};
        (*m_PointerStates)[m_PointerCount].eventData = eventData;
    }

    void InputSystemUIInputModule::RemovePointerWithExit(int32_t index)
    {
        // For pointers that vanish without a release. The exit events must go out before
        // RemovePointerAt clears the hovered list they are sent from.
        Ref<DevicePointerEventData> eventData = GetPointerStateAt(index).eventData;
        if (eventData->pointerEnter)
            ProcessPointerMovement(eventData, nullptr);
        RemovePointerAt(index);
    }

    // Drops pointers whose device no longer feeds point, tracked position or tracked orientation,
    // as after a change of bindings. A state without a device counts as stale, because Feeds is
    // false for null.
    void InputSystemUIInputModule::PurgeStalePointers()
    {
        for (int32_t i = 0; i < m_PointerCount; ++i)
        {
            auto* device = static_cast<InputDevice*>((*m_PointerStates)[i].eventData->device);
            if (!Feeds(UIAction::Point, device) && !Feeds(UIAction::TrackedPosition, device) &&
                !Feeds(UIAction::TrackedOrientation, device))
            {
                RemovePointerWithExit(i);
                // The last state has moved into this place and needs its own check.
                --i;
            }
        }
    }

    // Answers for the current pointer when given a negative id, or for the first live one when
    // none is current. Other ids are tried as a pointer id first, and then as a touch id or the id
    // of a touchscreen.
    bool InputSystemUIInputModule::IsPointerOverGameObject(int32_t pointerOrTouchId)
    {
        int32_t index = -1;
        if (pointerOrTouchId < 0)
        {
            if (m_CurrentPointerId != -1)
                index = m_CurrentPointerIndex;
            else if (m_PointerCount > 0)
                index = 0;
        }
        else
        {
            index = GetPointerStateIndexForId(pointerOrTouchId);
            // The loop runs only if the pointer id was not found, and stops at the first match.
            // Given a touchscreen's device id, it therefore answers for the first of that screen's
            // fingers in the registry.
            for (int32_t i = 0; index == -1 && i < m_PointerCount; ++i)
            {
                Ref<DevicePointerEventData> eventData = (*m_PointerStates)[i].eventData;
                auto* device = static_cast<InputDevice*>(eventData->device);
                if (eventData->touchId == pointerOrTouchId ||
                    (eventData->touchId != 0 && device != nullptr && device->deviceId() == pointerOrTouchId))
                    index = i;
            }
        }
        if (index < 0 || index >= m_PointerCount)
            return false;
        // pointerEnter is what the last ProcessPointerMovement left, so the answer is as old as
        // the last Process.
        return KolviEngine::Object::op_Inequality((*m_PointerStates)[index].eventData->pointerEnter, nullptr);
    }

    // Entry for both performed and canceled callbacks. The handlers only record values; UI events
    // are sent from Process.
    void InputSystemUIInputModule::OnAction(UIAction which, const CallbackContext& context)
    {
        switch (which)
        {
        case UIAction::Point:
            return OnPoint(context);
        case UIAction::Move:
            return OnMove(context);
        case UIAction::Submit:
            return OnSubmit(context);
        case UIAction::Cancel:
            return OnCancel(context);
        case UIAction::LeftClick:
            return OnLeftClick(context);
        case UIAction::RightClick:
            return OnRightClick(context);
        case UIAction::MiddleClick:
            return OnMiddleClick(context);
        case UIAction::Scroll:
            return OnScroll(context);
        case UIAction::TrackedPosition:
            return OnTrackedPosition(context);
        case UIAction::TrackedOrientation:
            return OnTrackedOrientation(context);
        case UIAction::Count:
            return;
        }
    }

    void InputSystemUIInputModule::OnMove(const CallbackContext& context)
    {
        // The size is checked before reading, as a move action can be bound to controls of another
        // value type. Such a value counts as no movement, so an older direction does not stay
        // held.
        m_NavigationState.move = context.valueSizeInBytes() == sizeof(InputSystem::Vector2)
                                     ? ToEngine(context.ReadValue<InputSystem::Vector2>())
                                     : KolviEngine::Vector2(0, 0);
    }

    void InputSystemUIInputModule::OnSubmit(const CallbackContext& context)
    {
        // The button model takes the state at each callback, and ProcessNavigation later asks it
        // whether it was pressed this frame.
        m_NavigationState.submitButton.set_isPressed(context.ReadValueAsButton());
    }

    void InputSystemUIInputModule::OnCancel(const CallbackContext& context)
    {
        m_NavigationState.cancelButton.set_isPressed(context.ReadValueAsButton());
    }

    // Looking up a state has effects: it can allocate a pointer, remove others and change the
    // current one. A callback without a control or device touches nothing.
    PointerModel* InputSystemUIInputModule::PointerStateOf(const CallbackContext& context)
    {
        InputControl* control = context.control();
        if (control == nullptr || control->device() == nullptr)
            return nullptr;
        return &GetPointerStateAt(GetPointerStateIndexFor(control));
    }

    void InputSystemUIInputModule::OnPoint(const CallbackContext& context)
    {
        // A value of the wrong size is ignored and the old position kept, unlike in OnMove, where
        // it means zero.
        if (PointerModel* state = PointerStateOf(context);
            state != nullptr && context.valueSizeInBytes() == sizeof(InputSystem::Vector2))
            state->set_screenPosition(ToEngine(context.ReadValue<InputSystem::Vector2>()));
    }

    void InputSystemUIInputModule::OnClick(UIAction which, const CallbackContext& context)
    {
        PointerModel* state = PointerStateOf(context);
        if (state == nullptr)
            return;
        // Anything other than left or right is taken as the middle button, so this is to be called
        // with the three click actions only.
        ButtonState& button = which == UIAction::LeftClick    ? state->leftButton
                              : which == UIAction::RightClick ? state->rightButton
                                                              : state->middleButton;
        button.set_isPressed(context.ReadValueAsButton());
        // ProcessPointer skips a state without this flag, so a click by a pointer that has not
        // moved would otherwise not be dispatched.
        state->changedThisFrame = true;
    }

    void InputSystemUIInputModule::OnScroll(const CallbackContext& context)
    {
        if (PointerModel* state = PointerStateOf(context);
            state != nullptr && context.valueSizeInBytes() == sizeof(InputSystem::Vector2))
            state->set_scrollDelta(ToEngine(context.ReadValue<InputSystem::Vector2>()) * kScrollScale);
    }

    // Stores the device's place in the world. ProcessPointer hands it to the event data, and the
    // screen position follows from the raycast.
    void InputSystemUIInputModule::OnTrackedPosition(const CallbackContext& context)
    {
        if (PointerModel* state = PointerStateOf(context);
            state != nullptr && context.valueSizeInBytes() == sizeof(InputSystem::Vector3))
        {
            const InputSystem::Vector3 v = context.ReadValue<InputSystem::Vector3>();
            state->set_worldPosition(Vector3(v.x, v.y, v.z));
        }
    }

    void InputSystemUIInputModule::OnTrackedOrientation(const CallbackContext& context)
    {
        if (PointerModel* state = PointerStateOf(context);
            state != nullptr && context.valueSizeInBytes() == sizeof(InputSystem::Quaternion))
        {
            // The components are copied one by one because the package and the engine have
            // separate quaternion types.
            const InputSystem::Quaternion q = context.ReadValue<InputSystem::Quaternion>();
            state->set_worldOrientation(Quaternion(q.x, q.y, q.z, q.w));
        }
    }

    // ---- Pointer processing ----

    void InputSystemUIInputModule::ProcessPointer(PointerModel & state)
    {
        // An untouched pointer costs nothing: no raycast and no events until a callback changes
        // its state.
        if (!state.changedThisFrame)
            return;
        Ref<DevicePointerEventData> e = state.eventData;
        const PointerKind kind = e->pointerKind;
        const bool locked = Cursor::get_lockState() == CursorLockMode::Locked;
        if (kind == PointerKind::Tracked)
        {
            // The ray casters read the pose from the event data, so it has to be there before
            // PerformRaycast.
            e->trackedOrientation = state.get_worldOrientation();
            e->trackedPosition = state.get_worldPosition();
        }
        else if (kind == PointerKind::MouseOrPen && locked)
        {
            // A locked cursor has no meaningful place on screen; the pointer is parked at a
            // position outside it and does not move.
            e->position = KolviEngine::Vector2(-1, -1);
            e->delta = KolviEngine::Vector2(0, 0);
        }
        else
        {
            // The delta needs the old position, so it is taken before the position is replaced:
            // from (100, 100) to (110, 95) it is (10, -5).
            e->delta = state.get_screenPosition() - e->position;
            e->position = state.get_screenPosition();
        }
        e->Reset();
        e->pointerCurrentRaycast = PerformRaycast(e);
        if (kind == PointerKind::Tracked && e->pointerCurrentRaycast.get_isValid())
        {
            // A tracked pointer gets its screen position from what its ray hit, so delta and
            // position can only be set after the raycast. Without a hit the last position stays.
            const KolviEngine::Vector2 screen = e->pointerCurrentRaycast.screenPosition;
            e->delta = screen - e->position;
            e->position = screen;
        }

        // The three buttons share one event data object. For each, CopyPropertiesTo loads that
        // button's press and drag state, the steps below work on it, and CopyPropertiesFrom saves
        // it again, so one button's drag does not leak into the next one's.
        e->button = PointerEventData::InputButton::Left;
        state.leftButton.CopyPropertiesTo(e);
        const bool releasedTouch = kind == PointerKind::Touch && state.leftButton.get_wasReleasedThisFrame();
        const bool hidden = kind == PointerKind::MouseOrPen && locked;
        // A lifted finger and a locked mouse hover over nothing, so a null target sends the exits.
        // This is why Process can remove a released touch without sending them itself.
        ProcessPointerMovement(e, releasedTouch || hidden ? nullptr : e->pointerCurrentRaycast.get_gameObject());
        // The button goes before the drag: a press chooses the drag object first, and a release
        // clears it, so no drag event follows the end of a drag. Scrolling comes after the
        // movement because it goes to pointerEnter.
        ProcessPointerButton(state.leftButton, e);
        ProcessPointerButtonDrag(state.leftButton, e);
        ProcessScroll(state, e);

        // Movement and scrolling are not repeated for the right and middle buttons: hovering
        // belongs to the pointer, not to a button.
        e->button = PointerEventData::InputButton::Right;
        state.rightButton.CopyPropertiesTo(e);
        ProcessPointerButton(state.rightButton, e);
        ProcessPointerButtonDrag(state.rightButton, e);

        e->button = PointerEventData::InputButton::Middle;
        state.middleButton.CopyPropertiesTo(e);
        ProcessPointerButton(state.middleButton, e);
        ProcessPointerButtonDrag(state.middleButton, e);

        // Closes the frame for this state, after the last button has read its pressed and released
        // marks.
        state.OnFrameFinished();
    }

    // Returns the one hit that counts, or an empty result. m_RaycastResultCache is shared scratch
    // space and is left empty on the way out of each branch.
    RaycastResult InputSystemUIInputModule::PerformRaycast(Ref<DevicePointerEventData> eventData)
    {
        if (!eventData.raw())
            xk::ThrowArgumentNull("eventData");
        // Tracked pointers ask the tracked-device ray casters alone, the first with a hit answering.
        if (eventData->pointerKind == PointerKind::Tracked)
        {
            // The order of the list decides, not the distance: a later caster with a nearer hit is
            // not asked once an earlier one has answered.
            Ref<xk::List<Ref<TrackedDeviceRaycaster>>> raycasters = TrackedDeviceRaycaster::get_instances();
            const int32_t count = raycasters.raw() ? raycasters->get_Count() : 0;
            for (int32_t i = 0; i < count; ++i)
            {
                m_RaycastResultCache->Clear();
                raycasters->get_Item(i)->PerformRaycast(eventData, m_RaycastResultCache);
                if (m_RaycastResultCache->get_Count() > 0)
                {
                    RaycastResult result = m_RaycastResultCache->get_Item(0);
                    m_RaycastResultCache->Clear();
                    return result;
                }
            }
            return RaycastResult();
        }
        // Other pointers take part in the event system's common raycast, and the first usable
        // result wins.
        get_eventSystem()->RaycastAll(eventData, m_RaycastResultCache);
        RaycastResult result = FindFirstRaycast(m_RaycastResultCache);
        m_RaycastResultCache->Clear();
        return result;
    }

    // One clock for multiple clicks and move repeats. An installed input runtime takes precedence
    // over the engine's time; differences between two readings only make sense if both come from
    // the same source.
    float InputSystemUIInputModule::UnscaledTime()
    {
        if (LowLevel::IInputRuntime* runtime = LowLevel::InputRuntime::instance)
            return runtime->unscaledGameTime();
        return Time::get_unscaledTime();
    }

    bool InputSystemUIInputModule::ShouldIgnoreTransform(Ref<Transform> transform)
    {
        // Only a PlayerEventSystem with a root object restricts the UI: whatever lies outside that
        // root's hierarchy is ignored. With any other event system nothing is.
        Ref<PlayerEventSystem> players = xk::As<PlayerEventSystem>(get_eventSystem());
        if (!players.raw() || !players->m_RootObject)
            return false;
        return !transform->IsChildOf(players->m_RootObject->get_transform());
    }

    // Sends exit and enter events for a change of target and keeps the hovered list equal to the
    // objects that were entered and not yet left.
    void InputSystemUIInputModule::ProcessPointerMovement(Ref<DevicePointerEventData> e, Ref<GameObject> newTarget)
    {
        // With either end missing there is no common ancestor to stop at, so everything entered so
        // far is left. If only the old target is gone, the code goes on to enter the new one.
        if (!newTarget || !e->pointerEnter)
        {
            Ref<xk::List<Ref<GameObject>>> hovered = e->hovered;
            for (int32_t i = 0; i < hovered->get_Count(); ++i)
                ExecuteEvents::Execute<EventSystems::IPointerExitHandler>(hovered->get_Item(i), e,
                                                                          &ExecuteEvents::pointerExitHandler);
            hovered->Clear();
            if (!newTarget)
            {
                e->pointerEnter = nullptr;
                return;
            }
        }
        // The pointer is still over the same object, so there is nothing to leave or enter.
        if (SameObject(e->pointerEnter, newTarget) && newTarget)
            return;
        // Objects that contain both targets get no events. Moving from C to D, both children of B,
        // makes B the common root: C is left, D is entered, and B and its ancestors stay hovered.
        Ref<GameObject> commonRoot = FindCommonRoot(e->pointerEnter, newTarget);
        Ref<Transform> root = commonRoot ? commonRoot->get_transform() : nullptr;
        if (e->pointerEnter)
            for (Ref<Transform> t = e->pointerEnter->get_transform(); t && !KolviEngine::Object::op_Equality(t, root);
                 t = t->get_parent())
            {
                ExecuteEvents::Execute<EventSystems::IPointerExitHandler>(t->get_gameObject(), e,
                                                                          &ExecuteEvents::pointerExitHandler);
                e->hovered->Remove(t->get_gameObject());
            }
        // Set between the two walks, so exit handlers still see the old target in the event data
        // and enter handlers see the new one.
        e->pointerEnter = newTarget;
        // Climbs from the target to just below the common root. The walk also ends at the first
        // ignored transform, which keeps objects above a player's root from being entered.
        if (newTarget)
            for (Ref<Transform> t = newTarget->get_transform();
                 t && !KolviEngine::Object::op_Equality(t, root) && !ShouldIgnoreTransform(t); t = t->get_parent())
            {
                ExecuteEvents::Execute<EventSystems::IPointerEnterHandler>(t->get_gameObject(), e,
                                                                           &ExecuteEvents::pointerEnterHandler);
                e->hovered->Add(t->get_gameObject());
            }
    }

    void InputSystemUIInputModule::ProcessPointerButton(ButtonState & button, Ref<DevicePointerEventData> e)
    {
        // May be null: a press on empty space still goes through, so that it can clear the
        // selection.
        Ref<GameObject> target = e->pointerCurrentRaycast.get_gameObject();
        if (target && ShouldIgnoreTransform(target->get_transform()))
            return;
        // Press and release are separate checks with the press first, so a tap that begins and
        // ends between two Process calls gives both, in the right order.
        if (button.get_wasPressedThisFrame())
        {
            e->delta = KolviEngine::Vector2(0, 0);
            // A press starts a fresh gesture: the drag threshold is measured from pressPosition,
            // and the click stays possible until a drag takes it away.
            e->dragging = false;
            e->pressPosition = e->position;
            e->pointerPressRaycast = e->pointerCurrentRaycast;
            e->eligibleForClick = true;

            Ref<GameObject> selectTarget = ExecuteEvents::GetEventHandler<EventSystems::ISelectHandler>(target);
            // Clears the selection when the press lands on something other than the selected
            // object. On a spot without a select handler this happens only with
            // m_DeselectOnEmptyPress. The new object is not selected here.
            if (!SameObject(selectTarget, get_eventSystem()->get_currentSelectedGameObject()) &&
                (selectTarget || m_DeselectOnEmptyPress))
                get_eventSystem()->SetSelectedGameObject(nullptr, e);

            Ref<GameObject> pressed = ExecuteEvents::ExecuteHierarchy<EventSystems::IPointerDownHandler>(
                target, e, &ExecuteEvents::pointerDownHandler);
            const float now = UnscaledTime();
            // The time runs from the previous press, not from the first. Presses on one object at
            // 10.0, 10.25 and 10.5 seconds count 1, 2, 3, and one at 10.85 is 0.35 late and starts
            // again at 1.
            if (SameObject(pressed, e->lastPress) && now - e->clickTime < kMultiClickSeconds)
                ++e->clickCount;
            else
                e->clickCount = 1;
            e->clickTime = now;
            // If nothing handled the press, the nearest click handler becomes the pressed object,
            // so things that handle only clicks are still clicked on release.
            if (!pressed)
                pressed = ExecuteEvents::GetEventHandler<EventSystems::IPointerClickHandler>(target);
            e->set_pointerPress(pressed);
            e->rawPointerPress = target;
            // Only a candidate so far; dragging stays false until ProcessPointerButtonDrag sees
            // enough movement.
            e->pointerDrag = ExecuteEvents::GetEventHandler<EventSystems::IDragHandler>(target);
            if (e->pointerDrag)
                ExecuteEvents::Execute<EventSystems::IInitializePotentialDragHandler>(
                    e->pointerDrag, e, &ExecuteEvents::initializePotentialDrag);
        }
        if (button.get_wasReleasedThisFrame())
        {
            // Goes to the object that was pressed, even if the pointer has since moved off it.
            ExecuteEvents::Execute<EventSystems::IPointerUpHandler>(e->get_pointerPress(), e,
                                                                    &ExecuteEvents::pointerUpHandler);
            Ref<GameObject> clickHandler = ExecuteEvents::GetEventHandler<EventSystems::IPointerClickHandler>(target);
            // A click needs the release over the same click handler that was pressed, and no drag
            // that gave up the press. Otherwise a running drag ends in a drop on whatever is under
            // the pointer.
            if (SameObject(e->get_pointerPress(), clickHandler) && e->eligibleForClick)
                ExecuteEvents::Execute<EventSystems::IPointerClickHandler>(e->get_pointerPress(), e,
                                                                           &ExecuteEvents::pointerClickHandler);
            else if (e->dragging && e->pointerDrag)
                ExecuteEvents::ExecuteHierarchy<EventSystems::IDropHandler>(target, e, &ExecuteEvents::dropHandler);
            e->eligibleForClick = false;
            e->set_pointerPress(nullptr);
            e->rawPointerPress = nullptr;
            // The end of the drag comes after the drop, and pointerDrag is cleared only after
            // both, so the drop target can still see what is being dropped on it.
            if (e->dragging && e->pointerDrag)
                ExecuteEvents::Execute<EventSystems::IEndDragHandler>(e->pointerDrag, e,
                                                                      &ExecuteEvents::endDragHandler);
            e->dragging = false;
            e->pointerDrag = nullptr;
        }
        // Saves the result in this button's own model before the next button's state is loaded
        // into the event data.
        button.CopyPropertiesFrom(e);
    }

    void InputSystemUIInputModule::ProcessPointerButtonDrag(ButtonState & button, Ref<DevicePointerEventData> e)
    {
        // Drag events need movement in this frame and an object chosen at the press; holding still
        // sends none.
        if (!e->IsPointerMoving() || !e->pointerDrag)
            return;
        if (e->pointerKind == PointerKind::MouseOrPen && Cursor::get_lockState() == CursorLockMode::Locked)
            return;
        if (!e->dragging)
        {
            // Event data without useDragThreshold begins the drag on the first movement.
            if (e->useDragThreshold)
            {
                const double d2 = (e->pressPosition - e->position).get_sqrMagnitude();
                const double threshold = double(get_eventSystem()->get_pixelDragThreshold());
                // Squares are compared, which saves the root. With a threshold of 10 the limit is
                // 100, so a mouse move of (6, 8), squared length 100, just begins a drag. The
                // tracked scale multiplies the square: 2 gives 200, a distance of about 14.1.
                const double limit =
                    threshold * threshold *
                    (e->pointerKind == PointerKind::Tracked ? double(m_TrackedDragThresholdScale) : 1.0);
                if (limit > d2)
                    return;
            }
            ExecuteEvents::Execute<EventSystems::IBeginDragHandler>(e->pointerDrag, e,
                                                                    &ExecuteEvents::beginDragHandler);
            // Set after the begin event and kept until release, so the threshold is passed only
            // once per gesture.
            e->dragging = true;
        }
        // The dragged object is not the pressed one, as with a button inside a scrolling panel.
        // The button gets its pointer-up and loses the click, so releasing after the drag does not
        // trigger it.
        if (!SameObject(e->get_pointerPress(), e->pointerDrag))
        {
            ExecuteEvents::Execute<EventSystems::IPointerUpHandler>(e->get_pointerPress(), e,
                                                                    &ExecuteEvents::pointerUpHandler);
            e->eligibleForClick = false;
            e->set_pointerPress(nullptr);
            e->rawPointerPress = nullptr;
        }
        // The frame that begins a drag also sends its first drag event.
        ExecuteEvents::Execute<EventSystems::IDragHandler>(e->pointerDrag, e, &ExecuteEvents::dragHandler);
        button.CopyPropertiesFrom(e);
    }

    void InputSystemUIInputModule::ProcessScroll(PointerModel & state, Ref<DevicePointerEventData> e)
    {
        const KolviEngine::Vector2 delta = state.get_scrollDelta();
        // No scrolling, no event: a handler is not called with a delta of zero.
        if (Mathf::Approximately(delta.get_sqrMagnitude(), 0.0f))
            return;
        e->scrollDelta = delta;
        // Scrolling goes to what the pointer hovers over, or the nearest ancestor that handles it,
        // whether or not it is selected.
        Ref<GameObject> handler = ExecuteEvents::GetEventHandler<EventSystems::IScrollHandler>(e->pointerEnter);
        ExecuteEvents::ExecuteHierarchy<EventSystems::IScrollHandler>(handler, e, &ExecuteEvents::scrollHandler);
    }

    // ---- Navigation ----

    void InputSystemUIInputModule::ProcessNavigation(NavigationModel & nav)
    {
        Ref<EventSystems::EventSystem> events = get_eventSystem();
        bool used = false;
        // The selected object is updated before anything else, even when navigation events are
        // switched off. If it uses the event, as an active text field may, it keeps the frame's
        // move, submit and cancel from navigating.
        if (Ref<GameObject> selected = events->get_currentSelectedGameObject())
        {
            Ref<EventSystems::BaseEventData> data = GetBaseEventData();
            ExecuteEvents::Execute<EventSystems::IUpdateSelectedHandler>(selected, data,
                                                                         &ExecuteEvents::updateSelectedHandler);
            used = data->get_used();
        }
        if (!events->get_sendNavigationEvents())
            return;
        if (used)
        {
            // With the count at 0, a direction still held once the object stops using the event
            // moves at once, without the repeat delay.
            nav.consecutiveMoveCount = 0;
            nav.OnFrameFinished();
            return;
        }

        bool moveUsed = false;
        const KolviEngine::Vector2 move = nav.move;
        // Letting go of the direction resets the count, so tapping quickly moves on each tap,
        // however short the repeat delay has run.
        if (Mathf::Approximately(move.x, 0.0f) && Mathf::Approximately(move.y, 0.0f))
            nav.consecutiveMoveCount = 0;
        else
        {
            const float now = UnscaledTime();
            EventSystems::MoveDirection direction = EventSystems::MoveDirection::None;
            if (move.get_sqrMagnitude() > 0)
            {
                const float ax = move.x < 0 ? -move.x : move.x;
                const float ay = move.y < 0 ? -move.y : move.y;
                // The larger axis decides, and a tie goes to the vertical: (-0.8, 0.3) is Left,
                // and (0.5, 0.5) is Up.
                if (ax > ay)
                    direction = move.x > 0 ? EventSystems::MoveDirection::Right : EventSystems::MoveDirection::Left;
                else
                    direction = move.y > 0 ? EventSystems::MoveDirection::Up : EventSystems::MoveDirection::Down;
            }
            // A new direction is sent immediately, as if nothing had been held before.
            if (direction != nav.lastMoveDirection)
                nav.consecutiveMoveCount = 0;
            bool send = true;
            if (direction == EventSystems::MoveDirection::None)
            {
                nav.consecutiveMoveCount = 0;
                send = false;
            }
            else if (nav.consecutiveMoveCount != 0)
            {
                // The first repeat waits for the delay and later ones for the rate. With the
                // defaults of 0.5 and 0.1, a direction held from second 0 moves at 0, shortly
                // after 0.5, and then at most every 0.1 seconds.
                const float wait = nav.consecutiveMoveCount == 1 ? m_MoveRepeatDelay : m_MoveRepeatRate;
                send = now > nav.lastMoveTime + wait;
            }
            if (send)
            {
                // Made on first use and then reused. Reset comes first, because moveUsed below
                // must tell about this move and not an earlier one.
                if (!nav.eventData.raw())
                    nav.eventData = xk::New<EventSystems::AxisEventData>(events);
                nav.eventData->Reset();
                nav.eventData->moveVector = move;
                nav.eventData->moveDir = direction;
                ExecuteEvents::Execute<EventSystems::IMoveHandler>(events->get_currentSelectedGameObject(),
                                                                   nav.eventData, &ExecuteEvents::moveHandler);
                ++nav.consecutiveMoveCount;
                // The actual time is kept rather than the planned one, so a slow frame delays the
                // repeats and does not cause a burst to catch up.
                nav.lastMoveTime = now;
                nav.lastMoveDirection = direction;
                moveUsed = nav.eventData->get_used();
            }
        }

        // A move that was used takes the frame, and submit and cancel are not sent with it. The
        // selection is read again because the handlers above may have changed it.
        if (!moveUsed)
            if (Ref<GameObject> selected = events->get_currentSelectedGameObject())
            {
                Ref<EventSystems::BaseEventData> data = GetBaseEventData();
                if (nav.cancelButton.get_wasPressedThisFrame())
                    ExecuteEvents::Execute<EventSystems::ICancelHandler>(selected, data, &ExecuteEvents::cancelHandler);
                // Cancel and submit share one event data object with cancel going first, so a
                // cancel that was used suppresses a submit pressed in the same frame.
                if (!data->get_used() && nav.submitButton.get_wasPressedThisFrame())
                    ExecuteEvents::Execute<EventSystems::ISubmitHandler>(selected, data, &ExecuteEvents::submitHandler);
            }
        nav.OnFrameFinished();
    }
} // namespace KolviEngine::InputSystem::UI
