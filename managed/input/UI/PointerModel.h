#pragma once
// What the UI input module keeps per pointer between its action callbacks and its frame
// (image "Kolvi.InputSystem.dll", namespace KolviEngine.InputSystem.UI): the pointer's kind,
// each button's press history (`ButtonState`), the pointer's latest position, scroll and
// world pose (`PointerModel`) and the one event record it reuses frame after frame
// (`DevicePointerEventData`). The records are managed values, kept in the module's managed
// arrays, so the objects they name stay reachable. Main thread.

#include "KolviEngine/Quaternion.h"
#include "ui/EventSystems/EventData.h"

namespace KolviEngine::InputSystem::UI
{
    using xk::Ref;
    // The engine's value types, not the package's of the same names.
    using EventSystems::PointerEventData;
    using EventSystems::RaycastResult;
    using KolviEngine::Quaternion;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;

    enum class PointerKind : int32_t
    {
        None = 0,
        MouseOrPen = 1,
        Touch = 2,
        Tracked = 3,
    };

    // What happened to a button since the last frame end.
    enum class PressTransition : int32_t
    {
        Pressed = 0,
        Released = 1,
        PressedAndReleased = 2,
        Unchanged = 3,
    };

    // The transition after a change of a button's pressed state: a press after nothing is
    // Pressed, a release after nothing Released, a release after a press PressedAndReleased;
    // the rest stay.
    inline PressTransition NextPressTransition(PressTransition current, bool pressed)
    {
        if (current == PressTransition::Unchanged)
            return pressed ? PressTransition::Pressed : PressTransition::Released;
        if (current == PressTransition::Pressed && !pressed)
            return PressTransition::PressedAndReleased;
        return current;
    }

    // How the pointers that deliver input map to pointer states.
    enum class PointerSharing : int32_t
    {
        // All mice and pens share one state; each touch and tracked device has its own; the
        // two groups never live side by side.
        SharedMouseOrPen = 0,
        SingleShared = 1,
        NoSharing = 2,
    };

    class DevicePointerEventData : public PointerEventData
    {
        XK_CLASS(DevicePointerEventData, PointerEventData)
      public:
        // The package's InputDevice (native); the module clears it before the device goes.
        void* device;
        int32_t touchId;
        PointerKind pointerKind;
        Vector3 trackedPosition;
        Quaternion trackedOrientation;

        void ctor(Ref<EventSystems::EventSystem> eventSystem) { PointerEventData::ctor(eventSystem); }
        Ref<System::String> ToString() override;
        // (deviceId << 24) + touchId, in 32-bit arithmetic.
        static int32_t MakeTouchPointerId(int32_t deviceId, int32_t touchId);
    };

    struct ButtonState
    {
        XK_STRUCT(ButtonState)
        bool m_IsPressed;
        PressTransition pressTransition = PressTransition::Unchanged;
        RaycastResult pressRaycast;
        Ref<GameObject> pressObject;
        Ref<GameObject> rawPressObject;
        Ref<GameObject> lastPressObject;
        Ref<GameObject> dragObject;
        Vector2 pressPosition;
        float clickTime = 0;
        int32_t clickCount = 0;
        bool dragging = false;

        bool get_isPressed() const { return m_IsPressed; }
        // A change moves the transition (NextPressTransition).
        void set_isPressed(bool value)
        {
            if (m_IsPressed == value)
                return;
            m_IsPressed = value;
            pressTransition = NextPressTransition(pressTransition, value);
        }
        bool get_wasPressedThisFrame() const
        {
            return pressTransition == PressTransition::Pressed ||
                   pressTransition == PressTransition::PressedAndReleased;
        }
        bool get_wasReleasedThisFrame() const
        {
            return pressTransition == PressTransition::Released ||
                   pressTransition == PressTransition::PressedAndReleased;
        }
        // The press history into the shared record before this button's processing, and back.
        void CopyPropertiesTo(Ref<PointerEventData> eventData) const;
        void CopyPropertiesFrom(Ref<PointerEventData> eventData);
    };

    struct PointerModel
    {
        XK_STRUCT(PointerModel)
        bool changedThisFrame;
        ButtonState leftButton;
        ButtonState rightButton;
        ButtonState middleButton;
        Ref<DevicePointerEventData> eventData;
        Vector2 m_ScreenPosition;
        Vector2 m_ScrollDelta;
        Vector3 m_WorldPosition;
        // All four zero (not the identity) until the orientation action delivers one.
        Quaternion m_WorldOrientation;

        // Writes the id, touch id, kind and device into the record it is given.
        static PointerModel Make(int32_t pointerId, int32_t touchId, PointerKind kind, void* device,
                                 Ref<DevicePointerEventData> eventData);

        // Each setter marks the state changed only when the value differs by the engine's
        // inequality of its type.
        Vector2 get_screenPosition() const { return m_ScreenPosition; }
        void set_screenPosition(Vector2 value);
        Vector2 get_scrollDelta() const { return m_ScrollDelta; }
        void set_scrollDelta(Vector2 value);
        Vector3 get_worldPosition() const { return m_WorldPosition; }
        void set_worldPosition(Vector3 value);
        Quaternion get_worldOrientation() const { return m_WorldOrientation; }
        void set_worldOrientation(Quaternion value);
        // The frame's end: unchanged, no scroll (a scroll therefore counts as a change of the
        // next frame too), every button's transition Unchanged.
        void OnFrameFinished();
    };
} // namespace KolviEngine::InputSystem::UI

XK_ENUM_DECL(KolviEngine::InputSystem::UI::PointerKind)
XK_ENUM_DECL(KolviEngine::InputSystem::UI::PressTransition)
XK_ENUM_DECL(KolviEngine::InputSystem::UI::PointerSharing)
