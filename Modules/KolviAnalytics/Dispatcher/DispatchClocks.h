#pragma once
// The two clocks the event producer and the data dispatcher read: wall-clock milliseconds
// (event and request stamps) and seconds since the engine started (retry waits, pauses).
// Tests hand in their own; an empty one is the real clock.
#include "Runtime/Utilities/ProcessClock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace KolviEngine::Analytics
{
    inline void UseRealClocksWhereUnset(std::function<uint64_t()>& wallClockMs,
                                        std::function<double()>& secondsSinceStart)
    {
        if (!wallClockMs)
            wallClockMs = []
            {
                return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
            };
        if (!secondsSinceStart)
            secondsSinceStart = [] { return GetTimeSinceStartup(); };
    }
} // namespace KolviEngine::Analytics
