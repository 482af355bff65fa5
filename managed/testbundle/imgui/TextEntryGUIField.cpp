/*
 * Draws one text field, keeps the text it returns and logs the changes. On each event the field's
 * result is compared with the kept text, then the editor state of the active text field is looked
 * up to follow its on-screen keyboard.
 */
#include "TextEntryGUIField.h"

#include "KolviEngine/Event.h"
#include "KolviEngine/GUI.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/TextEditor.h"
#include "TestLogText.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::TextEntryGUIField, "Assembly-CSharp.dll", "", "TextEntryGUIField", xk::TA_Public)
    XK_FIELD(area, xk::FA_Public)
    XK_FIELD(text, xk::FA_Public)
    XK_FIELD(lastStatus, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnGUI, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::GUI;

    void TextEntryGUIField::OnGUI()
    {
        if (text.raw() == nullptr)
            text = u""_s;
        xk::Ref<KolviEngine::Event> e = KolviEngine::Event::get_current();
        if (e->get_type() == KolviEngine::EventType::KeyDown)
            LogLine("[Entry] GUI key code=")
                .Int(int32_t(e->get_keyCode()))
                .Text(" char=")
                .Int(int32_t(e->get_character()))
                .Text(" modifiers=")
                .Int(int32_t(e->get_modifiers()))
                .Post();
        // Cleared first so that the flag read after the field speaks for this field alone, not for
        // a control drawn earlier in the same event.
        GUI::set_changed(false);
        xk::Ref<System::String> next = GUI::TextField(area, text);
        const bool changed = GUI::get_changed();
        if (!System::String::op_Equality(next, text))
        {
            text = next;
            LogLine("[Entry] GUIField value=").Str(text).Post();
        }
        // At -1 no text field is active and there is no editor to look up; otherwise the value is
        // the control id under which the editor's state is stored.
        if (GUI::hotTextField != -1)
        {
            xk::Ref<KolviEngine::TextEditor> editor = xk::Cast<KolviEngine::TextEditor>(
                KolviEngine::GUIUtility::GetStateObject(xk::TypeOf<KolviEngine::TextEditor>(), GUI::hotTextField));
            if (editor->onScreenKeyboard)
            {
                const int32_t status = int32_t(editor->onScreenKeyboard->get_status());
                if (status != lastStatus)
                {
                    lastStatus = status;
                    LogLine("[Entry] GUIField keyboard=").Int(status).Post();
                }
            }
            else if (changed)
            {
                // Back to the starting value, so the next keyboard's first status is logged even
                // if it equals the last one seen.
                lastStatus = -1;
                LogLine("[Entry] GUIField end=").Str(text).Post();
            }
        }
    }
} // namespace TestBundle
