#pragma once
// Zavazozizu.GLR_InputField: the text mesh package's editable field. It edits one string
// shown by a GLR_Text inside a viewport, checks every added character against a rule (the
// content-type presets, digits, a regular expression or a validator asset), and edits either
// through the on-screen keyboard (which owns the text where the platform has one: the field
// copies and validates it every late update) or from key events in place. Selections are
// held as string positions (indices into the text) and as caret positions (laid-out
// characters); every position is clamped to the text and to the text component's current
// records before use, and operations needing the text component do nothing without one.
// Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "KolviEngine/YieldInstruction.h"
#include "textmesh/GLR_Text.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/InputFieldTypes.h"
#include "ui/LayoutInterfaces.h"
#include "ui/Scrollbar.h"
#include "ui/VertexHelper.h"
#include "xk/iterator.h"
#include "ui/Selectable.h"
#include "xk/delegate.h"

namespace KolviEngine
{
    class Event;
}

namespace Zavazozizu
{
    using xk::Ref;

    // A validator asset: inserts the character itself (text and position by reference) and
    // returns non-zero to accept it.
    class GLR_InputValidator : public KolviEngine::ScriptableObject
    {
        XK_CLASS(GLR_InputValidator, KolviEngine::ScriptableObject)
      public:
        virtual char16_t Validate(Ref<System::String>& text, int32_t& pos, char16_t ch) = 0;
    };

