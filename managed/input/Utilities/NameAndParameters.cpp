#include "input/Utilities/NameAndParameters.h"

#include "input/Utilities/InputErrors.h"
#include "input/Utilities/InternedString.h"

#include <algorithm>
#include <functional>

namespace KolviEngine::InputSystem::Utilities
{
    namespace
    {
        bool IsSpace(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        }
        void SkipSpaces(std::string_view text, size_t& index)
        {
            while (index < text.size() && IsSpace(text[index]))
                ++index;
        }
        std::string_view Trim(std::string_view text)
        {
            size_t start = 0;
            SkipSpaces(text, start);
            size_t end = text.size();
            while (end > start && IsSpace(text[end - 1]))
                --end;
            return text.substr(start, end - start);
        }
        std::string Where(size_t index, std::string_view text)
        {
            return " at position " + std::to_string(index) + " in \"" + std::string(text) + "\"";
        }
    } // namespace

    NamedValue NamedValue::ParseParameter(std::string_view text, size_t& index)
    {
        SkipSpaces(text, index);
        const size_t nameStart = index;
        while (index < text.size() && text[index] != '=' && text[index] != ',' && !IsSpace(text[index]))
            ++index;
        NamedValue result{std::string(text.substr(nameStart, index - nameStart)), PrimitiveValue::FromBoolean(true)};
        SkipSpaces(text, index);
        if (index < text.size() && text[index] == '=')
        {
            ++index;
            SkipSpaces(text, index);
            const size_t valueStart = index;
            while (index < text.size() && text[index] != ',' && !IsSpace(text[index]))
                ++index;
            result.value = PrimitiveValue::FromString(text.substr(valueStart, index - valueStart));
        }
        if (index < text.size() && text[index] == ',')
            ++index;
        return result;
    }

    NamedValue NamedValue::Parse(std::string_view text)
    {
        size_t index = 0;
        return ParseParameter(text, index);
    }

    std::vector<NamedValue> NamedValue::ParseMultiple(std::string_view text)
    {
        text = Trim(text);
        std::vector<NamedValue> values;
        if (text.empty())
            return values;
        const size_t count = size_t(std::count(text.begin(), text.end(), ',')) + 1;
        size_t index = 0;
        for (size_t i = 0; i < count; ++i)
            values.push_back(ParseParameter(text, index));
        return values;
    }

    bool operator==(const NamedValue& a, const NamedValue& b)
    {
        return InternedString::ToLowerInvariant(a.name) == InternedString::ToLowerInvariant(b.name) &&
               a.value == b.value;
    }

    int32_t NamedValue::GetHashCode() const
    {
        const uint32_t nameHash =
            name.empty() ? 0u : uint32_t(std::hash<std::string>()(InternedString::ToLowerInvariant(name)));
        return int32_t((nameHash * 397u) ^ uint32_t(value.Hash()));
    }

    NameAndParameters NameAndParameters::ParseNameAndParameters(std::string_view text, size_t& index)
    {
        SkipSpaces(text, index);
        if (index >= text.size())
            throw ArgumentException("expected a name" + Where(index, text) + " (parameter 'text')");
        const size_t nameStart = index;
        while (index < text.size() && text[index] != '(' && text[index] != ',' && !IsSpace(text[index]))
            ++index;
        if (index == nameStart)
            throw ArgumentException("expected a name" + Where(index, text) + " (parameter 'text')");
        NameAndParameters result;
        result.name = std::string(text.substr(nameStart, index - nameStart));
        SkipSpaces(text, index);
        if (index < text.size() && text[index] == '(')
        {
            const size_t open = index + 1;
            const size_t close = text.find(')', open);
            if (close == std::string_view::npos)
                throw ArgumentException("expected a closing parenthesis" + Where(open, text) + " (parameter 'text')");
            result.parameters = NamedValue::ParseMultiple(text.substr(open, close - open));
            index = close + 1;
        }
        if (index < text.size() && (text[index] == ',' || text[index] == ';'))
            ++index;
        return result;
    }

    NameAndParameters NameAndParameters::Parse(std::string_view text)
    {
        size_t index = 0;
        return ParseNameAndParameters(text, index);
    }

    bool NameAndParameters::ParseMultiple(std::string_view text, std::vector<NameAndParameters>& list)
    {
        text = Trim(text);
        if (text.empty())
            return false;
        list.clear();
        size_t index = 0;
        while (index < text.size())
            list.push_back(ParseNameAndParameters(text, index));
        return true;
    }

    std::vector<NameAndParameters> NameAndParameters::ParseMultiple(std::string_view text)
    {
        std::vector<NameAndParameters> list;
        ParseMultiple(text, list);
        return list;
    }

    std::string NameAndParameters::ToString() const
    {
        if (parameters.empty())
            return name;
        std::string text = name + "(";
        for (size_t i = 0; i < parameters.size(); ++i)
            text += (i > 0 ? "," : "") + parameters[i].ToString();
        return text + ")";
    }
} // namespace KolviEngine::InputSystem::Utilities
