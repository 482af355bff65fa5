/*
 * Registers the navigation button and model with the managed type system and clears the model's
 * state at two strengths. Button changes come in through set_isPressed and are read back as
 * transitions until one of the two methods wipes them.
 */
#include "input/UI/NavigationModel.h"

#include "xk/register.h"

namespace kui = KolviEngine::InputSystem::UI;

// clang-format off
XK_BEGIN_STRUCT(kui::NavigationButton, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "NavigationButton", xk::TA_Public)
    XK_FIELD(m_IsPressed, xk::FA_Private)
    XK_FIELD(pressTransition, xk::FA_Public)
    XK_METHOD(get_isPressed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_isPressed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wasPressedThisFrame, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(kui::NavigationModel, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "NavigationModel", xk::TA_Public)
    XK_FIELD(move, xk::FA_Public)
    XK_FIELD(consecutiveMoveCount, xk::FA_Public)
    XK_FIELD(lastMoveDirection, xk::FA_Public)
    XK_FIELD(lastMoveTime, xk::FA_Public)
    XK_FIELD(submitButton, xk::FA_Public)
    XK_FIELD(cancelButton, xk::FA_Public)
    XK_FIELD(eventData, xk::FA_Public)
    XK_METHOD(Reset, xk::MA_Public)
    XK_METHOD(OnFrameFinished, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::UI
{
    void NavigationModel::Reset()
    {
        move = Vector2(0, 0);
        // m_IsPressed stays as it was: a button held across the reset reports no new press until
        // it has been released, because set_isPressed(true) returns early.
        submitButton.pressTransition = PressTransition::Unchanged;
        cancelButton.pressTransition = PressTransition::Unchanged;
    }

    // Leaves move alone, unlike Reset, so the last direction carries into the next frame.
    void NavigationModel::OnFrameFinished()
    {
        submitButton.pressTransition = PressTransition::Unchanged;
        cancelButton.pressTransition = PressTransition::Unchanged;
    }
} // namespace KolviEngine::InputSystem::UI
