#include "KolviEngine/Time.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Time, "KolviEngine.CoreModule.dll", "KolviEngine", "Time", xk::TA_Public)
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deltaTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_frameCount, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_time, "KolviEngine.Time::get_time()", float())
    XK_INTERNAL_CALL(get_deltaTime, "KolviEngine.Time::get_deltaTime()", float())
    XK_INTERNAL_CALL(get_frameCount, "KolviEngine.Time::get_frameCount()", int32_t())
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    float Time::get_time()
    {
        return XK_CALL(get_time)();
    }

    float Time::get_deltaTime()
    {
        return XK_CALL(get_deltaTime)();
    }

    int32_t Time::get_frameCount()
    {
        return XK_CALL(get_frameCount)();
    }
} // namespace KolviEngine
