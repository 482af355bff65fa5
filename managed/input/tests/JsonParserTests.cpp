/*
 * Checks the JSON parser by moving it to a property path and then either parsing the value there
 * or comparing it with an expected one. Navigation has to succeed before either step, and a parser
 * is made anew for each path tried. ValueAt bundles navigation and parsing for the tests that need
 * the value itself. Tables of cases cover names, value kinds and comparisons, while the last test
 * covers the limits on text size and nesting.
 */
#include "input/Utilities/JsonParser.h"

#include <gtest/gtest.h>

#include <string>

namespace input_json_parser_tests
{
    using namespace KolviEngine::InputSystem;
    using namespace KolviEngine::InputSystem::Utilities;

    // The value at `path`, parsed outside dry-run mode; false when not found.
    // A value's texts are views into the parsed text: the text (a literal, or a caller's string)
    // must outlive the value, so no temporary string is made here.
    bool ValueAt(std::string_view json, const char* path, JsonValue& value)
    {
        // A new parser per call starts at the beginning of the text, so calls do not depend on
        // each other.
        JsonParser parser(json);
        if (!parser.NavigateToProperty(path))
            return false;
        // False can therefore also mean that the property was found but its value is malformed;
        // the caller should read the value only after true.
        return parser.ParseValue(value);
    }

