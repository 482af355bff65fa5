#pragma once
// The compact text through which layouts and bindings name processors, interactions and
// composites: entries separated by commas or semicolons, each a name with an optional
// parenthesised list of parameters, "name=value" (a parameter without a value is the boolean
// true). "axisDeadzone(min=0.2,max=0.9),invert" is two entries. Nested parentheses are not
// supported. Failures are ArgumentException (NotImplementedException for a value text that
// is neither boolean nor number).

#include "input/Utilities/PrimitiveValue.h"

#include <string>
#include <string_view>
#include <vector>

namespace KolviEngine::InputSystem::Utilities
{
    struct NamedValue
    {
        std::string name;
        PrimitiveValue value;

        // From `index`, which moves past the parameter and a following comma.
        static NamedValue ParseParameter(std::string_view text, size_t& index);
        static NamedValue Parse(std::string_view text);
        // Empty for an empty (or white) text.
        static std::vector<NamedValue> ParseMultiple(std::string_view text);
        NamedValue ConvertTo(TypeCode type) const { return NamedValue{name, value.ConvertTo(type)}; }
        std::string ToString() const { return name + "=" + value.ToString(); }
        friend bool operator==(const NamedValue& a, const NamedValue& b);
    };

    struct NameAndParameters
    {
        std::string name;
        std::vector<NamedValue> parameters;

        static NameAndParameters ParseNameAndParameters(std::string_view text, size_t& index);
        static NameAndParameters Parse(std::string_view text);
        // False (the list untouched) for an empty or white text.
        static bool ParseMultiple(std::string_view text, std::vector<NameAndParameters>& list);
        static std::vector<NameAndParameters> ParseMultiple(std::string_view text);
        std::string ToString() const;
    };
} // namespace KolviEngine::InputSystem::Utilities
