#pragma once
// KolviEngine.InputSystem.EnhancedTouch.TouchSimulation ("Input/Debug/Touch Simulation"): turns
// the presses of every pointer that is no touchscreen (mouse, pen) into touches on a
// touchscreen of its own, so code written for touches runs without one: a button press begins
// a touch at the pointer, moving the pointer moves its touches, the release ends the touch with
// the touchscreen's tap rules. Enabling adds (or adds back) the touchscreen and watches every
// pointer present and added later; disabling removes the touchscreen and drops all touches.
// More presses than the touchscreen has touches are ignored. Thread of the input updates.

#include "KolviEngine/MonoBehaviour.h"

namespace KolviEngine::InputSystem
{
    class InputControl;
    class InputDevice;
    class Pointer;
    class Touchscreen;
} // namespace KolviEngine::InputSystem

namespace KolviEngine::InputSystem::EnhancedTouch
{
    class TouchSimulation : public MonoBehaviour
    {
        XK_CLASS(TouchSimulation, MonoBehaviour)
      public:
        int32_t m_NumPointers;
        int32_t m_LastTouchId;
        int32_t m_PrimaryTouchIndex;

        void ctor();
        Touchscreen* simulatedTouchscreen();
        static TouchSimulation* instance();
        static void Enable();
        static void Disable();
        static void Destroy();
        // ArgumentNullException for no pointer; one already watched is ignored.
        void AddPointer(Pointer* pointer);
        void RemovePointer(Pointer* pointer);

        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void Finalize() override;

        // What the component keeps outside the managed heap (its .cpp's), until destroy.
        struct Native;
        Native& native();
        // The state-change monitors' notification (the index names the pointer and its button).
        void OnControlStateChanged(InputControl& control, double time, void* eventPtr, int64_t monitorIndex);

      private:
        void InstallStateChangeMonitors(int32_t startIndex);
        void UninstallStateChangeMonitors(int32_t startIndex);
        void OnDeviceChange(InputDevice& device, int32_t change);
    };
} // namespace KolviEngine::InputSystem::EnhancedTouch
