#pragma once
// Where the package's own error messages go. The package's set-up points the sink at the
// engine's log (Debug.LogError); without a sink messages go to standard error. Tests put a
// sink of their own. Thread of the input updates.

#include <string>

namespace KolviEngine::InputSystem::InputLog
{
    using Sink = void (*)(const std::string& message);
    // Returns the previous sink.
    Sink SetSink(Sink sink);
    void Error(const std::string& message);
    // Notes that are no fault (a layout that could not be sent to a peer): to their own sink,
    // else to standard output.
    Sink SetInfoSink(Sink sink);
    void Info(const std::string& message);
} // namespace KolviEngine::InputSystem::InputLog
