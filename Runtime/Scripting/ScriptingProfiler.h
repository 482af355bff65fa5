#pragma once
// The runtime profiler of the script manager: a one-word settings record
// (the profiled-event mask) and the callback that would bracket each full
// collection with the "GC.Collect" marker. The runtime wrappers that install it
// do nothing in this player, so the marker is never fired by a collection.
// Main thread; Initialize runs right after the runtime starts, Shutdown after it
// stops.

#include <cstdint>

class ProfilerRecorder;

namespace ScriptingProfiler
{
    enum
    {
        kDefaultSettings = 63
    };

    // Allocates the record once (memory label Profiler) and hands the runtime
    // profiler with its collection-event callback to the wrappers. Later calls do
    // nothing.
    void Initialize();
    // Frees the record; the installed callback stays harmless without it.
    void Shutdown();
    // The settings record; null outside Initialize..Shutdown.
    int32_t* Get();
    // The enabled recorder of "GC.Collect" that the runtime's start-up creates and its
    // shutdown releases; null outside them.
    ProfilerRecorder* GetGCCollectRecorder();
} // namespace ScriptingProfiler
