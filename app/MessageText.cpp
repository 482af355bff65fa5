#include "app/MessageText.h"

#include <cctype>
#include <cstdint>

namespace studio
{
    namespace
    {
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
                    out += c;
                    continue; // the letter is kept as plain text
                }
                AppendUtf8(out, code);
                i += digits;
                break;
            }
            default:
                if (std::isalnum(static_cast<unsigned char>(e)))
                {
                    out += c;
                    continue;
                }
                out += e;
            }
            ++i;
        }
        return out;
    }
} // namespace studio
