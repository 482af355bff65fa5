#include "app/MessageText.h"

#include <gtest/gtest.h>

using studio::FilesByName;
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

// What the error and notice panels show of a message naming files: the file's name, so a long
// path is not broken mid-name where the panel's line runs out.
TEST(MessageTextTest, PathsAreShownByTheirFilesNames)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"'/tmp/a-long-folder/another-folder/my-project.kolvi' does not open: the file is no project file",
         "'my-project.kolvi' does not open: the file is no project file"},
        // The gallery's opens name the path without quotes.
        {"/home/u/Documents/Project0.kolvi does not open: cut", "'Project0.kolvi' does not open: cut"},
        {"save failed: /home/u/Documents/Project1.kolvi: no space left",
         "save failed: 'Project1.kolvi': no space left"},
        // A quoted path with spaces in it, and a quote inside a name.
        {"'/my docs/it's mine.kolvi' does not open", "'it's mine.kolvi' does not open"},
        {"the projects folder '/home/u/Documents/' cannot be made", "the projects folder 'Documents' cannot be made"},
        // No path: as it was.
        {"'p5.kolvi' opened: fine", "'p5.kolvi' opened: fine"},
        {"sample Demo does not open", "sample Demo does not open"},
        {"the studio is busy", "the studio is busy"},
        {"a/b is not a path here", "a/b is not a path here"},
        {"/", "/"},
        {"", ""},
        {"'unclosed /quote", "'unclosed 'quote'"},
        {"two\n/lines/of.kolvi", "two\n'of.kolvi'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesByName(c.text), c.shown) << c.text;
}
