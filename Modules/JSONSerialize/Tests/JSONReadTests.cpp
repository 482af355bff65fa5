/*
 * Checks how JSONRead turns parsed text into typed C++ values: conversions between kinds, missing
 * and renamed members, versions, arrays and parse errors. The conversion tables go through
 * ReadJSONField, which parses a small document, transfers member "v" and returns the stored value
 * with a found flag. Other tests keep one reader and call Transfer on it repeatedly, so its
 * current node and last-property state carry over between steps. Many starting values differ from
 * the expected result, which makes an untouched value visible. Error counts come from
 * JSONLogCapture, whose static lists are cleared when a capture is constructed.
 */
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Tests/JSONTestSupport.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/BitField.h"
#include "Runtime/Utilities/PropertyName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // One row of a conversion table. The expected value is held as int64_t, wide enough for the
    // signed and unsigned targets tested with it; uint64_t has values beyond that range and gets
    // its own test.
    struct IntCase
    {
        const char* json;
        uint32_t flags;
        int64_t expected;
    };

    // One table per target type; every row reads {"v": <value>} into a field that
    // starts at 77 and compares the stored bits.
    template <class T> void CheckIntegerTable(const char* typeName, const std::vector<IntCase>& cases)
    {
        for (const IntCase& c : cases)
        {
            // 77 marks a value the reader did not store into: a row expecting 77 says "left
            // alone", while a row expecting 0 says the reader wrote a zero.
            JSONFieldRead<T> r = ReadJSONField<T>(c.json, T(77), c.flags);
            // Found means that the member exists, not that its value could be converted: "abc"
            // read into an int is found and still gives 0.
            EXPECT_TRUE(r.found) << typeName << " " << c.json;
            EXPECT_EQ(int64_t(r.value), c.expected) << typeName << " " << c.json << " flags " << c.flags;
        }
    }
} // namespace

// The rows differ between types on purpose, so a change to one conversion must not be carried over
// to the others unchecked. Wrapping, clamping and the effect of the flags are settled per target
// type.
TEST(JSONRead, IntegerConversionsFollowTheTargetType)
{
    // An integer too large for the type wraps: 3000000000 - 4294967296 gives -1294967296. A
    // negative fraction is not truncated, so -2.5 gives 0 and not -2. Text is read past leading
    // blanks up to the first character that is not a digit, which turns "  -12abc" into -12.
    // Booleans and null store 0.
    CheckIntegerTable<int32_t>("int", {
                                          {R"({"v": 7})", 0, 7},
                                          {R"({"v": 3000000000})", 0, int64_t(3000000000LL - 4294967296LL)},
                                          {R"({"v": -2.5})", 0, 0},
                                          {R"({"v": "  -12abc"})", 0, -12},
                                          {R"({"v": "abc"})", 0, 0},
                                          {R"({"v": true})", 0, 0},
                                          {R"({"v": null})", 0, 0},
                                          {R"({"v": -7})", 0, -7},
                                      });
    // Negative numbers become 0 here instead of wrapping to 255, while 256 wraps to 0. Under flag
    // 0x100 both the literal true and the text "TRUE" give 1; without it they give 0, since the
    // text holds no digits.
    CheckIntegerTable<uint8_t>("UInt8", {
                                            {R"({"v": -1})", 0, 0},
                                            {R"({"v": 256})", 0, 0},
                                            {R"({"v": 255})", 0, 255},
                                            {R"({"v": true})", 0x100, 1},
                                            {R"({"v": false})", 0x100, 0},
                                            {R"({"v": true})", 0, 0},
                                            {R"({"v": "TRUE"})", 0x100, 1},
                                            {R"({"v": "true"})", 0, 0},
                                        });
    // Unlike the 8-bit case, the literal true gives 0 even under flag 0x100, and the words are
    // recognised only as text. 70000 keeps its low 16 bits, which is 4464.
    CheckIntegerTable<uint16_t>("UInt16", {
                                              {R"({"v": true})", 0x100, 0},
                                              {R"({"v": "true"})", 0x100, 1},
                                              {R"({"v": "TRUE"})", 0x100, 1},
                                              {R"({"v": "False"})", 0x100, 0},
                                              {R"({"v": 65})", 0x2000000, 65},
                                              {R"({"v": "66x"})", 0, 66},
                                              {R"({"v": 70000})", 0, 70000 - 65536},
                                          });
    // 65535 keeps its 16 bits and so reads as -1. An integer -1 survives, but the fraction -1.5
    // gives 0, as for the 32-bit type.
    CheckIntegerTable<int16_t>("SInt16", {
                                             {R"({"v": -1})", 0, -1},
                                             {R"({"v": 65535})", 0, -1},
                                             {R"({"v": -1.5})", 0, 0},
                                         });
    // 300 keeps its low 8 bits: 300 - 256 = 44.
    CheckIntegerTable<int8_t>("SInt8", {
                                           {R"({"v": -1})", 0, -1},
                                           {R"({"v": 300})", 0, 44},
                                           {R"({"v": "-5"})", 0, -5},
                                       });
    // A number written with an exponent is clamped to the type's range instead of wrapping, so
    // 1e12 stops at 4294967295. NaN gives 0.
    CheckIntegerTable<uint32_t>("unsigned int", {
                                                    {R"({"v": 4294967295})", 0, 4294967295LL},
                                                    {R"({"v": -1})", 0, 0},
                                                    {R"({"v": 1e12})", 0, 4294967295LL},
                                                    {R"({"v": NaN})", 0, 0},
                                                });
    // Integers keep all 64 bits, but a number in exponent form is held to the 32-bit unsigned
    // limit, so 1e15 gives 4294967295. Under flag 0x1000000 the text is sixteen hex digits with
    // the lowest byte first: "0100000000000000" is 1, and the trailing 7f of the second text is
    // the top byte of INT64_MAX.
    CheckIntegerTable<int64_t>("SInt64", {
                                             {R"({"v": -9000000000})", 0, -9000000000LL},
                                             {R"({"v": -1.5})", 0, 0},
                                             {R"({"v": 1e15})", 0, 4294967295LL},
                                             {R"({"v": "-9000000000"})", 0, -9000000000LL},
                                             {R"({"v": "0100000000000000"})", 0x1000000, 1},
                                             {R"({"v": "ffffffffffffff7f"})", 0x1000000, INT64_MAX},
                                             // A shorter text, or another kind, under the hex flag leaves
                                             // the value as it was instead of reading past the text.
                                             {R"({"v": "01"})", 0x1000000, 77},
                                             {R"({"v": 5})", 0x1000000, 77},
                                             {R"({"v": {}})", 0, 77},
                                         });
}

