// The immediate-mode GUI's text editor over the engine's GUI natives (in this binary for its
// scripting fixture): index validity around surrogate pairs, word searches, deleting, the
// copy buffer and the key table of this platform's family, a table of key descriptions and
// edit cases checked against one text-and-selection result each.
#include "KolviEngine/Event.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/TextEditor.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "WidgetEnvironment.h"
#include "WidgetTestFixture.h"
#include "xk/reflection.h"
#include "xk/string.h"
#include "xk/utf8.h"

#include <string>
#include <vector>

namespace text_editor_tests
{
    using KolviEngine::Event;
    using KolviEngine::TextEditor;
    using xk::Ref;
    using Op = TextEditor::EditOperation;

    // Takes the length up to the terminating zero, in UTF-16 units, so a character outside the
    // basic plane counts as two. Indices in the tests use the same units.
    Ref<System::String> Str(const char16_t* text)
    {
        return xk::NewString(text, int32_t(std::char_traits<char16_t>::length(text)));
    }
    // A null string becomes the visible text "<null>", so a comparison fails with a readable
    // message instead of reading through null.
    std::u16string U(Ref<System::String> s)
    {
        return s.raw() ? std::u16string(s->data(), size_t(s->get_Length())) : u"<null>";
    }

    // Fixture that gives the editor what it needs outside a running GUI: the GUI state, the IMGUI
    // natives, an emptied copy buffer and a default style font built from an installed font file.
    // Editor then makes a fresh editor for each case.
    class TextEditorTest : public widget_tests::WidgetTest
    {
      protected:
        TextEditorTest() : m_Installed(font_tests::InstalledFontsScope::Installed::kDejaVu) {}
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Installed.SetUp();
            CreateGUIStates();
            RegisterIMGUIInternalCalls();
            // The tests share this buffer through one accessor, so text left by an earlier test
            // could otherwise be pasted here. The CopyBuffer test relies on starting empty.
            widget_tests::SystemCopyBuffer().clear();
            // The styles lay text out with the installed DejaVu Sans (the rendered text a copy takes).
            TextRendering::Font* font = ::Object::Produce<TextRendering::Font>();
            font->Reset();
            font->SetName("Test Font");
            // The font is filled in by hand as a dynamic font holding the bytes of the font file.
            // Size, kind and data must be set before AwakeFromLoad below, which treats the object
            // as one just loaded from disk.
            FontImpl& f = *font->GetImpl();
            f.m_FontSize = 16;
            f.m_ConvertCase = kDynamicFont;
            f.m_FontData = font_tests::ReadFileBytes(m_Installed.RegularPath());
            ::Texture2D* texture = ::Object::Produce<::Texture2D>();
            texture->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
            // The font gets a one-texel alpha texture of its own, created here so that the fixture
            // can destroy it later.
            font->SetTexture(PPtr<::Texture>(texture));
            // Recorded for TearDown, which destroys the font before the texture it refers to.
            m_Natives = {font, texture};
            font->AwakeFromLoad(kDidLoadFromDisk);
            Run(
                [&]
                {
                    // Styles take the scripting-side font, so the native object is handed over
                    // through its managed wrapper.
                    KolviEngine::GUIStyle::SetDefaultFont(
                        Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font)));
                });
        }
        void TearDown() override
        {
            // Clears the default font first, so that styles no longer refer to it when the native
            // font is destroyed below. The GUI states go before the font objects, and the
            // installed fonts are taken down last.
            Run([&] { KolviEngine::GUIStyle::SetDefaultFont(nullptr); });
            WidgetTest::TearDown();
            DestroyGUIStates();
            for (::Object* object : m_Natives)
                ::Object::DestroyAndFree(object);
            m_Installed.TearDown();
        }
        font_tests::InstalledFontsScope m_Installed;
        // Raw pointers to the native font and texture. The fixture owns them and frees them in
        // TearDown.
        std::vector<::Object*> m_Natives;

        // An editor as the text field leaves it: text, cursor (moving end), anchor.
        Ref<TextEditor> Editor(const char16_t* text, int32_t cursor, int32_t select, bool multiline = false)
        {
            Ref<TextEditor> e = xk::New<TextEditor>();
            e->controlID = 4242; // not the keyboard control: the editor stays unfocused
            e->multiline = multiline;
            // The text must be set before the indices. An index is limited to the current text, as
            // 99 becomes 2 for "ac" in the test below, so on an editor that is still empty both
            // would end at 0.
            e->set_text(Str(text));
            e->set_cursorIndex(cursor);
            e->set_selectIndex(select);
            return e;
        }
    };

    // Indices never rest between the halves of a pair: a move steps over both, a set index
    // inside one moves past it.
    TEST_F(TextEditorTest, IndicesStayOffSurrogateHalves)
    {
        Run(
            [&]
            {
                // In UTF-16 units the text is a at 0, b at 1, the pair at 2 and 3, and c at 4.
                // Moving right from 2 therefore lands on 4, and moving left from 4 lands on 2.
                Ref<TextEditor> e = Editor(u"ab\U0001F600c", 2, 2);
                e->MoveRight();
                EXPECT_EQ(e->get_cursorIndex(), 4);
                // Index 3 lies between the halves, so the setter moves it forward to 4.
                e->set_cursorIndex(3);
                EXPECT_EQ(e->get_cursorIndex(), 4);
                e->MoveLeft();
                EXPECT_EQ(e->get_cursorIndex(), 2);
                // The cursor is at 2, just before the pair, so this removes b and leaves the pair
                // whole at 1 and 2.
                EXPECT_TRUE(e->Backspace());
                EXPECT_EQ(U(e->get_text()), u"a\U0001F600c");
                // Cursor and anchor are set together so that nothing is selected and Delete acts
                // on the character after the cursor.
                e->set_cursorIndex(1);
                e->set_selectIndex(1);
                EXPECT_TRUE(e->Delete());
                EXPECT_EQ(U(e->get_text()), u"ac") << "a pair goes at once";
                // An index past the end is limited to the length of the text, here 2.
                e->set_cursorIndex(99);
                EXPECT_EQ(e->get_cursorIndex(), 2);
            });
    }

    // Edit operations: a table from text and (cursor, anchor) to text, (cursor, anchor) and
    // whether the operation reports a change.
    TEST_F(TextEditorTest, EditOperations)
    {
        // The cursor is the moving end and select the anchor; they are equal when nothing is
        // selected. The flag changed expects true just where the text itself is altered: moves and
        // selections report false, and so does a deletion with nothing to delete.
        struct Case
        {
            const char* name;
            const char16_t* text;
            int32_t cursor, select;
            Op op;
            const char16_t* after;
            int32_t afterCursor, afterSelect;
            bool changed;
            bool multiline = false;
        };
        // "word next  " has 11 units. Deleting a word back from 11 passes the two trailing spaces
        // and "next" and stops at 5, leaving "word ". Moving and deleting forward differ: in "one
        // two" a move right stops at 3, the end of the word, while deleting forward also takes the
        // space and leaves "two". Selecting operations move the cursor and keep the anchor, so
        // selecting left from 2 gives cursor 1 and anchor 2.
        const Case cases[] = {
            {"backspace at 0", u"ab", 0, 0, Op::Backspace, u"ab", 0, 0, false},
            {"delete at the end", u"ab", 2, 2, Op::Delete, u"ab", 2, 2, false},
            {"backspace removes the selection", u"abcd", 3, 1, Op::Backspace, u"ad", 1, 1, true},
            {"delete word back keeps the first word and its space", u"word next  ", 11, 11, Op::DeleteWordBack,
             u"word ", 5, 5, true},
            {"delete word forward", u"one two", 0, 0, Op::DeleteWordForward, u"two", 0, 0, true},
            {"delete line back", u"ab\ncd", 5, 5, Op::DeleteLineBack, u"ab\n", 3, 3, true, true},
            {"move word left", u"one two", 5, 5, Op::MoveWordLeft, u"one two", 4, 4, false},
            {"move word right", u"one two", 0, 0, Op::MoveWordRight, u"one two", 3, 3, false},
            {"move to the start of the next word", u"one  two", 0, 0, Op::MoveToStartOfNextWord, u"one  two", 5, 5,
             false},
            {"move to the end of the previous word", u"one two", 7, 7, Op::MoveToEndOfPreviousWord, u"one two", 4, 4,
             false},
            {"select left", u"abc", 2, 2, Op::SelectLeft, u"abc", 1, 2, false},
            {"select all", u"abc", 1, 1, Op::SelectAll, u"abc", 0, 3, false},
            {"select none", u"abc", 0, 3, Op::SelectNone, u"abc", 0, 0, false},
            {"paragraph backward from 1 clears the selection", u"ab\ncd", 1, 4, Op::SelectParagraphBackward, u"ab\ncd",
             0, 0, false, true},
            {"paragraph forward", u"ab\ncd\nef", 0, 0, Op::MoveParagraphForward, u"ab\ncd\nef", 2, 2, false, true},
            {"paragraph backward", u"ab\ncd\nef", 7, 7, Op::MoveParagraphBackward, u"ab\ncd\nef", 6, 6, false, true},
            {"line start", u"ab\ncd", 5, 5, Op::MoveLineStart, u"ab\ncd", 3, 3, false, true},
            {"line end", u"ab\ncd", 3, 3, Op::MoveLineEnd, u"ab\ncd", 5, 5, false, true},
            {"text start", u"abc", 2, 1, Op::MoveTextStart, u"abc", 0, 0, false},
            {"select to the text end", u"abc", 1, 1, Op::SelectTextEnd, u"abc", 3, 1, false},
        };
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(c.name);
                    // A new editor for each row, so no cursor, selection or text carries over from
                    // the one before.
                    Ref<TextEditor> e = Editor(c.text, c.cursor, c.select, c.multiline);
                    EXPECT_EQ(e->PerformOperation(c.op), c.changed);
                    EXPECT_EQ(U(e->get_text()), c.after);
                    EXPECT_EQ(e->get_cursorIndex(), c.afterCursor);
                    EXPECT_EQ(e->get_selectIndex(), c.afterSelect);
                }
            });
    }

    TEST_F(TextEditorTest, WordSearches)
    {
        Run(
            [&]
            {
                Ref<TextEditor> e = Editor(u"a\tb", 0, 0);
                // The tab is at 1, so the search gives 2, where b starts.
                EXPECT_EQ(e->FindStartOfNextWord(1), 2) << "from a tab: the index after it";
                e = Editor(u"word   next", 0, 0);
                // "word" takes 0 to 3 and the three spaces 4 to 6, so the next word starts at 7.
                EXPECT_EQ(e->FindStartOfNextWord(0), 7) << "past a word and its spaces";
                // 11 is the length of the text: a search from the end stays there.
                EXPECT_EQ(e->FindStartOfNextWord(11), 11);
            });
    }

    // The copy buffer: copy and cut of a password do nothing, a single line pastes line breaks
    // as spaces, an empty buffer pastes nothing.
    TEST_F(TextEditorTest, CopyBuffer)
    {
        Run(
            [&]
            {
                Ref<TextEditor> e = Editor(u"", 0, 0);
                // SetUp emptied the buffer, so there is nothing to insert and Paste reports no
                // change.
                EXPECT_FALSE(e->Paste());
                // Holds the three forms of line break. The single-line editor turns "\r\n" into
                // one space, not two, so the result is 7 units long and the cursor ends at 7.
                widget_tests::SystemCopyBuffer() = "a\nb\r\nc\rd";
                EXPECT_TRUE(e->Paste());
                EXPECT_EQ(U(e->get_text()), u"a b c d");
                EXPECT_EQ(e->get_cursorIndex(), 7);
                // Pasting does not use up the buffer, so the second editor receives the same text.
                Ref<TextEditor> m = Editor(u"", 0, 0, true);
                EXPECT_TRUE(m->Paste());
                EXPECT_EQ(U(m->get_text()), u"a\nb\r\nc\rd") << "a multi-line editor keeps them";

                // The whole text is selected, so a copy or cut would have something to take if the
                // field were not a password.
                Ref<TextEditor> p = Editor(u"secret", 0, 6);
                p->isPasswordField = true;
                // A marker: if Copy or Cut wrote to the buffer, even an empty string, the check
                // below would fail.
                widget_tests::SystemCopyBuffer() = "kept";
                p->Copy();
                EXPECT_FALSE(p->Cut());
                EXPECT_EQ(widget_tests::SystemCopyBuffer(), "kept");
                EXPECT_EQ(U(p->get_text()), u"secret");
            });
    }

    // The key table of this platform's family: each description reaches its operation; caps
    // lock changes nothing and the event's modifiers are left as they came.
    TEST_F(TextEditorTest, KeyActions)
    {
        // The last field is what the copy buffer must hold afterwards. The value "XY" also marks
        // the paste rows, for which the loop puts that text in the buffer beforehand.
        struct Case
        {
            const char16_t* key;
            const char16_t* text;
            int32_t cursor, select;
            const char16_t* after;
            int32_t afterCursor, afterSelect;
            const char* copied;
        };
        // In the descriptions # stands for shift, ^ for control and % for command. Shift keeps the
        // anchor while the cursor moves. The word keys differ in where they stop: in "one two"
        // from 0, ^right moves to 3, the end of the word, while #^right extends to 4, the start of
        // the next. A plain right with 0 to 2 selected collapses to the right end, 2, instead of
        // moving further.
        const Case cases[] = {
            {u"left", u"abc", 2, 2, u"abc", 1, 1, ""},
            {u"#left", u"abc", 2, 2, u"abc", 1, 2, ""},
            {u"right", u"abc", 0, 2, u"abc", 2, 2, ""},
            {u"^left", u"one two", 7, 7, u"one two", 4, 4, ""},
            {u"^right", u"one two", 0, 0, u"one two", 3, 3, ""},
            {u"#^left", u"one two", 7, 7, u"one two", 4, 7, ""},
            {u"#^right", u"one two", 0, 0, u"one two", 4, 0, ""},
            {u"backspace", u"abc", 3, 3, u"ab", 2, 2, ""},
            {u"#backspace", u"abc", 3, 3, u"ab", 2, 2, ""},
            {u"delete", u"abc", 0, 0, u"bc", 0, 0, ""},
            {u"^backspace", u"one two", 7, 7, u"one ", 4, 4, ""},
            {u"^delete", u"one two", 0, 0, u"two", 0, 0, ""},
            {u"%backspace", u"ab cd", 5, 5, u"", 0, 0, ""},
            {u"^a", u"abc", 1, 1, u"abc", 0, 3, ""},
            {u"^c", u"abc", 0, 2, u"abc", 0, 2, "ab"},
            {u"^insert", u"abc", 3, 1, u"abc", 3, 1, "bc"},
            {u"^x", u"abc", 0, 2, u"c", 0, 0, "ab"},
            {u"#delete", u"abc", 0, 2, u"c", 0, 0, "ab"},
            {u"^v", u"abc", 3, 3, u"abcXY", 5, 5, "XY"},
            {u"#insert", u"abc", 0, 3, u"XY", 2, 2, "XY"},
        };
        Run(
            [&]
            {
                for (const Case& c : cases)
                {
                    // Narrows the description unit by unit, which works because the descriptions
                    // are plain ASCII.
                    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
                    // Rows other than the paste rows start with an empty buffer, so an expected ""
                    // shows that the key copied nothing.
                    widget_tests::SystemCopyBuffer() = std::string(c.copied) == "XY" ? "XY" : "";
                    Ref<TextEditor> e = Editor(c.text, c.cursor, c.select);
                    Ref<Event> key = Event::KeyboardEvent(Str(c.key));
                    // Caps lock is ignored by the table and left on the event.
                    const auto withCaps = KolviEngine::EventModifiers(int32_t(key->get_modifiers()) | 32);
                    key->set_modifiers(withCaps);
                    // True means that the key was found in the table, not that the text changed:
                    // moving left returns true here, while PerformOperation reports false for a
                    // move.
                    EXPECT_TRUE(e->HandleKeyEvent(key));
                    // The lookup has to ignore caps lock without clearing it on the event, so the
                    // modifiers must come back exactly as they were set.
                    EXPECT_EQ(key->get_modifiers(), withCaps);
                    EXPECT_EQ(U(e->get_text()), c.after);
                    EXPECT_EQ(e->get_cursorIndex(), c.afterCursor);
                    EXPECT_EQ(e->get_selectIndex(), c.afterSelect);
                    EXPECT_EQ(widget_tests::SystemCopyBuffer(), c.copied);
                }
                // An unmapped key returns false and leaves the text alone. It is the combination
                // that is missing, not the command modifier as such, since %backspace is in the
                // table above.
                Ref<TextEditor> e = Editor(u"abc", 1, 1);
                EXPECT_FALSE(e->HandleKeyEvent(Event::KeyboardEvent(Str(u"%a"))))
                    << "command keys belong to the other family";
                EXPECT_EQ(U(e->get_text()), u"abc");
            });
    }

    // Reserved operation values and values past the enumeration only log.
    TEST_F(TextEditorTest, ReservedOperationsOnlyLog)
    {
        Run(
            [&]
            {
                for (int32_t value : {8, 9, 24, 25, 46, 99})
                {
                    Ref<TextEditor> e = Editor(u"abc", 1, 1);
                    // Each value must report no change and leave text and cursor as they were.
                    EXPECT_FALSE(e->PerformOperation(Op(value)));
                    EXPECT_EQ(U(e->get_text()), u"abc");
                    EXPECT_EQ(e->get_cursorIndex(), 1);
                }
            });
        // Six values were tried, so this expects exactly one message for each.
        EXPECT_EQ(LogsContaining("Unimplemented text edit operation").size(), 6u);
    }

    // Scripts reach the editor's members by name: its two nested enumerations, the snapping
    // setter and the fields of its state.
    TEST_F(TextEditorTest, ScriptsReachTheEditorsMembersByTheirNames)
    {
        Run(
            [&]
            {
                // The name of a nested type is its own name, without that of the enclosing class.
                EXPECT_EQ(xk::Utf8Of(xk::TypeOf<TextEditor::DragSnapping>()->get_Name()), "DragSnapping");
                EXPECT_EQ(xk::Utf8Of(xk::TypeOf<TextEditor::EditOperation>()->get_Name()), "EditOperation");
                // The array of parameter types asks for the overload taking a single DragSnapping.
                // Together with the public and instance flags, the lookup fails if the method is
                // renamed, made static or hidden, or takes another type.
                Ref<xk::Array<Ref<System::Type>>> snapping = xk::Array<Ref<System::Type>>::New(1);
                snapping->at_unchecked(0) = xk::TypeOf<TextEditor::DragSnapping>();
                EXPECT_TRUE(xk::FindMethod(xk::TypeOf<TextEditor>(), xk::NewStringUtf8("SetDragSnapping"),
                                           System::Reflection::Instance | System::Reflection::Public, snapping)
                                .raw());
                // Fields are looked up through the engine's scripting interface and not through
                // reflection, so this checks the names as native code sees them.
                for (const char* field : {"onScreenKeyboard", "dragAnchorIndex", "dragSnapping", "wordJustSelected",
                                          "altCursorIndex", "savedText", "savedCursorIndex", "savedSelectIndex"})
                    EXPECT_NE(ScriptingClassGetField(xk::ClassOf<TextEditor>(), field), nullptr) << field;
            });
    }
} // namespace text_editor_tests
