#pragma once
// KolviEngine.InputSystem.OnScreen.OnScreenStick ("Input/On-Screen Stick"): a UI handle that
// moves a stick-like control of a virtual device while it is dragged: the offset from where
// the pointer went down, at most `movementRange` long, moves the handle from its start and is
// sent divided by the range; the release puts the handle back and sends (0, 0). Main thread.

#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "input/OnScreen/OnScreenControl.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace KolviEngine::InputSystem::OnScreen
{
    class OnScreenStick : public OnScreenControl,
                          public EventSystems::IPointerDownHandler,
                          public EventSystems::IPointerUpHandler,
                          public EventSystems::IDragHandler
    {
        XK_CLASS(OnScreenStick, OnScreenControl)
      public:
        float m_MovementRange;
        Ref<System::String> m_ControlPath;
        KolviEngine::Vector3 m_StartPos;
        KolviEngine::Vector2 m_PointerDownPos;

        void ctor();
        float get_movementRange() { return m_MovementRange; }
        void set_movementRange(float value) { m_MovementRange = value; }
        Ref<System::String> get_controlPathInternal() override { return m_ControlPath; }
        void set_controlPathInternal(Ref<System::String> value) override { m_ControlPath = value; }
        void Start();
        // ArgumentNullException for no event.
        void OnPointerDown(Ref<EventSystems::PointerEventData> eventData) override;
        void OnDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerUp(Ref<EventSystems::PointerEventData> eventData) override;

      private:
        // The event's screen position in the local space of the nearest rect transform above.
        KolviEngine::Vector2 LocalPosition(Ref<EventSystems::PointerEventData> eventData);
    };
} // namespace KolviEngine::InputSystem::OnScreen
