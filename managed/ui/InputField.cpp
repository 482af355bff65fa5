/*
 * Edits a string that a Text component displays, keeping the full text, two caret indices (the
 * anchor m_CaretPosition and the focus m_CaretSelectPosition) and the window m_DrawStart to
 * m_DrawEnd that fits the rectangle. Characters arrive from assigned text, typed input or the
 * on-screen keyboard polled in LateUpdate, and pass through ValidateWith before they are stored.
 * UpdateLabel then lays out the full text in a private generator, moves the window to the focus
 * and gives the Text just that slice. Caret or highlight geometry follows in the LatePreRender
 * rebuild, using slice-relative indices. Steps shared with other code are delegated to the
 * InputFieldEditor template, which works on this object's members.
 */
#include "ui/InputField.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Display.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Plane.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "ui/ClassTables.h"
#include "ui/EventSystems/BaseInput.h"
#include "ui/InputFieldEditor.h"
#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/LayoutElement.h"
#include "ui/MultipleDisplayUtilities.h"
#include "ui/SetPropertyUtility.h"
#include "xk/unicode.h"

#include <algorithm>
#include <cmath>
#include <string>

using KolviEngine::TouchScreenKeyboardType;
using KolviEngine::UI::InputField;
namespace ES = KolviEngine::EventSystems;

// clang-format off
KOLVI_INPUT_FIELD_NESTED_TABLES(InputField, "KolviEngine.UI.dll")
XK_BEGIN_ENUM(InputField::CharacterValidation, "KolviEngine.UI.dll", "", "CharacterValidation", xk::TA_NestedPublic)
    XK_NESTED_IN(InputField)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Integer) XK_ENUM_VALUE(Decimal) XK_ENUM_VALUE(Alphanumeric)
    XK_ENUM_VALUE(Name) XK_ENUM_VALUE(EmailAddress)
