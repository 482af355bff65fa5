#pragma once
// The answers that headless dialogs give: the user's part in a file pick, a save path or an
// alert, queued by a script ("answer PATH", "answer" alone to cancel) or, when the queue is
// empty, taken once per question from the KOLVI_DIALOG_ANSWER environment variable (its
// empty value cancels). A question with neither answer is cancelled.
//
// Thread: any; the queue is locked.
#include <functional>
#include <optional>
#include <string>

namespace kits
{
    // One answer: a path or text, or none (cancel).
    using DialogAnswer = std::optional<std::string>;

    void QueueDialogAnswer(DialogAnswer answer);
    // The next answer: the queue's first, else the environment's, else a cancel.
    DialogAnswer TakeDialogAnswer();
    // True when a queued or environment answer is waiting (a cancel counts).
    bool HasDialogAnswer();
    // Empties the queue and drops pending callbacks (tests).
    void ClearDialogAnswers();

    // Callbacks of the kits' dialogs wait here for the main thread: the host runs them once a
    // frame (RunPendingCallbacks), so none runs inside the call that asked. Callbacks that
    // ask again wait for the next run. Main thread only.
    void PostCallback(std::function<void()> callback);
    int RunPendingCallbacks();
} // namespace kits
