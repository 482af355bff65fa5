#pragma once
// KolviEngine.EventSystems.TouchInputModule: the older touch-only input module, kept for
// scenes that still hold one (the standalone module handles touches itself). Without
// touch support it fakes a touch from mouse button 0. No navigation events. Main thread.

#include "ui/EventSystems/PointerInputModule.h"

namespace KolviEngine::EventSystems
{
    class TouchInputModule : public PointerInputModule
    {
        XK_CLASS(TouchInputModule, PointerInputModule)
      public:
        Vector2 m_LastMousePosition;
        Vector2 m_MousePosition;
        Ref<PointerEventData> m_InputPointerEvent;
        bool m_ForceModuleActive;

        void ctor() { PointerInputModule::ctor(); }

        bool get_allowActivationOnStandalone() { return m_ForceModuleActive; }
        void set_allowActivationOnStandalone(bool value) { m_ForceModuleActive = value; }
        bool get_forceModuleActive() { return m_ForceModuleActive; }
        void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }

        void UpdateModule() override;
        bool IsModuleSupported() override;
        bool ShouldActivateModule() override;
        bool UseFakeInput();
        void Process() override;
        void FakeTouches();
        void ProcessTouchEvents();
        void ProcessTouchPress(Ref<PointerEventData> pointerEvent, bool pressed, bool released);
        void DeactivateModule() override;
        Ref<System::String> ToString() override;
    };
} // namespace KolviEngine::EventSystems
