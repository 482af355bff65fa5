#pragma once
// The compact text through which layouts and bindings name processors, interactions and
// composites: entries separated by commas or semicolons, each a name with an optional
// parenthesised list of parameters, "name=value" (a parameter without a value is the boolean
// true). "axisDeadzone(min=0.2,max=0.9),invert" is two entries. Nested parentheses are not
// supported. Failures are ArgumentException (NotImplementedException for a value text that
// is neither boolean nor number).

#include "input/Utilities/InputErrors.h"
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
        // Stores the value into the target's parameter of this name: the processor, interaction
        // or composite's own `bool SetParameter(name, value)` finds it (ignoring case) and
        // converts the value to its type. ArgumentNullException for no target; ArgumentException
        // naming the parameter and the target (`what`, as "processor 'clamp'") when it has none.
        template <class TTarget> void ApplyToObject(TTarget* target, std::string_view what) const
        {
            if (target == nullptr)
                throw ArgumentNullException("target");
            if (!target->SetParameter(name, value))
                throw ArgumentException(std::string(what) + " has no parameter '" + name + "'");
        }
        // Each value in order, over any sequence of them; the first that fails raises, and
        // those before it stay applied.
        template <class TTarget, class TValues>
        static void ApplyAllToObject(TTarget* target, const TValues& values, std::string_view what)
        {
            for (const NamedValue& parameter : values)
                parameter.ApplyToObject(target, what);
        }
        std::string ToString() const { return name + "=" + value.ToString(); }
        friend bool operator==(const NamedValue& a, const NamedValue& b);
        friend bool operator!=(const NamedValue& a, const NamedValue& b) { return !(a == b); }
        // hash(name) × 397 ^ the value's hash, the name's letter case folded as equality does.
        int32_t GetHashCode() const;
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
