#pragma once
// The UI input module's keyboard and gamepad navigation state (image "Kolvi.InputSystem.dll"):
// the latest move vector, the run of move events sent in one direction with the time and
// direction of the last, and the submit and cancel buttons' press history. A managed value
// the module holds. Main thread.

#include "input/UI/PointerModel.h"

namespace KolviEngine::InputSystem::UI
{
    struct NavigationButton
    {
        XK_STRUCT(NavigationButton)
        bool m_IsPressed;
        PressTransition pressTransition = PressTransition::Unchanged;

        bool get_isPressed() const { return m_IsPressed; }
        // As ButtonState's: a change moves the transition.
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
    };

    struct NavigationModel
    {
        XK_STRUCT(NavigationModel)
        Vector2 move;
        int32_t consecutiveMoveCount;
        EventSystems::MoveDirection lastMoveDirection;
        float lastMoveTime;
        NavigationButton submitButton;
        NavigationButton cancelButton;
        // Made on first use and reused.
        Ref<EventSystems::AxisEventData> eventData;

        // No move and no transitions; the run, its time and the record stay.
        void Reset();
        void OnFrameFinished();
    };
} // namespace KolviEngine::InputSystem::UI
