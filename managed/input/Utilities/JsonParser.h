#pragma once
// The package's minimal JSON reader: a forward-only cursor over a device description or a
// layout text that skips values, walks to the value of a slash-separated property path and
// compares it with an expected JsonValue, without building the document. Strings are views
// into the source text with their escapes left in place.
//
// Limits: a text over kMaxTextBytes, or values nested deeper than kMaxDepth, do not parse
// (every step answers false). Malformed JSON never raises; the errors are a null or empty
// path (ArgumentNullException), a path ending in "[" (ArgumentException naming it), an array
// index in a path or an object to be built as a value (JsonNotImplemented, a
// NotImplementedException), equality of two arrays (JsonNotImplemented) and text-to-number
// or text-to-boolean conversions of texts that do not parse (FormatException).
//
// Values hold views into the parser's text: the text must outlive them. One thread.

#include "input/Utilities/InputErrors.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace KolviEngine::InputSystem::Utilities
{
    class JsonNotImplemented : public NotImplementedException
    {
      public:
        using NotImplementedException::NotImplementedException;
    };

    enum class JsonValueType : int32_t
    {
        None = 0,
        Bool = 1,
        Real = 2,
        Integer = 3,
        String = 4,
        Array = 5,
        Object = 6,
        Any = 7,
    };

    // The characters between a string's quotes, escapes left in place.
    struct JsonString
    {
        std::string_view text;
        bool hasEscapes = false;

        // Escapes resolved by taking the character after each backslash literally.
        std::string ToString() const;
        // Ignoring case; an escape on either side takes its next character literally.
        friend bool operator==(const JsonString& a, const JsonString& b);
        friend bool operator!=(const JsonString& a, const JsonString& b) { return !(a == b); }
    };

    // A caller's match pattern (kind Any).
    struct JsonEnumValue
    {
        std::string name;
        int64_t value = 0;
    };
    using JsonAnyValue =
        std::variant<std::monostate, std::string, float, double, int32_t, int64_t, bool, JsonEnumValue, std::regex>;

    struct JsonValue
    {
        JsonValueType type = JsonValueType::None;
        bool boolValue = false;
        double realValue = 0.0;
        int64_t integerValue = 0;
        JsonString stringValue;
        // Null for an empty array.
        std::shared_ptr<std::vector<JsonValue>> arrayValue;
        // Null for an empty object; only a caller's values hold members (the parser builds none).
        std::shared_ptr<std::map<std::string, JsonValue>> objectValue;
        std::shared_ptr<JsonAnyValue> anyValue;

        JsonValue() = default;
        static JsonValue FromBool(bool value);
        static JsonValue FromInteger(int64_t value);
        static JsonValue FromReal(double value);
        // A view over `text`, which must outlive the value.
        static JsonValue FromString(std::string_view text);
        static JsonValue FromJsonString(JsonString value);
        static JsonValue FromAny(JsonAnyValue value);
        static JsonValue FromArray(std::vector<JsonValue> values);
        static JsonValue FromObject(std::map<std::string, JsonValue> members);

        bool ToBoolean() const;
        int64_t ToInt64() const;
        double ToDouble() const;
        std::string ToString() const;

        friend bool operator==(const JsonValue& a, const JsonValue& b);
        friend bool operator!=(const JsonValue& a, const JsonValue& b) { return !(a == b); }
        static bool CompareAnyValue(const JsonAnyValue& pattern, const JsonValue& value);
        // The fields folded in declaration order (hash * 397 ^ field), the kind first. A string
        // hashes its unescaped characters lowered, as equal strings are equal ignoring case and
        // escapes; lists, members and patterns by identity.
        size_t Hash() const;
    };

    class JsonParser
    {
      public:
        static constexpr size_t kMaxTextBytes = 1024 * 1024;
        static constexpr int kMaxDepth = 32;

        explicit JsonParser(std::string_view text);

        void Reset();
        bool isAtEnd() const { return m_Position >= m_Length; }
        // The position is then at the member's value.
        bool NavigateToProperty(std::string_view path);
        // Parses the value at the position (which stays); with a path that ended in "[]",
        // an array matches when any element does.
        bool CurrentPropertyHasValueEqualTo(const JsonValue& expected);
        bool ParseValue(JsonValue& result);
        bool SkipValue();

        std::string ToString() const;

      private:
        void SkipWhitespace();
        bool ParseToken(char token);
        bool ParseColon();
        bool ParseValueAt(JsonValue& result, int depth);
        bool ParseString(JsonString& result);
        bool ParseNumber(JsonValue& result);
        bool ParseKeyword(std::string_view keyword);
        bool ParseArray(JsonValue& result, int depth);
        bool ParseObject(JsonValue& result, int depth);

        std::string_view m_Text;
        int32_t m_Length = 0;
        int32_t m_Position = 0;
        bool m_MatchAnyElementInArray = false;
        bool m_DryRun = false;
    };
} // namespace KolviEngine::InputSystem::Utilities
