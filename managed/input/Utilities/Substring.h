#pragma once
// A view of part of a text that compares without copying: paths, binding groups and tokens
// are cut from a text many times, mostly only to be compared. The text must outlive the view.
// A view made from a null text is empty and writes itself as an empty string.

#include "input/Utilities/InternedString.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace KolviEngine::InputSystem::Utilities
{
    enum class StringComparison : uint8_t
    {
        Ordinal,
        OrdinalIgnoreCase,
    };

    class Substring
    {
      public:
        Substring() = default;
        // The view keeps index and length as given; reading past the text is the caller's
        // fault, as for any view.
        Substring(std::string_view text, int32_t index, int32_t length)
            : m_String(text.data()), m_Index(index), m_Length(length)
        {
        }
        Substring(std::string_view text, int32_t index) : Substring(text, index, int32_t(text.size()) - index) {}
        Substring(std::string_view text) : Substring(text, 0, int32_t(text.size())) {}
        Substring(const char* text) : Substring(text != nullptr ? std::string_view(text) : std::string_view()) {}

        bool isEmpty() const { return m_Length == 0; }
        int32_t length() const { return m_Length; }
        int32_t index() const { return m_Index; }
        std::string_view view() const
        {
            return m_String != nullptr ? std::string_view(m_String + m_Index, size_t(m_Length)) : std::string_view();
        }

        // ArgumentOutOfRangeException ("index") outside [0, length).
        char operator[](int32_t index) const;
        std::string ToString() const { return std::string(view()); }
        // From `index` within the view; a negative length runs to the view's end.
        std::string Substr(int32_t index = 0, int32_t length = -1) const;
        bool StartsWith(std::string_view text) const { return view().starts_with(text); }

        // The shorter view orders first; views of one length compare by their characters.
        static int32_t Compare(const Substring& first, const Substring& second);
        // The same, the characters of views of one length compared as `comparison` says.
        static int32_t Compare(const Substring& first, const Substring& second, StringComparison comparison);
        std::strong_ordering operator<=>(const Substring& other) const { return Compare(*this, other) <=> 0; }
        bool operator==(const Substring& other) const { return Compare(*this, other) == 0; }
        bool operator==(std::string_view text) const { return view() == text; }
        // Equal ignoring case, as interned names compare.
        bool operator==(const InternedString& name) const;

        size_t GetHashCode() const { return m_String != nullptr ? std::hash<std::string_view>()(view()) : 0; }

      private:
        const char* m_String = nullptr;
        int32_t m_Index = 0;
        int32_t m_Length = 0;
    };
} // namespace KolviEngine::InputSystem::Utilities
