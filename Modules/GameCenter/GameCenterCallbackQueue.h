#pragma once
// Completions of the game services, queued from any thread and delivered on the main thread
// by the player loop (step "PostLateUpdate/ExecuteGameCenterCallbacks"), one per frame, oldest
// first. A delivered completion may queue further ones; they wait for a later frame.

#include <functional>

namespace gamecenter
{
    void QueueCallback(std::function<void()> callback);
    // Runs the oldest queued completion, if any; true when one ran. Main thread.
    bool FlushGameCenterCallbackQueue();
    size_t QueuedCount();
    void DropQueued();
} // namespace gamecenter