TEST(JSONRead, UnsignedSixtyFourBitTakesTheFullRange)
{
    // The value lies above INT64_MAX, so any step through a signed 64-bit integer would change it.
    // The start value 3 matches neither expectation.
    JSONFieldRead<uint64_t> r = ReadJSONField<uint64_t>(R"({"v": 18446744073709551615})", 3);
    EXPECT_EQ(r.value, UINT64_MAX);
    r = ReadJSONField<uint64_t>(R"({"v": -4})", 3);
    // A negative number is stored as 0 and does not wrap to a huge unsigned value.
    EXPECT_EQ(r.value, 0u);
}

TEST(JSONRead, TextBoolAndFloatConversions)
{
    struct StringCase
    {
        const char* json;
        const char* expected;
    };
    const StringCase strings[] = {
        {R"({"v": 7})", "7"},          {R"({"v": -7})", "-7"},
        {R"({"v": 0.5})", "0.500000"}, {R"({"v": false})", "false"},
        {R"({"v": {}})", ""},          {R"({"v": null})", ""},
        {R"({"v": "a\u0000b"})", "a"}, {R"({"v": 4294967295})", "4294967295"},
    };
    for (const StringCase& c : strings)
        EXPECT_EQ(ReadJSONField<core::string>(c.json, core::string("x")).value, c.expected) << c.json;

    struct BoolCase
    {
        const char* json;
        bool expected;
    };
    // Text counts as true only when it spells the word, so "yes" is false. Numbers are true when
    // they are not zero, and an array is false whatever it holds.
    const BoolCase bools[] = {
        {R"({"v": "True"})", true}, {R"({"v": "yes"})", false}, {R"({"v": 2})", true},    {R"({"v": 0})", false},
        {R"({"v": null})", false},  {R"({"v": false})", false}, {R"({"v": [1]})", false},
    };
    // Starting from the opposite of the expected value makes a reader that stores nothing fail on
    // each row.
    for (const BoolCase& c : bools)
        EXPECT_EQ(ReadJSONField<bool>(c.json, !c.expected).value, c.expected) << c.json;

    // The text conversion to float does not understand exponents: it stops at the "e" and returns
    // 1, not 1000. A JSON number in the same form is parsed by another path.
    EXPECT_EQ(ReadJSONField<float>(R"({"v": "1e3"})", 5.0f).value, 1.0f);
    EXPECT_EQ(ReadJSONField<float>(R"({"v": "2.5"})", 5.0f).value, 2.5f);
    EXPECT_EQ(ReadJSONField<float>(R"({"v": true})", 5.0f).value, 0.0f);
    EXPECT_TRUE(std::isnan(ReadJSONField<float>(R"({"v": NaN})", 5.0f).value));
    EXPECT_EQ(ReadJSONField<float>(R"({"v": -Infinity})", 5.0f).value, -INFINITY);
    // Text reaches a double through float precision, giving 0.10000000149011612. The number on the
    // next line keeps full double precision, so the two forms of 0.1 are not equal.
    EXPECT_EQ(ReadJSONField<double>(R"({"v": "0.1"})", 5.0).value, double(0.1f));
    EXPECT_EQ(ReadJSONField<double>(R"({"v": 0.1})", 5.0).value, 0.1);
}

