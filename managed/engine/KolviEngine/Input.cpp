#include "KolviEngine/Input.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Input, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "Input", xk::TA_Public)
    XK_METHOD(get_touchCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetTouch, xk::MA_Public)
    XK_METHOD(get_touches, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_touchCount, "KolviEngine.Input::get_touchCount()", int32_t())
    XK_INTERNAL_CALL(GetTouch_Injected, "KolviEngine.Input::GetTouch_Injected(System.Int32,KolviEngine.Touch&)", void(int32_t, KolviEngine::Touch*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    int32_t Input::get_touchCount()
    {
        return XK_CALL(get_touchCount)();
    }

    void Input::GetTouch_Injected(int32_t index, Touch* ret)
    {
        XK_CALL(GetTouch_Injected)(index, ret);
    }

    Touch Input::GetTouch(int32_t index)
    {
        Touch touch;
        GetTouch_Injected(index, &touch);
        return touch;
    }

    Ref<xk::Array<Touch>> Input::get_touches()
    {
        const int32_t count = get_touchCount();
        Ref<xk::Array<Touch>> touches = xk::Array<Touch>::New(count);
        for (int32_t i = 0; i < count; ++i)
        {
            Touch touch;
            GetTouch_Injected(i, &touch);
            (*touches)[i] = touch;
        }
        return touches;
    }
} // namespace KolviEngine
