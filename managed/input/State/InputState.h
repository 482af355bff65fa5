#pragma once
// The state system's facade (the parts that need no device): the current time of the
// state system. Thread of the input updates.

namespace KolviEngine::InputSystem::LowLevel::InputState
{
    // In the time base of event times (Events/InputEvent.h): the runtime's clock less its
    // offset, so a time stamped now and an event's `time` stamped now agree.
    double currentTime();
} // namespace KolviEngine::InputSystem::LowLevel::InputState