TEST(JSONRead, LongNumbersReadToTheNearestDoubleWithinTheirText)
{
    // Long digit runs with exponents far out of range sent the library's own
    // full-precision conversion past the end of the digits.
    const char* const numbers[] = {
        "0.0555555555555555555555555555555555555555555555013e-329",
        "5555555555555555555555555555555555555555555555555555555555555555e-400",
        "0.00000000000000000000000000000000000000000000000000000000000000000001e-300",
        "-123456789012345678901234567890123456789012345678901234567890e-380",
        "2.2250738585072011e-308",
        "4.9406564584124654e-324",
        "1e-400",
        "-1e-400",
        "1.79769313486231580793728971405303415079934132710037826936173778980444968292764750946649e308",
        "0.1",
        "18446744073709551616",
        "-9223372036854775809",
    };
    // The rows cover results that underflow to zero, values near the smallest normal and denormal
    // doubles, and the integers just outside the 64-bit ranges, such as 18446744073709551616,
    // which is UINT64_MAX + 1 and has to become a double.
    for (const char* number : numbers)
    {
        const std::string json = std::string(R"({"v": )") + number + "}";
        JSONFieldRead<double> r = ReadJSONField<double>(json.c_str(), 5.0);
        EXPECT_TRUE(r.found) << number;
        // The C library's strtod serves as the reference, so the comparison demands the same
        // double, not merely a close one.
        EXPECT_EQ(r.value, std::strtod(number, nullptr)) << number;
    }

    // Integers keep their exact value in the smallest kind that holds them.
    EXPECT_EQ(ReadJSONField<int64_t>(R"({"v": -9223372036854775808})", 3).value, INT64_MIN);
    EXPECT_EQ(ReadJSONField<uint64_t>(R"({"v": 18446744073709551615})", 3).value, UINT64_MAX);
    EXPECT_EQ(ReadJSONField<int32_t>(R"({"v": -2147483648})", 3).value, INT32_MIN);

    // The crashing text itself: a number followed by a stray letter is a parse error.
    JSONRead reader("0.0555555555555555555555555555555555555555555555013e-329f", 0);
    // Code 2 reports text after a complete root value. The number itself parses, and the trailing
    // "f" is what gets rejected.
    EXPECT_EQ(reader.GetParseErrorCode(), 2);
}

// A value is changed only where the document has something to put there. DidReadLastProperty tells
// a caller which of the two happened for the field just transferred.
TEST(JSONRead, MissingMembersAndNonObjectsLeaveValuesAlone)
{
    JSONRead reader(R"({"p": {"x": 1, "y": 2}, "n": 3})", 0);
    Vector3f p(7, 8, 9);
    reader.Transfer(p, "p");
    // "p" has no "z", yet the flag is true: it describes the field that was asked for last, not
    // the lookups made inside it.
    EXPECT_TRUE(reader.DidReadLastProperty());
    EXPECT_EQ(p, Vector3f(1, 2, 9));

    Vector3f q(7, 8, 9);
    reader.Transfer(q, "q");
    EXPECT_FALSE(reader.DidReadLastProperty());
    EXPECT_EQ(q, Vector3f(7, 8, 9));

    // The member is there, but its named fields are never looked up under a number.
    reader.Transfer(q, "n");
    EXPECT_TRUE(reader.DidReadLastProperty());
    EXPECT_EQ(q, Vector3f(7, 8, 9));

    // Optional fields are skipped only under the omitting option.
    JSONRead omitting(R"({"n": 3})", kJSONOptionOmitOptionalFields);
    int32_t n = 0;
    // "n" is in the document with the value 3, but the flag together with the option makes the
    // reader pass over it, so it counts as not read.
    omitting.Transfer(n, "n", kJSONOptionalField);
    EXPECT_FALSE(omitting.DidReadLastProperty());
    EXPECT_EQ(n, 0);
    omitting.Transfer(n, "n");
    EXPECT_EQ(n, 3);
}