XK_END_CLASS()
XK_BEGIN_CLASS(InputField, "KolviEngine.UI.dll", "KolviEngine.UI", "InputField", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Input Field"_s, 31))
    KOLVI_INPUT_FIELD_HANDLER_TABLE
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_FIELD(m_Keyboard, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_TextComponent, xk::FA_Family, KOLVI_UI_FORMERLY(u"text"_s))
    XK_FIELD(m_Placeholder, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ContentType, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_InputType, xk::FA_Private, KOLVI_UI_FORMERLY(u"inputType"_s))
    XK_FIELD(m_AsteriskChar, xk::FA_Private, KOLVI_UI_FORMERLY(u"asteriskChar"_s))
    XK_FIELD(m_KeyboardType, xk::FA_Private, KOLVI_UI_FORMERLY(u"keyboardType"_s))
    XK_FIELD(m_LineType, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_HideMobileInput, xk::FA_Private, KOLVI_UI_FORMERLY(u"hideMobileInput"_s))
    XK_FIELD(m_CharacterValidation, xk::FA_Private, KOLVI_UI_FORMERLY(u"validation"_s))
    XK_FIELD(m_CharacterLimit, xk::FA_Private, KOLVI_UI_FORMERLY(u"characterLimit"_s))
    XK_FIELD(m_OnEndEdit, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(FormerlySerializedAsAttribute, u"onSubmit"_s), XK_ATTR(FormerlySerializedAsAttribute, u"m_OnSubmit"_s), XK_ATTR(FormerlySerializedAsAttribute, u"m_EndEdit"_s)))
    XK_FIELD(m_OnValueChanged, xk::FA_Private, KOLVI_UI_FORMERLY2(u"onValueChange"_s, u"m_OnValueChange"_s))
    XK_FIELD(m_OnValidateInput, xk::FA_Private, KOLVI_UI_FORMERLY(u"onValidateInput"_s))
    XK_FIELD(m_CaretColor, xk::FA_Private, KOLVI_UI_FORMERLY(u"selectionColor"_s))
    XK_FIELD(m_CustomCaretColor, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SelectionColor, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Text, xk::FA_Family, KOLVI_UI_FORMERLY(u"mValue"_s))
    XK_FIELD(m_CaretBlinkRate, xk::FA_Private, KOLVI_UI_SERIALIZED_RANGE(0.0f, 4.0f))
    XK_FIELD(m_CaretWidth, xk::FA_Private, KOLVI_UI_SERIALIZED_RANGE(1.0f, 5.0f))
    XK_FIELD(m_ReadOnly, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_CaretPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CaretSelectPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CaretRectTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CursorVerts, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_InputTextCache, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CachedInputRenderer, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PreventFontCallback, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Mesh, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_AllowInput, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ShouldActivateNextUpdate, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_UpdateDrag, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DragPositionOutOfBounds, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CaretVisible, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_BlinkCoroutine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_BlinkStartTime, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DrawStart, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_DrawEnd, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_DragCoroutine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_OriginalText, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_WasCanceled, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HasDoneFocusTransition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_WaitForSecondsRealtime, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TouchKeyboardAllowsInPlaceEditing, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ProcessingEvent, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_MarkGeometryAction, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_UpdateLabelAction, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_UpdateCaretMaterialAction, xk::FA_Private | xk::FA_NotSerialized)
    KOLVI_INPUT_FIELD_SHARED_METHODS
    XK_METHOD(get_caretBlinkRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_caretBlinkRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_caretWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_caretWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_caretColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_caretColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_customCaretColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_customCaretColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectionColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectionColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onEndEdit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onValueChange, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"onValueChange has been renamed to onValueChanged"_s))
    XK_METHOD(set_onValueChange, xk::MA_Public | xk::MA_SpecialName, KOLVI_UI_OBSOLETE(u"onValueChange has been renamed to onValueChanged"_s))
    XK_METHOD(get_asteriskChar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_asteriskChar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shouldHideMobileInput, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shouldActivateOnSelect, xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_clipboard, Ref<System::String>(), xk::MA_Private | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(set_clipboard, void(Ref<System::String>), xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(get_cachedInputTextGenerator, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(SendOnValueChanged, xk::MA_Private)
    XK_METHOD(SendOnEndEdit, xk::MA_Family)
    XK_METHOD(SendOnValueChangedAndUpdateLabel, xk::MA_Private)
    XK_METHOD(EnforceContentType, xk::MA_Private)
    XK_METHOD(SetToCustom, xk::MA_Private)
    XK_METHOD(IsValidChar, xk::MA_Family)
    XK_METHOD(SelectAll, xk::MA_Family)
    XK_METHOD(OnFocus, xk::MA_Family)
    XK_METHOD(MoveTextStart, xk::MA_Public)
    XK_METHOD(MoveTextEnd, xk::MA_Public)
    XK_METHOD(UpdateLabel, xk::MA_Family)
    XK_METHOD(MarkGeometryAsDirty, xk::MA_Private)
    XK_METHOD(UpdateCaretMaterial, xk::MA_Private)
    XK_METHOD(CreateCursorVerts, xk::MA_Private)
    XK_METHOD(ScreenToLocal, xk::MA_Public)
    XK_METHOD(GetCharacterIndexFromPosition, xk::MA_Family)
    XK_STATIC_METHOD_SIG(DetermineCharacterLine, int32_t(int32_t, Ref<KolviEngine::TextGenerator>), xk::MA_Private)
    XK_STATIC_METHOD_SIG(GetLineStartPosition, int32_t(Ref<KolviEngine::TextGenerator>, int32_t), xk::MA_Private)
    XK_STATIC_METHOD_SIG(GetLineEndPosition, int32_t(Ref<KolviEngine::TextGenerator>, int32_t), xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    using namespace InputFieldText;

    namespace
    {
        // Removed from every assigned text (a null character would end the text for the
        // native text generator); a single-line field also takes no line breaks.
        Str Clean(Str s, bool singleLine)
        {
            // std::remove only shifts the kept characters forward; the erase call is what shortens
            // the string.
            auto drop = [&](char16_t c) { s.erase(std::remove(s.begin(), s.end(), c), s.end()); };
            drop(u'\0');
            if (singleLine)
            {
                drop(u'\n');
                drop(u'\r');
            }
            return s;
        }

        bool IsMobilePlatform()
        {
            const int32_t p = int32_t(Application::get_platform());
            return p == 8 || p == 11 || p == 31;
        }
    } // namespace

    using Editor = InputFieldEditor<InputField>;
    using InputFieldCharacters::IsWordSeparator;

    void InputField::ctor()
    {
        m_AsteriskChar = u'*';
        // Colours are written as byte values over 255, so 50 gives about 0.196 for each channel.
        m_CaretColor = Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f);
        m_SelectionColor = Color(168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f);
        m_Text = u""_s;
        m_CaretBlinkRate = 0.85f;
        m_CaretWidth = 1;
        m_OriginalText = u""_s;
        m_OnEndEdit = xk::New<SubmitEvent>();
        m_OnValueChanged = xk::New<OnChangeEvent>();
        // The three delegates are made once and kept, so RegisterTextCallbacks passes the same
        // objects when it adds and when it removes them.
        m_MarkGeometryAction = xk::MakeDelegate<Events::KolviAction>(this, &InputField::MarkGeometryAsDirty);
        m_UpdateLabelAction = xk::MakeDelegate<Events::KolviAction>(this, &InputField::UpdateLabel);
        m_UpdateCaretMaterialAction = xk::MakeDelegate<Events::KolviAction>(this, &InputField::UpdateCaretMaterial);
        Selectable::ctor();
        EnforceTextHOverflow();
        m_ProcessingEvent = xk::New<Event>();
    }

    // ---- properties ----

    void InputField::RegisterTextCallbacks(Ref<Text> text, bool add)
    {
        // A null text is accepted, so set_textComponent and OnDisable can call this without
        // testing whether a component was assigned.
        if (!text)
            return;
        if (add)
        {
            text->RegisterDirtyVerticesCallback(m_MarkGeometryAction);
            text->RegisterDirtyVerticesCallback(m_UpdateLabelAction);
            text->RegisterDirtyMaterialCallback(m_UpdateCaretMaterialAction);
        }
        else
        {
            text->UnregisterDirtyVerticesCallback(m_MarkGeometryAction);
            text->UnregisterDirtyVerticesCallback(m_UpdateLabelAction);
            text->UnregisterDirtyMaterialCallback(m_UpdateCaretMaterialAction);
        }
    }

    void InputField::set_textComponent(Ref<Text> value)
    {
        if (m_TextComponent.raw() == value.raw())
            return;
        // The old component has to be released while m_TextComponent still points to it;
        // afterwards its dirty notifications would keep reaching this field and redraw it for a
        // text it no longer shows.
        RegisterTextCallbacks(m_TextComponent, false);
        m_TextComponent = value;
        EnforceTextHOverflow();
        RegisterTextCallbacks(m_TextComponent, true);
    }

    void InputField::set_caretBlinkRate(float value)
    {
        // The caret needs attention only while the field takes input: SetCaretActive starts the
        // blink coroutine for a positive rate and simply keeps the caret visible for zero or less.
        if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
            SetCaretActive();
    }
    void InputField::set_caretWidth(int32_t value)
    {
        if (SetPropertyUtility::SetStruct(m_CaretWidth, value))
            MarkGeometryAsDirty();
    }
    Color InputField::get_caretColor()
    {
        // The stored colour counts only with the custom flag set or without a text component;
        // otherwise the caret takes the text's colour. A colour set while the flag is off is kept
        // and shows once the flag is turned on.
        if (m_CustomCaretColor || !m_TextComponent)
            return m_CaretColor;
        return m_TextComponent->get_color();
    }
    void InputField::set_caretColor(Color value)
    {
        if (SetPropertyUtility::SetColor(m_CaretColor, value))
            MarkGeometryAsDirty();
    }
    void InputField::set_customCaretColor(bool value)
    {
        if (m_CustomCaretColor != value)
        {
            m_CustomCaretColor = value;
            MarkGeometryAsDirty();
        }
    }
    void InputField::set_selectionColor(Color value)
    {
        if (SetPropertyUtility::SetColor(m_SelectionColor, value))
            MarkGeometryAsDirty();
    }
    void InputField::set_characterLimit(int32_t value)
    {
        Editor::SetCharacterLimit(*this, value);
    }
    void InputField::set_contentType(ContentType value)
    {
        if (SetPropertyUtility::SetStruct(m_ContentType, value))
            EnforceContentType();
    }
    void InputField::set_lineType(LineType value)
    {
        // The wrap mode of the text depends on get_multiLine, so a changed line type has to be
        // carried over to the text component.
        if (Editor::SetLineType(*this, value))
            EnforceTextHOverflow();
    }
    void InputField::set_inputType(InputType value)
    {
        Editor::SetPresetSetting(*this, m_InputType, value);
    }
    void InputField::set_keyboardType(TouchScreenKeyboardType value)
    {
        Editor::SetPresetSetting(*this, m_KeyboardType, value);
    }
    void InputField::set_characterValidation(CharacterValidation value)
    {
        Editor::SetPresetSetting(*this, m_CharacterValidation, value);
    }
    void InputField::set_asteriskChar(char16_t value)
    {
        // The mask character is part of the displayed string, so the label has to be rebuilt;
        // marking the caret geometry dirty would leave the old characters on screen.
        if (SetPropertyUtility::SetStruct(m_AsteriskChar, value))
            UpdateLabel();
    }
    bool InputField::get_shouldHideMobileInput()
    {
        // Where IsMobilePlatform is false the answer is true whatever the setting holds.
        // UpdateGeometry depends on that: it draws the caret and the highlight only when this
        // returns true.
        return IsMobilePlatform() ? m_HideMobileInput : true;
    }
    bool InputField::get_shouldActivateOnSelect()
    {
        // OnSelect asks this before it activates the field. Where it is false, selection alone
        // does not start editing, but OnSubmit can still request it.
        return int32_t(Application::get_platform()) != 31;
    }

    // Gives null when there is no current event system or no active input module, which can happen
    // during scene changes or start-up, so callers test the result before use.
    Ref<EventSystems::BaseInput> InputField::InputObject()
    {
        Ref<ES::EventSystem> system = ES::EventSystem::get_current();
        if (!system)
            return nullptr;
        Ref<ES::BaseInputModule> module = system->get_currentInputModule();
        if (!module)
            return nullptr;
        return module->get_input();
    }
    Ref<System::String> InputField::get_compositionString()
    {
        Ref<ES::BaseInput> input = InputObject();
        Ref<System::String> s = input ? input->get_compositionString() : Input::get_compositionString();
        // A null string becomes an empty one, so UpdateLabel can convert it and test it for
        // emptiness without a null case.
        return s.raw() != nullptr ? s : u""_s;
    }
    int32_t InputField::CompositionLength()
    {
        return InputFieldCompositionLength();
    }

    // The internal setters work even during an input method composition, which the public anchor
    // and focus setters refuse. The range includes the length itself, the place after the last
    // character: for "abc" the valid positions are 0 to 3, and 7 becomes 3. Since the clamp uses
    // m_Text, new text has to be stored before a caret is moved into it.
    void InputField::set_caretPositionInternal(int32_t value)
    {
        m_CaretPosition = std::clamp(value, 0, Len(m_Text));
    }
    void InputField::set_caretSelectPositionInternal(int32_t value)
    {
        m_CaretSelectPosition = std::clamp(value, 0, Len(m_Text));
    }
    // Moves anchor and focus to the same place, which drops any selection.
    void InputField::set_caretPosition(int32_t value)
    {
        set_selectionAnchorPosition(value);
        set_selectionFocusPosition(value);
    }
    void InputField::set_selectionAnchorPosition(int32_t value)
    {
        // While a composition is in progress, a caret move from outside is ignored, because
        // UpdateLabel inserts the composition at the caret and the unfinished text would jump with
        // it.
        if (CompositionLength() != 0)
            return;
        m_CaretPosition = std::clamp(value, 0, Len(m_Text));
    }
    void InputField::set_selectionFocusPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_CaretSelectPosition = std::clamp(value, 0, Len(m_Text));
    }

    Ref<System::String> InputField::get_clipboard()
    {
        return GUIUtility::get_systemCopyBuffer();
    }
    void InputField::set_clipboard(Ref<System::String> value)
    {
        GUIUtility::set_systemCopyBuffer(value);
    }

    // This generator lays out the complete text, so its indices are positions in the displayed
    // full string. The Text component's own generator holds just the visible slice, with indices
    // that start at m_DrawStart. Mixing up the two shifts the caret as soon as the text has
    // scrolled.
    Ref<TextGenerator> InputField::get_cachedInputTextGenerator()
    {
        if (!m_InputTextCache)
            m_InputTextCache = xk::New<TextGenerator>();
        return m_InputTextCache;
    }
    Ref<Mesh> InputField::get_mesh()
    {
        // Created on demand, because OnDisable destroys the mesh and clears the field; the next
        // geometry update after enabling makes a new one.
        if (!m_Mesh)
            m_Mesh = xk::New<Mesh>();
        return m_Mesh;
    }

    // ---- text, validation, events ----

    void InputField::SetText(Ref<System::String> value, bool sendCallback)
    {
        // Null equals null: a field given null before it has any text keeps it.
        if ((value.raw() == nullptr && m_Text.raw() == nullptr) ||
            (value.raw() != nullptr && m_Text.raw() != nullptr && U(m_Text) == U(value)))
            return;
        const Str cleaned = Clean(U(value), m_LineType == LineType::SingleLine);
        if (m_OnValidateInput || m_CharacterValidation != CharacterValidation::None)
        {
            // The text is rebuilt one character at a time from empty, as if typed. The carets are
            // assigned directly to the incoming length, since the clamping setters would give 0
            // against the empty text, and Validate would then take the selection to be at the
            // start and admit a dash anywhere. Integer "5-3" therefore becomes "53".
            m_Text = u""_s;
            m_CaretPosition = m_CaretSelectPosition = int32_t(cleaned.size());
            // The limit counts incoming characters, not accepted ones: with a limit of 3 and
            // Integer validation, "1a2b3" is read as "1a2" and stored as "12". LateUpdate differs,
            // as it validates everything first and cuts afterwards.
            const size_t count =
                m_CharacterLimit > 0 ? std::min<size_t>(size_t(m_CharacterLimit), cleaned.size()) : cleaned.size();
            Str built;
            for (size_t i = 0; i < count; ++i)
            {
                const char16_t c = ValidateWith(S(built), int32_t(built.size()), cleaned[i]);
                if (c == 0)
                    continue;
                built.push_back(c);
                // A script's validator may read the field's text: it holds what was accepted so far.
                if (m_OnValidateInput)
                    m_Text = S(built);
            }
            m_Text = S(built);
        }
        else
            m_Text = S(m_CharacterLimit > 0 && cleaned.size() > size_t(m_CharacterLimit)
                           ? cleaned.substr(0, size_t(m_CharacterLimit))
                           : cleaned);
        // An open on-screen keyboard has its own copy of the text; without this, LateUpdate would
        // see a difference and take the keyboard's old text back.
        if (m_Keyboard)
            m_Keyboard->set_text(m_Text);
        const int32_t length = Len(m_Text);
        // Rejected characters can leave the carets beyond the stored text: "1a2" put both at 3,
        // and the result "12" pulls both back to 2. An anchor past the end takes the focus with
        // it; a focus past the end moves alone.
        if (m_CaretPosition > length)
            m_CaretPosition = m_CaretSelectPosition = length;
        else if (m_CaretSelectPosition > length)
            m_CaretSelectPosition = length;
        // Listeners run before the label is laid out, so when one of them assigns another text,
        // UpdateLabel still finishes with the latest value.
        if (sendCallback)
            SendOnValueChanged();
        UpdateLabel();
    }

    // A validator set by script replaces the built-in rule completely; the two are never combined.
    // The result is the character to store, possibly a changed one, and 0 means the character is
    // rejected.
    char16_t InputField::ValidateWith(Ref<System::String> text, int32_t pos, char16_t ch)
    {
        if (m_OnValidateInput)
            return m_OnValidateInput->Invoke(text, pos, ch);
        if (m_CharacterValidation != CharacterValidation::None)
            return Validate(text, pos, ch);
        return ch;
    }

    // Judges one character against the text it is about to enter at pos. A disabled field accepts
    // everything. The numeric rules also read the current carets, so the result depends on the
    // selection as well as on the arguments.
    char16_t InputField::Validate(Ref<System::String> textRef, int32_t pos, char16_t ch)
    {
        if (m_CharacterValidation == CharacterValidation::None || !get_enabled())
            return ch;
        const Str text = U(textRef);
        const int32_t length = int32_t(text.size());
        auto at = [&](int32_t i) -> char16_t { return i >= 0 && i < length ? text[size_t(i)] : char16_t(0); };
        switch (m_CharacterValidation)
        {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal:
        {
            // Nothing may be put before a leading minus unless the selection covers that minus and
            // will replace it. In "-5", typing 3 at position 0 is rejected, but with the range 0
            // to 1 selected it is accepted.
            const bool dashFirst = length > 0 && text[0] == u'-';
            const int32_t caret = get_caretPositionInternal(), select = get_caretSelectPositionInternal();
            const bool cursorBeforeDash = pos == 0 && dashFirst;
            const bool dashInSelection = dashFirst && ((caret == 0 && select > 0) || (select == 0 && caret > 0));
            const bool selectionAtStart = caret == 0 || select == 0;
            if (cursorBeforeDash && !dashInSelection)
                return 0;
            if (ch >= u'0' && ch <= u'9')
                return ch;
            // A minus is taken at position 0 or when either end of the selection is at 0.
            if (ch == u'-' && (pos == 0 || selectionAtStart))
                return ch;
            // Decimal takes a point or a comma, but one separator in total: once "1.5" holds a
            // point, a comma is rejected as well.
            if ((ch == u'.' || ch == u',') && m_CharacterValidation == CharacterValidation::Decimal &&
                text.find(u'.') == Str::npos && text.find(u',') == Str::npos)
                return ch;
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            if (InputFieldCharacters::IsAsciiLetterOrDigit(ch))
                return ch;
            return 0;
        case CharacterValidation::Name:
        {
            // before is the character left of the insertion point and at(pos) the one that will
            // follow it. Both are needed because a name can be edited in the middle, not just at
            // its end.
            const char16_t before = pos > 0 ? at(pos - 1) : char16_t(0);
            const bool hasBefore = pos > 0 && pos - 1 < length;
            const bool hasAt = pos < length;
            if (xk::unicode::IsLetter(ch))
            {
                // Fixes the case instead of rejecting the letter: a lower-case letter at the start
                // or after a space is raised, and a capital elsewhere is lowered unless it follows
                // an apostrophe. "john smith" becomes "John Smith" and "mcDonald" becomes
                // "Mcdonald", while the B of "O'Brien" stays.
                if (xk::unicode::IsLower(ch) && (pos == 0 || (hasBefore && before == u' ')))
                    return char16_t(xk::unicode::ToUpper(ch));
                if (xk::unicode::IsUpper(ch) && pos > 0 && hasBefore && before != u' ' && before != u'\'')
                    return char16_t(xk::unicode::ToLower(ch));
                return ch;
            }
            if (ch == u'\'')
            {
                // One apostrophe is allowed in the whole text, and not beside a space.
                if (text.find(u'\'') == Str::npos && !(hasBefore && (before == u' ' || before == u'\'')) &&
                    !(hasAt && (at(pos) == u' ' || at(pos) == u'\'')))
                    return ch;
                return 0;
            }
            if (ch == u' ')
            {
                // No leading space, and none next to another space or an apostrophe, so words stay
                // separated by single spaces.
                if (pos == 0)
                    return 0;
                if (!(hasBefore && (before == u' ' || before == u'\'')) &&
                    !(hasAt && (at(pos) == u' ' || at(pos) == u'\'')))
                    return ch;
                return 0;
            }
            return 0;
        }
        case CharacterValidation::EmailAddress:
        {
            if (InputFieldCharacters::IsEmailCharacter(ch, text))
                return ch;
            if (ch == u'.')
            {
                if (length == 0)
                    return ch;
                // Both indices are clamped to the last character, so when a dot is appended, both
                // tests look at that character: "a" takes the dot, "a." refuses a second one.
                // Empty text is handled above because it has no last character to read.
                const char16_t here = text[size_t(std::min(std::max(pos, 0), length - 1))];
                const char16_t next = text[size_t(std::min(std::max(pos + 1, 0), length - 1))];
                return here != u'.' && next != u'.' ? ch : char16_t(0);
            }
            return 0;
        }
        default:
            return ch;
        }
    }

    void InputField::Append(Ref<System::String> input)
    {
        Editor::AppendString(*this, input);
    }

    void InputField::Append(char16_t input)
    {
        // Characters arrive as single UTF-16 units, and a surrogate is half of a pair that has no
        // meaning alone, so both halves are refused here. A read-only field stops here too.
        if ((input >= 0xD800 && input <= 0xDFFF) || m_ReadOnly)
            return;
        if (Len(m_Text) >= kMaxTextLength)
            return;
        // Without in-place editing the on-screen keyboard owns the text, and its changes come in
        // through LateUpdate instead.
        if (!InPlaceEditing())
            return;
        // The lower end of the selection is where the character will stand. The selected text can
        // still be in m_Text at this point, which is why Validate checks whether the selection
        // covers the minus.
        const int32_t insertionPoint = std::min(get_selectionFocusPosition(), get_selectionAnchorPosition());
        const char16_t c = ValidateWith(m_Text, insertionPoint, input);
        if (c != 0)
            Editor::Insert(*this, c);
    }

    // Expects the new character to be in m_Text already: the setters clamp to the text length, so
    // a call before the insertion would leave a caret at the end one place short. The position is
    // computed once, before the setters change what the getter returns. Both carets end up behind
    // the character with no selection.
    void InputField::MoveAfterInsert(char16_t, int32_t)
    {
        const int32_t next = get_caretPositionInternal() + 1;
        set_caretSelectPositionInternal(next);
        set_caretPositionInternal(next);
    }

    void InputField::SendOnValueChanged()
    {
        UISystemProfilerApi::AddMarker(u"InputField.value"_s, this);
        if (m_OnValueChanged)
            m_OnValueChanged->Invoke(m_Text);
    }
    void InputField::SendOnEndEdit()
    {
        UISystemProfilerApi::AddMarker(u"InputField.onEndEdit"_s, this);
        if (m_OnEndEdit)
            m_OnEndEdit->Invoke(m_Text);
    }
    // Listeners come first, so that a text they assign in the callback is the one laid out.
    void InputField::SendOnValueChangedAndUpdateLabel()
    {
        SendOnValueChanged();
        UpdateLabel();
    }

    void InputField::EnforceContentType()
    {
        Editor::ApplyContentType(*this);
        // Applying the content type writes to the field's settings, so the wrap mode is worked out
        // again from get_multiLine afterwards.
        EnforceTextHOverflow();
    }

    void InputField::EnforceTextHOverflow()
    {
        if (!m_TextComponent)
            return;
        // A single line must overflow and not wrap, because SetDrawRangeToContainCaretPosition
        // scrolls it by adding up character widths along one line. Several lines wrap, and the
        // window then moves by whole lines.
        m_TextComponent->set_horizontalOverflow(get_multiLine() ? HorizontalWrapMode::Wrap
                                                                : HorizontalWrapMode::Overflow);
    }

    void InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed)
    {
        Editor::SetToCustomIfContentTypeIsNot(*this, allowed);
    }

    void InputField::SetToCustom()
    {
        Editor::SetToCustom(*this);
    }

    // ---- focus, keyboard ----

    bool InputField::InPlaceEditing()
    {
        // True where there is no on-screen keyboard, or where the one that was opened lets the
        // user type straight into the field. ActivateInputFieldInternal refreshes the flag after
        // each Open, so before the first one it has its initial value.
        return !TouchScreenKeyboard::get_isSupported() || m_TouchKeyboardAllowsInPlaceEditing;
    }

    void InputField::ActivateInputField()
    {
        Editor::Activate(*this);
    }

    void InputField::ActivateInputFieldInternal()
    {
        // When the object cannot be selected, no keyboard is opened and editing does not begin.
        if (!Editor::SelectOwnObject(*this))
            return;
        if (TouchScreenKeyboard::get_isSupported())
        {
            Ref<ES::BaseInput> input = InputObject();
            // Whether the system's own input box is hidden has to be decided before Open shows the
            // keyboard.
            if (input && input->get_touchSupported())
                TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
            m_Keyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, m_InputType == InputType::AutoCorrect,
                                                   get_multiLine(), m_InputType == InputType::Password, false, u""_s,
                                                   m_CharacterLimit);
            // Asked after Open, since the answer concerns the keyboard now in use; InPlaceEditing
            // reads it from here on.
            m_TouchKeyboardAllowsInPlaceEditing = TouchScreenKeyboard::get_isInPlaceEditingAllowed();
            MoveTextEnd(false);
        }
        else
        {
            // Composition is switched on for the time of editing; DeactivateInputField sets it
            // back to Auto.
            if (Ref<ES::BaseInput> input = InputObject())
                input->set_imeCompositionMode(IMECompositionMode::On);
            OnFocus();
        }
        Editor::BeginEditing(*this);
    }

    void InputField::DeactivateInputField()
    {
        // Makes repeated calls harmless: OnDeselect and OnDisable both end up here, and an
        // end-edit listener may call it again. The flag is cleared before any callback runs, so
        // the end-edit event goes out once for each activation.
        if (!m_AllowInput)
            return;
        m_HasDoneFocusTransition = false;
        m_AllowInput = false;
        if (m_Placeholder)
            m_Placeholder->set_enabled(System::String::IsNullOrEmpty(m_Text));
        if (m_TextComponent && IsInteractable())
        {
            // The original text is restored before the end-edit event, so listeners of a cancelled
            // edit get the restored value. As m_AllowInput is already false, the UpdateLabel
            // inside set_text shows the text from its start and leaves the blinking alone.
            if (m_WasCanceled)
                set_text(m_OriginalText);
            SendOnEndEdit();
            if (m_Keyboard)
            {
                // The keyboard is let go after the event, so set_text above could still pass the
                // restored text to it.
                m_Keyboard->set_active(false);
                m_Keyboard = nullptr;
            }
            m_CaretPosition = m_CaretSelectPosition = 0;
            if (Ref<ES::BaseInput> input = InputObject())
                input->set_imeCompositionMode(IMECompositionMode::Auto);
        }
        // Asks for a rebuild, in which an unfocused field fills an empty mesh; that is what takes
        // the caret or highlight off the screen.
        MarkGeometryAsDirty();
    }

    void InputField::OnSelect(Ref<ES::BaseEventData> eventData)
    {
        Selectable::OnSelect(eventData);
        if (get_shouldActivateOnSelect())
            ActivateInputField();
    }

    void InputField::OnDeselect(Ref<ES::BaseEventData> eventData)
    {
        DeactivateInputField();
        Selectable::OnDeselect(eventData);
    }

    void InputField::OnPointerClick(Ref<ES::PointerEventData> eventData)
    {
        Editor::PointerClick(*this, eventData);
    }

    void InputField::OnSubmit(Ref<ES::BaseEventData>)
    {
        if (!IsActive() || !IsInteractable())
            return;
        // Records a request and does not activate here. LateUpdate begins with
        // ActivateIfRequested, so editing starts later in the frame, after the events have been
        // handled. A field that already has focus ignores the submit.
        if (!get_isFocused())
            m_ShouldActivateNextUpdate = true;
    }

    void InputField::DoStateTransition(SelectionState state, bool instant)
    {
        Selectable::DoStateTransition(Editor::FocusTransition(*this, state, SelectionState::Selected), instant);
    }

    // Takes over the keyboard's selection, with its start as the anchor and its end as the focus:
    // start 2 and length 3 give 2 and 5. The label is rebuilt only on a change, because LateUpdate
    // can call this every frame. m_Keyboard must not be null.
    void InputField::UpdateCaretFromKeyboard()
    {
        const IntRange selection = m_Keyboard->get_selection();
        const int32_t start = selection.start, end = selection.start + selection.length;
        bool changed = false;
        if (get_caretPositionInternal() != start)
        {
            changed = true;
            set_caretPositionInternal(start);
        }
        if (get_caretSelectPositionInternal() != end)
        {
            changed = true;
            set_caretSelectPositionInternal(end);
        }
        if (changed)
        {
            // Restarting the blink period keeps the caret from vanishing just as it moves.
            m_BlinkStartTime = Time::get_unscaledTime();
            UpdateLabel();
        }
    }

    void InputField::LateUpdate()
    {
        if (Editor::ActivateIfRequested(*this))
            return;
        // Runs every frame, focused or not, so the caret object follows a text rectangle that was
        // moved or resized.
        AssignPositioningIfNeeded();
        // What follows synchronises the field with an on-screen keyboard that has its own text.
        // With in-place editing the characters come through events, and reading the keyboard as
        // well would process them twice.
        if (!get_isFocused() || InPlaceEditing())
            return;
        if (!m_Keyboard || m_Keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
        {
            if (m_Keyboard)
            {
                // The final text is fetched before deselecting, because DeactivateInputField
                // releases the keyboard and reports the end of the edit with whatever m_Text
                // holds.
                if (!m_ReadOnly)
                    set_text(m_Keyboard->get_text());
                // The cancel flag has to be set before OnDeselect, which leads to
                // DeactivateInputField, where the flag decides whether the original text returns.
                if (m_Keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                    m_WasCanceled = true;
            }
            OnDeselect(nullptr);
            return;
        }
        Ref<System::String> keyboardText = m_Keyboard->get_text();
        if (U(m_Text) != U(keyboardText))
        {
            // In a read-only field the keyboard's change is undone by sending the stored text
            // back.
            if (m_ReadOnly)
                m_Keyboard->set_text(m_Text);
            else
            {
                const Str v = U(keyboardText);
                Str built;
                for (char16_t c : v)
                {
                    // Character 3 and the carriage return are turned into a line feed first, so
                    // the validator and the submit test below have one kind of line break to deal
                    // with.
                    if (c == 3 || c == u'\r')
                        c = u'\n';
                    const char16_t r = ValidateWith(S(built), int32_t(built.size()), c);
                    // In this mode a line break ends the edit and is not stored: "ab", a break and
                    // "cd" leave "ab" in the field and on the keyboard. The test uses the
                    // validated character, so a validator that rejects the break also prevents the
                    // submit.
                    if (m_LineType == LineType::MultiLineSubmit && r == u'\n')
                    {
                        m_Text = S(built);
                        m_Keyboard->set_text(m_Text);
                        OnDeselect(nullptr);
                        return;
                    }
                    if (r != 0)
                        built.push_back(r);
                }
                // Here the limit applies to accepted characters, so rejected ones do not use up
                // room: with a limit of 3 and Integer validation, "1a2b3" gives "123".
                if (m_CharacterLimit > 0 && built.size() > size_t(m_CharacterLimit))
                    built.resize(size_t(m_CharacterLimit));
                m_Text = S(built);
                // The caret is set after m_Text, since the setters clamp to its length. A keyboard
                // that cannot report a selection leaves the caret at the end.
                if (m_Keyboard->get_canGetSelection())
                    UpdateCaretFromKeyboard();
                else
                    m_CaretPosition = m_CaretSelectPosition = Len(m_Text);
                // If validation, the limit or the line break conversion changed anything, the
                // keyboard gets the result. Otherwise the texts would differ again next frame, and
                // the change event would be sent over and over.
                if (built != v)
                    m_Keyboard->set_text(m_Text);
                SendOnValueChangedAndUpdateLabel();
            }
        }
        else if (m_HideMobileInput && m_Keyboard->get_canSetSelection())
        {
            // The keyboard takes no negative length: a reversed selection goes as its
            // smaller end and its length.
            const int32_t a = get_caretPositionInternal(), b = get_caretSelectPositionInternal();
            // An anchor of 5 and a focus of 2 are sent as start 2 and length 3.
            m_Keyboard->set_selection(IntRange(std::min(a, b), std::abs(b - a)));
        }
        else if (m_Keyboard->get_canGetSelection() && !m_HideMobileInput)
            UpdateCaretFromKeyboard();

        // Both the pointer and the status are tested again, because the listeners called above may
        // have ended the edit, which clears m_Keyboard, or the keyboard may have closed in the
        // meantime.
        if (m_Keyboard && m_Keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
        {
            if (m_Keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                m_WasCanceled = true;
            OnDeselect(nullptr);
        }
    }

    void InputField::OnUpdateSelected(Ref<ES::BaseEventData> eventData)
    {
        Editor::ProcessQueuedEvents(*this, eventData);
    }

    void InputField::ProcessEvent(Ref<Event> e)
    {
        KeyPressed(Editor::KeyOf(e));
    }

    InputField::EditState InputField::KeyPressed(const KeyPress& key)
    {
        return Editor::KeyPressed(*this, key);
    }

    void InputField::UpdateTouchKeyboardFromEditChanges()
    {
        Editor::UpdateKeyboardText(*this);
    }

    void InputField::EditDone()
    {
        // The keyboard gets the text first, so an open one agrees with the field before listeners
        // run and perhaps assign something else. Code that changes m_Text directly, such as
        // DeleteSelection, relies on its caller to finish this way.
        UpdateTouchKeyboardFromEditChanges();
        SendOnValueChanged();
        UpdateLabel();
    }

    bool InputField::IsValidChar(char16_t c)
    {
        if (c == 127)
            return false;
        // Tab and line feed are accepted before the font is asked, since they are layout
        // characters and a font need not have a glyph for them. Other characters need a text
        // component with a font that contains them.
        if (c == u'\t' || c == u'\n')
            return true;
        return m_TextComponent && m_TextComponent->get_font() && m_TextComponent->get_font()->HasCharacter(c);
    }

    // Removes one UTF-16 unit to the left of the anchor: "abcd" with the caret at 2 becomes "acd"
    // with the caret at 1. Returns whether the text changed; at the start it does nothing. No
    // event is sent and the label is not refreshed.
    bool InputField::RemoveBeforeCaret()
    {
        const int32_t caret = get_caretPositionInternal();
        if (caret <= 0 || caret > Len(m_Text))
            return false;
        Str text = U(m_Text);
        text.erase(size_t(caret - 1), 1);
        m_Text = S(text);
        set_caretSelectPositionInternal(caret - 1);
        set_caretPositionInternal(caret - 1);
        return true;
    }

    // Removes the character to the right of the caret, so the caret index stays valid as it is. At
    // the end of the text nothing is removed and the result is false.
    bool InputField::RemoveAtCaret()
    {
        const int32_t caret = get_caretPositionInternal();
        if (caret < 0 || caret >= Len(m_Text))
            return false;
        Str text = U(m_Text);
        text.erase(size_t(caret), 1);
        m_Text = S(text);
        return true;
    }

    void InputField::DeleteSelection()
    {
        if (m_ReadOnly || !HasSelection())
            return;
        const int32_t length = Len(m_Text);
        // Clamped because std::u16string::erase throws when its start lies beyond the end.
        const int32_t a = std::clamp(get_caretPositionInternal(), 0, length);
        const int32_t b = std::clamp(get_caretSelectPositionInternal(), 0, length);
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        Str text = U(m_Text);
        // The range excludes its upper end: "hello" with carets 1 and 4 loses "ell", leaving "ho"
        // with both carets at 1. The direction of the selection does not matter.
        text.erase(size_t(lo), size_t(hi - lo));
        m_Text = S(text);
        if (a < b)
            set_caretSelectPositionInternal(lo);
        else
            set_caretPositionInternal(lo);
        // Both now stand at the earlier end (the later one moved onto it).
        set_caretPositionInternal(lo);
        set_caretSelectPositionInternal(lo);
    }

    Ref<System::String> InputField::GetSelectedString()
    {
        if (!HasSelection())
            return u""_s;
        const int32_t length = Len(m_Text);
        const int32_t a = std::clamp(get_caretPositionInternal(), 0, length);
        const int32_t b = std::clamp(get_caretSelectPositionInternal(), 0, length);
        const int32_t lo = std::min(a, b), hi = std::max(a, b);
        return S(U(m_Text).substr(size_t(lo), size_t(hi - lo)));
    }

    void InputField::SelectAll()
    {
        // The anchor goes to the end and the focus to 0, so the visible window, which follows the
        // focus, shows the beginning of the text. The label is not refreshed here.
        set_caretPositionInternal(Len(m_Text));
        set_caretSelectPositionInternal(0);
    }

    void InputField::MoveTextStart(bool shift)
    {
        if (shift)
            set_caretSelectPositionInternal(0);
        else
        {
            set_caretPositionInternal(0);
            set_caretSelectPositionInternal(0);
        }
        // Unlike MoveLeft, MoveRight, MoveUp and MoveDown, this method and MoveTextEnd refresh the
        // label themselves; after the others the caller has to do it, or the window does not
        // follow the caret.
        UpdateLabel();
    }

    void InputField::MoveTextEnd(bool shift)
    {
        const int32_t end = Len(m_Text);
        if (shift)
            set_caretSelectPositionInternal(end);
        else
        {
            set_caretPositionInternal(end);
            set_caretSelectPositionInternal(end);
        }
        UpdateLabel();
    }

    void InputField::MoveLeft(bool shift, bool ctrl)
    {
        // Without shift, an existing selection collapses to its lower end and the caret goes no
        // further: with 1 to 4 selected, left gives 1, and right in MoveRight gives 4. The ctrl
        // flag has no effect in that case.
        if (HasSelection() && !shift)
        {
            const int32_t lo = std::min(get_caretPositionInternal(), get_caretSelectPositionInternal());
            set_caretPositionInternal(lo);
            set_caretSelectPositionInternal(lo);
            return;
        }
        MoveFocus(ctrl ? FindPrevWordBegin() : get_caretSelectPositionInternal() - 1, shift);
    }

    void InputField::MoveRight(bool shift, bool ctrl)
    {
        if (HasSelection() && !shift)
        {
            const int32_t hi = std::max(get_caretPositionInternal(), get_caretSelectPositionInternal());
            set_caretPositionInternal(hi);
            set_caretSelectPositionInternal(hi);
            return;
        }
        MoveFocus(ctrl ? FindNextWordBegin() : get_caretSelectPositionInternal() + 1, shift);
    }

    void InputField::MoveUp(bool shift, bool goToFirstChar)
    {
        // In contrast to MoveLeft, collapsing the selection is only the first step here: the caret
        // then also moves up a line from the collapsed position.
        if (HasSelection() && !shift)
        {
            const int32_t lo = std::min(get_caretPositionInternal(), get_caretSelectPositionInternal());
            set_caretPositionInternal(lo);
            set_caretSelectPositionInternal(lo);
        }
        // A single-line field has no line above, so up goes to the start of the text; MoveDown
        // goes to its end.
        MoveFocus(get_multiLine() ? LineUpCharacterPosition(get_caretSelectPositionInternal(), goToFirstChar) : 0,
                  shift);
    }

    void InputField::MoveDown(bool shift, bool goToLastChar)
    {
        if (HasSelection() && !shift)
        {
            const int32_t hi = std::max(get_caretPositionInternal(), get_caretSelectPositionInternal());
            set_caretPositionInternal(hi);
            set_caretSelectPositionInternal(hi);
        }
        MoveFocus(get_multiLine() ? LineDownCharacterPosition(get_caretSelectPositionInternal(), goToLastChar)
                                  : Len(m_Text),
                  shift);
    }

    void InputField::MoveFocus(int32_t target, bool shift)
    {
        // With shift only the focus moves; without, the anchor follows it.
        set_caretSelectPositionInternal(target);
        // Callers may pass a target one place outside the text, such as -1 from MoveLeft at the
        // start; the setters clamp it.
        if (!shift)
            set_caretPositionInternal(target);
    }

    int32_t InputField::FindNextWordBegin()
    {
        const Str text = U(m_Text);
        const int32_t length = int32_t(text.size());
        // The search starts one past the focus and stops behind the first separator: in "ab cd"
        // from 0, the space at 2 gives 3. With no separator left the result is the text length.
        const int32_t from = get_caretSelectPositionInternal() + 1;
        if (from >= length)
            return length;
        for (int32_t i = std::max(from, 0); i < length; ++i)
            if (IsWordSeparator(text[size_t(i)]))
                return i + 1;
        return length;
    }

    int32_t InputField::FindPrevWordBegin()
    {
        const Str text = U(m_Text);
        // Starting two back skips a separator directly before the caret, so repeated moves make
        // progress. In "ab cd", position 5 finds the space at 2 and gives 3; from 3 the search
        // starts at 1, finds nothing and gives 0.
        const int32_t from = get_caretSelectPositionInternal() - 2;
        if (from < 0)
            return 0;
        for (int32_t i = std::min(from, int32_t(text.size()) - 1); i >= 0; --i)
            if (IsWordSeparator(text[size_t(i)]))
                return i + 1;
        return 0;
    }

    // Uses the private generator, whose indices cover the full text, so its layout has to be up to
    // date from the last UpdateLabel. The caret keeps its horizontal place by comparing cursor x
    // positions, not by counting characters.
    int32_t InputField::LineUpCharacterPosition(int32_t p, bool goToFirstChar)
    {
        Ref<TextGenerator> g = get_cachedInputTextGenerator();
        if (p >= g->get_characterCountVisible() && p >= g->get_characterCount())
            return 0;
        Ref<xk::List<UICharInfo>> chars = g->get_characters();
        Ref<xk::List<UILineInfo>> lines = g->get_lines();
        if (p < 0 || p >= chars->get_Count() || lines->get_Count() == 0)
            return 0;
        const float x = chars->get_Item(p).cursorPos.x;
        const int32_t line = DetermineCharacterLine(p, g);
        // On the first line the flag decides between jumping to the start and staying put.
        if (line <= 0)
            return goToFirstChar ? 0 : p;
        const int32_t lineStart = lines->get_Item(line).startCharIdx;
        // Takes the first character of the line above whose cursor is at or beyond x. If that line
        // is shorter, the result is its last position: with lines starting at 0 and 6, that is 5.
        for (int32_t i = lines->get_Item(line - 1).startCharIdx; i < lineStart - 1 && i < chars->get_Count(); ++i)
            if (chars->get_Item(i).cursorPos.x >= x)
                return i;
        return lineStart - 1;
    }

    int32_t InputField::LineDownCharacterPosition(int32_t p, bool goToLastChar)
    {
        Ref<TextGenerator> g = get_cachedInputTextGenerator();
        if (p >= g->get_characterCountVisible())
            return Len(m_Text);
        Ref<xk::List<UICharInfo>> chars = g->get_characters();
        Ref<xk::List<UILineInfo>> lines = g->get_lines();
        if (p < 0 || p >= chars->get_Count() || lines->get_Count() == 0)
            return Len(m_Text);
        const float x = chars->get_Item(p).cursorPos.x;
        const int32_t line = DetermineCharacterLine(p, g);
        // On the last line the flag decides between the end of the text and staying put.
        if (line + 1 >= lines->get_Count())
            return goToLastChar ? Len(m_Text) : p;
        const int32_t end = GetLineEndPosition(g, line + 1);
        for (int32_t i = lines->get_Item(line + 1).startCharIdx; i < end && i < chars->get_Count(); ++i)
            if (chars->get_Item(i).cursorPos.x >= x)
                return i;
        // The next line is shorter than the caret's x, so the caret goes to its end.
        return end;
    }

    // ---- label ----

    void InputField::UpdateLabel()
    {
        // Setting the Text's string below dirties its vertices, which calls this method again
        // through m_UpdateLabelAction. m_PreventFontCallback ends that recursion here and must be
        // reset on the way out.
        if (!m_TextComponent || !m_TextComponent->get_font() || m_PreventFontCallback)
            return;
        m_PreventFontCallback = true;
        const Str composition = U(get_compositionString());
        Str full = U(m_Text);
        if (!composition.empty())
        {
            // The unfinished composition is inserted at the caret for display only; m_Text stays
            // as it was. "ac" with the caret at 1 and the composition "b" shows "abc".
            const size_t at = size_t(std::clamp(m_CaretPosition, 0, int32_t(full.size())));
            full = full.substr(0, at) + composition + full.substr(at);
        }
        // One mask character stands for each UTF-16 unit, so caret and window indices are the same
        // for the masked and the real text.
        Str processed = m_InputType == InputType::Password ? Str(full.size(), m_AsteriskChar) : full;
        // Tests the text with the composition included, so the placeholder disappears as soon as
        // composing starts.
        if (m_Placeholder)
            m_Placeholder->set_enabled(full.empty());
        if (!m_AllowInput)
        {
            m_DrawStart = 0;
            m_DrawEnd = Len(m_Text);
        }
        if (!full.empty())
        {
            const Vector2 extents = m_TextComponent->get_rectTransform()->get_rect().get_size();
            TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(extents);
            // Text beyond the rectangle has to be laid out too: the window is chosen from the line
            // and character metrics of the whole text, including the hidden parts.
            settings.generateOutOfBounds = true;
            get_cachedInputTextGenerator()->PopulateWithErrors(S(processed), settings, get_gameObject());
            // Depends on the generator having just been filled with the full text. It sets
            // m_DrawStart and m_DrawEnd, from which the displayed slice is cut.
            SetDrawRangeToContainCaretPosition(get_caretSelectPositionInternal());
            // The window may date from a longer text, so both ends are limited to the current
            // length, and an empty or reversed range shows nothing.
            const int32_t start = std::clamp(m_DrawStart, 0, int32_t(processed.size()));
            const int32_t end = std::min(m_DrawEnd, int32_t(processed.size()));
            processed = end > start ? processed.substr(size_t(start), size_t(end - start)) : Str();
            SetCaretVisible();
        }
        m_TextComponent->set_text(S(processed));
        MarkGeometryAsDirty();
        m_PreventFontCallback = false;
    }

    int32_t InputField::DetermineCharacterLine(int32_t charPos, Ref<TextGenerator> generator)
    {
        Ref<xk::List<UILineInfo>> lines = generator->get_lines();
        const int32_t count = lines->get_Count();
        for (int32_t i = 0; i < count - 1; ++i)
            if (lines->get_Item(i + 1).startCharIdx > charPos)
                return i;
        return std::max(count - 1, 0);
    }

    int32_t InputField::GetLineStartPosition(Ref<TextGenerator> generator, int32_t line)
    {
        Ref<xk::List<UILineInfo>> lines = generator->get_lines();
        if (lines->get_Count() == 0)
            return 0;
        line = std::clamp(line, 0, lines->get_Count() - 1);
        return lines->get_Item(line).startCharIdx;
    }

    int32_t InputField::GetLineEndPosition(Ref<TextGenerator> generator, int32_t line)
    {
        line = std::max(line, 0);
        Ref<xk::List<UILineInfo>> lines = generator->get_lines();
        if (line + 1 < lines->get_Count())
            return lines->get_Item(line + 1).startCharIdx - 1;
        return generator->get_characterCountVisible();
    }

    void InputField::SetDrawRangeToContainCaretPosition(int32_t caretPos)
    {
        Ref<TextGenerator> g = get_cachedInputTextGenerator();
        Ref<xk::List<UILineInfo>> lines = g->get_lines();
        const int32_t lineCount = lines->get_Count();
        if (lineCount <= 0)
            return;
        // All measures here are in the generator's own units, without division by pixels per unit.
        // Line tops fall as the lines go down, so a height is a top minus a lower bottom.
        const Rect extents = g->get_rectExtents();
        const Vector2 size = extents.get_size();
        auto top = [&](int32_t l) { return lines->get_Item(l).topY; };
        auto height = [&](int32_t l) { return float(lines->get_Item(l).height); };
        auto bottomOf = [&](int32_t l)
        {
            float b = top(l) - height(l);
            // The last line has nothing below it, so its leading is not counted against the
            // available height.
            if (l == lineCount - 1)
                b += lines->get_Item(l).leading;
            return b;
        };
        if (get_multiLine())
        {
            const int32_t L = DetermineCharacterLine(caretPos, g);
            if (caretPos > m_DrawEnd)
            {
                m_DrawEnd = GetLineEndPosition(g, L);
                const float bottom = bottomOf(L);
                int32_t s = L;
                while (s > 0 && top(s - 1) - bottom <= size.y)
                    --s;
                m_DrawStart = GetLineStartPosition(g, s);
            }
            else
            {
                // A caret above the window makes its own line the new first line; otherwise the
                // start stays, so the text does not scroll needlessly.
                if (caretPos < m_DrawStart)
                    m_DrawStart = GetLineStartPosition(g, L);
                int32_t s = DetermineCharacterLine(m_DrawStart, g);
                int32_t e = s;
                const float topY = top(s);
                float bottom = bottomOf(e);
                // The bottom of the first line that no longer fits is the one the start is
                // then checked against: a window ended by a tall line takes nothing above it.
                while (e < lineCount - 1)
                {
                    bottom = bottomOf(e + 1);
                    if (topY - bottom > size.y)
                        break;
                    ++e;
                }
                m_DrawEnd = GetLineEndPosition(g, e);
                // When lines are left over at the end, for example after a deletion, the start
                // moves up to use the free height.
                while (s > 0 && top(s - 1) - bottom <= size.y)
                    --s;
                m_DrawStart = GetLineStartPosition(g, s);
            }
            return;
        }
        Ref<xk::List<UICharInfo>> chars = g->get_characters();
        const int32_t visible = std::min(g->get_characterCountVisible(), chars->get_Count());
        if (m_DrawEnd > visible)
            m_DrawEnd = visible;
        float width = 0.0f;
        // The caret is past the right edge, or exactly on it in scrolled text. The window then
        // ends at the caret, and widths are added backwards until no more fit. With characters 10
        // wide, room for 35 and the caret at 8 of 10, characters 7, 6 and 5 fit, giving a start of
        // 5.
        if (caretPos > m_DrawEnd || (caretPos == m_DrawEnd && m_DrawStart > 0))
        {
            m_DrawEnd = std::min(caretPos, visible);
            int32_t i = m_DrawEnd - 1;
            for (; i >= 0; --i)
            {
                const float w = chars->get_Item(i).charWidth;
                if (width + w > size.x)
                    break;
                width += w;
            }
            m_DrawStart = i + 1;
        }
        else
        {
            if (caretPos < m_DrawStart)
                m_DrawStart = std::max(caretPos, 0);
            // The end is measured afresh from the start, because widths may have changed with the
            // text.
            m_DrawEnd = m_DrawStart;
        }
        // Both branches finish here, filling the remaining width to the right. width carries over
        // what the first branch has already used.
        while (m_DrawEnd < visible)
        {
            width += chars->get_Item(m_DrawEnd).charWidth;
            if (width > size.x)
                break;
            ++m_DrawEnd;
        }
    }

    // ---- pointer ----

    Vector2 InputField::ScreenToLocal(Vector2 screen)
    {
        Ref<Canvas> canvas = m_TextComponent ? m_TextComponent->get_canvas() : nullptr;
        // Without a canvas there is nothing to convert with, and the screen point is returned
        // unchanged.
        if (!canvas)
            return screen;
        Ref<Transform> t = m_TextComponent->get_transform();
        if (canvas->get_renderMode() == RenderMode::ScreenSpaceOverlay)
        {
            // In overlay mode world and screen coordinates coincide, so the point can be
            // transformed directly. The other modes cast a ray from the canvas camera onto the
            // plane of the text.
            const Vector3 local = t->InverseTransformPoint(Vector3(screen.x, screen.y, 0.0f));
            return Vector2(local.x, local.y);
        }
        Ref<Camera> camera = canvas->get_worldCamera();
        if (!camera)
            return Vector2::get_zero();
        const Ray ray = camera->ScreenPointToRay(Vector3(screen.x, screen.y, 0.0f));
        Plane plane(t->get_forward(), t->get_position());
        float distance = 0.0f;
        plane.Raycast(ray, distance);
        const Vector3 local = t->InverseTransformPoint(ray.GetPoint(distance));
        return Vector2(local.x, local.y);
    }

    int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 pos, Ref<TextGenerator> generator)
    {
        if (!get_multiLine())
            return 0;
        // Local units are multiplied by pixels per unit to match the generator's line tops.
        const float y = pos.y * m_TextComponent->get_pixelsPerUnit();
        float previousBottom = 0.0f;
        Ref<xk::List<UILineInfo>> lines = generator->get_lines();
        const int32_t count = lines->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            const UILineInfo line = lines->get_Item(i);
            // The point lies above this line but below the previous one, so the nearer line wins.
            // With the previous bottom at -20 and this top at -24, the middle is -22: a y of -21
            // belongs to the previous line. Above the first line this can give -1, which the
            // caller maps to index 0.
            if (y > line.topY)
                return y > line.topY - 0.5f * (line.topY - previousBottom) ? i - 1 : i;
            if (y > line.topY - float(line.height))
                return i;
            previousBottom = line.topY - float(line.height);
        }
        return count;
    }

    int32_t InputField::GetCharacterIndexFromPosition(Vector2 pos)
    {
        if (!m_TextComponent)
            return 0;
        // This is the generator of the displayed slice, so the result counts from m_DrawStart, and
        // OnPointerDown and OnDrag add that offset.
        Ref<TextGenerator> g = m_TextComponent->get_cachedTextGenerator();
        if (g->get_lineCount() == 0)
            return 0;
        const int32_t line = GetUnclampedCharacterLineFromPosition(pos, g);
        if (line < 0)
            return 0;
        if (line >= g->get_lineCount())
            return g->get_characterCountVisible();
        Ref<xk::List<UICharInfo>> chars = g->get_characters();
        Ref<xk::List<UILineInfo>> lines = g->get_lines();
        const float ppu = m_TextComponent->get_pixelsPerUnit();
        const int32_t end = GetLineEndPosition(g, line);
        const int32_t visible = std::min(g->get_characterCountVisible(), chars->get_Count());
        for (int32_t i = lines->get_Item(line).startCharIdx; i < end && i < visible; ++i)
        {
            const UICharInfo c = chars->get_Item(i);
            const float x = c.cursorPos.x / ppu;
            const float w = c.charWidth / ppu;
            // Picks the nearer side of the character: with x 10 and width 8, a point at 13 is 3
            // from the left and 5 from the right and gives this index, while 15 goes on to the
            // next one.
            if (pos.x - x < x + w - pos.x)
                return i;
        }
        return end;
    }

    bool InputField::MayDrag(Ref<ES::PointerEventData> eventData)
    {
        // One gate for presses and drags. If a native input box handles the text, the pointer must
        // not move the caret here, hence the test of in-place editing or hidden mobile input.
        return IsActive() && IsInteractable() && eventData->button == ES::PointerEventData::InputButton::Left &&
               m_TextComponent && (InPlaceEditing() || m_HideMobileInput);
    }

    void InputField::SetDragging(Ref<ES::PointerEventData> eventData, bool dragging)
    {
        // Clearing the flag also ends the loop in MouseDragOutsideRect.
        if (MayDrag(eventData))
            m_UpdateDrag = dragging;
    }

    void InputField::OnPointerDown(Ref<ES::PointerEventData> eventData)
    {
        if (!MayDrag(eventData))
            return;
        ES::EventSystem::get_current()->SetSelectedGameObject(get_gameObject(), eventData);
        // Read before the base class handles the press. The pointer places the caret only if the
        // field was already taking input; a press on an inactive field does not move it.
        const bool hadFocus = m_AllowInput;
        Selectable::OnPointerDown(eventData);
        // The on-screen keyboard is missing or was closed, so the press counts as a new selection,
        // which can open it again.
        if (!InPlaceEditing() && (!m_Keyboard || !m_Keyboard->get_active()))
        {
            OnSelect(eventData);
            return;
        }
        if (hadFocus)
        {
            Vector2 local;
            RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->get_rectTransform(),
                                                                     eventData->pointerPressRaycast.screenPosition,
                                                                     eventData->get_pressEventCamera(), local);
            const int32_t index = GetCharacterIndexFromPosition(local) + m_DrawStart;
            set_caretSelectPositionInternal(index);
            set_caretPositionInternal(index);
        }
        UpdateLabel();
        eventData->Use();
    }

    void InputField::OnDrag(Ref<ES::PointerEventData> eventData)
    {
        if (!MayDrag(eventData))
            return;
        Vector2 position;
        if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, position))
            return;
        Vector2 local;
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->get_rectTransform(), position,
                                                                 eventData->get_pressEventCamera(), local);
        // Only the focus moves; the anchor stays where the press put it, so dragging extends the
        // selection.
        set_caretSelectPositionInternal(GetCharacterIndexFromPosition(local) + m_DrawStart);
        MarkGeometryAsDirty();
        m_DragPositionOutOfBounds = !RectTransformUtility::RectangleContainsScreenPoint(
            m_TextComponent->get_rectTransform(), eventData->position, eventData->get_pressEventCamera());
        // One coroutine at a time keeps the drag going while the pointer rests outside, when no
        // further drag events arrive. The stored handle prevents a second one.
        if (m_DragPositionOutOfBounds && !m_DragCoroutine)
            m_DragCoroutine = StartCoroutine(MouseDragOutsideRect(eventData).enumerator());
        eventData->Use();
    }

    xk::Iterator InputField::MouseDragOutsideRect(Ref<ES::PointerEventData> eventData)
    {
        while (m_UpdateDrag && m_DragPositionOutOfBounds)
        {
            if (!Editor::DragOutsideStep(
                    *this, eventData, [this] { return m_TextComponent->get_rectTransform(); },
                    m_WaitForSecondsRealtime))
                break;
            co_yield m_WaitForSecondsRealtime;
        }
        // Without this reset OnDrag would believe the coroutine is still running and never start
        // another.
        m_DragCoroutine = nullptr;
    }

    void InputField::SetCaretVisible()
    {
        if (!m_AllowInput)
            return;
        // Called after each label update of non-empty text: the caret shows at once and the blink
        // period starts again, so it stays visible during typing.
        m_CaretVisible = true;
        m_BlinkStartTime = Time::get_unscaledTime();
        SetCaretActive();
    }

    void InputField::SetCaretActive()
    {
        if (!m_AllowInput)
            return;
        if (m_CaretBlinkRate > 0.0f)
        {
            // A running blink coroutine is left alone, since a second one would fight over
            // m_CaretVisible.
            if (!m_BlinkCoroutine)
                m_BlinkCoroutine = StartCoroutine(CaretBlink().enumerator());
        }
        else
            m_CaretVisible = true;
    }

    xk::Iterator InputField::CaretBlink()
    {
        return Editor::CaretBlink(this);
    }

    // ---- geometry ----

    void InputField::MarkGeometryAsDirty()
    {
        Editor::MarkGeometryAsDirty(*this);
    }

    void InputField::Rebuild(CanvasUpdate update)
    {
        // Geometry waits for the late phase, after layout, because the caret is placed from the
        // text's rectangle and its generated characters.
        if (update == CanvasUpdate::LatePreRender)
            UpdateGeometry();
    }

    void InputField::UpdateCaretMaterial()
    {
        if (!m_TextComponent || !m_CachedInputRenderer)
            return;
        // The caret passes through the text's own material modification, so masking affects both
        // alike. The plain white texture lets the vertex colours show unchanged.
        m_CachedInputRenderer->SetMaterialAndTexture(
            m_TextComponent->GetModifiedMaterial(Graphic::get_defaultGraphicMaterial()), Texture2D::get_whiteTexture());
    }

    void InputField::UpdateGeometry()
    {
        if (!get_shouldHideMobileInput())
            return;
        if (!m_CachedInputRenderer && m_TextComponent)
        {
            Ref<GameObject> go = NewCaretObject(this, m_TextComponent->get_transform());
            m_CaretRectTransform = go->GetComponent<RectTransform>();
            m_CachedInputRenderer = go->GetComponent<CanvasRenderer>();
            // Needs the renderer stored just above, as it returns early without one;
            // AssignPositioningIfNeeded likewise needs m_CaretRectTransform.
            UpdateCaretMaterial();
            // The caret object sits in the text's hierarchy, and a layout group there must not
            // give it a place of its own.
            go->AddComponent<LayoutElement>()->set_ignoreLayout(true);
            AssignPositioningIfNeeded();
        }
        if (!m_CachedInputRenderer)
            return;
        OnFillVBO(get_mesh());
        m_CachedInputRenderer->SetMesh(get_mesh());
    }

    void InputField::AssignPositioningIfNeeded()
    {
        if (!m_TextComponent || !m_CaretRectTransform)
            return;
        MatchCaretToText(m_TextComponent->get_rectTransform(), m_CaretRectTransform);
    }

    void InputField::OnFillVBO(Ref<Mesh> vbo)
    {
        Ref<VertexHelper> helper = xk::New<VertexHelper>();
        if (!get_isFocused())
        {
            // Nothing has been added to the helper, so this empties the mesh.
            helper->FillMesh(vbo);
            helper->Dispose();
            return;
        }
        const Vector2 offset = m_TextComponent->PixelAdjustPoint(Vector2::get_zero());
        if (!HasSelection())
            GenerateCaret(helper, offset);
        else
            GenerateHighlight(helper, offset);
        helper->FillMesh(vbo);
        helper->Dispose();
    }

    void InputField::GenerateCaret(Ref<VertexHelper> vbo, Vector2 roundingOffset)
    {
        if (!m_CaretVisible)
            return;
        if (!m_CursorVerts)
            CreateCursorVerts();
        // From here on indices count from the visible slice: caret 12 with m_DrawStart 10 is
        // character 2 of the text's generator.
        const int32_t p = std::max(0, get_caretPositionInternal() - m_DrawStart);
        Ref<TextGenerator> g = m_TextComponent->get_cachedTextGenerator();
        if (!g || g->get_lineCount() == 0)
            return;
        Ref<xk::List<UICharInfo>> chars = g->get_characters();
        Ref<xk::List<UILineInfo>> lines = g->get_lines();
        const float ppu = m_TextComponent->get_pixelsPerUnit();
        float x = p < chars->get_Count() ? chars->get_Item(p).cursorPos.x : 0.0f;
        x /= ppu;
        // Trailing characters can lie beyond the rectangle, so the caret is held at the right
        // edge.
        x = std::min(x, m_TextComponent->get_rectTransform()->get_rect().get_xMax());
        const int32_t L = DetermineCharacterLine(p, g);
        const float top = lines->get_Item(L).topY / ppu;
        const float height = float(lines->get_Item(L).height) / ppu;
        const Color32 color = Color32(get_caretColor());
        const Vector3 offset(roundingOffset.x, roundingOffset.y, 0);
        const Vector3 corners[4] = {Vector3(x, top - height, 0) + offset,
                                    Vector3(x + float(m_CaretWidth), top - height, 0) + offset,
                                    Vector3(x + float(m_CaretWidth), top, 0) + offset, Vector3(x, top, 0) + offset};
        AddCaretQuad(vbo, m_CursorVerts, corners, color);
        if (Ref<ES::BaseInput> input = InputObject())
        {
            float screenHeight = float(Screen::get_height());
            Ref<Canvas> canvas = m_TextComponent->get_canvas();
            if (canvas)
            {
                const int32_t display = canvas->get_targetDisplay();
                Ref<xk::Array<Ref<Display>>> displays = Display::get_displays();
                // Display 0 keeps the main screen's height; a canvas on another existing display
                // uses that display's rendering height.
                if (display > 0 && displays && display < displays->get_Length())
                    screenHeight = float((*displays)[display]->get_renderingHeight());
            }
            input->set_compositionCursorPos(Vector2(x, screenHeight - top));
        }
    }

    void InputField::CreateCursorVerts()
    {
        m_CursorVerts = xk::Array<UIVertex>::New(4);
        for (int32_t i = 0; i < 4; ++i)
        {
            UIVertex v = UIVertex::simpleVert;
            v.uv0 = Vector2::get_zero();
            (*m_CursorVerts)[i] = v;
        }
    }

    void InputField::GenerateHighlight(Ref<VertexHelper> vbo, Vector2 roundingOffset)
    {
        int32_t a = std::max(0, get_caretPositionInternal() - m_DrawStart);
        int32_t b = std::max(0, get_caretSelectPositionInternal() - m_DrawStart);
        if (a > b)
            std::swap(a, b);
        // The selection excludes its upper end, so the last highlighted character is b - 1.
        const int32_t last = b - 1;
        Ref<TextGenerator> g = m_TextComponent->get_cachedTextGenerator();
        if (!g || g->get_lineCount() <= 0)
            return;
        Ref<xk::List<UICharInfo>> chars = g->get_characters();
        Ref<xk::List<UILineInfo>> lines = g->get_lines();
        const int32_t lineCount = lines->get_Count();
        int32_t line = DetermineCharacterLine(a, g);
        int32_t lineEnd = GetLineEndPosition(g, line);
        const float ppu = m_TextComponent->get_pixelsPerUnit();
        const Rect rect = m_TextComponent->get_rectTransform()->get_rect();
        UIVertex vert = UIVertex::simpleVert;
        vert.uv0 = Vector2::get_zero();
        vert.color = Color32(m_SelectionColor);
        const int32_t count = chars->get_Count();
        for (int32_t c = a; c <= last && c < count; ++c)
        {
            // A quad is emitted at the end of each line and at the end of the selection. With
            // lines starting at 0 and 6 and a selection from 2 to 8, the first quad covers
            // characters 2 to 5 and the second 6 to 7; a moves to the start of the next piece each
            // time.
            if (c != lineEnd && c != last)
                continue;
            const int32_t l = std::clamp(line, 0, lineCount - 1);
            const UICharInfo startChar = chars->get_Item(a);
            const UICharInfo endChar = chars->get_Item(c);
            const float topY = lines->get_Item(l).topY;
            const Vector2 start(startChar.cursorPos.x / ppu, topY / ppu);
            Vector2 end((endChar.cursorPos.x + endChar.charWidth) / ppu,
                        (topY - float(lines->get_Item(l).height)) / ppu);
            // An end outside the rectangle, as a line break can have, extends the highlight to the
            // right edge.
            if (end.x > rect.get_xMax() || end.x < rect.get_xMin())
                end.x = rect.get_xMax();
            const Vector3 offset(roundingOffset.x, roundingOffset.y, 0);
            const Vector3 corners[4] = {Vector3(start.x, end.y, 0) + offset, Vector3(end.x, end.y, 0) + offset,
                                        Vector3(end.x, start.y, 0) + offset, Vector3(start.x, start.y, 0) + offset};
            AddSelectionQuad(vbo, vert, corners);
            a = c + 1;
            ++line;
            lineEnd = GetLineEndPosition(g, line);
        }
    }

    float InputField::get_preferredWidth()
    {
        if (!m_TextComponent)
            return 0;
        // Zero extents ask for the width without a given limit. The separate layout generator is
        // used, so that measuring does not overwrite the characters from which caret and highlight
        // are placed.
        TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(Vector2::get_zero());
        return m_TextComponent->get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) /
               m_TextComponent->get_pixelsPerUnit();
    }

    float InputField::get_preferredHeight()
    {
        if (!m_TextComponent)
            return 0;
        // The height depends on wrapping, so the current width is passed in and the height is left
        // at zero. The result is converted back to local units.
        TextGenerationSettings settings = m_TextComponent->GetGenerationSettings(
            Vector2(m_TextComponent->get_rectTransform()->get_rect().get_size().x, 0.0f));
        return m_TextComponent->get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) /
               m_TextComponent->get_pixelsPerUnit();
    }

    // ---- life cycle ----

    void InputField::OnEnable()
    {
        Selectable::OnEnable();
        // A field may have been given a null text; from here on the code measures and edits m_Text
        // as a string.
        if (m_Text.raw() == nullptr)
            m_Text = u""_s;
        m_DrawStart = 0;
        m_DrawEnd = Len(m_Text);
        if (m_CachedInputRenderer)
            UpdateCaretMaterial();
        if (m_TextComponent)
        {
            RegisterTextCallbacks(m_TextComponent, true);
            UpdateLabel();
        }
    }

    void InputField::OnDisable()
    {
        // Dropping the handle lets SetCaretActive start a new blink coroutine after the field is
        // enabled again.
        m_BlinkCoroutine = nullptr;
        // Comes before the clean-up below because it can still change the text, send the end-edit
        // event and mark the geometry dirty. Unregistering from the rebuild registry afterwards
        // also removes a request made here.
        DeactivateInputField();
        RegisterTextCallbacks(m_TextComponent, false);
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
        if (m_CachedInputRenderer)
            m_CachedInputRenderer->Clear();
        if (m_Mesh)
            Object::DestroyImmediate(m_Mesh);
        // Cleared so that get_mesh creates a new mesh instead of returning the destroyed one.
        m_Mesh = nullptr;
        Selectable::OnDisable();
    }
} // namespace KolviEngine::UI
