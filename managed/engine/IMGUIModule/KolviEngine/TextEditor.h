#pragma once
// KolviEngine.TextEditor: the editing state of one immediate-mode text field: the text, the
// cursor (cursorIndex, the moving end) and the selection anchor (selectIndex), the scroll
// offset that keeps the cursor in view, and double-click and drag snapping. Geometry comes
// from the field's style; the copy buffer, keyboard focus and composition string from
// GUIUtility. Indices are UTF-16 positions 0..length and never rest between the halves of
// a surrogate pair: every setter clamps and moves them to a valid index. Main thread.

#include "KolviEngine/Event.h"
#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "KolviEngine/Vector2.h"

#include <string>

namespace KolviEngine
{
    using xk::Ref;

    class TextEditor : public System::Object
    {
        XK_CLASS(TextEditor, System::Object)
      public:
        enum class DragSnapping : uint8_t
        {
            Words = 0,
            Paragraphs = 1,
        };
        enum class CharacterType : int32_t
        {
            LetterLike = 0,
            Symbol = 1,
            Symbol2 = 2,
            WhiteSpace = 3,
        };
        enum class Direction : int32_t
        {
            Forwards = 0,
            Backwards = 1,
        };
        enum class EditOperation : int32_t
        {
            MoveLeft = 0,
            MoveRight = 1,
            MoveUp = 2,
            MoveDown = 3,
            MoveLineStart = 4,
            MoveLineEnd = 5,
            MoveTextStart = 6,
            MoveTextEnd = 7,
            MovePageUp = 8,
            MovePageDown = 9,
            MoveGraphicalLineStart = 10,
            MoveGraphicalLineEnd = 11,
            MoveWordLeft = 12,
            MoveWordRight = 13,
            MoveParagraphForward = 14,
            MoveParagraphBackward = 15,
            MoveToStartOfNextWord = 16,
            MoveToEndOfPreviousWord = 17,
            SelectLeft = 18,
            SelectRight = 19,
            SelectUp = 20,
            SelectDown = 21,
            SelectTextStart = 22,
            SelectTextEnd = 23,
            SelectPageUp = 24,
            SelectPageDown = 25,
            ExpandSelectGraphicalLineStart = 26,
            ExpandSelectGraphicalLineEnd = 27,
            SelectGraphicalLineStart = 28,
            SelectGraphicalLineEnd = 29,
            SelectWordLeft = 30,
            SelectWordRight = 31,
            SelectToEndOfPreviousWord = 32,
            SelectToStartOfNextWord = 33,
            SelectParagraphBackward = 34,
            SelectParagraphForward = 35,
            Delete = 36,
            Backspace = 37,
            DeleteWordBack = 38,
            DeleteWordForward = 39,
            DeleteLineBack = 40,
            Cut = 41,
            Copy = 42,
            Paste = 43,
            SelectAll = 44,
            SelectNone = 45,
        };

        Ref<TouchScreenKeyboard> onScreenKeyboard;
        int32_t controlID = 0;
        Ref<GUIStyle> style;
        bool multiline = false;
        bool isPasswordField = false;
        bool m_HasFocus = false;
        Vector2 scrollOffset;
        Ref<GUIContent> m_Content;
        Rect m_Position;
        int32_t m_CursorIndex = 0;
        int32_t m_SelectIndex = 0;
        bool m_RevealCursor = false;
        Vector2 graphicalCursorPos;
        Vector2 graphicalSelectCursorPos;
        bool m_MouseDragSelectsWholeWords = false;
        int32_t dragAnchorIndex = 0;
        DragSnapping dragSnapping = DragSnapping::Words;
        bool wordJustSelected = false;
        int32_t altCursorIndex = -1;
        Ref<System::String> savedText;
        int32_t savedCursorIndex = 0;
        int32_t savedSelectIndex = 0;

        void ctor();

        Ref<System::String> get_text() { return Content()->get_text(); }
        void set_text(Ref<System::String> value);
        Rect get_position() { return m_Position; }
        void set_position(Rect value);
        virtual Rect get_localPosition() { return m_Position; }
        int32_t get_cursorIndex() { return m_CursorIndex; }
        void set_cursorIndex(int32_t value);
        int32_t get_selectIndex() { return m_SelectIndex; }
        void set_selectIndex(int32_t value);
        bool get_hasSelection() { return m_CursorIndex != m_SelectIndex; }
        bool get_hasFocus() { return m_HasFocus; }
        Ref<GUIContent> get_content() { return Content(); }
        Ref<System::String> get_SelectedText();
        int32_t get_altCursorPosition() { return altCursorIndex; }
        void set_altCursorPosition(int32_t value) { altCursorIndex = value; }

        void OnFocus();
        void OnLostFocus();
        void DetectFocusChange();
        virtual void OnDetectFocusChange();
        virtual void OnCursorIndexChange() {}
        virtual void OnSelectIndexChange() {}
        bool HandleKeyEvent(Ref<Event> e);
        bool PerformOperation(EditOperation operation);

        void MoveLeft();
        void MoveRight();
        void MoveUp();
        void MoveDown();
        void MoveLineStart();
        void MoveLineEnd();
        void MoveTextStart();
        void MoveTextEnd();
        void MoveGraphicalLineStart();
        void MoveGraphicalLineEnd();
        void MoveWordLeft();
        void MoveWordRight();
        void MoveParagraphForward();
        void MoveParagraphBackward();
        void MoveToStartOfNextWord();
        void MoveToEndOfPreviousWord();
        void SelectLeft();
        void SelectRight();
        void SelectUp();
        void SelectDown();
        void SelectTextStart();
        void SelectTextEnd();
        void ExpandSelectGraphicalLineStart();
        void ExpandSelectGraphicalLineEnd();
        void SelectGraphicalLineStart();
        void SelectGraphicalLineEnd();
        void SelectWordLeft();
        void SelectWordRight();
        void SelectToEndOfPreviousWord();
        void SelectToStartOfNextWord();
        void SelectParagraphBackward();
        void SelectParagraphForward();
        void SelectAll();
        void SelectNone();
        void SelectCurrentWord();
        void SelectCurrentParagraph();
        bool DeleteSelection();
        bool Delete();
        bool Backspace();
        bool DeleteWordBack();
        bool DeleteWordForward();
        bool DeleteLineBack();
        void ReplaceSelection(Ref<System::String> replace);
        void Insert(char16_t c);
        void Copy();
        bool Cut();
        bool Paste();

        void MoveCursorToPosition(Vector2 cursorPosition);
        void SelectToPosition(Vector2 cursorPosition);
        void MouseDragSelectsWholeWords(bool on);
        void SetDragSnapping(DragSnapping snapping) { dragSnapping = snapping; }
        void UpdateScrollOffsetIfNeeded(Ref<Event> evt);
        void UpdateScrollOffset();
        void DrawCursor(Ref<System::String> newText);
        void SaveBackup();
        void ClearCursorPos() { altCursorIndex = -1; }

        int32_t NextCodePointIndex(int32_t index);
        int32_t PreviousCodePointIndex(int32_t index);
        CharacterType ClassifyChar(int32_t index);
        int32_t FindNextSeparator(int32_t startPos);
        int32_t FindPrevSeparator(int32_t startPos);
        int32_t FindStartOfNextWord(int32_t p);
        int32_t FindEndOfPreviousWord(int32_t p);
        int32_t FindEndOfClassification(int32_t p, Direction dir);
        int32_t IndexOfEndOfLine(int32_t startIndex);
        int32_t GetGraphicalLineStart(int32_t p);
        int32_t GetGraphicalLineEnd(int32_t p);
        void GrabGraphicalCursorPos();

        // The key table: key-down events and their operations, built once.
        static inline constinit Ref<xk::List<Ref<Event>>> s_Keys;
        static inline constinit Ref<xk::List<int32_t>> s_Operations;
        static void InitKeyActions();

      private:
        // Moves the cursor, selecting nothing, forwards to the next word's start or backwards to the
        // previous word's end.
        void MoveToWordEdge(Direction dir);
        Ref<GUIContent> Content();
        int32_t Length();
        char16_t At(int32_t i);
        int32_t Valid(int32_t index);
        int32_t LastLineFeedAtOrBefore(int32_t index);
        void SetText(const std::u16string& text);
    };
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::TextEditor::DragSnapping)
XK_ENUM_DECL(KolviEngine::TextEditor::CharacterType)
XK_ENUM_DECL(KolviEngine::TextEditor::Direction)
XK_ENUM_DECL(KolviEngine::TextEditor::EditOperation)