TEST(JSONRead, FormerFieldNamesAreFoundAndTheCurrentNameWins)
{
    TransferNameConversions renames;
    renames.AddRename("JSONRenameTestType", "oldName", "newName");
    {
        JSONRead reader(R"({"oldName": 4})", 0);
        // The reader is given the address of the table, so the table is declared outside both
        // blocks and outlives the readers.
        reader.SetOwnRenames(&renames);
        // Renames are keyed by type name. A field read directly from the root has no enclosing
        // Transfer to set that name, so the test sets it by hand.
        reader.SetCurrentTypeName("JSONRenameTestType");
        int32_t v = 0;
        reader.Transfer(v, "newName");
        EXPECT_EQ(v, 4);
    }
    {
        // The old name comes first in the document, so picking the first match in document order
        // would give 4. The current name is preferred wherever it stands.
        JSONRead reader(R"({"oldName": 4, "newName": 5})", 0);
        reader.SetOwnRenames(&renames);
        reader.SetCurrentTypeName("JSONRenameTestType");
        int32_t v = 0;
        reader.Transfer(v, "newName");
        EXPECT_EQ(v, 5);
    }
    {
        // Renames of the global table apply to every reader; ownTypeName keys them by
        // the value's own type.
        RegisterFieldRename("Vector3f", "ex", "x");
        JSONRead reader(R"({"p": {"ex": 3, "y": 1}})", 0);
        Vector3f p;
        reader.Transfer(p, "p");
        // x comes from the former name, y from its current one, and z is absent and keeps the
        // default 0.
        EXPECT_EQ(p, Vector3f(3, 1, 0));
    }
}

TEST(JSONRead, SerializedVersionComesFromTextNumbersOrDefaults)
{
    struct VersionCase
    {
        const char* json;
        int expected;
    };
    // A missing version means 1. Text and numbers are both accepted, and a fraction is cut to its
    // whole part, 2.7 to 2. A negative fraction or a value of another kind gives 0, which is
    // distinct from the missing case.
    const VersionCase cases[] = {
        {R"({"serializedVersion": "1"})", 1},
        {R"({"serializedVersion": 1})", 1},
        {R"({})", 1},
        {R"({"serializedVersion": 2.7})", 2},
        {R"({"serializedVersion": "3"})", 3},
        {R"({"serializedVersion": -1})", -1}, // a 32-bit integer is taken as it stands
        {R"({"serializedVersion": [] })", 0},
        {R"({"serializedVersion": -3.5})", 0},
    };
    for (const VersionCase& c : cases)
    {
        JSONRead reader(c.json, 0);
        EXPECT_EQ(reader.GetSerializedVersion(), c.expected) << c.json;
    }
}

TEST(JSONRead, MemberOfTheCurrentNodeFollowsTheFieldBeingRead)
{
    // The name "b" exists at two depths with different values, so the value found tells which node
    // the lookup started from.
    JSONRead reader(R"({"a": {"b": 2}, "b": 1})", 0);
    JSONNode* rootB = reader.FindMemberOfCurrent("b");
    ASSERT_NE(rootB, nullptr);
    EXPECT_EQ(AsValue(rootB)->GetInt(), 1);
    EXPECT_EQ(reader.FindMemberOfCurrent("c"), nullptr);
    // Entering "a" makes it the current node, so the same lookup now finds the inner "b". A
    // successful BeginField has to be paired with EndField, or later lookups would still search
    // inside "a".
    ASSERT_TRUE(reader.BeginField("a", "Outer", 0, false));
    JSONNode* innerB = reader.FindMemberOfCurrent("b");
    ASSERT_NE(innerB, nullptr);
    EXPECT_EQ(AsValue(innerB)->GetInt(), 2);
    reader.EndField();
    // Pointers are compared, not values: leaving the field must bring back the very node that was
    // current before.
    EXPECT_EQ(reader.FindMemberOfCurrent("b"), rootB);
}

