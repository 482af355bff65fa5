#pragma once
// The runtime's clock as the package's events see it: the native input clock and the offset
// between it and the engine's real time since start-up. Events store the native time
// ("internalTime"); the package works in `time` = internalTime - offset. The native runtime
// bridge installs the real clock; without one the time is 0 and the offset 0.
// Thread of the input updates.

namespace KolviEngine::InputSystem
{
    namespace InputRuntimeClock
    {
        // The native clock's current reading (internal time base).
        double currentTime();
        double currentTimeOffsetToRealtimeSinceStartup();
        // The time a fixed update runs to (internal time base): the fixed step's time where
        // the runtime knows it, else the current time.
        double currentTimeForFixedUpdate();

        void Install(double (*currentTime)(), double (*offset)(), double (*timeForFixedUpdate)() = nullptr);
    } // namespace InputRuntimeClock
} // namespace KolviEngine::InputSystem
