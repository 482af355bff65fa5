#pragma once
// KolviEngine.InputSystem.UI.InputSystemUIInputModule (image "Kolvi.InputSystem.dll"): the
// input module that drives the UI event system from the input package's actions instead of
// polling the legacy input. It listens to ten actions through action references, records what
// their performed and canceled callbacks deliver into one pointer state per pointer (a mouse or
// pen, each finger, each tracked device, as `pointerSharing` maps them) and into navigation
// state, and once a frame, in the event system's processing, turns that state into enter,
// exit, down, up, click, drag, drop, scroll, move, submit and cancel events.
//
// A bundle chooses it instead of the standalone module by putting it on its event system. Its
// default actions come from the baked text asset `m_DefaultActions` (".inputactions" JSON,
// the map "UI"), which it reads at awake into an asset it owns and frees at destroy; a player
// component hands it another asset through SetActionsAsset, which re-points the references to
// that asset's actions of the same names.
//
// The module enables the referenced actions it finds disabled and only ever disables those.
// Callbacks run inside the input update; the UI events go out in the event system's frame.
// Main thread.

#include "input/UI/InputActionReference.h"
#include "input/UI/NavigationModel.h"
#include "input/UI/PointerModel.h"
#include "ui/EventSystems/BaseInputModule.h"

namespace KolviEngine
{
    class TextAsset;
}

namespace KolviEngine::InputSystem
{
    class InputControl;
    class InputDevice;
    struct CallbackContext;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::UI
{
    // The module's action references, in the order their callbacks are installed.
    enum class UIAction : int32_t
    {
        Point = 0,
        Move = 1,
        LeftClick = 2,
        RightClick = 3,
        MiddleClick = 4,
        Submit = 5,
        Cancel = 6,
        Scroll = 7,
        TrackedOrientation = 8,
        TrackedPosition = 9,
        Count = 10,
    };

    class InputSystemUIInputModule : public EventSystems::BaseInputModule
    {
        XK_CLASS(InputSystemUIInputModule, EventSystems::BaseInputModule)
      public:
        // The default actions' names in the "UI" map of the baked asset, by UIAction.
        static const char* const kDefaultActionNames[int32_t(UIAction::Count)];

        float m_MoveRepeatDelay;
        float m_MoveRepeatRate;
        float m_TrackedDragThresholdScale;
        // The package's InputActionAsset the references resolve in (native).
        void* m_ActionsAsset;
        Ref<TextAsset> m_DefaultActions;
        // The asset read from m_DefaultActions (native), owned until destroy.
        void* m_OwnedAsset;
        // By UIAction.
        Ref<xk::Array<Ref<InputActionReference>>> m_Actions;
        bool m_DeselectOnEmptyPress;
        PointerSharing m_PointerSharing;
        bool m_OwnsEnabledState;
        bool m_ActionsHooked;
        // The performed and canceled callback ids of each reference's action (2 x UIAction).
        Ref<xk::Array<int32_t>> m_CallbackIds;
        int32_t m_ControlsChangedCallback;
        int32_t m_CurrentPointerId;
        int32_t m_CurrentPointerIndex;
        Ref<xk::Array<int32_t>> m_PointerIds;
        // Past m_PointerCount the slot keeps a removed state's cleaned record for reuse.
        Ref<xk::Array<PointerModel>> m_PointerStates;
        int32_t m_PointerCount;
        NavigationModel m_NavigationState;

        void ctor();

        float get_moveRepeatDelay() { return m_MoveRepeatDelay; }
        void set_moveRepeatDelay(float value) { m_MoveRepeatDelay = value; }
        float get_moveRepeatRate() { return m_MoveRepeatRate; }
        void set_moveRepeatRate(float value) { m_MoveRepeatRate = value; }
        float get_repeatDelay() { return m_MoveRepeatDelay; }
        void set_repeatDelay(float value) { m_MoveRepeatDelay = value; }
        float get_repeatRate() { return m_MoveRepeatRate; }
        void set_repeatRate(float value) { m_MoveRepeatRate = value; }
        float get_trackedDragThresholdScale() { return m_TrackedDragThresholdScale; }
        void set_trackedDragThresholdScale(float value) { m_TrackedDragThresholdScale = value; }
        bool get_deselectOnEmptyPress() { return m_DeselectOnEmptyPress; }
        void set_deselectOnEmptyPress(bool value) { m_DeselectOnEmptyPress = value; }
        PointerSharing get_pointerSharing() { return m_PointerSharing; }
        void set_pointerSharing(PointerSharing value) { m_PointerSharing = value; }
        // InvalidOperationException both ways: the left click replaced it.
        Ref<InputActionReference> get_trackedDeviceSelect();
        void set_trackedDeviceSelect(Ref<InputActionReference> value);