// Version 1 stores key colours as bytes and divides them by 255, while version 2 stores them as
// floats and takes them unchanged. Reading with the wrong version would not fail, it would give
// wrong colours.
TEST(JSONRead, GradientKeysFollowTheDeclaredVersion)
{
    JSONRead reader(R"({"g1": {"serializedVersion": "1", "key0": {"r": 255, "g": 0, "b": 0, "a": 255},
                               "key1": {"g": 51}},
                        "g2": {"serializedVersion": 2, "key0": {"r": 0.5, "g": 0.25, "b": 1, "a": 1}}})",
                    0);
    Gradient g1;
    reader.Transfer(g1, "g1");
    EXPECT_EQ(g1.m_Keys[0], ColorRGBAf(1, 0, 0, 1));
    // Channels missing from a key keep their values; present ones are divided by 255.
    EXPECT_EQ(g1.m_Keys[1].r, Gradient().m_Keys[1].r);
    EXPECT_FLOAT_EQ(g1.m_Keys[1].g, 0.2f);

    Gradient g2;
    reader.Transfer(g2, "g2");
    EXPECT_EQ(g2.m_Keys[0], ColorRGBAf(0.5f, 0.25f, 1, 1));
}

TEST(JSONRead, GradientKeyCountsAreClampedToTheEightSlots)
{
    // Both counts exceed the slots key0 to key7: 200 and 9 each become 8. Without the limit a
    // later evaluation would index past the fixed arrays.
    JSONRead reader(R"({"g": {"m_NumColorKeys": 200, "m_NumAlphaKeys": 9, "m_Mode": 1}})", 0);
    Gradient g;
    reader.Transfer(g, "g");
    EXPECT_EQ(g.m_NumColorKeys, 8);
    EXPECT_EQ(g.m_NumAlphaKeys, 8);
    EXPECT_EQ(g.m_Mode, 1);
    g.Evaluate(0.5f); // stays inside the key slots
}

TEST(JSONRead, ArraysResizeEmptyOrKeepTheirElements)
{
    JSONLogCapture log;
    JSONRead reader(R"({"a": [1, 2, 3], "obj": {}, "nul": null, "empty": [], "text": "x"})", 0);
    dynamic_array<int32_t> a;
    reader.Transfer(a, "a");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2], 3);

    // An object is not an array: the reader logs an error and keeps the three elements. The field
    // still counts as read, because the member exists.
    reader.Transfer(a, "obj");
    EXPECT_TRUE(reader.DidReadLastProperty());
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
    ASSERT_EQ(JSONLogCapture::Sources().size(), 1u);
    EXPECT_EQ(JSONLogCapture::Sources()[0], "Modules/JSONSerialize/Public/JSONRead:322"); // the reader's own place

    reader.Transfer(a, "text");
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(log.Count("Unexpected node type."), 2);

    // Null empties the array, in contrast to the object and the text above, which leave it as it
    // was.
    reader.Transfer(a, "nul");
    EXPECT_TRUE(a.empty());
    // The array was just emptied, so it needs an element again for the next step to show that an
    // empty JSON array clears it.
    a.push_back(9);
    reader.Transfer(a, "empty");
    EXPECT_TRUE(a.empty());

    std::vector<core::string> strings;
    // Elements go through the same conversions as single fields, so the number 5 becomes "5" and
    // null becomes empty text.
    JSONRead texts(R"({"s": ["a", 5, null]})", 0);
    texts.Transfer(strings, "s");
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(strings[1], "5");
    EXPECT_EQ(strings[2], "");
}

// Resizing adds elements filled with zero bytes, not default-constructed ones. For a matrix this
// means that members missing from the JSON end up 0 and not the identity's values.
TEST(JSONRead, GrownElementsOfValueArraysAreZeroFilled)
{
    JSONRead reader(R"({"q": [{"x": 1}, {}], "m": [{"e01": 5}], "k": [{"time": 2}]})", 0);
    dynamic_array<Quaternionf> q;
    reader.Transfer(q, "q");
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].x, 1.0f);
    EXPECT_EQ(q[0].w, 0.0f);
    EXPECT_EQ(q[1].w, 0.0f);

    dynamic_array<Matrix4x4f> m;
    reader.Transfer(m, "m");
    ASSERT_EQ(m.size(), 1u);
    // "e01" is row 0, column 1. The data is stored column by column, so its index is 0 + 1 * 4 =
    // 4.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[0].m_Data[i], i == 4 ? 5.0f : 0.0f) << i;

    // Keyframes start from the key default: weights 1/3.
    dynamic_array<Keyframe> k;
    reader.Transfer(k, "k");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].time, 2.0f);
    EXPECT_FLOAT_EQ(k[0].inWeight, 1.0f / 3.0f);
}

