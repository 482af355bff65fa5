#include "input/Utilities/CodeIdentifierHelpers.h"

#include "input/Utilities/InputErrors.h"

#include <cctype>

namespace KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers
{
    namespace
    {
        bool IsIdentifierCharacter(char c)
        {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
        }
        bool IsDigit(char c)
        {
            return c >= '0' && c <= '9';
        }
    } // namespace

    bool IsProperIdentifier(std::string_view name)
    {
        if (name.empty() || IsDigit(name.front()))
            return false;
        for (char c : name)
            if (!IsIdentifierCharacter(c))
                return false;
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
        identifier.reserve(name.size() + suffix.size() + 1);
        for (char c : name)
            if (IsIdentifierCharacter(c))
                identifier += c;
        // Checked after the drop: what is left must not start with a digit either.
        if (!identifier.empty() && IsDigit(identifier.front()))
            identifier.insert(identifier.begin(), '_');
        identifier += suffix;
        return identifier;
    }

    std::string MakeTypeName(std::string_view name, std::string_view suffix)
    {
        std::string identifier = MakeIdentifier(name, suffix);
        if (!identifier.empty() && std::islower(static_cast<unsigned char>(identifier.front())) != 0)
            identifier.front() = char(std::toupper(static_cast<unsigned char>(identifier.front())));
        return identifier;
    }
} // namespace KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers
