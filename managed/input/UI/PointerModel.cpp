/*
 * Keeps a pointer's state between input callbacks and the frame that consumes it, and moves button
 * press history in and out of the pointer's one event record. Make ties a model to a record; the
 * setters then store values and raise changedThisFrame. Around a button's processing,
 * CopyPropertiesTo loads that button's history into the record and CopyPropertiesFrom takes it
 * back, because the three buttons share the record. OnFrameFinished closes the cycle by clearing
 * what counts for one frame only.
 */
#include "input/UI/PointerModel.h"

#include "input/Devices/InputDevice.h"
#include "ui/EventSystems/EventSystem.h"
#include "xk/format.h"
#include "xk/register.h"
#include "xk/string.h"

using namespace xk::literals;
namespace kui = KolviEngine::InputSystem::UI;

// clang-format off
XK_BEGIN_ENUM(kui::PointerKind, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "PointerKind", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(MouseOrPen) XK_ENUM_VALUE(Touch) XK_ENUM_VALUE(Tracked)
XK_END_CLASS()
XK_BEGIN_ENUM(kui::PressTransition, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "PressTransition", xk::TA_Public)
    XK_ENUM_VALUE(Pressed) XK_ENUM_VALUE(Released) XK_ENUM_VALUE(PressedAndReleased) XK_ENUM_VALUE(Unchanged)
XK_END_CLASS()
XK_BEGIN_ENUM(kui::PointerSharing, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "PointerSharing", xk::TA_Public)
    XK_ENUM_VALUE(SharedMouseOrPen) XK_ENUM_VALUE(SingleShared) XK_ENUM_VALUE(NoSharing)
XK_END_CLASS()
XK_BEGIN_CLASS(kui::DevicePointerEventData, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "DevicePointerEventData", xk::TA_Public)
    XK_FIELD(device, xk::FA_Public)
    XK_FIELD(touchId, xk::FA_Public)
    XK_FIELD(pointerKind, xk::FA_Public)
    XK_FIELD(trackedPosition, xk::FA_Public)
    XK_FIELD(trackedOrientation, xk::FA_Public)
    XK_CTOR_SIG(void(Ref<KolviEngine::EventSystems::EventSystem>))
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(MakeTouchPointerId, xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_STRUCT(kui::ButtonState, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "ButtonState", xk::TA_NestedPublic)
    XK_NESTED_IN(kui::PointerModel)
    XK_FIELD(m_IsPressed, xk::FA_Private)
    XK_FIELD(pressTransition, xk::FA_Public)
    XK_FIELD(pressRaycast, xk::FA_Public)
    XK_FIELD(pressObject, xk::FA_Public)
    XK_FIELD(rawPressObject, xk::FA_Public)
    XK_FIELD(lastPressObject, xk::FA_Public)
    XK_FIELD(dragObject, xk::FA_Public)
    XK_FIELD(pressPosition, xk::FA_Public)
    XK_FIELD(clickTime, xk::FA_Public)
    XK_FIELD(clickCount, xk::FA_Public)
    XK_FIELD(dragging, xk::FA_Public)
    XK_METHOD(get_isPressed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isPressed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wasPressedThisFrame, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wasReleasedThisFrame, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CopyPropertiesTo, xk::MA_Public)
    XK_METHOD(CopyPropertiesFrom, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(kui::PointerModel, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "PointerModel", xk::TA_Public)
    XK_FIELD(changedThisFrame, xk::FA_Public)
    XK_FIELD(leftButton, xk::FA_Public)
    XK_FIELD(rightButton, xk::FA_Public)
    XK_FIELD(middleButton, xk::FA_Public)
    XK_FIELD(eventData, xk::FA_Public)
    XK_FIELD(m_ScreenPosition, xk::FA_Private)
    XK_FIELD(m_ScrollDelta, xk::FA_Private)
    XK_FIELD(m_WorldPosition, xk::FA_Private)
    XK_FIELD(m_WorldOrientation, xk::FA_Private)
    XK_METHOD(get_screenPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_screenPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scrollDelta, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scrollDelta, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_worldPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldOrientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_worldOrientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnFrameFinished, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::InputSystem::UI
{
    Ref<System::String> DevicePointerEventData::ToString()
    {
        // device is a void*, so the cast holds only if the pointer was stored as an InputDevice*.
        // Null is allowed and prints as (none).
        auto* inputDevice = static_cast<InputSystem::InputDevice*>(device);
        const std::string deviceName = inputDevice != nullptr ? inputDevice->name() : std::string("(none)");
        return xk::Format(
            u"{0}\ndevice: {1}\npointerKind: {2}\ntouchId: {3}\ntrackedPosition: {4}\ntrackedOrientation: {5}"_s,
            PointerEventData::ToString(), xk::NewStringUtf8(deviceName.c_str()), pointerKind, touchId, trackedPosition,
            trackedOrientation);
    }

    int32_t DevicePointerEventData::MakeTouchPointerId(int32_t deviceId, int32_t touchId)
    {
        // The device id fills the top eight bits and the touch id the lower 24: device 2, touch 5
        // gives 33554432 + 5 = 33554437. Ids stay distinct while touch ids lie in 0 to 16777215
        // and device ids differ in their low eight bits. The shift is done unsigned because a
        // device id of 128 or more reaches the sign bit; such ids come out negative.
        return int32_t(uint32_t(deviceId) << 24) + touchId;
    }

    // Overwrites the press fields another button may have left in the record. m_IsPressed and
    // pressTransition are not carried over; they live only in the ButtonState.
    void ButtonState::CopyPropertiesTo(Ref<PointerEventData> eventData) const
    {
        eventData->pointerPressRaycast = pressRaycast;
        eventData->pressPosition = pressPosition;
        eventData->clickCount = clickCount;
        eventData->clickTime = clickTime;
        // Through the setter: the record's last press becomes lastPressObject whenever the
        // two differ.
        eventData->set_pointerPress(lastPressObject);
        // The order matters. With last press A and current press B, the first call makes A the
        // record's press and this one replaces it with B, pushing A into lastPress. Swapped, the
        // record would end with A as its press and B as its last.
        eventData->set_pointerPress(pressObject);
        eventData->rawPointerPress = rawPressObject;
        eventData->pointerDrag = dragObject;
        eventData->dragging = dragging;
    }

    // Must run before another button's CopyPropertiesTo on the same record, or this button's
    // changes from the processing are overwritten and lost.
    void ButtonState::CopyPropertiesFrom(Ref<PointerEventData> eventData)
    {
        pressRaycast = eventData->pointerPressRaycast;
        pressObject = eventData->get_pointerPress();
        rawPressObject = eventData->rawPointerPress;
        lastPressObject = eventData->lastPress;
        dragObject = eventData->pointerDrag;
        pressPosition = eventData->pressPosition;
        clickTime = eventData->clickTime;
        clickCount = eventData->clickCount;
        dragging = eventData->dragging;
    }

    // The record must not be null, as it is written to at once. The model keeps a reference to it,
    // not a copy, so the caller's record and the model's are the same object.
    PointerModel PointerModel::Make(int32_t pointerId, int32_t touchId, PointerKind kind, void* device,
                                    Ref<DevicePointerEventData> eventData)
    {
        PointerModel model{};
        model.eventData = eventData;
        eventData->pointerId = pointerId;
        eventData->touchId = touchId;
        eventData->pointerKind = kind;
        eventData->device = device;
        model.changedThisFrame = false;
        // Pressed has the value 0, so a merely zeroed button would read as pressed this frame;
        // ButtonState's own initialiser starts the transition at Unchanged.
        model.leftButton = ButtonState{};
        model.rightButton = ButtonState{};
        model.middleButton = ButtonState{};
        model.m_ScreenPosition = Vector2(0, 0);
        model.m_ScrollDelta = Vector2(0, 0);
        model.m_WorldPosition = Vector3(0, 0, 0);
        model.m_WorldOrientation = Quaternion(0, 0, 0, 0);
        return model;
    }

    void PointerModel::set_screenPosition(Vector2 value)
    {
        // The flag is only raised here, never lowered: moving from (0, 0) to (5, 0) and back
        // within a frame still counts as changed.
        if (m_ScreenPosition != value)
            changedThisFrame = true;
        // Stored even when the comparison finds no difference, so the latest value is the one
        // kept.
        m_ScreenPosition = value;
    }

    void PointerModel::set_scrollDelta(Vector2 value)
    {
        if (m_ScrollDelta != value)
            changedThisFrame = true;
        m_ScrollDelta = value;
    }

    void PointerModel::set_worldPosition(Vector3 value)
    {
        if (m_WorldPosition != value)
            changedThisFrame = true;
        m_WorldPosition = value;
    }

    void PointerModel::set_worldOrientation(Quaternion value)
    {
        if (m_WorldOrientation != value)
            changedThisFrame = true;
        m_WorldOrientation = value;
    }

    // Position, world pose and m_IsPressed persist, so a pointer at rest or a held button needs no
    // new callback to stay as it is.
    void PointerModel::OnFrameFinished()
    {
        changedThisFrame = false;
        // Goes through the setter after the flag is cleared, so a scroll of (0, 1) raises the flag
        // again for the next frame. At that frame's end, if no more scroll came, the delta is
        // already zero and the flag stays down. Clearing the flag last would drop the extra frame.
        set_scrollDelta(Vector2(0, 0));
        // Without this, a press in one frame and a release in the next would combine into
        // PressedAndReleased, and the button would seem pressed anew; starting from Unchanged, the
        // release gives Released.
        leftButton.pressTransition = PressTransition::Unchanged;
        rightButton.pressTransition = PressTransition::Unchanged;
        middleButton.pressTransition = PressTransition::Unchanged;
    }
} // namespace KolviEngine::InputSystem::UI
