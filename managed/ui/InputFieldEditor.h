#pragma once
// The editing core of the two input fields (the UI library's InputField and the text
// package's GLR_InputField): what a decoded key does, the loop over a frame's key events,
// the clipboard, the composition string's length, the content-type presets, the step of a
// drag held outside the text, and the character classes the validators and word moves use.
// Each field keeps what differs between them: how a position maps to its text (the field's
// own positions, or laid-out characters), what an edit refreshes and in which order, and
// what the end of an edit does. Main thread; included by the fields' .cpp files only.
//
// `InputFieldEditor<Field>` is a friend of each field and reads these of it:
//   RemoveBeforeCaret() and RemoveAtCaret() (one character each way without a selection; true
//   when the edit's refresh should follow), InsertionIndex() and MoveAfterInsert(c, index)
//   (where a typed character goes, and the positions after it), HasSelection(),
//   InPlaceEditing(), KeepsCaretBlinking(), DeleteSelection(), EditDone() (the refresh after an edit),
//   MoveTextStart/MoveTextEnd(shift), MoveLeft/MoveRight(shift, byWord),
//   MoveUp/MoveDown(shift, toLineEnd), SelectAll(), GetSelectedString(), Append(string),
//   Append(char), IsValidChar(c), CompositionLength(), UpdateLabel(), KeyPressed(key),
//   FinishEditFromKeys() (after a key ended the edit), get_multiLine(), the fields
//   m_InputType, m_WasCanceled, m_AllowInput, m_ProcessingEvent, m_ContentType, m_LineType,
//   m_KeyboardType, m_CharacterValidation, m_ReadOnly, m_Text, m_CharacterLimit, m_Keyboard,
//   m_TextComponent, m_ShouldActivateNextUpdate, m_OriginalText, m_HasDoneFocusTransition,
//   m_CaretVisible, m_CaretBlinkRate, m_BlinkStartTime, m_BlinkCoroutine, and the constants
//   kLabelAfterPaste, kNameKeyboard and kPinValidation. A field with page moves has MovePageUp/MovePageDown
//   (and takes page keys); one that releases its selection on submit has m_ReleaseSelection.

#include "KolviEngine/Event.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/SystemInfo.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "KolviEngine/YieldInstruction.h"
#include "ui/EventSystems/EventData.h"
#include "ui/InputFieldKeys.h"
#include "ui/MultipleDisplayUtilities.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/Selectable.h"
#include "ui/SetPropertyUtility.h"
#include "KolviEngine/Time.h"
#include "xk/iterator.h"
#include "ui/VertexHelper.h"
#include "xk/string.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string>

namespace KolviEngine::UI
{
    namespace InputFieldCharacters
    {
        // What the word jumps stop at.
        inline constexpr char16_t kWordSeparators[] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
        inline bool IsWordSeparator(char16_t c)
        {
            return std::find(std::begin(kWordSeparators), std::end(kWordSeparators), c) != std::end(kWordSeparators);
        }
        // Special characters an e-mail address may hold besides letters, digits, '@' and '.'.
        inline constexpr char16_t kEmailSpecialCharacters[] = u"!#$%&'*+-/=?^_`{|}~";
        inline bool IsEmailSpecial(char16_t c)
        {
            for (const char16_t* p = kEmailSpecialCharacters; *p != 0; ++p)
                if (*p == c)
                    return true;
            return false;
        }
        inline bool IsAsciiLetterOrDigit(char16_t c)
        {
            return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        }
        // What an e-mail address takes besides its dots: letters, digits, the special
        // characters and one '@'.
        inline bool IsEmailCharacter(char16_t c, const std::u16string& text)
        {
            return IsAsciiLetterOrDigit(c) || (c == u'@' && text.find(u'@') == std::u16string::npos) ||
                   IsEmailSpecial(c);
        }
    } // namespace InputFieldCharacters

