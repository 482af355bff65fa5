/*
 * Checks how ConfigTreeRead turns the members of a parsed configuration tree into C++ values:
 * numbers, strings, arrays and engine types. Reads of a present member go through ReadInto, which
 * wraps a JSON value as member "v" of a small tree, reads it over a starting value and returns the
 * result. The starting value matters: it shows whether a read keeps, converts or replaces what was
 * there. Tests of absent members build the tree and the reader themselves, because ReadInto
 * expects its member to be found.
 */
#include "Modules/KolviAnalytics/ConfigTreeRead.h"

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BitField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cmath>

namespace KolviEngine::Analytics
{
    namespace
    {
        // A tree whose member "v" holds the given JSON value.
        struct TreeOf
        {
            ConfigValueMembers root;
            explicit TreeOf(const std::string& json) : root(ParseConfigValues("{\"v\":" + json + "}")) {}
        };

        // Takes the starting value by copy, so the caller's object stays as it was and can be
        // compared later. The member counts as read even when its kind does not fit the type: null
        // read into an int32_t gives 0 and still passes the check here.
        template <class T> T ReadInto(const std::string& json, T start)
        {
            TreeOf tree(json);
            ConfigTreeRead reader(tree.root);
            reader.Transfer(start, "v");
            EXPECT_TRUE(reader.DidReadLastProperty()) << json;
            return start;
        }
    } // namespace

    TEST(ConfigTreeReadValues, NumberConversionTable)
    {
        struct IntCase
        {
            const char* json;
            int32_t expected;
        };
        // Fractions lose their decimals, so 3.9 gives 3, but the negative fraction -3.9 gives 0
        // while the whole number -5 keeps its value.
        const IntCase ints[] = {
            {"3.9", 3},       {"-3.9", 0},   {"4294967303", 7}, // 2^32 + 7 keeps its low bits
            {"true", 1},      {"\"12\"", 0}, {"null", 0},       {"[1]", 0},
            {"{\"a\":1}", 0}, {"-5", -5},    {"1e300", -1}, // past 2^64: all bits set
        };
        // Starting from 99 shows that a value of the wrong kind is still written: a string, null,
        // an array and an object give 0 instead of leaving 99.
        for (const IntCase& c : ints)
            EXPECT_EQ(ReadInto<int32_t>(c.json, 99), c.expected) << c.json;

        EXPECT_EQ(ReadInto<float>("-5", 0.0f), -5.0f);
        EXPECT_EQ(ReadInto<double>("true", 0.0), 1.0);
        // 2^64 - 1 has no exact double; the literal and the value read both round to 2^64, so they
        // compare equal.
        EXPECT_EQ(ReadInto<double>("18446744073709551615", 0.0), 18446744073709551615.0);
        // Text is not parsed as a number, even when it looks like one, and the earlier 7 is
        // replaced by 0.
        EXPECT_EQ(ReadInto<float>("\"1\"", 7.0f), 0.0f);

        // Booleans keep the low byte: as a byte (the managed Boolean's storage) 2 stays 2;
        // as a bool 2 is true and 256 false.
        EXPECT_EQ(ReadInto<uint8_t>("2", 0), 2);
        EXPECT_TRUE(ReadInto<bool>("2", false));
        EXPECT_FALSE(ReadInto<bool>("256", true));
        // 511 is 0x1FF, whose low byte is 0xFF, so it is cut to 255 by its bits and not by a
        // limit.
        EXPECT_EQ(ReadInto<uint8_t>("511", 0), 255);
        // Lies below the 32-bit minimum of -2147483648, so a detour through int32_t would show.
        EXPECT_EQ(ReadInto<int64_t>("-3000000000", 0), -3000000000);

        // A number is not turned into text: the string becomes empty and "old" is lost.
        EXPECT_EQ(ReadInto<core::string>("12", core::string("old")), "");
        EXPECT_EQ(ReadInto<core::string>("\"text\"", core::string("old")), "text");
    }

    TEST(ConfigTreeReadValues, MissingMembersLeaveTheDestination)
    {
        // The root is {"v":{"a":1}}: "absent" exists nowhere, and "a" exists one level too deep.
        TreeOf tree(R"({"a":1})");
        ConfigTreeRead reader(tree.root);
        int32_t kept = 42;
        reader.Transfer(kept, "absent");
        EXPECT_FALSE(reader.DidReadLastProperty());
        EXPECT_EQ(kept, 42);
        dynamic_array<int32_t> list(kMemTempAlloc);
        list.push_back(5);
        reader.Transfer(list, "absent");
        // A missing member keeps the list's elements, whereas a member that is present but not an
        // array empties it, as the Arrays test shows.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], 5);
        // A member of the value's object is not a member of the root.
        reader.Transfer(kept, "a");
        EXPECT_FALSE(reader.DidReadLastProperty());
    }