// ReadKeyframes takes no name and works on whatever node is current, so the caller has to select
// the node first and put the old one back afterwards.
TEST(JSONRead, KeyframesReadFromTheCurrentNodeByItsKind)
{
    JSONLogCapture log;
    JSONRead reader(R"({"keys": [{"time": 4}, {"value": 2}], "none": null, "text": "x"})", 0);
    JSONNode* root = reader.GetCurrentNode();
    dynamic_array<Keyframe> keys;
    // One key exists before the read, with values unlike the defaults. Afterwards keys[0] shows
    // what is kept and keys[1] shows what a newly added key starts from.
    keys.push_back(Keyframe());
    keys[0].inWeight = 0.5f;
    keys[0].value = 7.0f;

    reader.SetCurrentNode(reader.FindMemberOfCurrent("keys"));
    reader.ReadKeyframes(keys);
    // FindMemberOfCurrent searches the current node. Without going back to the root, the lookup of
    // "text" would search inside the "keys" array.
    reader.SetCurrentNode(root);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].time, 4.0f);
    EXPECT_EQ(keys[0].value, 7.0f);
    EXPECT_EQ(keys[0].inWeight, 0.5f);
    EXPECT_EQ(keys[1].value, 2.0f);
    EXPECT_FLOAT_EQ(keys[1].outWeight, 1.0f / 3.0f);

    reader.SetCurrentNode(reader.FindMemberOfCurrent("text"));
    reader.ReadKeyframes(keys);
    reader.SetCurrentNode(root);
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
    EXPECT_EQ(keys.size(), 2u);

    reader.SetCurrentNode(reader.FindMemberOfCurrent("none"));
    reader.ReadKeyframes(keys);
    EXPECT_TRUE(keys.empty());
}

// Shrinking or rebuilding the array before reading would lose the value 5 and the weight 0.75.
// Existing elements are updated in place, and just the second one, which is new, gets default
// weights.
TEST(JSONRead, KeysThatExistedKeepWhatTheElementLacks)
{
    JSONRead reader(R"({"k": [{"time": 1}, {"time": 2}]})", 0);
    dynamic_array<Keyframe> k;
    k.push_back(Keyframe(0, 5));
    k[0].inWeight = 0.75f;
    reader.Transfer(k, "k");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].time, 1.0f);
    EXPECT_EQ(k[0].value, 5.0f);
    EXPECT_EQ(k[0].inWeight, 0.75f);
    EXPECT_FLOAT_EQ(k[1].outWeight, 1.0f / 3.0f);
}

// The version is worked out once for the array and then reused, so a "serializedVersion" in a
// later element has no effect. An array that mixes versions is read entirely by the first one.
TEST(JSONRead, ArrayElementsShareTheVersionOfTheFirstElementThatAsks)
{
    JSONRead reader(R"({"g": [{"serializedVersion": "1", "key0": {"r": 255}},
                              {"serializedVersion": "2", "key0": {"r": 0.5}}],
                        "masks": [{"serializedVersion": 2, "m_Bits": 32}, {"m_Bits": 32}]})",
                    0);
    dynamic_array<Gradient> g;
    reader.Transfer(g, "g");
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].m_Keys[0].r, 1.0f);
    // Read as version 1 as well: 0.5 is a byte value of 0.
    EXPECT_EQ(g[1].m_Keys[0].r, 0.0f);

    dynamic_array<BitField> masks;
    // The second mask has no version and would by itself be read as version 1, giving 0xFFFF0020.
    // It takes version 2 from the first element, so both stay 32.
    reader.Transfer(masks, "masks");
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].m_Bits, 32u);
    EXPECT_EQ(masks[1].m_Bits, 32u);
}

