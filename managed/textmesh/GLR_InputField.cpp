/*
 * Runs an editable text box on top of a laid-out text component: the string, caret and selection,
 * validation, scrolling, the on-screen keyboard and the caret or highlight mesh. Positions come in
 * two forms, indices into the string and indices into the laid-out characters, and are converted
 * through the layout's character records. Handlers change the string or the positions; UpdateLabel
 * then lays the text out, derives the caret positions and marks the geometry dirty, and Rebuild
 * fills the mesh from that state. LateUpdate serves requested activation, scrollbar refreshes, a
 * kept selection and the keyboard. Many operations are delegated to the Editor template, which
 * works on this object.
 */
#include "textmesh/GLR_InputField.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/ComponentAttributes.h"
#include "KolviEngine/InspectorAttributes.h"
#include "KolviEngine/SerializationAttributes.h"
#include "xk/attributes.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/CanvasRenderer.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Texture.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/SystemInfo.h"
#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_SmallHelpers.h"
#include "textmesh/GLR_TextHitTests.h"
#include "textmesh/GLR_TextInfo.h"
#include "ui/EventSystems/BaseInput.h"
#include "ui/EventSystems/BaseInputModule.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/InputFieldEditor.h"
#include "ui/Graphic.h"
#include "ui/LayoutElement.h"
#include "ui/LayoutGroup.h"
#include "ui/MultipleDisplayUtilities.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Screen.h"
#include "ui/SetPropertyUtility.h"
#include "xk/register.h"
#include "xk/string.h"
#include "xk/unicode.h"

#include "KolviEngine/GUIUtility.h"
#include "ui/ClassTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <regex>
#include <string>

using namespace xk::literals;
using Zavazozizu::GLR_InputField;
using Zavazozizu::GLR_InputValidator;
namespace ES = KolviEngine::EventSystems;

