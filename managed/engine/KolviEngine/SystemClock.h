#pragma once
// KolviEngine.SystemClock: the Unix epoch as a date-time value and the current local time.
// Any thread.

#include "xk/corlib.h"

namespace KolviEngine
{
    class SystemClock : public System::Object
    {
        XK_CLASS(SystemClock, System::Object)
      public:
        // 1970-01-01 00:00:00 UTC.
        static System::DateTime s_Epoch;
        // The local date and time now (kind Local), to the clock's resolution in 100 ns ticks.
        static System::DateTime get_now();
    };
} // namespace KolviEngine
