#pragma once
// KolviEngine.InputSystem.OnScreen.OnScreenButton ("Input/On-Screen Button"): a UI element that
// presses a button control of a virtual device while a pointer is down on it (1 at the press,
// 0 at the release). Main thread.

#include "input/OnScreen/OnScreenControl.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace KolviEngine::InputSystem::OnScreen
{
    class OnScreenButton : public OnScreenControl,
                           public EventSystems::IPointerDownHandler,
                           public EventSystems::IPointerUpHandler
    {
        XK_CLASS(OnScreenButton, OnScreenControl)
      public:
        Ref<System::String> m_ControlPath;

        void ctor() { OnScreenControl::ctor(); }
        Ref<System::String> get_controlPathInternal() override { return m_ControlPath; }
        void set_controlPathInternal(Ref<System::String> value) override { m_ControlPath = value; }
        void OnPointerDown(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerUp(Ref<EventSystems::PointerEventData> eventData) override;
    };
} // namespace KolviEngine::InputSystem::OnScreen