// clang-format off
KOLVI_INPUT_FIELD_NESTED_TABLES(GLR_InputField, "Zavazozizu.dll")
XK_BEGIN_CLASS(GLR_InputValidator, "Zavazozizu.dll", "Zavazozizu", "GLR_InputValidator", xk::TA_Public | xk::TA_Abstract | xk::TA_Serializable)
    XK_METHOD(Validate, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_ENUM(GLR_InputField::CharacterValidation, "Zavazozizu.dll", "", "CharacterValidation", xk::TA_NestedPublic)
    XK_NESTED_IN(GLR_InputField)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Digit) XK_ENUM_VALUE(Integer) XK_ENUM_VALUE(Decimal) XK_ENUM_VALUE(Alphanumeric)
    XK_ENUM_VALUE(Name) XK_ENUM_VALUE(Regex) XK_ENUM_VALUE(EmailAddress) XK_ENUM_VALUE(CustomValidator)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_InputField::SelectionEvent, "Zavazozizu.dll", "", "SelectionEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(GLR_InputField)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_InputField::TextSelectionEvent, "Zavazozizu.dll", "", "TextSelectionEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(GLR_InputField)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_InputField::TouchScreenKeyboardEvent, "Zavazozizu.dll", "", "TouchScreenKeyboardEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(GLR_InputField)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_InputField, "Zavazozizu.dll", "Zavazozizu", "GLR_InputField", xk::TA_Public)
    XK_CLASS_ATTRS(XK_ATTR(KolviEngine::ComponentMenuAttribute, u"UI/Zavazozizu - Input Field"_s, 11))
    KOLVI_INPUT_FIELD_HANDLER_TABLE
    XK_IMPLEMENTS(KolviEngine::EventSystems::IScrollHandler)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_FIELD(m_TextViewport, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_TextComponent, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_Placeholder, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_VerticalScrollbar, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ScrollSensitivity, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ContentType, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_InputType, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_AsteriskChar, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_KeyboardType, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_LineType, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_HideMobileInput, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_HideSoftKeyboard, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CharacterValidation, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_RegexPattern, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_PointSize, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CharacterLimit, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnEndEdit, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnSubmit, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnSelect, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnDeselect, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnTextSelection, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnEndTextSelection, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnValueChanged, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnKeyboardStatusChanged, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnValidateInput, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CaretColor, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CustomCaretColor, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_SelectionColor, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_Text, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CaretBlinkRate, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CaretWidth, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ReadOnly, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_RichText, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_FontAsset, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_OnFocusSelectAll, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ResetOnDeactivation, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_RestoreOriginalTextOnEscape, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_RichTextEditingAllowed, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_LineLimit, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_InputValidator, xk::FA_Family, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_Keyboard, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_StringPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_StringSelectPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CaretPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CaretSelectPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_AllowInput, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ShouldActivateNextUpdate, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_OriginalText, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_WasCanceled, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HasDoneFocusTransition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ReleaseSelection, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_SelectionStillActive, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_TouchKeyboardAllowsInPlaceEditing, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsUpdatingLabel, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsSelectAll, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsTextSelectionReported, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_LastKeyWasBackspace, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ProcessingEvent, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CaretRectTrans, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CachedInputRenderer, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Mesh, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CursorVerts, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_CaretVisible, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_BlinkCoroutine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_BlinkStartTime, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsDragging, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_LastPointerDownTime, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DoubleClickDelay, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_LastCaretPosition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ForceViewportAdjustment, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ScrollPosition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsScrollbarUpdateRequired, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsUpdatingScrollbarValues, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DragOutsideViewport, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DragCoroutine, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_DragWait, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IsDrivenByLayout, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PreviouslySelectedObject, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_LastClickTime, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_StringPositionDirty, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CaretPositionDirty, xk::FA_Private | xk::FA_NotSerialized)
    KOLVI_INPUT_FIELD_SHARED_METHODS
    XK_METHOD(get_verticalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scrollSensitivity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scrollSensitivity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pointSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pointSize, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fontAsset, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_richText, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lineLimit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_lineLimit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_inputValidator, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_inputValidator, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_regexPattern, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_regexPattern, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shouldHideSoftKeyboard, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onSubmit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onSelect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onDeselect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onKeyboardStatusChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onEndEdit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onSubmit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onSelect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onDeselect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onTextSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onTextSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onEndTextSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onEndTextSelection, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onKeyboardStatusChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textViewport, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_textViewport, xk::MA_Public | xk::MA_SpecialName)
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
    XK_METHOD(get_asteriskChar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_asteriskChar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onFocusSelectAll, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onFocusSelectAll, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_resetOnDeactivation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_resetOnDeactivation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_restoreOriginalTextOnEscape, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_restoreOriginalTextOnEscape, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_richTextEditingAllowed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_richTextEditingAllowed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shouldHideMobileInput, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shouldHideSoftKeyboard, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_compositionString, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stringPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_stringPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectionStringAnchorPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectionStringAnchorPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectionStringFocusPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectionStringFocusPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(OnTextChanged, xk::MA_Private)
    XK_METHOD(IsValidChar, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SelectAll, xk::MA_Public)
    XK_METHOD(ReleaseSelection, xk::MA_Public)
    XK_METHOD(OnScroll, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnScrollbarValueChange, xk::MA_Private)
    XK_METHOD(MoveUp, xk::MA_Family)
    XK_METHOD(MoveDown, xk::MA_Family)
    XK_METHOD(MovePageUp, xk::MA_Family)
    XK_METHOD(MovePageDown, xk::MA_Family)
    XK_METHOD(GetStringIndexFromCaretPosition, xk::MA_Family)
    XK_METHOD(MoveToStartOfLine, xk::MA_Family)
    XK_METHOD(MoveToEndOfLine, xk::MA_Family)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    using KolviEngine::TouchScreenKeyboard;
    namespace SetPropertyUtility = KolviEngine::UI::SetPropertyUtility;

    using namespace KolviEngine::UI::InputFieldText;

    namespace
    {
        // Covers the unaccented Latin letters alone, so the Alphanumeric rule refuses an accented
        // letter, while the Name rule uses the Unicode tables and takes it.
        bool Letter(char16_t c)
        {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        }
        bool Digit(char16_t c)
        {
            return c >= u'0' && c <= u'9';
        }
        bool IsMobile()
        {
            const int32_t p = int32_t(KolviEngine::Application::get_platform());
            return p == 8 || p == 11 || p == 31;
        }

        // The package's fixed strings: what the decimal and name rules look for, the e-mail
        // address's special characters, what the label ends with (a zero-width space, so an
        // empty text still lays out one character) and what assigned texts lose.
        constexpr char16_t kDecimalPoint = u'.';
        constexpr char16_t kApostrophe = u'\'';
        // UpdateLabel appends this and CurrentCharacters compares against it, so both must build
        // the label in the same way. Because of it the last character record lies behind the text:
        // "ab" gives three records with string indices 0, 1 and 2, and the caret at the end stands
        // at record 2.
        constexpr char16_t kLabelSuffix = u'\u200B';

        // Each pattern is compiled once for the process (ECMAScript grammar); a pattern that
        // does not compile is remembered as such, logged once, and rejects every character.
        struct Pattern
        {
            bool valid = false;
            std::wregex regex;
        };
        // The reference outlives the lock: entries are not erased, and a std::map keeps its
        // elements in place when others are inserted. The mutex guards the search and the
        // insertion together, so one pattern is not compiled twice.
        const Pattern& CompiledPattern(const Str& source)
        {
            static std::mutex s_Mutex;
            static std::map<Str, Pattern> s_Patterns;
            std::lock_guard<std::mutex> lock(s_Mutex);
            auto found = s_Patterns.find(source);
            if (found != s_Patterns.end())
                return found->second;
            // Inserting before compiling is what remembers a bad pattern: if the constructor
            // throws, the entry stays with valid false and the next call finds it without logging
            // again.
            Pattern& p = s_Patterns[source];
            try
            {
                p.regex = std::wregex(std::wstring(source.begin(), source.end()), std::regex::ECMAScript);
                p.valid = true;
            }
            catch (const std::regex_error& e)
            {
                KolviEngine::Debug::LogError(xk::NewStringUtf8(
                    (std::string("The input field's regular expression does not compile: ") + e.what()).c_str()));
            }
            return p;
        }
    } // namespace

    using Editor = KolviEngine::UI::InputFieldEditor<GLR_InputField>;
    using KolviEngine::UI::InputFieldCharacters::IsWordSeparator;

    // Sets the field defaults and one event object of each kind, so listeners can be added without
    // creating an event first. Word wrapping comes last because it reads the line type; without a
    // text component it does nothing.
    void GLR_InputField::ctor()
    {
        m_AsteriskChar = u'*';
        m_RegexPattern = u""_s;
        m_PointSize = 14.0f;
        // Colours are written as byte values over 255: 50 gives about 0.196 for the dark caret,
        // and 192 about 0.753 for the opacity of the selection.
        m_CaretColor = KolviEngine::Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f);
        m_SelectionColor = KolviEngine::Color(168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f);
        m_Text = u""_s;
        m_OriginalText = u""_s;
        m_CaretBlinkRate = 0.85f;
        m_CaretWidth = 1;
        m_RichText = m_OnFocusSelectAll = m_ResetOnDeactivation = m_RestoreOriginalTextOnEscape = true;
        m_DoubleClickDelay = 0.5f;
        m_OnEndEdit = xk::New<SubmitEvent>();
        m_OnSubmit = xk::New<SubmitEvent>();
        m_OnSelect = xk::New<SelectionEvent>();
        m_OnDeselect = xk::New<SelectionEvent>();
        m_OnTextSelection = xk::New<TextSelectionEvent>();
        m_OnEndTextSelection = xk::New<TextSelectionEvent>();
        m_OnValueChanged = xk::New<OnChangeEvent>();
        m_OnKeyboardStatusChanged = xk::New<TouchScreenKeyboardEvent>();
        Selectable::ctor();
        ApplyWordWrapping();
    }

    // ---- properties ----

    int32_t GLR_InputField::TextLength()
    {
        // Counts UTF-16 units, not visible characters: a surrogate pair counts 2 and markup counts
        // in full. String positions are clamped against this number, and a null text counts as 0.
        return m_Text.raw() != nullptr ? m_Text->get_Length() : 0;
    }

    // While this is not zero, text is pending in an input method and shown in the label but absent
    // from m_Text. The public position setters then refuse to move, and the mesh code shifts its
    // character indices by this amount.
    int32_t GLR_InputField::CompositionLength()
    {
        return KolviEngine::UI::InputFieldCompositionLength();
    }

    void GLR_InputField::set_textComponent(Ref<GLR_Text> value)
    {
        if (SetPropertyUtility::SetClass(m_TextComponent, value))
            ApplyWordWrapping();
    }
    // Wrapping is set again after the content type's settings are applied, because it follows
    // get_multiLine().
    void GLR_InputField::set_contentType(ContentType value)
    {
        if (SetPropertyUtility::SetStruct(m_ContentType, value))
        {
            EnforceContentType();
            ApplyWordWrapping();
        }
    }
    void GLR_InputField::set_lineType(LineType value)
    {
        if (Editor::SetLineType(*this, value))
            ApplyWordWrapping();
    }
    // A single-line field pins its limit at 1 and drops the value given. The new limit does not
    // cut the text here; UpdateLabel applies it at the next layout.
    void GLR_InputField::set_lineLimit(int32_t value)
    {
        if (m_LineType == LineType::SingleLine)
            m_LineLimit = 1;
        else
            SetPropertyUtility::SetStruct(m_LineLimit, value);
    }
    void GLR_InputField::set_inputType(InputType value)
    {
        Editor::SetPresetSetting(*this, m_InputType, value);
    }
    void GLR_InputField::set_keyboardType(KolviEngine::TouchScreenKeyboardType value)
    {
        Editor::SetPresetSetting(*this, m_KeyboardType, value);
    }
    void GLR_InputField::set_characterValidation(CharacterValidation value)
    {
        Editor::SetPresetSetting(*this, m_CharacterValidation, value);
    }
    // Choosing another validator also moves the field to the custom content type; assigning the
    // same one changes nothing.
    void GLR_InputField::set_inputValidator(Ref<GLR_InputValidator> value)
    {
        if (SetPropertyUtility::SetClass(m_InputValidator, value))
            SetToCustom();
    }
    void GLR_InputField::set_characterLimit(int32_t value)
    {
        Editor::SetCharacterLimit(*this, value);
    }
    void GLR_InputField::set_onEndEdit(Ref<SubmitEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnEndEdit, value);
    }
    void GLR_InputField::set_onSubmit(Ref<SubmitEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnSubmit, value);
    }
    void GLR_InputField::set_onSelect(Ref<SelectionEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnSelect, value);
    }
    void GLR_InputField::set_onDeselect(Ref<SelectionEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnDeselect, value);
    }
    void GLR_InputField::set_onTextSelection(Ref<TextSelectionEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnTextSelection, value);
    }
    void GLR_InputField::set_onEndTextSelection(Ref<TextSelectionEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnEndTextSelection, value);
    }
    void GLR_InputField::set_onValueChanged(Ref<OnChangeEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnValueChanged, value);
    }
    void GLR_InputField::set_onKeyboardStatusChanged(Ref<TouchScreenKeyboardEvent> value)
    {
        SetPropertyUtility::SetClass(m_OnKeyboardStatusChanged, value);
    }
    void GLR_InputField::set_textViewport(Ref<KolviEngine::RectTransform> value)
    {
        SetPropertyUtility::SetClass(m_TextViewport, value);
    }
    // Outside editing the new rate is just stored. While editing, SetCaretVisible starts the
    // blinking if it is not running yet, which is needed when the rate rises from 0 to a positive
    // value.
    void GLR_InputField::set_caretBlinkRate(float value)
    {
        if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
            SetCaretVisible();
    }
    void GLR_InputField::set_caretWidth(int32_t value)
    {
        if (SetPropertyUtility::SetStruct(m_CaretWidth, value))
            MarkGeometryAsDirty();
    }
    // The caret follows the text's colour unless a custom one is switched on or there is no text
    // component. GenerateCaret makes the same choice on its own, so a change here has to be made
    // there too.
    KolviEngine::Color GLR_InputField::get_caretColor()
    {
        if (m_CustomCaretColor || !m_TextComponent)
            return m_CaretColor;
        return m_TextComponent->get_color();
    }
    void GLR_InputField::set_caretColor(KolviEngine::Color value)
    {
        if (SetPropertyUtility::SetColor(m_CaretColor, value))
            MarkGeometryAsDirty();
    }
    void GLR_InputField::set_customCaretColor(bool value)
    {
        if (SetPropertyUtility::SetStruct(m_CustomCaretColor, value))
            MarkGeometryAsDirty();
    }
    void GLR_InputField::set_selectionColor(KolviEngine::Color value)
    {
        if (SetPropertyUtility::SetColor(m_SelectionColor, value))
            MarkGeometryAsDirty();
    }
    void GLR_InputField::set_asteriskChar(char16_t value)
    {
        if (SetPropertyUtility::SetStruct(m_AsteriskChar, value))
            UpdateLabel();
    }
    void GLR_InputField::set_shouldHideMobileInput(bool value)
    {
        // Off the three mobile platform values the flag is forced to true, whatever the caller
        // passed; the getter below answers the same way without reading it.
        if (IsMobile())
            SetPropertyUtility::SetStruct(m_HideMobileInput, value);
        else
            m_HideMobileInput = true;
    }
    void GLR_InputField::set_shouldHideSoftKeyboard(bool value)
    {
        const int32_t p = int32_t(KolviEngine::Application::get_platform());
        if (p == 8 || p == 11 || p == 18 || p == 19 || p == 20 || p == 31)
            SetPropertyUtility::SetStruct(m_HideSoftKeyboard, value);
        else
            m_HideSoftKeyboard = true;
        // Hiding must also take effect on a keyboard that is open now: it is closed and the
        // reference dropped, so LateUpdate no longer reads its text.
        if (m_HideSoftKeyboard && m_Keyboard && TouchScreenKeyboard::get_isSupported() && m_Keyboard->get_active())
        {
            m_Keyboard->set_active(false);
            m_Keyboard = nullptr;
        }
    }
    // Asks the current input module first, so that a replaced input source is honoured, and falls
    // back to the engine's Input. Null becomes an empty string, which lets UpdateLabel use the
    // result directly.
    Ref<System::String> GLR_InputField::get_compositionString()
    {
        Ref<ES::EventSystem> system = ES::EventSystem::get_current();
        Ref<ES::BaseInputModule> module = system ? system->get_currentInputModule() : nullptr;
        Ref<ES::BaseInput> input = module ? module->get_input() : nullptr;
        Ref<System::String> s = input ? input->get_compositionString() : KolviEngine::Input::get_compositionString();
        return s.raw() != nullptr ? s : u""_s;
    }
    bool GLR_InputField::get_shouldHideMobileInput()
    {
        return IsMobile() ? m_HideMobileInput : true;
    }
    bool GLR_InputField::get_shouldHideSoftKeyboard()
    {
        const int32_t p = int32_t(KolviEngine::Application::get_platform());
        const bool own = p == 8 || p == 11 || p == 18 || p == 19 || p == 20 || p == 31;
        return own ? m_HideSoftKeyboard : true;
    }

    // Clamps but neither checks for a composition nor sets a dirty flag, unlike the public
    // setters. MoveLeft and MoveRight rely on the clamp: a step left from 0 passes -1 and stays at
    // 0.
    void GLR_InputField::SetStringPositions(int32_t anchor, int32_t focus)
    {
        const int32_t length = TextLength();
        m_StringPosition = std::clamp(anchor, 0, length);
        m_StringSelectPosition = std::clamp(focus, 0, length);
    }
    void GLR_InputField::set_stringPosition(int32_t value)
    {
        set_selectionStringAnchorPosition(value);
        set_selectionStringFocusPosition(value);
        m_CaretPositionDirty = true;
    }
    // A pending composition is drawn at m_StringPosition, so moving the position would move the
    // unfinished text; the call is ignored until the composition ends. Otherwise the value is
    // clamped: 9 in a text of 5 units becomes 5.
    void GLR_InputField::set_selectionStringAnchorPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_StringPosition = std::clamp(value, 0, TextLength());
        m_CaretPositionDirty = true;
    }
    void GLR_InputField::set_selectionStringFocusPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_StringSelectPosition = std::clamp(value, 0, TextLength());
        m_CaretPositionDirty = true;
    }

    // Caret positions clamp to the laid-out characters (0 without any).
    static int32_t ClampCaret(Ref<GLR_Text> text, int32_t value)
    {
        Ref<GLR_TextInfo> info = text ? text->get_textInfo() : nullptr;
        // The reported count and the array length are read together and the smaller one used, so
        // an index below count is within the array even when the two differ. The same bound recurs
        // wherever records are indexed.
        const int32_t count =
            info && info->characterInfo ? std::min(info->characterCount, info->characterInfo->get_Length()) : 0;
        // The last allowed index is the record of the label's end: with three records a value of 7
        // becomes 2. Without records the upper bound is max(0, -1), which is 0.
        return std::clamp(value, 0, std::max(0, count - 1));
    }
    // Caret positions set from outside are only stored, with the flag raised. FillCaretMesh turns
    // them into string positions later, before it derives the carets from the string again.
    void GLR_InputField::set_caretPosition(int32_t value)
    {
        set_selectionAnchorPosition(value);
        set_selectionFocusPosition(value);
        m_StringPositionDirty = true;
    }
    void GLR_InputField::set_selectionAnchorPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_CaretPosition = ClampCaret(m_TextComponent, value);
        m_StringPositionDirty = true;
    }
    void GLR_InputField::set_selectionFocusPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_CaretSelectPosition = ClampCaret(m_TextComponent, value);
        m_StringPositionDirty = true;
    }

    void GLR_InputField::OnTextChanged(Ref<GLR_Text> text)
    {
        // The event arrives for other text components as well, so all but the field's own are
        // ignored. During a composition the label holds more than m_Text, and string indices would
        // point at the wrong records.
        if (!m_TextComponent || text.raw() != m_TextComponent.raw() || !KolviEngine::Application::get_isPlaying() ||
            CompositionLength() != 0)
            return;
        UpdateCaretPositions();
    }

    void GLR_InputField::EnforceContentType()
    {
        Editor::ApplyContentType(*this);
    }

    void GLR_InputField::SetToCustom()
    {
        Editor::SetToCustom(*this);
    }

    void GLR_InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<ContentType> allowed)
    {
        Editor::SetToCustomIfContentTypeIsNot(*this, allowed);
    }

    // Wrapping follows the line type: on for multi-line fields, off for single-line ones, where a
    // wrapped line would have no place.
    void GLR_InputField::ApplyWordWrapping()
    {
        if (m_TextComponent)
            m_TextComponent->set_wordWrapping(get_multiLine());
    }

    // ---- text and validation ----

    void GLR_InputField::SetText(Ref<System::String> value, bool sendCallback)
    {
        Str text = U(value);
        // Assigning the present text does nothing, not even the callback. Null is not matched here
        // and goes on as an empty text. The comparison comes before null characters are stripped,
        // so a value that contains some passes on even if the result equals the old text.
        if (m_Text.raw() != nullptr && value.raw() != nullptr && U(m_Text) == text)
            return;
        // A null character would end the text for the layout.
        text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end());
        m_Text = S(text);
        if (m_Keyboard)
            m_Keyboard->set_text(m_Text);
        // Positions must not stay behind a shortened text. With a new length of 3, anchor 5 and
        // focus 1 both become 3, while anchor 1 and focus 5 become 1 and 3.
        const int32_t length = TextLength();
        if (length < m_StringPosition)
            m_StringPosition = m_StringSelectPosition = length;
        else if (length < m_StringSelectPosition)
            m_StringSelectPosition = length;
        // New text starts from the top. The flag then makes the next caret drawing bring the caret
        // back into view even if it stands where it stood before.
        ScrollToRelative(0.0f);
        m_ForceViewportAdjustment = true;
        UpdateLabel();
        if (sendCallback)
            SendOnValueChanged();
    }

    // The pattern is matched against the typed character alone and has to cover it completely:
    // [a-c] accepts b, while [0-9]{3} accepts nothing, since one character cannot match it. A
    // return of 0 means rejected.
    char16_t GLR_InputField::ValidateRegex(char16_t ch)
    {
        const Pattern& p = CompiledPattern(U(m_RegexPattern));
        if (!p.valid)
            return 0;
        return std::regex_match(std::wstring(1, wchar_t(ch)), p.regex) ? ch : char16_t(0);
    }

    // Returns the character to insert, perhaps in another case, or 0 to refuse it. A disabled
    // component and the None rule pass everything through. The custom rule differs from the
    // others: it changes the text and the positions itself, so its callers must not insert the
    // result.
    char16_t GLR_InputField::Validate(Ref<System::String> textRef, int32_t pos, char16_t ch)
    {
        using CV = CharacterValidation;
        if (m_CharacterValidation == CV::None || !get_enabled())
            return ch;
        // A missing text counts as empty.
        const Str text = U(textRef);
        const int32_t length = int32_t(text.size());
        // Both indices are clamped into the text, so typing at the end of "ab" (pos 2) gives b for
        // both. An empty text stands in as a space followed by a newline, which makes the Name
        // rule treat the first letter as the start of a word.
        const char16_t before = length > 0 ? text[size_t(std::clamp(pos, 0, length - 1))] : u' ';
        const char16_t after = length > 0 ? text[size_t(std::clamp(pos + 1, 0, length - 1))] : u'\n';
        switch (m_CharacterValidation)
        {
        case CV::Digit:
            return Digit(ch) ? ch : char16_t(0);
        case CV::Integer:
        case CV::Decimal:
        {
            // Nothing may go in front of a leading minus: with "-5" and pos 0 even a digit is
            // refused.
            const bool beforeMinus = pos == 0 && length > 0 && text[0] == u'-';
            // A minus is also accepted when either end of the selection is at 0. With anchor 3 and
            // focus 0, pos is 3, yet the typed sign is meant for the start of the number.
            const bool selectionAtStart =
                get_selectionStringAnchorPosition() == 0 || get_selectionStringFocusPosition() == 0;
            if (beforeMinus)
                return 0;
            if (Digit(ch))
                return ch;
            if (ch == u'-' && (pos == 0 || selectionAtStart))
                return ch;
            // One decimal point at most: "15" takes it, "1.5" refuses another. For Integer the
            // test fails and the character falls through to the refusal below.
            if (ch == kDecimalPoint && m_CharacterValidation == CV::Decimal && text.find(kDecimalPoint) == Str::npos)
                return ch;
            return 0;
        }
        case CV::Alphanumeric:
            return Letter(ch) || Digit(ch) ? ch : char16_t(0);
        case CV::Name:
            if (xk::unicode::IsLetter(ch))
            {
                // Letters are corrected, not refused: a after a space becomes A, and B after a
                // becomes b. An upper-case letter after an apostrophe is left alone, so the B in
                // O'B stays.
                if (xk::unicode::IsLower(ch) && before == u' ')
                    return char16_t(xk::unicode::ToUpper(ch));
                if (xk::unicode::IsUpper(ch) && before != u' ' && before != kApostrophe)
                    return char16_t(xk::unicode::ToLower(ch));
                return ch;
            }
            if (ch == kApostrophe)
                return before != u' ' && before != kApostrophe && after != kApostrophe &&
                               text.find(kApostrophe) == Str::npos
                           ? ch
                           : char16_t(0);
            // Spaces must not be doubled, stand beside an apostrophe or come first in an empty
            // text.
            if (ch == u' ')
                return before != u' ' && before != kApostrophe && after != u' ' && after != kApostrophe ? ch
                                                                                                        : char16_t(0);
            return 0;
        case CV::Regex:
            return ValidateRegex(ch);
        case CV::EmailAddress:
            if (KolviEngine::UI::InputFieldCharacters::IsEmailCharacter(ch, text))
                return ch;
            // A dot may come first in an empty text, but not next to another dot.
            if (ch == u'.')
                return length == 0 || (before != u'.' && after != u'.') ? ch : char16_t(0);
            return 0;
        case CV::CustomValidator:
        {
            if (!m_InputValidator)
                return 0;
            // The validator works on a copy of the reference and of the position, and both are
            // read back after the call. It decides where the caret goes; the clamp holds a
            // returned position inside the text it produced, and any selection collapses there.
            Ref<System::String> edited = textRef.raw() != nullptr ? textRef : u""_s;
            int32_t position = pos;
            const char16_t result = m_InputValidator->Validate(edited, position, ch);
            m_Text = edited.raw() != nullptr ? edited : u""_s;
            const int32_t at = std::clamp(position, 0, TextLength());
            m_StringPosition = m_StringSelectPosition = at;
            return result;
        }
        default:
            return ch;
        }
    }

    void GLR_InputField::Append(Ref<System::String> input)
    {
        Editor::AppendString(*this, input);
    }

    // Adds one typed character at the anchor. A filter delegate takes the place of the validation
    // rules instead of running before them. A read-only field, or one whose typing goes through
    // the on-screen keyboard, ignores the call.
    void GLR_InputField::Append(char16_t c)
    {
        if (m_ReadOnly || !InPlaceEditing())
            return;
        const int32_t position = std::clamp(m_StringPosition, 0, TextLength());
        if (m_OnValidateInput)
            c = m_OnValidateInput->Invoke(m_Text, position, c);
        else if (m_CharacterValidation == CharacterValidation::CustomValidator)
        {
            // The custom validator has put the character into m_Text already. Going on to
            // Editor::Insert would insert it a second time, so this branch notifies, lays out and
            // leaves. A result of 0 sends no notification.
            if (Validate(m_Text, position, c) != 0)
            {
                SendOnValueChanged();
                UpdateLabel();
            }
            return;
        }
        else if (m_CharacterValidation != CharacterValidation::None)
            c = Validate(m_Text, position, c);
        if (c != 0)
            Editor::Insert(*this, c);
    }

    // String positions count units and caret positions count characters. A surrogate pair arrives
    // in two calls: the string position advances by 2 in total, and the caret by 1, on the second
    // call.
    void GLR_InputField::MoveAfterInsert(char16_t c, int32_t at)
    {
        // The caret waits for a high surrogate's pair before it moves on.
        if (!(c >= 0xD800 && c <= 0xDBFF))
            m_CaretPosition = m_CaretSelectPosition = m_CaretPosition + 1;
        m_StringPosition = m_StringSelectPosition = at + 1;
    }

    // Moves that need the layout records do nothing without them.
    static bool HasRecords(Ref<GLR_Text> text)
    {
        Ref<GLR_TextInfo> info = text ? text->get_textInfo() : nullptr;
        // Callers index the first line and character records without further checks, so it is not
        // enough that the arrays exist; each must have a usable entry.
        return info && info->characterInfo && info->lineInfo &&
               std::min(info->characterCount, info->characterInfo->get_Length()) > 0 &&
               std::min(info->lineCount, info->lineInfo->get_Length()) > 0;
    }

    // In visible-character editing (the default) edits and moves go by laid-out characters: the
    // string range of a character, never into markup the text hides. The records are brought up
    // to the text first (keys read in one go edit the text before the label is laid out again).
    const GLR_CharacterInfo* GLR_InputField::CurrentCharacters(int32_t & count)
    {
        // A null result sends callers to their plain path, which works on string indices and
        // surrogate pairs instead of laid-out characters.
        if (m_RichTextEditingAllowed || !m_TextComponent)
            return nullptr;
        const Str full = U(m_Text);
        // A password shows one asterisk per unit of the text, so label and string have the same
        // length and record indices fit both.
        const Str shown = (m_InputType == InputType::Password ? Str(full.size(), m_AsteriskChar) : full) + kLabelSuffix;
        if (U(m_TextComponent->get_text()) != shown)
            UpdateLabel();
        if (!HasRecords(m_TextComponent))
            return nullptr;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        count = std::min(info->characterCount, info->characterInfo->get_Length());
        // The pointer goes into the layout's own array. Callers use it while they change m_Text,
        // but must be done with it before UpdateLabel lays the text out again, since the records
        // would then describe another text.
        return &(*info->characterInfo)[0];
    }

    // Removes the selected range and puts anchor and focus at its start. Label, keyboard text and
    // notification are left to the caller; EditDone does these three.
    void GLR_InputField::DeleteSelection()
    {
        if (m_ReadOnly || !HasSelection())
            return;
        const int32_t length = TextLength();
        const int32_t a = std::clamp(m_StringPosition, 0, length), b = std::clamp(m_StringSelectPosition, 0, length);
        int32_t lo = std::min(a, b), hi = std::max(a, b);
        int32_t count = 0;
        // A selection made by SelectAll takes the plain path: going by visible characters would
        // leave markup standing before the first one or after the last.
        const GLR_CharacterInfo* chars = m_IsSelectAll ? nullptr : CurrentCharacters(count);
        if (chars != nullptr)
        {
            // The selected characters' whole string ranges, markup between them included.
            const int32_t first = std::clamp(GetCaretPositionFromStringIndex(lo), 0, count - 1);
            // The upper end is exclusive, hence the minus 1. In "<b>ab</b>", with records at 3, 4
            // and 9, a selection from 3 to 5 gives characters 0 and 1, and units 3 to 5 are
            // erased; the tags stay.
            const int32_t last = std::clamp(GetCaretPositionFromStringIndex(hi) - 1, first, count - 1);
            lo = std::clamp(chars[first].index, 0, length);
            hi = std::clamp(chars[last].index + chars[last].stringLength, lo, length);
        }
        Str text = U(m_Text);
        text.erase(size_t(lo), size_t(hi - lo));
        m_Text = S(text);
        m_StringPosition = m_StringSelectPosition = lo;
        // The records still describe the text before the deletion. That is enough here, because
        // nothing in front of lo has changed.
        m_CaretPosition = m_CaretSelectPosition = GetCaretPositionFromStringIndex(lo);
        m_IsSelectAll = false;
    }

    // Backspace without a selection. The result says whether the edit should be followed by the
    // usual refresh. It tries laid-out characters first and falls back to string units when there
    // are no records to go by.
    bool GLR_InputField::RemoveBeforeCaret()
    {
        const int32_t at = std::clamp(m_StringPosition, 0, TextLength());
        int32_t count = 0;
        const GLR_CharacterInfo* chars = CurrentCharacters(count);
        const int32_t caret = chars != nullptr ? std::clamp(GetCaretPositionFromStringIndex(at), 0, count - 1) : 0;
        if (chars != nullptr && caret > 0)
        {
            // The character before the caret goes whole; the caret ends where the one before it ends.
            const GLR_CharacterInfo& gone = chars[caret - 1];
            const int32_t from = std::clamp(gone.index, 0, TextLength());
            const int32_t to = std::clamp(gone.index + gone.stringLength, from, TextLength());
            Str text = U(m_Text);
            text.erase(size_t(from), size_t(to - from));
            m_Text = S(text);
            // The string position lands at the end of the preceding character, in front of any
            // markup. For "a<b>b</b>" with the caret behind the b, unit 4 is erased and the
            // position becomes 1, not 4.
            const int32_t back = caret >= 2 ? chars[caret - 2].index + chars[caret - 2].stringLength : chars[0].index;
            m_StringPosition = m_StringSelectPosition = std::clamp(back, 0, TextLength());
            m_CaretPosition = m_CaretSelectPosition = caret - 1;
            // Read and cleared by AdjustTextPositionRelativeToViewport, which pulls text hidden on
            // the left back into view after a deletion.
            m_LastKeyWasBackspace = true;
            return true;
        }
        if (at == 0 || (chars != nullptr && caret == 0))
        {
            // In visible-character editing a backspace at the start still refreshes.
            if (m_RichTextEditingAllowed)
                return false;
            m_LastKeyWasBackspace = true;
            return true;
        }
        Str text = U(m_Text);
        // A surrogate pair goes at once.
        const int32_t units = at >= 2 && text[size_t(at - 1)] >= 0xDC00 && text[size_t(at - 1)] <= 0xDFFF ? 2 : 1;
        text.erase(size_t(at - units), size_t(units));
        m_Text = S(text);
        m_StringPosition = m_StringSelectPosition = at - units;
        // The caret goes back one character even when two units were erased.
        m_CaretPosition = m_CaretSelectPosition = std::max(0, m_CaretPosition - 1);
        m_LastKeyWasBackspace = true;
        return true;
    }

    bool GLR_InputField::RemoveAtCaret()
    {
        const int32_t at = std::clamp(m_StringPosition, 0, TextLength());
        int32_t count = 0;
        if (const GLR_CharacterInfo* chars = CurrentCharacters(count))
        {
            // The character at the caret goes whole (the last one is the label's end); this
            // refresh leaves the keyboard's text as it was.
            const int32_t caret = std::clamp(GetCaretPositionFromStringIndex(at), 0, count - 1);
            if (caret >= count - 1)
                return false;
            const int32_t from = std::clamp(chars[caret].index, 0, TextLength());
            const int32_t to = std::clamp(chars[caret].index + chars[caret].stringLength, from, TextLength());
            Str text = U(m_Text);
            text.erase(size_t(from), size_t(to - from));
            m_Text = S(text);
            // This path refreshes the label and notifies by itself, which is why it returns false.
            // The positions stay as they are, since the following text moves up to the caret.
            UpdateLabel();
            SendOnValueChanged();
            return false;
        }
        if (at >= TextLength())
            return false;
        Str text = U(m_Text);
        // A high surrogate at the caret takes its partner with it. The length test keeps a lone
        // one at the end of the text from erasing past it.
        const int32_t units = text[size_t(at)] >= 0xD800 && text[size_t(at)] <= 0xDBFF && at + 1 < TextLength() ? 2 : 1;
        text.erase(size_t(at), size_t(units));
        m_Text = S(text);
        return true;
    }

    // Cuts from the raw string, so markup inside the selection is part of the result. Direction
    // does not matter: anchor 5 and focus 2 give the three units from 2 to 4.
    Ref<System::String> GLR_InputField::GetSelectedString()
    {
        if (!HasSelection())
            return u""_s;
        const int32_t length = TextLength();
        const int32_t a = std::clamp(m_StringPosition, 0, length), b = std::clamp(m_StringSelectPosition, 0, length);
        return S(U(m_Text).substr(size_t(std::min(a, b)), size_t(std::abs(b - a))));
    }

    // The anchor goes to the end and the focus to the start, so the view, which follows the focus,
    // shows the beginning. The flag tells DeleteSelection to erase the whole string.
    void GLR_InputField::SelectAll()
    {
        m_IsSelectAll = true;
        m_StringPosition = TextLength();
        m_StringSelectPosition = 0;
    }

    void GLR_InputField::MoveTextStart(bool shift)
    {
        int32_t count = 0;
        const GLR_CharacterInfo* chars = CurrentCharacters(count);
        // With visible-character editing the start is the first shown character: 3 in "<b>ab</b>".
        // Otherwise it is 0.
        const int32_t target = chars != nullptr ? std::clamp(chars[0].index, 0, TextLength()) : 0;
        if (shift)
            m_StringSelectPosition = target;
        else
            m_StringPosition = m_StringSelectPosition = target;
        UpdateLabel();
    }

    void GLR_InputField::MoveTextEnd(bool shift)
    {
        int32_t count = 0;
        const GLR_CharacterInfo* chars = CurrentCharacters(count);
        // The last record is the label's end, so its string index is where typing would continue;
        // for a plain "abc" it is 3.
        const int32_t target = chars != nullptr ? std::clamp(chars[count - 1].index, 0, TextLength()) : TextLength();
        if (shift)
            m_StringSelectPosition = target;
        else
            m_StringPosition = m_StringSelectPosition = target;
        UpdateLabel();
    }

    // Moves by one character or, with ctrl, by one word. With shift the anchor stays and the focus
    // moves. Without shift an existing selection just collapses to its lower end, and the step
    // itself is not taken.
    void GLR_InputField::MoveLeft(bool shift, bool ctrl)
    {
        const int32_t length = TextLength();
        if (HasSelection() && !shift)
        {
            const int32_t lo = std::min(m_StringPosition, m_StringSelectPosition);
            SetStringPositions(lo, lo);
            return;
        }
        const Str text = U(m_Text);
        const int32_t focus = std::clamp(m_StringSelectPosition, 0, length);
        int32_t target = 0;
        if (ctrl)
        {
            target = 0;
            // Starting two units back skips a separator directly before the focus, so repeated
            // presses make progress. In "ab cd", focus 5 stops behind the space at 3, and focus 3
            // goes on to 0.
            for (int32_t i = focus - 2; i >= 0; --i)
                if (IsWordSeparator(text[size_t(i)]))
                {
                    target = i + 1;
                    break;
                }
        }
        else if (int32_t count = 0; const GLR_CharacterInfo* chars = CurrentCharacters(count))
        {
            // The end of the character two before the one at the focus.
            const int32_t caret = std::clamp(GetCaretPositionFromStringIndex(focus), 0, count - 1);
            // For a plain "abc" with the focus at 3 this takes the end of character 1, which is 2.
            // Where markup lies between two characters, the target falls in front of it. Near the
            // start, the first shown character is the limit.
            target = caret < 2 ? chars[0].index : chars[caret - 2].index + chars[caret - 2].stringLength;
        }
        else
            target = focus >= 2 && text[size_t(focus - 1)] >= 0xDC00 && text[size_t(focus - 1)] <= 0xDFFF ? focus - 2
                                                                                                          : focus - 1;
        if (shift)
            SetStringPositions(m_StringPosition, target);
        else
            SetStringPositions(target, target);
    }

    // The counterpart of MoveLeft: a selection without shift collapses to its upper end, and the
    // final clamp in SetStringPositions stops a step behind the last unit.
    void GLR_InputField::MoveRight(bool shift, bool ctrl)
    {
        const int32_t length = TextLength();
        if (HasSelection() && !shift)
        {
            const int32_t hi = std::max(m_StringPosition, m_StringSelectPosition);
            SetStringPositions(hi, hi);
            return;
        }
        const Str text = U(m_Text);
        const int32_t focus = std::clamp(m_StringSelectPosition, 0, length);
        int32_t target = length;
        if (ctrl)
        {
            // The search starts one unit behind the focus and stops after the separator it finds:
            // in "ab cd", focus 0 goes to 3. With no separator left, the target stays at the end
            // of the text.
            if (focus + 1 < length)
                for (int32_t i = focus + 1; i < length; ++i)
                    if (IsWordSeparator(text[size_t(i)]))
                    {
                        target = i + 1;
                        break;
                    }
        }
        else if (int32_t count = 0; const GLR_CharacterInfo* chars = CurrentCharacters(count))
        {
            // The end of the character at the focus.
            const int32_t caret = std::clamp(GetCaretPositionFromStringIndex(focus), 0, count - 1);
            // Markup before the next character is crossed in one step: in "a<b>b</b>" with the
            // focus at 1, the record found is the b at 4, and the target is 5.
            target = chars[caret].index + chars[caret].stringLength;
        }
        else
            target = focus < length && text[size_t(focus)] >= 0xD800 && text[size_t(focus)] <= 0xDBFF ? focus + 2
                                                                                                      : focus + 1;
        if (shift)
            SetStringPositions(m_StringPosition, target);
        else
            SetStringPositions(target, target);
    }

    // ---- keys ----

    GLR_InputField::EditState GLR_InputField::KeyPressed(const KeyPress& key)
    {
        return Editor::KeyPressed(*this, key);
    }

    // Submit listeners run before the field is deactivated, so they hear of the text before the
    // end-edit listeners that DeactivateInputField calls.
    void GLR_InputField::FinishEditFromKeys()
    {
        SendOnSubmit();
        DeactivateInputField();
        UpdateLabel();
    }

    void GLR_InputField::OnUpdateSelected(Ref<ES::BaseEventData> eventData)
    {
        Editor::ProcessQueuedEvents(*this, eventData);
    }

    void GLR_InputField::ProcessEvent(Ref<KolviEngine::Event> e)
    {
        KeyPressed(Editor::KeyOf(e));
    }

    // The label is laid out before listeners hear of the change, so they can read current layout
    // data. A line limit may cut the text inside UpdateLabel; that cut sends a notification of its
    // own first.
    void GLR_InputField::EditDone()
    {
        Editor::UpdateKeyboardText(*this);
        UpdateLabel();
        SendOnValueChanged();
    }

    // ---- keyboard, focus ----

    bool GLR_InputField::InPlaceEditing()
    {
        // True means that the field handles typing and draws the caret itself; false means that
        // the on-screen keyboard holds the text and LateUpdate copies it over. Append,
        // OnPointerDown and Rebuild branch on the answer.
        if (m_TouchKeyboardAllowsInPlaceEditing)
            return true;
        const int32_t p = int32_t(KolviEngine::Application::get_platform());
        if (TouchScreenKeyboard::get_isSupported() && (p == 18 || p == 19 || p == 20))
            return true;
        if (!TouchScreenKeyboard::get_isSupported() || get_shouldHideSoftKeyboard())
            return true;
        // On a mobile platform with a keyboard in use, the field edits in place only if the
        // keyboard's own input box is hidden.
        if (IsMobile())
            return m_HideMobileInput;
        return true;
    }

    void GLR_InputField::SendOnValueChanged()
    {
        if (m_OnValueChanged)
            m_OnValueChanged->Invoke(m_Text);
    }
    void GLR_InputField::SendOnEndEdit()
    {
        if (m_OnEndEdit)
            m_OnEndEdit->Invoke(m_Text);
    }
    void GLR_InputField::SendOnSubmit()
    {
        if (m_OnSubmit)
            m_OnSubmit->Invoke(m_Text);
    }
    void GLR_InputField::SendKeyboardStatus(TouchScreenKeyboard::Status status)
    {
        if (m_OnKeyboardStatusChanged)
            m_OnKeyboardStatusChanged->Invoke(status);
    }

    // Finds the first record whose string index is not below the given one, so an index inside
    // markup leads to the next shown character. With records at 3, 4 and 5, index 0 gives 0 and
    // index 4 gives 1. An index behind them gives 3, the count itself, which callers must clamp
    // before using it as a record index.
    int32_t GLR_InputField::GetCaretPositionFromStringIndex(int32_t stringIndex)
    {
        if (!m_TextComponent || !m_TextComponent->get_textInfo())
            return 0;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count =
            std::min(info->characterCount, info->characterInfo ? info->characterInfo->get_Length() : 0);
        if (count <= 0)
            return 0;
        for (int32_t i = 0; i < count; ++i)
            if ((*info->characterInfo)[i].index >= stringIndex)
                return i;
        return count;
    }

    // The string positions are the source and the caret positions are derived from them. Methods
    // that change just the string positions need this, or UpdateLabel, before the carets are read
    // again.
    void GLR_InputField::UpdateCaretPositions()
    {
        if (!m_TextComponent || !m_TextComponent->get_textInfo())
            return;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t last = std::max(0, info->characterCount - 1);
        m_CaretPosition = std::clamp(GetCaretPositionFromStringIndex(m_StringPosition), 0, last);
        m_CaretSelectPosition = std::clamp(GetCaretPositionFromStringIndex(m_StringSelectPosition), 0, last);
    }

    void GLR_InputField::UpdateStringPositionFromKeyboard()
    {
        const KolviEngine::IntRange selection = m_Keyboard->get_selection();
        // A selection of 0 and 0 is taken as no report from the keyboard, so the field keeps its
        // own caret.
        if (selection.start == 0 && selection.length == 0)
            return;
        bool moved = false;
        if (selection.start != m_StringPosition)
        {
            m_StringPosition = std::clamp(selection.start, 0, TextLength());
            m_CaretPosition = GetCaretPositionFromStringIndex(m_StringPosition);
            moved = true;
        }
        // The keyboard reports start and length, the field keeps two ends: start 2 with length 3
        // becomes anchor 2 and focus 5.
        const int32_t end = selection.start + selection.length;
        if (end != m_StringSelectPosition)
        {
            m_StringSelectPosition = std::clamp(end, 0, TextLength());
            m_CaretSelectPosition = GetCaretPositionFromStringIndex(m_StringSelectPosition);
            moved = true;
        }
        if (moved)
        {
            m_BlinkStartTime = KolviEngine::Time::get_unscaledTime();
            UpdateLabel();
        }
    }

    void GLR_InputField::UpdateLabel()
    {
        // Setting the label's text makes it dirty, and this method is registered as a
        // dirty-vertices listener; without the flag it would call itself while it works.
        if (!m_TextComponent || !m_TextComponent->get_font() || m_IsUpdatingLabel)
            return;
        m_IsUpdatingLabel = true;
        // A pending input-method composition shows at the caret before it is committed.
        Str full = U(m_Text);
        const Str composition = U(get_compositionString());
        if (!composition.empty())
        {
            // The composition goes into the displayed copy alone. m_Text keeps the committed text,
            // so dropping a composition needs no undo.
            const size_t at = size_t(std::clamp(m_StringPosition, 0, int32_t(full.size())));
            full = full.substr(0, at) + composition + full.substr(at);
        }
        const Str shown = m_InputType == InputType::Password ? Str(full.size(), m_AsteriskChar) : full;
        // The placeholder gives way as soon as something shows, a pending composition included.
        if (m_Placeholder)
            m_Placeholder->set_enabled(full.empty());
        m_TextComponent->set_text(S(shown + kLabelSuffix));
        if (!full.empty())
            SetCaretVisible();
        if (m_LineLimit > 0)
        {
            // The number of lines is known only after a layout, so it is forced here before the
            // limit is tested.
            m_TextComponent->ForceMeshUpdate();
            Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
            if (info && info->lineCount > m_LineLimit && info->lineInfo &&
                m_LineLimit - 1 < info->lineInfo->get_Length())
            {
                const int32_t last = (*info->lineInfo)[m_LineLimit - 1].lastCharacterIndex;
                if (info->characterInfo && last >= 0 && last < info->characterInfo->get_Length())
                {
                    const GLR_CharacterInfo& c = (*info->characterInfo)[last];
                    const int32_t cut = std::clamp(c.index + c.stringLength, 0, int32_t(full.size()));
                    // The guard has to be lifted before SetText, which calls UpdateLabel for the
                    // shortened text; with the flag up that call would return at once and the
                    // label would keep the long text.
                    m_IsUpdatingLabel = false;
                    SetText(S(full.substr(0, size_t(cut))), true);
                    return;
                }
            }
        }
        // The records must match the text just set before string positions are converted with
        // them. The scrollbar waits for LateUpdate.
        m_TextComponent->ForceMeshUpdate();
        UpdateCaretPositions();
        MarkGeometryAsDirty();
        m_IsScrollbarUpdateRequired = true;
        m_IsUpdatingLabel = false;
    }

    void GLR_InputField::ActivateInputField()
    {
        Editor::Activate(*this);
    }

    // Selects the field's object and prepares the source of the input. Without an on-screen
    // keyboard that is the input method; otherwise the keyboard is opened. Both ways end in
    // Editor::BeginEditing, and without an event system nothing happens.
    void GLR_InputField::ActivateInputFieldInternal()
    {
        Ref<ES::EventSystem> system = Editor::SelectOwnObject(*this);
        if (!system)
            return;
        Ref<ES::BaseInputModule> module = system->get_currentInputModule();
        Ref<ES::BaseInput> input = module ? module->get_input() : nullptr;
        if (!TouchScreenKeyboard::get_isSupported() || get_shouldHideSoftKeyboard())
        {
            if (!TouchScreenKeyboard::get_isSupported() && input)
                input->set_imeCompositionMode(KolviEngine::IMECompositionMode::On);
            if (m_OnFocusSelectAll)
                SelectAll();
        }
        else
        {
            if (input && input->get_touchSupported())
                TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
            // A read-only field and one of the Custom content type reach this branch without
            // opening a keyboard.
            if (!get_shouldHideSoftKeyboard() && !m_ReadOnly && m_ContentType != ContentType::Custom)
            {
                m_Keyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, m_InputType == InputType::AutoCorrect,
                                                       get_multiLine(), m_InputType == InputType::Password, false,
                                                       u""_s, m_CharacterLimit);
                // Where the keyboard shows its own input box, the caret goes to the end of the
                // text. Otherwise the field's selection is handed over as the lower end and a
                // length, since SelectAll leaves the anchor above the focus.
                if (IsMobile() && !m_HideMobileInput)
                    MoveTextEnd(false);
                else
                {
                    if (m_OnFocusSelectAll)
                        SelectAll();
                    const int32_t lo = std::min(m_StringPosition, m_StringSelectPosition);
                    m_Keyboard->set_selection(
                        KolviEngine::IntRange(lo, std::abs(m_StringSelectPosition - m_StringPosition)));
                }
            }
            m_TouchKeyboardAllowsInPlaceEditing = TouchScreenKeyboard::get_isInPlaceEditingAllowed();
        }
        Editor::BeginEditing(*this);
    }

    // Ends editing. The state flags fall first, so a nested call returns at the top, and SetText
    // below cannot make the caret blink again.
    void GLR_InputField::DeactivateInputField(bool)
    {
        if (!m_AllowInput)
            return;
        m_HasDoneFocusTransition = false;
        m_AllowInput = false;
        if (m_Placeholder)
            m_Placeholder->set_enabled(TextLength() == 0);
        if (m_TextComponent && IsInteractable())
        {
            // The original text comes back before the end-edit event, so its listeners see what
            // the field really holds. SetText also writes it to the keyboard while that is still
            // open.
            if (m_WasCanceled && m_RestoreOriginalTextOnEscape)
                SetText(m_OriginalText, true);
            if (m_Keyboard)
            {
                m_Keyboard->set_active(false);
                m_Keyboard = nullptr;
            }
            // The highlight outlives the editing unless the field resets on deactivation or a
            // release was requested; FillCaretMesh goes on drawing it while this flag stands.
            m_SelectionStillActive = true;
            if (m_ResetOnDeactivation || m_ReleaseSelection)
            {
                m_SelectionStillActive = m_ReleaseSelection = false;
                m_PreviouslySelectedObject = nullptr;
            }
            SendOnEndEdit();
            SendEndTextSelection();
            Ref<ES::EventSystem> system = ES::EventSystem::get_current();
            Ref<ES::BaseInputModule> module = system ? system->get_currentInputModule() : nullptr;
            if (module && module->get_input())
                module->get_input()->set_imeCompositionMode(KolviEngine::IMECompositionMode::Auto);
        }
        MarkGeometryAsDirty();
        m_IsScrollbarUpdateRequired = true;
    }

    void GLR_InputField::ReleaseSelection()
    {
        m_SelectionStillActive = false;
        MarkGeometryAsDirty();
    }

    void GLR_InputField::SendEndTextSelection()
    {
        // Only a selection that was told of has an end to tell.
        if (!m_IsTextSelectionReported)
            return;
        // Cleared before the listeners run, so if one of them leads back here the end is not
        // reported twice.
        m_IsTextSelectionReported = false;
        if (m_OnEndTextSelection)
            m_OnEndTextSelection->Invoke(m_Text, m_StringPosition, m_StringSelectPosition);
    }

    void GLR_InputField::OnSelect(Ref<ES::BaseEventData> eventData)
    {
        Selectable::OnSelect(eventData);
        if (m_OnSelect)
            m_OnSelect->Invoke(m_Text);
        ActivateInputField();
    }

    // Deactivation comes first, so end-edit listeners run before the deselect listeners.
    void GLR_InputField::OnDeselect(Ref<ES::BaseEventData> eventData)
    {
        DeactivateInputField();
        Selectable::OnDeselect(eventData);
        if (m_OnDeselect)
            m_OnDeselect->Invoke(m_Text);
    }

    void GLR_InputField::OnPointerClick(Ref<ES::PointerEventData> eventData)
    {
        Editor::PointerClick(*this, eventData);
    }

    bool GLR_InputField::MayDrag(Ref<ES::PointerEventData> eventData)
    {
        if (!IsActive() || !IsInteractable() || eventData->button != ES::PointerEventData::InputButton::Left ||
            !m_TextComponent)
            return false;
        // While the keyboard shows its own input box on a mobile platform, the selection belongs
        // to that box and dragging in the field is refused.
        return !m_Keyboard || get_shouldHideSoftKeyboard() || !IsMobile() || m_HideMobileInput;
    }

    // A refused event leaves the flag as it was. MouseDragOutsideRect runs only while it is set.
    void GLR_InputField::SetDragging(Ref<ES::PointerEventData> eventData, bool dragging)
    {
        if (MayDrag(eventData))
            m_IsDragging = dragging;
    }

    // Translates a screen point into a string position and a character index. It returns false
    // when there are no records or no side was hit, and callers then keep their present positions.
    bool GLR_InputField::StringPositionAt(KolviEngine::Vector2 screen, Ref<KolviEngine::Camera> camera, bool forPress,
                                          int32_t& position, int32_t& character)
    {
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        if (!info || !info->characterInfo)
            return false;
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        if (count <= 0)
            return false;
        GLR_HitTests::CaretPosition side = GLR_HitTests::CaretPosition::None;
        const int32_t hit =
            GLR_HitTests::CursorIndexAt(m_TextComponent, KolviEngine::Vector3(screen.x, screen.y, 0), camera, side);
        if (side == GLR_HitTests::CaretPosition::None)
            return false;
        // Every record lookup is clamped to the records of the current layout.
        character = std::clamp(hit, 0, count - 1);
        const GLR_CharacterInfo& c = (*info->characterInfo)[character];
        const int32_t end = c.index + c.stringLength;
        // The right side of a character means the position behind it. The left side depends on the
        // mode: with rich text editing it is the character's own start, otherwise the end of the
        // one before. For the b in "a<b>b" that is 1 and not 4, so the caret stays in front of the
        // tag.
        if (side == GLR_HitTests::CaretPosition::Right || (forPress && m_RichTextEditingAllowed))
            position = side == GLR_HitTests::CaretPosition::Right ? end : c.index;
        else if (m_RichTextEditingAllowed)
            position = c.index;
        else if (character == 0)
            position = (*info->characterInfo)[0].index;
        else
        {
            const GLR_CharacterInfo& before = (*info->characterInfo)[character - 1];
            position = before.index + before.stringLength;
        }
        position = std::clamp(position, 0, TextLength());
        return true;
    }

    // Selects the field, then places the caret, extends the selection with shift, or selects a
    // word on a double press. The string positions are set first; carets and label follow from
    // them at the end.
    void GLR_InputField::OnPointerDown(Ref<ES::PointerEventData> eventData)
    {
        if (!MayDrag(eventData))
            return;
        if (Ref<ES::EventSystem> system = ES::EventSystem::get_current())
            system->SetSelectedGameObject(get_gameObject(), eventData);
        const bool hadFocus = m_AllowInput;
        Selectable::OnPointerDown(eventData);
        // When typing needs the on-screen keyboard and none is active, the press only serves to
        // open it again through OnSelect, and no caret is placed.
        if (!InPlaceEditing() && (!m_Keyboard || !m_Keyboard->get_active()))
        {
            OnSelect(eventData);
            return;
        }
        using KolviEngine::Input;
        using KolviEngine::KeyCode;
        const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
        const float now = KolviEngine::Time::get_unscaledTime();
        // Two presses count as double when less than m_DoubleClickDelay lies between them, 0.5 by
        // the constructor. Unscaled time keeps this independent of a paused or slowed game.
        const bool doublePress = now - m_LastPointerDownTime < m_DoubleClickDelay;
        m_LastPointerDownTime = now;
        // The press that brings the focus leaves the positions alone when the field selects its
        // whole text on focus; placing a caret would undo that selection.
        if (!hadFocus && m_OnFocusSelectAll)
        {
            UpdateLabel();
            eventData->Use();
            return;
        }
        int32_t position = 0, character = 0;
        if (StringPositionAt(eventData->pressPosition, eventData->get_pressEventCamera(), true, position, character))
        {
            if (shift)
                m_StringSelectPosition = position;
            else
                m_StringPosition = m_StringSelectPosition = position;
        }
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count =
            info && info->characterInfo ? std::min(info->characterCount, info->characterInfo->get_Length()) : 0;
        if (doublePress && count > 0)
        {
            const int32_t word = GLR_HitTests::IntersectingWord(
                m_TextComponent, KolviEngine::Vector3(eventData->pressPosition.x, eventData->pressPosition.y, 0),
                eventData->get_pressEventCamera());
            // The word index is checked against both the count and the array. Without a word under
            // the pointer, the single character found above is selected instead.
            if (word >= 0 && info->wordInfo && word < std::min(info->wordCount, info->wordInfo->get_Length()))
            {
                const GLR_WordInfo& w = (*info->wordInfo)[word];
                const int32_t first = std::clamp(w.firstCharacterIndex, 0, count - 1);
                const int32_t last = std::clamp(w.lastCharacterIndex, 0, count - 1);
                const GLR_CharacterInfo& lastChar = (*info->characterInfo)[last];
                m_StringPosition = std::clamp((*info->characterInfo)[first].index, 0, TextLength());
                // The upper end is exclusive: plain text with a word from character 4 to 6 is
                // selected from 4 to 7.
                m_StringSelectPosition = std::clamp(lastChar.index + lastChar.stringLength, 0, TextLength());
            }
            else
            {
                const GLR_CharacterInfo& c = (*info->characterInfo)[std::clamp(character, 0, count - 1)];
                m_StringPosition = std::clamp(c.index, 0, TextLength());
                m_StringSelectPosition = std::clamp(c.index + c.stringLength, 0, TextLength());
            }
        }
        UpdateCaretPositions();
        UpdateLabel();
        eventData->Use();
    }

    void GLR_InputField::OnDrag(Ref<ES::PointerEventData> eventData)
    {
        if (!MayDrag(eventData))
            return;
        int32_t position = 0, character = 0;
        // The anchor stays where the press put it and the focus alone follows the pointer. The
        // text is unchanged, so carets and geometry are refreshed without a new layout.
        if (StringPositionAt(eventData->position, eventData->get_pressEventCamera(), false, position, character))
            m_StringSelectPosition = position;
        UpdateCaretPositions();
        MarkGeometryAsDirty();
        // Held beyond the viewport, the selection goes on growing at a steady pace.
        m_DragOutsideViewport =
            m_TextViewport && !KolviEngine::RectTransformUtility::RectangleContainsScreenPoint(
                                  m_TextViewport, eventData->position, eventData->get_pressEventCamera());
        // One coroutine at a time: it clears this handle when it ends, so a later drag outside can
        // start another.
        if (m_DragOutsideViewport && !m_DragCoroutine)
            m_DragCoroutine = StartCoroutine(MouseDragOutsideRect(eventData).enumerator());
        eventData->Use();
    }

    // The event data is not used, and LateUpdate passes null. A field that is not being edited
    // also asks to be activated, which LateUpdate carries out; the submit event is sent in both
    // cases.
    void GLR_InputField::OnSubmit(Ref<ES::BaseEventData>)
    {
        if (!IsActive() || !IsInteractable())
            return;
        if (!m_AllowInput)
            m_ShouldActivateNextUpdate = true;
        SendOnSubmit();
    }

    void GLR_InputField::DoStateTransition(SelectionState state, bool instant)
    {
        Selectable::DoStateTransition(Editor::FocusTransition(*this, state, SelectionState::Highlighted), instant);
    }

    void GLR_InputField::LateUpdate()
    {
        // An activation carried out in this frame ends the update; the remaining work waits for
        // the next one.
        if (Editor::ActivateIfRequested(*this))
            return;
        if (m_IsScrollbarUpdateRequired)
        {
            UpdateScrollbar();
            m_IsScrollbarUpdateRequired = false;
        }
        // Not editing, but the highlight is still shown: the lines below decide when to give it
        // up.
        if (!m_AllowInput && m_SelectionStillActive)
        {
            Ref<ES::EventSystem> system = ES::EventSystem::get_current();
            Ref<KolviEngine::GameObject> selected = system ? system->get_currentSelectedGameObject() : nullptr;
            if (selected && selected.raw() != get_gameObject().raw())
            {
                // The component lookup runs only when the selected object has changed, not in each
                // frame.
                if (selected.raw() != m_PreviouslySelectedObject.raw())
                {
                    m_PreviouslySelectedObject = selected;
                    // Another field taking the focus ends the kept selection.
                    if (selected->GetComponent<GLR_InputField>())
                    {
                        m_SelectionStillActive = false;
                        MarkGeometryAsDirty();
                        m_PreviouslySelectedObject = nullptr;
                    }
                }
                return;
            }
            if (KolviEngine::Input::GetKeyDown(KolviEngine::KeyCode::Mouse0))
            {
                const float now = KolviEngine::Time::get_unscaledTime();
                const bool twice = now - m_LastClickTime < m_DoubleClickDelay;
                m_LastClickTime = now;
                // With no other object selected, two clicks within the delay give up the kept
                // highlight.
                if (twice)
                {
                    m_SelectionStillActive = false;
                    MarkGeometryAsDirty();
                    return;
                }
            }
        }
        // What follows reads the on-screen keyboard. Fields that edit in place off the mobile
        // platforms get their characters through key events, and an inactive field has nothing to
        // read.
        if ((InPlaceEditing() && !IsMobile()) || !m_AllowInput)
            return;
        AssignPositioningIfNeeded();
        if (m_Keyboard && m_Keyboard->get_status() == TouchScreenKeyboard::Status::Visible)
        {
            const Str v = U(m_Keyboard->get_text());
            if (v != U(m_Text))
            {
                if (m_ReadOnly)
                    m_Keyboard->set_text(m_Text);
                else
                {
                    // The keyboard delivers its whole text, so the field's text is built anew.
                    // Each character is judged against what was accepted before it, as if it had
                    // been typed at the end.
                    m_Text = u""_s;
                    for (char16_t c : v)
                    {
                        // Different forms of return become a newline, so the submit test below
                        // needs one comparison.
                        if (c == 3 || c == u'\r')
                            c = u'\n';
                        const int32_t position = TextLength();
                        // Only the custom rule puts the character into the text itself; a
                        // filter of the field's own runs instead of it and leaves that to us.
                        bool validatorInserted = false;
                        if (m_OnValidateInput)
                            c = m_OnValidateInput->Invoke(m_Text, position, c);
                        else if (m_CharacterValidation != CharacterValidation::None)
                        {
                            validatorInserted = m_CharacterValidation == CharacterValidation::CustomValidator;
                            c = Validate(m_Text, position, c);
                        }
                        // In a submitting multi-line field the newline ends the editing: the
                        // keyboard gets back what was accepted so far, and characters behind the
                        // newline are dropped.
                        if (m_LineType == LineType::MultiLineSubmit && c == u'\n')
                        {
                            m_Keyboard->set_text(m_Text);
                            OnSubmit(nullptr);
                            OnDeselect(nullptr);
                            return;
                        }
                        if (c != 0 && !validatorInserted)
                            m_Text = S(U(m_Text) + c);
                    }
                    if (m_CharacterLimit > 0 && TextLength() > m_CharacterLimit)
                        m_Text = S(U(m_Text).substr(0, size_t(m_CharacterLimit)));
                    // The keyboard's selection is read after the text is complete and cut to the
                    // limit, because it is clamped to the text's length.
                    UpdateStringPositionFromKeyboard();
                    // Written back only when a filter or the limit changed something; otherwise
                    // the keyboard holds the same text already.
                    if (U(m_Text) != v)
                        m_Keyboard->set_text(m_Text);
                    UpdateLabel();
                    SendOnValueChanged();
                }
            }
            else if (int32_t(KolviEngine::Application::get_platform()) == 11 && m_HideMobileInput)
                UpdateStringPositionFromKeyboard();
            if (m_Keyboard->get_status() != TouchScreenKeyboard::Status::Visible)
            {
                if (m_Keyboard->get_status() == TouchScreenKeyboard::Status::Canceled)
                    m_WasCanceled = true;
                OnDeselect(nullptr);
            }
            return;
        }
        if (m_Keyboard)
        {
            const TouchScreenKeyboard::Status status = m_Keyboard->get_status();
            // The keyboard is no longer visible: its last text is taken over through the normal
            // setter before the reason for closing is looked at.
            if (!m_ReadOnly)
                set_text(m_Keyboard->get_text());
            if (status == TouchScreenKeyboard::Status::LostFocus)
                SendKeyboardStatus(status);
            else if (status == TouchScreenKeyboard::Status::Canceled)
            {
                // Two flags act on DeactivateInputField, which OnDeselect calls below: the first
                // makes it drop the selection, the second makes it restore the original text where
                // the field is set to.
                m_ReleaseSelection = true;
                m_WasCanceled = true;
                SendKeyboardStatus(status);
            }
            else if (status == TouchScreenKeyboard::Status::Done)
            {
                m_ReleaseSelection = true;
                OnSubmit(nullptr);
                SendKeyboardStatus(status);
            }
        }
        // Reached with a keyboard that has closed or with none at all; either way the editing
        // ends.
        OnDeselect(nullptr);
    }

    // Adds the listeners for the scrollbar, the global text event and the text component;
    // OnDisable removes the same ones, so an addition here needs its counterpart there.
    void GLR_InputField::OnEnable()
    {
        Selectable::OnEnable();
        if (m_Text.raw() == nullptr)
            m_Text = u""_s;
        // A layout group on the field places the text itself: the caret does not move it.
        m_IsDrivenByLayout = bool(GetComponent<KolviEngine::UI::LayoutGroup>());
        ListenToScrollbar(true);
        GLR_EventHub::TextChanged.Add(xk::MakeDelegate<GLR_TextChangedHandler>(this, &GLR_InputField::OnTextChanged));
        // A scrolled text may lie mostly outside the viewport's mask: the mask clips it, never culls it.
        if (m_VerticalScrollbar && m_TextComponent)
            m_TextComponent->set_cullingIgnored(true);
        // Outside play (a scene being prepared) the field makes no caret object, which would be
        // stored with the scene.
        if (m_CachedInputRenderer)
            m_CachedInputRenderer->SetMaterialAndTexture(KolviEngine::UI::Graphic::get_defaultGraphicMaterial(),
                                                         KolviEngine::Texture2D::get_whiteTexture());
        else if (m_TextComponent && KolviEngine::Application::get_isPlaying())
            CreateCaretObject();
        if (m_TextComponent)
        {
            ListenToTextComponent(true);
            UpdateLabel();
        }
    }

    // Makes new delegates for adding and for removing, so removal depends on matching by target
    // and method and not by object. Both calls must name the same two methods.
    void GLR_InputField::ListenToTextComponent(bool listen)
    {
        if (!m_TextComponent)
            return;
        using KolviEngine::Events::KolviAction;
        Ref<KolviAction> markGeometry = xk::MakeDelegate<KolviAction>(this, &GLR_InputField::MarkGeometryAsDirty);
        Ref<KolviAction> updateLabel = xk::MakeDelegate<KolviAction>(this, &GLR_InputField::UpdateLabel);
        if (listen)
        {
            m_TextComponent->RegisterDirtyVerticesCallback(markGeometry);
            m_TextComponent->RegisterDirtyVerticesCallback(updateLabel);
        }
        else
        {
            m_TextComponent->UnregisterDirtyVerticesCallback(markGeometry);
            m_TextComponent->UnregisterDirtyVerticesCallback(updateLabel);
        }
    }

    void GLR_InputField::OnDisable()
    {
        // SetCaretVisible starts the blinking only when this handle is null, so it is dropped here
        // for the field to blink again after being enabled.
        m_BlinkCoroutine = nullptr;
        DeactivateInputField();
        ListenToTextComponent(false);
        ListenToScrollbar(false);
        GLR_EventHub::TextChanged.Remove(
            xk::MakeDelegate<GLR_TextChangedHandler>(this, &GLR_InputField::OnTextChanged));
        KolviEngine::UI::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
        if (m_CachedInputRenderer)
            m_CachedInputRenderer->Clear();
        if (m_Mesh)
            KolviEngine::Object::DestroyImmediate(m_Mesh);
        // get_mesh makes a new mesh on demand, so a field that is enabled again does not keep
        // using the destroyed one.
        m_Mesh = nullptr;
        Selectable::OnDisable();
    }

    // ---- lines, pages, scrolling ----

    int32_t GLR_InputField::GetStringIndexFromCaretPosition(int32_t caretPosition)
    {
        // Converts a caret position to a string index, the other way round from
        // GetCaretPositionFromStringIndex. The position is clamped to the records, so 10 in a
        // plain "abc" gives 3, the index of the label's end; without records the result is 0.
        Ref<GLR_TextInfo> info = m_TextComponent ? m_TextComponent->get_textInfo() : nullptr;
        const int32_t count =
            info && info->characterInfo ? std::min(info->characterCount, info->characterInfo->get_Length()) : 0;
        if (count <= 0)
            return 0;
        return (*info->characterInfo)[std::clamp(caretPosition, 0, count - 1)].index;
    }

    // Finds the caret position between from and to, the latter excluded, that lies nearest below
    // or above a given character, by comparing horizontal positions. MoveLines uses it, through
    // the line and page methods, to keep the column.
    int32_t GLR_InputField::ClosestOnLine(int32_t from, int32_t to, int32_t position, int32_t fallback)
    {
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const float x = (*info->characterInfo)[std::clamp(position, 0, count - 1)].origin;
        float closest = 32767.0f;
        float closestRatio = 0.0f;
        int32_t best = -1;
        for (int32_t i = std::max(from, 0); i < std::min(to, count); ++i)
        {
            const GLR_CharacterInfo& c = (*info->characterInfo)[i];
            const float d = x - c.origin;
            const float width = c.xAdvance - c.origin;
            // The ratio tells where x falls within a character. A character without width matches
            // just at its exact origin; -1 marks a miss and avoids a division by zero.
            const float r = width != 0.0f ? d / width : (d == 0.0f ? 0.0f : -1.0f);
            // For a character from 10 to 20, x = 13 gives 0.3 and the caret in front of it; x = 17
            // gives 0.7 and the caret behind it.
            if (r >= 0.0f && r <= 1.0f)
                return r < 0.5f ? i : i + 1;
            // When x lies inside no character, the one with the nearest origin wins.
            if (std::abs(d) < closest)
            {
                closest = std::abs(d);
                closestRatio = r;
                best = i;
            }
        }
        if (best < 0)
            return fallback;
        // Behind a shorter line the ratio exceeds 1, so the caret goes after its last candidate:
        // origin 20, advance 30 and x = 40 give 2. To the left of the line it is negative and the
        // caret goes in front.
        return closestRatio >= 0.5f ? best + 1 : best;
    }

    // Caret position one line up. On the first line it stays, or goes to 0 when goToFirstChar is
    // set.
    int32_t GLR_InputField::LineUpCharacterPosition(int32_t position, bool goToFirstChar)
    {
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = std::min(info->lineCount, info->lineInfo->get_Length());
        if (position >= count)
            position = count - 1;
        const int32_t line = std::clamp((*info->characterInfo)[std::max(position, 0)].lineNumber, 0, lines - 1);
        if (line == 0)
            return goToFirstChar ? 0 : position;
        // The range is the previous line without its last character, which is also the fallback.
        // With lines starting at 0 and 5, from is 0 and to is 4; characters 0 to 3 are compared. A
        // line of one character leaves nothing to compare and gives to directly.
        const int32_t from = (*info->lineInfo)[line - 1].firstCharacterIndex;
        const int32_t to = (*info->lineInfo)[line].firstCharacterIndex - 1;
        return from >= to ? to : ClosestOnLine(from, to, position, to);
    }

    // Caret position one line down, the mirror of the method above. On the last line it stays, or
    // goes to the last record when goToLastChar is set.
    int32_t GLR_InputField::LineDownCharacterPosition(int32_t position, bool goToLastChar)
    {
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = std::min(info->lineCount, info->lineInfo->get_Length());
        if (position >= count)
            return count - 1;
        const int32_t line = std::clamp((*info->characterInfo)[std::max(position, 0)].lineNumber, 0, lines - 1);
        if (line + 1 >= lines)
            return goToLastChar ? count - 1 : position;
        const int32_t from = (*info->lineInfo)[line + 1].firstCharacterIndex;
        const int32_t to = (*info->lineInfo)[line + 1].lastCharacterIndex;
        return from >= to ? to : ClosestOnLine(from, to, position, to);
    }

    int32_t GLR_InputField::PageUpCharacterPosition(int32_t position, bool goToFirstChar)
    {
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = std::min(info->lineCount, info->lineInfo->get_Length());
        if (position >= count)
            position = count - 1;
        const int32_t line = std::clamp((*info->characterInfo)[std::max(position, 0)].lineNumber, 0, lines - 1);
        if (line == 0)
            return goToFirstChar ? 0 : position;
        const float height = m_TextViewport ? m_TextViewport->get_rect().get_height() : 0.0f;
        const float baseline = (*info->lineInfo)[line].baseline;
        int32_t target = 0;
        for (int32_t i = line - 1; i > 0; --i)
            if ((*info->lineInfo)[i].baseline > baseline + height)
            {
                target = i;
                break;
            }
        const int32_t from = (*info->lineInfo)[target].firstCharacterIndex;
        const int32_t to = (*info->lineInfo)[target].lastCharacterIndex;
        return from >= to ? to : ClosestOnLine(from, to, position, to);
    }

    int32_t GLR_InputField::PageDownCharacterPosition(int32_t position, bool goToLastChar)
    {
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = std::min(info->lineCount, info->lineInfo->get_Length());
        if (position >= count)
            return count - 1;
        const int32_t line = std::clamp((*info->characterInfo)[std::max(position, 0)].lineNumber, 0, lines - 1);
        if (line + 1 >= lines)
            return goToLastChar ? count - 1 : position;
        const float height = m_TextViewport ? m_TextViewport->get_rect().get_height() : 0.0f;
        const float baseline = (*info->lineInfo)[line].baseline;
        int32_t target = lines - 1;
        // The same search downwards: from baseline 0 with a height of 50, the lines at -20 and -40
        // are too near and the one at -60 is taken. If none before the last line fits, the last
        // line stays the target.
        for (int32_t i = line + 1; i < lines - 1; ++i)
            if ((*info->lineInfo)[i].baseline < baseline - height)
            {
                target = i;
                break;
            }
        const int32_t from = (*info->lineInfo)[target].firstCharacterIndex;
        const int32_t to = (*info->lineInfo)[target].lastCharacterIndex;
        return from >= to ? to : ClosestOnLine(from, to, position, to);
    }

    // The string positions have to be set along with the carets, because UpdateLabel derives the
    // carets from them again and would otherwise undo the move.
    void GLR_InputField::MoveVertically(int32_t target, bool shift)
    {
        if (shift)
        {
            m_CaretSelectPosition = target;
            m_StringSelectPosition = std::clamp(GetStringIndexFromCaretPosition(target), 0, TextLength());
        }
        else
        {
            m_CaretPosition = m_CaretSelectPosition = target;
            const int32_t at = std::clamp(GetStringIndexFromCaretPosition(target), 0, TextLength());
            m_StringPosition = m_StringSelectPosition = at;
        }
        UpdateLabel();
    }

    void GLR_InputField::MoveLines(bool up, bool page, bool shift, bool toEnd)
    {
        if (!HasRecords(m_TextComponent))
            return;
        // Horizontal moves and edits may have changed the string positions alone, so the carets
        // are brought up to date before a line is looked up from them.
        UpdateCaretPositions();
        // Without shift a selection collapses to the end that faces the movement, and the move
        // starts from there.
        if (HasSelection() && !shift)
            m_CaretPosition = m_CaretSelectPosition = up ? std::min(m_CaretPosition, m_CaretSelectPosition)
                                                         : std::max(m_CaretPosition, m_CaretSelectPosition);
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t last = std::min(info->characterCount, info->characterInfo->get_Length()) - 1;
        // A single-line field has no line above or below, so up goes to the start of the text and
        // down to its end.
        int32_t target = up ? 0 : last;
        if (get_multiLine())
            target = page ? (up ? PageUpCharacterPosition(m_CaretSelectPosition, toEnd)
                                : PageDownCharacterPosition(m_CaretSelectPosition, toEnd))
                          : (up ? LineUpCharacterPosition(m_CaretSelectPosition, toEnd)
                                : LineDownCharacterPosition(m_CaretSelectPosition, toEnd));
        MoveVertically(target, shift);
        if (page && m_LineType != LineType::SingleLine)
            PageScrollStep(up);
    }

    void GLR_InputField::MoveToStartOfLine(bool shift, bool ctrl)
    {
        if (!HasRecords(m_TextComponent))
            return;
        UpdateCaretPositions();
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = std::min(info->lineCount, info->lineInfo->get_Length());
        const GLR_CharacterInfo& at = (*info->characterInfo)[std::clamp(m_CaretPosition, 0, count - 1)];
        const GLR_LineInfo& line = (*info->lineInfo)[std::clamp(at.lineNumber, 0, lines - 1)];
        int32_t caret = 0, position = 0;
        // With ctrl both values stay 0 and the caret goes to the start of the whole text.
        if (!ctrl)
        {
            caret = std::clamp(line.firstCharacterIndex, 0, count - 1);
            if (caret > 0)
            {
                // The string position is the end of the character before the line, so markup at
                // the start of the line lies behind the caret, as it does after MoveLeft.
                const GLR_CharacterInfo& before = (*info->characterInfo)[caret - 1];
                position = before.index + before.stringLength;
            }
        }
        position = std::clamp(position, 0, TextLength());
        if (shift)
            m_StringSelectPosition = position;
        else
        {
            m_StringPosition = m_StringSelectPosition = position;
            m_CaretPosition = caret;
        }
        m_CaretSelectPosition = caret;
        UpdateLabel();
    }

    // Puts the caret in front of the last record of the line, or of the whole text with ctrl. For
    // the last line that record is the label's end, so the caret stands behind all the text.
    void GLR_InputField::MoveToEndOfLine(bool shift, bool ctrl)
    {
        if (!HasRecords(m_TextComponent))
            return;
        UpdateCaretPositions();
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = std::min(info->lineCount, info->lineInfo->get_Length());
        const GLR_CharacterInfo& at = (*info->characterInfo)[std::clamp(m_CaretPosition, 0, count - 1)];
        const GLR_LineInfo& line = (*info->lineInfo)[std::clamp(at.lineNumber, 0, lines - 1)];
        const int32_t caret = std::clamp(ctrl ? count - 1 : line.lastCharacterIndex, 0, count - 1);
        const int32_t position = std::clamp((*info->characterInfo)[caret].index, 0, TextLength());
        if (shift)
            m_StringSelectPosition = position;
        else
        {
            m_StringPosition = m_StringSelectPosition = position;
            m_CaretPosition = caret;
        }
        m_CaretSelectPosition = caret;
        UpdateLabel();
    }

    void GLR_InputField::PageScrollStep(bool up)
    {
        if (!m_TextViewport || !m_TextComponent)
            return;
        const KolviEngine::Rect v = m_TextViewport->get_rect();
        const float height = v.get_height();
        const KolviEngine::Bounds bounds = m_TextComponent->get_textBounds();
        const float textEdge =
            m_TextComponent->get_rectTransform()->get_position().y + (up ? bounds.get_max().y : bounds.get_min().y);
        const float viewportEdge = m_TextViewport->get_position().y + (up ? v.get_yMax() : v.get_yMin());
        // Paging down moves by one viewport height but not past the end of the text. With the
        // viewport's lower edge at 0 and a height of 50, a text edge at -120 gives 50, and one at
        // -30 gives just the remaining 30.
        const float offset = viewportEdge > textEdge + height ? height : viewportEdge - textEdge;
        Ref<KolviEngine::RectTransform> text = m_TextComponent->get_rectTransform();
        text->set_anchoredPosition(text->get_anchoredPosition() + KolviEngine::Vector2(0.0f, offset));
        AssignPositioningIfNeeded();
        m_IsScrollbarUpdateRequired = true;
    }

    void GLR_InputField::OnScroll(Ref<ES::PointerEventData> eventData)
    {
        if (!m_TextComponent || !m_TextViewport)
            return;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const float viewport = m_TextViewport->get_rect().get_height();
        // Text lower than the viewport cannot be scrolled, and the line count is a divisor below.
        if (m_TextComponent->get_preferredHeight() < viewport || !info || info->lineCount <= 0)
            return;
        // One notch moves by the sensitivity divided by the number of lines, so long texts scroll
        // in smaller fractions: sensitivity 1 and 20 lines give 0.05. The sign makes a positive
        // delta go towards 0, the top.
        const float step = m_ScrollSensitivity * (1.0f / float(info->lineCount)) * -eventData->scrollDelta.y;
        m_ScrollPosition = std::clamp(m_ScrollPosition + step, 0.0f, 1.0f);
        ScrollToRelative(m_ScrollPosition);
        // Typing goes on only after the field is selected again.
        m_AllowInput = false;
        if (m_VerticalScrollbar)
        {
            // The scrollbar reports the new value back to OnScrollbarValueChange; the flag keeps
            // that from scrolling the text a second time.
            m_IsUpdatingScrollbarValues = true;
            m_VerticalScrollbar->set_value(m_ScrollPosition);
            m_IsUpdatingScrollbarValues = false;
        }
    }

    void GLR_InputField::UpdateScrollbar()
    {
        if (!m_VerticalScrollbar || !m_TextComponent || !m_TextViewport)
            return;
        const float preferred = m_TextComponent->get_preferredHeight();
        const float viewport = m_TextViewport->get_rect().get_height();
        if (preferred <= 0.0f)
            return;
        // The flag stands only while the field sets the value: a value that did not change calls
        // no listener, and a flag left standing would swallow the user's next move.
        m_IsUpdatingScrollbarValues = true;
        // The handle shows the visible share of the text: a viewport of 100 over a text of 400
        // gives 0.25. The return above keeps the divisor positive.
        m_VerticalScrollbar->set_size(viewport / preferred);
        // Text that fits has nothing to scroll: it stays at the top.
        const float range = preferred - viewport;
        // Reads the position back from where the text really is: an offset of 150 in a range of
        // 300 gives 0.5, the inverse of ScrollToRelative.
        m_ScrollPosition = range > 0.0f ? m_TextComponent->get_rectTransform()->get_anchoredPosition().y / range : 0.0f;
        m_VerticalScrollbar->set_value(m_ScrollPosition);
        m_IsUpdatingScrollbarValues = false;
    }

    // Serves moves made by the user. Values the field has set itself are recognised by the flag
    // and dropped, and values outside 0 to 1 are ignored, not clamped.
    void GLR_InputField::OnScrollbarValueChange(float value)
    {
        if (m_IsUpdatingScrollbarValues)
        {
            m_IsUpdatingScrollbarValues = false;
            return;
        }
        if (value < 0.0f || value > 1.0f)
            return;
        ScrollToRelative(value);
        m_ScrollPosition = value;
    }

    void GLR_InputField::ListenToScrollbar(bool listen)
    {
        if (!m_VerticalScrollbar)
            return;
        using FloatAction = KolviEngine::Events::KolviAction1<float>;
        Ref<FloatAction> action = xk::MakeDelegate<FloatAction>(this, &GLR_InputField::OnScrollbarValueChange);
        if (listen)
            m_VerticalScrollbar->get_onValueChanged()->AddListener(action);
        else
            m_VerticalScrollbar->get_onValueChanged()->RemoveListener(action);
    }

    void GLR_InputField::set_verticalScrollbar(Ref<KolviEngine::UI::Scrollbar> value)
    {
        // ListenToScrollbar works on the current member, so the old scrollbar has to be released
        // before the assignment and the new one connected after it.
        ListenToScrollbar(false);
        SetPropertyUtility::SetClass(m_VerticalScrollbar, value);
        ListenToScrollbar(true);
    }

    void GLR_InputField::set_scrollSensitivity(float value)
    {
        if (SetPropertyUtility::SetStruct(m_ScrollSensitivity, value))
            MarkGeometryAsDirty();
    }

    void GLR_InputField::set_pointSize(float value)
    {
        // A negative size becomes 0 before the comparison, so it counts as no change when the size
        // is 0 already. A placeholder that is not a GLR_Text keeps its own size.
        if (!SetPropertyUtility::SetStruct(m_PointSize, std::max(0.0f, value)))
            return;
        if (Ref<GLR_Text> placeholder = xk::Cast<GLR_Text>(m_Placeholder))
            placeholder->set_fontSize(m_PointSize);
        if (m_TextComponent)
            m_TextComponent->set_fontSize(m_PointSize);
        UpdateLabel();
    }

    void GLR_InputField::set_fontAsset(Ref<GLR_FontAsset> value)
    {
        if (!SetPropertyUtility::SetClass(m_FontAsset, value))
            return;
        if (Ref<GLR_Text> placeholder = xk::Cast<GLR_Text>(m_Placeholder))
            placeholder->set_font(m_FontAsset);
        if (m_TextComponent)
            m_TextComponent->set_font(m_FontAsset);
        UpdateLabel();
    }

    void GLR_InputField::set_richText(bool value)
    {
        m_RichText = value;
        if (m_TextComponent)
            m_TextComponent->set_richText(value);
    }

    float GLR_InputField::get_preferredWidth()
    {
        // The fixed additions leave room for the caret: a text 100 wide with a caret width of 1
        // asks for 118.
        return m_TextComponent ? m_TextComponent->get_preferredWidth() + 16.0f + float(m_CaretWidth) + 1.0f : 0.0f;
    }

    float GLR_InputField::get_preferredHeight()
    {
        return m_TextComponent ? m_TextComponent->get_preferredHeight() + 16.0f : 0.0f;
    }

    // Runs while the button is held outside the viewport, pausing m_DragWait between steps. It
    // ends when OnDrag finds the pointer inside again, the drag stops, the viewport goes or a step
    // returns false, and then frees the handle that OnDrag tests.
    xk::Iterator GLR_InputField::MouseDragOutsideRect(Ref<ES::PointerEventData> eventData)
    {
        while (m_IsDragging && m_DragOutsideViewport && m_TextViewport)
        {
            if (!Editor::DragOutsideStep(
                    *this, eventData, [this] { return m_TextViewport; }, m_DragWait))
                break;
            co_yield m_DragWait;
        }
        m_DragCoroutine = nullptr;
    }

    // ---- caret and highlight ----

    Ref<KolviEngine::Mesh> GLR_InputField::get_mesh()
    {
        // Created on first use, and again after OnDisable has destroyed it.
        if (!m_Mesh)
            m_Mesh = xk::New<KolviEngine::Mesh>();
        return m_Mesh;
    }

    void GLR_InputField::MarkGeometryAsDirty()
    {
        Editor::MarkGeometryAsDirty(*this);
    }

    void GLR_InputField::CreateCaretObject()
    {
        using namespace KolviEngine;
        Ref<GameObject> go = UI::NewCaretObject(this, m_TextComponent->get_transform());
        // A maskable graphic on the caret object: the viewport's mask clips the caret and highlight.
        Ref<GLR_SelectionCaret> caret = go->AddComponent<GLR_SelectionCaret>();
        // The caret object lies over the text, so it must not catch pointer events meant for the
        // field. Its own colour is transparent; what shows is the mesh from Rebuild, with the
        // colours stored in its vertices.
        caret->set_raycastTarget(false);
        caret->set_color(Color(0, 0, 0, 0));
        m_CaretRectTrans = go->GetComponent<RectTransform>();
        m_CachedInputRenderer = go->GetComponent<CanvasRenderer>();
        m_CachedInputRenderer->SetMaterialAndTexture(UI::Graphic::get_defaultGraphicMaterial(),
                                                     Texture2D::get_whiteTexture());
        // Keeps a layout group above from giving the caret object a place of its own;
        // MatchCaretToText sets its rectangle.
        go->AddComponent<UI::LayoutElement>()->set_ignoreLayout(true);
        AssignPositioningIfNeeded();
    }

    // The caret mesh is built from the text's character coordinates, so the caret's rectangle must
    // follow the text's. Each method here that moves the text calls this afterwards.
    void GLR_InputField::AssignPositioningIfNeeded()
    {
        if (!m_TextComponent || !m_CaretRectTrans)
            return;
        KolviEngine::UI::MatchCaretToText(m_TextComponent->get_rectTransform(), m_CaretRectTrans);
    }

    // Shifts the text, not the viewport, until the given caret box is visible: first sideways,
    // then up or down in multi-line fields, and finally back to the right after a backspace. A
    // text placed by a layout group is left alone.
    void GLR_InputField::AdjustTextPositionRelativeToViewport(KolviEngine::Vector2 start, float height,
                                                              bool isCharVisible)
    {
        using KolviEngine::Vector2;
        if (!m_TextViewport || !m_TextComponent || m_IsDrivenByLayout)
            return;
        Ref<KolviEngine::RectTransform> text = m_TextComponent->get_rectTransform();
        const KolviEngine::Rect v = m_TextViewport->get_rect();
        const float leftMargin = m_TextComponent->m_margin.x, rightMargin = m_TextComponent->m_margin.z;
        auto move = [&](Vector2 by)
        {
            text->set_anchoredPosition(text->get_anchoredPosition() + by);
            AssignPositioningIfNeeded();
        };
        Vector2 p = text->get_anchoredPosition();
        // A negative value is the overflow on the right: with the viewport ending at 100, the
        // caret at 110, a width of 1 and no margin, it is -11, and the text moves left by 11.
        const float right = v.get_xMax() - (p.x + start.x + rightMargin + float(m_CaretWidth));
        // In a multi-line field a character that is not visible, such as a space at the end of a
        // line, does not drag the text sideways.
        if (right < 0.0f && (!get_multiLine() || isCharVisible))
            move(Vector2(right, 0.0f));
        // The position is read again before each test, because the move before it may have changed
        // it.
        p = text->get_anchoredPosition();
        const float left = (p.x + start.x - leftMargin) - v.get_xMin();
        if (left < 0.0f)
            move(Vector2(-left, 0.0f));
        if (m_LineType != LineType::SingleLine)
        {
            p = text->get_anchoredPosition();
            const float top = v.get_yMax() - (p.y + start.y + height);
            // The small tolerance keeps rounding from moving the text again and again when the
            // caret sits exactly on the edge.
            if (top < -0.0001f)
            {
                move(Vector2(0.0f, top));
                m_IsScrollbarUpdateRequired = true;
            }
            p = text->get_anchoredPosition();
            const float bottom = (p.y + start.y) - v.get_yMin();
            if (bottom < 0.0f)
            {
                move(Vector2(0.0f, -bottom));
                m_IsScrollbarUpdateRequired = true;
            }
        }
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count =
            info && info->characterInfo ? std::min(info->characterCount, info->characterInfo->get_Length()) : 0;
        // After a backspace the caret can end up at the left edge with the remaining text hidden
        // beyond it; this part brings some of that text back. Without records the flag stays up
        // for a later call.
        if (m_LastKeyWasBackspace && count > 0)
        {
            p = text->get_anchoredPosition();
            const float first = p.x + (*info->characterInfo)[0].origin - leftMargin;
            const float last = p.x + (*info->characterInfo)[count - 1].origin + rightMargin;
            if (p.x + start.x <= v.get_xMin() + 0.0001f)
            {
                // Moves right by the hidden amount, but by half the viewport at most: in a width
                // of 100, 30 hidden units give 30, and 200 give 50.
                if (first < v.get_xMin())
                    move(Vector2(std::min((v.get_xMax() - v.get_xMin()) / 2.0f, v.get_xMin() - first), 0.0f));
            }
            else if (last < v.get_xMax() && first < v.get_xMin())
                move(Vector2(std::min(v.get_xMax() - last, v.get_xMin() - first), 0.0f));
            m_LastKeyWasBackspace = false;
        }
        m_ForceViewportAdjustment = false;
    }

    // Sets the vertical offset from a fraction, 0 for the top and 1 for the end: a text of 400 in
    // a viewport of 100 has a range of 300, so 0.5 gives 150. The horizontal offset is kept.
    void GLR_InputField::ScrollToRelative(float position)
    {
        if (!m_TextViewport || !m_TextComponent)
            return;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        if (!info || !info->lineInfo || info->lineCount == 0 || info->lineCount > info->lineInfo->get_Length())
            return;
        Ref<KolviEngine::RectTransform> text = m_TextComponent->get_rectTransform();
        KolviEngine::Vector2 p = text->get_anchoredPosition();
        p.y = (m_TextComponent->get_preferredHeight() - m_TextViewport->get_rect().get_height()) * position;
        text->set_anchoredPosition(p);
        AssignPositioningIfNeeded();
    }

    // Shows the caret and restarts the blink phase, so it stays solid while the user types. With a
    // rate of 0 no coroutine is started and the caret just stays on; one that is running is kept.
    void GLR_InputField::SetCaretVisible()
    {
        if (!m_AllowInput)
            return;
        m_CaretVisible = true;
        m_BlinkStartTime = KolviEngine::Time::get_unscaledTime();
        if (m_CaretBlinkRate > 0.0f)
        {
            if (!m_BlinkCoroutine)
                m_BlinkCoroutine = StartCoroutine(CaretBlink().enumerator());
        }
    }

    xk::Iterator GLR_InputField::CaretBlink()
    {
        return Editor::CaretBlink(this);
    }

    void GLR_InputField::Rebuild(KolviEngine::UI::CanvasUpdate update)
    {
        // The mesh is built at the last stage before rendering. When the on-screen keyboard holds
        // the text, the field draws neither caret nor highlight.
        if (update == KolviEngine::UI::CanvasUpdate::LatePreRender && InPlaceEditing() && m_CachedInputRenderer)
        {
            FillCaretMesh();
            m_CachedInputRenderer->SetMesh(get_mesh());
        }
    }

    // Fills the mesh with the highlight, the caret or nothing, and tells listeners about the
    // selection. It is where position changes made from outside are settled.
    void GLR_InputField::FillCaretMesh()
    {
        Ref<KolviEngine::UI::VertexHelper> helper = xk::New<KolviEngine::UI::VertexHelper>();
        if (m_AllowInput || m_SelectionStillActive)
        {
            // Every record read below must exist and match the text: without them, nothing is drawn.
            Ref<GLR_TextInfo> info = m_TextComponent ? m_TextComponent->get_textInfo() : nullptr;
            if (info && info->characterInfo && info->lineInfo && info->characterCount > 0)
            {
                // Caret positions set from outside move the string positions first.
                if (m_StringPositionDirty)
                {
                    // Must come before UpdateCaretPositions, which computes the carets from the
                    // string positions and would overwrite the values that were set.
                    m_StringPosition = std::clamp(GetStringIndexFromCaretPosition(m_CaretPosition), 0, TextLength());
                    m_StringSelectPosition =
                        std::clamp(GetStringIndexFromCaretPosition(m_CaretSelectPosition), 0, TextLength());
                    m_StringPositionDirty = false;
                }
                m_CaretPositionDirty = false;
                UpdateCaretPositions();
                // A read-only field takes this branch even without a selection, so it shows no
                // caret; the highlight loop then produces no quad.
                if (HasSelection() || m_ReadOnly)
                {
                    GenerateHighlight(helper);
                    m_IsTextSelectionReported = true;
                    if (m_OnTextSelection)
                        m_OnTextSelection->Invoke(m_Text, m_StringPosition, m_StringSelectPosition);
                }
                else
                {
                    GenerateCaret(helper);
                    SendEndTextSelection();
                }
            }
        }
        // Filling also with an empty helper matters: it removes the caret or highlight of the
        // previous drawing.
        helper->FillMesh(get_mesh());
        helper->Dispose();
    }

    // Draws the caret as one quad at the caret position, scrolls it into view when it has moved,
    // and passes the position to the keyboard and the input method.
    void GLR_InputField::GenerateCaret(Ref<KolviEngine::UI::VertexHelper> vbo)
    {
        using namespace KolviEngine;
        if (!m_CaretVisible)
            return;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        // A pending composition shows at the caret (UpdateLabel): the caret stands after it.
        const int32_t anchor = std::clamp(m_CaretPosition + CompositionLength(), 0, count - 1);
        const GLR_CharacterInfo& c = (*info->characterInfo)[anchor];
        const int32_t lineIndex = std::clamp(c.lineNumber, 0, info->lineInfo->get_Length() - 1);
        const GLR_LineInfo& line = (*info->lineInfo)[lineIndex];
        Vector2 start;
        float height = 0;
        // At the start of a line the preceding character belongs to another line, so the
        // character's own origin is used. Elsewhere the caret stands at the advance of the
        // character before it and takes its height.
        if (anchor == line.firstCharacterIndex || anchor == 0)
        {
            start = Vector2(c.origin, c.descender);
            height = c.ascender - c.descender;
        }
        else
        {
            const GLR_CharacterInfo& before = (*info->characterInfo)[anchor - 1];
            start = Vector2(before.xAdvance, before.descender);
            height = before.ascender - before.descender;
        }
        // Without a selection the keyboard gets a length of 0 at the caret.
        if (m_Keyboard && m_Keyboard->get_canSetSelection())
            m_Keyboard->set_selection(IntRange(std::clamp(m_StringPosition, 0, TextLength()), 0));
        // The view follows the caret only when it has moved or an adjustment was requested. A
        // redraw for blinking therefore does not undo scrolling.
        if (m_AllowInput && (start != m_LastCaretPosition || m_ForceViewportAdjustment))
            AdjustTextPositionRelativeToViewport(start, height, c.isVisible);
        m_LastCaretPosition = start;
        Ref<Canvas> canvas = m_TextComponent->get_canvas();
        const float scale = canvas && canvas->get_scaleFactor() > 0 ? canvas->get_scaleFactor() : 1.0f;
        // Dividing by the canvas scale keeps the width constant on screen: a caret width of 1 at
        // scale 2 gives 1 unit, drawn 2 pixels wide.
        const float w = float(m_CaretWidth + 1) / scale;
        const Color32 color(m_CustomCaretColor ? m_CaretColor : m_TextComponent->get_color());
        const Vector3 corners[4] = {Vector3(start.x, start.y, 0), Vector3(start.x, start.y + height, 0),
                                    Vector3(start.x + w, start.y + height, 0), Vector3(start.x + w, start.y, 0)};
        UI::AddCaretQuad(vbo, m_CursorVerts, corners, color);
        // An input method shows its composition window at the caret.
        Ref<ES::EventSystem> system = ES::EventSystem::get_current();
        Ref<ES::BaseInputModule> module = system ? system->get_currentInputModule() : nullptr;
        // The vertical coordinate is turned round by subtracting it from the screen height.
        if (Ref<ES::BaseInput> input = module ? module->get_input() : nullptr)
            input->set_compositionCursorPos(Vector2(start.x, float(Screen::get_height()) - start.y));
    }

    // Draws the selection as one quad per line it touches, passes the range to the keyboard and
    // scrolls the moving end into view.
    void GLR_InputField::GenerateHighlight(Ref<KolviEngine::UI::VertexHelper> vbo)
    {
        using namespace KolviEngine;
        Ref<GLR_TextInfo> info = m_TextComponent->get_textInfo();
        const int32_t count = std::min(info->characterCount, info->characterInfo->get_Length());
        const int32_t lines = info->lineInfo->get_Length();
        const int32_t composed = CompositionLength();
        const int32_t lo = std::min(m_CaretPosition, m_CaretSelectPosition) + composed;
        const int32_t hi = std::max(m_CaretPosition, m_CaretSelectPosition) + composed;
        if (m_Keyboard && m_Keyboard->get_canSetSelection())
        {
            // The keyboard takes no negative length: the smaller end and the length.
            const int32_t a = std::clamp(m_StringPosition, 0, TextLength());
            const int32_t b = std::clamp(m_StringSelectPosition, 0, TextLength());
            m_Keyboard->set_selection(IntRange(std::min(a, b), std::abs(b - a)));
        }
        {
            // The view follows the focus, the end that moves. A focus behind the last record has
            // no character of its own, so the advance of the last one is used.
            const int32_t focus = std::clamp(m_CaretSelectPosition, 0, count);
            const GLR_CharacterInfo& c = (*info->characterInfo)[std::min(focus, count - 1)];
            const KolviEngine::Vector2 start =
                focus < count ? Vector2(c.origin, c.descender) : Vector2(c.xAdvance, c.descender);
            AdjustTextPositionRelativeToViewport(start, c.ascender - c.descender, true);
        }
        int32_t first = std::max(0, lo);
        // The upper caret is exclusive: carets 2 and 5 cover characters 2 to 4. Equal carets leave
        // last below first, and the loop draws nothing.
        const int32_t last = std::max(0, hi) - 1;
        if (first >= count)
            return;
        int32_t lineIndex = std::clamp((*info->characterInfo)[first].lineNumber, 0, lines - 1);
        int32_t lineEnd = (*info->lineInfo)[lineIndex].lastCharacterIndex;
        UIVertex vert = UIVertex::simpleVert;
        vert.uv0 = Vector2::get_zero();
        vert.color = Color32(m_SelectionColor);
        for (int32_t i = first; i <= last && i < count; ++i)
        {
            // Characters are passed over until the line or the selection ends, and one quad then
            // covers the run. A selection from 2 to 7 with a line end at 4 gives a quad for 2 to 4
            // and another for 5 to 7.
            if (i != lineEnd && i != last)
                continue;
            const GLR_LineInfo& line = (*info->lineInfo)[lineIndex];
            const GLR_CharacterInfo& current = (*info->characterInfo)[i];
            float right = current.xAdvance;
            // After a carriage return the newline's own advance is not used; the quad ends where
            // the carriage return ends.
            if (current.character == u'\n' && i > 0 && (*info->characterInfo)[i - 1].character == u'\r')
                right = (*info->characterInfo)[i - 1].xAdvance;
            const float left = (*info->characterInfo)[first].origin;
            // The height comes from the line and not from the characters, so text of mixed sizes
            // gets an even bar.
            const Vector3 corners[4] = {Vector3(left, line.descender, 0), Vector3(right, line.descender, 0),
                                        Vector3(right, line.ascender, 0), Vector3(left, line.ascender, 0)};
            KolviEngine::UI::AddSelectionQuad(vbo, vert, corners);
            // The next quad starts behind this one, and the next line's end becomes the new stop.
            // On the last line the index stays, so it does not run past the line records.
            first = i + 1;
            if (lineIndex + 1 < lines)
            {
                ++lineIndex;
                lineEnd = (*info->lineInfo)[lineIndex].lastCharacterIndex;
            }
        }
        m_IsScrollbarUpdateRequired = true;
    }
} // namespace Zavazozizu