    class GLR_InputField;
} // namespace Zavazozizu
namespace KolviEngine::UI
{
    template <class Field> struct InputFieldEditor;
}
namespace Zavazozizu
{
    class GLR_InputField : public KolviEngine::UI::Selectable,
                           public KolviEngine::EventSystems::IUpdateSelectedHandler,
                           public KolviEngine::EventSystems::IBeginDragHandler,
                           public KolviEngine::EventSystems::IDragHandler,
                           public KolviEngine::EventSystems::IEndDragHandler,
                           public KolviEngine::EventSystems::IPointerClickHandler,
                           public KolviEngine::EventSystems::ISubmitHandler,
                           public KolviEngine::EventSystems::IScrollHandler,
                           public KolviEngine::UI::ICanvasElement,
                           public KolviEngine::UI::ILayoutElement
    {
        XK_CLASS(GLR_InputField, KolviEngine::UI::Selectable)
        friend struct KolviEngine::UI::InputFieldEditor<GLR_InputField>;

      public:
        KOLVI_INPUT_FIELD_NESTED_TYPES
        enum class CharacterValidation : int32_t
        {
            None = 0,
            Digit = 1,
            Integer = 2,
            Decimal = 3,
            Alphanumeric = 4,
            Name = 5,
            Regex = 6,
            EmailAddress = 7,
            CustomValidator = 8,
        };
        using TextEvent = KolviEngine::Events::KolviEvent1<Ref<System::String>>;
        class SelectionEvent : public TextEvent
        {
            XK_CLASS(SelectionEvent, TextEvent)
        };
        using TextRangeEvent = KolviEngine::Events::KolviEvent3<Ref<System::String>, int32_t, int32_t>;
        class TextSelectionEvent : public TextRangeEvent
        {
            XK_CLASS(TextSelectionEvent, TextRangeEvent)
        };
        class TouchScreenKeyboardEvent
            : public KolviEngine::Events::KolviEvent1<KolviEngine::TouchScreenKeyboard::Status>
        {
            XK_CLASS(TouchScreenKeyboardEvent,
                     KolviEngine::Events::KolviEvent1<KolviEngine::TouchScreenKeyboard::Status>)
        };
        // Where this field differs from the UI library's in the shared editing core: a paste
        // leaves the label to the event loop, a name asks for the default keyboard, a PIN
        // takes digits only.
        static constexpr bool kLabelAfterPaste = false;
        static constexpr KolviEngine::TouchScreenKeyboardType kNameKeyboard =
            KolviEngine::TouchScreenKeyboardType::Default;
        static constexpr CharacterValidation kPinValidation = CharacterValidation::Digit;
        Ref<KolviEngine::RectTransform> m_TextViewport;
        Ref<GLR_Text> m_TextComponent;
        Ref<KolviEngine::UI::Graphic> m_Placeholder;
        Ref<KolviEngine::UI::Scrollbar> m_VerticalScrollbar;
        float m_ScrollSensitivity = 1.0f;
        ContentType m_ContentType = ContentType::Standard;
        InputType m_InputType = InputType::Standard;
        char16_t m_AsteriskChar = u'*';
        KolviEngine::TouchScreenKeyboardType m_KeyboardType = KolviEngine::TouchScreenKeyboardType::Default;
        LineType m_LineType = LineType::SingleLine;
        bool m_HideMobileInput = false;
        bool m_HideSoftKeyboard = false;
        CharacterValidation m_CharacterValidation = CharacterValidation::None;
        Ref<System::String> m_RegexPattern;
        float m_PointSize = 14.0f;
        int32_t m_CharacterLimit = 0;
        Ref<SubmitEvent> m_OnEndEdit;
        Ref<SubmitEvent> m_OnSubmit;
        Ref<SelectionEvent> m_OnSelect;
        Ref<SelectionEvent> m_OnDeselect;
        Ref<TextSelectionEvent> m_OnTextSelection;
        Ref<TextSelectionEvent> m_OnEndTextSelection;
        Ref<OnChangeEvent> m_OnValueChanged;
        Ref<TouchScreenKeyboardEvent> m_OnKeyboardStatusChanged;
        Ref<OnValidateInput> m_OnValidateInput;
        KolviEngine::Color m_CaretColor;
        bool m_CustomCaretColor = false;
        KolviEngine::Color m_SelectionColor;
        Ref<System::String> m_Text;
        float m_CaretBlinkRate = 0.85f;
        int32_t m_CaretWidth = 1;
        bool m_ReadOnly = false;
        bool m_RichText = true;
        Ref<GLR_FontAsset> m_FontAsset;
        bool m_OnFocusSelectAll = true;
        bool m_ResetOnDeactivation = true;
        bool m_RestoreOriginalTextOnEscape = true;
        bool m_RichTextEditingAllowed = false;
        int32_t m_LineLimit = 0;
        Ref<GLR_InputValidator> m_InputValidator;

        Ref<KolviEngine::TouchScreenKeyboard> m_Keyboard;
        int32_t m_StringPosition = 0;
        int32_t m_StringSelectPosition = 0;
        int32_t m_CaretPosition = 0;
        int32_t m_CaretSelectPosition = 0;
        bool m_AllowInput = false;
        bool m_ShouldActivateNextUpdate = false;
        Ref<System::String> m_OriginalText;
        bool m_WasCanceled = false;
        bool m_HasDoneFocusTransition = false;
        bool m_ReleaseSelection = false;
        bool m_SelectionStillActive = false;
        bool m_TouchKeyboardAllowsInPlaceEditing = false;
        bool m_IsUpdatingLabel = false;
        bool m_IsSelectAll = false;
        // A text-selection event went out and its end has not yet.
        bool m_IsTextSelectionReported = false;
        bool m_LastKeyWasBackspace = false;
        // The event every popped key event is read into (made on first use).
        Ref<KolviEngine::Event> m_ProcessingEvent;
        // The caret object and what is drawn into it.
        Ref<KolviEngine::RectTransform> m_CaretRectTrans;
        Ref<KolviEngine::CanvasRenderer> m_CachedInputRenderer;
        Ref<KolviEngine::Mesh> m_Mesh;
        Ref<xk::Array<KolviEngine::UIVertex>> m_CursorVerts;
        bool m_CaretVisible = false;
        Ref<KolviEngine::Coroutine> m_BlinkCoroutine;
        float m_BlinkStartTime = 0;
        bool m_IsDragging = false;
        float m_LastPointerDownTime = 0;
        float m_DoubleClickDelay = 0.5f;
        KolviEngine::Vector2 m_LastCaretPosition;
        bool m_ForceViewportAdjustment = false;
        float m_ScrollPosition = 0;
        bool m_IsScrollbarUpdateRequired = false;
        bool m_IsUpdatingScrollbarValues = false;
        bool m_DragOutsideViewport = false;
        Ref<KolviEngine::Coroutine> m_DragCoroutine;
        Ref<KolviEngine::WaitForSecondsRealtime> m_DragWait;
        bool m_IsDrivenByLayout = false;
        Ref<KolviEngine::GameObject> m_PreviouslySelectedObject;
        float m_LastClickTime = 0;
        // Positions set from outside: the other pair follows at the next drawing.
        bool m_StringPositionDirty = false;
        bool m_CaretPositionDirty = false;

        void ctor();

        Ref<System::String> get_text() { return m_Text; }
        void set_text(Ref<System::String> value) { SetText(value, true); }
        void SetTextWithoutNotify(Ref<System::String> value) { SetText(value, false); }
        bool get_isFocused() { return m_AllowInput; }
        Ref<GLR_Text> get_textComponent() { return m_TextComponent; }
        void set_textComponent(Ref<GLR_Text> value);
        Ref<KolviEngine::UI::Scrollbar> get_verticalScrollbar() { return m_VerticalScrollbar; }
        void set_verticalScrollbar(Ref<KolviEngine::UI::Scrollbar> value);
        float get_scrollSensitivity() { return m_ScrollSensitivity; }
        void set_scrollSensitivity(float value);
        float get_pointSize() { return m_PointSize; }
        void set_pointSize(float value);
        Ref<GLR_FontAsset> get_fontAsset() { return m_FontAsset; }
        void set_fontAsset(Ref<GLR_FontAsset> value);
        bool get_richText() { return m_RichText; }
        void set_richText(bool value);
        Ref<KolviEngine::UI::Graphic> get_placeholder() { return m_Placeholder; }
        void set_placeholder(Ref<KolviEngine::UI::Graphic> value) { m_Placeholder = value; }
        ContentType get_contentType() { return m_ContentType; }
        void set_contentType(ContentType value);
        LineType get_lineType() { return m_LineType; }
        void set_lineType(LineType value);
        int32_t get_lineLimit() { return m_LineLimit; }
        void set_lineLimit(int32_t value);
        InputType get_inputType() { return m_InputType; }
        void set_inputType(InputType value);
        KolviEngine::TouchScreenKeyboardType get_keyboardType() { return m_KeyboardType; }
        void set_keyboardType(KolviEngine::TouchScreenKeyboardType value);
        CharacterValidation get_characterValidation() { return m_CharacterValidation; }
        void set_characterValidation(CharacterValidation value);
        Ref<GLR_InputValidator> get_inputValidator() { return m_InputValidator; }
        void set_inputValidator(Ref<GLR_InputValidator> value);
        Ref<System::String> get_regexPattern() { return m_RegexPattern; }
        void set_regexPattern(Ref<System::String> value) { m_RegexPattern = value; }
        int32_t get_characterLimit() { return m_CharacterLimit; }
        void set_characterLimit(int32_t value);
        bool get_readOnly() { return m_ReadOnly; }
        void set_readOnly(bool value) { m_ReadOnly = value; }
        bool get_multiLine() { return m_LineType != LineType::SingleLine; }
        bool get_wasCanceled() { return m_WasCanceled; }
        bool get_shouldHideMobileInput();
        bool get_shouldHideSoftKeyboard();
        Ref<OnChangeEvent> get_onValueChanged() { return m_OnValueChanged; }
        Ref<SubmitEvent> get_onEndEdit() { return m_OnEndEdit; }
        Ref<SubmitEvent> get_onSubmit() { return m_OnSubmit; }
        Ref<SelectionEvent> get_onSelect() { return m_OnSelect; }
        Ref<SelectionEvent> get_onDeselect() { return m_OnDeselect; }
        Ref<TouchScreenKeyboardEvent> get_onKeyboardStatusChanged() { return m_OnKeyboardStatusChanged; }
        void set_onEndEdit(Ref<SubmitEvent> value);
        void set_onSubmit(Ref<SubmitEvent> value);
        void set_onSelect(Ref<SelectionEvent> value);
        void set_onDeselect(Ref<SelectionEvent> value);
        Ref<TextSelectionEvent> get_onTextSelection() { return m_OnTextSelection; }
        void set_onTextSelection(Ref<TextSelectionEvent> value);
        Ref<TextSelectionEvent> get_onEndTextSelection() { return m_OnEndTextSelection; }
        void set_onEndTextSelection(Ref<TextSelectionEvent> value);
        void set_onValueChanged(Ref<OnChangeEvent> value);
        void set_onKeyboardStatusChanged(Ref<TouchScreenKeyboardEvent> value);
        Ref<KolviEngine::RectTransform> get_textViewport() { return m_TextViewport; }
        void set_textViewport(Ref<KolviEngine::RectTransform> value);
        float get_caretBlinkRate() { return m_CaretBlinkRate; }
        void set_caretBlinkRate(float value);
        int32_t get_caretWidth() { return m_CaretWidth; }
        void set_caretWidth(int32_t value);
        // The text's own colour unless the field has a caret colour of its own.
        KolviEngine::Color get_caretColor();
        void set_caretColor(KolviEngine::Color value);
        bool get_customCaretColor() { return m_CustomCaretColor; }
        void set_customCaretColor(bool value);
        KolviEngine::Color get_selectionColor() { return m_SelectionColor; }
        void set_selectionColor(KolviEngine::Color value);
        char16_t get_asteriskChar() { return m_AsteriskChar; }
        void set_asteriskChar(char16_t value);
        bool get_onFocusSelectAll() { return m_OnFocusSelectAll; }
        void set_onFocusSelectAll(bool value) { m_OnFocusSelectAll = value; }
        bool get_resetOnDeactivation() { return m_ResetOnDeactivation; }
        void set_resetOnDeactivation(bool value) { m_ResetOnDeactivation = value; }
        bool get_restoreOriginalTextOnEscape() { return m_RestoreOriginalTextOnEscape; }
        void set_restoreOriginalTextOnEscape(bool value) { m_RestoreOriginalTextOnEscape = value; }
        bool get_richTextEditingAllowed() { return m_RichTextEditingAllowed; }
        void set_richTextEditingAllowed(bool value) { m_RichTextEditingAllowed = value; }
        void set_shouldHideMobileInput(bool value);
        void set_shouldHideSoftKeyboard(bool value);
        // The pending input-method composition (empty when none).
        Ref<System::String> get_compositionString();
        Ref<OnValidateInput> get_onValidateInput() { return m_OnValidateInput; }
        void set_onValidateInput(Ref<OnValidateInput> value) { m_OnValidateInput = value; }
        Ref<KolviEngine::TouchScreenKeyboard> get_touchScreenKeyboard() { return m_Keyboard; }
        int32_t get_stringPosition() { return m_StringSelectPosition + CompositionLength(); }
        void set_stringPosition(int32_t value);
        int32_t get_selectionStringAnchorPosition() { return m_StringPosition + CompositionLength(); }
        int32_t get_selectionStringFocusPosition() { return m_StringSelectPosition + CompositionLength(); }
        void set_selectionStringAnchorPosition(int32_t value);
        void set_selectionStringFocusPosition(int32_t value);

        // Caret positions (laid-out characters); setting them marks the string positions to
        // follow at the next drawing.
        KOLVI_INPUT_FIELD_CARET_ACCESSORS
        // The package's text-changed notification: the caret positions follow a relaid text.
        void OnTextChanged(Ref<GLR_Text> text);

        void SetText(Ref<System::String> value, bool sendCallback);
        char16_t Validate(Ref<System::String> text, int32_t pos, char16_t ch);
        virtual bool IsValidChar(char16_t c) { return c != 127; }
        virtual void Append(Ref<System::String> input);
        virtual void Append(char16_t input);
        EditState KeyPressed(const KeyPress& key);
        void ProcessEvent(Ref<KolviEngine::Event> e);
        void SelectAll();
        void ActivateInputField();
        void DeactivateInputField(bool clearSelection = false);
        void ReleaseSelection();
        void ForceLabelUpdate() { UpdateLabel(); }

        void OnSelect(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
        void OnDeselect(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
        void OnPointerClick(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnBeginDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override
        {
            SetDragging(eventData, true);
        }
        void OnDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnEndDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override
        {
            SetDragging(eventData, false);
        }
        void OnSubmit(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
        void OnUpdateSelected(Ref<KolviEngine::EventSystems::BaseEventData> eventData) override;
        void OnScroll(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void DoStateTransition(SelectionState state, bool instant) override;
        void OnEnable() override;
        void OnDisable() override;
        void LateUpdate();

        void Rebuild(KolviEngine::UI::CanvasUpdate update) override;
        void LayoutComplete() override {}
        void GraphicUpdateComplete() override {}
        Ref<KolviEngine::Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }
        Ref<KolviEngine::Mesh> get_mesh();

        void CalculateLayoutInputHorizontal() override {}
        void CalculateLayoutInputVertical() override {}
        float get_minWidth() override { return 0; }
        float get_preferredWidth() override;
        float get_flexibleWidth() override { return -1; }
        float get_minHeight() override { return 0; }
        float get_preferredHeight() override;
        float get_flexibleHeight() override { return -1; }
        int32_t get_layoutPriority() override { return 1; }

        // Caret moves between lines (multi-line fields; a single line goes to its ends). `toEnd`:
        // from the first line up goes to the text start, from the last down to its end.
        void MoveUp(bool shift, bool goToFirstChar = true) { MoveLines(true, false, shift, goToFirstChar); }
        void MoveDown(bool shift, bool goToLastChar = true) { MoveLines(false, false, shift, goToLastChar); }
        void MovePageUp(bool shift, bool goToFirstChar = true) { MoveLines(true, true, shift, goToFirstChar); }
        void MovePageDown(bool shift, bool goToLastChar = true) { MoveLines(false, true, shift, goToLastChar); }
        int32_t GetStringIndexFromCaretPosition(int32_t caretPosition);
        // To the start or end of the caret's line (with control: of the text).
        void MoveToStartOfLine(bool shift, bool ctrl);
        void MoveToEndOfLine(bool shift, bool ctrl);

      private:
        int32_t CompositionLength();
        int32_t TextLength();
        bool InPlaceEditing();
        bool HasSelection() { return get_selectionStringAnchorPosition() != get_selectionStringFocusPosition(); }
        void SetStringPositions(int32_t anchor, int32_t focus);
        void ActivateInputFieldInternal();
        void UpdateLabel();
        void ApplyWordWrapping();
        void EnforceContentType();
        void SetToCustom();
        void SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed);
        char16_t ValidateRegex(char16_t ch);
        int32_t InsertionIndex() { return m_StringPosition; }
        void MoveAfterInsert(char16_t c, int32_t index);
        bool RemoveBeforeCaret();
        bool RemoveAtCaret();
        bool KeepsCaretBlinking() { return m_AllowInput || m_SelectionStillActive; }
        void DeleteSelection();
        // The refresh after an edit: the keyboard's text, the label, the change event.
        void EditDone();
        // After a key ended the edit: submit, leave the field, lay the label out.
        void FinishEditFromKeys();
        Ref<System::String> GetSelectedString();
        void MoveLeft(bool shift, bool ctrl);
        void MoveRight(bool shift, bool ctrl);
        void MoveTextStart(bool shift);
        void MoveTextEnd(bool shift);
        void SendOnValueChanged();
        void SendOnEndEdit();
        void SendEndTextSelection();
        void SendOnSubmit();
        void SendKeyboardStatus(KolviEngine::TouchScreenKeyboard::Status status);
        int32_t GetCaretPositionFromStringIndex(int32_t stringIndex);
        void UpdateCaretPositions();
        // The string positions from the open keyboard's selection, when it reports one.
        void UpdateStringPositionFromKeyboard();
        // Whatever dirties the text component's vertices also redraws the caret and the label.
        void ListenToTextComponent(bool listen);
        void MarkGeometryAsDirty();
        // Moves the text inside the viewport so that a caret at (x, y) of this height shows.
        void AdjustTextPositionRelativeToViewport(KolviEngine::Vector2 start, float height, bool isCharVisible);
        void ScrollToRelative(float position);
        // The scrollbar follows the text (requested refreshes run in the late update).
        void UpdateScrollbar();
        void OnScrollbarValueChange(float value);
        void ListenToScrollbar(bool listen);
        // Character searches of the caret moves between lines and pages.
        int32_t LineUpCharacterPosition(int32_t position, bool goToFirstChar);
        int32_t LineDownCharacterPosition(int32_t position, bool goToLastChar);
        int32_t PageUpCharacterPosition(int32_t position, bool goToFirstChar);
        int32_t PageDownCharacterPosition(int32_t position, bool goToLastChar);
        int32_t ClosestOnLine(int32_t from, int32_t to, int32_t position, int32_t fallback);
        void MoveVertically(int32_t target, bool shift);
        // The laid-out characters of the current text in visible-character editing; null in rich
        // editing or without records.
        const GLR_CharacterInfo* CurrentCharacters(int32_t& count);
        void MoveLines(bool up, bool page, bool shift, bool toEnd);
        void PageScrollStep(bool up);
        xk::Iterator MouseDragOutsideRect(Ref<KolviEngine::EventSystems::PointerEventData> eventData);
        bool MayDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData);
        // A drag that may select starts or ends.
        void SetDragging(Ref<KolviEngine::EventSystems::PointerEventData> eventData, bool dragging);
        // The string position a press or drag at `screen` gives (false: no side hit).
        bool StringPositionAt(KolviEngine::Vector2 screen, Ref<KolviEngine::Camera> camera, bool forPress,
                              int32_t& position, int32_t& character);
        void CreateCaretObject();
        void AssignPositioningIfNeeded();
        void SetCaretVisible();
        xk::Iterator CaretBlink();
        void FillCaretMesh();
        void GenerateCaret(Ref<KolviEngine::UI::VertexHelper> vbo);
        void GenerateHighlight(Ref<KolviEngine::UI::VertexHelper> vbo);
    };
} // namespace Zavazozizu

KOLVI_INPUT_FIELD_ENUM_DECLS(Zavazozizu::GLR_InputField)
