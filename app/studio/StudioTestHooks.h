#pragma once
// Hooks the studio's end-to-end tests turn on through the environment, to reach paths a healthy
// device never takes; a user's run sets none of them and they are all off. Each one says so in
// the log when the screen opens ("[Studio] test hook on: ..."), so a run with one is never taken
// for a plain one.
//   KOLVI_STUDIO_FAIL_READBACKS=1  every read-back of a canvas picture comes back failed, as one
//                                  the device let go (the save's direct read is not one of them)
//   KOLVI_STUDIO_COUNT_TEXTURES=1  each frame in which the number of live textures changed logs
//                                  it ("[Studio] live textures N"), for leak checks
// Read once, at the first call. Main thread only.

namespace studio
{
    enum class StudioTestHook
    {
        FailReadbacks,
        CountTextures,
    };

    bool TestHookOn(StudioTestHook hook);
    // Logs the hooks that are on (once a screen opens).
    void LogTestHooks();
} // namespace studio
