#pragma once
// KolviEngine.Time: the engine's frame clock, read through internal calls. The clocks
// are kept as doubles by the engine and read here as floats. Main thread only.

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
        // As time and deltaTime, without the time scale.
        static float get_unscaledTime();
        static float get_unscaledDeltaTime();
        // Unscaled time of the current fixed step.
        static float get_fixedUnscaledTime();
        // The engine clamps to [0.0001, 10] seconds.
        static void set_fixedDeltaTime(float value);
        static float get_smoothDeltaTime();
        static float get_timeScale();
        // Frames started since the engine began.
        static int32_t get_frameCount();
        // Wall-clock seconds since start-up; advances within a frame.
        static float get_realtimeSinceStartup();
    };
} // namespace KolviEngine
