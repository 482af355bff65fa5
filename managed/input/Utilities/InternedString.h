#pragma once
// InternedString: the package's name type (layouts, controls, usages, processors). Both the
// original text and its invariant lower-case form are interned in one process-wide table
// that never shrinks, so two names equal ignoring case share their lower-case pointer and
// compare by that one pointer. An empty or absent text is the empty name.
//
// Any thread may build names (the table takes a lock); names are built when layouts are set
// up, not per event.

#include <cstddef>
#include <string>
#include <string_view>

namespace KolviEngine::InputSystem::Utilities
{
    class InternedString
    {
      public:
        InternedString() = default;
        explicit InternedString(std::string_view text);
        explicit InternedString(const char* text)
            : InternedString(text != nullptr ? std::string_view(text) : std::string_view())
        {
        }

        // In 16-bit characters of the lower-case text (a letter past U+FFFF counts two, a byte
        // that is no UTF-8 one), not its bytes; 0 when empty.
        size_t length() const;
        bool isEmpty() const { return m_StringLowerCase == nullptr; }
        // Null when empty.
        const std::string* ToLower() const { return m_StringLowerCase; }
        // The text as given; empty when the name is.
        const std::string& ToString() const;
        operator const std::string&() const { return ToString(); }

        friend bool operator==(const InternedString& a, const InternedString& b)
        {
            return a.m_StringLowerCase == b.m_StringLowerCase;
        }
        friend bool operator!=(const InternedString& a, const InternedString& b) { return !(a == b); }
        // Against a plain text, ignoring case; the empty name equals no text, not even "".
        friend bool operator==(const InternedString& a, std::string_view b) { return a.EqualsText(b); }
        friend bool operator!=(const InternedString& a, std::string_view b) { return !a.EqualsText(b); }
        // Object equality with a string: the empty name equals a null or empty string.
        bool EqualsObject(const std::string* text) const;

        // Ordering ignoring case; the empty name first.
        int CompareTo(const InternedString& other) const;
        friend bool operator<(const InternedString& a, const InternedString& b) { return a.CompareTo(b) < 0; }
        friend bool operator>(const InternedString& a, const InternedString& b) { return a.CompareTo(b) > 0; }

        size_t Hash() const;

        // Invariant lower case of UTF-8 text, letter by letter (Unicode's simple mappings, whatever
        // the process's locale); bytes that are no well-formed UTF-8 are kept as they are.
        static std::string ToLowerInvariant(std::string_view text);

      private:
        bool EqualsText(std::string_view text) const;

        const std::string* m_StringOriginalCase = nullptr;
        const std::string* m_StringLowerCase = nullptr;
    };

    struct InternedStringHash
    {
        size_t operator()(const InternedString& name) const { return name.Hash(); }
    };
} // namespace KolviEngine::InputSystem::Utilities