        Ref<InputActionReference> GetAction(UIAction which) const;
        // The swap of the references' rule: the same object or one resolving to the same action
        // changes nothing; otherwise the callbacks move with the reference while hooked.
        void SetAction(UIAction which, Ref<InputActionReference> value) { SwapActionReference(which, value); }
        Ref<InputActionReference> get_point() { return GetAction(UIAction::Point); }
        void set_point(Ref<InputActionReference> value) { SetAction(UIAction::Point, value); }
        Ref<InputActionReference> get_move() { return GetAction(UIAction::Move); }
        void set_move(Ref<InputActionReference> value) { SetAction(UIAction::Move, value); }
        Ref<InputActionReference> get_leftClick() { return GetAction(UIAction::LeftClick); }
        void set_leftClick(Ref<InputActionReference> value) { SetAction(UIAction::LeftClick, value); }
        Ref<InputActionReference> get_submit() { return GetAction(UIAction::Submit); }
        void set_submit(Ref<InputActionReference> value) { SetAction(UIAction::Submit, value); }
        Ref<InputActionReference> get_cancel() { return GetAction(UIAction::Cancel); }
        void set_cancel(Ref<InputActionReference> value) { SetAction(UIAction::Cancel, value); }
        Ref<InputActionReference> get_middleClick() { return GetAction(UIAction::MiddleClick); }
        void set_middleClick(Ref<InputActionReference> value) { SetAction(UIAction::MiddleClick, value); }
        Ref<InputActionReference> get_rightClick() { return GetAction(UIAction::RightClick); }
        void set_rightClick(Ref<InputActionReference> value) { SetAction(UIAction::RightClick, value); }
        Ref<InputActionReference> get_scroll() { return GetAction(UIAction::Scroll); }
        void set_scroll(Ref<InputActionReference> value) { SetAction(UIAction::Scroll, value); }
        Ref<InputActionReference> get_trackedPosition() { return GetAction(UIAction::TrackedPosition); }
        void set_trackedPosition(Ref<InputActionReference> value) { SetAction(UIAction::TrackedPosition, value); }
        Ref<InputActionReference> get_trackedOrientation() { return GetAction(UIAction::TrackedOrientation); }
        void set_trackedOrientation(Ref<InputActionReference> value) { SetAction(UIAction::TrackedOrientation, value); }

        InputActionAsset* actionsAsset() const { return static_cast<InputActionAsset*>(m_ActionsAsset); }
        // Re-points point, move, the three clicks, scroll, submit and cancel to the actions of
        // the same map and action names in `asset` (none where it has none); the tracked
        // references stay. The same asset again changes nothing.
        void SetActionsAsset(InputActionAsset* asset);

        void Awake() override;
        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;
        void ActivateModule() override;
        void Process() override;
        bool IsPointerOverGameObject(int32_t pointerOrTouchId) override;

        // The pointer registry.
        int32_t get_pointerCount() const { return m_PointerCount; }
        // IndexOutOfRangeException past the stored states.
        PointerModel& GetPointerStateAt(int32_t index);
        int32_t GetPointerStateIndexForId(int32_t pointerId);
        // The state input from `control` goes to, made when needed; always a valid index.
        int32_t GetPointerStateIndexFor(InputControl* control);
        int32_t AllocatePointer(int32_t pointerId, int32_t touchId, PointerKind kind, InputDevice* device);
        void RemovePointerAt(int32_t index);
        void RemovePointerWithExit(int32_t index);
        void PurgeStalePointers();

        // The action callbacks (their performed and canceled notifications), by reference.
        void OnAction(UIAction which, const CallbackContext& context);
        void OnPoint(const CallbackContext& context);
        void OnMove(const CallbackContext& context);
        void OnSubmit(const CallbackContext& context);
        void OnCancel(const CallbackContext& context);
        void OnLeftClick(const CallbackContext& context) { OnClick(UIAction::LeftClick, context); }
        void OnRightClick(const CallbackContext& context) { OnClick(UIAction::RightClick, context); }
        void OnMiddleClick(const CallbackContext& context) { OnClick(UIAction::MiddleClick, context); }
        void OnScroll(const CallbackContext& context);
        void OnTrackedPosition(const CallbackContext& context);
        void OnTrackedOrientation(const CallbackContext& context);
        // The package's news that the controls of actions changed: stale pointers go.
        void OnControlsChanged() { PurgeStalePointers(); }

        // Per-frame processing (one pointer, navigation).
        void ProcessPointer(PointerModel& state);
        RaycastResult PerformRaycast(Ref<DevicePointerEventData> eventData);
        void ProcessPointerMovement(Ref<DevicePointerEventData> eventData, Ref<GameObject> newTarget);
        void ProcessPointerButton(ButtonState& button, Ref<DevicePointerEventData> eventData);
        void ProcessPointerButtonDrag(ButtonState& button, Ref<DevicePointerEventData> eventData);
        void ProcessScroll(PointerModel& state, Ref<DevicePointerEventData> eventData);
        void ProcessNavigation(NavigationModel& navigation);
        bool ShouldIgnoreTransform(Ref<Transform> transform);
        // The clock of move repeats and multi-clicks: the installed input runtime's unscaled
        // game time; without one (the module driven on its own) the engine's unscaled time,
        // which is what the device runtime answers.
        static float UnscaledTime();

      private:
        void OnClick(UIAction which, const CallbackContext& context);
        // The pointer state of the context's control; null for a context without one.
        PointerModel* PointerStateOf(const CallbackContext& context);
        // A reference's swap: see SetAction.
        void SwapActionReference(UIAction which, Ref<InputActionReference> value);
        bool Feeds(UIAction which, InputDevice* device) const;
        void SetActionCallback(UIAction which, bool install);
        void SetActionCallbacks(bool install);
        void HookActions();
        void UnhookActions();
        bool AreAllActionsEnabled() const;
        void EnableAllActions();
        void DisableAllActions();
        Ref<InputActionReference> ResolveInAsset(const Ref<InputActionReference>& reference) const;
        void DropOwnedAsset();
    };
} // namespace KolviEngine::InputSystem::UI

XK_ENUM_DECL(KolviEngine::InputSystem::UI::UIAction)