    // The fields edit their text as a plain UTF-16 string (a null string reads as empty).
    namespace InputFieldText
    {
        using Str = std::u16string;
        inline Str U(Ref<System::String> s)
        {
            return s.raw() != nullptr ? Str(s->data(), size_t(s->get_Length())) : Str();
        }
        inline Ref<System::String> S(const Str& s)
        {
            return xk::NewString(s.data(), int32_t(s.size()));
        }
        inline int32_t Len(Ref<System::String> s)
        {
            return s.raw() != nullptr ? s->get_Length() : 0;
        }
    } // namespace InputFieldText

    // The composition string the current input module's input reports (the engine's input
    // without a module); its length, 0 when there is none.
    int32_t InputFieldCompositionLength();

    // Whether a command event's name is the select-all command.
    bool IsSelectAllCommand(Ref<System::String> commandName);

    // The caret as one quad at `corners` in `color`, through the field's four caret vertices
    // (made on first use: plain vertices without texture coordinates).
    void AddCaretQuad(Ref<VertexHelper> vbo, Ref<xk::Array<UIVertex>>& vertices, const Vector3 (&corners)[4],
                      Color32 color);
    // One line's stretch of the selection as a quad (two triangles) of `vertex` at `corners`.
    void AddSelectionQuad(Ref<VertexHelper> vbo, UIVertex& vertex, const Vector3 (&corners)[4]);
    // The caret object's rect transform takes the text's placement (position, rotation,
    // scale, anchors, anchored position, size and pivot) when any of it differs; untouched
    // otherwise, so that an unchanged caret marks no layout dirty.
    void MatchCaretToText(Ref<RectTransform> text, Ref<RectTransform> caret);
    // The caret's object, hidden and unsaved: named after the field's object, a rect transform
    // and a canvas renderer, first among the text's siblings so that it draws behind it.
    Ref<GameObject> NewCaretObject(Ref<Component> field, Ref<Transform> text);

