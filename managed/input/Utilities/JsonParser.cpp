/*
 * Walks JSON text in place with a cursor and compares the values it finds with expected ones,
 * without building a document tree. NavigateToProperty moves the cursor to the value at a path,
 * passing over other members in dry-run mode; CurrentPropertyHasValueEqualTo then parses that
 * value, puts the cursor back and applies the loose equality of JsonValue. ParseValue builds the
 * value for the caller instead. The parse steps share m_Position and m_DryRun, and on false the
 * cursor stays wherever the step stopped. Parsed strings are views with their escapes still in
 * place, so the text must outlive them.
 */
#include "input/Utilities/JsonParser.h"

#include "input/Utilities/PrimitiveValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace KolviEngine::InputSystem::Utilities
{
    namespace
    {
        // Folds A to Z only and ignores the locale. Bytes of multi-byte UTF-8 letters pass
        // unchanged, so "É" and "é" stay different wherever JSON strings are compared.
        char LowerAscii(char c)
        {
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }

        // Wider than JSON's own set: vertical tab and form feed count too. Both the parser's
        // cursor and the trimming of number and boolean texts go by it.
        bool IsWhitespace(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        }

        std::string_view Trimmed(std::string_view text)
        {
            while (!text.empty() && IsWhitespace(text.front()))
                text.remove_prefix(1);
            while (!text.empty() && IsWhitespace(text.back()))
                text.remove_suffix(1);
            return text;
        }

        using NumberHelpers::Approximately;
        using NumberHelpers::ApproximatelyFloat;

        // The whole text must be one number: " +12 " reads as 12, "12px" fails, and so does a
        // value out of range for T. std::from_chars accepts neither leading white space nor a plus
        // sign, so both are removed first. It ignores the locale, so the decimal separator is the
        // point everywhere. On false, out may still have been written: "12px" leaves 12 in it.
        template <class T> bool TryParseNumber(std::string_view text, T& out)
        {
            text = Trimmed(text);
            if (!text.empty() && text.front() == '+')
                text.remove_prefix(1);
            const char* end = text.data() + text.size();
            const std::from_chars_result result = std::from_chars(text.data(), end, out);
            return result.ec == std::errc() && result.ptr == end && !text.empty();
        }
        // For conversions, where a text that is no number is an error. Comparisons call
        // TryParseNumber instead, so there such a text is merely unequal.
        template <class T> T ParseNumberOrThrow(std::string_view text)
        {
            T value{};
            if (!TryParseNumber(text, value))
                throw FormatException("the text is not a number in the expected format");
            return value;
        }

        // Takes "true" and "false" in any ASCII case with white space around them, such as " TRUE
        // ". Unlike the pattern comparisons below, it refuses "1" and "0" with FormatException.
        bool ParseBooleanOrThrow(std::string_view text)
        {
            const std::string lower = [&]
            {
                std::string s(Trimmed(text));
                std::transform(s.begin(), s.end(), s.begin(), LowerAscii);
                return s;
            }();
            if (lower == "true")
                return true;
            if (lower == "false")
                return false;
            throw FormatException("the text is not a boolean");
        }

        // The three texts a pattern string may use for each boolean.
        bool IsBooleanText(std::string_view text, bool value)
        {
            static constexpr std::string_view kTrue[] = {"true", "True", "1"};
            static constexpr std::string_view kFalse[] = {"false", "False", "0"};
            for (std::string_view candidate : value ? kTrue : kFalse)
                if (candidate == text)
                    return true;
            return false;
        }
        // Compares through JsonString, which ignores ASCII case and steps over escapes: "TRUE" is
        // accepted here, while IsBooleanText wants one of its spellings exactly.
        bool IsBooleanJsonString(const JsonString& text, bool value)
        {
            static constexpr std::string_view kTrue[] = {"true", "True", "1"};
            static constexpr std::string_view kFalse[] = {"false", "False", "0"};
            for (std::string_view candidate : value ? kTrue : kFalse)
                if (JsonString{candidate, false} == text)
                    return true;
            return false;
        }

        // std::to_chars writes the shortest text that reads back as the same value, in any locale:
        // 2.0 gives "2". That is at most 24 characters for a double and 20 for a 64-bit integer,
        // so the buffer cannot run out and the error code needs no test.
        template <class T> std::string NumberText(T value)
        {
            char buffer[64];
            const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
            return std::string(buffer, result.ptr);
        }
    } // namespace

    // ---- JsonString ----

    std::string JsonString::ToString() const
    {
        if (!hasEscapes)
            return std::string(text);
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\\')
            {
                // Drops the backslash and keeps the next character as it stands, so a\"b gives
                // a"b. No escape is translated: \n gives the letter n. A backslash at the very end
                // is dropped.
                if (++i >= text.size())
                    break;
            }
            out.push_back(text[i]);
        }
        return out;
    }

    // Equality ignoring ASCII case. When both sides carry the same flag the raw texts are compared
    // character by character, which lets a difference in length settle the answer at once.
    bool operator==(const JsonString& a, const JsonString& b)
    {
        if (a.hasEscapes == b.hasEscapes)
        {
            if (a.text.size() != b.text.size())
                return false;
            for (size_t i = 0; i < a.text.size(); ++i)
                if (LowerAscii(a.text[i]) != LowerAscii(b.text[i]))
                    return false;
            return true;
        }
        // Only one side has escapes, so lengths may differ for equal strings and each side needs
        // its own index. Escaped a\/b against plain a/b: the first index steps over the backslash,
        // the slashes meet, and both indices end together.
        size_t i = 0, j = 0;
        while (i < a.text.size() && j < b.text.size())
        {
            if (a.text[i] == '\\' && ++i >= a.text.size())
                return false;
            if (b.text[j] == '\\' && ++j >= b.text.size())
                return false;
            if (LowerAscii(a.text[i]) != LowerAscii(b.text[j]))
                return false;
            ++i;
            ++j;
        }
        // Both sides must be used up, or a prefix would pass as equal: "ab" against "abc" leaves j
        // at 2 of 3.
        return i == a.text.size() && j == b.text.size();
    }

    // ---- JsonValue ----

    JsonValue JsonValue::FromBool(bool value)
    {
        JsonValue v;
        v.type = JsonValueType::Bool;
        v.boolValue = value;
        return v;
    }
    JsonValue JsonValue::FromInteger(int64_t value)
    {
        JsonValue v;
        v.type = JsonValueType::Integer;
        v.integerValue = value;
        return v;
    }
    JsonValue JsonValue::FromReal(double value)
    {
        JsonValue v;
        v.type = JsonValueType::Real;
        v.realValue = value;
        return v;
    }
    JsonValue JsonValue::FromString(std::string_view text)
    {
        // The text is kept as a view, so the caller's characters must outlive the value. Marked as
        // free of escapes, it comes back from ToString unchanged, backslashes included.
        return FromJsonString(JsonString{text, false});
    }
    JsonValue JsonValue::FromJsonString(JsonString value)
    {
        JsonValue v;
        v.type = JsonValueType::String;
        v.stringValue = value;
        return v;
    }
    JsonValue JsonValue::FromAny(JsonAnyValue value)
    {
        JsonValue v;
        v.type = JsonValueType::Any;
        // Held through a shared pointer, as are arrays and objects: copying a JsonValue shares the
        // payload rather than duplicating it, and operator== uses the shared address as a
        // shortcut.
        v.anyValue = std::make_shared<JsonAnyValue>(std::move(value));
        return v;
    }

    JsonValue JsonValue::FromArray(std::vector<JsonValue> values)
    {
        JsonValue v;
        v.type = JsonValueType::Array;
        v.arrayValue = std::make_shared<std::vector<JsonValue>>(std::move(values));
        return v;
    }
    JsonValue JsonValue::FromObject(std::map<std::string, JsonValue> members)
    {
        JsonValue v;
        v.type = JsonValueType::Object;
        v.objectValue = std::make_shared<std::map<std::string, JsonValue>>(std::move(members));
        return v;
    }

    size_t JsonValue::Hash() const
    {
        // Folds in all fields whatever the type is; those the type does not use normally hold
        // their defaults and add nothing that tells values apart.
        size_t hash = std::hash<int32_t>()(int32_t(type));
        // Multiplication binds tighter than ^, so this is (hash * 397) ^ field, and the order of
        // the folds matters.
        const auto fold = [&hash](size_t field) { hash = hash * 397 ^ field; };
        fold(std::hash<bool>()(boolValue));
        fold(std::hash<double>()(realValue));
        fold(std::hash<int64_t>()(integerValue));
        // Unescaped and lowered first, so that strings differing only in ASCII case hash alike.
        std::string lowered = stringValue.ToString();
        for (char& c : lowered)
            c = LowerAscii(c);
        fold(std::hash<std::string>()(lowered));
        // Containers and patterns are hashed by address, not content: two arrays built separately
        // from the same elements normally hash differently, while copies of one value hash the
        // same.
        fold(std::hash<const void*>()(arrayValue.get()));
        fold(std::hash<const void*>()(objectValue.get()));
        fold(std::hash<const void*>()(anyValue.get()));
        return hash;
    }

    // Numbers are true unless zero, with a tolerance for reals. A string must spell a boolean or
    // FormatException is thrown; null, arrays, objects and patterns give false.
    bool JsonValue::ToBoolean() const
    {
        switch (type)
        {
        case JsonValueType::Bool:
            return boolValue;
        case JsonValueType::Real:
            return !Approximately(realValue, 0.0);
        case JsonValueType::Integer:
            return integerValue != 0;
        case JsonValueType::String:
            return ParseBooleanOrThrow(stringValue.ToString());
        default:
            return false;
        }
    }

    int64_t JsonValue::ToInt64() const
    {
        switch (type)
        {
        case JsonValueType::Bool:
            return boolValue ? 1 : 0;
        // The negated comparison also catches NaN, which fails every comparison and so ends up as
        // 0. The bound lies just under 2^63, about 9.22e18, which keeps the cast defined; 1e19
        // gives the largest integer instead.
        case JsonValueType::Real:
            // Truncation toward zero, kept inside the integer's range.
            if (!(std::fabs(realValue) < 9.2e18))
                return realValue > 0   ? std::numeric_limits<int64_t>::max()
                       : realValue < 0 ? std::numeric_limits<int64_t>::min()
                                       : 0;
            return int64_t(realValue);
        case JsonValueType::Integer:
            return integerValue;
        case JsonValueType::String:
            // The text must be a whole integer: "1.5" throws FormatException, because parsing
            // stops at the point with text left over.
            return ParseNumberOrThrow<int64_t>(stringValue.ToString());
        default:
            return 0;
        }
    }

    double JsonValue::ToDouble() const
    {
        switch (type)
        {
        case JsonValueType::Bool:
            return boolValue ? 1.0 : 0.0;
        case JsonValueType::Real:
            return realValue;
        case JsonValueType::Integer:
            // Exact up to 2^53 in magnitude; beyond that the nearest double is taken, so
            // 9007199254740993 becomes 9007199254740992.
            return double(integerValue);
        case JsonValueType::String:
            // Read in single precision, as ParseNumber does for reals, so the string "0.1" and the
            // number 0.1 both give the double 0.10000000149011612.
            return double(ParseNumberOrThrow<float>(stringValue.ToString()));
        default:
            return 0.0;
        }
    }

    // Text for matching and display rather than JSON output: strings come without quotes, even
    // inside arrays, and booleans are capitalised. CompareAnyValue runs regular expressions over
    // exactly this text, so a change of format here changes what they match.
    std::string JsonValue::ToString() const
    {
        switch (type)
        {
        case JsonValueType::None:
            return "null";
        case JsonValueType::Bool:
            return boolValue ? "True" : "False";
        case JsonValueType::Real:
            return NumberText(realValue);
        case JsonValueType::Integer:
            return NumberText(integerValue);
        case JsonValueType::String:
            return stringValue.ToString();
        case JsonValueType::Array:
        {
            // A null pointer is a normal empty array: ParseArray allocates no list for "[]". Code
            // that reads arrayValue has to allow for it.
            if (arrayValue == nullptr)
                return "[]";
            std::string out = "[";
            for (size_t i = 0; i < arrayValue->size(); ++i)
            {
                if (i > 0)
                    out += ",";
                out += (*arrayValue)[i].ToString();
            }
            return out + "]";
        }
        case JsonValueType::Object:
        {
            if (objectValue == nullptr)
                return "{}";
            std::string out = "{";
            for (const auto& [key, member] : *objectValue)
            {
                // The opening brace alone has size 1, so a larger size means a member was already
                // written. Members come in key order, since they are kept in a std::map.
                if (out.size() > 1)
                    out += ",";
                out += "\"" + key + "\":" + member.ToString();
            }
            return out + "}";
        }
        case JsonValueType::Any:
        {
            if (anyValue == nullptr)
                return "";
            // std::visit needs a call operator that accepts each alternative of the variant; one
            // added to JsonAnyValue without a match here stops the build, or converts silently if
            // an existing overload can take it.
            struct Text
            {
                std::string operator()(std::monostate) const { return ""; }
                std::string operator()(const std::string& s) const { return s; }
                std::string operator()(float f) const { return NumberText(f); }
                std::string operator()(double d) const { return NumberText(d); }
                std::string operator()(int32_t i) const { return NumberText(i); }
                std::string operator()(int64_t i) const { return NumberText(i); }
                std::string operator()(bool b) const { return b ? "True" : "False"; }
                std::string operator()(const JsonEnumValue& e) const { return e.name; }
                // A std::regex does not give back the expression it was made from, so a fixed word
                // stands in.
                std::string operator()(const std::regex&) const { return "regex"; }
            };
            return std::visit(Text{}, *anyValue);
        }
        }
        return "";
    }

    // Matches a parsed value against a pattern whose own type decides the rule. Numeric kinds are
    // not mixed: JSON 1 is an Integer and does not equal the pattern 1.0f, while JSON 1.0 is a
    // Real and does. JSON strings are also tried as text of the pattern's type, so "5" equals the
    // integer pattern 5.
    bool JsonValue::CompareAnyValue(const JsonAnyValue& pattern, const JsonValue& value)
    {
        const JsonValueType kind = value.type;
        // regex_search accepts a match anywhere in the text: "pad" matches "Gamepad". An
        // expression that must cover the whole value needs its own anchors. Null takes part as the
        // text "null".
        if (const std::regex* expression = std::get_if<std::regex>(&pattern))
            return std::regex_search(value.ToString(), *expression);
        if (const std::string* text = std::get_if<std::string>(&pattern))
        {
            switch (kind)
            {
            case JsonValueType::Bool:
                return IsBooleanText(*text, value.boolValue);
            case JsonValueType::Real:
            {
                double parsed = 0.0;
                return TryParseNumber(*text, parsed) && Approximately(parsed, value.realValue);
            }
            case JsonValueType::Integer:
            {
                int64_t parsed = 0;
                // The pattern has to parse as an integer in full, so "1.0" does not equal the JSON
                // integer 1, though it does equal the JSON real 1.0.
                return TryParseNumber(*text, parsed) && parsed == value.integerValue;
            }
            case JsonValueType::String:
                return JsonString{*text, false} == value.stringValue;
            default:
                return false;
            }
        }
        if (const float* single = std::get_if<float>(&pattern))
        {
            // JSON reals were rounded to single precision when parsed, so the widened float
            // pattern 0.1f meets the very same double for JSON 0.1.
            if (kind == JsonValueType::Real)
                return Approximately(double(*single), value.realValue);
            float parsed = 0.0f;
            return kind == JsonValueType::String && TryParseNumber(value.ToString(), parsed) &&
                   ApproximatelyFloat(*single, parsed);
        }
        if (const double* real = std::get_if<double>(&pattern))
        {
            if (kind == JsonValueType::Real)
                return Approximately(*real, value.realValue);
            double parsed = 0.0;
            return kind == JsonValueType::String && TryParseNumber(value.ToString(), parsed) &&
                   Approximately(*real, parsed);
        }
        if (const int32_t* integer = std::get_if<int32_t>(&pattern))
        {
            if (kind == JsonValueType::Integer)
                return value.integerValue == *integer;
            // Parsed as 32 bits, so a string beyond that range fails to parse and is unequal
            // rather than wrapping round to a match.
            int32_t parsed = 0;
            return kind == JsonValueType::String && TryParseNumber(value.ToString(), parsed) && parsed == *integer;
        }
        if (const int64_t* integer = std::get_if<int64_t>(&pattern))
        {
            if (kind == JsonValueType::Integer)
                return value.integerValue == *integer;
            int64_t parsed = 0;
            return kind == JsonValueType::String && TryParseNumber(value.ToString(), parsed) && parsed == *integer;
        }
        if (const bool* flag = std::get_if<bool>(&pattern))
        {
            if (kind == JsonValueType::Bool)
                return value.boolValue == *flag;
            return kind == JsonValueType::String && IsBooleanJsonString(value.stringValue, *flag);
        }
        // An enumeration member matches by its number against an integer and by its name, ignoring
        // ASCII case, against a string.
        if (const JsonEnumValue* member = std::get_if<JsonEnumValue>(&pattern))
        {
            if (kind == JsonValueType::Integer)
                return value.integerValue == member->value;
            return kind == JsonValueType::String && JsonString{member->name, false} == value.stringValue;
        }
        // Reached by the empty pattern, which equals no parsed value, not even null.
        return false;
    }

    // Values of one type are compared directly. For different types only a pattern can match:
    // Integer 1 and Real 1.0 are unequal, but a pattern is matched by CompareAnyValue.
    bool operator==(const JsonValue& a, const JsonValue& b)
    {
        if (a.type == b.type)
        {
            switch (a.type)
            {
            case JsonValueType::None:
                return true;
            case JsonValueType::Bool:
                return a.boolValue == b.boolValue;
            case JsonValueType::Real:
                return Approximately(a.realValue, b.realValue);
            case JsonValueType::Integer:
                return a.integerValue == b.integerValue;
            case JsonValueType::String:
                return a.stringValue == b.stringValue;
            case JsonValueType::Array:
            case JsonValueType::Object:
                // Thrown even for two empty arrays or for a value and its own copy, so callers
                // must take containers apart before comparing them.
                throw JsonNotImplemented("arrays and objects are not compared");
            case JsonValueType::Any:
                // The same payload, or none on both sides, is equal without a look inside. It is
                // also the one way two regular expressions compare equal, as their content cannot
                // be compared.
                if (a.anyValue == b.anyValue)
                    return true;
                // The same alternative is required: an int32_t 5 and an int64_t 5 differ as
                // patterns. This test also guarantees that the std::get below finds the type it
                // asks for.
                if (a.anyValue == nullptr || b.anyValue == nullptr || std::holds_alternative<std::regex>(*a.anyValue) ||
                    a.anyValue->index() != b.anyValue->index())
                    return false;
                return std::visit(
                    [&](const auto& left)
                    {
                        using T = std::decay_t<decltype(left)>;
                        const T& right = std::get<T>(*b.anyValue);
                        if constexpr (std::is_same_v<T, JsonEnumValue>)
                            return left.name == right.name && left.value == right.value;
                        else if constexpr (std::is_same_v<T, std::regex>)
                            return false;
                        else
                            return left == right;
                    },
                    *a.anyValue);
            }
        }
        // Here the types differ, so at most one side is a pattern. Trying both sides makes the
        // operator symmetric: the pattern may stand left or right.
        if (a.anyValue != nullptr)
            return JsonValue::CompareAnyValue(*a.anyValue, b);
        if (b.anyValue != nullptr)
            return JsonValue::CompareAnyValue(*b.anyValue, a);
        return false;
    }

    // ---- JsonParser ----

    JsonParser::JsonParser(std::string_view text)
    {
        // A text beyond the limit reads as empty: every step then fails.
        if (text.size() <= kMaxTextBytes)
        {
            m_Text = text;
            // The cursor and length are int32_t, so kMaxTextBytes has to stay within that type's
            // range for this cast to hold.
            m_Length = int32_t(text.size());
        }
    }

    // Call this before navigating to another path in the same text: NavigateToProperty starts at
    // the current cursor, not at the beginning, and sets the array flag for "[]" without clearing
    // it for later paths.
    void JsonParser::Reset()
    {
        m_Position = 0;
        m_MatchAnyElementInArray = false;
        m_DryRun = false;
    }

    std::string JsonParser::ToString() const
    {
        if (m_Text.empty())
            return "JsonParser";
        // The start is capped at the length because substr throws std::out_of_range beyond the
        // end.
        return std::to_string(m_Position) + ": " + std::string(m_Text.substr(size_t(std::min(m_Position, m_Length))));
    }

    void JsonParser::SkipWhitespace()
    {
        while (m_Position < m_Length && IsWhitespace(m_Text[size_t(m_Position)]))
            ++m_Position;
    }

    // Takes the token and the white space on both sides. It also returns false when nothing
    // follows the token, so after true the character at m_Position can be read without a bounds
    // check, as ParseObject does.
    bool JsonParser::ParseToken(char token)
    {
        SkipWhitespace();
        if (m_Position >= m_Length || m_Text[size_t(m_Position)] != token)
            return false;
        ++m_Position;
        SkipWhitespace();
        return m_Position < m_Length;
    }

    // Unlike ParseToken, succeeds even at the end of the text; the value step that follows then
    // fails on its own bounds check.
    bool JsonParser::ParseColon()
    {
        SkipWhitespace();
        if (m_Position >= m_Length || m_Text[size_t(m_Position)] != ':')
            return false;
        ++m_Position;
        SkipWhitespace();
        return true;
    }

    // Builds the value at the cursor and moves past it. A non-empty object, also one inside an
    // array, throws JsonNotImplemented; "{}" is accepted.
    bool JsonParser::ParseValue(JsonValue& result)
    {
        // A caller asking for the value wants it built, also right after a navigation.
        m_DryRun = false;
        return ParseValueAt(result, 0);
    }

    // Moves past one value while still checking its form. The previous dry-run state is restored,
    // but the cursor is not, since moving it is the purpose. Objects can be passed over here
    // because ParseObject refuses them only when building.
    bool JsonParser::SkipValue()
    {
        const bool dryRun = m_DryRun;
        m_DryRun = true;
        JsonValue ignored;
        const bool parsed = ParseValueAt(ignored, 0);
        m_DryRun = dryRun;
        return parsed;
    }

    bool JsonParser::ParseValueAt(JsonValue& result, int depth)
    {
        // Cleared first, so a caller's old value does not survive a failure, and null needs no
        // further work: None is already its result.
        result = JsonValue();
        // Arrays and objects recurse through here, so this bounds the call stack on hostile
        // nesting. The outermost value has depth 0, which lets kMaxDepth levels pass and fails the
        // next one.
        if (depth >= kMaxDepth)
            return false;
        SkipWhitespace();
        if (m_Position >= m_Length)
            return false;
        switch (m_Text[size_t(m_Position)])
        {
        case '"':
        {
            JsonString text;
            if (!ParseString(text))
                return false;
            if (!m_DryRun)
                result = JsonValue::FromJsonString(text);
            return true;
        }
        case '[':
            return ParseArray(result, depth);
        case 't':
            if (!ParseKeyword("true"))
                return false;
            result = JsonValue::FromBool(true);
            return true;
        case 'f':
            if (!ParseKeyword("false"))
                return false;
            result = JsonValue::FromBool(false);
            return true;
        case 'n':
            return ParseKeyword("null");
        case '{':
            return ParseObject(result, depth);
        default:
            // Whatever starts with none of the characters above is tried as a number, so a stray
            // character fails there for want of a digit.
            return ParseNumber(result);
        }
    }

    // Returns the text between the quotes as a view, without decoding it. For "a\"b" that is the
    // four characters a\"b with hasEscapes set, which tells JsonString how to compare and unescape
    // it.
    bool JsonParser::ParseString(JsonString& result)
    {
        SkipWhitespace();
        if (m_Position >= m_Length || m_Text[size_t(m_Position)] != '"')
            return false;
        const int32_t start = ++m_Position;
        bool hasEscapes = false;
        while (m_Position < m_Length)
        {
            const char c = m_Text[size_t(m_Position)];
            if (c == '\\')
            {
                hasEscapes = true;
                if (m_Position + 1 >= m_Length)
                    return false;
                // Steps over the backslash and the character after it together, so an escaped
                // quote does not end the string and an escaped backslash does not hide the real
                // closing quote.
                m_Position += 2;
                continue;
            }
            if (c == '"')
            {
                result.text = m_Text.substr(size_t(start), size_t(m_Position - start));
                result.hasEscapes = hasEscapes;
                ++m_Position;
                return true;
            }
            ++m_Position;
        }
        return false;
    }

    // The cursor moves only on a match. A text that is just "true" fails: 0 + 4 is not below its
    // length of 4.
    bool JsonParser::ParseKeyword(std::string_view keyword)
    {
        // The keyword must be followed by at least one character (a value sits inside a
        // container here).
        if (m_Position + int32_t(keyword.size()) >= m_Length ||
            m_Text.substr(size_t(m_Position), keyword.size()) != keyword)
            return false;
        m_Position += int32_t(keyword.size());
        return true;
    }

    // Gives an Integer for plain digits and a Real once there is a fraction or a non-zero
    // exponent: "1" and "1e0" are Integers, "1.0" and "1e2" Reals. The sign is held apart and
    // applied last.
    bool JsonParser::ParseNumber(JsonValue& result)
    {
        SkipWhitespace();
        const auto isDigit = [&](int32_t at)
        { return at < m_Length && m_Text[size_t(at)] >= '0' && m_Text[size_t(at)] <= '9'; };
        bool negative = false;
        if (m_Position < m_Length && m_Text[size_t(m_Position)] == '-')
        {
            negative = true;
            ++m_Position;
        }
        // At least one digit must come before any point, so "-" and ".5" fail.
        if (!isDigit(m_Position))
            return false;

        // Wraps on overflow like the 64-bit accumulation it stands for, without the undefined
        // behaviour of signed overflow.
        uint64_t integer = 0;
        while (isDigit(m_Position))
            integer = integer * 10 + uint64_t(m_Text[size_t(m_Position++)] - '0');

        bool hasFraction = false;
        double fraction = 0.0;
        if (m_Position < m_Length && m_Text[size_t(m_Position)] == '.')
        {
            ++m_Position;
            // A point needs a digit after it: "1." fails.
            if (!isDigit(m_Position))
                return false;
            hasFraction = true;
            double scale = 0.1;
            while (isDigit(m_Position))
            {
                // Adds each digit at its decimal place: for ".25", 2 * 0.1 and then 5 * 0.01 make
                // 0.25.
                fraction += double(m_Text[size_t(m_Position++)] - '0') * scale;
                scale *= 0.1;
            }
        }

        int32_t exponent = 0;
        if (m_Position < m_Length && (m_Text[size_t(m_Position)] == 'e' || m_Text[size_t(m_Position)] == 'E'))
        {
            ++m_Position;
            bool negativeExponent = false;
            if (m_Position < m_Length && (m_Text[size_t(m_Position)] == '-' || m_Text[size_t(m_Position)] == '+'))
                negativeExponent = m_Text[size_t(m_Position++)] == '-';
            // The cap inside the loop also keeps the arithmetic in range: the largest intermediate
            // value is 100000 * 10 + 9 = 1000009, however many digits follow.
            while (isDigit(m_Position))
            {
                // Past a few hundred, single precision is zero or infinite anyway.
                exponent = std::min<int32_t>(exponent * 10 + (m_Text[size_t(m_Position)] - '0'), 100000);
                ++m_Position;
            }
            if (negativeExponent)
                exponent = -exponent;
        }

        // Only now, with the cursor past the whole number, may a dry run leave; an earlier return
        // would strand the skipping caller in the middle of it.
        if (m_DryRun)
            return true;
        // Negated while unsigned, where wrapping is defined. This way -9223372036854775808 comes
        // out right, although its magnitude, 2^63, does not fit int64_t.
        const int64_t signedInteger = int64_t(negative ? 0 - integer : integer);
        if (!hasFraction && exponent == 0)
        {
            result = JsonValue::FromInteger(signedInteger);
            return true;
        }
        float mantissa = float(double(integer) + fraction);
        // Applied to the finished mantissa rather than the integer part, which would lose the sign
        // of "-0.5", as its integer part is 0.
        if (negative)
            mantissa = -mantissa;
        // Computed in single precision and then widened. "-1.5e2" gives the mantissa -1.5 times
        // 100, so -150; "0.1" gives 0.10000000149011612, which is also what ToString shows and
        // regular expressions see.
        result = JsonValue::FromReal(double(mantissa * std::pow(10.0f, float(exponent))));
        return true;
    }

    bool JsonParser::ParseArray(JsonValue& result, int depth)
    {
        // At '['; it needs at least one more character.
        ++m_Position;
        if (m_Position >= m_Length)
            return false;
        if (m_Text[size_t(m_Position)] == ']')
        {
            ++m_Position;
            // Only the type is set; arrayValue stays null for an empty array.
            if (!m_DryRun)
                result.type = JsonValueType::Array;
            return true;
        }
        // Stays null in a dry run, which then checks the elements without storing them.
        std::shared_ptr<std::vector<JsonValue>> list;
        if (!m_DryRun)
            list = std::make_shared<std::vector<JsonValue>>();
        while (m_Position < m_Length)
        {
            JsonValue element;
            // Elements count one level deeper, which is what makes the depth limit apply to nested
            // arrays.
            if (!ParseValueAt(element, depth + 1))
                return false;
            if (list != nullptr)
                list->push_back(std::move(element));
            SkipWhitespace();
            if (m_Position >= m_Length)
                return false;
            const char c = m_Text[size_t(m_Position)];
            if (c == ',')
                ++m_Position;
            else if (c == ']')
            {
                ++m_Position;
                if (!m_DryRun)
                {
                    result.type = JsonValueType::Array;
                    // Handed over only at the closing bracket, so an array that breaks off midway
                    // leaves no partial list in the result.
                    result.arrayValue = std::move(list);
                }
                return true;
            }
        }
        return false;
    }

    bool JsonParser::ParseObject(JsonValue& result, int depth)
    {
        if (!ParseToken('{'))
            return false;
        // This read is in bounds because ParseToken returned true only with a character left.
        if (m_Text[size_t(m_Position)] == '}')
        {
            ++m_Position;
            if (!m_DryRun)
                result.type = JsonValueType::Object;
            return true;
        }
        // Placed after the test for "{}", so empty objects still parse when values are being
        // built. In a dry run the loop below merely steps over the members.
        if (!m_DryRun)
            throw JsonNotImplemented("objects are not built as values");
        while (m_Position < m_Length)
        {
            JsonString key;
            JsonValue ignored;
            if (!ParseString(key) || !ParseColon() || !ParseValueAt(ignored, depth + 1))
                return false;
            SkipWhitespace();
            if (m_Position >= m_Length)
                return false;
            const char c = m_Text[size_t(m_Position)];
            if (c == ',')
                ++m_Position;
            else if (c == '}')
            {
                ++m_Position;
                return true;
            }
            else
                return false;
        }
        return false;
    }

    // Follows names separated by '/', with an optional closing "[]", and on true leaves the cursor
    // at the value. For "a/b" in {"x":1,"a":{"b":2}} it skips x with its value, enters a and stops
    // at 2. False means the member is missing or the text is malformed. The search does not go
    // back, so the first of two members with one name decides.
    bool JsonParser::NavigateToProperty(std::string_view path)
    {
        if (path.empty())
            throw ArgumentNullException("a property path is needed (parameter 'path')");
        // Stays set after the return; the methods that build a value switch it off themselves.
        m_DryRun = true;
        if (!ParseToken('{'))
            return false;

        size_t segmentStart = 0;
        while (true)
        {
            size_t segmentEnd = path.find_first_of("/[", segmentStart);
            if (segmentEnd == std::string_view::npos)
                segmentEnd = path.size();
            const std::string_view segment = path.substr(segmentStart, segmentEnd - segmentStart);

            bool found = false;
            while (!found)
            {
                // The cursor has to stand right at a name's opening quote; ParseToken and the end
                // of this loop have already skipped the white space before it.
                if (m_Position >= m_Length || m_Text[size_t(m_Position)] != '"')
                    return false;
                ++m_Position;
                size_t matched = 0;
                // Compared byte by byte with the raw text, so names are case-sensitive here,
                // unlike string values, and an escape in a name is not decoded.
                while (m_Position < m_Length && matched < segment.size() &&
                       m_Text[size_t(m_Position)] == segment[matched])
                {
                    ++m_Position;
                    ++matched;
                }
                // The closing quote must follow at once, or the segment "a" would also match a
                // member named "ab".
                if (matched == segment.size() && m_Position < m_Length && m_Text[size_t(m_Position)] == '"')
                {
                    ++m_Position;
                    if (!ParseColon())
                        return false;
                    found = true;
                    break;
                }
                // Not this member: the rest of its name, its value, then the next member.
                while (m_Position < m_Length && m_Text[size_t(m_Position)] != '"')
                    ++m_Position;
                if (m_Position >= m_Length)
                    return false;
                ++m_Position;
                // The value is skipped as a whole, nested objects included, so a member of the
                // same name deeper inside it is not mistaken for one at this level.
                if (!ParseColon() || !SkipValue())
                    return false;
                SkipWhitespace();
                // Without a comma the object has no more members, and the segment was not found.
                if (m_Position >= m_Length || m_Text[size_t(m_Position)] != ',')
                    return false;
                ++m_Position;
                SkipWhitespace();
            }

            if (segmentEnd == path.size())
                return true;
            if (path[segmentEnd] == '/')
            {
                // Going deeper needs an object as this member's value; for another kind the path
                // leads nowhere and the answer is false.
                if (!ParseToken('{'))
                    return false;
                segmentStart = segmentEnd + 1;
                continue;
            }
            // "[": only the whole-array suffix is supported.
            if (segmentEnd + 1 >= path.size())
                throw ArgumentException("the property path ends in '[': " + std::string(path));
            if (path[segmentEnd + 1] != ']')
                throw JsonNotImplemented("array indices in property paths are not supported: " + std::string(path));
            // Tells CurrentPropertyHasValueEqualTo to look for a match among the elements instead
            // of comparing the array itself.
            m_MatchAnyElementInArray = true;
            // "[]" has to end the path: "a[]/b" gives false.
            return segmentEnd + 2 == path.size();
        }
    }

    // Meant to follow a successful NavigateToProperty. With the path "tags[]" on
    // {"tags":["x","y"]}, expecting "y" gives true, since one equal element is enough. If the
    // value is a non-empty object, building it throws JsonNotImplemented.
    bool JsonParser::CurrentPropertyHasValueEqualTo(const JsonValue& expected)
    {
        const int32_t position = m_Position;
        // Navigation leaves the dry run on; with it, strings and numbers would parse as None and
        // compare wrongly.
        m_DryRun = false;
        JsonValue value;
        const bool parsed = ParseValueAt(value, 0);
        // Put back whether or not parsing succeeded, so the same property can be tested against
        // several expected values in turn.
        m_Position = position;
        if (!parsed)
            return false;
        // Both conditions matter: a path ending in "[]" whose value is no array is compared
        // directly below, as is an array reached without "[]".
        if (value.type == JsonValueType::Array && m_MatchAnyElementInArray)
        {
            // An empty array has no list and therefore no matching element.
            if (value.arrayValue == nullptr)
                return false;
            for (const JsonValue& element : *value.arrayValue)
                if (element == expected)
                    return true;
            return false;
        }
        return value == expected;
    }
} // namespace KolviEngine::InputSystem::Utilities
