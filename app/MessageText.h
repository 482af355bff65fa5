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

#include <string>

namespace studio
{
    std::string UnescapeMessage(const std::string& text);
    // `text` with each path replaced by its last part in single quotes: a quoted run holding a
    // '/' (its closing quote before a space, ':', ',', '.', ';' or the end), or an unquoted word
    // beginning with '/' (a ':', ',' or ';' after it kept). A folder's path ending in '/' gives
    // the folder's name. Everything else stays as it is.
    std::string FilesByName(const std::string& text);
} // namespace studio
