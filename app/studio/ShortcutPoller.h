#pragma once
// The drawing screen's shortcut poller: once a frame it asks the engine's legacy input whether a
// key went down and, only then, reads the keys the shortcuts use (held, and pressed this frame)
// and matches them (studio::ReadShortcutKeys, studio::MatchShortcuts). Keys typed into a focused
// text entry (the jump panel's) are the entry's: its Return ends the edit and adds no frame.
// Main thread only.

#include <vector>

namespace studio
{
    enum class StudioCommand;
}

namespace studio
{
    // The commands this frame's key presses ask for, in polling order; none without a press.
    std::vector<studio::StudioCommand> PollShortcutCommands();
} // namespace studio
