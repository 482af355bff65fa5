/*
 * Turns a name into two pointers into a shared string table, one for the text as given and one for
 * its lower-case form. Construction does the costly lowering and locking; comparing two names for
 * equality is then a pointer comparison, while comparing with plain text lowers that text on each
 * call. The empty name is a pair of null pointers, so methods test for null before they
 * dereference.
 */
#include "input/Utilities/InternedString.h"

#include "input/Utilities/StringHelpers.h"

#include <functional>
#include <mutex>
#include <unordered_set>

namespace KolviEngine::InputSystem::Utilities
{
    namespace
    {
        // Node-based, so the strings never move; never shrinks.
        const std::string* Intern(std::string text)
        {
            static std::mutex s_Lock;
            // Allocated once and not deleted, so pointers held by names stay good even while other
            // statics are destroyed at exit.
            static std::unordered_set<std::string>* s_Table = new std::unordered_set<std::string>();
            std::lock_guard<std::mutex> lock(s_Lock);
            // For a text already present, insert returns the existing element, which gives equal
            // texts one address.
            return &*s_Table->insert(std::move(text)).first;
        }

        const std::string& EmptyText()
        {
            static const std::string s_Empty;
            return s_Empty;
        }
    } // namespace

    std::string InternedString::ToLowerInvariant(std::string_view text)
    {
        std::string lower;
        lower.reserve(text.size());
        for (size_t at = 0; at < text.size();)
        {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            if (c < 0x80)
            {
                lower += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
                ++at;
                continue;
            }
            const auto [code, length] = StringHelpers::DecodeUtf8At(text, at);
            if (length == 0)
            {
                // The undecodable byte is copied and stepped over alone; adding the zero length
                // instead would loop forever.
                lower += char(c);
                ++at;
                continue;
            }
            StringHelpers::AppendUtf8(StringHelpers::ToLowerInvariant(code), lower);
            at += length;
        }
        return lower;
    }

    InternedString::InternedString(std::string_view text)
    {
        if (text.empty())
            return;
        m_StringOriginalCase = Intern(std::string(text));
        // "Button" points at two entries, "Button" and "button"; for "button" both pointers are
        // the same.
        m_StringLowerCase = Intern(ToLowerInvariant(text));
    }

    size_t InternedString::length() const
    {
        if (m_StringLowerCase == nullptr)
            return 0;
        const std::string_view text = *m_StringLowerCase;
        size_t units = 0;
        for (size_t at = 0; at < text.size();)
        {
            const auto [code, length] = StringHelpers::DecodeUtf8At(text, at);
            at += length == 0 ? 1 : length;
            // "é" takes two bytes but counts one; a code from 0x10000 up needs a surrogate pair in
            // UTF-16 and counts two.
            units += code >= 0x10000 ? 2 : 1;
        }
        return units;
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
        // Hashes the lower-case text, so names that are equal ignoring case share a hash, as
        // unordered containers require.
        return m_StringLowerCase != nullptr ? std::hash<std::string>()(*m_StringLowerCase) : 0;
    }
} // namespace KolviEngine::InputSystem::Utilities
