/*
 * Polls the legacy input once per frame and logs changes. Presses come from the input's own down
 * query, releases from comparing the key with the previous frame's state in the held array, which
 * is brought up to date at the end of each pass.
 */
#include "KeyLogger.h"

#include "KolviEngine/Input.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

namespace TestBundle
{
    void KeyLogger::Update()
    {
        using KolviEngine::Input;
        using KolviEngine::KeyCode;
        // Read once before the loop, so all lines of a frame agree on the modifiers. Just the
        // left-hand keys count.
        const bool ctrl = Input::GetKey(KeyCode::LeftControl);
        const bool shift = Input::GetKey(KeyCode::LeftShift);
        if (held == nullptr)
            held = xk::Array<bool>::New(kKeys);
        // Starts at 1, leaving slot 0 of the array unused, so a key code is also its index.
        for (int32_t code = 1; code < kKeys; ++code)
        {
            const bool now = Input::GetKey(KeyCode(code));
            if (Input::GetKeyDown(KeyCode(code)))
            {
                LogLine line("[Keys] frame=");
                line.Int(KolviEngine::Time::get_frameCount()).Text(" down=").Int(code).Text(" ctrl=").Bool(ctrl);
                line.Text(" shift=").Bool(shift).Post();
            }
            else if ((*held)[code] && !now)
            {
                LogLine line("[Keys] frame=");
                line.Int(KolviEngine::Time::get_frameCount()).Text(" up=").Int(code).Post();
            }
            (*held)[code] = now;
        }
        // The wheel: the frame's scroll delta and what the legacy axis makes of it.
        const KolviEngine::Vector2 scroll = Input::get_mouseScrollDelta();
        // Either axis is enough for a line; a frame with no scrolling writes none.
        if (scroll.x != 0.0f || scroll.y != 0.0f)
        {
            LogLine line("[Keys] frame=");
            line.Int(KolviEngine::Time::get_frameCount()).Text(" scroll=").Fixed(scroll.x, 1).Text(",");
            line.Fixed(scroll.y, 1).Text(" wheel=").Fixed(Input::GetAxis(xk::NewStringUtf8("Mouse ScrollWheel")), 2);
            line.Post();
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::KeyLogger, "Assembly-CSharp.dll", "", "KeyLogger", xk::TA_Public)
    XK_CTOR()
    XK_FIELD(held, xk::FA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on
