// GUI.TextField, GUI.PasswordField and the text field behind them: the caller passes the text
// each event and stores what comes back. The editing state is a TextEditor kept per control
// ID. Where the platform has an on-screen keyboard (this one) a press opens it and the field
// mirrors its text until it closes; elsewhere the field takes the mouse and key events itself.
#include "KolviEngine/GUI.h"

#include "KolviEngine/Event.h"
#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUISkin.h"
#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/TextEditor.h"
#include "KolviEngine/TouchScreenKeyboard.h"
#include "xk/string.h"

#include <string>

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        // Limits text to its first maxLength characters: with 5, "kolvies" becomes "kolvi". A
        // negative limit means no limit, 0 gives an empty string, and a null text passes through
        // as null.
        Ref<System::String> Cut(Ref<System::String> text, int32_t maxLength)
        {
            if (maxLength >= 0 && text.raw() != nullptr && text->get_Length() > maxLength)
                return text->Substring(0, maxLength);
            return text;
        }
    } // namespace

    Ref<System::String> GUI::TextField(Rect position, Ref<System::String> text)
    {
        return TextField(position, text, get_skin()->get_textField());
    }

    // The content carries the text both ways: DoTextField reads the caller's text from it and
    // leaves the result there, which is then returned. The -1 means no length limit.
    Ref<System::String> GUI::TextField(Rect position, Ref<System::String> text, Ref<GUIStyle> style)
    {
        Ref<GUIContent> content = GUIContent::Temp(text);
        const int32_t id = GUIUtility::GetControlID(0, FocusType::Keyboard, position);
        DoTextField(position, id, content, false, -1, style);
        return content->get_text();
    }

    Ref<System::String> GUI::PasswordField(Rect position, Ref<System::String> password, char16_t maskChar)
    {
        return PasswordField(position, password, maskChar, get_skin()->get_textField());
    }

    // Works like TextField, but also passes the password itself as secureText. That is what makes
    // DoTextField ask for a secure keyboard and mask the drawing, while the content keeps the real
    // text.
    Ref<System::String> GUI::PasswordField(Rect position, Ref<System::String> password, char16_t maskChar,
                                           Ref<GUIStyle> style)
    {
        Ref<GUIContent> content = GUIContent::Temp(password);
        const int32_t id = GUIUtility::GetControlID(0, FocusType::Keyboard, position);
        DoTextField(position, id, content, false, -1, style, password, maskChar);
        return content->get_text();
    }

    // Gives one mask character per password character, so "hunter" with '*' shows as six stars,
    // and a null password as an empty string. Masking happens for Repaint and MouseDown; other
    // events, or no current event at all, get the password back unmasked.
    Ref<System::String> GUI::PasswordFieldGetStrToShow(Ref<System::String> password, char16_t maskChar)
    {
        Ref<Event> e = Event::get_current();
        const EventType type = e ? e->get_type() : EventType::Layout;
        if (type != EventType::Repaint && type != EventType::MouseDown)
            return password;
        const int32_t length = password.raw() != nullptr ? password->get_Length() : 0;
        const std::u16string masked(size_t(length), maskChar);
        return xk::NewString(masked.data(), length);
    }

    void GUI::DoTextField(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                          Ref<GUIStyle> style)
    {
        DoTextField(position, id, content, multiline, maxLength, style, nullptr, char16_t(0));
    }

    void GUI::DoTextField(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                          Ref<GUIStyle> style, Ref<System::String> secureText)
    {
        DoTextField(position, id, content, multiline, maxLength, style, secureText, char16_t(0));
    }

    void GUI::DoTextField(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                          Ref<GUIStyle> style, Ref<System::String> secureText, char16_t maskChar)
    {
        // Throws outside OnGUI, before the content or the editor has been touched.
        GUIUtility::CheckOnGUI();
        // Cutting first means the editor, the keyboard and the drawing all start from a text
        // within the limit.
        content->set_text(Cut(content->get_text(), maxLength));
        // The same ID and class give the same editor on later events, which is how editing state
        // outlives a single call. The caller's text and settings are written into it again on each
        // event, so a text changed by the caller replaces the editor's.
        Ref<TextEditor> editor = xk::Cast<TextEditor>(GUIUtility::GetStateObject(xk::TypeOf<TextEditor>(), id));
        editor->set_text(content->get_text());
        editor->SaveBackup();
        editor->set_position(position);
        editor->style = style;
        editor->multiline = multiline;
        editor->controlID = id;
        editor->DetectFocusChange();
        Ref<Event> e = Event::get_current();
        if (TouchScreenKeyboard::get_isSupported())
        {
            const EventType type = e->get_type();
            if (type == EventType::MouseDown)
            {
                if (position.Contains(e->get_mousePosition()))
                {
                    GUIUtility::set_hotControl(id);
                    // One field at a time owns the on-screen keyboard, and hotTextField holds its
                    // ID, or -1 before there is one. The previous owner must drop its keyboard
                    // reference, or its next Repaint would go on copying the keyboard's text.
                    if (hotTextField != -1 && hotTextField != id)
                    {
                        Ref<TextEditor> other =
                            xk::Cast<TextEditor>(GUIUtility::GetStateObject(xk::TypeOf<TextEditor>(), hotTextField));
                        other->onScreenKeyboard = nullptr;
                    }
                    hotTextField = id;
                    if (GUIUtility::get_keyboardControl() != id)
                        GUIUtility::set_keyboardControl(id);
                    // The field counts as secure when secureText is not null, so an empty password
                    // still opens a secure keyboard. maxLength is not passed here; it is applied
                    // when the text is read back during Repaint.
                    editor->onScreenKeyboard =
                        TouchScreenKeyboard::Open(secureText.raw() != nullptr ? secureText : content->get_text(),
                                                  TouchScreenKeyboardType::Default, true, multiline,
                                                  secureText.raw() != nullptr, false, u""_s, 0);
                    e->Use();
                }
            }
            else if (type == EventType::Repaint)
            {
                if (editor->onScreenKeyboard)
                {
                    // The text is copied before the status is looked at, so what was typed last is
                    // kept even when the keyboard has just closed. From here it reaches the caller
                    // as the return value.
                    content->set_text(Cut(editor->onScreenKeyboard->get_text(), maxLength));
                    // Any status but Visible ends the mirroring. The changed flag is raised once,
                    // on this closing Repaint, and not for each typed character.
                    if (editor->onScreenKeyboard->get_status() != TouchScreenKeyboard::Status::Visible)
                    {
                        editor->onScreenKeyboard = nullptr;
                        set_changed(true);
                    }
                }
                // The real text is set aside while the masked one is drawn, then put back. Without
                // the last step the caller would receive mask characters and store them as the
                // password.
                Ref<System::String> real = content->get_text();
                if (secureText.raw() != nullptr)
                    content->set_text(PasswordFieldGetStrToShow(real, maskChar));
                style->Draw(position, content, id, false);
                content->set_text(real);
            }
        }
        else
        {
            // Set by the key branches that alter the text; the block after the switch then cuts
            // and reports the result. The early returns below skip that block.
            bool changed = false;
            switch (e->get_type())
            {
            case EventType::MouseDown:
                if (position.Contains(e->get_mousePosition()))
                {
                    // Being hot is what lets this field go on receiving drags and the release
                    // after the pointer has left its rectangle. MouseUp gives it up by setting 0.
                    GUIUtility::set_hotControl(id);
                    GUIUtility::set_keyboardControl(id);
                    editor->m_HasFocus = true;
                    editor->MoveCursorToPosition(e->get_mousePosition());
                    Ref<GUISettings> settings = get_skin()->get_settings();
                    // A double click selects a word and a triple click a paragraph, each if the
                    // skin settings allow it. Both also set the unit by which a following drag
                    // snaps, until MouseUp switches whole-word dragging off.
                    if (e->get_clickCount() == 2 && settings->get_doubleClickSelectsWord())
                    {
                        editor->SelectCurrentWord();
                        editor->SetDragSnapping(TextEditor::DragSnapping::Words);
                        editor->MouseDragSelectsWholeWords(true);
                    }
                    if (e->get_clickCount() == 3 && settings->get_tripleClickSelectsLine())
                    {
                        editor->SelectCurrentParagraph();
                        editor->MouseDragSelectsWholeWords(true);
                        editor->SetDragSnapping(TextEditor::DragSnapping::Paragraphs);
                    }
                    e->Use();
                }
                break;
            case EventType::MouseUp:
                if (GUIUtility::get_hotControl() == id)
                {
                    editor->MouseDragSelectsWholeWords(false);
                    GUIUtility::set_hotControl(0);
                    e->Use();
                }
                break;
            case EventType::MouseDrag:
                if (GUIUtility::get_hotControl() == id)
                {
                    if (e->get_shift())
                        editor->MoveCursorToPosition(e->get_mousePosition());
                    else
                        editor->SelectToPosition(e->get_mousePosition());
                    e->Use();
                }
                break;
            case EventType::KeyDown:
            {
                // Keys belong to the field with keyboard focus; the event is left unused for other
                // controls.
                if (GUIUtility::get_keyboardControl() != id)
                    return;
                if (editor->HandleKeyEvent(e))
                {
                    e->Use();
                    changed = true;
                    content->set_text(editor->get_text());
                    break;
                }
                const char16_t c = e->get_character();
                // Tab is recognised by key code or by character and left unused, so it is not
                // inserted.
                if (int32_t(e->get_keyCode()) == 9 || c == u'\t')
                    return;
                // A newline is refused in a single-line field unless alt is held; with alt it goes
                // on and is inserted below.
                if (c == u'\n' && !multiline && !e->get_alt())
                    return;
                // The style's font comes first and the skin's is the fallback. A character the
                // font lacks is dropped, but a newline is accepted without asking the font, and
                // even when there is none.
                Ref<Font> font = style->get_font();
                if (!font)
                    font = get_skin()->get_font();
                if ((font && font->HasCharacter(c)) || c == u'\n')
                {
                    editor->Insert(c);
                    changed = true;
                }
                else if (c == 0)
                {
                    // A key event without a character is used up here. If an input method
                    // composition is in progress, the selected text is removed first, so the
                    // composition takes its place.
                    Ref<System::String> composition = GUIUtility::get_compositionString();
                    if (composition.raw() != nullptr && composition->get_Length() > 0)
                    {
                        editor->ReplaceSelection(u""_s);
                        changed = true;
                    }
                    e->Use();
                }
                break;
            }
            case EventType::Repaint:
                // Without focus the style draws plain text; with focus the editor draws, as it
                // knows the cursor.
                if (GUIUtility::get_keyboardControl() != id)
                    style->Draw(position, content, id, false);
                else
                    editor->DrawCursor(content->get_text());
                break;
            default:
                break;
            }
            if (GUIUtility::get_keyboardControl() == id)
                GUIUtility::set_textFieldInput(true);
            if (changed)
            {
                set_changed(true);
                // The limit is applied again after editing: with maxLength 4, typing "e" after
                // "abcd" gives "abcde" in the editor and "abcd" for the caller. The next event
                // loads the caller's text back into the editor.
                content->set_text(Cut(editor->get_text(), maxLength));
                e->Use();
            }
        }
        // Runs last so that scrolling follows the cursor as this event left it.
        editor->UpdateScrollOffsetIfNeeded(Event::get_current());
    }
} // namespace KolviEngine
