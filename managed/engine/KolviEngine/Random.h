#pragma once
// KolviEngine.Random: the engine's one shared random generator (xorshift-128), read
// through internal calls; no managed state. Main thread (the generator has no lock).

#include "KolviEngine/Quaternion.h"

namespace KolviEngine
{
    class Random : public System::Object
    {
        XK_CLASS(Random, System::Object)
      public:
        // The same seed gives the same sequence of draws.
        static void InitState(int32_t seed);
        // Between min and max, both included (also when min > max).
        static float Range(float min, float max);
        // In [min, max); min when they are equal (without a draw); in (max, min] when min > max.
        static int32_t Range(int32_t min, int32_t max);
        static int32_t RandomRangeInt(int32_t min, int32_t max);
        // In [0, 1], both included.
        static float get_value();
        static Vector3 get_onUnitSphere();
        // A unit quaternion with w >= 0.
        static Quaternion get_rotation();
    };
} // namespace KolviEngine
