// Numeric and composite formatting under the invariant culture, and boxed value types
// reaching their own ToString, Equals and GetHashCode.
#include "xk/embed/xenkap.h"
#include "xk/format.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace XkFormatTest
{
    using xk::Ref;

    // A value type with its own text, equality (on `key` alone) and hash.
    struct Keyed
    {
        XK_STRUCT(Keyed)
        int32_t key = 0;
        int32_t payload = 0;

        Ref<System::String> ToString() { return xk::Format(xk::NewStringUtf8("key {0} ({1})"), key, payload); }
        // The type test comes first, since unboxing needs a value of this very type; a null or a
        // boxed int answers false here.
        bool Equals(Ref<System::Object> other) { return xk::Is<Keyed>(other) && xk::Unbox<Keyed>(other).key == key; }
        bool Equals(Keyed other) { return other.key == key; }
        // Built from key alone, like Equals, so that values which compare equal also hash equal.
        int32_t GetHashCode() { return key * 7; }
    };

    // A value type without overrides: the runtime's bytewise defaults apply.
    struct Plain
    {
        XK_STRUCT(Plain)
        int32_t a = 0;
        int32_t b = 0;
    };
} // namespace XkFormatTest

// clang-format off
XK_BEGIN_STRUCT(XkFormatTest::Keyed, "XenkapTests.dll", "XkTest", "Keyed", xk::TA_Public)
    XK_FIELD(key, xk::FA_Public)
    XK_FIELD(payload, xk::FA_Public)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(XkFormatTest::Keyed), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_STRUCT(XkFormatTest::Plain, "XenkapTests.dll", "XkTest", "Plain", xk::TA_Public)
    XK_FIELD(a, xk::FA_Public)
    XK_FIELD(b, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace xk_format_tests
{
    using namespace xk;
    using namespace XkFormatTest;

    // Null gets a text of its own, so a null result cannot pass for an empty one.
    std::string Utf8(Ref<String> s)
    {
        return s.raw() != nullptr ? Utf8Of(s) : "<null>";
    }

    // The text, or "FormatException" when formatting refused the format.
    template <class F> std::string Outcome(F&& format)
    {
        // Turns a refused format into plain text so that tables can list it as an expected result.
        // Other exceptions pass through and fail the test.
        try
        {
            return Utf8(format());
        }
        catch (const Thrown<System::FormatException>&)
        {
            return "FormatException";
        }
    }

    class XenkapFormat : public ::testing::Test
    {
      protected:
        void SetUp() override { test::EnsureRuntime(); }
    };

    TEST_F(XenkapFormat, SingleAndDoubleByStandardAndCustomFormats)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const std::string manyPercents(3000, '%'); // scales past the largest number
        // By default a float shows seven significant digits: 123456789 becomes 1.234568E+08, and
        // 0.0001 stays plain while 0.00001 turns to an exponent. "R" gives as many digits as
        // reading the same float back needs. Halves round away from zero, so 2.5 with "F0" is 3
        // and -2.5 is -3, and a result that rounds to zero loses its sign.
        struct Case
        {
            float value;
            // Custom formats may have up to three sections, for positive, negative and zero
            // values. A negative section supplies its own sign, so -3 in "0;(0)" is (3), while a
            // single section gets the minus in front. Each trailing comma divides by 1000: 1234567
            // with "0,," gives 1.
            const char* format;
            const char* expected;
        } singles[] = {
            {1.5f, "", "1.5"},
            {0.1f, "", "0.1"},
            {1e10f, "", "1E+10"},
            {1e-5f, "", "1E-05"},
            {0.0001f, "", "0.0001"},
            {123456789.0f, "", "1.234568E+08"},
            {-0.0f, "", "0"},
            {-1.25f, "G", "-1.25"},
            {1.25f, "g2", "1.3"},
            {nan, "", "NaN"},
            {inf, "F2", "Infinity"},
            {-inf, "", "-Infinity"},
            {3.14159f, "F2", "3.14"},
            {2.5f, "F0", "3"},
            {-2.5f, "F0", "-3"},
            {-0.001f, "F2", "0.00"},
            {1234567.5f, "N1", "1,234,567.5"},
            {0.25f, "P1", "25.0 %"},
            {1234.5f, "E2", "1.23E+003"},
            {1234.5f, "e3", "1.235e+003"},
            {0.0f, "E1", "0.0E+000"},
            {0.1f, "R", "0.1"},
            {1.0f / 3.0f, "R", "0.33333334"},
            {0.3f * 3.0f, "R", "0.90000004"},
            {16777216.0f, "R", "16777216"},
            {1.5f, "0.00", "1.50"},
            {1234.5678f, "#,##0.00", "1,234.57"},
            {0.5f, "#.##", ".5"},
            {1.0f, "0.##", "1"},
            {-3.0f, "0;(0)", "(3)"},
            {-3.0f, "0.0", "-3.0"},
            {0.0f, "0;(0);zero", "zero"},
            {1234567.0f, "0,,", "1"},
            {0.125f, "0.0%", "12.5%"},
            {12345.0f, "0.00E+00", "1.23E+04"},
            {0.00012f, "0.0e0", "1.2e-4"},
            {5.0f, "'#'0", "#5"},
            {42.0f, "\\#0", "#42"},
            {7.0f, "000", "007"},
            {3e38f, manyPercents.c_str(), "Infinity"},
            {1.0f, "D", "FormatException"},
            {1.0f, "X", "FormatException"},
            {1.0f, "Z", "FormatException"},
        };
        // The value and format are printed on failure because the rows have no names.
        for (const Case& c : singles)
            EXPECT_EQ(Outcome([&] { return FormatSingle(c.value, NewStringUtf8(c.format)); }), c.expected)
                << c.value << " with \"" << c.format << "\"";

        // Doubles show 15 significant digits by default, which hides the error in 0.1 + 0.2 until
        // "R" asks for all of them. 123456789012345 has exactly 15 digits and stays plain; 1E+15
        // would need 16. Rounding 9.9999 to two places carries through to 10.00.
        struct DoubleCase
        {
            double value;
            const char* format;
            const char* expected;
        } doubles[] = {
            {0.1 + 0.2, "", "0.3"},   {0.1 + 0.2, "R", "0.30000000000000004"},
            {1e15, "", "1E+15"},      {123456789012345.0, "", "123456789012345"},
            {2.675, "F2", "2.67"}, // the nearest double lies below the half
            {0.5, "F0", "1"},         {9.9999, "F2", "10.00"},
            {-1e-300, "F3", "0.000"},
        };
        for (const DoubleCase& c : doubles)
            EXPECT_EQ(Outcome([&] { return FormatDouble(c.value, NewStringUtf8(c.format)); }), c.expected)
                << c.value << " with \"" << c.format << "\"";
    }

    TEST_F(XenkapFormat, IntegersByStandardAndCustomFormats)
    {
        struct Case
        {
            int64_t value;
            // Width in bytes of the integer type the value stands for. It decides how far a
            // negative number extends in hexadecimal: -1 is FFFFFFFF at 4 bytes and FF at 1.
            int32_t size;
            const char* format;
            // The currency sign is written as its UTF-8 bytes, and the literal is split after it
            // because a hex escape takes in all hex digits that follow, here the 5 or the 1 of the
            // amount.
            const char* expected;
        } cases[] = {
            {123, 4, "", "123"},
            {-123, 4, "D5", "-00123"},
            {255, 4, "X", "FF"},
            {255, 4, "x4", "00ff"},
            {-1, 4, "X", "FFFFFFFF"},
            {-1, 1, "X", "FF"},
            {1234567, 4, "N0", "1,234,567"},
            {1234, 4, "F1", "1234.0"},
            {12345, 4, "G3", "1.23E+04"},
            {125, 4, "E1", "1.3E+002"},
            {-5, 4, "C",
             "(\xC2\xA4"
             "5.00)"},
            {1234, 4, "C0",
             "\xC2\xA4"
             "1,234"},
            {std::numeric_limits<int64_t>::min(), 8, "", "-9223372036854775808"},
            {1234, 4, "00000", "01234"},
            {42, 4, "R", "FormatException"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Outcome([&] { return FormatInteger(c.value, c.size, NewStringUtf8(c.format)); }), c.expected)
                << c.value << " with \"" << c.format << "\"";
        // The largest unsigned value does not fit the signed path above. A null format asks for
        // the default text.
        EXPECT_EQ(Utf8(FormatUnsigned(std::numeric_limits<uint64_t>::max(), 8, Ref<String>())), "18446744073709551615");
    }

    TEST_F(XenkapFormat, CompositeItemsAlignmentFormatsAndErrors)
    {
        EXPECT_EQ(Utf8(Format(NewStringUtf8("{0} and {1}"), int32_t(1), NewStringUtf8("x"))), "1 and x");
        // A positive width pads on the left and a negative one on the right, so 42 gets three
        // spaces either way.
        EXPECT_EQ(Utf8(Format(NewStringUtf8("[{0,5}|{0,-5}]"), int32_t(42))), "[   42|42   ]");
        // Spaces inside an item are allowed. Of the two before 255, one is literal text and one
        // pads the number to width 4.
        EXPECT_EQ(Utf8(Format(NewStringUtf8("{0:F2} {1:X} {1 , 4}"), 1.5f, int32_t(255))), "1.50 FF  255");
        // Doubled braces stand for single ones and do not open or close an item.
        EXPECT_EQ(Utf8(Format(NewStringUtf8("{{literal}} {0:0} }}"), 3.0)), "{literal} 3 }");
        EXPECT_EQ(Utf8(Format(NewStringUtf8("<{0}>"), Ref<String>())), "<>");
        EXPECT_EQ(Utf8(Format(NewStringUtf8("{0}"), true)), "True");
        // The array is itself the argument list: its one element is null and prints as nothing,
        // but index 0 still exists.
        EXPECT_EQ(Utf8(String::Format(NewStringUtf8("{0}"), Array<Ref<System::Object>>::New(1))), "");

        // One argument is supplied, so "{1}" is well formed but points past the list. The others
        // break the syntax: an item left open, a lone closing brace, or an index, width or nested
        // brace that cannot be read.
        const char* bad[] = {"{1}", "{0", "}", "{x}", "{0:{}", "{0,}", "{-1}", "{0,-}"};
        for (const char* format : bad)
            EXPECT_EQ(Outcome([&] { return Format(NewStringUtf8(format), int32_t(7)); }), "FormatException") << format;

        // A missing format and a missing argument array are both reported as null arguments, not
        // as format errors.
        EXPECT_THROW(FormatComposite(Ref<String>(), Array<Ref<System::Object>>::New(0)),
                     Thrown<System::ArgumentNullException>);
        EXPECT_THROW(FormatComposite(NewStringUtf8("{0}"), Ref<Array<Ref<System::Object>>>()),
                     Thrown<System::ArgumentNullException>);
    }

    TEST_F(XenkapFormat, BoxedValueTypesUseTheirOwnOverrides)
    {
        Keyed a{};
        a.key = 3;
        a.payload = 9;
        // Same key but another payload, so the comparison below tells the type's own Equals from a
        // bytewise one.
        Keyed sameKey{};
        sameKey.key = 3;
        sameKey.payload = 1;
        Ref<System::Object> boxed = BoxArgument(a);
        EXPECT_EQ(Utf8(boxed->ToString()), "key 3 (9)");
        // Formatting boxes the value and must reach the same override as the direct call.
        EXPECT_EQ(Utf8(Format(NewStringUtf8("<{0}>"), a)), "<key 3 (9)>");
        EXPECT_TRUE(boxed->Equals(BoxArgument(sameKey)));
        // The number matches the key, but a boxed int is another type.
        EXPECT_FALSE(boxed->Equals(BoxArgument(int32_t(3))));
        EXPECT_FALSE(boxed->Equals(Ref<System::Object>()));
        // 3 * 7, from the type's own hash.
        EXPECT_EQ(boxed->GetHashCode(), 21);

        // Without overrides: bytewise equality, the class name as text.
        Plain p{1, 2};
        Plain q{1, 2};
        Plain r{1, 3};
        EXPECT_TRUE(BoxArgument(p)->Equals(BoxArgument(q)));
        EXPECT_FALSE(BoxArgument(p)->Equals(BoxArgument(r)));
        // Equal bytes have to give equal hashes; nothing is asked of p and r, which may collide.
        EXPECT_EQ(BoxArgument(p)->GetHashCode(), BoxArgument(q)->GetHashCode());
        // The text is the name given at registration, not the C++ namespace the struct lives in.
        EXPECT_EQ(Utf8(BoxArgument(p)->ToString()), "XkTest.Plain");
    }
} // namespace xk_format_tests
