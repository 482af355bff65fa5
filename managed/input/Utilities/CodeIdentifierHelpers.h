#pragma once
// Names that must read as code identifiers: the player component's message names are made from
// action names with these. The names are UTF-8; letters and digits are those of every script (an
// action named in another language keeps its letters in its message name). A byte that starts no
// well-formed character is neither.

#include <string>
#include <string_view>

namespace KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers
{
    // Not empty, not starting with a digit, and only letters, digits and underscores.
    bool IsProperIdentifier(std::string_view name);
    bool IsEmptyOrProperIdentifier(std::string_view name);
    // Empty, or dot-separated proper identifiers (so an empty part fails).
    bool IsEmptyOrProperNamespaceName(std::string_view name);
    // `name` with every character that is no letter, digit or underscore dropped, an underscore
    // before a leading digit, then `suffix`. ArgumentNullException for an empty name.
    std::string MakeIdentifier(std::string_view name, std::string_view suffix = {});
    // MakeIdentifier with a lower-case first letter raised.
    std::string MakeTypeName(std::string_view name, std::string_view suffix = {});
} // namespace KolviEngine::InputSystem::Utilities::CodeIdentifierHelpers
