#pragma once
// KolviEngine.EventSystems.StandaloneInputModule: the input module of the screens. Each
// frame it sends update-selected to the selection, processes the touches (or, without
// any, the three mouse buttons) into enter, exit, down, up, click, drag, drop and scroll
// events, and sends move, submit and cancel to the selection from the named axes and
// buttons, a held direction repeating after a delay. On desktop families an unfocused
// application processes nothing. Main thread.

#include "ui/EventSystems/PointerInputModule.h"

namespace KolviEngine::EventSystems
{
    class StandaloneInputModule : public PointerInputModule
    {
        XK_CLASS(StandaloneInputModule, PointerInputModule)
      public:
        enum class InputMode : int32_t
        {
            Mouse = 0,
            Buttons = 1,
        };

        float m_PrevActionTime;
        Vector2 m_LastMoveVector;
        int32_t m_ConsecutiveMoveCount;
        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;
        Ref<GameObject> m_CurrentFocusedGameObject;
        Ref<PointerEventData> m_InputPointerEvent;
        Ref<System::String> m_HorizontalAxis;
        Ref<System::String> m_VerticalAxis;
        Ref<System::String> m_SubmitButton;
        Ref<System::String> m_CancelButton;
        float m_InputActionsPerSecond = 10.0f;
        float m_RepeatDelay = 0.5f;
        bool m_ForceModuleActive;

        void ctor();

        InputMode get_inputMode() { return InputMode::Mouse; }
        bool get_allowActivationOnMobileDevice() { return m_ForceModuleActive; }
        void set_allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }
        bool get_forceModuleActive() { return m_ForceModuleActive; }
        void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
        float get_inputActionsPerSecond() { return m_InputActionsPerSecond; }
        void set_inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
        float get_repeatDelay() { return m_RepeatDelay; }
        void set_repeatDelay(float value) { m_RepeatDelay = value; }
        Ref<System::String> get_horizontalAxis() { return m_HorizontalAxis; }
        void set_horizontalAxis(Ref<System::String> value) { m_HorizontalAxis = value; }
        Ref<System::String> get_verticalAxis() { return m_VerticalAxis; }
        void set_verticalAxis(Ref<System::String> value) { m_VerticalAxis = value; }
        Ref<System::String> get_submitButton() { return m_SubmitButton; }
        void set_submitButton(Ref<System::String> value) { m_SubmitButton = value; }
        Ref<System::String> get_cancelButton() { return m_CancelButton; }
        void set_cancelButton(Ref<System::String> value) { m_CancelButton = value; }

        void UpdateModule() override;
        bool IsModuleSupported() override;
        bool ShouldActivateModule() override;
        void ActivateModule() override;
        void DeactivateModule() override;
        void Process() override;

        bool ShouldIgnoreEventsOnNoFocus();
        void ReleaseMouse(Ref<PointerEventData> pointerEvent, Ref<GameObject> currentOverGo);
        bool ProcessTouchEvents();
        void ProcessTouchPress(Ref<PointerEventData> pointerEvent, bool pressed, bool released);
        bool SendSubmitEventToSelectedObject();
        Vector2 GetRawMoveVector();
        bool SendMoveEventToSelectedObject();
        void ProcessMouseEvent();
        void ProcessMouseEvent(int32_t id);
        bool SendUpdateEventToSelectedObject();
        void ProcessMousePress(Ref<MouseButtonEventData> data);
        Ref<GameObject> GetCurrentFocusedGameObject() { return m_CurrentFocusedGameObject; }

      private:
        bool IsUnfocused();
    };
} // namespace KolviEngine::EventSystems

XK_ENUM_DECL(KolviEngine::EventSystems::StandaloneInputModule::InputMode)
