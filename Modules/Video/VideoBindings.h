#pragma once
// The native side of the managed video module's internal calls (VideoPlayer, VideoClip),
// and the dispatcher that raises a player's queued events on its managed wrapper.
void RegisterVideoBindings();