    template <class Field> struct InputFieldEditor
    {
        using EditState = typename Field::EditState;
        using KeyPress = typename Field::KeyPress;

        static constexpr bool kPageKeys = requires(Field & f) { f.MovePageUp(true); };

        using SelectionState = Selectable::SelectionState;

        static KeyPress KeyOf(Ref<Event> e)
        {
            return {int32_t(e->get_keyCode()), e->get_character(), int32_t(e->get_modifiers())};
        }

        // The content type becomes Custom unless it is Custom already or one of `allowed` (a
        // setting a preset does not make leaves the preset).
        static void SetToCustomIfContentTypeIsNot(Field& field,
                                                  std::initializer_list<typename Field::ContentType> allowed)
        {
            using ContentType = typename Field::ContentType;
            if (field.m_ContentType == ContentType::Custom)
                return;
            for (ContentType t : allowed)
                if (field.m_ContentType == t)
                    return;
            field.set_contentType(ContentType::Custom);
        }

        // The clipboard takes the selection; a password field gives it nothing.
        static void CopySelection(Field& f)
        {
            using namespace xk::literals;
            GUIUtility::set_systemCopyBuffer(f.m_InputType != Field::InputType::Password ? f.GetSelectedString()
                                                                                         : u""_s);
        }

        static EditState EndEdit(Field& f, bool canceled)
        {
            if constexpr (requires { f.m_ReleaseSelection; })
                f.m_ReleaseSelection = true;
            if (canceled)
                f.m_WasCanceled = true;
            return EditState::Finish;
        }

        static EditState KeyPressed(Field& f, const KeyPress& key)
        {
            using InputFieldKeys::Action;
            using LineType = typename Field::LineType;
            const InputFieldKeys::Decoded d = InputFieldKeys::Decode(
                key.keyCode, key.character, key.modifiers, SystemInfo::get_operatingSystemFamily() == 1,
                f.m_LineType == LineType::SingleLine, f.m_LineType == LineType::MultiLineNewline, kPageKeys);
            switch (d.action)
            {
            case Action::Backspace:
                Backspace(f);
                break;
            case Action::ForwardDelete:
                ForwardSpace(f);
                break;
            // A field that knows its lines goes to the ends of the caret's line (with control,
            // of the whole text); the others to the ends of the text.
            case Action::TextStart:
                if constexpr (requires { f.MoveToStartOfLine(d.shift, d.control); })
                    f.MoveToStartOfLine(d.shift, d.control);
                else
                    f.MoveTextStart(d.shift);
                break;
            case Action::TextEnd:
                if constexpr (requires { f.MoveToEndOfLine(d.shift, d.control); })
                    f.MoveToEndOfLine(d.shift, d.control);
                else
                    f.MoveTextEnd(d.shift);
                break;
            case Action::Up:
                f.MoveUp(d.shift, true);
                break;
            case Action::Down:
                f.MoveDown(d.shift, true);
                break;
            case Action::PageUp:
                if constexpr (kPageKeys)
                    f.MovePageUp(d.shift);
                break;
            case Action::PageDown:
                if constexpr (kPageKeys)
                    f.MovePageDown(d.shift);
                break;
            case Action::SelectAll:
                f.SelectAll();
                break;
            case Action::Copy:
                CopySelection(f);
                break;
            case Action::Paste:
                f.Append(GUIUtility::get_systemCopyBuffer());
                if constexpr (Field::kLabelAfterPaste)
                    f.UpdateLabel();
                break;
            case Action::Cut:
                CopySelection(f);
                f.DeleteSelection();
                f.EditDone();
                break;
            case Action::Left:
                f.MoveLeft(d.shift, d.control);
                break;
            case Action::Right:
                f.MoveRight(d.shift, d.control);
                break;
            case Action::Submit:
                return EndEdit(f, false);
            case Action::Cancel:
                return EndEdit(f, true);
            case Action::Character:
                if (f.IsValidChar(d.character))
                    f.Append(d.character);
                if (d.character == 0 && f.CompositionLength() > 0)
                    f.UpdateLabel();
                break;
            default:
                break;
            }
            return EditState::Continue;
        }

        // Reads the frame's queued events while the field edits: key presses, and the
        // select-all command; the label follows once for all of them.
        static void ProcessQueuedEvents(Field& f, Ref<EventSystems::BaseEventData> eventData)
        {
            if (!f.m_AllowInput)
                return;
            if (!f.m_ProcessingEvent)
                f.m_ProcessingEvent = xk::New<Event>();
            bool consumed = false;
            while (Event::PopEvent(f.m_ProcessingEvent))
            {
                if (f.m_ProcessingEvent->get_rawType() == EventType::KeyDown)
                {
                    consumed = true;
                    if (f.KeyPressed(KeyOf(f.m_ProcessingEvent)) == EditState::Finish)
                    {
                        f.FinishEditFromKeys();
                        break;
                    }
                }
                const EventType type = f.m_ProcessingEvent->get_type();
                if ((type == EventType::ValidateCommand || type == EventType::ExecuteCommand) &&
                    IsSelectAllCommand(f.m_ProcessingEvent->get_commandName()))
                {
                    f.SelectAll();
                    consumed = true;
                }
            }
            if (consumed)
                f.UpdateLabel();
            if (eventData)
                eventData->Use();
        }

        // What each content type sets: single line or not, input type, keyboard, validation.
        static void ApplyContentType(Field& f)
        {
            using C = typename Field::ContentType;
            using I = typename Field::InputType;
            using V = typename Field::CharacterValidation;
            using K = TouchScreenKeyboardType;
            auto set = [&](bool singleLine, I input, K keyboard, V validation)
            {
                if (singleLine)
                    f.m_LineType = Field::LineType::SingleLine;
                f.m_InputType = input;
                f.m_KeyboardType = keyboard;
                f.m_CharacterValidation = validation;
            };
            switch (f.m_ContentType)
            {
            case C::Standard:
                set(false, I::Standard, K::Default, V::None);
                break;
            case C::Autocorrected:
                set(false, I::AutoCorrect, K::Default, V::None);
                break;
            case C::IntegerNumber:
                set(true, I::Standard, K::NumberPad, V::Integer);
                break;
            case C::DecimalNumber:
                set(true, I::Standard, K::NumbersAndPunctuation, V::Decimal);
                break;
            case C::Alphanumeric:
                set(true, I::Standard, K::ASCIICapable, V::Alphanumeric);
                break;
            case C::Name:
                set(true, I::Standard, Field::kNameKeyboard, V::Name);
                break;
            case C::EmailAddress:
                set(true, I::Standard, K::EmailAddress, V::EmailAddress);
                break;
            case C::Password:
                set(true, I::Password, K::Default, V::None);
                break;
            case C::Pin:
                set(true, I::Password, K::NumberPad, Field::kPinValidation);
                break;
            case C::Custom:
                break;
            }
        }

        // ---- settings ----

        static void SetToCustom(Field& f)
        {
            if (f.m_ContentType != Field::ContentType::Custom)
                f.set_contentType(Field::ContentType::Custom);
        }
        // A setting that a content type presets (input type, keyboard, validation): changing it
        // by hand leaves the preset.
        template <class T> static void SetPresetSetting(Field& f, T& setting, T value)
        {
            if (SetPropertyUtility::SetStruct(setting, value))
                SetToCustom(f);
        }
        // True when the line type changed (the field then re-wraps its text).
        static bool SetLineType(Field& f, typename Field::LineType value)
        {
            using ContentType = typename Field::ContentType;
            if (!SetPropertyUtility::SetStruct(f.m_LineType, value))
                return false;
            SetToCustomIfContentTypeIsNot(f, {ContentType::Standard, ContentType::Autocorrected});
            return true;
        }
        static void SetCharacterLimit(Field& f, int32_t value)
        {
            if (SetPropertyUtility::SetStruct(f.m_CharacterLimit, std::max(0, value)))
            {
                f.UpdateLabel();
                if (f.m_Keyboard)
                    f.m_Keyboard->set_characterLimit(value);
            }
        }

        // ---- edits ----

        // A pasted or typed string goes in character by character; control characters other
        // than tab and line breaks are dropped.
        static void AppendString(Field& f, Ref<System::String> input)
        {
            if (f.m_ReadOnly || !f.InPlaceEditing())
                return;
            for (char16_t c : InputFieldText::U(input))
                if (c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r')
                    f.Append(c);
        }

        // A validated character replaces the selection, unless the text is at its limit
        // (the selection is gone either way).
        static void Insert(Field& f, char16_t c)
        {
            using namespace InputFieldText;
            if (f.m_ReadOnly)
                return;
            f.DeleteSelection();
            if (f.m_CharacterLimit > 0 && Len(f.m_Text) >= f.m_CharacterLimit)
                return;
            Str text = U(f.m_Text);
            const int32_t at = std::clamp(f.InsertionIndex(), 0, int32_t(text.size()));
            text.insert(size_t(at), 1, c);
            f.m_Text = S(text);
            f.MoveAfterInsert(c, at);
            UpdateKeyboardText(f);
            f.SendOnValueChanged();
        }

        // An on-screen keyboard that edits in place shows the edited text.
        static void UpdateKeyboardText(Field& f)
        {
            if (f.m_Keyboard && f.InPlaceEditing())
                f.m_Keyboard->set_text(f.m_Text);
        }

        static void Backspace(Field& f)
        {
            if (f.m_ReadOnly)
                return;
            if (f.HasSelection())
                f.DeleteSelection();
            else if (!f.RemoveBeforeCaret())
                return;
            f.EditDone();
        }

        static void ForwardSpace(Field& f)
        {
            if (f.m_ReadOnly)
                return;
            if (f.HasSelection())
                f.DeleteSelection();
            else if (!f.RemoveAtCaret())
                return;
            f.EditDone();
        }

        // ---- focus ----

        // Focus is taken at the next late update; a focused field whose keyboard was hidden
        // shows it again with the text.
        static void Activate(Field& f)
        {
            if (!f.m_TextComponent || !f.m_TextComponent->get_font() || !f.IsActive() || !f.IsInteractable())
                return;
            if (f.m_AllowInput && f.m_Keyboard && !f.m_Keyboard->get_active())
            {
                f.m_Keyboard->set_active(true);
                f.m_Keyboard->set_text(f.m_Text);
            }
            f.m_ShouldActivateNextUpdate = true;
        }

        // The field's object becomes the selected one; null without an event system.
        static Ref<EventSystems::EventSystem> SelectOwnObject(Field& f)
        {
            Ref<EventSystems::EventSystem> system = EventSystems::EventSystem::get_current();
            if (!system)
                return nullptr;
            if (system->get_currentSelectedGameObject().raw() != f.get_gameObject().raw())
                system->SetSelectedGameObject(f.get_gameObject());
            return system;
        }

        // The edit starts: its original text is kept for a cancel, the caret shows.
        static void BeginEditing(Field& f)
        {
            f.m_AllowInput = true;
            f.m_OriginalText = f.m_Text;
            f.m_WasCanceled = false;
            f.SetCaretVisible();
            f.UpdateLabel();
        }

        // The late update's first step: a requested activation happens here. True when it
        // did, and the update ends with it.
        static bool ActivateIfRequested(Field& f)
        {
            if (!f.m_ShouldActivateNextUpdate)
                return false;
            const bool activate = !f.m_AllowInput;
            // After the activation: selecting the field's object asks for it again.
            if (activate)
                f.ActivateInputFieldInternal();
            f.m_ShouldActivateNextUpdate = false;
            return activate;
        }

        // The press that focused the field leaves it in `held` until the focus goes.
        static SelectionState FocusTransition(Field& f, SelectionState state, SelectionState held)
        {
            if (f.m_HasDoneFocusTransition)
                return held;
            if (state == SelectionState::Pressed)
                f.m_HasDoneFocusTransition = true;
            return state;
        }

        static void PointerClick(Field& f, Ref<EventSystems::PointerEventData> eventData)
        {
            if (eventData->button != EventSystems::PointerEventData::InputButton::Left)
                return;
            f.ActivateInputField();
        }

        // ---- caret ----

        static void MarkGeometryAsDirty(Field& f) { CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(&f); }

        // The caret blinks at its rate while the field wants it; it redraws only when no
        // selection is shown instead.
        static xk::Iterator CaretBlink(Field* f)
        {
            f->m_CaretVisible = true;
            co_yield nullptr;
            while (f->KeepsCaretBlinking() && f->m_CaretBlinkRate > 0.0f)
            {
                const float period = 1.0f / f->m_CaretBlinkRate;
                const bool on = std::fmod(Time::get_unscaledTime() - f->m_BlinkStartTime, period) < period / 2.0f;
                if (f->m_CaretVisible != on)
                {
                    f->m_CaretVisible = on;
                    if (!f->HasSelection())
                        MarkGeometryAsDirty(*f);
                }
                co_yield nullptr;
            }
            f->m_BlinkCoroutine = nullptr;
        }

        // One step of a drag held outside the text's rectangle (`rectOf()`): the selection's focus
        // moves a line (multi-line) or a character toward the pointer, and `wait` is set to
        // the pause before the next step. False when the pointer is on another display.
        template <class RectOf>
        static bool DragOutsideStep(Field& f, Ref<EventSystems::PointerEventData> eventData, RectOf rectOf,
                                    Ref<WaitForSecondsRealtime>& wait)
        {
            Vector2 position;
            if (!MultipleDisplayUtilities::GetRelativeMousePositionForDrag(eventData, position))
                return false;
            Ref<RectTransform> rt = rectOf();
            Vector2 local;
            RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, position, eventData->get_pressEventCamera(),
                                                                     local);
            const Rect rect = rt->get_rect();
            if (f.get_multiLine())
            {
                if (local.y > rect.get_yMax())
                    f.MoveUp(true, true);
                else if (local.y < rect.get_yMin())
                    f.MoveDown(true, true);
            }
            else
            {
                if (local.x < rect.get_xMin())
                    f.MoveLeft(true, false);
                else if (local.x > rect.get_xMax())
                    f.MoveRight(true, false);
            }
            f.UpdateLabel();
            const float delay = f.get_multiLine() ? 0.1f : 0.05f;
            if (!wait)
                wait = xk::New<WaitForSecondsRealtime>(delay);
            else
                wait->set_waitTime(delay);
            return true;
        }
    };
} // namespace KolviEngine::UI
