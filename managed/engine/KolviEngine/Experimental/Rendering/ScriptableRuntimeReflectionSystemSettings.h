#pragma once
// The reflection-system hooks through which the engine ticks realtime reflection probes
// once per frame (KolviEngine.Experimental.Rendering):
// - IScriptableRuntimeReflectionSystem: what a reflection system does each frame; systems
//   that hold resources also implement System.IDisposable and are disposed when replaced.
// - ScriptableRuntimeReflectionSystemWrapper: the one object the engine keeps a handle to;
//   it forwards the tick to whichever system is current.
// - ScriptableRuntimeReflectionSystemSettings: the static holder of that wrapper, with the
//   entry points the engine calls by name (install a system, fetch the wrapper).
// Main thread only.

#include "xk/object.h"

namespace KolviEngine::Experimental::Rendering
{
    using xk::Ref;

    class IScriptableRuntimeReflectionSystem
    {
        XK_INTERFACE(IScriptableRuntimeReflectionSystem)
      public:
        // True when a probe finished updating during this call.
        virtual bool TickRealtimeProbes() = 0;
    };

    class ScriptableRuntimeReflectionSystemWrapper : public System::Object
    {
        XK_CLASS(ScriptableRuntimeReflectionSystemWrapper, System::Object)
      public:
        void ctor() {}
        Ref<IScriptableRuntimeReflectionSystem> get_implementation() { return implementation; }
        void set_implementation(Ref<IScriptableRuntimeReflectionSystem> value) { implementation = value; }
        // Called by the engine each frame: false while no system is installed.
        void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(xk::Out<bool> result);

        Ref<IScriptableRuntimeReflectionSystem> implementation;
    };

    class ScriptableRuntimeReflectionSystemSettings : public System::Object
    {
        XK_CLASS(ScriptableRuntimeReflectionSystemSettings, System::Object)
      public:
        static void cctor();
        // Called by the engine: disposes the current system when another one replaces it
        // (the same system again disposes nothing), then installs the new one.
        static void
        set_Internal_ScriptableRuntimeReflectionSystemSettings_system(Ref<IScriptableRuntimeReflectionSystem> value);
        // Called by the engine: the wrapper it ticks.
        static Ref<ScriptableRuntimeReflectionSystemWrapper>
        get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
        // Tells the engine to fetch the wrapper again before its next tick.
        static void ScriptingDirtyReflectionSystemInstance();

        static inline constinit Ref<ScriptableRuntimeReflectionSystemWrapper> s_Instance;

      private:
        static Ref<ScriptableRuntimeReflectionSystemWrapper> Instance();
    };
} // namespace KolviEngine::Experimental::Rendering
