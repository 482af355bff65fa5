#pragma once
// KolviEngine.InputSystem.OnScreen.OnScreenControl (image "Kolvi.InputSystem.dll"): the base of
// UI components that feed a virtual device of the input package. Each names a control path
// ("<Gamepad>/buttonSouth"); the first component needing a device of the path's layout adds
// one to the package's manager, and every component naming that layout shares it and its one
// state event: a value sent is written into that event at the control's place and the event
// is queued, so it reaches the device through the next input update. The device goes when
// the last component using it is disabled.
//
// A path without a device layout, an unknown layout or a control the device lacks is logged
// with the component as context; the component then sends nothing. Main thread.

#include "KolviEngine/MonoBehaviour.h"

namespace KolviEngine::InputSystem
{
    class InputControl;
    struct Vector2;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::OnScreen
{
    class OnScreenControl : public MonoBehaviour
    {
        XK_CLASS(OnScreenControl, MonoBehaviour)
      public:
        // The control found for the path (native), none while not set up.
        void* m_Control;
        Ref<OnScreenControl> m_NextControlOnDevice;
        // The shared state event of the device (native).
        void* m_InputEventPtr;

        void ctor();
        Ref<System::String> get_controlPath() { return get_controlPathInternal(); }
        void set_controlPath(Ref<System::String> value);
        InputControl* control() const { return static_cast<InputControl*>(m_Control); }

        // ArgumentException when the control's value is of another type.
        void SendValueToControl(float value);
        void SendValueToControl(const Vector2& value);

        virtual Ref<System::String> get_controlPathInternal() = 0;
        virtual void set_controlPathInternal(Ref<System::String> value) = 0;

        void OnEnable();
        void OnDisable();

        // The virtual devices alive (tests).
        static int32_t deviceCount();

      private:
        void SetupInputControl();
        void OnDisableInputControl();
        void SendValue(const void* value, size_t size, const char* typeName);
    };
} // namespace KolviEngine::InputSystem::OnScreen
