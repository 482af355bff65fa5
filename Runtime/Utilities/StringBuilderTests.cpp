/*
 * Checks that StringBuilder keeps text intact across chunk borders and after Clear, and that the
 * UTF-8 and UTF-16 conversions round-trip and replace malformed input.
 */
#include "Runtime/Utilities/StringBuilder.h"
#include "Runtime/Utilities/UTF8.h"

#include <gtest/gtest.h>

#include <string>

TEST(StringBuilder, AppendsAcrossChunks)
{
    StringBuilder builder(4);
    // With chunks of 4, "abc" leaves one free byte, which takes the d. "efgh" fills a second chunk
    // and '!' opens a third, while the empty append adds nothing.
    builder.Append("abc").Append("defgh").Append('!').Append("", 0);
    EXPECT_EQ(builder.GetLength(), 9u);
    EXPECT_EQ(builder.ToString(), "abcdefgh!");
    builder.Clear();
    EXPECT_EQ(builder.ToString(), "");
    builder.Append("x");
    EXPECT_EQ(builder.ToString(), "x");
}

TEST(UTF8, RoundTripsAndReplacesMalformedInput)
{
    // One character for each UTF-8 length from one to four bytes; the last two units are the
    // surrogate pair of U+1F600.
    const char16_t wide[] = {u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00};
    core::string utf8 = ConvertUTF16ToUTF8(wide, 5);
    EXPECT_EQ(std::string(utf8.c_str()), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    core::u16string back = ConvertUTF8ToUTF16(utf8.data(), utf8.size());
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[4], (char16_t)0xDE00);

    struct Case
    {
        const char* bytes;
        size_t length;
        size_t units;
        char16_t first;
    } cases[] = {
        {"\xC3", 1, 1, 0xFFFD},         // truncated
        {"\xC0\xAF", 2, 1, 0xFFFD},     // overlong
        {"\xED\xA0\x80", 3, 1, 0xFFFD}, // surrogate
        {"\xFF"
         "a",
         2, 2, 0xFFFD}, // invalid lead, then 'a'
        {"\xE2\x82"
         "a",
         3, 2, 0xFFFD}, // broken sequence keeps the next byte
    };
    for (const Case& c : cases)
    {
        core::u16string out = ConvertUTF8ToUTF16(c.bytes, c.length);
        ASSERT_EQ(out.size(), c.units) << c.length;
        EXPECT_EQ(out[0], c.first);
    }
    // A low surrogate with no high one before it.
    const char16_t lone[] = {0xDC00, u'b'};
    EXPECT_EQ(std::string(ConvertUTF16ToUTF8(lone, 2).c_str()), "\xEF\xBF\xBD"
                                                                "b");
}
