#pragma once
// The studio's message line takes texts with escape sequences, as a regular-expression
// unescape reads them: \n, \r, \t, \f, \v, \a, \e, \\ and a backslash before any other
// punctuation become their characters; \uXXXX and \xXX their code points (as UTF-8). A
// backslash before a letter or digit that names no escape, or at the end, stays as it is.
//
// A panel's line breaks only between words, so a message naming a file by its path broke the
// path mid-name wherever the line ran out: on screen a file is named by its name, in single
// quotes, and the log keeps the path (FilesByName).
// Pure functions.

#include <cstddef>
#include <deque>
#include <string>

namespace studio
{
    // What the studio's two places for messages show, so that none is drawn over another: the
    // error panel (up until its close button) and the message line (up until something hides
    // it). One message is on screen at a time, in the order they came:
    //   - an error that comes while an error shows waits for its close (the same text as one
    //     shown or waiting is not queued again);
    //   - an error that comes while the line shows takes the screen, and the line waits to come
    //     back once the errors are closed; a line that comes while an error shows waits too;
    //   - a newer line takes the place of the line shown or waiting (the line says the latest).
    // Pure logic; the UI manager applies what `shown()` names.
    class MessageQueue
    {
      public:
        enum class Place
        {
            None,
            Panel,
            Line,
        };
        struct Shown
        {
            Place place = Place::None;
            std::string text;
        };

        // Each returns what is on screen afterwards.
        const Shown& PostError(const std::string& text);
        const Shown& PostLine(const std::string& text);
        // The panel's close: the next error, else the line that waited, else nothing.
        const Shown& ClosePanel();
        // The line was hidden (its button, playback, an export): a waiting line is dropped too.
        const Shown& LineHidden();

        const Shown& shown() const { return m_Shown; }
        size_t errorsWaiting() const { return m_Errors.size(); }
        bool lineWaiting() const { return !m_Line.empty(); }
        // Messages waiting behind the one shown: errors and the line.
        size_t waiting() const { return m_Errors.size() + (m_Line.empty() ? 0 : 1); }

      private:
        Shown m_Shown;
        std::deque<std::string> m_Errors;
        std::string m_Line;
    };

    // The error panel's words: `text`, and after it how many messages wait for its close, so
    // that a person knows closing it is not the end ("1 more message waits", "2 more messages
    // wait"); `text` alone when none does.
    std::string PanelWords(const std::string& text, size_t waiting);

    std::string UnescapeMessage(const std::string& text);
    // `text` with each path replaced by its last part in single quotes: a quoted run holding a
    // '/' (its closing quote before a space, ':', ',', '.', ';' or the end), or an unquoted word
    // beginning with '/' (a ':', ',' or ';' after it kept). A folder's path ending in '/' gives
    // the folder's name. Everything else stays as it is.
    std::string FilesByName(const std::string& text);
} // namespace studio
