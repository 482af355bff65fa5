#pragma once
// Unique names among existing ones (device names among the devices): the base name when no
// existing name equals it (ignoring case), else its stem with the lowest number from the one
// after its trailing number (or 1) that collides with none. A trailing digit run too long for
// 32 bits counts as part of the stem, so such a name still gets a unique form.

//
// String buffers (device command answers): at a byte offset, an unsigned 16-bit count n, the
// n UTF-16 units and two reserved bytes, so each string takes 2 * n + 4 bytes. A write that
// would pass the buffer's size writes nothing (false); a read past it gives nothing.
//
// Text of the package is UTF-8; case is folded in ASCII (the invariant culture's rule for the
// names, paths and units these helpers see).

#include "input/Utilities/Substring.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    std::string MakeUniqueName(std::string_view baseName, const std::vector<std::string>& existing);

    // UTF-8, letter by letter. The code point at `at` and its length in bytes; length 0 for a
    // byte that starts no well-formed sequence (the caller keeps or drops that byte alone).
    std::pair<char32_t, size_t> DecodeUtf8At(std::string_view text, size_t at);
    void AppendUtf8(char32_t code, std::string& out);
    // Unicode's simple lower-case mapping, whatever the process's locale.
    char32_t ToLowerInvariant(char32_t code);
    // An upper- or lower-case letter (general category Lu or Ll) or a decimal digit (Nd) of any
    // script.
    bool IsLetterOrDecimalDigit(char32_t code);
    // Unicode's simple upper-case mapping, whatever the process's locale.
    char32_t ToUpperInvariant(char32_t code);
    // A letter of any kind (general category Lu, Ll, Lt, Lm or Lo) or a decimal digit (Nd) of any
    // script: what names written in code may hold.
    bool IsLetterOrDigit(char32_t code);
    // A decimal digit (general category Nd) of any script.
    bool IsDecimalDigit(char32_t code);

    namespace detail
    {
        // An element's text: a text itself; a pointer's target's ToString() (a null pointer
        // gives none); a value's ToString().
        inline std::optional<std::string> TextOf(const std::string& text)
        {
            return text;
        }
        inline std::optional<std::string> TextOf(std::string_view text)
        {
            return std::string(text);
        }
        inline std::optional<std::string> TextOf(const char* text)
        {
            return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
        }
        template <class T> std::optional<std::string> TextOf(const T* value)
        {
            return value != nullptr ? std::optional<std::string>(value->ToString()) : std::nullopt;
        }
        template <class T> std::optional<std::string> TextOf(T* value)
        {
            return TextOf(static_cast<const T*>(value));
        }
        template <class T> auto TextOf(const T& value) -> decltype(std::optional<std::string>(value.ToString()))
        {
            return value.ToString();
        }
    } // namespace detail

    // The elements' texts in order with the separator between them; missing and empty texts
    // are passed over (no separator for them). None when no text is kept, so that "nothing to
    // say" stays apart from an empty text.
    template <class Sequence> std::optional<std::string> JoinTexts(const Sequence& values, std::string_view separator)
    {
        std::optional<std::string> joined;
        for (const auto& value : values)
        {
            std::optional<std::string> text = detail::TextOf(value);
            if (!text || text->empty())
                continue;
            if (!joined)
                joined = std::move(*text);
            else
            {
                joined->append(separator);
                joined->append(*text);
            }
        }
        return joined;
    }
    template <class Sequence> std::optional<std::string> JoinTexts(std::string_view separator, const Sequence& values)
    {
        return JoinTexts(values, separator);
    }

    // ArgumentNullException for a null buffer, ArgumentException past 65,535 units. `offset`
    // moves past the string when it was written.
    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize, int32_t& offset);
    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize);
    // Nothing for a count of 0 or a string that would pass the size; `offset` moves past a
    // string that fits (also an empty one).
    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize, int32_t& offset);
    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize);
    // UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
    std::string Utf8FromUtf16(std::u16string_view text);

    using Utilities::StringComparison;

    // Each character of `text` found at position k of `chars` becomes a backslash and
    // replacement k (`replacements` is as long as `chars`: ArgumentException otherwise).
    std::string Escape(std::string_view text, std::string_view chars, std::string_view replacements);
    // Drops every backslash that is followed by a character, and that character becomes
    // replacement k when it is character k of `chars` (any other stays). So the inverse of
    // Escape(text, a, b) is Unescape(escaped, b, a).
    std::string Unescape(std::string_view text, std::string_view chars, std::string_view replacements);
    bool Contains(std::string_view text, char character);
    bool Contains(std::string_view text, std::string_view search, StringComparison comparison);
    int32_t CountOccurrences(std::string_view text, char character);
    // White-space separated tokens; a token in double quotes runs to the next quote that no
    // backslash escapes (the escapes stay in it), or to the end. Views into `text`.
    std::vector<Substring> Tokenize(std::string_view text);
    // The maximal runs of characters that are no separator (never an empty part).
    std::vector<std::string> Split(std::string_view text, const std::function<bool(char)>& isSeparator);
    // An element of one list equals one of the other, ignoring case; empty elements (two
    // separators in a row) match nothing. An empty first list has none.
    bool CharacterSeparatedListsHaveAtLeastOneCommonElement(std::string_view first, std::string_view second,
                                                            char separator);
    // The same test under the name the layouts' variant matching uses.
    inline bool CharacterSeparatedListsHaveCommonElement(std::string_view first, std::string_view second,
                                                         char separator)
    {
        return CharacterSeparatedListsHaveAtLeastOneCommonElement(first, second, separator);
    }
    // The decimal digits from `startIndex`; 0 for none. Saturates at INT32_MAX rather than
    // wrapping to a negative count.
    int32_t ParseInt(std::string_view text, int32_t startIndex);
    // Neither a control character nor white space.
    bool IsPrintable(char32_t character);
    std::string WithAllWhitespaceStripped(std::string_view text);
    // Two empty texts are equal; otherwise equal ignoring ASCII case.
    bool InvariantEqualsIgnoreCase(std::string_view first, std::string_view second);
    // "{key}" becomes map(key); a key without its closing brace runs to the end. An empty
    // template or no map: ArgumentNullException.
    std::string ExpandTemplateString(std::string_view templateString,
                                     const std::function<std::string(std::string_view)>& mapFunc);
    // "512 Bytes", "1.5 KB", "3 MB", "2.25 GB": a unit is used once the count passes it.
    std::string NicifyMemorySize(int64_t numBytes);
    // Reads what NicifyMemorySize writes, in whole units ("1.5 KB" does not parse): "3 MB",
    // "3mb", "42 Bytes", or a bare count times `defaultMultiplier`.
    bool FromNicifiedMemorySize(std::string_view text, int64_t& result, int64_t defaultMultiplier = 1);
    // "Axis" -> "Axes", "Entry" -> "Entries", "Match" -> "Matches", "Box" -> "Boxes"; any
    // other word gets an "s".
    std::string GetPlural(std::string_view word);
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers
