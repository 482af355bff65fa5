/*
 * Edits the text of a GUI text field: one GUIContent string plus a cursor index and a select
 * index, where equal indices mean no selection. A key goes from HandleKeyEvent through a key table
 * shared by the editors to PerformOperation, which calls the move, select, delete or clipboard
 * method bound to it. Mouse positions and row moves are turned into indices by the GUIStyle, so
 * wrapped rows follow the drawn layout. Index changes made through the setters are kept on whole
 * code points, and a cursor change asks UpdateScrollOffset, through m_RevealCursor, to bring the
 * cursor into view. DrawCursor swaps the display text in for the time of one draw and puts the
 * edited text back.
 */
#include "KolviEngine/TextEditor.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/RectOffset.h"
#include "KolviEngine/SystemInfo.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/unicode.h"

#include <algorithm>

using KolviEngine::TextEditor;

// clang-format off
XK_BEGIN_ENUM(TextEditor::DragSnapping, "KolviEngine.IMGUIModule.dll", "", "DragSnapping", xk::TA_NestedPublic)
    XK_NESTED_IN(TextEditor)
    XK_ENUM_VALUE(Words) XK_ENUM_VALUE(Paragraphs)
XK_END_CLASS()
XK_BEGIN_ENUM(TextEditor::CharacterType, "KolviEngine.IMGUIModule.dll", "", "CharacterType", xk::TA_NestedPrivate)
    XK_NESTED_IN(TextEditor)
    XK_ENUM_VALUE(LetterLike) XK_ENUM_VALUE(Symbol) XK_ENUM_VALUE(Symbol2) XK_ENUM_VALUE(WhiteSpace)
XK_END_CLASS()
XK_BEGIN_ENUM(TextEditor::Direction, "KolviEngine.IMGUIModule.dll", "", "Direction", xk::TA_NestedPrivate)
    XK_NESTED_IN(TextEditor)
    XK_ENUM_VALUE(Forwards) XK_ENUM_VALUE(Backwards)
XK_END_CLASS()
XK_BEGIN_ENUM(TextEditor::EditOperation, "KolviEngine.IMGUIModule.dll", "", "EditOperation", xk::TA_NestedPrivate)
    XK_NESTED_IN(TextEditor)
    XK_ENUM_VALUE(MoveLeft) XK_ENUM_VALUE(MoveRight) XK_ENUM_VALUE(MoveUp) XK_ENUM_VALUE(MoveDown)
    XK_ENUM_VALUE(MoveLineStart) XK_ENUM_VALUE(MoveLineEnd) XK_ENUM_VALUE(MoveTextStart) XK_ENUM_VALUE(MoveTextEnd)
    XK_ENUM_VALUE(MovePageUp) XK_ENUM_VALUE(MovePageDown) XK_ENUM_VALUE(MoveGraphicalLineStart)
    XK_ENUM_VALUE(MoveGraphicalLineEnd) XK_ENUM_VALUE(MoveWordLeft) XK_ENUM_VALUE(MoveWordRight)
    XK_ENUM_VALUE(MoveParagraphForward) XK_ENUM_VALUE(MoveParagraphBackward) XK_ENUM_VALUE(MoveToStartOfNextWord)
    XK_ENUM_VALUE(MoveToEndOfPreviousWord) XK_ENUM_VALUE(SelectLeft) XK_ENUM_VALUE(SelectRight)
    XK_ENUM_VALUE(SelectUp) XK_ENUM_VALUE(SelectDown) XK_ENUM_VALUE(SelectTextStart) XK_ENUM_VALUE(SelectTextEnd)
    XK_ENUM_VALUE(SelectPageUp) XK_ENUM_VALUE(SelectPageDown) XK_ENUM_VALUE(ExpandSelectGraphicalLineStart)
    XK_ENUM_VALUE(ExpandSelectGraphicalLineEnd) XK_ENUM_VALUE(SelectGraphicalLineStart)
    XK_ENUM_VALUE(SelectGraphicalLineEnd) XK_ENUM_VALUE(SelectWordLeft) XK_ENUM_VALUE(SelectWordRight)
    XK_ENUM_VALUE(SelectToEndOfPreviousWord) XK_ENUM_VALUE(SelectToStartOfNextWord)
    XK_ENUM_VALUE(SelectParagraphBackward) XK_ENUM_VALUE(SelectParagraphForward) XK_ENUM_VALUE(Delete)
    XK_ENUM_VALUE(Backspace) XK_ENUM_VALUE(DeleteWordBack) XK_ENUM_VALUE(DeleteWordForward)
    XK_ENUM_VALUE(DeleteLineBack) XK_ENUM_VALUE(Cut) XK_ENUM_VALUE(Copy) XK_ENUM_VALUE(Paste)
    XK_ENUM_VALUE(SelectAll) XK_ENUM_VALUE(SelectNone)
XK_END_CLASS()
XK_BEGIN_CLASS(TextEditor, "KolviEngine.IMGUIModule.dll", "KolviEngine", "TextEditor", xk::TA_Public)
    XK_FIELD(onScreenKeyboard, xk::FA_Public)
    XK_FIELD(controlID, xk::FA_Public)
    XK_FIELD(style, xk::FA_Public)
    XK_FIELD(multiline, xk::FA_Public)
    XK_FIELD(isPasswordField, xk::FA_Public)
    XK_FIELD(m_HasFocus, xk::FA_Assembly)
    XK_FIELD(scrollOffset, xk::FA_Public)
    XK_FIELD(m_Content, xk::FA_Private)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_CursorIndex, xk::FA_Private)
    XK_FIELD(m_SelectIndex, xk::FA_Private)
    XK_FIELD(m_RevealCursor, xk::FA_Private)
    XK_FIELD(graphicalCursorPos, xk::FA_Public)
    XK_FIELD(graphicalSelectCursorPos, xk::FA_Public)
    XK_FIELD(m_MouseDragSelectsWholeWords, xk::FA_Private)
    XK_FIELD(dragAnchorIndex, xk::FA_Private)
    XK_FIELD(dragSnapping, xk::FA_Private)
    XK_FIELD(wordJustSelected, xk::FA_Private)
    XK_FIELD(altCursorIndex, xk::FA_Private)
    XK_FIELD(savedText, xk::FA_Private)
    XK_FIELD(savedCursorIndex, xk::FA_Private)
    XK_FIELD(savedSelectIndex, xk::FA_Private)
    XK_STATIC_FIELD(s_Keys, xk::FA_Private)
    XK_STATIC_FIELD(s_Operations, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localPosition, xk::MA_Family | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_cursorIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cursorIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_hasSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_SelectedText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_altCursorPosition, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(set_altCursorPosition, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(OnFocus, xk::MA_Public)
    XK_METHOD(OnLostFocus, xk::MA_Public)
    XK_METHOD(DetectFocusChange, xk::MA_Assembly)
    XK_METHOD(OnDetectFocusChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnCursorIndexChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnSelectIndexChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(HandleKeyEvent, xk::MA_Public)
    XK_METHOD(PerformOperation, xk::MA_Private)
    XK_METHOD(MoveLeft, xk::MA_Public) XK_METHOD(MoveRight, xk::MA_Public) XK_METHOD(MoveUp, xk::MA_Public)
    XK_METHOD(MoveDown, xk::MA_Public) XK_METHOD(MoveLineStart, xk::MA_Public) XK_METHOD(MoveLineEnd, xk::MA_Public)
    XK_METHOD(MoveTextStart, xk::MA_Public) XK_METHOD(MoveTextEnd, xk::MA_Public)
    XK_METHOD(MoveGraphicalLineStart, xk::MA_Public) XK_METHOD(MoveGraphicalLineEnd, xk::MA_Public)
    XK_METHOD(MoveWordLeft, xk::MA_Public) XK_METHOD(MoveWordRight, xk::MA_Public)
    XK_METHOD(MoveParagraphForward, xk::MA_Public) XK_METHOD(MoveParagraphBackward, xk::MA_Public)
    XK_METHOD(MoveToStartOfNextWord, xk::MA_Public) XK_METHOD(MoveToEndOfPreviousWord, xk::MA_Public)
    XK_METHOD(SelectLeft, xk::MA_Public) XK_METHOD(SelectRight, xk::MA_Public) XK_METHOD(SelectUp, xk::MA_Public)
    XK_METHOD(SelectDown, xk::MA_Public) XK_METHOD(SelectTextStart, xk::MA_Public) XK_METHOD(SelectTextEnd, xk::MA_Public)
    XK_METHOD(ExpandSelectGraphicalLineStart, xk::MA_Public) XK_METHOD(ExpandSelectGraphicalLineEnd, xk::MA_Public)
    XK_METHOD(SelectGraphicalLineStart, xk::MA_Public) XK_METHOD(SelectGraphicalLineEnd, xk::MA_Public)
    XK_METHOD(SelectWordLeft, xk::MA_Public) XK_METHOD(SelectWordRight, xk::MA_Public)
    XK_METHOD(SelectToEndOfPreviousWord, xk::MA_Public) XK_METHOD(SelectToStartOfNextWord, xk::MA_Public)
    XK_METHOD(SelectParagraphBackward, xk::MA_Public) XK_METHOD(SelectParagraphForward, xk::MA_Public)
    XK_METHOD(SelectAll, xk::MA_Public) XK_METHOD(SelectNone, xk::MA_Public)
    XK_METHOD(SelectCurrentWord, xk::MA_Public) XK_METHOD(SelectCurrentParagraph, xk::MA_Public)
    XK_METHOD(DeleteSelection, xk::MA_Public) XK_METHOD(Delete, xk::MA_Public) XK_METHOD(Backspace, xk::MA_Public)
    XK_METHOD(DeleteWordBack, xk::MA_Public) XK_METHOD(DeleteWordForward, xk::MA_Public)
    XK_METHOD(DeleteLineBack, xk::MA_Public) XK_METHOD(ReplaceSelection, xk::MA_Public)
    XK_METHOD(Insert, xk::MA_Public) XK_METHOD(Copy, xk::MA_Public) XK_METHOD(Cut, xk::MA_Public)
    XK_METHOD(Paste, xk::MA_Public)
    XK_METHOD(MoveCursorToPosition, xk::MA_Public) XK_METHOD(SelectToPosition, xk::MA_Public)
    XK_METHOD(MouseDragSelectsWholeWords, xk::MA_Public) XK_METHOD(SetDragSnapping, xk::MA_Public)
    XK_METHOD(UpdateScrollOffsetIfNeeded, xk::MA_Public) XK_METHOD(UpdateScrollOffset, xk::MA_Private)
    XK_METHOD(DrawCursor, xk::MA_Public) XK_METHOD(SaveBackup, xk::MA_Public) XK_METHOD(ClearCursorPos, xk::MA_Private)
    XK_METHOD(NextCodePointIndex, xk::MA_Private) XK_METHOD(PreviousCodePointIndex, xk::MA_Private)
    XK_METHOD(ClassifyChar, xk::MA_Private) XK_METHOD(FindNextSeparator, xk::MA_Private)
    XK_METHOD(FindPrevSeparator, xk::MA_Private) XK_METHOD(FindStartOfNextWord, xk::MA_Public)
    XK_METHOD(FindEndOfPreviousWord, xk::MA_Private) XK_METHOD(FindEndOfClassification, xk::MA_Private)
    XK_METHOD(IndexOfEndOfLine, xk::MA_Private) XK_METHOD(GetGraphicalLineStart, xk::MA_Private)
    XK_METHOD(GetGraphicalLineEnd, xk::MA_Private) XK_METHOD(GrabGraphicalCursorPos, xk::MA_Private)
    XK_STATIC_METHOD_SIG(InitKeyActions, void(), xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    using namespace xk::literals;
    using Op = TextEditor::EditOperation;

    namespace
    {
        using Str = std::u16string;

        // Copies the managed string into a native buffer that can be edited in place; a null
        // reference gives an empty string, so callers need no null test.
        Str U(Ref<System::String> s)
        {
            return s.raw() != nullptr ? Str(s->data(), size_t(s->get_Length())) : Str();
        }
        // The way back from U: makes a new managed string, so a string read earlier from the
        // content is not altered by an edit.
        Ref<System::String> S(const Str& s)
        {
            return xk::NewString(s.data(), int32_t(s.size()));
        }
        // True for the second half of a UTF-16 surrogate pair. An index on such a unit would split
        // a character, so the index steps below skip over it.
        bool IsLow(char16_t c)
        {
            return c >= 0xDC00 && c <= 0xDFFF;
        }

        // Every platform's entries, then the set of the system family (1: the desktop family
        // with the command key; every other family, this one among them, the second).
        struct Entry
        {
            // A zero-terminated literal; InitKeyActions measures it by its terminator and hands it
            // to Event::KeyboardEvent unchanged.
            const char16_t* key;
            Op op;
        };
        // Added before the family table, so a family entry that describes an equal event replaces
        // the operation given here.
        constexpr Entry kCommon[] = {
            {u"left", Op::MoveLeft},       {u"right", Op::MoveRight},      {u"up", Op::MoveUp},
            {u"down", Op::MoveDown},       {u"#left", Op::SelectLeft},     {u"#right", Op::SelectRight},
            {u"#up", Op::SelectUp},        {u"#down", Op::SelectDown},     {u"delete", Op::Delete},
            {u"backspace", Op::Backspace}, {u"#backspace", Op::Backspace},
        };
        // Several keys may share one operation here: both %left and ^left go to the start of the
        // drawn row.
        constexpr Entry kCommandFamily[] = {
            {u"%left", Op::MoveGraphicalLineStart},
            {u"%right", Op::MoveGraphicalLineEnd},
            {u"&left", Op::MoveWordLeft},
            {u"&right", Op::MoveWordRight},
            {u"&up", Op::MoveParagraphBackward},
            {u"&down", Op::MoveParagraphForward},
            {u"^left", Op::MoveGraphicalLineStart},
            {u"^right", Op::MoveGraphicalLineEnd},
            {u"%up", Op::MoveTextStart},
            {u"%down", Op::MoveTextEnd},
            {u"#home", Op::SelectTextStart},
            {u"#end", Op::SelectTextEnd},
            {u"#%left", Op::ExpandSelectGraphicalLineStart},
            {u"#%right", Op::ExpandSelectGraphicalLineEnd},
            {u"#%up", Op::SelectParagraphBackward},
            {u"#%down", Op::SelectParagraphForward},
            {u"#&left", Op::SelectWordLeft},
            {u"#&right", Op::SelectWordRight},
            {u"#&up", Op::SelectParagraphBackward},
            {u"#&down", Op::SelectParagraphForward},
            {u"#^left", Op::ExpandSelectGraphicalLineStart},
            {u"#^right", Op::ExpandSelectGraphicalLineEnd},
            {u"#^up", Op::SelectTextStart},
            {u"#^down", Op::SelectTextEnd},
            {u"%a", Op::SelectAll},
            {u"%x", Op::Cut},
            {u"%c", Op::Copy},
            {u"%v", Op::Paste},
            {u"^d", Op::Delete},
            {u"^h", Op::Backspace},
            {u"^b", Op::MoveLeft},
            {u"^f", Op::MoveRight},
            {u"^a", Op::MoveLineStart},
            {u"^e", Op::MoveLineEnd},
            {u"&delete", Op::DeleteWordForward},
            {u"&backspace", Op::DeleteWordBack},
            {u"%backspace", Op::DeleteLineBack},
        };
        // ^left and &left differ at symbols. In "foo + bar" from index 6, MoveWordLeft skips the
        // plus and lands on 0, while MoveToEndOfPreviousWord stops on the plus at 4.
        constexpr Entry kOtherFamilies[] = {
            {u"home", Op::MoveGraphicalLineStart},
            {u"end", Op::MoveGraphicalLineEnd},
            {u"^left", Op::MoveWordLeft},
            {u"^right", Op::MoveWordRight},
            {u"^up", Op::MoveParagraphBackward},
            {u"^down", Op::MoveParagraphForward},
            {u"&left", Op::MoveToEndOfPreviousWord},
            {u"&right", Op::MoveToStartOfNextWord},
            {u"&up", Op::MoveParagraphBackward},
            {u"&down", Op::MoveParagraphForward},
            {u"#^left", Op::SelectToEndOfPreviousWord},
            {u"#^right", Op::SelectToStartOfNextWord},
            {u"#^up", Op::SelectParagraphBackward},
            {u"#^down", Op::SelectParagraphForward},
            {u"#home", Op::SelectGraphicalLineStart},
            {u"#end", Op::SelectGraphicalLineEnd},
            {u"^delete", Op::DeleteWordForward},
            {u"^backspace", Op::DeleteWordBack},
            {u"%backspace", Op::DeleteLineBack},
            {u"^a", Op::SelectAll},
            {u"^x", Op::Cut},
            {u"^c", Op::Copy},
            {u"^v", Op::Paste},
            {u"#delete", Op::Cut},
            {u"^insert", Op::Copy},
            {u"#insert", Op::Paste},
        };
    } // namespace

    void TextEditor::ctor()
    {
        Content();
    }

    // Gives the content object, creating it on the first call. The methods here read the text
    // through this call and not through m_Content, which may still be null.
    Ref<GUIContent> TextEditor::Content()
    {
        // The constructor sets the initial values here; an editor made without it (a
        // script's own subclass that skips it) gets them on first use.
        if (!m_Content)
        {
            // A style assigned before the first use is kept; the empty style only fills a null,
            // because the measuring and drawing methods call through style directly.
            if (!style)
                style = GUIStyle::get_none();
            m_Content = xk::New<GUIContent>();
            // -1 means there is no alternate cursor; DrawCursor tests for exactly this value, and
            // 0 would draw one at the start of the text.
            altCursorIndex = -1;
        }
        return m_Content;
    }

    // Counts UTF-16 units, not characters: a character stored as a surrogate pair counts as 2.
    // Null text counts as 0.
    int32_t TextEditor::Length()
    {
        Ref<System::String> t = Content()->get_text();
        return t.raw() != nullptr ? t->get_Length() : 0;
    }

    // An index outside the text gives 0 instead of failing, so loops may look at a position beyond
    // either end. Code 0 is neither a line feed nor a low surrogate, so such a look ends the
    // searches for those.
    char16_t TextEditor::At(int32_t i)
    {
        Ref<System::String> t = Content()->get_text();
        return t.raw() != nullptr && i >= 0 && i < t->get_Length() ? t->get_Chars(i) : char16_t(0);
    }

    // Brings any number to a usable index: first into 0..length, then forward out of the middle of
    // a surrogate pair. With "a" followed by a pair (length 3), index 2 becomes 3, -5 becomes 0
    // and 9 becomes 3.
    int32_t TextEditor::Valid(int32_t index)
    {
        const int32_t length = Length();
        index = std::clamp(index, 0, length);
        while (index > 0 && index < length && IsLow(At(index)))
            ++index;
        return index;
    }

    // Stores the text without touching the two indices, unlike set_text. An editing method that
    // shortens or extends the text before the cursor must set the indices itself afterwards.
    void TextEditor::SetText(const Str& text)
    {
        Content()->set_text(S(text));
    }

    // Null is stored as an empty string. The indices are then fitted to the new text by direct
    // assignment, so the index change hooks do not run and no scroll to the cursor is requested.
    void TextEditor::set_text(Ref<System::String> value)
    {
        Content()->set_text(value.raw() != nullptr ? value : u""_s);
        m_CursorIndex = Valid(m_CursorIndex);
        m_SelectIndex = Valid(m_SelectIndex);
    }

    // An unchanged rectangle returns early, which spares the text measuring in UpdateScrollOffset
    // when the same position is set again.
    void TextEditor::set_position(Rect value)
    {
        if (m_Position == value)
            return;
        m_Position = value;
        UpdateScrollOffset();
    }

    // The comparison uses the index after Valid. With the cursor at 5 in a text of length 5,
    // setting 99 is no change: no hook runs and no reveal is requested.
    void TextEditor::set_cursorIndex(int32_t value)
    {
        const int32_t before = m_CursorIndex;
        m_CursorIndex = Valid(value);
        if (m_CursorIndex != before)
        {
            m_RevealCursor = true;
            OnCursorIndexChange();
        }
    }

    // Works as set_cursorIndex does but leaves m_RevealCursor alone, so moving only this end of a
    // selection does not scroll the view.
    void TextEditor::set_selectIndex(int32_t value)
    {
        const int32_t before = m_SelectIndex;
        m_SelectIndex = Valid(value);
        if (m_SelectIndex != before)
            OnSelectIndexChange();
    }

    // The selection may run either way, so its ends are sorted first: cursor 5 and select index 2
    // give the 3 units from index 2.
    Ref<System::String> TextEditor::get_SelectedText()
    {
        if (!get_hasSelection())
            return u""_s;
        const int32_t lo = std::min(m_CursorIndex, m_SelectIndex), hi = std::max(m_CursorIndex, m_SelectIndex);
        return S(U(get_text()).substr(size_t(lo), size_t(hi - lo)));
    }

    // ---- focus ----

    void TextEditor::OnFocus()
    {
        // A multiline field starts with the cursor at the beginning and nothing selected; a
        // single-line field selects its whole text, so the next insert replaces it.
        if (multiline)
        {
            set_selectIndex(0);
            set_cursorIndex(0);
        }
        else
            SelectAll();
        m_HasFocus = true;
    }

    // The scroll goes back to zero, so a field without focus shows the beginning of its text. The
    // two indices are kept.
    void TextEditor::OnLostFocus()
    {
        m_HasFocus = false;
        scrollOffset = Vector2::get_zero();
    }

    // A non-virtual entry to the virtual check, so that a subclass can replace the check without
    // the callers here changing.
    void TextEditor::DetectFocusChange()
    {
        OnDetectFocusChange();
    }

    // Compares the remembered m_HasFocus with the current keyboard control and runs the handler
    // only when they disagree, so repeated calls in a steady state do nothing.
    void TextEditor::OnDetectFocusChange()
    {
        if (m_HasFocus && GUIUtility::get_keyboardControl() != controlID)
            OnLostFocus();
        if (!m_HasFocus && GUIUtility::get_keyboardControl() == controlID)
            OnFocus();
    }

    // ---- index steps and searches ----

    int32_t TextEditor::NextCodePointIndex(int32_t index)
    {
        // Moves past one whole code point: the first step leaves the current unit, the loop then
        // skips low surrogates. With a pair at 0 and 1, index 0 becomes 2. At the end of the text
        // the index stays at the length.
        const int32_t length = Length();
        if (index < length)
            ++index;
        while (index < length && IsLow(At(index)))
            ++index;
        return index;
    }

    // The mirror of NextCodePointIndex: from index 2, behind a pair at 0 and 1, the first step
    // gives 1 and the loop carries on to 0. Index 0 stays 0.
    int32_t TextEditor::PreviousCodePointIndex(int32_t index)
    {
        if (index > 0)
            --index;
        while (index > 0 && IsLow(At(index)))
            --index;
        return index;
    }

    // Looks at a single UTF-16 unit. The apostrophe counts with the letters, so "don't" is one
    // word for the word searches.
    TextEditor::CharacterType TextEditor::ClassifyChar(int32_t index)
    {
        const char16_t c = At(index);
        if (xk::unicode::IsWhiteSpace(c))
            return CharacterType::WhiteSpace;
        if (xk::unicode::IsLetterOrDigit(c) || c == u'\'')
            return CharacterType::LetterLike;
        return CharacterType::Symbol;
    }

    // Finds the end of the next word: skips everything that is not LetterLike, then the word
    // itself. In "foo, bar" from index 3 it passes the comma and the space and returns 8. Without
    // a further word the result is the text length.
    int32_t TextEditor::FindNextSeparator(int32_t startPos)
    {
        const int32_t length = Length();
        while (startPos < length && ClassifyChar(startPos) != CharacterType::LetterLike)
            startPos = NextCodePointIndex(startPos);
        while (startPos < length && ClassifyChar(startPos) == CharacterType::LetterLike)
            startPos = NextCodePointIndex(startPos);
        return startPos;
    }

    // Finds the start of the word before startPos. It steps back before it looks, so a call from a
    // word's start goes on to the previous word: in "foo, bar" index 5 gives 0. Reaching index 0
    // ends the search whatever character stands there.
    int32_t TextEditor::FindPrevSeparator(int32_t startPos)
    {
        for (;;)
        {
            startPos = PreviousCodePointIndex(startPos);
            if (startPos == 0)
                return 0;
            if (ClassifyChar(startPos) == CharacterType::LetterLike)
            {
                while (startPos > 0 && ClassifyChar(PreviousCodePointIndex(startPos)) == CharacterType::LetterLike)
                    startPos = PreviousCodePointIndex(startPos);
                break;
            }
        }
        return ClassifyChar(startPos) == CharacterType::LetterLike ? startPos : NextCodePointIndex(startPos);
    }

    // Moves over the run of equal class at p and the spaces behind it. In "foo  bar" index 0 gives
    // 5. In contrast to FindNextSeparator, a run of symbols is a stop of its own.
    int32_t TextEditor::FindStartOfNextWord(int32_t p)
    {
        const int32_t length = Length();
        if (p >= length)
            return length;
        const CharacterType t = ClassifyChar(p);
        // A tab or line feed is passed one at a time, so the cursor stops at each line end: in
        // "foo\nbar" index 0 gives 3, and index 3 gives 4.
        if (t == CharacterType::WhiteSpace && (At(p) == u'\t' || At(p) == u'\n'))
            return NextCodePointIndex(p);
        if (t != CharacterType::WhiteSpace)
            while (p < length && ClassifyChar(p) == t)
                p = NextCodePointIndex(p);
        if (p >= length)
            return length;
        // Only a space opens this skip, but once open it takes in all white space that follows,
        // line feeds included: in "a \nb" index 0 gives 3.
        if (At(p) == u' ')
            while (p < length && ClassifyChar(p) == CharacterType::WhiteSpace)
                p = NextCodePointIndex(p);
        return p;
    }

    // Returns the start of the run that lies before p, after passing the spaces between: in "foo
    // bar  " index 9 gives 4. Symbols form runs of their own, as in FindStartOfNextWord.
    int32_t TextEditor::FindEndOfPreviousWord(int32_t p)
    {
        if (p <= 0)
            return 0;
        p = PreviousCodePointIndex(p);
        while (p > 0 && At(p) == u' ')
            p = PreviousCodePointIndex(p);
        const CharacterType t = ClassifyChar(p);
        // White space still found here is, for example, a tab or line feed, since plain spaces
        // were passed above. It is one stop by itself: in "a\n" index 2 gives 1.
        if (t == CharacterType::WhiteSpace)
            return p;
        while (p > 0 && ClassifyChar(PreviousCodePointIndex(p)) == t)
            p = PreviousCodePointIndex(p);
        return p;
    }

    // Finds one edge of the run of equally classed characters around p: in "foo bar" with p at 5,
    // Forwards gives 7 and Backwards gives 4. Forwards returns the index behind the run, Backwards
    // the index of its first character.
    int32_t TextEditor::FindEndOfClassification(int32_t p, Direction dir)
    {
        const int32_t length = Length();
        if (length == 0)
            return 0;
        // An index at the end has no character to classify, so the last character decides: a
        // double-click behind a word still finds that word.
        if (p >= length)
            p = PreviousCodePointIndex(length);
        const CharacterType t = ClassifyChar(p);
        if (dir == Direction::Forwards)
        {
            do
                p = NextCodePointIndex(p);
            while (p < length && ClassifyChar(p) == t);
            return p;
        }
        do
            p = PreviousCodePointIndex(p);
        while (p > 0 && ClassifyChar(p) == t);
        // The loop stops at 0 for two reasons that need telling apart. If character 0 belongs to
        // the run, 0 is its start; if not, the run starts one later: in "(foo" with p at 2 the
        // result is 1.
        if (p == 0 && ClassifyChar(0) == t)
            return 0;
        return NextCodePointIndex(p);
    }

    // Returns the index of the line feed itself, or the text length on the last line. A start that
    // is already on a line feed returns at once, so callers wanting the next line pass index + 1.
    int32_t TextEditor::IndexOfEndOfLine(int32_t startIndex)
    {
        const int32_t length = Length();
        for (int32_t i = std::max(startIndex, 0); i < length; ++i)
            if (At(i) == u'\n')
                return i;
        return length;
    }

    // The result -1 for no line feed is chosen to fit the callers: adding 1 gives the start of the
    // line in either case, and 0 for the first line. An index beyond the text is lowered to the
    // last character.
    int32_t TextEditor::LastLineFeedAtOrBefore(int32_t index)
    {
        for (int32_t i = std::min(index, Length() - 1); i >= 0; --i)
            if (At(i) == u'\n')
                return i;
        return -1;
    }

    // Takes the row from the pixel position of p and asks for the index at x 0 on it, so the
    // result is the start of the drawn row; with wrapping this can lie in the middle of a line.
    int32_t TextEditor::GetGraphicalLineStart(int32_t p)
    {
        const Vector2 point = style->GetCursorPixelPosition(get_localPosition(), Content(), p);
        return style->GetCursorStringIndex(get_localPosition(), Content(), Vector2(0.0f, point.y));
    }

    // Asks for the index at a point 5000 units to the right of p on the same row, far enough out
    // to fall behind the text of an ordinary row.
    int32_t TextEditor::GetGraphicalLineEnd(int32_t p)
    {
        const Vector2 point = style->GetCursorPixelPosition(get_localPosition(), Content(), p);
        return style->GetCursorStringIndex(get_localPosition(), Content(), Vector2(point.x + 5000.0f, point.y));
    }

    // The row moves start from these stored points, so they are refreshed from the indices before
    // each such move.
    void TextEditor::GrabGraphicalCursorPos()
    {
        graphicalCursorPos = style->GetCursorPixelPosition(get_localPosition(), Content(), m_CursorIndex);
        graphicalSelectCursorPos = style->GetCursorPixelPosition(get_localPosition(), Content(), m_SelectIndex);
    }

    // ---- movement ----

    void TextEditor::MoveLeft()
    {
        // With nothing selected the cursor steps back one code point and the select index follows.
        // A selection only collapses to its left end, without a step: cursor 1 and select index 3
        // both become 1.
        if (!get_hasSelection())
        {
            set_cursorIndex(PreviousCodePointIndex(m_SelectIndex));
            set_selectIndex(m_CursorIndex);
        }
        else if (m_CursorIndex < m_SelectIndex)
            set_selectIndex(m_CursorIndex);
        else
            set_cursorIndex(m_SelectIndex);
        ClearCursorPos();
    }

    void TextEditor::MoveRight()
    {
        ClearCursorPos();
        if (!get_hasSelection())
        {
            set_cursorIndex(NextCodePointIndex(m_CursorIndex));
            // This check may run OnFocus, which moves both indices. The select index is set after
            // it, so it joins the cursor wherever that ended up.
            DetectFocusChange();
            set_selectIndex(m_CursorIndex);
        }
        else if (m_CursorIndex < m_SelectIndex)
            set_cursorIndex(m_SelectIndex);
        else
            set_selectIndex(m_CursorIndex);
    }

    void TextEditor::MoveUp()
    {
        // A selection first collapses to its far end, and the move starts from there.
        const int32_t larger = std::max(m_CursorIndex, m_SelectIndex);
        set_cursorIndex(larger);
        set_selectIndex(larger);
        GrabGraphicalCursorPos();
        // The point is the top of the cursor's row, so one unit less falls into the row above
        // while x keeps the column.
        graphicalCursorPos.y -= 1.0f;
        const int32_t index = style->GetCursorStringIndex(get_localPosition(), Content(), graphicalCursorPos);
        set_selectIndex(index);
        set_cursorIndex(index);
        if (m_CursorIndex <= 0)
            ClearCursorPos();
    }

    void TextEditor::MoveDown()
    {
        // Here the selection collapses to its near end, the opposite of MoveUp.
        const int32_t smaller = std::min(m_CursorIndex, m_SelectIndex);
        set_cursorIndex(smaller);
        set_selectIndex(smaller);
        GrabGraphicalCursorPos();
        // The line height plus 5 units leads from the top of the cursor's row into the row below.
        graphicalCursorPos.y += style->get_lineHeight() + 5.0f;
        const int32_t index = style->GetCursorStringIndex(get_localPosition(), Content(), graphicalCursorPos);
        set_selectIndex(index);
        set_cursorIndex(index);
        if (m_CursorIndex == Length())
            ClearCursorPos();
    }

    // Works on line feeds, not on drawn rows as MoveGraphicalLineStart does: in "ab\ncd" index 5
    // gives 3, however the text is wrapped.
    void TextEditor::MoveLineStart()
    {
        int32_t p = std::min(m_CursorIndex, m_SelectIndex);
        while (p > 0 && At(p - 1) != u'\n')
            --p;
        set_cursorIndex(p);
        set_selectIndex(p);
    }

    // Stops on the line feed and not behind it, so text inserted next still belongs to this line.
    void TextEditor::MoveLineEnd()
    {
        int32_t p = std::max(m_CursorIndex, m_SelectIndex);
        const int32_t length = Length();
        while (p < length && At(p) != u'\n')
            ++p;
        set_cursorIndex(p);
        set_selectIndex(p);
    }

    void TextEditor::MoveTextStart()
    {
        set_cursorIndex(0);
        set_selectIndex(0);
    }

    void TextEditor::MoveTextEnd()
    {
        set_cursorIndex(Length());
        set_selectIndex(Length());
    }

    // A selection counts from its left end here and from its right end in MoveGraphicalLineEnd;
    // both indices end on the same place, so the selection is dropped.
    void TextEditor::MoveGraphicalLineStart()
    {
        const int32_t i = GetGraphicalLineStart(std::min(m_CursorIndex, m_SelectIndex));
        set_selectIndex(i);
        set_cursorIndex(i);
    }

    void TextEditor::MoveGraphicalLineEnd()
    {
        const int32_t i = GetGraphicalLineEnd(std::max(m_CursorIndex, m_SelectIndex));
        set_selectIndex(i);
        set_cursorIndex(i);
    }

    // The cursor is moved to the left end first, and the search starts there. SelectWordLeft
    // relies on this by making both indices equal before the call.
    void TextEditor::MoveWordLeft()
    {
        set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
        set_cursorIndex(FindPrevSeparator(m_CursorIndex));
        set_selectIndex(m_CursorIndex);
    }

    void TextEditor::MoveWordRight()
    {
        set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
        const int32_t i = FindNextSeparator(m_CursorIndex);
        set_selectIndex(i);
        set_cursorIndex(i);
        ClearCursorPos();
    }

    void TextEditor::MoveParagraphForward()
    {
        set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
        if (m_CursorIndex < Length())
        {
            // The search begins one behind the cursor, so that a cursor resting on a line feed
            // moves on: in "ab\ncd" the stops from 0 are 2 and then 5.
            const int32_t i = IndexOfEndOfLine(m_CursorIndex + 1);
            set_cursorIndex(i);
            set_selectIndex(i);
        }
    }

    void TextEditor::MoveParagraphBackward()
    {
        set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
        // Starting two before the cursor leaves out the line feed directly in front of it, so a
        // cursor at a line's start goes to the line before. In "ab\ncd" index 5 gives 3, and index
        // 3 gives 0.
        const int32_t i = m_CursorIndex <= 1 ? 0 : LastLineFeedAtOrBefore(m_CursorIndex - 2) + 1;
        set_cursorIndex(i);
        set_selectIndex(i);
    }

    void TextEditor::MoveToStartOfNextWord()
    {
        MoveToWordEdge(Direction::Forwards);
    }

    void TextEditor::MoveToEndOfPreviousWord()
    {
        MoveToWordEdge(Direction::Backwards);
    }

    void TextEditor::MoveToWordEdge(Direction dir)
    {
        ClearCursorPos();
        // A selection collapses to its end on that side first, as the arrow keys do.
        if (get_hasSelection())
        {
            if (dir == Direction::Forwards)
                MoveRight();
            else
                MoveLeft();
            return;
        }
        // The searches also stop at symbols and at line ends, so these moves are finer than
        // MoveWordLeft and MoveWordRight.
        const int32_t i =
            dir == Direction::Forwards ? FindStartOfNextWord(m_CursorIndex) : FindEndOfPreviousWord(m_CursorIndex);
        set_selectIndex(i);
        set_cursorIndex(i);
    }

    // ---- selection ----

    void TextEditor::SelectLeft()
    {
        // A selection made by SelectCurrentWord has no direction yet; the first key decides it.
        // With "foo" selected in "a foo b" (select index 2, cursor 5) the ends are swapped and the
        // cursor goes to 1, so the selection grows to 1..5 instead of shrinking.
        if (wordJustSelected && m_SelectIndex < m_CursorIndex)
            std::swap(m_CursorIndex, m_SelectIndex);
        wordJustSelected = false;
        set_cursorIndex(PreviousCodePointIndex(m_CursorIndex));
    }

    void TextEditor::SelectRight()
    {
        // The same choice to the right: the cursor takes the right end before it steps, so the
        // word stays selected and the selection grows.
        if (wordJustSelected && m_CursorIndex < m_SelectIndex)
            std::swap(m_CursorIndex, m_SelectIndex);
        wordJustSelected = false;
        set_cursorIndex(NextCodePointIndex(m_CursorIndex));
    }

    void TextEditor::SelectUp()
    {
        // Only the cursor moves; the select index stays as the fixed end. The stored point must be
        // refreshed first, as other calls may have changed the cursor since.
        GrabGraphicalCursorPos();
        graphicalCursorPos.y -= 1.0f;
        set_cursorIndex(style->GetCursorStringIndex(get_localPosition(), Content(), graphicalCursorPos));
    }

    void TextEditor::SelectDown()
    {
        GrabGraphicalCursorPos();
        graphicalCursorPos.y += style->get_lineHeight() + 5.0f;
        set_cursorIndex(style->GetCursorStringIndex(get_localPosition(), Content(), graphicalCursorPos));
    }

    void TextEditor::SelectTextStart()
    {
        set_cursorIndex(0);
    }

    void TextEditor::SelectTextEnd()
    {
        set_cursorIndex(Length());
    }

    // Makes the selection grow to the left whichever way it runs. With one row, select index 2 and
    // cursor 4, the cursor becomes 0 and the select index 4, so 0..4 is selected;
    // SelectGraphicalLineStart would leave 0..2.
    void TextEditor::ExpandSelectGraphicalLineStart()
    {
        ClearCursorPos();
        if (m_CursorIndex < m_SelectIndex)
            set_cursorIndex(GetGraphicalLineStart(m_CursorIndex));
        else
        {
            const int32_t old = m_CursorIndex;
            set_cursorIndex(GetGraphicalLineStart(m_SelectIndex));
            set_selectIndex(old);
        }
    }

    // Grows to the right in the same way. In "hello" with cursor 2 and select index 4, the cursor
    // goes to 5 and the select index takes the old cursor, giving 2..5.
    void TextEditor::ExpandSelectGraphicalLineEnd()
    {
        ClearCursorPos();
        if (m_SelectIndex < m_CursorIndex)
            set_cursorIndex(GetGraphicalLineEnd(m_CursorIndex));
        else
        {
            const int32_t old = m_CursorIndex;
            // Reads the select index before the next line overwrites it, and the old cursor is
            // kept in a local because this line replaces it; the order of the two setters matters.
            set_cursorIndex(GetGraphicalLineEnd(m_SelectIndex));
            set_selectIndex(old);
        }
    }

    // Moves the cursor alone, so a selection that ended to the right of the select index can turn
    // round to its left.
    void TextEditor::SelectGraphicalLineStart()
    {
        ClearCursorPos();
        set_cursorIndex(GetGraphicalLineStart(m_CursorIndex));
    }

    void TextEditor::SelectGraphicalLineEnd()
    {
        ClearCursorPos();
        set_cursorIndex(GetGraphicalLineEnd(m_CursorIndex));
    }

    // Uses MoveWordLeft for the cursor alone: the selection is collapsed on the cursor so that the
    // move starts there, and the select index is put back afterwards.
    void TextEditor::SelectWordLeft()
    {
        ClearCursorPos();
        const int32_t oldSelect = m_SelectIndex, oldCursor = m_CursorIndex;
        set_selectIndex(m_CursorIndex);
        MoveWordLeft();
        set_selectIndex(oldSelect);
        // A cursor that began to the right of the select index stops on it and does not cross. In
        // "foo bar" with select index 5 and cursor 7, the move gives 4 and the result is 5, an
        // empty selection; the next call goes further left.
        if (oldSelect < oldCursor)
            set_cursorIndex(std::max(m_CursorIndex, m_SelectIndex));
    }

    void TextEditor::SelectWordRight()
    {
        ClearCursorPos();
        const int32_t oldSelect = m_SelectIndex, oldCursor = m_CursorIndex;
        set_selectIndex(m_CursorIndex);
        MoveWordRight();
        set_selectIndex(oldSelect);
        // The mirror of SelectWordLeft: in "foo bar" with cursor 0 and select index 2, the move
        // gives 3 and the cursor is held at 2.
        if (oldCursor < oldSelect)
            set_cursorIndex(std::min(m_CursorIndex, m_SelectIndex));
    }

    // Unlike SelectWordLeft, the cursor may cross the select index in one step, and the selection
    // then lies on its other side.
    void TextEditor::SelectToEndOfPreviousWord()
    {
        ClearCursorPos();
        set_cursorIndex(FindEndOfPreviousWord(m_CursorIndex));
    }

    void TextEditor::SelectToStartOfNextWord()
    {
        ClearCursorPos();
        set_cursorIndex(FindStartOfNextWord(m_CursorIndex));
    }

    void TextEditor::SelectParagraphForward()
    {
        ClearCursorPos();
        if (m_CursorIndex >= Length())
            return;
        const bool wasBefore = m_CursorIndex < m_SelectIndex;
        set_cursorIndex(IndexOfEndOfLine(m_CursorIndex + 1));
        // A cursor coming from the left halts at the select index, so the selection shrinks to
        // nothing before it grows on the other side. In "ab\ncd" with cursor 0 and select index 1,
        // the line end 2 is cut back to 1.
        if (wasBefore && m_SelectIndex < m_CursorIndex)
            set_cursorIndex(m_SelectIndex);
    }

    void TextEditor::SelectParagraphBackward()
    {
        ClearCursorPos();
        if (m_CursorIndex < 2)
        {
            set_cursorIndex(0);
            set_selectIndex(0);
            return;
        }
        const bool wasAfter = m_SelectIndex < m_CursorIndex;
        set_cursorIndex(LastLineFeedAtOrBefore(m_CursorIndex - 2) + 1);
        // The same halt for a cursor coming from the right: it shrinks the selection to nothing
        // before it can extend it to the left.
        if (wasAfter && m_CursorIndex < m_SelectIndex)
            set_cursorIndex(m_SelectIndex);
    }

    // The cursor takes the start and the select index the end, so when the view follows the cursor
    // it shows the beginning of the text.
    void TextEditor::SelectAll()
    {
        set_cursorIndex(0);
        set_selectIndex(Length());
        ClearCursorPos();
    }

    // Collapses on the cursor, so the cursor does not move and the view stays where it is.
    void TextEditor::SelectNone()
    {
        set_selectIndex(m_CursorIndex);
        ClearCursorPos();
    }

    void TextEditor::SelectCurrentWord()
    {
        // Both searches must start from the same place, and the first setter already moves the
        // cursor, so its old value is kept.
        const int32_t old = m_CursorIndex;
        // The selection keeps its direction. In "foo bar" with cursor and select index at 5 the
        // second branch applies: cursor 7, select index 4. On a space the run of white space is
        // selected instead of a word.
        if (m_CursorIndex < m_SelectIndex)
        {
            set_cursorIndex(FindEndOfClassification(old, Direction::Backwards));
            set_selectIndex(FindEndOfClassification(old, Direction::Forwards));
        }
        else
        {
            set_cursorIndex(FindEndOfClassification(old, Direction::Forwards));
            set_selectIndex(FindEndOfClassification(old, Direction::Backwards));
        }
        ClearCursorPos();
        // Lets the next SelectLeft or SelectRight choose which end of the word it extends.
        wordJustSelected = true;
    }

    void TextEditor::SelectCurrentParagraph()
    {
        ClearCursorPos();
        // Goes one behind the line feed, so the selection includes it. On the last line the sum is
        // one too large and the setter brings it back: in "ab\ncd" with cursor 4, 5 + 1 becomes 5.
        if (m_CursorIndex < Length())
            set_cursorIndex(IndexOfEndOfLine(m_CursorIndex) + 1);
        // Searching from one before the index keeps an index at a line's start where it is: in
        // "ab\ncd" index 3 finds the line feed at 2 and gives 3 again.
        if (m_SelectIndex != 0)
            set_selectIndex(LastLineFeedAtOrBefore(m_SelectIndex - 1) + 1);
    }

    // ---- deleting and inserting ----

    bool TextEditor::DeleteSelection()
    {
        // The result tells whether text was removed, and PerformOperation passes it on as the sign
        // of a change.
        if (!get_hasSelection())
            return false;
        Str text = U(get_text());
        const size_t lo = size_t(std::min(m_CursorIndex, m_SelectIndex));
        const size_t hi = size_t(std::max(m_CursorIndex, m_SelectIndex));
        text.erase(lo, hi - lo);
        SetText(text);
        // Both indices end on the smaller one, the only end that still points to the same place
        // once the text between them is gone.
        if (m_CursorIndex < m_SelectIndex)
            set_selectIndex(m_CursorIndex);
        else
            set_cursorIndex(m_SelectIndex);
        ClearCursorPos();
        return true;
    }

    bool TextEditor::Delete()
    {
        if (get_hasSelection())
            return DeleteSelection();
        if (m_CursorIndex >= Length())
            return false;
        Str text = U(get_text());
        // Takes a surrogate pair as one unit of deletion. The indices need no change, since the
        // following text moves up to the cursor: "abc" with cursor 1 becomes "ac" with cursor 1.
        const int32_t next = NextCodePointIndex(m_CursorIndex);
        text.erase(size_t(m_CursorIndex), size_t(next - m_CursorIndex));
        SetText(text);
        return true;
    }

    bool TextEditor::Backspace()
    {
        if (get_hasSelection())
            return DeleteSelection();
        if (m_CursorIndex <= 0)
            return false;
        // The start of the code point before the cursor, so both halves of a surrogate pair are
        // removed together.
        const int32_t i = PreviousCodePointIndex(m_CursorIndex);
        Str text = U(get_text());
        text.erase(size_t(i), size_t(m_CursorIndex - i));
        SetText(text);
        set_cursorIndex(i);
        set_selectIndex(i);
        ClearCursorPos();
        return true;
    }

    bool TextEditor::DeleteWordBack()
    {
        if (get_hasSelection())
            return DeleteSelection();
        // This search passes spaces first and then one run, so "foo bar" with the cursor at the
        // end becomes "foo " and the space before the word stays.
        const int32_t i = FindEndOfPreviousWord(m_CursorIndex);
        if (i == m_CursorIndex)
            return false;
        Str text = U(get_text());
        text.erase(size_t(i), size_t(m_CursorIndex - i));
        SetText(text);
        set_cursorIndex(i);
        set_selectIndex(i);
        return true;
    }

    bool TextEditor::DeleteWordForward()
    {
        if (get_hasSelection())
            return DeleteSelection();
        // The range includes the spaces behind the word: "foo bar" with cursor 0 becomes "bar".
        const int32_t i = FindStartOfNextWord(m_CursorIndex);
        if (m_CursorIndex >= Length())
            return false;
        Str text = U(get_text());
        text.erase(size_t(m_CursorIndex), size_t(i - m_CursorIndex));
        SetText(text);
        return true;
    }

    bool TextEditor::DeleteLineBack()
    {
        if (get_hasSelection())
            return DeleteSelection();
        int32_t i = m_CursorIndex;
        // Stops behind the line feed, which is not removed: "ab\ncd" with cursor 5 becomes "ab\n"
        // with cursor 3. At the start of a line nothing is left to remove and the result is false.
        while (i > 0 && At(i - 1) != u'\n')
            --i;
        if (i == m_CursorIndex)
            return false;
        Str text = U(get_text());
        text.erase(size_t(i), size_t(m_CursorIndex - i));
        SetText(text);
        set_cursorIndex(i);
        set_selectIndex(i);
        return true;
    }

    void TextEditor::ReplaceSelection(Ref<System::String> replace)
    {
        // Tested before the selection is deleted, so a null argument throws with the text still as
        // it was.
        if (replace.raw() == nullptr)
            xk::Throw(xk::New<System::NullReferenceException>());
        // With a selection this leaves both indices on its left end, where the new text goes. In
        // "hello" with 1..3 selected, replacing by "XY" gives "hlo", then "hXYlo" with the cursor
        // at 3.
        DeleteSelection();
        Str text = U(get_text());
        const Str r = U(replace);
        text.insert(size_t(std::clamp(m_CursorIndex, 0, int32_t(text.size()))), r);
        SetText(text);
        const int32_t at = m_CursorIndex + int32_t(r.size());
        set_cursorIndex(at);
        set_selectIndex(at);
        ClearCursorPos();
    }

    void TextEditor::Insert(char16_t c)
    {
        // Passes one UTF-16 unit, so a character made of a surrogate pair takes two calls. An
        // existing selection is replaced, as with any insert.
        ReplaceSelection(xk::NewString(&c, 1));
    }

    // ---- clipboard ----

    void TextEditor::Copy()
    {
        // Password text does not go to the clipboard, and with nothing selected the clipboard
        // keeps what it holds.
        if (!get_hasSelection() || isPasswordField)
            return;
        // The text comes from the style's rendered selection and not from the raw string that
        // get_SelectedText cuts out.
        GUIUtility::set_systemCopyBuffer(
            style->GetSelectedRenderedText(get_localPosition(), Content(), m_SelectIndex, m_CursorIndex));
    }

    bool TextEditor::Cut()
    {
        // Since Copy would store nothing for a password field, deleting here would lose the text;
        // so the whole operation is refused.
        if (isPasswordField)
            return false;
        Copy();
        return DeleteSelection();
    }

    bool TextEditor::Paste()
    {
        Str pasted = U(GUIUtility::get_systemCopyBuffer());
        // An empty or null clipboard returns before ReplaceSelection, so the current selection is
        // not deleted.
        if (pasted.empty())
            return false;
        if (!multiline)
        {
            // Windows line ends become one space, then every remaining break does.
            size_t at = 0;
            // Pairs have to go first: "a\r\nb" gives "a b", while the two single replacements
            // alone would leave two spaces. After each replacement the search goes on from the
            // space just written.
            while ((at = pasted.find(u"\r\n", at)) != Str::npos)
                pasted.replace(at, 2, u" ");
            std::replace(pasted.begin(), pasted.end(), u'\n', u' ');
            std::replace(pasted.begin(), pasted.end(), u'\r', u' ');
        }
        ReplaceSelection(S(pasted));
        return true;
    }

    // ---- keys ----

    void TextEditor::InitKeyActions()
    {
        // The lists are static and filled once; later calls, from any editor, return here.
        if (s_Keys)
            return;
        s_Keys = xk::New<xk::List<Ref<Event>>>();
        // Parallel to s_Keys: the entry at one index belongs to the key at the same index, so both
        // lists must change together. The operation is stored as its number.
        s_Operations = xk::New<xk::List<int32_t>>();
        auto add = [](const Entry& e)
        {
            Ref<Event> key =
                Event::KeyboardEvent(xk::NewString(e.key, int32_t(std::char_traits<char16_t>::length(e.key))));
            // Each event is kept once. When an equal one is found, only its operation is replaced,
            // so the table added last wins and the search in HandleKeyEvent can stop at its first
            // match.
            for (int32_t i = 0; i < s_Keys->get_Count(); ++i)
                if (s_Keys->get_Item(i)->Equals(key))
                {
                    s_Operations->set_Item(i, int32_t(e.op));
                    return;
                }
            s_Keys->Add(key);
            s_Operations->Add(int32_t(e.op));
        };
        for (const Entry& e : kCommon)
            add(e);
        if (SystemInfo::get_operatingSystemFamily() == 1)
            for (const Entry& e : kCommandFamily)
                add(e);
        else
            for (const Entry& e : kOtherFamilies)
                add(e);
    }

    bool TextEditor::HandleKeyEvent(Ref<Event> e)
    {
        InitKeyActions();
        const EventModifiers saved = e->get_modifiers();
        // Caps lock is taken off only for the lookup, so that it has no part in the match.
        e->set_modifiers(EventModifiers(int32_t(saved) & ~int32_t(EventModifiers::CapsLock)));
        bool found = false;
        int32_t op = 0;
        for (int32_t i = 0; i < s_Keys->get_Count(); ++i)
            if (s_Keys->get_Item(i)->Equals(e))
            {
                found = true;
                op = s_Operations->get_Item(i);
                break;
            }
        // Put back before the operation runs, so the operation and whoever handles the event next
        // see the modifiers as they came.
        e->set_modifiers(saved);
        if (found)
            PerformOperation(EditOperation(op));
        // Tells whether the key is bound, not whether the text changed: the left key at index 0
        // moves nothing and still gives true. The result of PerformOperation is not used here.
        return found;
    }

    bool TextEditor::PerformOperation(EditOperation operation)
    {
        // Set for each operation, even one that leaves the cursor in place, so a key press scrolls
        // back to a cursor that was out of view.
        m_RevealCursor = true;
        switch (operation)
        {
        case Op::MoveLeft:
            MoveLeft();
            break;
        case Op::MoveRight:
            MoveRight();
            break;
        case Op::MoveUp:
            MoveUp();
            break;
        case Op::MoveDown:
            MoveDown();
            break;
        case Op::MoveLineStart:
            MoveLineStart();
            break;
        case Op::MoveLineEnd:
            MoveLineEnd();
            break;
        case Op::MoveTextStart:
            MoveTextStart();
            break;
        case Op::MoveTextEnd:
            MoveTextEnd();
            break;
        case Op::MoveGraphicalLineStart:
            MoveGraphicalLineStart();
            break;
        case Op::MoveGraphicalLineEnd:
            MoveGraphicalLineEnd();
            break;
        case Op::MoveWordLeft:
            MoveWordLeft();
            break;
        case Op::MoveWordRight:
            MoveWordRight();
            break;
        case Op::MoveParagraphForward:
            MoveParagraphForward();
            break;
        case Op::MoveParagraphBackward:
            MoveParagraphBackward();
            break;
        case Op::MoveToStartOfNextWord:
            MoveToStartOfNextWord();
            break;
        case Op::MoveToEndOfPreviousWord:
            MoveToEndOfPreviousWord();
            break;
        case Op::SelectLeft:
            SelectLeft();
            break;
        case Op::SelectRight:
            SelectRight();
            break;
        case Op::SelectUp:
            SelectUp();
            break;
        case Op::SelectDown:
            SelectDown();
            break;
        case Op::SelectTextStart:
            SelectTextStart();
            break;
        case Op::SelectTextEnd:
            SelectTextEnd();
            break;
        case Op::ExpandSelectGraphicalLineStart:
            ExpandSelectGraphicalLineStart();
            break;
        case Op::ExpandSelectGraphicalLineEnd:
            ExpandSelectGraphicalLineEnd();
            break;
        case Op::SelectGraphicalLineStart:
            SelectGraphicalLineStart();
            break;
        case Op::SelectGraphicalLineEnd:
            SelectGraphicalLineEnd();
            break;
        case Op::SelectWordLeft:
            SelectWordLeft();
            break;
        case Op::SelectWordRight:
            SelectWordRight();
            break;
        case Op::SelectToEndOfPreviousWord:
            SelectToEndOfPreviousWord();
            break;
        case Op::SelectToStartOfNextWord:
            SelectToStartOfNextWord();
            break;
        case Op::SelectParagraphBackward:
            SelectParagraphBackward();
            break;
        case Op::SelectParagraphForward:
            SelectParagraphForward();
            break;
        case Op::Delete:
            // The cases that return directly pass on whether the text changed. Those that break
            // reach the false at the end, as they only move, select or copy.
            return Delete();
        case Op::Backspace:
            return Backspace();
        case Op::DeleteWordBack:
            return DeleteWordBack();
        case Op::DeleteWordForward:
            return DeleteWordForward();
        case Op::DeleteLineBack:
            return DeleteLineBack();
        case Op::Cut:
            return Cut();
        case Op::Copy:
            // Copy leaves the text as it is, so unlike Cut and Paste it reports no change.
            Copy();
            break;
        case Op::Paste:
            return Paste();
        case Op::SelectAll:
            SelectAll();
            break;
        case Op::SelectNone:
            SelectNone();
            break;
        default:
            Debug::Log(xk::NewStringUtf8(
                ("Unimplemented text edit operation: " + std::to_string(int32_t(operation))).c_str()));
            break;
        }
        return false;
    }

    // ---- mouse ----

    void TextEditor::MoveCursorToPosition(Vector2 cursorPosition)
    {
        // The given point is relative to the visible part of the field; adding the scroll offset
        // makes it relative to the whole text, which the style measures.
        set_selectIndex(style->GetCursorStringIndex(get_localPosition(), Content(), cursorPosition + scrollOffset));
        Ref<Event> current = Event::get_current();
        // Without shift the cursor joins the select index and the selection is gone; with shift
        // the cursor stays and the text between is selected. A missing current event counts as no
        // shift.
        if (!current || !current->get_shift())
            set_cursorIndex(m_SelectIndex);
        DetectFocusChange();
    }

    void TextEditor::SelectToPosition(Vector2 cursorPosition)
    {
        int32_t i = style->GetCursorStringIndex(get_localPosition(), Content(), cursorPosition + scrollOffset);
        // A plain drag moves the cursor only; the select index stays where MoveCursorToPosition
        // put it.
        if (!m_MouseDragSelectsWholeWords)
        {
            set_cursorIndex(i);
            return;
        }
        i = Valid(i);
        // The anchor was stored when the whole-word drag was switched on or off, and the text may
        // have become shorter since.
        dragAnchorIndex = Valid(dragAnchorIndex);
        const int32_t anchor = dragAnchorIndex;
        const int32_t length = Length();
        if (dragSnapping == DragSnapping::Words)
        {
            // Both ends widen to whole runs, on the side that faces away from the other. In "foo
            // bar baz" with the anchor at 5, dragging to 1 gives cursor 0 and select index 7;
            // dragging to 9 gives cursor 11 and select index 4, so the anchor's word stays
            // selected either way.
            if (i < anchor)
            {
                set_cursorIndex(FindEndOfClassification(i, Direction::Backwards));
                set_selectIndex(FindEndOfClassification(anchor, Direction::Forwards));
            }
            else
            {
                set_cursorIndex(FindEndOfClassification(i, Direction::Forwards));
                set_selectIndex(FindEndOfClassification(anchor, Direction::Backwards));
            }
            return;
        }
        if (i < anchor)
        {
            set_cursorIndex(i == 0 ? 0 : LastLineFeedAtOrBefore(std::max(0, i - 2)) + 1);
            set_selectIndex(LastLineFeedAtOrBefore(std::min(length - 1, anchor)));
        }
        else
        {
            // Within the text the cursor stops on the line feed, which stays outside the
            // selection; at or past the end it takes the text length.
            set_cursorIndex(i >= length ? length : IndexOfEndOfLine(i));
            set_selectIndex(LastLineFeedAtOrBefore(std::max(0, anchor - 2)) + 1);
        }
    }

    // The present cursor becomes the anchor for SelectToPosition, so the cursor has to be placed
    // before this call.
    void TextEditor::MouseDragSelectsWholeWords(bool on)
    {
        m_MouseDragSelectsWholeWords = on;
        dragAnchorIndex = m_CursorIndex;
    }

    // ---- scrolling and drawing ----

    void TextEditor::UpdateScrollOffsetIfNeeded(Ref<Event> evt)
    {
        // A null event is treated as Layout, so nothing is measured. Layout and Repaint are left
        // out so that the scroll offset stays the same between them.
        const EventType type = evt ? evt->get_type() : EventType::Layout;
        if (type != EventType::Repaint && type != EventType::Layout)
            UpdateScrollOffset();
    }

    void TextEditor::UpdateScrollOffset()
    {
        // Starts at 0, 0 so that the cursor point comes out relative to the field, the same base
        // the scroll offset uses.
        const Rect local(0.0f, 0.0f, m_Position.get_width(), m_Position.get_height());
        graphicalCursorPos = style->GetCursorPixelPosition(local, Content(), m_CursorIndex);
        Ref<RectOffset> padding = style->get_padding();
        const Rect r = padding->Remove(m_Position);
        const Vector2 content(style->CalcSize(Content()).x, style->CalcHeight(Content(), m_Position.get_width()));
        const float lineHeight = style->get_lineHeight();
        // Text narrower than the field needs no scrolling, so an offset left from longer text is
        // dropped. Otherwise x changes only on a reveal request, which leaves a scroll position
        // set by other means alone.
        if (content.x < m_Position.get_width())
            scrollOffset.x = 0.0f;
        else if (m_RevealCursor)
        {
            // Moves just far enough to put the cursor on the right edge: with an inner width of
            // 100, cursor x 150 and offset 0, the offset becomes 50.
            if (graphicalCursorPos.x + 1.0f > scrollOffset.x + r.get_width())
                scrollOffset.x = graphicalCursorPos.x - r.get_width();
            // For a cursor left of the view: with offset 50, left padding 3 and cursor x 40, 40 is
            // below 53 and the offset becomes 37.
            if (graphicalCursorPos.x < scrollOffset.x + float(padding->get_left()))
                scrollOffset.x = graphicalCursorPos.x - float(padding->get_left());
        }
        if (content.y < r.get_height())
            scrollOffset.y = 0.0f;
        else if (m_RevealCursor)
        {
            // The bottom of the cursor's row must be visible, hence the line height. With inner
            // height 100, top padding 3, line height 15 and cursor y 120, 135 exceeds 103 and the
            // offset becomes 32.
            if (graphicalCursorPos.y + lineHeight > scrollOffset.y + r.get_height() + float(padding->get_top()))
                scrollOffset.y = graphicalCursorPos.y - r.get_height() - float(padding->get_top()) + lineHeight;
            if (graphicalCursorPos.y < scrollOffset.y + float(padding->get_top()))
                scrollOffset.y = graphicalCursorPos.y - float(padding->get_top());
        }
        const float vertical = float(padding->get_top() + padding->get_bottom());
        // Closes the gap below the text after it has become shorter. With content height 200,
        // inner height 100, padding 6 and offset 150, only 50 are left to show, so the offset goes
        // back to 94.
        if (scrollOffset.y > 0.0f && content.y - scrollOffset.y < r.get_height() + vertical)
            scrollOffset.y = content.y - r.get_height() - vertical;
        // The step above can go below zero when the text fits without its padding: 102 - 100 - 6
        // gives -4, which becomes 0.
        scrollOffset.y = std::max(scrollOffset.y, 0.0f);
        // One request moves the view once; after that the offset stays until the cursor changes or
        // a key operation asks again.
        m_RevealCursor = false;
    }

    void TextEditor::DrawCursor(Ref<System::String> newText)
    {
        // The text to draw may differ from the edited one, and the style reads it from the same
        // content object; so the edited text is kept here and put back at the end.
        Ref<System::String> saved = get_text();
        int32_t k = m_CursorIndex;
        const Str composition = U(GUIUtility::get_compositionString());
        // Text still being composed by the input method is not part of the edited text; it is only
        // placed into the drawn string.
        if (!composition.empty())
        {
            const Str t = U(newText);
            // The indices belong to the edited text, and newText may be shorter; substr would
            // throw for a start beyond its end.
            const size_t c = size_t(std::clamp(m_CursorIndex, 0, int32_t(t.size())));
            const size_t s = size_t(std::clamp(m_SelectIndex, 0, int32_t(t.size())));
            Content()->set_text(S(t.substr(0, c) + composition + t.substr(s)));
            // Puts the cursor point behind the composition: "abc" with the cursor at 1 and
            // composition "xy" is drawn as "axybc", and k becomes 3.
            k += int32_t(composition.size());
        }
        else
            Content()->set_text(newText);
        const Rect local(0.0f, 0.0f, m_Position.get_width(), m_Position.get_height());
        graphicalCursorPos = style->GetCursorPixelPosition(local, Content(), k);
        const Vector2 offset = style->get_contentOffset();
        // The scroll is applied by shifting the style's content offset. The style can be in use by
        // other controls too, so the old offset is restored after drawing.
        style->set_contentOffset(offset - scrollOffset);
        style->set_Internal_clipOffset(scrollOffset);
        // The cursor point is relative to the field and unscrolled, so the field's position is
        // added and the scroll taken off. One line height more puts the position below the
        // cursor's row.
        GUIUtility::set_compositionCursorPos(graphicalCursorPos +
                                             Vector2(m_Position.get_x(), m_Position.get_y() + style->get_lineHeight()) -
                                             scrollOffset);
        // During a composition the drawn range is the composition itself, from the cursor over its
        // length, and not the user's selection.
        if (composition.empty())
            style->DrawWithTextSelection(m_Position, Content(), controlID, m_CursorIndex, m_SelectIndex);
        else
            style->DrawWithTextSelection(m_Position, Content(), controlID, m_CursorIndex,
                                         m_CursorIndex + int32_t(composition.size()), true);
        if (altCursorIndex != -1)
            style->DrawCursor(m_Position, Content(), controlID, altCursorIndex);
        style->set_contentOffset(offset);
        style->set_Internal_clipOffset(Vector2::get_zero());
        // Writes to the content directly and not through set_text, so the indices are left exactly
        // as they were before the draw.
        Content()->set_text(saved);
    }

    void TextEditor::SaveBackup()
    {
        // The text and both indices are stored together, because the indices fit only the text
        // they were taken with.
        savedText = get_text();
        savedCursorIndex = m_CursorIndex;
        savedSelectIndex = m_SelectIndex;
    }
} // namespace KolviEngine
