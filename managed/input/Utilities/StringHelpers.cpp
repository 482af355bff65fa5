#include "input/Utilities/StringHelpers.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    namespace
    {
        // Device names may be any script's: letters compare by their lower case, whatever the
        // process's locale.
        std::string Lowered(std::string_view text)
        {
            return InternedString::ToLowerInvariant(text);
        }

        // Case mappings independent of the process's locale: the UTF-8 C locale's, which are
        // Unicode's simple mappings. Made once, kept for the process (names live as long).
        locale_t InvariantCase()
        {
            static const locale_t s_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
            return s_Locale;
        }

        // Ranges of code points of one class, ascending (the generated tables).
        struct CodeRange
        {
            char32_t first;
            char32_t last;
        };
        template <size_t N> bool InRanges(const CodeRange (&ranges)[N], char32_t code)
        {
            const CodeRange* const end = std::end(ranges);
            const CodeRange* const found = std::lower_bound(std::begin(ranges), end, code,
                                                            [](const CodeRange& r, char32_t c) { return r.last < c; });
            return found != end && found->first <= code;
        }
    } // namespace

    std::pair<char32_t, size_t> DecodeUtf8At(std::string_view text, size_t at)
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

    void AppendUtf8(char32_t code, std::string& out)
    {
        if (code < 0x80)
            out += char(code);
        else if (code < 0x800)
            out += {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
        else if (code < 0x10000)
            out += {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
        else
            out += {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)), char(0x80 | ((code >> 6) & 0x3F)),
                    char(0x80 | (code & 0x3F))};
    }

    char32_t ToLowerInvariant(char32_t code)
    {
        const locale_t invariant = InvariantCase();
        if (invariant == locale_t(nullptr))
            return code >= U'A' && code <= U'Z' ? code - U'A' + U'a' : code;
        return char32_t(towlower_l(wint_t(code), invariant));
    }

    char32_t ToUpperInvariant(char32_t code)
    {
        const locale_t invariant = InvariantCase();
        if (invariant == locale_t(nullptr))
            return code >= U'a' && code <= U'z' ? code - U'a' + U'A' : code;
        return char32_t(towupper_l(wint_t(code), invariant));
    }

    bool IsLetterOrDigit(char32_t code)
    {
        if (code < 0x80)
            return std::isalnum(int(code)) != 0;
        static constexpr CodeRange kRanges[] = {
#include "input/Utilities/LettersAndDigits.inc"
        };
        return InRanges(kRanges, code);
    }

    bool IsDecimalDigit(char32_t code)
    {
        if (code < 0x80)
            return code >= U'0' && code <= U'9';
        static constexpr CodeRange kRanges[] = {
#include "input/Utilities/DecimalDigits.inc"
        };
        return InRanges(kRanges, code);
    }

    bool IsLetterOrDecimalDigit(char32_t code)
    {
        if (code < 0x80)
            return std::isalnum(int(code)) != 0;
        // By general category, not by the C library's case classes: those also count title-case
        // and modifier letters, Roman numerals and circled letters, and leave out the digits of
        // other scripts.
        struct Range
        {
            char32_t first;
            char32_t last;
        };
        static constexpr Range kRanges[] = {
#include "input/Utilities/LettersAndDecimalDigits.inc"
        };
        const Range* const end = std::end(kRanges);
        const Range* const found =
            std::lower_bound(std::begin(kRanges), end, code, [](const Range& r, char32_t c) { return r.last < c; });
        return found != end && found->first <= code;
    }

    std::string MakeUniqueName(std::string_view baseName, const std::vector<std::string>& existing)
    {
        size_t digits = baseName.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(baseName[digits - 1])))
            --digits;
        std::string_view stem = baseName;
        int64_t next = 1;
        if (digits < baseName.size())
        {
            // Ten digits or more may not fit 32 bits: such a run stays part of the stem.
            const std::string_view run = baseName.substr(digits);
            int64_t value = 0;
            bool fits = run.size() <= 10;
            for (char c : run)
                if (fits)
                    value = value * 10 + (c - '0');
            if (fits && value <= INT32_MAX)
            {
                stem = baseName.substr(0, digits);
                next = value + 1;
            }
        }
        std::string key = Lowered(baseName);
        std::string candidate(baseName);
        for (bool collided = true; collided;)
        {
            collided = false;
            for (const std::string& name : existing)
                if (Lowered(name) == key)
                {
                    candidate = std::string(stem) + std::to_string(next++);
                    key = Lowered(candidate);
                    collided = true;
                    break;
                }
        }
        return candidate;
    }

    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize, int32_t& offset)
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        if (text.size() > 0xFFFF)
            throw ArgumentException("a string buffer holds at most 65535 characters");
        const int64_t end = int64_t(offset) + 2 * int64_t(text.size()) + 4;
        if (offset < 0 || end > bufferSize)
            return false;
        uint8_t* at = static_cast<uint8_t*>(buffer) + offset;
        const uint16_t count = uint16_t(text.size());
        std::memcpy(at, &count, 2);
        std::memcpy(at + 2, text.data(), text.size() * 2);
        offset = int32_t(end);
        return true;
    }

    bool WriteStringToBuffer(std::u16string_view text, void* buffer, int32_t bufferSize)
    {
        int32_t offset = 0;
        return WriteStringToBuffer(text, buffer, bufferSize, offset);
    }

    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize, int32_t& offset)
    {
        if (buffer == nullptr)
            throw ArgumentNullException("buffer");
        if (offset < 0 || int64_t(offset) + 4 > bufferSize)
            return std::nullopt;
        const uint8_t* at = static_cast<const uint8_t*>(buffer) + offset;
        uint16_t count = 0;
        std::memcpy(&count, at, 2);
        const int64_t end = int64_t(offset) + 2 * int64_t(count) + 4;
        if (end > bufferSize)
            return std::nullopt;
        offset = int32_t(end);
        if (count == 0)
            return std::nullopt;
        std::u16string text(count, u'\0');
        std::memcpy(text.data(), at + 2, size_t(count) * 2);
        return text;
    }

    std::optional<std::u16string> ReadStringFromBuffer(const void* buffer, int32_t bufferSize)
    {
        int32_t offset = 0;
        return ReadStringFromBuffer(buffer, bufferSize, offset);
    }

    std::string Utf8FromUtf16(std::u16string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            uint32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
            if (c < 0x80)
                out += char(c);
            else if (c < 0x800)
            {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
            else
            {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    namespace
    {
        bool IsWhiteSpace(char32_t c)
        {
            return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                   (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                   c == 0x3000;
        }
        bool IsSpace(char c)
        {
            return IsWhiteSpace(char32_t(static_cast<unsigned char>(c)));
        }
        char LowerAscii(char c)
        {
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        void CheckReplacements(std::string_view chars, std::string_view replacements)
        {
            if (chars.size() != replacements.size())
                throw ArgumentException("each character to escape needs one replacement (replacementChars)");
        }

        constexpr int64_t kKilobyte = 1024;
        constexpr int64_t kMegabyte = 1024 * kKilobyte;
        constexpr int64_t kGigabyte = 1024 * kMegabyte;
        constexpr std::string_view kByteUnit = "Bytes";

        std::string_view Trimmed(std::string_view text)
        {
            while (!text.empty() && IsSpace(text.front()))
                text.remove_prefix(1);
            while (!text.empty() && IsSpace(text.back()))
                text.remove_suffix(1);
            return text;
        }
        bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
        {
            return text.size() >= suffix.size() &&
                   InvariantEqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
        }
    } // namespace

    std::string Escape(std::string_view text, std::string_view chars, std::string_view replacements)
    {
        CheckReplacements(chars, replacements);
        if (chars.empty() || text.find_first_of(chars) == std::string_view::npos)
            return std::string(text);
        std::string escaped;
        escaped.reserve(text.size() + 8);
        for (char c : text)
        {
            const size_t k = chars.find(c);
            if (k == std::string_view::npos)
                escaped += c;
            else
            {
                escaped += '\\';
                escaped += replacements[k];
            }
        }
        return escaped;
    }

    std::string Unescape(std::string_view text, std::string_view chars, std::string_view replacements)
    {
        CheckReplacements(chars, replacements);
        if (text.find('\\') == std::string_view::npos)
            return std::string(text);
        std::string unescaped;
        unescaped.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\\' && i + 1 < text.size())
            {
                const char c = text[++i];
                const size_t k = chars.find(c);
                unescaped += k != std::string_view::npos ? replacements[k] : c;
                continue;
            }
            unescaped += text[i];
        }
        return unescaped;
    }

    bool Contains(std::string_view text, char character)
    {
        return text.find(character) != std::string_view::npos;
    }

    bool Contains(std::string_view text, std::string_view search, StringComparison comparison)
    {
        if (comparison == StringComparison::Ordinal)
            return text.find(search) != std::string_view::npos;
        return InternedString::ToLowerInvariant(text).find(InternedString::ToLowerInvariant(search)) !=
               std::string::npos;
    }

    int32_t CountOccurrences(std::string_view text, char character)
    {
        return int32_t(std::count(text.begin(), text.end(), character));
    }

    std::vector<Substring> Tokenize(std::string_view text)
    {
        std::vector<Substring> tokens;
        size_t position = 0;
        while (true)
        {
            while (position < text.size() && IsSpace(text[position]))
                ++position;
            if (position >= text.size())
                return tokens;
            if (text[position] == '"')
            {
                const size_t start = ++position;
                while (position < text.size() && text[position] != '"')
                    position += text[position] == '\\' ? 2 : 1;
                position = std::min(position, text.size());
                tokens.emplace_back(text, int32_t(start), int32_t(position - start));
                ++position;
                continue;
            }
            const size_t start = position;
            while (position < text.size() && !IsSpace(text[position]))
                ++position;
            tokens.emplace_back(text, int32_t(start), int32_t(position - start));
        }
    }

    std::vector<std::string> Split(std::string_view text, const std::function<bool(char)>& isSeparator)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || isSeparator(text[i]))
            {
                if (i > start)
                    parts.emplace_back(text.substr(start, i - start));
                start = i + 1;
            }
        return parts;
    }

    bool CharacterSeparatedListsHaveAtLeastOneCommonElement(std::string_view first, std::string_view second,
                                                            char separator)
    {
        const std::vector<std::string> right = Split(second, [separator](char c) { return c == separator; });
        for (const std::string& left : Split(first, [separator](char c) { return c == separator; }))
            for (const std::string& element : right)
                if (element.size() == left.size() && InvariantEqualsIgnoreCase(element, left))
                    return true;
        return false;
    }

    int32_t ParseInt(std::string_view text, int32_t startIndex)
    {
        int64_t value = 0;
        for (size_t i = size_t(std::max(startIndex, 0));
             i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
        return int32_t(value);
    }

    bool IsPrintable(char32_t character)
    {
        const bool isControl = character < 0x20 || (character >= 0x7F && character <= 0x9F);
        return !isControl && !IsWhiteSpace(character);
    }

    std::string WithAllWhitespaceStripped(std::string_view text)
    {
        std::string stripped;
        stripped.reserve(text.size());
        for (char c : text)
            if (!IsSpace(c))
                stripped += c;
        return stripped;
    }

    bool InvariantEqualsIgnoreCase(std::string_view first, std::string_view second)
    {
        if (first.empty())
            return second.empty();
        if (first.size() != second.size())
            return false;
        for (size_t i = 0; i < first.size(); ++i)
            if (LowerAscii(first[i]) != LowerAscii(second[i]))
                return false;
        return true;
    }

    std::string ExpandTemplateString(std::string_view templateString,
                                     const std::function<std::string(std::string_view)>& mapFunc)
    {
        if (templateString.empty())
            throw ArgumentNullException("templateString");
        if (!mapFunc)
            throw ArgumentNullException("mapFunc");
        std::string expanded;
        expanded.reserve(templateString.size());
        for (size_t i = 0; i < templateString.size(); ++i)
        {
            if (templateString[i] != '{')
            {
                expanded += templateString[i];
                continue;
            }
            const size_t end = std::min(templateString.find('}', i + 1), templateString.size());
            expanded += mapFunc(templateString.substr(i + 1, end - i - 1));
            i = end;
        }
        return expanded;
    }

    std::string NicifyMemorySize(int64_t numBytes)
    {
        const auto scaled = [](int64_t bytes, int64_t unit, const char* name)
        {
            char text[48];
            std::snprintf(text, sizeof text, "%.2f", double(float(double(bytes) / double(unit))));
            std::string number(text);
            // At most two decimals, without trailing zeros ("1.5", "3").
            while (number.back() == '0')
                number.pop_back();
            if (number.back() == '.')
                number.pop_back();
            return number + " " + name;
        };
        if (numBytes > kGigabyte)
            return scaled(numBytes, kGigabyte, "GB");
        if (numBytes > kMegabyte)
            return scaled(numBytes, kMegabyte, "MB");
        if (numBytes > kKilobyte)
            return scaled(numBytes, kKilobyte, "KB");
        return std::to_string(numBytes) + " " + std::string(kByteUnit);
    }

    bool FromNicifiedMemorySize(std::string_view text, int64_t& result, int64_t defaultMultiplier)
    {
        text = Trimmed(text);
        int64_t multiplier = defaultMultiplier;
        for (auto [unit, size] :
             {std::pair{std::string_view("MB"), kMegabyte}, std::pair{std::string_view("GB"), kGigabyte},
              std::pair{std::string_view("KB"), kKilobyte}, std::pair{kByteUnit, int64_t(1)}})
            if (EndsWithIgnoringCase(text, unit))
            {
                text.remove_suffix(unit.size());
                multiplier = size;
                break;
            }
        text = Trimmed(text);
        result = 0;
        int64_t value = 0;
        const char* end = text.data() + text.size();
        const char* begin = text.data();
        if (begin != end && *begin == '+')
            ++begin;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (text.empty() || error != std::errc() || stop != end)
            return false;
        if (__builtin_mul_overflow(value, multiplier, &result))
        {
            result = 0;
            return false;
        }
        return true;
    }

    std::string GetPlural(std::string_view word)
    {
        constexpr std::pair<std::string_view, std::string_view> kIrregular[] = {
            {"Axis", "Axes"}, {"Entry", "Entries"}, {"Match", "Matches"}, {"Box", "Boxes"}};
        for (auto [singular, plural] : kIrregular)
            if (word == singular)
                return std::string(plural);
        return std::string(word) + "s";
    }
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers
