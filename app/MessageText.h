#pragma once
// The studio's message line takes texts with escape sequences, as a regular-expression
// unescape reads them: \n, \r, \t, \f, \v, \a, \e, \\ and a backslash before any other
// punctuation become their characters; \uXXXX and \xXX their code points (as UTF-8). A
// backslash before a letter or digit that names no escape, or at the end, stays as it is.
// Pure function.

#include <string>

namespace studio
{
    std::string UnescapeMessage(const std::string& text);
} // namespace studio
