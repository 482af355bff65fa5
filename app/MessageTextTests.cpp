#include "app/MessageText.h"

#include <gtest/gtest.h>

#include <vector>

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

// Messages never lie over one another: two failures in a row are both read, one after the other,
// and a line that an error came over shows again once the error is closed.
TEST(MessageQueueTest, OneMessageShowsAtATimeInTheOrderTheyCame)
{
    using Place = studio::MessageQueue::Place;
    enum class Step
    {
        Error,
        Line,
        Close,
        HideLine,
    };
    struct Action
    {
        Step step;
        const char* text;
        Place place; // what shows afterwards
        const char* shown;
    };
    struct Case
    {
        const char* name;
        std::vector<Action> actions;
    };
    const Case cases[] = {
        {"an error after the video line",
         {{Step::Line, "The video was not saved: disk full", Place::Line, "The video was not saved: disk full"},
          {Step::Error, "Save failed: disk full", Place::Panel, "Save failed: disk full"},
          {Step::Close, "", Place::Line, "The video was not saved: disk full"},
          {Step::HideLine, "", Place::None, ""}}},
        {"the video line while the error shows",
         {{Step::Error, "Save failed: disk full", Place::Panel, "Save failed: disk full"},
          {Step::Line, "The video was not saved: disk full", Place::Panel, "Save failed: disk full"},
          {Step::Close, "", Place::Line, "The video was not saved: disk full"}}},
        {"two errors in a row",
         {{Step::Error, "first", Place::Panel, "first"},
          {Step::Error, "second", Place::Panel, "first"},
          {Step::Error, "first", Place::Panel, "first"},
          {Step::Close, "", Place::Panel, "second"},
          {Step::Close, "", Place::None, ""},
          {Step::Close, "", Place::None, ""}}},
        {"a newer line takes the line's place",
         {{Step::Line, "old", Place::Line, "old"},
          {Step::Line, "new", Place::Line, "new"},
          {Step::Error, "e", Place::Panel, "e"},
          {Step::Line, "newest", Place::Panel, "e"},
          {Step::Close, "", Place::Line, "newest"}}},
        {"a line hidden while it waits does not come back",
         {{Step::Line, "line", Place::Line, "line"},
          {Step::Error, "e", Place::Panel, "e"},
          {Step::HideLine, "", Place::Panel, "e"},
          {Step::Close, "", Place::None, ""}}},
    };
    for (const Case& c : cases)
    {
        studio::MessageQueue queue;
        for (size_t i = 0; i < c.actions.size(); ++i)
        {
            const Action& a = c.actions[i];
            switch (a.step)
            {
            case Step::Error:
                queue.PostError(a.text);
                break;
            case Step::Line:
                queue.PostLine(a.text);
                break;
            case Step::Close:
                queue.ClosePanel();
                break;
            case Step::HideLine:
                queue.LineHidden();
                break;
            }
            EXPECT_EQ(queue.shown().place, a.place) << c.name << " step " << i;
            EXPECT_EQ(queue.shown().text, a.shown) << c.name << " step " << i;
        }
    }
}

// The error panel says how many messages wait for its close: the errors behind it and a line it
// came over, counted as they come and go.
TEST(MessageQueueTest, ThePanelSaysHowManyMessagesWaitBehindIt)
{
    studio::MessageQueue queue;
    queue.PostLine("The video was not saved: disk full");
    queue.PostError("Save failed: disk full");
    EXPECT_EQ(studio::PanelWords(queue.shown().text, queue.waiting()), "Save failed: disk full\n1 more message waits");
    queue.PostError("The project file is damaged");
    EXPECT_EQ(studio::PanelWords(queue.shown().text, queue.waiting()), "Save failed: disk full\n2 more messages wait");
    queue.ClosePanel();
    EXPECT_EQ(studio::PanelWords(queue.shown().text, queue.waiting()),
              "The project file is damaged\n1 more message waits");
    queue.LineHidden();
    EXPECT_EQ(studio::PanelWords(queue.shown().text, queue.waiting()), "The project file is damaged");
}
