/*
 * Registers the button class with its serialized path field and turns pointer events into values
 * of its control. Press and release both go through SendValueToControl of the base class, which
 * does nothing when the component has no control and throws when the control does not hold a
 * float.
 */
#include "input/OnScreen/OnScreenButton.h"

#include "ui/ClassTables.h"
#include "ui/EventSystems/EventData.h"

namespace kos = KolviEngine::InputSystem::OnScreen;

// clang-format off
XK_BEGIN_CLASS(kos::OnScreenButton, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.OnScreen", "OnScreenButton", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Input/On-Screen Button"_s))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerDownHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerUpHandler)
    XK_FIELD(m_ControlPath, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_CTOR()
    XK_METHOD(get_controlPathInternal, xk::MA_Family | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_controlPathInternal, xk::MA_Family | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::OnScreen
{
    // The event data is not read: a press counts the same wherever on the element it lands.
    void OnScreenButton::OnPointerDown(Ref<EventSystems::PointerEventData>)
    {
        SendValueToControl(1.0f);
    }

    void OnScreenButton::OnPointerUp(Ref<EventSystems::PointerEventData>)
    {
        SendValueToControl(0.0f);
    }
} // namespace KolviEngine::InputSystem::OnScreen
