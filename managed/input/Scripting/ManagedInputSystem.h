#pragma once
// KolviEngine.InputSystem.InputSystem (image "Kolvi.InputSystem.dll"): the package's class
// that the engine runs once the first scene has loaded. It puts the package's callbacks in
// KolviEngineInternal.Input.NativeInputSystem (every update runs; devices the back end
// announces are added; each update's events go to the package's manager and are consumed),
// sends the package's device commands through the back end's IOCTL and reads time from the
// back end's clock (a fixed update's time from the engine's fixed step). It makes the first
// loaded InputSettings object the active settings (a new one with the defaults when the
// bundle has none) and hands the application's focus changes to the manager. Main thread.
#include "KolviEngineInternal/Input/NativeInputSystem.h"
#include "xk/object.h"

namespace KolviEngine::InputSystem
{
    class ManagedInputSystem : public System::Object
    {
        XK_CLASS(ManagedInputSystem, System::Object)
      public:
        static void InitializeInPlayer();

      private:
        static bool ShouldRunUpdate(KolviEngineInternal::Input::NativeInputUpdateType updateType);
        static void OnUpdate(KolviEngineInternal::Input::NativeInputUpdateType updateType, void* eventBuffer);
        static void OnDeviceDiscovered(int32_t deviceId, xk::Ref<System::String> description);
        static void OnFocusChanged(bool focus);
    };
} // namespace KolviEngine::InputSystem
