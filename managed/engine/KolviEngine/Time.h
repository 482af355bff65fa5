#pragma once
// KolviEngine.Time: the engine's frame clock, read through internal calls.
// Main thread only.

#include "xk/object.h"

namespace KolviEngine
{
    using xk::Ref;

    class Time : public System::Object
    {
        XK_CLASS(Time, System::Object)
      public:
        // Seconds since the start of the game at the beginning of this frame (the
        // fixed step's time inside FixedUpdate).
        static float get_time();
        // Seconds the last frame took (the fixed step inside FixedUpdate).
        static float get_deltaTime();
        // Frames started since the engine began.
        static int32_t get_frameCount();
    };
} // namespace KolviEngine
