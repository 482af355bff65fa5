#pragma once
// Unique names among existing ones (device names among the devices): the base name when no
// existing name equals it (ignoring case), else its stem with the lowest number from the one
// after its trailing number (or 1) that collides with none. A trailing digit run too long for
// 32 bits counts as part of the stem, so such a name still gets a unique form.

#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::Utilities::StringHelpers
{
    std::string MakeUniqueName(std::string_view baseName, const std::vector<std::string>& existing);
} // namespace KolviEngine::InputSystem::Utilities::StringHelpers