TEST(JSONRead, LayerMasksOfVersionOneSpreadBitFive)
{
    struct MaskCase
    {
        const char* json;
        uint32_t expected;
    };
    // In version 1, bit 5 (value 32) also sets the upper sixteen bits: 32 | 0xFFFF0000 =
    // 0xFFFF0020. A mask without that bit, such as 1, is the same in both versions, and a version
    // given as a number or as text works alike.
    const MaskCase cases[] = {
        {R"({"v": {"m_Bits": 32}})", 0xFFFF0020u},
        {R"({"v": {"serializedVersion": 2, "m_Bits": 32}})", 32u},
        {R"({"v": {"serializedVersion": "2", "m_Bits": 32}})", 32u},
        {R"({"v": {"m_Bits": 1}})", 1u},
        {R"({"v": {"serializedVersion": "2", "m_Bits": 1}})", 1u},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(ReadJSONField<BitField>(c.json, BitField()).value.m_Bits, c.expected) << c.json;
}

TEST(JSONRead, PropertyNamesHarmonicsAndMatrices)
{
    EXPECT_EQ(ReadJSONField<PropertyName>(R"({"v": {"id": "12"}})", PropertyName(3)).value.id, 12);
    EXPECT_EQ(ReadJSONField<PropertyName>(R"({"v": {}})", PropertyName(3)).value.id, 3);

    SphericalHarmonicsL2 sh;
    sh.sh[0] = 9;
    // Indices below ten are padded with a blank, so "sh[ 5]" is the member's name. The unpadded
    // "sh[5]" is a different name and its value 2 is ignored.
    sh = ReadJSONField<SphericalHarmonicsL2>(R"({"v": {"sh[ 5]": 1.5, "sh[5]": 2, "sh[26]": 3}})", sh).value;
    EXPECT_EQ(sh.sh[5], 1.5f);
    EXPECT_EQ(sh.sh[26], 3.0f);
    EXPECT_EQ(sh.sh[0], 9.0f);

    Matrix4x4f m = ReadJSONField<Matrix4x4f>(R"({"v": {"e01": 5}})", Matrix4x4f()).value;
    EXPECT_EQ(m.m_Data[4], 5.0f);
    EXPECT_EQ(m.m_Data[0], 1.0f); // the rest as it was (identity)
}

TEST(JSONRead, StylesReadTheirStatesFontsAndFlags)
{
    // The background, text colour and font get recognisable values first, so the checks can tell a
    // field that was reset from one that was left alone.
    GUIStyle style;
    style.m_Normal.m_Background = 44;
    style.m_Normal.m_TextColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 1);
    style.m_Font = 9;
    JSONRead reader(R"({"s": {"m_Name": "box", "m_Normal": {"m_Background": {}}, "m_RichText": "TRUE",
                              "m_WordWrap": 2, "m_Font": {"instanceID": 12}, "m_Border": {"m_Left": 3},
                              "m_StretchWidth": null}})",
                    0);
    style.m_RichText = false;
    reader.Transfer(style, "s");
    EXPECT_EQ(style.m_Name, "box");
    // An object without "instanceID" clears the reference to 0, although the text colour, missing
    // from the same state, keeps its value.
    EXPECT_EQ(style.m_Normal.m_Background, 0);
    EXPECT_EQ(style.m_Normal.m_TextColor, ColorRGBAf(0.1f, 0.2f, 0.3f, 1));
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_WordWrap);
    EXPECT_EQ(style.m_Font, 12);
    EXPECT_EQ(style.m_Border.m_Left, 3);
    EXPECT_FALSE(style.m_StretchWidth);

    // The previous read left word wrap on, so this shows that null switches a flag off and does
    // not just skip it.
    JSONRead nulls(R"({"s": {"m_WordWrap": null}})", 0);
    nulls.Transfer(style, "s");
    EXPECT_FALSE(style.m_WordWrap);
}

TEST(JSONRead, ObjectReferencesByInstanceIDOrPersistentPair)
{
    // Without the persistent option the instance ID is taken from "m_FileID" and the path ID 99
    // plays no part.
    int32_t id = 5;
    JSONRead runtime(R"({"r": {"m_FileID": 1234, "m_PathID": 99}, "m": {"m_PathID": 4}})", 0);
    runtime.TransferPPtrField(id, "r");
    EXPECT_EQ(id, 1234);
    runtime.TransferPPtrField(id, "m"); // no "m_FileID": unchanged
    EXPECT_EQ(id, 1234);

    // With the option the two numbers are taken as a pair, and the pair 0, 0 means no object. id
    // still holds 1234 here, so the 0 is really stored.
    JSONRead persistent(R"({"r": {"m_FileID": 0, "m_PathID": 0}})", kJSONOptionPersistentReferences);
    persistent.TransferPPtrField(id, "r");
    EXPECT_EQ(id, 0);
}

