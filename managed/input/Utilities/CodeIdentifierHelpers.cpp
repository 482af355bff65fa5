/*
 * Checks and builds identifiers from UTF-8 text, one decoded character at a time. The checks and
 * the builders share one character decoder and one test for letters, digits and underscores, so
 * they agree on what an identifier may hold. The type-name builder runs the identifier builder
 * first and then changes at most the first character of its result.
 */
#include "input/Utilities/CodeIdentifierHelpers.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/StringHelpers.h"

#include <utility>

namespace KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers
{
    namespace
    {
        using StringHelpers::DecodeUtf8At;

        // The character at `at` and its length in bytes (a malformed byte: length 1, no letter).
        std::pair<char32_t, size_t> CharacterAt(std::string_view name, size_t at)
        {
            // ASCII bytes skip the decoder. The cast matters because a plain char may be signed,
            // which would make bytes from 0x80 up negative and pass this test.
            if (static_cast<unsigned char>(name[at]) < 0x80)
                return {char32_t(name[at]), 1};
            const auto [code, length] = DecodeUtf8At(name, at);
            // A length of 0 would leave the calling loops stuck at the same offset, so a malformed
            // byte counts as one.
            return length == 0 ? std::pair<char32_t, size_t>{U'\uFFFD', 1} : std::pair{code, length};
        }
        bool IsIdentifierCharacter(char32_t c)
        {
            return c == U'_' || StringHelpers::IsLetterOrDigit(c);
        }
        bool StartsWithDigit(std::string_view name)
        {
            return !name.empty() && StringHelpers::IsDecimalDigit(CharacterAt(name, 0).first);
        }
    } // namespace

    bool IsProperIdentifier(std::string_view name)
    {
        if (name.empty() || StartsWithDigit(name))
            return false;
        for (size_t at = 0; at < name.size();)
        {
            const auto [code, length] = CharacterAt(name, at);
            if (!IsIdentifierCharacter(code))
                return false;
            at += length;
        }
        return true;
    }

    bool IsEmptyOrProperIdentifier(std::string_view name)
    {
        return name.empty() || IsProperIdentifier(name);
    }

    bool IsEmptyOrProperNamespaceName(std::string_view name)
    {
        if (name.empty())
            return true;
        size_t start = 0;
        while (true)
        {
            const size_t dot = name.find('.', start);
            // An npos count takes the rest of the text. For "a..b" the second part is empty and
            // fails; for "a." the start equals the size, which substr allows, and the empty part
            // fails too.
            if (!IsProperIdentifier(name.substr(start, dot == std::string_view::npos ? dot : dot - start)))
                return false;
            if (dot == std::string_view::npos)
                return true;
            start = dot + 1;
        }
    }

    std::string MakeIdentifier(std::string_view name, std::string_view suffix)
    {
        if (name.empty())
            throw ArgumentNullException("name");
        std::string identifier;
        // The extra byte is room for the underscore.
        identifier.reserve(name.size() + suffix.size() + 1);
        for (size_t at = 0; at < name.size();)
        {
            const auto [code, length] = CharacterAt(name, at);
            // "2nd-fire" keeps "2ndfire", which then becomes "_2ndfire".
            if (IsIdentifierCharacter(code))
                identifier.append(name.substr(at, length));
            at += length;
        }
        // Checked after the drop: what is left must not start with a digit either.
        if (StartsWithDigit(identifier))
            identifier.insert(identifier.begin(), '_');
        // The suffix is appended as given, without the filter above.
        identifier += suffix;
        return identifier;
    }

    std::string MakeTypeName(std::string_view name, std::string_view suffix)
    {
        std::string identifier = MakeIdentifier(name, suffix);
        // A name like "--" with no suffix leaves nothing, and the decoder needs at least one byte.
        if (identifier.empty())
            return identifier;
        const auto [first, length] = CharacterAt(identifier, 0);
        const char32_t upper = StringHelpers::ToUpperInvariant(first);
        // Only a lower-case letter is raised: a title-case or caseless first letter stays.
        if (upper != first && StringHelpers::ToLowerInvariant(upper) == first)
        {
            std::string raised;
            StringHelpers::AppendUtf8(upper, raised);
            // Replaces the first character's whole byte sequence, as its upper-case form may
            // differ in length.
            identifier.replace(0, length, raised);
        }
        return identifier;
    }
} // namespace KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers
