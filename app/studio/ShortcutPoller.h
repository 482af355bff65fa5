#pragma once
// The drawing screen's shortcut poller: once a frame it reads the keys the shortcuts use (held,
// and pressed this frame) through the engine's legacy input and matches them
// (studio::MatchShortcuts). Keys typed into a focused text entry (the jump panel's) are the
// entry's: its Return ends the edit and adds no frame. Main thread only.

#include <vector>

namespace studio
{
    enum class StudioCommand;
}

namespace Studio
{
    // The commands this frame's key presses ask for, in polling order; none without a press.
    std::vector<studio::StudioCommand> PollShortcutCommands();
} // namespace Studio
