/*
 * Bounds checks, copying and comparison for views into a text someone else owns. The comparisons
 * work on bytes through view(), and the ones that ignore case lower both sides into new strings
 * first. Both Compare overloads reduce their result to -1, 0 or 1.
 */
#include "input/Utilities/Substring.h"

#include "input/Utilities/InputErrors.h"

#include <algorithm>

namespace KolviEngine::InputSystem::Utilities
{
    char Substring::operator[](int32_t index) const
    {
        // The limit is the view's length, not the text's, so an empty view throws even for index
        // 0.
        if (index < 0 || index >= m_Length)
            throw ArgumentOutOfRangeException("index " + std::to_string(index) + " is outside the view of " +
                                              std::to_string(m_Length) + " characters (index)");
        return m_String[m_Index + index];
    }

    std::string Substring::Substr(int32_t index, int32_t length) const
    {
        const std::string_view text = view();
        // Clamping both ends keeps string_view::substr from throwing: on "abc", index -2 starts at
        // 0 and index 5 gives an empty string.
        const size_t start = std::min(size_t(std::max(index, 0)), text.size());
        return std::string(text.substr(start, length < 0 ? std::string_view::npos : size_t(length)));
    }

    int32_t Substring::Compare(const Substring& first, const Substring& second)
    {
        // Length decides before content, so "b" orders before "aa".
        if (first.m_Length != second.m_Length)
            return first.m_Length < second.m_Length ? -1 : 1;
        const int result = first.view().compare(second.view());
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }

    int32_t Substring::Compare(const Substring& first, const Substring& second, StringComparison comparison)
    {
        if (comparison == StringComparison::Ordinal || first.m_Length != second.m_Length)
            return Compare(first, second);
        const int result =
            InternedString::ToLowerInvariant(first.view()).compare(InternedString::ToLowerInvariant(second.view()));
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }

    bool Substring::operator==(const InternedString& name) const
    {
        // Lower case may change a letter's byte count (the Kelvin sign is three, its k one): the
        // lowered texts are compared, not the bytes before lowering.
        const std::string_view text = view();
        // Settles an empty side here, so the dereference below only happens for a name with text.
        if (text.empty() || name.isEmpty())
            return text.empty() && name.isEmpty();
        return InternedString::ToLowerInvariant(text) == *name.ToLower();
    }
} // namespace KolviEngine::InputSystem::Utilities