    TEST(ConfigTreeReadValues, Arrays)
    {
        dynamic_array<int32_t> ints(kMemTempAlloc);
        // Elements convert by the same rules as single values: "a" gives 0, true gives 1 and 2.5
        // gives 2.
        ints = ReadInto("[1, \"a\", true, 2.5]", ints);
        ASSERT_EQ(ints.size(), 4u);
        EXPECT_EQ(ints[0], 1);
        EXPECT_EQ(ints[1], 0);
        EXPECT_EQ(ints[2], 1);
        EXPECT_EQ(ints[3], 2);
        ints = ReadInto("5", ints); // not an array: empty
        EXPECT_TRUE(ints.empty());

        // The element of the wrong kind keeps its slot as an empty string, so "b" stays at index
        // 2.
        std::vector<core::string> texts = ReadInto("[\"a\", 3, \"b\"]", std::vector<core::string>());
        EXPECT_EQ(texts, (std::vector<core::string>{"a", "", "b"}));

        dynamic_array<Vector3f> vectors(kMemTempAlloc);
        // New elements start from zero, so {"x":1} gives (1, 0, 0) and the number 4, which has no
        // members, gives (0, 0, 0).
        vectors = ReadInto(R"([{"x":1}, 4])", vectors);
        ASSERT_EQ(vectors.size(), 2u);
        EXPECT_EQ(vectors[0], Vector3f(1, 0, 0));
        EXPECT_EQ(vectors[1], Vector3f(0, 0, 0));
    }

    TEST(ConfigTreeReadValues, EngineValueTypes)
    {
        // A single vector is read in place: only x is present, so y and z keep their 2 and 3.
        EXPECT_EQ(ReadInto(R"({"x":7})", Vector3f(1, 2, 3)), Vector3f(7, 2, 3));
        EXPECT_EQ(ReadInto("5", Vector3f(1, 2, 3)), Vector3f(1, 2, 3));

        Matrix4x4f m;
        std::fill(std::begin(m.m_Data), std::end(m.m_Data), 0.0f);
        m = ReadInto(R"({"e01":2})", m);
        // The elements are stored column by column: row 0, column 1 is index 0 + 1 * 4 = 4.
        EXPECT_EQ(m.m_Data[4], 2.0f);

        // 4278190335 is 0xFF0000FF: red comes from the lowest byte and alpha from the highest.
        const ColorRGBA32 c = ReadInto(R"({"rgba":4278190335})", ColorRGBA32());
        EXPECT_EQ(c.r, 255);
        EXPECT_EQ(c.g, 0);
        EXPECT_EQ(c.b, 0);
        EXPECT_EQ(c.a, 255);

        // Reading 32 (0x20) also sets the upper 16 bits, while 16 comes back unchanged.
        EXPECT_EQ(ReadInto(R"({"m_Bits":32})", BitField()).m_Bits, 0xFFFF0020u);
        EXPECT_EQ(ReadInto(R"({"m_Bits":16})", BitField()).m_Bits, 16u);

        // These settings differ from the ones expected below, so the checks can tell a fresh curve
        // from one that kept the destination's values.
        AnimationCurve start;
        start.m_PreInfinity = 0;
        start.m_RotationOrder = 1;
        const AnimationCurve curve = ReadInto(R"({"m_Curve":[{"time":1}]})", start);
        ASSERT_EQ(curve.GetKeyCount(), 1);
        EXPECT_EQ(curve.m_Curve[0].time, 1.0f);
        EXPECT_EQ(curve.m_Curve[0].value, 0.0f);
        EXPECT_EQ(curve.m_Curve[0].inWeight, kDefaultKeyframeWeight);
        EXPECT_EQ(curve.m_Curve[0].outWeight, kDefaultKeyframeWeight);
        EXPECT_EQ(curve.m_PreInfinity, 2);
        EXPECT_EQ(curve.m_PostInfinity, 2);
        EXPECT_EQ(curve.m_RotationOrder, 4);

        RectOffset offset;
        offset.m_Left = 9;
        const RectOffset read = ReadInto(R"({"m_Top":3})", offset);
        EXPECT_EQ(read.m_Left, 0); // a fresh record
        EXPECT_EQ(read.m_Top, 3);
    }

