#pragma once
// ReflectionSystemProbe: on Start, reports the reflection system the engine installed and
// ticks it once by hand, then installs a counting system of its own (through the engine's
// entry point) and marks the engine's handle dirty; on its second Update reports how often
// the engine ticked the counting system and whether the built-in one was left alone:
//   [Reflection] installed=<Builtin|other|none> builtinTick=<bool>
//   [Reflection] ticked=<bool> disposedBuiltin=<bool>

#include "KolviEngine/Experimental/Rendering/ScriptableRuntimeReflectionSystemSettings.h"
#include "KolviEngine/MonoBehaviour.h"
#include "xk/interfaces.h"

namespace TestBundle
{
    using xk::Ref;

    // Counts the engine's ticks; answers that no probe finished.
    class CountingReflectionSystem : public System::Object,
                                     public KolviEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem
    {
        XK_CLASS(CountingReflectionSystem, System::Object)
      public:
        void ctor() {}
        bool TickRealtimeProbes() override
        {
            ++ticks;
            return false;
        }
        int32_t ticks = 0;
    };

    class ReflectionSystemProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ReflectionSystemProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<CountingReflectionSystem> counting;
        int32_t frames = 0;
        void Start();
        void Update();
    };
} // namespace TestBundle
