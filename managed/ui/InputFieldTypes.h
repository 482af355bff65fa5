/*
 * Supplies, as macros, the parts two input-field classes have in common, so that each class stamps
 * out its own distinct copies. A field expands the type and caret macros inside its class body,
 * the table macros where its class is registered, and the enum declarations after the class is
 * complete. The caret getters add the composition length to a stored index: with
 * m_CaretSelectPosition 5 and two composing characters, both get_caretPosition and
 * get_selectionFocusPosition return 7, while the anchor starts from m_CaretPosition. The expanding
 * class must therefore supply both caret members and CompositionLength(), and define the setters
 * declared here.
 */
#pragma once
// The nested types the two input fields (the UI library's InputField and the text package's
// GLR_InputField) declare alike, and their class tables: each field is its own managed class
// in its own image, so each has its own copy of these types, written once here. The
// character validation differs between the two and stays with each field.
//
// In the class body:         KOLVI_INPUT_FIELD_NESTED_TYPES, KOLVI_INPUT_FIELD_CARET_ACCESSORS
// In the class tables:       KOLVI_INPUT_FIELD_NESTED_TABLES(Field, "Image.dll")
//                            and, in the field's table, KOLVI_INPUT_FIELD_HANDLER_TABLE
//                            and KOLVI_INPUT_FIELD_SHARED_METHODS
// After the class:           KOLVI_INPUT_FIELD_ENUM_DECLS(Namespace::Field)

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/InputFieldKeys.h"
#include "xk/delegate.h"

// clang-format off
#define KOLVI_INPUT_FIELD_NESTED_TYPES                                                                                 \
    enum class ContentType : int32_t                                                                                   \
    {                                                                                                                  \
        Standard = 0,                                                                                                  \
        Autocorrected = 1,                                                                                             \
        IntegerNumber = 2,                                                                                             \
        DecimalNumber = 3,                                                                                             \
        Alphanumeric = 4,                                                                                              \
        Name = 5,                                                                                                      \
        EmailAddress = 6,                                                                                              \
        Password = 7,                                                                                                  \
        Pin = 8,                                                                                                       \
        Custom = 9,                                                                                                    \
    };                                                                                                                 \
    enum class InputType : int32_t                                                                                     \
    {                                                                                                                  \
        Standard = 0,                                                                                                  \
        AutoCorrect = 1,                                                                                               \
        Password = 2,                                                                                                  \
    };                                                                                                                 \
    enum class LineType : int32_t                                                                                      \
    {                                                                                                                  \
        SingleLine = 0,                                                                                                \
        MultiLineSubmit = 1,                                                                                           \
        MultiLineNewline = 2,                                                                                          \
    };                                                                                                                 \
    enum class EditState : int32_t                                                                                     \
    {                                                                                                                  \
        Continue = 0,                                                                                                  \
        Finish = 1,                                                                                                    \
    };                                                                                                                 \
    class OnValidateInput : public xk::DelegateOf<char16_t(Ref<System::String>, int32_t, char16_t)>                    \
    {                                                                                                                  \
        XK_CLASS(OnValidateInput, xk::DelegateOf<char16_t(Ref<System::String>, int32_t, char16_t)>)                    \
    };                                                                                                                 \
    class SubmitEvent : public ::KolviEngine::Events::KolviEvent1<Ref<System::String>>                                 \
    {                                                                                                                  \
        XK_CLASS(SubmitEvent, ::KolviEngine::Events::KolviEvent1<Ref<System::String>>)                                 \
    };                                                                                                                 \
    class OnChangeEvent : public ::KolviEngine::Events::KolviEvent1<Ref<System::String>>                               \
    {                                                                                                                  \
        XK_CLASS(OnChangeEvent, ::KolviEngine::Events::KolviEvent1<Ref<System::String>>)                               \
    };                                                                                                                 \
    using KeyPress = ::KolviEngine::UI::InputFieldKeys::KeyPress;

// The caret and selection positions as scripts read them: the composition string counts
// as typed at the caret.
#define KOLVI_INPUT_FIELD_CARET_ACCESSORS                                                                              \
    int32_t get_caretPosition() { return m_CaretSelectPosition + CompositionLength(); }                                \
    void set_caretPosition(int32_t value);                                                                             \
    int32_t get_selectionAnchorPosition() { return m_CaretPosition + CompositionLength(); }                            \
    void set_selectionAnchorPosition(int32_t value);                                                                   \
    int32_t get_selectionFocusPosition() { return m_CaretSelectPosition + CompositionLength(); }                       \
    void set_selectionFocusPosition(int32_t value);

