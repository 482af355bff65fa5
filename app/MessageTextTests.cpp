#include "app/MessageText.h"

#include <gtest/gtest.h>

using studio::UnescapeMessage;

TEST(MessageTextTest, EscapesBecomeTheirCharacters)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"two\\nlines", "two\nlines"},
        {"tab\\there", "tab\there"},
        {"a \\\\ backslash", "a \\ backslash"},
        {"\\\"quoted\\\"", "\"quoted\""},
        {"\\u00e9t\\u00e9", "\xc3\xa9t\xc3\xa9"},
        {"\\x41\\x42", "AB"},
        {"trailing \\", "trailing \\"},
        {"unknown \\q stays", "unknown \\q stays"},
        {"short \\u12 code", "short \\u12 code"},
        {"\\n\\n", "\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeMessage(c.text), c.shown) << c.text;
}
