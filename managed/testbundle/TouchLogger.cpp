#include "TouchLogger.h"

#include "KolviEngine/Input.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

namespace TestBundle
{
    void TouchLogger::Update()
    {
        Ref<xk::Array<KolviEngine::Touch>> touches = KolviEngine::Input::get_touches();
        const int32_t frame = KolviEngine::Time::get_frameCount();
        for (KolviEngine::Touch& touch : *touches)
        {
            const KolviEngine::Vector2 position = touch.get_position();
            LogLine("[TouchLogger] frame=")
                .Int(frame)
                .Text(" fingerId=")
                .Int(touch.get_fingerId())
                .Text(" phase=")
                .Text(TouchPhaseName(int32_t(touch.get_phase())))
                .Text(" position=(")
                .Fixed(position.x, 1)
                .Text(", ")
                .Fixed(position.y, 1)
                .Text(") tapCount=")
                .Int(touch.get_tapCount())
                .Post();
        }
    }
} // namespace TestBundle

// clang-format off
XK_BEGIN_CLASS(TestBundle::TouchLogger, "Assembly-CSharp.dll", "", "TouchLogger", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on
