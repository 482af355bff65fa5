#include "platform/hostkit/PathDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace path_dialog_tests
{
    using hk::PathEntry;

    // Each case: the text the entry starts with, the edits, the text and caret after them.
    TEST(PathEntry, EditsKeepTheCaretOnCharacters)
    {
        using Edit = std::function<void(PathEntry&)>;
        const Edit backspace = [](PathEntry& e) { e.backspace(); };
        const Edit del = [](PathEntry& e) { e.deleteForward(); };
        const Edit left = [](PathEntry& e) { e.left(); };
        const Edit right = [](PathEntry& e) { e.right(); };
        const Edit home = [](PathEntry& e) { e.home(); };
        const Edit end = [](PathEntry& e) { e.end(); };
        const Edit clear = [](PathEntry& e) { e.clearToStart(); };
        auto type = [](std::string s) { return Edit([s](PathEntry& e) { e.insert(s); }); };
        struct Case
        {
            const char* name;
            std::string start;
            std::vector<Edit> edits;
            std::string text;
            size_t caret;
        };
        const std::vector<Case> cases = {
            {"starts at the end", "/a/b", {}, "/a/b", 4},
            {"types at the caret", "/a/b", {left, type("x")}, "/a/xb", 4},
            {"backspace at the start", "ab", {home, backspace}, "ab", 0},
            {"delete at the end", "ab", {del}, "ab", 2},
            {"a two-byte character goes whole", "/\xC3\xA9t\xC3\xA9", {backspace, left, backspace}, "/t", 1},
            {"moves over a character, not a byte", "\xC3\xA9", {left}, "\xC3\xA9", 0},
            {"deletes a character forward", "\xC3\xA9x", {home, del}, "x", 0},
            {"right stops at the end", "a", {right, right}, "a", 1},
            {"control characters are left out",
             "",
             {type("a\nb\tc\x7F"
                   "d")},
             "abcd",
             4},
            {"clears before the caret", "/home/u/clip.mp4", {left, left, left, left, clear}, ".mp4", 0},
            {"end after home", "abc", {home, end, type("!")}, "abc!", 4},
        };
        for (const Case& c : cases)
        {
            PathEntry entry(c.start);
            for (const Edit& e : c.edits)
                e(entry);
            EXPECT_EQ(entry.text(), c.text) << c.name;
            EXPECT_EQ(entry.caret(), c.caret) << c.name;
        }
    }

    TEST(PathEntry, TheCaretStaysInView)
    {
        PathEntry entry("0123456789");
        EXPECT_EQ(entry.caretColumn(), 10u);
        EXPECT_EQ(entry.firstShown(20), 0u); // all of it fits
        EXPECT_EQ(entry.firstShown(10), 1u); // the caret takes the last column
        EXPECT_EQ(entry.firstShown(4), 7u);
        entry.home();
        EXPECT_EQ(entry.firstShown(4), 0u);
        for (int i = 0; i < 5; ++i)
            entry.right();
        EXPECT_EQ(entry.firstShown(4), 5u); // the caret in the first column
        EXPECT_EQ(entry.firstShown(20), 0u);
        PathEntry accented("\xC3\xA9\xC3\xA9\xC3\xA9");
        EXPECT_EQ(accented.caretColumn(), 3u);
        EXPECT_EQ(accented.firstShown(2), 2u);
    }
} // namespace path_dialog_tests
