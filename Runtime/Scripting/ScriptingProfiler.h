#pragma once
// The runtime profiler of the script manager: a one-word settings record
// (the profiled-event mask) and the runtime's collection events, which the
// runtime layer turns into the "GC.Collect" marker. Main thread; Initialize
// runs right after the runtime starts, Shutdown after it stops.

#include <cstdint>

namespace ScriptingProfiler
{
    enum
    {
        kDefaultSettings = 63
    };

    // Allocates the record once (memory label Profiler) and installs the runtime
    // profiler with its collection-event callback. Later calls do nothing.
    void Initialize();
    // Frees the record; the installed callback stays harmless without it.
    void Shutdown();
    // The settings record; null outside Initialize..Shutdown.
    int32_t* Get();
} // namespace ScriptingProfiler
