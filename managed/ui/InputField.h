/*
 * Declares one widget class whose state sits in plain members and whose inputs arrive through
 * selection, drag, click, submit, canvas and layout interfaces. Both text setters meet in SetText,
 * and typed characters have their own entry points in Append and Validate. Caret and selection are
 * a pair of stored indices. The internal accessors shift these by the length of the open
 * composition string, and the drawn window is tested in those shifted positions. Focus is a single
 * flag, m_AllowInput, which the caret's blinking also follows. Everything here is unsynchronised
 * shared state, so methods and running iterators see each other's changes at once.
 */
#pragma once
// KolviEngine.UI.InputField: the editable single-string widget. It owns the text and shows
// a processed window of it (password mask, composition string, the part that fits) through
// a separate text graphic, validates every added character (content-type presets or a
// custom validator), and edits in one of two ways: where the platform has an on-screen
// keyboard the keyboard owns the text and the field copies it in every late update;
// elsewhere the field itself takes key events. Caret and selection are drawn as quads into
// a caret object just behind the text. Stored positions are clamped into the text
// whenever they are set. Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/TextGenerator.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "KolviEngine/YieldInstruction.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/InputFieldTypes.h"
#include "ui/LayoutInterfaces.h"
#include "ui/Selectable.h"
#include "ui/Text.h"
#include "ui/VertexHelper.h"
#include "xk/delegate.h"
#include "xk/iterator.h"

namespace KolviEngine
{
    // Forward declarations are enough because this header only names these types inside Ref or in
    // signatures. A source file that uses their members has to include their headers itself.
    class CanvasRenderer;
    class Event;
} // namespace KolviEngine
namespace KolviEngine::EventSystems
{
    class BaseInput;
}

namespace KolviEngine::UI
{
    // A specialisation can be made a friend without its definition, so the template is only
    // declared here. The friendship below opens the private section to
    // InputFieldEditor<InputField>, so look there too before renaming or changing a private
    // member.
    template <class Field> struct InputFieldEditor;