    TEST(JsonParser, NavigatesOnlyToWholeNamesAtTheirOwnLevel)
    {
        // The names are chosen to collide: "product" is the start of "productId", vendorId exists
        // only one level down, and white space stands before one colon.
        const std::string json =
            R"({"interface":"HID","capabilities":{"vendorId":1356,"usage":5},"product" : "Pad", "productId":3})";
        struct Case
        {
            const char* path;
            bool found;
        };
        // "produc" and "productIdentifier" fail because a name must match in full, neither shorter
        // nor longer. "vendorId" fails without its parent because the search does not descend by
        // itself.
        const Case cases[] = {
            {"interface", true},
            {"vendorId", false},
            {"capabilities/vendorId", true},
            {"product", true},
            {"productId", true},
            {"produc", false},
            {"productIdentifier", false},
            {"capabilities/usage", true},
            {"missing", false},
            {"capabilities/missing", false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            JsonParser parser(json);
            EXPECT_EQ(parser.NavigateToProperty(c.path), c.found);
        }
        JsonValue value;
        ASSERT_TRUE(ValueAt(json, "capabilities/vendorId", value));
        EXPECT_EQ(value.type, JsonValueType::Integer);
        EXPECT_EQ(value.integerValue, 1356);
        ASSERT_TRUE(ValueAt(json, "product", value));
        EXPECT_EQ(value.ToString(), "Pad");
    }

    // A null value parses successfully with kind None, the same kind the failing rows list, so
    // only the returned flag tells the two apart.
    TEST(JsonParser, ValuesParseToTheirKinds)
    {
        struct Case
        {
            const char* json;
            bool parses;
            JsonValueType type;
            double number;
        };
        // An exponent alone makes a number Real, as in 1e2, and a point needs a digit after it.
        // Empty brackets parse, but the same brackets with a space between them do not.
        const Case cases[] = {
            {R"({"v":1.5})", true, JsonValueType::Real, 1.5},
            {R"({"v":15})", true, JsonValueType::Integer, 15},
            {R"({"v":1e2})", true, JsonValueType::Real, 100},
            {R"({"v":-0})", true, JsonValueType::Integer, 0},
            {R"({"v":-12})", true, JsonValueType::Integer, -12},
            {R"({"v":1.})", false, JsonValueType::None, 0},
            {R"({"v":-})", false, JsonValueType::None, 0},
            {R"({"v":true})", true, JsonValueType::Bool, 1},
            {R"({"v":false})", true, JsonValueType::Bool, 0},
            {R"({"v":null})", true, JsonValueType::None, 0},
            {R"({"v":[]})", true, JsonValueType::Array, 0},
            {R"({"v":[ ]})", false, JsonValueType::None, 0},
            {R"({"v":"abc)", false, JsonValueType::None, 0},
            {R"({"v":"a\)", false, JsonValueType::None, 0},
            {R"({"v":{}})", true, JsonValueType::Object, 0},
            // Digits far past 64 bits wrap instead of overflowing a signed number.
            {R"({"v":99999999999999999999999999})", true, JsonValueType::Integer, -1},
            {R"({"v":1e99999999999})", true, JsonValueType::Real, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.json);
            JsonValue value;
            const bool parsed = ValueAt(c.json, "v", value);
            EXPECT_EQ(parsed, c.parses);
            if (!parsed)
                continue;
            EXPECT_EQ(value.type, c.type);
            // The number is compared only when the row gives zero or more; a row with a negative
            // number checks the kind alone. The kind test keeps null, array and object rows, which
            // also carry 0, away from the conversion.
            if (c.number >= 0 &&
                (c.type == JsonValueType::Real || c.type == JsonValueType::Integer || c.type == JsonValueType::Bool))
            {
                EXPECT_DOUBLE_EQ(value.ToDouble(), c.number);
            }
        }
    }

    TEST(JsonParser, ArraysTakeElementsSeparatedByWhiteSpaceAlone)
    {
        JsonValue value;
        ASSERT_TRUE(ValueAt(R"({"v":[1 2,"x"]})", "v", value));
        ASSERT_NE(value.arrayValue, nullptr);
        ASSERT_EQ(value.arrayValue->size(), 3u);
        // The printed form puts commas between the elements whatever separated them in the text,
        // and leaves strings unquoted.
        EXPECT_EQ(value.ToString(), "[1,2,x]");
        ASSERT_TRUE(ValueAt(R"({"v":[]})", "v", value));
        // An empty array has no element list at all, so the pointer must be checked before use.
        // The value is reused from above, so this also shows that the earlier three elements are
        // gone.
        EXPECT_EQ(value.arrayValue, nullptr);
    }

    TEST(JsonParser, AWholeArraySuffixMatchesAnyElement)
    {
        const std::string json = R"({"usages":["Primary","Secondary"],"n":[3,4]})";
        JsonParser parser(json);
        ASSERT_TRUE(parser.NavigateToProperty("usages[]"));
        // The second element matches, and the letter case of "Secondary" does not matter.
        EXPECT_TRUE(parser.CurrentPropertyHasValueEqualTo(JsonValue::FromString("secondary")));
        EXPECT_FALSE(parser.CurrentPropertyHasValueEqualTo(JsonValue::FromString("Tertiary")));

        JsonParser numbers(json);
        ASSERT_TRUE(numbers.NavigateToProperty("n[]"));
        EXPECT_TRUE(numbers.CurrentPropertyHasValueEqualTo(JsonValue::FromAny(int32_t(4))));

        JsonParser bad(json);
        // Faults in the path itself throw, unlike a property that is not there, which only returns
        // false: an unclosed bracket, an index and an empty path each have their own exception.
        EXPECT_THROW(bad.NavigateToProperty("usages["), ArgumentException);
        JsonParser index(json);
        EXPECT_THROW(index.NavigateToProperty("usages[0]"), NotImplementedException);
        JsonParser empty(json);
        EXPECT_THROW(empty.NavigateToProperty(""), ArgumentNullException);
        JsonParser continued(json);
        // Going on past the array suffix is not an error but simply finds nothing.
        EXPECT_FALSE(continued.NavigateToProperty("usages[]/x"));
    }

    TEST(JsonParser, ComparisonsFollowTheValueKinds)
    {
        // In a raw string the backslashes reach the parser as they are, so "s" holds real JSON
        // escapes, to be compared with unescaped text below.
        const std::string json = R"({"s":"Say \"Hi\"","seven":"7","b":"True","r":0.5,"z":0.0,"e":"Gamepad"})";
        JsonParser parser(json);
        ASSERT_TRUE(parser.NavigateToProperty("s"));
        EXPECT_TRUE(parser.CurrentPropertyHasValueEqualTo(JsonValue::FromString("say \"hi\"")));