    TEST(ConfigTreeReadValues, GradientKeyCountsStayWithinTheirSlots)
    {
        struct Case
        {
            const char* json;
            int colorKeys;
            int alphaKeys;
        };
        // Both counts are held between 2 and 8: 1 and 0 rise to 2, 200 and 9 fall to 8, and a
        // count that is missing gives 2.
        const Case cases[] = {
            {R"({"m_NumColorKeys":1})", 2, 2},
            {R"({"m_NumColorKeys":200,"m_NumAlphaKeys":9})", 8, 8},
            {R"({"m_NumColorKeys":5,"m_NumAlphaKeys":0})", 5, 2},
            {"7", 2, 2}, // found but no members: the default gradient
        };
        for (const Case& c : cases)
        {
            const Gradient g = ReadInto(c.json, Gradient());
            EXPECT_EQ(g.GetNumColorKeys(), c.colorKeys) << c.json;
            EXPECT_EQ(g.GetNumAlphaKeys(), c.alphaKeys) << c.json;
            EXPECT_EQ(g.m_ColorTimes[0], 0) << c.json;
        }
        const Gradient one = ReadInto(R"({"m_NumColorKeys":1})", Gradient());
        // Key times are 16-bit fractions of the gradient's length, so 65535 is its end.
        EXPECT_EQ(one.m_ColorTimes[1], 65535);
        // Keys come as packed colours.
        const Gradient keyed = ReadInto(R"({"key0":{"rgba":4278190335},"m_NumColorKeys":2})", Gradient());
        EXPECT_FLOAT_EQ(keyed.m_Keys[0].r, 1.0f);
        EXPECT_FLOAT_EQ(keyed.m_Keys[0].g, 0.0f);
        EXPECT_FLOAT_EQ(keyed.m_Keys[0].a, 1.0f);
    }
    // A style read from a tree starts from a fresh style: members the tree lacks take the
    // defaults, not the destination's earlier values.
    TEST(ConfigTreeReadValues, StylesStartFreshAndReadTheirReferencesAsInstanceIDs)
    {
        // Each of these three differs from a fresh style, so a value carried over from the
        // destination would be noticed.
        GUIStyle earlier;
        earlier.m_Name = "old";
        earlier.m_FontSize = 30;
        earlier.m_RichText = false;
        const GUIStyle style = ReadInto(R"({"m_Name": "button", "m_Normal": {"m_Background": {"instanceID": 12},
            "m_TextColor": {"r": 1, "g": 0.5}}, "m_OnFocused": {"m_Background": 7}, "m_Border": {"m_Left": 3},
            "m_Font": {"instanceID": 40}, "m_Alignment": 4, "m_WordWrap": 1, "m_ContentOffset": {"x": 2},
            "m_FixedHeight": 20.5, "m_StretchWidth": false})",
                                        earlier);
        EXPECT_EQ(style.m_Name, "button");
        EXPECT_EQ(style.m_Normal.m_Background, 12);
        EXPECT_EQ(style.m_Normal.m_TextColor, ColorRGBAf(1, 0.5f, 0, 1)); // missing members keep the fresh values
        EXPECT_EQ(style.m_OnFocused.m_Background, 0);                     // no "instanceID"
        EXPECT_EQ(style.m_Hover.m_TextColor, ColorRGBAf(0, 0, 0, 1));     // a state without member
        EXPECT_EQ(style.m_Border.m_Left, 3);
        EXPECT_EQ(style.m_Font, 40);
        // The JSON has no "m_FontSize", so 0 shows that the 30 set earlier did not survive.
        EXPECT_EQ(style.m_FontSize, 0);
        EXPECT_EQ(style.m_Alignment, 4);
        EXPECT_TRUE(style.m_WordWrap);
        EXPECT_TRUE(style.m_RichText);
        EXPECT_EQ(style.m_ContentOffset.x, 2.0f);
        EXPECT_EQ(style.m_FixedHeight, 20.5f);
        EXPECT_FALSE(style.m_StretchWidth);
        EXPECT_FALSE(style.m_StretchHeight);

        // Without its member the style is untouched.
        TreeOf tree("1");
        ConfigTreeRead reader(tree.root);
        GUIStyle kept = earlier;
        reader.Transfer(kept, "missing");
        EXPECT_FALSE(reader.DidReadLastProperty());
        EXPECT_EQ(kept.m_Name, "old");
    }
} // namespace KolviEngine::Analytics
