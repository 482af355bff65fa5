#pragma once
// The windowed host's own dialog for file questions: a small window of the X display with the
// question's title, a line of text (the file types, an alert's message), one entry holding a
// path and two buttons. The person types or edits the path; Return or the confirm button
// answers it, Escape, the cancel button or closing the window cancels. The dialog is modal:
// RunPathDialog returns only when it was answered (the caller's frames wait meanwhile).
//
// PathEntry is the entry's editing, apart from any window: UTF-8 text with a caret between
// characters; control characters are never inserted (a path holds none).
//
// Thread: main thread.
#include <cstddef>
#include <optional>
#include <string>

namespace hk
{
    class PathEntry
    {
      public:
        explicit PathEntry(std::string text = {});

        const std::string& text() const { return m_Text; }
        // The caret as a byte offset into text(), always at a character's start (or the end).
        size_t caret() const { return m_Caret; }

        void insert(const std::string& utf8);
        void backspace();
        void deleteForward();
        void left();
        void right();
        void home();
        void end();
        // Removes everything before the caret.
        void clearToStart();

        // The first character shown when `columns` characters fit: the caret stays in view,
        // and as much of the text's end shows as can.
        size_t firstShown(size_t columns) const;
        // Characters (not bytes) before the caret.
        size_t caretColumn() const;

      private:
        std::string m_Text;
        size_t m_Caret = 0;
    };

    struct PathDialogRequest
    {
        std::string title;
        std::string message;
        std::string path;               // what the entry starts with
        std::string confirmLabel;       // e.g. "Open", "Save"
        std::string cancelLabel;        // e.g. "Cancel"
        bool emptyConfirms = false;     // an empty entry answers the confirm label (alerts)
        unsigned long parentWindow = 0; // the window the dialog belongs to (0: none)
    };

    // The confirmed text, or none for a cancel. Without an X display: none, with a log line.
    std::optional<std::string> RunPathDialog(const PathDialogRequest& request);
} // namespace hk
