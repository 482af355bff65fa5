#include "input/State/InputState.h"

#include "input/Events/InputRuntimeClock.h"

namespace KolviEngine::InputSystem::LowLevel::InputState
{
    double currentTime()
    {
        return InputRuntimeClock::currentTime() - InputRuntimeClock::currentTimeOffsetToRealtimeSinceStartup();
    }
} // namespace KolviEngine::InputSystem::LowLevel::InputState