    class InputField : public Selectable,
                       public EventSystems::IUpdateSelectedHandler,
                       public EventSystems::IBeginDragHandler,
                       public EventSystems::IDragHandler,
                       public EventSystems::IEndDragHandler,
                       public EventSystems::IPointerClickHandler,
                       public EventSystems::ISubmitHandler,
                       public ICanvasElement,
                       public ILayoutElement
    {
        XK_CLASS(InputField, Selectable)
        friend struct InputFieldEditor<InputField>;

      public:
        // The nested types have to come before the fields and signatures that use them, because a
        // member's declared type is looked up only in what precedes it.
        KOLVI_INPUT_FIELD_NESTED_TYPES
        enum class CharacterValidation : int32_t
        {
            // The values are written out, so reordering the entries does not change a number that
            // is already in use. A new rule needs a number of its own.
            None = 0,
            Integer = 1,
            Decimal = 2,
            Alphanumeric = 3,
            Name = 4,
            EmailAddress = 5,
        };

        static constexpr int32_t kMaxTextLength = 16382;
        // Where this field differs from the text package's in the shared editing core: a
        // paste lays the label out at once, a name asks for the name keyboard, a PIN is an
        // integer.
        static constexpr bool kLabelAfterPaste = true;
        static constexpr TouchScreenKeyboardType kNameKeyboard = TouchScreenKeyboardType::NamePhonePad;
        static constexpr CharacterValidation kPinValidation = CharacterValidation::Integer;

        Ref<TouchScreenKeyboard> m_Keyboard;
        Ref<Text> m_TextComponent;
        Ref<Graphic> m_Placeholder;
        ContentType m_ContentType = ContentType::Standard;
        InputType m_InputType = InputType::Standard;
        char16_t m_AsteriskChar = u'*';
        TouchScreenKeyboardType m_KeyboardType = TouchScreenKeyboardType::Default;
        LineType m_LineType = LineType::SingleLine;
        bool m_HideMobileInput = false;
        CharacterValidation m_CharacterValidation = CharacterValidation::None;
        int32_t m_CharacterLimit = 0;
        Ref<SubmitEvent> m_OnEndEdit;
        Ref<OnChangeEvent> m_OnValueChanged;
        Ref<OnValidateInput> m_OnValidateInput;
        Color m_CaretColor;
        bool m_CustomCaretColor = false;
        Color m_SelectionColor;
        Ref<System::String> m_Text;
        float m_CaretBlinkRate = 0.85f;
        int32_t m_CaretWidth = 1;
        bool m_ReadOnly = false;

        // One end of the selection, and the index InsertionIndex returns. It leaves out the
        // composition string, so it counts positions in m_Text.
        int32_t m_CaretPosition = 0;
        // The other end. The two are in no fixed order: 2 and 5 cover the same three characters as
        // 5 and 2, so code that cuts or copies the range must sort them first. Equal values mean
        // that nothing is selected.
        int32_t m_CaretSelectPosition = 0;
        Ref<RectTransform> m_CaretRectTransform;
        Ref<xk::Array<UIVertex>> m_CursorVerts;
        Ref<TextGenerator> m_InputTextCache;
        Ref<CanvasRenderer> m_CachedInputRenderer;
        bool m_PreventFontCallback = false;
        Ref<Mesh> m_Mesh;
        // The focus flag itself: get_isFocused and KeepsCaretBlinking both return it. Clearing it
        // therefore also ends the condition for blinking.
        bool m_AllowInput = false;
        bool m_ShouldActivateNextUpdate = false;
        bool m_UpdateDrag = false;
        bool m_DragPositionOutOfBounds = false;
        bool m_CaretVisible = false;
        Ref<Coroutine> m_BlinkCoroutine;
        float m_BlinkStartTime = 0;
        // Start of the drawn window. It is compared with caret positions that already include the
        // composition length, so it must not be taken for an index into m_Text while a composition
        // is open.
        int32_t m_DrawStart = 0;
        int32_t m_DrawEnd = 0;
        Ref<Coroutine> m_DragCoroutine;
        Ref<System::String> m_OriginalText;
        bool m_WasCanceled = false;
        bool m_HasDoneFocusTransition = false;
        Ref<WaitForSecondsRealtime> m_WaitForSecondsRealtime;
        bool m_TouchKeyboardAllowsInPlaceEditing = false;
        // The event every popped key event is read into, made once with the field.
        Ref<Event> m_ProcessingEvent;
        // Holding the three delegates as fields lets the same objects be handed over both when
        // callbacks are added and when they are removed.
        Ref<Events::KolviAction> m_MarkGeometryAction;
        Ref<Events::KolviAction> m_UpdateLabelAction;
        Ref<Events::KolviAction> m_UpdateCaretMaterialAction;

        // An ordinary method and not the C++ constructor, so the member initialisers above have
        // already been applied when it runs.
        void ctor();

        // Text and its events.
        Ref<System::String> get_text() { return m_Text; }
        // Whether both ends of the selection lie in the drawn range of the text.
        bool IsSelectionVisible()
        {
            // Both ends of the window count as visible. With a window of 4 to 10 and no
            // composition, carets at 4 and 10 pass and one at 11 fails. With a two-character
            // composition a stored caret of 9 is tested as 11 and fails too. Both ends are checked
            // against both bounds because either may be the smaller.
            const int32_t a = m_CaretPosition + CompositionLength(), b = m_CaretSelectPosition + CompositionLength();
            return m_DrawStart <= a && m_DrawStart <= b && m_DrawEnd >= a && m_DrawEnd >= b;
        }
        // Asks for the change callback, while SetTextWithoutNotify does not. A listener that
        // corrects the text should use the quiet form, since this one can call the listener again
        // from inside itself.
        void set_text(Ref<System::String> value) { SetText(value, true); }
        void SetTextWithoutNotify(Ref<System::String> value) { SetText(value, false); }
        Ref<Text> get_textComponent() { return m_TextComponent; }
        void set_textComponent(Ref<Text> value);
        Ref<Graphic> get_placeholder() { return m_Placeholder; }
        // Only stores the reference. Nothing is redrawn, shown or hidden by the assignment itself.
        void set_placeholder(Ref<Graphic> value) { m_Placeholder = value; }
        float get_caretBlinkRate() { return m_CaretBlinkRate; }
        void set_caretBlinkRate(float value);
        int32_t get_caretWidth() { return m_CaretWidth; }
        void set_caretWidth(int32_t value);
        Color get_caretColor();
        void set_caretColor(Color value);
        bool get_customCaretColor() { return m_CustomCaretColor; }
        void set_customCaretColor(bool value);
        Color get_selectionColor() { return m_SelectionColor; }
        void set_selectionColor(Color value);
        Ref<SubmitEvent> get_onEndEdit() { return m_OnEndEdit; }
        void set_onEndEdit(Ref<SubmitEvent> value) { m_OnEndEdit = value; }
        Ref<OnChangeEvent> get_onValueChanged() { return m_OnValueChanged; }
        void set_onValueChanged(Ref<OnChangeEvent> value) { m_OnValueChanged = value; }
        // A second name for the same event. Setting it through either pair replaces what both
        // getters return, along with the listeners held by the old object.
        Ref<OnChangeEvent> get_onValueChange() { return m_OnValueChanged; }
        void set_onValueChange(Ref<OnChangeEvent> value) { m_OnValueChanged = value; }
        Ref<OnValidateInput> get_onValidateInput() { return m_OnValidateInput; }
        void set_onValidateInput(Ref<OnValidateInput> value) { m_OnValidateInput = value; }
        int32_t get_characterLimit() { return m_CharacterLimit; }
        void set_characterLimit(int32_t value);
        ContentType get_contentType() { return m_ContentType; }
        void set_contentType(ContentType value);
        LineType get_lineType() { return m_LineType; }
        void set_lineType(LineType value);
        InputType get_inputType() { return m_InputType; }
        void set_inputType(InputType value);
        TouchScreenKeyboardType get_keyboardType() { return m_KeyboardType; }
        void set_keyboardType(TouchScreenKeyboardType value);
        CharacterValidation get_characterValidation() { return m_CharacterValidation; }
        void set_characterValidation(CharacterValidation value);
        bool get_readOnly() { return m_ReadOnly; }
        // Takes effect on later checks only: an edit in progress keeps its focus, since
        // m_AllowInput is not touched.
        void set_readOnly(bool value) { m_ReadOnly = value; }
        char16_t get_asteriskChar() { return m_AsteriskChar; }
        void set_asteriskChar(char16_t value);
        bool get_shouldHideMobileInput();
        // Stores the flag and nothing else; a keyboard that is already open is not told about the
        // change.
        void set_shouldHideMobileInput(bool value) { m_HideMobileInput = value; }
        bool get_shouldActivateOnSelect();
        Ref<TouchScreenKeyboard> get_touchScreenKeyboard() { return m_Keyboard; }
        // Tests for what is not single-line, so a line type added later counts as multi-line
        // unless this line is changed.
        bool get_multiLine() { return m_LineType != LineType::SingleLine; }
        bool get_isFocused() { return m_AllowInput; }
        bool get_wasCanceled() { return m_WasCanceled; }
        KOLVI_INPUT_FIELD_CARET_ACCESSORS
        static Ref<System::String> get_clipboard();
        static void set_clipboard(Ref<System::String> value);
        Ref<TextGenerator> get_cachedInputTextGenerator();
        Ref<Mesh> get_mesh();

        void SetText(Ref<System::String> value, bool sendCallback);
        // Sees one UTF-16 unit at a time, so a character outside the basic plane cannot be judged
        // whole: U+1F600 comes as 0xD83D and 0xDE00. Returning a character and not a bool leaves
        // room for a rule to replace what was typed.
        char16_t Validate(Ref<System::String> text, int32_t pos, char16_t ch);
        // The two overloads are separately virtual. A derived class that overrides one hides the
        // other by name unless it adds a using declaration.
        virtual void Append(Ref<System::String> input);
        virtual void Append(char16_t input);
        void SendOnValueChanged();
        void SendOnEndEdit();
        void SendOnValueChangedAndUpdateLabel();
        void EnforceContentType();
        void SetToCustom();

        // Focus and keys.
        void ActivateInputField();
        void DeactivateInputField();
        void OnSelect(Ref<EventSystems::BaseEventData> eventData) override;
        void OnDeselect(Ref<EventSystems::BaseEventData> eventData) override;
        void OnPointerClick(Ref<EventSystems::PointerEventData> eventData) override;
        virtual void OnSubmit(Ref<EventSystems::BaseEventData> eventData) override;
        // An override must call this base version, or text typed on the on-screen keyboard no
        // longer reaches the field.
        virtual void LateUpdate();
        virtual void OnUpdateSelected(Ref<EventSystems::BaseEventData> eventData) override;
        EditState KeyPressed(const KeyPress& key);
        // When e is the shared m_ProcessingEvent, its contents last only until the next event is
        // popped into it. Copy what is needed later instead of keeping the reference.
        void ProcessEvent(Ref<Event> e);
        // Has only the character to go on. A rule that depends on the surrounding text or on the
        // position belongs in Validate.
        bool IsValidChar(char16_t c);
        void SelectAll();
        // Taking the focus selects the whole text.
        void OnFocus() { SelectAll(); }
        void MoveTextStart(bool shift);
        void MoveTextEnd(bool shift);
        // Runs UpdateLabel before returning, without waiting for a canvas rebuild, so a caller can
        // rely on its effects straight afterwards.
        void ForceLabelUpdate() { UpdateLabel(); }

        // Label, caret and pointer.
        void UpdateLabel();
        void MarkGeometryAsDirty();
        void UpdateCaretMaterial();
        void OnPointerDown(Ref<EventSystems::PointerEventData> eventData) override;
        virtual void OnBeginDrag(Ref<EventSystems::PointerEventData> eventData) override
        {
            // Begin and end differ only in this flag. An override of either handler must call its
            // base, or SetDragging sees one half of the pair and is not told that the drag started
            // or ended.
            SetDragging(eventData, true);
        }
        virtual void OnDrag(Ref<EventSystems::PointerEventData> eventData) override;
        virtual void OnEndDrag(Ref<EventSystems::PointerEventData> eventData) override
        {
            SetDragging(eventData, false);
        }
        // Screen and local points are both plain Vector2, so the compiler cannot catch one being
        // passed where the other is meant.
        Vector2 ScreenToLocal(Vector2 screen);
        int32_t GetCharacterIndexFromPosition(Vector2 pos);
        virtual void Rebuild(CanvasUpdate update) override;
        virtual void LayoutComplete() override {}
        virtual void GraphicUpdateComplete() override {}
        // The qualified call matters here and in IsDestroyed: without it each method would call
        // itself without end.
        Ref<Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

        // Nothing is prepared in the layout passes. Minimum and flexible sizes are constants and
        // the preferred sizes have getters of their own, so an override here does not change a
        // size unless a getter is overridden too.
        virtual void CalculateLayoutInputHorizontal() override {}
        virtual void CalculateLayoutInputVertical() override {}
        virtual float get_minWidth() override { return 0; }
        virtual float get_preferredWidth() override;
        virtual float get_flexibleWidth() override { return -1; }
        virtual float get_minHeight() override { return 0; }
        virtual float get_preferredHeight() override;
        virtual float get_flexibleHeight() override { return -1; }
        virtual int32_t get_layoutPriority() override { return 1; }

        void OnEnable() override;
        void OnDisable() override;
        void DoStateTransition(SelectionState state, bool instant) override;

        // These three helpers are static and depend on the generator passed in, not on a field. A
        // line number means something only for the generator and layout it came from, so fetch it
        // again after the text is laid out anew.
        static int32_t DetermineCharacterLine(int32_t charPos, Ref<TextGenerator> generator);
        static int32_t GetLineStartPosition(Ref<TextGenerator> generator, int32_t line);
        static int32_t GetLineEndPosition(Ref<TextGenerator> generator, int32_t line);

      private:
        int32_t CompositionLength();
        Ref<System::String> get_compositionString();
        Ref<EventSystems::BaseInput> InputObject();
        // Stored position plus composition: a caret stored at 3 reads as 5 while two characters
        // are being composed. In a four-character m_Text that is past the end, so use the stored
        // value to index the text.
        int32_t get_caretPositionInternal() { return m_CaretPosition + CompositionLength(); }
        void set_caretPositionInternal(int32_t value);
        int32_t get_caretSelectPositionInternal() { return m_CaretSelectPosition + CompositionLength(); }
        void set_caretSelectPositionInternal(int32_t value);
        // The same composition length is added on both sides and cancels out, so an open
        // composition alone does not count as a selection.
        bool HasSelection() { return get_caretPositionInternal() != get_caretSelectPositionInternal(); }
        bool InPlaceEditing();
        void ActivateInputFieldInternal();
        void UpdateCaretFromKeyboard();
        // A keyboard that lets the field edit in place shows the edited text.
        void UpdateTouchKeyboardFromEditChanges();
        char16_t ValidateWith(Ref<System::String> text, int32_t pos, char16_t ch);
        // Ignores the other end of the selection. With the caret at 5 and the other end at 2 it
        // gives 5, so DeleteSelection has to run first when the new text is to replace the range.
        int32_t InsertionIndex() { return m_CaretPosition; }
        void MoveAfterInsert(char16_t c, int32_t index);
        bool RemoveBeforeCaret();
        bool RemoveAtCaret();
        bool KeepsCaretBlinking() { return get_isFocused(); }
        void DeleteSelection();
        // The refresh after an edit: the keyboard's text, the change event, the label.
        void EditDone();
        Ref<System::String> GetSelectedString();
        void MoveLeft(bool shift, bool ctrl);
        void MoveRight(bool shift, bool ctrl);
        void MoveUp(bool shift, bool goToFirstChar = true);
        void MoveDown(bool shift, bool goToLastChar = true);
        // Ends an edit from the keys in the same way as a direct call to DeactivateInputField, so
        // a change to that method reaches this path too.
        void FinishEditFromKeys() { DeactivateInputField(); }
        void MoveFocus(int32_t target, bool shift);
        int32_t FindNextWordBegin();
        int32_t FindPrevWordBegin();
        int32_t LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar);
        int32_t LineDownCharacterPosition(int32_t originalPos, bool goToLastChar);
        void EnforceTextHOverflow();
        // The list refers to a temporary array that lives only for the duration of the call, so it
        // must not be stored.
        void SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed);
        void SetDrawRangeToContainCaretPosition(int32_t caretPos);
        int32_t GetUnclampedCharacterLineFromPosition(Vector2 pos, Ref<TextGenerator> generator);
        bool MayDrag(Ref<EventSystems::PointerEventData> eventData);
        // A drag that may select starts or ends.
        void SetDragging(Ref<EventSystems::PointerEventData> eventData, bool dragging);
        // The body can go on running after the call has returned. Taking the Ref by value gives it
        // a reference of its own; a C++ reference to the caller's variable could dangle by then.
        xk::Iterator MouseDragOutsideRect(Ref<EventSystems::PointerEventData> eventData);
        void SetCaretVisible();
        void SetCaretActive();
        // Runs in steps with other code in between, so focus, blink rate and selection have to be
        // read again after each wait and not kept from before it.
        xk::Iterator CaretBlink();
        void UpdateGeometry();
        void AssignPositioningIfNeeded();
        void OnFillVBO(Ref<Mesh> vbo);
        void GenerateCaret(Ref<VertexHelper> vbo, Vector2 roundingOffset);
        void CreateCursorVerts();
        void GenerateHighlight(Ref<VertexHelper> vbo, Vector2 roundingOffset);
        // One method for both directions keeps the added and removed callbacks in step. When the
        // text component is swapped, the old one must be passed with false before m_TextComponent
        // is overwritten, while it can still be reached.
        void RegisterTextCallbacks(Ref<Text> text, bool add);
    };
} // namespace KolviEngine::UI

// Stands after the class because its nested enums can be named only once the class is defined, and
// outside the namespace, hence the full name.
KOLVI_INPUT_FIELD_ENUM_DECLS(KolviEngine::UI::InputField)
