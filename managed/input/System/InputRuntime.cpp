#include "input/System/InputRuntime.h"

#include "input/Events/InputRuntimeClock.h"

namespace KolviEngine::InputSystem::LowLevel
{
    IInputRuntime* InputRuntime::instance = nullptr;
    double InputRuntime::currentTimeOffsetToRealtimeSinceStartup = 0.0;

    void InputRuntime::Install(IInputRuntime* runtime)
    {
        instance = runtime;
        if (runtime == nullptr)
        {
            currentTimeOffsetToRealtimeSinceStartup = 0.0;
            InputRuntimeClock::Install(nullptr, nullptr);
            return;
        }
        currentTimeOffsetToRealtimeSinceStartup = runtime->currentTimeOffsetToRealtimeSinceStartup();
        // Event times convert with the offset the latest update read, as the events of that
        // update were stamped against it.
        InputRuntimeClock::Install([] { return instance->currentTime(); },
                                   [] { return currentTimeOffsetToRealtimeSinceStartup; },
                                   [] { return instance->currentTimeForFixedUpdate(); });
    }
} // namespace KolviEngine::InputSystem::LowLevel