        struct Case
        {
            const char* path;
            JsonValue expected;
            bool equal;
        };
        // The expected value's kind steers the comparison: the text "7" equals both 7 and 7.0, and
        // 0.5 equals the text "0.5". Integer 0 does not equal 0.5, so the fraction is not cut off.
        // The enum matches by its name, and "^Game" matches although it covers only the start of
        // "Gamepad".
        const Case cases[] = {
            {"seven", JsonValue::FromAny(int32_t(7)), true},
            {"seven", JsonValue::FromAny(int64_t(8)), false},
            {"seven", JsonValue::FromAny(7.0), true},
            {"b", JsonValue::FromAny(true), true},
            {"b", JsonValue::FromAny(false), false},
            {"r", JsonValue::FromAny(std::string("0.5")), true},
            {"r", JsonValue::FromReal(0.5), true},
            {"r", JsonValue::FromInteger(0), false},
            {"e", JsonValue::FromAny(JsonEnumValue{"Gamepad", 2}), true},
            {"e", JsonValue::FromAny(std::regex("^Game")), true},
            {"e", JsonValue::FromAny(std::regex("^Joy")), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            JsonParser p(json);
            ASSERT_TRUE(p.NavigateToProperty(c.path));
            EXPECT_EQ(p.CurrentPropertyHasValueEqualTo(c.expected), c.equal);
        }

        JsonValue value;
        ASSERT_TRUE(ValueAt(json, "z", value));
        EXPECT_FALSE(value.ToBoolean());
        ASSERT_TRUE(ValueAt(json, "r", value));
        // 0.5 counts as true, so the test is against zero and not against the value cut to an
        // integer.
        EXPECT_TRUE(value.ToBoolean());
        ASSERT_TRUE(ValueAt(json, "e", value));
        // Text that is neither a number nor a truth value throws on conversion instead of falling
        // back to zero or false.
        EXPECT_THROW(value.ToInt64(), FormatException);
        EXPECT_THROW(value.ToDouble(), FormatException);
        EXPECT_THROW(value.ToBoolean(), FormatException);
        ASSERT_TRUE(ValueAt(json, "seven", value));
        EXPECT_EQ(value.ToInt64(), 7);
    }

    // A caller's list and members print as JSON does; objects, like arrays, are not compared;
    // strings equal ignoring case and escapes hash alike.
    TEST(JsonParser, CallersObjectsPrintTheirMembersAndEqualStringsHashAlike)
    {
        EXPECT_EQ(JsonValue::FromObject({}).ToString(), "{}");
        EXPECT_EQ(JsonValue().ToString(), "null");
        const JsonValue object = JsonValue::FromObject(
            {{"usage", JsonValue::FromInteger(5)},
             {"names", JsonValue::FromArray({JsonValue::FromString("Pad"), JsonValue::FromBool(true)})}});
        EXPECT_EQ(object.type, JsonValueType::Object);
        // The members come out ordered by name, not as given: "usage" was passed first but prints
        // last. Names are quoted, string values are not, and true prints as "True".
        EXPECT_EQ(object.ToString(), R"({"names":[Pad,True],"usage":5})");
        // Even comparing an object with itself throws, so there is no shortcut for identity.
        EXPECT_THROW((void)(object == object), JsonNotImplemented);

        const std::string json = R"({"s":"Say \"Hi\""})";
        JsonValue parsed;
        ASSERT_TRUE(ValueAt(json, "s", parsed));
        const JsonValue plain = JsonValue::FromString("say \"hi\"");
        ASSERT_EQ(parsed, plain);
        // Equal values must hash alike or a hashed lookup would miss them; here the two differ in
        // case and in escapes.
        EXPECT_EQ(parsed.Hash(), plain.Hash());
        EXPECT_NE(JsonValue::FromInteger(5).Hash(), JsonValue::FromInteger(6).Hash());
        EXPECT_NE(JsonValue::FromInteger(1).Hash(), JsonValue::FromBool(true).Hash()) << "the kind counts";
    }

    TEST(JsonParser, TextsBeyondTheLimitsDoNotParse)
    {
        // The wrapping adds eight characters to a string that already has the maximum length, so
        // the whole text is just over the limit.
        std::string big = R"({"v":")" + std::string(JsonParser::kMaxTextBytes, 'x') + R"("})";
        JsonParser tooLong(big);
        EXPECT_FALSE(tooLong.NavigateToProperty("v"));

        // Builds the given number of arrays around a 1; a depth of 2 gives {"v":[[1]]}.
        auto nested = [](int depth)
        { return R"({"v":)" + std::string(size_t(depth), '[') + "1" + std::string(size_t(depth), ']') + "}"; };
        JsonValue value;
        // The outer object is a level as well, so this text has exactly kMaxDepth levels and the
        // next one has one more. Each text is a temporary that ends with its statement, so only
        // the returned flag is used.
        EXPECT_TRUE(ValueAt(nested(JsonParser::kMaxDepth - 1), "v", value));
        EXPECT_FALSE(ValueAt(nested(JsonParser::kMaxDepth), "v", value));
        // Skipping a deep value on the way to another member stops at the limit too.
        const std::string deep = R"({"a":)" + std::string(100000, '[') + R"(,"v":1})";
        // The 100000 brackets are never closed and stand before "v", so the parser must give up
        // while skipping "a"; recursion without a limit could exhaust the stack here.
        JsonParser deepSkip(deep);
        EXPECT_FALSE(deepSkip.NavigateToProperty("v"));
    }
} // namespace input_json_parser_tests