TEST(JSONRead, UnnamedLookupsStopAtTheLastElement)
{
    // Reading elements by position past the end of an array gives no node instead of
    // reading outside it.
    JSONRead reader(R"({"a": [10, 20]})", 0);
    reader.SetCurrentNode(reader.FindChild(reader.GetRoot(), "a"));
    int32_t v[3] = {0, 0, 7};
    // A null name asks for the next element of the current array, so consecutive calls walk
    // through it. The third call finds none: it keeps the 7 and reports the field as not read.
    for (int i = 0; i < 3; ++i)
        reader.Transfer(v[i], nullptr);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 7);
    EXPECT_FALSE(reader.DidReadLastProperty());
}

TEST(JSONRead, ParseErrorsAndRootKinds)
{
    struct ParseCase
    {
        const char* text;
        int code;
        bool rootObject;
    };
    // A root that is an array or a number parses with code 0 but is not an object, so callers must
    // check both. A number too large for a double is error 13, whereas one too small merely
    // underflows, as in the test of long numbers.
    const ParseCase cases[] = {
        {"", 1, false},
        {"{} {}", 2, false},
        {"{\"a\": }", 3, false},
        {"[]", 0, false},
        {"1", 0, false},
        {"{}", 0, true},
        {"{\"a\": NaN}", 0, true},
        {"{\"a\": 1e400}", 13, false},
        {"{\"a\": \"x}", 11, false},
        // The library's own checks fail on these extended numbers: they are invalid values.
        {"{\"a\": NaNe9}", 3, false},
        {"{\"a\": -Infinitye-8}", 3, false},
        {"{\"a\": -Inf}", 0, true},
    };
    for (const ParseCase& c : cases)
    {
        JSONRead reader(c.text, 0);
        EXPECT_EQ(reader.GetParseErrorCode(), c.code) << c.text;
        EXPECT_EQ(reader.IsRootObject(), c.rootObject) << c.text;
    }
    EXPECT_STREQ(JSONRead::GetParseErrorMessage(1), "The document is empty.");
    EXPECT_STREQ(JSONRead::GetParseErrorMessage(2), "The document root must not follow by other values.");
    EXPECT_STREQ(JSONRead::GetParseErrorMessage(8), "Incorrect hex digit after \\u escape in string.");
    // Codes beyond the known ones fall back to a general message.
    EXPECT_STREQ(JSONRead::GetParseErrorMessage(18), "Unknown error.");
}

TEST(JSONRead, DeeplyNestedTextDoesNotExhaustTheStack)
{
    std::string text = R"({"a": )";
    // A parser or a clean-up that recursed once per level would need 200000 stack frames here.
    text.append(200000, '[');
    text.append(200000, ']');
    text.append(R"(, "b": 4})");
    JSONRead reader(text.c_str(), 0);
    ASSERT_FALSE(reader.HasParseError());
    int32_t b = 0;
    // "b" stands after the nested value, so finding it shows that parsing carried on past the
    // whole nest. Reading the nest itself as text gives an empty string.
    reader.Transfer(b, "b");
    EXPECT_EQ(b, 4);
    core::string a;
    reader.Transfer(a, "a");
    EXPECT_EQ(a, "");

    // The objects are never closed, so the failing path has to cope with the same depth as well.
    std::string open(200000, '{');
    JSONRead broken(open.c_str(), 0);
    EXPECT_TRUE(broken.HasParseError());
}

TEST(JSONRead, InSituParsingReadsFromTheCallersBuffer)
{
    // The text must be a writable array, not a literal, because in-situ parsing decodes escapes
    // inside it. It also has to outlive the reader, whose strings may point into it.
    char text[] = R"({"s": "a\"b", "n": 2})";
    JSONRead reader(text, 0, kMemDefault, JSONParseMode::kInSitu);
    core::string s;
    reader.Transfer(s, "s");
    EXPECT_EQ(s, "a\"b");
}

TEST(JSONRead, CurvesReadKeysModesAndDropTheirCaches)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 0));
    curve.AddKey(Keyframe(1, 1));
    curve.Evaluate(0.5f); // fills the cache
    JSONRead reader(R"({"c": {"m_Curve": [{"time": 0, "value": 4}, {"time": 2, "value": 8}],
                              "m_PreInfinity": 1, "m_RotationOrder": 0}})",
                    0);
    reader.Transfer(curve, "c");
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.m_PreInfinity, 1);
    EXPECT_EQ(curve.m_PostInfinity, 2);
    EXPECT_EQ(curve.m_RotationOrder, 0);
    // The point lies halfway between the new keys (0, 4) and (2, 8), which gives 6. Segments
    // cached from the old keys, whose values run from 0 to 1, could not produce that.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 6.0f);
}
