#pragma once
// KolviEngine.Profiling.Profiler: named samples around stretches of managed code. The
// player records none; the calls only reach the engine.

#include "KolviEngine/Object.h"

namespace KolviEngine::Profiling
{
    using xk::Ref;

    class Profiler : public System::Object
    {
        XK_CLASS(Profiler, System::Object)
      public:
        static void BeginSample(Ref<System::String> name);
        static void BeginSampleImpl(Ref<System::String> name, Ref<KolviEngine::Object> target);
        static void EndSample();
    };
} // namespace KolviEngine::Profiling