// Registers the four enums and three classes that KOLVI_INPUT_FIELD_NESTED_TYPES declares;
// KeyPress gets no table because it is only an alias for an existing type. Field must be the class
// name as a plain token, since it is pasted before ::ContentType and the rest, while Image is
// passed on as a string. The enumerators are listed by hand, so a value added to an enum above has
// to be added here too. Every line but the last must end in a backslash, and a // comment within
// the body would swallow the remaining lines, because lines are joined before comments are
// removed.
#define KOLVI_INPUT_FIELD_NESTED_TABLES(Field, Image)                                                                  \
XK_BEGIN_ENUM(Field::ContentType, Image, "", "ContentType", xk::TA_NestedPublic)                                       \
    XK_NESTED_IN(Field)                                                                                                \
    XK_ENUM_VALUE(Standard) XK_ENUM_VALUE(Autocorrected) XK_ENUM_VALUE(IntegerNumber) XK_ENUM_VALUE(DecimalNumber)     \
    XK_ENUM_VALUE(Alphanumeric) XK_ENUM_VALUE(Name) XK_ENUM_VALUE(EmailAddress) XK_ENUM_VALUE(Password)                \
    XK_ENUM_VALUE(Pin) XK_ENUM_VALUE(Custom)                                                                           \
XK_END_CLASS()                                                                                                         \
XK_BEGIN_ENUM(Field::InputType, Image, "", "InputType", xk::TA_NestedPublic)                                           \
    XK_NESTED_IN(Field)                                                                                                \
    XK_ENUM_VALUE(Standard) XK_ENUM_VALUE(AutoCorrect) XK_ENUM_VALUE(Password)                                         \
XK_END_CLASS()                                                                                                         \
XK_BEGIN_ENUM(Field::LineType, Image, "", "LineType", xk::TA_NestedPublic)                                             \
    XK_NESTED_IN(Field)                                                                                                \
    XK_ENUM_VALUE(SingleLine) XK_ENUM_VALUE(MultiLineSubmit) XK_ENUM_VALUE(MultiLineNewline)                           \
XK_END_CLASS()                                                                                                         \
XK_BEGIN_ENUM(Field::EditState, Image, "", "EditState", xk::TA_NestedPublic)                                           \
    XK_NESTED_IN(Field)                                                                                                \
    XK_ENUM_VALUE(Continue) XK_ENUM_VALUE(Finish)                                                                      \
XK_END_CLASS()                                                                                                         \
XK_BEGIN_CLASS(Field::OnValidateInput, Image, "", "OnValidateInput", xk::TA_NestedPublic | xk::TA_Sealed)              \
    XK_NESTED_IN(Field)                                                                                                \
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)                                                                  \
XK_END_CLASS()                                                                                                         \
XK_BEGIN_CLASS(Field::SubmitEvent, Image, "", "SubmitEvent", xk::TA_NestedPublic | xk::TA_Serializable)                \
    XK_NESTED_IN(Field)                                                                                                \
    XK_CTOR()                                                                                                          \
XK_END_CLASS()                                                                                                         \
XK_BEGIN_CLASS(Field::OnChangeEvent, Image, "", "OnChangeEvent", xk::TA_NestedPublic | xk::TA_Serializable)            \
    XK_NESTED_IN(Field)                                                                                                \
    XK_CTOR()                                                                                                          \
XK_END_CLASS()

// The event-system handlers both fields implement, in the order they list them first.
#define KOLVI_INPUT_FIELD_HANDLER_TABLE                                                                                \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IUpdateSelectedHandler)                                                   \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IBeginDragHandler)                                                        \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)                                                             \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IEndDragHandler)                                                          \
    XK_IMPLEMENTS(KolviEngine::EventSystems::IPointerClickHandler)                                                     \
    XK_IMPLEMENTS(KolviEngine::EventSystems::ISubmitHandler)

