#pragma once
// KolviEngine.EventSystems.PointerInputModule: the base of the touch and mouse modules: a
// table of one reused pointer record per pointer id (touches by finger id, the mouse
// buttons as -1, -2, -3), the three mouse buttons' press states of the frame, and the
// move and drag rules. Main thread.

#include "ui/EventSystems/BaseInputModule.h"

namespace KolviEngine::EventSystems
{
    class PointerInputModule : public BaseInputModule
    {
        XK_CLASS(PointerInputModule, BaseInputModule)
      public:
        static constexpr int32_t kMouseLeftId = -1;
        static constexpr int32_t kMouseRightId = -2;
        static constexpr int32_t kMouseMiddleId = -3;
        static constexpr int32_t kFakeTouchesId = -4;

        class MouseButtonEventData : public System::Object
        {
            XK_CLASS(MouseButtonEventData, System::Object)
          public:
            PointerEventData::FramePressState buttonState = PointerEventData::FramePressState::NotChanged;
            Ref<PointerEventData> buttonData;

            bool PressedThisFrame()
            {
                return buttonState == PointerEventData::FramePressState::Pressed ||
                       buttonState == PointerEventData::FramePressState::PressedAndReleased;
            }
            bool ReleasedThisFrame()
            {
                return buttonState == PointerEventData::FramePressState::Released ||
                       buttonState == PointerEventData::FramePressState::PressedAndReleased;
            }
        };

        class ButtonState : public System::Object
        {
            XK_CLASS(ButtonState, System::Object)
          public:
            PointerEventData::InputButton m_Button = PointerEventData::InputButton::Left;
            Ref<MouseButtonEventData> m_EventData;

            Ref<MouseButtonEventData> get_eventData() { return m_EventData; }
            void set_eventData(Ref<MouseButtonEventData> value) { m_EventData = value; }
            PointerEventData::InputButton get_button() { return m_Button; }
            void set_button(PointerEventData::InputButton value) { m_Button = value; }
        };

        class MouseState : public System::Object
        {
            XK_CLASS(MouseState, System::Object)
          public:
            Ref<xk::List<Ref<ButtonState>>> m_TrackedButtons;

            void ctor() { m_TrackedButtons = xk::New<xk::List<Ref<ButtonState>>>(); }
            bool AnyPressesThisFrame();
            bool AnyReleasesThisFrame();
            Ref<ButtonState> GetButtonState(PointerEventData::InputButton button);
            void SetButtonState(PointerEventData::InputButton button,
                                PointerEventData::FramePressState stateForMouseButton, Ref<PointerEventData> data);
        };

        Ref<xk::Dictionary<int32_t, Ref<PointerEventData>>> m_PointerData;
        Ref<MouseState> m_MouseState;

        void ctor();

        bool GetPointerData(int32_t id, Ref<PointerEventData>& data, bool create);
        void RemovePointerData(Ref<PointerEventData> data);
        Ref<PointerEventData> GetLastPointerEventData(int32_t id);
        Ref<PointerEventData> GetTouchPointerEventData(Touch input, bool& pressed, bool& released);
        void CopyFromTo(Ref<PointerEventData> from, Ref<PointerEventData> to);
        PointerEventData::FramePressState StateForMouseButton(int32_t buttonId);
        virtual Ref<MouseState> GetMousePointerEventData();
        virtual Ref<MouseState> GetMousePointerEventData(int32_t id);
        virtual void ProcessMove(Ref<PointerEventData> pointerEvent);
        virtual void ProcessDrag(Ref<PointerEventData> pointerEvent);
        static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
        bool IsPointerOverGameObject(int32_t pointerId) override;
        void ClearSelection();
        void DeselectIfSelectionChanged(Ref<GameObject> currentOverGo, Ref<BaseEventData> pointerEvent);
        Ref<System::String> ToString() override;

        // The press of a touch or mouse button: click bookkeeping, down to the first
        // handler up the hierarchy (else the click handler), the drag handler found and
        // told of a potential drag; the enter update only for touches.
        void PressPointer(Ref<PointerEventData> pointerEvent, bool updateEnter);
        // The release: up to the pressed object, then click (released on the pressed
        // object's click handler) or drop (after a drag), then end-drag.
        void ReleasePointer(Ref<PointerEventData> pointerEvent, Ref<GameObject> currentOverGo);
    };
} // namespace KolviEngine::EventSystems
