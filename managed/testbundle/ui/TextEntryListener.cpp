/*
 * Logs text entry: field values, ended edits, scrolling of the packaged field and the status of
 * the on-screen keyboard. TextEntryFieldLogger hooks its handlers to whichever input field shares
 * its object and watches the text's position by polling. TextEntryListener polls too: Follow looks
 * for a keyboard held by a field and logs its status on a change. The keyboard and its last status
 * are static, so they outlive the listener when the scene is loaded again.
 */
#include "TextEntryListener.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/Input.h"
#include "KolviEngine/Object.h"
#include "KolviEngine/SceneManagement/SceneManager.h"
#include "TestLogText.h"
#include "textmesh/GLR_InputField.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cmath>

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(TestBundle::TextEntryFieldLogger, "Assembly-CSharp.dll", "", "TextEntryFieldLogger", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(followsText, xk::FA_Private)
    XK_FIELD(textY, xk::FA_Private)
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnValue, xk::MA_Public)
    XK_METHOD(OnEnd, xk::MA_Public)
    XK_METHOD(OnScrollbar, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::TextEntryListener, "Assembly-CSharp.dll", "", "TextEntryListener", xk::TA_Public)
    XK_STATIC_FIELD(s_Keyboard, xk::FA_Private)
    XK_STATIC_FIELD(s_Status, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(Follow, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::UI::InputField;

    void TextEntryFieldLogger::Start()
    {
        using Action = KolviEngine::Events::KolviAction1<xk::Ref<System::String>>;
        // Either type of field may be on the object; both lookups run, and both types report to
        // the same two handlers.
        if (xk::Ref<InputField> field = GetComponent<InputField>())
        {
            field->get_onValueChanged()->AddListener(xk::MakeDelegate<Action>(this, &TextEntryFieldLogger::OnValue));
            field->get_onEndEdit()->AddListener(xk::MakeDelegate<Action>(this, &TextEntryFieldLogger::OnEnd));
        }
        if (xk::Ref<Zavazozizu::GLR_InputField> field = GetComponent<Zavazozizu::GLR_InputField>())
        {
            field->get_onValueChanged()->AddListener(xk::MakeDelegate<Action>(this, &TextEntryFieldLogger::OnValue));
            field->get_onEndEdit()->AddListener(xk::MakeDelegate<Action>(this, &TextEntryFieldLogger::OnEnd));
            // Position following is turned on only for a packaged field with a vertical scrollbar;
            // other objects leave LateUpdate at its first test.
            if (xk::Ref<KolviEngine::UI::Scrollbar> bar = field->get_verticalScrollbar())
            {
                using FloatAction = KolviEngine::Events::KolviAction1<float>;
                bar->get_onValueChanged()->AddListener(
                    xk::MakeDelegate<FloatAction>(this, &TextEntryFieldLogger::OnScrollbar));
                followsText = true;
                // A starting value that differs from a text resting at 0, so the first LateUpdate
                // logs that position too.
                textY = -1.0f;
            }
        }
    }

    void TextEntryFieldLogger::LateUpdate()
    {
        xk::Ref<Zavazozizu::GLR_InputField> field = GetComponent<Zavazozizu::GLR_InputField>();
        if (!followsText || !field || !field->get_textComponent())
            return;
        // Rounding to whole units keeps tiny movements out of the log: going from 12.3 to 12.4
        // stays 12 and gives no line, while 12.6 gives 13 and does.
        const float y = std::round(field->get_textComponent()->get_rectTransform()->get_anchoredPosition().y);
        if (y != textY)
        {
            textY = y;
            LogLine("[Entry] ").Str(get_gameObject()->get_name()).Text(" text y=").Fixed(y, 0).Post();
        }
    }

    void TextEntryFieldLogger::OnScrollbar(float value)
    {
        LogLine("[Entry] ").Str(get_gameObject()->get_name()).Text(" scrollbar=").Fixed(value, 2).Post();
    }

    void TextEntryFieldLogger::OnValue(xk::Ref<System::String> text)
    {
        LogLine("[Entry] ").Str(get_gameObject()->get_name()).Text(" value=").Str(text).Post();
    }

    void TextEntryFieldLogger::OnEnd(xk::Ref<System::String> text)
    {
        LogLine("[Entry] ").Str(get_gameObject()->get_name()).Text(" end=").Str(text).Post();
    }

    void TextEntryListener::Start()
    {
        Follow();
        LogLine("[Entry] ready").Post();
    }

    // Looks through both types of field for a keyboard, then compares its status with the last
    // logged one. It may be called as often as wanted, since an unchanged status logs nothing.
    void TextEntryListener::Follow()
    {
        auto take = [](xk::Ref<KolviEngine::TouchScreenKeyboard> keyboard)
        {
            // The same keyboard object keeps its recorded status; taking it afresh on each call
            // would log the same status over and over.
            if (keyboard && keyboard.raw() != s_Keyboard.raw())
            {
                s_Keyboard = keyboard;
                // -1 is none of the statuses 0 to 3, so a new keyboard's first status is logged
                // even if it equals the last one of the keyboard before.
                s_Status = -1;
            }
        };
        xk::Ref<xk::Array<xk::Ref<InputField>>> fields = KolviEngine::Object::FindObjectsOfType<InputField>();
        for (int32_t i = 0; fields && i < fields->get_Length(); ++i)
            take((*fields)[i]->get_touchScreenKeyboard());
        xk::Ref<xk::Array<xk::Ref<Zavazozizu::GLR_InputField>>> packaged =
            KolviEngine::Object::FindObjectsOfType<Zavazozizu::GLR_InputField>();
        for (int32_t i = 0; packaged && i < packaged->get_Length(); ++i)
            take((*packaged)[i]->get_touchScreenKeyboard());
        // Until a field or ctrl+K has opened a keyboard there is no status to read.
        if (!s_Keyboard)
            return;
        const int32_t status = int32_t(s_Keyboard->get_status());
        if (status != s_Status)
        {
            s_Status = status;
            LogLine("[Entry] keyboard status=").Int(status).Post();
        }
    }

    void TextEntryListener::Update()
    {
        using KolviEngine::Input;
        using KolviEngine::KeyCode;
        // Control counts while held, the letter only on the frame it goes down, so holding both
        // opens one keyboard or asks for one load.
        const bool control = Input::GetKey(KeyCode::LeftControl);
        if (control && Input::GetKeyDown(KeyCode('k')))
        {
            // Stored directly, because no field holds this keyboard and the search in Follow would
            // not find it.
            s_Keyboard = KolviEngine::TouchScreenKeyboard::Open(u"scene"_s);
            s_Status = -1;
        }
        if (control && Input::GetKeyDown(KeyCode('l')))
            KolviEngine::SceneManagement::SceneManager::LoadScene(u"TextEntry"_s);
        // Runs after the key handling, so a keyboard opened just now has its status logged in the
        // same frame.
        Follow();
    }

    void TextEntryListener::LateUpdate()
    {
        // A second look in each frame catches a status that changed after Update, such as through
        // another component's Update.
        Follow();
    }
} // namespace TestBundle