// The constructor and the members both fields register alike, with the same flags.
#define KOLVI_INPUT_FIELD_SHARED_METHODS                                                                               \
    XK_CTOR()                                                                                                          \
    XK_METHOD(get_text, xk::MA_Public | xk::MA_SpecialName)                                                            \
    XK_METHOD(set_text, xk::MA_Public | xk::MA_SpecialName)                                                            \
    XK_METHOD(SetTextWithoutNotify, xk::MA_Public)                                                                     \
    XK_METHOD(get_textComponent, xk::MA_Public | xk::MA_SpecialName)                                                   \
    XK_METHOD(set_textComponent, xk::MA_Public | xk::MA_SpecialName)                                                   \
    XK_METHOD(get_placeholder, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(set_placeholder, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(get_onEndEdit, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(get_onValueChanged, xk::MA_Public | xk::MA_SpecialName)                                                  \
    XK_METHOD(get_onValidateInput, xk::MA_Public | xk::MA_SpecialName)                                                 \
    XK_METHOD(set_onValidateInput, xk::MA_Public | xk::MA_SpecialName)                                                 \
    XK_METHOD(get_characterLimit, xk::MA_Public | xk::MA_SpecialName)                                                  \
    XK_METHOD(set_characterLimit, xk::MA_Public | xk::MA_SpecialName)                                                  \
    XK_METHOD(get_contentType, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(set_contentType, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(get_lineType, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(set_lineType, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(get_inputType, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(set_inputType, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(get_keyboardType, xk::MA_Public | xk::MA_SpecialName)                                                    \
    XK_METHOD(set_keyboardType, xk::MA_Public | xk::MA_SpecialName)                                                    \
    XK_METHOD(get_characterValidation, xk::MA_Public | xk::MA_SpecialName)                                             \
    XK_METHOD(set_characterValidation, xk::MA_Public | xk::MA_SpecialName)                                             \
    XK_METHOD(get_readOnly, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(set_readOnly, xk::MA_Public | xk::MA_SpecialName)                                                        \
    XK_METHOD(get_shouldHideMobileInput, xk::MA_Public | xk::MA_SpecialName)                                           \
    XK_METHOD(get_touchScreenKeyboard, xk::MA_Public | xk::MA_SpecialName)                                             \
    XK_METHOD(get_multiLine, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(get_isFocused, xk::MA_Public | xk::MA_SpecialName)                                                       \
    XK_METHOD(get_wasCanceled, xk::MA_Public | xk::MA_SpecialName)                                                     \
    XK_METHOD(get_caretPosition, xk::MA_Public | xk::MA_SpecialName)                                                   \
    XK_METHOD(set_caretPosition, xk::MA_Public | xk::MA_SpecialName)                                                   \
    XK_METHOD(get_selectionAnchorPosition, xk::MA_Public | xk::MA_SpecialName)                                         \
    XK_METHOD(set_selectionAnchorPosition, xk::MA_Public | xk::MA_SpecialName)                                         \
    XK_METHOD(get_selectionFocusPosition, xk::MA_Public | xk::MA_SpecialName)                                          \
    XK_METHOD(set_selectionFocusPosition, xk::MA_Public | xk::MA_SpecialName)                                          \
    XK_METHOD(get_mesh, xk::MA_Family | xk::MA_SpecialName)                                                            \
    XK_METHOD(SetText, xk::MA_Family)                                                                                  \
    XK_METHOD(Validate, xk::MA_Family)                                                                                 \
    XK_METHOD_SIG(Append, void(Ref<System::String>), xk::MA_Family | xk::MA_Virtual)                                   \
    XK_METHOD_SIG(Append, void(char16_t), xk::MA_Family | xk::MA_Virtual)                                              \
    XK_METHOD(ActivateInputField, xk::MA_Public)                                                                       \
    XK_METHOD(DeactivateInputField, xk::MA_Public)                                                                     \
    XK_METHOD(OnSelect, xk::MA_Public | xk::MA_Virtual)                                                                \
    XK_METHOD(OnDeselect, xk::MA_Public | xk::MA_Virtual)                                                              \
    XK_METHOD(OnPointerClick, xk::MA_Public | xk::MA_Virtual)                                                          \
    XK_METHOD(OnSubmit, xk::MA_Public | xk::MA_Virtual)                                                                \
    XK_METHOD(LateUpdate, xk::MA_Family | xk::MA_Virtual)                                                              \
    XK_METHOD(OnUpdateSelected, xk::MA_Public | xk::MA_Virtual)                                                        \
    XK_METHOD(ProcessEvent, xk::MA_Public)                                                                             \
    XK_METHOD(ForceLabelUpdate, xk::MA_Public)                                                                         \
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)                                                           \
    XK_METHOD(OnBeginDrag, xk::MA_Public | xk::MA_Virtual)                                                             \
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)                                                                  \
    XK_METHOD(OnEndDrag, xk::MA_Public | xk::MA_Virtual)                                                               \
    KOLVI_UI_CANVAS_ELEMENT_METHODS                                                                                    \
    KOLVI_UI_LAYOUT_ELEMENT_METHODS                                                                                    \
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)                                                                \
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)                                                               \
    XK_METHOD(DoStateTransition, xk::MA_Family | xk::MA_Virtual)                                                       \
    XK_METHOD(MouseDragOutsideRect, xk::MA_Private)                                                                    \
    XK_METHOD(CaretBlink, xk::MA_Private)

// Belongs after the class body, because a nested enum can be named from outside only once the
// enclosing class has been defined. It covers five enums, one more than the shared type macro
// declares: CharacterValidation has to come from the field itself, so a class that expands this
// without declaring that enum does not compile. The delegate and the two event classes are not
// listed, as this declaration is made for enums only. A new nested enum needs an entry here as
// well as its declaration and its table.
#define KOLVI_INPUT_FIELD_ENUM_DECLS(Field)                                                                            \
    XK_ENUM_DECL(Field::ContentType)                                                                                   \
    XK_ENUM_DECL(Field::InputType)                                                                                     \
    XK_ENUM_DECL(Field::CharacterValidation)                                                                           \
    XK_ENUM_DECL(Field::LineType)                                                                                      \
    XK_ENUM_DECL(Field::EditState)
// clang-format on
