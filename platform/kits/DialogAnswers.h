#pragma once
// The answers that dialogs give: the user's part in a file pick, a save path or an alert,
// queued by a script ("answer PATH", "answer" alone to cancel) or, when the queue is empty,
// taken once per question from the KOLVI_DIALOG_ANSWER environment variable (its empty value
// cancels). Without either, a host with a window asks the person at it (the asker it
// installed shows its dialog and returns what was confirmed); a question nobody can answer is
// cancelled.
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

    enum class DialogKind
    {
        OpenFile,
        OpenFolder,
        SavePath,
        Alert,
    };

    // What a dialog asks: a path to open or save (starting in `directory`, with `defaultName`
    // for a save; empty texts leave the start to the asker) or an alert's text.
    struct DialogQuestion
    {
        DialogKind kind = DialogKind::OpenFile;
        std::string title;
        std::string message;
        std::string directory;
        std::string defaultName;
        std::string confirmLabel; // empty: the asker's own word for the kind
        std::string cancelLabel;
    };

    // Shows the question to the person and returns the confirmed text, or none for a cancel.
    // It may wait for the answer (a modal dialog). Main thread.
    using DialogAsker = std::function<DialogAnswer(const DialogQuestion& question)>;
    // Installed by a host with a window; null removes it.
    void SetDialogAsker(DialogAsker asker);
    bool HasDialogAsker();
    // The answer to `question`: a waiting scripted answer (TakeDialogAnswer), else the asker's,
    // else a cancel.
    DialogAnswer AskDialog(const DialogQuestion& question);

    // Callbacks of the kits' dialogs wait here for the main thread: the host runs them once a
    // frame (RunPendingCallbacks), so none runs inside the call that asked. Callbacks that
    // ask again wait for the next run. Main thread only.
    void PostCallback(std::function<void()> callback);
    int RunPendingCallbacks();
} // namespace kits
