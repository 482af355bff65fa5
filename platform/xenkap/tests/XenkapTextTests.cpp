// The class library's string builder and its Unicode case mapping.
#include "xk/exception.h"
#include "xk/test/collect.h"
#include "xk/text.h"
#include "xk/unicode.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace xk_text_tests
{
    using namespace xk;
    using namespace xk::literals;
    using System::Text::StringBuilder;

    // Copies by length, not up to a terminator, so zero units inside the text survive the
    // comparison. The reference must not be null.
    std::u16string Units(Ref<String> s)
    {
        return std::u16string(s->data(), size_t(s->get_Length()));
    }

    TEST(XenkapUnicode, CaseMappingTable)
    {
        struct Case
        {
            // Mappings are one code point to one code point, so sharp s keeps its value instead of
            // becoming "SS". A character can be lower case and still map to itself, as 0x1D41A
            // does. 0x110000 is the first value past the Unicode range.
            uint32_t c, upper, lower;
            bool isUpper, isLower, isLetter;
        } cases[] = {
            {'a', 'A', 'a', false, true, true},
            {'Z', 'Z', 'z', true, false, true},
            {'5', '5', '5', false, false, false},
            {0xE9, 0xC9, 0xE9, false, true, true},    // e acute
            {0x436, 0x416, 0x436, false, true, true}, // Cyrillic zhe
            {0x416, 0x416, 0x436, true, false, true},
            {0x3B1, 0x391, 0x3B1, false, true, true},       // Greek alpha
            {0xDF, 0xDF, 0xDF, false, true, true},          // sharp s has no one-unit upper case
            {0x4E2D, 0x4E2D, 0x4E2D, false, false, true},   // CJK: a letter without case
            {0x1D41A, 0x1D41A, 0x1D41A, false, true, true}, // mathematical bold small a
            {0xD800, 0xD800, 0xD800, false, false, false},  // a lone surrogate maps to itself
            {0x110000, 0x110000, 0x110000, false, false, false},
        };
        // Ends the test here when no locale is available, before the rows that depend on it.
        ASSERT_TRUE(unicode::HasLocale());
        for (const Case& k : cases)
        {
            // Adds the code point, printed in decimal, to any failure in this row.
            SCOPED_TRACE(k.c);
            EXPECT_EQ(unicode::ToUpper(k.c), k.upper);
            EXPECT_EQ(unicode::ToLower(k.c), k.lower);
            EXPECT_EQ(unicode::IsUpper(k.c), k.isUpper);
            EXPECT_EQ(unicode::IsLower(k.c), k.isLower);
            EXPECT_EQ(unicode::IsLetter(k.c), k.isLetter);
        }
        // The no-break space and the ideographic space count as white space although neither is
        // ASCII.
        EXPECT_TRUE(unicode::IsWhiteSpace(0xA0));
        EXPECT_TRUE(unicode::IsWhiteSpace(0x3000));
        EXPECT_FALSE(unicode::IsWhiteSpace('x'));
    }

    TEST(XenkapUnicode, TheProcessLocaleDoesNotChangeTheAnswers)
    {
        // The process stays in the "C" locale, where the C library's own towupper knows
        // ASCII only; the mapping must not depend on it.
        const char* before = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(before, nullptr);
        // Copied because a later setlocale call may overwrite the string that the earlier one
        // returned.
        const std::string saved = before;
        std::setlocale(LC_CTYPE, "C");
        EXPECT_EQ(unicode::ToUpper(0x436), 0x416u);
        EXPECT_EQ(unicode::ToLower(0xC9), 0xE9u);
        // The checks above are EXPECTs, which don't leave the function on failure, so the saved
        // locale is restored either way.
        std::setlocale(LC_CTYPE, saved.c_str());
    }

    TEST(XenkapUnicode, InvariantStringCaseUsesTheTables)
    {
        test::EnsureRuntime();
        // The 12 counts UTF-16 units, not characters: the final emoji takes two. It has no case
        // and must come through with its surrogate pair intact.
        Ref<String> s = NewString(u"Stra\u00DFe \u0436\u00E9 \xD83D\xDE00", 12);
        EXPECT_EQ(Units(s->ToUpperInvariant()), std::u16string(u"STRA\u00DFE \u0416\u00C9 \xD83D\xDE00"));
        // The bytes D0 96 are UTF-8 for U+0416, which lowers to U+0436.
        EXPECT_EQ(Units(NewStringUtf8("\xD0\x96Z")->ToLowerInvariant()), std::u16string(u"\u0436z"));
    }

    TEST(XenkapStringBuilder, EditsKeepTheUnits)
    {
        test::EnsureRuntime();
        Ref<StringBuilder> b = New<StringBuilder>();
        EXPECT_EQ(b->get_Length(), 0);
        // Grows past its first capacity without losing what it held.
        for (int32_t i = 0; i < 40; ++i)
            b->Append(char16_t(u'a' + i % 26));
        EXPECT_EQ(b->get_Length(), 40);
        EXPECT_GE(b->get_Capacity(), 40);
        // 39 % 26 is 13, and the letter 13 places after 'a' is 'n'.
        EXPECT_EQ(b->get_Chars(39), u'n');
        // Clear and Append return the builder, which allows the chain. The smallest int32_t is
        // written as a subtraction because 2147483648 doesn't fit in an int.
        b->Clear()->Append(u"x = "_s)->Append(int32_t(-2147483647 - 1))->Append(u';');
        EXPECT_EQ(Units(b->ToString()), std::u16string(u"x = -2147483648;"));
        // After the insert, index 4 is the first space and 5 the equals sign; removing both leaves
        // 17 units.
        b->Insert(0, u"<b>"_s)->Remove(4, 2);
        EXPECT_EQ(Units(b->ToString()), std::u16string(u"<b>x -2147483648;"));
        // Appending a null string adds nothing, so the length stays 17.
        b->Append(Ref<String>());
        EXPECT_EQ(b->get_Length(), 17);
        b->set_Chars(0, u'[');
        b->set_Length(2);
        EXPECT_EQ(Units(b->ToString()), std::u16string(u"[b"));
        // Lengthening pads with zero units, which is why the expected string is built with an
        // explicit count of 4.
        b->set_Length(4);
        EXPECT_EQ(Units(b->ToString()), std::u16string(u"[b\0\0", 4));
        Ref<xk::Array<char16_t>> chars = xk::Array<char16_t>::New(3);
        (*chars)[0] = u'p', (*chars)[1] = u'q', (*chars)[2] = u'r';
        // The numbers are start index and count: two units from index 1 of "pqr" give "qr".
        b->Clear()->Append(chars, 1, 2);
        EXPECT_EQ(Units(b->ToString()), std::u16string(u"qr"));
        EXPECT_EQ(Units(New<StringBuilder>(u"seed"_s)->ToString(1, 2)), std::u16string(u"ee"));
    }

    TEST(XenkapStringBuilder, BadIndicesRaise)
    {
        test::EnsureRuntime();
        Ref<StringBuilder> b = New<StringBuilder>(u"abc"_s);
        // Reading and writing a bad index raise different types: get_Chars gives
        // IndexOutOfRangeException, while set_Chars gives ArgumentOutOfRangeException.
        EXPECT_THROW(b->get_Chars(3), Thrown<System::IndexOutOfRangeException>);
        EXPECT_THROW(b->get_Chars(-1), Thrown<System::IndexOutOfRangeException>);
        EXPECT_THROW(b->set_Chars(3, u'x'), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(b->Insert(4, u"x"_s), Thrown<System::ArgumentOutOfRangeException>);
        // Index 2 is valid, but 2 + 2 = 4 runs past the length of 3; a range is checked by its end
        // as well as its start.
        EXPECT_THROW(b->Remove(2, 2), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(b->Remove(0, -1), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(b->set_Length(-1), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(b->Append(xk::Array<char16_t>::New(2), 1, 2), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(b->ToString(2, 2), Thrown<System::ArgumentOutOfRangeException>);
        EXPECT_THROW(New<StringBuilder>(int32_t(-1)), Thrown<System::ArgumentOutOfRangeException>);
        // None of the rejected edits may have changed the text.
        EXPECT_EQ(Units(b->ToString()), std::u16string(u"abc"));
    }
} // namespace xk_text_tests
