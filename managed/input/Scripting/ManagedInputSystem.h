#pragma once
// KolviEngine.InputSystem.InputSystem (image "Kolvi.InputSystem.dll"): the package's class
// that the engine runs once the first scene has loaded. It installs the native runtime
// (Scripting/NativeInputRuntime.h) as the package's runtime and clock, makes the first loaded
// InputSettings object the active settings (a new one with the defaults when the bundle has
// none), and puts the package's callbacks on the runtime: the updates the settings name run;
// devices the back end announces are added; each update's events go to the package's manager
// and are consumed; device commands go to the back end; focus changes reach the manager.
// Main thread.
#include "input/System/InputRuntime.h"
#include "xk/object.h"

namespace KolviEngine::InputSystem
{
    class ManagedInputSettings;

    class ManagedInputSystem : public System::Object
    {
        XK_CLASS(ManagedInputSystem, System::Object)
      public:
        static void InitializeInPlayer();
        // The package's manager bound to `runtime` (its clock, then its callbacks), then
        // `settings` made active and applied; a refused settings object is logged.
        static void Initialize(LowLevel::IInputRuntime& runtime, xk::Ref<ManagedInputSettings> settings);
        // The active settings object (ManagedInputSettings::get_active and set_active): none
        // before one is installed; writing none or a destroyed object raises
        // ArgumentNullException, the active one again does nothing, another one is applied.
        static xk::Ref<ManagedInputSettings> get_settings();
        static void set_settings(xk::Ref<ManagedInputSettings> value);
        // The package's callbacks and command handler on `runtime`, which outlives them or is
        // given to UninstallFrom first. The runtime bound before loses the package's callbacks.
        static void InstallOn(LowLevel::IInputRuntime& runtime);
        // Takes the package's callbacks and command handler off `runtime`; nothing when it is
        // not the bound one.
        static void UninstallFrom(LowLevel::IInputRuntime& runtime);
        // The runtime the package's callbacks are on, if any.
        static LowLevel::IInputRuntime* boundRuntime();
    };
} // namespace KolviEngine::InputSystem
