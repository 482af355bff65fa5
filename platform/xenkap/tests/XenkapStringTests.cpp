// UTF-8 <-> UTF-16 conversion and string basics.
#include "xk/embed/xenkap.h"
#include "xk/exception.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace xk_string_tests
{
    using namespace xk;
    using namespace xk::literals;

    // Turns a managed string into a std::string through the embedding API. A null result becomes
    // the marker "<null>", so a failed or null conversion can't pass for an empty string.
    std::string RoundTrip(void* s)
    {
        char* p = xk_string_to_utf8(s);
        if (!p)
            return "<null>";
        // This constructor stops at the first zero byte, so a string holding a, NUL, b comes back
        // as just "a".
        std::string r(p);
        // The buffer belongs to the caller and is released with xk_free, after its bytes have been
        // copied into r.
        xk_free(p);
        return r;
    }

    TEST(XenkapString, ConversionTable)
    {
        test::EnsureRuntime();
        std::string longText(500, 'x');
        // Malformed input is replaced, not rejected. A cut-off sequence, E2 82, gives one U+FFFD
        // for both bytes, while C0 AF gives two, because C0 can't start a valid sequence and AF is
        // then a stray continuation byte.
        struct Case
        {
            const char* what;
            std::string utf8;
            std::u16string units;
            // Kept apart from utf8 because the trip isn't lossless: replaced bytes return as EF BF
            // BD, and text after an embedded NUL is lost.
            std::string back;
        } cases[] = {
            {"empty", "", u"", ""},
            {"ascii", "Frame 1", u"Frame 1", "Frame 1"},
            {"two-byte", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
            {"surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
            {"499 units", std::string(499, 'y'), std::u16string(499, u'y'), std::string(499, 'y')},
            {"500 units", longText, std::u16string(500, u'x'), longText},
            {"invalid lead byte",
             "a\xFF"
             "b",
             u"a\uFFFD"
             "b",
             "a\xEF\xBF\xBD"
             "b"},
            {"truncated sequence", "a\xE2\x82", u"a\uFFFD", "a\xEF\xBF\xBD"},
            {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
            {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a")},
        };
        for (const Case& c : cases)
        {
            // The length is passed explicitly; a strlen-style call would cut the embedded NUL row
            // down to one unit.
            void* s = xk_string_new_utf8_len(c.utf8.data(), c.utf8.size());
            ASSERT_NE(s, nullptr) << c.what;
            EXPECT_EQ(std::u16string(xk_string_chars(s), size_t(xk_string_length(s))), c.units) << c.what;
            // The unit just past the counted length must be zero, so the characters can also be
            // read as a terminated string.
            EXPECT_EQ(xk_string_chars(s)[xk_string_length(s)], u'\0') << c.what;
            EXPECT_EQ(RoundTrip(s), c.back) << c.what;
        }
        EXPECT_EQ(xk_string_new_utf8(nullptr), nullptr);
        EXPECT_EQ(RoundTrip(nullptr), "<null>");
        EXPECT_EQ(xk_string_length(nullptr), 0);
        // A lone surrogate from managed code converts to U+FFFD.
        char16_t lone[] = {u'a', 0xD800};
        EXPECT_EQ(RoundTrip(xk_string_new_utf16(lone, 2)), "a\xEF\xBF\xBD");
    }

    // Covers the direction from UTF-16 to UTF-8. Unlike RoundTrip, Utf8Of gives the same empty
    // result for a null reference and an empty string.
    TEST(XenkapString, Utf8OfManagedStrings)
    {
        test::EnsureRuntime();
        const std::string replacement = "\xEF\xBF\xBD";
        struct Case
        {
            const char* what;
            bool null;
            // Two rows spell their units as a braced list because a \x escape takes in every hex
            // digit after it, and the b that follows would become part of the number.
            std::u16string units;
            std::string utf8;
        } cases[] = {
            {"null", true, u"", ""},
            {"empty", false, u"", ""},
            {"ascii", false, u"Frame 1", "Frame 1"},
            {"two-byte", false, u"caf\u00E9", "caf\xC3\xA9"},
            {"three-byte", false, u"\u20AC", "\xE2\x82\xAC"},
            {"four-byte from a pair", false, u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
            {"lone high surrogate at the end", false, u"a\xD800", "a" + replacement},
            {"lone low surrogate", false, {0xDC00, u'b'}, replacement + "b"},
            {"high surrogate before a plain unit", false, {0xD83D, u'b'}, replacement + "b"},
            {"low before high", false, u"\xDE00\xD83D", replacement + replacement},
        };
        for (const Case& c : cases)
        {
            const Ref<String> text = c.null ? Ref<String>() : NewString(c.units.data(), int32_t(c.units.size()));
            EXPECT_EQ(Utf8Of(text), c.utf8) << c.what;
        }
    }

    TEST(XenkapString, OperationsAndLiterals)
    {
        test::EnsureRuntime();
        Ref<String> a = u"Frame"_s;
        EXPECT_EQ(a.raw(), u"Frame"_s.raw()); // one interned object per literal
        // The argument is a separately built string, so getting a's object back shows that
        // interning goes by content.
        EXPECT_EQ(String::Intern(NewStringUtf8("Frame")).raw(), a.raw());
        Ref<String> joined = String::Concat(a, u" 12"_s);
        // Equality compares text: the two operands are built independently.
        EXPECT_TRUE(joined == NewStringUtf8("Frame 12"));
        EXPECT_FALSE(joined == a);
        // "Frame" fills indices 0 to 4 and the space is 5, so "12" starts at 6.
        EXPECT_EQ(joined->IndexOf(u"12"_s), 6);
        EXPECT_TRUE(joined->Substring(6) == u"12"_s);
        EXPECT_TRUE(NewStringUtf8("  pad \t")->Trim() == u"pad"_s);
        EXPECT_TRUE(joined->Replace(u"12"_s, u"7"_s) == u"Frame 7"_s);
        EXPECT_TRUE(String::IsNullOrEmpty(nullptr));
        // The text has 8 units, so 9 lies beyond its end; for get_Chars, 8 is already the first
        // bad index.
        EXPECT_THROW(joined->Substring(9), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(joined->get_Chars(8), Thrown<System::IndexOutOfRangeException>);
        EXPECT_EQ(a->GetHashCode(), NewStringUtf8("Frame")->GetHashCode());
    }
} // namespace xk_string_tests
