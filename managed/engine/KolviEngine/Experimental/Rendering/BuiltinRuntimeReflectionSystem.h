#pragma once
// KolviEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem: the reflection system
// the engine installs at start: each tick runs the engine's own realtime reflection-probe
// update. It holds nothing, so disposing it does nothing. Main thread only.

#include "KolviEngine/Experimental/Rendering/ScriptableRuntimeReflectionSystemSettings.h"
#include "xk/interfaces.h"

namespace KolviEngine::Experimental::Rendering
{
    class BuiltinRuntimeReflectionSystem : public System::Object,
                                           public IScriptableRuntimeReflectionSystem,
                                           public System::IDisposable
    {
        XK_CLASS(BuiltinRuntimeReflectionSystem, System::Object)
      public:
        void ctor() {}
        bool TickRealtimeProbes() override;
        void Dispose() override {}
        void Dispose(bool) {}

        // Called by the engine: the system it installs at start.
        static Ref<BuiltinRuntimeReflectionSystem> Internal_BuiltinRuntimeReflectionSystem_New();
    };
} // namespace KolviEngine::Experimental::Rendering
