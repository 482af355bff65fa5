#pragma once
// KolviEngine.UI.Button: raises its click event on a left-button click or a submit, while
// it is active and interactable; a submit shows the pressed state for the fade duration.
// Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/Selectable.h"
#include "xk/iterator.h"

namespace KolviEngine::UI
{
    class Button : public Selectable, public EventSystems::IPointerClickHandler, public EventSystems::ISubmitHandler
    {
        XK_CLASS(Button, Selectable)
      public:
        class ButtonClickedEvent : public Events::KolviEvent
        {
            XK_CLASS(ButtonClickedEvent, Events::KolviEvent)
        };

        Ref<ButtonClickedEvent> m_OnClick;

        void ctor();
        Ref<ButtonClickedEvent> get_onClick() { return m_OnClick; }
        void set_onClick(Ref<ButtonClickedEvent> value) { m_OnClick = value; }
        void OnPointerClick(Ref<EventSystems::PointerEventData> eventData) override;
        void OnSubmit(Ref<EventSystems::BaseEventData> eventData) override;

      private:
        void Press();
        xk::Iterator OnFinishSubmit();
    };
} // namespace KolviEngine::UI
