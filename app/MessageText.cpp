/*
 * Rewrites message texts for display and decides which message is on screen. UnescapeMessage and
 * FilesByName each walk the text from left to right into a new string, so what they write is not
 * read again. MessageQueue keeps the shown message apart from those waiting: errors and a line
 * wait only while the panel is up, and the panel goes only when no error is left. Its calls return
 * a reference to the one shown message, which the next call may change.
 */
#include "app/MessageText.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <cstdint>

namespace studio
{
    namespace
    {
        // Three bytes are the most needed, as callers pass at most four hex digits. 0xE9 takes the
        // two-byte form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
        void AppendUtf8(std::string& out, uint32_t c)
        {
            if (c < 0x80)
                out += char(c);
            else if (c < 0x800)
            {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
            else
            {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }

        // The value of `digits` hex digits at text[at], or false.
        bool Hex(const std::string& text, size_t at, size_t digits, uint32_t& value)
        {
            if (at + digits > text.size())
                return false;
            value = 0;
            for (size_t i = 0; i < digits; ++i)
            {
                const char c = text[at + i];
                // The cast matters: the cctype functions are undefined for negative values, which
                // a char of UTF-8 text can have.
                if (!std::isxdigit(static_cast<unsigned char>(c)))
                    return false;
                value = value * 16 +
                        uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
            }
            return true;
        }
    } // namespace

    std::string UnescapeMessage(const std::string& text)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            // A backslash at the very end has nothing after it to read; copying it here keeps
            // text[i + 1] below in range.
            if (c != '\\' || i + 1 == text.size())
            {
                out += c;
                continue;
            }
            const char e = text[i + 1];
            uint32_t code = 0;
            switch (e)
            {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'a':
                out += '\a';
                break;
            case 'e':
                out += '\x1b';
                break;
            case 'u':
            case 'x':
            {
                const size_t digits = e == 'u' ? 4 : 2;
                if (!Hex(text, i + 2, digits, code))
                {
                    // Only the backslash is written: `continue` skips the ++i after the switch, so
                    // the next round copies the letter.
                    out += c;
                    continue; // the letter is kept as plain text
                }
                AppendUtf8(out, code);
                // For \x41 at i = 0 this gives 2, the ++i below 3 and the loop's own 4, just past
                // the digits.
                i += digits;
                break;
            }
            default:
                if (std::isalnum(static_cast<unsigned char>(e)))
                {
                    out += c;
                    continue;
                }
                // Taking the second backslash of a pair here keeps it from starting an escape of
                // its own.
                out += e;
            }
            ++i;
        }
        return out;
    }

    namespace
    {
        bool EndsQuotedWord(char c)
        {
            return c == ' ' || c == ':' || c == ',' || c == '.' || c == ';' || c == '\n';
        }

        // The last non-empty part of a path, in single quotes.
        std::string QuotedName(const std::string& path)
        {
            // For "/home/u/Documents/" end drops from 18 to 17 and the slash found is at 7, which
            // leaves the 9 letters of Documents.
            size_t end = path.size();
            while (end > 1 && path[end - 1] == '/')
                --end;
            const size_t slash = path.find_last_of('/', end - 1);
            // With no slash left, as in "a/", npos + 1 wraps to 0, so the length is end itself.
            return "'" + path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash + 1)) + "'";
        }
    } // namespace

    std::string FilesByName(const std::string& text)
    {
        std::string out;
        size_t i = 0;
        while (i < text.size())
        {
            if (text[i] == ' ' || text[i] == '\n')
            {
                out += text[i++];
                continue;
            }
            if (text[i] == '\'')
            {
                size_t close = text.find('\'', i + 1);
                // A quote followed by a letter is part of the name: in 'it's mine.kolvi' the
                // search passes the one before the s. A run that no quote closes is handled below
                // as a plain word.
                while (close != std::string::npos && close + 1 < text.size() && !EndsQuotedWord(text[close + 1]))
                    close = text.find('\'', close + 1);
                if (close != std::string::npos)
                {
                    const std::string inner = text.substr(i + 1, close - i - 1);
                    out += inner.find('/') != std::string::npos ? QuotedName(inner) : text.substr(i, close + 1 - i);
                    i = close + 1;
                    continue;
                }
            }
            size_t end = text.find_first_of(" \n", i);
            if (end == std::string::npos)
                end = text.size();
            size_t word = end;
            while (word > i && (text[word - 1] == ':' || text[word - 1] == ',' || text[word - 1] == ';'))
                --word;
            // A lone / has no name to show and is copied.
            if (text[i] == '/' && word > i + 1)
                out += QuotedName(text.substr(i, word - i)) + text.substr(word, end - word);
            else
                out += text.substr(i, end - i);
            i = end;
        }
        return out;
    }

    std::string PanelWords(const std::string& text, size_t waiting)
    {
        if (waiting == 0)
            return text;
        return text + "\n" + std::to_string(waiting) + (waiting == 1 ? " more message waits" : " more messages wait");
    }

    const MessageQueue::Shown& MessageQueue::PostError(const std::string& text)
    {
        if (m_Shown.place == Place::Panel)
        {
            if (m_Shown.text != text && std::find(m_Errors.begin(), m_Errors.end(), text) == m_Errors.end())
                m_Errors.push_back(text);
            return m_Shown;
        }
        // m_Line is empty whenever no panel shows, so no waiting line is overwritten here.
        if (m_Shown.place == Place::Line)
            m_Line = m_Shown.text;
        m_Shown = {Place::Panel, text};
        return m_Shown;
    }

    const MessageQueue::Shown& MessageQueue::PostLine(const std::string& text)
    {
        if (m_Shown.place == Place::Panel)
            m_Line = text;
        else
            m_Shown = {Place::Line, text};
        return m_Shown;
    }

    const MessageQueue::Shown& MessageQueue::ClosePanel()
    {
        if (m_Shown.place != Place::Panel)
            return m_Shown;
        // Errors go before the line, whichever came first. The exchange below empties m_Line, so
        // waiting() does not count the line now shown.
        if (!m_Errors.empty())
        {
            m_Shown = {Place::Panel, std::move(m_Errors.front())};
            m_Errors.pop_front();
        }
        else if (!m_Line.empty())
            m_Shown = {Place::Line, std::exchange(m_Line, std::string())};
        else
            m_Shown = {};
        return m_Shown;
    }

    const MessageQueue::Shown& MessageQueue::LineHidden()
    {
        // Cleared even under a panel, or ClosePanel would bring the hidden line back.
        m_Line.clear();
        if (m_Shown.place == Place::Line)
            m_Shown = {};
        return m_Shown;
    }
} // namespace studio
