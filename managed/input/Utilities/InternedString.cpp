#include "input/Utilities/InternedString.h"

#include <locale.h>
#include <wctype.h>

#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace KolviEngine::InputSystem::Utilities
{
    namespace
    {
        // Node-based, so the strings never move; never shrinks.
        const std::string* Intern(std::string text)
        {
            static std::mutex s_Lock;
            static std::unordered_set<std::string>* s_Table = new std::unordered_set<std::string>();
            std::lock_guard<std::mutex> lock(s_Lock);
            return &*s_Table->insert(std::move(text)).first;
        }

        const std::string& EmptyText()
        {
            static const std::string s_Empty;
            return s_Empty;
        }
    } // namespace

    namespace
    {
        // Case mappings independent of the process's locale: the UTF-8 C locale's, which are
        // Unicode's simple mappings. Made once, kept for the process (names live as long).
        locale_t InvariantCase()
        {
            static const locale_t s_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
            return s_Locale;
        }

        // The code point at `at` and its length in bytes; a byte that starts no well-formed
        // sequence is read alone (length 0 tells the caller to keep it as it is).
        std::pair<char32_t, size_t> DecodeAt(std::string_view text, size_t at)
        {
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
            const unsigned char lead = byte(at);
            const size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
            if (lead >= 0xF5 || length == 0 || at + length > text.size())
                return {lead, 0};
            char32_t code = lead & (0x7F >> length);
            for (size_t i = 1; i < length; ++i)
            {
                if ((byte(at + i) & 0xC0) != 0x80)
                    return {lead, 0};
                code = (code << 6) | (byte(at + i) & 0x3F);
            }
            const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
            if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return {lead, 0};
            return {code, length};
        }

        void Encode(char32_t code, std::string& out)
        {
            if (code < 0x80)
                out += char(code);
            else if (code < 0x800)
                out += {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
            else if (code < 0x10000)
                out += {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
            else
                out += {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)),
                        char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
        }
    } // namespace

    std::string InternedString::ToLowerInvariant(std::string_view text)
    {
        std::string lower;
        lower.reserve(text.size());
        const locale_t invariant = InvariantCase();
        for (size_t at = 0; at < text.size();)
        {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c < 0x80 || invariant == locale_t(nullptr))
            {
                lower += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
                ++at;
                continue;
            }
            const auto [code, length] = DecodeAt(text, at);
            if (length == 0)
            {
                lower += char(c);
                ++at;
                continue;
            }
            Encode(char32_t(towlower_l(wint_t(code), invariant)), lower);
            at += length;
        }
        return lower;
    }

    InternedString::InternedString(std::string_view text)
    {
        if (text.empty())
            return;
        m_StringOriginalCase = Intern(std::string(text));
        m_StringLowerCase = Intern(ToLowerInvariant(text));
    }

    const std::string& InternedString::ToString() const
    {
        return m_StringOriginalCase != nullptr ? *m_StringOriginalCase : EmptyText();
    }

    bool InternedString::EqualsText(std::string_view text) const
    {
        return m_StringLowerCase != nullptr && *m_StringLowerCase == ToLowerInvariant(text);
    }

    bool InternedString::EqualsObject(const std::string* text) const
    {
        if (m_StringLowerCase == nullptr)
            return text == nullptr || text->empty();
        return text != nullptr && *m_StringLowerCase == ToLowerInvariant(*text);
    }

    int InternedString::CompareTo(const InternedString& other) const
    {
        if (m_StringLowerCase == other.m_StringLowerCase)
            return 0;
        if (m_StringLowerCase == nullptr)
            return -1;
        if (other.m_StringLowerCase == nullptr)
            return 1;
        const int order = m_StringLowerCase->compare(*other.m_StringLowerCase);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }

    size_t InternedString::Hash() const
    {
        return m_StringLowerCase != nullptr ? std::hash<std::string>()(*m_StringLowerCase) : 0;
    }
} // namespace KolviEngine::InputSystem::Utilities
